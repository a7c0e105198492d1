#include "nfe/security/DFeHttpOpenSSL.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "nfe/model/FiscalException.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/model/RelogioMonotonico.h"
#include "nfe/security/AutoridadesConfiaveis.h"
#include "nfe/security/DFeSSL.h"

namespace {

using CurlEasyPtr = TPonteiroC<CURL, curl_easy_cleanup>;
using CurlMultiPtr = TPonteiroC<CURLM, curl_multi_cleanup>;
using CurlSlistPtr = TPonteiroC<curl_slist, curl_slist_free_all>;

void IniciarCurl() {
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The check helper for libcurl: an option it refuses is a program error
// worth a clear message rather than a request sent half-configured.
template <typename T>
void Opcao(CURL *curl, CURLoption opcao, T valor) {
  const CURLcode r = curl_easy_setopt(curl, opcao, valor);
  if (r != CURLE_OK)
    throw EFiscalDFeException(std::string("Falha ao configurar a requisição HTTP: ") +
                              curl_easy_strerror(r));
}

void AdicionarCabecalho(CurlSlistPtr &lista, const std::string &linha) {
  curl_slist *nova = curl_slist_append(lista.get(), linha.c_str());
  if (!nova) throw EFiscalDFeException("Falha ao montar os cabeçalhos HTTP");
  lista.release();
  lista.reset(nova);
}

// Exactly the version asked for: minimum and maximum alike.
long VersaoTLS(TSSLType tipo) {
  auto exata = [](long minimo, long maximo) { return minimo | maximo; };
  switch (tipo) {
    case LT_TLSv1:
      return exata(CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0);
    case LT_TLSv1_1:
      return exata(CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1);
    case LT_TLSv1_2:
      return exata(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2);
    case LT_TLSv1_3:
      return exata(CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3);
    default:
      return CURL_SSLVERSION_DEFAULT;  // the library's current minimum and best
  }
}

std::string MotivoVerificacao(long resultado) {
  switch (resultado) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "emitido por uma autoridade que não é confiável (inclua a cadeia da autoridade "
             "em PathCAs)";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "certificado do servidor expirado";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "certificado do servidor ainda não é válido";
    case X509_V_ERR_CERT_REVOKED:
      return "certificado do servidor revogado";
    default:
      return X509_verify_cert_error_string(resultado);
  }
}

struct TEstadoTransferencia {
  std::string *Corpo = nullptr;
  std::vector<std::string> *Cabecalhos = nullptr;
  std::string LinhaStatus;
  curl_off_t Baixado = -1, Enviado = -1;
  TInstanteMonotonico UltimaAtividade = AgoraMonotonico();
};

size_t AoReceber(char *dados, size_t tamanho, size_t n, void *usuario) {
  auto *e = static_cast<TEstadoTransferencia *>(usuario);
  e->Corpo->append(dados, tamanho * n);
  return tamanho * n;
}

size_t AoReceberCabecalho(char *dados, size_t tamanho, size_t n, void *usuario) {
  auto *e = static_cast<TEstadoTransferencia *>(usuario);
  std::string linha(dados, tamanho * n);
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.pop_back();
  if (linha.rfind("HTTP/", 0) == 0) {
    e->LinhaStatus = linha;
    e->Cabecalhos->clear();  // a new response (after 100 Continue or a redirect)
  }
  if (!linha.empty()) e->Cabecalhos->push_back(linha);
  return tamanho * n;
}

int AoProgredir(void *usuario, curl_off_t, curl_off_t baixado, curl_off_t, curl_off_t enviado) {
  auto *e = static_cast<TEstadoTransferencia *>(usuario);
  if (baixado != e->Baixado || enviado != e->Enviado) {
    e->Baixado = baixado;
    e->Enviado = enviado;
    e->UltimaAtividade = AgoraMonotonico();
  }
  return 0;
}

CURLcode AoCriarContextoTLS(CURL *, void *sslCtx, void *usuario) {
  return static_cast<CURLcode>(
      static_cast<TDFeHttpOpenSSL *>(usuario)->ConfigurarContextoTLS(sslCtx));
}

// The request body, handed to libcurl as it asks.  libcurl sends a request
// again by itself when a reused connection closes before any answer; that
// needs the body from its start, which is refused once any of it went out:
// a message the authority may have processed must not arrive twice.
struct TCorpoPedido {
  const std::string *Dados = nullptr;
  std::size_t Posicao = 0;
};

size_t AoLerCorpo(char *destino, size_t tamanho, size_t n, void *usuario) {
  auto *c = static_cast<TCorpoPedido *>(usuario);
  const std::size_t parte = std::min(tamanho * n, c->Dados->size() - c->Posicao);
  std::memcpy(destino, c->Dados->data() + c->Posicao, parte);
  c->Posicao += parte;
  return parte;
}

int AoVoltarCorpo(void *usuario, curl_off_t posicao, int origem) {
  const auto *c = static_cast<TCorpoPedido *>(usuario);
  return origem == SEEK_SET && posicao == 0 && c->Posicao == 0 ? CURL_SEEKFUNC_OK
                                                               : CURL_SEEKFUNC_FAIL;
}

// Who a request speaks for over TLS, as a SHA-256 digest: the certificate
// presented and its chain, the authorities trusted besides the system's,
// the TLS version and the proxy with its credentials (which never leave
// this digest).
std::string Identidade(bool usarCertificado, const X509 *certificado,
                       const std::vector<ssl::X509Ptr> &cadeia,
                       const std::vector<ssl::X509Ptr> &autoridades, TSSLType tipo,
                       const std::vector<const std::string *> &proxy) {
  using CtxPtr = TPonteiroC<EVP_MD_CTX, EVP_MD_CTX_free>;
  CtxPtr ctx(EVP_MD_CTX_new());
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  auto somar = [&](const void *dados, std::size_t n) {
    ok = ok && EVP_DigestUpdate(ctx.get(), dados, n) == 1;
  };
  auto somarCertificado = [&](const X509 *x) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    ok = ok && X509_digest(x, EVP_sha256(), md, &n) == 1;
    somar(md, n);
  };
  const int cabecalho[] = {usarCertificado ? 1 : 0, static_cast<int>(tipo),
                           static_cast<int>(cadeia.size()), static_cast<int>(autoridades.size())};
  somar(cabecalho, sizeof cabecalho);
  if (usarCertificado) somarCertificado(certificado);
  for (const auto &x : cadeia) somarCertificado(x.get());
  for (const auto &x : autoridades) somarCertificado(x.get());
  for (const std::string *p : proxy) {
    const std::size_t n = p->size();
    somar(&n, sizeof n);
    somar(p->data(), n);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), md, &n) == 1;
  if (!ok) throw EFiscalDFeException("Falha ao preparar a requisição HTTP: " + ssl::DrenarErros());
  return std::string(reinterpret_cast<char *>(md), n);
}

}  // namespace

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL &owner) : TDFeSSLHttpClass(owner) {
  IniciarCurl();
}

