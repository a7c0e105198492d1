// TDFeWebService: the life cycle every call to a tax-authority service goes
// through, as a template method.  Executar prepares (address, SOAP names),
// builds the request message, wraps it in a SOAP 1.2 envelope, saves the
// request files, sends it over HTTPS with the issuer's certificate, cuts the
// answer element out of the SOAP response, interprets it, logs, saves the
// response files and restores state.  A concrete service fills in its SOAP
// names (DefinirServicoEAction), its request (DefinirDadosMsg) and its
// interpretation (TratarResposta); its owner (the fiscal component) supplies
// the security component, the settings and the error path through the
// "owner" operations below.
//
//   class TMeuServico : public TNFeWebService { ... };   // see WebServicesNFe.h
//   servico.Executar();          // true when the answer is the expected one
//   servico.RetWS();             // the answer element, as XML text
//
// Failures raise (through LevantarErro) rather than return false.  A service
// object is used by one caller at a time.
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

class TDFeSSL;

// Called when a request fails on its way: HTTP status, transport error code,
// SOAP action, envelope and address.  Setting Retentar sends again (at most
// TDFeWebService::MaxRetransmissoes times); setting Tratado swallows the
// failure (the service then fails on the missing answer).
using TDFeTransmitErrorEvent = std::function<void(
    int HttpError, int InternalError, const std::string &SoapAction, const std::string &Envelope,
    const std::string &URL, bool &Tratado, bool &Retentar)>;

class TDFeWebService {
public:
  // The transmission-error handler may ask for this many new attempts of one
  // request, no more.
  static constexpr int MaxRetransmissoes = 3;

  TDFeWebService();
  virtual ~TDFeWebService() = default;
  TDFeWebService(const TDFeWebService &) = delete;
  TDFeWebService &operator=(const TDFeWebService &) = delete;

  virtual std::string ClassName() const = 0;

  // Runs the life cycle; true when the service's interpretation says the
  // answer is the expected one.
  virtual bool Executar();
  // Empties the per-call texts (message, response, answer, summary).
  virtual void Clear();

  // --- the request and its answer (read after a call) ---------------------------------
  const std::string &SoapVersion() const { return FSoapVersion; }
  void SetSoapVersion(std::string v) { FSoapVersion = std::move(v); }
  const std::string &SoapEnvelopeAtributtes() const { return FSoapEnvelopeAtributtes; }
  void SetSoapEnvelopeAtributtes(std::string v) { FSoapEnvelopeAtributtes = std::move(v); }
  const std::string &HeaderElement() const { return FHeaderElement; }
  void SetHeaderElement(std::string v) { FHeaderElement = std::move(v); }
  const std::string &BodyElement() const { return FBodyElement; }
  void SetBodyElement(std::string v) { FBodyElement = std::move(v); }
  const std::string &CabMsg() const { return FCabMsg; }
  const std::string &DadosMsg() const { return FDadosMsg; }
  const std::string &EnvelopeSoap() const { return FEnvelopeSoap; }
  const std::string &RetornoWS() const { return FRetornoWS; }
  const std::string &RetWS() const { return FRetWS; }
  const std::string &Msg() const { return FMsg; }
  const std::string &URL() const { return FURL; }
  const std::string &VersaoServico() const { return FVersaoServico; }
  const std::string &Servico() const { return FServico; }
  const std::string &SoapAction() const { return FSoapAction; }
  // Empty: "application/soap+xml; charset=utf-8".
  const std::string &MimeType() const { return FMimeType; }
  void SetMimeType(std::string v) { FMimeType = std::move(v); }
  const std::string &AuthorizationHeader() const { return FAuthorizationHeader; }
  void SetAuthorizationHeader(std::string v) { FAuthorizationHeader = std::move(v); }
  // File-name stems of the request and response files ("" saves none).
  const std::string &ArqEnv() const { return FArqEnv; }
  const std::string &ArqResp() const { return FArqResp; }
  // Of the last request.
  int HttpResultCode() const { return FHttpResultCode; }
  int InternalErrorCode() const { return FInternalErrorCode; }

protected:
  // --- what the owner supplies ----------------------------------------------------------
  virtual TDFeSSL &SSL() = 0;
  // The state code of ElementoUF.
  virtual int UFCodigo() const = 0;
  // Whether the request message and answer element are saved (P + "-" +
  // stem + ".xml") and whether the whole envelope and response are
  // (P + "-" + stem + "-soap.xml").
  virtual bool SalvarMensagens() const = 0;
  virtual bool SalvarEnvelopes() const = 0;
  // Writes a request or response file into the save folder.
  virtual void GravarArquivo(const std::string &nome, const std::string &conteudo) = 0;
  // Whether an expired certificate stops every request.
  virtual bool VerificarValidadeCertificado() const = 0;
  virtual TDFeTransmitErrorEvent OnTransmitError() const { return nullptr; }

