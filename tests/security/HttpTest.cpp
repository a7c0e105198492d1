// TDFeHttpOpenSSL against a loopback HTTPS server that requires a client
// certificate: what reaches the server, the server checks, the time-outs,
// the combined error message, the proxy and the certificate download.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "RelogioDeTeste.h"
#include "SecurityTestUtil.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/OpenSSLUtil.h"

namespace fs = std::filesystem;

namespace {

using nfetest::HttpRequest;
using nfetest::HttpResponse;
using nfetest::TestHttpsServer;
using sectest::CA;
using sectest::Empresa;

const char *const AcaoStatus =
    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";
const char *const Envelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope><soap12:Body>"
    "<consStatServ versao=\"4.00\"><xServ>STATUS</xServ></consStatServ>"
    "</soap12:Body></soap12:Envelope>";

using sectest::MensagemDe;

const nfetest::TestCertificate &Servidor() {
  static const auto cert = CA().Issue(nfetest::PedidoServidor());
  return cert;
}

class HttpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The environment's proxy must not carry loopback requests elsewhere.
    for (const char *v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
    testsupport::WriteFile(FTmp / "ca.pem", CA().CertPem());
  }

  std::unique_ptr<TestHttpsServer> Iniciar(const nfetest::TestCertificate &cert,
                                           bool exigirCliente = true) {
    TestHttpsServer::Options o;
    o.CertPem = cert.CertPem() + cert.ChainPem();
    o.KeyPem = cert.KeyPem();
    o.ClientCaPem = CA().CertPem();
    o.RequireClientCert = exigirCliente;
    auto srv = std::make_unique<TestHttpsServer>(o);
    srv->Start();
    return srv;
  }

  // A server that takes the request and never answers it.
  std::unique_ptr<TestHttpsServer> ServidorQueNaoResponde() {
    auto srv = Iniciar(Servidor());
    srv->SetHandler([](const HttpRequest &) {
      HttpResponse r;
      r.NeverAnswer = true;
      return r;
    });
    return srv;
  }

  // One send under a test clock that moves `passo` on at each look of this
  // thread: the message raised and how far the clock went.
  static std::pair<std::string, std::chrono::milliseconds> EnviarComRelogio(
      TDFeSSL &ssl, TestHttpsServer &srv, std::chrono::milliseconds passo) {
    testsupport::TRelogioMonotonicoDeTeste relogio(passo);
    std::string msg = MensagemDe([&] { ssl.Enviar(Envelope, srv.Url("/ws"), AcaoStatus); });
    return {msg, relogio.Decorrido()};
  }

  std::unique_ptr<TDFeSSL> Componente() {
    auto ssl = sectest::ComponenteComEmpresa();
    ssl->SetPathCAs((FTmp / "ca.pem").string());
    ssl->SetTimeOut(5000);
    return ssl;
  }

  testsupport::TempDir FTmp;
};

TEST_F(HttpTest, ApresentaOCertificadoEEnviaAcaoETipo) {
  auto srv = Iniciar(Servidor());
  srv->SetHandler([](const HttpRequest &) { return HttpResponse{200, "<retConsStatServ/>"}; });
  auto ssl = Componente();

  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws/NFeStatusServico4.asmx"), AcaoStatus),
            "<retConsStatServ/>");
  EXPECT_EQ(ssl->HTTPResultCode(), 200);
  EXPECT_EQ(ssl->InternalErrorCode(), 0);

  const auto reqs = srv->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  const HttpRequest &r = reqs[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Target, "/ws/NFeStatusServico4.asmx");
  EXPECT_EQ(r.Body, Envelope);  // bytes unchanged (UTF-8 in, UTF-8 on the wire)
  EXPECT_EQ(r.Header("Content-Type"), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(r.Header("SOAPAction"), std::string("\"") + AcaoStatus + "\"");
  EXPECT_EQ(r.Header("Authorization"), "");
  EXPECT_EQ(r.Header("Expect"), "");
  // The client certificate the server saw is the company's.
  EXPECT_EQ(r.ClientSerialHex, "8A1B2C3D4E5F");
  EXPECT_NE(r.ClientSubject.find("CN=EMPRESA X:12345678000195"), std::string::npos);
}

