// sefaz-simulador as a program: certificates from files, a client without a
// certificate of the given CA refused in the handshake, the endpoint table it
// writes, and a restart on the same SQLite file that remembers what was
// authorised; its output never shows a key or the CSC.  The nfe tool's
// service commands against it, pointed there by that table and its CA.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ServicosTestUtil.h"
#include "SimuladorTestUtil.h"
#include "nfe/model/Enums.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/TabelaServicos.h"
#include "nfe/xml/NFeW.h"

#ifndef SEFAZ_SIMULADOR_PATH
#define SEFAZ_SIMULADOR_PATH "sefaz-simulador"
#endif

using namespace simteste;

namespace {

// The program started with `argumentos`, its output (stdout and stderr) read
// through a pipe.  Stopped with SIGTERM when the object dies.
class TProcesso {
public:
  explicit TProcesso(const std::vector<std::string> &argumentos) {
    int tubo[2];
    if (pipe(tubo) != 0) throw std::runtime_error("pipe");
    FPid = fork();
    if (FPid == 0) {
      dup2(tubo[1], 1);
      dup2(tubo[1], 2);
      close(tubo[0]);
      close(tubo[1]);
      std::vector<char *> argv{const_cast<char *>(SEFAZ_SIMULADOR_PATH)};
      for (const auto &a : argumentos) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(tubo[1]);
    FSaida = tubo[0];
  }
  ~TProcesso() {
    if (FPid > 0) Encerrar();
    if (FSaida >= 0) close(FSaida);
  }

  // Reads the output until the ready line (at most 30 s): the address served.
  std::string UrlBase() {
    const std::string pronto = "Simulador da SEFAZ pronto em ";
    for (int i = 0; i < 300 && FTexto.find(pronto) == std::string::npos; ++i)
      if (Ler(100) < 0) break;
    const auto a = FTexto.find(pronto);
    if (a == std::string::npos) return "";
    const auto b = FTexto.find_first_of(" \n", a + pronto.size());
    return FTexto.substr(a + pronto.size(), b - a - pronto.size());
  }

  // SIGTERM, the rest of the output, the exit code.
  int Encerrar() {
    kill(FPid, SIGTERM);
    while (Ler(30000) > 0) {
    }
    int estado = 0;
    waitpid(FPid, &estado, 0);
    FPid = -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

  const std::string &Saida() const { return FTexto; }

private:
  // One read within `ms`: 1 when something came, 0 when nothing did, -1 at
  // the end of the output.
  int Ler(int ms) {
    pollfd p{FSaida, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return 0;
    char buf[4096];
    const ssize_t n = read(FSaida, buf, sizeof buf);
    if (n <= 0) return -1;
    FTexto.append(buf, static_cast<std::size_t>(n));
    return 1;
  }

  pid_t FPid = -1;
  int FSaida = -1;
  std::string FTexto;
};

class Programa : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::WriteFile(Pasta / "servidor.pem", Servidor().CertPem() + Servidor().ChainPem());
    testsupport::WriteFile(Pasta / "servidor.key", Servidor().KeyPem());
    testsupport::WriteFile(Pasta / "ac.pem", CA().CertPem());
    testsupport::WriteFile(Pasta / "csc.txt", std::string(CCSC) + "\n");
  }

  std::vector<std::string> Argumentos(std::vector<std::string> mais) const {
    std::vector<std::string> a{"--certificado", (Pasta / "servidor.pem").string(),
                               "--chave",       (Pasta / "servidor.key").string(),
                               "--ca-clientes", (Pasta / "ac.pem").string(),
                               "--porta",       "0",
                               "--schemas",     (testsupport::SharedDir() / "schemas").string()};
    a.insert(a.end(), mais.begin(), mais.end());
    return a;
  }

  testsupport::TempDir Pasta;
};

nfetest::TestCertificate DeOutraAC() {
  static const nfetest::TestCA outra("AC ESTRANHA");
  return outra.Issue(nfetest::PedidoEmpresa(std::string("MERCADO EXEMPLO LTDA:") + CCNPJ));
}

}  // namespace

TEST_F(Programa, SoAtendeClienteComCertificadoDaACDada) {
  TProcesso p(Argumentos({"--memoria"}));
  const std::string base = p.UrlBase();
  ASSERT_FALSE(base.empty()) << p.Saida();
  const std::string url = base + "/NFCe/SP/H/NFeStatusServico4";
  const std::string status = Envelope("NFeStatusServico4", TEmissor::ConsStatServ());

  const nfetest::TestCertificate estranho = DeOutraAC();
  for (const nfetest::TestCertificate *certificado :
       {(const nfetest::TestCertificate *)nullptr, &estranho}) {
    TClienteHttps cliente(certificado);
    const TRespostaHttp r = cliente.Post(url, status);
    EXPECT_NE(r.Curl, 0) << "sem certificado da AC, mas HTTP " << r.Http;
    EXPECT_EQ(r.Corpo, "");
  }
  {
    TClienteHttps cliente;
    const TRespostaHttp r = cliente.Post(url, status);
    EXPECT_EQ(r.Curl, 0);
    EXPECT_EQ(Campo(Ret(r.Corpo), "cStat"), "107");
  }
  EXPECT_EQ(p.Encerrar(), 0);
  // Only the request that got through was served (and logged).
  EXPECT_EQ(str::Split(p.Saida(), '\n').size(), 4u) << p.Saida();  // ready, request, end, ""
  EXPECT_NE(p.Saida().find("NFeStatusServico4 NFCe/SP/H cliente=\"MERCADO EXEMPLO LTDA:" +
                           std::string(CCNPJ) + "\" cStat=107"),
            std::string::npos)
      << p.Saida();
}

TEST_F(Programa, TabelaApontaTodasAsUFsModelosAmbientesEServicosParaOSimulador) {
  const fs::path arquivo = Pasta / "FiscalNFeServicos.ini";
  TProcesso p(Argumentos({"--memoria", "--tabela", arquivo.string()}));
  const std::string base = p.UrlBase();
  ASSERT_FALSE(base.empty()) << p.Saida();
  struct stat st {};
  ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  TTabelaServicos tabela;
  tabela.SetIniServicos(arquivo);
  TTabelaServicos embutida;
  embutida.SetIniServicos(Pasta / "nenhum.ini");
  const std::pair<const char *, const char *> servicos[] = {
      {"NFeAutorizacao", "NFeAutorizacao4"},
      {"NFeRetAutorizacao", "NFeRetAutorizacao4"},
      {"NfeConsultaProtocolo", "NFeConsultaProtocolo4"},
      {"NfeStatusServico", "NFeStatusServico4"},
      {"RecepcaoEvento", "NFeRecepcaoEvento4"},
      {"NfeInutilizacao", "NFeInutilizacao4"}};
  int vistos = 0;
  for (const TUFCodigo &uf : TabelaUF())
    for (const char *modelo : {"NFe", "NFCe"})
      for (const auto ambiente : {TAmbienteTabela::Producao, TAmbienteTabela::Homologacao})
        for (const auto &[servico, wsdl] : servicos) {
          double versao = 4.00;
          std::string soap, nomeWsdl;
          const std::string url = tabela.LerServicoDeParams(modelo, uf.Sigla, ambiente, servico,
                                                            versao, soap, nomeWsdl);
          EXPECT_EQ(url, base + "/" + modelo + "/" + std::string(uf.Sigla) + "/" +
                             std::string(SiglaAmbienteTabela(ambiente)) + "/" + wsdl);
          ++vistos;
        }
  EXPECT_EQ(vistos, 27 * 2 * 2 * 6);
  // The QR-code and consultation addresses stay the states' own.
  EXPECT_EQ(
      tabela.LerURLDeParams("NFCe", "SP", TAmbienteTabela::Homologacao, "URL-QRCode", 2.00),
      embutida.LerURLDeParams("NFCe", "SP", TAmbienteTabela::Homologacao, "URL-QRCode", 2.00));
}

TEST_F(Programa, ReiniciadoSobreOMesmoBancoLembraDoQueAutorizouSemMostrarSegredos) {
  const std::string banco = (Pasta / "sefaz.db").string();
  const auto argumentos =
      Argumentos({"--banco", banco, "--relogio", "2026-12-10T14:10:00-03:00", "--csc-id", "1",
                  "--csc-arquivo", (Pasta / "csc.txt").string()});
  TEmissor emissor;
  const std::string nfe = emissor.NFCe(1234);
  const std::string chave = TEmissor::Chave(nfe);
  const std::string envio = Envelope("NFeAutorizacao4", TEmissor::EnviNFe({nfe}));
  const std::string consulta = Envelope("NFeConsultaProtocolo4", TEmissor::ConsSitNFe(chave));

  std::string nProt, saidas;
  {
    TProcesso p(argumentos);
    const std::string base = p.UrlBase();
    ASSERT_FALSE(base.empty()) << p.Saida();
    {
      TClienteHttps cliente;
      const std::string ret = Ret(cliente.Post(base + "/NFCe/SP/H/NFeAutorizacao4", envio).Corpo);
      nProt = Campo(ret, "nProt");
      ASSERT_EQ(nProt.size(), 15u) << ret;
    }
    EXPECT_EQ(p.Encerrar(), 0);
    saidas += p.Saida();
  }
  {
    TProcesso p(argumentos);
    const std::string base = p.UrlBase();
    ASSERT_FALSE(base.empty()) << p.Saida();
    {
      TClienteHttps cliente;
      const std::string sit =
          Ret(cliente.Post(base + "/NFCe/SP/H/NFeConsultaProtocolo4", consulta).Corpo);
      EXPECT_EQ(Campo(sit, "cStat"), "100");
      EXPECT_EQ(Campo(sit, "nProt"), nProt);
      const std::string denovo =
          Ret(cliente.Post(base + "/NFCe/SP/H/NFeAutorizacao4", envio).Corpo);
      EXPECT_NE(denovo.find("<cStat>204</cStat>"), std::string::npos) << denovo;
    }
    EXPECT_EQ(p.Encerrar(), 0);
    saidas += p.Saida();
  }
  // One line per request, with service, key and status.
  EXPECT_NE(saidas.find("NFeAutorizacao4 NFCe/SP/H cliente=\"MERCADO EXEMPLO LTDA:" +
                        std::string(CCNPJ) + "\" chave=" + chave + " cStat=104:100"),
            std::string::npos)
      << saidas;
  EXPECT_NE(saidas.find("chave=" + chave + " cStat=104:204"), std::string::npos) << saidas;
  // No line of the server's key, no CSC.
  EXPECT_EQ(saidas.find("PRIVATE"), std::string::npos);
  for (const std::string &linha : str::Split(Servidor().KeyPem(), '\n')) {
    if (linha.size() > 20) {
      EXPECT_EQ(saidas.find(linha), std::string::npos) << linha;
    }
  }
  EXPECT_EQ(saidas.find(CCSC), std::string::npos);
}

TEST_F(Programa, FerramentaNfeEnviaConsultaCancelaEInutilizaContraOPrograma) {
  const fs::path tabela = Pasta / "FiscalNFeServicos.ini";
  TProcesso p(Argumentos({"--memoria", "--tabela", tabela.string(), "--csc-id", "1",
                          "--csc-arquivo", (Pasta / "csc.txt").string()}));
  ASSERT_FALSE(p.UrlBase().empty()) << p.Saida();
  testsupport::WriteFile(Pasta / "empresa.pfx", Empresa().Pfx(nfetest::TestPassword()));
  testsupport::WriteFile(Pasta / "senha", nfetest::TestPassword() + "\n");
  // The point of sale's note as it saved it: unsigned, issued online.
  std::string chave;
  {
    notasteste::TRelogioFixo relogio;
    TNFe nota = notasteste::NFCeRegimeNormal();
    TNFeW w(nota);
    ASSERT_TRUE(w.GerarXml());
    chave = nota.infNFe.ID.substr(3);
    testsupport::WriteFile(Pasta / "nota.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                                   w.Gerador.ArquivoFormatoXML);
  }
  const auto nfe = [&](const std::string &comando) {
    using testsupport::Aspas;
    return notaarquivo::RodarCli(
        comando + " --pfx " + Aspas((Pasta / "empresa.pfx").string()) + " --senha-arquivo " +
        Aspas((Pasta / "senha").string()) + " --csc-id 1 --csc-arquivo " +
        Aspas((Pasta / "csc.txt").string()) + " --uf SP --ambiente 2 --pasta-saida " +
        Aspas((Pasta / "saida").string()) + " --tabela-servicos " + Aspas(tabela.string()) +
        " --cas " + Aspas((Pasta / "ac.pem").string()));
  };
  const fs::path saida = Pasta / "saida" / notaarquivo::MesAtual();
  // The protocol a line "...(protocolo N)..." names.
  const auto protocolo = [](const std::string &linha) {
    const auto a = linha.find("(protocolo ");
    return a == std::string::npos ? "" : linha.substr(a + 11, 15);
  };

  auto r = nfe("status");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida, "107 Serviço em Operação (tempo médio 1 s)\n");

  r = nfe("enviar " + testsupport::Aspas((Pasta / "nota.xml").string()));
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  const std::string nProt = protocolo(r.Saida);
  const fs::path proc = saida / (chave + "-nfe.xml");
  EXPECT_EQ(r.Saida, chave + ": 100 Autorizado o uso da NF-e (protocolo " + nProt + ") " +
                         proc.string() + "\n");
  EXPECT_EQ(servicosteste::XmllintPacote(proc, "PL_009p_NT2024_003_v1.02", "procNFe_v4.00.xsd"),
            "");

  r = nfe("consultar " + chave);
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida, chave + ": 100 Autorizado o uso da NF-e (protocolo " + nProt + ")\n");

