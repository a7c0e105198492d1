// Cost of the activity log: appending 1,000 lines must cost the same for a
// nearly empty file and for one close to the 999,999-line limit.
//
//   BM_Acrescentar1000Linhas/10       1,000 lines onto a 10-line file
//   BM_Acrescentar1000Linhas/900000   1,000 lines onto a 900,000-line file
// Both with the default sync policy (fdatasync at most once a second).  The
// one-time count of the existing lines, done at the first line, is measured
// apart (BM_ContagemInicial), and so is the strictest policy (fdatasync on
// every line).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/LogAtividade.h"

namespace fs = std::filesystem;

namespace {

const std::string kLinha =
    "[12/12/2026 22:51:34] : Venda pendente: NFC-e 101, serie 1, cupom 1-000101, XML "
    "C:\\Orvanta\\PDV\\NFCe\\Contingencia\\NFCe-1-000101-nfe.xml\r\n";

fs::path Pasta(const std::string &nome) {
  const fs::path p = fs::path(NFE_BENCH_SCRATCH) / (nome + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void Preencher(const fs::path &pasta, std::int64_t linhas) {
  std::ofstream f(pasta / TLogAtividade::kNomeArquivo, std::ios::binary | std::ios::trunc);
  std::string bloco;
  for (int i = 0; i < 1000; ++i) bloco += kLinha;
  std::int64_t n = 0;
  for (; n + 1000 <= linhas; n += 1000) f << bloco;
  for (; n < linhas; ++n) f << kLinha;
}

TOpcoesLog Opcoes(int intervaloMs) {
  TOpcoesLog o;
  o.Codificacao = "UTF-8";
  o.IntervaloSync = std::chrono::milliseconds(intervaloMs);
  return o;
}

const std::string kTexto =
    "Aguarde tentando enviar nota: 101 - CSTAT: 100 XMOTIVO: Autorizado o uso da NF-e";

void Acrescentar(benchmark::State &state, int intervaloMs) {
  const fs::path pasta =
      Pasta("log-" + std::to_string(state.range(0)) + "-" + std::to_string(intervaloMs));
  Preencher(pasta, state.range(0));
  {
    TLogAtividade log(pasta, Opcoes(intervaloMs));
    log.Linhas();  // the one-time count happens here, outside the timing
    for (auto _ : state)
      for (int i = 0; i < 1000; ++i) log.Adicionar(kTexto);
    state.counters["linhas_no_fim"] = static_cast<double>(log.Linhas());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  fs::remove_all(pasta);
}

void BM_Acrescentar1000Linhas(benchmark::State &state) {
  Acrescentar(state, 1000);
}
void BM_Acrescentar1000LinhasSyncPorLinha(benchmark::State &state) {
  Acrescentar(state, 0);
}

void BM_ContagemInicial(benchmark::State &state) {
  const fs::path pasta = Pasta("contagem");
  Preencher(pasta, state.range(0));
  for (auto _ : state) {
    TLogAtividade log(pasta, Opcoes(1000));
    benchmark::DoNotOptimize(log.Linhas());
  }
  fs::remove_all(pasta);
}

}  // namespace

// Fixed iteration counts keep the big file below the 999,999-line limit
// (900,000 + 50 x 1,000), so no start-over happens while timing.
BENCHMARK(BM_Acrescentar1000Linhas)
    ->Arg(10)
    ->Arg(900000)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Acrescentar1000LinhasSyncPorLinha)
    ->Arg(10)
    ->Arg(900000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContagemInicial)->Arg(900000)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
