// Exact texts of the writer, kept in golden files (tests/xml/golden).  After
// a deliberate change of output, regenerate them with
//   NFE_ATUALIZAR_GOLDEN=1 ./xml_tests --gtest_filter='NFeWGolden.*'
// and review the difference before committing it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "NFeWTestUtil.h"
#include "TestSupport.h"

using namespace nfewteste;

namespace {

std::filesystem::path PastaGolden() {
  return testsupport::SourceDir() / "tests" / "xml" / "golden";
}

void CompararComGolden(const std::string &nome, const std::string &texto) {
  const auto caminho = PastaGolden() / nome;
  if (std::getenv("NFE_ATUALIZAR_GOLDEN")) {
    testsupport::WriteFile(caminho, texto + "\n");
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(caminho)) << caminho;
  std::string esperado = testsupport::ReadFile(caminho);
  if (!esperado.empty() && esperado.back() == '\n') esperado.pop_back();
  EXPECT_EQ(texto, esperado) << "golden: " << caminho;
}

std::string GerarNota(TNFe nota) {
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  w.IdCSRT = notasteste::IdCSRTTeste;
  w.CSRT = notasteste::CSRTTeste;
  EXPECT_TRUE(w.GerarXml()) << Alertas(w);
  return w.Gerador.ArquivoFormatoXML;
}

using NFeWGolden = TTesteEscritor;

// Identification, issuer, recipient and delivery place of an NF-e between
// states.
TEST_F(NFeWGolden, IdentificacaoEmitenteEDestinatarioDaNFe) {
  const std::string xml = GerarNota(notasteste::NFeSTIPIInterestadual());
  const std::size_t inicio = xml.find("<ide>");
  const std::size_t fim = xml.find("<det ");
  ASSERT_NE(inicio, std::string::npos);
  ASSERT_NE(fim, std::string::npos);
  CompararComGolden("nfe55_ide_emit_dest.xml", xml.substr(inicio, fim - inicio));
}

// The identification of an NFC-e issued offline, its anonymous consumer and
// an issuer of the Simples Nacional.
TEST_F(NFeWGolden, IdentificacaoDaNFCeEmContingencia) {
  const std::string xml = GerarNota(notasteste::NFCeSimplesNacional());
  const std::size_t inicio = xml.find("<ide>");
  const std::size_t fim = xml.find("<det ");
  CompararComGolden("nfce_offline_ide_emit.xml", xml.substr(inicio, fim - inicio));
}

// Whole notes: every group, byte for byte.
TEST_F(NFeWGolden, NotasCompletas) {
  for (const auto &caso : notasteste::NotasDeConformidade())
    CompararComGolden(caso.Nome + ".xml", GerarNota(caso.Criar()));
}

}  // namespace
