// Files written whole or not at all (notes, signed XML, keys), so that a
// crash, a power cut or a full disk never leaves half a file behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/Descritor.h"

// Writes `dados` to a new temporary file in the folder of `caminho`, flushes
// it to disk, renames it over `caminho` and flushes the folder, so that the
// new name survives a power cut too.  The file gets `modo` (0644 for
// documents, 0600 for secrets).  On failure raises EFiscalDFeException "Não
// foi possível gravar o arquivo ..." and `caminho` is left as it was.
void GravarArquivoAtomico(const std::filesystem::path &caminho, std::string_view dados,
                          mode_t modo = 0644);

// The same for many files at a time, with the flushes grouped: each file is
// written to its temporary name as it is added, and Concluir flushes every
// temporary, renames each over its name and then flushes each folder once,
// instead of two flushes per file.  Until Concluir returns, no name given
// has changed or has only been renamed without the folder flushed; a crash
// at any moment leaves each name as it was or whole.
//
//   TGravacaoEmGrupo grupo;
//   grupo.Adicionar(pasta / "a.xml", a);      // raises when it cannot write
//   grupo.Adicionar(pasta / "b.xml", b);
//   for (const std::string &erro : grupo.Concluir())  // "" = on disk
class TGravacaoEmGrupo {
public:
  TGravacaoEmGrupo() = default;
  TGravacaoEmGrupo(const TGravacaoEmGrupo &) = delete;
  TGravacaoEmGrupo &operator=(const TGravacaoEmGrupo &) = delete;
  // Temporaries not concluded are removed: their names stay as they were.
  ~TGravacaoEmGrupo();

  // Writes `dados` to a new temporary file beside `caminho` (not flushed
  // yet).  When it cannot, raises as GravarArquivoAtomico does and leaves
  // nothing behind; the files added before are not touched.
  void Adicionar(const std::filesystem::path &caminho, std::string_view dados, mode_t modo = 0644);
  // Flushes, renames and flushes the folders of every file added since the
  // last call, and forgets them.  One text per file, in the order added: ""
  // when the file is on disk under its name, else "Não foi possível gravar
  // o arquivo ...: <motivo>" (a file that failed keeps its old contents,
  // unless only its folder's flush failed: its name then holds the new
  // contents, whole, that a power cut may undo).
  std::vector<std::string> Concluir();
  std::size_t Quantos() const noexcept { return FArquivos.size(); }

private:
  struct TArquivo {
    std::filesystem::path Caminho;
    std::string Temporario;
    TDescritor Fd;
  };
  std::vector<TArquivo> FArquivos;
};

// A writer killed between writing and renaming leaves its temporary file
// behind (".NAME.PID.XXXXXX").  Removes those of `pasta` whose process no
// longer runs, and returns how many went.  Never raises: a folder that
// cannot be read is left as it is.
int RemoverTemporariosOrfaos(const std::filesystem::path &pasta);
