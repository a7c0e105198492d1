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
#include "Util.h"
#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

const char *const Uso =
    "Uso: nfe preparar ARQUIVO.xml (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
    "                               --serie SERIE [--pasta PASTA])\n"
    "                 [--csc-id ID --csc-arquivo ARQUIVO] [--uf UF] [--ambiente 1|2]\n"
    "                 [--pasta-saida PASTA] [--schemas PASTA] [--fuso sistema|uf|-03:00]\n"
    "Prepara cada NF-e/NFC-e do arquivo como o ciclo de transmissão antes do envio: carrega,\n"
    "assina (NFC-e: QR Code e endereço de consulta, e o XML de novo), valida no schema oficial\n"
    "e grava em PASTA/AAAAMM/CHAVE-nfe.xml (o arquivo é substituído por inteiro ou não é\n"
    "tocado).  O arquivo de entrada não é alterado.  Escreve uma linha \"CHAVE ARQUIVO\" por nota\n"
    "preparada; uma nota que falha não é gravada e as outras seguem.\n"
    "  --pfx ARQUIVO       certificado A1 em PKCS#12\n"
    "  --senha-arquivo F   senha do PKCS#12 na primeira linha de F (\"-\" lê da entrada padrão);\n"
    "                      sem esta opção a senha é vazia\n"
    "  --serie SERIE       certificado da pasta de certificados (nfe certificado importar)\n"
    "  --pasta PASTA       pasta de certificados (padrão: a de nfe certificado)\n"
    "  --csc-id ID         identificador do CSC (IdToken) do QR Code da NFC-e\n"
    "  --csc-arquivo F     o CSC na primeira linha de F (nunca na linha de comando); sem CSC o\n"
    "                      QR Code sai com um código substituto que a SEFAZ rejeita\n"
    "  --uf UF             UF do comunicador; uma nota de outra UF é recusada\n"
    "  --ambiente A        1 (produção) ou 2 (homologação); uma nota de outro ambiente é\n"
    "                      recusada\n"
    "  --pasta-saida PASTA pasta das notas preparadas (padrão: a pasta atual)\n"
    "  --schemas PASTA     pasta dos schemas (padrão: a pasta Schemas ao lado do executável)\n"
    "  --fuso F            fuso das datas: sistema (padrão), uf (pela UF da nota) ou fixo";

const cli::Command &Info() {
  static const cli::Command info{
      "preparar", "assina, completa o QR Code, valida e grava as notas de um XML", Uso, nullptr};
  return info;
}

bool LerAmbiente(const std::string &valor, TpcnTipoAmbiente &ambiente) {
  if (valor == "1" || valor == "producao" || valor == "produção") {
    ambiente = taProducao;
  } else if (valor == "2" || valor == "homologacao" || valor == "homologação") {
    ambiente = taHomologacao;
  } else {
    return false;
  }
  return true;
}

const char *NomeAmbiente(TpcnTipoAmbiente a) {
  return a == taProducao ? "produção (1)" : "homologação (2)";
}

struct TOpcoes {
  std::vector<std::string> posicionais;
  std::optional<std::string> pfx, arquivoSenha, serie, pasta, idCSC, arquivoCSC, uf, ambiente,
      pastaSaida, schemas, fuso;
};

