// TNFeW: the fields and groups of the consumption-tax reform (IBS, CBS, IS;
// layout PL_010), each written where the layout puts it by the group that
// holds it (ide, emit, prod, imposto, det, total, infNFe), and the groups of
// the same layout that earlier packages already had and the writer lacked.
//
// Formats: values with two decimals (13v2) are tcDe2, rates and ad rem rates
// (3v2-4) and quantities (11v0-4) are written with four decimals, which every
// package of PL_010 accepts.

#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/Localidades.h"
#include "nfe/xml/NFeW.h"
#include "nfe/xml/NFeWComum.h"

using namespace nfew;

namespace {

// An optional group of values is written when marked or when it holds a value.
bool Presente(const TGrupoOpcional &grupo, std::initializer_list<Currency> valores) {
  // A group marked Informado is written even when every value in it is zero, so the caller can
  // force an all-zero group into the output.
  if (grupo.Informado) return true;
  // Any single nonzero value is enough. For example, pDif 0 and vDif 12.50 makes a TgDif present,
  // and then the whole group is written, zero rate included.
  for (const Currency &v : valores)
    if (!v.IsZero()) return true;
  return false;
}
// Each overload below lists the values that decide presence for one group type. Fields left out of
// a list cannot make their group present on their own.
bool Presente(const TgDif &d) {
  return Presente(d, {d.pDif, d.vDif});
}
bool Presente(const TgDevTrib &d) {
  return Presente(d, {d.pDevTrib, d.vDevTrib});
}
bool Presente(const TgRed &r) {
  return Presente(r, {r.pRedAliq, r.pAliqEfet});
}
bool Presente(const TgTribCompraGov &t) {
  return Presente(
      t, {t.pAliqIBSUF, t.vTribIBSUF, t.pAliqIBSMun, t.vTribIBSMun, t.pAliqCBS, t.vTribCBS});
}
bool Presente(const TgMonoPadrao &m) {
  return Presente(m, {m.qBCMono, m.adRemIBS, m.adRemCBS, m.vIBSMono, m.vCBSMono});
}
bool Presente(const TgMonoReten &m) {
  return Presente(
      m, {m.qBCMonoReten, m.adRemIBSReten, m.vIBSMonoReten, m.adRemCBSReten, m.vCBSMonoReten});
}
bool Presente(const TgMonoRet &m) {
  return Presente(m, {m.qBCMonoRet, m.adRemIBSRet, m.vIBSMonoRet, m.adRemCBSRet, m.vCBSMonoRet});
}
bool Presente(const TgMonoDif &m) {
  return Presente(m, {m.pDifIBS, m.vIBSMonoDif, m.pDifCBS, m.vCBSMonoDif});
}
bool Presente(const TgTransfCred &t) {
  return Presente(t, {t.vIBS, t.vCBS});
}
bool Presente(const TgEstornoCred &e) {
  return Presente(e, {e.vIBSEstCred, e.vCBSEstCred});
}
bool Presente(const TgCredPres &p) {
  return Presente(p, {p.pCredPres, p.vCredPres, p.vCredPresCondSus});
}
// gIBSCBS counts as present if any of these holds: its own values, any Dif/DevTrib/Red subgroup of
// the three spheres, the CBS zero-rate group, a non-empty CSTReg, or the government-purchase
// group. Each of these is a case that GerarGIBSCBS writes.
bool Presente(const TgIBSCBS &t) {
  // The same three-subgroup test applies to the UF, município and CBS spheres, so it is factored
  // into one lambda.
  const auto esfera = [](const TgDif &dif, const TgDevTrib &dev, const TgRed &red) {
    return Presente(dif) || Presente(dev) || Presente(red);
  };
  return Presente(t, {t.vBC, t.gIBSUF.pIBSUF, t.gIBSUF.vIBSUF, t.gIBSMun.pIBSMun, t.gIBSMun.vIBSMun,
                      t.vIBS, t.gCBS.pCBS, t.gCBS.vCBS}) ||
         esfera(t.gIBSUF.gDif, t.gIBSUF.gDevTrib, t.gIBSUF.gRed) ||
         esfera(t.gIBSMun.gDif, t.gIBSMun.gDevTrib, t.gIBSMun.gRed) ||
         esfera(t.gCBS.gDif, t.gCBS.gDevTrib, t.gCBS.gRed) || t.gCBS.gALCZFMCBS.Informado ||
         t.gCBS.gALCZFMCBS.tpALCZFMCBS != tazNenhum || !t.gTribRegular.CSTReg.empty() ||
         Presente(t.gTribCompraGov);
}
// The four monophase subgroups are tested through their own overloads, so one filled subgroup is
// enough to make gIBSCBSMono present.
bool Presente(const TgIBSCBSMono &m) {
  return Presente(m, {m.vTotIBSMonoItem, m.vTotCBSMonoItem}) || Presente(m.gMonoPadrao) ||
         Presente(m.gMonoReten) || Presente(m.gMonoRet) || Presente(m.gMonoDif);
}

// Writers of the reform's fields, over one generator.
struct TCamposRTC {
  // The member holds a reference, not a copy. Every writer here outputs through the caller's
  // generator, and a TCamposRTC must not outlive it.
  TGerador &g;

