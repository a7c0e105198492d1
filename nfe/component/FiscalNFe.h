// TFiscalNFe: the one object through which the application does its NF-e
// work.  It owns the configuration (TConfiguracoesNFe), the security
// component (SSL), the note list (NotasFiscais), the endpoint table, the
// event batch (EventoNFe) and the tax-authority services (WebServices), and
// links a DANFE generator.
//
//   TFiscalNFe nfe;
//   ConfigurarComoComunicador(nfe);                // design-time values
//   nfe.Configuracoes().WebServices().SetUF("MT");
//   NotaFiscal &nota = nfe.NotasFiscais().Add();
//   double versao; std::string url, servico, soap;
//   nfe.LerServicoDeParams(LayNfeAutorizacao, versao, url, servico, soap);
//
// Failures of the component's own operations go through GerarException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nfe/component/DANFeReport.h"
#include "nfe/component/FiscalDFe.h"
#include "nfe/component/FiscalNFeOwner.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/model/Currency.h"
#include "nfe/model/DateTime.h"
#include "nfe/services/DFeWebService.h"
#include "nfe/xml/QRCodeNFCe.h"

class TNFe;
class TWebServices;
class TEventoNFe;

class TFiscalNFe : public TFiscalDFe, public IFiscalNFeOwner {
public:
  // The NF-e namespace of the standard.
  static constexpr const char *NameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

  TFiscalNFe();
  ~TFiscalNFe() override;

  TConfiguracoesNFe &Configuracoes() {
    return static_cast<TConfiguracoesNFe &>(TFiscalDFe::Configuracoes());
  }
  const TConfiguracoesNFe &Configuracoes() const {
    return static_cast<const TConfiguracoesNFe &>(TFiscalDFe::Configuracoes());
  }
  // Copies every section of `origem` (another component's configuration).
  void SetConfiguracoes(const TConfiguracoesNFe &origem) { Configuracoes().Assign(origem); }

  TNotasFiscais &NotasFiscais() { return *FNotasFiscais; }
  const TNotasFiscais &NotasFiscais() const { return *FNotasFiscais; }

  TStatusFiscalNFe Status() const { return FStatus; }
  // Calls OnStatusChange when the status changes.
  void SetStatus(TStatusFiscalNFe stNewStatus);

  TFiscalDFeDANFeReport *DANFE() const override { return FDANFE; }
  void SetDANFE(TFiscalDFeDANFeReport *danfe);

  // "NFCe" for moNFCe, else "NFe".
  std::string GetNomeModeloDFe() const override;
  std::string GetNameSpaceURI() const override;

  // What a new note starts from (IFiscalNFeOwner).
  TpcnModeloDF ModeloDF() const override { return Configuracoes().Geral().ModeloDF(); }
  TpcnVersaoDF VersaoDF() const override { return Configuracoes().Geral().VersaoDF(); }
  TpcnTipoAmbiente Ambiente() const override { return Configuracoes().WebServices().Ambiente(); }
  TpcnTipoEmissao FormaEmissao() const override { return Configuracoes().Geral().FormaEmissao(); }
  int UFCodigo() const override { return Configuracoes().WebServices().UFCodigo(); }

