// The event batch: the infEvento written for the same facts is, character
// for character, the one of the real signed events (cancellation,
// cancellation by substitution, recipient's acknowledgement, correction
// letter); the Id and author rules; and those signed events read back into
// the event model with their signature.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/FiscalException.h"
#include "nfe/services/EventoNFe.h"

namespace {

std::string Amostra(const std::string &nome) {
  return testsupport::ReadFile(testsupport::SharedDir() / "samples" / "signed" / nome);
}

std::string InfEventoDe(const std::string &xml) {
  const auto a = xml.find("<infEvento");
  const auto b = xml.find("</infEvento>", a);
  return a == std::string::npos || b == std::string::npos ? "" : xml.substr(a, b + 12 - a);
}

// Offsets of the shared setting come from the (fixed) system offset.
class EventoNFeTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetUtcOffsetForTesting([] { return -180; });
  }
  void TearDown() override { SetUtcOffsetForTesting(nullptr); }
};

struct TCasoAmostra {
  const char *Arquivo;
  TInfEvento Evento;
  bool ComAcentos;
};

TInfEvento Evento(TpcnTpEvento tipo, int cOrgao, const char *chave, TDateTime quando) {
  TInfEvento e;
  e.tpEvento = tipo;
  e.cOrgao = cOrgao;
  e.tpAmb = taHomologacao;
  e.CNPJ = "93623057000128";
  e.chNFe = chave;
  e.dhEvento = quando;
  e.nSeqEvento = 1;
  return e;
}

TEST_F(EventoNFeTest, InfEventoIgualAoDosEventosAssinadosReais) {
  const TDateTime fev2024 = EncodeDateTime(2024, 2, 1, 14, 7, 5);
  std::vector<TCasoAmostra> casos;
  {
    TInfEvento e =
        Evento(teCancelamento, 35, "35150300822602000124550010009923461099234656", fev2024);
    e.detEvento.nProt = "123456789101234";
    e.detEvento.xJust = "Preenchimento incorreto dos dados";
    casos.push_back({"envEvento_110111_cancelamento_testcert.xml", e, false});
  }
  {
    TInfEvento e = Evento(teCancSubst, 35, "35240305730928000145650010000001421071400478", fev2024);
    e.detEvento.cOrgaoAutor = 35;
    e.detEvento.tpAutor = taEmpresaEmitente;
    e.detEvento.verAplic = "1";
    e.detEvento.nProt = "123456789101234";
    e.detEvento.xJust = "Preenchimento incorreto dos dados";
    e.detEvento.chNFeRef = "35240305730928000145650010000001421071400478";
    casos.push_back({"envEvento_110112_cancSubst_NFCe_testcert.xml", e, false});
  }
  casos.push_back(
      {"envEvento_210210_manifesta_testcert.xml",
       Evento(teManifDestCiencia, 91, "35240305730928000145650010000001421071400478", fev2024),
       false});
  {
    TInfEvento e = Evento(teCCe, 35, "35220605730928000145550010000048661583302923",
                          EncodeDateTime(2024, 5, 31, 11, 59, 12));
    e.detEvento.xCorrecao = "Descrição da correção";  // xCondUso: the standard's text
    casos.push_back({"nfeDadosMsg_envEvento_110110_CCe_testcert.xml", e, true});
  }

  for (const TCasoAmostra &c : casos) {
    SCOPED_TRACE(c.Arquivo);
    TEventoNFe lote;
    lote.idLote = 123;
    lote.Versao = "1.00";
    lote.Gerador.Opcoes.RetirarAcentos = !c.ComAcentos;
    lote.Evento.New().InfEvento = c.Evento;
    lote.GerarXML();
    const std::string esperado = InfEventoDe(Amostra(c.Arquivo));
    ASSERT_FALSE(esperado.empty());
    EXPECT_EQ(InfEventoDe(lote.Gerador.ArquivoFormatoXML), esperado);
  }
}

