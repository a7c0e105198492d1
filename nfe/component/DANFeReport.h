// Base of the DANFE generators that an NF-e component can be linked to.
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

#include "nfe/component/FiscalNFeOwner.h"

class TFiscalNFe;

class TFiscalDFeDANFeReport : public IFiscalDANFE {
public:
  TFiscalDFeDANFeReport() = default;
  ~TFiscalDFeDANFeReport() override;
  TFiscalDFeDANFeReport(const TFiscalDFeDANFeReport &) = delete;
  TFiscalDFeDANFeReport &operator=(const TFiscalDFeDANFeReport &) = delete;

  // The linked component (nullptr when none).
  TFiscalNFe *FiscalNFe() const { return FFiscalNFe; }
  void SetFiscalNFe(TFiscalNFe *componente);

private:
  friend class TFiscalNFe;
  TFiscalNFe *FFiscalNFe = nullptr;
};
