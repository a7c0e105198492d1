// The transmission cycle end to end, one sale at a time (AmbienteCiclo.h
// sets up the database, the component and the simulator).
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "AmbienteCiclo.h"
#include "AmbienteTeste.h"
#include "RelogioDeTeste.h"
#include "TestCerts.h"
#include "TestSupport.h"
#include "app/CicloEnvio.h"
#include "app/Comunicador.h"
#include "app/RegrasNFCe.h"
#include "app/demo/PDVDemo.h"
#include "nfe/model/NFe.h"
#include "nfe/security/DFeStoreCertificados.h"
#include "simulador/Simulador.h"

namespace fs = std::filesystem;

namespace {

using namespace ciclotest;

// Every road of a pending sale in one cycle: rebuilt (101-104, 108), saved
// by the POS (105-107, 110), cancelled at the till (103, 110), an NCM the
// authority refuses (108, item 2), and a note it already authorised (109).
TEST_F(CicloEnvioTest, CadaCaminhoTerminaComAVendaEOsArquivosCertos) {
  for (int n : {105, 106, 107, 110}) EmitirOffline(*C, n);
  EmitirOffline(*C, 109, {}, /*autorizar=*/true);
  const std::string protocolo109 = LogSimulador().back();
  ASSERT_NE(protocolo109.find("cStat=104:100"), std::string::npos) << protocolo109;

  C->EnviarNotasOffline(false);
  const std::string memo = FMemo.join(u'\n').toStdString();

  // The rows.
  for (int n : {101, 102, 104, 105, 106, 107, 108, 109}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Campo(n, "OFFLINE"), u"3");
    EXPECT_EQ(Campo(n, "NFCE_PROTOCOLO").size(), 15);
    EXPECT_EQ(Campo(n, "WEB_EX"), u"0");
    EXPECT_EQ(Campo(n, "CANCELADO"), u"0");
    EXPECT_EQ(Campo(n, "ERRO_CONTINGENCIA"), u"");
  }
  for (int n : {103, 110}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Campo(n, "OFFLINE"), u"3");
    EXPECT_EQ(Campo(n, "EX"), u"0");
    EXPECT_EQ(Campo(n, "CANCELADO"), u"1");
    EXPECT_EQ(Campo(n, "NFCE_CANCELADA"), u"S");
    EXPECT_EQ(apptest::Consultar(FBanco, QStringLiteral("SELECT MIN(CANCELADO) FROM CUPOM_ITEM "
                                                        "WHERE COD_CUPOM = '1-000%1'")
                                             .arg(n)),
              u"1");
  }
  // The other register's sale of the same number is not touched.
  EXPECT_EQ(apptest::Consultar(
                FBanco, QStringLiteral("SELECT CANCELADO FROM CUPOM WHERE CODIGO = '2-000110'")),
            u"0");
  // The folder-mode sales are not pending.
  EXPECT_EQ(Campo(111, "OFFLINE"), u"0");

  // Files: every note in the transmitted folder of this month, the cancelled
  // ones also in the cancelled folder, a PDF each, the POS's files gone.
  EXPECT_EQ(Arquivos(Mes("transmitidas")).filter(QStringLiteral("-nfe.xml")).size(), 10);
  EXPECT_EQ(Arquivos(Mes("canceladas")).filter(QStringLiteral("-nfe.xml")).size(), 2);
  EXPECT_EQ(Arquivos(FDir / "nfce" / "pdf").filter(QStringLiteral("-nfe.pdf")).size(), 10);
  EXPECT_EQ(Arquivos(FDir / "pdv" / "xml"), QStringList{});
  // Saving stays on after a cancellation: the consultation of 105, after
  // 103's, still writes its note into the validated folder.
  EXPECT_EQ(Arquivos(Mes("validadas")).size(), 10)
      << Arquivos(FDir / "nfce").join(u' ').toStdString()
      << Arquivos(Mes("validadas")).join(u' ').toStdString();
  const QString transmitida105 =
      Arquivos(Mes("transmitidas")).filter(QStringLiteral("000000105")).value(0);
  EXPECT_NE(
      testsupport::ReadFile(Mes("transmitidas") / transmitida105.toStdString()).find("<nfeProc"),
      std::string::npos);

  // The log lines.
  EXPECT_EQ(Linhas(QStringLiteral("Iniciando processo de envio em contingencia.")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("Quantidade de registros: 10")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("XML Não encontrado, recriando...")), 5);
  EXPECT_EQ(Linhas(QStringLiteral("Aguarde tentando enviar nota: 108")), 2);
  EXPECT_EQ(Linhas(QStringLiteral("CSTAT: 778")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("Corrigindo NCM do Item 2...")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("CSTAT: 204")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("Nota Fiscal com Cancelamento pendente.")), 2);
  EXPECT_EQ(Linhas(QStringLiteral("Nota Cancelada.")), 2);
  EXPECT_EQ(Linhas(QStringLiteral("Cancelamento confirmado.")), 2);
  EXPECT_EQ(Linhas(QStringLiteral("Nota Fiscal: OK")), 10);
  EXPECT_EQ(Linhas(QString(79, u'-')), 20);
  EXPECT_EQ(Linhas(Resumo(10, 0)), 1) << memo;
  EXPECT_EQ(FMemo.last(), QString());
  // The component's own lines reach the log too.
  EXPECT_GE(Linhas(QStringLiteral("ERRO: Rejeição: Duplicidade de NF-e")), 1) << memo;
  // 109 was authorised once only, under its first key.
  EXPECT_EQ(NoSimulador("cStat=104:204"), 1);
  EXPECT_EQ(NoSimulador("cStat=104:539"), 0);
  EXPECT_TRUE(C->TimerAtivo());
  EXPECT_EQ(C->Contagem(), 600);

  // Nothing is left for the next cycle.
  FMemo.clear();
  C->btnprocessaClick();
  EXPECT_EQ(FMemo.mid(0, 3),
            (QStringList{QStringLiteral("Iniciando processo de envio em contingencia."),
                         QStringLiteral("Quantidade de registros: 0"),
                         QStringLiteral("Não existem notas em offline!")}));
  EXPECT_EQ(Linhas(Resumo(0, 0)), 1);
}