  // NFC-e 3.10: authorisation service except in state 13; otherwise
  // versions 3.10 and 4.00.
  bool EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo) const;
  // The schema file a note of this layout version, model and state is
  // validated with.
  std::string ArqSchemaNFe(double versao, TpcnModeloDF modelo, int cUF);

  // The NF-e entry of every service: authority from FormaEmissao (SVC-AN,
  // SVC-RS or WebServices.UF), version from VersaoDF, service from the
  // layout, model from ModeloDF, environment from Ambiente.  `Servico` is the
  // WSDL name the table gives (often empty).  Raises EFiscalDFeException.
  void LerServicoDeParams(TLayOut LayOutServico, double &Versao, std::string &URL,
                          std::string &Servico, std::string &SoapAction);
  // The version found for the layout, with two decimals ("4.00").
  std::string LerVersaoDeParams(TLayOut LayOutServico);
  using TFiscalDFe::LerServicoDeParams;
  using TFiscalDFe::LerVersaoDeParams;

  std::string NomeSchemaDoLayOut(TLayOut layout) const override;

  // --- NFC-e QR code (FiscalNFeQRCode.cpp) ----------------------------------------
  // The QR-code version used for a layout version (see QRCodeNFCe.h).
  TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode,
                                       TpcnVersaoDF AVersaoXML) const;
  // Consultation-by-key address (urlChave) of the state's NFC-e section:
  // table key "URL-ConsultaNFCe" for the QR-code version Geral.VersaoQRCode
  // gives with layout `Versao`.  A state code outside the 27 raises the
  // table's error.
  std::string GetURLConsultaNFCe(int CUF, TpcnTipoAmbiente TipoAmbiente, double Versao);
  // The whole QR-code text, address from "URL-QRCode".  Formats 1.00/2.00
  // hash with Geral.CSC; with no CSC a substitute is hashed and OnGerarLog
  // receives an "AVISO: " line (the authority will reject that QR code).
  // Format 3.00 signs offline notes with the certificate of SSL;
  // `TipoDestinatario` tells it how `Destinatario` identifies the consumer.
  std::string GetURLQRCode(int CUF, TpcnTipoAmbiente TipoAmbiente, const std::string &AChaveNFe,
                           const std::string &Destinatario, TDateTime DataHoraEmissao,
                           Currency ValorTotalNF, Currency ValorTotalICMS,
                           const std::string &DigestValue, double Versao,
                           TTipoDestQRCode TipoDestinatario = tdqDeduzir);
  // The same for a signed note: Ide.cUF, Ide.tpAmb, infNFe.ID, the consumer
  // (idEstrangeiro, else CPF/CNPJ, and for 3.00 its kind as written in the
  // XML), Ide.dEmi, vNF, vICMS, the signature's DigestValue, infNFe.Versao.
  std::string GetURLQRCode(const TNFe &NFe);
  std::string GetURLConsultaNFCe(const TNFe &NFe);
  // True when the QR code of an NFC-e of layout `Versao` would be hashed
  // with the substitute of a missing CSC (formats 1.00 and 2.00 without
  // Geral.CSC): the authority rejects such a note.
  bool QRCodeComCSCSubstituto(double Versao) const;

  // --- tax-authority services (FiscalNFeServicos.cpp) ------------------------------------
  TWebServices &WebServices() { return *FWebServices; }
  // The event batch EnviarEvento sends.
  TEventoNFe &EventoNFe() { return *FEventoNFe; }
  // Called when a request fails on its way (see TDFeTransmitErrorEvent).
  const TDFeTransmitErrorEvent &OnTransmitError() const { return FOnTransmitError; }
  void SetOnTransmitError(TDFeTransmitErrorEvent v) { FOnTransmitError = std::move(v); }

  // Signs the notes that are not signed yet, validates every note and sends
  // them as batch ALote (at most 50 notes); prints the confirmed ones when
  // Imprimir and a DANFE generator is linked.
  bool Enviar(int ALote, bool Imprimir = false, bool ASincrono = false, bool AZipado = false);
  // Consults AChave (the note list is cleared first), or every note of the
  // list by its key when AChave is empty.  Raises when the authority does not
  // know a note as authorised or cancelled.
  bool Consultar(const std::string &AChave = "", bool AExtrairEventos = false);
  // Sends EventoNFe (at most 20 events) as batch idLote, completing each
  // event from the loaded note (author, key, protocol) or, for a
  // cancellation without protocol, from a consultation of its key.
  bool EnviarEvento(int idLote);
  // Cancels every note of the list with the protocol a consultation finds.
  bool Cancelamento(const std::string &AJustificativa, int ALote = 0);
  // Voids the numbers of a series of the configured model.
  bool Inutilizar(const std::string &CNPJ, const std::string &AJustificativa, int Ano, int Modelo,
                  int Serie, std::int64_t NumeroInicial, std::int64_t NumeroFinal);

private:
  static std::unique_ptr<TConfiguracoes> CriarConfiguracoes(TFiscalDFe &owner);

  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  TStatusFiscalNFe FStatus = stIdle;
  TFiscalDFeDANFeReport *FDANFE = nullptr;
  std::unique_ptr<TEventoNFe> FEventoNFe;
  std::unique_ptr<TWebServices> FWebServices;
  TDFeTransmitErrorEvent FOnTransmitError;
};
