#include "nfe/security/DFeSSL.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <sstream>
#include <thread>

#include "nfe/model/FiscalException.h"
#include "nfe/model/LeituraArquivo.h"
#include "nfe/model/RelogioMonotonico.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/ConexoesHttp.h"
#include "nfe/security/DFeHttpOpenSSL.h"
#include "nfe/security/DFeOpenSSL.h"
#include "nfe/security/DFeSSLXmlSignLibXml2.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/validation/Validador.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The send thread: one request on its own HTTP object, under the owner's
// send lock.  When the caller stops waiting it aborts the request; the
// owner joins the thread later (at the latest when it is destroyed).

class TDFeSendThread {
public:
  TDFeSendThread(TDFeSSL *owner, std::unique_ptr<TDFeSSLHttpClass> http, std::string conteudo,
                 std::string url, std::string soapAction, std::string mimeType,
                 std::string authorization)
      : FOwner(owner),
        FHttp(std::move(http)),
        FConteudo(std::move(conteudo)),
        FURL(std::move(url)),
        FSoapAction(std::move(soapAction)),
        FMimeType(std::move(mimeType)),
        FAuthorization(std::move(authorization)) {
    if (!FOwner || !FHttp || FConteudo.empty() || FURL.empty())
      throw EFiscalDFeException("TDFeSendThread, parâmetros inválidos");
  }

  ~TDFeSendThread() {
    if (FThread.joinable()) {
      FHttp->Abortar();
      FThread.join();
    }
  }

  void Iniciar() {
    FThread = std::thread([this] { Executar(); });
  }

  // Waits until the thread is done or the deadline passes, looking every
  // 50 ms; true when it is done.
  bool Aguardar(TInstanteMonotonico prazo) {
    std::unique_lock<std::mutex> lock(FLock);
    while (!FTerminada) {
      const auto agora = AgoraMonotonico();
      if (agora >= prazo) break;
      FAviso.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                std::chrono::milliseconds(50), prazo - agora));
    }
    return FTerminada;
  }

  bool Terminada() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTerminada;
  }
  std::string Resposta() {
    std::lock_guard<std::mutex> lock(FLock);
    return FResposta;
  }
  std::string Erro() {
    std::lock_guard<std::mutex> lock(FLock);
    return FErro;
  }
  void Abortar() { FHttp->Abortar(); }
  void Finalizar() {
    if (FThread.joinable()) FThread.join();
  }
  TDFeSSLHttpClass &Http() { return *FHttp; }

private:
  void Executar() {
    std::string resposta, erro;
    try {
      std::lock_guard<std::mutex> envio(FOwner->FSendLock);
      resposta = FHttp->Enviar(FConteudo, FURL, FSoapAction, FMimeType, FAuthorization);
    } catch (const std::exception &e) {
      erro = e.what();
      if (erro.empty()) erro = "Erro desconhecido";
    } catch (...) {
      erro = "Erro desconhecido";
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      FResposta = std::move(resposta);
      FErro = std::move(erro);
      FTerminada = true;
    }
    FAviso.notify_all();
  }

  TDFeSSL *FOwner;
  std::unique_ptr<TDFeSSLHttpClass> FHttp;
  std::string FConteudo, FURL, FSoapAction, FMimeType, FAuthorization;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FAviso;
  bool FTerminada = false;
  std::string FResposta, FErro;
};

// ---------------------------------------------------------------------------

namespace {

std::string LerStream(std::istream *s) {
  if (!s) throw EFiscalDFeException("Stream inválido");
  std::ostringstream ss;
  ss << s->rdbuf();
  return ss.str();
}

std::string JuntarLinhas(const std::vector<std::string> &linhas) {
  std::string r;
  for (const auto &l : linhas) r += l + "\r\n";
  return r;
}

}  // namespace

TDFeSSL::TDFeSSL()
    : FSSLCryptClass(std::make_unique<TDFeSSLCryptClass>(*this)),
      FSSLHttpClass(std::make_unique<TDFeSSLHttpClass>(*this)),
      FSSLXmlSignClass(std::make_unique<TDFeSSLXmlSignClass>(*this)) {}

