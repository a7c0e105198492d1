// The component's services over real HTTPS on loopback, against a stand-in
// authority that requires the issuer's client certificate: the request form,
// authorisation (synchronous, and asynchronous with injected waits), the
// batch limits and the checks made before anything is sent, the
// transmission-error handler, consultation, events and voiding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NotasDeTeste.h"
#include "ServicosTestUtil.h"
#include "nfe/model/FiscalException.h"
#include "nfe/xml/ChaveAcesso.h"

namespace {

namespace fs = std::filesystem;
using namespace servicosteste;
using nfetest::HttpRequest;
using nfetest::HttpResponse;
using testsupport::MensagemDe;

// Builds the authorisation batch answer. `resto` goes after dhRecbto, so it carries either the
// note's protNFe (synchronous) or the infRec with the receipt (asynchronous); the answer always
// names state 35 and environment 2.
std::string RetEnviNFe(int cStat, const std::string &xMotivo, const std::string &resto) {
  return "<retEnviNFe versao=\"4.00\" xmlns=\"" + std::string(NS) +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo><cUF>35</cUF><dhRecbto>" + Recebimento + "</dhRecbto>" + resto +
         "</retEnviNFe>";
}

// Receipt consultation answer with a fixed receipt number, the same 351000000000123 that the
// asynchronous authorisation answer hands out, so the polls and the batch agree; `prot` is empty
// while the batch is still in processing.
std::string RetConsReci(int cStat, const std::string &xMotivo, const std::string &prot = "") {
  return "<retConsReciNFe versao=\"4.00\" xmlns=\"" + std::string(NS) +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><nRec>351000000000123</nRec>"
         "<cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo><cUF>35</cUF><dhRecbto>" + Recebimento + "</dhRecbto>" + prot +
         "</retConsReciNFe>";
}

// Situation consultation answer for `chave`. `resto` follows chNFe and holds the protNFe,
// optionally followed by procEventoNFe elements, or nothing for a note the authority does not
// know.
std::string RetConsSit(int cStat, const std::string &xMotivo, const std::string &chave,
                       const std::string &resto) {
  return "<retConsSitNFe versao=\"4.00\" xmlns=\"" + std::string(NS) +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo><cUF>35</cUF><dhRecbto>" + Recebimento + "</dhRecbto><chNFe>" + chave +
         "</chNFe>" + resto + "</retConsSitNFe>";
}

// One event result, always of type 110111 with sequence 1 and no namespace attribute; nProt is
// left out entirely when empty, as in a rejected event.
std::string RetEvento(const std::string &chave, int cStat, const std::string &xMotivo,
                      const std::string &nProt) {
  return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100"
         "</verAplic><cOrgao>35</cOrgao><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo><chNFe>" + chave +
         "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento>"
         "<nSeqEvento>1</nSeqEvento><dhRegEvento>" +
         Recebimento + "</dhRegEvento>" + (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") +
         "</infEvento></retEvento>";
}

// Event batch answer with batch id 1; `eventos` are the retEvento elements placed after xMotivo,
// and an empty string gives a batch refused as a whole.
std::string RetEnvEvento(int cStat, const std::string &xMotivo, const std::string &eventos) {
  return "<retEnvEvento versao=\"1.00\" xmlns=\"" + std::string(NS) +
         "\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35"
         "</cOrgao><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo>" + eventos +
         "</retEnvEvento>";
}

// Voiding answer with a fixed range (model 65, series 1, numbers 10 to 12, year 24) and protocol
// 135260000000777, whatever the request asked.
std::string RetInut(int cStat, const std::string &xMotivo) {
  return "<retInutNFe versao=\"4.00\" xmlns=\"" + std::string(NS) +
         "\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo><cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1"
         "</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>" +
         Recebimento + "</dhRecbto><nProt>135260000000777</nProt></infInut></retInutNFe>";
}

// A valid key of the test issuer (a note that was never sent here).
std::string ChaveValida() {
  return ComporChaveAcesso(35, "11222333000181", 1, 65, 1234, 1, 123,
                           EncodeDateTime(2026, 12, 10, 14, 5, 9));
}

// A cancellation of `chave` with the given justification in the batch.
void Cancelamento(TFiscalNFe &nfe, const std::string &chave, const std::string &xJust) {
  // New() appends an item, so calling this twice queues two events; dhEvento is left unset and
  // gets stamped at sending.
  TInfEvento &inf = nfe.EventoNFe().Evento.New().InfEvento;
  inf.chNFe = chave;
  inf.CNPJ = "11222333000181";
  inf.tpEvento = teCancelamento;
  inf.detEvento.nProt = "135260000000001";
  inf.detEvento.xJust = xJust;
}

// Each test gets its own scratch folder, authority and component; the member order matters because
// members are built top to bottom and destroyed in reverse.
class WebServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Clears proxy variables so that no proxy taken from the environment sits between the
    // component and the loopback server.
    for (const char *v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
    // Passing FEsperas replaces real sleeping: every polling wait is recorded in milliseconds
    // instead of slept, so the asynchronous tests run instantly and can check each wait.
    ConfigurarParaSefaz(FNFe, FSefaz, FTmp.path(), &FEsperas);
  }

  // A test note of the issuer, signed (so its key and digest are known).
  NotaFiscal &NotaAssinada() {
    // Add() keeps the note in the component's list; the caller must use the returned reference
    // before the list is cleared.
    NotaFiscal &nota = FNFe.NotasFiscais().Add();
    nota.NFe().Assign(notasteste::NFCeRegimeNormal());
    // Signing fills the key (NumID) and the DigestValue that the authorisation and consultation
    // answers must echo.
    nota.Assinar();
    return nota;
  }

  // The authorisation answer for the note with that key and digest.
  static TSefazTeste::TResponder Autorizar(int cStatLote, int cStat, const std::string &xMotivo,
                                           const std::string &nProt = "135260000000001") {
    // Captures by value, so the responder outlives this call and can be stored in the authority's
    // answer list.
    return [=](const HttpRequest &r) {
      // Reads the 44-digit key from the infNFe Id and the digest from the signature of the
      // received request, so the protocol always matches the note that was actually sent.
      const std::string chave = Capturar(r.Body, "Id=\"NFe([0-9]{44})\"");
      const std::string digest = Capturar(r.Body, "<DigestValue>([^<]*)</DigestValue>");
      return HttpResponse{
          200, Soap("NFeAutorizacao4",
                    RetEnviNFe(cStatLote, "Lote processado",
                               ProtNFe(chave, cStat, xMotivo, cStat == 100 ? nProt : "", digest)))};
    };
  }

  // Declared first so the fixed clock is in place before the component is built and stays until it
  // is destroyed.
  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
  TSefazTeste FSefaz;
  std::vector<std::uint32_t> FEsperas;
  // Declared last, so it is destroyed first, while the authority and the scratch folder still
  // exist.
  TFiscalNFe FNFe;
};

// --- the request --------------------------------------------------------------------------

TEST_F(WebServicesTest, PedidoSoap12SemCabecalhoEDeclaracaoQuandoNaoAssinado) {
  // tMed 3 is the average time the later check turns into a 3000 ms first polling wait.
  FSefaz.Responder("NFeStatusServico4",
                   "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(NS) +
                       "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>107"
                       "</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF><dhRecbto>" +
                       Recebimento + "</dhRecbto><tMed>3</tMed></retConsStatServ>");
  TNFeStatusServico &status = FNFe.WebServices().StatusServico();
  ASSERT_TRUE(status.Executar());

  const auto pedidos = FSefaz.Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  const std::string dados =
      "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
  // Unsigned content: the envelope starts with an XML declaration and has no header element, only
  // the body with nfeDadosMsg in the service's WSDL namespace.
  EXPECT_EQ(pedidos[0].Body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
            "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" +
                dados + "</nfeDadosMsg></soap12:Body></soap12:Envelope>");
  EXPECT_EQ(pedidos[0].Header("Content-Type"), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(pedidos[0].Header("SOAPAction"),
            "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\"");
  // The server only sees a subject when the client presented a certificate, so this proves the
  // issuer's certificate was used for TLS.
  EXPECT_NE(pedidos[0].ClientSubject.find("11222333000181"), std::string::npos);
  // DadosMsg is the message without the envelope; it alone is validated against the consStatServ
  // schema.
  testsupport::WriteFile(FTmp / "sta.xml", status.DadosMsg());
  EXPECT_EQ(Xmllint(FTmp / "sta.xml", "consStatServ_v4.00.xsd"), "");

  // The header element is back for the next call; the results are read.
  EXPECT_EQ(status.HeaderElement(), "nfeCabecMsg");
  // The component returns to idle after a completed call.
  EXPECT_EQ(FNFe.Status(), stIdle);
  EXPECT_EQ(status.cStat(), 107);
  EXPECT_EQ(status.Retorno().TMed, 3);
  // Msg carries the reason followed by CRLF.
  EXPECT_EQ(status.Msg(), "Servico em Operacao\r\n");
  // The communicator adjusts the first polling wait to the average time.
  EXPECT_EQ(FNFe.Configuracoes().WebServices().AguardarConsultaRet(), 3000u);

  // An absurd average time (a garbled answer) neither overflows the wait nor
  // stalls the caller for days: ten minutes at most.
  FSefaz.Responder("NFeStatusServico4",
                   "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(NS) +
                       "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat><xMotivo>Ok"
                       "</xMotivo><cUF>35</cUF><tMed>2000000000</tMed></retConsStatServ>");
  // tMed 2000000000 seconds times 1000 would exceed the 32-bit range of milliseconds; the expected
  // value shows it is clamped to 600000 ms.
  ASSERT_TRUE(status.Executar());
  EXPECT_EQ(FNFe.Configuracoes().WebServices().AguardarConsultaRet(), 600000u);
}

TEST_F(WebServicesTest, AutorizacaoSincronaViraNfeProcGravado) {
  NotaFiscal &nota = NotaAssinada();
  // A batch answer 104 carrying a protNFe with cStat 100 is the synchronous success.
  FSefaz.Responder("NFeAutorizacao4", {Autorizar(104, 100, "Autorizado o uso da NF-e")});

  // The batch id 1 shows up as idLote, and indSinc 1 in the message confirms the synchronous mode.
  ASSERT_TRUE(FNFe.Enviar(1, false, true));

  // One request, signed content: no declaration in front of the envelope.
  const auto pedidos = FSefaz.Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  // Signed content: the body starts straight with the envelope, with no XML declaration in front,
  // unlike the unsigned status request.
  EXPECT_EQ(pedidos[0].Body.rfind("<soap12:Envelope ", 0), 0u);
  EXPECT_EQ(pedidos[0].Header("SOAPAction"),
            "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote\"");
  const TNFeRecepcao &envio = FNFe.WebServices().Enviar();
  EXPECT_NE(envio.DadosMsg().find("<idLote>1</idLote><indSinc>1</indSinc><NFe xmlns"),
            std::string::npos);
  testsupport::WriteFile(FTmp / "lote.xml", envio.DadosMsg());
  EXPECT_EQ(Xmllint(FTmp / "lote.xml", "enviNFe_v4.00.xsd"), "");

  // The batch answer was 104, but cStat reports the note's 100 from its protNFe.
  EXPECT_EQ(envio.cStat(), 100);
  EXPECT_EQ(envio.Protocolo(), "135260000000001");
  EXPECT_EQ(nota.NFe().procNFe.nProt, "135260000000001");
  EXPECT_TRUE(nota.Confirmada());
  // After authorisation the note's XML is the nfeProc, not the signed NFe any more.
  EXPECT_EQ(nota.XMLOriginal().rfind(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=", 0),
            0u);

  // Saved under the note's name, valid and with its signature intact.
  const fs::path arquivo = FTmp / "NFCe" / "202612" / (nota.NumID() + "-nfe.xml");
  // The note is saved under a folder per model and per month of the note.
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(testsupport::ReadFile(arquivo), nota.XMLOriginal());
  EXPECT_EQ(Xmllint(arquivo, "procNFe_v4.00.xsd"), "");
  // Wrapping the note in nfeProc must leave the signed infNFe untouched, or its signature would no
  // longer verify.
  EXPECT_EQ(Xmlsec1(arquivo, "infNFe"), "");
}

TEST_F(WebServicesTest, RejeicaoSincronaLevantaComOMotivoENaoTocaANota) {
  NotaFiscal &nota = NotaAssinada();
  const std::string assinado = nota.XMLOriginal();
  const std::string motivo = "Rejeicao: Informado NCM inexistente [nItem:1]";
  FSefaz.Responder("NFeAutorizacao4", {Autorizar(104, 778, motivo)});

  // MensagemDe runs the call and returns the message of the exception it raised; here that message
  // is just the rejection's xMotivo.
  const std::string erro = MensagemDe<EFiscalDFeException>([&] { FNFe.Enviar(1, false, true); });
  EXPECT_EQ(erro, motivo);
  EXPECT_EQ(FNFe.WebServices().Enviar().cStat(), 778);
  // A rejection gets no protocol, and the signed XML stays as it was, so the note can be corrected
  // and sent again.
  EXPECT_EQ(nota.NFe().procNFe.nProt, "");
  EXPECT_EQ(nota.XMLOriginal(), assinado);
}

TEST_F(WebServicesTest, AssincronaConsultaORecibo) {
  // The status answer's average time sets the first wait.
  FSefaz.Responder("NFeStatusServico4",
                   "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(NS) +
                       "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat><xMotivo>Ok"
                       "</xMotivo><cUF>35</cUF><dhRecbto>" +
                       Recebimento + "</dhRecbto><tMed>2</tMed></retConsStatServ>");
  // Sets the average time to 2 s, which gives the 2000 ms first wait every case below expects.
  ASSERT_TRUE(FNFe.WebServices().StatusServico().Executar());

  // Each case sets the retry interval and count, the cStat of each receipt answer (the last one
  // repeats), the waits expected in order, and whether the note ends authorised.
  struct TCaso {
    const char *Nome;
    bool Sincrono;
    std::uint32_t Intervalo;
    int Tentativas;
    std::vector<int> Respostas;  // cStat of each receipt answer
    std::vector<std::uint32_t> Esperas;
    bool Autorizada;
  };
  // Case one: interval 500 but waits of 1000, so short intervals are raised to 1000 ms. Case two:
  // asked for synchronous but answered 103, so it polls once. Case three: zero tries still polls
  // once. Case four: two tries after the first poll gives three waits.
  const std::vector<TCaso> casos = {
      {"105, 105, 104", false, 500, 5, {105, 105, 104}, {2000, 1000, 1000}, true},
      {"sincrona tratada como assincrona (103)", true, 2500, 5, {104}, {2000}, true},
      {"Tentativas 0: um pedido", false, 1000, 0, {105}, {2000}, false},
      {"sempre 105", false, 1200, 2, {105}, {2000, 1200, 1200}, false},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Nome);
    // The notes of the previous case are removed, so each batch holds only this case's note.
    FNFe.NotasFiscais().Clear();
    FEsperas.clear();
    NotaFiscal &nota = NotaAssinada();
    auto &ws = FNFe.Configuracoes().WebServices();
    ws.SetIntervaloTentativas(c.Intervalo);
    ws.SetTentativas(c.Tentativas);
    // The authorisation always answers 103 with a receipt; its tMed of 1 does not change the 2000
    // ms first wait, as every case's expected waits show.
    FSefaz.Responder("NFeAutorizacao4",
                     RetEnviNFe(103, "Lote recebido com sucesso",
                                "<infRec><nRec>351000000000123</nRec><tMed>1</tMed></infRec>"));
    std::vector<TSefazTeste::TResponder> recibos;
    for (int cStat : c.Respostas) {
      // Only the 104 answer carries the note's protNFe, with protocol 135260000000002 and the
      // note's own digest, so it is accepted.
      const std::string prot = cStat == 104
                                   ? ProtNFe(nota.NumID(), 100, "Autorizado o uso da NF-e",
                                             "135260000000002", nota.NFe().signature.DigestValue)
                                   : "";
      const std::string xml =
          RetConsReci(cStat, cStat == 104 ? "Lote processado" : "Lote em processamento", prot);
      recibos.push_back([xml](const HttpRequest &) {
        return HttpResponse{200, Soap("NFeRetAutorizacao4", xml)};
      });
    }
    FSefaz.Responder("NFeRetAutorizacao4", recibos);
    // The authority keeps requests from earlier cases, so only polls made after this count are
    // compared.
    const std::size_t antes = FSefaz.Pedidos("NFeRetAutorizacao4").size();

    if (c.Autorizada) {
      EXPECT_TRUE(FNFe.WebServices().Envia(7, c.Sincrono));
      EXPECT_EQ(nota.NFe().procNFe.nProt, "135260000000002");
      EXPECT_EQ(FNFe.WebServices().Retorno().Protocolo(), "135260000000002");
    } else {
      // Once the tries run out with 105, the call raises with the last answer's xMotivo and the
      // note gets no protocol.
      EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { FNFe.WebServices().Envia(7, c.Sincrono); }),
                "Lote em processamento");
      EXPECT_EQ(nota.NFe().procNFe.nProt, "");
    }
    EXPECT_EQ(FEsperas, c.Esperas);
    const auto polls = FSefaz.Pedidos("NFeRetAutorizacao4");
    // One recorded wait precedes each poll, so the count of new polls equals the count of waits.
    EXPECT_EQ(polls.size() - antes, c.Esperas.size());
    // The last poll asks about the receipt number the authorisation answer gave.
    EXPECT_NE(
        polls.back().Body.find("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                               "versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000000000123</nRec>"),
        std::string::npos);
    // The component is idle again after both success and failure.
    EXPECT_EQ(FNFe.Status(), stIdle);
  }
}

// --- what never reaches the authority -----------------------------------------------------

TEST_F(WebServicesTest, RecusadoAntesDeEnviar) {
  // Each case prepares the component, makes one call and gives the start of the message it must
  // raise.
  struct TCaso {
    const char *Nome;
    std::function<void(TFiscalNFe &)> Preparar;
    std::function<void(TFiscalNFe &)> Chamar;
    std::string Mensagem;
  };
  const std::vector<TCaso> casos = {
      {"51 notas",
       [](TFiscalNFe &nfe) {
         // 51 empty notes fail on the count alone, before anything is signed or built.
         for (int i = 0; i < 51; ++i) nfe.NotasFiscais().Add();
       },
       [](TFiscalNFe &nfe) { nfe.Enviar(1, false, true); },
       "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"},
      {"mais de 500 KB",
       [this](TFiscalNFe &) {
         // Pads infAdic with 520 × 1024 = 532480 bytes; with the note's own bytes the reported
         // size lands in the 520s, so only its prefix "52" is matched.
         NotaFiscal &nota = NotaAssinada();
         const std::string x = nota.XMLAssinado();
         const std::size_t fim = x.find("</infAdic>");
         // An ASSERT inside this lambda only leaves the lambda, which is allowed because it
         // returns void.
         ASSERT_NE(fim, std::string::npos);
         nota.SetXMLAssinado(x.substr(0, fim) + std::string(520 * 1024, 'x') + x.substr(fim));
       },
       [](TFiscalNFe &nfe) { nfe.WebServices().Envia(1, true); },
       // 520 KB of text plus the note itself
       "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 52"},
      {"ambiente da nota",
       [this](TFiscalNFe &nfe) {
         // The note was made for the homologation environment, and switching the component to
         // production must refuse it.
         NotaAssinada();
         nfe.Configuracoes().WebServices().SetAmbiente(taProducao);
       },
       [](TFiscalNFe &nfe) { nfe.WebServices().Envia(1, true); },
       "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
       "(Configuracoes.WebServices.Ambiente)"},
      {"21 eventos",
       [](TFiscalNFe &nfe) {
         // 21 events exceed the limit of 20 on the count alone.
         for (int i = 0; i < 21; ++i) nfe.EventoNFe().Evento.New();
       },
       [](TFiscalNFe &nfe) { nfe.EnviarEvento(1); },
       "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21"},
      {"inutilizacao com justificativa de 14 caracteres", [](TFiscalNFe &) {},
       [](TFiscalNFe &nfe) {
         // The justification has 15 characters with its padding but 13 without; the refusal shows
         // that spaces are trimmed before the count.
         nfe.Inutilizar("11222333000181", " Quatorze letr ", 24, 65, 1, 10, 12);
       },
       "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
       "minimo 15 caracteres"},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Nome);
    // The component is shared across cases, so notes, events and the environment are reset before
    // each one; the third case changes the environment.
    FNFe.NotasFiscais().Clear();
    FNFe.EventoNFe().Evento.Clear();
    FNFe.Configuracoes().WebServices().SetAmbiente(taHomologacao);
    c.Preparar(FNFe);
    const std::string erro = MensagemDe<EFiscalDFeException>([&] { c.Chamar(FNFe); });
    // Only the start of the message is compared, because some messages end with a size or count.
    EXPECT_EQ(erro.rfind(c.Mensagem, 0), 0u) << erro;
  }
  // No case may reach the authority, not even the last one.
  EXPECT_TRUE(FSefaz.Pedidos().empty());
}