TEST_F(HttpTest, TipoAutorizacaoEGet) {
  auto srv = Iniciar(Servidor());
  auto ssl = Componente();
  ssl->Enviar("corpo", srv->Url("/a"), "", "text/xml; charset=utf-8", "Bearer abc");
  ssl->Enviar("", srv->Url("/b"), "");
  const auto reqs = srv->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer abc");
  EXPECT_EQ(reqs[0].Header("SOAPAction"), "");  // no action, no header
  EXPECT_EQ(reqs[1].Method, "GET");
  EXPECT_EQ(reqs[1].Body, "");
  // A plain GET of the component carries no leftover request headers.
  EXPECT_EQ(ssl->HTTPGet(srv->Url("/c")), "<ok/>");
  EXPECT_EQ(srv->Requests().at(2).Header("Authorization"), "");
  EXPECT_EQ(ssl->HTTPPost("x=1", srv->Url("/d")), "<ok/>");
  EXPECT_EQ(srv->Requests().at(3).Body, "x=1");
}

TEST_F(HttpTest, Http500ComFaultDaAMensagemCombinada) {
  const std::string fault =
      "<soap:Envelope><soap:Body><soap:Fault><soap:Reason>Server was unable to process "
      "request</soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
  auto srv = Iniciar(Servidor());
  srv->SetHandler([&](const HttpRequest &) { return HttpResponse{500, fault}; });
  auto ssl = Componente();
  const std::string url = srv->Url("/ws");
  const std::string msg = MensagemDe([&] { ssl->Enviar(Envelope, url, AcaoStatus); });
  EXPECT_EQ(msg, "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url +
                     "\r\nHTTP/1.1 500 Internal Server Error\r\n" + fault);
  EXPECT_EQ(msg.substr(msg.rfind("\r\n") + 2), fault);  // the last line is the fault
  EXPECT_EQ(ssl->HTTPResultCode(), 500);
}

TEST_F(HttpTest, Codigos201E202SaoAceitos_204Nao) {
  auto srv = Iniciar(Servidor());
  int status = 201;
  srv->SetHandler([&](const HttpRequest &) { return HttpResponse{status, "corpo"}; });
  auto ssl = Componente();
  EXPECT_EQ(ssl->Enviar("x", srv->Url("/"), "a"), "corpo");
  status = 202;
  EXPECT_EQ(ssl->Enviar("x", srv->Url("/"), "a"), "corpo");
  status = 503;
  EXPECT_EQ(MensagemDe([&] { ssl->Enviar("x", srv->Url("/"), "a"); }).substr(0, 32),
            "Erro Interno: 0\r\nErro HTTP: 503\r");
}

struct CasoServidor {
  const char *Nome;
  std::function<nfetest::TestCertificate()> Certificado;
  const char *Trecho;  // expected in the message
};

TEST_F(HttpTest, ServidorNaoConfiavelEhRecusado) {
  const CasoServidor casos[] = {
      {"autoridade desconhecida",
       [] { return nfetest::TestCA("AC INTRUSA").Issue(nfetest::PedidoServidor()); },
       "Certificado do servidor recusado: emitido por uma autoridade que não é confiável"},
      {"nome errado", [] { return CA().Issue(nfetest::PedidoServidor("outro.example")); },
       "Certificado do servidor recusado: o nome no certificado não corresponde ao endereço"},
      {"vencido",
       [] {
         auto pedido = nfetest::PedidoServidor();
         pedido.DaysBefore = 30;
         pedido.DaysValid = -1;
         return CA().Issue(pedido);
       },
       "Certificado do servidor recusado: certificado do servidor expirado"},
  };
  for (const auto &c : casos) {
    auto srv = Iniciar(c.Certificado());
    auto ssl = Componente();
    const std::string msg = MensagemDe([&] { ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus); });
    EXPECT_EQ(msg.rfind("Erro Interno: 60\r\nErro HTTP: 0\r\n", 0), 0u) << c.Nome << ": " << msg;
    EXPECT_NE(msg.find(c.Trecho), std::string::npos) << c.Nome << ": " << msg;
    EXPECT_TRUE(srv->Requests().empty()) << c.Nome;  // nothing was sent
  }
}