  // 13v2.
  void Valor(std::string_view ID, std::string_view TAG, Currency v, std::string_view Descricao,
             int ocorrencias = 1) {
    // The value is a two-decimal field of length 1 to 15. ocorrencias defaults to 1, and callers
    // pass 0 where the layout treats the field differently.
    g.wCampo(tcDe2, ID, TAG, 1, 15, ocorrencias, v, Descricao);
  }
  // 3v2-4.
  void Aliquota(std::string_view ID, std::string_view TAG, Currency v, std::string_view Descricao,
                int ocorrencias = 1) {
    // Rates are four-decimal fields of length at most 7, which fits the 3v2-4 shape.
    g.wCampo(tcDe4, ID, TAG, 1, 7, ocorrencias, v, Descricao);
  }
  // 11v0-4.
  void Quantidade(std::string_view ID, std::string_view TAG, Currency v,
                  std::string_view Descricao) {
    // Quantities are also four-decimal but up to 15 long. This is the only writer here with no
    // ocorrencias parameter, so it always passes 1.
    g.wCampo(tcDe4, ID, TAG, 1, 15, 1, v, Descricao);
  }
  // CST (3 digits) and cClassTrib (6 digits).
  void Codigo(std::string_view ID, std::string_view TAG, const std::string &v, int tamanho,
              std::string_view Descricao) {
    // Minimum and maximum are both tamanho, so the code must have exactly that length. Callers
    // pass 3 for CST, 6 for cClassTrib and 2 for cCredPres.
    g.wCampo(tcStr, ID, TAG, tamanho, tamanho, 1, v, Descricao);
  }
  // An access key (the reform's keys may carry an alphanumeric CNPJ).
  void Chave(std::string_view ID, std::string_view TAG, const std::string &v,
             std::string_view Descricao) {
    // The key is written before it is checked, so a key that fails ChaveDeAcessoValida still
    // appears in the output, with an alert added beside it.
    g.wCampo(tcStr, ID, TAG, 44, 44, 1, v, Descricao);
    if (!ChaveDeAcessoValida(v)) g.wAlerta(ID, TAG, Descricao, ERR_MSG_INVALIDO);
  }
  // AAAA-MM.
  void Competencia(std::string_view ID, const std::string &v) {
    // The tag is fixed and the length is exactly 7, the four-digit year, a hyphen and a two-digit
    // month of the AAAA-MM format.
    g.wCampo(tcStr, ID, "competApur", 7, 7, 1, v, "Ano e mês referência do período de apuração");
  }
};

// The identifiers of the groups every sphere (UF, município, CBS) repeats.
struct TIdsEsfera {
  // The order of these fields is the order the three constants below use in their initializers.
  // Reordering the fields would silently swap the IDs written for each sphere.
  std::string_view gDif, pDif, vDif, gDevTrib, vDevTrib, gRed, pRedAliq, pAliqEfet;
};
// Each constant gives one sphere's IDs in the struct's field order. Only the IDs differ between
// spheres, because the tags and descriptions are shared.
constexpr TIdsEsfera IdsUF{"UB21", "UB22", "UB23", "UB24", "UB25", "UB26", "UB27", "UB28"};
constexpr TIdsEsfera IdsMun{"UB40", "UB41", "UB42", "UB43", "UB44", "UB45", "UB46", "UB47"};
constexpr TIdsEsfera IdsCBS{"UB59", "UB60", "UB61", "UB62", "UB63", "UB64", "UB65", "UB66"};

// Writes the deferral, devolution and reduction subgroups in this fixed order. Each subgroup is
// written only when its own Presente overload says so, so a sphere with none of them adds nothing
// here.
void GerarDifDevRed(TCamposRTC &c, const TIdsEsfera &ids, const TgDif &dif, const TgDevTrib &dev,
                    const TgRed &red) {
  TGerador &g = c.g;
  if (Presente(dif)) {
    g.wGrupo("gDif", ids.gDif);
    c.Aliquota(ids.pDif, "pDif", dif.pDif, "Percentual do diferimento");
    c.Valor(ids.vDif, "vDif", dif.vDif, "Valor do Diferimento");
    g.wGrupo("/gDif");
  }
  if (Presente(dev)) {
    g.wGrupo("gDevTrib", ids.gDevTrib);
    // pDevTrib is written with an empty ID and ocorrencias 0, unlike the other fields of the three
    // subgroups, which take IDs from the sphere table.
    c.Aliquota("", "pDevTrib", dev.pDevTrib, "Percentual de devolução do tributo", 0);
    c.Valor(ids.vDevTrib, "vDevTrib", dev.vDevTrib, "Valor do tributo devolvido");
    g.wGrupo("/gDevTrib");
  }
  if (Presente(red)) {
    g.wGrupo("gRed", ids.gRed);
    c.Aliquota(ids.pRedAliq, "pRedAliq", red.pRedAliq,
               "Percentual da redução de alíquota do cClassTrib");
    c.Aliquota(ids.pAliqEfet, "pAliqEfet", red.pAliqEfet, "Alíquota Efetiva");
    g.wGrupo("/gRed");
  }
}

// Called only when Presente(gIBSCBS) holds. The UF, município and CBS groups, vBC and vIBS are
// always written, zeros included. The zero-rate, regular-taxation and government-purchase groups
// each depend on their own test.
void GerarGIBSCBS(TCamposRTC &c, const TgIBSCBS &t) {
  TGerador &g = c.g;
  g.wGrupo("gIBSCBS", "UB15");
  c.Valor("UB16", "vBC", t.vBC, "Base de cálculo do IBS e CBS");

  const TgIBSUF &uf = t.gIBSUF;
  g.wGrupo("gIBSUF", "UB17");
  c.Aliquota("UB18", "pIBSUF", uf.pIBSUF, "Alíquota do IBS de competência das UF");
  // Each sphere's optional subgroups sit between its rate and its value, so this call must stay
  // between the pIBSUF and vIBSUF writes.
  GerarDifDevRed(c, IdsUF, uf.gDif, uf.gDevTrib, uf.gRed);
  c.Valor("UB35", "vIBSUF", uf.vIBSUF, "Valor do IBS de competência da UF");
  g.wGrupo("/gIBSUF");

  const TgIBSMun &mun = t.gIBSMun;
  g.wGrupo("gIBSMun", "UB36");
  c.Aliquota("UB37", "pIBSMun", mun.pIBSMun, "Alíquota do IBS de competência do Município");
  GerarDifDevRed(c, IdsMun, mun.gDif, mun.gDevTrib, mun.gRed);
  c.Valor("UB54", "vIBSMun", mun.vIBSMun, "Valor do IBS de competência do Município");
  g.wGrupo("/gIBSMun");

  c.Valor("UB54a", "vIBS", t.vIBS, "Valor do IBS");

  const TgCBS &cbs = t.gCBS;
  g.wGrupo("gCBS", "UB55");
  c.Aliquota("UB56", "pCBS", cbs.pCBS, "Alíquota da CBS");
  GerarDifDevRed(c, IdsCBS, cbs.gDif, cbs.gDevTrib, cbs.gRed);
  const TgALCZFMCBS &zfm = cbs.gALCZFMCBS;
  // This condition matches the one inside Presente(TgIBSCBS). A nonzero tpALCZFMCBS alone is
  // enough to write the group.
  if (zfm.Informado || zfm.tpALCZFMCBS != tazNenhum) {
    g.wGrupo("gALCZFMCBS");
    // The enum is written as a one-character string through EnumToStr, and it is written whenever
    // this group is written.
    g.wCampo(tcStr, "", "tpALCZFMCBS", 1, 1, 1, EnumToStr(zfm.tpALCZFMCBS),
             "Tipo de aplicação da alíquota zero da CBS");
    // nProcSuframa may be 8 to 12 characters and is passed with ocorrencias 0, unlike the other
    // fields of this group.
    g.wCampo(tcStr, "", "nProcSuframa", 8, 12, 0, zfm.nProcSuframa,
             "Número do processo na Suframa");
    c.Aliquota("", "pAliqEfetRegCBS", zfm.pAliqEfetRegCBS, "Alíquota efetiva regular da CBS");
    c.Valor("", "vTribRegCBS", zfm.vTribRegCBS, "Valor do tributo regular da CBS");
    g.wGrupo("/gALCZFMCBS");
  }
  c.Valor("UB67", "vCBS", cbs.vCBS, "Valor da CBS");
  g.wGrupo("/gCBS");

  const TgTribRegular &reg = t.gTribRegular;
  // Regular taxation is keyed on CSTReg alone. If CSTReg is empty, its rates and values are never
  // written, even when they are nonzero.
  if (!reg.CSTReg.empty()) {
    g.wGrupo("gTribRegular", "UB68");
    c.Codigo("UB69", "CSTReg", reg.CSTReg, 3, "Código de Situação Tributária do IBS e CBS");
    c.Codigo("UB70", "cClassTribReg", reg.cClassTribReg, 6,
             "Código de Classificação Tributária do IBS e CBS");
    c.Aliquota("UB71", "pAliqEfetRegIBSUF", reg.pAliqEfetRegIBSUF,
               "Valor da alíquota do IBS da UF");
    c.Valor("UB72", "vTribRegIBSUF", reg.vTribRegIBSUF, "Valor do Tributo do IBS da UF");
    c.Aliquota("UB72a", "pAliqEfetRegIBSMun", reg.pAliqEfetRegIBSMun,
               "Valor da alíquota do IBS do Município");
    c.Valor("UB72b", "vTribRegIBSMun", reg.vTribRegIBSMun, "Valor do Tributo do IBS do Município");
    c.Aliquota("UB72c", "pAliqEfetRegCBS", reg.pAliqEfetRegCBS, "Valor da alíquota da CBS");
    c.Valor("UB72d", "vTribRegCBS", reg.vTribRegCBS, "Valor do Tributo da CBS");
    g.wGrupo("/gTribRegular");
  }

  const TgTribCompraGov &gov = t.gTribCompraGov;
  // The government-purchase group is written when any of its six rates or values is nonzero or it
  // is marked Informado.
  if (Presente(gov)) {
    g.wGrupo("gTribCompraGov", "UB82a");
    c.Aliquota("UB82b", "pAliqIBSUF", gov.pAliqIBSUF, "Alíquota do IBS de competência do Estado");
    c.Valor("UB82c", "vTribIBSUF", gov.vTribIBSUF, "Valor do Tributo do IBS da UF calculado");
    c.Aliquota("UB82d", "pAliqIBSMun", gov.pAliqIBSMun,
               "Alíquota do IBS de competência do Município");
    c.Valor("UB82e", "vTribIBSMun", gov.vTribIBSMun,
            "Valor do Tributo do IBS do Município calculado");
    c.Aliquota("UB82f", "pAliqCBS", gov.pAliqCBS, "Alíquota da CBS");
    c.Valor("UB82g", "vTribCBS", gov.vTribCBS, "Valor do Tributo da CBS calculado");
    g.wGrupo("/gTribCompraGov");
  }
  g.wGrupo("/gIBSCBS");
}

// The four monophase groups share one shape: a quantity, then rates and
// values in the order the table gives.
struct TCampoMono {
  // One entry in a monophase group. Tipo selects the TCamposRTC writer and thereby the decimals
  // and length used for v.
  std::string_view ID, TAG, Descricao;
  enum { Quantidade, Aliquota, Valor } Tipo;
  Currency v;
};

// Opens the group, writes the fields in list order, and closes it. The layout order is therefore
// the order of the initializer list at each call site.
void GerarGrupoMono(TCamposRTC &c, std::string_view grupo, std::string_view ID,
                    std::initializer_list<TCampoMono> campos) {
  c.g.wGrupo(grupo, ID);
  for (const TCampoMono &f : campos) {
    if (f.Tipo == TCampoMono::Quantidade)
      c.Quantidade(f.ID, f.TAG, f.v, f.Descricao);
    else if (f.Tipo == TCampoMono::Aliquota)
      c.Aliquota(f.ID, f.TAG, f.v, f.Descricao);
    else
      c.Valor(f.ID, f.TAG, f.v, f.Descricao);
  }
  // The closing tag is built by prefixing "/", because the group name arrives as a view rather
  // than a literal like the other closing tags.
  c.g.wGrupo("/" + std::string(grupo));
}

// Each of the four subgroups is written only if present. The two item totals after them are always
// written, even as zeros, whenever this group is written.
void GerarGIBSCBSMono(TCamposRTC &c, const TgIBSCBSMono &m) {
  constexpr auto Q = TCampoMono::Quantidade;
  constexpr auto A = TCampoMono::Aliquota;
  constexpr auto V = TCampoMono::Valor;
  c.g.wGrupo("gIBSCBSMono", "UB84");
  const TgMonoPadrao &p = m.gMonoPadrao;
  // In this group both ad rem rates come before both values. The retention groups below interleave
  // them, writing the IBS rate, IBS value, CBS rate and CBS value.
  if (Presente(p))
    GerarGrupoMono(c, "gMonoPadrao", "UB84a",
                   {{"UB85", "qBCMono", "Quantidade tributada na monofasia", Q, p.qBCMono},
                    {"UB86", "adRemIBS", "Alíquota ad rem do IBS", A, p.adRemIBS},
                    {"UB87", "adRemCBS", "Alíquota ad rem da CBS", A, p.adRemCBS},
                    {"UB88", "vIBSMono", "Valor do IBS monofásico", V, p.vIBSMono},
                    {"UB89", "vCBSMono", "Valor da CBS monofásica", V, p.vCBSMono}});
  const TgMonoReten &r = m.gMonoReten;
  if (Presente(r))
    GerarGrupoMono(
        c, "gMonoReten", "UB90",
        {{"UB91", "qBCMonoReten", "Quantidade tributada sujeita à retenção", Q, r.qBCMonoReten},
         {"UB92", "adRemIBSReten", "Alíquota ad rem do IBS sujeito a retenção", A, r.adRemIBSReten},
         {"UB93", "vIBSMonoReten", "Valor do IBS monofásico sujeito a retenção", V,
          r.vIBSMonoReten},
         {"UB93a", "adRemCBSReten", "Alíquota ad rem da CBS sujeito a retenção", A,
          r.adRemCBSReten},
         {"UB93b", "vCBSMonoReten", "Valor da CBS monofásica sujeita a retenção", V,
          r.vCBSMonoReten}});
  const TgMonoRet &a = m.gMonoRet;
  if (Presente(a))
    GerarGrupoMono(
        c, "gMonoRet", "UB94",
        {{"UB95", "qBCMonoRet", "Quantidade tributada retida anteriormente", Q, a.qBCMonoRet},
         {"UB96", "adRemIBSRet", "Alíquota ad rem do IBS retido anteriormente", A, a.adRemIBSRet},
         {"UB97", "vIBSMonoRet", "Valor do IBS retido anteriormente", V, a.vIBSMonoRet},
         {"UB98", "adRemCBSRet", "Alíquota ad rem da CBS retida anteriormente", A, a.adRemCBSRet},
         {"UB98a", "vCBSMonoRet", "Valor da CBS retida anteriormente", V, a.vCBSMonoRet}});
  const TgMonoDif &d = m.gMonoDif;
  // The deferral group has no quantity, so it uses only the rate and value writers.
  if (Presente(d))
    GerarGrupoMono(
        c, "gMonoDif", "UB99",
        {{"UB100", "pDifIBS", "Percentual do diferimento do imposto monofásico", A, d.pDifIBS},
         {"UB101", "vIBSMonoDif", "Valor do IBS monofásico diferido", V, d.vIBSMonoDif},
         {"UB102", "pDifCBS", "Percentual do diferimento do imposto monofásico", A, d.pDifCBS},
         {"UB103", "vCBSMonoDif", "Valor da CBS Monofásica diferida", V, d.vCBSMonoDif}});
  c.Valor("UB104", "vTotIBSMonoItem", m.vTotIBSMonoItem, "Total de IBS Monofásico");
  c.Valor("UB105", "vTotCBSMonoItem", m.vTotCBSMonoItem, "Total da CBS Monofásica");
  c.g.wGrupo("/gIBSCBSMono");
}

// Writes nothing unless the group is present. The four ID parameters are, in order, the group's
// ID, the rate's, vCredPres's and vCredPresCondSus's.
void GerarCredPres(TCamposRTC &c, const TgCredPres &p, std::string_view grupo,
                   std::string_view idGrupo, std::string_view idP, std::string_view idV,
                   std::string_view idVCondSus) {
  if (!Presente(p)) return;
  c.g.wGrupo(grupo, idGrupo);
  c.Aliquota(idP, "pCredPres", p.pCredPres, "Percentual do Crédito Presumido");
  // Only one of the two values is written. For example, vCredPres 10.00 with vCredPresCondSus 3.00
  // writes only vCredPresCondSus 3.00, and the 10.00 is dropped. vCredPres is written only when
  // vCredPresCondSus is zero.
  if (!p.vCredPresCondSus.IsZero())
    c.Valor(idVCondSus, "vCredPresCondSus", p.vCredPresCondSus,
            "Valor do Crédito Presumido em condição suspensiva");
  else
    c.Valor(idV, "vCredPres", p.vCredPres, "Valor do Crédito Presumido");
  c.g.wGrupo("/" + std::string(grupo));
}

}  // namespace

