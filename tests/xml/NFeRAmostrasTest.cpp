// TNFeR on the sample documents of the shared folder: real signed notes
// (4.00, 3.10 and an old 1.10), notes with the tax-reform groups the model
// does not hold, and documents that are not notes at all.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "nfe/xml/NFeR.h"

namespace {

// Resolves a sample name under the samples folder of the shared test directory. Names carry their
// subfolder, such as signed/ or reforma_tributaria/.
std::filesystem::path Amostra(const std::string &nome) {
  return testsupport::SharedDir() / "samples" / nome;
}

// Reads one sample into a fresh TNFe through a TNFeR built on it and returns the filled note by
// value. A false from LerXml is recorded as a failure without stopping the caller, so later
// expectations still run on whatever was read.
TNFe LerAmostra(const std::string &nome) {
  TNFe nota;
  TNFeR r(nota);
  // The file must be loaded into the reader's Leitor before LerXml is called, because LerXml
  // parses from it.
  r.Leitor().CarregarArquivo(Amostra(nome));
  EXPECT_TRUE(r.LerXml());
  // The reader fills nota in place, which is why nota is returned rather than anything taken from
  // r.
  return nota;
}

// Removes spaces, tabs and line breaks so that base64 values wrapped over several lines in the XML
// compare by content alone. It is used for SignatureValue and X509Certificate.
std::string SemEspacos(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
  return s;
}

// Turns a decimal text into Currency so totals compare exactly rather than as doubles. The result
// of Parse is dereferenced directly, so every text passed here must parse.
Currency M(const char *texto) {
  return *Currency::Parse(texto);
}

// One expected outcome per sample file. Empty strings and zeros mean the reader is expected to
// leave that part empty, as in a note with no protocol or a signature that reads empty.
struct CasoAmostra {
  const char *arquivo;
  const char *id;
  double versao;
  int itens;
  int nNF;
  TDateTime dEmi;
  TpcnTipoEmissao tpEmis;
  const char *emitCNPJ;
  const char *emitNome;
  const char *destDoc;
  const char *destNome;
  const char *vProd;
  const char *vNF;
  const char *vICMS;
  // The expected number of pag entries. tPag and vPag are checked only when this count is above
  // zero, so their values are ignored for the 0 cases.
  int pagamentos;
  TpcnFormaPagamento tPag;
  const char *vPag;
  // An empty digest means no signature was read, and it also switches off the URI check.
  const char *digest;
  const char *inicioAssinatura;    // first characters of SignatureValue
  std::size_t tamanhoCertificado;  // base64 characters of X509Certificate
  // An empty nProt means no protocol, and it also switches off the chNFe, digVal and xMotivo
  // checks. In that case cStat and dhRecbto are expected to be 0.
  const char *nProt;
  int cStat;
  TDateTime dhRecbto;
};

// Each parameter becomes one test, named after its sample file by the generator at the end of the
// instantiation.
class NFeRAmostras : public ::testing::TestWithParam<CasoAmostra> {};

TEST_P(NFeRAmostras, ChaveItensTotaisPartesPagamentosAssinaturaEProtocolo) {
  const CasoAmostra &c = GetParam();
  const TNFe n = LerAmostra(c.arquivo);
  EXPECT_EQ(n.infNFe.ID, c.id);
  // The version is compared as a double, so a file version of 3.10 reads as 3.1.
  EXPECT_DOUBLE_EQ(n.infNFe.Versao(), c.versao);
  EXPECT_EQ(n.Ide.modelo, 55);
  EXPECT_EQ(n.Ide.nNF, c.nNF);
  EXPECT_DOUBLE_EQ(n.Ide.dEmi, c.dEmi);
  EXPECT_EQ(n.Ide.tpEmis, c.tpEmis);
  // ASSERT ends the test on a wrong count, so the loop below never indexes past the items that
  // were read.
  ASSERT_EQ(n.Det.Count(), c.itens);
  for (int i = 0; i < n.Det.Count(); ++i) {
    // nItem must run 1, 2, ... in document order, and every item needs a product code and a
    // positive vProd.
    EXPECT_EQ(n.Det[i].Prod.nItem, i + 1);
    EXPECT_FALSE(n.Det[i].Prod.cProd.empty());
    EXPECT_GT(n.Det[i].Prod.vProd, Currency());
  }
  EXPECT_EQ(n.Emit.CNPJCPF, c.emitCNPJ);
  EXPECT_EQ(n.Emit.xNome, c.emitNome);
  EXPECT_EQ(n.Dest.CNPJCPF, c.destDoc);
  EXPECT_EQ(n.Dest.xNome, c.destNome);
  EXPECT_EQ(n.Total.ICMSTot.vProd, M(c.vProd));
  EXPECT_EQ(n.Total.ICMSTot.vNF, M(c.vNF));
  EXPECT_EQ(n.Total.ICMSTot.vICMS, M(c.vICMS));
  ASSERT_EQ(n.pag.Count(), c.pagamentos);
  // Only the first payment is compared. Samples with no payment group expect a count of 0 and skip
  // this.
  if (c.pagamentos > 0) {
    EXPECT_EQ(n.pag[0].tPag, c.tPag);
    EXPECT_EQ(n.pag[0].vPag, M(c.vPag));
  }
  EXPECT_EQ(n.signature.DigestValue, c.digest);
  // After whitespace is removed, only the first twenty characters of the signature are compared.
  // On failure the message shows the first 40 raw characters.
  EXPECT_TRUE(SemEspacos(n.signature.SignatureValue).starts_with(c.inicioAssinatura))
      << n.signature.SignatureValue.substr(0, 40);
  // Only the certificate length is checked, for example 1600 base64 characters for the EPEC sample
  // and 0 where no signature is read.
  EXPECT_EQ(SemEspacos(n.signature.X509Certificate).size(), c.tamanhoCertificado);
  // *c.digest is true for a non-empty string. When the digest is present, the reference URI must
  // be "#" followed by the note's Id.
  if (*c.digest) {
    EXPECT_EQ(n.signature.URI, std::string("#") + c.id);
  }
  EXPECT_EQ(n.procNFe.nProt, c.nProt);
  EXPECT_EQ(n.procNFe.cStat, c.cStat);
  EXPECT_DOUBLE_EQ(n.procNFe.dhRecbto, c.dhRecbto);
  if (*c.nProt) {
    // chNFe is the Id without its first three characters, so
    // "NFe15231207933914000154550010006643501427015088" must give
    // "15231207933914000154550010006643501427015088".
    EXPECT_EQ(n.procNFe.chNFe, std::string(c.id).substr(3));
    // Both samples that carry a protocol share this digVal, so a constant serves. It holds even
    // for the sample whose prefixed signature reads empty, which shows the protocol group is read
    // apart from the signature.
    EXPECT_EQ(n.procNFe.digVal, "7LucBm7aw0ntPgHh5Q79LeW6560=");
    EXPECT_EQ(n.procNFe.xMotivo, "Autorizado o uso da NF-e");
  }
}

// The five IBS/CBS variants share every identification, party and total value and differ only in
// digest and signature. This shows that the reform groups do not change what the reader extracts.
INSTANTIATE_TEST_SUITE_P(
    Amostras, NFeRAmostras,
    ::testing::Values(
        CasoAmostra{"signed/nfe55_v4.00_tpEmis4_EPEC_testcert.xml",
                    "NFe35210452567322000119550010000000224922299865",
                    4.0,
                    1,
                    22,
                    EncodeDateTime(2021, 4, 26, 17, 20, 47),
                    teDPEC,
                    "52567322000119",
                    "FAKE LTDA",
                    "07677840000131",
                    "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL",
                    "15.00",
                    "15.00",
                    "1.80",
                    1,
                    fpDinheiro,
                    "15.00",
                    "ReBcPBnN/NEZ2EemNARy30sLbFc=",
                    "qmAJjSvF2MgsNLOzCGXb",
                    1600,
                    "",
                    0,
                    0},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml",
                    "NFe35260106916714000120550010000012451440396743",
                    4.0,
                    1,
                    1245,
                    EncodeDateTime(2026, 1, 12, 11, 27, 13),
                    teNormal,
                    "99999999999999",
                    "ALUMINIO SUL DESC RESID IND EIRELI",
                    "56558703000275",
                    "BENTOMAR INDUSTRIA E COMERCIO DE MINERIOS LTDA",
                    "100.00",
                    "103.00",
                    "12.00",
                    1,
                    fpDinheiro,
                    "1.03",
                    "iwYcsB6cCjrHE2rATM0IwbAlKqo=",
                    "WJT6fM00eVd9rmODkQYC",
                    1804,
                    "",
                    0,
                    0},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsDiferimento.xml",
                    "NFe35260106916714000120550010000012451440396743",
                    4.0,
                    1,
                    1245,
                    EncodeDateTime(2026, 1, 12, 11, 27, 13),
                    teNormal,
                    "99999999999999",
                    "ALUMINIO SUL DESC RESID IND EIRELI",
                    "56558703000275",
                    "BENTOMAR INDUSTRIA E COMERCIO DE MINERIOS LTDA",
                    "100.00",
                    "103.00",
                    "12.00",
                    1,
                    fpDinheiro,
                    "1.03",
                    "90ioDn5W07CN9m1Ajc/sj3e+TtM=",
                    "qobZEqqXRfpS8wdDwKko",
                    1804,
                    "",
                    0,
                    0},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsMonofasico.xml",
                    "NFe35260106916714000120550010000012451440396743",
                    4.0,
                    1,
                    1245,
                    EncodeDateTime(2026, 1, 12, 11, 27, 13),
                    teNormal,
                    "99999999999999",
                    "ALUMINIO SUL DESC RESID IND EIRELI",
                    "56558703000275",
                    "BENTOMAR INDUSTRIA E COMERCIO DE MINERIOS LTDA",
                    "100.00",
                    "103.00",
                    "12.00",
                    1,
                    fpDinheiro,
                    "1.03",
                    "5a+GoQw7bId3FOqKlwtxxA5a2F4=",
                    "QpsHL9SbRvZgODskHCth",
                    1804,
                    "",
                    0,
                    0},
        CasoAmostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsRegular.xml",
                    "NFe35260106916714000120550010000012451440396743",
                    4.0,
                    1,
                    1245,
                    EncodeDateTime(2026, 1, 12, 11, 27, 13),
                    teNormal,
                    "99999999999999",
                    "ALUMINIO SUL DESC RESID IND EIRELI",
                    "56558703000275",
                    "BENTOMAR INDUSTRIA E COMERCIO DE MINERIOS LTDA",
                    "100.00",
                    "103.00",
                    "12.00",
                    1,
                    fpDinheiro,
                    "1.03",
                    "tHE8fyHqixaezaQmkHgZxd+9Hxs=",
                    "MTHNusC64sljHxDDygWY",
                    1804,
                    "",
                    0,
                    0},
        // Its signature elements carry a namespace prefix (ns1:DigestValue),
        // which field names never match: the signature reads empty.
        CasoAmostra{"reforma_tributaria/nfelib_nfe_reforma_tributaria.xml",
                    "NFe15231207933914000154550010006643501427015088",
                    4.0,
                    1,
                    664350,
                    EncodeDateTime(2025, 7, 1, 10, 0, 1),
                    teNormal,
                    "00127786000102",
                    "Contribuinte A",
                    "00127912000129",
                    "Contribuinte B",
                    "158106.35",
                    "164746.81",
                    "18972.77",
                    1,
                    fpBoletoBancario,
                    "164746.81",
                    "",
                    "",
                    0,
                    "315230052780138",
                    100,
                    EncodeDateTime(2023, 12, 6, 22, 57, 7)},
        CasoAmostra{"reforma_tributaria/bfr_nfe_reforma_tributaria.xml",
                    "NFe15231207933914000154550010006643501427015088",
                    4.0,
                    1,
                    664350,
                    EncodeDateTime(2025, 7, 1, 10, 0, 1),
                    teNormal,
                    "00127786000102",
                    "Contribuinte A",
                    "00127912000129",
                    "Contribuinte B",
                    "158106.35",
                    "164746.81",
                    "18972.77",
                    1,
                    fpBoletoBancario,
                    "164746.81",
                    "7LucBm7aw0ntPgHh5Q79LeW6560=",
                    "LLMRNXPcB1G4U30tRnaU",
                    2768,
                    "315230052780138",
                    100,
                    EncodeDateTime(2023, 12, 6, 22, 57, 7)},
        CasoAmostra{"reforma_tributaria/bfr_danfe_cnpj_alfanumerico.xml",
                    "NFe35200159594315000157550010000000022062777169",
                    4.0,
                    1,
                    2,
                    EncodeDateTime(2020, 1, 1, 12, 0, 0),
                    teNormal,
                    "XT9CDVWJ000172",
                    "Empresa Lucro Presumido Ltda",
                    "76586507812",
                    "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL",
                    "1950.00",
                    "1950.00",
                    "171.60",
                    1,
                    fpDinheiro,
                    "1950.00",
                    "",
                    "",
                    0,
                    "",
                    0,
                    0},
        // A 3.10 nfeProc whose protNFe element is written empty, with infProt
        // after it: the protocol group holds nothing to read.
        CasoAmostra{
            "signed/nfe55_v3.10_SP_nfeProc_35150158716523000119550010000000071000000076.xml",
            "NFe35150158716523000119550010000000071000000076",
            3.1,
            1,
            7,
            EncodeDateTime(2015, 1, 31, 14, 57, 19),
            teNormal,
            "58716523000119",
            "FIMATEC TEXTIL LTDA",
            "99999999000191",
            "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL",
            "19466.30",
            "19466.30",
            "2335.96",
            0,
            fpDinheiro,
            "",
            "n7mmWbKFvfRXmByNmO9jbpkKOkk=",
            "oXGsmGh8RTcj4sTv8xPs",
            2812,
            "",
            0,
            0},
        // Layout 1.10 (2008): dates without time, no payment group.
        CasoAmostra{"signed/nfe55_test_NFe_assinada_PyNFe.xml",
                    "NFe35080599999090910270550010000000015180051273",
                    1.1,
                    2,
                    1,
                    EncodeDate(2008, 5, 6),
                    teNormal,
                    "99999090910270",
                    "NF-e Associacao NF-e",
                    "00000000000191",
                    "DISTRIBUIDORA DE AGUAS MINERAIS",
                    "20000000.00",
                    "20000000.00",
                    "18.00",
                    0,
                    fpDinheiro,
                    "",
                    "xhTSDMH61e9uqe04lnoHT4ZzLSY=",
                    "Iz5Z3PLQbzZt9jnBtr6x",
                    1620,
                    "",
                    0,
                    0}),
    [](const auto &info) {
      // The test name is the file stem with every non-alphanumeric character removed, which keeps
      // it to characters gtest accepts. For example, nfe55_v4.00_tpEmis4_EPEC_testcert becomes
      // nfe55v400tpEmis4EPECtestcert.
      std::string nome = std::filesystem::path(info.param.arquivo).stem().string();
      // The cast to unsigned char keeps std::isalnum defined for bytes above 127, such as those in
      // UTF-8 file names.
      std::erase_if(nome, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return nome;
    });

