// TNFeW: the taxes of an item (imposto): ICMS in every variant, the
// interstate share, IPI, II, PIS, COFINS and their substitution groups, ISSQN.

#include "nfe/model/StrUtils.h"
#include "nfe/xml/Localidades.h"
#include "nfe/xml/NFeW.h"
#include "nfe/xml/NFeWComum.h"

using namespace nfew;

namespace {

// Writes the imposto group of one item through the generator. GerarImposto opens the group and
// takes one of two paths: for a service it writes ISSQN, plus IPI from layout 3.00; otherwise it
// writes ICMS, IPI and II. It then writes PIS, PISST, COFINS and COFINSST, the interstate share
// when pICMSInterPart is above Zero, and IS and IBSCBS from 4.00. ICMS is written by GerarICMSCST
// or GerarICMSCSOSN, chosen by the issuer's CRT; each picks a group name from the code and fills
// it from the shared field blocks of TBlocosICMS. PIS and COFINS share one writer fed by constant
// layout tables, and so do their ST groups. VersaoMinima checks and FQuatroDecimais decide which
// fields appear and how percentages are written.
const Currency Zero;

// The CST sets that pick the PIS / COFINS group.  Both enumerations list
// their codes in numeric order, so ranges of the declaration do.
template <typename CST>
bool Entre(CST valor, CST primeiro, CST ultimo) {
  // Both bounds are inclusive, so Entre(ipi.CST, ipi01, ipi05) holds for ipi01 and for ipi05 as
  // well as for every code declared between them.
  return valor >= primeiro && valor <= ultimo;
}

}  // namespace

// A member wrapper: it passes the writer's own Gerador and FQuatroDecimais, so the ICMS, IPI and
// ISSQN code here give only the field's identity, occurrence and value.
void TNFeW::wPercentual(std::string_view ID, std::string_view TAG, int ocorrencias, Currency valor,
                        std::string_view Descricao) {
  nfew::wPercentual(Gerador, FQuatroDecimais, ID, TAG, ocorrencias, valor, Descricao);
}

// Tells whether the option that forces the rule-938 fields applies to this note's environment
// (tpAmb). Any option value not listed gives false. The CST 60, ST-repass and CSOSN 500 branches
// use it to write the retained block even when it is empty, and to make pST and vICMSSubstituto
// mandatory.
bool TNFeW::Regra938() const {
  switch (Opcoes.ForcarGerarTagRejeicao938) {
    case fgtSempre:
      return true;
    case fgtSomenteProducao:
      return FNFe->Ide.tpAmb == taProducao;
    case fgtSomenteHomologacao:
      return FNFe->Ide.tpAmb == taHomologacao;
    default:
      return false;
  }
}

// The order of the calls below is the order of the elements inside imposto, so moving a call moves
// the element in the XML.
void TNFeW::GerarImposto(TDetCollectionItem &item) {
  TGerador &g = Gerador;
  TImposto &imp = item.Imposto;
  g.wGrupo("imposto", "M01");
  g.wCampo(tcDe2, "M02", "vTotTrib", 1, 15, 0, imp.vTotTrib,
           "Valor aproximado total de tributos federais, estaduais e municipais");
  // An item counts as a service when its ISSQN situation is set, or from 4.00 when it has a
  // service list item. For example, from 4.00 an item with cListServ filled but no cSitTrib still
  // takes the ISSQN path. On that path ICMS and II are never written.
  const bool servico = imp.ISSQN.cSitTrib != ISSQNcSitTribVazio ||
                       (VersaoMinima(400) && !imp.ISSQN.cListServ.empty());
  if (servico) {
    // IPI on a service item is written only from layout 3.00. On the goods path it is always
    // attempted, and GerarIPI may still return without writing.
    if (VersaoMinima(300)) GerarIPI(imp.IPI);
    GerarISSQN(imp.ISSQN);
  } else {
    GerarICMS(imp.ICMS);
    GerarIPI(imp.IPI);
    GerarII(imp.II, item.Prod.CFOP);
  }
  GerarPIS(imp.PIS);
  GerarPISST(imp.PISST);
  GerarCOFINS(imp.COFINS);
  GerarCOFINSST(imp.COFINSST);
  // The interstate share group is written only when the share percentage is above Zero; a zero or
  // negative pICMSInterPart leaves it out entirely.
  if (imp.ICMSUFDest.pICMSInterPart > Zero) GerarICMSUFDest(imp.ICMSUFDest);
  if (VersaoMinima(400)) {
    GerarIS(imp.IS);
    GerarIBSCBS(imp.IBSCBS);
  }
  g.wGrupo("/imposto");
}

// ---------------------------------------------------------------------------
// ICMS

void TNFeW::GerarICMS(const TICMS &icms) {
  Gerador.wGrupo("ICMS", "N01");
  // Simples Nacional and MEI issuers report ICMS by CSOSN. Every other CRT reports by CST, so the
  // same TICMS is read through a different set of fields depending on the issuer.
  if (FNFe->Emit.CRT == crtSimplesNacional || FNFe->Emit.CRT == crtMEI)
    GerarICMSCSOSN(icms);
  else
    GerarICMSCST(icms);
  Gerador.wGrupo("/ICMS");
}

namespace {

// The field blocks that the ICMS variants share.  `Ocorr` is the occurrence
// the variant gives the block's fields.
struct TBlocosICMS {
  // References to the generator and the item's ICMS: a TBlocosICMS is built on the stack for one
  // group and must not outlive either of them.
  TGerador &g;
  const TICMS &icms;
  // Copied from FQuatroDecimais when the blocks are built; it decides how every Perc call formats
  // its percentage.
  bool QuatroDecimais;

  void Perc(std::string_view ID, std::string_view TAG, int ocorr, Currency valor,
            std::string_view Descricao) {
    wPercentual(g, QuatroDecimais, ID, TAG, ocorr, valor, Descricao);
  }

