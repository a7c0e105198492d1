// Base of the DANFE generators that an NF-e component can be linked to: the
// report settings (DFeReport.h), the link, the DANFE type and the print
// operations, which a generator overrides for what it can do.
//
// The link runs both ways and never dangles: linking a generator to a
// component unlinks it from any other; destroying either side clears the
// other's link.
//
//   TFiscalNFe nfe;
//   MeuDANFE danfe;               // derives from TFiscalDFeDANFeReport
//   nfe.SetDANFE(&danfe);         // or danfe.SetFiscalNFe(&nfe)
//   danfe.FiscalNFe() == &nfe;
#pragma once

#include <string>

#include "nfe/component/DFeReport.h"
#include "nfe/component/FiscalNFeOwner.h"

class TFiscalDFe;
class TFiscalNFe;

class TFiscalDFeDANFeReport : public TFiscalDFeReport, public IFiscalDANFE {
public:
  TFiscalDFeDANFeReport() = default;
  ~TFiscalDFeDANFeReport() override;

  // The linked component (nullptr when none).
  TFiscalNFe *FiscalNFe() const { return FFiscalNFe; }
  void SetFiscalNFe(TFiscalNFe *componente);
  // Any fiscal component; one that is not an NF-e component raises
  // EFiscalNFeException "FiscalDANFE.NFE deve ser do tipo TFiscalNFe".
  void SetFiscalNFe(TFiscalDFe *componente);

  // Read by the note list for a new note's tpImp.
  TpcnTipoImpressao TipoDANFE() const override { return FTipoDANFE; }
  virtual void SetTipoDANFE(TpcnTipoImpressao v) { FTipoDANFE = v; }
  // Set while a cancelled note is printed (ImprimirDANFECancelado).
  bool Cancelada() const { return FCancelada; }
  void SetCancelada(bool v) { FCancelada = v; }

  // Print operations; a null note means every note of the linked
  // component's list.  Here each raises EFiscalNFeException with its name +
  // " não implementado em: " + ClassName(), except ImprimirDANFECancelado,
  // which prints with Cancelada set (ImprimirDANFE) and clears it again.
  void ImprimirDANFE(const TNFe *NFe) override;
  void ImprimirDANFECancelado(const TNFe *NFe) override;
  void ImprimirDANFEResumido(const TNFe *NFe) override;
  void ImprimirDANFEPDF(const TNFe *NFe) override;
  void ImprimirDANFEResumidoPDF(const TNFe *NFe) override;
  virtual void ImprimirEVENTO(const TNFe *NFe);
  virtual void ImprimirEVENTOPDF(const TNFe *NFe);
  virtual void ImprimirINUTILIZACAO(const TNFe *NFe);
  virtual void ImprimirINUTILIZACAOPDF(const TNFe *NFe);

  // The class name the messages quote.
  virtual std::string ClassName() const { return "TFiscalDFeDANFeReport"; }

protected:
  [[noreturn]] void NaoImplementado(const char *operacao) const;

private:
  friend class TFiscalNFe;
  TFiscalNFe *FFiscalNFe = nullptr;
  TpcnTipoImpressao FTipoDANFE = tiRetrato;
  bool FCancelada = false;
};

// What an NF-e receipt may show besides what the manual requires; handed to
// the template, which decides how to use them.
class TFiscalNFeDANFEClass : public TFiscalDFeDANFeReport {
public:
  std::string ClassName() const override { return "TFiscalNFeDANFEClass"; }

  // The item lines (false: the summarised receipt the manual allows).
  bool ImprimeItens() const { return FImprimeItens; }
  void SetImprimeItens(bool v) { FImprimeItens = v; }
  // Discounts and additions of each item under its line.
  bool ImprimeDescAcrescItem() const { return FImprimeDescAcrescItem; }
  void SetImprimeDescAcrescItem(bool v) { FImprimeDescAcrescItem = v; }
  // The approximate taxes of the note (Lei 12.741/2012), when it has them.
  bool ImprimeTributos() const { return FImprimeTributos; }
  void SetImprimeTributos(bool v) { FImprimeTributos = v; }
  // The approximate taxes of each item.
  bool ExibeTotalTributosItem() const { return FExibeTotalTributosItem; }
  void SetExibeTotalTributosItem(bool v) { FExibeTotalTributosItem = v; }
  // The consumer's copy; false marks the shop's copy of a contingency note
  // ("Via do Estabelecimento").
  bool ViaConsumidor() const { return FViaConsumidor; }
  void SetViaConsumidor(bool v) { FViaConsumidor = v; }

private:
  bool FImprimeItens = true;
  bool FImprimeDescAcrescItem = true;
  bool FImprimeTributos = true;
  bool FExibeTotalTributosItem = false;
  bool FViaConsumidor = true;
};
