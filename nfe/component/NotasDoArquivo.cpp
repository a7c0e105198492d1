#include "nfe/component/NotasDoArquivo.h"

#include "nfe/component/XmlUTF8.h"
#include "nfe/xml/LeitorConversao.h"
#include "nfe/xml/LeitorEntrada.h"

TNotasDoArquivo::TNotasDoArquivo(const std::string &arquivo)
    : FArquivo(arquivo == "-" ? std::string() : arquivo),
      FTexto(leitor::DecodificarBytesXml(leitor::LerBytesDoArquivo(arquivo))) {
  if (!TextoEhUTF8(FTexto)) FTexto = leitor::Windows1252ParaUtf8(FTexto);
  FTrechos = LocalizarNFes(FTexto);
}

NotaFiscal &TNotasDoArquivo::Carregar(std::size_t i, TNotasFiscais &notas) const {
  const TTrechoNFe &t = FTrechos.at(i);
  return notas.AdicionarDoTexto(std::string_view(FTexto).substr(t.Inicio, t.Fim - t.Inicio),
                                FArquivo.empty() ? nullptr : &FArquivo);
}