TEST_F(WebServicesTest, JustificativaRecusadaNaoSaiVaziaMesmoComOErroTratado) {
  // A log handler that keeps errors from being raised must not make a
  // voiding leave without its justification.
  std::vector<std::string> log;
  // A handler that marks every logged error as handled, which stops the component raising the
  // first error.
  FNFe.SetOnGerarLog([&](const std::string &m, bool &tratado) {
    log.push_back(m);
    tratado = true;
  });
  // The call still raises, with a different message: the refused justification is logged and
  // cleared, and the empty one then raises instead.
  EXPECT_EQ(MensagemDe<EFiscalDFeException>(
                [&] { FNFe.Inutilizar("11222333000181", "curta", 24, 65, 1, 10, 12); }),
            "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(),
            "ERRO: A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve "
            "ter no minimo 15 caracteres");
  // No voiding request is sent, neither with nor without the justification.
  EXPECT_TRUE(FSefaz.Pedidos().empty());
}

// Stand-alone test because it needs its own certificate: -1 days of validity makes one already
// expired.
TEST(WebServicesCertificado, CertificadoVencidoParaTodoServico) {
  testsupport::TempDir tmp;
  TSefazTeste sefaz;
  TFiscalNFe nfe;
  ConfigurarParaSefaz(nfe, sefaz, tmp.path(), nullptr, -1);
  // The expected message carries the expiry date formatted as day/month/year.
  const std::string vencimento = FormatDateTime("dd/mm/yyyy", nfe.SSL().CertDataVenc());
  const std::string motivo = "Data de Validade do Certificado já expirou: " + vencimento;
  // For the status service the reason appears inside a longer message; for the consultation it is
  // the whole message.
  EXPECT_NE(MensagemDe<EFiscalDFeException>([&] {
              nfe.WebServices().StatusServico().Executar();
            }).find(motivo),
            std::string::npos);
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { nfe.Consultar(ChaveValida()); }), motivo);
  // The expiry check runs before any connection is made, for each service tried.
  EXPECT_TRUE(sefaz.Pedidos().empty());
}

