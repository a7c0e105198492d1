// A note file into the model, as `nfe` and the communicator load it: bytes
// decoded (byte-order mark, declared encoding, windows-1252 fallback), one
// note per NFe of a bare NFe, an nfeProc or several, then the loaded notes
// written again as the signer would.  A refused file raises
// EFiscalDFeException; anything else escaping is a finding.
#include <sstream>
#include <string>

#include "fuzz/AlvosFuzz.h"
#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/model/FiscalException.h"

namespace {

TFiscalNFe &Componente() {
  static TFiscalNFe *nfe = [] {
    auto *n = new TFiscalNFe();
    TPadroesComunicador p = PadroesComunicador();
    p.PathSalvar = p.PathSchemas = p.PathNFe = p.PathInu = p.PathEvento = "/nonexistent";
    ConfigurarComoComunicador(*n, p);
    return n;
  }();
  return *nfe;
}

}  // namespace

void alvofuzz::Nota(std::string_view entrada) {
  TNotasFiscais &notas = Componente().NotasFiscais();
  notas.Clear();
  std::istringstream arquivo{std::string(entrada)};
  try {
    if (notas.LoadFromStream(arquivo)) notas.GerarNFe();
  } catch (const EFiscalDFeException &) {
  }
  notas.Clear();
}
