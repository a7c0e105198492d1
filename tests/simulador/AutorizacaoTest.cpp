// The simulator as the authorising authority: a signed NFC-e authorised with
// an answer valid against the official schema and a protocol the
// consultation gives back, duplicates, the rejections a note can earn, the
// late authorisation of offline notes, the asynchronous batch, the service
// status, the consumption limit and requests that are not SOAP 1.2.
#include <gtest/gtest.h>

#include "SimuladorTestUtil.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/LibXml2Util.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/xml/FusoHorario.h"

using namespace simteste;
using namespace std::chrono_literals;

namespace {

// Drives a simulated authorising service through its SOAP endpoints with NFC-e notes signed by
// TEmissor, and checks each answer's cStat and xMotivo and its validity against the return schemas
// under the CPL009 folder. Each test starts its own TAmbienteSimulador, either in SetUp with
// default settings or in the test body with a configuration callback, so settings such as
// asynchronous mode, CSC or the per-minute limit hold from the first request. The simulator's
// clock (Agora), its request log and the notes it has stored persist for the whole test.
// Parameterised suites hold tables of rejections, offline deadlines, refused envelopes and
// unreadable messages.
constexpr const char *CPL009 = "PL_009p_NT2024_003_v1.02/";

// The note's protocol inside an answer ("" when none).
std::string Protocolo(const std::string &ret) {
  const auto a = ret.find("<protNFe");
  const auto b = ret.find("</protNFe>");
  // The 10 added to b is the length of "</protNFe>", so the substring ends with the closing tag.
  // Only the first protocol is taken. When either tag is missing the result is empty, and the
  // rejection tests then expect every field read from it to be empty.
  return a == std::string::npos || b == std::string::npos ? "" : ret.substr(a, b + 10 - a);
}

// The simulator started by each test, with its own settings.
class ComSimulador : public ::testing::Test {
protected:
  // tpAmb is passed to Pedir together with the one-note lot. It defaults to 2, the environment the
  // test notes are issued for; the EnderecoDeProducao case shows that 1 earns 252.
  std::string Enviar(const std::string &nfe, int tpAmb = 2) {
    return Sim.Pedir("NFeAutorizacao4", TEmissor::EnviNFe({nfe}), tpAmb);
  }
  // Used after a submission to read back what the simulator stored for a key: 100, 150, 217, 613
  // or 236 in these tests.
  std::string Consultar(const std::string &chave) {
    return Sim.Pedir("NFeConsultaProtocolo4", TEmissor::ConsSitNFe(chave));
  }

  // Signs notes with the test issuer's certificate. Tests that need another signer build their own
  // TEmissor.
  TEmissor Emissor;
  // Must be started with Iniciar before any request. Autorizacao does this in SetUp with defaults,
  // while ComSimulador tests do it in the body with their own settings.
  TAmbienteSimulador Sim;
};

// Fixture for tests that need no special settings. Tests that configure the simulator derive from
// ComSimulador instead, because Iniciar has already run here by the time the body starts.
class Autorizacao : public ComSimulador {
protected:
  void SetUp() override { Sim.Iniciar(); }
};

}  // namespace

// A lot answer of 104 carries the note's own code, 100, inside protNFe. The consultation must then
// give back that same protocol.
TEST_F(Autorizacao, AutorizaNFCeAssinadaEConsultaDevolveOMesmoProtocolo) {
  const std::string nfe = Emissor.NFCe(1001);
  const std::string chave = TEmissor::Chave(nfe);
  const std::string ret = Enviar(nfe);
  EXPECT_EQ(ErroDeSchema(ret, std::string(CPL009) + "retEnviNFe_v4.00.xsd"), "") << ret;
  EXPECT_EQ(Campo(ret, "cStat"), "104");
  EXPECT_EQ(Campo(ret, "xMotivo"), "Lote processado");
  const std::string prot = Protocolo(ret);
  EXPECT_EQ(Campo(prot, "cStat"), "100");
  EXPECT_EQ(Campo(prot, "xMotivo"), "Autorizado o uso da NF-e");
  EXPECT_EQ(Campo(prot, "chNFe"), chave);
  // The protocol's digVal must echo the DigestValue of the note's signature.
  EXPECT_EQ(Campo(prot, "digVal"), Campo(nfe, "DigestValue"));
  EXPECT_EQ(Campo(prot, "nProt").substr(0, 5), "13526");  // authority, SP, year
  // The whole protocol number is 15 characters long.
  EXPECT_EQ(Campo(prot, "nProt").size(), 15u);

  const std::string sit = Consultar(chave);
  EXPECT_EQ(ErroDeSchema(sit, std::string(CPL009) + "retConsSitNFe_v4.00.xsd"), "") << sit;
  EXPECT_EQ(Campo(sit, "cStat"), "100");
  // A byte-for-byte match shows that the simulator stores the protNFe it sent and returns it
  // unchanged.
  EXPECT_EQ(Protocolo(sit), prot);

  const auto linhas = Sim.Linhas();
  // Sim.Linhas is the request log, with one line per request in order. The lot line records the
  // key and both codes, batch code first.
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_NE(linhas[0].find("NFeAutorizacao4 NFCe/SP/H"), std::string::npos) << linhas[0];
  EXPECT_NE(linhas[0].find("chave=" + chave + " cStat=104:100"), std::string::npos) << linhas[0];
  EXPECT_NE(linhas[1].find("NFeConsultaProtocolo4"), std::string::npos) << linhas[1];
}

