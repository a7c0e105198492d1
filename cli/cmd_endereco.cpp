// nfe endereco: the address the endpoint table gives for a service, the same
// look-up the component makes before each request.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "nfe/model/LeituraArquivo.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/TabelaServicos.h"
#include "nfe/xml/Localidades.h"

namespace {

const char *const Uso =
    "Uso: nfe endereco UF MODELO AMBIENTE SERVICO [--versao V] [--tpemis N] [--ini ARQUIVO] "
    "[--detalhes]\n"
    "Mostra o endereço que a tabela de serviços dá para um serviço.\n"
    "  UF         sigla da UF (ou a autoridade: SVRS, SVAN, SVC-AN, SVC-RS, AN)\n"
    "  MODELO     55 (NF-e) ou 65 (NFC-e)\n"
    "  AMBIENTE   1 (produção) ou 2 (homologação)\n"
    "  SERVICO    NfeAutorizacao, NfeRetAutorizacao, NfeConsultaProtocolo, NfeStatusServico,\n"
    "             NfeInutilizacao, RecepcaoEvento ..., ou URL-QRCode / URL-ConsultaNFCe\n"
    "  --versao V    versão desejada (padrão 4.00; 2.00 para URL-QRCode e URL-ConsultaNFCe)\n"
    "  --tpemis N    tipo de emissão: 6 usa a SVC-AN e 7 a SVC-RS, como o componente\n"
    "  --ini ARQUIVO usa este arquivo como tabela\n"
    "  --detalhes    mostra também a versão encontrada, a ação SOAP, o WSDL e a tabela usada\n"
    "Sem --ini, a tabela embutida é substituída por FiscalNFeServicos.ini ao lado do executável.";

// The text must parse whole as a fixed-format number in (0, 1000]. "4.00" gives 4.0. "4,00" stops
// at the comma and is refused, and so are "0" and "1500". Writing !(valor > 0) also turns away
// NaN.
std::optional<double> LerVersao(const std::string &texto) {
  double valor = 0;
  const char *fim = texto.data() + texto.size();
  auto [p, ec] = std::from_chars(texto.data(), fim, valor, std::chars_format::fixed);
  if (ec != std::errc() || p != fim || !(valor > 0) || valor > 1000) return std::nullopt;
  return valor;
}

const cli::Command &Info() {
  static const cli::Command info{
      "endereco", "mostra o endereço de um serviço na tabela de serviços", Uso, nullptr};
  return info;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  std::vector<std::string> posicionais;
  std::optional<std::string> versaoTexto, tpEmis, ini;
  bool detalhes = false;

  const cli::TOpcoes opcoes{
      .ComValor = {{"--versao", &versaoTexto}, {"--tpemis", &tpEmis}, {"--ini", &ini}},
      .Marcas = {{"--detalhes", &detalhes}},
      .TracoSimplesEhArgumento = true};
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, posicionais)) return rc;
  if (posicionais.size() != 4)
    return cli::UsageError(cmd, "informe UF, MODELO, AMBIENTE e SERVICO");

  // The UF is trimmed and upper-cased, so " sp " works. The virtual authorities skip UFValida, and
  // "EX" is refused explicitly even if UFValida accepts it.
  const std::string uf = str::UpperCase(str::Trim(posicionais[0]));
  const bool autoridadeVirtual =
      uf == "SVRS" || uf == "SVAN" || uf == "SVC-AN" || uf == "SVC-RS" || uf == "AN";
  if (!autoridadeVirtual && (uf == "EX" || !UFValida(uf)))
    return cli::UsageError(cmd, "UF inválida: " + posicionais[0]);
  const std::string modeloTexto = str::Trim(posicionais[1]);
  std::string modelo;
  // Both the number and the table's model name are accepted (SameText compares ignoring case).
  // Each is mapped to the name the table uses, "NFe" or "NFCe".
  if (modeloTexto == "55" || str::SameText(modeloTexto, "NFe")) {
    modelo = "NFe";
  } else if (modeloTexto == "65" || str::SameText(modeloTexto, "NFCe")) {
    modelo = "NFCe";
  } else {
    return cli::UsageError(cmd, "MODELO deve ser 55 ou 65: " + posicionais[1]);
  }
  TAmbienteTabela ambiente;
  const std::string ambienteTexto = str::Trim(posicionais[2]);
  // Only "1" or "2" reach AmbienteTabelaDeTexto, whose result is not checked here.
  if (ambienteTexto != "1" && ambienteTexto != "2") {
    return cli::UsageError(cmd,
                           "AMBIENTE deve ser 1 (produção) ou 2 (homologação): " + posicionais[2]);
  }
  AmbienteTabelaDeTexto(ambienteTexto, ambiente);
  const std::string servico = str::Trim(posicionais[3]);
  if (servico.empty()) return cli::UsageError(cmd, "SERVICO vazio");

  // Keys starting with "URL-" default to version 2.00 and all others to 4.00. --versao overrides
  // either default.
  const bool chaveQRCode = str::StartsText("URL-", servico);
  double versao = chaveQRCode ? 2.00 : 4.00;
  if (versaoTexto) {
    auto v = LerVersao(str::Trim(*versaoTexto));
    if (!v) return cli::UsageError(cmd, "versão inválida (use por exemplo 4.00): " + *versaoTexto);
    versao = *v;
  }
  std::string autoridade = uf;
  if (tpEmis) {
    const std::string codigo = str::Trim(*tpEmis);
    // The emission type must be one digit from 1 to 9. AutoridadeDaEmissao then turns the UF and
    // that code into the authority looked up; the usage says 6 gives SVC-AN and 7 gives SVC-RS.
    if (codigo.size() != 1 || codigo[0] < '1' || codigo[0] > '9')
      return cli::UsageError(cmd, "tipo de emissão deve ser um código de 1 a 9: " + *tpEmis);
    autoridade = AutoridadeDaEmissao(uf, codigo);
  }

  TTabelaServicos tabela;
  if (ini) {
    // A table file that is missing would silently mean the built-in one.
    LerArquivoInteiro(*ini);
    tabela.SetIniServicos(*ini);
  }

  std::string soapAction, wsdl;
  // The call returns the URL and fills soapAction and wsdl through its reference parameters. These
  // are printed only with --detalhes.
  const std::string url =
      tabela.LerServicoDeParams(modelo, autoridade, ambiente, servico, versao, soapAction, wsdl);
  // Plain mode prints the bare URL alone, so a script can use the output directly.
  if (!detalhes) {
    std::cout << url << "\n";
    return 0;
  }
  // "Tabela" names the embedded resource when no file was loaded (ArquivoCarregado empty), and
  // otherwise the file's path.
  std::cout << "Endereço: " << url << "\n"
            << "Versão: " << VersaoTabelaParaTexto(versao) << "\n"
            << "Ação SOAP: " << soapAction << "\n"
            << "WSDL: " << wsdl << "\n"
            << "Tabela: "
            << (tabela.ArquivoCarregado().empty() ? "embutida (" + tabela.ResourceName() + ")"
                                                  : tabela.ArquivoCarregado().string())
            << "\n";
  return 0;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