// --- transport failures -------------------------------------------------------------------

TEST_F(WebServicesTest, FalhasDeTransmissaoETratador) {
  // A status answer with tMed 1; with the setup's 1 s it is used by the one case that ends with a
  // success.
  const std::string status =
      "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(NS) +
      "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat><xMotivo>Ok</xMotivo><cUF>35"
      "</cUF><dhRecbto>" +
      std::string(Recebimento) + "</dhRecbto><tMed>1</tMed></retConsStatServ>";
  // An HTTP 500 with a SOAP fault body, the transport failure that the handler sees.
  const TSefazTeste::TResponder falha = [](const HttpRequest &) {
    return HttpResponse{500, "<soap:Fault>Servidor ocupado</soap:Fault>"};
  };
  const TSefazTeste::TResponder ok = [status](const HttpRequest &) {
    return HttpResponse{200, Soap("NFeStatusServico4", status)};
  };
  // A 200 whose body is no SOAP envelope, which fails when the answer is read rather than in
  // transport.
  const TSefazTeste::TResponder lixo = [](const HttpRequest &) {
    return HttpResponse{200, "<html><body>Manutencao</body></html>"};
  };
  // Answers per request (the last one repeats), what the handler sets, the request count expected,
  // and the start of the expected message.
  struct TCaso {
    const char *Nome;
    std::vector<TSefazTeste::TResponder> Respostas;
    bool Retentar, Tratar;
    std::size_t Pedidos;
    std::string Erro;  // "" when the call succeeds
  };
  // The service's own text, which starts every failure message of the status service.
  const std::string textoStatus =
      "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\r\n";
  // Without a handler, one failed request raises with the HTTP code. With retry on, a failure then
  // success gives two requests, while constant failure stops after 1 + MaxRetransmissoes. A
  // handled failure raises without the HTTP detail, and unreadable content puts the received body
  // in the message.
  const std::vector<TCaso> casos = {
      {"sem tratador", {falha}, false, false, 1, textoStatus + "Erro Interno: 0\r\nErro HTTP: 500"},
      {"tentar de novo", {falha, ok}, true, false, 2, ""},
      {"tentativas limitadas",
       {falha},
       true,
       false,
       1 + TDFeWebService::MaxRetransmissoes,
       textoStatus + "Erro Interno: 0\r\nErro HTTP: 500"},
      {"tratado: falha sem resposta",
       {falha},
       false,
       true,
       1,
       textoStatus + "Erro ao obter resposta do webservice."},
      {"resposta ilegivel",
       {lixo},
       false,
       false,
       1,
       textoStatus +
           "Erro ao obter resposta do webservice.\r\n<html><body>Manutencao</body></html>"},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Nome);
    const std::size_t antes = FSefaz.Pedidos().size();
    int chamadas = 0;
    // The handler of an earlier case would otherwise stay set, so it is cleared explicitly when
    // this case wants none.
    if (c.Retentar || c.Tratar)
      FNFe.SetOnTransmitError([&](int http, int, const std::string &acao, const std::string &env,
                                  const std::string &url, bool &tratado, bool &retentar) {
        ++chamadas;
        // The handler is given the HTTP code, the SOAP action, the envelope sent and the URL of
        // the failed request.
        EXPECT_EQ(http, 500);
        EXPECT_NE(acao.find("nfeStatusServicoNF"), std::string::npos);
        EXPECT_NE(env.find("<consStatServ"), std::string::npos);
        EXPECT_NE(url.find("/ws/NFeStatusServico4"), std::string::npos);
        tratado = c.Tratar;
        retentar = c.Retentar;
      });
    else
      FNFe.SetOnTransmitError(nullptr);
    FSefaz.Responder("NFeStatusServico4", c.Respostas);
    const std::string erro =
        MensagemDe<EFiscalDFeException>([&] { FNFe.WebServices().StatusServico().Executar(); });
    if (c.Erro.empty()) {
      // MensagemDe returns this text when nothing was raised.
      EXPECT_EQ(erro, "(nenhuma exceção)");
    } else {
      EXPECT_EQ(erro.rfind(c.Erro, 0), 0u) << erro;
    }
    EXPECT_EQ(FSefaz.Pedidos().size() - antes, c.Pedidos);
    if (c.Retentar) {
      // The handler runs once per failed request; when the call ends in success, the last request
      // did not fail and is not counted.
      EXPECT_EQ(static_cast<std::size_t>(chamadas), c.Pedidos - (c.Erro.empty() ? 1 : 0));
    }
  }
}

