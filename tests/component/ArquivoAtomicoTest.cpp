// Whole-or-nothing file writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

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
                                         ": arquivo ou pasta não encontrado");
  }
  // A folder in the way of the rename: the temporary file is removed.
  fs::create_directory(tmp / "pasta.xml");
  testsupport::WriteFile(tmp / "pasta.xml" / "dentro", "x");
  EXPECT_THROW(GravarArquivoAtomico(tmp / "pasta.xml", "y"), EFiscalDFeException);
  int arquivos = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(tmp.path())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

// What a killed writer left is swept; what a running one (or anything
// else) has there stays.
TEST(ArquivoAtomicoTest, RemoveSoOsTemporariosDeProcessosQueNaoRodamMais) {
  testsupport::TempDir tmp;
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) _exit(0);
  ASSERT_EQ(waitpid(filho, nullptr, 0), filho);
  const std::string morto = std::to_string(filho);
  const std::string vivo = std::to_string(getpid());
  const char *ficam[] = {"nota-nfe.xml", ".oculto", ".nota-nfe.xml.AbC123"};
  for (const char *n : ficam) testsupport::WriteFile(tmp / n, "x");
  testsupport::WriteFile(tmp / (".nota-nfe.xml." + vivo + ".AbC123"), "x");
  testsupport::WriteFile(tmp / ".nota-nfe.xml.1.AbC123", "x");  // init always runs
  testsupport::WriteFile(tmp / (".nota-nfe.xml." + morto + ".AbC123"), "meia nota");
  testsupport::WriteFile(tmp / (".danfe.pdf." + morto + ".z9Z9z9"), "");
  fs::create_directory(tmp / (".pasta." + morto + ".AbC123"));

  EXPECT_EQ(RemoverTemporariosOrfaos(tmp.path()), 2);
  EXPECT_FALSE(fs::exists(tmp / (".nota-nfe.xml." + morto + ".AbC123")));
  EXPECT_FALSE(fs::exists(tmp / (".danfe.pdf." + morto + ".z9Z9z9")));
  for (const char *n : ficam) EXPECT_TRUE(fs::exists(tmp / n)) << n;
  EXPECT_TRUE(fs::exists(tmp / (".nota-nfe.xml." + vivo + ".AbC123")));
  EXPECT_TRUE(fs::exists(tmp / ".nota-nfe.xml.1.AbC123"));
  EXPECT_TRUE(fs::is_directory(tmp / (".pasta." + morto + ".AbC123")));
  EXPECT_EQ(RemoverTemporariosOrfaos(tmp / "nao-existe"), 0);
}

// A write the disk refuses half way (here a file-size limit, in a child
// so that the limit stays there) leaves the old file as it was, no
// temporary, and says why in Portuguese.
TEST(ArquivoAtomicoTest, DiscoQueRecusaNoMeioNaoDeixaMeioArquivo) {
  testsupport::TempDir tmp;
  const fs::path arquivo = tmp / "nota-nfe.xml";
  GravarArquivoAtomico(arquivo, "antiga");
  const fs::path mensagem = tmp / "mensagem.txt";
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limite);
    try {
      GravarArquivoAtomico(arquivo, std::string(20000, 'x'));
    } catch (const EFiscalDFeException &e) {
      const std::string m = e.what();
      FILE *f = std::fopen(mensagem.c_str(), "w");
      std::fwrite(m.data(), 1, m.size(), f);
      std::fclose(f);
      _exit(0);
    }
    _exit(1);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "sem exceção";
  EXPECT_EQ(testsupport::ReadFile(mensagem),
            "Não foi possível gravar o arquivo " + arquivo.string() +
                ": arquivo grande demais (o limite de tamanho de arquivo foi atingido)");
  EXPECT_EQ(testsupport::ReadFile(arquivo), "antiga");
  int arquivos = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(tmp.path())) ++arquivos;
  EXPECT_EQ(arquivos, 2);
}

// What a directory holds, sorted.
std::vector<std::string> Nomes(const fs::path &pasta) {
  std::vector<std::string> nomes;
  for (const auto &e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// Until the group is concluded no name has changed: a crash before that
// leaves the old files (the temporaries are hidden, and removed when the
// group is dropped).  Concluding puts every file in place at once.
TEST(ArquivoAtomicoTest, GrupoSoTrocaOsNomesAoConcluir) {
  testsupport::TempDir tmp;
  fs::create_directory(tmp / "b");
  testsupport::WriteFile(tmp / "a.xml", "antigo");
  {
    TGravacaoEmGrupo grupo;
    grupo.Adicionar(tmp / "a.xml", "novo a");
    grupo.Adicionar(tmp / "b" / "b.xml", "novo b");
    EXPECT_EQ(grupo.Quantos(), 2u);
    EXPECT_EQ(testsupport::ReadFile(tmp / "a.xml"), "antigo");
    EXPECT_FALSE(fs::exists(tmp / "b" / "b.xml"));
    EXPECT_EQ(Nomes(tmp / "b").size(), 1u);  // its temporary
  }
  EXPECT_EQ(Nomes(tmp.path()), (std::vector<std::string>{"a.xml", "b"}));
  EXPECT_EQ(Nomes(tmp / "b"), std::vector<std::string>{});
  EXPECT_EQ(testsupport::ReadFile(tmp / "a.xml"), "antigo");

  TGravacaoEmGrupo grupo;
  grupo.Adicionar(tmp / "a.xml", "novo a");
  grupo.Adicionar(tmp / "b" / "b.xml", "novo b");
  EXPECT_EQ(grupo.Concluir(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(grupo.Quantos(), 0u);
  EXPECT_EQ(testsupport::ReadFile(tmp / "a.xml"), "novo a");
  EXPECT_EQ(testsupport::ReadFile(tmp / "b" / "b.xml"), "novo b");
  EXPECT_EQ(Nomes(tmp / "b"), std::vector<std::string>{"b.xml"});
}

// A name that cannot be replaced (a folder is in the way) fails alone, with
// its reason; the others of the group are in place and no temporary is left.
// A big group is flushed by several threads: each file still gets its own
// outcome and its own contents.
TEST(ArquivoAtomicoTest, GrupoComUmNomeQueNaoPodeSerTrocado) {
  for (const std::size_t quantos : {std::size_t{3}, std::size_t{100}}) {
    testsupport::TempDir tmp;
    const std::set<std::size_t> ocupados{1, quantos * 3 / 4};
    std::vector<std::string> nomes;
    for (std::size_t i = 0; i < quantos; ++i) nomes.push_back(std::to_string(1000 + i) + ".xml");
    for (std::size_t i : ocupados) fs::create_directories(tmp / nomes[i] / "dentro");
    TGravacaoEmGrupo grupo;
    for (const std::string &nome : nomes) grupo.Adicionar(tmp / nome, "conteúdo de " + nome);
    const std::vector<std::string> erros = grupo.Concluir();
    ASSERT_EQ(erros.size(), quantos);
    for (std::size_t i = 0; i < quantos; ++i) {
      if (ocupados.contains(i)) {
        EXPECT_TRUE(erros[i].starts_with("Não foi possível gravar o arquivo " +
                                         (tmp / nomes[i]).string() + ": "))
            << erros[i];
        EXPECT_TRUE(fs::is_directory(tmp / nomes[i]));
      } else {
        EXPECT_EQ(erros[i], "") << nomes[i];
        EXPECT_EQ(testsupport::ReadFile(tmp / nomes[i]), "conteúdo de " + nomes[i]);
      }
    }
    EXPECT_EQ(Nomes(tmp.path()), nomes);  // no temporary left
  }
}

}  // namespace
