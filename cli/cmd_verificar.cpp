// nfe verificar: checks every digital signature of an XML file (notes,
// events, voidings): the digest of what was signed and the signature value
// against the certificate the signature carries.  Whether that certificate
// is trusted is the tax authority's judgement and is not checked here.
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DFeSSLXmlSignLibXml2.h"

namespace {

const char *const Uso =
    "Uso: nfe verificar ARQUIVO.xml\n"
    "Verifica cada assinatura digital do XML (NF-e/NFC-e, eventos, inutilização): o digest\n"
    "do conteúdo assinado e o valor da assinatura com o certificado que ela traz.  A\n"
    "confiança no certificado não é verificada.  Sai com 0 quando todas conferem.";

const cli::Command &Info() {
  static const cli::Command info{"verificar", "verifica as assinaturas digitais de um XML", Uso,
                                 nullptr};
  return info;
}

// The signed element when the document holds one kind only; otherwise each
// signature is checked for what it references without naming the element.
std::string InfElement(const std::string &xml) {
  std::string achado;
  for (const char *nome : {"infNFe", "infEvento", "infInut"}) {
    const std::string abre = std::string("<") + nome;
    for (auto p = xml.find(abre); p != std::string::npos; p = xml.find(abre, p + 1)) {
      const char c = p + abre.size() < xml.size() ? xml[p + abre.size()] : '\0';
      if (c == ' ' || c == '>' || c == '\t' || c == '\n' || c == '\r') {
        if (!achado.empty()) return "";
        achado = nome;
        break;
      }
    }
  }
  return achado;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-'))
    return cli::UsageError(cmd, "informe um arquivo XML");

  const std::string xml = cli::LerArquivo(args[0]);
  TDFeSSL ssl;
  ssl.SetSSLLib(libOpenSSL);
  const std::string inf = InfElement(xml);
  const std::size_t total = TDFeSSLXmlSignLibXml2::QuantidadeDeAssinaturas(xml);

  if (total <= 1) {
    std::string erro;
    if (!ssl.VerificarAssinatura(xml, erro, inf)) {
      std::cerr << "nfe verificar: " << erro << "\n";
      return 1;
    }
    std::cout << "Assinatura válida\n";
    return 0;
  }
  int falhas = 0;
  for (std::size_t i = 1; i <= total; ++i) {
    std::string erro;
    const std::string no = "(//ds:Signature)[" + std::to_string(i) + "]";
    if (!ssl.VerificarAssinatura(xml, erro, inf, no)) {
      std::cerr << "nfe verificar: assinatura " << i << " de " << total << ": " << erro << "\n";
      ++falhas;
    }
  }
  if (falhas > 0) return 1;
  std::cout << total << " assinaturas válidas\n";
  return 0;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