// --- consultation ---------------------------------------------------------------------------

TEST_F(WebServicesTest, ConsultaAtualizaANota) {
  NotaFiscal &nota = NotaAssinada();
  // The key and the digest are kept so that the consultation answers can echo them and be
  // accepted.
  const std::string chave = nota.NumID();
  const std::string digest = nota.NFe().signature.DigestValue;
  const std::string assinado = nota.XMLOriginal();
  TNFeConsulta &consulta = FNFe.WebServices().Consulta();

  // Authorised: the note becomes its nfeProc with the authority's protNFe.
  FSefaz.Responder(
      "NFeConsultaProtocolo4",
      RetConsSit(100, "Autorizado o uso da NF-e", chave,
                 ProtNFe(chave, 100, "Autorizado o uso da NF-e", "135260000000010", digest)));
  // The consultation finds the note in the component by its key and updates it.
  consulta.SetNFeChave(chave);
  ASSERT_TRUE(consulta.Executar());
  EXPECT_EQ(consulta.Protocolo(), "135260000000010");
  EXPECT_EQ(nota.NFe().procNFe.nProt, "135260000000010");
  EXPECT_NE(nota.XMLOriginal().find("<nProt>135260000000010</nProt>"), std::string::npos);
  // The nfeProc begins right after the XML declaration, so the whole document was rebuilt, not
  // merely appended to.
  EXPECT_EQ(nota.XMLOriginal().find("<nfeProc"), nota.XMLOriginal().find("?>") + 2);
  const auto pedido = FSefaz.Pedidos("NFeConsultaProtocolo4").back();
  EXPECT_NE(pedido.Body.find("<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                             chave + "</chNFe></consSitNFe>"),
            std::string::npos);

  // Cancelled: the protocol is the cancellation's, and with
  // AtualizarXMLCancelado the note's XML records it.
  const std::string procEvento =
      "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
      "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
      "</chNFe><dhEvento>" + Recebimento +
      "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00"
      "</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>"
      "135260000000010</nProt><xJust>Venda cancelada no caixa</xJust></detEvento></infEvento>"
      "</evento>" +
      RetEvento(chave, 135, "Evento registrado e vinculado a NF-e", "135260000000020") +
      "</procEventoNFe>";
  FSefaz.Responder(
      "NFeConsultaProtocolo4",
      RetConsSit(
          101, "Cancelamento de NF-e homologado", chave,
          ProtNFe(chave, 100, "Autorizado o uso da NF-e", "135260000000010", digest) + procEvento));
  // With AtualizarXMLCancelado the note's XML takes the cancellation protocol; with ExtrairEventos
  // each procEventoNFe in the answer is kept and saved.
  FNFe.Configuracoes().Geral().SetAtualizarXMLCancelado(true);
  consulta.SetExtrairEventos(true);
  ASSERT_TRUE(consulta.Executar());
  // With a cancellation present, the reported protocol is the event's 135260000000020, not the
  // authorisation's 135260000000010.
  EXPECT_EQ(consulta.Protocolo(), "135260000000020");
  EXPECT_EQ(nota.cStat(), 101);
  EXPECT_TRUE(nota.Cancelada());
  EXPECT_NE(nota.XMLOriginal().find("<nProt>135260000000020</nProt>"), std::string::npos);
  ASSERT_EQ(consulta.procEventoNFe().size(), 1u);
  // RetNFeDFe wraps the note's procNFe in an NFeDFe element, which is also saved as
  // <key>-NFeDFe.xml.
  EXPECT_NE(consulta.RetNFeDFe().find("<NFeDFe><procNFe versao=\"4.00\"><NFe"), std::string::npos);
  EXPECT_TRUE(fs::exists(FTmp / "NFCe" / "202612" / (chave + "-NFeDFe.xml")));
  // Each event in a file named by its Id.
  const fs::path evento = FTmp / "NFCe" / "202612" / ("110111" + chave + "01-procEventoNFe.xml");
  // The event file name is its 54-character Id without the leading "ID".
  ASSERT_TRUE(fs::exists(evento));
  EXPECT_NE(testsupport::ReadFile(evento).find("<nProt>135260000000020</nProt>"),
            std::string::npos);

  // An Id that is no file name does not become one.
  std::string hostil = procEvento;
  // Replaces the whole Id, "ID" + 110111 + the 44-digit key + "01" = 54 characters, with one that
  // climbs out of the folder through "..".
  hostil.replace(hostil.find("ID110111"), 54,
                 "ID/../../../../fora-do-lugar-aaaaaaaaaaaaaaaaaaaaaaaaa");
  FSefaz.Responder(
      "NFeConsultaProtocolo4",
      RetConsSit(
          101, "Cancelamento de NF-e homologado", chave,
          ProtNFe(chave, 100, "Autorizado o uso da NF-e", "135260000000010", digest) + hostil));
  ASSERT_TRUE(consulta.Executar());
  // An unusable Id gives a file named by the moment from the fixed clock instead.
  EXPECT_TRUE(fs::exists(FTmp / "NFCe" / "202612" / "20261210140509-procEventoNFe.xml"));
  // Nothing named after it in the scratch folder or any folder the Id climbs to.
  for (const auto &e : fs::recursive_directory_iterator(FTmp.path()))
    EXPECT_EQ(e.path().string().find("fora-do-lugar"), std::string::npos) << e.path();
  // Also checks the three folders above the scratch folder, which the ".." segments of the Id
  // would have reached.
  fs::path acima = FTmp.path();
  for (int nivel = 0; nivel < 3; ++nivel) {
    acima = acima.parent_path();
    for (const auto &e : fs::directory_iterator(acima))
      EXPECT_EQ(e.path().filename().string().find("fora-do-lugar"), std::string::npos);
  }

  // Unknown to the authority: false, the note stays as it was.
  NotaFiscal &outra = NotaAssinada();
  // The XML is kept to prove that a 217 answer leaves the note as it was.
  const std::string outraAssinada = outra.XMLOriginal();
  FSefaz.Responder(
      "NFeConsultaProtocolo4",
      RetConsSit(217, "Rejeicao: NF-e nao consta na base de dados da SEFAZ", outra.NumID(), ""));
  consulta.SetNFeChave(outra.NumID());
  // An unknown note is not an exception: Executar returns false and cStat holds 217.
  EXPECT_FALSE(consulta.Executar());
  EXPECT_EQ(consulta.cStat(), 217);
  EXPECT_EQ(outra.XMLOriginal(), outraAssinada);
  EXPECT_EQ(outra.cStat(), 0);

  // A malformed key is refused as soon as it is set, with EFiscalNFeException rather than
  // EFiscalDFeException.
  EXPECT_EQ(MensagemDe<EFiscalNFeException>([&] { consulta.SetNFeChave("12.345"); }),
            "Chave \"12.345\" inválida.");
}

TEST_F(WebServicesTest, DigestDiferenteDoProtocoloNaoEntraNaNota) {
  NotaFiscal &nota = NotaAssinada();
  const std::string assinado = nota.XMLOriginal();
  // With ValidarDigest on, a protocol is accepted only when its digVal matches the note's own
  // DigestValue.
  FNFe.Configuracoes().Geral().SetValidarDigest(true);
  FSefaz.Responder("NFeConsultaProtocolo4",
                   RetConsSit(100, "Autorizado o uso da NF-e", nota.NumID(),
                              ProtNFe(nota.NumID(), 100, "Autorizado o uso da NF-e",
                                      "135260000000010", "b3V0cm8gZGlnZXN0byBxdWFscXVlcg==")));
  TNFeConsulta &consulta = FNFe.WebServices().Consulta();
  consulta.SetNFeChave(nota.NumID());
  // The mismatch raises naming the key, and the note is left without protocol and with its signed
  // XML.
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { consulta.Executar(); }),
            "DigestValue do documento " + nota.NumID() + " não confere.");
  EXPECT_EQ(nota.XMLOriginal(), assinado);
  EXPECT_EQ(nota.NFe().procNFe.nProt, "");
}

