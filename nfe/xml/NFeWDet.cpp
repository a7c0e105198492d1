// TNFeW: items (det), products and their special groups.

#include <cstdlib>

#include "nfe/model/StrUtils.h"
#include "nfe/validation/Validador.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/Localidades.h"
#include "nfe/xml/NFeW.h"
#include "nfe/xml/NFeWComum.h"

using namespace nfew;

namespace {

// Only the ASCII digits 0 to 9 count, so the checks below reject accented or full-width
// characters.
bool EhDigito(char c) {
  return c >= '0' && c <= '9';
}
// Only unaccented ASCII letters count, in either case, so an NVE such as "ab1234" passes as well
// as "AB1234".
bool EhLetra(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The calendar year of the current moment from Now(), read again at each call, so the year checks
// follow the clock of the running system.
int AnoAtual() {
  return DecodeDateTime(Now()).Year;
}

// Whether the two-digit year `aa` is within `margem` years of this year.
bool AnoProximo(int aa, int margem) {
  // The two-digit year is read as 2000 + aa and compared in absolute distance with this year. With
  // a margin of 2, a year two years back or two ahead passes and one three years off fails.
  return std::abs(2000 + aa - AnoAtual()) <= margem;
}

// NVE: two letters followed by four digits.
bool NVEValida(std::string_view nve) {
  // Exactly six characters, so a value with a separator or spaces fails even when its letters and
  // digits are right.
  return nve.size() == 6 && EhLetra(nve[0]) && EhLetra(nve[1]) && EhDigito(nve[2]) &&
         EhDigito(nve[3]) && EhDigito(nve[4]) && EhDigito(nve[5]);
}

// Drawback act number: 9 digits (or 11, of which the last 9 count), issued
// within two years of this one, with a modulo-11 ninth digit.
bool DrawbackValido(std::string_view nDraw) {
  // Anything but 9 or 11 digits fails at once. For 11 digits the first two are dropped, so only
  // the trailing 9 go through the year and check-digit tests.
  if (!str::IsAllDigits(nDraw) || (nDraw.size() != 9 && nDraw.size() != 11)) return false;
  const std::string_view numero = nDraw.substr(nDraw.size() - 9);
  // The first two digits of the 9 are the year of issue that AnoProximo tests.
  const int aa = (numero[0] - '0') * 10 + (numero[1] - '0');
  if (!AnoProximo(aa, 2)) return false;
  // The ninth digit must equal what DigitoModulo11 gives for the first eight.
  return DigitoModulo11(numero.substr(0, 8)) == numero[8] - '0';
}

// Export registration: empty or twelve zeros, or 12 digits issued within a
// year of this one and numbered 001 to 999 in its last three digits.
bool RegistroExportacaoValido(std::string_view nRE) {
  // An empty value and the all-zero value pass without the year and sequence tests, so an export
  // without a registration raises no alert.
  if (nRE.empty() || nRE == "000000000000") return true;
  if (nRE.size() != 12 || !str::IsAllDigits(nRE)) return false;
  const int aa = (nRE[0] - '0') * 10 + (nRE[1] - '0');
  // The last three digits form the sequence. StrToIntDef gives 0 for text it cannot read, and 0
  // fails the lower bound just as "000" does.
  const int sequencia = str::StrToIntDef(nRE.substr(9, 3), 0);
  return AnoProximo(aa, 1) && sequencia >= 1 && sequencia <= 999;
}

// Check digit of the RECOPI: weights 1, 2, 3 ... from the rightmost digit.
int DigitoRECOPI(std::string_view digitos) {
  // Weights grow by one per digit from the right. For "12": 2×1 + 1×2 = 4, 4 % 11 = 4, digit 11 −
  // 4 = 7. A remainder of 0 or 1 gives digit 0.
  int soma = 0, peso = 1;
  for (auto it = digitos.rbegin(); it != digitos.rend(); ++it, ++peso) soma += (*it - '0') * peso;
  const int r = soma % 11;
  return r <= 1 ? 0 : 11 - r;
}

bool RECOPIValido(std::string_view n) {
  // Twenty digits carry two check digits. The 19th is computed over the first 18, and the 20th
  // over the first 19, which include the 19th, so both must hold.
  return n.size() == 20 && str::IsAllDigits(n) && DigitoRECOPI(n.substr(0, 18)) == n[18] - '0' &&
         DigitoRECOPI(n.substr(0, 19)) == n[19] - '0';
}

// Shared by the drawback field of adi and of detExport, so the text of both alerts stays the same.
constexpr std::string_view DSC_NDRAW = "Número do ato concessório de Drawback";

}  // namespace

void TNFeW::GerarDet() {
  auto &itens = FNFe->Det;
  // More than 990 items only raises an alert. Every item is still written, so the XML can exceed
  // the limit.
  if (itens.Count() > 990) AlertaOcorrencias("H02", "nItem", "Numero do item", 990);
  for (auto &item : itens) GerarDetItem(item);
}

void TNFeW::GerarDetItem(TDetCollectionItem &item) {
  TGerador &g = Gerador;
  // The det opening tag carries the nItem attribute, so the tag text is built in the scratch
  // buffer before wGrupo writes it.
  FAux.assign("det nItem=\"");
  FAux += std::to_string(item.Prod.nItem);
  FAux += '"';
  g.wGrupo(FAux, "H01");
  GerarProd(item);
  GerarImposto(item);
  // impostoDevol is written only for a positive returned percentage. Zero or a negative value
  // leaves the group out.
  if (item.pDevol > Currency()) GerarImpostoDevol(item);
  g.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, item.infAdProd,
           "Informações Adicionais do Produto");
  // The item observations and the referenced-document value follow infAdProd and come only from
  // layout 4.00.
  if (VersaoMinima(400)) {
    GerarObsItem(item.obsItem);
    GerarVItemDFeReferenciado(item);
  }
  g.wGrupo("/det");
}