// The database lost in the middle of a cycle: right after the authority
// authorised 105, every connection to the database but the test's is cut
// (as a restart of the server or a shutdown of the database does).  The
// sale stays pending with its POS file, the cycle logs the error, and the
// next cycle connects again and files it without a second authorisation.
TEST_F(CicloEnvioTest, ConexaoPerdidaNoMeioDoCicloOProximoCicloCompleta) {
  SoPendentes("105, 106");
  EmitirOffline(*C, 105);
  const std::string origem106 = EmitirOffline(*C, 106).Arquivo;
  const std::string origem105 = Campo(105, "CHAVE_NFCE_OFF").toStdString();
  std::atomic<bool> derrubada = false;
  FLogSimulador->AoResponder = [&](const std::string &linha) {
    if (linha.find("NFeAutorizacao4") == std::string::npos || derrubada.exchange(true)) return;
    apptest::Executar(FBanco,
                      "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
  };

  C->EnviarNotasOffline(false);
  FLogSimulador->AoResponder = nullptr;
  ASSERT_TRUE(derrubada);
  const std::string memo = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(Campo(105, "OFFLINE"), u"1") << memo;
  EXPECT_EQ(Campo(106, "OFFLINE"), u"1");
  EXPECT_TRUE(fs::exists(origem105));
  EXPECT_TRUE(fs::exists(origem106));
  EXPECT_NE(memo.find("Erro no banco de dados"), std::string::npos) << memo;
  EXPECT_EQ(Linhas(Resumo(0, 2)), 1) << memo;
  EXPECT_EQ(NoSimulador("cStat=104:100"), 1);

  FMemo.clear();
  C->EnviarNotasOffline(false);
  const std::string memo2 = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(
      Linhas(QStringLiteral("A conexão com o banco de dados tinha caído; conectando de novo.")), 1)
      << memo2;
  EXPECT_EQ(Linhas(Resumo(2, 0)), 1) << memo2;
  for (int n : {105, 106}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Campo(n, "OFFLINE"), u"3");
    EXPECT_EQ(Campo(n, "NFCE_PROTOCOLO").size(), 15);
    EXPECT_EQ(Campo(n, "ERRO_CONTINGENCIA"), u"");
  }
  EXPECT_FALSE(fs::exists(origem105));
  EXPECT_FALSE(fs::exists(origem106));
  EXPECT_EQ(Arquivos(Mes("transmitidas")).filter(QStringLiteral("-nfe.xml")).size(), 2);
  // 105 was authorised once; its second send was refused as a duplicate.
  EXPECT_EQ(NoSimulador("cStat=104:100"), 2);
  EXPECT_EQ(NoSimulador("cStat=104:539"), 0);
}

