// nfe status: whether the tax authority's services are running.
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
      "status", "consulta o status do serviço da SEFAZ",
      "Uso: nfe status (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] | --serie SERIE\n"
      "                 [--pasta PASTA]) [opções]\n"
      "Pergunta à SEFAZ da UF se o serviço de NFC-e está em operação e escreve \"cStat xMotivo\n"
      "(tempo médio N s)\".  Sai com 0 quando está em operação (107) e com 1 quando não.\n" +
          cli::UsoDoComponente(true),
      nullptr};
  return info;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  cli::TOpcoesComponente o;
  std::vector<std::string> resto;
  if (const int rc = cli::LerOpcoes(cmd, args, cli::OpcoesDoComponente(o, true), resto)) return rc;
  if (!resto.empty()) return cli::UsageError(cmd, "argumento inesperado: " + resto[0]);

  TFiscalNFe nfe;
  if (const int rc = cli::ConfigurarComponente(cmd, nfe, o)) return rc;
  TNFeStatusServico &status = nfe.WebServices().StatusServico();
  const bool emOperacao = status.Executar();
  std::string linha = std::to_string(status.cStat()) + " " + status.xMotivo() + " (tempo médio " +
                      std::to_string(status.Retorno().TMed) + " s)";
  if (!status.Retorno().xObs.empty()) linha += " " + status.Retorno().xObs;
  return cli::Resultado(cmd, emOperacao, linha);
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
