// HTTP class over libcurl with OpenSSL.  The client certificate is the one
// loaded by the certificate class, installed from memory into each TLS
// context; the server's certificate chain and name are always verified,
// against the system authorities, the ICP-Brasil ones built into the
// program and TDFeSSL::PathCAs (AutoridadesConfiaveis.h).
//
// Connections stay open between requests of the same component while the
// certificate, the authorities, the TLS version and the proxy stay the same
// (ConexoesHttp.h).  A request whose reused connection drops before any
// answer is not sent again behind the caller's back: the authority may have
// processed it, so it fails as a connection closed without an answer, as it
// would on a fresh connection.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nfe/security/ConexoesHttp.h"
#include "nfe/security/DFeSSLHttpClass.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/security/SSLTypes.h"

class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
public:
  explicit TDFeHttpOpenSSL(TDFeSSL &owner);
  ~TDFeHttpOpenSSL() override;

  std::string ClassName() const override { return "TDFeHttpOpenSSL"; }
  void Clear() override;
  std::string LastErrorDesc() const override { return FLastErrorDesc; }
  void Execute() override;
  void Abortar() override;
  void Preparar() override;
  void DefinirTimeOut(int milissegundos) override;

  // Called from the TLS library while the handshake is set up.
  int ConfigurarContextoTLS(void *sslCtx);

private:
  struct TConfiguracao {
    bool Preparada = false;
    bool UsarCertificado = false;
    ssl::X509Ptr Certificado;
    ssl::EVPPKeyPtr Chave;
    std::vector<ssl::X509Ptr> Cadeia;
    std::vector<ssl::X509Ptr> Autoridades;
    std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    int TimeOut = 0;
    TSSLType SSLType = LT_all;
    // The component's open connections, and who the request's TLS speaks
    // for (certificate, trusted authorities, TLS version, proxy) as a digest.
    std::shared_ptr<TConexoesHttp> Conexoes;
    std::string Identidade;
  };
  void DescreverFalha(int codigo, const std::string &detalhe, long resultadoVerificacao);

  TConfiguracao FConfig;
  std::string FLastErrorDesc;
  std::string FErroContexto;

  std::atomic<bool> FAbortado{false};
  std::mutex FMultiLock;  // guards FMulti against Abortar from another thread
  void *FMulti = nullptr;
};