// Folder mode: a.XML, b.xml and sub/d.Xml are notes, c.txt is not; the notes
// move to the transmitted folder and no sale row changes.
TEST_F(CicloEnvioTest, ModoPastaEnviaOsXmlDaPastaEDasSubpastas) {
  testsupport::TempDir pasta;
  const std::string a = EmitirOffline(*C, 111, Q(pasta.path())).Arquivo;
  const std::string b = EmitirOffline(*C, 112, Q(pasta.path())).Arquivo;
  fs::create_directory(pasta / "sub");
  const std::string d = EmitirOffline(*C, 100, Q(pasta / "sub")).Arquivo;
  fs::rename(a, pasta / "a.XML");
  fs::rename(b, pasta / "b.xml");
  fs::rename(d, pasta / "sub" / "d.Xml");
  testsupport::WriteFile(pasta / "c.txt", "não é nota");

  C->btnprocessapastaClick([&] { return Q(pasta.path()); });
  EXPECT_EQ(Linhas(QStringLiteral("Encontrados 3 arquivos.")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("Iniciando processo de envio em contingencia por pasta.")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("Quantidade de registros: 3")), 1);
  EXPECT_EQ(Linhas(Resumo(3, 0)), 1) << FMemo.join(u'\n').toStdString();
  EXPECT_EQ(Arquivos(pasta.path()), QStringList{QStringLiteral("c.txt")});
  EXPECT_EQ(Arquivos(Mes("transmitidas")).size(), 3);
  EXPECT_EQ(Campo(111, "OFFLINE"), u"0");
  EXPECT_EQ(Campo(100, "NFCE_PROTOCOLO"), u"151260000012345");
  EXPECT_TRUE(C->TimerAtivo());

  // A cancelled picker scans nothing.
  FMemo.clear();
  C->btnprocessapastaClick([] { return QString(); });
  EXPECT_TRUE(FMemo.isEmpty());
}

// The POS saved the note under a numeric code equal to its number, but the
// authority holds the note with the code drawn from the number: the send
// meets 539, the consultation 613, and the corrected key files the note
// with the authority's protocol.
TEST_F(CicloEnvioTest, ChaveCorrigidaPelo613) {
  SoPendentes("105");
  const TNotaPDV autorizada = EmitirOffline(*C, 105, {}, /*autorizar=*/true);
  const TNotaPDV salva = EmitirOffline(*C, 105, {}, false, [](TNFe &n) { n.Ide.cNF = 105; });
  ASSERT_NE(autorizada.Chave, salva.Chave);
  EXPECT_EQ(ChaveCorrigida613(salva.Chave), autorizada.Chave);

  C->EnviarNotasOffline(false);
  EXPECT_EQ(Linhas(QStringLiteral("Chave Atual: ") + QString::fromStdString(autorizada.Chave)), 1)
      << FMemo.join(u'\n').toStdString();
  EXPECT_EQ(Campo(105, "OFFLINE"), u"3");
  EXPECT_EQ(Campo(105, "NFCE_PROTOCOLO").size(), 15);
  EXPECT_EQ(NoSimulador("cStat=104:100"), 1);
  EXPECT_EQ(Linhas(Resumo(1, 0)), 1) << FMemo.join(u'\n').toStdString();
}

