#include "nfe/danfe/ConfiguracaoDANFeComunicador.h"

#include "nfe/component/FiscalNFe.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"

TPadroesDANFeComunicador PadroesDANFeComunicador() {
  TPadroesDANFeComunicador p;
#ifdef _WIN32
  p.PathPDF = "C:\\Orvanta\\pdv\\PDF\\";
  p.Logo = "C:\\Orvanta\\pdv\\Img\\logo-nfce.jpg";
#else
  p.PathPDF = "/opt/orvanta/pdv/PDF/";
  p.Logo = "/opt/orvanta/pdv/Img/logo-nfce.jpg";
#endif
  return p;
}

void ConfigurarDANFeComoComunicador(TFiscalNFeDANFEFR &danfe, TFiscalNFe &nfe,
                                    const TPadroesDANFeComunicador &p) {
  danfe.SetPathPDF(p.PathPDF);
  danfe.SetLogo(p.Logo);
  danfe.SetSistema(p.Sistema);
  danfe.Margens() = p.Margens;
  danfe.SetTipoDANFE(p.TipoDANFE);
  danfe.SetFiscalNFe(&nfe);
}