TEST_F(HttpTest, SemPathCAsAAutoridadeDeTesteNaoEhAceita) {
  auto srv = Iniciar(Servidor());
  auto ssl = Componente();
  ssl->SetPathCAs("");  // only the system's authorities
  EXPECT_NE(MensagemDe([&] {
              ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus);
            }).find("autoridade que não é confiável"),
            std::string::npos);
}

TEST_F(HttpTest, PathCAsAceitaPastaComPEMEDER) {
  auto srv = Iniciar(Servidor());
  const fs::path pasta = FTmp / "icp-brasil";
  testsupport::WriteFile(pasta / "LEIAME.txt", "cadeia de teste");
  testsupport::WriteFile(pasta / "outra.pem", nfetest::TestCA("AC OUTRA").CertPem());
  testsupport::WriteFile(pasta / "ac-teste.crt", CA().Certificate().CertDer());  // DER
  auto ssl = Componente();
  ssl->SetPathCAs(pasta.string());
  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus), "<ok/>");

  ssl->SetPathCAs((FTmp / "nao-existe").string());
  EXPECT_NE(MensagemDe([&] {
              ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus);
            }).find("certificados de autoridades (PathCAs) não encontrado"),
            std::string::npos);
  ssl->SetPathCAs((pasta / "LEIAME.txt").string());
  EXPECT_NE(MensagemDe([&] {
              ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus);
            }).find("Nenhum certificado de autoridade encontrado em"),
            std::string::npos);
}

TEST_F(HttpTest, SemCertificadoDoClienteOServidorRecusa) {
  auto srv = Iniciar(Servidor());
  auto ssl = Componente();
  ssl->SetUseCertificateHTTP(false);
  const std::string msg = MensagemDe([&] { ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus); });
  EXPECT_EQ(msg.rfind("Erro Interno: 5", 0), 0u) << msg;  // 55/56 under TLS 1.3
  srv->Stop();  // the server's side of the handshake is over
  EXPECT_TRUE(srv->Requests().empty());
  ASSERT_EQ(srv->HandshakeErrors().size(), 1u);
  EXPECT_NE(srv->HandshakeErrors()[0].find("certificate"), std::string::npos);
  EXPECT_FALSE(ssl->CertificadoLido());  // not even loaded
}

TEST_F(HttpTest, ServidorQueDesligaNoMeioNaoDerrubaOProcesso) {
  // Writing to a connection the server has closed can raise SIGPIPE, whose
  // default action ends the process (libcurl sends with MSG_NOSIGNAL; this
  // keeps it so); the transport must report a failure instead.
  TestHttpsServer::Options o;
  o.CertPem = Servidor().CertPem();
  o.KeyPem = Servidor().KeyPem();
  o.ClientCaPem = CA().CertPem();
  o.HangUpAfterHeaders = true;
  TestHttpsServer srv(o);
  srv.Start();
  auto ssl = Componente();
  const std::string grande(8 << 20, 'x');
  const std::string msg = MensagemDe([&] { ssl->Enviar(grande, srv.Url("/ws"), AcaoStatus); });
  // Depending on when the close is seen: nothing came back (52), the send
  // failed (55) or the receive failed (56).
  const bool esperado = msg.rfind("Erro Interno: 52\r\nErro HTTP: 0\r\n", 0) == 0 ||
                        msg.rfind("Erro Interno: 55\r\nErro HTTP: 0\r\n", 0) == 0 ||
                        msg.rfind("Erro Interno: 56\r\nErro HTTP: 0\r\n", 0) == 0;
  EXPECT_TRUE(esperado) << msg.substr(0, 300);
}