  // The item's own ICMS, with base and rate all mandatory. Only CST 00 uses this block; the other
  // CSTs write the same fields inline so they can slot pRedBC into its place.
  void Propria() {
    g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, EnumToStr(icms.modBC),
             "Modalidade de determinação da BC do ICMS");
    g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, icms.vBC, "Valor da BC do ICMS");
    Perc("N16", "pICMS", 1, icms.pICMS, "Alíquota do imposto");
    g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
  }
  // The identifiers default to the N17 series. CST 70 passes N23a, N23b and N23d instead. An
  // occurrence of 0 makes the three fields optional, as ICMS90 requests.
  void FCP(int ocorr, std::string_view idBC = "N17a", std::string_view idP = "N17b",
           std::string_view idV = "N17c") {
    g.wCampo(tcDe2, idBC, "vBCFCP", 1, 15, ocorr, icms.vBCFCP, "Valor da Base de Cálculo do FCP");
    Perc(idP, "pFCP", ocorr, icms.pFCP, "Percentual do Fundo de Combate à Pobreza (FCP)");
    g.wCampo(tcDe2, idV, "vFCP", 1, 15, ocorr, icms.vFCP,
             "Valor do Fundo de Combate à Pobreza (FCP)");
  }
  // Guards the FCP block: it is called only when AlgumPositivo is true for its base, percentage or
  // value, so a group with no FCP carries no empty FCP fields.
  bool AlgumFCP() const { return AlgumPositivo({icms.vBCFCP, icms.pFCP, icms.vFCP}); }
  void ST(bool pMVASTDe2 = false) {
    g.wCampo(tcStr, "N18", "modBCST", 1, 1, 1, EnumToStr(icms.modBCST),
             "Modalidade de determinação da BC do ICMS ST");
    // Only ICMS90 and ICMSPart90 pass true (through ST(true)). They write pMVAST as a plain
    // two-decimal value instead of through the percentage writer, so FQuatroDecimais has no effect
    // on it there.
    if (pMVASTDe2)
      g.wCampo(tcDe2, "N19", "pMVAST", 1, 5, 0, icms.pMVAST,
               "Percentual da margem de valor Adicionado do ICMS ST");
    else
      Perc("N19", "pMVAST", 0, icms.pMVAST, "Percentual da margem de valor Adicionado do ICMS ST");
    Perc("N20", "pRedBCST", 0, icms.pRedBCST, "Percentual da Redução de BC do ICMS ST");
    g.wCampo(tcDe2, "N21", "vBCST", 1, 15, 1, icms.vBCST, "Valor da BC do ICMS ST");
    Perc("N22", "pICMSST", 1, icms.pICMSST, "Alíquota do imposto do ICMS ST");
    g.wCampo(tcDe2, "N23", "vICMSST", 1, 15, 1, icms.vICMSST, "Valor do ICMS ST");
  }
  void FCPST(int ocorr) {
    g.wCampo(tcDe2, "N23a", "vBCFCPST", 1, 15, ocorr, icms.vBCFCPST,
             "Valor da Base de Cálculo do FCP retido por Substituição Tributária");
    Perc("N23b", "pFCPST", ocorr, icms.pFCPST,
         "Percentual do FCP retido por Substituição Tributária");
    g.wCampo(tcDe2, "N23d", "vFCPST", 1, 15, ocorr, icms.vFCPST,
             "Valor do FCP retido por Substituição Tributária");
  }
  bool AlgumFCPST() const { return AlgumPositivo({icms.vBCFCPST, icms.pFCPST, icms.vFCPST}); }
  // The default identifiers N27a and N28 serve most CSTs; CST 40, 41 and 50 pass N13a and N13b.
  // indDeduzDeson has no identifier and is optional.
  void Deson(std::string_view idValor = "N27a", std::string_view idMotivo = "N28") {
    g.wCampo(tcDe2, idValor, "vICMSDeson", 1, 15, 1, icms.vICMSDeson, "Valor do ICMS desonerado");
    g.wCampo(tcStr, idMotivo, "motDesICMS", 1, 2, 1, EnumToStr(icms.motDesICMS),
             "Motivo da desoneração do ICMS");
    g.wCampo(tcStr, "", "indDeduzDeson", 1, 1, 0, EnumToStr(icms.indDeduzDeson),
             "Indica se o valor do ICMS desonerado é deduzido do valor do item");
  }
  // Reduction of the base under a tax benefit (ICMS51 and ICMS90).
  void BeneficioRBC() {
    // The benefit code is optional, 8 to 10 characters, and is written only by ICMS51 and ICMS90
    // from 4.00, right after pRedBC.
    g.wCampo(tcStr, "", "cBenefRBC", 8, 10, 0, icms.cBenefRBC,
             "Código de Benefício Fiscal na UF aplicado ao item quando houver RBC");
  }
  // The monophase ICMS of fuels: own (ICMS02, ICMS15), withheld (ICMS15)
  // and withheld earlier (ICMS61); the quantities are optional.
  void Monofasico() {
    g.wCampo(tcDe4, "", "qBCMono", 1, 15, 0, icms.qBCMono, "Quantidade tributada");
    // The ad rem rate is mandatory here even though the quantity before it is optional.
    Perc("", "adRemICMS", 1, icms.adRemICMS, "Alíquota ad rem do imposto");
    g.wCampo(tcDe2, "", "vICMSMono", 1, 15, 1, icms.vICMSMono, "Valor do ICMS próprio");
  }
  void MonofasicoRetencao() {
    g.wCampo(tcDe4, "", "qBCMonoReten", 1, 15, 0, icms.qBCMonoReten,
             "Quantidade tributada sujeita a retenção");
    Perc("", "adRemICMSReten", 1, icms.adRemICMSReten, "Alíquota ad rem do imposto com retenção");
    g.wCampo(tcDe2, "", "vICMSMonoReten", 1, 15, 1, icms.vICMSMonoReten,
             "Valor do ICMS com retenção");
    // The reduction percentage and its motive are written together: either a positive pRedAdRem or
    // a motive other than mraNenhum brings in both, and both are then mandatory.
    if (icms.pRedAdRem > Zero || icms.motRedAdRem != mraNenhum) {
      g.wCampo(tcDe2, "", "pRedAdRem", 1, 5, 1, icms.pRedAdRem,
               "Percentual de redução do valor da alíquota ad rem do ICMS");
      g.wCampo(tcStr, "", "motRedAdRem", 1, 1, 1, EnumToStr(icms.motRedAdRem),
               "Motivo da redução do ad rem");
    }
  }
  // ICMS53: every field here is optional (occurrence 0), unlike the other monophase blocks, where
  // the rate and value are mandatory.
  void MonofasicoDiferido() {
    g.wCampo(tcDe4, "", "qBCMono", 1, 15, 0, icms.qBCMono, "Quantidade tributada");
    Perc("", "adRemICMS", 0, icms.adRemICMS, "Alíquota ad rem do imposto");
    g.wCampo(tcDe2, "", "vICMSMonoOp", 1, 15, 0, icms.vICMSMonoOp, "Valor do ICMS da operação");
    Perc("", "pDif", 0, icms.pDif, "Percentual do diferimento");
    g.wCampo(tcDe2, "", "vICMSMonoDif", 1, 15, 0, icms.vICMSMonoDif, "Valor do ICMS diferido");
    g.wCampo(tcDe2, "", "vICMSMono", 1, 15, 0, icms.vICMSMono, "Valor do ICMS próprio devido");
    g.wCampo(tcDe4, "", "qBCMonoDif", 1, 15, 0, icms.qBCMonoDif, "Quantidade tributada diferida");
    Perc("", "adRemICMSDif", 0, icms.adRemICMSDif, "Alíquota ad rem do imposto diferido");
  }
  void MonofasicoRetido() {
    g.wCampo(tcDe4, "", "qBCMonoRet", 1, 15, 0, icms.qBCMonoRet,
             "Quantidade tributada retida anteriormente");
    Perc("", "adRemICMSRet", 1, icms.adRemICMSRet, "Alíquota ad rem do imposto retido");
    g.wCampo(tcDe2, "", "vICMSMonoRet", 1, 15, 1, icms.vICMSMonoRet,
             "Valor do ICMS retido anteriormente");
  }
  // The ST relief pair: both fields are mandatory once the block is written. Callers write it only
  // when vICMSSTDeson is above Zero.
  void DesonST() {
    g.wCampo(tcDe2, "N33a", "vICMSSTDeson", 1, 15, 1, icms.vICMSSTDeson,
             "Valor do ICMS-ST desonerado");
    g.wCampo(tcStr, "N33b", "motDesICMSST", 1, 2, 1, EnumToStr(icms.motDesICMSST),
             "Motivo da desoneração do ICMS-ST");
  }
  // The deferred ICMS and FCP (ICMS51, and ICMS90 from PL_010d).
  void Diferimento() {
    // CST 51 writes this block unconditionally between pICMS and vICMS; ICMS90 writes it only when
    // AlgumDiferimento holds.
    g.wCampo(tcDe2, "N16a", "vICMSOp", 1, 15, 1, icms.vICMSOp, "Valor do ICMS da Operação");
    Perc("N16b", "pDif", 1, icms.pDif, "Percentual do diferimento");
    g.wCampo(tcDe2, "N16c", "vICMSDif", 1, 15, 1, icms.vICMSDif, "Valor do ICMS diferido");
  }
  bool AlgumDiferimento() const { return AlgumPositivo({icms.vICMSOp, icms.pDif, icms.vICMSDif}); }
  // pFCPDif and vFCPDif are mandatory, but vFCPEfet is optional; the block as a whole is gated by
  // AlgumFCPDiferido.
  void FCPDiferido() {
    Perc("N17d", "pFCPDif", 1, icms.pFCPDif, "Percentual do diferimento do FCP");
    g.wCampo(tcDe2, "N17e", "vFCPDif", 1, 15, 1, icms.vFCPDif, "Valor do FCP diferido");
    g.wCampo(tcDe2, "N17f", "vFCPEfet", 1, 15, 0, icms.vFCPEfet, "Valor do FCP realmente devido");
  }
  bool AlgumFCPDiferido() const {
    return AlgumPositivo({icms.pFCPDif, icms.vFCPDif, icms.vFCPEfet});
  }
  // pBCOp comes before UFST, and both are mandatory once either is present, because partilha
  // treats a value in either one as a partilha group.
  void Partilha() {
    Perc("N25", "pBCOp", 1, icms.pBCOp, "Percentual da BC operação própria");
    g.wCampo(tcStr, "N24", "UFST", 2, 2, 1, icms.UFST, "UF para qual é devido o ICMS ST");
  }
  // Retained ST: pST and vICMSSubstituto only in layout 4.00.
  void Retido(bool v400, int ocorrPST, int ocorrSubstituto, std::string_view idPST = "N26a") {
    g.wCampo(tcDe2, "N26", "vBCSTRet", 1, 15, 1, icms.vBCSTRet, "Valor da BC do ICMS ST retido");
    if (v400) {
      Perc(idPST, "pST", ocorrPST, icms.pST, "Alíquota suportada pelo Consumidor Final");
      g.wCampo(tcDe2, "N26b", "vICMSSubstituto", 1, 15, ocorrSubstituto, icms.vICMSSubstituto,
               "Valor do ICMS próprio do Substituto");
    }
    g.wCampo(tcDe2, "N27", "vICMSSTRet", 1, 15, 1, icms.vICMSSTRet, "Valor do ICMS ST retido");
  }
  // The default identifiers end in N27d. The ST-repass groups pass N27c for the value instead.
  void FCPSTRet(int ocorr, std::string_view idBC = "N27a", std::string_view idP = "N27b",
                std::string_view idV = "N27d") {
    g.wCampo(tcDe2, idBC, "vBCFCPSTRet", 1, 15, ocorr, icms.vBCFCPSTRet,
             "Valor da Base de Cálculo do FCP retido anteriormente por ST");
    Perc(idP, "pFCPSTRet", ocorr, icms.pFCPSTRet,
         "Percentual do FCP retido anteriormente por Substituição Tributária");
    g.wCampo(tcDe2, idV, "vFCPSTRet", 1, 15, ocorr, icms.vFCPSTRet,
             "Valor do FCP retido por Substituição Tributária");
  }
  bool AlgumFCPSTRet() const {
    return AlgumPositivo({icms.vBCFCPSTRet, icms.pFCPSTRet, icms.vFCPSTRet});
  }
  void Efetivo() {
    Perc("N34", "pRedBCEfet", 1, icms.pRedBCEfet,
         "Percentual de redução da base de cálculo efetiva");
    g.wCampo(tcDe2, "N35", "vBCEfet", 1, 15, 1, icms.vBCEfet, "Valor da base de cálculo efetiva");
    Perc("N36", "pICMSEfet", 1, icms.pICMSEfet, "Alíquota do ICMS efetiva");
    g.wCampo(tcDe2, "N37", "vICMSEfet", 1, 15, 1, icms.vICMSEfet, "Valor do ICMS efetivo");
  }
  bool AlgumEfetivo() const {
    return AlgumPositivo({icms.pRedBCEfet, icms.vBCEfet, icms.pICMSEfet, icms.vICMSEfet});
  }
  // This includes pST and vICMSSubstituto even though Retido writes them only from 4.00. For
  // example, a note before 4.00 with only pST set still gets the retained block, carrying vBCSTRet
  // and vICMSSTRet.
  bool AlgumRetido() const {
    return AlgumPositivo({icms.vBCSTRet, icms.pST, icms.vICMSSubstituto, icms.vICMSSTRet});
  }
};

}  // namespace

