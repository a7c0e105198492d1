// TFiscalNFe: what it owns, status and status-code sets, the error path, the
// DANFE link, the endpoint look-up with the schema step, and the schema file
// choice.
#include <gtest/gtest.h>

#include <functional>

#include "NotaArquivoTestUtil.h"
#include "nfe/model/FiscalException.h"

namespace {

using notaarquivo::MensagemDe;

// A NFC-e-type DANFE generator that counts ImprimirDANFE calls; every other print method does
// nothing.
class DANFETeste : public TFiscalDFeDANFeReport {
public:
  TpcnTipoImpressao TipoDANFE() const override { return tiNFCe; }
  void ImprimirDANFE(const TNFe *) override { ++Impressoes; }
  void ImprimirDANFECancelado(const TNFe *) override {}
  void ImprimirDANFEResumido(const TNFe *) override {}
  void ImprimirDANFEPDF(const TNFe *) override {}
  void ImprimirDANFEResumidoPDF(const TNFe *) override {}
  int Impressoes = 0;
};

using notaarquivo::PastaPL009;

TEST(ComponenteTest, PartesEValoresDoModelo) {
  TFiscalNFe nfe;
  EXPECT_EQ(nfe.Status(), stIdle);
  EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(nfe.SSL().NameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
  EXPECT_EQ(nfe.SeparadorVersao(), "_v");
  // The note list's owner is the component itself, seen through its IFiscalNFeOwner interface.
  EXPECT_EQ(&nfe.NotasFiscais().FiscalNFe(), static_cast<IFiscalNFeOwner *>(&nfe));

  auto &cfg = nfe.Configuracoes();
  cfg.Geral().SetModeloDF(moNFCe);
  cfg.Geral().SetFormaEmissao(teOffLine);
  cfg.WebServices().SetAmbiente(taHomologacao);
  // The model name follows the configured model: "NFe" by default and "NFCe" once the model is
  // moNFCe.
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  // A note starts from the configuration of the moment it is added.
  NotaFiscal &nota = nfe.NotasFiscais().Add();
  EXPECT_EQ(nota.NFe().Ide.modelo, 65);
  EXPECT_EQ(nota.NFe().Ide.tpEmis, teOffLine);
  EXPECT_EQ(nota.NFe().Ide.tpAmb, taHomologacao);
}

// Statuses 100, 110, 150 and 301–303 count as confirmed and processed. 101, 135, 151 and 155 count
// as cancelled. Codes such as 104 (batch processed) or 539 belong to none of the three sets.
TEST(ComponenteTest, CodigosDeStatus) {
  TFiscalNFe nfe;
  for (int c : {100, 110, 150, 301, 302, 303}) {
    EXPECT_TRUE(nfe.CstatConfirmada(c)) << c;
    EXPECT_TRUE(nfe.CstatProcessado(c)) << c;
    EXPECT_FALSE(nfe.CstatCancelada(c)) << c;
  }
  for (int c : {101, 135, 151, 155}) {
    EXPECT_TRUE(nfe.CstatCancelada(c)) << c;
    EXPECT_FALSE(nfe.CstatConfirmada(c)) << c;
  }
  for (int c : {0, 103, 104, 204, 539, 778}) {
    EXPECT_FALSE(nfe.CstatConfirmada(c) || nfe.CstatProcessado(c) || nfe.CstatCancelada(c)) << c;
  }

  struct Caso {
    TpcnVersaoDF Versao;
    TpcnModeloDF Modelo;
    int UF;
    bool Esperado;
  };
  // Which version, model and state use the authorization service. For example, NFC-e 3.10 does for
  // UF 51 but not for UF 13, while 4.00 does in every case listed. NF-e 2.00 and 3.00 do not.
  const Caso casos[] = {{ve310, moNFCe, 13, false}, {ve310, moNFCe, 51, true},
                        {ve400, moNFCe, 13, true},  {ve300, moNFe, 35, false},
                        {ve200, moNFe, 35, false},  {ve310, moNFe, 13, true},
                        {ve400, moNFe, 35, true}};
  for (const Caso &c : casos)
    EXPECT_EQ(nfe.EhAutorizacao(c.Versao, c.Modelo, c.UF), c.Esperado)
        << c.Versao << " " << c.Modelo << " " << c.UF;
}

TEST(ComponenteTest, StatusAvisaSoQuandoMuda) {
  TFiscalNFe nfe;
  int avisos = 0;
  nfe.SetOnStatusChange([&] { ++avisos; });
  // Setting stNFeRecepcao twice notifies once, and going back to stIdle notifies again: two
  // notices for three calls.
  nfe.SetStatus(stNFeRecepcao);
  nfe.SetStatus(stNFeRecepcao);
  nfe.SetStatus(stIdle);
  EXPECT_EQ(avisos, 2);
  EXPECT_EQ(nfe.Status(), stIdle);
}

TEST(ComponenteTest, CaminhoDeErro) {
  TFiscalNFe nfe;
  // No handler: always raised, cause on its own line.
  const std::runtime_error causa("Erro Interno: 0");
  // With a cause, the message gets the cause's text after a CRLF. Without one, the message stands
  // alone.
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { nfe.GerarException("Falha ao enviar", &causa); }),
            "Falha ao enviar\r\nErro Interno: 0");
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { nfe.GerarException("Só a mensagem"); }),
            "Só a mensagem");

  std::vector<std::string> log;
  // The log handler sees every error, prefixed "ERRO: " and with its cause. Setting tratado to
  // true stops the exception. "não tratar" is left false and is still thrown, while "pode tratar"
  // is marked handled, so nothing is thrown.
  nfe.SetOnGerarLog([&](const std::string &m, bool &tratado) {
    log.push_back(m);
    tratado = m.find("pode tratar") != std::string::npos;
  });
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { nfe.GerarException("não tratar", &causa); }),
            "não tratar\r\nErro Interno: 0");
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { nfe.GerarException("pode tratar"); }),
            "(nenhuma exceção)");
  const std::vector<std::string> esperado = {"ERRO: não tratar\r\nErro Interno: 0",
                                             "ERRO: pode tratar"};
  EXPECT_EQ(log, esperado);
}

