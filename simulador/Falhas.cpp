#include "simulador/Falhas.h"

#include <algorithm>
#include <stdexcept>

#include "nfe/model/IniTexto.h"
#include "nfe/model/StrUtils.h"

namespace sefazsim {

namespace {

constexpr std::pair<TModoFalha, std::string_view> CModos[] = {
    {TModoFalha::Nenhuma, "nenhuma"},
    {TModoFalha::QuedaAntes, "queda-antes"},
    {TModoFalha::QuedaDepois, "queda-depois"},
    {TModoFalha::Http500, "http500"},
    {TModoFalha::Lixo, "lixo"},
    {TModoFalha::Prefixado, "prefixado"},
    {TModoFalha::Escapado, "escapado"}};

int Numero(std::string_view texto, std::string_view o_que) {
  const std::string t = str::Trim(texto);
  if (!str::IsAllDigits(t) || t.size() > 9)
    throw std::invalid_argument(std::string(o_que) + " inválido: \"" + t + "\"");
  return std::stoi(t);
}

// "SERVICO=VALOR" with a known service; the entry of that service.
TFalha &Entrada(std::string_view texto, TFalhasPorServico &falhas, std::string &valor) {
  const auto igual = texto.find('=');
  const std::string servico = str::Trim(texto.substr(0, igual));
  if (igual == std::string_view::npos || !ServicoSimulado(servico))
    throw std::invalid_argument("Serviço desconhecido em \"" + std::string(texto) +
                                "\" (use o nome WSDL, como NFeAutorizacao4, ou *)");
  valor = str::Trim(texto.substr(igual + 1));
  return falhas[servico];
}

TModoFalha Modo(std::string_view texto) {
  TModoFalha modo;
  if (!ModoFalhaDeTexto(str::Trim(texto), modo))
    throw std::invalid_argument("Falha desconhecida: \"" + std::string(texto) + "\"");
  return modo;
}

}  // namespace

bool ServicoSimulado(std::string_view servico) {
  return servico == "*" ||
         std::find(CServicos.begin(), CServicos.end(), servico) != CServicos.end();
}

bool ModoFalhaDeTexto(std::string_view texto, TModoFalha &modo) {
  for (const auto &[m, t] : CModos)
    if (str::SameText(t, texto)) {
      modo = m;
      return true;
    }
  return false;
}

std::string_view TextoModoFalha(TModoFalha modo) {
  for (const auto &[m, t] : CModos)
    if (m == modo) return t;
  return "nenhuma";
}

void LerOpcaoFalha(std::string_view texto, TFalhasPorServico &falhas) {
  std::string valor;
  TFalha &f = Entrada(texto, falhas, valor);
  const auto doisPontos = valor.find(':');
  f.Modo = Modo(std::string_view(valor).substr(0, doisPontos));
  f.Vezes = doisPontos == std::string::npos ? 0 : Numero(valor.substr(doisPontos + 1), "VEZES");
}

void LerOpcaoAtraso(std::string_view texto, TFalhasPorServico &falhas) {
  std::string valor;
  TFalha &f = Entrada(texto, falhas, valor);
  f.AtrasoMs = Numero(valor, "Atraso");
}

void LerCenario(std::string_view texto, TFalhasPorServico &falhas) {
  const TIniTexto ini(texto);
  for (const TIniSecao &secao : ini.Secoes()) {
    if (!ServicoSimulado(secao.Nome()))
      throw std::invalid_argument("Cenário: seção de serviço desconhecido [" + secao.Nome() + "]");
    TFalha &f = falhas[secao.Nome()];
    if (const std::string *modo = secao.Valor("falha")) f.Modo = Modo(*modo);
    if (const std::string *vezes = secao.Valor("vezes")) f.Vezes = Numero(*vezes, "vezes");
    if (const std::string *atraso = secao.Valor("atraso")) f.AtrasoMs = Numero(*atraso, "atraso");
  }
}

}  // namespace sefazsim