TDFeSSL::~TDFeSSL() {
  RecolherThreads(true);
  FSSLCryptClass->DescarregarCertificado();
  ssl::Limpar(FProxyPass);
  ssl::Limpar(FDadosPFX);
}

// --- strategy selection ------------------------------------------------------

void TDFeSSL::TrocarCryptClass(std::unique_ptr<TDFeSSLCryptClass> c) {
  FSSLCryptClass->DescarregarCertificado();
  FSSLCryptClass = std::move(c);
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib v) {
  if (v == FSSLCryptLib) return;
  if (v == cryOpenSSL)
    TrocarCryptClass(std::make_unique<TDFeOpenSSL>(*this));
  else
    TrocarCryptClass(std::make_unique<TDFeSSLCryptClass>(*this));
  FSSLCryptLib = v;
}

std::unique_ptr<TDFeSSLHttpClass> TDFeSSL::CriarSSLHttpClass() {
  if (FSSLHttpLib == httpOpenSSL) return std::make_unique<TDFeHttpOpenSSL>(*this);
  return std::make_unique<TDFeSSLHttpClass>(*this);
}

std::shared_ptr<TConexoesHttp> TDFeSSL::ConexoesHttp() {
  std::lock_guard<std::mutex> lock(FConexoesLock);
  if (!FConexoesHttp) FConexoesHttp = std::make_shared<TConexoesHttp>();
  return FConexoesHttp;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib v) {
  if (v == FSSLHttpLib) return;
  FSSLHttpLib = v;
  FSSLHttpClass = CriarSSLHttpClass();
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (v == FSSLXmlSignLib) return;
  if (v == xsXmlSec)
    throw EFiscalDFeException("Assinador xsXmlSec não disponível nesta plataforma; use xsLibXml2");
  if (v == xsLibXml2)
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
  else
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
  FSSLXmlSignLib = v;
}

void TDFeSSL::SetSSLLib(TSSLLib v) {
  const TSSLLibSelecao s = SelecaoDeSSLLib(v, {FSSLCryptLib, FSSLHttpLib, FSSLXmlSignLib});
  SetSSLCryptLib(s.Crypt);
  SetSSLHttpLib(s.Http);
  SetSSLXmlSignLib(s.XmlSign);
}

void TDFeSSL::SetSSLCryptClass(std::unique_ptr<TDFeSSLCryptClass> c) {
  if (c) TrocarCryptClass(std::move(c));
}

void TDFeSSL::SetSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> c) {
  if (c) FSSLHttpClass = std::move(c);
}

void TDFeSSL::SetSSLXmlSignClass(std::unique_ptr<TDFeSSLXmlSignClass> c) {
  if (c) FSSLXmlSignClass = std::move(c);
}

// --- certificate sources -------------------------------------------------------

void TDFeSSL::SetArquivoPFX(const std::string &v) {
  if (v == FArquivoPFX) return;
  FArquivoPFX = v;
  if (!v.empty()) {
    FNumeroSerie.clear();
    ssl::Limpar(FDadosPFX);
  }
  DescarregarCertificado();
}

void TDFeSSL::SetDadosPFX(const std::string &v) {
  if (v == FDadosPFX) return;
  ssl::Limpar(FDadosPFX);
  FDadosPFX = v;
  if (!v.empty()) {
    FArquivoPFX.clear();
    FURLPFX.clear();
    FNumeroSerie.clear();
  }
  DescarregarCertificado();
}

void TDFeSSL::SetURLPFX(const std::string &v) {
  if (v == FURLPFX) return;
  FURLPFX = v;
  if (!v.empty()) {
    FNumeroSerie.clear();
    ssl::Limpar(FDadosPFX);
  }
  DescarregarCertificado();
}

void TDFeSSL::SetNumeroSerie(const std::string &v) {
  const std::string serie = NormalizarNumeroSerie(v);
  if (serie == FNumeroSerie) return;
  FNumeroSerie = serie;
  if (!serie.empty()) {
    FArquivoPFX.clear();
    ssl::Limpar(FDadosPFX);
    FURLPFX.clear();
  }
  DescarregarCertificado();
}