// ---------------------------------------------------------------------------
// ide, emit, prod

void TNFeW::GerarDPrevEntrega() {
  // The date is written as a fixed ten-character tcDat field with ocorrencias 0.
  Gerador.wCampo(tcDat, "B10a", "dPrevEntrega", 10, 10, 0, FNFe->Ide.dPrevEntrega,
                 "Data da previsão de entrega ou disponibilização do bem");
}

void TNFeW::GerarCMunFGIBS() {
  const int cMun = FNFe->Ide.cMunFGIBS;
  // Zero means no municipality was given, and then neither the field nor its check is written.
  if (cMun == 0) return;
  constexpr std::string_view desc = "Código do Município de consumo, fato gerador do IBS / CBS";
  Gerador.wCampo(tcInt, "B12a", "cMunFGIBS", 7, 7, 0, cMun, desc);
  // The code is written before the check, so an invalid municipality is still output, with an
  // alert next to it.
  if (!MunicipioValido(cMun)) Gerador.wAlerta("B12a", "cMunFGIBS", desc, ERR_MSG_INVALIDO);
}

void TNFeW::GerarTpNFDebitoCredito() {
  const TIde &ide = FNFe->Ide;
  // Both note types go through EnumToStr as two-character fields with ocorrencias 0, and they are
  // written one after the other on every call.
  Gerador.wCampo(tcStr, "B25.1", "tpNFDebito", 2, 2, 0, EnumToStr(ide.tpNFDebito),
                 "Tipo de Nota de Débito");
  Gerador.wCampo(tcStr, "B25.2", "tpNFCredito", 2, 2, 0, EnumToStr(ide.tpNFCredito),
                 "Tipo de Nota de Crédito");
}

