// Signatures made elsewhere (the shared signed samples: notes, events,
// voidings, by several other programs and certificates) verify; the same
// documents with one character changed inside the signed element, or with
// their certificate removed, do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SignTestNotas.h"
#include "TestSupport.h"
#include "nfe/security/DFeSSL.h"

namespace {

// Listed while the tests are being discovered: a missing folder (a clone
// without the shared data beside it) gives one case that fails saying so,
// instead of an exception that hides every other test of the program.
constexpr const char *kSemAmostras = "sem_amostras.xml";

std::vector<std::string> Amostras() {
  std::vector<std::string> r;
  std::error_code erro;
  if (!std::filesystem::is_directory(signtest::AmostrasAssinadas(), erro)) return {kSemAmostras};
  for (const auto &e : std::filesystem::directory_iterator(signtest::AmostrasAssinadas()))
    if (e.path().extension() == ".xml") r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// The signed element of each kind of document.
std::string InfElement(const std::string &xml) {
  for (const char *nome : {"infNFe", "infEvento", "infInut"})
    if (xml.find(std::string("<") + nome + " ") != std::string::npos) return nome;
  return "";
}

class AmostraAssinadaTest : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    if (GetParam() == kSemAmostras)
      GTEST_FAIL() << "Pasta das amostras não encontrada: " << signtest::AmostrasAssinadas()
                   << " (defina NFE_SHARED_DIR ao configurar o build)";
    FXml = testsupport::ReadFile(signtest::AmostrasAssinadas() / GetParam());
    FInf = InfElement(FXml);
    FSSL.SetSSLLib(libOpenSSL);
  }
  std::string FXml, FInf;
  TDFeSSL FSSL;
};

TEST_P(AmostraAssinadaTest, Verifica) {
  ASSERT_FALSE(FInf.empty());
  std::string erro;
  EXPECT_TRUE(FSSL.VerificarAssinatura(FXml, erro, FInf)) << erro;
}

TEST_P(AmostraAssinadaTest, UmCaractereTrocadoNoElementoAssinadoFalha) {
  // The first text digit after the signed element's start tag is changed.
  const auto inicio = FXml.find("<" + FInf + " ");
  ASSERT_NE(inicio, std::string::npos);
  auto p = FXml.find('>', inicio);
  while (p < FXml.size() &&
         !(FXml[p - 1] == '>' && std::isdigit(static_cast<unsigned char>(FXml[p]))))
    ++p;
  ASSERT_LT(p, FXml.find("</" + FInf + ">"));
  std::string alterado = FXml;
  alterado[p] = alterado[p] == '1' ? '2' : '1';
  std::string erro;
  EXPECT_FALSE(FSSL.VerificarAssinatura(alterado, erro, FInf));
  EXPECT_TRUE(erro.starts_with("Assinatura inválida: o DigestValue não confere")) << erro;
}

TEST_P(AmostraAssinadaTest, SemCertificadoFalha) {
  std::string sem = FXml;
  const auto a = sem.find("<X509Data>"), b = sem.find("</X509Data>");
  ASSERT_NE(a, std::string::npos);
  sem.erase(a, b + 11 - a);
  std::string erro;
  EXPECT_FALSE(FSSL.VerificarAssinatura(sem, erro, FInf));
  EXPECT_EQ(erro, "Erro ao ler <X509Data> da Assinatura");
}

INSTANTIATE_TEST_SUITE_P(Amostras, AmostraAssinadaTest, ::testing::ValuesIn(Amostras()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string nome = info.param.substr(0, info.param.size() - 4);
                           for (char &c : nome)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return nome;
                         });

}  // namespace
