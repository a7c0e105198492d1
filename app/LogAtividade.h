// The activity log file "logNotasOffline.txt": one line per event,
// "[dd/mm/yyyy hh:nn:ss] : text", CR LF, in the system locale's 8-bit
// encoding, at most 999,999 lines (then it starts over with a line saying so).
//
// Appending costs the same whatever the size of the file: the line count is
// taken once (at the first line) and then kept, and lines are appended with
// O_APPEND.  Earlier lines are never rewritten, so a process dying mid-write
// can cost at most the line being written; the start-over at the limit
// replaces the file through the atomic writer (nfe/model/ArquivoAtomico).
//
// Lines are counted the way the file is read back by text tools on Windows:
// CR LF, a lone CR and a lone LF each end a line, and a last line without an
// ending still counts.  A text holding line breaks therefore adds several
// lines.
//
// Durability: fdatasync at most once per `IntervaloSync` (and when the object
// is destroyed); 0 syncs every line.  A crash of the process loses nothing
// already written; only a power loss can cost the last interval.
#pragma once

#include <iconv.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "nfe/model/Descritor.h"
#include "nfe/model/PonteiroC.h"

struct TOpcoesLog {
  std::chrono::milliseconds IntervaloSync{1000};
  // iconv name of the file's encoding ("CP1252", "ISO-8859-1", "UTF-8");
  // empty = the encoding of the process's locale (UTF-8 when the locale has
  // no 8-bit code page of its own, i.e. UTF-8 or plain ASCII "C").
  std::string Codificacao;
};

class TLogAtividade {
public:
  static constexpr const char *kNomeArquivo = "logNotasOffline.txt";
  static constexpr std::uint64_t kLimiteLinhas = 999999;
  static constexpr const char *kTextoLimite = "Limite de Linhas Atingido! Limpando log...";

  explicit TLogAtividade(std::filesystem::path pasta, TOpcoesLog opcoes = {});
  ~TLogAtividade();
  TLogAtividade(const TLogAtividade &) = delete;
  TLogAtividade &operator=(const TLogAtividade &) = delete;

  const std::filesystem::path &Arquivo() const { return FArquivo; }
  const std::string &Codificacao() const { return FCodificacao; }

  // Appends one stamped line (the text is UTF-8; it is converted to the
  // file's encoding, unrepresentable characters becoming '?').  Raises
  // EFiscalDFeException when the file cannot be written.
  void Adicionar(std::string_view textoUtf8);
  // Lines the file holds now (counts the file on first use).
  std::uint64_t Linhas();
  // Forces the written lines to disk.
  void Sincronizar();

private:
  struct TContador {
    std::uint64_t Quebras = 0;
    bool CRPendente = false;
    bool LinhaAberta = false;
    void Consumir(const char *p, std::size_t n);
    std::uint64_t Linhas() const { return Quebras + (LinhaAberta ? 1 : 0); }
  };

  void Abrir();
  void Conferir();
  void ContarDe(std::uint64_t inicio, std::uint64_t fim);
  void Gravar(const std::string &bytes);
  void Reiniciar(const std::string &bytes);
  std::string Carimbo() const;
  std::string Codificar(std::string_view utf8) const;

  std::filesystem::path FPasta, FArquivo;
  TOpcoesLog FOpcoes;
  std::string FCodificacao;
  // iconv from UTF-8 to the file's encoding; none when the file is UTF-8.
  // Used only under FMutex.
  TPonteiroC<void, iconv_close> FConversor;
  std::mutex FMutex;
  TDescritor FArquivoFd;
  std::uint64_t FTamanho = 0, FDispositivo = 0, FInode = 0;
  TContador FContador;
  bool FPendenteSync = false;
  std::chrono::steady_clock::time_point FUltimoSync{};
};