TEST_F(HttpTest, CertificadoDaCadeiaVaiJunto) {
  // A server that knows only the root; the client's chain is complete.
  auto srv = Iniciar(Servidor());
  auto ssl = Componente();
  ssl->SetSSLType(LT_TLSv1_2);
  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus), "<ok/>");
  ssl->SetSSLType(LT_TLSv1_3);
  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus), "<ok/>");
}

TEST_F(HttpTest, TimeOutPorThreadVoltaNoPrazo) {
  auto srv = ServidorQueNaoResponde();
  auto ssl = Componente();
  ssl->SetTimeOut(1000);
  ssl->SetTimeOutPorThread(true);
  ssl->CarregarCertificado();

  // Each look of the waiting caller moves its clock 100 ms on.
  const auto [msg, decorrido] = EnviarComRelogio(*ssl, *srv, std::chrono::milliseconds(100));
  EXPECT_EQ(msg, "Timeout - Não foi possível obter a resposta do servidor");
  // It gave up at its deadline: the first look after TimeOut, not before.
  EXPECT_GE(decorrido, std::chrono::milliseconds(1000));
  EXPECT_LE(decorrido, std::chrono::milliseconds(1100));
  EXPECT_EQ(srv->Requests().size(), 1u);  // the request did reach the server

  // The abandoned request is aborted; the next send gets the lock and works.
  srv->SetHandler([](const HttpRequest &) { return HttpResponse{200, "<depois/>"}; });
  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus), "<depois/>");
}

TEST_F(HttpTest, TimeOutPorThreadComRespostaEComErro) {
  auto srv = Iniciar(Servidor());
  int status = 200;
  srv->SetHandler([&](const HttpRequest &) { return HttpResponse{status, "<r/>"}; });
  auto ssl = Componente();
  ssl->SetTimeOutPorThread(true);
  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus), "<r/>");
  EXPECT_EQ(ssl->HTTPResultCode(), 200);
  status = 500;
  const std::string msg = MensagemDe([&] { ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus); });
  EXPECT_EQ(msg.rfind("Erro na thread de envio: Erro Interno: 0\r\nErro HTTP: 500\r\n", 0), 0u)
      << msg;
  EXPECT_EQ(ssl->HTTPResultCode(), 500);
}

TEST_F(HttpTest, TimeOutSemThreadEhDoTransporte) {
  auto srv = ServidorQueNaoResponde();
  auto ssl = Componente();
  ssl->SetTimeOut(800);
  ssl->CarregarCertificado();
  // The transfer runs on this thread: each look at its clock moves it 400 ms on.
  const auto [msg, decorrido] = EnviarComRelogio(*ssl, *srv, std::chrono::milliseconds(400));
  EXPECT_EQ(msg.rfind("Erro Interno: 28\r\nErro HTTP: 0\r\n", 0), 0u) << msg;
  EXPECT_NE(msg.find("Tempo limite de 800 ms esgotado"), std::string::npos) << msg;
  // Only once its clock had gone 800 ms without activity.
  EXPECT_GE(decorrido, std::chrono::milliseconds(800));
}

