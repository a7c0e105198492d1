// What comes back from the tax authority: the SOAP envelope is cut with the
// element names every service looks for, and the answer (and the raw text,
// for an answer that came without envelope) goes to the reader of every
// service.  A reader refuses an unreadable or foreign answer with
// EFiscalDFeException; anything else escaping is a finding.
#include <string>
#include <string_view>

#include "fuzz/AlvosFuzz.h"
#include "nfe/model/FiscalException.h"
#include "nfe/services/EventoNFe.h"
#include "nfe/services/InutNFe.h"
#include "nfe/services/MensagensNFe.h"
#include "nfe/services/RespostaXml.h"

namespace {

template <class T>
void Ler(std::string_view xml) {
  try {
    T leitor;
    leitor.LerXml(xml);
  } catch (const EFiscalDFeException &) {
  }
}

void LerTodos(std::string_view xml) {
  Ler<TRetConsStatServ>(xml);
  Ler<TretEnvNFe>(xml);
  Ler<TRetConsReciDFe>(xml);
  Ler<TRetConsSitNFe>(xml);
  Ler<TRetEventoNFe>(xml);
  Ler<TRetInutNFe>(xml);
}

}  // namespace

void alvofuzz::Respostas(std::string_view entrada) {
  const std::string_view soap = entrada;
  // The names of every service's answer element (status, authorisation,
  // receipt, consultation, events, voiding), in one list.
  const std::string cortada = resposta::RecortarResposta(
      soap, {"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeAutorizacaoLoteResult",
             "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult", "nfeResultMsgZip",
             "nfeRecepcaoLote2Result", "nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult",
             "nfeRetRecepcao2Result", "NfeConsultaNF2Result", "NfeConsultaNFResult",
             "nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeInutilizacaoNF2Result",
             "nfeInutilizacaoNFResult", "nfeResultMsg"});
  if (!cortada.empty()) LerTodos(cortada);
  LerTodos(soap);
}