void TNFeW::GerarCodigoBarras(std::string &valor, std::string_view ID, std::string_view TAG,
                              std::string_view Descricao) {
  // Layout 4.00 has no empty barcode: an item without one says so.
  if (VersaoMinima(400) && str::IsBlank(valor)) valor = "SEM GTIN";
  Gerador.wCampo(tcStr, ID, TAG, 0, 14, 1, valor, Descricao);
  // Neither an empty value (possible before 4.00) nor "SEM GTIN" is checked as a GTIN.
  if (!valor.empty() && valor != "SEM GTIN") {
    // cEANTrib usually repeats cEAN, so the answer of ConferirGTIN is kept for the last value
    // checked. The check then runs once per distinct code, while the alert is still raised at each
    // call.
    if (valor != FUltimoGTIN) {
      FMsgUltimoGTIN = ConferirGTIN(valor);
      FUltimoGTIN = valor;
    }
    if (!FMsgUltimoGTIN.empty()) Gerador.wAlerta(ID, TAG, Descricao, FMsgUltimoGTIN);
  }
}

void TNFeW::GerarProd(TDetCollectionItem &item) {
  TProd &prod = item.Prod;
  TGerador &g = Gerador;
  const TNFe &nfe = *FNFe;
  g.wGrupo("prod", "I01");
  g.wCampo(tcStr, "I02", "cProd", 1, 60, 1, prod.cProd, "Código do produto ou serviço");
  GerarCodigoBarras(prod.cEAN, "I03", "cEAN", "Código de Barra do Item");
  g.wCampo(tcStr, "I03a", "cBarra", 3, 30, 0, prod.cBarra,
           "Código de barras diferente do padrão GTIN");
  // In homologation, the first item of a model-65 note gets a fixed description. prod.xProd itself
  // is left unchanged.
  if (prod.nItem == 1 && nfe.Ide.modelo == 65 && nfe.Ide.tpAmb == taHomologacao)
    g.wCampo(tcStr, "I04", "xProd", 1, 120, 1,
             "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL",
             "Descrição do Produto ou Serviço");
  else
    g.wCampo(tcStr, "I04", "xProd", 1, 120, 1, prod.xProd, "Descrição do Produto ou Serviço");

  // NCM is required from layout 2.00 and optional before.
  g.wCampo(tcStr, "I05", "NCM", 2, 8, VersaoMinima(200) ? 1 : 0, prod.NCM, "Código NCM");
  {
    // Only the digits are counted, so "1234.56.78" gives 8 and passes. Any count other than 2 or 8
    // raises an alert while the field is still written as given.
    const std::size_t digitos = str::OnlyNumber(prod.NCM).size();
    if (digitos != 2 && digitos != 8) g.wAlerta("I05", "NCM", "Código NCM", ERR_MSG_INVALIDO);
  }
  // More than eight NVE codes raises one alert, but every code is written and each is checked on
  // its own.
  if (prod.NVE.Count() > 8)
    AlertaOcorrencias("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatístico", 8);
  for (const auto &nve : prod.NVE) {
    g.wCampo(tcStr, "I05a", "NVE", 6, 6, 0, nve.NVE,
             "Nomenclatura de Valor Aduaneiro e Estatístico");
    if (!NVEValida(nve.NVE))
      g.wAlerta("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatístico", ERR_MSG_INVALIDO);
  }
  // CEST is written as digits only. An empty result leaves out the whole CEST block in layout
  // 4.00.
  const std::string cest = str::OnlyNumber(prod.CEST);
  if (VersaoMinima(400)) {
    // In layout 4.00, indEscala and CNPJFab are written only with a CEST, since they qualify it.
    // cBenef does not depend on it.
    if (!cest.empty()) {
      g.wCampo(tcStr, "I05c", "CEST", 7, 7, 1, cest,
               "Código Especificador da Substituição Tributária");
      g.wCampo(tcStr, "I05d", "indEscala", 1, 1, 0, EnumToStr(prod.indEscala),
               "Indicador de Produção em escala relevante");
      g.wCampo(tcStr, "I05e", "CNPJFab", 14, 14, 0, prod.CNPJFab,
               "CNPJ do Fabricante da Mercadoria");
    }
    g.wCampo(tcStr, "I05f", "cBenef", 8, 10, 0, prod.cBenef, "Código de Benefício Fiscal na UF");
    GerarGCred(prod);
    GerarTpCredPresIBSZFM(prod);
  } else {
    g.wCampo(tcStr, "I05w", "CEST", 7, 7, 0, cest,
             "Código Especificador da Substituição Tributária");
  }
  g.wCampo(tcStr, "I06", "EXTIPI", 2, 3, 0, prod.EXTIPI, "Código EX TIPI");
  // CFOP is reduced to digits and written as tcEsp.
  g.wCampo(tcEsp, "I08", "CFOP", 4, 4, 1, str::OnlyNumber(prod.CFOP),
           "Código Fiscal de Operações e Prestações");
  g.wCampo(tcStr, "I09", "uCom", 1, 6, 1, prod.uCom, "Unidade Comercial");
  g.wCampo(tcDe4, "I10", "qCom", 0, 15, 1, prod.qCom, "Quantidade Comercial");
  // Unit values get ten decimals from layout 2.00 and four before.
  g.wCampo(VersaoMinima(200) ? tcDe10 : tcDe4, "I10a", "vUnCom", 0, 21, 1, prod.vUnCom,
           "Valor Unitário de Comercialização");
  g.wCampo(tcDe2, "I11", "vProd", 0, 15, 1, prod.vProd,
           "Valor Total Bruto dos Produtos ou Serviços");
  GerarCodigoBarras(prod.cEANTrib, "I12", "cEANTrib", "Código de Barra do Item Tributação");
  g.wCampo(tcStr, "I12a", "cBarraTrib", 3, 30, 0, prod.cBarraTrib,
           "Código de barras da unidade tributável diferente do padrão GTIN");
  g.wCampo(tcStr, "I13", "uTrib", 1, 6, 1, prod.uTrib, "Unidade Tributável");
  g.wCampo(tcDe4, "I14", "qTrib", 0, 15, 1, prod.qTrib, "Quantidade Tributável");
  g.wCampo(VersaoMinima(200) ? tcDe10 : tcDe4, "I14a", "vUnTrib", 0, 21, 1, prod.vUnTrib,
           "Valor Unitário de tributação");
  g.wCampo(tcDe2, "I15", "vFrete", 0, 15, 0, prod.vFrete, "Valor Total do Frete");
  g.wCampo(tcDe2, "I16", "vSeg", 0, 15, 0, prod.vSeg, "Valor Total do Seguro");
  g.wCampo(tcDe2, "I17", "vDesc", 0, 15, 0, prod.vDesc, "Valor do Desconto");
  g.wCampo(tcDe2, "I17a", "vOutro", 0, 15, 0, prod.vOutro, "Outras despesas acessórias");
  if (VersaoMinima(200))
    g.wCampo(tcStr, "I17b", "indTot", 1, 1, 1, EnumToStr(prod.IndTot),
             "Indicador se valor do Item (vProd) entra no valor total da NF-e");
  // The order of the calls below follows the element order of the layout inside prod. Moving one
  // changes where its group lands in the XML.
  if (VersaoMinima(400)) GerarIndBemMovelUsado(prod);
  GerarDI(prod);
  GerarDetExport(prod);
  g.wCampo(tcStr, "I30", "xPed", 1, 15, 0, prod.xPed, "Número do Pedido de Compra");
  g.wCampo(tcStr, "I31", "nItemPed", 1, 6, 0, str::OnlyNumber(prod.nItemPed),
           "Item do Pedido de Compra");
  g.wCampo(tcStr, "I70", "nFCI", 36, 36, 0, prod.nFCI, "Número de controle da FCI");
  if (VersaoMinima(400)) {
    GerarRastro(prod);
    GerarInfProdNFFEmb(prod);
  }
  // veicProd is written only when a chassis is given, and comb only for a positive cProdANP. The
  // other special groups decide from their own lists.
  if (!str::IsBlank(prod.veicProd.chassi)) GerarVeicProd(prod.veicProd);
  GerarMed(prod);
  GerarArma(prod);
  if (prod.comb.cProdANP > 0) GerarComb(prod.comb);
  GerarNRECOPI(prod.nRECOPI);
  g.wGrupo("/prod");
}

