// Note checks: the official schema and the signature, through the
// component's security component and schema folder.
#include <exception>
#include <string_view>

#include "nfe/component/FiscalNFe.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/XmlUTF8.h"
#include "nfe/model/FiscalException.h"

namespace {

char Minuscula(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// `padrao` (lower case) in `texto` without regard to case, from `de`.
std::size_t BuscarSemCaixa(std::string_view texto, std::string_view padrao, std::size_t de = 0) {
  for (std::size_t p = texto.find('<', de); p != std::string_view::npos;
       p = texto.find('<', p + 1)) {
    if (texto.size() - p < padrao.size()) break;
    std::size_t i = 0;
    while (i < padrao.size() && Minuscula(texto[p + i]) == padrao[i]) ++i;
    if (i == padrao.size()) return p;
  }
  return std::string_view::npos;
}

}  // namespace

bool NotaFiscal::RecortarNFe(std::string &xml, std::string &erro) const {
  const std::string &fonte = FXMLAssinado.empty() ? FXMLOriginal : FXMLAssinado;
  std::string declaracao;
  if (fonte.compare(0, 2, "<?") == 0) {
    const std::size_t fim = fonte.find("?>");
    if (fim != std::string::npos) declaracao = fonte.substr(0, fim + 2);
  }

  const std::size_t inicio = BuscarTexto(fonte, "<NFe xmlns");
  if (inicio != std::string::npos) {
    const std::size_t fim = BuscarTexto(fonte, "</NFe>", inicio);
    if (fim != std::string::npos) {
      xml = declaracao;
      xml.append(fonte, inicio, fim + 6 - inicio);
      return true;
    }
  }
  // An NFe that takes its namespace from an outer element (a batch or a
  // processed note) is given it.
  const std::size_t abre = BuscarSemCaixa(fonte, "<nfe>");
  const std::size_t fecha =
      abre == std::string::npos ? abre : BuscarSemCaixa(fonte, "</nfe>", abre);
  if (fecha == std::string::npos) {
    erro = "NFe não encontrada no XML";
    return false;
  }
  xml = declaracao + "<NFe xmlns=\"" + TFiscalNFe::NameSpaceNFe + "\">";
  xml.append(fonte, abre + 5, fecha - abre - 5);
  xml += "</NFe>";
  return true;
}

void NotaFiscal::Validar() {
  TFiscalNFe &nfe = Componente();
  FErroValidacao.clear();
  FErroValidacaoCompleto.clear();

  std::string xml, erro;
  bool ok = RecortarNFe(xml, erro);
  if (ok) {
    const TpcnModeloDF modelo = FNFe.Ide.modelo == 65 ? moNFCe : moNFe;
    ok = nfe.SSL().Validar(xml, nfe.ArqSchemaNFe(FNFe.infNFe.Versao(), modelo, FNFe.Ide.cUF), erro);
  }
  if (ok) return;

  FErroValidacao =
      "Falha na validação dos dados da nota: " + std::to_string(FNFe.Ide.nNF) + "\r\n" + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + "\r\n" + erro;
  throw EFiscalNFeException(nfe.Configuracoes().Geral().ExibirErroSchema() ? FErroValidacaoCompleto
                                                                           : FErroValidacao);
}

bool NotaFiscal::VerificarAssinatura() {
  FErroValidacao.clear();
  std::string xml, erro;
  bool ok = RecortarNFe(xml, erro);
  if (ok) {
    try {
      ok = Componente().SSL().VerificarAssinatura(xml, erro, "infNFe");
    } catch (const std::exception &e) {
      erro = e.what();
      ok = false;
    }
  }
  if (!ok)
    FErroValidacao =
        "Falha na validação da assinatura da nota: " + std::to_string(FNFe.Ide.nNF) + "\r\n" + erro;
  return ok;
}

// --- TNotasFiscais ---------------------------------------------------------------------

void TNotasFiscais::Validar() {
  for (auto &nota : FNotas) nota->Validar();
}

bool TNotasFiscais::VerificarAssinatura(std::string &Erros) {
  Erros.clear();
  if (FNotas.empty()) {
    Erros = "Nenhuma " + FOwner->GetNomeModeloDFe() + " carregada";
    return false;
  }
  bool todas = true;
  for (auto &nota : FNotas) {
    if (nota->VerificarAssinatura()) continue;
    Erros += nota->ErroValidacao() + "\r\n";
    todas = false;
  }
  return todas;
}
