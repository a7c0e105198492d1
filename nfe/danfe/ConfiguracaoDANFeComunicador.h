// The values the communicator's window gives its DANFE generator when it is
// created, and the link to its NF-e component.  ConfigurarNFCe sets the
// template before each note and the cycle sets the PDF folder; the rest
// keeps these values.
//
//   TFiscalNFe nfe;
//   TFiscalNFeDANFEFR danfe;
//   ConfigurarDANFeComoComunicador(danfe, nfe);
#pragma once

#include <string>

#include "nfe/component/DFeReport.h"
#include "nfe/model/Enums.h"

class TFiscalNFe;
class TFiscalNFeDANFEFR;

struct TPadroesDANFeComunicador {
  std::string PathPDF;
  std::string Logo;
  std::string Sistema = "Veltrim PDV";
  TMargensReport Margens{0.8, 0.8, 0.6, 0.51};
  TpcnTipoImpressao TipoDANFE = tiNFCe;
};

// The POS installation's folders: under C:\Orvanta\pdv on Windows, under
// /opt/orvanta/pdv elsewhere.
TPadroesDANFeComunicador PadroesDANFeComunicador();

// Applies the values and links the generator to the component.
void ConfigurarDANFeComoComunicador(
    TFiscalNFeDANFEFR &danfe, TFiscalNFe &nfe,
    const TPadroesDANFeComunicador &padroes = PadroesDANFeComunicador());
