// The values the communicator's window gives its NF-e component when it is
// created (before ConfigurarNFCe copies the database settings of each note).
// They are settings: the application may change any of them before applying.
//
//   TFiscalNFe nfe;
//   ConfigurarComoComunicador(nfe);                       // platform defaults
//   TPadroesComunicador p = PadroesComunicador();
//   p.PathSalvar = "/srv/pdv/NFCe/";
//   ConfigurarComoComunicador(nfe, p);
#pragma once

#include <string>

#include "nfe/security/SSLTypes.h"

class TFiscalNFe;

struct TPadroesComunicador {
  // The only working combination here: OpenSSL certificates and HTTPS,
  // libxml2 signatures.
  TSSLLib SSLLib = libOpenSSL;
  bool ValidarDigest = false;
  bool Visualizar = true;
  std::string UF = "MT";
  bool AjustaAguardaConsultaRet = true;
  std::string QuebradeLinha = "|";
  bool SepararPorMes = true;
  int IdCSRT = 0;
  // Folders of the POS installation.
  std::string PathSalvar;
  std::string PathSchemas;
  std::string PathNFe;
  std::string PathInu;
  std::string PathEvento;
};

// The defaults of this platform: on Windows the POS folders under
// C:\Durelo\PDV, elsewhere under /opt/durelo/pdv.
TPadroesComunicador PadroesComunicador();

// Applies the values (model NFC-e, the alert format of the standard, no
// indentation, the folders above...) to the component.
void ConfigurarComoComunicador(TFiscalNFe &nfe,
                               const TPadroesComunicador &padroes = PadroesComunicador());