void TNFeW::GerarICMSCST(const TICMS &icms) {
  TGerador &g = Gerador;
  TBlocosICMS b{g, icms, FQuatroDecimais};
  const bool v400 = VersaoMinima(400);
  const bool v310 = VersaoMinima(310);
  const TpcnCSTIcms cst = icms.CST;
  // The three partilha codes share one group name, ICMSPart, and are told apart only by the CST
  // value written inside it.
  const bool ICMSPart = cst == cstPart10 || cst == cstPart20 || cst == cstPart90;
  // A plain CST 10 or 90 is also treated as partilha when UFST or pBCOp is given. Such an item
  // then gets pRedBC, pBCOp and UFST written as well.
  const bool partilha = !icms.UFST.empty() || !icms.pBCOp.IsZero() || ICMSPart;
  const bool regra938 = Regra938();

  std::string grupo;
  // CST 40, 41 and 50 share ICMS40. The ST repass of CST 60 becomes ICMSST only from 4.00 and
  // stays ICMS60 before that. Any code not listed opens a bare ICMS group with only orig and CST
  // inside.
  switch (cst) {
    case cst00:
      grupo = "ICMS00";
      break;
    case cst10:
      grupo = "ICMS10";
      break;
    case cst20:
      grupo = "ICMS20";
      break;
    case cst30:
      grupo = "ICMS30";
      break;
    case cst40:
    case cst41:
    case cst50:
      grupo = "ICMS40";
      break;
    case cst51:
      grupo = "ICMS51";
      break;
    case cst60:
      grupo = "ICMS60";
      break;
    case cst70:
      grupo = "ICMS70";
      break;
    case cst80:
      grupo = "ICMS80";
      break;
    case cst81:
      grupo = "ICMS81";
      break;
    case cst90:
      grupo = "ICMS90";
      break;
    case cstPart10:
    case cstPart20:
    case cstPart90:
      grupo = "ICMSPart";
      break;
    case cst02:
      grupo = "ICMS02";
      break;
    case cst15:
      grupo = "ICMS15";
      break;
    case cst53:
      grupo = "ICMS53";
      break;
    case cst61:
      grupo = "ICMS61";
      break;
    case cstRep41:
      grupo = "ICMSST";
      break;
    case cstRep60:
      grupo = v400 ? "ICMSST" : "ICMS60";
      break;
    default:
      grupo = "ICMS";
      break;
  }
  // The same grupo string opens and closes the group, so both tags always match. Only the
  // identifier suffix comes from the CST.
  const std::string id = "N" + SufixoIdCSTIcms(cst);
  g.wGrupo(grupo, id);
  g.wCampo(tcStr, "N11", "orig", 1, 1, 1, EnumToStr(icms.orig), "Origem da mercadoria");
  g.wCampo(tcStr, "N12", "CST", 2, 2, 1, EnumToStr(cst), "Tributação do ICMS");

  // Fills the group by CST. Each branch follows the element order that its group needs.
  switch (cst) {
    case cst00:
      b.Propria();
      // CST 00 writes only pFCP and vFCP, never vBCFCP. It is gated on those two values, so a
      // vBCFCP on its own is ignored.
      if (v400 && AlgumPositivo({icms.pFCP, icms.vFCP})) {
        wPercentual("N17b", "pFCP", 1, icms.pFCP, "Percentual do Fundo de Combate à Pobreza (FCP)");
        g.wCampo(tcDe2, "N17c", "vFCP", 1, 15, 1, icms.vFCP,
                 "Valor do Fundo de Combate à Pobreza (FCP)");
      }
      break;
    case cst10:
    // ICMSPart10 and ICMSPart20 are written with the CST 10 layout. ICMSPart20 does not go through
    // the cst20 branch.
    case cstPart10:
    case cstPart20:
      g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, EnumToStr(icms.modBC),
               "Modalidade de determinação da BC do ICMS");
      g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, icms.vBC, "Valor da BC do ICMS");
      // pRedBC is optional and comes after vBC here, and only for partilha. In cst20 and cst70 it
      // is mandatory and comes before vBC.
      if (partilha)
        g.wCampo(tcDe2, "N14", "pRedBC", 1, 5, 0, icms.pRedBC, "Percentual da Redução de BC");
      wPercentual("N16", "pICMS", 1, icms.pICMS, "Alíquota do imposto");
      g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
      if (cst == cst10 && v400 && b.AlgumFCP()) b.FCP(1);
      b.ST();
      if (cst == cst10 && v400 && b.AlgumFCPST()) b.FCPST(1);
      if (partilha) b.Partilha();
      // Relief inside the partilha groups only from 4.00. The plain CST 10 never writes
      // vICMSDeson.
      if (ICMSPart && v400 && icms.vICMSDeson > Zero) b.Deson();
      if (cst == cst10 && v400 && icms.vICMSSTDeson > Zero) b.DesonST();
      break;
    case cst20:
      g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, EnumToStr(icms.modBC),
               "Modalidade de determinação da BC do ICMS");
      wPercentual("N14", "pRedBC", 1, icms.pRedBC, "Percentual da Redução de BC");
      g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, icms.vBC, "Valor da BC do ICMS");
      wPercentual("N16", "pICMS", 1, icms.pICMS, "Alíquota do imposto");
      g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
      if (v400 && b.AlgumFCP()) b.FCP(1);
      if (v310 && icms.vICMSDeson > Zero) b.Deson();
      break;
    case cst30:
      b.ST();
      if (v400 && b.AlgumFCPST()) b.FCPST(1);
      if (v310 && icms.vICMSDeson > Zero) b.Deson();
      break;
    case cst40:
    case cst41:
    case cst50:
      // From 3.10 the exempt groups carry only the relief pair, and only when vICMSDeson is above
      // Zero. Before 3.10 they carry an optional vICMS, and motDesICMS follows only when that
      // vICMS is positive.
      if (v310) {
        if (icms.vICMSDeson > Zero) b.Deson("N13a", "N13b");
      } else {
        g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 0, icms.vICMS, "Valor do ICMS");
        if (icms.vICMS > Zero)
          g.wCampo(tcStr, "N28", "motDesICMS", 1, 1, 0, EnumToStr(icms.motDesICMS),
                   "Motivo da desoneração do ICMS");
      }
      break;
    case cst51:
      // modBC is left out when it is dbiNenhum, so CST 51 may have no modBC at all; every other
      // CST that writes modBC writes it as mandatory.
      if (icms.modBC != dbiNenhum)
        g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, EnumToStr(icms.modBC),
                 "Modalidade de determinação da BC do ICMS");
      wPercentual("N14", "pRedBC", 1, icms.pRedBC, "Percentual da Redução de BC");
      if (v400) b.BeneficioRBC();
      g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, icms.vBC, "Valor da BC do ICMS");
      wPercentual("N16", "pICMS", 1, icms.pICMS, "Alíquota do imposto");
      b.Diferimento();
      g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
      if (v400 && b.AlgumFCP()) b.FCP(1);
      if (v400 && b.AlgumFCPDiferido()) b.FCPDiferido();
      break;
    case cst60:
      // From layout 2.00, CST 60 reports the ST retained earlier. Before 2.00 it reports vBCST and
      // vICMSST in their place.
      if (VersaoMinima(200)) {
        // For example, with rule 938 in force and no retained values, the block is still written,
        // with zero values and with pST and vICMSSubstituto mandatory from 4.00.
        if (b.AlgumRetido() || regra938) b.Retido(v400, 1, regra938 ? 1 : 0);
        if (v400 && b.AlgumFCPSTRet()) b.FCPSTRet(1);
        if (v400 && b.AlgumEfetivo()) b.Efetivo();
      } else {
        g.wCampo(tcDe2, "N21", "vBCST", 1, 15, 1, icms.vBCST, "Valor da BC do ICMS ST");
        g.wCampo(tcDe2, "N23", "vICMSST", 1, 15, 1, icms.vICMSST, "Valor do ICMS ST");
      }
      break;
    case cst70:
      g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, EnumToStr(icms.modBC),
               "Modalidade de determinação da BC do ICMS");
      wPercentual("N14", "pRedBC", 1, icms.pRedBC, "Percentual da Redução de BC");
      g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, icms.vBC, "Valor da BC do ICMS");
      wPercentual("N16", "pICMS", 1, icms.pICMS, "Alíquota do imposto");
      g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
      // CST 70 writes its own FCP under the N23a, N23b and N23d identifiers, which are the same
      // ones its FCPST block uses.
      if (v400 && b.AlgumFCP()) b.FCP(1, "N23a", "N23b", "N23d");
      b.ST();
      if (v400 && b.AlgumFCPST()) b.FCPST(1);
      // Relief for CST 70 starts at layout 3.00; for CST 20, 30 and 90 it starts at 3.10.
      if (VersaoMinima(300) && icms.vICMSDeson > Zero) b.Deson();
      if (v400 && icms.vICMSSTDeson > Zero) b.DesonST();
      break;
    case cst90:
    case cstPart90: {
      // Only the plain CST 90 gets the benefit code, deferral, FCP, FCPST and ST relief.
      // ICMSPart90 gets only the own and ST blocks, the partilha fields and relief from 4.00.
      const bool completo = cst == cst90;
      // The own block is written only when vBC or vICMS has a value, so an ICMS90 carrying only ST
      // values has no modBC or vBC.
      if (AlgumPositivo({icms.vBC, icms.vICMS})) {
        g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, EnumToStr(icms.modBC),
                 "Modalidade de determinação da BC do ICMS");
        g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, icms.vBC, "Valor da BC do ICMS");
        wPercentual("N14", "pRedBC", 0, icms.pRedBC, "Percentual da Redução de BC");
        if (completo && v400) b.BeneficioRBC();
        wPercentual("N16", "pICMS", 1, icms.pICMS, "Alíquota do imposto");
        // ICMS 90 defers like ICMS 51 from PL_010d: written only when given.
        if (completo && v400 && b.AlgumDiferimento()) b.Diferimento();
        g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
        // ICMS90 makes its FCP fields optional (occurrence 0); the other CSTs pass 1.
        if (completo && v400 && b.AlgumFCP()) b.FCP(0);
        if (completo && v400 && b.AlgumFCPDiferido()) b.FCPDiferido();
      }
      if (AlgumPositivo({icms.vBCST, icms.vICMSST})) {
        b.ST(true);
        if (completo && v400 && b.AlgumFCPST()) b.FCPST(0);
      }
      // The relief goes before the partilha fields for CST 90, but after them for ICMSPart90, so
      // the two Deson calls sit on either side of Partilha.
      if (completo && v310 && icms.vICMSDeson > Zero) b.Deson();
      if (partilha) b.Partilha();
      if (!completo && v400 && icms.vICMSDeson > Zero) b.Deson();
      if (completo && v400 && icms.vICMSSTDeson > Zero) b.DesonST();
      break;
    }
    case cst02:
      b.Monofasico();
      break;
    case cst15:
      b.Monofasico();
      b.MonofasicoRetencao();
      break;
    case cst53:
      b.MonofasicoDiferido();
      break;
    case cst61:
      b.MonofasicoRetido();
      break;
    case cstRep41:
    case cstRep60:
      // In the repass groups pST and vICMSSubstituto are mandatory only under rule 938. Before
      // 4.00, Retido writes just the base and the value.
      b.Retido(v400, regra938 ? 1 : 0, regra938 ? 1 : 0);
      // FCP retained earlier is optional here and ends in N27c. It is written whenever a value is
      // given, with no version check.
      if (b.AlgumFCPSTRet()) b.FCPSTRet(0, "N27a", "N27b", "N27c");
      g.wCampo(tcDe2, "N31", "vBCSTDest", 1, 15, 1, icms.vBCSTDest,
               "Valor da BC do ICMS ST da UF destino");
      g.wCampo(tcDe2, "N32", "vICMSSTDest", 1, 15, 1, icms.vICMSSTDest,
               "Valor do ICMS ST da UF destino");
      if (b.AlgumEfetivo()) b.Efetivo();
      break;
    default:
      break;
  }
  g.wGrupo("/" + grupo);
}

