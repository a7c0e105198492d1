// The cycle with [Ciclo] LoteAssincrono on: pending sales sent in
// asynchronous batches against the simulator, each note authorised once
// under one key whatever the authority's answers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "AmbienteCiclo.h"
#include "app/CicloLote.h"
#include "simulador/EstadoSefaz.h"

namespace {

using namespace ciclotest;

class CicloLoteTest : public CicloEnvioTest {
protected:
  void SetUp() override {
    FSqlExtra = VendasPendentes(1001, FVendasExtras, FDir.path());
    CicloEnvioTest::SetUp();
    TConfigCiclo &ciclo = FBanco.Cfg.Ciclo;
    ciclo.LoteAssincrono = true;
    ciclo.EsperaRecibo = 0;
    ciclo.EsperaConsumoIndevido = 10;
    if (FTempoLimite > 0) FBanco.Cfg.NFCe.TempoLimite = FTempoLimite;
    CriarComunicador();
  }

  std::string SemResposta() const {
    const fs::path f = FDir / "nfce" / "validadas" / kArquivoEnviosSemResposta;
    return fs::exists(f) ? testsupport::ReadFile(f) : "<ausente>";
  }

  int FVendasExtras = 0;
  int FTempoLimite = 0;  // ms; 0 keeps the default
};

// 60 new sales and the demo's ten: two batches (50 and 18), the POS's files
// and rebuilt notes alike; 108's NCM is refused in the batch and repaired
// alone, the sales cancelled at the till (103, 110) go one at a time.
class CicloLoteGrandeTest : public CicloLoteTest {
protected:
  void SetUp() override {
    FVendasExtras = 60;
    // The simulator checks 50 signatures before it answers a batch: in a
    // build under the sanitizers that took more than the default 5 s.
    FTempoLimite = 60000;
    CicloLoteTest::SetUp();
  }
};

TEST_F(CicloLoteGrandeTest, DoisLotesArquivamCadaNotaUmaVez) {
  for (int n : {105, 106, 107, 110, 1001, 1002}) EmitirOffline(*C, n);

  C->EnviarNotasOffline(false);
  const std::string memo = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(Linhas(Resumo(70, 0)), 1) << memo;
  EXPECT_EQ(Linhas(QStringLiteral("Enviando 68 NFC-e em lotes de até 50.")), 1) << memo;
  EXPECT_EQ(FMemo.filter(QStringLiteral("Aguarde tentando enviar lote: ")).size(), 2) << memo;
  EXPECT_EQ(FMemo.filter(QStringLiteral("NFC-e 108 rejeitada no lote: 778 - ")).size(), 1) << memo;
  EXPECT_EQ(Linhas(QStringLiteral("Corrigindo NCM do Item 2...")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("Cancelamento confirmado.")), 2);
  EXPECT_EQ(Linhas(QStringLiteral("Nota Fiscal: OK")), 70);

  std::vector<int> numeros;
  for (int n = 1001; n <= 1060; ++n) numeros.push_back(n);
  for (int n : {101, 102, 104, 105, 106, 107, 108, 109}) numeros.push_back(n);
  ConferirArquivadas(numeros);
  for (int n : {103, 110}) {
    EXPECT_EQ(Campo(n, "OFFLINE"), u"3");
    EXPECT_EQ(Campo(n, "NFCE_CANCELADA"), u"S");
  }

  // Two batches (each polled), then 108 alone twice and the two
  // cancelled sales: every note authorised once, no duplicate, no 539.
  int pedidos = 0;
  auto situacoes = SituacoesAutorizacao(&pedidos);
  EXPECT_EQ(pedidos, 6);
  EXPECT_EQ(situacoes[100] + situacoes[150], 70);
  EXPECT_EQ(situacoes[778], 2);
  EXPECT_EQ(situacoes[204], 0);
  EXPECT_EQ(situacoes[539], 0);
  EXPECT_GE(NoSimulador("NFeRetAutorizacao4"), 4);
  EXPECT_EQ(Arquivos(FDir / "pdv" / "xml"), QStringList{});
  EXPECT_EQ(Arquivos(FDir / "nfce" / "pdf").filter(QStringLiteral("-nfe.pdf")).size(), 70);
  EXPECT_EQ(SemResposta(), "<ausente>");
  EXPECT_TRUE(C->TimerAtivo());
}

// The answer of the batch (or of its receipt) is lost: the notes are
// consulted, never sent again blindly.  When the authority never got the
// batch, the notes wait, their keys on disk, and the next cycle consults
// them before they go out again.
struct TCasoPerda {
  const char *Nome;
  const char *Servico;
  sefazsim::TModoFalha Modo;
  int ArquivadasNoPrimeiro;
};

class CicloLotePerdaTest : public CicloLoteTest,
                           public ::testing::WithParamInterface<TCasoPerda> {};

TEST_P(CicloLotePerdaTest, ConsultaAntesDeReenviar) {
  SoPendentes("101, 102, 105");
  EmitirOffline(*C, 105);
  FSimulador->DefinirFalha(GetParam().Servico, {GetParam().Modo, 0, 1});

  C->EnviarNotasOffline(false);
  std::string memo = FMemo.join(u'\n').toStdString();
  const int primeiro = GetParam().ArquivadasNoPrimeiro;
  EXPECT_EQ(Linhas(Resumo(primeiro, 3 - primeiro)), 1) << memo;
  EXPECT_EQ(NoSimulador("NFeConsultaProtocolo4"), 3) << memo;
  EXPECT_EQ(NoSimulador("NFeAutorizacao4"), 1);
  if (primeiro == 3) {
    ConferirArquivadas({101, 102, 105});
    EXPECT_EQ(SemResposta(), "<ausente>");
  } else {
    for (int n : {101, 102, 105}) {
      EXPECT_EQ(Campo(n, "OFFLINE"), u"1");
      EXPECT_NE(Campo(n, "ERRO_CONTINGENCIA"), u"");
    }
    const std::string chaves = SemResposta();
    EXPECT_EQ(std::count(chaves.begin(), chaves.end(), '\n'), 3) << chaves;
    EXPECT_TRUE(QFileInfo::exists(Q(FDir / "pdv" / "xml" / "NFCe-1-000105-nfe.xml")));

    FMemo.clear();
    C->EnviarNotasOffline(false);
    memo = FMemo.join(u'\n').toStdString();
    EXPECT_EQ(Linhas(Resumo(3, 0)), 1) << memo;
    // Consulted first (217: never arrived), then sent in one batch.
    EXPECT_EQ(NoSimulador("NFeConsultaProtocolo4"), 6);
    EXPECT_EQ(NoSimulador("NFeAutorizacao4"), 2);
    ConferirArquivadas({101, 102, 105});
    EXPECT_EQ(SemResposta(), "<ausente>");
  }
  auto situacoes = SituacoesAutorizacao();
  EXPECT_EQ(situacoes[100] + situacoes[150], 3);
  EXPECT_EQ(situacoes[204] + situacoes[539], 0);
}

INSTANTIATE_TEST_SUITE_P(Perdas, CicloLotePerdaTest,
                         ::testing::Values(TCasoPerda{"LoteAutorizadoSemResposta",
                                                      "NFeAutorizacao4",
                                                      sefazsim::TModoFalha::QuedaDepois, 3},
                                           TCasoPerda{"ReciboSemResposta", "NFeRetAutorizacao4",
                                                      sefazsim::TModoFalha::Http500, 3},
                                           TCasoPerda{"LoteNuncaRecebido", "NFeAutorizacao4",
                                                      sefazsim::TModoFalha::QuedaAntes, 0}),
                         [](const auto &info) { return std::string(info.param.Nome); });

// The receipt stays "being processed" past TentativasRecibo polls: the
// batch's notes are consulted (the authority had authorised them) and filed.
TEST_F(CicloLoteTest, ReciboSemResultadoLevaAConsulta) {
  FEmProcessamento = 10;
  IniciarSimulador(0, FSimulador->Porta());
  FBanco.Cfg.Ciclo.TentativasRecibo = 3;
  CriarComunicador();
  SoPendentes("101, 102");

  C->EnviarNotasOffline(false);
  const std::string memo = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(Linhas(Resumo(2, 0)), 1) << memo;
  EXPECT_EQ(NoSimulador("NFeRetAutorizacao4"), 3);
  EXPECT_EQ(NoSimulador("NFeConsultaProtocolo4"), 2);
  EXPECT_EQ(NoSimulador("NFeAutorizacao4"), 1);
  ConferirArquivadas({101, 102});
  EXPECT_EQ(SemResposta(), "<ausente>");
}

// Over the authority's limit (3 requests a minute here): the second batch
// meets 656, the cycle waits (10 ms, then 20 ms: the pause doubles while
// 656 goes on) and sends it again once the authority's minute has turned.
class CicloLote656Test : public CicloLoteTest {
protected:
  void SetUp() override {
    FLimitePorMinuto = 3;
    CicloLoteTest::SetUp();
    FBanco.Cfg.Ciclo.TamanhoLote = 2;
    CriarComunicador();
  }
};

TEST_F(CicloLote656Test, RecuaECompletaDepois) {
  SoPendentes("101, 102, 104");
  // The cycle starts at the beginning of one of the simulator's minutes; the
  // second pause moves its clock to the next minute.
  InicioDeMinuto();
  int pausas = 0;
  QObject::connect(C.get(), &TComunicador::LinhaLog, [&](const QString &s) {
    if (s.startsWith(QStringLiteral("Consumo indevido (656): aguardando")) && ++pausas == 2)
      *FAdiante += std::chrono::seconds(60);
  });

  C->EnviarNotasOffline(false);
  const std::string memo = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(
      Linhas(QStringLiteral("Consumo indevido (656): aguardando 10 ms antes de tentar de novo.")),
      1)
      << memo;
  EXPECT_EQ(
      Linhas(QStringLiteral("Consumo indevido (656): aguardando 20 ms antes de tentar de novo.")),
      1)
      << memo;
  EXPECT_EQ(Linhas(Resumo(3, 0)), 1) << memo;
  ConferirArquivadas({101, 102, 104});
  int pedidos = 0;
  auto situacoes = SituacoesAutorizacao(&pedidos);
  EXPECT_EQ(situacoes[100] + situacoes[150], 3);
  EXPECT_EQ(situacoes[204] + situacoes[539], 0);
  EXPECT_EQ(NoSimulador("cStat=656"), 2);
}

// 656 that does not end: four pauses, then the batches wait for the next
// cycle, the sales untouched.
TEST_F(CicloLote656Test, ConsumoIndevidoPersistenteDeixaParaOProximoCiclo) {
  SoPendentes("101, 102, 104");
  IniciarSimulador(1, FSimulador->Porta());
  InicioDeMinuto();

  C->EnviarNotasOffline(false);
  const std::string memo = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(FMemo.filter(QStringLiteral("Consumo indevido (656): aguardando")).size(), 4) << memo;
  EXPECT_EQ(Linhas(QStringLiteral("Consumo indevido (656) persistente: o envio em lotes fica "
                                  "para o próximo ciclo.")),
            1)
      << memo;
  for (int n : {101, 102, 104}) EXPECT_EQ(Campo(n, "OFFLINE"), u"1");
  EXPECT_EQ(Linhas(Resumo(0, 3)), 1) << memo;
  // The first batch got through before the receipt met 656: its two notes
  // wait, their keys on disk, to be consulted first; 104 never left.
  EXPECT_EQ(Autorizadas(), 2);
  const std::string chaves = SemResposta();
  EXPECT_EQ(std::count(chaves.begin(), chaves.end(), '\n'), 2) << chaves;
  EXPECT_TRUE(C->TimerAtivo());
}

}  // namespace
