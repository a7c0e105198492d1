// TNFeW: the groups after the items (totals, transport, billing, payment,
// intermediary, additional information, export, purchase, cane, technical
// responsible) and the two pieces after infNFe (infNFeSupl, Signature).

#include <openssl/evp.h>

#include "nfe/model/StrUtils.h"
#include "nfe/xml/Localidades.h"
#include "nfe/xml/NFeW.h"
#include "nfe/xml/NFeWComum.h"
#include "nfe/xml/Sha1Texto.h"
#include "nfe/xml/Signature.h"

using namespace nfew;

namespace {

const Currency Zero;

// Base64 of the SHA-1 of CSRT + key (28 characters); empty if the digest
// cannot be computed, which the required field then reports.
std::string HashCSRT(std::string_view CSRT, std::string_view chave) {
  // SHA-1 yields 20 bytes, so this fixed buffer holds the whole digest that Sha1DoTexto fills from
  // CSRT followed by the key.
  unsigned char md[20];
  if (!Sha1DoTexto({CSRT, chave}, md)) return {};
  // Sized for Base64 of 20 bytes plus a terminator: 4 * ((20 + 2) / 3) + 1 = 4 * 7 + 1 = 29, since
  // EVP_EncodeBlock writes a trailing NUL after its output.
  unsigned char b64[4 * ((sizeof md + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, md, static_cast<int>(sizeof md));
  // n is the count EVP_EncodeBlock returns, 28 here, so the string takes the encoded characters
  // and leaves out the NUL.
  return std::string(reinterpret_cast<const char *>(b64), static_cast<std::size_t>(n));
}

}  // namespace

// ---------------------------------------------------------------------------
// total

void TNFeW::GerarTotal() {
  // Subgroups go in a fixed order inside total: ICMSTot always, then ISSQNtot and retTrib, each of
  // which may skip itself, then the reform totals only from layout 400.
  Gerador.wGrupo("total", "W01");
  GerarICMSTot();
  GerarISSQNtot();
  GerarRetTrib();
  if (VersaoMinima(400)) GerarTotaisReforma();
  Gerador.wGrupo("/total");
}

void TNFeW::GerarICMSTot() {
  const TICMSTot &t = FNFe->Total.ICMSTot;
  TGerador &g = Gerador;
  // Both flags are read once and gate the fields added by later layouts; for example, layout 310
  // writes vICMSDeson through vICMSUFRemet but not vFCP, vFCPST or vIPIDevol.
  const bool v310 = VersaoMinima(310), v400 = VersaoMinima(400);
  g.wGrupo("ICMSTot", "W02");
  g.wCampo(tcDe2, "W03", "vBC", 1, 15, 1, t.vBC, "Valor da BC do ICMS");
  g.wCampo(tcDe2, "W04", "vICMS", 1, 15, 1, t.vICMS, "Valor do ICMS");
  if (v310) {
    g.wCampo(tcDe2, "W04a", "vICMSDeson", 1, 15, 1, t.vICMSDeson, "Valor do ICMS Desoneração");
    g.wCampo(tcDe2, "W04c", "vFCPUFDest", 1, 15, 0, t.vFCPUFDest, "Valor do ICMS");
    g.wCampo(tcDe2, "W04e", "vICMSUFDest", 1, 15, 0, t.vICMSUFDest, "Valor do ICMS");
    g.wCampo(tcDe2, "W04g", "vICMSUFRemet", 1, 15, 0, t.vICMSUFRemet, "Valor do ICMS");
  }
  if (v400)
    g.wCampo(tcDe2, "W04h", "vFCP", 1, 15, 1, t.vFCP,
             "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
  g.wCampo(tcDe2, "W05", "vBCST", 1, 15, 1, t.vBCST, "Valor da BC do ICMS ST");
  g.wCampo(tcDe2, "W06", "vST", 1, 15, 1, t.vST, "Valor TOTAL Icms substituição Tributária");
  if (v400) {
    g.wCampo(tcDe2, "W06a", "vFCPST", 1, 15, 1, t.vFCPST,
             "Valor do FCP retido por Substituição Tributária");
    g.wCampo(tcDe2, "W06b", "vFCPSTRet", 1, 15, 1, t.vFCPSTRet,
             "Valor do FCP retido por Substituição Tributária");
    // The monophase ICMS of fuels: written when there is one.
    g.wCampo(tcDe2, "", "qBCMono", 1, 15, 0, t.qBCMono, "Quantidade tributada do ICMS monofásico");
    g.wCampo(tcDe2, "", "vICMSMono", 1, 15, 0, t.vICMSMono, "Valor do ICMS monofásico");
    g.wCampo(tcDe2, "", "qBCMonoReten", 1, 15, 0, t.qBCMonoReten,
             "Quantidade tributada do ICMS monofásico sujeito a retenção");
    g.wCampo(tcDe2, "", "vICMSMonoReten", 1, 15, 0, t.vICMSMonoReten,
             "Valor do ICMS monofásico sujeito a retenção");
    g.wCampo(tcDe2, "", "qBCMonoRet", 1, 15, 0, t.qBCMonoRet,
             "Quantidade tributada do ICMS monofásico retido anteriormente");
    g.wCampo(tcDe2, "", "vICMSMonoRet", 1, 15, 0, t.vICMSMonoRet,
             "Valor do ICMS monofásico retido anteriormente");
  }
  g.wCampo(tcDe2, "W07", "vProd", 1, 15, 1, t.vProd, "Valor Total Bruto dos Produtos ou Serviços");
  g.wCampo(tcDe2, "W08", "vFrete", 1, 15, 1, t.vFrete, "Valor Total do Frete");
  g.wCampo(tcDe2, "W09", "vSeg", 1, 15, 1, t.vSeg, "Valor Total do Seguro");
  g.wCampo(tcDe2, "W10", "vDesc", 1, 15, 1, t.vDesc, "Valor do desconto");
  g.wCampo(tcDe2, "W11", "vII", 1, 15, 1, t.vII, "Valor do Imposto de Importação");
  g.wCampo(tcDe2, "W12", "vIPI", 1, 15, 1, t.vIPI,
           "Valor do Imposto sobre Produtos Industrializados");
  if (v400) g.wCampo(tcDe2, "W12a", "vIPIDevol", 1, 15, 1, t.vIPIDevol, "Valor do IPI Devolvido");
  g.wCampo(tcDe2, "W13", "vPIS", 1, 15, 1, t.vPIS, "Valor do PIS");
  g.wCampo(tcDe2, "W14", "vCOFINS", 1, 15, 1, t.vCOFINS, "Valor do COFINS");
  g.wCampo(tcDe2, "W15", "vOutro", 1, 15, 1, t.vOutro, "Outras Despesas Acessórias");
  g.wCampo(tcDe2, "W16", "vNF", 1, 15, 1, t.vNF, "Valor Total do DF-e");
  g.wCampo(tcDe2, "W16a", "vTotTrib", 1, 15, 0, t.vTotTrib, "Valor Aproximado Total de Tributos");
  g.wGrupo("/ICMSTot");
}

void TNFeW::GerarISSQNtot() {
  const TISSQNtot &t = FNFe->Total.ISSQNtot;
  // The ISSQN totals group is written only when at least one of these five values is positive; if
  // all are zero it is dropped whole, even if dCompet or the deductions hold data.
  if (!AlgumPositivo({t.vServ, t.vBC, t.vISS, t.vPIS, t.vCOFINS})) return;
  TGerador &g = Gerador;
  g.wGrupo("ISSQNtot", "W17");
  g.wCampo(tcDe2, "W18", "vServ", 1, 15, 0, t.vServ,
           "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do "
           "Serviço");
  g.wCampo(tcDe2, "W19", "vBC", 1, 15, 0, t.vBC, "Valor da BC do ICMS");
  g.wCampo(tcDe2, "W20", "vISS", 1, 15, 0, t.vISS, "Valor do Imposto sobre Serviço");
  g.wCampo(tcDe2, "W21", "vPIS", 1, 15, 0, t.vPIS, "Valor do PIS");
  g.wCampo(tcDe2, "W22", "vCOFINS", 1, 15, 0, t.vCOFINS, "Valor do COFINS");
  if (VersaoMinima(310)) {
    // dCompet is the one field with occurrence 1 in this group, so once the group is written from
    // layout 310 it must carry a date.
    g.wCampo(tcDat, "W22a", "dCompet", 10, 10, 1, t.dCompet, "Data da Prestação do Serviço");
    g.wCampo(tcDe2, "W22b", "vDeducao", 1, 15, 0, t.vDeducao, "Valor da Dedução");
    g.wCampo(tcDe2, "W22c", "vOutro", 1, 15, 0, t.vOutro, "Valor Outras Deduções");
    g.wCampo(tcDe2, "W22d", "vDescIncond", 1, 15, 0, t.vDescIncond,
             "Valor Desconto Incondicionado");
    g.wCampo(tcDe2, "W22e", "vDescCond", 1, 15, 0, t.vDescCond, "Valor Desconto Condicionado");
    g.wCampo(tcDe2, "W22f", "vISSRet", 1, 15, 0, t.vISSRet, "Valor Retenção ISS");
    // The special-regime code is left out when it is RTISSNenhum, so the group ends at vISSRet in
    // that case.
    if (t.cRegTrib != RTISSNenhum)
      g.wCampo(tcStr, "W22g", "cRegTrib", 1, 1, 0, EnumToStr(t.cRegTrib),
               "Código do Regime Especial de Tributação");
  }
  g.wGrupo("/ISSQNtot");
}

void TNFeW::GerarRetTrib() {
  const TretTrib &t = FNFe->Total.retTrib;
  // Like ISSQNtot, the withholding group appears only if some withheld base or value is positive;
  // all zero means no retTrib at all.
  if (!AlgumPositivo(
          {t.vRetPIS, t.vRetCOFINS, t.vRetCSLL, t.vBCIRRF, t.vIRRF, t.vBCRetPrev, t.vRetPrev}))
    return;
  TGerador &g = Gerador;
  g.wGrupo("retTrib", "W23");
  g.wCampo(tcDe2, "W24", "vRetPIS", 1, 15, 0, t.vRetPIS, "Valor Retido do PIS");
  g.wCampo(tcDe2, "W25", "vRetCOFINS", 1, 15, 0, t.vRetCOFINS, "Valor Retido do COFINS");
  g.wCampo(tcDe2, "W26", "vRetCSLL", 1, 15, 0, t.vRetCSLL,
           "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO");
  g.wCampo(tcDe2, "W27", "vBCIRRF", 1, 15, 0, t.vBCIRRF, "Base de Cálculo do IRRF");
  g.wCampo(tcDe2, "W28", "vIRRF", 1, 15, 0, t.vIRRF, "Valor do Imposto de Renda Retido na Fonte");
  g.wCampo(tcDe2, "W29", "vBCRetPrev", 1, 15, 0, t.vBCRetPrev,
           "Base de Cálculo da Retenção da Previdência Social");
  g.wCampo(tcDe2, "W30", "vRetPrev", 1, 15, 0, t.vRetPrev,
           "Valor da Retenção da Previdência Social");
  g.wGrupo("/retTrib");
}

// ---------------------------------------------------------------------------
// transp

void TNFeW::GerarTransp() {
  const TTransp &t = FNFe->Transp;
  TGerador &g = Gerador;
  g.wGrupo("transp", "X01");
  // modFrete is always written, with occurrence 1, even when no carrier, vehicle or volume
  // follows.
  g.wCampo(tcStr, "X02", "modFrete", 1, 1, 1, EnumToStr(t.modFrete), "Modalidade do Frete");
  const TTransporta &tr = t.Transporta;
  // The carrier group is written when any one of its six text fields is non-blank; GerarTransporta
  // then reads the same Transporta object from FNFe.
  if (!str::IsBlank(tr.CNPJCPF) || !str::IsBlank(tr.xNome) || !str::IsBlank(tr.IE) ||
      !str::IsBlank(tr.xEnder) || !str::IsBlank(tr.xMun) || !str::IsBlank(tr.UF))
    GerarTransporta();
  const TretTransp &ret = t.retTransp;
  // The retention group is written when any amount is positive, a CFOP is given, or the
  // municipality code is above zero; GerarRetTransp then writes all six fields with occurrence 1.
  if (AlgumPositivo({ret.vServ, ret.vBCRet, ret.pICMSRet, ret.vICMSRet}) ||
      !str::IsBlank(ret.CFOP) || ret.cMunFG > 0)
    GerarRetTransp();
  const TveicTransp &veic = t.veicTransp;
  if (!str::IsBlank(veic.placa) || !str::IsBlank(veic.UF) || !str::IsBlank(veic.RNTC))
    GerarVeiculo(veic, "veicTransp", "X18", "X19", "X20", "X21");
  // More than five trailers raise an alert, yet the loop below still writes every one of them.
  if (t.Reboque.Count() > 5) AlertaOcorrencias("X22", "reboque", "Reboque", 5);
  for (const auto &reboque : t.Reboque)
    GerarVeiculo(reboque, "reboque", "X22", "X23", "X24", "X25");
  g.wCampo(tcStr, "X25a", "vagao", 1, 20, 0, t.vagao, "Identificação do vagão");
  g.wCampo(tcStr, "X25b", "balsa", 1, 20, 0, t.balsa, "Identificação da balsa");
  GerarVol();
  g.wGrupo("/transp");
}

void TNFeW::GerarTransporta() {
  const TTransporta &tr = FNFe->Transp.Transporta;
  TGerador &g = Gerador;
  g.wGrupo("transporta", "X03");
  // CNPJ or CPF is written only when given, so a carrier known only by name or address has no
  // document tag.
  if (!str::IsBlank(tr.CNPJCPF)) g.wCampoCNPJCPF("X04", "X05", tr.CNPJCPF, true, true);
  g.wCampo(tcStr, "X06", "xNome", 1, 60, 0, tr.xNome, "Razão Social ou Nome");
  // The literal ISENTO, after trimming, goes out unchanged; any other value keeps only its digits,
  // so "12.345.678-9" is written as "123456789".
  if (str::Trim(tr.IE) == "ISENTO")
    g.wCampo(tcStr, "X07", "IE", 2, 14, 0, tr.IE, "Inscrição Estadual");
  else
    g.wCampo(tcStr, "X07", "IE", 2, 14, 0, str::OnlyNumber(tr.IE), "Inscrição Estadual");
  g.wCampo(tcStr, "X08", "xEnder", 1, 60, 0, tr.xEnder, "Endereço Completo");
  g.wCampo(tcStr, "X09", "xMun", 1, 60, 0, tr.xMun, "Nome do Município");
  if (!str::IsBlank(tr.UF)) {
    g.wCampo(tcStr, "X10", "UF", 1, 2, 0, tr.UF, "Sigla da UF");
    // An unknown UF is still written; the alert only records the problem.
    if (!UFValida(tr.UF)) g.wAlerta("X10", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  }
  g.wGrupo("/transporta");
}

void TNFeW::GerarRetTransp() {
  const TretTransp &r = FNFe->Transp.retTransp;
  TGerador &g = Gerador;
  g.wGrupo("retTransp", "X11");
  g.wCampo(tcDe2, "X12", "vServ", 1, 15, 1, r.vServ,
           "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do "
           "Serviço");
  g.wCampo(tcDe2, "X13", "vBCRet", 1, 15, 1, r.vBCRet, "BC da Retenção do ICMS");
  g.wCampo(tcDe2, "X14", "pICMSRet", 1, 5, 1, r.pICMSRet, "Alíquota da Retenção");
  g.wCampo(tcDe2, "X15", "vICMSRet", 1, 15, 1, r.vICMSRet, "Valor do ICMS Retido");
  // Only digits are kept, so "5.102" becomes "5102" and fits the 4-to-4 size.
  g.wCampo(tcEsp, "X16", "CFOP", 4, 4, 1, str::OnlyNumber(r.CFOP), "CFOP");
  // std::to_string adds no leading zeros, so the code must already be a seven-digit number to fill
  // this 7-to-7 field.
  g.wCampo(tcStr, "X17", "cMunFG", 7, 7, 1, std::to_string(r.cMunFG), "Código do Município FG");
  if (!MunicipioValido(r.cMunFG))
    g.wAlerta("X17", "cMunFG", "Código do Município FG", ERR_MSG_INVALIDO);
  g.wGrupo("/retTransp");
}

void TNFeW::GerarVeiculo(const TVeiculo &v, std::string_view grupo, std::string_view ID,
                         std::string_view IDplaca, std::string_view IDUF, std::string_view IDRNTC) {
  TGerador &g = Gerador;
  g.wGrupo(grupo, ID);
  g.wCampo(tcStr, IDplaca, "placa", 6, 7, 1, v.placa, "Placa do Veículo");
  g.wCampo(tcStr, IDUF, "UF", 2, 2, 0, v.UF, "Sigla da UF");
  // An empty UF draws no alert here; only a non-empty UF that UFValida rejects is reported.
  if (!v.UF.empty() && !UFValida(v.UF)) g.wAlerta(IDUF, "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  g.wCampo(tcStr, IDRNTC, "RNTC", 1, 20, 0, v.RNTC,
           "Registro Nacional de Transportador de Carga (ANTT)");
  // FAux is a member scratch string also used by GerarObservacao and GerarCana; each use starts
  // with assign, so nothing left over from an earlier group leaks into this closing tag.
  FAux.assign("/");
  FAux.append(grupo);
  g.wGrupo(FAux);
}

void TNFeW::GerarVol() {
  TGerador &g = Gerador;
  // One vol group per entry; an empty list writes no vol tag at all.
  for (const auto &vol : FNFe->Transp.Vol) {
    g.wGrupo("vol", "X26");
    g.wCampo(tcInt, "X27", "qVol", 1, 15, 1, vol.qVol, "Quantidade de volumes transportados");
    g.wCampo(tcStr, "X28", "esp", 1, 60, 0, vol.esp, "Espécie dos volumes transportados");
    g.wCampo(tcStr, "X29", "marca", 1, 60, 0, vol.marca, "Marca dos volumes transportados");
    g.wCampo(tcStr, "X30", "nVol", 1, 60, 0, vol.nVol, "Numeração dos volumes transportados");
    g.wCampo(tcDe3, "X31", "pesoL", 1, 15, 0, vol.pesoL, "Peso Líquido (em kg)");
    g.wCampo(tcDe3, "X32", "pesoB", 1, 15, 0, vol.pesoB, "Peso Bruto (em kg)");
    // Seals are nested inside their own volume, one lacres group for each seal.
    for (const auto &lacre : vol.Lacres) {
      g.wGrupo("lacres", "X33");
      g.wCampo(tcStr, "X34", "nLacre", 1, 60, 1, lacre.nLacre, "Número dos Lacres");
      g.wGrupo("/lacres");
    }
    g.wGrupo("/vol");
  }
}

// ---------------------------------------------------------------------------
// cobr, pag, infIntermed

void TNFeW::GerarCobr() {
  const TCobr &c = FNFe->Cobr;
  // The invoice counts as present when nFat is non-blank or any of its three values is positive.
  const bool fatura =
      !str::IsBlank(c.Fat.nFat) || AlgumPositivo({c.Fat.vOrig, c.Fat.vDesc, c.Fat.vLiq});
  // cobr is omitted only when there is neither an invoice nor a single duplicate; duplicates alone
  // still produce cobr without fat.
  if (!fatura && c.Dup.Count() == 0) return;
  TGerador &g = Gerador;
  const bool v400 = VersaoMinima(400);
  g.wGrupo("cobr", "Y01");
  if (fatura) {
    // The invoice fields become required only when the option asks for it and the layout is at
    // least 400; otherwise all four use occurrence 0.
    const int o = (Opcoes.CamposFatObrigatorios && v400) ? 1 : 0;
    g.wGrupo("fat", "Y02");
    g.wCampo(tcStr, "Y03", "nFat", 1, 60, o, c.Fat.nFat, "Número da fatura");
    g.wCampo(tcDe2, "Y04", "vOrig", 1, 15, o, c.Fat.vOrig, "Valor Original da Fatura");
    g.wCampo(tcDe2, "Y05", "vDesc", 1, 15, o, c.Fat.vDesc, "Valor do desconto");
    g.wCampo(tcDe2, "Y06", "vLiq", 1, 15, o, c.Fat.vLiq, "Valor Líquido da Fatura");
    g.wGrupo("/fat");
  }
  // nDup and dVenc are required from layout 400 on, while vDup is required in every layout.
  const int o = v400 ? 1 : 0;
  for (const auto &dup : c.Dup) {
    g.wGrupo("dup", "Y07");
    g.wCampo(tcStr, "Y08", "nDup", 1, 60, o, dup.nDup, "Número da duplicata");
    g.wCampo(tcDat, "Y09", "dVenc", 10, 10, o, dup.dVenc, "Data de vencimento");
    g.wCampo(tcDe2, "Y10", "vDup", 1, 15, 1, dup.vDup, "Valor da duplicata");
    g.wGrupo("/dup");
  }
  // The alert comes after the loop, so all duplicates beyond 120 are still in the output.
  if (c.Dup.Count() > 120) AlertaOcorrencias("Y07", "dup", "Numero do item", 120);
  g.wGrupo("/cobr");
}

void TNFeW::GerarPag() {
  const TpagCollection &pag = FNFe->pag;
  TGerador &g = Gerador;
  const bool v400 = VersaoMinima(400);
  // From layout 400 one pag wrapper holds a detPag per payment and ends with vTroco; older layouts
  // write each payment as its own pag group with no wrapper.
  if (v400) g.wGrupo("pag", "YA01");
  for (const auto &p : pag) {
    g.wGrupo(v400 ? "detPag" : "pag", v400 ? "YA01a" : "YA01");
    if (v400)
      g.wCampo(tcStr, "YA01b", "indPag", 1, 1, 0, EnumToStr(p.indPag),
               "Indicador da forma de pagamento");
    g.wCampo(tcStr, "YA02", "tPag", 2, 2, 1, EnumToStr(p.tPag), "Forma de Pagamento");
    g.wCampo(tcStr, "YA02a", "xPag", 2, 60, 0, p.xPag, "Descrição da forma de Pagamento");
    g.wCampo(tcDe2, "YA03", "vPag", 1, 15, 1, p.vPag, "Valor do Pagamento");
    if (v400) {
      g.wCampo(tcDat, "", "dPag", 10, 10, 0, p.dPag, "Data do Pagamento");
      // CNPJPag and UFPag travel together: both are written, as required, only when CNPJPag is
      // non-empty.
      if (!p.CNPJPag.empty()) {
        g.wCampo(tcStr, "", "CNPJPag", 14, 14, 1, p.CNPJPag,
                 "CNPJ do estabelecimento onde o pagamento foi processado");
        g.wCampo(tcStr, "", "UFPag", 2, 2, 1, p.UFPag,
                 "UF do estabelecimento onde o pagamento foi processado");
      }
    }
    // The card group is written only for credit or debit cards that carry some card data; a credit
    // card with empty CNPJ, CNPJReceb and idTermPag and tpIntegra tiNaoInformado gets no card
    // group.
    if ((p.tPag == fpCartaoCredito || p.tPag == fpCartaoDebito) &&
        (!p.CNPJ.empty() || p.tpIntegra != tiNaoInformado || !p.CNPJReceb.empty() ||
         !p.idTermPag.empty()))
      GerarCard(p);
    g.wGrupo(v400 ? "/detPag" : "/pag");
  }
  // vTroco and the wrapper's closing tag exist only in layout 400, matching the opening written
  // before the loop.
  if (v400) {
    g.wCampo(tcDe2, "YA09", "vTroco", 1, 15, 0, pag.vTroco, "Valor do Pagamento");
    g.wGrupo("/pag");
  }
  // The check comes after writing, so more than 100 payments are all written and only flagged.
  if (pag.Count() > 100) AlertaOcorrencias("YA01", "pag", "", 100);
}

void TNFeW::GerarCard(const TpagCollectionItem &p) {
  TGerador &g = Gerador;
  g.wGrupo("card", "YA04");
  g.wCampo(tcStr, "YA04a", "tpIntegra", 1, 1, 1, EnumToStr(p.tpIntegra),
           "Tipo de Integração para pagamento");
  // CNPJ, brand and authorization code go out together, only when the acquirer CNPJ is present.
  if (!p.CNPJ.empty()) {
    g.wCampo(tcStr, "YA05", "CNPJ", 14, 14, 0, p.CNPJ, "CNPJ(MF)");
    g.wCampo(tcStr, "YA06", "tBand", 2, 2, 0, EnumToStr(p.tBand),
             "Bandeira da Operadora de Cartão");
    g.wCampo(tcStr, "YA07", "cAut", 1, 20, 0, p.cAut, "Número da Autorização");
  }
  g.wCampo(tcStr, "", "CNPJReceb", 14, 14, 0, p.CNPJReceb, "CNPJ do beneficiário do pagamento");
  g.wCampo(tcStr, "", "idTermPag", 1, 40, 0, p.idTermPag, "Identificador do terminal de pagamento");
  g.wGrupo("/card");
}

void TNFeW::GerarInfIntermed() {
  const TinfIntermed &i = FNFe->infIntermed;
  // The group is skipped when both fields are blank; if only one is filled, the group is written
  // and the other, being required, is reported by the generator.
  if (str::IsBlank(i.CNPJ) && str::IsBlank(i.idCadIntTran)) return;
  TGerador &g = Gerador;
  g.wGrupo("infIntermed", "YB01");
  g.wCampo(tcStr, "YB02", "CNPJ", 14, 14, 1, i.CNPJ, "CNPJ do Intermediador da Transação");
  g.wCampo(tcStr, "YB03", "idCadIntTran", 2, 60, 1, i.idCadIntTran,
           "Nome do usuário ou identificação do perfil do vendedor no site do intermediador");
  g.wGrupo("/infIntermed");
}

// ---------------------------------------------------------------------------
// infAdic, exporta, compra, cana

// obsCont keeps its xCampo as given, obsFisco trims it; both are kept out of
// the group path.
void TNFeW::GerarObservacao(std::string_view xCampo, std::string_view xTexto,
                            std::string_view grupo, std::string_view idGrupo,
                            std::string_view idCampo, std::string_view idTexto, bool aparar) {
  TGerador &g = Gerador;
  // The trimmed text is always used for the length and emptiness checks, even when the attribute
  // keeps the raw value.
  const std::string aparado = str::Trim(xCampo);
  FAux.assign(grupo);
  FAux += " xCampo=\"";
  // With aparar false a value such as "  Lote " goes into the attribute as given, while the size
  // check still measures "Lote", 4 characters.
  AnexarEscapado(FAux, aparar ? std::string_view(aparado) : xCampo);
  FAux += '"';
  g.wGrupo(FAux, idGrupo);
  // Both alerts are raised alongside the output; the group and its xTexto are still written.
  if (TamanhoTexto(aparado) > 20)
    g.wAlerta(idCampo, "xCampo", "Identificação do Campo", ERR_MSG_MAIOR);
  if (aparado.empty()) g.wAlerta(idCampo, "xCampo", "Identificação do Campo", ERR_MSG_VAZIO);
  g.wCampo(tcStr, idTexto, "xTexto", 1, 60, 1, xTexto, "Conteúdo do Campo");
  FAux.assign("/");
  FAux.append(grupo);
  g.wGrupo(FAux);
}

void TNFeW::GerarInfAdic() {
  const TInfAdic &a = FNFe->InfAdic;
  // infAdic is left out only when both texts are blank and all three lists are empty.
  if (str::IsBlank(a.infAdFisco) && str::IsBlank(a.infCpl) && a.obsCont.Count() == 0 &&
      a.obsFisco.Count() == 0 && a.procRef.Count() == 0)
    return;
  TGerador &g = Gerador;
  g.wGrupo("infAdic", "Z01");
  g.wCampo(tcStr, "Z02", "infAdFisco", 1, 2000, 0, a.infAdFisco,
           "Informações adicionais de interesse do Fisco");
  g.wCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, a.infCpl,
           "Informações complementares de interesse do contribuinte");

  // Shared by both observation lists: it alerts beyond ten entries but still writes every entry
  // through GerarObservacao.
  auto observacoes = [&](const TFiscalObjectList<TObsCollectionItem> &lista, std::string_view grupo,
                         std::string_view idGrupo, std::string_view idCampo,
                         std::string_view idTexto, std::string_view descLista, bool aparar) {
    if (lista.Count() > 10) AlertaOcorrencias(idGrupo, grupo, descLista, 10);
    for (const auto &obs : lista)
      GerarObservacao(obs.xCampo, obs.xTexto, grupo, idGrupo, idCampo, idTexto, aparar);
  };
  // obsCont is called with aparar false and obsFisco with aparar true, which decides whether the
  // xCampo attribute is trimmed.
  observacoes(a.obsCont, "obsCont", "Z04", "ZO5", "Z06", "Observações de interesse do contribuite",
              false);
  observacoes(a.obsFisco, "obsFisco", "Z07", "ZO8", "Z09", "Observações de interesse do fisco",
              true);
  for (const auto &p : a.procRef) {
    g.wGrupo("procRef", "Z10");
    g.wCampo(tcStr, "Z11", "nProc", 1, 60, 1, p.nProc,
             "Identificador do processo ou ato concessório");
    g.wCampo(tcStr, "Z12", "indProc", 1, 1, 1, EnumToStr(p.indProc),
             "Indicador da origem do processo");
    // tpAto exists only from layout 400 and is optional there.
    if (VersaoMinima(400))
      g.wCampo(tcStr, "", "tpAto", 2, 2, 0, p.tpAto, "Tipo do ato concessório");
    g.wGrupo("/procRef");
  }
  g.wGrupo("/infAdic");
}

void TNFeW::GerarExporta() {
  const TExporta &e = FNFe->exporta;
  TGerador &g = Gerador;
  constexpr std::string_view dscUF = "Sigla da UF onde ocorrerá o embarque dos produtos";
  constexpr std::string_view dscLocal = "Local onde ocorrerá o embarque dos produtos";
  // Layout 310 and later use UFSaidaPais, xLocExporta and the optional xLocDespacho; older layouts
  // use UFEmbarq and xLocEmbarq. Each branch returns with nothing written when both of its
  // required fields are blank.
  if (VersaoMinima(310)) {
    if (str::IsBlank(e.UFSaidaPais) && str::IsBlank(e.xLocExporta)) return;
    g.wGrupo("exporta", "ZA01");
    g.wCampo(tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, e.UFSaidaPais, dscUF);
    // UFValida also runs when only xLocExporta was filled, so a blank UF is written and flagged in
    // the same pass.
    if (!UFValida(e.UFSaidaPais)) g.wAlerta("ZA02", "UFSaidaPais", dscUF, ERR_MSG_INVALIDO);
    g.wCampo(tcStr, "ZA03", "xLocExporta", 1, 60, 1, e.xLocExporta, dscLocal);
    g.wCampo(tcStr, "ZA04", "xLocDespacho", 1, 60, 0, e.xLocDespacho, "Local de Despacho");
  } else {
    if (str::IsBlank(e.UFembarq) && str::IsBlank(e.xLocEmbarq)) return;
    g.wGrupo("exporta", "ZA01");
    g.wCampo(tcStr, "ZA02", "UFEmbarq", 2, 2, 1, e.UFembarq, dscUF);
    if (!UFValida(e.UFembarq)) g.wAlerta("ZA02", "UFEmbarq", dscUF, ERR_MSG_INVALIDO);
    g.wCampo(tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, e.xLocEmbarq, dscLocal);
  }
  g.wGrupo("/exporta");
}

void TNFeW::GerarCompra() {
  const TCompra &c = FNFe->compra;
  // compra appears when at least one of its three optional texts is non-blank.
  if (str::IsBlank(c.xNEmp) && str::IsBlank(c.xPed) && str::IsBlank(c.xCont)) return;
  TGerador &g = Gerador;
  g.wGrupo("compra", "ZB01");
  g.wCampo(tcStr, "ZB02", "xNEmp", 1, 22, 0, c.xNEmp, "Nota de Empenho");
  g.wCampo(tcStr, "ZB03", "xPed", 1, 60, 0, c.xPed, "Pedido");
  g.wCampo(tcStr, "ZB04", "xCont", 1, 60, 0, c.xCont, "Contrato");
  g.wGrupo("/compra");
}

void TNFeW::GerarCana() {
  const TCana &c = FNFe->cana;
  // cana is written when either text is filled or either list has entries; the totals below are
  // then all required.
  if (str::IsBlank(c.safra) && str::IsBlank(c.ref) && c.fordia.Count() == 0 && c.deduc.Count() == 0)
    return;
  TGerador &g = Gerador;
  g.wGrupo("cana", "ZC01");
  g.wCampo(tcStr, "ZC02", "safra", 4, 9, 0, c.safra, "Identificação da safra");
  g.wCampo(tcStr, "ZC03", "ref", 4, 9, 0, c.ref, "Mês e ano de referência");
  // The alert starts at 32 days, so up to 31 daily entries pass silently, and all entries are
  // still written.
  if (c.fordia.Count() >= 32)
    AlertaOcorrencias("ZC04", "forDia", "Grupo de Fornecimento diário de cana", 31);
  for (const auto &dia : c.fordia) {
    // The day goes in as an attribute of the opening tag, for example dia 5 gives forDia dia="5".
    FAux.assign("forDia dia=\"");
    FAux += std::to_string(dia.dia);
    FAux += '"';
    g.wGrupo(FAux, "ZC04");
    g.wCampo(tcDe10, "ZC06", "qtde", 11, 21, 1, dia.qtde, "Quantidade");
    g.wGrupo("/forDia");
  }
  g.wCampo(tcDe10, "ZC07", "qTotMes", 1, 21, 1, c.qTotMes, "Quantidade Total do Mês");
  g.wCampo(tcDe10, "ZC08", "qTotAnt", 1, 21, 1, c.qTotAnt, "Quantidade Total Anterior");
  g.wCampo(tcDe10, "ZC09", "qTotGer", 1, 21, 1, c.qTotGer, "Quantidade Total Geral");
  // More than ten deductions raise an alert; the loop still writes them all.
  if (c.deduc.Count() > 10)
    AlertaOcorrencias("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
  for (const auto &d : c.deduc) {
    g.wGrupo("deduc", "ZC10");
    g.wCampo(tcStr, "ZC11", "xDed", 1, 60, 1, d.xDed, "Descrição da Dedução");
    g.wCampo(tcDe2, "ZC12", "vDed", 1, 15, 1, d.vDed, "Valor da Dedução");
    g.wGrupo("/deduc");
  }
  g.wCampo(tcDe2, "ZC13", "vFor", 1, 15, 1, c.vFor, "Valor dos Fornecimentos");
  g.wCampo(tcDe2, "ZC14", "vTotDed", 1, 15, 1, c.vTotDed, "Valor Total da Dedução");
  g.wCampo(tcDe2, "ZC15", "vLiqFor", 1, 15, 1, c.vLiqFor, "Valor Líquido dos Fornecimentos");
  g.wGrupo("/cana");
}

// ---------------------------------------------------------------------------
// infRespTec

void TNFeW::GerarInfRespTec() {
  const TinfRespTec &r = FNFe->infRespTec;
  // An empty CNPJ drops the whole technical-responsible group, so contact data alone is never
  // written.
  if (r.CNPJ.empty()) return;
  TGerador &g = Gerador;
  g.wGrupo("infRespTec", "#081");
  g.wCampoCNPJ("#82", r.CNPJ, 1058, true);
  g.wCampo(tcStr, "#083", "xContato", 2, 60, 1, r.xContato, "Nome do Contato");
  g.wCampo(tcStr, "#084", "email", 6, 60, 1, r.email, "Endereço de Email");
  g.wCampo(tcStr, "#085", "fone", 7, 12, 1, r.fone, "Telefone");
  // The model's idCSRT / hashCSRT are not used: the writer's own IdCSRT and
  // CSRT come from configuration, and the hash binds them to this key.
  if (IdCSRT != 0 && !CSRT.empty()) {
    // idCSRT and hashCSRT are written together, only when IdCSRT is nonzero and CSRT is non-empty;
    // otherwise the group ends after fone.
    g.wCampo(tcInt, "#086", "idCSRT", 2, 2, 1, IdCSRT,
             "Identificador CSRT - Código de Segurança do Responsável Técnico");
    // The hash depends on FChave, so it has to be computed here, with the access key already
    // known, and not cached across documents.
    g.wCampo(tcStr, "#087", "hashCSRT", 28, 28, 1, HashCSRT(CSRT, FChave),
             "Hash do CSRT - Código de Segurança do Responsável Técnico");
  }
  g.wGrupo("/infRespTec");
}

// ---------------------------------------------------------------------------
// After infNFe

void TNFeW::GerarInfNFeSupl() {
  const TinfNFeSupl &s = FNFe->infNFeSupl;
  TGerador &g = Gerador;
  g.wGrupo("infNFeSupl");
  // The old QR-code format joins its parameters with ampersands: keep it in
  // a CDATA section.  The "?p=" formats go as they are.
  if (s.qrCode.find("?p=") == std::string::npos)
    g.wCampo(tcStr, "ZX02", "qrCode", 100, 600, 1, "<![CDATA[" + s.qrCode + "]]>",
             "Texto com o QR-Code impresso no DANFE NFC-e.", false);
  else
    g.wCampo(tcStr, "ZX02", "qrCode", 100, 600, 1, s.qrCode,
             "Texto com o QR-Code impresso no DANFE NFC-e.", false);
  // urlChave is written only from layout 400; older layouts carry just the QR code.
  if (VersaoMinima(400))
    g.wCampo(tcStr, "ZX03", "urlChave", 21, 85, 1, s.urlChave,
             "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false);
  g.wGrupo("/infNFeSupl");
}

void TNFeW::GerarSignature() {
  TSignature &s = FNFe->signature;
  const bool algum =
      !s.DigestValue.empty() || !s.SignatureValue.empty() || !s.X509Certificate.empty();
  const bool todos =
      !s.DigestValue.empty() && !s.SignatureValue.empty() && !s.X509Certificate.empty();
  bool gerar = false;
  switch (Opcoes.GerarTagAssinatura) {
    case taSempre:
      gerar = true;
      break;
    case taNunca:
      gerar = false;
      break;
    case taSomenteSeAssinada:
      gerar = todos;
      break;
    case taSomenteParaNaoAssinada:
      gerar = !algum;
      break;
  }
  if (!gerar) return;
  // This writes into the model's own signature, pointing it at the infNFe ID, so an ID "NFe123"
  // gives URI "#NFe123" before comparing with the cache.
  s.URI = "#" + FNFe->infNFe.ID;
  const bool identar = Gerador.Opcoes.IdentarXML;
  const TSignature &ultima = FAssinaturaEscrita;
  // Signature XML is rebuilt only when none was built yet, the indentation setting changed, or any
  // of URI, digest, signature value or certificate differs from the last one written; otherwise
  // the text already in FAssinatura is reused.
  if (!FTemAssinaturaEscrita || FAssinaturaIdentada != identar || ultima.URI != s.URI ||
      ultima.DigestValue != s.DigestValue || ultima.SignatureValue != s.SignatureValue ||
      ultima.X509Certificate != s.X509Certificate) {
    // The signature's own generator takes the main document's indentation before GerarXML, so the
    // inserted text matches the surrounding layout.
    FAssinatura.Gerador.Opcoes.IdentarXML = identar;
    FAssinatura.GerarXML(s);
    // A copy of the values just written is kept as the cache key for the next call, together with
    // the indentation flag.
    FAssinaturaEscrita = s;
    FAssinaturaIdentada = identar;
    FTemAssinaturaEscrita = true;
  }
  // The cached Signature text is appended as-is after infNFe, whether it was rebuilt on this call
  // or reused.
  Gerador.wTexto(FAssinatura.Gerador.ArquivoFormatoXML);
}
