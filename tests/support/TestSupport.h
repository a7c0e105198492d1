// Helpers every test binary may use: data folders and scratch directories.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "nfe/model/Descritor.h"

namespace testsupport {

// ../shared beside the project: official schemas, samples, endpoint facts.
std::filesystem::path SharedDir();
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &content);

// A fresh folder that is removed with everything in it when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return FPath; }
  std::filesystem::path operator/(const std::string &name) const { return FPath / name; }

private:
  std::filesystem::path FPath;
};

// A TCP port on the loopback that listens and never answers: a place no
// client should reach, or a server that never speaks.
class TEscutaLoopback {
public:
  TEscutaLoopback();
  int Porta() const { return FPorta; }
  // Whether someone connected (the connection is taken and closed); an
  // error other than "nobody waiting" counts as yes.
  bool AlguemConectou() const;

private:
  TDescritor FSocket;
  int FPorta = 0;
};

// `s` single-quoted for the shell.
std::string Aspas(const std::string &s);

// `comando` run through the shell: its exit code (-1 when it did not exit)
// and its standard output and error, captured apart.
struct TResultadoComando {
  int Codigo = -1;
  std::string Saida, Erro;
};
TResultadoComando ExecutarComando(const std::string &comando);

// The message of the exception of type E that `f` raises; "(nenhuma
// exceção)" when it raises none.
template <typename E = std::exception, typename F>
std::string MensagemDe(F &&f) {
  try {
    f();
  } catch (const E &e) {
    return e.what();
  }
  return "(nenhuma exceção)";
}

}  // namespace testsupport
