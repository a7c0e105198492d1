// nfe assinar: signs the infNFe of every NFe of an XML file (a note, a
// processed note, a batch) with the issuer's certificate, as the component
// does before sending.  The password is never taken from the command line,
// where other users could see it.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

const char *const Uso =
    "Uso: nfe assinar ARQUIVO.xml (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
    "                              --serie SERIE [--pasta PASTA]) [-o SAIDA.xml]\n"
    "Assina o elemento infNFe de cada NFe do arquivo (assinatura XML-DSig envelopada,\n"
    "RSA-SHA1, com o certificado em KeyInfo).  Uma assinatura que já exista é refeita.\n"
    "  --pfx ARQUIVO       certificado A1 em PKCS#12\n"
    "  --senha-arquivo F   senha do PKCS#12 na primeira linha de F (\"-\" lê da entrada\n"
    "                      padrão); sem esta opção a senha é pedida no terminal, sem eco\n"
    "  --serie SERIE       certificado da pasta de certificados (nfe certificado importar)\n"
    "  --pasta PASTA       pasta de certificados (padrão: a de nfe certificado)\n"
    "  -o SAIDA            grava o resultado em SAIDA (o arquivo só é substituído quando\n"
    "                      tudo deu certo); sem -o o XML vai para a saída padrão";

const cli::Command &Info() {
  static const cli::Command info{"assinar", "assina as NF-e/NFC-e de um arquivo XML", Uso, nullptr};
  return info;
}

bool FimDeNome(char c) {
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Signs each <NFe ...>...</NFe> of the text on its own; an NFe that takes its
// namespace from an outer element is given it, so its canonical form (and
// so its digest) is the one it has in place.
std::string AssinarNotas(TDFeSSL &ssl, const std::string &xml, int &quantas) {
  std::string saida;
  saida.reserve(xml.size() + 4096);
  std::size_t pos = 0;
  quantas = 0;
  for (;;) {
    std::size_t inicio = xml.find("<NFe", pos);
    while (inicio != std::string::npos && !(inicio + 4 < xml.size() && FimDeNome(xml[inicio + 4])))
      inicio = xml.find("<NFe", inicio + 4);
    if (inicio == std::string::npos) break;
    const std::size_t fim = xml.find("</NFe>", inicio);
    if (fim == std::string::npos)
      throw EFiscalDFeException("Não encontrei final do elemento: </NFe>");
    std::string nota = xml.substr(inicio, fim + 6 - inicio);
    const std::size_t fimTag = nota.find('>');
    if (nota.substr(0, fimTag).find("xmlns=") == std::string::npos)
      nota.insert(4, std::string(" xmlns=\"") + TFiscalNFe::NameSpaceNFe + "\"");
    saida.append(xml, pos, inicio - pos);
    saida += ssl.Assinar(nota, "NFe", "infNFe");
    pos = fim + 6;
    ++quantas;
  }
  saida.append(xml, pos, std::string::npos);
  return saida;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  std::vector<std::string> posicionais;
  std::optional<std::string> pfx, arquivoSenha, serie, pasta, saida;
  const cli::TOpcoes opcoes{
      .ComValor = {{"--pfx", &pfx},
                   {"--senha-arquivo", &arquivoSenha},
                   {"--serie", &serie},
                   {"--pasta", &pasta},
                   {"-o", &saida},
                   {"--saida", &saida}},
      .Recusadas = {{"--senha", "a senha não é aceita na linha de comando; use --senha-arquivo"}}};
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, posicionais)) return rc;
  if (posicionais.size() != 1) return cli::UsageError(cmd, "informe um arquivo XML");
  if (pfx.has_value() == serie.has_value())
    return cli::UsageError(cmd, "informe o certificado: --pfx ARQUIVO ou --serie SERIE");
  if (posicionais[0] == "-" && arquivoSenha == "-")
    return cli::UsageError(cmd, "o XML e a senha não podem vir ambos da entrada padrão");

  const std::string xml = cli::LerArquivo(posicionais[0]);

  TDFeSSL ssl;
  ssl.SetSSLLib(libOpenSSL);
  if (pfx) {
    ssl.SetArquivoPFX(*pfx);
    ssl::TSegredo senha;
    cli::LerSenhaCertificado(arquivoSenha, senha);
    ssl.SetSenha(senha.str());
  } else {
    if (pasta) ssl.SetStorePath(*pasta);
    ssl.SetNumeroSerie(*serie);
  }
  ssl.CarregarCertificado();

  int quantas = 0;
  const std::string assinado = AssinarNotas(ssl, xml, quantas);
  if (quantas == 0) throw EFiscalDFeException(cli::NenhumaNotaNoArquivo(posicionais[0]));

  if (saida) {
    GravarArquivoAtomico(*saida, assinado);
    std::cout << quantas << " NF-e assinada(s) em " << *saida << "\n";
  } else {
    std::cout << assinado;
    std::cout.flush();
  }
  return 0;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
