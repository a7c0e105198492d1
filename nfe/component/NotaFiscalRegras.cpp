// The business rules offered by the note and the note list; the rules
// themselves live in nfe/validation/regras.
#include "nfe/component/NotasFiscais.h"
#include "nfe/validation/regras/RegrasNegocio.h"

bool NotaFiscal::ValidarRegrasdeNegocios() {
  const TConfigRegras config{FOwner.FormaEmissao(), FOwner.UFCodigo(), FOwner.Ambiente()};
  const std::vector<TRejeicao> rejeicoes = ConferirRegrasNegocio(FNFe, config, Now());
  FErroRegrasdeNegocios = TextoRegrasNegocio(FNFe.Ide.nNF, rejeicoes);
  return rejeicoes.empty();
}

bool TNotasFiscais::ValidarRegrasdeNegocios(std::string &Erros) {
  Erros.clear();
  bool todas = true;
  for (auto &nota : FNotas) {
    if (nota->ValidarRegrasdeNegocios()) continue;
    Erros += nota->ErroRegrasdeNegocios() + "\r\n";
    todas = false;
  }
  return todas;
}
