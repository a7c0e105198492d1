#include "nfe/danfe/FiscalNFeDANFEFR.h"

#include <malloc.h>

#include <mutex>

#include "nfe/component/Configuracoes.h"
#include "nfe/danfe/FiscalNFeFRClass.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/NFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"

namespace {

// Qt's PDF writer compresses each page through two 16 MiB buffers.  With
// glibc's defaults the heap grows by 32 MiB and is handed back to the system
// for every PDF, and the next PDF faults its working memory back in: a
// quarter of the time of a receipt.  Blocks below 32 MiB now come from the
// heap and up to 64 MiB of freed heap stays in the process.  Pages never
// written (most of those buffers) cost no memory.
void AjustarAlocador() {
#ifdef __GLIBC__
  static std::once_flag feito;
  std::call_once(feito, [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  });
#endif
}

}  // namespace

TFiscalNFeDANFEFR::TFiscalNFeDANFEFR() : FDados(std::make_unique<TFiscalNFeFRClass>(*this)) {
  AjustarAlocador();
}

TFiscalNFeDANFEFR::~TFiscalNFeDANFEFR() = default;

void TFiscalNFeDANFEFR::ImprimirDANFEPDF(const TNFe *NFe) {
  if (!FDados->PrepararRelatorios(NFe)) {
    SetArquivoPDF("");
    return;
  }
  std::string nome = str::Trim(NomeDocumento());
  if (nome.empty()) nome = ApenasNumerosChave(FDados->UltimaNota()->infNFe.ID) + "-nfe.pdf";
  const std::string pasta = PathPDF();
  const std::string arquivo = PastaComSeparador(pasta) + nome;
  const std::string pdf = FDados->ExportarPDF();
  CriarPasta(pasta);
  GravarArquivoAtomico(arquivo, pdf);
  SetArquivoPDF(arquivo);
}
