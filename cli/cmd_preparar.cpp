// nfe preparar: gets the notes of an XML file ready to be sent, the way the
// transmission cycle does before it calls the authority: load, sign (NFC-e:
// QR code and consultation address, then the XML again), validate against
// the official schema, save under the configured folder.  Secrets (the
// certificate's password, the CSC) are read from files, never from the
// command line, where other users could see them.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "OpcoesServicos.h"
#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"

namespace {

const std::string &Uso() {
  static const std::string uso =
      "Uso: nfe preparar ARQUIVO.xml (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
      "                               --serie SERIE [--pasta PASTA])\n"
      "                 [--csc-id ID --csc-arquivo ARQUIVO] [--uf UF] [--ambiente 1|2]\n"
      "                 [--pasta-saida PASTA] [--schemas PASTA] [--fuso sistema|uf|-03:00]\n"
      "Prepara cada NF-e/NFC-e do arquivo como o ciclo de transmissão antes do envio: carrega,\n"
      "assina (NFC-e: QR Code e endereço de consulta, e o XML de novo), valida no schema oficial\n"
      "e grava em PASTA/AAAAMM/CHAVE-nfe.xml (o arquivo é substituído por inteiro ou não é\n"
      "tocado).  O arquivo de entrada não é alterado.  Escreve uma linha \"CHAVE ARQUIVO\" por "
      "nota\n"
      "preparada; uma nota que falha não é gravada e as outras seguem.\n" +
      cli::UsoDoComponente(false);
  return uso;
}

const cli::Command &Info() {
  static const cli::Command info{
      "preparar", "assina, completa o QR Code, valida e grava as notas de um XML", Uso(), nullptr};
  return info;
}

struct TOpcoes {
  std::vector<std::string> posicionais;
  cli::TOpcoesComponente c;
};

// Prepares one note; throws with the reason when it cannot.
std::string Preparar(TFiscalNFe &nfe, NotaFiscal &nota, const TOpcoes &o) {
  const TConfiguracoesNFe &cfg = nfe.Configuracoes();
  const TNFe &n = nota.NFe();
  if (o.c.ambiente && n.Ide.tpAmb != cfg.WebServices().Ambiente())
    throw EFiscalDFeException(std::string("a nota é do ambiente de ") +
                              cli::NomeAmbiente(n.Ide.tpAmb) + " e --ambiente pede " +
                              cli::NomeAmbiente(cfg.WebServices().Ambiente()));
  if (o.c.uf && n.Ide.cUF != cfg.WebServices().UFCodigo())
    throw EFiscalDFeException("a nota é da UF " + CUFtoUF(n.Ide.cUF) + " (" +
                              std::to_string(n.Ide.cUF) + ") e --uf pede " +
                              cfg.WebServices().UF());
  cli::RecusarNFCeSemCSC(nfe, n, o.c.semCSC);
  nota.Assinar();
  nota.Validar();
  nota.GravarXML("", "");
  return nota.NomeArq();
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  TOpcoes o;
  const cli::TOpcoes opcoes = cli::OpcoesDoComponente(o.c, false);
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, o.posicionais)) return rc;
  if (o.posicionais.size() != 1) return cli::UsageError(cmd, "informe um arquivo XML");
  int daEntrada = 0;
  for (const auto *v : {&o.posicionais[0], o.c.arquivoSenha ? &*o.c.arquivoSenha : nullptr,
                        o.c.arquivoCSC ? &*o.c.arquivoCSC : nullptr})
    if (v && *v == "-") ++daEntrada;
  if (daEntrada > 1) return cli::UsageError(cmd, "só um dos arquivos pode vir da entrada padrão");

  TFiscalNFe nfe;
  if (const int rc = cli::ConfigurarComponente(cmd, nfe, o.c)) return rc;
  // The input file is never written: the prepared note goes to the output folder.
  nfe.Configuracoes().Arquivos().SetSalvar(false);

  TNotasFiscais &notas = nfe.NotasFiscais();
  cli::CarregarNotas(notas, o.posicionais[0]);
  if (o.c.fuso) cli::LevarDatasAoFuso(notas, nfe.Configuracoes().WebServices().TimeZoneConf());

  int falhas = 0;
  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal &nota = notas.Items(i);
    const std::string chaveLida = nota.NumID();
    try {
      const std::string destino = Preparar(nfe, nota, o);
      std::cout << nota.NumID() << ' ' << destino << '\n';
    } catch (const std::exception &e) {
      ++falhas;
      std::cerr << "nfe preparar: nota " << (chaveLida.empty() ? std::to_string(i + 1) : chaveLida)
                << ": " << e.what() << '\n';
    }
  }
  std::cout.flush();
  return falhas == 0 && std::cout ? 0 : 1;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
