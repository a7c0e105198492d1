#include "nfe/security/ConexoesHttp.h"

#include <curl/curl.h>

#include "nfe/model/FiscalException.h"

struct TConexoesHttp::TCompartilhamento {
  TCompartilhamento() : Share(curl_share_init()) {
    if (!Share) throw EFiscalDFeException("Falha ao iniciar a biblioteca HTTP");
    // The lock callbacks must be in place before any data is shared.
    curl_share_setopt(Share, CURLSHOPT_LOCKFUNC, Travar);
    curl_share_setopt(Share, CURLSHOPT_UNLOCKFUNC, Destravar);
    curl_share_setopt(Share, CURLSHOPT_USERDATA, this);
    if (curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
      curl_share_cleanup(Share);
      throw EFiscalDFeException("Falha ao iniciar a biblioteca HTTP");
    }
  }
  ~TCompartilhamento() { curl_share_cleanup(Share); }  // closes the connections

  static void Travar(CURL *, curl_lock_data dado, curl_lock_access, void *eu) {
    static_cast<TCompartilhamento *>(eu)->Travas[dado].lock();
  }
  static void Destravar(CURL *, curl_lock_data dado, void *eu) {
    static_cast<TCompartilhamento *>(eu)->Travas[dado].unlock();
  }

  CURLSH *Share;
  // One per kind of data libcurl locks (the cache and the share itself).
  std::mutex Travas[CURL_LOCK_DATA_LAST];
};

TConexoesHttp::TConexoesHttp() = default;
TConexoesHttp::~TConexoesHttp() = default;

void *TConexoesHttp::Para(const std::string &identidade) {
  std::lock_guard<std::mutex> trava(FTrava);
  if (!FAtual || identidade != FIdentidade) {
    FAtual.reset();
    FAtual = std::make_unique<TCompartilhamento>();
    FIdentidade = identidade;
  }
  return FAtual->Share;
}
