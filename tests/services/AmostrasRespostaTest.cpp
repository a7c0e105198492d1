// Real answers of the authorities (bare or in their SOAP envelopes) read into
// the answer models, with the fields they hold; and the voiding request's
// ID and alerts.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "nfe/model/DateTime.h"
#include "nfe/services/EventoNFe.h"
#include "nfe/services/InutNFe.h"
#include "nfe/services/MensagensNFe.h"
#include "nfe/services/RespostaXml.h"

namespace {

std::string Resposta(const std::string &nome) {
  std::string texto =
      testsupport::ReadFile(testsupport::SharedDir() / "samples" / "sefaz_responses" / nome);
  // One capture keeps the HTTP head in front of the body; the transport
  // hands over the body only.
  if (texto.rfind("HTTP/", 0) == 0) texto = texto.substr(texto.find("\n\n") + 2);
  return texto;
}

std::string DataHora(TDateTime d) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", d);
}

TEST(AmostrasResposta, StatusDoServico) {
  struct TCaso {
    const char *Arquivo;
    std::string versao, verAplic, dhRecbto;
  };
  for (const TCaso &c :
       {TCaso{"nfewizard_NFeStatusServico-retorno.xml", "4.00", "SP_NFE_PL009_V4",
              "2024-07-11 21:49:45"},
        TCaso{"retConsStatServ.xml", "3.10", "SP_NFE_PL_008f", "2015-05-31 12:24:12"},
        TCaso{"retornoSefaz_success_statusservico.xml", "3.10", "SP_NFE_PL_008d",
              "2014-12-01 15:28:29"}}) {
    SCOPED_TRACE(c.Arquivo);
    TRetConsStatServ r;
    r.LerXml(resposta::RecortarResposta(
        Resposta(c.Arquivo),
        {"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"}));
    EXPECT_EQ(r.versao, c.versao);
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.verAplic, c.verAplic);
    EXPECT_EQ(r.cStat, 107);
    EXPECT_EQ(r.xMotivo, "Serviço em Operação");
    EXPECT_EQ(r.cUF, 35);
    EXPECT_EQ(DataHora(r.dhRecbto), c.dhRecbto);
    EXPECT_EQ(r.TMed, 1);
  }
}