TEST_F(WebServicesTest, ArquivosDePedidoEResposta) {
  // Saving is turned on both for documents and for web service messages, giving message and
  // envelope files under Docs.
  FNFe.Configuracoes().Geral().SetSalvar(true);
  FNFe.Configuracoes().WebServices().SetSalvar(true);
  FSefaz.Responder("NFeConsultaProtocolo4",
                   RetConsSit(217, "Rejeicao: NF-e nao consta na base", ChaveValida(), ""));
  // The rejection does not keep the request and answer files from being written.
  FNFe.Consultar(ChaveValida());
  // Messages and whole envelopes, named by the key (consultation) ...
  for (const char *sufixo : {"-ped-sit.xml", "-ped-sit-soap.xml", "-sit.xml", "-sit-soap.xml"})
    EXPECT_TRUE(fs::exists(FTmp / "Docs" / (ChaveValida() + sufixo))) << sufixo;
  EXPECT_NE(
      testsupport::ReadFile(FTmp / "Docs" / (ChaveValida() + "-sit.xml")).find("<retConsSitNFe"),
      std::string::npos);
  EXPECT_NE(testsupport::ReadFile(FTmp / "Docs" / (ChaveValida() + "-ped-sit-soap.xml"))
                .find("<soap12:Envelope"),
            std::string::npos);
  // ... or by the moment (status).
  FSefaz.Responder("NFeStatusServico4",
                   "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(NS) +
                       "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat><xMotivo>Ok"
                       "</xMotivo><cUF>35</cUF></retConsStatServ>");
  FNFe.WebServices().StatusServico().Executar();
  // A service with no key names its files by the moment of the fixed clock, 20261210140509.
  EXPECT_TRUE(fs::exists(FTmp / "Docs" / "20261210140509-ped-sta.xml"));
  EXPECT_TRUE(fs::exists(FTmp / "Docs" / "20261210140509-sta-soap.xml"));
}