TDFeHttpOpenSSL::~TDFeHttpOpenSSL() {
  ssl::Limpar(FConfig.ProxyPass);
}

void TDFeHttpOpenSSL::Clear() {
  TDFeSSLHttpClass::Clear();
  FLastErrorDesc.clear();
  FErroContexto.clear();
}

void TDFeHttpOpenSSL::Preparar() {
  TConfiguracao c;
  TDFeSSLCryptClass &crypt = FpDFeSSL.SSLCryptClass();
  if (FpDFeSSL.UseCertificateHTTP() && crypt.CertificadoX509()) {
    if (!crypt.ChavePrivada())
      throw EFiscalDFeException(
          "O certificado carregado não tem chave privada para identificar o cliente");
    c.UsarCertificado = true;
    c.Certificado = ssl::Referenciar(crypt.CertificadoX509());
    c.Chave = ssl::Referenciar(crypt.ChavePrivada());
    for (x509_st *x : crypt.CadeiaCertificados()) c.Cadeia.push_back(ssl::Referenciar(x));
  }
  c.Autoridades = ssl::AutoridadesAdicionais(FpDFeSSL.PathCAs());
  c.ProxyHost = FpDFeSSL.ProxyHost();
  c.ProxyPort = FpDFeSSL.ProxyPort();
  c.ProxyUser = FpDFeSSL.ProxyUser();
  c.ProxyPass = FpDFeSSL.ProxyPass();
  c.TimeOut = FpDFeSSL.TimeOut();
  c.SSLType = FpDFeSSL.SSLType();
  c.Conexoes = FpDFeSSL.ConexoesHttp();
  c.Identidade = Identidade(c.UsarCertificado, c.Certificado.get(), c.Cadeia, c.Autoridades,
                            c.SSLType, {&c.ProxyHost, &c.ProxyPort, &c.ProxyUser, &c.ProxyPass});
  c.Preparada = true;
  ssl::Limpar(FConfig.ProxyPass);
  FConfig = std::move(c);
  FAbortado = false;
}

