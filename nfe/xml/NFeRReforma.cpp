// TNFeR: the fields and groups of the consumption-tax reform (IBS, CBS, IS;
// layout PL_010), read by the group that holds each of them, and the groups
// of the same layout that earlier packages already had and the reader lacked.  A group of
// values alone is marked Informado when found, so that one whose values are
// all zero is written again.

#include "nfe/xml/NFeR.h"

// ---------------------------------------------------------------------------
// ide (level 1), its groups at level 2

void TNFeR::LerIdeReforma() {
  // These five fields are read with no Extrair before them, so they come from ide as the caller
  // left it current; they stay ahead of the Extrair calls below, after which reads take their
  // values from whichever group was just found.
  TIde &ide = FNFe.Ide;
  ide.dPrevEntrega = Data("dPrevEntrega"_campo);
  ide.cMunFGIBS = Int("cMunFGIBS"_campo);
  ide.tpNFDebito = Codigo<TtpNFDebito>("tpNFDebito"_campo);
  ide.tpNFCredito = Codigo<TtpNFCredito>("tpNFCredito"_campo);
  ide.cIndOp = Str("cIndOp"_campo);

  TgCompraGov &gov = ide.gCompraGov;
  // The list is cleared whether or not gCompraGov is present, so a document without the group does
  // not keep references read earlier into the same model.
  gov.refDFeAnt.Clear();
  if (FLeitor.Extrair(2, "gCompraGov"_campo)) {
    gov.Informado = true;
    gov.tpEnteGov = Codigo<TtpEnteGov>("tpEnteGov"_campo);
    gov.pRedutor = Moeda("pRedutor"_campo);
    gov.tpOperGov = Codigo<TtpOperGov>("tpOperGov"_campo);
    // k is the occurrence to find, counted from 1, and the loop ends at the first k with no match:
    // two refDFeAnt give k = 1 and 2, fail at 3, and append two items through New().
    for (int k = 1; FLeitor.Extrair(3, "refDFeAnt"_campo, k); ++k)
      gov.refDFeAnt.New().refDFeAnt = Str("refDFeAnt"_campo);
  }
  // gPagAntecipado gets no Informado flag, so its presence shows only in the refNFe items; those
  // are cleared first, as refDFeAnt is above.
  TrefNFeCollection &antecipadas = ide.gPagAntecipado.refNFe;
  antecipadas.Clear();
  if (FLeitor.Extrair(2, "gPagAntecipado"_campo))
    for (int k = 1; FLeitor.Extrair(3, "refNFe"_campo, k); ++k)
      antecipadas.New().refNFe = Str("refNFe"_campo);
}

// ---------------------------------------------------------------------------
// Item (det at level 1, imposto at level 2)

void TNFeR::LerItemReforma(TDetCollectionItem &item) {
  // vItem is read from the current group before DFeReferenciado is looked for at level 2; when
  // that group is absent, its two fields keep the values they had.
  item.vItem = Moeda("vItem"_campo);
  if (FLeitor.Extrair(2, "DFeReferenciado"_campo)) {
    item.DFeReferenciado.chaveAcesso = Str("chaveAcesso"_campo);
    item.DFeReferenciado.nItem = Int("nItem"_campo);
  }
}

void TNFeR::LerIS(TIS &is) {
  // IS sits at level 3, under imposto; without it the function returns and every field of is keeps
  // its earlier value.
  if (!FLeitor.Extrair(3, "IS"_campo)) return;
  is.CSTIS = Str("CSTIS"_campo);
  is.cClassTribIS = Str("cClassTribIS"_campo);
  is.vBCIS = Moeda("vBCIS"_campo);
  is.pIS = Moeda("pIS"_campo);
  is.pISEspec = Moeda("pISEspec"_campo);
  is.adRemIS = Moeda("adRemIS"_campo);
  is.uTrib = Str("uTrib"_campo);
  is.qTrib = Moeda("qTrib"_campo);
  is.vIS = Moeda("vIS"_campo);
}