void TNFeW::GerarICMSCSOSN(const TICMS &icms) {
  TGerador &g = Gerador;
  TBlocosICMS b{g, icms, FQuatroDecimais};
  const bool v400 = VersaoMinima(400);
  const TpcnCSOSNIcms csosn = icms.CSOSN;
  // Group name and identifier both come from suffix helpers over the CSOSN. The name must be kept
  // in grupo so the closing tag matches the opening one.
  const std::string grupo = "ICMSSN" + SufixoGrupoCSOSN(csosn);
  g.wGrupo(grupo, "N" + SufixoIdCSOSN(csosn));
  g.wCampo(tcStr, "N11", "orig", 1, 1, 1, EnumToStr(icms.orig), "Origem da mercadoria");
  // No CSOSN is no CSOSN: written empty (and reported), never as "0".
  g.wCampo(tcStr, "N12a", "CSOSN", 3, 3, 1, csosn == csosnVazio ? std::string() : EnumToStr(csosn),
           "Código de Situação da Operação – Simples Nacional");

  // The Simples Nacional credit pair, both fields mandatory. CSOSN 101 always writes it, and 201
  // writes it after its ST block.
  auto credito = [&] {
    wPercentual("N29", "pCredSN", 1, icms.pCredSN,
                "Alíquota aplicável de cálculo do crédito (Simples Nacional)");
    g.wCampo(tcDe2, "N30", "vCredICMSSN", 1, 15, 1, icms.vCredICMSSN,
             "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 "
             "(Simples Nacional)");
  };

  switch (csosn) {
    case csosn101:
      credito();
      break;
    case csosn201:
      b.ST();
      // CSOSN 201 makes its FCPST fields optional, while 202 and 203 make them mandatory.
      if (v400 && b.AlgumFCPST()) b.FCPST(0);
      credito();
      break;
    case csosn202:
    case csosn203:
      b.ST();
      if (v400 && b.AlgumFCPST()) b.FCPST(1);
      break;
    case csosn500: {
      const bool regra938 = Regra938();
      // CSOSN 500 follows the CST 60 pattern, but passes its own identifier for pST.
      if (b.AlgumRetido() || regra938) b.Retido(v400, 1, regra938 ? 1 : 0, "N26.1");
      if (v400 && b.AlgumFCPSTRet()) b.FCPSTRet(1);
      if (v400 && b.AlgumEfetivo()) b.Efetivo();
      break;
    }
    case csosn900:
      // As in ICMS90, the own and ST blocks of CSOSN 900 are each written only when their values
      // are given.
      if (AlgumPositivo({icms.vBC, icms.vICMS})) {
        g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, EnumToStr(icms.modBC),
                 "Modalidade de determinação da BC do ICMS");
        g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, icms.vBC, "Valor da BC do ICMS");
        wPercentual("N14", "pRedBC", 0, icms.pRedBC, "Percentual da Redução de BC");
        wPercentual("N16", "pICMS", 1, icms.pICMS, "Alíquota do imposto");
        g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, icms.vICMS, "Valor do ICMS");
      }
      if (AlgumPositivo({icms.vBCST, icms.vICMSST})) {
        b.ST();
        if (v400 && b.AlgumFCPST()) b.FCPST(1);
      }
      // The credit pair is written for CSOSN 900 only when pCredSN is above Zero; a credit value
      // with no rate is dropped.
      if (icms.pCredSN > Zero) credito();
      break;
    default:
      break;  // 102, 103, 300, 400 and the empty CSOSN: nothing more
  }
  g.wGrupo("/" + grupo);
}

