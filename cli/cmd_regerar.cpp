// nfe regerar: loads every note of an XML file as the communicator loads the
// point of sale's file and prints the XML generated again from the model.
// Shows what the communicator will send for a file, and what it cannot keep.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/StrUtils.h"

namespace {

const char *const Uso =
    "Uso: nfe regerar ARQUIVO.xml [--fuso sistema|uf|-03:00] [--manter-acentos]\n"
    "Carrega cada NF-e/NFC-e do arquivo (NFe, nfeProc ou lote) como o comunicador carrega o\n"
    "XML do PDV e escreve na saída padrão o XML gerado de novo a partir do modelo, uma nota\n"
    "por linha.  Uma assinatura existente é escrita de volta como estava: ela só continua\n"
    "válida quando o infNFe gerado é o mesmo do arquivo.  Os alertas do gerador vão para a\n"
    "saída de erro.  \"-\" lê o XML da entrada padrão.\n"
    "  --fuso F          leva as datas (o mesmo instante) ao fuso sistema (o do computador),\n"
    "                    uf (pela UF da nota) ou fixo como -03:00; sem esta opção cada data\n"
    "                    mantém o fuso com que foi lida\n"
    "  --manter-acentos  mantém acentos e caracteres especiais (o comunicador os retira)";

const cli::Command &Info() {
  static const cli::Command info{"regerar", "gera de novo o XML das notas de um arquivo", Uso,
                                 nullptr};
  return info;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  std::vector<std::string> posicionais;
  std::optional<std::string> fuso;
  bool manterAcentos = false;
  const cli::TOpcoes opcoes{.ComValor = {{"--fuso", &fuso}},
                            .Marcas = {{"--manter-acentos", &manterAcentos}}};
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, posicionais)) return rc;
  if (posicionais.size() != 1) return cli::UsageError(cmd, "informe um arquivo XML");

  TFiscalNFe nfe;
  ConfigurarComoComunicador(nfe);
  auto &cfg = nfe.Configuracoes();
  cfg.Geral().SetRetirarAcentos(!manterAcentos);
  std::string erro;
  if (fuso && !cli::AplicarFuso(cfg.WebServices().TimeZoneConf(), *fuso, erro))
    return cli::UsageError(cmd, erro);

  TNotasFiscais &notas = nfe.NotasFiscais();
  cli::CarregarNotas(notas, posicionais[0]);
  if (fuso) cli::LevarDatasAoFuso(notas, cfg.WebServices().TimeZoneConf());

  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal &nota = notas.Items(i);
    std::cout << nota.GerarXML() << '\n';
    if (!nota.Alertas().empty()) {
      std::cerr << "nfe regerar: alertas da nota " << nota.NumID() << ":\n  "
                << str::ReplaceAll(nota.Alertas(), "\r\n", "\n  ") << '\n';
    }
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