TEST_F(Autorizacao, DuplicidadeDaChave204EDoNumero539EConsultaDaOutraChave613) {
  const std::string nfe = Emissor.NFCe(1002);
  // ASSERT rather than EXPECT, because every later expectation depends on this note being stored.
  ASSERT_EQ(Campo(Protocolo(Enviar(nfe)), "cStat"), "100");

  // Sending the identical note again earns 204, with no protocol number.
  const std::string denovo = Protocolo(Enviar(nfe));
  EXPECT_EQ(Campo(denovo, "cStat"), "204");
  EXPECT_EQ(Campo(denovo, "xMotivo"), "Rejeição: Duplicidade de NF-e");
  EXPECT_EQ(Campo(denovo, "nProt"), "");

  // Same number, another numeric code: another key for the same note.
  const std::string outra = Emissor.NFCe(1002, [](TNFe &n) { n.Ide.cNF = 12345678; });
  // If the cNF change left the key unchanged, the next send would be a plain 204 instead of 539.
  ASSERT_NE(TEmissor::Chave(outra), TEmissor::Chave(nfe));
  const std::string dup = Protocolo(Enviar(outra));
  EXPECT_EQ(Campo(dup, "cStat"), "539");
  // The 539 motive names the key already authorised for this number, not the key just sent.
  EXPECT_EQ(Campo(dup, "xMotivo"),
            "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso [chNFe: " +
                TEmissor::Chave(nfe) + "]");
  // The rejected variant was never stored under its own key, so consulting that key earns 613.
  EXPECT_EQ(Campo(Consultar(TEmissor::Chave(outra)), "cStat"), "613");
  // Keeps the first 43 characters of the key and forces the last one to 0, and expects 236.
  EXPECT_EQ(Campo(Consultar(TEmissor::Chave(outra).substr(0, 43) + "0"), "cStat"), "236");
}

// --- rejections -----------------------------------------------------------------------

struct TCasoRejeicao {
  // Becomes the test's name through the naming lambda at the end of INSTANTIATE_TEST_SUITE_P.
  const char *Nome;
  // The enviNFe message, from a freshly signed note of the test issuer.
  std::function<std::string(TEmissor &, const std::string &nfe)> Mensagem;
  // Passed to Iniciar. When empty, the simulator runs with its defaults.
  std::function<void(sefazsim::TConfiguracaoSimulador &)> Configurar;
  // Authority and TpAmb choose the URL the lot is posted to, independent of what the note
  // declares.
  const char *Autoridade;
  int TpAmb;
  // The batch-level code. When the whole lot is refused (225, 588, 243), no protNFe follows.
  const char *CStatLote;
  const char *CStatNota;  // "" when the batch has no protocol
  const char *XMotivo;
};

// Wraps exactly one note in an enviNFe lot.
std::string Lote(const std::string &nfe) {
  return TEmissor::EnviNFe({nfe});
}

// The signed note with `de` replaced by `para` and signed again.
std::function<std::string(TEmissor &, const std::string &)> Editada(std::string de,
                                                                    std::string para) {
  // The lambda copies de and para, so it stays usable after Editada returns. Re-signing after the
  // edit keeps the signature valid, so only the edited content can earn the rejection.
  return [=](TEmissor &e, const std::string &nfe) {
    return Lote(e.Reassinar(str::ReplaceAll(nfe, de, para)));
  };
}

// The signed note signed again by the holder of another certificate.
std::function<std::string(TEmissor &, const std::string &)> AssinadaPor(
    nfetest::TestCertificate (*certificado)()) {
  // The certificate is issued when the case runs, not when the suite is instantiated. Reassinar by
  // the other emitter replaces both the signature and KeyInfo.
  return [=](TEmissor &, const std::string &nfe) {
    TEmissor outro(certificado());
    return Lote(outro.Reassinar(nfe));
  };
}

// Issued by the same CA() as the test issuer, but for another company. Its validity starts 30 days
// back, so only the CNPJ-Base mismatch can cause the 213.
nfetest::TestCertificate OutraEmpresa() {
  auto p = nfetest::PedidoEmpresa("OUTRA EMPRESA LTDA:99888777000166");
  p.DaysBefore = 30;
  return CA().Issue(p);
}

