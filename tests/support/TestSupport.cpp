#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

fs::path SharedDir() {
  return fs::path(NFE_SHARED_DIR);
}
fs::path SourceDir() {
  return fs::path(NFE_SOURCE_DIR);
}
fs::path BinaryDir() {
  return fs::path(NFE_BINARY_DIR);
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path &path, const std::string &content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << content;
}

TempDir::TempDir() {
  std::random_device rd;
  const fs::path base = BinaryDir() / "test-scratch";
  fs::create_directories(base);
  for (int i = 0; i < 100; ++i) {
    fs::path p = base / ("t" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      FPath = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

TEscutaLoopback::TEscutaLoopback()
    : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  if (!FSocket) throw std::runtime_error("cannot create a socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(FSocket.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      listen(FSocket.get(), 8) != 0 ||
      getsockname(FSocket.get(), reinterpret_cast<sockaddr *>(&a), &n) != 0)
    throw std::runtime_error("cannot listen on the loopback");
  FPorta = ntohs(a.sin_port);
}

bool TEscutaLoopback::AlguemConectou() const {
  const TDescritor conexao(accept(FSocket.get(), nullptr, nullptr));
  // Any failure but "nobody waiting" counts as a connection: the tests that
  // ask want to be sure nobody came.
  return conexao || !(errno == EAGAIN || errno == EWOULDBLOCK);
}

std::string Aspas(const std::string &s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

TResultadoComando ExecutarComando(const std::string &comando) {
  TempDir tmp;
  const std::string saida = (tmp / "saida").string(), erro = (tmp / "erro").string();
  TResultadoComando r;
  const int status = std::system((comando + " >" + Aspas(saida) + " 2>" + Aspas(erro)).c_str());
  r.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Saida = ReadFile(saida);
  r.Erro = ReadFile(erro);
  return r;
}

}  // namespace testsupport
