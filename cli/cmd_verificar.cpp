// nfe verificar: checks every digital signature of an XML file (notes,
// events, voidings), from one reading of the file: that each is bound to the
// document it sits in, the digest of what it covers, its value against the
// certificate it carries, and that the certificate is the issuer's (CNPJ
// root); and that no note, event or voiding lacks one.  Says who signed each.
// Whether the certificate is trusted is the tax authority's judgement and is
// not checked here.
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "nfe/security/DFeSSLXmlSignLibXml2.h"

namespace {

const char *const Uso =
    "Uso: nfe verificar ARQUIVO.xml\n"
    "Verifica cada assinatura digital do XML (NF-e/NFC-e, eventos, inutilização): que ela\n"
    "assina o documento onde está (último elemento da NFe, referência ao seu próprio infNFe),\n"
    "o digest do conteúdo assinado, o valor da assinatura com o certificado que ela traz e que\n"
    "o certificado é do emitente (mesma raiz de CNPJ, como exige a SEFAZ); uma NF-e, evento ou\n"
    "inutilização sem assinatura também falha.  Mostra quem assinou cada uma.  A confiança no\n"
    "certificado não é verificada.  Sai com 0 quando todas conferem.  \"-\" lê a entrada padrão.";

const cli::Command &Info() {
  static const cli::Command info{"verificar", "verifica as assinaturas digitais de um XML", Uso,
                                 nullptr};
  return info;
}

// "assinada por <subject> (CNPJ ...)": who signed, as the certificate says.
std::string Assinante(const TDFeSSLXmlSignLibXml2::TAssinaturaVerificada &a) {
  if (a.Titular.empty()) return {};
  std::string r = "assinada por " + a.Titular;
  if (a.Documento.empty()) return r + " (o certificado não traz CNPJ)";
  return r + (a.Documento.size() == 11 ? " (CPF " : " (CNPJ ") + a.Documento + ")";
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-'))
    return cli::UsageError(cmd, "informe um arquivo XML");

  const std::string xml = cli::LerArquivo(args[0]);
  std::string erro;
  const auto assinaturas = TDFeSSLXmlSignLibXml2::VerificarDocumento(xml, erro);
  if (assinaturas.empty()) {
    std::cerr << "nfe verificar: " << erro << "\n";
    return 1;
  }
  const std::size_t total = assinaturas.size();
  std::size_t falhas = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const auto &a = assinaturas[i];
    const std::string qual = a.Id.empty() ? "assinatura " + std::to_string(i + 1) : a.Id;
    const std::string assinante = Assinante(a);
    if (a.Valida()) {
      std::cout << qual << ": válida, " << assinante << "\n";
      continue;
    }
    ++falhas;
    std::cerr << "nfe verificar: " << (total > 1 ? qual + ": " : "") << a.Erro
              << (assinante.empty() ? "" : " (" + assinante + ")") << "\n";
  }
  if (falhas > 0) {
    if (total > 1)
      std::cerr << "nfe verificar: " << falhas << " de " << total << " assinaturas não conferem\n";
    return 1;
  }
  std::cout << (total == 1 ? std::string("Assinatura válida")
                           : std::to_string(total) + " assinaturas válidas")
            << "\n";
  return 0;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