nfetest::TestCertificate DeOutraAC() {
  // This CA is built once per process and shared by every run. The certificate carries the
  // issuer's own name and CNPJ, so the only difference is the untrusted CA, which earns 290.
  static const nfetest::TestCA outra("AC ESTRANHA");
  auto p = nfetest::PedidoEmpresa(std::string("MERCADO EXEMPLO LTDA:") + CCNPJ);
  p.DaysBefore = 30;
  return outra.Issue(p);
}

nfetest::TestCertificate Vencido() {
  auto p = nfetest::PedidoEmpresa(std::string("MERCADO EXEMPLO LTDA:") + CCNPJ);
  p.DaysBefore = 400;
  p.DaysValid = -10;  // expired ten days ago, before the notes' date
  return CA().Issue(p);
}

// The signer refuses an expired certificate, as it should; the authority
// must still judge one: the note is signed under a valid certificate of the
// same key, which then gives way to the expired one in KeyInfo.
std::string AssinadaComVencido(TEmissor &, const std::string &nfe) {
  // The expired certificate is made first so that its key can be reused.
  const nfetest::TestCertificate vencido = Vencido();
  auto p = nfetest::PedidoEmpresa(std::string("MERCADO EXEMPLO LTDA:") + CCNPJ);
  // The no-op deleter borrows vencido's key without owning it. vencido stays alive until the
  // function returns, so the pointer remains valid while valido is issued.
  p.MesmaChave = std::shared_ptr<evp_pkey_st>(vencido.Key(), [](evp_pkey_st *) {});
  const nfetest::TestCertificate valido = CA().Issue(p);
  TEmissor emissor(valido);
  const std::string assinada = emissor.Reassinar(nfe);
  // Both certificates share one key, so the signature still verifies once the expired
  // certificate's DER replaces the valid one in KeyInfo. Only the validity dates can fail, which
  // earns 291.
  return Lote(str::ReplaceAll(assinada, ssl::Base64Encode(valido.CertDer()),
                              ssl::Base64Encode(vencido.CertDer())));
}

// Derives from ComSimulador so each case can pass its own Configurar to Iniciar.
class Rejeicao : public ComSimulador, public ::testing::WithParamInterface<TCasoRejeicao> {};

TEST_P(Rejeicao, RespostaValidaComCodigoEMotivoOficiais) {
  const TCasoRejeicao &caso = GetParam();
  Sim.Iniciar(caso.Configurar);
  const std::string nfe = Emissor.NFCe(2001);
  // An empty Mensagem means the freshly signed note is sent unchanged.
  const std::string mensagem = caso.Mensagem ? caso.Mensagem(Emissor, nfe) : Lote(nfe);
  // The URL is built here, not through Enviar, so each case can choose the authority and
  // environment.
  const std::string url =
      Sim.Simulador->Url("NFCe", caso.Autoridade, caso.TpAmb, "NFeAutorizacao4");
  const std::string ret = Ret(Sim.Cliente.Post(url, Envelope("NFeAutorizacao4", mensagem)).Corpo);
  EXPECT_EQ(ErroDeSchema(ret, std::string(CPL009) + "retEnviNFe_v4.00.xsd"), "") << ret;
  EXPECT_EQ(Campo(ret, "cStat"), caso.CStatLote) << ret;
  const std::string prot = Protocolo(ret);
  EXPECT_EQ(Campo(prot, "cStat"), caso.CStatNota) << ret;
  // With no protocol in the answer, the motive is read from the batch answer itself.
  EXPECT_EQ(Campo(prot.empty() ? ret : prot, "xMotivo"), caso.XMotivo);
  EXPECT_EQ(Campo(prot, "nProt"), "");
  // Nothing was authorised.
  if (*caso.CStatNota) {
    EXPECT_EQ(Campo(Consultar(TEmissor::Chave(nfe)), "cStat"), "217");
  }
}