// gDif, gDevTrib and gRed of one sphere (gIBSUF, gIBSMun or gCBS), which is
// the group at level nivel - 1.
void TNFeR::LerDifDevRed(int nivel, TgDif &dif, TgDevTrib &dev, TgRed &red) {
  // The three groups are looked for independently, each at nivel, and an absent one keeps its
  // values and its Informado. With nivel 6 from LerIBSCBS, the gDif of gIBSUF (level 5) is found
  // at level 6.
  if (FLeitor.Extrair(nivel, "gDif"_campo)) {
    dif.Informado = true;
    dif.pDif = Moeda("pDif"_campo);
    dif.vDif = Moeda("vDif"_campo);
  }
  if (FLeitor.Extrair(nivel, "gDevTrib"_campo)) {
    dev.Informado = true;
    dev.pDevTrib = Moeda("pDevTrib"_campo);
    dev.vDevTrib = Moeda("vDevTrib"_campo);
  }
  if (FLeitor.Extrair(nivel, "gRed"_campo)) {
    red.Informado = true;
    red.pRedAliq = Moeda("pRedAliq"_campo);
    red.pAliqEfet = Moeda("pAliqEfet"_campo);
  }
}

// pCredPres with vCredPres or vCredPresCondSus, in the group at level nivel.
void TNFeR::LerCredPres(int nivel, const TNomeCampo &tag, TgCredPres &p) {
  // tag chooses between gIBSCredPres and gCBSCredPres; both value fields are read whichever of
  // them the document holds.
  if (!FLeitor.Extrair(nivel, tag)) return;
  p.Informado = true;
  p.pCredPres = Moeda("pCredPres"_campo);
  p.vCredPres = Moeda("vCredPres"_campo);
  p.vCredPresCondSus = Moeda("vCredPresCondSus"_campo);
}