void TNFeW::GerarCIndOp() {
  Gerador.wCampo(tcStr, "", "cIndOp", 6, 6, 0, FNFe->Ide.cIndOp,
                 "Código indicador do local da operação de fornecimento");
}

// Writes the government-purchase group and then the prepaid-payment group. Each depends only on
// its own data, so either, both or neither may appear.
void TNFeW::GerarCompraGovPagAntecipado() {
  const TIde &ide = FNFe->Ide;
  TGerador &g = Gerador;
  TCamposRTC c{g};
  const TgCompraGov &gov = ide.gCompraGov;
  // The group is written when it is marked or tpEnteGov differs from tegNenhum. Its nonzero
  // pRedutor alone does not cause it to be written.
  if (gov.Informado || gov.tpEnteGov != tegNenhum) {
    g.wGrupo("gCompraGov", "B31");
    g.wCampo(tcStr, "B32", "tpEnteGov", 1, 1, 1, EnumToStr(gov.tpEnteGov),
             "Tipo de ente governamental");
    c.Aliquota("B33", "pRedutor", gov.pRedutor,
               "Percentual de redução de alíquota em compra governamental");
    g.wCampo(tcStr, "B34", "tpOperGov", 1, 1, 1, EnumToStr(gov.tpOperGov),
             "Tipo de operação com o ente governamental");
    // More than 99 references only adds an alert. The loop still writes every reference, so the
    // output holds them all.
    if (gov.refDFeAnt.Count() > 99)
      AlertaOcorrencias("", "refDFeAnt", "Chave de acesso do DF-e anterior", 99);
    for (const auto &ref : gov.refDFeAnt)
      c.Chave("", "refDFeAnt", ref.refDFeAnt, "Chave de acesso do DF-e anterior");
    g.wGrupo("/gCompraGov");
  }
  const TrefNFeCollection &antecipadas = ide.gPagAntecipado.refNFe;
  // The group is keyed on the number of references, so an empty collection writes nothing, not
  // even the empty group.
  if (antecipadas.Count() > 0) {
    constexpr std::string_view desc = "Chave de acesso da NF-e de antecipação de pagamento";
    g.wGrupo("gPagAntecipado", "BB01");
    // As with refDFeAnt, exceeding 99 keys raises an alert without truncating the list. Every key
    // is still validated by Chave.
    if (antecipadas.Count() > 99) AlertaOcorrencias("BB02", "refNFe", desc, 99);
    for (const auto &ref : antecipadas) c.Chave("BB02", "refNFe", ref.refNFe, desc);
    g.wGrupo("/gPagAntecipado");
  }
}