// Cases with neither Mensagem nor Configurar change only the URL. The CSC, identifier and NCM
// cases change the simulator's settings, so an otherwise correct note disagrees with them.
// QRCodeDeOutroValor edits the QR-code text and re-signs the note.
INSTANTIATE_TEST_SUITE_P(
    Casos, Rejeicao,
    ::testing::Values(
        TCasoRejeicao{"AssinaturaAdulterada",
                      [](TEmissor &, const std::string &nfe) {
                        // The product text is changed after signing and the note is not re-signed,
                        // so the digest no longer matches and the result is 297.
                        return Lote(str::ReplaceAll(nfe, "PAO FRANCES", "PAO FRANCEZ"));
                      },
                      {},
                      "SP",
                      2,
                      "104",
                      "297",
                      "Rejeição: Assinatura difere do calculado"},
        TCasoRejeicao{"ReferenciaDeOutroElemento",
                      [](TEmissor &, const std::string &nfe) {
                        // The signature's Reference now points at an Id that does not exist, so
                        // 298 is expected instead of a digest failure.
                        return Lote(str::ReplaceAll(nfe, "URI=\"#NFe", "URI=\"#X"));
                      },
                      {},
                      "SP",
                      2,
                      "104",
                      "298",
                      "Rejeição: Assinatura difere do padrão do Sistema"},
        TCasoRejeicao{"CertificadoDeOutraEmpresa",
                      AssinadaPor(OutraEmpresa),
                      {},
                      "SP",
                      2,
                      "104",
                      "213",
                      "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado "
                      "Digital"},
        TCasoRejeicao{"CertificadoDeOutraAC",
                      AssinadaPor(DeOutraAC),
                      {},
                      "SP",
                      2,
                      "104",
                      "290",
                      "Rejeição: Certificado Assinatura inválido"},
        TCasoRejeicao{"CertificadoVencido",
                      AssinadaComVencido,
                      {},
                      "SP",
                      2,
                      "104",
                      "291",
                      "Rejeição: Certificado Assinatura Data Validade"},
        TCasoRejeicao{"ForaDoSchema",
                      [](TEmissor &, const std::string &nfe) {
                        // Removing a required element breaks the schema for the whole lot, giving
                        // 225 with no protocol.
                        return Lote(str::ReplaceAll(nfe, "<natOp>VENDA DE MERCADORIA</natOp>", ""));
                      },
                      {},
                      "SP",
                      2,
                      "225",
                      "",
                      "Rejeição: Falha no Schema XML do lote de NFe"},
        TCasoRejeicao{"CaracteresDeEdicao",
                      [](TEmissor &, const std::string &nfe) {
                        // The line break and indentation are inserted after wrapping, between the
                        // lot's own tags, which earns 588.
                        return str::ReplaceAll(Lote(nfe), "<indSinc>", "\n  <indSinc>");
                      },
                      {},
                      "SP",
                      2,
                      "588",
                      "",
                      "Rejeição: Não é permitida a presença de caracteres de edição no "
                      "início/fim da mensagem ou entre as tags da mensagem"},
        TCasoRejeicao{"XmlMalFormado",
                      [](TEmissor &, const std::string &nfe) { return Lote(nfe).substr(0, 400); },
                      {},
                      "SP",
                      2,
                      "243",
                      "",
                      "Rejeição: XML Mal Formado"},
        TCasoRejeicao{"EnderecoDeProducao",
                      {},
                      {},
                      "SP",
                      1,
                      "104",
                      "252",
                      "Rejeição: Ambiente informado diverge do Ambiente de recebimento"},
        TCasoRejeicao{"AutoridadeDeOutraUF",
                      {},
                      {},
                      "MT",
                      2,
                      "104",
                      "226",
                      "Rejeição: Código da UF do Emitente diverge da UF autorizadora"},
        TCasoRejeicao{"DigitoDaChaveComposta",
                      [](TEmissor &e, const std::string &nfe) {
                        const std::string dv = Campo(nfe, "cDV");
                        // Moves the check digit to the next digit modulo 10; for example 7 becomes
                        // 8 and 9 becomes 0.
                        const std::string outro = std::to_string((std::stoi(dv) + 1) % 10);
                        // Only the cDV element is replaced and the note is then re-signed, so only
                        // the digit is inconsistent and the result is 253.
                        return Lote(e.Reassinar(str::ReplaceAll(nfe, "<cDV>" + dv + "</cDV>",
                                                                "<cDV>" + outro + "</cDV>")));
                      },
                      {},
                      "SP",
                      2,
                      "104",
                      "253",
                      "Rejeição: Digito Verificador da chave de acesso composta inválida"},
        TCasoRejeicao{"IdQueNaoEAChaveDosCampos",
                      [](TEmissor &e, const std::string &nfe) {
                        const std::string chave = TEmissor::Chave(nfe);
                        // Overwrites the eight characters before the check digit and keeps
                        // chave[43]. For example, the key's characters at positions 35 to 42
                        // become 99999999.
                        const std::string outra = chave.substr(0, 35) + "99999999" + chave[43];
                        // Every occurrence of the key, including the Id, is replaced while the ide
                        // fields stay the same. After re-signing, only the mismatch between Id and
                        // fields remains, which gives 502.
                        return Lote(e.Reassinar(str::ReplaceAll(nfe, chave, outra)));
                      },
                      {},
                      "SP",
                      2,
                      "104",
                      "502",
                      "Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à "
                      "concatenação dos campos correspondentes"},
        TCasoRejeicao{"HashDoQRCodeComOutroCSC",
                      {},
                      [](sefazsim::TConfiguracaoSimulador &c) { c.CSC = "OUTRO-CSC-0123456789"; },
                      "SP",
                      2,
                      "104",
                      "464",
                      "Rejeição: Código de Hash no QR-Code difere do calculado"},
        TCasoRejeicao{"IdentificadorDoCSCDesconhecido",
                      {},
                      [](sefazsim::TConfiguracaoSimulador &c) { c.IdCSC = "2"; },
                      "SP",
                      2,
                      "104",
                      "462",
                      "Rejeição: Código Identificador do CSC no QR-Code não cadastrado na SEFAZ"},
        TCasoRejeicao{"QRCodeDeOutroValor",
                      Editada("|2|2|10|", "|2|2|11|"),
                      {},
                      "SP",
                      2,
                      "104",
                      "397",
                      "Rejeição: Parâmetro do QR-Code divergente da Nota Fiscal (dhEmi)"},
        TCasoRejeicao{"NCMDaLista",
                      {},
                      [](sefazsim::TConfiguracaoSimulador &c) { c.NcmRejeitados = {"19059090"}; },
                      "SP",
                      2,
                      "104",
                      "778",
                      "Rejeição: Informado NCM inexistente[nItem:2]"}),
    [](const auto &info) { return std::string(info.param.Nome); });