void TNFeW::GerarDI(const TProd &prod) {
  TGerador &g = Gerador;
  // Over 100 DIs raises an alert, but all are still written.
  if (prod.DI.Count() > 100) AlertaOcorrencias("I18", "DI", "Declaração de Importação", 100);
  for (const auto &di : prod.DI) {
    g.wGrupo("DI", "I18");
    g.wCampo(tcStr, "I19", "nDI", 1, 15, 1, di.nDi, "Numero do Documento de Importação");
    g.wCampo(tcDat, "I20", "dDI", 10, 10, 1, di.dDi, "Data de registro da DI/DSI/DA");
    g.wCampo(tcStr, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb, "Local do desembaraço aduaneiro");
    g.wCampo(tcStr, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb,
             "UF onde ocorreu o desembaraço aduaneiro");
    if (!UFValida(di.UFDesemb))
      g.wAlerta("I22", "UFDesemb", "UF onde ocorreu o desembaraço aduaneiro", ERR_MSG_INVALIDO);
    g.wCampo(tcDat, "I23", "dDesemb", 10, 10, 1, di.dDesemb, "Data do desembaraço aduaneiro");
    if (VersaoMinima(300)) {
      g.wCampo(tcStr, "I23a", "tpViaTransp", 1, 2, 1, EnumToStr(di.tpViaTransp),
               "Via de transporte internacional informada na DI");
      // vAFRMM is required only when the transport is by sea, and optional otherwise.
      g.wCampo(tcDe2, "I23b", "vAFRMM", 0, 15, di.tpViaTransp == tvMaritima ? 1 : 0, di.vAFRMM,
               "Valor da AFRMM - Adicional ao Frete para Renovação da Marinha Mercante");
      g.wCampo(tcStr, "I23c", "tpIntermedio", 1, 1, 1, EnumToStr(di.tpIntermedio),
               "Forma de importação quanto a intermediação");
      g.wCampo(tcStr, "I23d", "CNPJ", 14, 14, 0, di.CNPJ, "CNPJ do adquirente ou do encomendante");
      g.wCampo(tcStr, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro,
               "Sigla da UF do adquirente ou do encomendante");
      // UFTerceiro is optional, so only a value that is given is checked against the state list.
      if (!di.UFTerceiro.empty() && !UFValida(di.UFTerceiro))
        g.wAlerta("I23e", "UFTerceiro", "Sigla da UF do adquirente ou do encomendante",
                  ERR_MSG_INVALIDO);
    }
    g.wCampo(tcStr, "I24", "cExportador", 1, 60, 1, di.cExportador, "Código do exportador");
    // The alert fires from 1000 additions and names 999 as the maximum. All additions are still
    // written.
    if (di.adi.Count() >= 1000) AlertaOcorrencias("I25", "adi", "Adições", 999);
    for (const auto &adi : di.adi) {
      g.wGrupo("adi", "I25");
      g.wCampo(tcInt, "I26", "nAdicao", 1, 3, 0, adi.nAdicao, "Numero da Adição");
      g.wCampo(tcInt, "I27", "nSeqAdic", 1, 5, 1, adi.nSeqAdi,
               "Numero sequencial do item dentro da Adição");
      g.wCampo(tcStr, "I28", "cFabricante", 1, 60, 1, adi.cFabricante,
               "Código do fabricante estrangeiro");
      g.wCampo(tcDe2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI,
               "Valor do desconto do item da DI - adição");
      g.wCampo(tcStr, "I29a", "nDraw", 1, 20, 0, adi.nDraw, DSC_NDRAW);
      // A blank drawback number is neither checked nor alerted. Any other value must pass
      // DrawbackValido.
      if (!str::IsBlank(adi.nDraw) && !DrawbackValido(adi.nDraw))
        g.wAlerta("I29a", "nDraw", DSC_NDRAW, ERR_MSG_INVALIDO);
      g.wGrupo("/adi");
    }
    g.wGrupo("/DI");
  }
}