void TNFeR::LerIBSCBS(TIBSCBS &t) {
  // IBSCBS sits under imposto at level 3; when it is missing, nothing in t is touched.
  if (!FLeitor.Extrair(3, "IBSCBS"_campo)) return;
  t.CST = Str("CST"_campo);
  t.cClassTrib = Str("cClassTrib"_campo);
  t.indDoacao = Codigo<TindDoacao>("indDoacao"_campo);

  // vBC and vIBS are read while gIBSCBS is still the current group, before its level-5 spheres are
  // looked for.
  if (FLeitor.Extrair(4, "gIBSCBS"_campo)) {
    TgIBSCBS &g = t.gIBSCBS;
    g.Informado = true;
    g.vBC = Moeda("vBC"_campo);
    g.vIBS = Moeda("vIBS"_campo);
    // Each sphere reads its rate and value, then hands level 6 to LerDifDevRed; gIBSUF, gIBSMun
    // and gCBS set no Informado of their own here.
    if (FLeitor.Extrair(5, "gIBSUF"_campo)) {
      g.gIBSUF.pIBSUF = Moeda("pIBSUF"_campo);
      g.gIBSUF.vIBSUF = Moeda("vIBSUF"_campo);
      LerDifDevRed(6, g.gIBSUF.gDif, g.gIBSUF.gDevTrib, g.gIBSUF.gRed);
    }
    if (FLeitor.Extrair(5, "gIBSMun"_campo)) {
      g.gIBSMun.pIBSMun = Moeda("pIBSMun"_campo);
      g.gIBSMun.vIBSMun = Moeda("vIBSMun"_campo);
      LerDifDevRed(6, g.gIBSMun.gDif, g.gIBSMun.gDevTrib, g.gIBSMun.gRed);
    }
    if (FLeitor.Extrair(5, "gCBS"_campo)) {
      TgCBS &cbs = g.gCBS;
      cbs.pCBS = Moeda("pCBS"_campo);
      cbs.vCBS = Moeda("vCBS"_campo);
      LerDifDevRed(6, cbs.gDif, cbs.gDevTrib, cbs.gRed);
      // gALCZFMCBS is looked for only when gCBS was found, one level below it.
      if (FLeitor.Extrair(6, "gALCZFMCBS"_campo)) {
        TgALCZFMCBS &z = cbs.gALCZFMCBS;
        z.Informado = true;
        z.tpALCZFMCBS = Codigo<TtpALCZFMCBS>("tpALCZFMCBS"_campo);
        z.nProcSuframa = Str("nProcSuframa"_campo);
        z.pAliqEfetRegCBS = Moeda("pAliqEfetRegCBS"_campo);
        z.vTribRegCBS = Moeda("vTribRegCBS"_campo);
      }
    }
    if (FLeitor.Extrair(5, "gTribRegular"_campo)) {
      TgTribRegular &r = g.gTribRegular;
      r.CSTReg = Str("CSTReg"_campo);
      r.cClassTribReg = Str("cClassTribReg"_campo);
      r.pAliqEfetRegIBSUF = Moeda("pAliqEfetRegIBSUF"_campo);
      r.vTribRegIBSUF = Moeda("vTribRegIBSUF"_campo);
      r.pAliqEfetRegIBSMun = Moeda("pAliqEfetRegIBSMun"_campo);
      r.vTribRegIBSMun = Moeda("vTribRegIBSMun"_campo);
      r.pAliqEfetRegCBS = Moeda("pAliqEfetRegCBS"_campo);
      r.vTribRegCBS = Moeda("vTribRegCBS"_campo);
    }
    // Informado is set before the reference is taken; both name the same object, so the order has
    // no effect.
    if (FLeitor.Extrair(5, "gTribCompraGov"_campo)) {
      g.gTribCompraGov.Informado = true;
      TgTribCompraGov &c = g.gTribCompraGov;
      c.pAliqIBSUF = Moeda("pAliqIBSUF"_campo);
      c.vTribIBSUF = Moeda("vTribIBSUF"_campo);
      c.pAliqIBSMun = Moeda("pAliqIBSMun"_campo);
      c.vTribIBSMun = Moeda("vTribIBSMun"_campo);
      c.pAliqCBS = Moeda("pAliqCBS"_campo);
      c.vTribCBS = Moeda("vTribCBS"_campo);
    }
  }

  // gIBSCBSMono is a sibling of gIBSCBS at level 4, so one call can read both.
  if (FLeitor.Extrair(4, "gIBSCBSMono"_campo)) {
    TgIBSCBSMono &m = t.gIBSCBSMono;
    m.Informado = true;
    m.vTotIBSMonoItem = Moeda("vTotIBSMonoItem"_campo);
    m.vTotCBSMonoItem = Moeda("vTotCBSMonoItem"_campo);
    // The four mono groups are independent: each is flagged and read only when its own Extrair
    // succeeds.
    if (FLeitor.Extrair(5, "gMonoPadrao"_campo)) {
      m.gMonoPadrao.Informado = true;
      TgMonoPadrao &p = m.gMonoPadrao;
      p.qBCMono = Moeda("qBCMono"_campo);
      p.adRemIBS = Moeda("adRemIBS"_campo);
      p.adRemCBS = Moeda("adRemCBS"_campo);
      p.vIBSMono = Moeda("vIBSMono"_campo);
      p.vCBSMono = Moeda("vCBSMono"_campo);
    }
    if (FLeitor.Extrair(5, "gMonoReten"_campo)) {
      m.gMonoReten.Informado = true;
      TgMonoReten &r = m.gMonoReten;
      r.qBCMonoReten = Moeda("qBCMonoReten"_campo);
      r.adRemIBSReten = Moeda("adRemIBSReten"_campo);
      r.vIBSMonoReten = Moeda("vIBSMonoReten"_campo);
      r.adRemCBSReten = Moeda("adRemCBSReten"_campo);
      r.vCBSMonoReten = Moeda("vCBSMonoReten"_campo);
    }
    if (FLeitor.Extrair(5, "gMonoRet"_campo)) {
      m.gMonoRet.Informado = true;
      TgMonoRet &r = m.gMonoRet;
      r.qBCMonoRet = Moeda("qBCMonoRet"_campo);
      r.adRemIBSRet = Moeda("adRemIBSRet"_campo);
      r.vIBSMonoRet = Moeda("vIBSMonoRet"_campo);
      r.adRemCBSRet = Moeda("adRemCBSRet"_campo);
      r.vCBSMonoRet = Moeda("vCBSMonoRet"_campo);
    }
    if (FLeitor.Extrair(5, "gMonoDif"_campo)) {
      m.gMonoDif.Informado = true;
      TgMonoDif &d = m.gMonoDif;
      d.pDifIBS = Moeda("pDifIBS"_campo);
      d.vIBSMonoDif = Moeda("vIBSMonoDif"_campo);
      d.pDifCBS = Moeda("pDifCBS"_campo);
      d.vCBSMonoDif = Moeda("vCBSMonoDif"_campo);
    }
  }

  // vIBS and vCBS are also field names in gIBSCBS and gAjusteCompet; which group's value is read
  // depends on the Extrair just before, not on the name.
  if (FLeitor.Extrair(4, "gTransfCred"_campo)) {
    t.gTransfCred.Informado = true;
    t.gTransfCred.vIBS = Moeda("vIBS"_campo);
    t.gTransfCred.vCBS = Moeda("vCBS"_campo);
  }
  if (FLeitor.Extrair(4, "gAjusteCompet"_campo)) {
    t.gAjusteCompet.competApur = Str("competApur"_campo);
    t.gAjusteCompet.vIBS = Moeda("vIBS"_campo);
    t.gAjusteCompet.vCBS = Moeda("vCBS"_campo);
  }
  if (FLeitor.Extrair(4, "gEstornoCred"_campo)) {
    t.gEstornoCred.Informado = true;
    t.gEstornoCred.vIBSEstCred = Moeda("vIBSEstCred"_campo);
    t.gEstornoCred.vCBSEstCred = Moeda("vCBSEstCred"_campo);
  }
  // vBCCredPres and cCredPres are read from gCredPresOper before its two level-5 groups, which
  // LerCredPres looks up one after the other.
  if (FLeitor.Extrair(4, "gCredPresOper"_campo)) {
    TgCredPresOper &o = t.gCredPresOper;
    o.vBCCredPres = Moeda("vBCCredPres"_campo);
    o.cCredPres = Str("cCredPres"_campo);
    LerCredPres(5, "gIBSCredPres"_campo, o.gIBSCredPres);
    LerCredPres(5, "gCBSCredPres"_campo, o.gCBSCredPres);
  }
  if (FLeitor.Extrair(4, "gCredPresIBSZFM"_campo)) {
    TgCredPresIBSZFM &z = t.gCredPresIBSZFM;
    // This competApur is distinct from the one in gAjusteCompet; the Extrair of gCredPresIBSZFM
    // decides which is read.
    z.competApur = Str("competApur"_campo);
    z.tpCredPresIBSZFM = Codigo<TtpCredPresIBSZFM>("tpCredPresIBSZFM"_campo);
    z.vCredPresIBSZFM = Moeda("vCredPresIBSZFM"_campo);
  }
}

