// The schema folder the build puts beside the executables: every file in it
// loads, the notes the writer makes validate under the default package and
// under the previous one, and the tools find it with no option.
#include <gtest/gtest.h>

#include "NotaArquivoTestUtil.h"
#include "nfe/security/ValidadorSchema.h"
#include "nfe/xml/NFeW.h"

using namespace notaarquivo;

namespace {

fs::path PastaDoPrograma() {
  return fs::path(NFE_CLI_PATH).parent_path() / "Schemas";
}

// The folders a user may give as the schema folder: the default one and
// each previous package beside it.
std::vector<fs::path> PastasSelecionaveis() {
  std::vector<fs::path> pastas{PastaDoPrograma()};
  for (const auto &e : fs::directory_iterator(PastaDoPrograma()))
    if (e.is_directory() && fs::exists(e.path() / "nfe_v4.00.xsd")) pastas.push_back(e.path());
  return pastas;
}

TEST(SchemasDoPrograma, TodoArquivoCarrega) {
  int arquivos = 0;
  for (const auto &e : fs::recursive_directory_iterator(PastaDoPrograma())) {
    if (e.path().extension() != ".xsd") continue;
    ++arquivos;
    std::string erro;
    // A schema that does not compile raises; a document it does not declare
    // is only invalid.
    EXPECT_FALSE(ValidarXmlComSchema("<nada/>", e.path().string(), erro)) << e.path();
  }
  EXPECT_GT(arquivos, 40);
  EXPECT_EQ(PastasSelecionaveis().size(), 2u);
}

TEST(SchemasDoPrograma, NotasDoEscritorValidamEmCadaPacote) {
  notasteste::TRelogioFixo relogio;
  auto notas = notasteste::NotasDeConformidade();
  notas.push_back({"nfce_10_itens", notasteste::NFCe10Itens});
  for (const fs::path &pasta : PastasSelecionaveis()) {
    for (const auto &caso : notas) {
      TNFe nota = caso.Criar();
      notasteste::AssinaturaFicticia(nota);
      TNFeW w(nota);
      ASSERT_TRUE(w.GerarXml()) << caso.Nome;
      std::string erro;
      EXPECT_TRUE(ValidarXmlComSchema(w.Gerador.ArquivoFormatoXML,
                                      (pasta / "nfe_v4.00.xsd").string(), erro))
          << pasta << " " << caso.Nome << ": " << erro;
    }
  }
}

TEST(SchemasDoPrograma, ValidarSemPastaUsaADoPrograma) {
  for (const char *amostra : {"signed/envEvento_110111_cancelamento_testcert.xml",
                              "signed/envEvento_110112_cancSubst_NFCe_testcert.xml",
                              "signed/nfe55_v4.00_tpEmis4_EPEC_testcert.xml",
                              "signed/nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml"}) {
    const TResultadoCli r = RodarCli("validar " + Aspas(Amostra(amostra).string()));
    EXPECT_EQ(r.Codigo, 0) << amostra << ": " << r.Erro;
    EXPECT_TRUE(r.Saida.starts_with("XML válido (schema " + PastaDoPrograma().string() + "/"))
        << r.Saida;
  }
}

}  // namespace
