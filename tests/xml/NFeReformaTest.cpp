// The groups of the tax reform (IBS, CBS, IS; layout PL_010) through the
// writer and the reader: the test notes that carry every field, the shared
// samples of the reform read and written again, and what the writer reports.
//
// A group of a sample and the same group written again are compared by their
// canonical text (Canonical XML 1.0), tag by tag; a value written with a
// decimal point on either side compares as a number, since the samples write
// "800" or "1.50" where the layout's format writes "800.00" and "1.5000".
#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <regex>

#include "NFeWSchemaTeste.h"
#include "NFeWTestUtil.h"
#include "TestSupport.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/NFeR.h"

using namespace nfewteste;

namespace {

using TDoc = TPonteiroC<xmlDoc, xmlFreeDoc>;

TDoc Analisar(const std::string &xml) {
  return TDoc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nota.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOBLANKS));
}

// Every element named `nome` (any namespace), in document order.
void Coletar(xmlNode *no, std::string_view nome, std::vector<xmlNode *> &saida) {
  for (xmlNode *n = no; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (nome == reinterpret_cast<const char *>(n->name)) saida.push_back(n);
    Coletar(n->children, nome, saida);
  }
}

std::vector<xmlNode *> Elementos(xmlDoc *doc, std::string_view nome) {
  std::vector<xmlNode *> r;
  Coletar(xmlDocGetRootElement(doc), nome, r);
  return r;
}

// Canonical XML 1.0 of one element, alone in a document of its own.
std::string Canonico(xmlNode *no) {
  TDoc doc(xmlNewDoc(BAD_CAST "1.0"));
  xmlDocSetRootElement(doc.get(), xmlDocCopyNode(no, doc.get(), 1));
  xmlChar *texto = nullptr;
  const int n = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 0, &texto);
  std::string r =
      n >= 0 ? std::string(reinterpret_cast<char *>(texto), static_cast<size_t>(n)) : std::string();
  xmlFree(texto);
  return r;
}

bool MesmoValor(const std::string &a, const std::string &b) {
  if (a == b) return true;
  static const std::regex numero(R"(-?\d+(\.\d+)?)");
  if (a.find('.') == std::string::npos && b.find('.') == std::string::npos) return false;
  if (!std::regex_match(a, numero) || !std::regex_match(b, numero)) return false;
  return Currency::Parse(a) == Currency::Parse(b);
}

// "" when the two canonical texts have the same tags and the same values;
// otherwise where they part.
std::string DiferencaCanonica(const std::string &original, const std::string &gerado) {
  static const std::regex pedaco(R"(<[^>]*>|[^<]+)");
  std::sregex_iterator a(original.begin(), original.end(), pedaco),
      b(gerado.begin(), gerado.end(), pedaco), fim;
  for (; a != fim && b != fim; ++a, ++b) {
    const std::string x = a->str(), y = b->str();
    const bool tagX = x.front() == '<', tagY = y.front() == '<';
    if (tagX != tagY || (tagX ? x != y : !MesmoValor(x, y)))
      return "original: ..." + original.substr(static_cast<size_t>(a->position()), 80) +
             "\n  gerado: ..." + gerado.substr(static_cast<size_t>(b->position()), 80);
  }
  if (a != fim || b != fim) return "um dos textos acaba antes:\n" + original + "\n" + gerado;
  return {};
}

// The elements of the reform the comparison looks at: the groups and the
// fields outside them.
const char *const ElementosReforma[] = {
    "dPrevEntrega", "cMunFGIBS",      "tpNFDebito", "tpNFCredito",      "cIndOp",
    "gCompraGov",   "gPagAntecipado", "ISUFEmit",   "tpCredPresIBSZFM", "indBemMovelUsado",
    "IS",           "IBSCBS",         "vItem",      "DFeReferenciado",  "ISTot",
    "IBSCBSTot",    "vNFTot",         "infPAA"};