// ---------------------------------------------------------------------------
// total (level 1), its groups from level 2

void TNFeR::LerTotaisReforma() {
  TTotal &tot = FNFe.Total;
  // vNFTot is read with total as the current group, before ISTot or IBSCBSTot is looked for at
  // level 2.
  tot.vNFTot = Moeda("vNFTot"_campo);
  if (FLeitor.Extrair(2, "ISTot"_campo)) {
    tot.ISTot.Informado = true;
    tot.ISTot.vIS = Moeda("vIS"_campo);
  }

  TIBSCBSTot &t = tot.IBSCBSTot;
  // When IBSCBSTot is absent, the return also skips its level-3 groups, leaving them and their
  // Informado as they were.
  if (!FLeitor.Extrair(2, "IBSCBSTot"_campo)) return;
  t.Informado = true;
  t.vBCIBSCBS = Moeda("vBCIBSCBS"_campo);
  // gIBS reads its own totals, then gIBSUF and gIBSMun at level 4; vDif and vDevTrib exist in
  // both, and the preceding Extrair decides which is read.
  if (FLeitor.Extrair(3, "gIBS"_campo)) {
    t.gIBS.Informado = true;
    TgIBSTot &ibs = t.gIBS;
    ibs.vIBS = Moeda("vIBS"_campo);
    ibs.vCredPres = Moeda("vCredPres"_campo);
    ibs.vCredPresCondSus = Moeda("vCredPresCondSus"_campo);
    if (FLeitor.Extrair(4, "gIBSUF"_campo)) {
      ibs.gIBSUF.vDif = Moeda("vDif"_campo);
      ibs.gIBSUF.vDevTrib = Moeda("vDevTrib"_campo);
      ibs.gIBSUF.vIBSUF = Moeda("vIBSUF"_campo);
    }
    if (FLeitor.Extrair(4, "gIBSMun"_campo)) {
      ibs.gIBSMun.vDif = Moeda("vDif"_campo);
      ibs.gIBSMun.vDevTrib = Moeda("vDevTrib"_campo);
      ibs.gIBSMun.vIBSMun = Moeda("vIBSMun"_campo);
    }
  }
  // The CBS totals carry vDif and vDevTrib directly, with no state and municipal split as under
  // gIBS.
  if (FLeitor.Extrair(3, "gCBS"_campo)) {
    t.gCBS.Informado = true;
    TgCBSTot &cbs = t.gCBS;
    cbs.vDif = Moeda("vDif"_campo);
    cbs.vDevTrib = Moeda("vDevTrib"_campo);
    cbs.vCBS = Moeda("vCBS"_campo);
    cbs.vCredPres = Moeda("vCredPres"_campo);
    cbs.vCredPresCondSus = Moeda("vCredPresCondSus"_campo);
  }
  if (FLeitor.Extrair(3, "gMono"_campo)) {
    t.gMono.Informado = true;
    TgMonoTot &m = t.gMono;
    m.vIBSMono = Moeda("vIBSMono"_campo);
    m.vCBSMono = Moeda("vCBSMono"_campo);
    m.vIBSMonoReten = Moeda("vIBSMonoReten"_campo);
    m.vCBSMonoReten = Moeda("vCBSMonoReten"_campo);
    m.vIBSMonoRet = Moeda("vIBSMonoRet"_campo);
    m.vCBSMonoRet = Moeda("vCBSMonoRet"_campo);
  }
  // Same field names as the item's gEstornoCred in LerIBSCBS, but stored in the totals model.
  if (FLeitor.Extrair(3, "gEstornoCred"_campo)) {
    t.gEstornoCred.Informado = true;
    t.gEstornoCred.vIBSEstCred = Moeda("vIBSEstCred"_campo);
    t.gEstornoCred.vCBSEstCred = Moeda("vCBSEstCred"_campo);
  }
}