TEST_F(HttpTest, EnviosDoMesmoComponenteNaoSeSobrepoem) {
  // In the second phase each request waits (bounded) for the other one, so the
  // overlap of two components does not depend on how busy the machine is.
  std::mutex m;
  std::condition_variable cv;
  bool esperarOutro = false;
  int chegadas = 0;
  auto srv = Iniciar(Servidor());
  srv->SetHandler([&](const HttpRequest &) {
    HttpResponse r{200, "<r/>"};
    std::unique_lock lk(m);
    if (!esperarOutro) {
      r.DelayMs = 150;  // a window in which a second request would overlap
      return r;
    }
    ++chegadas;
    cv.notify_all();
    cv.wait_for(lk, std::chrono::seconds(5), [&] { return chegadas >= 2; });
    return r;
  });
  auto enviarEmParalelo = [&](TDFeSSL &a, TDFeSSL &b) {
    std::string ra, rb;
    std::thread t1([&] { ra = a.Enviar(Envelope, srv->Url("/ws"), AcaoStatus); });
    std::thread t2([&] { rb = b.Enviar(Envelope, srv->Url("/ws"), AcaoStatus); });
    t1.join();
    t2.join();
    EXPECT_EQ(ra, "<r/>");
    EXPECT_EQ(rb, "<r/>");
  };
  auto ssl = Componente();
  ssl->CarregarCertificado();
  enviarEmParalelo(*ssl, *ssl);
  EXPECT_EQ(srv->MaxConcurrent(), 1);

  // Two components do overlap: the check above can see an overlap.
  {
    std::lock_guard lk(m);
    esperarOutro = true;
  }
  auto outro = Componente();
  outro->CarregarCertificado();
  enviarEmParalelo(*ssl, *outro);
  EXPECT_EQ(srv->MaxConcurrent(), 2);
}

TEST_F(HttpTest, PedidosSeguidosReusamAConexaoEnquantoQuemFalaEhOMesmo) {
  auto srv = Iniciar(Servidor());
  bool manter = true;
  srv->SetHandler([&](const HttpRequest &) {
    HttpResponse r{200, "<r/>"};
    r.KeepAlive = manter;
    return r;
  });
  auto ssl = Componente();
  auto enviar = [&] { return ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus); };
  // Three requests, one TLS connection (also across the send thread mode).
  EXPECT_EQ(enviar(), "<r/>");
  EXPECT_EQ(enviar(), "<r/>");
  ssl->SetTimeOutPorThread(true);
  EXPECT_EQ(enviar(), "<r/>");
  ssl->SetTimeOutPorThread(false);
  EXPECT_EQ(srv->Connections(), 1);
  for (const HttpRequest &r : srv->Requests()) {
    EXPECT_EQ(r.Connection, 1);
    EXPECT_EQ(r.ClientSerialHex, "8A1B2C3D4E5F");
  }

  // Another certificate must not ride on the connection the first one
  // opened: the server sees the new one on a new connection.
  const auto outra = CA().Issue(nfetest::PedidoEmpresa("EMPRESA Y:98765432000198"));
  ssl->SetDadosPFX(outra.Pfx(nfetest::TestPassword()));
  ssl->SetSenha(nfetest::TestPassword());
  EXPECT_EQ(enviar(), "<r/>");
  EXPECT_EQ(srv->Connections(), 2);
  EXPECT_NE(srv->Requests().back().ClientSubject.find("EMPRESA Y"), std::string::npos);

  // Nor may other trusted authorities (the server's chain was judged by the
  // old ones).
  testsupport::WriteFile(FTmp / "cas.pem", CA().CertPem() + Servidor().CertPem());
  ssl->SetPathCAs((FTmp / "cas.pem").string());
  EXPECT_EQ(enviar(), "<r/>");
  EXPECT_EQ(srv->Connections(), 3);

  // A connection the server closed while idle is replaced without a failure.
  manter = false;
  EXPECT_EQ(enviar(), "<r/>");
  ASSERT_TRUE(srv->WaitAllClosed(5000));
  EXPECT_EQ(enviar(), "<r/>");
  EXPECT_EQ(srv->Connections(), 4);
}

