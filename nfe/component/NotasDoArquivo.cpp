#include "nfe/component/NotasDoArquivo.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nfe/component/XmlUTF8.h"
#include "nfe/model/Descritor.h"
#include "nfe/xml/LeitorConversao.h"
#include "nfe/xml/LeitorDocumento.h"
#include "nfe/xml/LeitorEntrada.h"

namespace {

constexpr std::size_t kLimite = TLeitorDocumento::TamanhoMaximo;
// The UTF-8 check gives the pages back a block at a time.
constexpr std::size_t kBlocoUtf8 = std::size_t{1} << 20;

// Copies what is left of `origem` into `destino` inside the kernel, with
// copy_file_range, or sendfile where that cannot cross file systems.  False
// when the copy fails or passes `limite` bytes (the file may grow while
// copied, as it may while read).
bool CopiarNoKernel(int origem, int destino, std::size_t limite, std::size_t &copiados) {
  bool copyFileRange = true;
  copiados = 0;
  while (true) {
    // One byte past the limit is enough to tell a file that passes it.
    const std::size_t pedidos = limite + 1 - copiados;
    const ssize_t n = copyFileRange
                          ? ::copy_file_range(origem, nullptr, destino, nullptr, pedidos, 0)
                          : ::sendfile(destino, origem, nullptr, pedidos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && copyFileRange &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      copyFileRange = false;  // both calls move the same file offsets
      continue;
    }
    if (n < 0) return false;
    if (n == 0) return true;
    copiados += static_cast<std::size_t>(n);
    if (copiados > limite) return false;
  }
}

// The bytes of the regular file open at `fd`, copied into an unnamed file of
// $TMPDIR (or /tmp) that no other process can open or link, and mapped.
// Empty when any step fails.
TMapeamento CopiaMapeada(int fd) {
  const char *pasta = std::getenv("TMPDIR");
  TDescritor copia(::open(pasta && *pasta ? pasta : "/tmp", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
  std::size_t tamanho = 0;
  if (!copia || !CopiarNoKernel(fd, copia.get(), kLimite, tamanho)) return {};
  return TMapeamento::DoArquivo(copia.get(), tamanho);
}

// Whether the mapped bytes from `inicio` on are valid UTF-8, decided as
// DecodificarBytesXml decides, and hold no byte 0 (rare, and left to the
// reader in memory, which looks for it before anything else); the pages go
// back as they are checked.
bool Utf8SemNulos(const TMapeamento &mapa, std::size_t inicio) {
  const std::string_view b = mapa.Bytes();
  auto continuacao = [&](std::size_t k) {
    return (static_cast<unsigned char>(b[k]) & 0xC0) == 0x80;
  };
  for (std::size_t i = inicio; i < b.size();) {
    // A block ends where a sequence starts, so none is cut in two (after
    // three continuation bytes, a fourth is invalid wherever it is cut).
    std::size_t fim = std::min(b.size(), i + kBlocoUtf8);
    for (int k = 0; k < 3 && fim < b.size() && continuacao(fim); ++k) --fim;
    const std::string_view bloco = b.substr(i, fim - i);
    if (std::memchr(bloco.data(), 0, bloco.size()) || !leitor::Utf8Valido(bloco)) return false;
    mapa.LiberarAntesDe(fim);
    i = fim;
  }
  return true;
}

}  // namespace

TNotasDoArquivo::TNotasDoArquivo(const std::string &arquivo)
    : TNotasDoArquivo(arquivo, SepararDepois) {
  Separar();
}

TNotasDoArquivo::TNotasDoArquivo(const std::string &arquivo, TSepararDepois)
    : FArquivo(arquivo == "-" ? std::string() : arquivo) {
  if (arquivo != "-" && LerDaCopia()) return;
  LerDoTexto(leitor::DecodificarBytesXml(leitor::LerBytesDoArquivo(arquivo)));
}

bool TNotasDoArquivo::LerDaCopia() {
  TDescritor fd(::open(FArquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  // What cannot be copied here (a missing file, a directory, a file past the
  // limit, a pipe) is read as ever, and its error told as ever.
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > kLimite)
    return false;
  TMapeamento mapa = CopiaMapeada(fd.get());
  if (!mapa) return false;
  fd.reset();

  const std::size_t inicio = leitor::InicioDoTextoUtf8(mapa.Bytes());
  if (inicio == std::string_view::npos || !Utf8SemNulos(mapa, inicio)) {
    // Decoded from the bytes already copied, not from a file that may have
    // changed since.
    LerDoTexto(leitor::DecodificarBytesXml(std::string(mapa.Bytes())));
    return true;
  }
  FMapa = std::move(mapa);
  FInicio = inicio;
  return true;
}

void TNotasDoArquivo::LerDoTexto(std::string texto) {
  FTexto = std::move(texto);
  if (!TextoEhUTF8(FTexto)) FTexto = leitor::Windows1252ParaUtf8(FTexto);
}

void TNotasDoArquivo::Separar() {
  {
    std::lock_guard lock(FTrava);
    if (FSeparado) return;
  }
  // A mapped copy was checked for bytes 0 and gives its pages back behind
  // the walk; a text in memory has no pages to give (both calls do nothing).
  try {
    LocalizarNFes(
        Texto(),
        [&](const TTrechoNFe &t) {
          Achou(t);
          FMapa.LiberarAntesDe(FInicio + t.Fim);
        },
        Mapeado());
    FMapa.Liberar(0, FMapa.Bytes().size());
  } catch (...) {
    Terminar(false);
    throw;
  }
  Terminar(true);
}

void TNotasDoArquivo::Achou(const TTrechoNFe &trecho) {
  {
    std::lock_guard lock(FTrava);
    FTrechos.push_back(trecho);
  }
  FAviso.notify_all();
}

void TNotasDoArquivo::Terminar(bool ok) {
  {
    std::lock_guard lock(FTrava);
    FSeparado = true;
    FFalhou = !ok;
  }
  FAviso.notify_all();
}

bool TNotasDoArquivo::Aguardar(std::size_t i) const {
  std::unique_lock lock(FTrava);
  FAviso.wait(lock, [&] { return FTrechos.size() > i || FSeparado; });
  return !FFalhou && FTrechos.size() > i;
}

bool TNotasDoArquivo::AguardarSeparacao() const {
  std::unique_lock lock(FTrava);
  FAviso.wait(lock, [&] { return FSeparado; });
  return !FFalhou;
}

std::size_t TNotasDoArquivo::Quantas() const {
  std::lock_guard lock(FTrava);
  return FTrechos.size();
}

NotaFiscal &TNotasDoArquivo::Carregar(std::size_t i, TNotasFiscais &notas) const {
  TTrechoNFe t;
  {
    std::lock_guard lock(FTrava);
    t = FTrechos.at(i);
  }
  // The note keeps a copy of its text: the pages behind it go back however
  // the reading ends.
  struct TDevolver {
    const TMapeamento &Mapa;
    std::size_t Fim;
    ~TDevolver() { Mapa.LiberarAntesDe(Fim); }
  } devolver{FMapa, FInicio + t.Fim};
  return notas.AdicionarDoTexto(Texto().substr(t.Inicio, t.Fim - t.Inicio),
                                FArquivo.empty() ? nullptr : &FArquivo);
}