TEST(CicloEnvio, ChaveCorrigida613EItemDoMotivo778) {
  // Numeric code equal to the number: drawn again from it.
  const std::string derivada = "5126121234567800019565001000000105900000105";
  const std::string k1 = ChaveCorrigida613(derivada + "0");
  EXPECT_EQ(k1.substr(0, 35), derivada.substr(0, 35));
  EXPECT_EQ(k1.substr(35, 8),
            QStringLiteral("%1").arg(CodigoNumericoNFCe(105), 8, 10, QChar(u'0')).toStdString());
  // Any other key: normal emission, new check digit.
  const std::string outra = "51261212345678000195650010000001059123456780";
  const std::string k2 = ChaveCorrigida613(outra);
  EXPECT_EQ(k2.substr(0, 34), outra.substr(0, 34));
  EXPECT_EQ(k2[34], '1');
  EXPECT_EQ(k2.substr(35, 8), "12345678");
  EXPECT_EQ(k2.size(), 44u);
  EXPECT_EQ(ChaveCorrigida613("123"), "123");

  for (const auto &[motivo, item] : std::vector<std::pair<std::string, int>>{
           {"Rejeição: Informado NCM inexistente [nItem:3]", 3},
           {"Rejeição: Informado NCM inexistente[nItem:12]", 12},
           {"Rejeicao: NCM inexistente nItem:3", 3},
           {"Rejeição: Informado NCM inexistente", -1},
           {"nItem:", -1},
           {"nItem:x", -1}})
    EXPECT_EQ(ItemDoMotivo778(motivo), item) << motivo;
}

// A cancellation batch the authority does not process (656 here, over the
// consumption limit) keeps the sale pending, stops the walk, and still
// gives the summary and the countdown; the next cycle cancels it.
class CicloEnvioLimiteTest : public CicloEnvioTest {
protected:
  void SetUp() override {
    FLimitePorMinuto = 2;  // the send and the consultation; not the event
    CicloEnvioTest::SetUp();
  }
};

TEST_F(CicloEnvioLimiteTest, LoteDeCancelamentoRecusadoNaoParaOCiclo) {
  SoPendentes("110");
  EmitirOffline(*C, 110);
  // The cycle starts at the beginning of one of the simulator's minutes.
  InicioDeMinuto();

  C->EnviarNotasOffline(false);
  const std::string memo = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(Linhas(QStringLiteral("Não foi possível enviar evento de cancelamento.")), 1) << memo;
  EXPECT_EQ(Linhas(Resumo(0, 1)), 1) << memo;
  EXPECT_EQ(Campo(110, "OFFLINE"), u"1");
  EXPECT_EQ(Campo(110, "NFCE_CANCELADA"), u"<null>");
  EXPECT_TRUE(QFileInfo::exists(Q(FDir / "pdv" / "xml" / "NFCe-1-000110-nfe.xml")));
  EXPECT_TRUE(C->TimerAtivo());
  EXPECT_EQ(C->Contagem(), 600);

  IniciarSimulador(0, FSimulador->Porta());
  FMemo.clear();
  C->EnviarNotasOffline(false);
  EXPECT_EQ(Linhas(QStringLiteral("Cancelamento confirmado.")), 1)
      << FMemo.join(u'\n').toStdString();
  EXPECT_EQ(Campo(110, "OFFLINE"), u"3");
  EXPECT_EQ(Campo(110, "NFCE_CANCELADA"), u"S");
  EXPECT_EQ(NoSimulador("cStat=104:100"), 1);
}