// --- events ---------------------------------------------------------------------------------

TEST_F(WebServicesTest, CancelamentoRegistradoGravaProcEventoNFe) {
  const std::string chave = ChaveValida();
  // The key must be valid on its own, because the event carries it without a note in the
  // component.
  ASSERT_TRUE(ChaveDeAcessoValida(chave));
  FSefaz.Responder("NFeRecepcaoEvento4",
                   RetEnvEvento(128, "Lote de evento processado",
                                RetEvento(chave, 135, "Evento registrado e vinculado a NF-e",
                                          "135260000000030")));
  Cancelamento(FNFe, chave, "Venda cancelada no caixa pelo cliente");
  const TInfEvento &inf = FNFe.EventoNFe().Evento[0].InfEvento;
  ASSERT_TRUE(FNFe.EnviarEvento(1));
  // With the fixed clock, Now() is the same moment the event was stamped with when it was sent.
  EXPECT_EQ(inf.dhEvento, Now());  // an event without its moment happens when it is sent

  // The event Id is "ID", then type 110111, the 44-digit key, and sequence 01 with two digits.
  const std::string id = "ID110111" + chave + "01";
  EXPECT_EQ(inf.id, id);
  const TInfEventoCollectionItem &item = FNFe.EventoNFe().Evento[0];
  EXPECT_EQ(item.RetInfEvento.cStat, 135);
  EXPECT_EQ(item.RetInfEvento.nProt, "135260000000030");
  const fs::path arquivo = item.RetInfEvento.NomeArquivo;
  // NomeArquivo is filled only for a registered event; the file is named by the Id without "ID".
  EXPECT_EQ(arquivo.filename().string(), id.substr(2) + "-procEventoNFe.xml");
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(Xmlsec1(arquivo, "infEvento"), "");
  EXPECT_EQ(Xmllint(arquivo, "procEventoNFe_v1.00.xsd"), "");
  // Validates against the official cancellation package as well, whose file names clash with the
  // generic package used by PastaSchemas.
  EXPECT_EQ(XmllintPacote(arquivo, "Evento_Canc_PL_v1.01", "procEventoCancNFe_v1.00.xsd"), "");

  const auto pedido = FSefaz.Pedidos("NFeRecepcaoEvento4").at(0);
  EXPECT_EQ(pedido.Header("SOAPAction"),
            "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento\"");
  // The batch the component built, taken after sending, is checked against the cancellation
  // package's envelope schema.
  const std::string lote = FNFe.WebServices().EnvEvento().DadosMsg();
  testsupport::WriteFile(FTmp / "eve.xml", lote);
  EXPECT_EQ(XmllintPacote(FTmp / "eve.xml", "Evento_Canc_PL_v1.01", "envEventoCancNFe_v1.00.xsd"),
            "");
}