void TNFeW::GerarDetExport(const TProd &prod) {
  TGerador &g = Gerador;
  if (prod.detExport.Count() > 500)
    AlertaOcorrencias("I50", "detExport", "Grupo de informações de exportação para o item", 500);
  for (const auto &exp : prod.detExport) {
    g.wGrupo("detExport", "I50");
    g.wCampo(tcStr, "I51", "nDraw", 1, 20, 0, exp.nDraw, DSC_NDRAW);
    if (!str::IsBlank(exp.nDraw) && !DrawbackValido(exp.nDraw))
      g.wAlerta("I51", "nDraw", DSC_NDRAW, ERR_MSG_INVALIDO);
    // exportInd is written only when a registration or a key is given. Once it opens, nRE, chNFe
    // and qExport are all written as required.
    if (!exp.nRE.empty() || !exp.chNFe.empty()) {
      g.wGrupo("exportInd", "I52");
      g.wCampo(tcStr, "I53", "nRE", 0, 12, 1, exp.nRE, "Registro de Exportação");
      // An empty nRE is accepted here even though the field is marked required. Only a malformed
      // non-empty value raises the alert.
      if (!RegistroExportacaoValido(exp.nRE))
        g.wAlerta("I53", "nRE", "Registro de Exportação", ERR_MSG_INVALIDO);
      // The key is reduced by ApenasNumerosChave before both the write and the check, so the check
      // sees exactly the text written.
      const std::string chave = ApenasNumerosChave(exp.chNFe);
      g.wCampo(tcEsp, "I54", "chNFe", 44, 44, 1, chave,
               "Chave de Acesso da NF-e recebida para exportação");
      if (!ChaveDeAcessoValida(chave))
        g.wAlerta("I54", "chNFe", "Chave de Acesso da NF-e recebida para exportação",
                  ERR_MSG_INVALIDO);
      g.wCampo(tcDe4, "I55", "qExport", 0, 15, 1, exp.qExport,
               "Quantidade do item realmente exportado");
      g.wGrupo("/exportInd");
    }
    g.wGrupo("/detExport");
  }
}

