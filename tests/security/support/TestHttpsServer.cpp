/*
 * Runs a loopback HTTP or HTTPS server for tests. Start sets up the TLS context and a listening
 * socket on a kernel-chosen port, then starts an accept thread that starts one Serve thread per
 * connection. Each Serve thread reads requests, records them and any handshake errors under FLock,
 * and writes what the current handler returns. Responses can be delayed, withheld until Stop, or
 * dropped, and counters track open and concurrent connections. Stop wakes the accept loop through
 * a pipe, shuts down open sockets and joins every thread; the destructor calls it.
 */
#include "TestHttpsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace nfetest {

namespace {

std::string Lower(std::string s) {
  for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Joins every queued OpenSSL error with "; " and leaves the queue empty.
std::string SslErrors() {
  std::string r;
  unsigned long e;
  char buf[256];
  while ((e = ERR_get_error()) != 0) {
    ERR_error_string_n(e, buf, sizeof buf);
    if (!r.empty()) r += "; ";
    r += buf;
  }
  return r;
}

// Any status not listed gets the reason text "Status".
const char *Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Server threads never take SIGPIPE (a client that hangs up must not end
// the test process); the code under test is left to handle its own.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A byte stream over TLS or a plain socket.
struct Conn {
  int fd = -1;
  SSL *ssl = nullptr;
  // Both paths return 0 or less when the peer has closed or on error, which is all the callers
  // test.
  int Read(char *buf, int n) {
    return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::read(fd, buf, n));
  }
  // Loops because a single write may send only part of the data, and returns false as soon as a
  // write fails.
  bool WriteAll(const std::string &s) {
    std::size_t done = 0;
    while (done < s.size()) {
      const int n = ssl ? SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done))
                        : static_cast<int>(::write(fd, s.data() + done, s.size() - done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

// Reads one request; false when the peer went away first.
bool ReadRequest(Conn &c, HttpRequest &req, bool headersOnly) {
  std::string data;
  char buf[4096];
  std::size_t headerEnd;
  // Reads until the blank line that ends the headers; body bytes that arrived in the same reads
  // are kept after it.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const int n = c.Read(buf, sizeof buf);
    if (n <= 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
  }
  const std::string head = data.substr(0, headerEnd);
  std::size_t pos = head.find("\r\n");
  const std::string first = head.substr(0, pos);
  // Splits the request line at its first and last space: "POST /ws HTTP/1.1" gives Method "POST",
  // Target "/ws" and Version "HTTP/1.1".
  const auto s1 = first.find(' '), s2 = first.rfind(' ');
  req.Method = first.substr(0, s1);
  req.Target = first.substr(s1 + 1, s2 - s1 - 1);
  req.Version = first.substr(s2 + 1);
  // pos starts at the end of the request line, and each pass takes the next line. The last line
  // has no CRLF after it, so it runs to the end of the head and ends the loop.
  while (pos != std::string::npos && pos < head.size()) {
    const std::size_t start = pos + 2;
    pos = head.find("\r\n", start);
    const std::string line =
        head.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
    const auto colon = line.find(':');
    // Lines without a colon are skipped. Leading spaces of the value are removed, but trailing
    // ones are kept.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    req.Headers.emplace_back(line.substr(0, colon), value);
  }
  std::size_t length = 0;
  const std::string cl = req.Header("Content-Length");
  // A non-numeric Content-Length makes std::stoul throw.
  if (!cl.empty()) length = std::stoul(cl);
  req.Body = data.substr(headerEnd + 4);
  // With headersOnly the rest of the body is not waited for, so the connection can be dropped
  // right after the headers.
  if (headersOnly) return true;
  while (req.Body.size() < length) {
    const int n = c.Read(buf, sizeof buf);
    if (n <= 0) return false;
    req.Body.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// The lookup is case-insensitive, the first header with the name wins, and the result is "" when
// there is none.
std::string HttpRequest::Header(const std::string &name) const {
  for (const auto &h : Headers)
    if (Lower(h.first) == Lower(name)) return h.second;
  return "";
}

struct TestHttpsServer::Impl {
  SSL_CTX *Ctx = nullptr;
  ~Impl() { SSL_CTX_free(Ctx); }
};

TestHttpsServer::TestHttpsServer(Options options)
    : FOptions(std::move(options)), FImpl(std::make_unique<Impl>()) {
  // Until SetHandler is called, every request gets 200 with body "<ok/>".
  FHandler = [](const HttpRequest &) { return HttpResponse{200, "<ok/>"}; };
}

TestHttpsServer::~TestHttpsServer() {
  Stop();
}

void TestHttpsServer::SetHandler(std::function<HttpResponse(const HttpRequest &)> handler) {
  // The lock lets the handler be swapped while connections are being served; Serve copies it under
  // the same lock.
  std::lock_guard<std::mutex> lock(FLock);
  FHandler = std::move(handler);
}

void TestHttpsServer::Start() {
  if (FOptions.Tls) {
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    FImpl->Ctx = ctx;
    // The first certificate in CertPem is the server's, and any further ones are sent as its
    // chain; SSL_CTX_add0_chain_cert takes ownership of those.
    BIO *bio = BIO_new_mem_buf(FOptions.CertPem.data(), static_cast<int>(FOptions.CertPem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    bool ok = cert && SSL_CTX_use_certificate(ctx, cert) == 1;
    X509_free(cert);
    while (X509 *extra = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
      ok = ok && SSL_CTX_add0_chain_cert(ctx, extra) == 1;
    BIO_free(bio);
    // Reading past the last PEM block leaves an error on the queue; clearing it keeps that error
    // out of later SslErrors reports.
    ERR_clear_error();
    bio = BIO_new_mem_buf(FOptions.KeyPem.data(), static_cast<int>(FOptions.KeyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ok = ok && key && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("test server: bad certificate or key: " + SslErrors());
    if (!FOptions.ClientCaPem.empty()) {
      X509_STORE *store = SSL_CTX_get_cert_store(ctx);
      bio = BIO_new_mem_buf(FOptions.ClientCaPem.data(),
                            static_cast<int>(FOptions.ClientCaPem.size()));
      // X509_STORE_add_cert takes its own reference, so each certificate is freed here.
      while (X509 *ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, ca);
        X509_free(ca);
      }
      BIO_free(bio);
      ERR_clear_error();
    }
    // With RequireClientCert, a client that sends no certificate fails the handshake; otherwise no
    // certificate is requested.
    SSL_CTX_set_verify(ctx,
                       FOptions.RequireClientCert
                           ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
                           : SSL_VERIFY_NONE,
                       nullptr);
  }

  FListen.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int one = 1;
  setsockopt(FListen.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(FListen.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      listen(FListen.get(), 32) != 0)
    throw std::runtime_error("test server: cannot listen");
  socklen_t len = sizeof addr;
  getsockname(FListen.get(), reinterpret_cast<sockaddr *>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  // The pipe's read end is polled alongside the listening socket, so Stop can wake the accept loop
  // by writing one byte.
  int acordar[2];
  if (pipe2(acordar, O_CLOEXEC) != 0) throw std::runtime_error("test server: pipe");
  FAcordarLer.reset(acordar[0]);
  FAcordarEscrever.reset(acordar[1]);
  // Started last, because the loop uses the socket and the pipe set up above.
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TestHttpsServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Returns at once on a second call or when Start never ran. FStopping also keeps AcceptLoop
    // from serving new connections.
    if (FStopping || !FListen) return;
    FStopping = true;
    // Shutting down the sockets wakes Serve threads blocked in a read or in a TLS handshake.
    for (int fd : FOpenFds) shutdown(fd, SHUT_RDWR);
  }
  // Wakes handlers waiting out DelayMs or NeverAnswer.
  FStopped.notify_all();
  if (write(FAcordarEscrever.get(), "x", 1) < 0) {
  }
  // The accept thread is joined before FConnections is taken, so no thread can be added after the
  // swap.
  if (FAcceptThread.joinable()) FAcceptThread.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(FLock);
    connections.swap(FConnections);
  }
  for (auto &t : connections) t.join();
  FListen.reset();
  FAcordarLer.reset();
  FAcordarEscrever.reset();
}

std::string TestHttpsServer::Url(const std::string &path, const std::string &host) const {
  return std::string(FOptions.Tls ? "https://" : "http://") + host + ":" + std::to_string(FPort) +
         path;
}

std::vector<HttpRequest> TestHttpsServer::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

std::vector<std::string> TestHttpsServer::HandshakeErrors() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHandshakeErrors;
}

void TestHttpsServer::AcceptLoop() {
  BlockSigpipe();
  for (;;) {
    pollfd fds[2] = {{FListen.get(), POLLIN, 0}, {FAcordarLer.get(), POLLIN, 0}};
    // An interrupted poll is retried, and a readable wake-up pipe ends the loop.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    TDescritor conexao(accept4(FListen.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conexao) continue;
    std::lock_guard<std::mutex> lock(FLock);
    // Checked under the lock after accept: once Stop has begun, conexao's destructor closes the
    // new descriptor instead of it being served.
    if (FStopping) return;
    const int fd = conexao.release();  // Serve owns it now
    FOpenFds.push_back(fd);
    ++FOpen;
    // The number is the incremented FAccepted, and it ends up in each request's Connection field.
    FConnections.emplace_back([this, fd, numero = ++FAccepted] { Serve(fd, numero); });
  }
}

// Returns true when FOpen reaches zero within ms milliseconds; Serve notifies FClosed after each
// close.
bool TestHttpsServer::WaitAllClosed(int ms) const {
  std::unique_lock<std::mutex> lock(FLock);
  return FClosed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FOpen == 0; });
}

void TestHttpsServer::Serve(int fd, int numero) {
  // The descriptor leaves FOpenFds before it is closed, so Stop never shuts down a number that was
  // closed and perhaps reused.
  TDescritor dono(fd);  // closed after it leaves FOpenFds below
  BlockSigpipe();
  Conn c;
  c.fd = fd;
  bool ok = true;
  if (FOptions.Tls) {
    c.ssl = SSL_new(FImpl->Ctx);
    SSL_set_fd(c.ssl, fd);
    // A failed handshake is recorded and no request is read; the connection is simply closed.
    if (SSL_accept(c.ssl) != 1) {
      std::lock_guard<std::mutex> lock(FLock);
      FHandshakeErrors.push_back(SslErrors());
      ok = false;
    }
  }
  HttpRequest req;
  // A connection may carry several requests (a proxy's 407 and the retry).
  while (ok && ReadRequest(c, req, FOptions.HangUpAfterHeaders)) {
    req.Connection = numero;
    if (c.ssl) {
      // Stores the client certificate's subject in X509_NAME_oneline's slash form and its serial
      // as upper-case hex from BN_bn2hex.
      if (X509 *peer = SSL_get1_peer_certificate(c.ssl)) {
        char buf[512];
        X509_NAME_oneline(X509_get_subject_name(peer), buf, sizeof buf);
        req.ClientSubject = buf;
        const ASN1_INTEGER *sn = X509_get0_serialNumber(peer);
        BIGNUM *bn = ASN1_INTEGER_to_BN(sn, nullptr);
        char *hex = BN_bn2hex(bn);
        req.ClientSerialHex = hex;
        OPENSSL_free(hex);
        BN_free(bn);
        X509_free(peer);
      }
    }
    std::function<HttpResponse(const HttpRequest &)> handler;
    {
      std::lock_guard<std::mutex> lock(FLock);
      FRequests.push_back(req);
      handler = FHandler;
    }
    // With HangUpAfterHeaders the request is recorded but never answered.
    if (FOptions.HangUpAfterHeaders) break;
    // Raises FMaxConcurrent to active when active is higher. A failed compare_exchange_weak
    // reloads seen, so the loop ends once the stored value is at least active.
    const int active = ++FActive;
    int seen = FMaxConcurrent.load();
    while (active > seen && !FMaxConcurrent.compare_exchange_weak(seen, active)) {
    }
    HttpResponse resp = handler(req);
    // The wait is on FStopped under FLock, so Stop cuts a delay short and is the only thing that
    // ends a NeverAnswer wait.
    if (resp.DelayMs > 0 || resp.NeverAnswer) {
      std::unique_lock<std::mutex> lock(FLock);
      if (resp.NeverAnswer)
        FStopped.wait(lock, [this] { return FStopping; });
      else
        FStopped.wait_for(lock, std::chrono::milliseconds(resp.DelayMs),
                          [this] { return FStopping; });
    }
    --FActive;
    // Neither case writes a response; the connection is just closed.
    if (resp.NeverAnswer || resp.HangUp) break;
    std::string out =
        "HTTP/1.1 " + std::to_string(resp.Status) + " " + Reason(resp.Status) + "\r\n";
    if (!resp.ContentType.empty()) out += "Content-Type: " + resp.ContentType + "\r\n";
    for (const auto &h : resp.Headers) out += h.first + ": " + h.second + "\r\n";
    // A 407 always keeps the connection open, so the retry with proxy credentials can use it.
    // Other responses add "Connection: close" unless KeepAlive is set.
    const bool keepAlive = resp.KeepAlive || resp.Status == 407;
    out += "Content-Length: " + std::to_string(resp.Body.size()) + "\r\n";
    out += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    out += resp.Body;
    if (!c.WriteAll(out) || !keepAlive) break;
    // Cleared so the previous request's headers do not carry into the next one.
    req = HttpRequest();
  }
  if (c.ssl) {
    SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FOpenFds.erase(std::remove(FOpenFds.begin(), FOpenFds.end(), fd), FOpenFds.end());
  }
  // FOpen drops only after this close, so WaitAllClosed returning true means every served socket
  // is closed.
  dono.reset();
  {
    std::lock_guard<std::mutex> lock(FLock);
    --FOpen;
  }
  FClosed.notify_all();
}

}  // namespace nfetest