// A batch processed as 128 with an event rejected as 573 returns true; the rejection only shows in
// the item.
TEST_F(WebServicesTest, EventoRecusadoNoLoteProcessadoNaoEhExcecao) {
  const std::string chave = ChaveValida();
  FSefaz.Responder("NFeRecepcaoEvento4",
                   RetEnvEvento(128, "Lote de evento processado",
                                RetEvento(chave, 573, "Rejeicao: Duplicidade de evento", "")));
  Cancelamento(FNFe, chave, "Venda cancelada no caixa pelo cliente");
  ASSERT_TRUE(FNFe.EnviarEvento(1));
  const TInfEventoCollectionItem &item = FNFe.EventoNFe().Evento[0];
  EXPECT_EQ(item.RetInfEvento.cStat, 573);
  EXPECT_EQ(item.RetInfEvento.xMotivo, "Rejeicao: Duplicidade de evento");
  // A rejected event gets no file name and no XML, and no event folder is created.
  EXPECT_EQ(item.RetInfEvento.NomeArquivo, "");
  EXPECT_EQ(item.XML, "");
  EXPECT_FALSE(fs::exists(FTmp / "NFCe" / "Evento"));

  // A batch the authority refuses as a whole raises with its reason.
  FSefaz.Responder("NFeRecepcaoEvento4", RetEnvEvento(491, "Rejeicao: Evento nao atendido", ""));
  // A batch refused as a whole (491) does raise, with its xMotivo.
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { FNFe.EnviarEvento(2); }),
            "Rejeicao: Evento nao atendido");
}