void TNFeW::GerarICMSUFDest(const TICMSUFDest &d) {
  TGerador &g = Gerador;
  g.wGrupo("ICMSUFDest", "NA01");
  g.wCampo(tcDe2, "NA03", "vBCUFDest", 1, 15, 1, d.vBCUFDest,
           "Valor da BC do ICMS na UF do destinatário");
  // The FCP base at the destination is written only from layout 4.00; every other field here is
  // written in each version.
  if (VersaoMinima(400))
    g.wCampo(tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 1, d.vBCFCPUFDest,
             "Valor da BC do FCP na UF do destinatário");
  wPercentual("NA05", "pFCPUFDest", 1, d.pFCPUFDest,
              "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP) na UF de destino");
  wPercentual("NA07", "pICMSUFDest", 1, d.pICMSUFDest, "Alíquota interna da UF do destinatário");
  // The interstate rate goes out as a two-decimal value, not through wPercentual, so
  // FQuatroDecimais does not affect it.
  g.wCampo(tcDe2, "NA09", "pICMSInter", 1, 5, 1, d.pICMSInter,
           "Alíquota interestadual das UF envolvidas");
  wPercentual("NA11", "pICMSInterPart", 1, d.pICMSInterPart,
              "Percentual provisório de partilha entre os Estados");
  g.wCampo(tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, d.vFCPUFDest,
           "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP) da UF de destino");
  g.wCampo(tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, d.vICMSUFDest,
           "Valor do ICMS de partilha para a UF do destinatário");
  g.wCampo(tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, d.vICMSUFRemet,
           "Valor do ICMS de partilha para a UF do remetente");
  g.wGrupo("/ICMSUFDest");
}

// ---------------------------------------------------------------------------
// IPI and II