// --- late authorisation of offline notes ----------------------------------------------

struct TCasoPrazo {
  const char *Nome;
  // The issue time is built with EncodeDateTime and has no zone; it is treated as -03:00.
  TDateTime Emissao;  // local (-03:00)
  // Parsed by sefazsim::InstanteDe and written into Sim.Agora before the note is sent.
  const char *Agora;  // the simulator's clock
  // When false, the note's contingency fields are cleared, so no deadline applies to it.
  bool Offline;
  const char *CStat;
};

// Derives from Autorizacao, so the simulator is already started when the test moves its clock.
class PrazoContingencia : public Autorizacao, public ::testing::WithParamInterface<TCasoPrazo> {};

// An offline NFC-e is due by the end of the first business day after its
// issue; later it is still authorised, with 150.
TEST_P(PrazoContingencia, AutorizadaCom100OuForaDoPrazoCom150) {
  const TCasoPrazo &caso = GetParam();
  *Sim.Agora = *sefazsim::InstanteDe(caso.Agora);
  // The deadline is measured against the simulator clock set above, not against the machine's
  // clock.
  const std::string nfe = Emissor.NFCe(3001, [&](TNFe &n) {
    n.Ide.dEmi = caso.Emissao;
    // Turns the note into a normal emission: tpEmis is set to normal, and both the contingency
    // time and the justification are cleared.
    if (!caso.Offline) {
      n.Ide.tpEmis = teNormal;
      n.Ide.dhCont = 0;
      n.Ide.xJust.clear();
    }
  });
  const std::string prot = Protocolo(Enviar(nfe));
  EXPECT_EQ(Campo(prot, "cStat"), caso.CStat) << prot;
  // Only 150 is checked for its motive; a 100 motive is covered by the first test.
  if (std::string(caso.CStat) == "150") {
    EXPECT_EQ(Campo(prot, "xMotivo"), "Autorizado Uso da NF-e, autorização fora de prazo");
  }
  // The consultation must report the same code the authorisation gave.
  EXPECT_EQ(Campo(Consultar(TEmissor::Chave(nfe)), "cStat"), caso.CStat);
}

// Thursday 14:05:09 local: the deadline is the end of Friday. 23:59:59 Friday gives 100, and
// 00:00:00 Saturday gives 150.
const TDateTime CQuinta = EncodeDateTime(2026, 12, 10, 14, 5, 9);
// Friday 10:00: Saturday and Sunday are skipped, so 23:59:59 Monday still gives 100 and 00:00:01
// Tuesday gives 150.
const TDateTime CSexta = EncodeDateTime(2026, 12, 11, 10, 0, 0);

// The last case sends a normal note with the clock on the Monday after a Thursday issue, which
// would be late for an offline note, and still expects 100.
INSTANTIATE_TEST_SUITE_P(
    Casos, PrazoContingencia,
    ::testing::Values(
        TCasoPrazo{"FimDaSexta", CQuinta, "2026-12-11T23:59:59-03:00", true, "100"},
        TCasoPrazo{"InicioDoSabado", CQuinta, "2026-12-12T00:00:00-03:00", true, "150"},
        TCasoPrazo{"FimDeSemanaNaoConta", CSexta, "2026-12-14T23:59:59-03:00", true, "100"},
        TCasoPrazo{"TercaDepoisDaSexta", CSexta, "2026-12-15T00:00:01-03:00", true, "150"},
        TCasoPrazo{"EmissaoNormalNaoEContingencia", CQuinta, "2026-12-14T10:00:00-03:00", false,
                   "100"}),
    [](const auto &info) { return std::string(info.param.Nome); });

// --- asynchronous batch, status, consumption ------------------------------------------

