// The communicator killed with SIGKILL at random moments of its cycle and
// started again, over and over, against the simulator holding each answer a
// little (so that kills land after the authority processed a note and before
// its answer arrived): at the end every pending sale is authorised once,
// under one key, filed and marked, and no file was lost or left half
// written on the way.  The seed of the kills is printed; set
// NFE_SEMENTE_QUEDAS to replay it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "AmbienteCiclo.h"
#include "AmbienteTeste.h"
#include "NotaArquivoTestUtil.h"
#include "TestCerts.h"
#include "TestSupport.h"
#include "app/Comunicador.h"
#include "app/demo/PDVDemo.h"
#include "nfe/security/DFeStoreCertificados.h"
#include "simulador/Simulador.h"

namespace fs = std::filesystem;

using notaarquivo::Aspas;
using notaarquivo::PastaPL009;
using notaarquivo::Xmlsec1;

namespace {

using namespace ciclotest;

// Sales of the crash run besides the demo's four pending ones (101 to 104,
// 103 cancelled at the till): 201..(200 + kVendas), the even ones with the
// XML the POS saved, the odd ones rebuilt from their rows.
constexpr int kVendas = 40;
constexpr int kQuedasMinimas = 30;

std::vector<int> NumerosPendentes(int vendas) {
  std::vector<int> r{101, 102, 103, 104};
  for (int n = 201; n <= 200 + vendas; ++n) r.push_back(n);
  return r;
}

// What the simulator holds for one number.
struct TNaAutoridade {
  std::string Chave;
  std::string Protocolo;
  bool Cancelada = false;
  std::string ProtocoloCancelamento;
  int Registros = 0;
};

std::map<int, TNaAutoridade> NotasDaAutoridade(const fs::path &banco) {
  sqlite3 *b = nullptr;
  std::map<int, TNaAutoridade> r;
  if (sqlite3_open_v2(banco.c_str(), &b, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(b);
    ADD_FAILURE() << "estado do simulador ilegível: " << banco;
    return r;
  }
  sqlite3_stmt *s = nullptr;
  sqlite3_prepare_v2(b,
                     "SELECT n.numero, n.chave, n.n_prot, n.cancelada, e.n_prot FROM notas n "
                     "LEFT JOIN eventos e ON e.chave = n.chave AND e.tp_evento = 110111 "
                     "WHERE n.modelo = 65",
                     -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    TNaAutoridade &n = r[sqlite3_column_int(s, 0)];
    n.Chave = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
    n.Protocolo = reinterpret_cast<const char *>(sqlite3_column_text(s, 2));
    n.Cancelada = sqlite3_column_int(s, 3) != 0;
    if (const unsigned char *c = sqlite3_column_text(s, 4))
      n.ProtocoloCancelamento = reinterpret_cast<const char *>(c);
    ++n.Registros;
  }
  sqlite3_finalize(s);
  sqlite3_close(b);
  return r;
}

bool XmlBemFormado(const std::string &texto) {
  xmlDocPtr d = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = d != nullptr;
  xmlFreeDoc(d);
  return ok;
}

// The last line of the activity log without its time stamp: where the
// cycle was when it was killed.
std::string UltimaLinha(const fs::path &log) {
  if (!fs::exists(log)) return "(sem log)";
  std::string t = testsupport::ReadFile(log);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const std::size_t p = t.find_last_of('\n');
  std::string l = p == std::string::npos ? t : t.substr(p + 1);
  if (const std::size_t s = l.find("] : "); s != std::string::npos) l = l.substr(s + 4);
  if (const std::size_t s = l.find(": "); s != std::string::npos && s < 20) l = l.substr(0, s);
  for (char &c : l)
    if (c >= '0' && c <= '9') c = '#';
  return l.substr(0, 45);
}

class QuedaCicloTest : public ::testing::Test {
protected:
  void SetUp() override {
    FNumeros = NumerosPendentes(FVendas);
    sefazsim::TConfiguracaoSimulador s = SimuladorDoCiclo(FDir / "sefaz.db");
    // Every answer held after its request was processed.
    s.Falhas["*"].AtrasoMs = 60;
    s.Log = [log = FLogSimulador](const std::string &linha) {
      std::lock_guard trava(log->Trava);
      log->Linhas.push_back(linha);
      ++log->Respostas;
    };
    FSimulador = std::make_unique<sefazsim::TSimulador>(s);
    FSimulador->Iniciar();

    const std::string serie = PrepararComunicador(FDir.path(), *FSimulador);
    FBanco = apptest::CriarBanco(apptest::TMotor::Firebird, FDir.path(),
                                 VendasPendentes(201, FVendas, FDir.path()) +
                                     "UPDATE PARAMETROS SET NFCE_NUMERO_SERIE_CERTIFICADO = '" +
                                     serie + "';\n");
    for (const char *p : {"salvar", "transmitidas", "canceladas", "inutilizadas", "contingencias",
                          "validadas", "pdf"})
      fs::create_directories(FDir / "nfce" / p);
    fs::create_directories(FDir / "pdv" / "xml");
    fs::create_directories(FDir / "log");

    TConfiguracao cfg = FBanco.Cfg;
    cfg.NFCe.PastaCertificados = Q(FDir / "certificados");
    cfg.NFCe.TabelaServicos = Q(FDir / "FiscalNFeServicos.ini");
    cfg.NFCe.CAs = Q(FDir / "ac.pem");
    {
      // The POS saved the XML of the even sales; the connection closes with
      // the object, so that the communicator's process can open the file.
      TComunicador pdv(FBanco.Tipo, cfg, Q(FDir.path()), apptest::LogUtf8());
      pdv.CarregarDadosIniciais();
      for (int n = 202; n <= 200 + FVendas; n += 2) FOrigens[n] = EmitirOffline(pdv, n).Arquivo;
    }
    testsupport::WriteFile(FDir / "comunicador.ini",
                           "[Firebird]\nServer =\nDatabase = " + FBanco.Arquivo.string() +
                               "\nUser_Name = SYSDBA\n[Log]\nPasta = " + (FDir / "log").string() +
                               "\n[NFCe]\nPastaCertificados = " + (FDir / "certificados").string() +
                               "\nTabelaServicos = " + (FDir / "FiscalNFeServicos.ini").string() +
                               "\nCAs = " + (FDir / "ac.pem").string() +
                               "\n[Ciclo]\nEsperaVenda = 0\n" + FCicloExtra);
  }

  void TearDown() override {
    if (FSimulador) FSimulador->Parar();
    if (HasFailure() && std::getenv("DEBUG_QUEDA"))
      fs::copy(FDir.path(), "/tmp/queda-debug", fs::copy_options::recursive);
  }

  // When to kill a run: `Ms` after it started, or, with `Respostas`, `Ms`
  // after the simulator's Respostas-th answer to it (the filing, the row,
  // the PDF and the deletion of the POS's file follow an answer within
  // milliseconds, and a kill by time alone would seldom land there).
  struct TQuando {
    int Ms = 0;
    int Respostas = 0;
  };

  // One cycle of the communicator in its own process, killed at `quando`
  // (none: left to finish).  True when it was killed.
  // `prefixo`: a command that runs the communicator (its arguments follow).
  bool Rodar(std::optional<TQuando> quando, int *codigo = nullptr,
             const QStringList &prefixo = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    const int respostasAntes = FLogSimulador->Respostas;
    QStringList comando = prefixo;
    comando << QStringLiteral(COMUNICADOR_EXE) << QStringLiteral("-firebird")
            << QStringLiteral("--config") << Q(FDir / "comunicador.ini")
            << QStringLiteral("--sem-janela") << QStringLiteral("--uma-vez");
    p.start(comando.takeFirst(), comando);
    EXPECT_TRUE(p.waitForStarted());
    if (quando) {
      bool terminou = false;
      if (quando->Respostas > 0) {
        // Bounded: a run that answers no more ends by itself or in 60 s.
        for (int i = 0; i < 30000 && !terminou &&
                        FLogSimulador->Respostas - respostasAntes < quando->Respostas;
             ++i)
          terminou = p.waitForFinished(2);
      }
      // waitForFinished is false for a process that had already ended too.
      if (!terminou && !p.waitForFinished(quando->Ms) && p.state() != QProcess::NotRunning) {
        p.kill();  // SIGKILL
        p.waitForFinished(30000);
        return true;
      }
    }
    if (p.state() != QProcess::NotRunning) {
      EXPECT_TRUE(p.waitForFinished(180000));
    }
    if (codigo) *codigo = p.exitCode();
    FUltimaSaida = p.readAllStandardError().toStdString() + p.readAllStandardOutput().toStdString();
    return false;
  }

  // Where the last note the authority authorised stood when the run died.
  std::string Etapa() {
    const std::map<int, TNaAutoridade> autoridade = NotasDaAutoridade(FDir / "sefaz.db");
    if (autoridade.empty()) return "nenhuma nota autorizada ainda";
    // The cycle walks the sales in number order.
    const int n = autoridade.rbegin()->first;
    const fs::path copia = Transmitida(n);
    if (copia.empty()) return "autorizada, não arquivada";
    if (Campo(n, "OFFLINE") != u"3") return "arquivada, venda não atualizada";
    const TNaAutoridade &a = autoridade.at(n);
    if (!fs::exists(FDir / "nfce" / "pdf" / (a.Chave + "-nfe.pdf")))
      return "venda atualizada, sem PDF";
    if (FOrigens.count(n) && fs::exists(FOrigens.at(n)))
      return "PDF gravado, XML do PDV não apagado";
    return "completa";
  }

  // What must hold after every kill: no file under a final name empty or
  // cut short, no source of the POS gone without its filed copy, and a log
  // without half lines.
  void ConferirArquivos(const std::string &momento) {
    SCOPED_TRACE(momento);
    for (const fs::path &pasta : {FDir / "nfce", FDir / "pdv"}) {
      for (const auto &e : fs::recursive_directory_iterator(pasta)) {
        if (!e.is_regular_file()) continue;
        const std::string nome = e.path().filename().string();
        if (nome.starts_with(".")) {
          FTemporarios.insert(e.path().string());
          continue;
        }
        const std::string conteudo = testsupport::ReadFile(e.path());
        EXPECT_FALSE(conteudo.empty()) << e.path();
        if (e.path().extension() == ".xml") {
          EXPECT_TRUE(XmlBemFormado(conteudo)) << "XML incompleto: " << e.path();
        } else if (e.path().extension() == ".pdf") {
          EXPECT_TRUE(conteudo.starts_with("%PDF-") &&
                      conteudo.find("%%EOF", conteudo.size() > 64 ? conteudo.size() - 64 : 0) !=
                          std::string::npos)
              << "PDF incompleto: " << e.path();
        }
      }
    }
    for (const auto &[numero, origem] : FOrigens) {
      if (fs::exists(origem)) continue;
      const fs::path copia = Transmitida(numero);
      EXPECT_TRUE(!copia.empty() &&
                  testsupport::ReadFile(copia).find("<nfeProc") != std::string::npos)
          << "o XML do PDV da venda " << numero << " sumiu sem a cópia transmitida";
    }
    const fs::path log = FDir / "log" / "logNotasOffline.txt";
    if (fs::exists(log)) {
      const std::string t = testsupport::ReadFile(log);
      EXPECT_EQ(t.find('\0'), std::string::npos);
      EXPECT_TRUE(t.empty() || t.ends_with("\r\n")) << "linha cortada no fim do log";
    }
  }

  // The note of a sale filed as transmitted (or cancelled), if any.
  fs::path Transmitida(int numero) const {
    const std::string serieNumero =
        "65001" + std::string(9 - std::to_string(numero).size(), '0') + std::to_string(numero);
    for (const char *pasta : {"transmitidas", "canceladas"}) {
      const fs::path raiz = FDir / "nfce" / pasta;
      for (const auto &e : fs::recursive_directory_iterator(raiz)) {
        const std::string nome = e.path().filename().string();
        // <key>-nfe.xml: the series and number are digits 21 to 34 of the key.
        if (nome.size() == 52 && nome.ends_with("-nfe.xml") &&
            nome.compare(20, 14, serieNumero) == 0 && !nome.starts_with("."))
          return e.path();
      }
    }
    return {};
  }

  QString Campo(int numero, const char *campo) {
    return apptest::Consultar(FBanco, QStringLiteral("SELECT %1 FROM CUPOM WHERE COD_CAIXA = 1 AND "
                                                     "NFCE_NUM = %2")
                                          .arg(QLatin1String(campo))
                                          .arg(numero));
  }

  int Pendentes() {
    return apptest::Consultar(FBanco, QStringLiteral("SELECT COUNT(*) FROM CUPOM WHERE COD_CAIXA = "
                                                     "1 AND OFFLINE = 1"))
        .toInt();
  }

  std::vector<std::string> LogSimulador() const {
    std::lock_guard trava(FLogSimulador->Trava);
    return FLogSimulador->Linhas;
  }

  // Once the cycles are over: every pending sale authorised once under one
  // key, marked with the authority's protocol and filed whole and valid;
  // no 539; no temporary left.
  void ConferirInvariantes() {
    const std::map<int, TNaAutoridade> autoridade = NotasDaAutoridade(FDir / "sefaz.db");
    for (int n : FNumeros) {
      SCOPED_TRACE("venda " + std::to_string(n));
      ASSERT_EQ(autoridade.count(n), 1u) << "não autorizada";
      const TNaAutoridade &a = autoridade.at(n);
      EXPECT_EQ(a.Registros, 1) << "mais de uma chave autorizada para o número";
      EXPECT_EQ(Campo(n, "OFFLINE"), u"3") << Campo(n, "ERRO_CONTINGENCIA").toStdString();
      // A sale cancelled at the till keeps the cancellation's protocol.
      EXPECT_EQ(Campo(n, "NFCE_PROTOCOLO").toStdString(),
                n == 103 ? a.ProtocoloCancelamento : a.Protocolo);
      EXPECT_EQ(a.Cancelada, n == 103);
      EXPECT_EQ(Campo(n, "CANCELADO"), n == 103 ? u"1" : u"0");
      const fs::path arquivo = Transmitida(n);
      ASSERT_FALSE(arquivo.empty()) << "sem XML transmitido";
      EXPECT_EQ(arquivo.filename().string(), a.Chave + "-nfe.xml");
      const std::string xml = testsupport::ReadFile(arquivo);
      // A note found cancelled when it was consulted (a kill came between its
      // authorisation and its filing) is filed with the cancellation's
      // protocol, as the cancelled folder's copy always is.
      EXPECT_TRUE(xml.find("<nProt>" + a.Protocolo + "</nProt>") != std::string::npos ||
                  (n == 103 && xml.find("<nProt>" + a.ProtocoloCancelamento + "</nProt>") !=
                                   std::string::npos));
      EXPECT_EQ(Xmlsec1(arquivo), 0) << arquivo;
      EXPECT_EQ(testsupport::ExecutarComando("xmllint --noout --nonet --schema " +
                                             Aspas((PastaPL009() / "procNFe_v4.00.xsd").string()) +
                                             " " + Aspas(arquivo.string()))
                    .Codigo,
                0)
          << arquivo;
    }
    // No key refused as a duplicate of another key of the same number, and
    // every key sent for a number is the one the authority holds.
    std::map<std::string, std::set<std::string>> chavesPorNumero;
    int duplicidades = 0;
    for (const std::string &l : LogSimulador()) {
      EXPECT_EQ(l.find(":539"), std::string::npos) << l;
      duplicidades += l.find(":204") != std::string::npos;
      const std::size_t p = l.find(" chave=");
      if (l.find("NFeAutorizacao4") != std::string::npos && p != std::string::npos)
        chavesPorNumero[l.substr(p + 7 + 22, 12)].insert(l.substr(p + 7, 44));
    }
    for (const auto &[numero, chaves] : chavesPorNumero)
      EXPECT_EQ(chaves.size(), 1u) << "número " << numero << " enviado com mais de uma chave";
    std::cout << duplicidades << " reenvios respondidos com duplicidade (204)\n";
    // A kill between writing a temporary file and renaming it leaves the
    // temporary behind; none may remain once the cycles are over.
    std::set<std::string> restos;
    for (const std::string &t : FTemporarios)
      if (fs::exists(t)) restos.insert(t);
    EXPECT_TRUE(restos.empty()) << *restos.begin();
  }

  struct TLogSimulador {
    std::mutex Trava;
    std::vector<std::string> Linhas;
    std::atomic<int> Respostas{0};
  };
  testsupport::TempDir FDir;
  std::shared_ptr<TLogSimulador> FLogSimulador = std::make_shared<TLogSimulador>();
  std::unique_ptr<sefazsim::TSimulador> FSimulador;
  apptest::TBanco FBanco;
  std::map<int, std::string> FOrigens;
  std::set<std::string> FTemporarios;
  std::string FUltimaSaida;
  int FVendas = kVendas;
  // The sales pending at the start, and those added when a run cleared them
  // all before the kills were done.
  std::vector<int> FNumeros;
  // More [Ciclo] settings of the communicator.
  std::string FCicloExtra;

  void MatarEReiniciar();
};

void QuedaCicloTest::MatarEReiniciar() {
  std::uint64_t semente = std::random_device{}();
  if (const char *s = std::getenv("NFE_SEMENTE_QUEDAS")) semente = std::strtoull(s, nullptr, 10);
  std::cout << "Semente das quedas: " << semente << " (NFE_SEMENTE_QUEDAS=" << semente
            << " repete)\n";
  RecordProperty("semente", std::to_string(semente));
  std::mt19937_64 aleatorio(semente);

  // Kills spread over the whole cycle: half at a random time since the
  // start, half shortly after one of the simulator's answers.  The time
  // window shrinks when a run gets through too many notes and grows when it
  // gets through none, so that the notes last for all the kills.
  double janelaMs = 1500;
  int quedas = 0, quedasComPendentes = 0, concluidas = 0;
  std::map<std::string, int> linhas, etapas;
  int pendentes = Pendentes();
  ASSERT_EQ(pendentes, static_cast<int>(FNumeros.size()));
  for (int rodada = 0; rodada < 4 * kQuedasMinimas && quedasComPendentes < kQuedasMinimas + 6;
       ++rodada) {
    TQuando quando;
    if (rodada % 2 == 0) {
      quando.Ms = std::uniform_int_distribution<int>(0, static_cast<int>(janelaMs))(aleatorio);
    } else {
      quando.Respostas = std::uniform_int_distribution<int>(1, 3)(aleatorio);
      quando.Ms = std::uniform_int_distribution<int>(0, 120)(aleatorio);
    }
    const bool morto = Rodar(quando);
    const std::string linha = UltimaLinha(FDir / "log" / "logNotasOffline.txt");
    const std::string etapa = Etapa();
    ConferirArquivos("queda " + std::to_string(quedas) + " (" +
                     (quando.Respostas ? std::to_string(quando.Ms) + " ms após a resposta " +
                                             std::to_string(quando.Respostas)
                                       : std::to_string(quando.Ms) + " ms") +
                     "): " + linha + " / " + etapa);
    const int agora = Pendentes();
    if (morto) {
      ++quedas;
      if (pendentes > 0) ++quedasComPendentes;
      ++linhas[linha];
      ++etapas[etapa];
    } else {
      ++concluidas;
    }
    const int feitas = pendentes - agora;
    const double alvo = std::max(1.0, agora / double(kQuedasMinimas + 6 - quedasComPendentes + 1));
    if (feitas > alvo) janelaMs = std::max(300.0, janelaMs * 0.8);
    if (feitas == 0 && rodada % 2 == 0) janelaMs = std::min(6000.0, janelaMs * 1.15);
    pendentes = agora;
    if (pendentes == 0 && quedasComPendentes < kQuedasMinimas + 6) {
      // A run got through everything (a batch clears many notes at once):
      // more sales, rebuilt from their rows, for the kills still to come.
      const int primeira = FNumeros.back() + 1;
      apptest::Executar(FBanco, VendasPendentes(primeira, 10, FDir.path()));
      for (int n = primeira; n < primeira + 10; ++n) FNumeros.push_back(n);
      janelaMs = std::max(300.0, janelaMs * 0.5);
      pendentes = Pendentes();
    }
    if (pendentes == 0) break;
  }
  std::cout << quedas << " quedas (" << quedasComPendentes << " com notas pendentes), "
            << concluidas << " ciclos completos.\nÚltima linha do log em cada queda:\n";
  for (const auto &[m, n] : linhas) std::cout << "  " << n << "x " << m << '\n';
  std::cout << "Onde estava a última nota autorizada:\n";
  for (const auto &[m, n] : etapas) std::cout << "  " << n << "x " << m << '\n';
  EXPECT_GE(quedasComPendentes, kQuedasMinimas);

  // Then left alone, until a cycle finds nothing left to send.
  int codigo = -1;
  for (int i = 0; i < 3 && (Pendentes() > 0 || i == 0); ++i) {
    Rodar(std::nullopt, &codigo);
    EXPECT_EQ(codigo, 0) << FUltimaSaida;
  }
  ConferirArquivos("depois da última execução");

  ConferirInvariantes();
  std::cout << FTemporarios.size() << " arquivos temporários vistos depois de quedas\n";
}

TEST_F(QuedaCicloTest, MortoAQualquerMomentoNadaSePerdeNemSeRepete) {
  MatarEReiniciar();
}

// The same with the backlog sent in asynchronous batches (of 5, so that a
// kill finds batch boundaries, receipts and consultations of unknown
// outcomes too).
class QuedaLoteTest : public QuedaCicloTest {
protected:
  QuedaLoteTest() { FCicloExtra = "LoteAssincrono = Sim\nTamanhoLote = 5\nEsperaRecibo = 20\n"; }
};

TEST_F(QuedaLoteTest, MortoAQualquerMomentoNadaSePerdeNemSeRepete) {
  MatarEReiniciar();
}

// A few sales, for the fault tests.
class FalhaCicloTest : public QuedaCicloTest {
protected:
  FalhaCicloTest() { FVendas = 4; }

  // A command that runs what follows it with `pasta` on a file system of
  // one page (a tmpfs in a mount namespace of its own, gone with the
  // process); empty when this machine does not let the test mount one.
  static QStringList ComPastaCheia(const fs::path &pasta) {
    const QString script = QStringLiteral("mount -t tmpfs -o size=4k tmpfs \"$0\" && exec \"$@\"");
    for (const QStringList &unshare :
         {QStringList{QStringLiteral("unshare"), QStringLiteral("--mount"),
                      QStringLiteral("--propagation"), QStringLiteral("private")},
          QStringList{QStringLiteral("unshare"), QStringLiteral("--user"),
                      QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                      QStringLiteral("--propagation"), QStringLiteral("private")}}) {
      QProcess teste;
      teste.start(unshare.first(),
                  unshare.mid(1) + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script,
                                               Q(pasta), QStringLiteral("true")});
      if (teste.waitForFinished(10000) && teste.exitStatus() == QProcess::NormalExit &&
          teste.exitCode() == 0)
        return unshare + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script, Q(pasta)};
    }
    return {};
  }
};

