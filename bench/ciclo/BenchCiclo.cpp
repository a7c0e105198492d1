// Time to clear a backlog of pending sales (500 by default, BENCH_CICLO_VENDAS
// to change it): one cycle one sale at a time with the pause between sales
// set to 0, and one cycle in batches of 50 (indSinc 0, the receipt polled
// after EsperaRecibo, 500 ms by default), each on a fresh database and
// simulator.  Half the sales have the XML the POS saved, the other half are
// rebuilt from the database; the PDF of every note is written, as in the
// demo.  Only the cycle is timed; the machine's load (uptime) is printed
// before and after it.  The goal: the batches clear 500 notes in under 60 s
// on the 2-core build machine.
//
// At the end every invariant is checked (the run fails otherwise): each sale
// at OFFLINE 3 with the protocol the simulator keeps for its key, each note
// authorised once, no duplicate (204) and no second key (539), the nfeProc
// in the transmitted folder valid against procNFe_v4.00.xsd, the POS's
// files gone.
//
// A GoogleTest program for the test bed it shares with the cycle's tests;
// make bench runs it with the other bench_* binaries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "AmbienteCiclo.h"

namespace {

using namespace ciclotest;

int Vendas() {
  const char *v = std::getenv("BENCH_CICLO_VENDAS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 500;
}

std::string Uptime() {
  std::string r;
  if (FILE *p = ::popen("uptime", "r")) {
    char linha[256];
    while (std::fgets(linha, sizeof linha, p)) r += linha;
    ::pclose(p);
  }
  while (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

class BenchCiclo : public CicloEnvioTest {
protected:
  void SetUp() override {
    // Only the bench's sales are pending.
    FSqlExtra = "UPDATE CUPOM SET OFFLINE = 0 WHERE OFFLINE = 1;\n" +
                VendasPendentes(1001, Vendas(), FDir.path());
    CicloEnvioTest::SetUp();
  }

  void Medir(bool lotes) {
    FBanco.Cfg.Ciclo.EsperaVenda = 0;
    FBanco.Cfg.Ciclo.LoteAssincrono = lotes;
    CriarComunicador();
    const int n = Vendas();
    for (int i = 1001; i < 1001 + n; i += 2) EmitirOffline(*C, i);
    FMemo.clear();

    const std::string antes = Uptime();
    const auto inicio = std::chrono::steady_clock::now();
    C->EnviarNotasOffline(false);
    const double segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const std::string depois = Uptime();

    std::printf("%-12s %5d NFC-e em %7.2f s  (%6.1f NFC-e/s)\n", lotes ? "em lotes" : "uma a uma",
                n, segundos, n / segundos);
    std::printf("  carga antes:  %s\n  carga depois: %s\n", antes.c_str(), depois.c_str());
    if (lotes && n >= 500)
      std::printf("  meta (500 NFC-e em menos de 60 s): %s\n",
                  segundos < 60 ? "atingida" : "NÃO atingida");
    std::fflush(stdout);

    EXPECT_EQ(Linhas(Resumo(n, 0)), 1) << FMemo.join(u'\n').toStdString();
    std::vector<int> numeros;
    for (int i = 1001; i < 1001 + n; ++i) numeros.push_back(i);
    ConferirArquivadas(numeros);
    auto situacoes = SituacoesAutorizacao();
    EXPECT_EQ(situacoes[100] + situacoes[150], n);
    EXPECT_EQ(situacoes[204], 0);
    EXPECT_EQ(situacoes[539], 0);
    EXPECT_EQ(Arquivos(FDir / "pdv" / "xml"), QStringList{});
  }
};

TEST_F(BenchCiclo, UmaAUma) {
  Medir(false);
}

TEST_F(BenchCiclo, EmLotes) {
  Medir(true);
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