void TNFeW::GerarISUFEmit() {
  // The Suframa registration is 8 or 9 characters, with no ID and ocorrencias 0.
  Gerador.wCampo(tcStr, "", "ISUFEmit", 8, 9, 0, FNFe->Emit.ISUFEmit,
                 "Inscrição do emitente na Suframa");
}

void TNFeW::GerarTpCredPresIBSZFM(const TProd &prod) {
  // Written on every call. The enum passes through EnumToStr as a one-character field with
  // ocorrencias 0.
  Gerador.wCampo(tcStr, "I05k", "tpCredPresIBSZFM", 1, 1, 0, EnumToStr(prod.tpCredPresIBSZFM),
                 "Classificação para subapuração do IBS na ZFM");
}

void TNFeW::GerarIndBemMovelUsado(const TProd &prod) {
  Gerador.wCampo(tcStr, "I17c", "indBemMovelUsado", 1, 1, 0, EnumToStr(prod.indBemMovelUsado),
                 "Indicador de fornecimento de bem móvel usado");
}

// ---------------------------------------------------------------------------
// imposto: IS and IBSCBS

void TNFeW::GerarIS(const TIS &is) {
  // An empty CSTIS means the item has no IS, and then nothing, not even the group, is written.
  if (is.CSTIS.empty()) return;
  TGerador &g = Gerador;
  TCamposRTC c{g};
  g.wGrupo("IS", "UB01");
  c.Codigo("UB02", "CSTIS", is.CSTIS, 3, "Código de Situação Tributária do Imposto Seletivo");
  c.Codigo("UB03", "cClassTribIS", is.cClassTribIS, 6,
           "Código de Classificação Tributária do Imposto Seletivo");
  // Without a unit and without any value reported by AlgumPositivo, the IS group holds only its
  // two codes. Otherwise the whole value block is written, zeros included.
  if (!is.uTrib.empty() || AlgumPositivo({is.vBCIS, is.pIS, is.pISEspec, is.adRemIS, is.vIS})) {
    c.Valor("UB05", "vBCIS", is.vBCIS, "Valor da Base de Cálculo do Imposto Seletivo");
    c.Aliquota("UB06", "pIS", is.pIS, "Alíquota do Imposto Seletivo");
    // The specific rate and adRemIS pass ocorrencias 0, while vBCIS, pIS and vIS use the default
    // 1.
    c.Aliquota("UB07", "pISEspec", is.pISEspec,
               "Alíquota específica por unidade de medida apropriada", 0);
    c.Aliquota("", "adRemIS", is.adRemIS, "Alíquota do Imposto Seletivo (por valor)", 0);
    // uTrib and qTrib are written only as a pair, and only when a unit is given. A quantity
    // without a unit is not written.
    if (!is.uTrib.empty()) {
      g.wCampo(tcStr, "UB09", "uTrib", 1, 6, 1, is.uTrib, "Unidade de Medida Tributável");
      c.Quantidade("UB10", "qTrib", is.qTrib, "Quantidade Tributável");
    }
    c.Valor("UB11", "vIS", is.vIS, "Valor do Imposto Seletivo");
  }
  g.wGrupo("/IS");
}