TEST_F(ComSimulador, LoteAssincronoRecebe103EORecibo105AteO104ComOProtocolo) {
  // In asynchronous mode the lot answers 103 with a receipt. Judging from the expected codes
  // below, EmProcessamento = 2 makes the first two receipt queries answer 105.
  Sim.Iniciar([](sefazsim::TConfiguracaoSimulador &c) {
    c.Assincrono = true;
    c.EmProcessamento = 2;
  });
  const std::string nfe = Emissor.NFCe(4001);
  const std::string ret = Enviar(nfe);
  EXPECT_EQ(ErroDeSchema(ret, std::string(CPL009) + "retEnviNFe_v4.00.xsd"), "") << ret;
  EXPECT_EQ(Campo(ret, "cStat"), "103");
  const std::string nRec = Campo(ret, "nRec");
  // The receipt number must be 15 characters long.
  ASSERT_EQ(nRec.size(), 15u);

  // Two polls return 105 with no protocol, then 104 with protocol 100. The fourth poll shows that
  // a finished receipt keeps answering 104.
  const char *esperados[] = {"105", "105", "104", "104"};
  for (const char *esperado : esperados) {
    const std::string r = Sim.Pedir("NFeRetAutorizacao4", TEmissor::ConsReciNFe(nRec));
    EXPECT_EQ(ErroDeSchema(r, std::string(CPL009) + "retConsReciNFe_v4.00.xsd"), "") << r;
    EXPECT_EQ(Campo(r, "cStat"), esperado);
    EXPECT_EQ(Campo(Protocolo(r), "cStat"), std::string(esperado) == "104" ? "100" : "");
  }
  // A receipt the simulator never issued answers 106.
  EXPECT_EQ(
      Campo(Sim.Pedir("NFeRetAutorizacao4", TEmissor::ConsReciNFe("351000000000999")), "cStat"),
      "106");
  // A second copy of the note names the batch that authorised it.
  const std::string outroRecibo = Campo(Enviar(nfe), "nRec");
  // resultado starts empty, so its cStat is not 104 and the loop runs. At most three polls are
  // made, which covers the two 105 answers before the 104.
  std::string resultado;
  for (int i = 0; i < 3 && Campo(resultado, "cStat") != "104"; ++i)
    resultado = Sim.Pedir("NFeRetAutorizacao4", TEmissor::ConsReciNFe(outroRecibo));
  // The duplicate's motive cites the first lot's receipt, not the receipt the duplicate was sent
  // under.
  EXPECT_EQ(Campo(Protocolo(resultado), "xMotivo"),
            "Rejeição: Duplicidade de NF-e [nRec:" + nRec + "]");
}

TEST_F(Autorizacao, StatusDoServico107ESobDemanda108E109) {
  for (const auto &[cStat, xMotivo] : {std::pair{107, "Serviço em Operação"},
                                       {108, "Serviço Paralisado Momentaneamente (curto prazo)"},
                                       {109, "Serviço Paralisado sem Previsão"}}) {
    // Each code set here is what the next status request reports, with the matching motive.
    Sim.Simulador->SetStatusServico(cStat);
    const std::string r = Sim.Pedir("NFeStatusServico4", TEmissor::ConsStatServ());
    EXPECT_EQ(ErroDeSchema(r, std::string(CPL009) + "retConsStatServ_v4.00.xsd"), "") << r;
    EXPECT_EQ(Campo(r, "cStat"), std::to_string(cStat));
    EXPECT_EQ(Campo(r, "xMotivo"), xMotivo);
  }
  // Asking for environment 1 at this test's endpoint earns 252.
  EXPECT_EQ(Campo(Sim.Pedir("NFeStatusServico4", TEmissor::ConsStatServ(1)), "cStat"), "252");
}

TEST_F(ComSimulador, ConsumoIndevidoAcimaDoLimiteDoMinutoPorCertificado) {
  // Two requests per minute are allowed, so the third one in the same simulated minute earns 656.
  Sim.Iniciar([](sefazsim::TConfiguracaoSimulador &c) { c.LimitePorMinuto = 2; });
  const auto status = [&] { return Sim.Pedir("NFeStatusServico4", TEmissor::ConsStatServ()); };
  EXPECT_EQ(Campo(status(), "cStat"), "107");
  EXPECT_EQ(Campo(status(), "cStat"), "107");
  const std::string excedeu = status();
  EXPECT_EQ(Campo(excedeu, "cStat"), "656");
  EXPECT_EQ(Campo(excedeu, "xMotivo"), "Rejeição: Consumo Indevido");
  // The 656 answer is still valid against the status service's own return schema.
  EXPECT_EQ(ErroDeSchema(excedeu, std::string(CPL009) + "retConsStatServ_v4.00.xsd"), "");
  // Every service counts, and answers in its own message.
  const std::string lote = Enviar(Emissor.NFCe(5001));
  EXPECT_EQ(Campo(lote, "cStat"), "656");
  EXPECT_EQ(ErroDeSchema(lote, std::string(CPL009) + "retEnviNFe_v4.00.xsd"), "");
  *Sim.Agora += 1min;
  // After the simulated clock moves forward one minute, requests are accepted again.
  EXPECT_EQ(Campo(status(), "cStat"), "107");
}

