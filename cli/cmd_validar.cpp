// nfe validar: checks an XML file against the official schema of its kind
// and version, as the component does before sending (and after a
// rejection); with --regras, the authority's business rules instead
// (ValidarRegras.cpp).
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "ValidarRegras.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/ArquivosSchema.h"
#include "nfe/security/ValidadorSchema.h"

namespace {

const char *const Uso =
    "Uso: nfe validar ARQUIVO.xml [--schemas PASTA | --schema ARQUIVO.xsd]\n"
    "Valida o XML no schema oficial.  O schema é escolhido pelo elemento principal e sua\n"
    "versão (NFe 4.00 -> nfe_v4.00.xsd, nfeProc -> procNFe, envEvento 1.00 ->\n"
    "envEvento_v1.00.xsd ...); sem a versão exata, vale a maior que não passe dela.  Um\n"
    "documento dentro de nfeDadosMsg ou de um envelope SOAP é validado pelo que carrega.\n"
    "  --schemas PASTA     pasta dos schemas (padrão: a pasta Schemas ao lado do\n"
    "                      executável, a mesma do componente)\n"
    "  --schema ARQUIVO    usa este schema, sem escolher\n"
    "\n"
    "Uso: nfe validar --regras ARQUIVO.xml... [--uf UF] [--ambiente 1|2] [--tpemis N]\n"
    "Confere as regras de negócio da SEFAZ em cada NF-e/NFC-e dos arquivos, como o componente\n"
    "antes do envio, e mostra todas as rejeições de cada nota com o código oficial (sai com 1\n"
    "quando alguma nota falha).\n"
    "  --uf UF             UF autorizadora (padrão: a da nota, pelo cUF)\n"
    "  --ambiente A        1 (produção) ou 2 (homologação) (padrão: o da nota)\n"
    "  --tpemis N          forma de emissão do componente: 1 normal (padrão), 3 SCAN,\n"
    "                      6 SVC-AN, 7 SVC-RS";

const cli::Command &Info() {
  static const cli::Command info{
      "validar", "valida um XML no schema oficial ou nas regras de negócio", Uso, nullptr};
  return info;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  if (std::ranges::find(args, "--regras") != args.end()) return cli::ValidarRegras(cmd, args);
  std::vector<std::string> posicionais;
  std::optional<std::string> pasta, schema;
  const cli::TOpcoes opcoes{.ComValor = {{"--schemas", &pasta}, {"--schema", &schema}}};
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, posicionais)) return rc;
  if (posicionais.size() != 1) return cli::UsageError(cmd, "informe um arquivo XML");
  if (pasta && schema) return cli::UsageError(cmd, "use --schemas ou --schema, não os dois");

  const std::string xml = cli::LerArquivo(posicionais[0]);
  TFiscalNFe nfe;
  nfe.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  std::string arqSchema;
  if (schema) {
    arqSchema = *schema;
  } else {
    std::string base;
    double versao = 0;
    std::string erro;
    if (!SchemaDoDocumento(xml, base, versao, &erro)) {
      std::cerr << "nfe validar: XML inválido\n" << erro << "\n";
      return 1;
    }
    std::string dir = pasta ? *pasta : nfe.Configuracoes().Arquivos().PathSchemas();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    TListaArquivosSchema lista;
    lista.Carregar(dir);
    const double pedida = versao;
    const std::string nome = lista.Escolher(base, versao);
    if (nome.empty())
      throw EFiscalDFeException("Nenhum schema para " + base + " versão " +
                                VersaoSchemaParaTexto(pedida) + " na pasta " + dir);
    arqSchema = dir + nome;
  }

  std::string erro;
  if (!nfe.SSL().Validar(xml, arqSchema, erro)) {
    std::cerr << "nfe validar: XML inválido (schema " << arqSchema << ")\n" << erro << "\n";
    return 1;
  }
  std::cout << "XML válido (schema " << arqSchema << ")\n";
  return 0;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