void TNFeW::GerarIBSCBS(const TIBSCBS &t) {
  // IBSCBS is skipped entirely when CST is empty, whatever its groups hold.
  if (t.CST.empty()) return;
  TGerador &g = Gerador;
  TCamposRTC c{g};
  g.wGrupo("IBSCBS", "UB12");
  c.Codigo("UB13", "CST", t.CST, 3, "Código de Situação Tributária do IBS e CBS");
  c.Codigo("UB14", "cClassTrib", t.cClassTrib, 6,
           "Código de Classificação Tributária do IBS e CBS");
  g.wCampo(tcStr, "UB14a", "indDoacao", 1, 1, 0, EnumToStr(t.indDoacao),
           "Indica a natureza da operação de doação");

  // Presence of each mutually exclusive group is computed once and reused, both for the check
  // below and to decide what to write.
  const bool ibscbs = Presente(t.gIBSCBS);
  const bool mono = Presente(t.gIBSCBSMono);
  const TgTransfCred &transf = t.gTransfCred;
  const bool transferencia = Presente(transf);
  // The competence-adjustment group is keyed on competApur alone. Its vIBS and vCBS never make it
  // present.
  const bool ajuste = !t.gAjusteCompet.competApur.empty();
  // The bools add up to the number of groups present. For example, gIBSCBS and gTransfCred both
  // filled gives 1 + 0 + 1 + 0 = 2, which is more than 1, so an alert is raised. Both groups are
  // then still written below.
  if (ibscbs + mono + transferencia + ajuste > 1)
    g.wAlerta("UB14k", "IBSCBS", "Grupos de tributação do IBS e da CBS",
              "Informe apenas um dos grupos gIBSCBS, gIBSCBSMono, gTransfCred e gAjusteCompet");
  // The groups are written in the layout's order: gIBSCBS, gIBSCBSMono, gTransfCred,
  // gAjusteCompet.
  if (ibscbs) GerarGIBSCBS(c, t.gIBSCBS);
  if (mono) GerarGIBSCBSMono(c, t.gIBSCBSMono);
  if (transferencia) {
    g.wGrupo("gTransfCred", "UB106");
    c.Valor("UB107", "vIBS", transf.vIBS, "Valor do IBS a ser transferido");
    c.Valor("UB108", "vCBS", transf.vCBS, "Valor da CBS a ser transferida");
    g.wGrupo("/gTransfCred");
  }
  if (ajuste) {
    const TgAjusteCompet &a = t.gAjusteCompet;
    g.wGrupo("gAjusteCompet", "UB112");
    c.Competencia("UB113", a.competApur);
    c.Valor("UB114", "vIBS", a.vIBS, "Valor do IBS");
    c.Valor("UB115", "vCBS", a.vCBS, "Valor da CBS");
    g.wGrupo("/gAjusteCompet");
  }

  const TgEstornoCred &est = t.gEstornoCred;
  // Credit reversal is not one of the exclusive groups. It is written alongside any of them when
  // either value is nonzero or it is marked.
  if (Presente(est)) {
    g.wGrupo("gEstornoCred", "UB116");
    c.Valor("UB117", "vIBSEstCred", est.vIBSEstCred, "Valor do IBS a ser estornado");
    c.Valor("UB118", "vCBSEstCred", est.vCBSEstCred, "Valor da CBS a ser estornada");
    g.wGrupo("/gEstornoCred");
  }

  const TgCredPresOper &oper = t.gCredPresOper;
  const TgCredPresIBSZFM &zfm = t.gCredPresIBSZFM;
  // Both credit groups being filled only adds an alert. Both are still written, gCredPresOper
  // first.
  if (!oper.cCredPres.empty() && !zfm.competApur.empty())
    g.wAlerta("UB119", "IBSCBS", "Grupos de crédito presumido",
              "Informe apenas um dos grupos gCredPresOper e gCredPresIBSZFM");
  // gCredPresOper is keyed on cCredPres. Its IBS and CBS subgroups are each written only if
  // GerarCredPres finds them present.
  if (!oper.cCredPres.empty()) {
    g.wGrupo("gCredPresOper", "UB120");
    c.Valor("UB121", "vBCCredPres", oper.vBCCredPres,
            "Valor da Base de Cálculo do Crédito Presumido da Operação");
    c.Codigo("UB122", "cCredPres", oper.cCredPres, 2,
             "Código de Classificação do Crédito Presumido");
    GerarCredPres(c, oper.gIBSCredPres, "gIBSCredPres", "UB123", "UB124", "UB125", "UB126");
    GerarCredPres(c, oper.gCBSCredPres, "gCBSCredPres", "UB127", "UB128", "UB129", "UB130");
    g.wGrupo("/gCredPresOper");
  }
  // The ZFM presumed-credit group is keyed on competApur, the same way gAjusteCompet is.
  if (!zfm.competApur.empty()) {
    g.wGrupo("gCredPresIBSZFM", "UB131");
    c.Competencia("UB132", zfm.competApur);
    g.wCampo(tcStr, "UB133", "tpCredPresIBSZFM", 1, 1, 1, EnumToStr(zfm.tpCredPresIBSZFM),
             "Tipo de classificação para o cálculo do crédito presumido na ZFM");
    c.Valor("UB134", "vCredPresIBSZFM", zfm.vCredPresIBSZFM,
            "Valor do crédito presumido calculado sobre o saldo devedor apurado");
    g.wGrupo("/gCredPresIBSZFM");
  }
  g.wGrupo("/IBSCBS");
}

// ---------------------------------------------------------------------------
// det: item value and referenced document

void TNFeW::GerarVItemDFeReferenciado(const TDetCollectionItem &item) {
  TGerador &g = Gerador;
  // vItem is written on every call, with ocorrencias 0. Only the referenced document depends on
  // having a key.
  g.wCampo(tcDe2, "VB01", "vItem", 1, 15, 0, item.vItem, "Valor Total do Item da NF-e");
  const TDFeReferenciado &ref = item.DFeReferenciado;
  if (ref.chaveAcesso.empty()) return;
  g.wGrupo("DFeReferenciado", "VC01");
  // A temporary TCamposRTC is enough here because it only holds a reference to the generator for
  // this one call.
  TCamposRTC{g}.Chave("VC02", "chaveAcesso", ref.chaveAcesso,
                      "Chave de acesso do DF-e referenciado");
  // nItem is written as an integer of 1 to 3 digits with ocorrencias 0, after the key has been
  // checked.
  g.wCampo(tcInt, "VC03", "nItem", 1, 3, 0, ref.nItem, "Número do item do documento referenciado");
  g.wGrupo("/DFeReferenciado");
}

// ---------------------------------------------------------------------------
// total

