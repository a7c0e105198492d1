#include "Util.h"

#include <algorithm>
#include <iostream>

#include "nfe/component/FiscalNFe.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/xml/FusoHorario.h"
#include "nfe/xml/LeitorEntrada.h"
#include "nfe/xml/Localidades.h"

namespace cli {

int LerOpcoes(const Command &cmd, const std::vector<std::string> &args, const TOpcoes &opcoes,
              std::vector<std::string> &argumentos) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto comIgual = [&a](const std::string &nome) {
      return nome.starts_with("--") && a.starts_with(nome + "=");
    };
    auto nomeada = [&](const auto &opcao) { return a == opcao.first || comIgual(opcao.first); };

    const auto comValor = std::find_if(opcoes.ComValor.begin(), opcoes.ComValor.end(), nomeada);
    if (comValor != opcoes.ComValor.end()) {
      const auto &[nome, destino] = *comValor;
      if (a != nome)
        *destino = a.substr(nome.size() + 1);
      else if (i + 1 < args.size())
        *destino = args[++i];
      else
        return UsageError(cmd, "falta o valor de " + a);
      continue;
    }
    const auto marca = std::find_if(opcoes.Marcas.begin(), opcoes.Marcas.end(),
                                    [&a](const auto &opcao) { return a == opcao.first; });
    if (marca != opcoes.Marcas.end()) {
      *marca->second = true;
      continue;
    }
    const auto recusada = std::find_if(opcoes.Recusadas.begin(), opcoes.Recusadas.end(), nomeada);
    if (recusada != opcoes.Recusadas.end()) return UsageError(cmd, recusada->second);

    const bool opcao =
        opcoes.TracoSimplesEhArgumento ? a.starts_with("--") : a.size() > 1 && a[0] == '-';
    if (opcao) return UsageError(cmd, "opção desconhecida: " + a);
    argumentos.push_back(a);
  }
  return 0;
}

std::string LerArquivo(const std::string &caminho) {
  return leitor::LerBytesDoArquivo(caminho);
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

void RecusarNFCeSemCSC(const TFiscalNFe &nfe, const TNFe &nota, bool semCSC) {
  if (semCSC || nota.Ide.modelo != 65 || !nfe.QRCodeComCSCSubstituto(nota.infNFe.Versao())) return;
  throw EFiscalDFeException(
      "NFC-e sem CSC: o QR Code sairia com um código substituto, que a SEFAZ rejeita. Informe "
      "--csc-id e --csc-arquivo, ou use --sem-csc para gerar assim mesmo");
}

std::string NenhumaNotaNoArquivo(const std::string &arquivo) {
  return arquivo == "-" ? "Nenhuma NF-e encontrada na entrada padrão"
                        : "Nenhuma NF-e encontrada no arquivo " + arquivo;
}

void CarregarNotas(TNotasFiscais &notas, const std::string &arquivo) {
  const bool achou = arquivo == "-" ? notas.LoadFromStream(std::cin) : notas.LoadFromFile(arquivo);
  if (!achou) throw EFiscalDFeException(NenhumaNotaNoArquivo(arquivo));
}

void LevarDatasAoFuso(TNotasFiscais &notas, const TTimeZoneConf &conf) {
  for (int i = 0; i < notas.Count(); ++i) {
    TNFe &nfe = notas.Items(i).NFe();
    const std::string uf = SiglaDaUF(nfe.Ide.cUF);
    auto levar = [&](TDateTime &data, std::string &fuso) {
      data = DataHoraNoFuso(data, fuso, uf, conf);
      fuso.clear();
    };
    levar(nfe.Ide.dEmi, nfe.Ide.dhEmiFuso);
    levar(nfe.Ide.dSaiEnt, nfe.Ide.dhSaiEntFuso);
    levar(nfe.Ide.dhCont, nfe.Ide.dhContFuso);
    levar(nfe.procNFe.dhRecbto, nfe.procNFe.dhRecbtoFuso);
  }
}

}  // namespace cli