void TNFeW::GerarRastro(const TProd &prod) {
  TGerador &g = Gerador;
  // Called only for layout 4.00. Over 500 batches raises an alert and all are still written.
  if (prod.rastro.Count() > 500)
    AlertaOcorrencias("I80", "rastro", "Rastreabilidade do produto", 500);
  for (const auto &r : prod.rastro) {
    g.wGrupo("rastro", "I80");
    g.wCampo(tcStr, "I81", "nLote", 1, 20, 1, r.nLote, "Número do Lote do produto");
    g.wCampo(tcDe3, "I82", "qLote", 0, 11, 1, r.qLote, "Quantidade de produto no Lote");
    g.wCampo(tcDat, "I83", "dFab", 10, 10, 1, r.dFab, "Data de fabricação/produção");
    g.wCampo(tcDat, "I84", "dVal", 10, 10, 1, r.dVal, "Data de validade");
    g.wCampo(tcStr, "I85", "cAgreg", 1, 20, 0, r.cAgreg, "Código de Agregação");
    g.wGrupo("/rastro");
  }
}

void TNFeW::GerarVeicProd(const TveicProd &v) {
  TGerador &g = Gerador;
  // Before layout 2.00, cilin and CMT are written under the names CM3 and CMKG with fixed widths
  // of 4 and 9, from the same model fields.
  const bool v200 = VersaoMinima(200);
  g.wGrupo("veicProd", "J01");
  g.wCampo(tcStr, "J02", "tpOp", 1, 1, 1, EnumToStr(v.tpOP), "Tipo da Operação");
  g.wCampo(tcStr, "J03", "chassi", 17, 17, 1, v.chassi, "Chassi do veículo");
  g.wCampo(tcStr, "J04", "cCor", 1, 4, 1, v.cCor, "Cor do veículo (código de cada montadora)");
  g.wCampo(tcStr, "J05", "xCor", 1, 40, 1, v.xCor, "Descrição da cor");
  g.wCampo(tcStr, "J06", "pot", 1, 4, 1, v.pot, "Potência do motor");
  if (v200)
    g.wCampo(tcStr, "J07", "cilin", 1, 4, 1, v.Cilin, "Cilindradas");
  else
    g.wCampo(tcStr, "J07", "CM3", 4, 4, 1, v.Cilin, "Cilindradas");
  g.wCampo(tcStr, "J08", "pesoL", 0, 9, 1, v.pesoL, "Peso liquido");
  g.wCampo(tcStr, "J09", "pesoB", 0, 9, 1, v.pesoB, "Peso bruto");
  g.wCampo(tcStr, "J10", "nSerie", 0, 9, 1, v.nSerie, "Serial (série)");
  g.wCampo(tcStr, "J11", "tpComb", 2, 2, 1, v.tpComb, "Tipo de combustível");
  g.wCampo(tcStr, "J12", "nMotor", 0, 21, 1, v.nMotor, "Número de motor");
  if (v200)
    g.wCampo(tcStr, "J13", "CMT", 1, 9, 1, v.CMT, "Capacidade Máxima de Tração");
  else
    g.wCampo(tcStr, "J13", "CMKG", 9, 9, 1, v.CMT, "Capacidade Máxima de Tração");
  g.wCampo(tcStr, "J14", "dist", 0, 4, 1, v.dist, "Distância entre eixos");
  g.wCampo(tcInt, "J16", "anoMod", 0, 4, 1, v.anoMod, "Ano Modelo de Fabricação");
  g.wCampo(tcInt, "J17", "anoFab", 0, 4, 1, v.anoFab, "Ano de Fabricação");
  g.wCampo(tcStr, "J18", "tpPint", 0, 1, 1, v.tpPint, "Tipo de pintura");
  g.wCampo(tcInt, "J19", "tpVeic", 0, 2, 1, v.tpVeic, "Tipo de veículo");
  g.wCampo(tcInt, "J20", "espVeic", 0, 1, 1, v.espVeic, "Espécie de veículo");
  g.wCampo(tcStr, "J21", "VIN", 0, 1, 1, v.VIN, "Condição do VIN");
  g.wCampo(tcStr, "J22", "condVeic", 0, 1, 1, EnumToStr(v.condVeic), "Condição do veículo");
  g.wCampo(tcStr, "J23", "cMod", 0, 6, 1, v.cMod, "Código Marca Modelo");
  // cCorDENATRAN, lota and tpRest exist only from layout 2.00.
  if (v200) {
    g.wCampo(tcStr, "J24", "cCorDENATRAN", 0, 2, 1, v.cCorDENATRAN,
             "Código da Cor Segundo as regras de pré-cadastro do DENATRAN");
    g.wCampo(tcInt, "J25", "lota", 1, 3, 1, v.lota, "Capacidade máxima de lotação");
    g.wCampo(tcInt, "J26", "tpRest", 1, 1, 1, v.tpRest, "Restrição");
  }
  g.wGrupo("/veicProd");
}