// --- requests that are not what the services take --------------------------------------

struct TCasoEnvelope {
  const char *Nome;
  // The raw HTTP body, posted without any further wrapping.
  std::string Corpo;
  // The Content-Type header sent with the body.
  const char *Tipo;
  long Http;
  // A piece of text that must appear somewhere in the response body.
  const char *Trecho;  // expected in the body
};

class EnvelopeRecusado : public Autorizacao, public ::testing::WithParamInterface<TCasoEnvelope> {};

TEST_P(EnvelopeRecusado, RespondeSemProcessar) {
  // Every case is posted to the status service's address, whatever the envelope says.
  const auto r = Sim.Cliente.Post(Sim.Url("NFeStatusServico4"), GetParam().Corpo, GetParam().Tipo);
  EXPECT_EQ(r.Http, GetParam().Http);
  EXPECT_NE(r.Corpo.find(GetParam().Trecho), std::string::npos) << r.Corpo;
}

// A text/xml type or a non-UTF-8 charset earns 415, and the answer names the expected type. A SOAP
// 1.1 namespace sent with the correct type earns a 500 VersionMismatch fault. A NFeAutorizacao4
// envelope posted to the status address earns a Sender fault. An extra 600 KiB of spaces still
// gets HTTP 200, but with a size rejection.
INSTANTIATE_TEST_SUITE_P(
    Casos, EnvelopeRecusado,
    ::testing::Values(
        TCasoEnvelope{"Soap11", Envelope("NFeStatusServico4", TEmissor::ConsStatServ()),
                      "text/xml; charset=utf-8", 415, "application/soap+xml"},
        TCasoEnvelope{"OutraCodificacao", Envelope("NFeStatusServico4", TEmissor::ConsStatServ()),
                      "application/soap+xml; charset=iso-8859-1", 415, "application/soap+xml"},
        TCasoEnvelope{"EnvelopeDoSoap11",
                      str::ReplaceAll(Envelope("NFeStatusServico4", TEmissor::ConsStatServ()),
                                      "http://www.w3.org/2003/05/soap-envelope",
                                      "http://schemas.xmlsoap.org/soap/envelope/"),
                      CTipoSoap, 500, "soap:VersionMismatch"},
        TCasoEnvelope{"MensagemDeOutroServico",
                      Envelope("NFeAutorizacao4", TEmissor::ConsStatServ()), CTipoSoap, 500,
                      "soap:Sender"},
        TCasoEnvelope{
            "MaiorQue500KB",
            Envelope("NFeStatusServico4", TEmissor::ConsStatServ()) + std::string(600 * 1024, ' '),
            CTipoSoap, 200, "Rejeição: Tamanho da mensagem excedeu o limite estabelecido"}),
    [](const auto &info) { return std::string(info.param.Nome); });

TEST_F(Autorizacao, QRCodeVersao3AssinadoComOCertificadoDaNota) {
  // The QR-code version must be chosen before the notes are built. The offline note's qrCode must
  // then carry the version-3 prefix that the assertion below looks for.
  Emissor.VersaoQRCode(veqr300);
  const std::string offline = Emissor.NFCe(10001);
  ASSERT_NE(Campo(offline, "qrCode").find("|3|2|10|"), std::string::npos) << offline;
  EXPECT_EQ(Campo(Protocolo(Enviar(offline)), "cStat"), "100");

  // The normal-emission note with the same version must also be authorised.
  const std::string online = Emissor.NFCe(10002, [](TNFe &n) {
    n.Ide.tpEmis = teNormal;
    n.Ide.dhCont = 0;
    n.Ide.xJust.clear();
  });
  EXPECT_EQ(Campo(Protocolo(Enviar(online)), "cStat"), "100");

  // The QR code lies outside the signed infNFe: a forged one is caught by
  // its own signature, before anything else about the note.
  const std::string qr = Campo(offline, "qrCode");
  // Keeps everything up to and including the last '|' and replaces only the final field. The rest
  // of the note and its XML signature stay valid.
  const std::string forjado = qr.substr(0, qr.rfind('|') + 1) + "QQ==";
  const std::string prot = Protocolo(Enviar(str::ReplaceAll(offline, qr, forjado)));
  // 583 is expected, not 100 or any other rejection, because the QR-code signature is checked
  // first.
  EXPECT_EQ(Campo(prot, "cStat"), "583");
  EXPECT_EQ(Campo(prot, "xMotivo"),
            "Rejeição: Valor da assinatura do qrCode difere do valor calculado");
}

