// The `nfe endereco` command, run as the operator runs it.
#include <gtest/gtest.h>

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

fs::path Nfe() {
  return testsupport::BinaryDir() / "bin" / "nfe";
}

using TResultado = testsupport::TResultadoComando;

TResultado Rodar(const fs::path &programa, const std::vector<std::string> &args) {
  std::string comando = testsupport::Aspas(programa.string());
  for (const auto &a : args) comando += " " + testsupport::Aspas(a);
  return testsupport::ExecutarComando(comando);
}

TResultado Endereco(const std::vector<std::string> &args) {
  std::vector<std::string> todos{"endereco"};
  todos.insert(todos.end(), args.begin(), args.end());
  return Rodar(Nfe(), todos);
}

std::string UrlCsv(const std::string &prefixo) {
  // prefixo: "uf,modelo,ambiente,servico,"
  for (const auto &linha :
       str::Split(ReadFile(testsupport::SharedDir() / "endpoints" / "endpoints.csv"), '\n'))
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
      {{"MT", "55", "1", "NfeInutilizacao", "--tpemis", "9", "--versao=4.10"},
       "MT,55,1,NFeInutilizacao4,"},
      {{"AN", "55", "1", "RecepcaoEvento"}, "AN,55,1,NFeRecepcaoEvento4,"},
  };
  for (const auto &c : casos) {
    const TResultado r = Endereco(c.args);
    SCOPED_TRACE(c.linhaCsv);
    EXPECT_EQ(r.Codigo, 0) << r.Erro;
    EXPECT_EQ(r.Saida, UrlCsv(c.linhaCsv) + "\n");
    EXPECT_EQ(r.Erro, "");
  }
}

TEST(CliEndereco, TableErrorsGoToStderrWithExitCode1) {
  TResultado r = Endereco({"MT", "65", "1", "NfeAutorizacao", "--versao", "2.00"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(r.Saida, "");
  EXPECT_EQ(r.Erro,
            "nfe endereco: URL para o serviço \"NfeAutorizacao\" não encontrada na sessão "
            "\"NFCe_MT_P\" no arquivo "
            "\"FiscalNFeServicos\"\n");

  r = Endereco({"MT", "65", "1", "NfeAutorizacao", "--tpemis", "6"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(
      r.Erro,
      "nfe endereco: Sessão \"NFCe_SVC-AN_P\", não encontrada no arquivo \"FiscalNFeServicos\"\n");

  r = Endereco({"MT", "65", "1", "NfeAutorizacao", "--ini", "/nao/existe.ini"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("/nao/existe.ini"), std::string::npos);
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
    EXPECT_EQ(r.Codigo, 2) << str::Split(r.Erro, '\n').front();
    EXPECT_EQ(r.Saida, "");
    EXPECT_NE(r.Erro.find("Uso: nfe endereco"), std::string::npos);
  }
}

TEST(CliEndereco, DetailsShowVersionSoapActionAndTableSource) {
  const TResultado r =
      Endereco({"BA", "55", "1", "NfeAutorizacao", "--versao", "4.10", "--detalhes"});
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Saida.find("Endereço: " + UrlCsv("BA,55,1,NFeAutorizacao4,") + "\n"),
            std::string::npos)
      << r.Saida;
  EXPECT_NE(r.Saida.find("Versão: 4.00\n"), std::string::npos) << r.Saida;
  EXPECT_NE(r.Saida.find("Ação SOAP: http"), std::string::npos) << r.Saida;
  EXPECT_NE(r.Saida.find("Tabela: embutida (FiscalNFeServicos)\n"), std::string::npos) << r.Saida;
}

TEST(CliEndereco, TableFileGivenOrBesideTheExecutableReplacesTheBuiltInOne) {
  TempDir dir;
  const std::string tabela = "[NFCe_AC_P]\nNFeAutorizacao_4.00=https://local/autorizacao\n";
  WriteFile(dir / "outra.ini", tabela);
  TResultado r =
      Endereco({"AC", "65", "1", "NfeAutorizacao", "--ini", (dir / "outra.ini").string()});
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida, "https://local/autorizacao\n");

  // A copy of the program with FiscalNFeServicos.ini beside it.
  const fs::path copia = dir / "bin" / "nfe";
  fs::create_directories(copia.parent_path());
  fs::copy_file(Nfe(), copia);
  r = Rodar(copia, {"endereco", "AC", "65", "1", "NfeAutorizacao"});
  EXPECT_EQ(r.Saida, UrlCsv("SVRS,65,1,NFeAutorizacao4,") + "\n") << "no file yet: built-in table";
  WriteFile(copia.parent_path() / "FiscalNFeServicos.ini", tabela);
  r = Rodar(copia, {"endereco", "AC", "65", "1", "NfeAutorizacao", "--detalhes"});
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Saida.find("Endereço: https://local/autorizacao\n"), std::string::npos) << r.Saida;
  EXPECT_NE(r.Saida.find("Tabela: " + (copia.parent_path() / "FiscalNFeServicos.ini").string()),
            std::string::npos)
      << r.Saida;
}

}  // namespace
