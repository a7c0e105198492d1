// What the note list and its notes take from the component that owns them.
//
// The NF-e component implements IFiscalNFeOwner (its configuration, its
// DANFE link and its status-code sets) and creates its note list with
// `TNotasFiscais(this)`.  Keeping the list on this narrow interface lets the
// list be built and tested without the web services, the security component
// and the rest of the component.
#pragma once

#include <string>

#include "nfe/model/Enums.h"

class TNFe;

// The print side of a DANFE generator linked to the component.  A null note
// means every note of the linked component's list.
class IFiscalDANFE {
public:
  virtual ~IFiscalDANFE() = default;
  virtual TpcnTipoImpressao TipoDANFE() const = 0;
  virtual void ImprimirDANFE(const TNFe *NFe) = 0;
  virtual void ImprimirDANFECancelado(const TNFe *NFe) = 0;
  virtual void ImprimirDANFEResumido(const TNFe *NFe) = 0;
  virtual void ImprimirDANFEPDF(const TNFe *NFe) = 0;
  virtual void ImprimirDANFEResumidoPDF(const TNFe *NFe) = 0;
};

class IFiscalNFeOwner {
public:
  virtual ~IFiscalNFeOwner() = default;

  // The configuration a new note starts from (read once, when it is created).
  virtual TpcnModeloDF ModeloDF() const = 0;         // Geral.ModeloDF
  virtual TpcnVersaoDF VersaoDF() const = 0;         // Geral.VersaoDF
  virtual TpcnTipoAmbiente Ambiente() const = 0;     // WebServices.Ambiente
  virtual TpcnTipoEmissao FormaEmissao() const = 0;  // Geral.FormaEmissao
  // The authorising state's IBGE code, for the business rules.
  virtual int UFCodigo() const = 0;  // WebServices.UFCodigo

  // The linked DANFE generator; nullptr when none is linked.
  virtual IFiscalDANFE *DANFE() const = 0;

  // Protocol status sets: 100, 110, 150, 301, 302, 303 confirm (and count as
  // processed); 101, 135, 151, 155 cancel.
  virtual bool CstatConfirmada(int cStat) const;
  virtual bool CstatProcessado(int cStat) const;
  virtual bool CstatCancelada(int cStat) const;

  // "NFCe" for model 65, "NFe" otherwise.
  std::string GetNomeModeloDFe() const { return ModeloDFToPrefixo(ModeloDF()); }
};