// Compares every element of the reform of the two documents; returns how
// many were compared.
int CompararElementosReforma(const std::string &original, const std::string &gerado) {
  const TDoc a = Analisar(original), b = Analisar(gerado);
  EXPECT_TRUE(a && b);
  if (!a || !b) return 0;
  int comparados = 0;
  for (const char *nome : ElementosReforma) {
    SCOPED_TRACE(nome);
    const auto ea = Elementos(a.get(), nome), eb = Elementos(b.get(), nome);
    EXPECT_EQ(ea.size(), eb.size());
    for (std::size_t i = 0; i < std::min(ea.size(), eb.size()); ++i, ++comparados)
      EXPECT_EQ(DiferencaCanonica(Canonico(ea[i]), Canonico(eb[i])), "") << "ocorrência " << i + 1;
  }
  return comparados;
}

TNFe Ler(const std::string &xml) {
  TNFe nota;
  SetXMLString(nota, xml);
  return nota;
}

std::string Gerar(TNFe &nota, std::vector<std::string> *alertas = nullptr) {
  TNFeW w(nota);
  w.IdCSRT = notasteste::IdCSRTTeste;
  w.CSRT = notasteste::CSRTTeste;
  w.GerarXml();
  if (alertas) *alertas = w.Gerador.ListaDeAlertas;
  return w.Gerador.ArquivoFormatoXML;
}

std::string Juntar(const std::vector<std::string> &linhas) {
  std::string r;
  for (const auto &l : linhas) r += l + "\n";
  return r;
}

// ---------------------------------------------------------------------------
// The test notes: every field written, valid, and read back to the same text

class NotasDaReforma : public ::testing::TestWithParam<notasteste::TNotaTeste> {
protected:
  notasteste::TRelogioFixo Relogio;
};

TEST_P(NotasDaReforma, ValidamEmPL010eELidasGeramOMesmoTexto) {
  TNFe nota = GetParam().Criar();
  notasteste::AssinaturaFicticia(nota);
  std::vector<std::string> alertas;
  const std::string xml = Gerar(nota, &alertas);
  EXPECT_TRUE(alertas.empty()) << Juntar(alertas);
  EXPECT_EQ(ValidarSchema(xml, SchemaDoPacote(PL010e)), "") << xml;
  // Before the reform the groups did not exist.
  EXPECT_NE(ValidarNFe(xml), "");

  TNFe lida = Ler(xml);
  EXPECT_EQ(Gerar(lida), xml);
  EXPECT_GT(CompararElementosReforma(xml, Gerar(lida)), 5);
}

INSTANTIATE_TEST_SUITE_P(Notas, NotasDaReforma, ::testing::ValuesIn(notasteste::NotasDaReforma()),
                         [](const auto &info) { return info.param.Nome; });

TEST(NotasDaReforma, GruposDeValoresZeradosSoSaoEscritosQuandoInformados) {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFeReformaCompleta();
  notasteste::AssinaturaFicticia(nota);
  // The complete note declares gIBSMun/gDif with zeros.
  const std::string comZeros = Gerar(nota);
  EXPECT_NE(comZeros.find("<gIBSMun><pIBSMun>0.0000</pIBSMun><gDif><pDif>0.0000</pDif>"
                          "<vDif>0.00</vDif></gDif>"),
            std::string::npos);
  nota.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSMun.gDif.Informado = false;
  EXPECT_NE(Gerar(nota).find("<gIBSMun><pIBSMun>0.0000</pIBSMun><gDevTrib>"), std::string::npos);
  EXPECT_EQ(Ler(comZeros).Det[0].Imposto.IBSCBS.gIBSCBS.gIBSMun.gDif.Informado, true);
}

// ---------------------------------------------------------------------------
// The shared samples of the reform

struct TAmostraReforma {
  const char *Arquivo;
  // The packages the sample validates against (PROVENANCE.md), and the schema
  // of its root.
  std::vector<const char *> Pacotes;
  const char *Schema;
  // How many elements of the reform it holds at least.
  int Elementos;
  // A repair of the file made before reading, for a sample that is not valid
  // in any package as published.
  std::function<std::string(std::string)> Corrigir = nullptr;
};

std::ostream &operator<<(std::ostream &os, const TAmostraReforma &a) {
  return os << a.Arquivo;
}

class AmostrasDaReforma : public ::testing::TestWithParam<TAmostraReforma> {
protected:
  notasteste::TRelogioFixo Relogio;
};

