// The transmission cycle's test bed: the demo POS database on Firebird
// embedded, the communicator's NF-e component with a certificate from its
// certificate folder, and the SEFAZ simulator in-process over HTTPS with
// client certificates, all made at test time.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>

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
#include "simulador/EstadoSefaz.h"
#include "simulador/Simulador.h"

namespace ciclotest {

namespace fs = std::filesystem;

inline constexpr const char *kCSC = "CSC-DE-DEMONSTRACAO-0000000000000001";

// SQL of `quantidade` pending sales of register 1 from number `primeiro`,
// one item each; their XML would be under <pasta>/pdv/xml (not written: the
// cycle rebuilds them unless the test has the POS write them).
inline std::string VendasPendentes(int primeiro, int quantidade, const fs::path &pasta) {
  std::string sql;
  for (int n = primeiro; n < primeiro + quantidade; ++n) {
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "1-%06d", n);
    const std::string c = codigo;
    sql +=
        "INSERT INTO CUPOM (CODIGO, NFCE_NUM, NFCE_SERIE, COD_CAIXA, COD_CLIENTE, VALOR_TOTAL, "
        "VALOR_DESCONTO, VALOR_ACRESCIMO, OFFLINE, CHAVE_NFCE_OFF, CANCELADO) VALUES ('" +
        c + "', " + std::to_string(n) + ", 1, 1, NULL, 8.99, 0, 0, 1, '" +
        (pasta / "pdv" / "xml" / ("NFCe-" + c + "-nfe.xml")).string() +
        "', 0);\n"
        "INSERT INTO CUPOM_ITEM (COD_CUPOM, ITEM, COD_PRODUTO, QTDE, VALOR_UNITARIO, "
        "VALOR_DESCONTO, VALOR_ACRESCIMO, CST) VALUES ('" +
        c +
        "', 1, 1, 1, 8.99, 0, 0, '060');\n"
        "INSERT INTO CUPOM_FORMA (COD_CUPOM, FORMA, VALOR) VALUES ('" +
        c + "', 'Dinheiro', 10.00);\n";
  }
  return sql;
}

inline const nfetest::TestCA &CA() {
  static const nfetest::TestCA ca;
  return ca;
}

inline QString Q(const fs::path &p) {
  return QString::fromStdString(p.string());
}

// The simulator of the cycle tests: the tests' CA for TLS and signatures,
// the official schemas, the demo's CSC, its state in `banco`.
inline sefazsim::TConfiguracaoSimulador SimuladorDoCiclo(const fs::path &banco) {
  static const nfetest::TestCertificate servidor = CA().Issue(nfetest::PedidoServidor());
  sefazsim::TConfiguracaoSimulador s;
  s.CertificadoPem = servidor.CertPem() + servidor.ChainPem();
  s.ChavePem = servidor.KeyPem();
  s.CasClientesPem = CA().CertPem();
  s.PastaSchemas = (testsupport::SharedDir() / "schemas").string();
  s.Banco = banco.string();
  s.IdCSC = "1";
  s.CSC = kCSC;
  return s;
}

// The communicator's side in `pasta`: the shop's certificate imported into
// certificados/, the simulator's endpoint table (FiscalNFeServicos.ini) and
// the CA (ac.pem).  The certificate's serial number, for PARAMETROS.
inline std::string PrepararComunicador(const fs::path &pasta, const sefazsim::TSimulador &sim) {
  static const nfetest::TestCertificate empresa = CA().Issue(nfetest::PedidoEmpresa());
  const TDadosCertificado dados =
      TDFeStoreCertificados(pasta / "certificados")
          .Importar(empresa.Pfx(nfetest::TestPassword()), nfetest::TestPassword());
  testsupport::WriteFile(pasta / "FiscalNFeServicos.ini", sim.TabelaServicos());
  testsupport::WriteFile(pasta / "ac.pem", CA().CertPem());
  return dados.NumeroSerie();
}

// The files under a folder, relative to it, sorted.
inline QStringList Arquivos(const fs::path &pasta) {
  QStringList r;
  QDirIterator it(Q(pasta), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) r << QDir(Q(pasta)).relativeFilePath(it.next());
  r.sort();
  return r;
}

