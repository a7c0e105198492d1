// nfe cancelar: the cancellation event of an authorised note.
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "OpcoesServicos.h"
#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/xml/ChaveAcesso.h"

namespace {

// The descriptor is built once as a function-local static, so the registration below and Executar
// read the same name, summary and usage. The usage text ends with the component's shared options
// from cli::UsoDoComponente(true).
const cli::Command &Info() {
  static const cli::Command info{
      "cancelar", "cancela uma nota autorizada (evento 110111)",
      "Uso: nfe cancelar CHAVE --justificativa TEXTO [--protocolo N]\n"
      "                  (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] | --serie SERIE\n"
      "                  [--pasta PASTA]) [opções]\n"
      "Envia o evento de cancelamento da nota à SEFAZ.  Sem --protocolo, o protocolo de\n"
      "autorização vem de uma consulta da chave.  O evento registrado é gravado (procEventoNFe)\n"
      "em PASTA/AAAAMM/ID-procEventoNFe.xml e a linha \"CHAVE: cStat xMotivo (protocolo N)\n"
      "ARQUIVO\" é escrita; um evento recusado sai com 1 e o motivo na saída de erros.\n"
      "  --justificativa T   motivo do cancelamento, de 15 a 255 caracteres\n"
      "  --protocolo N       protocolo de autorização da nota (15 dígitos)\n" +
          cli::UsoDoComponente(true),
      nullptr};
  return info;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  cli::TOpcoesComponente o;
  std::optional<std::string> justificativa, protocolo;
  // The component's option table, tied to o, gets the two cancellation options appended. LerOpcoes
  // then stores their values in the optionals, and anything that is not an option goes to chaves.
  cli::TOpcoes opcoes = cli::OpcoesDoComponente(o, true);
  opcoes.ComValor.push_back({"--justificativa", &justificativa});
  opcoes.ComValor.push_back({"--protocolo", &protocolo});
  std::vector<std::string> chaves;
  // A non-zero code from LerOpcoes is an option error already reported, and it becomes the exit
  // status unchanged.
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, chaves)) return rc;
  if (chaves.size() != 1) return cli::UsageError(cmd, "informe uma chave de acesso");
  if (!justificativa) return cli::UsageError(cmd, "informe a --justificativa");
  // The key is checked only after ApenasNumerosChave has gone over it. The error message still
  // shows the key as it was typed.
  const std::string chave = ApenasNumerosChave(chaves[0]);
  if (!ChaveDeAcessoValida(chave)) return cli::UsageError(cmd, "chave inválida: " + chaves[0]);

  TFiscalNFe nfe;
  if (const int rc = cli::ConfigurarComponente(cmd, nfe, o)) return rc;
  // New() adds the only event of the list, which is why its answer is read back at index 0 below.
  TInfEvento &evento = nfe.EventoNFe().Evento.New().InfEvento;
  evento.chNFe = chave;
  evento.tpEvento = teCancelamento;
  evento.nSeqEvento = 1;
  // Without --protocolo, nProt is left empty; the usage text says the authorisation protocol then
  // comes from a consultation of the key.
  evento.detEvento.nProt = protocolo.value_or("");
  evento.detEvento.xJust = *justificativa;
  nfe.EnviarEvento(1);

  const TRetInfEvento &r = nfe.EventoNFe().Evento[0].RetInfEvento;
  // Only cStat 135, 136 or 155 counts as registered. Any other code makes Resultado report
  // failure.
  const bool registrado = r.cStat == 135 || r.cStat == 136 || r.cStat == 155;
  // For example "KEY: 135 xMotivo (protocolo N) FILE". The protocol part appears only when nProt
  // is non-empty, and the file name only when the event was registered and a name was set.
  return cli::Resultado(cmd, registrado,
                        chave + ": " + std::to_string(r.cStat) + " " + r.xMotivo +
                            (r.nProt.empty() ? "" : " (protocolo " + r.nProt + ")") +
                            (registrado && !r.NomeArquivo.empty() ? " " + r.NomeArquivo : ""));
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