void TNFeW::GerarTotaisReforma() {
  const TTotal &tot = FNFe->Total;
  TGerador &g = Gerador;
  TCamposRTC c{g};
  // ISTot is decided by the same rule as item groups, Informado or a nonzero vIS.
  if (Presente(tot.ISTot, {tot.ISTot.vIS})) {
    g.wGrupo("ISTot", "W31");
    c.Valor("W33", "vIS", tot.ISTot.vIS, "Total do imposto seletivo");
    g.wGrupo("/ISTot");
  }

  const TIBSCBSTot &t = tot.IBSCBSTot;
  const TgIBSTot &ibs = t.gIBS;
  // Any nonzero UF or município amount, or any of the IBS totals, makes gIBS present. When it is,
  // all of its values are written.
  const bool comIBS = Presente(ibs, {ibs.gIBSUF.vDif, ibs.gIBSUF.vDevTrib, ibs.gIBSUF.vIBSUF,
                                     ibs.gIBSMun.vDif, ibs.gIBSMun.vDevTrib, ibs.gIBSMun.vIBSMun,
                                     ibs.vIBS, ibs.vCredPres, ibs.vCredPresCondSus});
  const TgCBSTot &cbs = t.gCBS;
  const bool comCBS =
      Presente(cbs, {cbs.vDif, cbs.vDevTrib, cbs.vCBS, cbs.vCredPres, cbs.vCredPresCondSus});
  const TgMonoTot &mono = t.gMono;
  const bool comMono = Presente(mono, {mono.vIBSMono, mono.vCBSMono, mono.vIBSMonoReten,
                                       mono.vCBSMonoReten, mono.vIBSMonoRet, mono.vCBSMonoRet});
  const TgEstornoCred &est = t.gEstornoCred;
  const bool comEstorno = Presente(est);
  // The totals group is written when marked, when the base is nonzero or when any subgroup is
  // present. vBCIBSCBS is then always written, even as zero.
  if (t.Informado || !t.vBCIBSCBS.IsZero() || comIBS || comCBS || comMono || comEstorno) {
    g.wGrupo("IBSCBSTot", "W34");
    c.Valor("W35", "vBCIBSCBS", t.vBCIBSCBS, "Valor total da BC do IBS e da CBS");
    // Each subgroup is written only if its own flag was set above, so the flags and the write
    // blocks must be changed together.
    if (comIBS) {
      g.wGrupo("gIBS", "W36");
      g.wGrupo("gIBSUF", "W37");
      c.Valor("W38", "vDif", ibs.gIBSUF.vDif, "Valor total do diferimento");
      c.Valor("W39", "vDevTrib", ibs.gIBSUF.vDevTrib, "Valor total de devolução de tributos");
      c.Valor("W41", "vIBSUF", ibs.gIBSUF.vIBSUF, "Valor total do IBS da UF");
      g.wGrupo("/gIBSUF");
      g.wGrupo("gIBSMun", "W42");
      c.Valor("W43", "vDif", ibs.gIBSMun.vDif, "Valor total do diferimento");
      c.Valor("W44", "vDevTrib", ibs.gIBSMun.vDevTrib, "Valor total de devolução de tributos");
      c.Valor("W46", "vIBSMun", ibs.gIBSMun.vIBSMun, "Valor total do IBS do Município");
      g.wGrupo("/gIBSMun");
      c.Valor("W47", "vIBS", ibs.vIBS, "Valor total do IBS");
      c.Valor("W48", "vCredPres", ibs.vCredPres, "Valor total do crédito presumido");
      c.Valor("W49", "vCredPresCondSus", ibs.vCredPresCondSus,
              "Valor total do crédito presumido em condição suspensiva");
      g.wGrupo("/gIBS");
    }
    if (comCBS) {
      g.wGrupo("gCBS", "W50");
      c.Valor("W53", "vDif", cbs.vDif, "Valor total do diferimento");
      c.Valor("W54", "vDevTrib", cbs.vDevTrib, "Valor total de devolução de tributos");
      c.Valor("W56", "vCBS", cbs.vCBS, "Valor total da CBS");
      c.Valor("W56a", "vCredPres", cbs.vCredPres, "Valor total do crédito presumido");
      c.Valor("W56b", "vCredPresCondSus", cbs.vCredPresCondSus,
              "Valor total do crédito presumido em condição suspensiva");
      g.wGrupo("/gCBS");
    }
    if (comMono) {
      g.wGrupo("gMono", "W57");
      c.Valor("W58", "vIBSMono", mono.vIBSMono, "Total do IBS monofásico");
      c.Valor("W59", "vCBSMono", mono.vCBSMono, "Total da CBS monofásica");
      c.Valor("W59a", "vIBSMonoReten", mono.vIBSMonoReten,
              "Total do IBS monofásico sujeito a retenção");
      c.Valor("W59b", "vCBSMonoReten", mono.vCBSMonoReten,
              "Total da CBS monofásica sujeita a retenção");
      c.Valor("W59c", "vIBSMonoRet", mono.vIBSMonoRet,
              "Total do IBS monofásico retido anteriormente");
      c.Valor("W59d", "vCBSMonoRet", mono.vCBSMonoRet,
              "Total da CBS monofásica retida anteriormente");
      g.wGrupo("/gMono");
    }
    // The totals' gEstornoCred uses the same Presente overload as the item-level group.
    if (comEstorno) {
      g.wGrupo("gEstornoCred", "W59e");
      c.Valor("W59f", "vIBSEstCred", est.vIBSEstCred, "Valor total do IBS estornado");
      c.Valor("W59g", "vCBSEstCred", est.vCBSEstCred, "Valor total da CBS estornada");
      g.wGrupo("/gEstornoCred");
    }
    g.wGrupo("/IBSCBSTot");
  }
  // vNFTot is written on every call, outside IBSCBSTot and with ocorrencias 0, whether or not the
  // reform groups above were written.
  c.Valor("W60", "vNFTot", tot.vNFTot, "Valor total da NF-e com IBS / CBS / IS", 0);
}

// ---------------------------------------------------------------------------
// infPAA

void TNFeW::GerarInfPAA() {
  const TinfPAA &paa = FNFe->infPAA;
  // infPAA is keyed on CNPJPAA. Without it, the signature and the key parts are not written.
  if (paa.CNPJPAA.empty()) return;
  TGerador &g = Gerador;
  g.wGrupo("infPAA");
  // The CNPJ is a fixed 14-character string. Inside the group, each field is passed with
  // ocorrencias 1.
  g.wCampo(tcStr, "", "CNPJPAA", 14, 14, 1, paa.CNPJPAA,
           "CNPJ do Provedor de Assinatura e Autorização");
  // The signature value comes first, then the RSA modulus and exponent nested in RSAKeyValue, and
  // the groups close in reverse order.
  g.wGrupo("PAASignature");
  g.wCampo(tcStr, "", "SignatureValue", 1, 1000, 1, paa.PAASignature.SignatureValue,
           "Assinatura digital padrão RSA");
  g.wGrupo("RSAKeyValue");
  g.wCampo(tcStr, "", "Modulus", 1, 1000, 1, paa.PAASignature.RSAKeyValue.Modulus, "Módulo");
  g.wCampo(tcStr, "", "Exponent", 1, 1000, 1, paa.PAASignature.RSAKeyValue.Exponent, "Expoente");
  g.wGrupo("/RSAKeyValue");
  g.wGrupo("/PAASignature");
  g.wGrupo("/infPAA");
}

// ---------------------------------------------------------------------------
// Groups of layout 4.00 that earlier packages already had

void TNFeW::GerarRefNFeSig(const std::string &refNFeSig) {
  // The key goes through Chave, so it is written and validated on every call, with an alert if it
  // is invalid.
  TCamposRTC{Gerador}.Chave("", "refNFeSig", refNFeSig,
                            "Chave de acesso da NF-e referenciada com assinatura");
}

void TNFeW::GerarGCred(const TProd &prod) {
  TGerador &g = Gerador;
  constexpr std::string_view desc = "Crédito presumido do ICMS";
  // More than four credits only raises an alert, and every entry is still written in its own gCred
  // group.
  if (prod.gCred.Count() > 4) AlertaOcorrencias("", "gCred", desc, 4);
  for (const auto &c : prod.gCred) {
    g.wGrupo("gCred");
    g.wCampo(tcStr, "", "cCredPresumido", 8, 10, 1, c.cCredPresumido,
             "Código de Benefício Fiscal de Crédito Presumido na UF");
    // The percentage goes through wPercentual, passing 1 as its third argument, unlike the tcDe2
    // value written next.
    wPercentual("", "pCredPresumido", 1, c.pCredPresumido, "Percentual do Crédito Presumido");
    g.wCampo(tcDe2, "", "vCredPresumido", 1, 15, 1, c.vCredPresumido, "Valor do Crédito Presumido");
    g.wGrupo("/gCred");
  }
}