class CicloEnvioTest : public ::testing::Test {
protected:
  // The simulator: the tests' CA, the system clock moved by FAdiante, its
  // state in a file (a restarted simulator remembers).
  void IniciarSimulador(int limitePorMinuto, int porta = 0) {
    sefazsim::TConfiguracaoSimulador s = SimuladorDoCiclo(FDir / "sefaz.db");
    s.Porta = porta;
    s.NcmRejeitados = {"21069090"};
    s.LimitePorMinuto = limitePorMinuto;
    s.EmProcessamento = FEmProcessamento;
    s.Relogio = [adiante = FAdiante] { return std::chrono::system_clock::now() + *adiante; };
    s.Log = [log = FLogSimulador](const std::string &linha) {
      std::lock_guard trava(log->Trava);
      log->Linhas.push_back(linha);
      if (log->AoResponder) log->AoResponder(linha);
    };
    if (FSimulador) FSimulador->Parar();
    FSimulador.reset();
    FSimulador = std::make_unique<sefazsim::TSimulador>(s);
    FSimulador->Iniciar();
  }

  void SetUp() override {
    IniciarSimulador(FLimitePorMinuto);

    // The shop's certificate in the communicator's certificate folder.
    const std::string serie = PrepararComunicador(FDir.path(), *FSimulador);

    std::string ciclo = testsupport::ReadFile(testsupport::SourceDir() / "resources" / "db" /
                                              "firebird" / "demo-ciclo.sql");
    for (std::size_t p; (p = ciclo.find("@PASTA_DEMO@")) != std::string::npos;)
      ciclo.replace(p, 12, FDir.path().string());
    FBanco = apptest::CriarBanco(
        apptest::TMotor::Firebird, FDir.path(),
        ciclo + "\nUPDATE PARAMETROS SET NFCE_NUMERO_SERIE_CERTIFICADO = '" + serie +
            "';\n"
            // Another cash register's sale under one of our numbers.
            "INSERT INTO CUPOM (CODIGO, NFCE_NUM, NFCE_SERIE, COD_CAIXA, OFFLINE, CANCELADO) "
            "VALUES ('2-000110', 110, 2, 2, 3, 0);\n" +
            FSqlExtra);
    for (const char *p : {"salvar", "transmitidas", "canceladas", "inutilizadas", "contingencias",
                          "validadas", "pdf"})
      fs::create_directories(FDir / "nfce" / p);
    TConfiguracao &cfg = FBanco.Cfg;
    const fs::path schemas = fs::path(NFE_BINARY_DIR) / "bin" / "Schemas";
    cfg.NFCe.PathSchemas = Q(schemas);
    cfg.NFCe.ModeloDANFE = Q(schemas / "DANFeNFCe.html");
    cfg.NFCe.PastaCertificados = Q(FDir / "certificados");
    cfg.NFCe.TabelaServicos = Q(FDir / "FiscalNFeServicos.ini");
    cfg.NFCe.CAs = Q(FDir / "ac.pem");
    CriarComunicador();
  }

  // The communicator on FBanco.Cfg as it stands (a test may change it and
  // call this again).
  void CriarComunicador() {
    C.reset();
    C = std::make_unique<TComunicador>(FBanco.Tipo, FBanco.Cfg, Q(FDir.path()), apptest::LogUtf8());
    QObject::connect(C.get(), &TComunicador::LinhaLog, [this](const QString &s) { FMemo << s; });
    C->CarregarDadosIniciais();
  }

  void TearDown() override {
    C.reset();
    if (FSimulador) FSimulador->Parar();
  }

  // The simulator's clock at the start of one of its minutes (its limit of
  // requests counts per minute).
  void InicioDeMinuto() {
    const auto segundo = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count() %
                         60;
    *FAdiante = std::chrono::seconds(120 - segundo);
  }

