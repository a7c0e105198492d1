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
#include "nfe/component/NotasDoArquivo.h"
#include "nfe/model/ArquivoAtomico.h"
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

// Prepares one note and adds its file to `grupo`; throws with the reason
// when it cannot.
std::string Preparar(TFiscalNFe &nfe, NotaFiscal &nota, const TOpcoes &o, TGravacaoEmGrupo &grupo) {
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
  nota.GravarXML("", "", &grupo);
  return nota.NomeArq();
}

void InformarFalha(const std::string &chave, std::size_t posicao, const std::string &motivo) {
  std::cerr << "nfe preparar: nota " << (chave.empty() ? std::to_string(posicao + 1) : chave)
            << ": " << motivo << '\n';
}

// Notes whose files are flushed together: the more, the fewer flushes of
// the folder, but the later the first lines come out.
constexpr std::size_t NotasPorGrupo = 128;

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

  // The file is split first (a text that is not well-formed stops here);
  // then each note is loaded, prepared and let go, so that a day of
  // thousands of notes costs the memory of one.
  const TNotasDoArquivo arquivo(o.posicionais[0]);
  if (arquivo.Quantas() == 0)
    throw EFiscalDFeException(cli::NenhumaNotaNoArquivo(o.posicionais[0]));

  // A line "CHAVE ARQUIVO" is written only once the file is on disk: the
  // files of a group are written, then flushed together.
  struct TPreparada {
    std::string Chave, Arquivo;
  };
  std::vector<TPreparada> grupo;
  TGravacaoEmGrupo gravacao;
  int falhas = 0;
  auto concluir = [&] {
    const std::vector<std::string> erros = gravacao.Concluir();
    for (std::size_t k = 0; k < grupo.size(); ++k) {
      if (erros[k].empty()) {
        std::cout << grupo[k].Chave << ' ' << grupo[k].Arquivo << '\n';
      } else {
        ++falhas;
        std::cerr << "nfe preparar: nota " << grupo[k].Chave << ": Erro ao salvar.\r\n"
                  << erros[k] << '\n';
      }
    }
    std::cout.flush();
    grupo.clear();
  };

  TNotasFiscais &notas = nfe.NotasFiscais();
  for (std::size_t i = 0; i < arquivo.Quantas(); ++i) {
    notas.Clear();
    std::string chaveLida;
    try {
      NotaFiscal &nota = arquivo.Carregar(i, notas);
      chaveLida = nota.NumID();
      if (o.c.fuso) cli::LevarDatasAoFuso(notas, nfe.Configuracoes().WebServices().TimeZoneConf());
      const std::size_t antes = gravacao.Quantos();
      std::string destino = Preparar(nfe, nota, o, gravacao);
      if (gravacao.Quantos() != antes + 1)
        throw EFiscalDFeException("o XML da nota ficou vazio: nada foi gravado");
      grupo.push_back({nota.NumID(), std::move(destino)});
    } catch (const std::exception &e) {
      ++falhas;
      InformarFalha(chaveLida, i, e.what());
    }
    if (gravacao.Quantos() >= NotasPorGrupo) concluir();
  }
  notas.Clear();
  concluir();
  return falhas == 0 && std::cout ? 0 : 1;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
