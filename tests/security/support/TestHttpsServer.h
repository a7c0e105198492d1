// A loopback HTTP(S) server for tests, on an ephemeral port, started and
// stopped by the test.  Start() returns once the socket listens, so no test
// waits on a clock.  With TLS it can require a client certificate from a
// given CA; every request is captured (method, path, headers, body, the
// client certificate's subject and serial) and answered by a handler.
//
//   nfetest::TestHttpsServer srv({.CertPem = s.CertPem(), .KeyPem = s.KeyPem(),
//                                 .ClientCaPem = ca.CertPem()});
//   srv.SetHandler([](const nfetest::HttpRequest &) { return nfetest::HttpResponse{200, "<ok/>"};
//   }); srv.Start();  ... srv.Url("/ws") ...  srv.Requests()
//
// Without TLS it serves plain HTTP (a stand-in proxy sees CONNECT requests).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nfe/model/Descritor.h"

namespace nfetest {

struct HttpRequest {
  std::string Method, Target, Version;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // From the client certificate, when one was presented.
  std::string ClientSubject;
  std::string ClientSerialHex;
  // Which accepted connection carried it, counting from 1.
  int Connection = 0;
  // Value of the first header with that name (case-insensitive), "" if none.
  std::string Header(const std::string &name) const;
};

struct HttpResponse {
  HttpResponse() = default;
  HttpResponse(int status, std::string body) : Status(status), Body(std::move(body)) {}

  int Status = 200;
  std::string Body;
  std::string ContentType = "application/soap+xml; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> Headers;
  // Keep the connection open without answering until the server stops.
  bool NeverAnswer = false;
  // Hold the answer this long (to widen a window in concurrency tests).
  int DelayMs = 0;
  // Leave the connection open for the client's next request (every answer
  // but a proxy's 407 closes it otherwise).
  bool KeepAlive = false;
  // Close the connection at once, the request taken but not answered.
  bool HangUp = false;
};

class TestHttpsServer {
public:
  struct Options {
    bool Tls = true;
    std::string CertPem, KeyPem;  // server certificate (+ chain) and key
    std::string ClientCaPem;      // CA that client certificates must chain to
    bool RequireClientCert = true;
    // Close each connection as soon as the request headers are in, without
    // reading the body or answering.
    bool HangUpAfterHeaders = false;
  };

  explicit TestHttpsServer(Options options);
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer &) = delete;
  TestHttpsServer &operator=(const TestHttpsServer &) = delete;

  void SetHandler(std::function<HttpResponse(const HttpRequest &)> handler);
  void Start();
  void Stop();

  int Port() const { return FPort; }
  // "https://<host>:<port><path>" (http:// without TLS).
  std::string Url(const std::string &path = "/", const std::string &host = "localhost") const;

  std::vector<HttpRequest> Requests() const;
  // Handshakes that failed, with OpenSSL's reason.
  std::vector<std::string> HandshakeErrors() const;
  // Most requests ever handled at the same time.
  int MaxConcurrent() const { return FMaxConcurrent; }
  // Connections accepted so far.
  int Connections() const { return FAccepted; }
  // Waits (at most `ms`) until no connection is open; true when none is.
  bool WaitAllClosed(int ms) const;

private:
  struct Impl;
  void AcceptLoop();
  void Serve(int fd, int number);

  Options FOptions;
  std::unique_ptr<Impl> FImpl;
  int FPort = 0;
  TDescritor FListen;
  // A pipe whose write wakes the accept loop up to stop.
  TDescritor FAcordarLer, FAcordarEscrever;
  std::thread FAcceptThread;
  mutable std::mutex FLock;
  std::condition_variable FStopped;
  bool FStopping = false;
  std::vector<std::thread> FConnections;
  std::vector<int> FOpenFds;
  std::function<HttpResponse(const HttpRequest &)> FHandler;
  std::vector<HttpRequest> FRequests;
  std::vector<std::string> FHandshakeErrors;
  std::atomic<int> FActive{0};
  std::atomic<int> FMaxConcurrent{0};
  std::atomic<int> FAccepted{0};
  int FOpen = 0;  // connections not yet closed (under FLock)
  mutable std::condition_variable FClosed;
};

}  // namespace nfetest
