// Helpers of the simulator tests: throw-away certificates, an HTTPS client
// (libcurl) that presents the company's certificate, an issuer that signs
// the writer's test notes, events and voidings with it (the project's
// component and signer), the simulator in-process on a fixed clock, and
// readers of its answers.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NotasDeTeste.h"
#include "TestCerts.h"
#include "TestSupport.h"
#include "nfe/component/FiscalNFe.h"
#include "simulador/Autoridade.h"
#include "simulador/Configuracao.h"
#include "simulador/Simulador.h"

namespace simteste {

namespace fs = std::filesystem;

inline constexpr const char *CTipoSoap = "application/soap+xml; charset=utf-8";
// The issuer of the writer's test notes, and their state (SP).
inline constexpr const char *CCNPJ = "11222333000181";
inline constexpr const char *CCSC = "0123456789ABCDEF0123456789ABCDEF0123";

const nfetest::TestCA &CA();
const nfetest::TestCertificate &Servidor();
// The company's certificate, valid from 30 days before the test notes' date.
const nfetest::TestCertificate &Empresa();

// The moment the test notes were issued (2026-12-10 14:05:09 -03:00) plus
// `depois`.
std::chrono::system_clock::time_point Emissao(std::chrono::seconds depois = {});

struct TRespostaHttp {
  int Curl = 0;  // CURLcode
  long Http = 0;
  std::string Corpo;
};

// HTTPS over libcurl, trusting the test CA, presenting `certificado` (none
// when null).  One connection is kept and reused between requests.
class TClienteHttps {
public:
  explicit TClienteHttps(const nfetest::TestCertificate *certificado = &Empresa(),
                         long tempoLimiteMs = 20000);
  ~TClienteHttps();
  TClienteHttps(const TClienteHttps &) = delete;
  TClienteHttps &operator=(const TClienteHttps &) = delete;

  TRespostaHttp Post(const std::string &url, const std::string &corpo,
                     const std::string &tipo = CTipoSoap);

private:
  void *FCurl;
  std::string FCertificado, FChave, FCA;
};

// The SOAP 1.2 request as the authority's services take it.
std::string Envelope(const std::string &servico, const std::string &mensagem);
// The answer message inside nfeResultMsg (with or without a prefix),
// unescaped when it came escaped; "" when there is none.
std::string Ret(const std::string &resposta);
// The text of the first <tag>...</tag> ("" when absent).
std::string Campo(const std::string &xml, const std::string &tag);
// The reason `xml` fails the official schema `relativo` (under the shared
// schemas folder); "" when it is valid.
std::string ErroDeSchema(const std::string &xml, const std::string &relativo);

// The component as the communicator sets it up, files under `pasta`, the
// schemas of PL_009p, `certificado` as the company's and the tests' CSC.
void ConfigurarEmissor(TFiscalNFe &nfe, const fs::path &pasta,
                       const nfetest::TestCertificate &certificado = Empresa());

// Signs the writer's test notes, cancellations and voidings as the shop's
// system does: the project's component with the company's certificate and
// the CSC of the tests.
class TEmissor {
public:
  explicit TEmissor(const nfetest::TestCertificate &certificado = Empresa());
  // A signed NFC-e (offline, with its QR code) of number `nNF`, changed by
  // `ajuste` before signing; the NFe element without declaration.
  std::string NFCe(int nNF, const std::function<void(TNFe &)> &ajuste = {});
  static std::string Chave(const std::string &nfe);

  static std::string EnviNFe(const std::vector<std::string> &notas, bool sincrono = true);
  static std::string ConsSitNFe(const std::string &chave, int tpAmb = 2);
  static std::string ConsStatServ(int tpAmb = 2);
  static std::string ConsReciNFe(const std::string &nRec);
  std::string Cancelamento(const std::string &chave, const std::string &nProt, int nSeq = 1);
  std::string Inutilizacao(int inicio, int fim, int serie = 1);

  // The QR-code version of the NFC-e signed from now on (2.00 by default).
  void VersaoQRCode(TpcnVersaoQrCode versao);

  // Signs an NFe element again with this issuer's certificate (after a
  // change by hand).
  std::string Reassinar(const std::string &nfe) { return Assinar(nfe, "NFe", "infNFe"); }

private:
  std::string Assinar(const std::string &xml, const char *doc, const char *inf);

  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FPasta;
  TFiscalNFe FNFe;
};

// A test simulator's configuration: memory state, the tests' CSC, the
// clock at the test notes' issue plus five minutes (changeable through
// `Agora`), the log kept in `Log`.
struct TAmbienteSimulador {
  TAmbienteSimulador();
  sefazsim::TConfiguracaoSimulador Configuracao();
  std::string Url(const std::string &servico, int tpAmb = 2) const;
  // Starts a simulator with the configuration (changed by `ajuste`).
  void Iniciar(const std::function<void(sefazsim::TConfiguracaoSimulador &)> &ajuste = {});
  // Posts the message to the service; the answer message.
  std::string Pedir(const std::string &servico, const std::string &mensagem, int tpAmb = 2);

  // The simulator's log lines so far.
  std::vector<std::string> Linhas() const;

  std::shared_ptr<std::chrono::system_clock::time_point> Agora;
  struct TLog {
    std::mutex Trava;
    std::vector<std::string> Linhas;
  };
  std::shared_ptr<TLog> Log;
  std::unique_ptr<sefazsim::TSimulador> Simulador;
  TClienteHttps Cliente;
};

}  // namespace simteste