// The disk full while the notes are filed: the authority authorised them,
// but their copies cannot be written.  Nothing of the POS's is touched, the
// sales stay pending with the reason, and the next cycle, with room again,
// files each of them under the key the authority holds.
TEST_F(FalhaCicloTest, DiscoCheioAoArquivarONotaFicaPendenteEOProximoCicloCompleta) {
  const fs::path transmitidas = FDir / "nfce" / "transmitidas";
  const QStringList cheio = ComPastaCheia(transmitidas);
  if (cheio.isEmpty()) GTEST_SKIP() << "esta máquina não deixa montar um tmpfs de teste";

  int codigo = -1;
  Rodar(std::nullopt, &codigo, cheio);
  EXPECT_EQ(codigo, 0) << FUltimaSaida;
  ConferirArquivos("disco cheio");
  const std::string log = testsupport::ReadFile(FDir / "log" / "logNotasOffline.txt");
  EXPECT_NE(log.find("disco cheio (sem espaço livre no dispositivo)"), std::string::npos) << log;
  EXPECT_EQ(NotasDaAutoridade(FDir / "sefaz.db").size(), FNumeros.size());
  for (int n : FNumeros) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Campo(n, "OFFLINE"), u"1");
    EXPECT_TRUE(Campo(n, "ERRO_CONTINGENCIA").contains(QStringLiteral("disco cheio")))
        << Campo(n, "ERRO_CONTINGENCIA").toStdString();
  }
  for (const auto &[numero, origem] : FOrigens) EXPECT_TRUE(fs::exists(origem)) << origem;
  EXPECT_TRUE(fs::is_empty(transmitidas));

  for (int i = 0; i < 2 && Pendentes() > 0; ++i) {
    Rodar(std::nullopt, &codigo);
    EXPECT_EQ(codigo, 0) << FUltimaSaida;
  }
  ConferirArquivos("com espaço de novo");
  ConferirInvariantes();
  for (const auto &[numero, origem] : FOrigens) EXPECT_FALSE(fs::exists(origem)) << origem;
}

}  // namespace