TEST(NFeRAmostras, GruposDaReformaTributariaNaoAtrapalham) {
  // The IBS/CBS groups sit inside imposto and total next to the groups the
  // model holds; none of their fields (vBC, vDif, ...) may leak into those.
  const TNFe n = LerAmostra("reforma_tributaria/nfelib_nfe_reforma_tributaria.xml");
  // Only the first item is inspected. Its ICMS, IPI and PIS values must be the ones written in
  // their own groups, not the like-named fields of the neighbouring IBS/CBS group.
  const TImposto &imp = n.Det[0].Imposto;
  EXPECT_EQ(imp.ICMS.CST, cst10);
  EXPECT_EQ(imp.ICMS.vBC, M("56768.66"));
  EXPECT_EQ(imp.ICMS.vICMSST, M("2384.28"));
  EXPECT_EQ(imp.IPI.CST, ipi51);
  EXPECT_EQ(imp.PIS.CST, pis01);
  EXPECT_EQ(imp.PIS.vPIS, M("824.28"));
  EXPECT_EQ(n.Total.ICMSTot.vPIS, M("2295.71"));
  // tpAmb and verAplic of the protocol are checked here because the parameterized test covers only
  // nProt, cStat, dhRecbto, chNFe, digVal and xMotivo.
  EXPECT_EQ(n.procNFe.tpAmb, taProducao);
  EXPECT_EQ(n.procNFe.verAplic, "SVRS202311101516");
}