TEST_F(WebServicesTest, JustificativaCurtaNuncaChegaASefaz) {
  // "Quatorze letra" is 14 characters, one short of the 15 that the schema requires.
  Cancelamento(FNFe, ChaveValida(), "Quatorze letra");  // 14 characters
  const std::string erro = MensagemDe<EFiscalDFeException>([&] { FNFe.EnviarEvento(1); });
  // The event is checked against its schema before sending; the message starts with the validation
  // prefix and names xJust.
  EXPECT_EQ(erro.rfind("Falha na validação dos dados do Evento: ", 0), 0u) << erro;
  EXPECT_NE(erro.find("xJust"), std::string::npos) << erro;
  EXPECT_TRUE(FSefaz.Pedidos().empty());
}

TEST_F(WebServicesTest, CancelamentoSemProtocoloConsultaAChave) {
  // The note is signed but has no protocol, so the cancellation has to learn it from a
  // consultation first.
  NotaFiscal &nota = NotaAssinada();
  const std::string chave = nota.NumID();
  FSefaz.Responder("NFeConsultaProtocolo4",
                   RetConsSit(100, "Autorizado o uso da NF-e", chave,
                              ProtNFe(chave, 100, "Autorizado o uso da NF-e", "135260000000040",
                                      nota.NFe().signature.DigestValue)));
  FSefaz.Responder("NFeRecepcaoEvento4",
                   RetEnvEvento(128, "Lote de evento processado",
                                RetEvento(chave, 135, "Evento registrado e vinculado a NF-e",
                                          "135260000000041")));
  // Cancels the notes in the component with this justification; the 3 is passed through unchecked
  // here.
  ASSERT_TRUE(FNFe.Cancelamento("Venda cancelada no caixa pelo cliente", 3));

  const auto pedidos = FSefaz.Pedidos();
  // Exactly two requests, in this order: the consultation, then the event batch.
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].Target, "/ws/NFeConsultaProtocolo4");
  EXPECT_EQ(pedidos[1].Target, "/ws/NFeRecepcaoEvento4");
  // The event carries the protocol that the consultation returned, 135260000000040.
  EXPECT_NE(pedidos[1].Body.find("<nProt>135260000000040</nProt>"), std::string::npos);
  EXPECT_NE(pedidos[1].Body.find("<CNPJ>11222333000181</CNPJ><chNFe>" + chave + "</chNFe>"),
            std::string::npos);
  EXPECT_EQ(FNFe.EventoNFe().Evento[0].RetInfEvento.cStat, 135);
}

// --- voiding --------------------------------------------------------------------------------

TEST_F(WebServicesTest, InutilizacaoAssinadaEProcInutNFe) {
  FSefaz.Responder("NFeInutilizacao4", RetInut(102, "Inutilizacao de numero homologado"));
  // A CNPJ with punctuation and a four-digit year are accepted and normalised for the Id.
  ASSERT_TRUE(FNFe.Inutilizar("11.222.333/0001-81", "Numeracao pulada por falha do sistema", 2024,
                              65, 1, 10, 12));
  TNFeInutilizacao &inu = FNFe.WebServices().Inutilizacao();
  // "ID", cUF 35, year 24, CNPJ 11222333000181, model 65, series 001, then first and last numbers
  // as nine digits each (000000010, 000000012): 2+2+2+14+2+3+9+9 = 43 characters.
  EXPECT_EQ(inu.ID(),
            "ID352411222333000181650010000000100000000"
            "12");
  EXPECT_EQ(inu.ID().size(), 43u);
  EXPECT_EQ(inu.Protocolo(), "135260000000777");

  // The signed message alone is checked both for its signature on infInut and against the inutNFe
  // schema.
  testsupport::WriteFile(FTmp / "inut.xml", inu.DadosMsg());
  EXPECT_EQ(Xmlsec1(FTmp / "inut.xml", "infInut"), "");
  EXPECT_EQ(Xmllint(FTmp / "inut.xml", "inutNFe_v4.00.xsd"), "");
  ASSERT_TRUE(fs::exists(inu.NomeArquivo()));
  // The saved procInutNFe is named by the Id without "ID", as events are.
  EXPECT_EQ(fs::path(inu.NomeArquivo()).filename().string(),
            inu.ID().substr(2) + "-procInutNFe.xml");
  EXPECT_EQ(Xmllint(inu.NomeArquivo(), "procInutNFe_v4.00.xsd"), "");
  EXPECT_EQ(Xmlsec1(inu.NomeArquivo(), "infInut"), "");

  // Already voided: the document is kept and the call fails with the reason.
  fs::remove(inu.NomeArquivo());
  // The authority rejects the same range as already voided.
  FSefaz.Responder("NFeInutilizacao4",
                   RetInut(563, "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa"));
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] {
              FNFe.Inutilizar("11222333000181", "Numeracao pulada por falha do sistema", 24, 65, 1,
                              10, 12);
            }),
            "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa");
  // The file was removed before this call, so its presence shows the rejected call wrote the
  // document again.
  EXPECT_TRUE(fs::exists(inu.NomeArquivo()));
  EXPECT_EQ(inu.cStat(), 563);
}

}  // namespace
