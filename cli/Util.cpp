#include "Util.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "nfe/model/FiscalException.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/xml/FusoHorario.h"

namespace cli {

std::string LerArquivo(const std::string &caminho) {
  std::ostringstream ss;
  if (caminho == "-") {
    ss << std::cin.rdbuf();
    return std::move(ss).str();
  }
  std::ifstream in(caminho, std::ios::binary);
  if (!in) throw EFiscalDFeException("Arquivo: " + caminho + " não encontrado");
  ss << in.rdbuf();
  return std::move(ss).str();
}

std::string PrimeiraLinha(std::string texto) {
  std::string linha = texto.substr(0, texto.find('\n'));
  ssl::Limpar(texto);
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

std::string LerSegredoDeArquivo(const std::string &caminho) {
  return PrimeiraLinha(LerArquivo(caminho));
}

bool AplicarFuso(TTimeZoneConf &conf, const std::string &valor, std::string &erro) {
  if (valor == "sistema") {
    conf.SetModoDeteccao(tzSistema);
  } else if (valor == "uf") {
    conf.SetModoDeteccao(tzPCN);
  } else {
    conf.SetModoDeteccao(tzManual);
    try {
      conf.SetTimeZoneStr(valor);
    } catch (const EFiscalDFeException &e) {
      erro = "fuso inválido: " + valor + " (" + e.what() + ")";
      return false;
    }
  }
  return true;
}

}  // namespace cli