TEST_F(Autorizacao, NotaDaReformaTributariaPassaPeloSchemaPL010e) {
  // An enviNFe of the shared samples with IBS/CBS groups, signed by a CA
  // this simulator does not trust: past the schema, the certificate fails.
  std::string lote = testsupport::ReadFile(testsupport::SharedDir() / "samples" / "signed" /
                                           "nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml");
  // Drops everything up to the XML declaration's closing "?>". Trim removes the whitespace around
  // the lot, which the simulator would otherwise judge as edition characters.
  lote = str::Trim(lote.substr(lote.find("?>") + 2));
  // The sample must fail the PL_009 schema. Reaching the certificate check (104 then 290)
  // therefore shows it was accepted under another schema.
  ASSERT_NE(ErroDeSchema(lote, std::string(CPL009) + "enviNFe_v4.00.xsd"), "");
  // Posted to the model NFe endpoint in environment 1, unlike the NFC-e tests, which use
  // environment 2.
  const std::string ret = Ret(Sim.Cliente
                                  .Post(Sim.Simulador->Url("NFe", "SP", 1, "NFeAutorizacao4"),
                                        Envelope("NFeAutorizacao4", lote))
                                  .Corpo);
  EXPECT_EQ(Campo(ret, "cStat"), "104") << ret;
  EXPECT_EQ(Campo(Protocolo(ret), "cStat"), "290");
}

// --- every service refuses a message it cannot read, in its own answer ----------------

struct TCasoServico {
  const char *Servico;
  std::string Mensagem;
  const char *SchemaRet;
};

class MensagemIlegivel : public Autorizacao, public ::testing::WithParamInterface<TCasoServico> {};

// Each service's well-formed message is corrupted in three ways, and each way must be answered in
// that service's own return message.
TEST_P(MensagemIlegivel, RespostaDoServicoValidaCom243588E215) {
  const TCasoServico &caso = GetParam();
  const auto pedir = [&](const std::string &mensagem) {
    return Ret(Sim.Cliente.Post(Sim.Url(caso.Servico), Envelope(caso.Servico, mensagem)).Corpo);
  };
  const std::string &m = caso.Mensagem;
  // fim is the last closing tag; for example, for a status request it is the root's end tag.
  const std::string fim = m.substr(m.rfind("</"));
  // Cutting three characters breaks the final end tag (243). A CRLF before the final end tag earns
  // 588. An unknown element inside the root earns 215.
  const std::pair<std::string, const char *> casos[] = {
      {m.substr(0, m.size() - 3), "243"},                         // not well-formed
      {str::ReplaceAll(m, fim, "\r\n" + fim), "588"},             // a line break before the end
      {str::ReplaceAll(m, fim, "<extra>1</extra>" + fim), "215"}  // not the schema's
  };
  for (const auto &[mensagem, cStat] : casos) {
    const std::string ret = pedir(mensagem);
    // The authorisation service reports its schema failure as 225, as in ForaDoSchema, instead of
    // 215.
    EXPECT_EQ(Campo(ret, "cStat"),
              std::string(caso.Servico) == "NFeAutorizacao4" && std::string(cStat) == "215" ? "225"
                                                                                            : cStat)
        << ret;
    // Each answer must be valid against the schema given for its service.
    EXPECT_EQ(ErroDeSchema(ret, caso.SchemaRet), "") << ret;
  }
}

// The authorisation case uses an empty lot, and the consultation case uses a key of 44 ones. The
// event and inutilisation messages are minimal and written by hand. Event answers are checked
// against the cancellation event's return schema, and the service name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Servicos, MensagemIlegivel,
    ::testing::Values(
        TCasoServico{"NFeAutorizacao4", TEmissor::EnviNFe({}),
                     "PL_009p_NT2024_003_v1.02/retEnviNFe_v4.00.xsd"},
        TCasoServico{"NFeRetAutorizacao4", TEmissor::ConsReciNFe("351000000000001"),
                     "PL_009p_NT2024_003_v1.02/retConsReciNFe_v4.00.xsd"},
        TCasoServico{"NFeConsultaProtocolo4", TEmissor::ConsSitNFe(std::string(44, '1')),
                     "PL_009p_NT2024_003_v1.02/retConsSitNFe_v4.00.xsd"},
        TCasoServico{"NFeStatusServico4", TEmissor::ConsStatServ(),
                     "PL_009p_NT2024_003_v1.02/retConsStatServ_v4.00.xsd"},
        TCasoServico{"NFeRecepcaoEvento4",
                     "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                     "<idLote>1</idLote></envEvento>",
                     "Evento_Canc_PL_v1.01/retEnvEventoCancNFe_v1.00.xsd"},
        TCasoServico{"NFeInutilizacao4",
                     "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                     "<infInut Id=\"ID\"/></inutNFe>",
                     "PL_009p_NT2024_003_v1.02/retInutNFe_v4.00.xsd"}),
    [](const auto &info) { return std::string(info.param.Servico); });