TEST_F(EventoNFeTest, IdEAutor) {
  // Key of a note of series 920 (an individual issuing with a CNPJ-shaped slot
  // whose last 11 digits are the CPF).
  const std::string chave920 = "51240312345678901234559200000001231000001234";
  const std::string chaveComum = "35150300822602000124550010009923461099234656";
  struct TCaso {
    const char *Nome;
    TpcnTpEvento Tipo;
    std::string CNPJ, Chave;
    int Seq;
    std::string Id, Autor;
  };
  const std::vector<TCaso> casos = {
      {"CNPJ dado", teCancelamento, "93.623.057/0001-28", chaveComum, 1,
       "ID110111" + chaveComum + "01", "<CNPJ>93623057000128</CNPJ>"},
      {"CNPJ da chave", teCancelamento, "", chaveComum, 12, "ID110111" + chaveComum + "12",
       "<CNPJ>00822602000124</CNPJ>"},
      {"serie 920: CPF", teCancelamento, "", chave920, 1, "ID110111" + chave920 + "01",
       "<CPF>45678901234</CPF>"},
      {"serie 920, manifestacao: CNPJ", teManifDestCiencia, "", chave920, 1,
       "ID210210" + chave920 + "01", "<CNPJ>12345678901234</CNPJ>"},
      {"chave invalida", teCancelamento, "", "123", 1, "ID110111" + std::string("123") + "01", ""},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Nome);
    TEventoNFe lote;
    lote.Versao = "1.00";
    TInfEvento &e = lote.Evento.New().InfEvento;
    e.tpEvento = c.Tipo;
    e.CNPJ = c.CNPJ;
    e.chNFe = c.Chave;
    e.nSeqEvento = c.Seq;
    const bool semAlertas = lote.GerarXML();
    EXPECT_EQ(e.id, c.Id);
    EXPECT_NE(lote.Gerador.ArquivoFormatoXML.find("Id=\"" + c.Id + "\""), std::string::npos);
    if (!c.Autor.empty()) {
      EXPECT_NE(lote.Gerador.ArquivoFormatoXML.find(c.Autor), std::string::npos);
    } else {
      EXPECT_FALSE(semAlertas);
      std::string alertas;
      for (const auto &a : lote.Gerador.ListaDeAlertas) alertas += a + "\n";
      EXPECT_NE(alertas.find("ID de Evento inválido"), std::string::npos) << alertas;
      EXPECT_NE(alertas.find("Chave de NFe inválida"), std::string::npos) << alertas;
    }
  }
}

TEST_F(EventoNFeTest, CamposDeCadaTipo) {
  struct TCaso {
    TpcnTpEvento Tipo;
    std::string Det;  // detEvento content written
  };
  TDetEvento d;
  d.nProt = "151240000000001";
  d.xJust = "Justificativa com mais de quinze";
  d.cOrgaoAutor = 51;
  d.verAplic = "APP 1.0";
  d.idPedidoCancelado = "ID111500" + std::string(44, '1') + "01";
  d.nProtEvento = "151240000000002";
  d.itemPedido.New() = {2, Currency(3)};
  d.autXML = {"11222333000181"};
  d.tpAutorizacao = taPermite;
  d.xCondUso = "Condicao";
  const std::vector<TCaso> casos = {
      {teCancelamento,
       "<descEvento>Cancelamento</descEvento><nProt>151240000000001</nProt>"
       "<xJust>Justificativa com mais de quinze</xJust>"},
      {teManifDestOperNaoRealizada,
       "<descEvento>Operacao nao Realizada</descEvento><xJust>Justificativa com mais de "
       "quinze</xJust>"},
      {teManifDestConfirmacao, "<descEvento>Confirmacao da Operacao</descEvento>"},
      {tePedProrrog1,
       "<descEvento>Pedido de Prorrogacao</descEvento><nProt>151240000000001</nProt>"
       "<itemPedido numItem=\"2\"><qtdeItem>3.0000</qtdeItem></itemPedido>"},
      {teCanPedProrrog2,
       "<descEvento>Cancelamento de Pedido de Prorrogacao</descEvento><idPedidoCancelado>" +
           d.idPedidoCancelado + "</idPedidoCancelado><nProt>151240000000001</nProt>"},
      {teCancComprEntregaNFe,
       "<descEvento>Cancelamento Comprovante de Entrega da NF-e</descEvento><cOrgaoAutor>51"
       "</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>APP 1.0</verAplic><nProtEvento>"
       "151240000000002</nProtEvento>"},
      {teAtorInteressadoNFe,
       "<descEvento>Ator interessado na NF-e</descEvento><cOrgaoAutor>51</cOrgaoAutor>"
       "<tpAutor>1</tpAutor><verAplic>APP 1.0</verAplic><autXML><CNPJ>11222333000181</CNPJ>"
       "</autXML><tpAutorizacao>1</tpAutorizacao><xCondUso>Condicao</xCondUso>"},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(TpEventoToStr(c.Tipo));
    TEventoNFe lote;
    lote.Versao = "1.00";
    TInfEvento &e = lote.Evento.New().InfEvento;
    e.tpEvento = c.Tipo;
    e.chNFe = "35150300822602000124550010009923461099234656";
    e.detEvento = d;
    lote.GerarXML();
    EXPECT_EQ(lote.ConteudoDetEvento(0), c.Det);
  }
}

