// nfe status, enviar, consultar, cancelar and inutilizar as an operator runs
// them, against the stand-in authority over HTTPS, pointed at it with
// --tabela-servicos and --cas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NotasDeTeste.h"
#include "ServicosTestUtil.h"
#include "nfe/xml/NFeW.h"

namespace {

namespace fs = std::filesystem;
using namespace servicosteste;
using nfetest::HttpRequest;
using nfetest::HttpResponse;
using notaarquivo::MesAtual;
using testsupport::Aspas;

// Each test gets its own temporary folder holding every file the CLI is pointed at, plus a test
// authority (FSefaz) that answers HTTPS requests with whatever the test sets through Responder.
// FChave is the 44-digit key of the unsigned note saved in nota.xml.
class CliServicos : public ::testing::Test {
protected:
  void SetUp() override {
    // Proxy variables from the environment are cleared so the CLI's HTTPS calls go straight to
    // FSefaz and not through a proxy.
    for (const char *v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
    testsupport::WriteFile(FTmp / "cert.pfx", Emitente().Pfx(nfetest::TestPassword()));
    // The password and the CSC are stored with a trailing newline, as an operator's file would
    // have them.
    testsupport::WriteFile(FTmp / "senha", nfetest::TestPassword() + "\n");
    testsupport::WriteFile(FTmp / "csc", std::string(notaarquivo::CSCTeste()) + "\n");
    // The services table comes from FSefaz, so --tabela-servicos resolves every service to the
    // test server, and ca.pem is the CA the CLI is told to trust through --cas.
    testsupport::WriteFile(FTmp / "servicos.ini", FSefaz.Tabela());
    testsupport::WriteFile(FTmp / "ca.pem", CA().CertPem());
    // The note as the point of sale saved it (unsigned), made under the
    // tests' fixed clock.
    notasteste::TRelogioFixo relogio;
    TNFe nota = notasteste::NFCeRegimeNormal();
    TNFeW w(nota);
    w.GerarXml();
    // The note's ID is "NFe" followed by the 44-digit key, so dropping three characters leaves
    // only the key.
    FChave = nota.infNFe.ID.substr(3);
    testsupport::WriteFile(FTmp / "nota.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                                  w.Gerador.ArquivoFormatoXML);
  }

  // The subcommand and its own arguments go first, then the same credentials, state SP,
  // environment 2, time zone, schema folder, output folder, services table and CA on every call.
  testsupport::TResultadoComando Nfe(const std::string &argumentos) const {
    return notaarquivo::RodarCli(
        argumentos + " --pfx " + Aspas((FTmp / "cert.pfx").string()) + " --senha-arquivo " +
        Aspas((FTmp / "senha").string()) + " --csc-id 1 --csc-arquivo " +
        Aspas((FTmp / "csc").string()) + " --uf SP --ambiente 2 --fuso -03:00 --schemas " +
        Aspas(PastaSchemas().string()) + " --pasta-saida " + Aspas((FTmp / "saida").string()) +
        " --tabela-servicos " + Aspas((FTmp / "servicos.ini").string()) + " --cas " +
        Aspas((FTmp / "ca.pem").string()));
  }

  // The responder reads the key and the DigestValue from the signed note the CLI sends and echoes
  // them in protNFe, so the protocol belongs to that exact note. The batch status is always 104
  // and the note's status is cStat. A protocol number is given only for 100. The lambda captures
  // by value because it runs after Autorizar returns.
  static TSefazTeste::TResponder Autorizar(int cStat, const std::string &xMotivo) {
    return [=](const HttpRequest &r) {
      const std::string chave = Capturar(r.Body, "Id=\"NFe([0-9]{44})\"");
      const std::string digest = Capturar(r.Body, "<DigestValue>([^<]*)</DigestValue>");
      return HttpResponse{
          200,
          Soap("NFeAutorizacao4",
               "<retEnviNFe versao=\"4.00\" xmlns=\"" + std::string(NS) +
                   "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>104</cStat><xMotivo>"
                   "Lote processado</xMotivo><cUF>35</cUF><dhRecbto>" +
                   Recebimento + "</dhRecbto>" +
                   ProtNFe(chave, cStat, xMotivo, cStat == 100 ? "135260000000101" : "", digest) +
                   "</retEnviNFe>")};
    };
  }

  // A protNFe, with a fixed digest, is added only when cStat is 100. Any other status yields a
  // plain answer with no protocol.
  std::string RetConsSit(int cStat, const std::string &xMotivo) const {
    return "<retConsSitNFe versao=\"4.00\" xmlns=\"" + std::string(NS) +
           "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>" + xMotivo + "</xMotivo><cUF>35</cUF><dhRecbto>" + Recebimento +
           "</dhRecbto><chNFe>" + FChave + "</chNFe>" +
           (cStat == 100 ? ProtNFe(FChave, 100, xMotivo, "135260000000101", "AAAA") : "") +
           "</retConsSitNFe>";
  }

  testsupport::TempDir FTmp;
  TSefazTeste FSefaz;
  std::string FChave;
};

TEST_F(CliServicos, StatusEConsulta) {
  FSefaz.Responder("NFeStatusServico4",
                   "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(NS) +
                       "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat><xMotivo>"
                       "Servico em Operacao</xMotivo><cUF>35</cUF><dhRecbto>" +
                       Recebimento + "</dhRecbto><tMed>1</tMed></retConsStatServ>");
  // The status line is printed as "cStat xMotivo (tempo médio tMed s)".
  auto r = Nfe("status");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida, "107 Servico em Operacao (tempo médio 1 s)\n");

  FSefaz.Responder("NFeConsultaProtocolo4", RetConsSit(100, "Autorizado o uso da NF-e"));
  r = Nfe("consultar " + FChave);
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida, FChave + ": 100 Autorizado o uso da NF-e (protocolo 135260000000101)\n");

