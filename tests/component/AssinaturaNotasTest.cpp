// The writer's notes signed by the component's security component with a
// certificate made for the test: verified by xmlsec1, valid for the official
// schema (libxml2 here, xmllint independently), tidy, and stable when the
// signed values are written back by the writer and the note signed again.
#include <gtest/gtest.h>

#include "NotaArquivoTestUtil.h"
#include "nfe/xml/NFeW.h"

namespace {

using notaarquivo::Conteudo;

const nfetest::TestCertificate &Certificado() {
  static const nfetest::TestCA ca;
  static const nfetest::TestCertificate cert =
      ca.Issue(nfetest::PedidoEmpresa("EMPRESA TESTE NFCE:12345678000195"));
  return cert;
}

std::string SchemaNFe() {
  return (notaarquivo::PastaPL009() / "nfe_v4.00.xsd").string();
}

std::vector<notasteste::TNotaTeste> Notas() {
  auto notas = notasteste::NotasDeConformidade();
  notas.push_back({"NFCe10Itens", notasteste::NFCe10Itens});
  return notas;
}

class NotaAssinadaTest : public ::testing::TestWithParam<notasteste::TNotaTeste> {
protected:
  void SetUp() override {
    ConfigurarComoComunicador(FNFe);
    FNFe.Configuracoes().Certificados().SetDadosPFX(Certificado().Pfx(nfetest::TestPassword()));
    FNFe.Configuracoes().Certificados().SetSenha(nfetest::TestPassword());
    FNota = GetParam().Criar();
  }

  std::string Gerar() {
    TNFeW w(FNota);
    w.IdCSRT = notasteste::IdCSRTTeste;
    w.CSRT = notasteste::CSRTTeste;
    w.GerarXml();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + w.Gerador.ArquivoFormatoXML;
  }

  int Xmlsec1(const std::string &xml) {
    const auto arq = FTmp / "nota.xml";
    testsupport::WriteFile(arq, xml);
    return notaarquivo::Xmlsec1(arq);
  }

  int Xmllint(const std::string &xml) {
    const auto arq = FTmp / "nota.xml";
    testsupport::WriteFile(arq, xml);
    return notaarquivo::Xmllint(arq);
  }

  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
  TNFe FNota;
};

TEST_P(NotaAssinadaTest, VerificaValidaEEstaArrumada) {
  const std::string assinado = FNFe.SSL().Assinar(Gerar(), "NFe", "infNFe");
  EXPECT_TRUE(assinado.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns="));
  EXPECT_EQ(assinado.find('\n'), std::string::npos);
  EXPECT_EQ(assinado.find('\r'), std::string::npos);
  EXPECT_EQ(Conteudo(assinado, "SignatureValue").find(' '), std::string::npos);
  EXPECT_EQ(Conteudo(assinado, "X509Certificate").find(' '), std::string::npos);
  const bool temSupl = assinado.find("<infNFeSupl>") != std::string::npos;
  EXPECT_NE(assinado.find(temSupl ? "</infNFeSupl><Signature " : "</infNFe><Signature "),
            std::string::npos);

  EXPECT_EQ(Xmlsec1(assinado), 0);
  EXPECT_EQ(Xmllint(assinado), 0);
  std::string erro;
  EXPECT_TRUE(FNFe.SSL().Validar(assinado, SchemaNFe(), erro)) << erro;
  EXPECT_TRUE(FNFe.SSL().VerificarAssinatura(assinado, erro, "infNFe")) << erro;
}

TEST_P(NotaAssinadaTest, ValoresDevolvidosAoModeloGeramOMesmoTexto) {
  // The values go back into the model; the writer writes the stored
  // signature; the text is the signed one, and signing it again in place
  // changes nothing.
  const std::string assinado = FNFe.SSL().Assinar(Gerar(), "NFe", "infNFe");
  FNota.signature.DigestValue = Conteudo(assinado, "DigestValue");
  FNota.signature.SignatureValue = Conteudo(assinado, "SignatureValue");
  FNota.signature.X509Certificate = Conteudo(assinado, "X509Certificate");
  const std::string regerado = Gerar();
  EXPECT_EQ(regerado, assinado);
  std::string erro;
  EXPECT_TRUE(FNFe.SSL().VerificarAssinatura(regerado, erro, "infNFe")) << erro;
  EXPECT_EQ(Xmlsec1(regerado), 0);

  const std::string reassinado = FNFe.SSL().Assinar(regerado, "NFe", "infNFe");
  EXPECT_EQ(Conteudo(reassinado, "SignatureValue"), FNota.signature.SignatureValue);
  EXPECT_EQ(Xmlsec1(reassinado), 0);
  EXPECT_EQ(Xmllint(reassinado), 0);
}

INSTANTIATE_TEST_SUITE_P(Notas, NotaAssinadaTest, ::testing::ValuesIn(Notas()),
                         [](const auto &info) { return info.param.Nome; });

}  // namespace
