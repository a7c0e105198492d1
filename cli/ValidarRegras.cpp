#include "ValidarRegras.h"

#include <iostream>
#include <optional>

#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/validation/regras/RegrasNegocio.h"

namespace cli {

namespace {

// The note's configuration where no option gives one: its own state and
// environment, so that a note is judged by the authority it was made for.
TConfigRegras ConfigDaNota(const TNFe &n, TConfigRegras config, bool uf, bool ambiente) {
  if (!uf) config.UFCodigo = n.Ide.cUF;
  if (!ambiente) config.Ambiente = n.Ide.tpAmb;
  return config;
}

}  // namespace

int ValidarRegras(const Command &cmd, const std::vector<std::string> &args) {
  std::vector<std::string> arquivos;
  std::optional<std::string> uf, ambiente, tpEmis;
  bool regras = false;
  const TOpcoes opcoes{
      .ComValor = {{"--uf", &uf}, {"--ambiente", &ambiente}, {"--tpemis", &tpEmis}},
      .Marcas = {{"--regras", &regras}}};
  if (const int rc = LerOpcoes(cmd, args, opcoes, arquivos)) return rc;
  if (arquivos.empty()) return UsageError(cmd, "informe ao menos um arquivo XML");

  TConfigRegras config;
  if (uf) {
    config.UFCodigo = UFtoCUF(*uf);
    if (config.UFCodigo < 0) return UsageError(cmd, "UF inválida: " + *uf);
  }
  bool ok = true;
  if (ambiente) {
    config.Ambiente = StrToEnum<TpcnTipoAmbiente>(ok, *ambiente);
    if (!ok) return UsageError(cmd, "ambiente inválido: " + *ambiente + " (use 1 ou 2)");
  }
  if (tpEmis) {
    config.FormaEmissao = StrToEnum<TpcnTipoEmissao>(ok, *tpEmis);
    if (!ok) return UsageError(cmd, "tipo de emissão inválido: " + *tpEmis + " (use 1 a 9)");
  }

  TFiscalNFe nfe;
  TNotasFiscais &notas = nfe.NotasFiscais();
  int falhas = 0;
  for (const std::string &arquivo : arquivos) {
    notas.Clear();
    try {
      CarregarNotas(notas, arquivo);
    } catch (const std::exception &e) {
      ++falhas;
      std::cerr << "nfe " << cmd.Name << ": " << arquivo << ": " << e.what() << '\n';
      continue;
    }
    for (int i = 0; i < notas.Count(); ++i) {
      const NotaFiscal &nota = notas.Items(i);
      const TNFe &n = nota.NFe();
      const std::vector<TRejeicao> rejeicoes = ConferirRegrasNegocio(
          n, ConfigDaNota(n, config, uf.has_value(), ambiente.has_value()), Now());
      std::cout << arquivo << ": nota " << n.Ide.nNF << " (chave " << nota.NumID() << "): ";
      if (rejeicoes.empty()) {
        std::cout << "regras de negócio atendidas\n";
        continue;
      }
      ++falhas;
      std::cout << rejeicoes.size() << (rejeicoes.size() == 1 ? " rejeição" : " rejeições") << '\n';
      for (const TRejeicao &r : rejeicoes) std::cout << "  " << r.Mensagem << '\n';
    }
  }
  std::cout.flush();
  return falhas == 0 && std::cout ? 0 : 1;
}

}  // namespace cli
