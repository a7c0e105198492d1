// Round trip of real notes through the note list: every layout 4.00 NF-e of
// the shared signed samples, and the writer's test notes signed by the
// component, are loaded from their files and generated again.  The key, the
// items, the totals and the groups of the tax reform survive; the text is
// valid for the newest official package (PL_010e);
// and where the regenerated infNFe is canonically the original one, the
// original signature written back from the model still verifies (xmlsec1).
//
// Then the path of the transmission cycle: an NFC-e the point of sale left
// unsigned (one of them with IBS/CBS on its items) is loaded, signed with its
// QR code and validated against PL_010e; xmlsec1 and xmllint agree, the
// signature follows infNFeSupl, the QR code parameters are the note's and
// the IBS/CBS groups are the point of sale's.
#include <gtest/gtest.h>

#include "NotaArquivoTestUtil.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/NFeW.h"

using namespace notaarquivo;

namespace {

struct CasoAmostra {
  const char *arquivo;
  // The key the note's own fields give, when it is not the file's.
  const char *chaveDosCampos;
  // Whether the regenerated infNFe is canonically the file's (so the file's
  // own signature stays valid), and why not when it is not.
  bool mesmaForma;
  const char *motivo;
  // The file's infNFe without these elements is the regenerated one.
  std::vector<std::string> soNoArquivo;
  // The writer's alerts: the samples' made-up CNPJs have wrong check digits.
  std::vector<std::string> alertas;
};

std::ostream &operator<<(std::ostream &os, const CasoAmostra &c) {
  return os << c.arquivo;
}

// What must survive a round trip, read from the text itself.
struct TResumo {
  std::string id;
  int itens = 0;
  std::string vProd, vNF, vICMS, vDesc, vPIS, vCOFINS;
};

TResumo Resumir(const std::string &xml) {
  TResumo r;
  const auto a = xml.find("Id=\"NFe");
  if (a != std::string::npos) r.id = xml.substr(a + 4, 47);
  r.itens = Contar(xml, "<det nItem=");
  const std::string tot = Conteudo(xml, "ICMSTot");
  r.vProd = Conteudo(tot, "vProd");
  r.vNF = Conteudo(tot, "vNF");
  r.vICMS = Conteudo(tot, "vICMS");
  r.vDesc = Conteudo(tot, "vDesc");
  r.vPIS = Conteudo(tot, "vPIS");
  r.vCOFINS = Conteudo(tot, "vCOFINS");
  return r;
}

void CompararResumos(const TResumo &original, const TResumo &gerado) {
  EXPECT_EQ(gerado.itens, original.itens);
  EXPECT_GT(gerado.itens, 0);
  EXPECT_EQ(gerado.vProd, original.vProd);
  EXPECT_EQ(gerado.vNF, original.vNF);
  EXPECT_EQ(gerado.vICMS, original.vICMS);
  EXPECT_EQ(gerado.vDesc, original.vDesc);
  EXPECT_EQ(gerado.vPIS, original.vPIS);
  EXPECT_EQ(gerado.vCOFINS, original.vCOFINS);
}

std::string Juntar(const std::vector<std::string> &linhas) {
  std::string r;
  for (const auto &l : linhas) r += (r.empty() ? "" : "\r\n") + l;
  return r;
}

// The first position where two texts differ, with some context.
std::string PrimeiraDiferenca(const std::string &a, const std::string &b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t de = i > 60 ? i - 60 : 0;
  return "original: ..." + a.substr(de, 120) + "\n  gerado: ..." + b.substr(de, 120);
}

class NotaArquivoAmostras : public ::testing::TestWithParam<CasoAmostra> {
protected:
  void SetUp() override {
    ConfigurarComponente(FNFe, FTmp.path());
    FNFe.Configuracoes().Arquivos().SetPathSchemas(PastaPL010e().string());
    auto &geral = FNFe.Configuracoes().Geral();
    // The samples keep their accents; their offsets are those of São Paulo.
    geral.SetRetirarAcentos(false);
    FNFe.Configuracoes().WebServices().TimeZoneConf().SetModoDeteccao(tzPCN);
  }

  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
};

TEST_P(NotaArquivoAmostras, VoltaAoMesmoXmlEAssinaturaOriginalConfere) {
  const CasoAmostra &c = GetParam();
  const fs::path arquivo = Amostra(c.arquivo);
  const std::string original = testsupport::ReadFile(arquivo);

  ASSERT_TRUE(FNFe.NotasFiscais().LoadFromFile(arquivo.string()));
  ASSERT_EQ(FNFe.NotasFiscais().Count(), 1);
  NotaFiscal &nota = FNFe.NotasFiscais().Items(0);
  EXPECT_EQ(nota.NomeArq(), arquivo.string());
  EXPECT_TRUE(nota.TemXMLAssinado());

  const std::string gerado = nota.GerarXML();
  EXPECT_TRUE(gerado.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns="));
  const TResumo resumo = Resumir(original);
  CompararResumos(resumo, Resumir(gerado));
  const std::string chave = c.chaveDosCampos ? std::string(c.chaveDosCampos) : resumo.id.substr(3);
  EXPECT_EQ(nota.NumID(), chave);
  EXPECT_EQ(Resumir(gerado).id, "NFe" + chave);
  EXPECT_EQ(nota.Alertas(), Juntar(c.alertas));

  // The IBS/CBS groups go where the file had them, and the text is valid for
  // the package the samples validate against.
  EXPECT_EQ(Contar(gerado, "<IBSCBS>"), Contar(original, "<IBSCBS>"));
  EXPECT_EQ(Contar(gerado, "<IBSCBSTot>"), Contar(original, "<IBSCBSTot>"));
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
  const fs::path saida = FTmp / "regerada.xml";
  testsupport::WriteFile(saida, gerado);
  EXPECT_EQ(Xmllint(saida, PastaPL010e()), 0);

  const std::string canonicoOriginal = CanonicoInfNFe(original);
  const std::string canonicoGerado = CanonicoInfNFe(gerado);
  ASSERT_FALSE(canonicoOriginal.empty());
  ASSERT_FALSE(canonicoGerado.empty());
  // The file's own digest is that of its canonical infNFe.
  EXPECT_EQ(Sha1Base64(canonicoOriginal), nota.NFe().signature.DigestValue);

  const bool mesmaForma = canonicoGerado == canonicoOriginal;
  EXPECT_EQ(mesmaForma, c.mesmaForma)
      << c.motivo << "\n  " << PrimeiraDiferenca(canonicoOriginal, canonicoGerado);
  if (!c.soNoArquivo.empty()) {
    std::string semEles = canonicoOriginal;
    for (const std::string &e : c.soNoArquivo) {
      const auto p = semEles.find(e);
      ASSERT_NE(p, std::string::npos) << e;
      semEles.erase(p, e.size());
    }
    EXPECT_EQ(semEles, canonicoGerado) << PrimeiraDiferenca(semEles, canonicoGerado);
  }
  EXPECT_EQ(Xmlsec1(saida) == 0, mesmaForma);
  EXPECT_EQ(nota.VerificarAssinatura(), mesmaForma) << nota.ErroValidacao();
}

// The IBS/CBS samples of the tax reform cannot keep their signature: their
// key was made for the CNPJ 06916714000120 while their issuer is
// 99999999999999 (the key is formed from the note's fields, so it changes
// with its check digit cDV); and the layout writes qCom/qTrib with four
// decimals, vUnCom/vUnTrib with ten and rates with four where the files use
// three and two.  Key, items, totals and IBS/CBS groups are checked, and the
// regenerated text is valid for PL_010e.
const char *const ChaveIbsCbs = "35260199999999999999550010000012451440396746";
const char *const MotivoIbsCbs = "chave de outro CNPJ, casas decimais do leiaute";
const char *const AlertaCNPJEmitente = "TAG:<emit> ID:C02/CNPJ(CNPJ) - Conteúdo inválido.";

INSTANTIATE_TEST_SUITE_P(
    Amostras, NotaArquivoAmostras,
    ::testing::Values(
        // Identical but for vTroco: the file writes a zero change, which the
        // layout's optional money field leaves out.
        CasoAmostra{"signed/nfe55_v4.00_tpEmis4_EPEC_testcert.xml",
                    nullptr,
                    false,
                    "vTroco 0.00 não é escrito (campo opcional zerado)",
                    {"<vTroco>0.00</vTroco>"},
                    {AlertaCNPJEmitente, "TAG:<dest> ID:E02/CNPJ(CNPJ) - Conteúdo inválido.",
                     "TAG:<infRespTec> ID:#82/CNPJ(CNPJ(MF)) - Conteúdo inválido."}},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml",
                    ChaveIbsCbs,
                    false,
                    MotivoIbsCbs,
                    {},
                    {AlertaCNPJEmitente}},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsDiferimento.xml",
                    ChaveIbsCbs,
                    false,
                    MotivoIbsCbs,
                    {},
                    {AlertaCNPJEmitente}},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsMonofasico.xml",
                    ChaveIbsCbs,
                    false,
                    MotivoIbsCbs,
                    {},
                    {AlertaCNPJEmitente}},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsRegular.xml",
                    ChaveIbsCbs,
                    false,
                    MotivoIbsCbs,
                    {},
                    {AlertaCNPJEmitente}}),
    [](const auto &info) {
      std::string nome = fs::path(info.param.arquivo).stem().string();
      std::erase_if(nome, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return nome;
    });

}  // namespace