TEST(AmostrasResposta, AutorizacaoSincrona) {
  struct TCaso {
    const char *Arquivo;
    std::string verAplic, nProt;
  };
  for (const TCaso &c :
       {TCaso{"exemplo_retorno_sucesso_envia_lote.xml", "RSnfce202110201401", "143210000624926"},
        TCaso{"retEnviNFe.xml", "RSnfce202111190951", "143220000009921"}}) {
    SCOPED_TRACE(c.Arquivo);
    std::string texto = Resposta(c.Arquivo);
    const std::string recortado = resposta::RecortarResposta(texto, {"nfeResultMsg"});
    TRetConsSitNFe r;
    r.LerXml(recortado.empty() ? texto : recortado);
    EXPECT_EQ(r.versao, "4.00");
    EXPECT_EQ(r.cStat, 104);
    EXPECT_EQ(r.xMotivo, "Lote processado");
    EXPECT_EQ(r.cUF, 43);
    EXPECT_EQ(r.verAplic, c.verAplic);
    EXPECT_EQ(r.protNFe.cStat, 100);
    EXPECT_EQ(r.protNFe.xMotivo, "Autorizado o uso da NF-e");
    EXPECT_EQ(r.protNFe.nProt, c.nProt);
    EXPECT_EQ(r.protNFe.chNFe, "43211105730928000145650010000002401717268120");
    EXPECT_EQ(r.protNFe.digVal, "aWpBMlDjIlWUn2ALNSdwzLi2ntE=");
    EXPECT_EQ(r.protNFe.Versao, "4.00");
    EXPECT_EQ(r.XMLprotNFe.rfind("<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"", 0), 0u)
        << r.XMLprotNFe;
    EXPECT_NE(r.XMLprotNFe.find("<nProt>" + c.nProt + "</nProt>"), std::string::npos);
  }
}

TEST(AmostrasResposta, ReciboProcessado) {
  TRetConsReciDFe r;
  r.LerXml(resposta::RecortarResposta(Resposta("2017reconsrec.xml"),
                                      {"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult"}));
  EXPECT_EQ(r.versao, "3.10");
  EXPECT_EQ(r.nRec, "351000109901280");
  EXPECT_EQ(r.cStat, 104);
  EXPECT_EQ(r.cUF, 35);
  ASSERT_EQ(r.ProtDFe.size(), 1u);
  const TProtDFe &p = r.ProtDFe[0];
  EXPECT_EQ(p.chNFe, "35170358716523000119550010000000301000000300");
  EXPECT_EQ(p.nProt, "135170001136476");
  EXPECT_EQ(p.cStat, 100);
  EXPECT_EQ(p.digVal, "EqYTTcw4JWqY8+nKOnqSvYh+LXA=");
  EXPECT_EQ(DataHora(p.dhRecbto), "2017-03-16 15:50:02");
}

TEST(AmostrasResposta, Consulta) {
  TRetConsSitNFe r;
  r.LerXml(
      resposta::RecortarResposta(Resposta("nfewizard_NFeConsultaProtocolo-retorno.xml"),
                                 {"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"}));
  EXPECT_EQ(r.tpAmb, taProducao);
  EXPECT_EQ(r.cStat, 100);
  EXPECT_EQ(r.chNfe, std::string(44, '9'));
  EXPECT_EQ(r.protNFe.cStat, 100);
  EXPECT_EQ(r.protNFe.nProt, "");
  EXPECT_TRUE(r.procEventoNFe.empty());

  // Every element with the nfe: prefix, a procEventoNFe inside.
  TRetConsSitNFe s;
  s.LerXml(Resposta("retConsSitNFe_v4.00.xsd.xml__synthetic_generated_from_xsd.xml"));
  EXPECT_EQ(s.versao, "4.00");
  EXPECT_EQ(s.cUF, 35);
  EXPECT_EQ(s.cStat, 0);  // "stri": not a status
  ASSERT_EQ(s.procEventoNFe.size(), 1u);
  EXPECT_EQ(s.procEventoNFe[0].InfEvento.cOrgao, 28);
  ASSERT_EQ(s.procEventoNFe[0].retEvento.size(), 1u);
  EXPECT_EQ(s.procEventoNFe[0].retEvento[0].cOrgao, 52);
  EXPECT_EQ(s.procEventoNFe[0].retEvento[0].CNPJDest, "string");
}

TEST(AmostrasResposta, RetornoDeEventos) {
  TRetEventoNFe r;
  r.LerXml(resposta::RecortarResposta(
      Resposta("nfewizard_RecepcaoEventoNacional-retorno.xml"),
      {"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"}));
  EXPECT_EQ(r.versao, "1.00");
  EXPECT_EQ(r.idLote, 1);
  EXPECT_EQ(r.cOrgao, 91);
  EXPECT_EQ(r.cStat, 128);
  EXPECT_EQ(r.verAplic, "AN_1.8.3");
  ASSERT_EQ(r.retEvento.size(), 1u);
  EXPECT_EQ(r.retEvento[0].cStat, 573);
  EXPECT_EQ(r.retEvento[0].xMotivo, "Rejeicao: Duplicidade de evento");
  EXPECT_EQ(r.retEvento[0].tpEvento, teManifDestCiencia);
  EXPECT_EQ(r.retEvento[0].xEvento, "Ciencia da Operacao");
  EXPECT_EQ(r.retEvento[0].nSeqEvento, 1);
  EXPECT_EQ(DataHora(r.retEvento[0].dhRegEvento), "2024-07-11 21:54:15");

  // An older answer without namespace.
  TRetEventoNFe c;
  c.LerXml(Resposta("retEnvEvento_110111_cStat135_old.xml"));
  EXPECT_EQ(c.idLote, 13199240);
  EXPECT_EQ(c.cStat, 128);
  EXPECT_EQ(c.cOrgao, 43);
  ASSERT_EQ(c.retEvento.size(), 1u);
  const TRetInfEvento &e = c.retEvento[0];
  EXPECT_EQ(e.cStat, 135);
  EXPECT_EQ(e.tpEvento, teCancelamento);
  EXPECT_EQ(e.chNFe, "11101284613439000180550010000004881093997017");
  EXPECT_EQ(e.CNPJDest, "00000000000191");
  EXPECT_EQ(e.nProt, "135120005426267");
  EXPECT_EQ(e.cOrgao, 35);
}

TEST(AmostrasResposta, Inutilizacao) {
  struct TCaso {
    const char *Arquivo;
    int cUF, ano, serie;
    long long ini, fin;
    std::string doc, nProt;
  };
  for (const TCaso &c :
       {TCaso{"nfewizard_NFEInutilizacao-retorno.xml", 35, 24, 1, 999, 999, "99999999999999", ""},
        TCaso{"res_inut.xml", 35, 17, 2, 234, 235, "58716523000119", "135130006498891"},
        TCaso{"response_inut_cnpj.xml", 52, 25, 3, 53, 53, "00000000000000", "152250025831513"},
        TCaso{"response_inut_cpf.xml", 51, 25, 920, 429, 429, "00000000000", "151250011427132"}}) {
    SCOPED_TRACE(c.Arquivo);
    const std::string texto = Resposta(c.Arquivo);
    const std::string recortado = resposta::RecortarResposta(
        texto, {"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"});
    TRetInutNFe r;
    r.LerXml(recortado.empty() ? texto : recortado);
    EXPECT_EQ(r.cStat, 102);
    EXPECT_EQ(r.cUF, c.cUF);
    EXPECT_EQ(r.ano, c.ano);
    EXPECT_EQ(r.mod, 55);
    EXPECT_EQ(r.serie, c.serie);
    EXPECT_EQ(r.nNFIni, c.ini);
    EXPECT_EQ(r.nNFFin, c.fin);
    EXPECT_EQ(r.CNPJ, c.doc);
    EXPECT_EQ(r.nProt, c.nProt);
    EXPECT_EQ(r.XML.rfind("<retInutNFe", 0), 0u);
  }
}

TEST(InutNFe, IdDe43CaracteresEAlertas) {
  TinutNFe inut;
  inut.tpAmb = taHomologacao;
  inut.cUF = 51;
  inut.ano = 2024;
  inut.CNPJ = "11.222.333/0001-81";
  inut.modelo = 65;
  inut.serie = 1;
  inut.nNFIni = 10;
  inut.nNFFin = 12;
  inut.xJust = "Numeracao pulada\npor falha do sistema";
  inut.Versao = "4.00";
  EXPECT_TRUE(inut.GerarXML());
  EXPECT_EQ(inut.IDInutilizacao,
            "ID5124112223330001816500100000001000000001"
            "2");
  EXPECT_EQ(inut.IDInutilizacao.size(), 43u);
  EXPECT_EQ(inut.Gerador.ArquivoFormatoXML,
            "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut "
            "Id=\"" +
                inut.IDInutilizacao +
                "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>51</cUF><ano>24</ano>"
                "<CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni>"
                "<nNFFin>12</nNFFin><xJust>Numeracao pulada;por falha do sistema</xJust>"
                "</infInut></inutNFe>");

  // Still written, with the generator's reasons.
  inut.nNFFin = 9;
  inut.cUF = 99;
  EXPECT_FALSE(inut.GerarXML());
  std::string alertas;
  for (const auto &a : inut.Gerador.ListaDeAlertas) alertas += a + "\n";
  EXPECT_NE(alertas.find("O numero final não pode ser menor que o inicial"), std::string::npos);
  EXPECT_NE(alertas.find("DP07"), std::string::npos) << alertas;
}

}  // namespace