  // Only these sales stay pending.
  void SoPendentes(const std::string &lista) {
    apptest::Executar(
        FBanco,
        "UPDATE CUPOM SET OFFLINE = 0 WHERE OFFLINE = 1 AND NFCE_NUM NOT IN (" + lista + ")");
  }
  QString Campo(int numero, const char *campo) {
    return apptest::Consultar(FBanco, QStringLiteral("SELECT %1 FROM CUPOM WHERE COD_CAIXA = 1 AND "
                                                     "NFCE_NUM = %2")
                                          .arg(QLatin1String(campo))
                                          .arg(numero));
  }
  int Linhas(const QString &texto) const { return static_cast<int>(FMemo.count(texto)); }
  std::vector<std::string> LogSimulador() const {
    std::lock_guard trava(FLogSimulador->Trava);
    return FLogSimulador->Linhas;
  }
  int NoSimulador(const std::string &trecho) const {
    int n = 0;
    for (const std::string &l : LogSimulador()) n += l.find(trecho) != std::string::npos;
    return n;
  }
  QString Resumo(int enviadas, int naoEnviadas) const {
    return QStringLiteral("Processo concluído!\r\n%1 NFC-e enviadas.\r\n%2 NFC-e não enviadas.")
        .arg(enviadas)
        .arg(naoEnviadas);
  }
  fs::path Mes(const char *pasta) const {
    return FDir / "nfce" / pasta / QDate::currentDate().toString(u"yyyyMM").toStdString();
  }

  // How often the simulator gave each note status to an authorisation
  // request ("cStat=103:100,778" counts one 100 and one 778), and how many
  // such requests it served.
  std::map<int, int> SituacoesAutorizacao(int *pedidos = nullptr) const {
    std::map<int, int> r;
    static const std::regex linha(R"(NFeAutorizacao4 .* cStat=\d+:([\d,]+))");
    int n = 0;
    for (const std::string &l : LogSimulador()) {
      std::smatch m;
      if (!std::regex_search(l, m, linha)) continue;
      ++n;
      std::stringstream ss(m[1].str());
      for (std::string s; std::getline(ss, s, ',');) ++r[std::stoi(s)];
    }
    if (pedidos) *pedidos = n;
    return r;
  }
  int Autorizadas() const {
    auto s = SituacoesAutorizacao();
    return s[100] + s[150];
  }
  // Every sale listed is at OFFLINE 3 with the protocol the simulator keeps
  // for the key of its note in the transmitted folder, which holds an
  // nfeProc that the schema accepts.
  void ConferirArquivadas(const std::vector<int> &numeros) {
    std::map<int, std::string> chaves;
    for (const QString &f : Arquivos(Mes("transmitidas")).filter(QStringLiteral("-nfe.xml")))
      chaves[f.mid(25, 9).toInt()] = f.left(44).toStdString();
    sefazsim::TEstadoSefaz estado((FDir / "sefaz.db").string());
    std::string lista;
    for (int n : numeros) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(chaves.contains(n));
      EXPECT_EQ(Campo(n, "OFFLINE"), u"3");
      const auto nota = estado.Nota(chaves[n], 2);
      ASSERT_TRUE(nota.has_value());
      EXPECT_EQ(Campo(n, "NFCE_PROTOCOLO").toStdString(), nota->NProt);
      EXPECT_EQ(Campo(n, "ERRO_CONTINGENCIA"), u"");
      const fs::path arquivo = Mes("transmitidas") / (chaves[n] + "-nfe.xml");
      EXPECT_NE(testsupport::ReadFile(arquivo).find(nota->NProt), std::string::npos);
      lista += " " + testsupport::Aspas(arquivo.string());
    }
    const auto r = testsupport::ExecutarComando(
        "xmllint --noout --nonet --schema " +
        testsupport::Aspas((testsupport::SharedDir() / "schemas" / "PL_009p_NT2024_003_v1.02" /
                            "procNFe_v4.00.xsd")
                               .string()) +
        lista + " 2>&1");
    EXPECT_EQ(r.Codigo, 0) << r.Saida << r.Erro;
  }

  struct TLogSimulador {
    std::mutex Trava;
    std::vector<std::string> Linhas;
    // Runs on the simulator's thread once an answer is ready, before it goes.
    std::function<void(const std::string &)> AoResponder;
  };
  testsupport::TempDir FDir;
  std::string FSqlExtra;
  int FLimitePorMinuto = 0;
  // Receipt polls answered 105 before a batch's result.
  int FEmProcessamento = 1;
  std::shared_ptr<std::chrono::seconds> FAdiante = std::make_shared<std::chrono::seconds>(0);
  std::shared_ptr<TLogSimulador> FLogSimulador = std::make_shared<TLogSimulador>();
  std::unique_ptr<sefazsim::TSimulador> FSimulador;
  apptest::TBanco FBanco;
  std::unique_ptr<TComunicador> C;
  QStringList FMemo;
};

}  // namespace ciclotest
