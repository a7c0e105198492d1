// The connections one component keeps open between its requests
// (keep-alive): a libcurl connection cache shared by every request of one
// TDFeSSL, whether it runs on the caller's thread or on a send thread, so
// that consecutive requests to the same authority go over one TLS session
// instead of a handshake each.
//
// A pooled TLS connection carries the client certificate it presented and
// the authorities it trusted when it was opened.  Both are installed from
// memory, where libcurl cannot compare them, so the pool is told under which
// identity each request goes: when that changes, the connections kept so far
// are closed and new ones are opened.
//
//   TConexoesHttp conexoes;
//   curl_easy_setopt(easy, CURLOPT_SHARE, conexoes.Para(identidade));
//
// The requests of one component never overlap (TDFeSSL serialises them);
// the pool is still safe to reach from several threads.
#pragma once

#include <memory>
#include <mutex>
#include <string>

class TConexoesHttp {
public:
  TConexoesHttp();
  ~TConexoesHttp();
  TConexoesHttp(const TConexoesHttp &) = delete;
  TConexoesHttp &operator=(const TConexoesHttp &) = delete;

  // The share handle (CURLSH *) for a request under `identidade`; the
  // connections of another identity are closed first.  Valid until the next
  // call with another identity; no request may be running then.
  void *Para(const std::string &identidade);

private:
  struct TCompartilhamento;
  std::mutex FTrava;
  std::string FIdentidade;
  std::unique_ptr<TCompartilhamento> FAtual;
};