// A document generated from the schema alone lacks the Id attribute the reader requires. LerXml
// reports this by throwing rather than by returning false.
TEST(NFeRAmostras, ModeloGeradoDoXsdNaoTemIdentificador) {
  TNFe nota;
  TNFeR r(nota);
  r.Leitor().CarregarArquivo(
      Amostra("reforma_tributaria/sped-nfe_nfe_PL_10b_v1.30__synthetic_generated_from_xsd.xml"));
  try {
    r.LerXml();
    // Reached only if LerXml returns without throwing. An exception of any other type escapes the
    // catch and fails the test as well.
    FAIL();
  } catch (const EFiscalNFeException &e) {
    // The message is compared byte for byte, accents included, so the literal's encoding must
    // match the one the reader uses to build it.
    EXPECT_STREQ(e.what(), "Não encontrei o atributo: Id");
  }
}

// Each parameter is a path relative to the samples folder.
class NFeRNaoSaoNotas : public ::testing::TestWithParam<const char *> {};

TEST_P(NFeRNaoSaoNotas, DocumentoSemNFeERecusado) {
  TNFe nota;
  TNFeR r(nota);
  r.Leitor().CarregarArquivo(Amostra(GetParam()));
  try {
    r.LerXml();
    FAIL() << GetParam();
  } catch (const EFiscalNFeException &e) {
    EXPECT_STREQ(e.what(), "Não encontrei o atributo: Id");
  }
  // A refused document must leave the note without items, which means the reader fails before
  // adding any Det entry.
  EXPECT_EQ(nota.Det.Count(), 0);
}

// Every one of these documents fails at the same point, with the same missing-Id message as the
// schema-generated sample.
INSTANTIATE_TEST_SUITE_P(
    Eventos, NFeRNaoSaoNotas,
    ::testing::Values("signed/envEvento_110111_cancelamento_testcert.xml",
                      "signed/envEvento_110112_cancSubst_NFCe_testcert.xml",
                      "signed/envEvento_210210_manifesta_testcert.xml",
                      "signed/nfeDadosMsg_envEvento_110110_CCe_testcert.xml",
                      "signed/nfeDadosMsg_inutNFe_v4.00_testcert.xml",
                      "sefaz_responses/nfewizard_NFeConsultaProtocolo-retorno.xml"));

}  // namespace
