// Cutting the answer out of a SOAP response and reading it: plain,
// prefixed and escaped answers give the same element; a value is what a
// conforming parser sees (one level of references, no comment text); hostile
// or garbled responses give nothing rather than something made up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "nfe/model/FiscalException.h"
#include "nfe/services/MensagensNFe.h"
#include "nfe/services/RespostaXml.h"

namespace {

using testsupport::MensagemDe;

const std::string Envelope =
    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>";
const std::string FimEnvelope = "</soap:Body></soap:Envelope>";
const std::string Ret =
    "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
    "<cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo></retConsStatServ>";

struct TCaso {
  const char *Nome;
  std::string Soap;
  int cStat;  // of the answer read back (0: nothing cut out)
  std::string xMotivo;
};

std::string Escapar(const std::string &xml) {
  std::string r;
  for (char c : xml) {
    if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else if (c == '&')
      r += "&amp;";
    else if (c == '"')
      r += "&quot;";
    else
      r += c;
  }
  return r;
}

TEST(RespostaXml, RecortaPlanaPrefixadaEscapada) {
  const std::string nsWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
  const std::vector<TCaso> casos = {
      {"plana",
       Envelope + "<nfeResultMsg xmlns=\"" + nsWsdl + "\">" + Ret + "</nfeResultMsg>" + FimEnvelope,
       107, "Servico em Operacao"},
      {"prefixada",
       Envelope + "<ns2:nfeResultMsg xmlns:ns2=\"" + nsWsdl + "\">" + Ret + "</ns2:nfeResultMsg>" +
           FimEnvelope,
       107, "Servico em Operacao"},
      // The answer's namespace declared on the envelope, its elements prefixed.
      {"namespace herdado",
       "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
       "xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><env:Body><nfeResultMsg>"
       "<n:retConsStatServ versao=\"4.00\"><n:cStat>107</n:cStat><n:xMotivo>Ok</n:xMotivo>"
       "</n:retConsStatServ></nfeResultMsg></env:Body></env:Envelope>",
       107, "Ok"},
      {"escapada",
       Envelope + "<nfeResultMsg xmlns=\"" + nsWsdl + "\">" + Escapar(Ret) + "</nfeResultMsg>" +
           FimEnvelope,
       107, "Servico em Operacao"},
      // Escaped once more inside the escaped answer: the value keeps its "&".
      {"escapada com &",
       Envelope + "<nfeResultMsg>" +
           Escapar("<retConsStatServ><cStat>108</cStat><xMotivo>A &amp; B</xMotivo>"
                   "</retConsStatServ>") +
           "</nfeResultMsg>" + FimEnvelope,
       108, "A & B"},
      {"nome em outra caixa", Envelope + "<NFERESULTMSG>" + Ret + "</NFERESULTMSG>" + FimEnvelope,
       107, "Servico em Operacao"},
      // A comment is no part of a value.
      {"comentario",
       Envelope +
           "<nfeResultMsg><retConsStatServ><cStat>10<!--9-->7</cStat><xMotivo>x"
           "<!-- <cStat>999</cStat> --></xMotivo></retConsStatServ></nfeResultMsg>" +
           FimEnvelope,
       107, "x"},
      {"referencia de acento",
       Envelope +
           "<nfeResultMsg><retConsStatServ><cStat>107</cStat><xMotivo>Servi&ccedil;o em "
           "Opera&ccedil;&atilde;o</xMotivo></retConsStatServ></nfeResultMsg>" +
           FimEnvelope,
       107, "Serviço em Operação"},
      {"sem o elemento", Envelope + "<outroResult>" + Ret + "</outroResult>" + FimEnvelope, 0, ""},
      {"vazio", Envelope + "<nfeResultMsg>  </nfeResultMsg>" + FimEnvelope, 0, ""},
      {"lixo", "<html><body>502 Bad Gateway", 0, ""},
      {"http sem corpo", "", 0, ""},
      // An internal entity declared by the peer is never expanded.
      {"doctype",
       "<!DOCTYPE s [<!ENTITY x \"<retConsStatServ><cStat>100</cStat></retConsStatServ>\">]>" +
           Envelope + "<nfeResultMsg>&x;</nfeResultMsg>" + FimEnvelope,
       0, ""},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Nome);
    const std::string ret = resposta::RecortarResposta(
        c.Soap, {"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"});
    if (c.cStat == 0) {
      EXPECT_EQ(ret, "");
      continue;
    }
    TRetConsStatServ r;
    r.LerXml(ret);
    EXPECT_EQ(r.cStat, c.cStat);
    EXPECT_EQ(r.xMotivo, c.xMotivo);
  }
}

TEST(RespostaXml, PrimeiroNomeDaListaComConteudoVence) {
  const std::string soap = Envelope + "<nfeStatusServicoNF2Result/><nfeResultMsg>" + Ret +
                           "</nfeResultMsg>" + FimEnvelope;
  const std::string ret =
      resposta::RecortarResposta(soap, {"nfeStatusServicoNF2Result", "nfeResultMsg"});
  // The element written inherits nothing: it parses on its own.
  EXPECT_EQ(ret.rfind("<retConsStatServ", 0), 0u);
  EXPECT_NE(ret.find("xmlns=\"http://www.portalfiscal.inf.br/nfe\""), std::string::npos);
}

TEST(RespostaXml, RespostaIlegivelOuInesperadaLevantaComOMotivo) {
  TRetConsStatServ r;
  EXPECT_NE(MensagemDe<EFiscalDFeException>([&] {
              r.LerXml("<retConsStatServ><cStat>1");
            }).find("Resposta do webservice ilegível: "),
            std::string::npos);
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { r.LerXml("<retEnviNFe/>"); }),
            "Resposta do webservice inesperada: <retEnviNFe> em vez de <retConsStatServ>");
}

}  // namespace
