// nfe enviar: sends notes to the tax authority the way the transmission
// cycle does: one note per batch, synchronous answer; an authorised note is
// saved as its nfeProc.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "OpcoesServicos.h"
#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/FiscalException.h"

namespace {

const cli::Command &Info() {
  static const cli::Command info{
      "enviar", "envia notas à SEFAZ (uma por lote, síncrono) e grava as autorizadas",
      "Uso: nfe enviar ARQUIVO.xml... (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
      "                                 --serie SERIE [--pasta PASTA]) [opções]\n"
      "Envia cada NF-e/NFC-e dos arquivos à SEFAZ da sua UF, uma nota por lote, com resposta\n"
      "síncrona: carrega, assina (NFC-e: com o QR Code) a que ainda não está assinada, valida no\n"
      "schema oficial e envia.  A nota autorizada é gravada com o protocolo (nfeProc) em\n"
      "PASTA/AAAAMM/CHAVE-nfe.xml; os arquivos de entrada não são alterados.  Escreve uma linha\n"
      "\"CHAVE: cStat xMotivo (protocolo N) ARQUIVO\" por nota autorizada; a rejeitada vai para a\n"
      "saída de erros com o código e o motivo, e as outras seguem.\n" +
          cli::UsoDoComponente(true),
      nullptr};
  return info;
}

// The notes of the file, each sent alone: the list is loaded again for each.
int EnviarArquivo(TFiscalNFe &nfe, const std::string &arquivo, const std::string &bytes,
                  bool semCSC, bool levarAoFuso) {
  // Each note is sent alone: the list is rebuilt from the same bytes, and every note but the
  // current one is deleted. The function returns the number of notes that failed.
  TNotasFiscais &notas = nfe.NotasFiscais();
  // The loader throws when the text yields no note, which makes the whole file fail in Executar.
  // With --fuso, the dates are moved to the configured time zone on every reload.
  auto carregar = [&] {
    notas.Clear();
    std::istringstream in(bytes);
    if (!notas.LoadFromStream(in)) throw EFiscalDFeException(cli::NenhumaNotaNoArquivo(arquivo));
    if (levarAoFuso) cli::LevarDatasAoFuso(notas, nfe.Configuracoes().WebServices().TimeZoneConf());
  };
  carregar();
  const int total = notas.Count();
  int falhas = 0;
  for (int i = 0; i < total; ++i) {
    // The previous pass deleted the other notes, so they must be parsed again before the next one
    // can be picked.
    if (i > 0) carregar();
    // Deleting from the end keeps the lower indices valid. With total 3 and i = 1, note 2 is
    // deleted, then note 0, and the wanted note is left at index 0.
    for (int j = total - 1; j >= 0; --j)
      if (j != i) notas.Delete(j);
    NotaFiscal &nota = notas.Items(0);
    // The file name stands in for the key in error messages when the note has no NumID.
    const std::string chave = nota.NumID().empty() ? arquivo : nota.NumID();
    try {
      cli::RecusarNFCeSemCSC(nfe, nota.NFe(), semCSC);
      nfe.Enviar(1, false, true);
      std::cout << nota.NumID() << ": " << nota.cStat() << ' ' << nota.Msg() << " (protocolo "
                << nota.NFe().procNFe.nProt << ") " << nota.CalcularNomeArquivoCompleto()
                << std::endl;
    } catch (const std::exception &e) {
      ++falhas;
      // The authority's code prefixes the message only when it is positive, so a local failure
      // (signing, schema, missing CSC) shows only e.what().
      const int cStat = nfe.WebServices().Enviar().cStat();
      std::cerr << "nfe enviar: nota " << chave << ": "
                << (cStat > 0 ? std::to_string(cStat) + " " : std::string()) << e.what() << '\n';
    }
  }
  return falhas;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  cli::TOpcoesComponente o;
  std::vector<std::string> arquivos;
  if (const int rc = cli::LerOpcoes(cmd, args, cli::OpcoesDoComponente(o, true), arquivos))
    return rc;
  if (arquivos.empty()) return cli::UsageError(cmd, "informe ao menos um arquivo XML");

  TFiscalNFe nfe;
  if (const int rc = cli::ConfigurarComponente(cmd, nfe, o)) return rc;
  int falhas = 0;
  for (const std::string &arquivo : arquivos) {
    try {
      // Read or load errors are caught per file, so the remaining files are still sent. The --fuso
      // choice is passed on only as whether it was given.
      falhas += EnviarArquivo(nfe, arquivo, cli::LerArquivo(arquivo), o.semCSC, o.fuso.has_value());
    } catch (const std::exception &e) {
      ++falhas;
      std::cerr << "nfe enviar: " << arquivo << ": " << e.what() << '\n';
    }
  }
  // Exit 0 requires no failed note and standard output still in a good state.
  return falhas == 0 && std::cout ? 0 : 1;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
