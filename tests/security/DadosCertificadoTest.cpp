#include <gtest/gtest.h>

#include "nfe/security/DadosCertificado.h"

namespace {

struct CasoSubject {
  const char *Nome;
  const char *Subject;
  const char *RazaoSocial;
  const char *CNPJ;
};

class SubjectTest : public ::testing::TestWithParam<CasoSubject> {};

TEST_P(SubjectTest, DerivaRazaoSocialECNPJ) {
  const CasoSubject &c = GetParam();
  TDadosCertificado d;
  d.SetSubjectName(c.Subject);
  EXPECT_EQ(d.SubjectName(), c.Subject);
  EXPECT_EQ(d.RazaoSocial(), c.RazaoSocial);
  EXPECT_EQ(d.CNPJ(), c.CNPJ);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SubjectTest,
    ::testing::Values(
        // Company name, colon, valid CNPJ, then more attributes.
        CasoSubject{"ComCNPJValido",
                    "CN=EMPRESA X:12345678000195, OU=Certificado PJ A1, O=ICP-Brasil, C=BR",
                    "EMPRESA X", "12345678000195"},
        // Check digits wrong: the name stays, the number does not.
        CasoSubject{"DigitosErrados", "CN=EMPRESA X:12345678000100, OU=A1, O=ICP-Brasil",
                    "EMPRESA X", ""},
        // A person's certificate: the CPF passes the fallback check.
        CasoSubject{"PessoaComCPF",
                    "CN=JOAO DA SILVA:11144477735, OU=Certificado PF A1, O=ICP-Brasil",
                    "JOAO DA SILVA", "11144477735"},
        // No colon: the name runs to the first comma, no CNPJ.
        CasoSubject{"SemDoisPontos", "CN=EMPRESA SEM CNPJ, OU=A1, O=ICP-Brasil", "EMPRESA SEM CNPJ",
                    ""},
        CasoSubject{"SoNomeComum", "CN=EMPRESA Y", "EMPRESA Y", ""},
        // A comma inside the name before the colon belongs to the name.
        CasoSubject{"VirgulaNoNome", "CN=ACME, COMERCIO LTDA:11222333000181, O=ICP-Brasil",
                    "ACME, COMERCIO LTDA", "11222333000181"},
        CasoSubject{"SemCN", "OU=Sem nome comum, O=ICP-Brasil", "", ""},
        CasoSubject{"Vazio", "", "", ""}),
    [](const auto &info) { return std::string(info.param.Nome); });

TEST(DadosCertificadoTest, CertificadoraVemDoNomeComumDoEmissor) {
  const std::pair<const char *, const char *> casos[] = {
      {"CN=AC VALID RFB v5, OU=AC VALID v5, O=ICP-Brasil, C=BR", "AC VALID"},
      {"CN=AC SOLUTI Multipla v5, OU=Autoridade Certificadora da Receita Federal do Brasil - RFB, "
       "O=ICP-Brasil",
       "AC SOLUTI Multipla v5"},
      {"CN=AC TESTE", "AC TESTE"},
      {"O=Sem CN", ""},
  };
  for (const auto &[issuer, esperado] : casos) {
    TDadosCertificado d;
    d.SetIssuerName(issuer);
    EXPECT_EQ(d.Certificadora(), esperado) << issuer;
  }
}

TEST(DadosCertificadoTest, ClearEsvaziaTudo) {
  TDadosCertificado d;
  d.SetNumeroSerie("3A1B");
  d.SetSubjectName("CN=EMPRESA X:12345678000195");
  d.SetDataVenc(45000);
  d.SetTipo(tpcA1);
  d.Clear();
  EXPECT_TRUE(d.NumeroSerie().empty());
  EXPECT_TRUE(d.CNPJ().empty());
  EXPECT_EQ(d.DataVenc(), 0);
  EXPECT_EQ(d.Tipo(), tpcDesconhecido);
}

TEST(DadosCertificadoTest, NumeroSerieDigitadoENormalizado) {
  EXPECT_EQ(NormalizarNumeroSerie("3a 1b"), "3A1B");
  EXPECT_EQ(NormalizarNumeroSerie("  00 8a 1b\t2c "), "008A1B2C");
  EXPECT_EQ(NormalizarNumeroSerie(""), "");
}

TEST(DadosCertificadoTest, ListaEDonaDosItens) {
  TListaCertificados lista;
  lista.New().SetNumeroSerie("01");
  TDadosCertificado d;
  d.SetNumeroSerie("02");
  lista.Add(d);
  ASSERT_EQ(lista.Count(), 2u);
  EXPECT_EQ(lista[0].NumeroSerie(), "01");
  EXPECT_EQ(lista[1].NumeroSerie(), "02");
  EXPECT_THROW(lista[2], std::out_of_range);
  lista.Clear();
  EXPECT_EQ(lista.Count(), 0u);
}

}  // namespace
