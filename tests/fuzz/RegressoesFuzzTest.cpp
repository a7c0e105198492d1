// Every input a fuzzer once crashed on, kept under regressoes/<target>/, goes
// through the same entry point as the fuzz target: the reader must refuse it
// with its own error or read it, and nothing else may escape (under
// `make test-sanitizers` the sanitizers watch the same run).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "fuzz/AlvosFuzz.h"

namespace fs = std::filesystem;

namespace {

struct TAlvo {
  const char *pasta;
  void (*entrada)(std::string_view);
};

const std::vector<TAlvo> &Alvos() {
  static const std::vector<TAlvo> alvos = {
      {"nota", alvofuzz::Nota},
      {"respostas", alvofuzz::Respostas},
      {"tabela_servicos", alvofuzz::TabelaServicos},
#ifdef NFE_REGRESSOES_CONFIGURACAO
      {"configuracao", alvofuzz::Configuracao},
#endif
  };
  return alvos;
}

class RegressoesFuzz : public ::testing::TestWithParam<TAlvo> {};

TEST_P(RegressoesFuzz, CadaEntradaGuardadaTerminaSemFalha) {
  const fs::path pasta = fs::path(NFE_SOURCE_DIR) / "tests/fuzz/regressoes" / GetParam().pasta;
  if (!fs::is_directory(pasta)) GTEST_SKIP() << "nenhuma entrada guardada em " << pasta;
  int entradas = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(pasta)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    const std::string bytes = testsupport::ReadFile(e.path());
    EXPECT_NO_THROW(GetParam().entrada(bytes));
    ++entradas;
  }
  EXPECT_GT(entradas, 0) << pasta;
}

INSTANTIATE_TEST_SUITE_P(Alvos, RegressoesFuzz, ::testing::ValuesIn(Alvos()),
                         [](const ::testing::TestParamInfo<TAlvo> &info) {
                           return std::string(info.param.pasta);
                         });

}  // namespace
