// The writer's output against the official schemas of layout 4.00, the
// package before the tax reform (PL_009p) and the newest one (PL_010e): every
// conformance note must validate in both and raise no alert.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <memory>

#include "NFeWSchemaTeste.h"
#include "NFeWTestUtil.h"
#include "TestSupport.h"
#include "nfe/xml/ChaveAcesso.h"

using namespace nfewteste;

namespace {

// Keeps the written note next to its text and alerts, because the tests read fields such as
// infNFe.ID, Ide.cNF and signature.URI from the note after writing.
struct TGerada {
  TNFe Nota;
  std::string Xml;
  std::vector<std::string> Alertas;
};

// The note is taken by value and signed with a dummy signature unless assinar is false.
TGerada Gerar(TNFe nota, bool assinar = true) {
  if (assinar) notasteste::AssinaturaFicticia(nota);
  TGerada g{std::move(nota), {}, {}};
  // The writer gets g.Nota, the object that is returned, so the tests read the same note the
  // writer worked on.
  TNFeW w(g.Nota);
  w.IdCSRT = notasteste::IdCSRTTeste;
  w.CSRT = notasteste::CSRTTeste;
  w.GerarXml();
  g.Xml = w.Gerador.ArquivoFormatoXML;
  g.Alertas = w.Gerador.ListaDeAlertas;
  return g;
}

class Conformidade : public ::testing::TestWithParam<notasteste::TNotaTeste> {
protected:
  notasteste::TRelogioFixo Relogio;
};

TEST_P(Conformidade, ValidaNoSchemaOficialSemAlertas) {
  const TGerada g = Gerar(GetParam().Criar());
  std::string alertas;
  for (const auto &a : g.Alertas) alertas += a + "\n";
  EXPECT_TRUE(g.Alertas.empty()) << alertas;
  EXPECT_EQ(ValidarNFe(g.Xml), "") << g.Xml;
  EXPECT_EQ(ValidarSchema(g.Xml, SchemaDoPacote(PL010e)), "") << g.Xml;
}

// The identifier is "NFe" followed by the 44-digit key, so substr(3) drops the prefix. In the key,
// cNF is the 8 digits at positions 35 to 42 and cDV is the single digit at position 43; both must
// match what the writer put in the text and in the note.
TEST_P(Conformidade, ChaveIdCnfECdvConcordamComOModelo) {
  const TGerada g = Gerar(GetParam().Criar());
  const std::string chave = g.Nota.infNFe.ID.substr(3);
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(g.Nota.infNFe.ID, "NFe" + chave);
  EXPECT_TRUE(ChaveDeAcessoValida(chave));
  EXPECT_NE(g.Xml.find("Id=\"NFe" + chave + "\""), std::string::npos);
  EXPECT_EQ(Valor(g.Xml, "cNF"), chave.substr(35, 8));
  EXPECT_EQ(Valor(g.Xml, "cDV"), chave.substr(43, 1));
  EXPECT_EQ(g.Nota.Ide.cNF, std::stoi(chave.substr(35, 8)));
  EXPECT_EQ(g.Nota.Ide.cDV, chave[43] - '0');
  EXPECT_EQ(g.Nota.signature.URI, "#NFe" + chave);
  EXPECT_NE(g.Xml.find("<Reference URI=\"#NFe" + chave + "\">"), std::string::npos);
}

// The schema requires Signature, so leaving it out must make validation fail on that element.
TEST_P(Conformidade, SemAssinaturaNaoHaSignatureEOSchemaReclamaSoDela) {
  const TGerada g = Gerar(GetParam().Criar(), false);
  EXPECT_EQ(g.Xml.find("<Signature"), std::string::npos);
  const std::string erro = ValidarNFe(g.Xml);
  EXPECT_NE(erro.find("Signature"), std::string::npos) << erro;
}

// Calling GerarXml a second time on the same writer must give identical text, so nothing from the
// first run may leak into the second.
TEST_P(Conformidade, GerarDuasVezesDaOMesmoTexto) {
  TNFe nota = GetParam().Criar();
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  w.GerarXml();
  const std::string primeiro = w.Gerador.ArquivoFormatoXML;
  w.GerarXml();
  EXPECT_EQ(w.Gerador.ArquivoFormatoXML, primeiro);
}

INSTANTIATE_TEST_SUITE_P(NotasDeTeste, Conformidade,
                         ::testing::ValuesIn(notasteste::NotasDeConformidade()),
                         [](const auto &info) { return info.param.Nome; });

TEST(ConformidadeNotas, NotaDoBenchmarkTambemValida) {
  notasteste::TRelogioFixo relogio;
  const TGerada g = Gerar(notasteste::NFCe10Itens());
  EXPECT_TRUE(g.Alertas.empty());
  EXPECT_EQ(ValidarNFe(g.Xml), "");
  // The benchmark note has ten items, so the text must hold exactly ten det elements.
  EXPECT_EQ(Elementos(g.Xml, "det").size(), 10u);
}

// Decimal numbers keep their point when the process runs under a locale
// whose decimal separator is a comma.
TEST(ConformidadeNotas, NumerosComPontoEmQualquerLocale) {
  notasteste::TRelogioFixo relogio;
  // This reference is written under the locale the process started with, before anything is
  // changed.
  const std::string referencia = Gerar(notasteste::NFCeRegimeNormal()).Xml;

  // A Brazilian C locale, compiled into a scratch folder when the system has
  // none installed.
  testsupport::TempDir pasta;
  // The name setlocale returns can be overwritten by the next call, so it is copied into a string
  // before the locale is switched.
  const char *anterior = std::setlocale(LC_ALL, nullptr);
  const std::string localeAnterior = anterior ? anterior : "C";
  bool cLocaleComVirgula = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
  // When pt_BR is not installed, localedef compiles it into the temporary folder, and LOCPATH
  // points the C library there.
  if (!cLocaleComVirgula) {
    const std::string cmd = "localedef -i pt_BR -f UTF-8 '" +
                            (pasta.path() / "pt_BR.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      ::setenv("LOCPATH", pasta.path().c_str(), 1);
      cLocaleComVirgula = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
    }
  }
  // The C-locale check only runs when a comma locale was actually obtained; the C++ facet below is
  // installed either way.
  if (cLocaleComVirgula) {
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  }
  // A facet with a comma decimal point and dot thousands separators in groups of three, so 1234.5
  // printed through it would read "1.234,5".
  struct TVirgula : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // std::locale::global returns the previous global locale, which is kept so it can be restored.
  const std::locale globalAnterior = std::locale::global(std::locale(std::locale(), new TVirgula));

  const TGerada g = Gerar(notasteste::NFCeRegimeNormal());

  // Both locales and LOCPATH are restored before the checks, so later tests run under the original
  // settings.
  std::locale::global(globalAnterior);
  std::setlocale(LC_ALL, localeAnterior.c_str());
  ::unsetenv("LOCPATH");

  // The text must match the reference byte for byte, with 18 percent written as 18.0000.
  EXPECT_EQ(g.Xml, referencia);
  EXPECT_NE(g.Xml.find("<pICMS>18.0000</pICMS>"), std::string::npos);
}

}  // namespace
