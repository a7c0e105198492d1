// Whole-or-nothing file writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

TEST(ArquivoAtomicoTest, GravaSubstituiENaoDeixaRestos) {
  testsupport::TempDir tmp;
  const fs::path arquivo = tmp / "nota-nfe.xml";
  GravarArquivoAtomico(arquivo, "primeiro");
  EXPECT_EQ(testsupport::ReadFile(arquivo), "primeiro");
  GravarArquivoAtomico(arquivo, std::string(100000, 'x'));
  EXPECT_EQ(testsupport::ReadFile(arquivo).size(), 100000u);
  EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  int arquivos = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(tmp.path())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

TEST(ArquivoAtomicoTest, FalhaDizOArquivoEOMotivo) {
  testsupport::TempDir tmp;
  const fs::path arquivo = tmp / "nao" / "existe.xml";
  try {
    GravarArquivoAtomico(arquivo, "x");
    FAIL() << "sem exceção";
  } catch (const EFiscalDFeException &e) {
    EXPECT_EQ(std::string(e.what()), "Não foi possível gravar o arquivo " + arquivo.string() +
                                         ": No such file or directory");
  }
  // A folder in the way of the rename: the temporary file is removed.
  fs::create_directory(tmp / "pasta.xml");
  testsupport::WriteFile(tmp / "pasta.xml" / "dentro", "x");
  EXPECT_THROW(GravarArquivoAtomico(tmp / "pasta.xml", "y"), EFiscalDFeException);
  int arquivos = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(tmp.path())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

}  // namespace