TEST(ComponenteTest, AntesDeAssinarFicaNoComponenteDeSeguranca) {
  TFiscalNFe nfe;
  EXPECT_FALSE(nfe.OnAntesDeAssinar());
  // The hook set on the component is held by the SSL part, and Assinar returns the XML as the hook
  // left it.
  nfe.SetOnAntesDeAssinar([](std::string &xml, auto &&...) { xml = "<trocado/>"; });
  EXPECT_TRUE(nfe.SSL().AntesDeAssinar());
  EXPECT_EQ(nfe.SSL().Assinar("<NFe/>", "NFe", "infNFe"), "<trocado/>");
}

// The DANFE link is kept on both sides: setting it on one end updates the other, and either object
// going away clears the link on the other.
TEST(ComponenteTest, LigacaoComODANFE) {
  auto a = std::make_unique<TFiscalNFe>();
  TFiscalNFe b;
  DANFETeste danfe;
  a->SetDANFE(&danfe);
  EXPECT_EQ(a->DANFE(), &danfe);
  EXPECT_EQ(danfe.FiscalNFe(), a.get());
  // A note added now takes the generator's print type, and prints through it.
  a->Configuracoes().Geral().SetModeloDF(moNFCe);
  NotaFiscal &nota = a->NotasFiscais().Add();
  // Notes added after linking take their print type from the generator's TipoDANFE(), here tiNFCe.
  EXPECT_EQ(nota.NFe().Ide.tpImp, tiNFCe);
  nota.Imprimir();
  EXPECT_EQ(danfe.Impressoes, 1);

  // Linked to another component: the first one lets go.
  danfe.SetFiscalNFe(&b);
  EXPECT_EQ(a->DANFE(), nullptr);
  EXPECT_EQ(b.DANFE(), &danfe);
  EXPECT_EQ(danfe.FiscalNFe(), &b);
  // Linking back to a frees b, just as linking to b freed a.
  a->SetDANFE(&danfe);
  EXPECT_EQ(b.DANFE(), nullptr);

  // The component goes: the generator's link is cleared.
  a.reset();
  EXPECT_EQ(danfe.FiscalNFe(), nullptr);
  {
    DANFETeste temporario;
    b.SetDANFE(&temporario);
  }
  // The generator went: the component's link is cleared.
  EXPECT_EQ(b.DANFE(), nullptr);
  b.Configuracoes().Geral().SetModeloDF(moNFCe);
  // With no generator linked, printing an NFC-e fails with an error naming the DANFCe component.
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { b.NotasFiscais().Add().Imprimir(); }),
            "Componente DANFCe não associado.");
}

// Every test starts as an NFC-e in MT, in production, with the PL009 schemas. The services file
// points at a path that does not exist, yet the look-ups below still find addresses, checked
// against TabelaServicos().
class ServicosTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto &cfg = FNFe.Configuracoes();
    cfg.Geral().SetModeloDF(moNFCe);
    cfg.WebServices().SetUF("MT");
    cfg.WebServices().SetAmbiente(taProducao);
    cfg.Arquivos().SetPathSchemas(PastaPL009().string());
    cfg.Arquivos().SetIniServicos((FTmp / "nao_existe.ini").string());
  }
  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
};

TEST_F(ServicosTest, AutorizacaoNFCeMT) {
  double versao = 0;
  std::string url, servico, soap;
  FNFe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
  // The component's answer matches the table's NFCe/MT/Producao entry for NfeAutorizacao.
  EXPECT_DOUBLE_EQ(versao, 4.00);
  // The same address the table gives for the section of the state.
  double v = 4.00;
  std::string soap2, wsdl2;
  EXPECT_EQ(url, FNFe.TabelaServicos().LerServicoDeParams("NFCe", "MT", TAmbienteTabela::Producao,
                                                          "NfeAutorizacao", v, soap2, wsdl2));
  EXPECT_TRUE(url.starts_with("https://")) << url;
  EXPECT_EQ(FNFe.LerVersaoDeParams(LayNfeAutorizacao), "4.00");
}