// Prepares one note; throws with the reason when it cannot.
std::string Preparar(TFiscalNFe &nfe, NotaFiscal &nota, const TOpcoes &o) {
  const TConfiguracoesNFe &cfg = nfe.Configuracoes();
  const TNFe &n = nota.NFe();
  if (o.ambiente && n.Ide.tpAmb != cfg.WebServices().Ambiente())
    throw EFiscalDFeException(std::string("a nota é do ambiente de ") + NomeAmbiente(n.Ide.tpAmb) +
                              " e --ambiente pede " + NomeAmbiente(cfg.WebServices().Ambiente()));
  if (o.uf && n.Ide.cUF != cfg.WebServices().UFCodigo())
    throw EFiscalDFeException("a nota é da UF " + CUFtoUF(n.Ide.cUF) + " (" +
                              std::to_string(n.Ide.cUF) + ") e --uf pede " +
                              cfg.WebServices().UF());
  nota.Assinar();
  nota.Validar();
  nota.GravarXML("", "");
  return nota.NomeArq();
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  TOpcoes o;
  const cli::TOpcoes opcoes{
      .ComValor = {{"--pfx", &o.pfx},
                   {"--senha-arquivo", &o.arquivoSenha},
                   {"--serie", &o.serie},
                   {"--pasta", &o.pasta},
                   {"--csc-id", &o.idCSC},
                   {"--csc-arquivo", &o.arquivoCSC},
                   {"--uf", &o.uf},
                   {"--ambiente", &o.ambiente},
                   {"--pasta-saida", &o.pastaSaida},
                   {"--schemas", &o.schemas},
                   {"--fuso", &o.fuso}},
      .Recusadas = {{"--senha", "a senha não é aceita na linha de comando; use --senha-arquivo"},
                    {"--csc", "o CSC não é aceito na linha de comando; use --csc-arquivo"}}};
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, o.posicionais)) return rc;
  if (o.posicionais.size() != 1) return cli::UsageError(cmd, "informe um arquivo XML");
  if (o.pfx.has_value() == o.serie.has_value())
    return cli::UsageError(cmd, "informe o certificado: --pfx ARQUIVO ou --serie SERIE");
  if (o.idCSC.has_value() != o.arquivoCSC.has_value())
    return cli::UsageError(cmd, "--csc-id e --csc-arquivo vão juntos");
  int daEntrada = 0;
  for (const auto *v : {&o.posicionais[0], o.arquivoSenha ? &*o.arquivoSenha : nullptr,
                        o.arquivoCSC ? &*o.arquivoCSC : nullptr})
    if (v && *v == "-") ++daEntrada;
  if (daEntrada > 1) return cli::UsageError(cmd, "só um dos arquivos pode vir da entrada padrão");

  TFiscalNFe nfe;
  TPadroesComunicador padroes = PadroesComunicador();
  padroes.PathSalvar = padroes.PathNFe = o.pastaSaida.value_or(".");
  padroes.PathSchemas = o.schemas.value_or("");
  ConfigurarComoComunicador(nfe, padroes);
  auto &cfg = nfe.Configuracoes();
  // The input file is never written: the prepared note goes to the output folder.
  cfg.Arquivos().SetSalvar(false);

  std::string erro;
  if (o.fuso && !cli::AplicarFuso(cfg.WebServices().TimeZoneConf(), *o.fuso, erro))
    return cli::UsageError(cmd, erro);
  if (o.uf) {
    cfg.WebServices().SetUF(*o.uf);
    if (cfg.WebServices().UF() != *o.uf) return cli::UsageError(cmd, "UF inválida: " + *o.uf);
  }
  if (o.ambiente) {
    TpcnTipoAmbiente ambiente{};
    if (!LerAmbiente(*o.ambiente, ambiente))
      return cli::UsageError(cmd, "ambiente inválido: " + *o.ambiente + " (use 1 ou 2)");
    cfg.WebServices().SetAmbiente(ambiente);
  }

  if (o.pfx) {
    cfg.Certificados().SetArquivoPFX(*o.pfx);
    ssl::TSegredo senha(o.arquivoSenha ? cli::LerSegredoDeArquivo(*o.arquivoSenha) : std::string());
    cfg.Certificados().SetSenha(senha.str());
  } else {
    if (o.pasta) nfe.SSL().SetStorePath(*o.pasta);
    cfg.Certificados().SetNumeroSerie(*o.serie);
  }
  nfe.SSL().CarregarCertificado();
  if (o.idCSC) {
    cfg.Geral().SetIdCSC(*o.idCSC);
    ssl::TSegredo csc(cli::LerSegredoDeArquivo(*o.arquivoCSC));
    cfg.Geral().SetCSC(csc.str());
  }
  // Warnings of the component (a QR code without CSC) go to the operator;
  // errors arrive as exceptions.
  nfe.SetOnGerarLog([](const std::string &m, bool &) {
    if (m.starts_with("AVISO: ")) std::cerr << "nfe preparar: " << m.substr(7) << '\n';
  });

  TNotasFiscais &notas = nfe.NotasFiscais();
  cli::CarregarNotas(notas, o.posicionais[0]);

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
