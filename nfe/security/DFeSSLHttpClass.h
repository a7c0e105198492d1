// Strategy of TDFeSSL that carries one HTTP request.  The base class sends
// nothing: Execute only resets the answer, so Enviar reports a failure.
#pragma once

#include <string>
#include <vector>

class TDFeSSL;

class TDFeSSLHttpClass {
public:
  explicit TDFeSSLHttpClass(TDFeSSL &owner) : FpDFeSSL(owner) {}
  virtual ~TDFeSSLHttpClass() = default;
  TDFeSSLHttpClass(const TDFeSSLHttpClass &) = delete;
  TDFeSSLHttpClass &operator=(const TDFeSSLHttpClass &) = delete;

  virtual std::string ClassName() const { return "TDFeSSLHttpClass"; }

  // Clears the response body and headers and both result codes.
  virtual void Clear();
  // Why the last request failed, in the operator's words ("" when it did not).
  virtual std::string LastErrorDesc() const { return ""; }
  // Sends DataReq with Method to URL and fills DataResp, HeaderResp and the
  // codes.  Transport failures raise; an HTTP error status does not.
  virtual void Execute() { Clear(); }
  // Stops a request running on another thread; safe to call at any time.
  virtual void Abortar() {}
  // Takes the owner's settings (certificate, proxy, time-out, trusted
  // authorities) on the calling thread, for a request that will run on
  // another one.  Execute takes them itself when this was not called.
  virtual void Preparar() {}
  // Overrides the owner's time-out for the prepared request; 0 = none.
  virtual void DefinirTimeOut(int /*milissegundos*/) {}

  // One request: POST of the text (GET when it is empty), the answer body
  // as text.  A status outside 200-202 or any failure raises one message
  // with the internal code, the HTTP code, the URL, the reason and the body.
  std::string Enviar(const std::string &ConteudoXML, const std::string &AURL,
                     const std::string &ASoapAction, const std::string &AMimeType,
                     const std::string &AAuthorizationHeader);

  std::string &DataReq() { return FDataReq; }
  const std::string &DataReq() const { return FDataReq; }
  std::string &DataResp() { return FDataResp; }
  const std::string &DataResp() const { return FDataResp; }
  // "Name: value" lines.
  std::vector<std::string> &HeaderReq() { return FHeaderReq; }
  const std::vector<std::string> &HeaderReq() const { return FHeaderReq; }
  std::vector<std::string> &HeaderResp() { return FHeaderResp; }
  const std::vector<std::string> &HeaderResp() const { return FHeaderResp; }

  const std::string &URL() const { return FURL; }
  void SetURL(std::string v) { FURL = std::move(v); }
  const std::string &Method() const { return FMethod; }
  void SetMethod(std::string v) { FMethod = std::move(v); }
  const std::string &MimeType() const { return FMimeType; }
  void SetMimeType(std::string v) { FMimeType = std::move(v); }
  const std::string &SoapAction() const { return FSoapAction; }
  void SetSoapAction(std::string v) { FSoapAction = std::move(v); }
  int HTTPResultCode() const { return FHTTPResultCode; }
  void SetHTTPResultCode(int v) { FHTTPResultCode = v; }
  int InternalErrorCode() const { return FInternalErrorCode; }
  void SetInternalErrorCode(int v) { FInternalErrorCode = v; }

protected:
  TDFeSSL &FpDFeSSL;
  std::string FDataReq, FDataResp;
  std::vector<std::string> FHeaderReq, FHeaderResp;
  std::string FURL, FMethod = "POST", FMimeType, FSoapAction;
  int FHTTPResultCode = 0;
  int FInternalErrorCode = 0;
};