std::string TDFeSSL::Senha() const {
  return FSenha.str();
}

void TDFeSSL::SetSenha(const std::string &v) {
  if (v == FSenha.str()) return;
  FSenha.Trocar(v);
  DescarregarCertificado();
}

void TDFeSSL::SetProxyPass(std::string v) {
  ssl::Limpar(FProxyPass);
  FProxyPass = std::move(v);
}

// --- certificate -------------------------------------------------------------------

void TDFeSSL::CarregarCertificado() {
  FSSLCryptClass->CarregarCertificado();
}

void TDFeSSL::CarregarCertificadoSeNecessario() {
  if (!CertificadoLido()) CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() {
  FSSLCryptClass->DescarregarCertificado();
}

std::string TDFeSSL::SelecionarCertificado() {
  const std::string serie = FSSLCryptClass->SelecionarCertificado();
  if (!serie.empty()) {
    SetNumeroSerie(serie);
    CarregarCertificado();
  }
  return serie;
}

void TDFeSSL::LerCertificadosStore() {
  FSSLCryptClass->LerCertificadosStore();
}

bool TDFeSSL::CarregarCertificadoPublico(const std::string &DERBase64) {
  DescarregarCertificado();
  if (DERBase64.empty()) return false;
  return FSSLCryptClass->CarregarCertificadoPublico(DERBase64);
}

#define NFE_CERT_LEITURA(tipo, nome, campo)                                              \
  tipo TDFeSSL::nome() {                                                                 \
    if (FSSLCryptClass->DadosCertificado().NumeroSerie().empty()) CarregarCertificado(); \
    return FSSLCryptClass->DadosCertificado().campo();                                   \
  }
NFE_CERT_LEITURA(std::string, CertNumeroSerie, NumeroSerie)
NFE_CERT_LEITURA(TDateTime, CertDataVenc, DataVenc)
NFE_CERT_LEITURA(std::string, CertCertificadora, Certificadora)
NFE_CERT_LEITURA(std::string, CertIssuerName, IssuerName)
NFE_CERT_LEITURA(std::string, CertSubjectName, SubjectName)
NFE_CERT_LEITURA(std::string, CertRazaoSocial, RazaoSocial)
NFE_CERT_LEITURA(std::string, CertCNPJ, CNPJ)
NFE_CERT_LEITURA(TSSLTipoCertificado, CertTipo, Tipo)
#undef NFE_CERT_LEITURA

void TDFeSSL::ValidarCNPJCertificado(const std::string &CNPJDocumento) {
  const std::string documento = str::OnlyNumber(CNPJDocumento);
  if (documento.size() != 14) return;
  const std::string certificado = str::OnlyNumber(CertCNPJ());
  // A certificate without a CNPJ (a person's, or none found in it) cannot be
  // shown to be the company's: the authority refuses such a signature.
  if (certificado.size() != 14)
    throw EFiscalDFeException(
        "O certificado digital não traz CNPJ: não é possível conferir que é do emitente, CNPJ " +
        documento);
  const std::string erro = ConferirCNPJ(documento);
  if (!erro.empty()) throw EFiscalDFeException("Erro CNPJ Documento: " + erro);
  if (documento.compare(0, 8, certificado, 0, 8) != 0)
    throw EFiscalDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

// --- XML -------------------------------------------------------------------------------

std::string TDFeSSL::Assinar(const std::string &ConteudoXML, const std::string &docElement,
                             const std::string &infElement, const std::string &SignatureNode,
                             const std::string &SelectionNamespaces, const std::string &IdSignature,
                             const std::string &IdAttr) {
  // A declaration naming UTF-8 is given back to the signed text.
  std::string declaracao;
  const std::string inicio = str::LowerCase(ConteudoXML.substr(0, 50));
  const auto posEncoding = inicio.find("encoding");
  const auto posUtf8 = inicio.find("utf-8");
  if (posEncoding != std::string::npos && posUtf8 != std::string::npos && posEncoding < posUtf8) {
    const auto a = ConteudoXML.find("<?");
    const auto b = a == std::string::npos ? a : ConteudoXML.find("?>", a);
    if (b != std::string::npos) declaracao = ConteudoXML.substr(a, b + 2 - a);
  }

  if (FAntesDeAssinar) {
    std::string copia = ConteudoXML;
    FAntesDeAssinar(copia, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature,
                    IdAttr);
    if (copia != ConteudoXML) return copia;
  }

  std::string assinado = FSSLXmlSignClass->Assinar(
      ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature, IdAttr);
  if (!declaracao.empty()) {
    if (assinado.compare(0, 2, "<?") != 0) {
      assinado = declaracao + assinado;
    } else {
      const auto fim = assinado.find("?>");
      if (fim != std::string::npos && assinado.compare(0, fim + 2, declaracao) != 0)
        assinado = declaracao + assinado.substr(fim + 2);
    }
  }
  return assinado;
}

bool TDFeSSL::Validar(const std::string &ConteudoXML, const std::string &ArqSchema,
                      std::string &MsgErro) {
  MsgErro.clear();
  if (ArqSchema.empty()) throw EFiscalDFeException("Arquivo de Schema não especificado");
  std::error_code ec;
  if (!fs::exists(ArqSchema, ec))
    throw EFiscalDFeException("Arquivo \r\n" + ArqSchema + "\r\n" + "Não encontrado");
  return FSSLXmlSignClass->Validar(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(const std::string &ConteudoXML, std::string &MsgErro,
                                  const std::string &infElement, const std::string &SignatureNode,
                                  const std::string &SelectionNamespaces,
                                  const std::string &IdSignature, const std::string &IdAttr) {
  MsgErro.clear();
  return FSSLXmlSignClass->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode,
                                               SelectionNamespaces, IdSignature, IdAttr);
}

// --- HTTP ------------------------------------------------------------------------------

std::string TDFeSSL::Enviar(const std::string &ConteudoXML, const std::string &AURL,
                            const std::string &ASoapAction, const std::string &AMimeType,
                            const std::string &AAuthorizationHeader) {
  if (FUseCertificateHTTP) CarregarCertificadoSeNecessario();
  const std::string mime =
      AMimeType.empty() ? std::string("application/soap+xml; charset=utf-8") : AMimeType;
  RecolherThreads(false);
  if (FTimeOutPorThread)
    return EnviarPorThread(ConteudoXML, AURL, ASoapAction, mime, AAuthorizationHeader);
  std::lock_guard<std::mutex> envio(FSendLock);
  return FSSLHttpClass->Enviar(ConteudoXML, AURL, ASoapAction, mime, AAuthorizationHeader);
}

std::string TDFeSSL::EnviarPorThread(const std::string &ConteudoXML, const std::string &AURL,
                                     const std::string &ASoapAction, const std::string &AMimeType,
                                     const std::string &AAuthorizationHeader) {
  auto http = CriarSSLHttpClass();
  auto thread = std::make_shared<TDFeSendThread>(this, std::move(http), ConteudoXML, AURL,
                                                 ASoapAction, AMimeType, AAuthorizationHeader);
  // The settings are taken here, on the caller's thread.  The waiting below
  // enforces TimeOut, so the worker's own transport limit is lifted: the
  // caller, not a race between two clocks, decides when it is a time-out.
  try {
    thread->Http().Preparar();
  } catch (const std::exception &e) {
    throw EFiscalDFeException(std::string("Erro na thread de envio: ") + e.what());
  }
  thread->Http().DefinirTimeOut(0);
  const auto prazo = AgoraMonotonico() + std::chrono::milliseconds(FTimeOut);
  thread->Iniciar();

  const bool terminada = thread->Aguardar(prazo);
  std::string resposta, erro;
  if (terminada) {
    thread->Finalizar();
    resposta = thread->Resposta();
    erro = thread->Erro();
    FSSLHttpClass->SetHTTPResultCode(thread->Http().HTTPResultCode());
    FSSLHttpClass->SetInternalErrorCode(thread->Http().InternalErrorCode());
  } else {
    thread->Abortar();
    FThreads.push_back(std::move(thread));
    FSSLHttpClass->SetHTTPResultCode(0);
    FSSLHttpClass->SetInternalErrorCode(0);
  }
  if (!erro.empty()) throw EFiscalDFeException("Erro na thread de envio: " + erro);
  if (resposta.empty())
    throw EFiscalDFeException("Timeout - Não foi possível obter a resposta do servidor");
  return resposta;
}

void TDFeSSL::RecolherThreads(bool aguardarTodas) {
  for (auto it = FThreads.begin(); it != FThreads.end();) {
    if (aguardarTodas) (*it)->Abortar();
    if (aguardarTodas || (*it)->Terminada()) {
      (*it)->Finalizar();
      it = FThreads.erase(it);
    } else {
      ++it;
    }
  }
}

void TDFeSSL::HTTPMethod(const std::string &AMethod, const std::string &AURL) {
  std::lock_guard<std::mutex> envio(FSendLock);
  FSSLHttpClass->SetMethod(AMethod);
  FSSLHttpClass->SetURL(AURL);
  FSSLHttpClass->Execute();
}

std::string TDFeSSL::HTTPGet(const std::string &AURL) {
  std::lock_guard<std::mutex> envio(FSendLock);
  TDFeSSLHttpClass &http = *FSSLHttpClass;
  http.Clear();
  http.DataReq().clear();
  http.HeaderReq().clear();
  http.SetMimeType("");
  http.SetSoapAction("");
  http.SetMethod("GET");
  http.SetURL(AURL);
  http.Execute();
  return http.DataResp();
}

std::string TDFeSSL::HTTPPost(const std::string &ADados, const std::string &AURL) {
  std::lock_guard<std::mutex> envio(FSendLock);
  TDFeSSLHttpClass &http = *FSSLHttpClass;
  http.Clear();
  http.DataReq() = ADados;
  http.HeaderReq().clear();
  http.SetMimeType("");
  http.SetSoapAction("");
  http.SetMethod("POST");
  http.SetURL(AURL);
  http.Execute();
  return http.DataResp();
}

// --- hashes ----------------------------------------------------------------------------

std::string TDFeSSL::CalcHash(const std::string &AData, TSSLDgst Digest, TSSLHashOutput Saida,
                              bool Assina) {
  if (AData.empty()) throw EFiscalDFeException("Stream vazio");
  if (Assina) CarregarCertificadoSeNecessario();
  return FSSLCryptClass->CalcHash(AData, Digest, Saida, Assina);
}

std::string TDFeSSL::CalcHash(std::istream *AStream, TSSLDgst Digest, TSSLHashOutput Saida,
                              bool Assina) {
  return CalcHash(LerStream(AStream), Digest, Saida, Assina);
}

std::string TDFeSSL::CalcHash(const std::vector<std::string> &ALinhas, TSSLDgst Digest,
                              TSSLHashOutput Saida, bool Assina) {
  return CalcHash(JuntarLinhas(ALinhas), Digest, Saida, Assina);
}

std::string TDFeSSL::CalcHashArquivo(const std::string &NomeArquivo, TSSLDgst Digest,
                                     TSSLHashOutput Saida, bool Assina) {
  return CalcHash(LerArquivoInteiro(NomeArquivo), Digest, Saida, Assina);
}

bool TDFeSSL::ValidarHash(const std::string &AData, TSSLDgst Digest, const std::string &Hash,
                          bool Assinado) {
  if (AData.empty()) throw EFiscalDFeException("Stream vazio");
  if (Hash.empty()) throw EFiscalDFeException("Hash vazio");
  if (Assinado) CarregarCertificadoSeNecessario();
  return FSSLCryptClass->ValidarHash(AData, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(std::istream *AStream, TSSLDgst Digest, const std::string &Hash,
                          bool Assinado) {
  return ValidarHash(LerStream(AStream), Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const std::vector<std::string> &ALinhas, TSSLDgst Digest,
                          const std::string &Hash, bool Assinado) {
  return ValidarHash(JuntarLinhas(ALinhas), Digest, Hash, Assinado);
}

std::string TDFeSSL::CalcHMAC(const std::string &AData, const std::string &AKey, TSSLDgst Digest) {
  return ssl::HMAC(Digest, AData, AKey);
}