  FSefaz.Responder("NFeConsultaProtocolo4", RetConsSit(217, "Rejeicao: NF-e nao consta na base"));
  // A key not found (217) gives exit code 1, with the reason on stderr and nothing on stdout.
  r = Nfe("consultar " + FChave);
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(r.Saida, "");
  EXPECT_EQ(r.Erro, "nfe consultar: " + FChave + ": 217 Rejeicao: NF-e nao consta na base\n");
}

TEST_F(CliServicos, EnviarGravaONfeProcSemTocarNaEntrada) {
  // The input is read before sending so the check at the end can prove the CLI wrote the procNFe
  // elsewhere and left nota.xml unchanged.
  const std::string entrada = testsupport::ReadFile(FTmp / "nota.xml");
  FSefaz.Responder("NFeAutorizacao4", {Autorizar(100, "Autorizado o uso da NF-e")});
  auto r = Nfe("enviar " + Aspas((FTmp / "nota.xml").string()));
  const fs::path arquivo = FTmp / "saida" / MesAtual() / (FChave + "-nfe.xml");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Erro, "");
  EXPECT_EQ(r.Saida, FChave + ": 100 Autorizado o uso da NF-e (protocolo 135260000000101) " +
                         arquivo.string() + "\n");
  // An empty result means the file passes the procNFe schema and its signature over infNFe
  // verifies.
  EXPECT_EQ(Xmllint(arquivo, "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(Xmlsec1(arquivo, "infNFe"), "");
  EXPECT_EQ(testsupport::ReadFile(FTmp / "nota.xml"), entrada);

  FSefaz.Responder("NFeAutorizacao4", {Autorizar(778, "Rejeicao: Informado NCM inexistente")});
  // A rejection (778) ends with code 1 and a report naming the note, and no output line is
  // printed.
  r = Nfe("enviar " + Aspas((FTmp / "nota.xml").string()));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(r.Saida, "");
  EXPECT_EQ(r.Erro, "nfe enviar: nota " + FChave + ": 778 Rejeicao: Informado NCM inexistente\n");
}

TEST_F(CliServicos, CancelarSemProtocoloConsultaAntes) {
  FSefaz.Responder("NFeConsultaProtocolo4", RetConsSit(100, "Autorizado o uso da NF-e"));
  FSefaz.Responder("NFeRecepcaoEvento4",
                   "<retEnvEvento versao=\"1.00\" xmlns=\"" + std::string(NS) +
                       "\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35"
                       "</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado</xMotivo>"
                       "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP"
                       "</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
                       "registrado e vinculado a NF-e</xMotivo><chNFe>" +
                       FChave +
                       "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado"
                       "</xEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" +
                       Recebimento +
                       "</dhRegEvento><nProt>135260000000102</nProt></infEvento></retEvento>"
                       "</retEnvEvento>");
  // No protocol is given, so the CLI first consults the note (request 0) and then sends the cancel
  // event (request 1).
  auto r = Nfe("cancelar " + FChave + " --justificativa 'Venda cancelada no caixa'");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  // The event file is named by event type 110111, the key, and sequence 01.
  const std::string nome = "110111" + FChave + "01-procEventoNFe.xml";
  // An rfind anchored at 0 that returns 0 means the output starts with this text. The saved file's
  // path follows it.
  EXPECT_EQ(r.Saida.rfind(FChave + ": 135 Evento registrado e vinculado a NF-e (protocolo "
                                   "135260000000102) ",
                          0),
            0u)
      << r.Saida;
  EXPECT_NE(r.Saida.find(nome), std::string::npos);
  const auto pedidos = FSefaz.Pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_NE(pedidos[1].Body.find("<nProt>135260000000101</nProt>"), std::string::npos);

  // A justification that is too short fails the event's validation after the consultation but
  // before sending. That makes 3 requests in all: the two from the first run plus one
  // consultation.
  r = Nfe("cancelar " + FChave + " --justificativa curta");
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("Falha na validação dos dados do Evento"), std::string::npos) << r.Erro;
  EXPECT_EQ(FSefaz.Pedidos().size(), 3u);  // only the consultation went out
}

TEST_F(CliServicos, Inutilizar) {
  FSefaz.Responder("NFeInutilizacao4",
                   "<retInutNFe versao=\"4.00\" xmlns=\"" + std::string(NS) +
                       "\"><infInut><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>102</cStat>"
                       "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>26"
                       "</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10"
                       "</nNFIni><nNFFin>12</nNFFin><dhRecbto>" +
                       Recebimento +
                       "</dhRecbto><nProt>135260000000103</nProt></infInut></retInutNFe>");
  auto r =
      Nfe("inutilizar --serie 1 --inicio 10 --fim 12 --ano 26 --justificativa "
          "'Numeracao pulada por falha do sistema'");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  // The ID is "ID" followed by cUF 35, year 26, the CNPJ, model 65, series 001, and the first and
  // last numbers padded to nine digits (000000010 and 000000012). The file name is that ID without
  // "ID".
  const std::string id =
      "ID352611222333000181650010000000100000000"
      "12";
  const fs::path arquivo = FTmp / "saida" / MesAtual() / (id.substr(2) + "-procInutNFe.xml");
  EXPECT_EQ(r.Saida, id + ": 102 Inutilizacao de numero homologado (protocolo 135260000000103) " +
                         arquivo.string() + "\n");
  EXPECT_EQ(Xmllint(arquivo, "procInutNFe_v4.00.xsd"), "");

  // The justification "curta" is refused for being under 15 characters.
  r = Nfe("inutilizar --serie 1 --inicio 10 --fim 12 --ano 26 --justificativa curta");
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("deve ter no minimo 15 caracteres"), std::string::npos) << r.Erro;
}

}  // namespace
