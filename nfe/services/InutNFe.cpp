/*
 * Builds the number-voiding request and reads its answer. GerarXML derives the ID, writes inutNFe
 * through Gerador with an optional stored signature, and reports success by the absence of alerts.
 * TRetInutNFe::LerXml fills the shared header and the range from infInut. GerarProcInutNFe then
 * joins the signed request and that answer.
 */
#include "nfe/services/InutNFe.h"

#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/RespostaXml.h"
#include "nfe/validation/Validador.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/Localidades.h"
#include "nfe/xml/NFeWComum.h"
#include "nfe/xml/Signature.h"

namespace {

// Reduces a four-digit year to two, so 2024 gives 24; a value of 2000 or less, such as 24, passes
// unchanged.
int AnoDoisDigitos(int ano) {
  return ano > 2000 ? ano - 2000 : ano;
}

}  // namespace

std::string IdInutilizacao(int cUF, int ano, const std::string &CNPJ, int modelo, int serie,
                           std::int64_t nNFIni, std::int64_t nNFFin) {
  // Padding the year to four digits and keeping the last two makes 24 and 2024 both yield "24".
  // Example: state 51, year 24, a 14-digit CNPJ, model 65, series 1 and numbers 10 to 12 give
  // "ID51242" + CNPJ + "65001000000010000000012", 43 characters.
  const std::string anoTexto = InteiroComZeros(ano, 4);
  return "ID" + InteiroComZeros(cUF, 2) + anoTexto.substr(2) + ApenasNumerosDocumento(CNPJ) +
         InteiroComZeros(modelo, 2) + InteiroComZeros(serie, 3) + InteiroComZeros(nNFIni, 9) +
         InteiroComZeros(nNFFin, 9);
}

bool TinutNFe::GerarXML() {
  TGerador &g = Gerador;
  g.ArquivoFormatoXML.clear();
  g.ListaDeAlertas.clear();
  g.Opcoes.QuebraLinha = ";";
  const int anoCurto = AnoDoisDigitos(ano);
  IDInutilizacao = IdInutilizacao(cUF, anoCurto, CNPJ, modelo, serie, nNFIni, nNFFin);
  // Only a 14-digit document reaches 43 characters; a shorter one records this alert, but the XML
  // is still written.
  if (IDInutilizacao.size() < 43) g.wAlerta("DP04", "ID", "", "ID de inutilização inválido");

  g.wGrupo("inutNFe xmlns=\"" + std::string(nfew::NamespaceNFe) + "\" versao=\"" + Versao + "\"");
  g.wGrupo("infInut Id=\"" + IDInutilizacao + "\"");
  g.wCampo(tcStr, "DP05", "tpAmb", 1, 1, 1, EnumToStr(tpAmb), "Identificação do Ambiente");
  g.wCampo(tcStr, "DP06", "xServ", 10, 10, 1, "INUTILIZAR", "Serviço Solicitado");
  g.wCampo(tcInt, "DP07", "cUF", 2, 2, 1, cUF, "Código da UF do emitente");
  if (!CodigoUFValido(cUF)) g.wAlerta("DP07", "cUF", "", ERR_MSG_INVALIDO);
  g.wCampo(tcInt, "DP08", "ano", 2, 2, 1, anoCurto, "Ano de inutilização da numeração");
  g.wCampoCNPJ("DP09", CNPJ, 1058);
  g.wCampo(tcInt, "DP10", "mod", 2, 2, 1, modelo, "Modelo da NF-e (55, 65 etc.)");
  g.wCampo(tcInt, "DP11", "serie", 1, 3, 1, serie, "Série da NF-e");
  g.wCampo(tcInt, "DP12", "nNFIni", 1, 9, 1, nNFIni, "Número da NF-e inicial");
  g.wCampo(tcInt, "DP13", "nNFFin", 1, 9, 1, nNFFin, "Número da NF-e final");
  if (nNFFin < nNFIni)
    g.wAlerta("DP13", "nNFFin", "", "O numero final não pode ser menor que o inicial");
  g.wCampo(tcStr, "CP14", "xJust", 15, 255, 1, xJust, "Justificativa do pedido de inutilização");
  g.wGrupo("/infInut");
  // The signature is written only when its URI is set. Its generator copies these options, and its
  // alerts are merged so the return value covers them too.
  if (!signature.URI.empty()) {
    TSignatureW assinatura;
    assinatura.Gerador.Opcoes = g.Opcoes;
    assinatura.GerarXML(signature);
    g.wTexto(assinatura.Gerador.ArquivoFormatoXML);
    for (auto &a : assinatura.Gerador.ListaDeAlertas) g.ListaDeAlertas.push_back(a);
  }
  g.wGrupo("/inutNFe");
  return g.ListaDeAlertas.empty();
}

void TRetInutNFe::LerXml(std::string_view xml) {
  resposta::TDocumentoXml doc;
  doc.Ler(xml);
  resposta::TElementoXml r = doc.Raiz();
  if (r.Nome() != "retInutNFe") r = r.Descendente("retInutNFe");
  if (!r)
    throw EFiscalDFeException("Resposta do webservice inesperada: <" + doc.Raiz().Nome() +
                              "> em vez de <retInutNFe>");
  XML = r.Xml();
  const resposta::TElementoXml inf = r.Filho("infInut");
  // The header fields sit inside infInut. versao is then taken from the root's attribute, so that
  // line must follow this call.
  LerCabecalhoRetorno(inf, *this);
  versao = r.Atributo("versao");
  ano = inf.Inteiro("ano");
  CNPJ = inf.Texto("CNPJ");
  if (CNPJ.empty()) CNPJ = inf.Texto("CPF");
  mod = inf.Inteiro("mod");
  serie = inf.Inteiro("serie");
  nNFIni = str::StrToInt64Def(inf.Texto("nNFIni"), 0);
  nNFFin = str::StrToInt64Def(inf.Texto("nNFFin"), 0);
  nProt = inf.Texto("nProt");
}

std::string GerarProcInutNFe(std::string_view inutNFeAssinado, std::string_view retInutNFe,
                             const std::string &versao) {
  // Anything before "<inutNFe", such as an XML declaration, is dropped. Without that tag the text
  // is used whole, and the answer is appended as given.
  std::string_view pedido = inutNFeAssinado;
  if (const std::size_t p = pedido.find("<inutNFe"); p != std::string_view::npos)
    pedido.remove_prefix(p);
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  t += "<ProcInutNFe versao=\"" + versao + "\" xmlns=\"" + std::string(nfew::NamespaceNFe) + "\">";
  t += pedido;
  t += retInutNFe;
  t += "</ProcInutNFe>";
  return t;
}