TEST_F(HttpTest, PedidoNaoEhRepetidoQuandoAConexaoReusadaCaiSemResposta) {
  // The first request leaves the connection open; the second is taken and
  // the connection closed without an answer.  The server may have acted on
  // it (an authorisation, a cancellation): it is not sent again.
  auto srv = Iniciar(Servidor());
  int pedidos = 0;
  srv->SetHandler([&](const HttpRequest &) {
    HttpResponse r{200, "<r/>"};
    r.KeepAlive = true;
    r.HangUp = ++pedidos == 2;
    return r;
  });
  auto ssl = Componente();
  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus), "<r/>");
  const std::string msg = MensagemDe([&] { ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus); });
  EXPECT_EQ(msg.rfind("Erro Interno: 52\r\nErro HTTP: 0\r\n", 0), 0u) << msg;
  EXPECT_NE(msg.find("O servidor fechou a conexão sem responder"), std::string::npos) << msg;
  EXPECT_EQ(srv->Requests().size(), 2u);
  EXPECT_EQ(ssl->InternalErrorCode(), 52);

  // The next request goes over a new connection (libcurl may have opened
  // one for its retry before the body was refused: it carried nothing).
  EXPECT_EQ(ssl->Enviar(Envelope, srv->Url("/ws"), AcaoStatus), "<r/>");
  EXPECT_EQ(srv->Requests().size(), 3u);
  EXPECT_GT(srv->Requests().back().Connection, 1);
}

TEST_F(HttpTest, ProxyComUsuarioESenha) {
  TestHttpsServer::Options o;
  o.Tls = false;
  TestHttpsServer proxy(o);
  proxy.SetHandler([](const HttpRequest &r) {
    HttpResponse resp{403, ""};
    if (r.Header("Proxy-Authorization").empty()) {
      resp.Status = 407;
      resp.Headers = {{"Proxy-Authenticate", "Basic realm=\"teste\""}};
    }
    return resp;
  });
  proxy.Start();
  auto ssl = Componente();
  ssl->SetProxyHost("127.0.0.1");
  ssl->SetProxyPort(std::to_string(proxy.Port()));
  ssl->SetProxyUser("usuario");
  ssl->SetProxyPass("s3gredo");
  const std::string msg =
      MensagemDe([&] { ssl->Enviar(Envelope, "https://sefaz.example:8443/ws", AcaoStatus); });
  EXPECT_EQ(msg.rfind("Erro Interno: ", 0), 0u) << msg;

  const auto reqs = proxy.Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back().Method, "CONNECT");
  EXPECT_EQ(reqs.back().Target, "sefaz.example:8443");
  EXPECT_EQ(reqs.back().Header("Proxy-Authorization"),
            "Basic " + ssl::Base64Encode("usuario:s3gredo"));
}

// --- download of the PKCS#12 (URLPFX) --------------------------------------------

class UrlPfxTest : public HttpTest {
protected:
  void SetUp() override {
    HttpTest::SetUp();
    // Downloads go without a client certificate.
    FServidor = Iniciar(Servidor(), false);
    FServidor->SetHandler([this](const HttpRequest &r) {
      if (r.Target != "/certificado.pfx") return HttpResponse{404, "não há"};
      HttpResponse resp{FStatus, FConteudo};
      resp.ContentType = "application/x-pkcs12";
      return resp;
    });
  }

  std::unique_ptr<TDFeSSL> ComUrl(const fs::path &copiaLocal) {
    auto ssl = std::make_unique<TDFeSSL>();
    ssl->SetSSLLib(libOpenSSL);
    ssl->SetPathCAs((FTmp / "ca.pem").string());
    ssl->SetURLPFX(FServidor->Url("/certificado.pfx"));
    ssl->SetArquivoPFX(copiaLocal.string());
    ssl->SetSenha("senha-url");
    return ssl;
  }

  std::unique_ptr<TestHttpsServer> FServidor;
  int FStatus = 200;
  std::string FConteudo;
};