// ---------------------------------------------------------------------------
// infPAA (level 1)

void TNFeR::LerInfPAA() {
  // SignatureValue, Modulus and Exponent are read with no further Extrair, straight after infPAA
  // becomes the current group.
  if (!FLeitor.Extrair(1, "infPAA"_campo)) return;
  TinfPAA &paa = FNFe.infPAA;
  paa.CNPJPAA = Str("CNPJPAA"_campo);
  paa.PAASignature.SignatureValue = Str("SignatureValue"_campo);
  paa.PAASignature.RSAKeyValue.Modulus = Str("Modulus"_campo);
  paa.PAASignature.RSAKeyValue.Exponent = Str("Exponent"_campo);
}

// ---------------------------------------------------------------------------
// Groups of layout 4.00 that earlier packages already had

// gCred, infProdNFF and infProdEmb of prod (level 2), at level 3.
void TNFeR::LerProdutoComplementos(TProd &prod) {
  // gCred is cleared first, then one item is appended for each occurrence at level 3, with k
  // counted from 1 until the first miss.
  prod.gCred.Clear();
  for (int k = 1; FLeitor.Extrair(3, "gCred"_campo, k); ++k) {
    TgCredCollectionItem &c = prod.gCred.New();
    c.cCredPresumido = Str("cCredPresumido"_campo);
    c.pCredPresumido = Moeda("pCredPresumido"_campo);
    c.vCredPresumido = Moeda("vCredPresumido"_campo);
  }
  // infProdNFF and infProdEmb are single groups; an absent one leaves prod's fields unchanged.
  if (FLeitor.Extrair(3, "infProdNFF"_campo)) {
    prod.infProdNFF.cProdFisco = Str("cProdFisco"_campo);
    prod.infProdNFF.cOperNFF = Str("cOperNFF"_campo);
  }
  if (FLeitor.Extrair(3, "infProdEmb"_campo)) {
    prod.infProdEmb.xEmb = Str("xEmb"_campo);
    prod.infProdEmb.qVolEmb = Moeda("qVolEmb"_campo);
    prod.infProdEmb.uEmb = Str("uEmb"_campo);
  }
}

