// Notes per second of the business rules on one core.
#include <benchmark/benchmark.h>

#include "NotasDeTeste.h"
#include "nfe/validation/regras/RegrasNegocio.h"
#include "nfe/xml/NFeW.h"

namespace {

// A 10-item NFC-e as it stands before sending: generated (key, "SEM GTIN"),
// for a consumer who is not identified.  It passes every rule, so each run
// evaluates all of them and reports nothing.
void BM_RegrasNFCe10Itens(benchmark::State &state) {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFCe10Itens();
  nota.Dest.indIEDest = inNaoContribuinte;
  TNFeW(nota).GerarXml();
  const TConfigRegras config{teNormal, 35, taHomologacao};
  const TDateTime agora = notasteste::DataEmissao();
  std::size_t rejeicoes = 0;
  for (auto _ : state) {
    const auto r = ConferirRegrasNegocio(nota, config, agora);
    rejeicoes += r.size();
    benchmark::DoNotOptimize(r.data());
  }
  if (rejeicoes != 0) state.SkipWithError("a nota deveria passar em todas as regras");
  state.counters["notas/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegrasNFCe10Itens);

}  // namespace

BENCHMARK_MAIN();