  // --- the life cycle, in the order Executar runs it -------------------------------------
  // The log event (`exibir`: worth showing to the operator).  Base: nothing.
  virtual void RegistrarLog(const std::string &texto, bool exibir);
  // The error path: `texto`, then CR LF and the cause's message (the cause
  // alone when `texto` is empty).  Base: raises EFiscalDFeException; an
  // owner's path may log the error and be told not to raise.
  virtual void LevantarErro(const std::string &texto, const std::exception *causa);
  // Clear, DefinirURL, DefinirServicoEAction; an empty address, service or
  // action raises "... não definido/definida para: " + class name; the
  // action "*" means none is sent.
  virtual void PrepararServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void MontarEnvelope();
  virtual void GravarEnvio();
  // Stops on an expired certificate, puts the UTF-8 declaration in front of
  // an envelope that carries no signature, sends through the security
  // component (the transmission-error handler may retry or swallow a
  // failure) and keeps the response in RetornoWS.
  virtual void Transmitir();
  virtual bool TratarResposta();
  virtual void GravarResposta();
  // Runs last, whatever happened.  Base: nothing.
  virtual void ConcluirServico();

  // --- helpers of the concrete services ------------------------------------------------
  // RetWS := the answer element cut out of RetornoWS (first of `nomes` with
  // content, see resposta::RecortarResposta), then ExigirResposta.
  void RecortarRetWS(std::initializer_list<std::string_view> nomes);
  // Raises "Erro ao obter resposta do webservice." (+ CR LF + RetornoWS)
  // when RetWS is empty.
  virtual void ExigirResposta();
  // The namespace of the WSDLs: the component's namespace + "/wsdl/".
  virtual std::string RaizWSDL();
  // DadosMsg := the message signed through the security component; a
  // failure goes to the error path as `textoErro` + CR LF + the reason.
  void AssinarMensagem(const std::string &xml, const std::string &docElement,
                       const std::string &infElement, const std::string &textoErro);
  virtual std::string TextoDoLog() const;
  virtual std::string TextoDoErro(const std::exception &e) const;
  // Content of the SOAP header element: ElementoUF + GerarVersaoDadosSoap.
  virtual std::string ConteudoCabecalho();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string ElementoUF();
  // Prefix of the request and response files: now as yyyymmddhhnnss.
  virtual std::string PrefixoArquivo();

  // LevantarErro, then raises EFiscalDFeException anyway: a service cannot
  // go on without what failed (address, names, signature).
  [[noreturn]] void Falhar(const std::string &texto, const std::exception *causa = nullptr);

  std::string FSoapVersion = "soap12";
  std::string FSoapEnvelopeAtributtes;
  std::string FHeaderElement = "nfeCabecMsg";
  std::string FBodyElement = "nfeDadosMsg";
  std::string FCabMsg;
  std::string FDadosMsg;
  std::string FEnvelopeSoap;
  std::string FRetornoWS;
  std::string FRetWS;
  std::string FMsg;
  std::string FURL;
  std::string FVersaoServico;
  std::string FServico;
  std::string FSoapAction;
  std::string FMimeType;
  std::string FAuthorizationHeader;
  std::string FArqEnv;
  std::string FArqResp;
  int FHttpResultCode = 0;
  int FInternalErrorCode = 0;

private:
  void VerificarValidade();
};
