// The authority's business rules, checked locally on a note's model before
// it is sent, so that the caller learns every reason for a rejection at once
// instead of one per round trip.
//
//   TConfigRegras cfg{teNormal, 35, taHomologacao};   // what the component sends with
//   auto rejeicoes = ConferirRegrasNegocio(nota, cfg, Now());
//   for (const TRejeicao &r : rejeicoes) std::cout << r.Mensagem << '\n';
//   // "704-Rejeição: NFC-e com Data-Hora de emissão atrasada", ...
//
// Nothing of the note is changed and nothing is raised: a failed rule is
// data.  The rules judge the model as it stands, so run them on a note that
// was generated or loaded (the writer is what turns a blank cEAN into
// "SEM GTIN").
#pragma once

#include <span>
#include <string>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"

class TNFe;

// What the rules take from the component's configuration.
struct TConfigRegras {
  TpcnTipoEmissao FormaEmissao = teNormal;    // Geral.FormaEmissao
  int UFCodigo = 0;                           // WebServices.UFCodigo (IBGE state code)
  TpcnTipoAmbiente Ambiente = taHomologacao;  // WebServices.Ambiente
};

// One failed rule: the authority's code and its wording (item rules end with
// "[nItem: N]").
struct TRejeicao {
  int Codigo = 0;
  std::string Mensagem;
  bool operator==(const TRejeicao &) const = default;
};

// Every rule that fails, in the order the authority's catalogue lists them.
// `agora` is the current local date-time; the rules compare dates with it
// plus 300 seconds (a note stamped a little ahead of the shop's clock is
// still on time).
std::vector<TRejeicao> ConferirRegrasNegocio(const TNFe &nota, const TConfigRegras &config,
                                             TDateTime agora);

// The note's error text: empty when nothing failed, otherwise
// "Erro(s) nas Regras de negócios da nota: " + nNF + CR LF, then each
// message followed by CR LF.
std::string TextoRegrasNegocio(int nNF, std::span<const TRejeicao> rejeicoes);

// Every rule the check knows, in evaluation order: its code and wording
// (item rules without the item number).  For listing and for tests.
struct TRegraCatalogo {
  int Codigo;
  const char *Mensagem;
};
std::vector<TRegraCatalogo> CatalogoRegrasNegocio();
