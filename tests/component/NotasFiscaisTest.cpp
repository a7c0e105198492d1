/*
 * Tests for TNotasFiscais, a list of NotaFiscal items built over an IFiscalNFeOwner. A new note
 * takes its starting fields from the owner at the moment Add or Insert creates it. Bad indexes
 * throw EListError. Status queries read procNFe.cStat, and printing goes through the owner's DANFE
 * generator, throwing EFiscalNFeException when none is linked. Two test doubles drive this:
 * DANFEGravador records each print request, and Componente exposes public fields that tests change
 * between calls to see what each new note picks up.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/Produto.h"

namespace {

// A DANFE generator that records what it was asked to print.
class DANFEGravador : public IFiscalDANFE {
public:
  // TipoDANFE reports this value, and creating a note copies it into Ide.tpImp, as
  // ConfigurationIsReadWhenTheNoteIsCreated checks.
  TpcnTipoImpressao Tipo = tiNFCe;
  // Holds each print call in order, with the method name and the note pointer it received; the
  // list-level calls arrive with nullptr in PrintingNeedsALinkedDANFE.
  std::vector<std::pair<std::string, const TNFe *>> Chamadas;

  TpcnTipoImpressao TipoDANFE() const override { return Tipo; }
  void ImprimirDANFE(const TNFe *n) override { Chamadas.emplace_back("ImprimirDANFE", n); }
  void ImprimirDANFECancelado(const TNFe *n) override {
    Chamadas.emplace_back("ImprimirDANFECancelado", n);
  }
  void ImprimirDANFEResumido(const TNFe *n) override {
    Chamadas.emplace_back("ImprimirDANFEResumido", n);
  }
  void ImprimirDANFEPDF(const TNFe *n) override { Chamadas.emplace_back("ImprimirDANFEPDF", n); }
  void ImprimirDANFEResumidoPDF(const TNFe *n) override {
    Chamadas.emplace_back("ImprimirDANFEResumidoPDF", n);
  }
};

// The configuration the communicator gives its component.
class Componente : public IFiscalNFeOwner {
public:
  // The overrides below return these fields on every call, so a test can change them after the
  // list exists and only notes added afterwards see the new values.
  TpcnModeloDF Modelo = moNFCe;
  TpcnVersaoDF Versao = ve400;
  TpcnTipoAmbiente Amb = taHomologacao;
  TpcnTipoEmissao Forma = teOffLine;
  // Null means no generator is linked: printing then throws, and new notes keep the model's
  // starting tpImp.
  IFiscalDANFE *Danfe = nullptr;

  TpcnModeloDF ModeloDF() const override { return Modelo; }
  TpcnVersaoDF VersaoDF() const override { return Versao; }
  TpcnTipoAmbiente Ambiente() const override { return Amb; }
  TpcnTipoEmissao FormaEmissao() const override { return Forma; }
  int UFCodigo() const override { return 35; }
  IFiscalDANFE *DANFE() const override { return Danfe; }
};

// Runs f and returns the message of the EFiscalNFeException it throws, using the shared helper, so
// tests can compare error text directly.
template <typename F>
std::string MensagemDe(F &&f) {
  return testsupport::MensagemDe<EFiscalNFeException>(std::forward<F>(f));
}

}  // namespace

TEST(NotasFiscais, OwnerIsRequired) {
  // A null owner is rejected by the constructor itself, before any note exists.
  EXPECT_EQ(MensagemDe([] { TNotasFiscais lista(nullptr); }), "AOwner deve ser do tipo TFiscalNFe");
  Componente c;
  TNotasFiscais lista(&c);
  // FiscalNFe hands back the very owner object passed in, compared by address.
  EXPECT_EQ(&lista.FiscalNFe(), &c);
  EXPECT_EQ(lista.GetNamePath(), "NotaFiscal");
  EXPECT_EQ(lista.Count(), 0);
}

TEST(NotasFiscais, NewNoteStartsFromTheConfiguration) {
  Componente c;  // NFC-e, 4.00, homologation, offline
  TNotasFiscais lista(&c);
  // moNFCe becomes modelo 65, and ve400 becomes version 4.0 with the attribute text versao="4.00".
  const TNFe &n = lista.Add().NFe();
  EXPECT_EQ(n.Ide.modelo, 65);
  EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 4.0);
  EXPECT_EQ(n.infNFe.VersaoStr(), "versao=\"4.00\"");
  EXPECT_EQ(n.Ide.tpNF, tnSaida);
  EXPECT_EQ(n.Ide.indPag, ipVista);
  // The product and its version, within the 20 characters the layout allows.
  EXPECT_EQ(n.Ide.verProc, std::string("Comunicador ") + VersaoProduto());
  EXPECT_TRUE(std::regex_match(n.Ide.verProc, std::regex("Comunicador [0-9]+\\.[0-9]+\\.[0-9]+")))
      << n.Ide.verProc;
  EXPECT_LE(n.Ide.verProc.size(), 20u);
  EXPECT_EQ(n.Ide.tpAmb, taHomologacao);
  EXPECT_EQ(n.Ide.tpEmis, teOffLine);
  EXPECT_EQ(n.Ide.tpImp, tiSemGeracao);  // no DANFE generator: model's starting value
  // The emitter address defaults to "SEM NUMERO" with country 1058/BRASIL, while the recipient
  // gets the country but an empty number.
  EXPECT_EQ(n.Emit.EnderEmit.nro, "SEM NUMERO");
  EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
  EXPECT_EQ(n.Dest.EnderDest.nro, "");
  EXPECT_EQ(n.Det.Count(), 0);

  const NotaFiscal &nota = lista.Items(0);
  // A fresh note has no XML, no file name and no alert or error texts yet.
  EXPECT_EQ(nota.XML(), "");
  EXPECT_EQ(nota.XMLOriginal(), "");
  EXPECT_EQ(nota.Alertas(), "");
  EXPECT_EQ(nota.ErroValidacao(), "");
  EXPECT_EQ(nota.ErroValidacaoCompleto(), "");
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "");
  EXPECT_EQ(nota.NomeArq(), "");
}

TEST(NotasFiscais, ConfigurationIsReadWhenTheNoteIsCreated) {
  Componente c;
  DANFEGravador danfe;
  TNotasFiscais lista(&c);
  // This note is created before the configuration changes, and its fields must keep their first
  // values, showing they are copied at creation.
  NotaFiscal &antes = lista.Add();

  c.Modelo = moNFe;
  c.Versao = ve310;
  c.Amb = taProducao;
  c.Forma = teNormal;
  c.Danfe = &danfe;
  danfe.Tipo = tiRetrato;
  // This note sees every changed field, including the tpImp of the generator linked just before.
  NotaFiscal &depois = lista.Add();

  EXPECT_EQ(antes.NFe().Ide.modelo, 65);
  EXPECT_EQ(antes.NFe().Ide.tpAmb, taHomologacao);
  EXPECT_EQ(antes.NFe().Ide.tpImp, tiSemGeracao);
  EXPECT_EQ(depois.NFe().Ide.modelo, 55);
  EXPECT_DOUBLE_EQ(depois.NFe().infNFe.Versao(), 3.1);
  EXPECT_EQ(depois.NFe().Ide.tpAmb, taProducao);
  EXPECT_EQ(depois.NFe().Ide.tpEmis, teNormal);
  EXPECT_EQ(depois.NFe().Ide.tpImp, tiRetrato);

  // Changing the generator's type again affects only the next note added.
  danfe.Tipo = tiNFCe;
  EXPECT_EQ(lista.Add().NFe().Ide.tpImp, tiNFCe);
}

TEST(NotasFiscais, AddInsertItemsDeleteAndClear) {
  Componente c;
  TNotasFiscais lista(&c);
  lista.Add().NFe().Ide.nNF = 1;
  lista.Add().NFe().Ide.nNF = 3;
  // Insert(1) puts the note between the two added ones, and the later Insert(0) shifts all of them
  // down, giving nNF 0 to 3 in index order.
  NotaFiscal &inserida = lista.Insert(1);
  inserida.NFe().Ide.nNF = 2;
  EXPECT_EQ(inserida.NFe().Ide.verProc, VerProcProduto());  // inserted notes are created alike
  lista.Insert(0).NFe().Ide.nNF = 0;
  ASSERT_EQ(lista.Count(), 4);
  for (int i = 0; i < lista.Count(); ++i) EXPECT_EQ(lista[i].NFe().Ide.nNF, i);
  // The reference Insert returned still names the stored note after the later Insert(0) moved it
  // to index 2.
  EXPECT_EQ(&lista.GetItem(2), &inserida);

  lista.Delete(0);
  EXPECT_EQ(lista.Items(0).NFe().Ide.nNF, 1);
  // After Delete(0) three notes remain, so index 3 and -1 are out of range, as are Insert(5) and
  // Delete(3).
  EXPECT_THROW(lista.Items(3), EListError);
  EXPECT_THROW(lista.Items(-1), EListError);
  EXPECT_THROW(lista.Insert(5), EListError);
  EXPECT_THROW(lista.Delete(3), EListError);
  lista.Clear();
  EXPECT_EQ(lista.Count(), 0);
  // EListError is caught as std::exception, and its message carries the bad index, here 0 on an
  // empty list.
  try {
    lista.Items(0);
    FAIL();
  } catch (const std::exception &e) {  // an ordinary error the cycle can report
    EXPECT_STREQ(e.what(), "Índice de lista fora dos limites (0)");
  }
}

TEST(NotasFiscais, ProtocolStateQueries) {
  Componente c;
  TNotasFiscais lista(&c);
  NotaFiscal &nota = lista.Add();
  struct Caso {
    int cStat;
    bool confirmada;
    bool cancelada;
  };
  // Each row gives a cStat and the expected Confirmada and Cancelada results; Processada is
  // expected to equal Confirmada for every listed code.
  const Caso casos[] = {{100, true, false},  {110, true, false}, {150, true, false},
                        {301, true, false},  {302, true, false}, {303, true, false},
                        {101, false, true},  {135, false, true}, {151, false, true},
                        {155, false, true},  {0, false, false},  {204, false, false},
                        {539, false, false}, {104, false, false}};
  for (const auto &caso : casos) {
    // The queries read procNFe.cStat on each call, so rewriting it on the same note is enough to
    // switch cases.
    nota.NFe().procNFe.cStat = caso.cStat;
    EXPECT_EQ(nota.Confirmada(), caso.confirmada) << caso.cStat;
    EXPECT_EQ(nota.Processada(), caso.confirmada) << caso.cStat;
    EXPECT_EQ(nota.Cancelada(), caso.cancelada) << caso.cStat;
    EXPECT_EQ(nota.cStat(), caso.cStat);
  }
  nota.NFe().procNFe.xMotivo = "Autorizado o uso da NF-e";
  EXPECT_EQ(nota.Msg(), "Autorizado o uso da NF-e");
}

TEST(NotasFiscais, NumIDIsTheDigitsOfTheId) {
  Componente c;
  TNotasFiscais lista(&c);
  NotaFiscal &nota = lista.Add();
  // An empty infNFe.ID gives an empty NumID.
  EXPECT_EQ(nota.NumID(), "");
  const std::string chave = "51211012345678000199650010000000011000000019";
  ASSERT_EQ(chave.size(), 44u);
  // The "NFe" prefix is dropped, leaving exactly the 44 digits.
  nota.NFe().infNFe.ID = "NFe" + chave;
  EXPECT_EQ(nota.NumID(), chave);
  nota.SetNomeArq("/tmp/x/" + chave + "-nfe.xml");
  EXPECT_EQ(nota.NomeArq(), "/tmp/x/" + chave + "-nfe.xml");
}

TEST(NotasFiscais, PrintingNeedsALinkedDANFE) {
  Componente c;
  TNotasFiscais lista(&c);
  NotaFiscal &nota = lista.Add();
  // With model NFC-e the message names DANFCe. After switching to moNFe it names DANFe, so the
  // model is read at print time.
  EXPECT_EQ(MensagemDe([&] { nota.Imprimir(); }), "Componente DANFCe não associado.");
  EXPECT_EQ(MensagemDe([&] { nota.ImprimirPDF(); }), "Componente DANFCe não associado.");
  c.Modelo = moNFe;
  EXPECT_EQ(MensagemDe([&] { nota.ImprimirPDF(); }), "Componente DANFe não associado.");
  // The list-level print methods use one generic DANFE message, whatever the model.
  for (auto op : {&TNotasFiscais::Imprimir, &TNotasFiscais::ImprimirCancelado,
                  &TNotasFiscais::ImprimirResumido, &TNotasFiscais::ImprimirPDF,
                  &TNotasFiscais::ImprimirResumidoPDF})
    EXPECT_EQ(MensagemDe([&] { (lista.*op)(); }), "Componente DANFE não associado.");

  DANFEGravador danfe;
  c.Danfe = &danfe;
  // Note printing passes the note's own TNFe, while list printing passes nullptr; each call maps
  // to one generator method, in call order.
  nota.Imprimir();
  nota.ImprimirPDF();
  lista.Imprimir();
  lista.ImprimirCancelado();
  lista.ImprimirResumido();
  lista.ImprimirPDF();
  lista.ImprimirResumidoPDF();
  const std::vector<std::pair<std::string, const TNFe *>> esperadas = {
      {"ImprimirDANFE", &nota.NFe()},       {"ImprimirDANFEPDF", &nota.NFe()},
      {"ImprimirDANFE", nullptr},           {"ImprimirDANFECancelado", nullptr},
      {"ImprimirDANFEResumido", nullptr},   {"ImprimirDANFEPDF", nullptr},
      {"ImprimirDANFEResumidoPDF", nullptr}};
  EXPECT_EQ(danfe.Chamadas, esperadas);
}
