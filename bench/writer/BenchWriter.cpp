// Notes per second of the NF-e writer on one core.
#include <benchmark/benchmark.h>

#include "NotasDeTeste.h"
#include "nfe/xml/NFeW.h"

namespace {

// The communicator's case: one writer per note record, generating the same
// NFC-e again (before and after signing).
void BM_GerarNFCe10Itens(benchmark::State &state) {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFCe10Itens();
  notasteste::AssinaturaFicticia(nota);
  notasteste::SuplementoFicticio(nota);
  TNFeW escritor(nota);
  std::size_t bytes = 0;
  for (auto _ : state) {
    escritor.GerarXml();
    bytes = escritor.Gerador.ArquivoFormatoXML.size();
    benchmark::DoNotOptimize(escritor.Gerador.ArquivoFormatoXML.data());
  }
  if (!escritor.Gerador.ListaDeAlertas.empty()) state.SkipWithError("a nota gerou alertas");
  state.counters["notas/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GerarNFCe10Itens);

// A fresh writer per note (the note list rebuilt for every sale).
void BM_GerarNFCe10ItensEscritorNovo(benchmark::State &state) {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFCe10Itens();
  notasteste::AssinaturaFicticia(nota);
  notasteste::SuplementoFicticio(nota);
  for (auto _ : state) {
    TNFeW escritor(nota);
    escritor.GerarXml();
    benchmark::DoNotOptimize(escritor.Gerador.ArquivoFormatoXML.data());
  }
  state.counters["notas/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GerarNFCe10ItensEscritorNovo);

}  // namespace

BENCHMARK_MAIN();