void TNFeW::GerarMed(const TProd &prod) {
  TGerador &g = Gerador;
  // Layout 4.00 allows one med group per item, earlier layouts 500. Every group in the list is
  // written either way.
  const int maximo = VersaoMinima(400) ? 1 : 500;
  if (prod.med.Count() > maximo)
    AlertaOcorrencias("K01", "med", "Detalhamento de Medicamentos", maximo);
  for (const auto &m : prod.med) {
    g.wGrupo("med", "K01");
    // In layout 4.00, med carries the ANVISA code in place of the batch fields, since batches
    // moved to the rastro group.
    if (VersaoMinima(400)) {
      g.wCampo(tcStr, "K01a", "cProdANVISA", 6, 13, 1, m.cProdANVISA,
               "Código de Produto da ANVISA");
      // A six-character code is accepted only as "ISENTO". Any other value of that length raises
      // the alert, with the length as TamanhoTexto counts it.
      if (TamanhoTexto(m.cProdANVISA) == 6 && m.cProdANVISA != "ISENTO")
        g.wAlerta("K01a", "cProdANVISA", "Código de Produto da ANVISA", "Valor inválido.");
      g.wCampo(tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, m.xMotivoIsencao,
               "Motivo da isenção da ANVISA");
    } else {
      g.wCampo(tcStr, "K02", "nLote", 1, 20, 1, m.nLote, "Número do lote do medicamento");
      g.wCampo(tcDe3, "K03", "qLote", 0, 11, 1, m.qLote, "Quantidade de produtos no lote");
      g.wCampo(tcDat, "K04", "dFab", 10, 10, 1, m.dFab, "Data de fabricação");
      g.wCampo(tcDat, "K05", "dVal", 10, 10, 1, m.dVal, "Data de validade");
    }
    g.wCampo(tcDe2, "K06", "vPMC", 0, 15, 1, m.vPMC, "Preço máximo consumidor");
    g.wGrupo("/med");
  }
}

void TNFeW::GerarArma(const TProd &prod) {
  TGerador &g = Gerador;
  if (prod.arma.Count() > 500) AlertaOcorrencias("L01", "arma", "Detalhamento de Armas", 500);
  for (const auto &a : prod.arma) {
    g.wGrupo("arma", "L01");
    g.wCampo(tcStr, "L02", "tpArma", 1, 1, 1, EnumToStr(a.tpArma),
             "Indicador do tipo de arma de fogo");
    g.wCampo(tcStr, "L03", "nSerie", 1, 15, 1, a.nSerie, "Número de série da arma");
    g.wCampo(tcStr, "L04", "nCano", 1, 15, 1, a.nCano, "Número de série do cano");
    g.wCampo(tcStr, "L05", "descr", 1, 256, 1, a.descr, "Descrição completa da arma");
    g.wGrupo("/arma");
  }
}