void TDFeHttpOpenSSL::DefinirTimeOut(int milissegundos) {
  FConfig.TimeOut = milissegundos;
}

void TDFeHttpOpenSSL::Abortar() {
  FAbortado = true;
  std::lock_guard<std::mutex> lock(FMultiLock);
  if (FMulti) curl_multi_wakeup(static_cast<CURLM *>(FMulti));
}

int TDFeHttpOpenSSL::ConfigurarContextoTLS(void *sslCtx) {
  SSL_CTX *ctx = static_cast<SSL_CTX *>(sslCtx);
  X509_STORE *store = SSL_CTX_get_cert_store(ctx);
  ssl::AdicionarAutoridades(store, FConfig.Autoridades);
  if (FConfig.UsarCertificado) {
    bool ok = SSL_CTX_use_certificate(ctx, FConfig.Certificado.get()) == 1 &&
              SSL_CTX_use_PrivateKey(ctx, FConfig.Chave.get()) == 1;
    for (const auto &c : FConfig.Cadeia) ok = ok && SSL_CTX_add1_chain_cert(ctx, c.get()) == 1;
    if (!ok || SSL_CTX_check_private_key(ctx) != 1) {
      FErroContexto = "Falha ao apresentar o certificado do cliente: " + ssl::DrenarErros();
      return CURLE_SSL_CERTPROBLEM;
    }
  }
  return CURLE_OK;
}

void TDFeHttpOpenSSL::DescreverFalha(int codigo, const std::string &detalhe, long verificacao) {
  std::string motivo;
  bool comDetalhe = true;
  switch (codigo) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      motivo = "Endereço inválido: " + FURL;
      break;
    case CURLE_COULDNT_RESOLVE_PROXY:
      motivo = "Não foi possível localizar o proxy";
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      motivo = "Não foi possível localizar o servidor";
      break;
    case CURLE_COULDNT_CONNECT:
      motivo = "Não foi possível conectar ao servidor";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      motivo = "Tempo limite de " + std::to_string(FConfig.TimeOut) +
               " ms esgotado sem resposta do servidor";
      break;
    case CURLE_SSL_CONNECT_ERROR:
      motivo = "Falha na negociação TLS com o servidor";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      // The chain is checked by OpenSSL (its verdict is kept), the name by
      // libcurl afterwards (its text names the "target host name").
      if (detalhe.find("host name") != std::string::npos)
        motivo =
            "Certificado do servidor recusado: o nome no certificado não corresponde ao "
            "endereço " +
            FURL;
      else if (verificacao != X509_V_OK)
        motivo = "Certificado do servidor recusado: " + MotivoVerificacao(verificacao);
      else
        motivo = "Certificado do servidor recusado";
      break;
    case CURLE_SSL_CERTPROBLEM:
      motivo = FErroContexto.empty() ? "Problema com o certificado do cliente" : FErroContexto;
      comDetalhe = FErroContexto.empty();
      break;
    case CURLE_GOT_NOTHING:
      motivo = "O servidor fechou a conexão sem responder";
      break;
    case CURLE_SEND_ERROR:
      motivo = "Falha ao enviar dados ao servidor";
      break;
    case CURLE_RECV_ERROR:
      motivo = "Falha ao receber dados do servidor";
      break;
    case CURLE_SSL_CACERT_BADFILE:
      motivo = "Não foi possível ler os certificados de autoridades";
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      motivo = "Requisição cancelada";
      comDetalhe = false;
      break;
    default:
      motivo = curl_easy_strerror(static_cast<CURLcode>(codigo));
      break;
  }
  if (comDetalhe && !detalhe.empty()) motivo += " (" + detalhe + ")";
  FLastErrorDesc = motivo;
}