TEST_F(UrlPfxTest, BaixaGuardaCopiaENaoBaixaDeNovo) {
  FConteudo = Empresa().Pfx("senha-url");
  const fs::path copia = FTmp / "copia.pfx";
  auto ssl = ComUrl(copia);
  ssl->CarregarCertificado();
  EXPECT_EQ(ssl->CertCNPJ(), "12345678000195");
  EXPECT_TRUE(ssl->UseCertificateHTTP());  // switched off for the download only
  ASSERT_EQ(FServidor->Requests().size(), 1u);
  EXPECT_EQ(FServidor->Requests()[0].Method, "GET");
  EXPECT_EQ(FServidor->Requests()[0].ClientSerialHex, "");  // no client certificate
  EXPECT_EQ(testsupport::ReadFile(copia), FConteudo);
  struct stat st {};
  stat(copia.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Valid for more than 15 days: the local copy serves the next load.
  auto outro = ComUrl(copia);
  outro->CarregarCertificado();
  EXPECT_EQ(outro->CertCNPJ(), "12345678000195");
  EXPECT_EQ(FServidor->Requests().size(), 1u);
}

TEST_F(UrlPfxTest, CopiaPertoDoVencimentoEAntigaEhBaixadaDeNovo) {
  nfetest::PedidoCertificado curto = nfetest::PedidoEmpresa("EMPRESA X:12345678000195");
  curto.DaysValid = 10;
  const fs::path copia = FTmp / "copia.pfx";
  testsupport::WriteFile(copia, CA().Issue(curto).Pfx("senha-url"));
  fs::last_write_time(copia, fs::file_time_type::clock::now() - std::chrono::hours(72));
  FConteudo = Empresa().Pfx("senha-url");  // the renewed certificate

  auto ssl = ComUrl(copia);
  ssl->CarregarCertificado();
  EXPECT_EQ(FServidor->Requests().size(), 1u);
  EXPECT_EQ(ssl->CertNumeroSerie(), Empresa().SerialText());
  EXPECT_EQ(testsupport::ReadFile(copia), FConteudo);

  // A copy written today is kept even when it expires soon.
  testsupport::WriteFile(copia, CA().Issue(curto).Pfx("senha-url"));
  auto hoje = ComUrl(copia);
  hoje->CarregarCertificado();
  EXPECT_EQ(FServidor->Requests().size(), 1u);
}

TEST_F(UrlPfxTest, FalhasDoDownload) {
  nfetest::PedidoCertificado outra = nfetest::PedidoEmpresa("OUTRA EMPRESA:11222333000181");
  nfetest::PedidoCertificado velha = nfetest::PedidoEmpresa("EMPRESA X:12345678000195");
  velha.DaysValid = 5;
  struct Caso {
    const char *Nome;
    int Status;
    std::string Conteudo;
    std::string CopiaAnterior;
    std::string Mensagem;
  } casos[] = {
      {"404", 404, "", "", "Http erro 404, baixando Certificado de "},
      {"vazio", 200, "", "", "Certificado obtido de "},
      {"não é PFX", 200, "<html/>", "", "Certificado obtido de "},
      {"outro CNPJ", 200, CA().Issue(outra).Pfx("senha-url"), CA().Issue(velha).Pfx("senha-url"),
       "CNPJ do Certificado obtido de "},
  };
  for (const auto &c : casos) {
    FStatus = c.Status;
    FConteudo = c.Conteudo;
    const fs::path copia = FTmp / (std::string("copia-") + c.Nome + ".pfx");
    if (!c.CopiaAnterior.empty()) {
      testsupport::WriteFile(copia, c.CopiaAnterior);
      fs::last_write_time(copia, fs::file_time_type::clock::now() - std::chrono::hours(72));
    }
    auto ssl = ComUrl(copia);
    const std::string url = FServidor->Url("/certificado.pfx");
    const std::string msg = MensagemDe([&] { ssl->CarregarCertificado(); });
    EXPECT_EQ(msg.rfind(c.Mensagem + url, 0), 0u) << c.Nome << ": " << msg;
    EXPECT_FALSE(ssl->CertificadoLido()) << c.Nome;
    EXPECT_TRUE(ssl->UseCertificateHTTP()) << c.Nome;
    if (!c.CopiaAnterior.empty()) {
      EXPECT_EQ(testsupport::ReadFile(copia), c.CopiaAnterior) << c.Nome;  // untouched
    }
  }
}

}  // namespace
