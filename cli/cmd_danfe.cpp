// nfe danfe: writes the consumer receipt (DANFE NFC-e) of every note of XML
// files as PDF, with the template the communicator uses.  Built into a
// program of its own, nfe-danfe, which `nfe danfe` runs: the receipt needs
// the graphics libraries, and every other command starts faster without
// them.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "DanfeUso.h"
#include "Util.h"
#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/danfe/AplicacaoGrafica.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"
#include "nfe/services/TabelaServicos.h"

namespace {

const cli::Command &Info() {
  static const cli::Command info{"danfe", cli::ResumoDanfe, cli::UsoDanfe, nullptr};
  return info;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  std::vector<std::string> arquivos;
  std::optional<std::string> pasta, modelo, largura;
  const cli::TOpcoes opcoes{
      .ComValor = {{"-o", &pasta}, {"--modelo", &modelo}, {"--largura", &largura}}};
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, arquivos)) return rc;
  if (arquivos.empty()) return cli::UsageError(cmd, "informe ao menos um arquivo XML");
  double mm = 80;
  if (largura) {
    char *fim = nullptr;
    mm = std::strtod(largura->c_str(), &fim);
    if (largura->empty() || *fim || !(mm > 0))
      return cli::UsageError(cmd, "largura inválida: " + *largura);
  }

  TAplicacaoGrafica aplicacao;
  TFiscalNFe nfe;
  ConfigurarComoComunicador(nfe);
  TFiscalNFeDANFEFR danfe;
  danfe.SetFiscalNFe(&nfe);
  danfe.SetTipoDANFE(tiNFCe);
  // The template's own margins.
  danfe.Margens() = {0, 0, 0, 0};
  danfe.SetLarguraBobina(mm);
  danfe.SetFastFile(modelo ? *modelo
                           : (PastaDoExecutavel() / "Schemas" / "DANFeNFCe.html").string());
  danfe.SetPathPDF(pasta ? *pasta : ".");

  int falhas = 0;
  for (const std::string &arquivo : arquivos) {
    try {
      TNotasFiscais &notas = nfe.NotasFiscais();
      notas.Clear();
      cli::CarregarNotas(notas, arquivo);
      for (int i = 0; i < notas.Count(); ++i) {
        danfe.ImprimirDANFEPDF(&notas.Items(i).NFe());
        std::cout << danfe.ArquivoPDF() << '\n';
      }
    } catch (const std::exception &e) {
      std::cerr << "nfe danfe: " << arquivo << ": " << e.what() << '\n';
      ++falhas;
    }
  }
  std::cout.flush();
  return falhas == 0 && std::cout ? 0 : 1;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
