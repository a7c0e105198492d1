#include "OpcoesServicos.h"

#include <iostream>
#include <mutex>

#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/security/OpenSSLUtil.h"

namespace cli {

namespace {

// An option and its value, padded to the column of the descriptions (or on a
// line of its own when longer).
std::string Coluna(const std::string &opcao) {
  constexpr std::size_t largura = 20;
  return opcao.size() < largura ? opcao + std::string(largura - opcao.size(), ' ')
                                : opcao + "\n" + std::string(largura + 2, ' ');
}

// The component's warnings (a QR code without CSC) go to the operator;
// components of several threads may warn at once, a line each.
void EncaminharAvisos(const Command &cmd, TFiscalNFe &nfe) {
  static std::mutex trava;
  const std::string nome = cmd.Name;
  nfe.SetOnGerarLog([nome](const std::string &m, bool &) {
    if (!m.starts_with("AVISO: ")) return;
    std::lock_guard lock(trava);
    std::cerr << "nfe " << nome << ": " << m.substr(7) << '\n';
  });
}

}  // namespace

TOpcoes OpcoesDoComponente(TOpcoesComponente &o, bool servicos, const std::string &opcaoSerie) {
  o.opcaoSerie = opcaoSerie;
  TOpcoes opcoes{
      .ComValor = {{"--pfx", &o.pfx},
                   {"--senha-arquivo", &o.arquivoSenha},
                   {opcaoSerie, &o.serie},
                   {"--pasta", &o.pasta},
                   {"--csc-id", &o.idCSC},
                   {"--csc-arquivo", &o.arquivoCSC},
                   {"--uf", &o.uf},
                   {"--ambiente", &o.ambiente},
                   {"--pasta-saida", &o.pastaSaida},
                   {"--schemas", &o.schemas},
                   {"--fuso", &o.fuso}},
      .Marcas = {{"--sem-csc", &o.semCSC}},
      .Recusadas = {{"--senha", "a senha não é aceita na linha de comando; use --senha-arquivo"},
                    {"--csc", "o CSC não é aceito na linha de comando; use --csc-arquivo"}}};
  if (servicos) {
    opcoes.ComValor.push_back({"--tabela-servicos", &o.tabela});
    opcoes.ComValor.push_back({"--cas", &o.cas});
  }
  return opcoes;
}

std::string UsoDoComponente(bool servicos, const std::string &opcaoSerie) {
  std::string t =
      "  --pfx ARQUIVO       certificado A1 em PKCS#12\n"
      "  --senha-arquivo F   senha do PKCS#12 na primeira linha de F (\"-\" lê da entrada "
      "padrão);\n"
      "                      sem esta opção a senha é pedida no terminal, sem eco\n"
      "  " +
      Coluna(opcaoSerie + " SERIE") +
      "certificado da pasta de certificados (nfe certificado importar)\n"
      "  --pasta PASTA       pasta de certificados (padrão: a de nfe certificado)\n"
      "  --csc-id ID         identificador do CSC (IdToken) do QR Code da NFC-e\n"
      "  --csc-arquivo F     o CSC na primeira linha de F (nunca na linha de comando)\n"
      "  --sem-csc           aceita a NFC-e sem CSC: o QR Code sai com um código substituto,\n"
      "                      que a SEFAZ rejeita (sem esta opção a nota falha)\n"
      "  --uf UF             UF do comunicador (padrão: MT); uma nota de outra UF é recusada\n"
      "  --ambiente A        1 (produção) ou 2 (homologação, o padrão); uma nota de outro\n"
      "                      ambiente é recusada\n"
      "  --pasta-saida PASTA pasta dos arquivos gravados (padrão: a pasta atual)\n"
      "  --schemas PASTA     pasta dos schemas (padrão: a pasta Schemas ao lado do executável)\n"
      "  --fuso F            leva as datas (o mesmo instante) ao fuso sistema, uf (pela UF da\n"
      "                      nota) ou fixo como -03:00; sem esta opção cada data mantém o fuso\n"
      "                      com que foi lida";
  if (servicos)
    t +=
        "\n"
        "  --tabela-servicos F tabela de endereços da SEFAZ (formato de FiscalNFeServicos.ini) no\n"
        "                      lugar da embutida\n"
        "  --cas ARQUIVO       autoridades confiáveis (PEM ou DER, arquivo ou pasta) além das do\n"
        "                      sistema e das da ICP-Brasil embutidas (PathCAs)";
  return t;
}

int Resultado(const Command &cmd, bool ok, const std::string &linha) {
  if (!ok) {
    std::cerr << "nfe " << cmd.Name << ": " << linha << '\n';
    return 1;
  }
  std::cout << linha << std::endl;
  return std::cout ? 0 : 1;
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

const char *NomeAmbiente(TpcnTipoAmbiente ambiente) {
  return ambiente == taProducao ? "produção (1)" : "homologação (2)";
}

int ConfigurarComponente(const Command &cmd, TFiscalNFe &nfe, const TOpcoesComponente &o) {
  if (o.pfx.has_value() == o.serie.has_value())
    return UsageError(cmd, "informe o certificado: --pfx ARQUIVO ou " + o.opcaoSerie + " SERIE");
  if (o.idCSC.has_value() != o.arquivoCSC.has_value())
    return UsageError(cmd, "--csc-id e --csc-arquivo vão juntos");
  if (o.semCSC && o.idCSC) return UsageError(cmd, "use o CSC ou --sem-csc, não os dois");
  if (o.arquivoSenha && o.arquivoCSC && *o.arquivoSenha == "-" && *o.arquivoCSC == "-")
    return UsageError(cmd, "só um dos arquivos pode vir da entrada padrão");

  TPadroesComunicador padroes = PadroesComunicador();
  padroes.PathSalvar = padroes.PathNFe = padroes.PathInu = padroes.PathEvento =
      o.pastaSaida.value_or(".");
  padroes.PathSchemas = o.schemas.value_or("");
  ConfigurarComoComunicador(nfe, padroes);
  auto &cfg = nfe.Configuracoes();
  cfg.Geral().SetSalvar(false);

  std::string erro;
  if (o.fuso && !AplicarFuso(cfg.WebServices().TimeZoneConf(), *o.fuso, erro))
    return UsageError(cmd, erro);
  if (o.uf) {
    cfg.WebServices().SetUF(*o.uf);
    if (cfg.WebServices().UF() != *o.uf) return UsageError(cmd, "UF inválida: " + *o.uf);
  }
  if (o.ambiente) {
    TpcnTipoAmbiente ambiente{};
    if (!LerAmbiente(*o.ambiente, ambiente))
      return UsageError(cmd, "ambiente inválido: " + *o.ambiente + " (use 1 ou 2)");
    cfg.WebServices().SetAmbiente(ambiente);
  }
  if (o.tabela) cfg.Arquivos().SetIniServicos(*o.tabela);
  if (o.cas) nfe.SSL().SetPathCAs(*o.cas);

  if (o.pfx) {
    cfg.Certificados().SetArquivoPFX(*o.pfx);
    ssl::TSegredo senha;
    LerSenhaCertificado(o.arquivoSenha, senha);
    cfg.Certificados().SetSenha(senha.str());
  } else {
    if (o.pasta) nfe.SSL().SetStorePath(*o.pasta);
    cfg.Certificados().SetNumeroSerie(*o.serie);
  }
  nfe.SSL().CarregarCertificado();
  if (o.idCSC) {
    cfg.Geral().SetIdCSC(*o.idCSC);
    ssl::TSegredo csc(LerSegredoDeArquivo(*o.arquivoCSC));
    cfg.Geral().SetCSC(csc.str());
  }
  // Errors arrive as exceptions.
  EncaminharAvisos(cmd, nfe);
  return 0;
}

void ReplicarComponente(const Command &cmd, const TFiscalNFe &modelo, TFiscalNFe &copia,
                        const TOpcoesComponente &o) {
  copia.Configuracoes().Assign(modelo.Configuracoes());
  if (o.cas) copia.SSL().SetPathCAs(*o.cas);
  if (o.pasta) copia.SSL().SetStorePath(*o.pasta);
  copia.SSL().CarregarCertificado();
  EncaminharAvisos(cmd, copia);
}

}  // namespace cli