void TDFeHttpOpenSSL::Execute() {
  Clear();
  if (!FConfig.Preparada) Preparar();
  // The next request reads the settings again.
  struct Esquecer {
    TConfiguracao &c;
    ~Esquecer() {
      ssl::Limpar(c.ProxyPass);
      c = TConfiguracao();
    }
  } esquecer{FConfig};

  CurlEasyPtr easy(curl_easy_init());
  CurlMultiPtr multi(curl_multi_init());
  if (!easy || !multi) throw EFiscalDFeException("Falha ao iniciar a biblioteca HTTP");
  CURL *c = easy.get();

  char erro[CURL_ERROR_SIZE] = "";
  TEstadoTransferencia estado;
  estado.Corpo = &FDataResp;
  estado.Cabecalhos = &FHeaderResp;

  Opcao(c, CURLOPT_ERRORBUFFER, erro);
  Opcao(c, CURLOPT_NOSIGNAL, 1L);
  Opcao(c, CURLOPT_URL, FURL.c_str());
  Opcao(c, CURLOPT_SHARE, static_cast<CURLSH *>(FConfig.Conexoes->Para(FConfig.Identidade)));
  TCorpoPedido corpo{&FDataReq};
  auto enviarCorpo = [&] {
    Opcao(c, CURLOPT_POST, 1L);
    Opcao(c, CURLOPT_READFUNCTION, AoLerCorpo);
    Opcao(c, CURLOPT_READDATA, &corpo);
    Opcao(c, CURLOPT_SEEKFUNCTION, AoVoltarCorpo);
    Opcao(c, CURLOPT_SEEKDATA, &corpo);
    Opcao(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(FDataReq.size()));
  };
  if (FMethod == "POST") {
    enviarCorpo();
  } else if (FMethod == "GET" || FMethod.empty()) {
    Opcao(c, CURLOPT_HTTPGET, 1L);
    Opcao(c, CURLOPT_FOLLOWLOCATION, 1L);  // downloads may be redirected
    Opcao(c, CURLOPT_MAXREDIRS, 5L);
  } else {
    if (!FDataReq.empty()) enviarCorpo();
    Opcao(c, CURLOPT_CUSTOMREQUEST, FMethod.c_str());
  }

  CurlSlistPtr cabecalhos;
  if (!FMimeType.empty()) AdicionarCabecalho(cabecalhos, "Content-Type: " + FMimeType);
  if (!FSoapAction.empty()) AdicionarCabecalho(cabecalhos, "SOAPAction: \"" + FSoapAction + "\"");
  for (const auto &h : FHeaderReq) AdicionarCabecalho(cabecalhos, h);
  AdicionarCabecalho(cabecalhos, "Expect:");  // no 100-continue round trip
  Opcao(c, CURLOPT_HTTPHEADER, cabecalhos.get());
  Opcao(c, CURLOPT_ACCEPT_ENCODING, "");

  Opcao(c, CURLOPT_WRITEFUNCTION, AoReceber);
  Opcao(c, CURLOPT_WRITEDATA, &estado);
  Opcao(c, CURLOPT_HEADERFUNCTION, AoReceberCabecalho);
  Opcao(c, CURLOPT_HEADERDATA, &estado);
  Opcao(c, CURLOPT_NOPROGRESS, 0L);
  Opcao(c, CURLOPT_XFERINFOFUNCTION, AoProgredir);
  Opcao(c, CURLOPT_XFERINFODATA, &estado);

  // The server must prove who it is: chain and name are verified, always.
  Opcao(c, CURLOPT_SSL_VERIFYPEER, 1L);
  Opcao(c, CURLOPT_SSL_VERIFYHOST, 2L);
  Opcao(c, CURLOPT_SSL_CTX_FUNCTION, AoCriarContextoTLS);
  Opcao(c, CURLOPT_SSL_CTX_DATA, this);
  Opcao(c, CURLOPT_SSLVERSION, VersaoTLS(FConfig.SSLType));

  if (FConfig.TimeOut > 0) Opcao(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FConfig.TimeOut));

  std::string proxy, proxyUser;
  if (!FConfig.ProxyHost.empty()) {
    proxy = FConfig.ProxyHost + (FConfig.ProxyPort.empty() ? "" : ":" + FConfig.ProxyPort);
    Opcao(c, CURLOPT_PROXY, proxy.c_str());
    if (!FConfig.ProxyUser.empty()) {
      Opcao(c, CURLOPT_PROXYUSERNAME, FConfig.ProxyUser.c_str());
      Opcao(c, CURLOPT_PROXYPASSWORD, FConfig.ProxyPass.c_str());
      Opcao(c, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
  }

  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK)
    throw EFiscalDFeException("Falha ao iniciar a requisição HTTP");
  {
    std::lock_guard<std::mutex> lock(FMultiLock);
    FMulti = multi.get();
  }

  // The transfer runs here, so that an abort from another thread and the
  // time-out without activity are seen within one poll.
  CURLcode resultado = CURLE_OK;
  bool terminou = false, nossoTimeOut = false;
  const auto limite = std::chrono::milliseconds(FConfig.TimeOut);
  estado.UltimaAtividade = AgoraMonotonico();
  for (;;) {
    int rodando = 0;
    const CURLMcode mc = curl_multi_perform(multi.get(), &rodando);
    int restantes = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi.get(), &restantes)) {
      if (msg->msg == CURLMSG_DONE) {
        resultado = msg->data.result;
        terminou = true;
      }
    }
    if (terminou) break;
    if (mc != CURLM_OK) {
      resultado = CURLE_FAILED_INIT;
      std::snprintf(erro, sizeof erro, "%s", curl_multi_strerror(mc));
      break;
    }
    if (FAbortado) {
      resultado = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int esperaMs = 1000;
    if (FConfig.TimeOut > 0) {
      const auto ocioso = AgoraMonotonico() - estado.UltimaAtividade;
      if (ocioso >= limite) {
        resultado = CURLE_OPERATION_TIMEDOUT;
        nossoTimeOut = true;
        break;
      }
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - ocioso);
      esperaMs = static_cast<int>(std::min<long long>(esperaMs, falta.count() + 1));
    }
    curl_multi_poll(multi.get(), nullptr, 0, esperaMs, nullptr);
  }

  {
    std::lock_guard<std::mutex> lock(FMultiLock);
    FMulti = nullptr;
  }
  long status = 0, verificacao = X509_V_OK;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verificacao);
  curl_multi_remove_handle(multi.get(), c);
  FHTTPResultCode = static_cast<int>(status);

  // A reused connection that closed without an answer after the request
  // went out: to the caller the same as a fresh one that did.
  if (resultado == CURLE_SEND_FAIL_REWIND) {
    resultado = CURLE_GOT_NOTHING;
    erro[0] = '\0';
  }
  if (resultado != CURLE_OK) {
    FInternalErrorCode = static_cast<int>(resultado);
    DescreverFalha(resultado, nossoTimeOut ? std::string() : std::string(erro), verificacao);
    throw EFiscalDFeException(FLastErrorDesc);
  }
  if (FHTTPResultCode < 200 || FHTTPResultCode > 299) FLastErrorDesc = estado.LinhaStatus;
}
