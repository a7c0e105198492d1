// The DANFE generators' common base: PDF folder and name rules, decimal
// places and number formats, the print operations a class does not provide,
// and the link with the component from the generator's side.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "nfe/component/DANFeReport.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/services/TabelaServicos.h"

namespace {

using testsupport::MensagemDe;

// Adds a year level to the PDF folder, as a subclass may.
class RelatorioComSubpasta : public TFiscalNFeDANFEClass {
protected:
  // The base class calls this hook only when UsaSeparadorPathPDF is true, as the end of
  // PastaENomeDoPDF shows. Here it adds a year level.
  std::string PathPDFComSubpastas(const std::string &pasta) const override {
    return pasta + "2026";
  }
};

// Checks a fresh generator with no component linked. PathPDF defaults to a "pdf" folder next to
// the executable.
TEST(DANFeReportTest, ValoresIniciais) {
  TFiscalNFeDANFEClass r;
  EXPECT_EQ(r.PathPDF(), PastaDoExecutavel().string() + "/pdf/");
  EXPECT_EQ(r.NomeDocumento(), "");
  EXPECT_EQ(r.ArquivoPDF(), "");
  EXPECT_FALSE(r.UsaSeparadorPathPDF());
  EXPECT_EQ(r.Logo(), "");
  EXPECT_EQ(r.Sistema(), TFiscalDFeReport::SistemaPadrao);
  EXPECT_EQ(r.Margens().Superior, 8);
  EXPECT_EQ(r.Margens().Inferior, 8);
  EXPECT_EQ(r.Margens().Esquerda, 6);
  EXPECT_EQ(r.Margens().Direita, 5.1);
  EXPECT_EQ(r.CasasDecimais().Formato(), tdetInteger);
  EXPECT_EQ(r.CasasDecimais().qCom(), 2);
  EXPECT_EQ(r.CasasDecimais().vUnCom(), 2);
  EXPECT_EQ(r.CasasDecimais().MaskqCom(), ",0.00");
  EXPECT_EQ(r.CasasDecimais().MaskvUnCom(), ",0.00");
  const TExpandeLogoMarcaConfig &logo = r.ExpandeLogoMarcaConfig();
  EXPECT_EQ(logo.Altura + logo.Esquerda + logo.Topo + logo.Largura, 0);
  EXPECT_FALSE(logo.Dimensionar);
  EXPECT_TRUE(logo.Esticar);
  EXPECT_EQ(r.FiscalNFe(), nullptr);
  EXPECT_EQ(r.TipoDANFE(), tiRetrato);
  EXPECT_EQ(r.EspessuraBorda(), 1);
  EXPECT_TRUE(r.IncorporarFontesPdf() && r.IncorporarBackgroundPdf() && r.OtimizaImpressaoPdf());
  EXPECT_FALSE(r.ThreadSafe());
  EXPECT_EQ(r.NumCopias(), 1);
  EXPECT_FALSE(r.MostraSetup());
  EXPECT_TRUE(r.MostraPreview() && r.MostraStatus());
  EXPECT_EQ(r.Impressora(), "");
  EXPECT_TRUE(r.ImprimeItens() && r.ImprimeDescAcrescItem() && r.ImprimeTributos());
  EXPECT_FALSE(r.ExibeTotalTributosItem());
  EXPECT_TRUE(r.ViaConsumidor());
}

// Each case writes PathPDF (P) or NomeDocumento (N) in order, then reads both.
TEST(DANFeReportTest, PastaENomeDoPDF) {
  // Qual selects the setter: 'P' calls SetPathPDF and any other letter calls SetNomeDocumento.
  struct Escrita {
    char Qual;
    std::string Valor;
  };
  // An empty Pasta means the default "<executable>/pdf/" is expected.
  struct Caso {
    std::vector<Escrita> Escritas;
    std::string Pasta, Nome;
  };
  const Caso casos[] = {
      {{{'P', "/srv/pdv/pdf"}}, "/srv/pdv/pdf/", ""},
      {{{'P', "  /srv/pdv/pdf/  "}}, "/srv/pdv/pdf/", ""},
      // A last part with an extension is the document name.
      {{{'P', "/srv/pdv/pdf/cupom.pdf"}}, "/srv/pdv/pdf/", "cupom.pdf"},
      {{{'P', "/srv/pdv/pdf/cupom.txt"}}, "/srv/pdv/pdf/", "cupom.txt"},
      // An empty folder keeps the one stored (not the executable's).
      {{{'P', "/srv/pdv/pdf"}, {'P', ""}}, "/srv/pdv/pdf/", ""},
      {{{'P', "/srv/pdv/pdf"}, {'P', "   "}}, "/srv/pdv/pdf/", ""},
      // From then on every PDF gets that one name; a new folder keeps it.
      {{{'P', "/a/cupom.pdf"}, {'P', "/b"}}, "/b/", "cupom.pdf"},
      {{{'N', "cupom"}}, "", "cupom.pdf"},
      {{{'N', "  cupom.PDF "}}, "", "cupom.PDF"},
      {{{'N', "/srv/outra/cupom"}}, "/srv/outra/", "cupom.pdf"},
      {{{'N', "cupom"}, {'N', ""}}, "", "cupom.pdf"},
      {{{'N', "/srv/outra/"}}, "/srv/outra/", ""},
  };
  // Each case gets a fresh generator, so a name stored by one case cannot leak into the next.
  // descricao lists the writes for the failure message.
  for (const Caso &c : casos) {
    TFiscalNFeDANFEClass r;
    std::string descricao;
    for (const Escrita &e : c.Escritas) {
      descricao += std::string(1, e.Qual) + "=\"" + e.Valor + "\" ";
      if (e.Qual == 'P')
        r.SetPathPDF(e.Valor);
      else
        r.SetNomeDocumento(e.Valor);
    }
    const std::string pasta = c.Pasta.empty() ? PastaDoExecutavel().string() + "/pdf/" : c.Pasta;
    EXPECT_EQ(r.PathPDF(), pasta) << descricao;
    EXPECT_EQ(r.NomeDocumento(), c.Nome) << descricao;
  }

  // The trailing slash is added after the hook's part too: "/srv/pdv/pdf/" plus "2026" gives
  // "/srv/pdv/pdf/2026/".
  RelatorioComSubpasta r;
  r.SetPathPDF("/srv/pdv/pdf");
  EXPECT_EQ(r.PathPDF(), "/srv/pdv/pdf/");
  r.SetUsaSeparadorPathPDF(true);
  EXPECT_EQ(r.PathPDF(), "/srv/pdv/pdf/2026/");
}

// qCom is clamped to 0..4 and vUnCom to 0..10. For example, 7 becomes 4, -1 becomes 0 and 11
// becomes 10.
TEST(DANFeReportTest, CasasDecimaisFicamNosLimites) {
  TCasasDecimais c;
  const std::pair<int, int> qCom[] = {{7, 4}, {4, 4}, {3, 3}, {0, 0}, {-1, 0}};
  for (auto [valor, esperado] : qCom) {
    c.SetqCom(valor);
    EXPECT_EQ(c.qCom(), esperado) << valor;
  }
  const std::pair<int, int> vUnCom[] = {{-1, 0}, {0, 0}, {10, 10}, {11, 10}, {5, 5}};
  for (auto [valor, esperado] : vUnCom) {
    c.SetvUnCom(valor);
    EXPECT_EQ(c.vUnCom(), esperado) << valor;
  }
}

// In a mask, "," turns on grouping with "." and the mask's "." prints as ",". "#" drops trailing
// zero digits, and other text, quoted or not, is copied. 2.675 gives "2,68" because the decimal is
// rounded as written, -0.001 rounds to an unsigned "0,00", and 999.995 carries into the thousands.
TEST(DANFeReportTest, FormatosDeNumero) {
  struct Caso {
    const char *Mascara;
    double Valor;
    const char *Esperado;
  };
  const Caso casos[] = {
      {",0.00", 1234.5, "1.234,50"},
      {",0.00", 2.675, "2,68"},  // as written, not as its binary neighbour
      {",0.00", 0.005, "0,01"},
      {",0.00", -1234567.891, "-1.234.567,89"},
      {",0.00", -0.001, "0,00"},
      {",0.00", 999.995, "1.000,00"},
      {"0.00", 1234.5, "1234,50"},
      {",0.000", 0, "0,000"},
      {",0", 1234.5, "1.235"},
      {"0.##", 1.5, "1,5"},
      {"0.##", 2, "2"},
      {"#.##", 0.25, ",25"},
      {",0.0000000000", 0.1234567891, "0,1234567891"},
      {"R$ ,0.00", 10, "R$ 10,00"},
      {"0.00 'kg'", 1.25, "1,25 kg"},
  };
  for (const Caso &c : casos)
    EXPECT_EQ(FormatarComMascara(c.Mascara, c.Valor), c.Esperado) << c.Mascara << " " << c.Valor;
  // Raw Currency values carry four decimals, as -12345 giving "-1,2345" shows. Halves round away
  // from zero: -50 gives "-0,01", while -49 gives "0,00".
  EXPECT_EQ(FormatarComMascara(",0.00", Currency::FromRaw(12345675)), "1.234,57");
  EXPECT_EQ(FormatarComMascara(",0.00", Currency::FromRaw(-49)), "0,00");
  EXPECT_EQ(FormatarComMascara(",0.00", Currency::FromRaw(-50)), "-0,01");
  EXPECT_EQ(FormatarComMascara(",0.0000", Currency::FromRaw(-12345)), "-1,2345");

  TFiscalNFeDANFEClass r;
  // With false, whole quantities lose their decimals and their grouping: 3 gives "3" and 1000
  // gives "1000". 1.5 still prints with qCom's two places.
  EXPECT_EQ(r.FormatarQuantidade(3, false), "3");
  EXPECT_EQ(r.FormatarQuantidade(1000, false), "1000");
  EXPECT_EQ(r.FormatarQuantidade(3), "3,00");
  EXPECT_EQ(r.FormatarQuantidade(1.5, false), "1,50");
  EXPECT_EQ(r.FormatarValorUnitario(1234.5), "1.234,50");
  r.CasasDecimais().SetqCom(3);
  r.CasasDecimais().SetvUnCom(0);
  // Setting qCom to 3 gives 0.3456 as "0,346". Setting vUnCom to 0 rounds 1234.5 to "1.235",
  // keeping the grouping.
  EXPECT_EQ(r.FormatarQuantidade(0.3456), "0,346");
  EXPECT_EQ(r.FormatarValorUnitario(1234.5), "1.235");
  r.CasasDecimais().SetqCom(0);
  EXPECT_EQ(r.FormatarQuantidade(1234.4), "1.234");
  // tdetMascara makes the masks replace the place counts. "0.###" gives 0.35 as "0,35" and 2 as
  // "2".
  r.CasasDecimais().SetFormato(tdetMascara);
  r.CasasDecimais().SetMaskqCom("0.###");
  r.CasasDecimais().SetMaskvUnCom(",0.0000");
  EXPECT_EQ(r.FormatarQuantidade(0.35), "0,35");
  EXPECT_EQ(r.FormatarQuantidade(2, false), "2");
  EXPECT_EQ(r.FormatarValorUnitario(1234.5), "1.234,5000");
}

// Records Cancelada() on each ImprimirDANFE call, and throws when Falhar is set, so the test can
// see whether the flag is cleared after a failure.
class RelatorioQueImprime : public TFiscalNFeDANFEClass {
public:
  std::string ClassName() const override { return "RelatorioQueImprime"; }
  void ImprimirDANFE(const TNFe *) override {
    CanceladaDurante.push_back(Cancelada());
    if (Falhar) throw EFiscalNFeException("sem papel");
  }
  std::vector<bool> CanceladaDurante;
  bool Falhar = false;
};

// Each print operation that is not overridden throws "<name> não implementado em: <ClassName()>".
// ImprimirDANFECancelado reports "ImprimirDANFE" because it goes through ImprimirDANFE.
TEST(DANFeReportTest, OperacoesQueAClasseNaoFaz) {
  TFiscalNFeDANFEClass r;
  const std::pair<const char *, std::function<void()>> operacoes[] = {
      {"ImprimirDANFE", [&] { r.ImprimirDANFE(nullptr); }},
      {"ImprimirDANFEResumido", [&] { r.ImprimirDANFEResumido(nullptr); }},
      {"ImprimirDANFEPDF", [&] { r.ImprimirDANFEPDF(nullptr); }},
      {"ImprimirDANFEResumidoPDF", [&] { r.ImprimirDANFEResumidoPDF(nullptr); }},
      {"ImprimirEVENTO", [&] { r.ImprimirEVENTO(nullptr); }},
      {"ImprimirEVENTOPDF", [&] { r.ImprimirEVENTOPDF(nullptr); }},
      {"ImprimirINUTILIZACAO", [&] { r.ImprimirINUTILIZACAO(nullptr); }},
      {"ImprimirINUTILIZACAOPDF", [&] { r.ImprimirINUTILIZACAOPDF(nullptr); }},
      {"ImprimirDANFE", [&] { r.ImprimirDANFECancelado(nullptr); }},
  };
  for (const auto &[nome, operacao] : operacoes)
    EXPECT_EQ(MensagemDe<EFiscalNFeException>(operacao),
              std::string(nome) + " não implementado em: TFiscalNFeDANFEClass");
  EXPECT_FALSE(r.Cancelada());

  // A cancelled note prints with the flag set; it is cleared afterwards,
  // also when printing fails.
  RelatorioQueImprime p;
  p.ImprimirDANFECancelado(nullptr);
  p.Falhar = true;
  EXPECT_EQ(MensagemDe<EFiscalNFeException>([&] { p.ImprimirDANFECancelado(nullptr); }),
            "sem papel");
  // Both calls saw the flag set, the failing one included, and the flag is false again after the
  // throw.
  EXPECT_EQ(p.CanceladaDurante, (std::vector<bool>{true, true}));
  EXPECT_FALSE(p.Cancelada());
  // The message takes the class name from the subclass's ClassName override.
  EXPECT_EQ(MensagemDe<EFiscalNFeException>([&] { p.ImprimirEVENTOPDF(nullptr); }),
            "ImprimirEVENTOPDF não implementado em: RelatorioQueImprime");
}

// A fiscal component that is not an NF-e component.
class OutroDFe : public TFiscalDFe {
public:
  // Builds a plain TConfiguracoes, so this component is not a TFiscalNFe and the generator must
  // refuse it.
  OutroDFe() : TFiscalDFe([](TFiscalDFe &o) { return std::make_unique<TConfiguracoes>(&o); }) {}
};

TEST(DANFeReportTest, VinculoPeloLadoDoGerador) {
  TFiscalNFe nfe;
  TFiscalNFeDANFEClass r;
  // The static_cast selects the TFiscalDFe* overload. Linking from the generator side also makes
  // nfe.DANFE() return this generator.
  r.SetFiscalNFe(static_cast<TFiscalDFe *>(&nfe));
  EXPECT_EQ(r.FiscalNFe(), &nfe);
  EXPECT_EQ(nfe.DANFE(), &r);

  OutroDFe outro;
  EXPECT_EQ(MensagemDe<EFiscalNFeException>([&] { r.SetFiscalNFe(&outro); }),
            "FiscalDANFE.NFE deve ser do tipo TFiscalNFe");
  // A refused link keeps the previous one.
  EXPECT_EQ(r.FiscalNFe(), &nfe);

  // A null link clears both sides.
  r.SetFiscalNFe(static_cast<TFiscalDFe *>(nullptr));
  EXPECT_EQ(r.FiscalNFe(), nullptr);
  EXPECT_EQ(nfe.DANFE(), nullptr);

  // The list's new notes take the linked generator's type.
  r.SetTipoDANFE(tiNFCe);
  r.SetFiscalNFe(&nfe);
  EXPECT_EQ(nfe.NotasFiscais().Add().NFe().Ide.tpImp, tiNFCe);
}

}  // namespace
