#include "nfe/component/DANFeReport.h"

#include "nfe/component/FiscalNFe.h"

TFiscalDFeDANFeReport::~TFiscalDFeDANFeReport() {
  if (FFiscalNFe) FFiscalNFe->SetDANFE(nullptr);
}

void TFiscalDFeDANFeReport::SetFiscalNFe(TFiscalNFe *componente) {
  if (componente == FFiscalNFe) return;
  if (componente)
    componente->SetDANFE(this);
  else
    FFiscalNFe->SetDANFE(nullptr);
}
