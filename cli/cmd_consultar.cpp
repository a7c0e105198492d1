// nfe consultar: the situation of a note at the tax authority.
#include <string>
#include <vector>

#include "Command.h"
#include "OpcoesServicos.h"
#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"

namespace {

const cli::Command &Info() {
  static const cli::Command info{
      "consultar", "consulta a situação de uma nota na SEFAZ pela chave",
      "Uso: nfe consultar CHAVE (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
      "                          --serie SERIE [--pasta PASTA]) [opções]\n"
      "Consulta a chave de acesso na SEFAZ da sua UF e escreve \"CHAVE: cStat xMotivo (protocolo\n"
      "N)\"; o protocolo é o do cancelamento quando a nota foi cancelada.  Sai com 0 quando a\n"
      "SEFAZ conhece a nota como autorizada ou cancelada e com 1 (a resposta na saída de erros)\n"
      "quando não.\n" +
          cli::UsoDoComponente(true),
      nullptr};
  return info;
}

// Unlike cancelar, the key goes to Consultar as typed, with no local validation.
int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  cli::TOpcoesComponente o;
  std::vector<std::string> chaves;
  if (const int rc = cli::LerOpcoes(cmd, args, cli::OpcoesDoComponente(o, true), chaves)) return rc;
  if (chaves.size() != 1) return cli::UsageError(cmd, "informe uma chave de acesso");

  TFiscalNFe nfe;
  if (const int rc = cli::ConfigurarComponente(cmd, nfe, o)) return rc;
  nfe.Consultar(chaves[0]);
  // The consultation's answer is read from the web-service object after the call, not from the
  // call's result.
  const TNFeConsulta &c = nfe.WebServices().Consulta();
  // The answer's code with its own wording: the component's Msg of a
  // cancelled note is the event's ("Evento registrado ..."), not the 101's.
  const std::string linha = c.NFeChave() + ": " + std::to_string(c.cStat()) + " " + c.XMotivo() +
                            (c.Protocolo().empty() ? "" : " (protocolo " + c.Protocolo() + ")");
  // Success means the authority reports the note as processed (CstatProcessado) or cancelled
  // (CstatCancelada). Any other code goes to Resultado as a failure, which the usage says prints
  // the line to standard error and exits with 1.
  return cli::Resultado(cmd, nfe.CstatProcessado(c.cStat()) || nfe.CstatCancelada(c.cStat()),
                        linha);
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