  r = nfe("cancelar " + chave + " --justificativa 'Venda desfeita pelo cliente no caixa'");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  const std::string nProtCanc = protocolo(r.Saida);
  EXPECT_EQ(r.Saida, chave + ": 135 Evento registrado e vinculado a NF-e (protocolo " + nProtCanc +
                         ") " + (saida / ("110111" + chave + "01-procEventoNFe.xml")).string() +
                         "\n");
  r = nfe("consultar " + chave);
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida,
            chave + ": 101 Cancelamento de NF-e homologado (protocolo " + nProtCanc + ")\n");

  r =
      nfe("inutilizar --serie 1 --inicio 600 --fim 610 --ano 26 --justificativa 'Numeracao pulada "
          "por falha no sistema do caixa'");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  const std::string id = "ID3526" + std::string(CCNPJ) + "65001000000600000000610";
  EXPECT_EQ(r.Saida, id + ": 102 Inutilização de número homologado (protocolo " +
                         protocolo(r.Saida) + ") " +
                         (saida / (id.substr(2) + "-procInutNFe.xml")).string() + "\n");

  EXPECT_EQ(p.Encerrar(), 0);
  for (const char *servico : {"NFeStatusServico4", "NFeAutorizacao4", "NFeConsultaProtocolo4",
                              "NFeRecepcaoEvento4", "NFeInutilizacao4"})
    EXPECT_NE(p.Saida().find(std::string("] ") + servico + " NFCe/SP/H"), std::string::npos)
        << servico;
}
