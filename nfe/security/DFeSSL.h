// TDFeSSL: the one door of the fiscal component to certificates, signatures,
// schema validation, HTTPS and hashes.  It delegates each concern to a
// replaceable strategy object chosen by SSLCryptLib, SSLHttpLib and
// SSLXmlSignLib; on this platform the working ones are cryOpenSSL
// (TDFeOpenSSL), httpOpenSSL (TDFeHttpOpenSSL) and xsLibXml2.  The other
// selections fall back to the base classes, which raise "não suportado".
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/security/DFeSSLCryptClass.h"
#include "nfe/security/DFeSSLHttpClass.h"
#include "nfe/security/DFeSSLXmlSignClass.h"
#include "nfe/security/DadosCertificado.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/security/SSLTypes.h"

class TDFeSendThread;
class TConexoesHttp;

// Called before signing with a copy of the XML it may replace; when it does,
// the replaced text is the signed result.
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string &ConteudoXML, const std::string &docElement, const std::string &infElement,
    const std::string &SignatureNode, const std::string &SelectionNamespaces,
    const std::string &IdSignature, const std::string &IdAttr)>;

class TDFeSSL {
public:
  TDFeSSL();
  ~TDFeSSL();
  TDFeSSL(const TDFeSSL &) = delete;
  TDFeSSL &operator=(const TDFeSSL &) = delete;

