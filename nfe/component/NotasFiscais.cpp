/*
 * Gives a note its starting values from the owner's configuration, answers its protocol state by
 * testing the stored cStat against the owner's status sets, and sends notes to the owner's DANFE
 * generator, raising when there is none. The list holds each note through a unique_ptr, so a
 * reference returned by Add, Insert or Items stays valid while other notes are added or inserted,
 * until that note is deleted or the list is cleared. Items and Delete check their index through
 * Verificar, and Insert checks its own.
 */
#include "nfe/component/NotasFiscais.h"

#include "nfe/model/FiscalException.h"
#include "nfe/model/Produto.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"

namespace {

// Linear search of the set: 135 in {101, 135, 151, 155} is true, and an empty set is always false.
bool Um(int cStat, std::initializer_list<int> conjunto) {
  for (int c : conjunto)
    if (c == cStat) return true;
  return false;
}

}  // namespace

bool IFiscalNFeOwner::CstatConfirmada(int cStat) const {
  return Um(cStat, {100, 110, 150, 301, 302, 303});
}

bool IFiscalNFeOwner::CstatProcessado(int cStat) const {
  return Um(cStat, {100, 110, 150, 301, 302, 303});
}

bool IFiscalNFeOwner::CstatCancelada(int cStat) const {
  return Um(cStat, {101, 135, 151, 155});
}

// ---------------------------------------------------------------------------

NotaFiscal::NotaFiscal(IFiscalNFeOwner &owner) : FOwner(owner), FNFeR(FNFe), FNFeW(FNFe) {
  auto &ide = FNFe.Ide;
  // The model's text form becomes ide.modelo; text that is not a number leaves 0.
  ide.modelo = str::StrToIntDef(ModeloDFToStr(owner.ModeloDF()), 0);
  FNFe.infNFe.SetVersao(VersaoDFToDbl(owner.VersaoDF()));
  ide.tpNF = tnSaida;
  ide.indPag = ipVista;
  ide.verProc = VerProcProduto();
  ide.tpAmb = owner.Ambiente();
  ide.tpEmis = owner.FormaEmissao();
  // tpImp is set only when a DANFE generator is attached; otherwise it keeps the model's default.
  if (const IFiscalDANFE *danfe = owner.DANFE()) ide.tpImp = danfe->TipoDANFE();
  FNFe.Emit.EnderEmit.xPais = "BRASIL";
  FNFe.Emit.EnderEmit.cPais = 1058;
  FNFe.Emit.EnderEmit.nro = "SEM NUMERO";
  FNFe.Dest.EnderDest.xPais = "BRASIL";
  FNFe.Dest.EnderDest.cPais = 1058;
}

NotaFiscal::~NotaFiscal() = default;

bool NotaFiscal::Confirmada() const {
  return FOwner.CstatConfirmada(FNFe.procNFe.cStat);
}

bool NotaFiscal::Processada() const {
  return FOwner.CstatProcessado(FNFe.procNFe.cStat);
}

bool NotaFiscal::Cancelada() const {
  return FOwner.CstatCancelada(FNFe.procNFe.cStat);
}

std::string NotaFiscal::NumID() const {
  // Keys of issuers with an alphanumeric CNPJ keep their letters: the
  // file name and the folder checks need the whole key.
  return ApenasNumerosChave(FNFe.infNFe.ID);
}

IFiscalDANFE &NotaFiscal::DANFEObrigatorio() const {
  IFiscalDANFE *danfe = FOwner.DANFE();
  if (!danfe)
    throw EFiscalNFeException("Componente DA" + FOwner.GetNomeModeloDFe() + " não associado.");
  return *danfe;
}

void NotaFiscal::Imprimir() {
  DANFEObrigatorio().ImprimirDANFE(&FNFe);
}

void NotaFiscal::ImprimirPDF() {
  DANFEObrigatorio().ImprimirDANFEPDF(&FNFe);
}

// ---------------------------------------------------------------------------

TNotasFiscais::TNotasFiscais(IFiscalNFeOwner *AOwner) : FOwner(AOwner) {
  // Rejecting a null owner here means the later *FOwner uses in Add, Insert and DANFEObrigatorio
  // never see null.
  if (!FOwner) throw EFiscalNFeException("AOwner deve ser do tipo TFiscalNFe");
}

NotaFiscal &TNotasFiscais::Add() {
  FNotas.push_back(std::make_unique<NotaFiscal>(*FOwner));
  return *FNotas.back();
}

NotaFiscal &TNotasFiscais::Insert(int Index) {
  // Index == Count() is allowed and appends: with 3 notes, Insert(3) adds a fourth at the end.
  if (Index < 0 || Index > Count()) throw EListError(Index);
  return **FNotas.insert(FNotas.begin() + Index, std::make_unique<NotaFiscal>(*FOwner));
}

std::size_t TNotasFiscais::Verificar(int Index) const {
  // Unlike Insert, Count() itself is out of range. The index is checked as an int before the cast,
  // so -1 raises instead of wrapping to a huge size_t.
  if (Index < 0 || Index >= Count()) throw EListError(Index);
  return static_cast<std::size_t>(Index);
}

NotaFiscal &TNotasFiscais::Items(int Index) {
  return *FNotas[Verificar(Index)];
}

const NotaFiscal &TNotasFiscais::Items(int Index) const {
  return *FNotas[Verificar(Index)];
}

void TNotasFiscais::Delete(int Index) {
  // Erasing destroys the note, so any reference to it obtained earlier dangles.
  FNotas.erase(FNotas.begin() + Verificar(Index));
}

IFiscalDANFE &TNotasFiscais::DANFEObrigatorio() const {
  IFiscalDANFE *danfe = FOwner->DANFE();
  if (!danfe) throw EFiscalNFeException("Componente DANFE não associado.");
  return *danfe;
}

void TNotasFiscais::Imprimir() {
  DANFEObrigatorio().ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado() {
  DANFEObrigatorio().ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido() {
  DANFEObrigatorio().ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF() {
  DANFEObrigatorio().ImprimirDANFEPDF(nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF() {
  DANFEObrigatorio().ImprimirDANFEResumidoPDF(nullptr);
}