namespace {

// The file a point of sale leaves behind: the note written without signature.
std::string ArquivoDoPDV(TNFe nota) {
  TNFeW w(nota);
  w.IdCSRT = notasteste::IdCSRTTeste;
  w.CSRT = notasteste::CSRTTeste;
  w.GerarXml();
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + w.Gerador.ArquivoFormatoXML;
}

std::vector<notasteste::TNotaTeste> NotasDoEscritor() {
  auto notas = notasteste::NotasDeConformidade();
  notas.push_back({"NFCe10Itens", notasteste::NFCe10Itens});
  return notas;
}

class NotaArquivoNotasDeTeste : public ::testing::TestWithParam<notasteste::TNotaTeste> {
protected:
  void Configurar(TFiscalNFe &nfe) {
    ConfigurarComponente(nfe, FTmp.path());
    nfe.Configuracoes().RespTec().SetIdCSRT(notasteste::IdCSRTTeste);
    nfe.Configuracoes().RespTec().SetCSRT(notasteste::CSRTTeste);
  }

  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
};

// Signed by the component, loaded again and regenerated: the same bytes, so
// the signature written back from the model is the one that was made.
TEST_P(NotaArquivoNotasDeTeste, AssinadaPeloComponenteVoltaAoMesmoTextoEAssinaturaConfere) {
  const fs::path arquivo = FTmp / "pdv.xml";
  testsupport::WriteFile(arquivo, ArquivoDoPDV(GetParam().Criar()));
  const TResumo doPDV = Resumir(testsupport::ReadFile(arquivo));
  {
    TFiscalNFe nfe;
    Configurar(nfe);
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo.string()));
    NotaFiscal &nota = nfe.NotasFiscais().Items(0);
    EXPECT_FALSE(nota.TemXMLAssinado());
    nota.Assinar();  // Arquivos.Salvar: the file is signed in place
    EXPECT_EQ(nota.NomeArq(), arquivo.string());
  }
  const std::string assinado = testsupport::ReadFile(arquivo);
  ASSERT_EQ(Contar(assinado, "<Signature "), 1);
  EXPECT_EQ(Xmlsec1(arquivo), 0);
  EXPECT_EQ(Xmllint(arquivo), 0);
  CompararResumos(doPDV, Resumir(assinado));
  EXPECT_EQ(Resumir(assinado).id, doPDV.id);

  TFiscalNFe nfe;
  Configurar(nfe);
  ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo.string()));
  NotaFiscal &nota = nfe.NotasFiscais().Items(0);
  EXPECT_EQ(nota.XMLAssinado(), assinado);
  const std::string gerado = nota.GerarXML();
  EXPECT_EQ(gerado, assinado);
  EXPECT_EQ(CanonicoInfNFe(gerado), CanonicoInfNFe(assinado));
  EXPECT_EQ(Sha1Base64(CanonicoInfNFe(gerado)), nota.NFe().signature.DigestValue);
  const fs::path regerado = FTmp / "regerado.xml";
  testsupport::WriteFile(regerado, gerado);
  EXPECT_EQ(Xmlsec1(regerado), 0);
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
}