void TNFeW::GerarInfProdNFFEmb(const TProd &prod) {
  TGerador &g = Gerador;
  // The two product groups are independent. infProdNFF depends on cProdFisco and infProdEmb on
  // xEmb, and either can appear alone.
  if (!prod.infProdNFF.cProdFisco.empty()) {
    g.wGrupo("infProdNFF");
    g.wCampo(tcStr, "", "cProdFisco", 14, 14, 1, prod.infProdNFF.cProdFisco,
             "Código Fiscal do Produto");
    g.wCampo(tcStr, "", "cOperNFF", 1, 5, 1, prod.infProdNFF.cOperNFF, "Código da operação");
    g.wGrupo("/infProdNFF");
  }
  if (!prod.infProdEmb.xEmb.empty()) {
    g.wGrupo("infProdEmb");
    g.wCampo(tcStr, "", "xEmb", 1, 8, 1, prod.infProdEmb.xEmb, "Embalagem do produto");
    // The package volume is written with three decimals, the only tcDe3 field in this file.
    g.wCampo(tcDe3, "", "qVolEmb", 1, 11, 1, prod.infProdEmb.qVolEmb,
             "Volume do produto na embalagem");
    g.wCampo(tcStr, "", "uEmb", 1, 8, 1, prod.infProdEmb.uEmb, "Unidade de medida da embalagem");
    g.wGrupo("/infProdEmb");
  }
}

void TNFeW::GerarOrigemComb(const TComb &comb) {
  TGerador &g = Gerador;
  // pBio is written before the origin list on every call, passing 0 to wPercentual, while pOrig
  // passes 1.
  wPercentual("", "pBio", 0, comb.pBio, "Percentual do índice de mistura do Biodiesel");
  constexpr std::string_view desc = "Origem do combustível";
  // More than 30 origins only raises an alert, and every origin is still written in its own
  // origComb group.
  if (comb.origComb.Count() > 30) AlertaOcorrencias("", "origComb", desc, 30);
  for (const auto &o : comb.origComb) {
    g.wGrupo("origComb");
    g.wCampo(tcStr, "", "indImport", 1, 1, 1, o.indImport, "Indicador de importação");
    g.wCampo(tcInt, "", "cUFOrig", 2, 2, 1, o.cUFOrig, "UF de origem do produtor ou importador");
    wPercentual("", "pOrig", 1, o.pOrig, "Percentual originário para a UF");
    g.wGrupo("/origComb");
  }
}

void TNFeW::GerarObsItem(const TobsItem &obs) {
  // The group is keyed on xCampo. An observation with text but no field name is not written.
  if (obs.obsCont.xCampo.empty() && obs.obsFisco.xCampo.empty()) return;
  Gerador.wGrupo("obsItem");
  // The two observations use the same helper and differ only in the tag and the final flag, false
  // for obsCont and true for obsFisco.
  if (!obs.obsCont.xCampo.empty())
    GerarObservacao(obs.obsCont.xCampo, obs.obsCont.xTexto, "obsCont", "", "", "", false);
  if (!obs.obsFisco.xCampo.empty())
    GerarObservacao(obs.obsFisco.xCampo, obs.obsFisco.xTexto, "obsFisco", "", "", "", true);
  Gerador.wGrupo("/obsItem");
}

void TNFeW::GerarInfSolicNFFAgropecuario() {
  const TNFe &nfe = *FNFe;
  TGerador &g = Gerador;
  // The request group and agropecuario are independent. infSolicNFF depends only on xSolic being
  // non-empty.
  if (!nfe.infSolicNFF.xSolic.empty()) {
    g.wGrupo("infSolicNFF");
    g.wCampo(tcStr, "", "xSolic", 2, 5000, 1, nfe.infSolicNFF.xSolic, "Solicitação do pedido");
    g.wGrupo("/infSolicNFF");
  }
  const Tagropecuario &agro = nfe.agropecuario;
  const TguiaTransito &guia = agro.guiaTransito;
  // agropecuario is written when there is at least one pesticide entry or a guide type. Otherwise
  // the method ends here.
  if (agro.defensivo.Count() == 0 && guia.tpGuia.empty()) return;
  g.wGrupo("agropecuario");
  constexpr std::string_view desc = "Defensivo agrícola / Agrotóxico";
  // Pesticides and a transit guide together only raise an alert. Both are then written, the
  // defensivo entries first.
  if (agro.defensivo.Count() > 0 && !guia.tpGuia.empty())
    g.wAlerta("", "agropecuario", "Produtos agropecuários",
              "Informe apenas um dos grupos defensivo e guiaTransito");
  // More than 20 pesticide entries only raises an alert, and every entry is still written.
  if (agro.defensivo.Count() > 20) AlertaOcorrencias("", "defensivo", desc, 20);
  for (const auto &d : agro.defensivo) {
    g.wGrupo("defensivo");
    g.wCampo(tcStr, "", "nReceituario", 1, 30, 1, d.nReceituario,
             "Número do Receituário ou Receita do Defensivo / Agrotóxico");
    g.wCampo(tcStr, "", "CPFRespTec", 11, 11, 1, d.CPFRespTec,
             "CPF do Responsável Técnico pelo receituário");
    g.wGrupo("/defensivo");
  }
  // The guide is keyed on tpGuia. serieGuia is the only field in it passed with ocorrencias 0.
  if (!guia.tpGuia.empty()) {
    g.wGrupo("guiaTransito");
    g.wCampo(tcStr, "", "tpGuia", 1, 1, 1, guia.tpGuia, "Tipo da Guia");
    g.wCampo(tcStr, "", "UFGuia", 2, 2, 1, guia.UFGuia, "UF de emissão");
    g.wCampo(tcStr, "", "serieGuia", 1, 9, 0, guia.serieGuia, "Série da Guia");
    g.wCampo(tcStr, "", "nGuia", 1, 9, 1, guia.nGuia, "Número da Guia");
    g.wGrupo("/guiaTransito");
  }
  g.wGrupo("/agropecuario");
}
