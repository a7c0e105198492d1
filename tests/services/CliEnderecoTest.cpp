// The `nfe endereco` command, run as the operator runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "nfe/model/StrUtils.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

struct TResultado {
  int codigo = -1;
  std::string saida, erros;
};

fs::path Nfe() { return testsupport::BinaryDir() / "bin" / "nfe"; }

std::string Aspas(const std::string &s) {
  std::string r = "'";
  for (char c : s) r += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

TResultado Rodar(const fs::path &programa, const std::vector<std::string> &args) {
  TempDir dir;
  std::string cmd = Aspas(programa.string());
  for (const auto &a : args) cmd += " " + Aspas(a);
  cmd += " 2>" + Aspas((dir / "stderr").string());
  TResultado r;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.saida.append(buffer, n);
  const int status = pclose(p);
  r.codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.erros = ReadFile(dir / "stderr");
  return r;
}

TResultado Endereco(const std::vector<std::string> &args) {
  std::vector<std::string> todos{"endereco"};
  todos.insert(todos.end(), args.begin(), args.end());
  return Rodar(Nfe(), todos);
}

std::string UrlCsv(const std::string &prefixo) {
  // prefixo: "uf,modelo,ambiente,servico,"
  for (const auto &linha : str::Split(ReadFile(testsupport::SharedDir() / "endpoints" / "endpoints.csv"), '\n'))
    if (linha.starts_with(prefixo)) return str::Trim(linha.substr(prefixo.size()));
  ADD_FAILURE() << "no CSV row " << prefixo;
  return {};
}

TEST(CliEndereco, PrintsTheAddressTheTableGives) {
  struct Caso {
    std::vector<std::string> args;
    std::string linhaCsv;
  } casos[] = {
      {{"AC", "65", "1", "NfeAutorizacao"}, "SVRS,65,1,NFeAutorizacao4,"},
      {{"ac", "65", "2", "nferetautorizacao"}, "SVRS,65,2,NFeRetAutorizacao4,"},
      {{"MT", "65", "1", "NfeAutorizacao"}, "MT,65,1,NFeAutorizacao4,"},
      {{"MA", "55", "2", "NfeConsultaProtocolo"}, "SVAN,55,2,NFeConsultaProtocolo4,"},
      {{"AC", "65", "2", "URL-QRCode"}, "AC,65,2,NfeConsultaQR,"},
      {{"SP", "65", "1", "URL-ConsultaNFCe", "--versao", "3.00"}, "SP,65,1,urlChave,"},
      {{"MT", "55", "1", "NfeStatusServico", "--tpemis", "6"}, "SVCAN,55,1,NFeStatusServico4,"},
      {{"MT", "55", "2", "RecepcaoEvento", "--tpemis=7"}, "SVCRS,55,2,NFeRecepcaoEvento4,"},
      {{"MT", "55", "1", "NfeInutilizacao", "--tpemis", "9", "--versao=4.10"}, "MT,55,1,NFeInutilizacao4,"},
      {{"AN", "55", "1", "RecepcaoEvento"}, "AN,55,1,NFeRecepcaoEvento4,"},
  };
  for (const auto &c : casos) {
    const TResultado r = Endereco(c.args);
    SCOPED_TRACE(c.linhaCsv);
    EXPECT_EQ(r.codigo, 0) << r.erros;
    EXPECT_EQ(r.saida, UrlCsv(c.linhaCsv) + "\n");
    EXPECT_EQ(r.erros, "");
  }
}

TEST(CliEndereco, TableErrorsGoToStderrWithExitCode1) {
  TResultado r = Endereco({"MT", "65", "1", "NfeAutorizacao", "--versao", "2.00"});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.saida, "");
  EXPECT_EQ(r.erros,
            "nfe endereco: URL para o serviço \"NfeAutorizacao\" não encontrada na sessão \"NFCe_MT_P\" no arquivo "
            "\"FiscalNFeServicos\"\n");

  r = Endereco({"MT", "65", "1", "NfeAutorizacao", "--tpemis", "6"});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.erros, "nfe endereco: Sessão \"NFCe_SVC-AN_P\", não encontrada no arquivo \"FiscalNFeServicos\"\n");

  r = Endereco({"MT", "65", "1", "NfeAutorizacao", "--ini", "/nao/existe.ini"});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.erros.find("/nao/existe.ini"), std::string::npos);
}

TEST(CliEndereco, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> casos = {
      {},
      {"MT", "65", "1"},
      {"MT", "57", "1", "NfeAutorizacao"},
      {"MT", "65", "3", "NfeAutorizacao"},
      {"MT", "65", "1", "NfeAutorizacao", "--versao", "4,00"},
      {"MT", "65", "1", "NfeAutorizacao", "--versao"},
      {"MT", "65", "1", "NfeAutorizacao", "--tpemis", "SVC"},
      {"MT", "65", "1", "NfeAutorizacao", "--outra"},
      {"MT", "65", "1", "NfeAutorizacao", "extra"},
  };
  for (const auto &args : casos) {
    const TResultado r = Endereco(args);
    EXPECT_EQ(r.codigo, 2) << str::Split(r.erros, '\n').front();
    EXPECT_EQ(r.saida, "");
    EXPECT_NE(r.erros.find("Uso: nfe endereco"), std::string::npos);
  }
}

TEST(CliEndereco, DetailsShowVersionSoapActionAndTableSource) {
  const TResultado r = Endereco({"BA", "55", "1", "NfeAutorizacao", "--versao", "4.10", "--detalhes"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Endereço: " + UrlCsv("BA,55,1,NFeAutorizacao4,") + "\n"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Versão: 4.00\n"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Ação SOAP: http"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Tabela: embutida (FiscalNFeServicos)\n"), std::string::npos) << r.saida;
}

TEST(CliEndereco, TableFileGivenOrBesideTheExecutableReplacesTheBuiltInOne) {
  TempDir dir;
  const std::string tabela = "[NFCe_AC_P]\nNFeAutorizacao_4.00=https://local/autorizacao\n";
  WriteFile(dir / "outra.ini", tabela);
  TResultado r = Endereco({"AC", "65", "1", "NfeAutorizacao", "--ini", (dir / "outra.ini").string()});
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_EQ(r.saida, "https://local/autorizacao\n");

  // A copy of the program with FiscalNFeServicos.ini beside it.
  const fs::path copia = dir / "bin" / "nfe";
  fs::create_directories(copia.parent_path());
  fs::copy_file(Nfe(), copia);
  r = Rodar(copia, {"endereco", "AC", "65", "1", "NfeAutorizacao"});
  EXPECT_EQ(r.saida, UrlCsv("SVRS,65,1,NFeAutorizacao4,") + "\n") << "no file yet: built-in table";
  WriteFile(copia.parent_path() / "FiscalNFeServicos.ini", tabela);
  r = Rodar(copia, {"endereco", "AC", "65", "1", "NfeAutorizacao", "--detalhes"});
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Endereço: https://local/autorizacao\n"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Tabela: " + (copia.parent_path() / "FiscalNFeServicos.ini").string()), std::string::npos)
      << r.saida;
}

}  // namespace