void TNFeW::GerarIPI(TIPI &ipi) {
  // IPI is written only for model 55; any other model returns before anything is written or
  // changed.
  if (!Modelo55()) return;
  // CST 01 to 05 and 51 to 55 take the IPINT group. Every other CST takes IPITrib.
  const bool naoTributado = Entre(ipi.CST, ipi01, ipi05) || Entre(ipi.CST, ipi51, ipi55);
  // The group is skipped only when cEnq is empty, the CST is 00 and no value is non-zero. A
  // negative value still brings the group in, so it reaches the output instead of being dropped
  // silently.
  if (ipi.cEnq.empty() && ipi.CST == ipi00 &&
      !AlgumPositivo({ipi.vBC, ipi.qUnid, ipi.vUnid, ipi.pIPI, ipi.vIPI}) &&
      !(ipi.vBC < Zero || ipi.qUnid < Zero || ipi.vUnid < Zero || ipi.pIPI < Zero ||
        ipi.vIPI < Zero))
    return;
  TGerador &g = Gerador;
  // "999": the framing code of an operation with no special framing.
  if (ipi.cEnq.empty()) ipi.cEnq = "999";
  g.wGrupo("IPI", "O01");
  // clEnq belongs only to layouts before 4.00.
  if (!VersaoMinima(400))
    g.wCampo(tcStr, "O02", "clEnq", 1, 5, 0, ipi.clEnq,
             "Classe de enquadramento do IPI para Cigarros e Bebidas");
  g.wCampo(tcStr, "O03", "CNPJProd", 14, 14, 0, ipi.CNPJProd, "CNPJ do produtor da mercadoria");
  g.wCampo(tcStr, "O04", "cSelo", 1, 60, 0, ipi.cSelo, "Código do selo de controle IPI");
  g.wCampo(tcInt, "O05", "qSelo", 1, 12, 0, ipi.qSelo, "Quantidade de selo de controle");
  g.wCampo(tcStr, "O06", "cEnq", 3, 3, 1, ipi.cEnq, "Código de Enquadramento Legal do IPI");
  if (naoTributado) {
    g.wGrupo("IPINT", "O08");
    g.wCampo(tcStr, "O09", "CST", 2, 2, 1, EnumToStr(ipi.CST),
             "Código da situação tributária do IPI");
    g.wGrupo("/IPINT");
  } else {
    // For example, vBC 100 and pIPI 10 with zero quantities give porValor only, so vBC and pIPI
    // are written. If quantities are also given, the alert fires and the quantity fields win.
    const bool porValor = (ipi.vBC + ipi.pIPI) > Zero;
    const bool porUnidade = (ipi.qUnid + ipi.vUnid) > Zero;
    if (porValor && porUnidade)
      g.wAlerta("O07", "IPITrib", "IPI Tributável",
                "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e "
                "<vUnid>");
    g.wGrupo("IPITrib", "O07");
    g.wCampo(tcStr, "O09", "CST", 2, 2, 1, EnumToStr(ipi.CST),
             "Código da situação tributária do IPI");
    // The choice rests on porUnidade alone: when neither side has values, vBC and pIPI are written
    // as zeros.
    if (!porUnidade) {
      g.wCampo(tcDe2, "O10", "vBC", 1, 15, 1, ipi.vBC, "Valor da BC do IPI");
      wPercentual("O13", "pIPI", 1, ipi.pIPI, "Alíquota do IPI");
    } else {
      g.wCampo(tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
               "Quantidade total na unidade padrão para tributação");
      g.wCampo(tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável");
    }
    g.wCampo(tcDe2, "O14", "vIPI", 1, 15, 1, ipi.vIPI, "Valor do IPI");
    g.wGrupo("/IPITrib");
  }
  g.wGrupo("/IPI");
}

void TNFeW::GerarII(const TII &ii, const std::string &CFOP) {
  // The import group is written when any value is positive, or when the trimmed CFOP starts with
  // 3, even with all values zero. For CFOP 3102 the group is always written. An empty CFOP gives
  // an empty prefix, so only the values decide.
  if (!AlgumPositivo({ii.vBc, ii.vDespAdu, ii.vII, ii.vIOF}) && str::Trim(CFOP).substr(0, 1) != "3")
    return;
  TGerador &g = Gerador;
  g.wGrupo("II", "P01");
  g.wCampo(tcDe2, "P02", "vBC", 1, 15, 1, ii.vBc, "Valor BC do Imposto de Importação");
  g.wCampo(tcDe2, "P03", "vDespAdu", 1, 15, 1, ii.vDespAdu, "Valor despesas aduaneiras");
  g.wCampo(tcDe2, "P04", "vII", 1, 15, 1, ii.vII, "Valor Imposto de Importação");
  g.wCampo(tcDe2, "P04", "vIOF", 1, 15, 1, ii.vIOF, "Valor Imposto sobre Operações Financeiras");
  g.wGrupo("/II");
}

// ---------------------------------------------------------------------------
// PIS and COFINS

namespace {

// The fixed texts of a PIS or COFINS group: tags, identifiers and the
// descriptions alerts quote.  Built once, so that writing an item builds no
// text.
struct TLayoutContribuicao {
  // The fields are filled by position from the constexpr tables below, so reordering or adding a
  // member here shifts every text in both tables.
  std::string_view Grupo, FechaGrupo;  // "PIS" / "/PIS"
  std::string_view Aliq, FechaAliq, Qtde, FechaQtde, NT, FechaNT, Outr, FechaOutr;
  std::string_view IdGrupo, IdAliq, IdQtde, IdNT, IdOutr;
  std::string_view IdCST, IdvBC, IdpAliq, IdqBC, IdvAliq, IdValor;
  std::string_view TagP, TagV;  // pPIS / vPIS
  std::string_view DescCST, DescBC, DescP, DescV, DescAliq, DescOutr, AlertaOutr;
};

// The quantity description is the same for PIS, COFINS and their ST groups, so it is kept outside
// the layouts.
constexpr std::string_view DescQuantidade = "Quantidade Vendida";

constexpr TLayoutContribuicao LayoutPIS{
    "PIS",
    "/PIS",
    "PISAliq",
    "/PISAliq",
    "PISQtde",
    "/PISQtde",
    "PISNT",
    "/PISNT",
    "PISOutr",
    "/PISOutr",
    "Q01",
    "Q02",
    "Q03",
    "Q04",
    "Q05",
    "Q06",
    "Q07",
    "Q08",
    "Q10",
    "Q11",
    "Q09",
    "pPIS",
    "vPIS",
    "Código de Situação Tributária do PIS",
    "Valor da Base de Cálculo do PIS",
    "Alíquota do PIS (em percentual)",
    "Valor do PIS",
    "Alíquota do PIS (em reais)",
    "Grupo PIS outras operações",
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
    "<vAliqProd>"};

constexpr TLayoutContribuicao LayoutCOFINS{
    "COFINS",
    "/COFINS",
    "COFINSAliq",
    "/COFINSAliq",
    "COFINSQtde",
    "/COFINSQtde",
    "COFINSNT",
    "/COFINSNT",
    "COFINSOutr",
    "/COFINSOutr",
    "S01",
    "S02",
    "S03",
    "S04",
    "S05",
    "S06",
    "S07",
    "S08",
    "S09",
    "S10",
    "S11",
    "pCOFINS",
    "vCOFINS",
    "Código de Situação Tributária do COFINS",
    "Valor da Base de Cálculo do COFINS",
    "Alíquota do COFINS (em percentual)",
    "Valor do COFINS",
    "Alíquota do COFINS (em reais)",
    "Grupo PIS outras operações",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
    "<vAliqProd>"};

// The values of one PIS or COFINS group.
struct TValoresContribuicao {
  // The CST as the text that FaixaDoCST examines and the CST field writes. The ST groups pass it
  // empty and never read it.
  std::string_view CST;
  Currency vBC, p, v, qBCProd, vAliqProd;
};

enum class TFaixaCST { Aliq, Qtde, NT, Outr };

// PIS and COFINS share their CST codes and what each range means.
TFaixaCST FaixaDoCST(std::string_view cst) {
  // Maps a code to its group: 01 and 02 to Aliq, 03 to Qtde, 04 to 09 to NT. Anything else,
  // including 49, 99 and an empty code, falls to Outr. For example, "07" gives NT and "50" gives
  // Outr.
  if (cst == "01" || cst == "02") return TFaixaCST::Aliq;
  if (cst == "03") return TFaixaCST::Qtde;
  if (cst.size() == 2 && cst[0] == '0' && cst[1] >= '4' && cst[1] <= '9') return TFaixaCST::NT;
  return TFaixaCST::Outr;
}

// Writes PIS or COFINS by the range of its CST; an NFC-e item without values
// leaves the group out unless its CST is one that must be declared (04 to 09,
// 49, 99).
void GerarContribuicao(TGerador &g, bool quatroDecimais, const TLayoutContribuicao &l,
                       const TValoresContribuicao &c, bool modelo55) {
  const TFaixaCST faixa = FaixaDoCST(c.CST);
  // Codes that must appear even with no values: the whole NT range plus 49 and 99.
  const bool declarada = faixa == TFaixaCST::NT || c.CST == "49" || c.CST == "99";
  const bool semValores =
      c.vBC.IsZero() && c.p.IsZero() && c.v.IsZero() && c.qBCProd.IsZero() && c.vAliqProd.IsZero();
  // For model 55 the group is always written. For other models, an item with CST 01 and every
  // value zero is left out, while CST 06 is written with no values.
  if (!modelo55 && !declarada && semValores) return;
  g.wGrupo(l.Grupo, l.IdGrupo);
  switch (faixa) {
    case TFaixaCST::Aliq:
      g.wGrupo(l.Aliq, l.IdAliq);
      g.wCampo(tcStr, l.IdCST, "CST", 2, 2, 1, c.CST, l.DescCST);
      g.wCampo(tcDe2, l.IdvBC, "vBC", 1, 15, 1, c.vBC, l.DescBC);
      wPercentual(g, quatroDecimais, l.IdpAliq, l.TagP, 1, c.p, l.DescP);
      g.wCampo(tcDe2, l.IdValor, l.TagV, 1, 15, 1, c.v, l.DescV);
      g.wGrupo(l.FechaAliq);
      break;
    case TFaixaCST::Qtde:
      g.wGrupo(l.Qtde, l.IdQtde);
      g.wCampo(tcStr, l.IdCST, "CST", 2, 2, 1, c.CST, l.DescCST);
      g.wCampo(tcDe4, l.IdqBC, "qBCProd", 1, 16, 1, c.qBCProd, DescQuantidade);
      g.wCampo(tcDe4, l.IdvAliq, "vAliqProd", 1, 15, 1, c.vAliqProd, l.DescAliq);
      g.wCampo(tcDe2, l.IdValor, l.TagV, 1, 15, 1, c.v, l.DescV);
      g.wGrupo(l.FechaQtde);
      break;
    case TFaixaCST::NT:
      g.wGrupo(l.NT, l.IdNT);
      g.wCampo(tcStr, l.IdCST, "CST", 2, 2, 1, c.CST, l.DescCST);
      g.wGrupo(l.FechaNT);
      break;
    case TFaixaCST::Outr: {
      // Value fields are written unless a quantity is given. When both are given, the alert is
      // raised and the quantity fields win.
      const bool porValor = (c.vBC + c.p) > Zero;
      const bool porQtde = (c.qBCProd + c.vAliqProd) > Zero;
      if (porValor && porQtde) g.wAlerta(l.IdOutr, l.Outr, l.DescOutr, l.AlertaOutr);
      g.wGrupo(l.Outr, l.IdOutr);
      g.wCampo(tcStr, l.IdCST, "CST", 2, 2, 1, c.CST, l.DescCST);
      if (!porQtde) {
        g.wCampo(tcDe2, l.IdvBC, "vBC", 1, 15, 1, c.vBC, l.DescBC);
        wPercentual(g, quatroDecimais, l.IdpAliq, l.TagP, 1, c.p, l.DescP);
      } else {
        g.wCampo(tcDe4, l.IdqBC, "qBCProd", 1, 16, 1, c.qBCProd, DescQuantidade);
        g.wCampo(tcDe4, l.IdvAliq, "vAliqProd", 1, 15, 1, c.vAliqProd, l.DescAliq);
      }
      g.wCampo(tcDe2, l.IdValor, l.TagV, 1, 15, 1, c.v, l.DescV);
      g.wGrupo(l.FechaOutr);
      break;
    }
  }
  g.wGrupo(l.FechaGrupo);
}

}  // namespace

void TNFeW::GerarPIS(const TPIS &pis) {
  // The CST enum is turned into its two-character text through the type's text table, so
  // FaixaDoCST compares text rather than enum values.
  GerarContribuicao(Gerador, FQuatroDecimais, LayoutPIS,
                    {EnumParaTextoView(pis.CST, TEnumInfo<TpcnCstPis>::TabelaTexto()), pis.vBC,
                     pis.pPIS, pis.vPIS, pis.qBCProd, pis.vAliqProd},
                    Modelo55());
}

void TNFeW::GerarCOFINS(const TCOFINS &cofins) {
  GerarContribuicao(Gerador, FQuatroDecimais, LayoutCOFINS,
                    {EnumParaTextoView(cofins.CST, TEnumInfo<TpcnCstCofins>::TabelaTexto()),
                     cofins.vBC, cofins.pCOFINS, cofins.vCOFINS, cofins.qBCProd, cofins.vAliqProd},
                    Modelo55());
}

namespace {

// The fixed texts of a PISST or COFINSST group.
struct TLayoutContribuicaoST {
  // These fields are filled by position as well, so the two tables below must follow the
  // declaration order exactly.
  std::string_view Grupo, FechaGrupo;  // "PISST" / "/PISST"
  std::string_view IdGrupo, IdvBC, IdpAliq, IdqBC, IdvAliq, IdValor, IdIndSoma;
  std::string_view TagP, TagV, TagIndSoma;
  std::string_view DescGrupo, AlertaConjunto, DescBC, DescP, DescV, DescAliq, DescIndSoma;
};

constexpr TLayoutContribuicaoST LayoutPISST{
    "PISST",
    "/PISST",
    "R01",
    "R02",
    "R03",
    "R04",
    "R05",
    "R06",
    "R07",
    "pPIS",
    "vPIS",
    "indSomaPISST",
    "Grupo PIS Substituição Tributária",
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
    "<vAliqProd>",
    "Valor da Base de Cálculo do PIS",
    "Alíquota do PIS (em percentual)",
    "Valor do PIS",
    "Alíquota do PIS (em reais)",
    "Indica se o valor do PISST compõe o valor total da NF-e"};

constexpr TLayoutContribuicaoST LayoutCOFINSST{
    "COFINSST",
    "/COFINSST",
    "T01",
    "T02",
    "T03",
    "T04",
    "T05",
    "T06",
    "T07",
    "pCOFINS",
    "vCOFINS",
    "indSomaCOFINSST",
    "Grupo de COFINS Substituição Tributária",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> "
    "e <vAliqProd>",
    "Valor da Base de Cálculo do COFINS",
    "Alíquota do COFINS (em percentual)",
    "Valor do COFINS",
    "Alíquota do COFINS (em reais)",
    "Indica se o valor do COFINS ST compõe o valor total da NF-e"};

// Writes PISST or COFINSST: one group by value, one by quantity, both when
// both are given (after an alert).  `indSoma` empty: the field is left out.
void GerarContribuicaoST(TGerador &g, bool quatroDecimais, const TLayoutContribuicaoST &l,
                         const TValoresContribuicao &c, std::string_view indSoma) {
  // With no positive value the ST group is left out entirely. There is no CST, so the values alone
  // decide.
  if (!AlgumPositivo({c.vBC, c.p, c.qBCProd, c.vAliqProd, c.v})) return;
  const bool porValor = (c.p + c.vBC) > Zero;
  const bool porQtde = (c.vAliqProd + c.qBCProd) > Zero;
  // Unlike the other groups, when both forms are given the alert is raised and both groups are
  // written, one after the other with the same tag. Each repeats the value and indSoma.
  if (porValor && porQtde) g.wAlerta(l.IdGrupo, l.Grupo, l.DescGrupo, l.AlertaConjunto);
  // Closes either form of the group. The value field and indSoma must come after the form's own
  // fields, so this runs last in each branch.
  auto fechar = [&] {
    g.wCampo(tcDe2, l.IdValor, l.TagV, 1, 15, 1, c.v, l.DescV);
    if (!indSoma.empty())
      g.wCampo(tcStr, l.IdIndSoma, l.TagIndSoma, 1, 1, 1, indSoma, l.DescIndSoma);
    g.wGrupo(l.FechaGrupo);
  };
  if (porValor) {
    g.wGrupo(l.Grupo, l.IdGrupo);
    g.wCampo(tcDe2, l.IdvBC, "vBC", 1, 15, 1, c.vBC, l.DescBC);
    wPercentual(g, quatroDecimais, l.IdpAliq, l.TagP, 1, c.p, l.DescP);
    fechar();
  }
  if (porQtde) {
    g.wGrupo(l.Grupo, l.IdGrupo);
    g.wCampo(tcDe4, l.IdqBC, "qBCProd", 1, 16, 1, c.qBCProd, DescQuantidade);
    g.wCampo(tcDe4, l.IdvAliq, "vAliqProd", 1, 15, 1, c.vAliqProd, l.DescAliq);
    fechar();
  }
}

}  // namespace

void TNFeW::GerarPISST(const TPISST &st) {
  // indSoma exists only from 4.00. Before that, or when it is ispNenhum, the empty string makes
  // GerarContribuicaoST leave the field out.
  const std::string indSoma =
      VersaoMinima(400) && st.indSomaPISST != ispNenhum ? EnumToStr(st.indSomaPISST) : "";
  // The ST groups carry no CST, so the first value is left empty.
  GerarContribuicaoST(Gerador, FQuatroDecimais, LayoutPISST,
                      {{}, st.vBc, st.pPis, st.vPIS, st.qBCProd, st.vAliqProd}, indSoma);
}

void TNFeW::GerarCOFINSST(const TCOFINSST &st) {
  const std::string indSoma =
      VersaoMinima(400) && st.indSomaCOFINSST != iscNenhum ? EnumToStr(st.indSomaCOFINSST) : "";
  GerarContribuicaoST(Gerador, FQuatroDecimais, LayoutCOFINSST,
                      {{}, st.vBC, st.pCOFINS, st.vCOFINS, st.qBCProd, st.vAliqProd}, indSoma);
}

// ---------------------------------------------------------------------------
// ISSQN

void TNFeW::GerarISSQN(const TISSQN &iss) {
  // The group is left out when no value is positive, cMunFG is below 1 and there is no service
  // list item. Any one of these brings the whole group in.
  if (!AlgumPositivo({iss.vBC, iss.vAliq, iss.vISSQN}) && iss.cMunFG < 1 && iss.cListServ.empty())
    return;
  TGerador &g = Gerador;
  const bool v310 = VersaoMinima(310);
  g.wGrupo("ISSQN", "U01");
  g.wCampo(tcDe2, "U02", "vBC", 1, 15, 1, iss.vBC, "Valor da BC do ISSQN");
  wPercentual("U03", "vAliq", 1, iss.vAliq, "Alíquota do ISSQN");
  g.wCampo(tcDe2, "U04", "vISSQN", 1, 15, 1, iss.vISSQN, "Valor do ISSQN");
  g.wCampo(tcInt, "U05", "cMunFG", 7, 7, 1, iss.cMunFG,
           "Código do Município de Ocorrência do Fato Gerador");
  // The invalid code has already been written; the alert only reports it, so the field stays in
  // the output.
  if (!MunicipioValido(iss.cMunFG))
    g.wAlerta("U05", "cMunFG", "Código do Município de Ocorrência do Fato Gerador",
              ERR_MSG_INVALIDO);
  // The service list item is exactly 5 characters from 3.10, and 3 to 4 before that.
  g.wCampo(tcStr, "U06", "cListServ", v310 ? 5 : 3, v310 ? 5 : 4, 1, iss.cListServ,
           "Item da Lista de Serviços");
  // cSitTrib is written only from 2.00 up to but not including 3.00, although GerarImposto still
  // uses it in every version to pick the service path.
  if (VersaoMinima(200) && !VersaoMinima(300))
    g.wCampo(tcStr, "U07", "cSitTrib", 1, 1, 1, EnumToStr(iss.cSitTrib),
             "Código da Tributação do ISSQN");
  // From 3.10 the deductions, retention, exigibility and incentive fields are added. Only indISS
  // and indIncentivo are mandatory among them.
  if (v310) {
    g.wCampo(tcDe2, "U07", "vDeducao", 1, 15, 0, iss.vDeducao,
             "Valor dedução para redução da Base de Cálculo");
    g.wCampo(tcDe2, "U08", "vOutro", 1, 15, 0, iss.vOutro, "Valor outras retenções");
    g.wCampo(tcDe2, "U09", "vDescIncond", 1, 15, 0, iss.vDescIncond,
             "Valor desconto incondicionado");
    g.wCampo(tcDe2, "U10", "vDescCond", 1, 15, 0, iss.vDescCond, "Valor desconto condicionado");
    g.wCampo(tcDe2, "U12", "vISSRet", 1, 15, 0, iss.vISSRet, "Valor retenção ISS");
    g.wCampo(tcStr, "U13", "indISS", 1, 1, 1, EnumToStr(iss.indISS),
             "Indicador da exigibilidade do ISS");
    g.wCampo(tcStr, "U14", "cServico", 1, 20, 0, iss.cServico,
             "Código do serviço prestado dentro do município");
    g.wCampo(tcInt, "U15", "cMun", 1, 7, 0, iss.cMun,
             "Código do Município de incidência do imposto");
    g.wCampo(tcInt, "U16", "cPais", 1, 4, 0, iss.cPais,
             "Código do País onde o serviço foi prestado");
    g.wCampo(tcStr, "U17", "nProcesso", 1, 30, 0, iss.nProcesso,
             "Número do processo judicial ou administrativo de suspensão da exigibilidade");
    g.wCampo(tcStr, "U18", "indIncentivo", 1, 1, 1, EnumToStr(iss.indIncentivo),
             "Indicador de incentivo Fiscal");
  }
  g.wGrupo("/ISSQN");
}