INSTANTIATE_TEST_SUITE_P(NotasDoEscritor, NotaArquivoNotasDeTeste,
                         ::testing::ValuesIn(NotasDoEscritor()),
                         [](const auto &info) { return info.param.Nome; });

// --- the cycle's path: an unsigned NFC-e of the point of sale is prepared ----------

struct TQRCode {
  std::string url, chave, versao, tpAmb, dia, vNF, digestHex, idCSC, hash, assinado;
};

// "URL?p=K|2|A|ID|HASH" or, offline, "URL?p=K|2|A|DD|vNF|HEX|ID|HASH".
TQRCode LerQRCode(const std::string &qr) {
  TQRCode q;
  const auto p = qr.find("?p=");
  if (p == std::string::npos) return q;
  q.url = qr.substr(0, p);
  const auto partes = str::Split(qr.substr(p + 3), '|');
  if (partes.size() == 5) {
    q.chave = partes[0], q.versao = partes[1], q.tpAmb = partes[2];
    q.idCSC = partes[3], q.hash = partes[4];
  } else if (partes.size() == 8) {
    q.chave = partes[0], q.versao = partes[1], q.tpAmb = partes[2], q.dia = partes[3];
    q.vNF = partes[4], q.digestHex = partes[5], q.idCSC = partes[6], q.hash = partes[7];
  }
  q.assinado = qr.substr(p + 3, qr.rfind('|') - p - 3);
  return q;
}

std::string HexMinusculo(const std::string &s) {
  static const char *const h = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) {
    r += h[c >> 4];
    r += h[c & 15];
  }
  return r;
}

struct CasoNFCe {
  const char *nome;
  TNFe (*criar)();
  bool offline;
};