  // --- strategy selection -------------------------------------------------
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  // xsXmlSec raises: that signer does not exist here.
  void SetSSLXmlSignLib(TSSLXmlSignLib v);
  // The three selections of a combined setting (libCustom changes nothing).
  void SetSSLLib(TSSLLib v);
  // Integrators' own strategies (libCustom).  The certificate is unloaded
  // when the certificate class is replaced.
  void SetSSLCryptClass(std::unique_ptr<TDFeSSLCryptClass> c);
  void SetSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> c);
  void SetSSLXmlSignClass(std::unique_ptr<TDFeSSLXmlSignClass> c);

  TDFeSSLCryptClass &SSLCryptClass() { return *FSSLCryptClass; }
  TDFeSSLHttpClass &SSLHttpClass() { return *FSSLHttpClass; }
  TDFeSSLXmlSignClass &SSLXmlSignClass() { return *FSSLXmlSignClass; }
  // A fresh HTTP object of the configured class (the send thread's own).
  std::unique_ptr<TDFeSSLHttpClass> CriarSSLHttpClass();
  // The connections this component keeps open between its requests, shared
  // by its HTTP objects (ConexoesHttp.h).
  std::shared_ptr<TConexoesHttp> ConexoesHttp();

  // --- settings -------------------------------------------------------------
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v) { FSSLType = v; }
  TSSLDgst SSLDgst() const { return FSSLDgst; }
  void SetSSLDgst(TSSLDgst v) { FSSLDgst = v; }
  TSSLStoreLocation StoreLocation() const { return FStoreLocation; }
  void SetStoreLocation(TSSLStoreLocation v) { FStoreLocation = v; }
  const std::string &StoreName() const { return FStoreName; }
  void SetStoreName(std::string v) { FStoreName = std::move(v); }
  // Folder of the certificate store searched by NumeroSerie.  Empty: the
  // default for StoreLocation (TDFeStoreCertificados::PastaPadrao).
  const std::string &StorePath() const { return FStorePath; }
  void SetStorePath(std::string v) { FStorePath = std::move(v); }
  // Authorities trusted for the servers' certificates, added to the system
  // ones and to the ICP-Brasil chain built into the program: a PEM bundle, a
  // DER certificate, or a folder of either (AutoridadesConfiaveis.h).
  const std::string &PathCAs() const { return FPathCAs; }
  void SetPathCAs(std::string v) { FPathCAs = std::move(v); }

  // Certificate sources; setting one clears the others it excludes and
  // unloads the certificate (an equal value changes nothing).
  const std::string &ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(const std::string &v);
  const std::string &DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(const std::string &v);
  const std::string &URLPFX() const { return FURLPFX; }
  void SetURLPFX(const std::string &v);
  const std::string &NumeroSerie() const { return FNumeroSerie; }
  // Blanks removed, upper-cased: "3a 1b" is kept as "3A1B".
  void SetNumeroSerie(const std::string &v);
  // The password is held by a secret holder, wiped from memory when replaced
  // or destroyed.  Senha() returns a copy: wipe it after use.
  std::string Senha() const;
  void SetSenha(const std::string &v);

  const std::string &ProxyHost() const { return FProxyHost; }
  void SetProxyHost(std::string v) { FProxyHost = std::move(v); }
  const std::string &ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::string v) { FProxyPort = std::move(v); }
  const std::string &ProxyUser() const { return FProxyUser; }
  void SetProxyUser(std::string v) { FProxyUser = std::move(v); }
  const std::string &ProxyPass() const { return FProxyPass; }
  void SetProxyPass(std::string v);
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int ms) { FTimeOut = ms; }
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v) { FTimeOutPorThread = v; }
  const std::string &NameSpaceURI() const { return FNameSpaceURI; }
  void SetNameSpaceURI(std::string v) { FNameSpaceURI = std::move(v); }
  bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
  void SetUseCertificateHTTP(bool v) { FUseCertificateHTTP = v; }
  const TDFeSSLAntesDeAssinar &AntesDeAssinar() const { return FAntesDeAssinar; }
  void SetAntesDeAssinar(TDFeSSLAntesDeAssinar v) { FAntesDeAssinar = std::move(v); }

  // --- certificate ------------------------------------------------------------
  bool CertificadoLido() const { return FSSLCryptClass->CertificadoLido(); }
  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  std::string SelecionarCertificado();
  void LerCertificadosStore();
  bool CarregarCertificadoPublico(const std::string &DERBase64);
  // Each loads the certificate first when no serial number is known yet.
  std::string CertNumeroSerie();
  TDateTime CertDataVenc();
  std::string CertCertificadora();
  std::string CertIssuerName();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();
  const TDadosCertificado &DadosCertificado() const { return FSSLCryptClass->DadosCertificado(); }
  TListaCertificados &ListaCertificados() { return FSSLCryptClass->ListaCertificados(); }

  // Raises when the document's company (first 8 digits of the CNPJ) is not
  // the certificate's, or the certificate carries no CNPJ; a CPF (a person
  // issuing) is not checked.
  void ValidarCNPJCertificado(const std::string &CNPJDocumento);

  // --- XML --------------------------------------------------------------------
  std::string Assinar(const std::string &ConteudoXML, const std::string &docElement,
                      const std::string &infElement, const std::string &SignatureNode = "",
                      const std::string &SelectionNamespaces = "",
                      const std::string &IdSignature = "", const std::string &IdAttr = "");
  bool Validar(const std::string &ConteudoXML, const std::string &ArqSchema, std::string &MsgErro);
  bool VerificarAssinatura(const std::string &ConteudoXML, std::string &MsgErro,
                           const std::string &infElement = "",
                           const std::string &SignatureNode = "",
                           const std::string &SelectionNamespaces = "",
                           const std::string &IdSignature = "", const std::string &IdAttr = "");

  // --- HTTP -------------------------------------------------------------------
  // POSTs the request (GET when empty) and returns the answer body; raises
  // on any failure.  Serialised: one request of this object at a time.
  std::string Enviar(const std::string &ConteudoXML, const std::string &AURL,
                     const std::string &ASoapAction, const std::string &AMimeType = "",
                     const std::string &AAuthorizationHeader = "");
  void HTTPMethod(const std::string &AMethod, const std::string &AURL);
  std::string HTTPGet(const std::string &AURL);
  std::string HTTPPost(const std::string &ADados, const std::string &AURL);
  int HTTPResultCode() const { return FSSLHttpClass->HTTPResultCode(); }
  int InternalErrorCode() const { return FSSLHttpClass->InternalErrorCode(); }

  // --- hashes -----------------------------------------------------------------
  // Output: outHexa (upper-case), outBase64, outBinary.  With Assina the
  // digest is signed with the certificate's private key.
  std::string CalcHash(std::istream *AStream, TSSLDgst Digest, TSSLHashOutput Saida = outHexa,
                       bool Assina = false);
  std::string CalcHash(const std::string &AData, TSSLDgst Digest, TSSLHashOutput Saida = outHexa,
                       bool Assina = false);
  // The lines, each ended by CR LF.
  std::string CalcHash(const std::vector<std::string> &ALinhas, TSSLDgst Digest,
                       TSSLHashOutput Saida = outHexa, bool Assina = false);
  std::string CalcHashArquivo(const std::string &NomeArquivo, TSSLDgst Digest,
                              TSSLHashOutput Saida = outHexa, bool Assina = false);
  // The expected hash (or signature when Assinado) may be given in
  // hexadecimal, Base64 or raw bytes.
  bool ValidarHash(std::istream *AStream, TSSLDgst Digest, const std::string &Hash,
                   bool Assinado = false);
  bool ValidarHash(const std::string &AData, TSSLDgst Digest, const std::string &Hash,
                   bool Assinado = false);
  bool ValidarHash(const std::vector<std::string> &ALinhas, TSSLDgst Digest,
                   const std::string &Hash, bool Assinado = false);
  // HMAC (RFC 2104), raw bytes.
  std::string CalcHMAC(const std::string &AData, const std::string &AKey, TSSLDgst Digest);

private:
  friend class TDFeSendThread;

  void TrocarCryptClass(std::unique_ptr<TDFeSSLCryptClass> c);
  std::string EnviarPorThread(const std::string &ConteudoXML, const std::string &AURL,
                              const std::string &ASoapAction, const std::string &AMimeType,
                              const std::string &AAuthorizationHeader);
  void RecolherThreads(bool aguardarTodas);

  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;

  TSSLType FSSLType = LT_all;
  TSSLDgst FSSLDgst = dgstSHA1;
  TSSLStoreLocation FStoreLocation = slCurrentUser;
  std::string FStoreName = "My";
  std::string FStorePath, FPathCAs;
  std::string FArquivoPFX, FDadosPFX, FURLPFX, FNumeroSerie;
  ssl::TSegredo FSenha;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  std::string FNameSpaceURI;
  bool FUseCertificateHTTP = true;
  TDFeSSLAntesDeAssinar FAntesDeAssinar;

  // Serialises every HTTP request of this object, including those of send
  // threads that were given up on.
  std::mutex FSendLock;
  // Send threads abandoned after a time-out; joined before this object dies.
  std::vector<std::shared_ptr<TDFeSendThread>> FThreads;
  std::mutex FConexoesLock;
  std::shared_ptr<TConexoesHttp> FConexoesHttp;
};
