// nfe assinar: signs the infNFe of every NFe of an XML file (a note, a
// processed note, a batch) with the issuer's certificate, as the component
// does before sending: each note in its place in the file, and every
// signature checked before success is reported.  The password is never taken
// from the command line, where other users could see it.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DFeSSLXmlSignLibXml2.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

const char *const Uso =
    "Uso: nfe assinar ARQUIVO.xml (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
    "                              --serie SERIE [--pasta PASTA]) [-o SAIDA.xml]\n"
    "Assina o elemento infNFe de cada NFe do arquivo (assinatura XML-DSig envelopada,\n"
    "RSA-SHA1, com o certificado em KeyInfo), cada uma no seu lugar do arquivo, e confere\n"
    "todas antes de dizer que assinou.  Uma assinatura que já exista é refeita.  Recusa\n"
    "nota de outra empresa (raiz do CNPJ), DOCTYPE e certificado fora da validade.\n"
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
  TDFeSSLXmlSignLibXml2 assinador(ssl);
  const std::string assinado = assinador.AssinarDocumento(xml, "NFe", "infNFe", quantas);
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