TEST_F(EventoNFeTest, ProtocoloDe15Ou17Digitos) {
  struct TCaso {
    std::string nProt;
    const char *alerta;  // nullptr: written without alerts
  };
  const TCaso casos[] = {{"151240000000001", nullptr},
                         {"15126000000000001", nullptr},
                         {"1512400000000001", "Tamanho maior"},
                         {"151260000000000012", "Tamanho maior"},
                         {"15124000000001", "Tamanho menor"}};
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.nProt);
    TEventoNFe lote;
    lote.Versao = "1.00";
    TInfEvento &e = lote.Evento.New().InfEvento;
    e.tpEvento = teCancelamento;
    e.chNFe = "35150300822602000124550010009923461099234656";
    e.detEvento.nProt = c.nProt;
    e.detEvento.xJust = "Justificativa com mais de quinze";
    lote.GerarXML();
    std::string alertas;
    for (const auto &a : lote.Gerador.ListaDeAlertas) alertas += a + "\n";
    if (c.alerta) {
      EXPECT_NE(alertas.find("/nProt"), std::string::npos) << alertas;
      EXPECT_NE(alertas.find(c.alerta), std::string::npos) << alertas;
    } else {
      EXPECT_EQ(alertas, "");
      EXPECT_NE(lote.ConteudoDetEvento(0).find("<nProt>" + c.nProt + "</nProt>"),
                std::string::npos);
    }
  }
}

TEST_F(EventoNFeTest, NomeDoArquivoDoLote) {
  TEventoNFe lote;
  lote.idLote = 7;
  lote.Evento.New().InfEvento.chNFe = "35150300822602000124550010009923461099234656";
  EXPECT_EQ(lote.ObterNomeArquivo(teCancelamento), "7-can-eve.xml");
  EXPECT_EQ(lote.ObterNomeArquivo(teManifDestCiencia), "7-man-des.xml");
  EXPECT_EQ(lote.ObterNomeArquivo(teEPECNFe),
            "35150300822602000124550010009923461099234656-ped-epec.xml");
  EXPECT_EQ(testsupport::MensagemDe<EFiscalNFeException>(
                [&] { lote.ObterNomeArquivo(teComprEntregaNFe); }),
            "Obter nome do arquivo de Evento não Implementado!");
}

TEST_F(EventoNFeTest, EventosAssinadosLidosComAssinatura) {
  struct TCaso {
    const char *Arquivo;
    TpcnTpEvento Tipo;
    int cOrgao;
    std::string Chave, Campo, Valor, Digest;
  };
  const std::vector<TCaso> casos = {
      {"envEvento_110111_cancelamento_testcert.xml", teCancelamento, 35,
       "35150300822602000124550010009923461099234656", "xJust", "Preenchimento incorreto dos dados",
       "8505jqAtQHMa3p3MeE9817tVRGs="},
      {"envEvento_110112_cancSubst_NFCe_testcert.xml", teCancSubst, 35,
       "35240305730928000145650010000001421071400478", "chNFeRef",
       "35240305730928000145650010000001421071400478", "4jU1RfQjf5ZVhzeOTPA9RijlL4g="},
      {"envEvento_210210_manifesta_testcert.xml", teManifDestCiencia, 91,
       "35240305730928000145650010000001421071400478", "descEvento", "Ciencia da Operacao", ""},
      {"nfeDadosMsg_envEvento_110110_CCe_testcert.xml", teCCe, 35,
       "35220605730928000145550010000048661583302923", "xCorrecao", "Descrição da correção", ""},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Arquivo);
    TRetEventoNFe r;
    r.LerXml(Amostra(c.Arquivo));
    const TInfEvento &e = r.InfEvento;
    EXPECT_EQ(e.tpEvento, c.Tipo);
    EXPECT_EQ(e.cOrgao, c.cOrgao);
    EXPECT_EQ(e.chNFe, c.Chave);
    EXPECT_EQ(e.CNPJ, "93623057000128");
    EXPECT_EQ(e.tpAmb, taHomologacao);
    EXPECT_EQ(e.nSeqEvento, 1);
    EXPECT_EQ(e.versaoEvento, "1.00");
    EXPECT_EQ(e.id, "ID" + TpEventoToStr(c.Tipo) + c.Chave + "01");
    EXPECT_EQ(e.detEvento.versao, "1.00");
    const std::string valor = c.Campo == "xJust"        ? e.detEvento.xJust
                              : c.Campo == "chNFeRef"   ? e.detEvento.chNFeRef
                              : c.Campo == "descEvento" ? e.detEvento.descEvento
                                                        : e.detEvento.xCorrecao;
    EXPECT_EQ(valor, c.Valor);
    EXPECT_EQ(r.signature.URI, "#" + e.id);
    if (!c.Digest.empty()) {
      EXPECT_EQ(r.signature.DigestValue, c.Digest);
    }
    EXPECT_EQ(r.signature.X509Certificate.rfind("MIIFkDCCA3gCCQD1479OxEO9njANBg", 0), 0u);
    EXPECT_FALSE(r.signature.SignatureValue.empty());
    EXPECT_TRUE(r.retEvento.empty());
  }
}

}  // namespace