void TNFeW::GerarComb(const TComb &comb) {
  TGerador &g = Gerador;
  g.wGrupo("comb", "L01");
  g.wCampo(tcInt, "L102", "cProdANP", 9, 9, 1, comb.cProdANP, "Código de produto da ANP");
  if (VersaoMinima(400)) {
    g.wCampo(tcStr, "LA03", "descANP", 2, 95, 1, comb.descANP, "Descrição do produto conforme ANP");
    if (comb.cProdANP == 210203001) {
      // Liquefied petroleum gas: the blend percentages, a full 100 being the
      // ordinary case.
      struct {
        const char *ID, *TAG, *Descricao;
        Currency valor;
      } const percentuais[] = {
          {"LA03a", "pGLP", "Percentual do GLP derivado do petróleo no produto GLP", comb.pGLP},
          {"LA03b", "pGNn", "Percentual de Gás Natural Nacional - GLGNn para o produto GLP",
           comb.pGNn},
          {"LA03c", "pGNi", "Percentual de Gás Natural Importado - GLGNi para o produto GLP",
           comb.pGNi}};
      for (const auto &p : percentuais) {
        // A percentage other than 100 is required and written with four decimals. Exactly 100 is
        // written with two decimals and occurrence 0.
        if (p.valor != Currency(100))
          g.wCampo(tcDe4, p.ID, p.TAG, 1, 7, 1, p.valor, p.Descricao);
        else
          g.wCampo(tcDe2, p.ID, p.TAG, 1, 7, 0, p.valor, p.Descricao);
      }
      g.wCampo(tcDe2, "LA03d", "vPart", 1, 15, 1, comb.vPart, "Valor de partida");
    }
  } else {
    g.wCampo(tcDe4, "L102a", "pMixGN", 0, 6, 0, comb.pMixGN,
             "Percentual de gás natural para o produto GLP");
  }
  // CODIF is written only when non-blank, and qTemp only when it is not zero.
  if (!str::IsBlank(comb.CODIF))
    g.wCampo(tcEsp, "L103", "CODIF", 0, 21, 1, comb.CODIF,
             "Código de autorização / registro do CODIF");
  if (!comb.qTemp.IsZero())
    g.wCampo(tcDe4, "L104", "qTemp", 1, 16, 1, comb.qTemp,
             "Quantidade de combustível faturada à temperatura ambiente");

  // Any positive fuel ICMS value from the model's old groups marks the older structure. It selects
  // the pre-2.00 ICMSComb branch only when the layout is also before 2.00.
  const bool icmsAntigo =
      AlgumPositivo({comb.ICMS.vBCICMS, comb.ICMS.vICMS, comb.ICMS.vBCICMSST, comb.ICMS.vICMSST,
                     comb.ICMSInter.vBCICMSSTDest, comb.ICMSInter.vICMSSTDest,
                     comb.ICMSCons.vBCICMSSTCons, comb.ICMSCons.vICMSSTCons});
  // UFCons is written here when the layout is 2.00 or later, or when there are no old ICMS values.
  // Otherwise the same tag goes inside ICMSCons further down, so it appears at most once.
  if (VersaoMinima(200) || !icmsAntigo) {
    g.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, comb.UFcons, "Sigla da UF de consumo");
    if (!UFValida(comb.UFcons))
      g.wAlerta("L120", "UFcons", "Sigla da UF de consumo", ERR_MSG_INVALIDO);
  }
  const TCIDE &cide = comb.CIDE;
  // CIDE is written only when at least one of its three values is positive.
  if (AlgumPositivo({cide.qBCProd, cide.vAliqProd, cide.vCIDE})) {
    g.wGrupo("CIDE", "L105");
    g.wCampo(tcDe4, "L106", "qBCProd", 1, 16, 1, cide.qBCProd, "BC da CIDE");
    g.wCampo(tcDe4, "L107", "vAliqProd", 1, 15, 1, cide.vAliqProd, "Valor da alíquota da CIDE");
    g.wCampo(tcDe2, "L108", "vCIDE", 1, 15, 1, cide.vCIDE, "Valor da CIDE");
    g.wGrupo("/CIDE");
  }
  if (VersaoMinima(200) || !icmsAntigo) {
    const Tencerrante &enc = comb.encerrante;
    // The encerrante group depends on a positive nozzle number. Without one, the bomb, tank and
    // meter readings are left out too.
    if (enc.nBico > 0) {
      g.wGrupo("encerrante", "LA11");
      g.wCampo(tcInt, "LA12", "nBico", 1, 3, 1, enc.nBico, "Número de identificação do Bico");
      g.wCampo(tcInt, "LA13", "nBomba", 1, 3, 0, enc.nBomba, "Número de identificação da bomba");
      g.wCampo(tcInt, "LA14", "nTanque", 1, 3, 1, enc.nTanque, "Número de identificação do tanque");
      g.wCampo(tcDe3, "LA15", "vEncIni", 1, 15, 1, enc.vEncIni,
               "Valor do Encerrante no ínicio do abastecimento");
      g.wCampo(tcDe3, "LA16", "vEncFin", 1, 15, 1, enc.vEncFin,
               "Valor do Encerrante no final do abastecimento");
      g.wGrupo("/encerrante");
    }
    if (VersaoMinima(400)) GerarOrigemComb(comb);
  } else {
    // Layouts before 2.00 carried the fuel ICMS inside comb.
    g.wGrupo("ICMSComb", "L109");
    g.wCampo(tcDe2, "L110", "vBCICMS", 1, 15, 1, comb.ICMS.vBCICMS, "BC do ICMS");
    g.wCampo(tcDe2, "L111", "vICMS", 1, 15, 1, comb.ICMS.vICMS, "Valor do ICMS");
    g.wCampo(tcDe2, "L112", "vBCICMSST", 1, 15, 1, comb.ICMS.vBCICMSST, "BC do ICMS ST retido");
    g.wCampo(tcDe2, "L113", "vICMSST", 1, 15, 1, comb.ICMS.vICMSST, "Valor do ICMS ST retido");
    g.wGrupo("/ICMSComb");
    // Inside the old branch, ICMSComb is always written. ICMSInter is written only with a positive
    // value, and ICMSCons with a positive value or a non-blank state.
    if (AlgumPositivo({comb.ICMSInter.vBCICMSSTDest, comb.ICMSInter.vICMSSTDest})) {
      g.wGrupo("ICMSInter", "L114");
      g.wCampo(tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, comb.ICMSInter.vBCICMSSTDest,
               "BC do ICMS ST da UF destino");
      g.wCampo(tcDe2, "L116", "vICMSSTDest", 1, 15, 1, comb.ICMSInter.vICMSSTDest,
               "Valor do ICMS ST da UF destino");
      g.wGrupo("/ICMSInter");
    }
    const TICMSCons &cons = comb.ICMSCons;
    if (AlgumPositivo({cons.vBCICMSSTCons, cons.vICMSSTCons}) || !str::IsBlank(cons.UFcons)) {
      g.wGrupo("ICMSCons", "L117");
      g.wCampo(tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, cons.vBCICMSSTCons,
               "BC do ICMS ST da UF de Consumo");
      g.wCampo(tcDe2, "L119", "vICMSSTCons", 1, 15, 1, cons.vICMSSTCons,
               "Valor do ICMS ST da UF de Consumo");
      g.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, cons.UFcons, "Sigla da UF de consumo");
      if (!UFValida(cons.UFcons))
        g.wAlerta("L120", "UFcons", "Sigla da UF de consumo", ERR_MSG_INVALIDO);
      g.wGrupo("/ICMSCons");
    }
  }
  g.wGrupo("/comb");
}

void TNFeW::GerarNRECOPI(const std::string &nRECOPI) {
  // The RECOPI is optional. Only a non-blank value goes through RECOPIValido's two check digits.
  Gerador.wCampo(tcStr, "L109", "nRECOPI", 20, 20, 0, nRECOPI, "Número do RECOPI");
  if (!str::IsBlank(nRECOPI) && !RECOPIValido(nRECOPI))
    Gerador.wAlerta("L109", "nRECOPI", "Número do RECOPI", ERR_MSG_INVALIDO);
}

void TNFeW::GerarImpostoDevol(const TDetCollectionItem &item) {
  TGerador &g = Gerador;
  // The group carries one IPI subgroup with the returned IPI value, which is always written as
  // required once pDevol is positive.
  g.wGrupo("impostoDevol", "U50");
  g.wCampo(tcDe2, "U51", "pDevol", 1, 5, 1, item.pDevol, "Percentual da mercadoria devolvida");
  g.wGrupo("IPI", "U60");
  g.wCampo(tcDe2, "U61", "vIPIDevol", 1, 15, 1, item.vIPIDevol, "Valor do IPI devolvido");
  g.wGrupo("/IPI");
  g.wGrupo("/impostoDevol");
}