// The authority misbehaves during the first cycle (every service): the cycle
// logs the error and loses nothing; the next cycle files the note without a
// second authorisation under another key (no 539).  101 is rebuilt from the
// database each time, 105 was saved by the POS.
struct TCasoFalha {
  const char *Nome;
  sefazsim::TFalha Falha;
  int Autorizadas;  // notes the first cycle's sends got authorised
  bool Retida;      // the simulator logs a held answer only once it is given
};

class CicloEnvioFalhaTest : public CicloEnvioTest,
                            public ::testing::WithParamInterface<TCasoFalha> {};

TEST_P(CicloEnvioFalhaTest, ProximoCicloArquivaSemSegundaAutorizacao) {
  SoPendentes("101, 105");
  EmitirOffline(*C, 105);
  FSimulador->DefinirFalha("*", GetParam().Falha);
  {
    // A held answer is given up after the component's time-out, counted on
    // a clock that moves a second per reading instead of waiting for it.
    std::unique_ptr<testsupport::TRelogioMonotonicoDeTeste> relogio;
    if (GetParam().Falha.AtrasoMs > 0)
      relogio = std::make_unique<testsupport::TRelogioMonotonicoDeTeste>(std::chrono::seconds(1));
    C->EnviarNotasOffline(false);
  }
  const std::string memo = FMemo.join(u'\n').toStdString();
  EXPECT_EQ(FMemo.filter(QStringLiteral("Erro ao Enviar nota em contingencia: ")).size(), 2)
      << memo;
  EXPECT_EQ(FMemo.filter(QStringLiteral("Erro ao Consultar nota em contingencia: ")).size(), 2)
      << memo;
  EXPECT_EQ(Linhas(Resumo(0, 2)), 1) << memo;
  for (int n : {101, 105}) {
    EXPECT_EQ(Campo(n, "OFFLINE"), u"1");
    EXPECT_NE(Campo(n, "ERRO_CONTINGENCIA"), u"");
  }
  EXPECT_TRUE(QFileInfo::exists(Q(FDir / "pdv" / "xml" / "NFCe-1-000105-nfe.xml")));
  if (!GetParam().Retida) {
    EXPECT_EQ(NoSimulador("cStat=104:100"), GetParam().Autorizadas);
  }

  FSimulador->DefinirFalha("*", {});
  FMemo.clear();
  C->EnviarNotasOffline(false);
  EXPECT_EQ(Linhas(Resumo(2, 0)), 1) << FMemo.join(u'\n').toStdString();
  for (int n : {101, 105}) {
    EXPECT_EQ(Campo(n, "OFFLINE"), u"3");
    EXPECT_EQ(Campo(n, "ERRO_CONTINGENCIA"), u"");
  }
  // Authorised once each: what the first cycle got through is a duplicate
  // (204) now, under the same key.
  EXPECT_EQ(NoSimulador("cStat=104:204"), GetParam().Autorizadas);
  if (!GetParam().Retida) {
    EXPECT_EQ(NoSimulador("cStat=104:100"), 2);
  }
  EXPECT_EQ(NoSimulador("cStat=104:539"), 0);
  EXPECT_EQ(Arquivos(FDir / "pdv" / "xml"), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, CicloEnvioFalhaTest,
    ::testing::Values(
        TCasoFalha{"RespostaLenta", {sefazsim::TModoFalha::Nenhuma, 60000, 0}, 2, true},
        TCasoFalha{"Http500", {sefazsim::TModoFalha::Http500, 0, 0}, 0, false},
        TCasoFalha{"Lixo", {sefazsim::TModoFalha::Lixo, 0, 0}, 0, false},
        TCasoFalha{"QuedaDepoisDeAutorizar", {sefazsim::TModoFalha::QuedaDepois, 0, 0}, 2, false}),
    [](const auto &info) { return std::string(info.param.Nome); });

}  // namespace