TEST_P(AmostrasDaReforma, GruposLidosEEscritosIguaisENotaValidaNoPacoteDaAmostra) {
  const TAmostraReforma &c = GetParam();
  std::string original = testsupport::ReadFile(testsupport::SharedDir() / "samples" / c.Arquivo);
  if (c.Corrigir) original = c.Corrigir(original);

  TNFe nota = Ler(original);
  // A signature the reader does not see (written with a prefix) or none: one
  // of the right shape, which the schema asks for.
  if (nota.signature.DigestValue.empty()) notasteste::AssinaturaFicticia(nota);
  const std::string gerado = Gerar(nota);

  EXPECT_GE(CompararElementosReforma(original, gerado), c.Elementos);
  for (const char *pacote : c.Pacotes)
    EXPECT_EQ(ValidarSchema(gerado, SchemaDoPacote(pacote, c.Schema)), "") << pacote;
}

INSTANTIATE_TEST_SUITE_P(
    Amostras, AmostrasDaReforma,
    ::testing::Values(TAmostraReforma{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml",
                                      {PL010b, PL010d, PL010e},
                                      "nfe_v4.00.xsd",
                                      3},
                      TAmostraReforma{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsDiferimento.xml",
                                      {PL010b, PL010d, PL010e},
                                      "nfe_v4.00.xsd",
                                      3},
                      TAmostraReforma{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsMonofasico.xml",
                                      {PL010b, PL010d, PL010e},
                                      "nfe_v4.00.xsd",
                                      3},
                      TAmostraReforma{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsRegular.xml",
                                      {PL010b, PL010d, PL010e},
                                      "nfe_v4.00.xsd",
                                      3},
                      // The IS group of PL_010b/010d (pISEspec, which PL_010e replaced).
                      TAmostraReforma{"reforma_tributaria/nfelib_nfe_reforma_tributaria.xml",
                                      {PL010b, PL010d},
                                      "procNFe_v4.00.xsd",
                                      6},
                      // As published its gIBSCBS lacks the required vIBS: given 0, it is
                      // valid where nfelib's is.
                      TAmostraReforma{"reforma_tributaria/bfr_nfe_reforma_tributaria.xml",
                                      {PL010b, PL010d},
                                      "procNFe_v4.00.xsd",
                                      6,
                                      [](std::string xml) {
                                        return std::regex_replace(
                                            xml, std::regex(R"((</gIBSMun>)(\s*<gCBS>))"),
                                            "$1<vIBS>0</vIBS>$2");
                                      }},
                      // No group of the reform; an alphanumeric CNPJ, valid only from
                      // PL_010d.
                      TAmostraReforma{"reforma_tributaria/bfr_danfe_cnpj_alfanumerico.xml",
                                      {PL010d, PL010e},
                                      "nfe_v4.00.xsd",
                                      0}),
    [](const auto &info) {
      std::string nome = std::filesystem::path(info.param.Arquivo).stem().string();
      std::erase_if(nome, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return nome;
    });

// ---------------------------------------------------------------------------
// Protocol: four-digit status codes and 17-digit protocol numbers

TEST(ProtocoloDaReforma, StatusDeQuatroDigitosEProtocoloDe17DigitosVoltamIguais) {
  notasteste::TRelogioFixo relogio;
  struct TCaso {
    const char *nProt;
    int cStat;
  };
  for (const TCaso caso : {TCaso{"135261234567890", 100}, TCaso{"13526123456789012", 1001}}) {
    SCOPED_TRACE(caso.nProt);
    TNFe nota = notasteste::NFCeReforma();
    notasteste::AssinaturaFicticia(nota);
    TProcNFe &p = nota.procNFe;
    p.tpAmb = taHomologacao;
    p.verAplic = "SP_NFCE_PL_010";
    p.chNFe = "35261211222333000181650010000005051405961279";
    p.dhRecbto = notasteste::DataEmissao();
    p.nProt = caso.nProt;
    p.digVal = nota.signature.DigestValue;
    p.cStat = caso.cStat;
    p.xMotivo = "Autorizado o uso da NF-e";
    p.Versao = "4.00";
    const std::string xml = Gerar(nota);
    EXPECT_EQ(ValidarSchema(xml, SchemaDoPacote(PL010e, "procNFe_v4.00.xsd")), "") << xml;
    const TNFe lida = Ler(xml);
    EXPECT_EQ(lida.procNFe.nProt, caso.nProt);
    EXPECT_EQ(lida.procNFe.cStat, caso.cStat);
  }
}

// ---------------------------------------------------------------------------
// What the writer reports

TEST(EscritorDaReforma, RelataVarianteDuplicadaEChaveInvalida) {
  notasteste::TRelogioFixo relogio;
  struct TCaso {
    const char *nome;
    std::function<void(TNFe &)> alterar;
    const char *alerta;
  };
  const TCaso casos[] = {
      {"dois grupos de tributação", [](TNFe &n) { n.Det[0].Imposto.IBSCBS.gTransfCred.vIBS = 1; },
       "ID:UB14k/IBSCBS(Grupos de tributação do IBS e da CBS) - Informe apenas um dos grupos"},
      {"dois créditos presumidos",
       [](TNFe &n) {
         n.Det[0].Imposto.IBSCBS.gCredPresIBSZFM.competApur = "2026-01";
         n.Det[0].Imposto.IBSCBS.gCredPresIBSZFM.tpCredPresIBSZFM = tcpSemCreditoPresumido;
       },
       "ID:UB119/IBSCBS(Grupos de crédito presumido) - Informe apenas um dos grupos"},
      {"chave de antecipação inválida",
       [](TNFe &n) { n.Ide.gPagAntecipado.refNFe[0].refNFe.back() ^= 1; },
       "ID:BB02/refNFe(Chave de acesso da NF-e de antecipação de pagamento) - Conteúdo "
       "inválido"},
      {"defensivo e guia de trânsito",
       [](TNFe &n) {
         auto &d = n.agropecuario.defensivo.New();
         d.nReceituario = "RA-1";
         d.CPFRespTec = "12345678909";
       },
       "ID:/agropecuario(Produtos agropecuários) - Informe apenas um dos grupos"},
      {"código de ente governamental de um pacote mais novo",
       [](TNFe &n) {
         n.Ide.gCompraGov.Informado = true;
         n.Ide.gCompraGov.tpEnteGov = tegNenhum;
       },
       "ID:B32/tpEnteGov(Tipo de ente governamental) - Nenhum valor informado"},
      {"CST sem três dígitos", [](TNFe &n) { n.Det[0].Imposto.IBSCBS.CST = "00"; },
       "ID:UB13/CST(Código de Situação Tributária do IBS e CBS) - Tamanho menor"}};
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nota = notasteste::NFeReformaCompleta();
    c.alterar(nota);
    std::vector<std::string> alertas;
    Gerar(nota, &alertas);
    ASSERT_EQ(alertas.size(), 1u) << Juntar(alertas);
    EXPECT_NE(alertas[0].find(c.alerta), std::string::npos) << alertas[0];
  }
}

TEST(NotasDaReforma, AgropecuarioComDefensivos) {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFeReformaCompleta();
  nota.agropecuario.guiaTransito = {};
  for (const char *receita : {"RA-2026-001", "RA-2026-002"}) {
    auto &d = nota.agropecuario.defensivo.New();
    d.nReceituario = receita;
    d.CPFRespTec = "12345678909";
  }
  notasteste::AssinaturaFicticia(nota);
  const std::string xml = Gerar(nota);
  EXPECT_NE(xml.find("<agropecuario><defensivo><nReceituario>RA-2026-001</nReceituario>"
                     "<CPFRespTec>12345678909</CPFRespTec></defensivo><defensivo>"),
            std::string::npos);
  EXPECT_EQ(ValidarSchema(xml, SchemaDoPacote(PL010e)), "");
  TNFe lida = Ler(xml);
  EXPECT_EQ(Gerar(lida), xml);
}

TEST(EscritorDaReforma, LeiauteAnteriorA400NaoEscreveOsGrupos) {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFeReformaCompleta();
  nota.infNFe.SetVersao(3.10);
  const std::string xml = Gerar(nota);
  for (const char *nome : ElementosReforma) EXPECT_EQ(Elemento(xml, nome), "") << nome;
}

}  // namespace