// pBio of comb (level 3, the current group) and its origComb items at
// level 4.
void TNFeR::LerOrigemComb(TComb &comb) {
  // pBio is read before the loop, while comb is still the current group; each origComb found then
  // serves the three reads that follow it.
  comb.pBio = Moeda("pBio"_campo);
  comb.origComb.Clear();
  for (int k = 1; FLeitor.Extrair(4, "origComb"_campo, k); ++k) {
    TorigCombCollectionItem &o = comb.origComb.New();
    o.indImport = Str("indImport"_campo);
    o.cUFOrig = Int("cUFOrig"_campo);
    o.pOrig = Moeda("pOrig"_campo);
  }
}

// obsItem of the item (det at level 1), at level 2; the item's own fields are
// read before.
void TNFeR::LerObsItem(TobsItem &obs) {
  // Without obsItem, neither observation is looked for and obs keeps its values.
  if (!FLeitor.Extrair(2, "obsItem"_campo)) return;
  if (FLeitor.Extrair(3, "obsCont"_campo)) {
    // xCampo is an attribute of the obsCont element, read with rAtributo by attribute and element
    // name, while xTexto is a child field read with Str.
    obs.obsCont.xCampo = FLeitor.rAtributo("xCampo", "obsCont");
    obs.obsCont.xTexto = Str("xTexto"_campo);
  }
  if (FLeitor.Extrair(3, "obsFisco"_campo)) {
    // obsFisco is split the same way: xCampo from the attribute, xTexto from the child.
    obs.obsFisco.xCampo = FLeitor.rAtributo("xCampo", "obsFisco");
    obs.obsFisco.xTexto = Str("xTexto"_campo);
  }
}

// infSolicNFF and agropecuario (level 1).
void TNFeR::LerInfSolicNFFAgropecuario() {
  // infSolicNFF carries one field; whether it is found does not affect the agropecuario check that
  // follows.
  if (FLeitor.Extrair(1, "infSolicNFF"_campo)) FNFe.infSolicNFF.xSolic = Str("xSolic"_campo);
  // When agropecuario is absent, the return comes before the clear, so defensivo and guiaTransito
  // keep what they held.
  if (!FLeitor.Extrair(1, "agropecuario"_campo)) return;
  Tagropecuario &agro = FNFe.agropecuario;
  agro.defensivo.Clear();
  // One defensivo item is appended for each occurrence at level 2, after the list is cleared.
  for (int k = 1; FLeitor.Extrair(2, "defensivo"_campo, k); ++k) {
    TdefensivoCollectionItem &d = agro.defensivo.New();
    d.nReceituario = Str("nReceituario"_campo);
    d.CPFRespTec = Str("CPFRespTec"_campo);
  }
  // guiaTransito is a single group; all four of its fields are read as text.
  if (FLeitor.Extrair(2, "guiaTransito"_campo)) {
    agro.guiaTransito.tpGuia = Str("tpGuia"_campo);
    agro.guiaTransito.UFGuia = Str("UFGuia"_campo);
    agro.guiaTransito.serieGuia = Str("serieGuia"_campo);
    agro.guiaTransito.nGuia = Str("nGuia"_campo);
  }
}