std::ostream &operator<<(std::ostream &os, const CasoNFCe &c) {
  return os << c.nome;
}

class NFCePreparada : public ::testing::TestWithParam<CasoNFCe> {
protected:
  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
};

TEST_P(NFCePreparada, AssinaturaDepoisDoSuplementoXmlsec1SchemaEQRCodeDaNota) {
  const fs::path arquivo = FTmp / "nfce.xml";
  const std::string doPDV = ArquivoDoPDV(GetParam().criar());
  testsupport::WriteFile(arquivo, doPDV);

  TFiscalNFe nfe;
  ConfigurarComponente(nfe, FTmp.path());
  nfe.Configuracoes().Arquivos().SetPathSchemas(PastaPL010e().string());
  nfe.Configuracoes().RespTec().SetIdCSRT(notasteste::IdCSRTTeste);
  nfe.Configuracoes().RespTec().SetCSRT(notasteste::CSRTTeste);
  ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo.string()));
  NotaFiscal &nota = nfe.NotasFiscais().Items(0);
  nota.Assinar();
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();

  const std::string xml = testsupport::ReadFile(arquivo);
  EXPECT_EQ(xml, nota.XMLAssinado());
  EXPECT_EQ(xml, nota.XMLOriginal());
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns="));
  // infNFe, infNFeSupl, Signature, in this order, and nothing after.
  const auto fimInf = xml.find("</infNFe><infNFeSupl>");
  const auto fimSupl = xml.find("</infNFeSupl><Signature xmlns=");
  ASSERT_NE(fimInf, std::string::npos);
  ASSERT_NE(fimSupl, std::string::npos);
  EXPECT_LT(fimInf, fimSupl);
  EXPECT_TRUE(xml.ends_with("</Signature></NFe>"));
  EXPECT_EQ(Contar(xml, "<Signature "), 1);
  EXPECT_EQ(xml.find('\n'), std::string::npos);

  EXPECT_EQ(Xmlsec1(arquivo), 0);
  EXPECT_EQ(Xmllint(arquivo, PastaPL010e()), 0);
  EXPECT_EQ(Conteudo(xml, "IBSCBSTot"), Conteudo(doPDV, "IBSCBSTot"));
  for (std::size_t de = 0, i = 0; (de = doPDV.find("<IBSCBS>", de)) != std::string::npos; ++i) {
    const std::size_t ate = doPDV.find("</IBSCBS>", de) + 9;
    EXPECT_NE(xml.find(doPDV.substr(de, ate - de)), std::string::npos) << "IBSCBS " << i + 1;
    de = ate;
  }

  // The QR code is the note's.
  const TNFe &n = nota.NFe();
  const std::string digest = Sha1Base64(CanonicoInfNFe(xml));
  EXPECT_EQ(n.signature.DigestValue, digest);
  EXPECT_EQ(Conteudo(xml, "DigestValue"), digest);
  const std::string qrCode = Conteudo(xml, "qrCode");
  EXPECT_EQ(qrCode, n.infNFeSupl.qrCode);
  const TQRCode q = LerQRCode(qrCode);
  EXPECT_EQ(q.chave, nota.NumID());
  EXPECT_EQ(q.versao, "2");
  EXPECT_EQ(q.tpAmb, "2");  // homologation, as the note says
  EXPECT_EQ(q.idCSC, "1");
  EXPECT_EQ(q.hash, Sha1Hex(q.assinado + CSCTeste()));
  if (GetParam().offline) {
    EXPECT_EQ(q.dia, FormatDateTime("dd", n.Ide.dEmi));
    EXPECT_EQ(q.vNF, Conteudo(Conteudo(xml, "ICMSTot"), "vNF"));
    EXPECT_EQ(q.digestHex, HexMinusculo(digest));  // São Paulo: lower case
  } else {
    EXPECT_EQ(q.dia, "");
    EXPECT_EQ(q.digestHex, "");
  }
  EXPECT_FALSE(n.infNFeSupl.urlChave.empty());
  EXPECT_EQ(Conteudo(xml, "urlChave"), n.infNFeSupl.urlChave);
  EXPECT_EQ(n.infNFeSupl.urlChave, nfe.GetURLConsultaNFCe(35, taHomologacao, 4.00));
}

INSTANTIATE_TEST_SUITE_P(NFCe, NFCePreparada,
                         ::testing::Values(CasoNFCe{"Offline", notasteste::NFCeSimplesNacional,
                                                    true},
                                           CasoNFCe{"Normal", notasteste::NFCeRegimeNormal, false},
                                           CasoNFCe{"DezItens", notasteste::NFCe10Itens, false},
                                           CasoNFCe{"Reforma", notasteste::NFCeReforma, true}),
                         [](const auto &info) { return std::string(info.param.nome); });

}  // namespace