TEST_F(ServicosTest, AutoridadeDaFormaDeEmissao) {
  auto &cfg = FNFe.Configuracoes();
  cfg.Geral().SetModeloDF(moNFe);
  struct Caso {
    TpcnTipoEmissao Forma;
    const char *Autoridade;
  };
  // The contingency forms SVC-AN and SVC-RS switch to their own authority's section. Normal and
  // offline emission stay with the state, MT.
  for (const Caso &c : {Caso{teSVCAN, "SVC-AN"}, Caso{teSVCRS, "SVC-RS"}, Caso{teNormal, "MT"},
                        Caso{teOffLine, "MT"}}) {
    cfg.Geral().SetFormaEmissao(c.Forma);
    double versao = 0;
    std::string url, servico, soap;
    FNFe.LerServicoDeParams(LayNfeStatusServico, versao, url, servico, soap);
    double v = 4.00;
    std::string s2, w2;
    EXPECT_EQ(url,
              FNFe.TabelaServicos().LerServicoDeParams(
                  "NFe", c.Autoridade, TAmbienteTabela::Producao, "NfeStatusServico", v, s2, w2))
        << c.Autoridade;
  }
}

TEST_F(ServicosTest, VersaoLimitadaPelosSchemasDaPasta) {
  // Only the 3.10 schema of the note: the 4.00 address is found, the
  // version reported is the schema's.
  testsupport::WriteFile(FTmp / "nfe_v3.10.xsd", "<x/>");
  FNFe.Configuracoes().Arquivos().SetPathSchemas(FTmp.path().string());
  double versao = 0;
  std::string url, servico, soap;
  FNFe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
  EXPECT_DOUBLE_EQ(versao, 3.10);
  EXPECT_FALSE(url.empty());

  // An empty schema folder stops the look-up.
  testsupport::TempDir vazia;
  FNFe.Configuracoes().Arquivos().SetPathSchemas(vazia.path().string());
  EXPECT_EQ(MensagemDe<EFiscalDFeException>(
                [&] { FNFe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.path().string() + "/");
}

TEST_F(ServicosTest, TabelaDadaEmParams) {
  // Sections in Params are named model_UF_environment ("P" for production). SoapAction names the
  // section that holds the SOAP actions. With SVC-RS the look-up wants NFCe_SVC-RS_P, which this
  // text lacks, so it fails.
  FNFe.Configuracoes().WebServices().SetParams(
      "[NFCe_MT_P]\nNFeAutorizacao_4.00=https://autorizacao.teste/ws\n"
      "SoapAction=SOAP\n[SOAP]\nNfeAutorizacao_4.00=acao\n");
  double versao = 0;
  std::string url, servico, soap;
  FNFe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
  EXPECT_EQ(url, "https://autorizacao.teste/ws");
  EXPECT_EQ(soap, "acao");
  FNFe.Configuracoes().Geral().SetFormaEmissao(teSVCRS);
  EXPECT_EQ(MensagemDe<EFiscalDFeException>(
                [&] { FNFe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap); }),
            "Sessão \"NFCe_SVC-RS_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
}

TEST_F(ServicosTest, ArquivoDeSchemaDoLayout) {
  const std::string pasta = PastaPL009().string() + "/";
  struct Caso {
    TLayOut Layout;
    double Versao;
    std::string Arquivo;
  };
  // Version 4.10 still maps to nfe_v4.00.xsd, while 3.00 gets an empty name. A layout whose schema
  // is absent from the folder also gets an empty name.
  const Caso casos[] = {
      {LayNfeAutorizacao, 4.00, pasta + "nfe_v4.00.xsd"},
      {LayNfeAutorizacao, 4.10, pasta + "nfe_v4.00.xsd"},
      {LayNfeAutorizacao, 3.00, ""},
      {LayNfeConsulta, 4.00, pasta + "consSitNFe_v4.00.xsd"},
      {LayNfeStatusServico, 4.00, pasta + "consStatServ_v4.00.xsd"},
      {LayNfeInutilizacao, 4.00, pasta + "inutNFe_v4.00.xsd"},
      {LayNFeEvento, 1.00, ""},  // no event schemas in this folder
      {LayDistDFeInt, 1.01, ""},
  };
  for (const Caso &c : casos)
    EXPECT_EQ(FNFe.GerarNomeArqSchema(c.Layout, c.Versao), c.Arquivo)
        << c.Layout << " " << c.Versao;

  // Another folder: listed again.
  testsupport::WriteFile(FTmp / "envEvento_v1.00.xsd", "<x/>");
  // Changing the schema folder makes the component read the new folder, which now lists the event
  // schema. ListaSchemas() reports that folder with a trailing "/".
  FNFe.Configuracoes().Arquivos().SetPathSchemas(FTmp.path().string());
  EXPECT_EQ(FNFe.GerarNomeArqSchema(LayNFeEvento, 1.00),
            FTmp.path().string() + "/envEvento_v1.00.xsd");
  EXPECT_EQ(FNFe.ListaSchemas().Pasta(), FTmp.path().string() + "/");
}

}  // namespace
