#include "simulador/TabelaSimulador.h"

#include <regex>

#include "nfe/model/IniTexto.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/RecursosEmbutidos.h"

namespace sefazsim {

namespace {

constexpr std::pair<std::string_view, std::string_view> CChaves[] = {
    {"NFeAutorizacao4", "NFeAutorizacao_4.00"},
    {"NFeRetAutorizacao4", "NFeRetAutorizacao_4.00"},
    {"NFeConsultaProtocolo4", "NfeConsultaProtocolo_4.00"},
    {"NFeStatusServico4", "NfeStatusServico_4.00"},
    {"NFeRecepcaoEvento4", "RecepcaoEvento_4.00"},
    {"NFeInutilizacao4", "NfeInutilizacao_4.00"}};

bool ChaveDeServico(std::string_view chave) {
  for (const auto &[wsdl, tabela] : CChaves)
    if (str::SameText(tabela, chave)) return true;
  return false;
}

}  // namespace

std::string_view ChaveDaTabela(std::string_view servicoWsdl) {
  for (const auto &[wsdl, tabela] : CChaves)
    if (wsdl == servicoWsdl) return tabela;
  return {};
}

std::string TabelaDoSimulador(std::string_view base) {
  static const std::regex secaoAutoridade(R"(^(NFe|NFCe)_([A-Z-]+)_([PH])$)");
  const TIniTexto embutida(RecursoEmbutido("FiscalNFeServicos"));
  std::string r =
      "; Tabela de servicos do simulador da SEFAZ (sefaz-simulador): todos os servicos de\n"
      "; todas as UFs, modelos e ambientes apontam para " +
      std::string(base) +
      ".\n; Os enderecos de QR Code e de consulta sao os da tabela do programa.\n";
  for (const TIniSecao &secao : embutida.Secoes()) {
    r += "\n[" + secao.Nome() + "]\n";
    std::smatch m;
    const bool autoridade = std::regex_match(secao.Nome(), m, secaoAutoridade);
    if (autoridade)
      for (const auto &[wsdl, chave] : CChaves)
        r += std::string(chave) + "=" + std::string(base) + "/" + m[1].str() + "/" + m[2].str() +
             "/" + m[3].str() + "/" + std::string(wsdl) + "\n";
    for (const TIniSecao::TChave &c : secao.Chaves())
      if (!autoridade || !ChaveDeServico(c.Nome)) r += c.Nome + "=" + c.Valor + "\n";
  }
  return r;
}

}  // namespace sefazsim
