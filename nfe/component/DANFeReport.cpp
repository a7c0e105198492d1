/*
 * Implements the base DANFE generator. Linking to an NF-e component always goes through the
 * component's SetDANFE, so the component's side of the link changes together with this one. Every
 * print operation here raises the "não implementado" exception, so a generator overrides only what
 * it supports. ImprimirDANFECancelado is the exception: it wraps ImprimirDANFE with the cancelled
 * flag set.
 */
#include "nfe/component/DANFeReport.h"

#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"

TFiscalDFeDANFeReport::~TFiscalDFeDANFeReport() {
  // Going through the component lets it drop its pointer to this generator too, so neither side
  // keeps a link to a destroyed object.
  if (FFiscalNFe) FFiscalNFe->SetDANFE(nullptr);
}

void TFiscalDFeDANFeReport::SetFiscalNFe(TFiscalNFe *componente) {
  // Relinking the current component does nothing; this early return also covers null when nothing
  // is linked, so FFiscalNFe is never dereferenced while null below.
  if (componente == FFiscalNFe) return;
  if (componente)
    componente->SetDANFE(this);
  else
    FFiscalNFe->SetDANFE(nullptr);
}

void TFiscalDFeDANFeReport::SetFiscalNFe(TFiscalDFe *componente) {
  auto *nfe = dynamic_cast<TFiscalNFe *>(componente);
  // Only a non-null component of another kind is refused; null passes through and unlinks.
  if (componente && !nfe) throw EFiscalNFeException("FiscalDANFE.NFE deve ser do tipo TFiscalNFe");
  SetFiscalNFe(nfe);
}

void TFiscalDFeDANFeReport::NaoImplementado(const char *operacao) const {
  // ClassName is virtual, so the message names the derived generator, e.g. "ImprimirDANFE não
  // implementado em: TFiscalNFeDANFEClass".
  throw EFiscalNFeException(std::string(operacao) + " não implementado em: " + ClassName());
}

void TFiscalDFeDANFeReport::ImprimirDANFE(const TNFe *) {
  NaoImplementado("ImprimirDANFE");
}

void TFiscalDFeDANFeReport::ImprimirDANFECancelado(const TNFe *NFe) {
  // The flag never outlives the call, also when printing fails.
  struct TMarca {
    TFiscalDFeDANFeReport &R;
    ~TMarca() { R.FCancelada = false; }
  } marca{*this};
  // Set before the call so that an override of ImprimirDANFE reads Cancelada() as true.
  FCancelada = true;
  ImprimirDANFE(NFe);
}

void TFiscalDFeDANFeReport::ImprimirDANFEResumido(const TNFe *) {
  NaoImplementado("ImprimirDANFEResumido");
}

void TFiscalDFeDANFeReport::ImprimirDANFEPDF(const TNFe *) {
  NaoImplementado("ImprimirDANFEPDF");
}

void TFiscalDFeDANFeReport::ImprimirDANFEResumidoPDF(const TNFe *) {
  NaoImplementado("ImprimirDANFEResumidoPDF");
}

void TFiscalDFeDANFeReport::ImprimirEVENTO(const TNFe *) {
  NaoImplementado("ImprimirEVENTO");
}

void TFiscalDFeDANFeReport::ImprimirEVENTOPDF(const TNFe *) {
  NaoImplementado("ImprimirEVENTOPDF");
}

void TFiscalDFeDANFeReport::ImprimirINUTILIZACAO(const TNFe *) {
  NaoImplementado("ImprimirINUTILIZACAO");
}

void TFiscalDFeDANFeReport::ImprimirINUTILIZACAOPDF(const TNFe *) {
  NaoImplementado("ImprimirINUTILIZACAOPDF");
}
