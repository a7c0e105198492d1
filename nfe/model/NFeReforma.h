// Groups of the consumption-tax reform (IBS, CBS and IS) in the NF-e / NFC-e
// 4.00: the layout PL_010 (leiauteNFe_v4.00.xsd and DFeTiposBasicos_v1.00.xsd)
// and the technical note 2025.002.  NFe.h holds them where the layout puts
// them:
//
//   Ide.dPrevEntrega, cMunFGIBS, tpNFDebito, tpNFCredito, cIndOp,
//       gCompraGov, gPagAntecipado
//   Emit.ISUFEmit
//   Det[i].Prod.tpCredPresIBSZFM, indBemMovelUsado
//   Det[i].Imposto.IS, Imposto.IBSCBS
//   Det[i].vItem, DFeReferenciado
//   Total.ISTot, IBSCBSTot, vNFTot
//   infPAA
//
// The conventions of NFe.h hold: names are the XML tags, money, rates and
// quantities are Currency, codes are the enumerations of EnumsReforma.h, and
// codes the tax tables keep growing (CST, cClassTrib, cCredPres) are text.
//
// Whether a group is written follows from its contents: a group with a
// required code or key is written when that is filled; a group of values
// alone (TGrupoOpcional) when one of them is not zero or when it is marked
// Informado.  The reader marks every such group it finds, so a group whose
// values are all zero (a deferral of 0 %, a reduction of nothing) survives
// reading and writing; a program filling a note sets Informado only for a
// group it wants written with zeros.
#pragma once

#include <string>

#include "nfe/model/Currency.h"
#include "nfe/model/EnumsReforma.h"
#include "nfe/model/FiscalGrupo.h"
#include "nfe/model/FiscalObjectList.h"

// An optional group of values: written when Informado or any value is not
// zero.
struct TGrupoOpcional {
  bool Informado = false;
};

// --------------------------------------------------------------------------
// ide

struct TrefDFeAntCollectionItem : TFiscalGrupo<TrefDFeAntCollectionItem> {
  std::string refDFeAnt;  // access key of an earlier document
};
using TrefDFeAntCollection = TFiscalObjectList<TrefDFeAntCollectionItem>;

// Sale to a government body; written when tpEnteGov is filled or the group
// was read (a code outside the table then shows as an empty tpEnteGov and an
// alert instead of a group that silently disappears).
struct TgCompraGov : TFiscalGrupo<TgCompraGov>, TGrupoOpcional {
  TtpEnteGov tpEnteGov = tegNenhum;
  Currency pRedutor;
  TtpOperGov tpOperGov = togNenhum;
  TrefDFeAntCollection refDFeAnt;
};

struct TrefNFeCollectionItem : TFiscalGrupo<TrefNFeCollectionItem> {
  std::string refNFe;  // access key
};
using TrefNFeCollection = TFiscalObjectList<TrefNFeCollectionItem>;

// Notes of advance payment this note settles; written when it has one.
struct TgPagAntecipado : TFiscalGrupo<TgPagAntecipado> {
  TrefNFeCollection refNFe;
};

// --------------------------------------------------------------------------
// Item: IS (Imposto Seletivo)

// Written when CSTIS is filled.  The value sequence (vBCIS .. vIS) is written
// when one of its values is not zero or uTrib is filled; uTrib and qTrib when
// uTrib is filled.  pISEspec is the rate per unit of PL_010b and PL_010d;
// PL_010e replaced it by adRemIS in the same place.
struct TIS : TFiscalGrupo<TIS> {
  std::string CSTIS;
  std::string cClassTribIS;
  Currency vBCIS;
  Currency pIS;
  Currency pISEspec;
  Currency adRemIS;
  std::string uTrib;
  Currency qTrib;
  Currency vIS;
};

// --------------------------------------------------------------------------
// Item: IBSCBS, its rates by sphere

// Deferral.
struct TgDif : TFiscalGrupo<TgDif>, TGrupoOpcional {
  Currency pDif;
  Currency vDif;
};

// Tax given back in the note itself.
struct TgDevTrib : TFiscalGrupo<TgDevTrib>, TGrupoOpcional {
  Currency pDevTrib;  // optional
  Currency vDevTrib;
};

// Rate reduction.
struct TgRed : TFiscalGrupo<TgRed>, TGrupoOpcional {
  Currency pRedAliq;
  Currency pAliqEfet;
};

struct TgIBSUF : TFiscalGrupo<TgIBSUF> {
  Currency pIBSUF;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  Currency vIBSUF;
};

struct TgIBSMun : TFiscalGrupo<TgIBSMun> {
  Currency pIBSMun;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  Currency vIBSMun;
};

// Zero CBS rate of the free-trade areas (ALC / ZFM); written when
// tpALCZFMCBS is filled or the group was read, as gCompraGov.
struct TgALCZFMCBS : TFiscalGrupo<TgALCZFMCBS>, TGrupoOpcional {
  TtpALCZFMCBS tpALCZFMCBS = tazNenhum;
  std::string nProcSuframa;
  Currency pAliqEfetRegCBS;
  Currency vTribRegCBS;
};

struct TgCBS : TFiscalGrupo<TgCBS> {
  Currency pCBS;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  TgALCZFMCBS gALCZFMCBS;
  Currency vCBS;
};

// Regular taxation the operation would have; written when CSTReg is filled.
struct TgTribRegular : TFiscalGrupo<TgTribRegular> {
  std::string CSTReg;
  std::string cClassTribReg;
  Currency pAliqEfetRegIBSUF;
  Currency vTribRegIBSUF;
  Currency pAliqEfetRegIBSMun;
  Currency vTribRegIBSMun;
  Currency pAliqEfetRegCBS;
  Currency vTribRegCBS;
};

// What a government purchase would owe without its reduction.
struct TgTribCompraGov : TFiscalGrupo<TgTribCompraGov>, TGrupoOpcional {
  Currency pAliqIBSUF;
  Currency vTribIBSUF;
  Currency pAliqIBSMun;
  Currency vTribIBSMun;
  Currency pAliqCBS;
  Currency vTribCBS;
};

// IBS and CBS of the item (one of the four variants of IBSCBS).
struct TgIBSCBS : TFiscalGrupo<TgIBSCBS>, TGrupoOpcional {
  Currency vBC;
  TgIBSUF gIBSUF;
  TgIBSMun gIBSMun;
  Currency vIBS;
  TgCBS gCBS;
  TgTribRegular gTribRegular;
  TgTribCompraGov gTribCompraGov;
};

// --------------------------------------------------------------------------
// Item: IBSCBS, monophase (fuels)

struct TgMonoPadrao : TFiscalGrupo<TgMonoPadrao>, TGrupoOpcional {
  Currency qBCMono;
  Currency adRemIBS;
  Currency adRemCBS;
  Currency vIBSMono;
  Currency vCBSMono;
};

// Subject to withholding.
struct TgMonoReten : TFiscalGrupo<TgMonoReten>, TGrupoOpcional {
  Currency qBCMonoReten;
  Currency adRemIBSReten;
  Currency vIBSMonoReten;
  Currency adRemCBSReten;
  Currency vCBSMonoReten;
};

// Withheld earlier.
struct TgMonoRet : TFiscalGrupo<TgMonoRet>, TGrupoOpcional {
  Currency qBCMonoRet;
  Currency adRemIBSRet;
  Currency vIBSMonoRet;
  Currency adRemCBSRet;
  Currency vCBSMonoRet;
};

// Deferral of the monophase tax.
struct TgMonoDif : TFiscalGrupo<TgMonoDif>, TGrupoOpcional {
  Currency pDifIBS;
  Currency vIBSMonoDif;
  Currency pDifCBS;
  Currency vCBSMonoDif;
};

struct TgIBSCBSMono : TFiscalGrupo<TgIBSCBSMono>, TGrupoOpcional {
  TgMonoPadrao gMonoPadrao;
  TgMonoReten gMonoReten;
  TgMonoRet gMonoRet;
  TgMonoDif gMonoDif;
  Currency vTotIBSMonoItem;
  Currency vTotCBSMonoItem;
};

// --------------------------------------------------------------------------
// Item: IBSCBS, the other variants and the credit groups

// Credit transfer.
struct TgTransfCred : TFiscalGrupo<TgTransfCred>, TGrupoOpcional {
  Currency vIBS;
  Currency vCBS;
};

// Adjustment of the assessment period; written when competApur is filled.
struct TgAjusteCompet : TFiscalGrupo<TgAjusteCompet> {
  std::string competApur;  // AAAA-MM
  Currency vIBS;
  Currency vCBS;
};

// Credit reversal (per item, and in the totals).
struct TgEstornoCred : TFiscalGrupo<TgEstornoCred>, TGrupoOpcional {
  Currency vIBSEstCred;
  Currency vCBSEstCred;
};

// Presumed credit of one tax: vCredPresCondSus (under a suspensive condition)
// is written instead of vCredPres when it is not zero.
struct TgCredPres : TFiscalGrupo<TgCredPres>, TGrupoOpcional {
  Currency pCredPres;
  Currency vCredPres;
  Currency vCredPresCondSus;
};

// Presumed credit of the operation; written when cCredPres is filled.
struct TgCredPresOper : TFiscalGrupo<TgCredPresOper> {
  Currency vBCCredPres;
  std::string cCredPres;
  TgCredPres gIBSCredPres;
  TgCredPres gCBSCredPres;
};

// Presumed IBS credit on the balance due in the Manaus free zone; written when
// competApur is filled.
struct TgCredPresIBSZFM : TFiscalGrupo<TgCredPresIBSZFM> {
  std::string competApur;  // AAAA-MM
  TtpCredPresIBSZFM tpCredPresIBSZFM = tcpNenhum;
  Currency vCredPresIBSZFM;
};

// IBS and CBS of an item; written when CST is filled.  The layout takes one
// of gIBSCBS, gIBSCBSMono, gTransfCred and gAjusteCompet, and one of
// gCredPresOper and gCredPresIBSZFM; the writer writes what the model holds
// and reports a second variant.
struct TIBSCBS : TFiscalGrupo<TIBSCBS> {
  std::string CST;
  std::string cClassTrib;
  TindDoacao indDoacao = idoNenhum;
  TgIBSCBS gIBSCBS;
  TgIBSCBSMono gIBSCBSMono;
  TgTransfCred gTransfCred;
  TgAjusteCompet gAjusteCompet;
  TgEstornoCred gEstornoCred;
  TgCredPresOper gCredPresOper;
  TgCredPresIBSZFM gCredPresIBSZFM;
};

// --------------------------------------------------------------------------
// Item: referenced document

// Item of another document this item refers to; written when chaveAcesso is
// filled.
struct TDFeReferenciado : TFiscalGrupo<TDFeReferenciado> {
  std::string chaveAcesso;
  int nItem = 0;  // optional
};

// --------------------------------------------------------------------------
// Totals

struct TISTot : TFiscalGrupo<TISTot>, TGrupoOpcional {
  Currency vIS;
};

struct TgIBSUFTot : TFiscalGrupo<TgIBSUFTot> {
  Currency vDif;
  Currency vDevTrib;
  Currency vIBSUF;
};

struct TgIBSMunTot : TFiscalGrupo<TgIBSMunTot> {
  Currency vDif;
  Currency vDevTrib;
  Currency vIBSMun;
};

struct TgIBSTot : TFiscalGrupo<TgIBSTot>, TGrupoOpcional {
  TgIBSUFTot gIBSUF;
  TgIBSMunTot gIBSMun;
  Currency vIBS;
  Currency vCredPres;
  Currency vCredPresCondSus;
};

struct TgCBSTot : TFiscalGrupo<TgCBSTot>, TGrupoOpcional {
  Currency vDif;
  Currency vDevTrib;
  Currency vCBS;
  Currency vCredPres;
  Currency vCredPresCondSus;
};

struct TgMonoTot : TFiscalGrupo<TgMonoTot>, TGrupoOpcional {
  Currency vIBSMono;
  Currency vCBSMono;
  Currency vIBSMonoReten;
  Currency vCBSMonoReten;
  Currency vIBSMonoRet;
  Currency vCBSMonoRet;
};

struct TIBSCBSTot : TFiscalGrupo<TIBSCBSTot>, TGrupoOpcional {
  Currency vBCIBSCBS;
  TgIBSTot gIBS;
  TgCBSTot gCBS;
  TgMonoTot gMono;
  TgEstornoCred gEstornoCred;
};

// --------------------------------------------------------------------------
// Groups of layout 4.00 that earlier packages already had

// Presumed ICMS credit of the item (up to four).
struct TgCredCollectionItem : TFiscalGrupo<TgCredCollectionItem> {
  std::string cCredPresumido;
  Currency pCredPresumido;
  Currency vCredPresumido;
};
using TgCredCollection = TFiscalObjectList<TgCredCollectionItem>;

// Product of the tax office's simplified note (NFF); written when cProdFisco
// is filled.
struct TinfProdNFF : TFiscalGrupo<TinfProdNFF> {
  std::string cProdFisco;
  std::string cOperNFF;
};

// Packaging of the product; written when xEmb is filled.
struct TinfProdEmb : TFiscalGrupo<TinfProdEmb> {
  std::string xEmb;
  Currency qVolEmb;
  std::string uEmb;
};

// Origin of the fuel's blend (up to 30).
struct TorigCombCollectionItem : TFiscalGrupo<TorigCombCollectionItem> {
  std::string indImport;  // 0 national, 1 imported
  int cUFOrig = 0;
  Currency pOrig;
};
using TorigCombCollection = TFiscalObjectList<TorigCombCollectionItem>;

// One observation of the item; written when xCampo is filled.
struct TobsItemCampo : TFiscalGrupo<TobsItemCampo> {
  std::string xCampo;
  std::string xTexto;
};

struct TobsItem : TFiscalGrupo<TobsItem> {
  TobsItemCampo obsCont;
  TobsItemCampo obsFisco;
};

// Request of the simplified note (NFF); written when xSolic is filled.
struct TinfSolicNFF : TFiscalGrupo<TinfSolicNFF> {
  std::string xSolic;
};

struct TdefensivoCollectionItem : TFiscalGrupo<TdefensivoCollectionItem> {
  std::string nReceituario;
  std::string CPFRespTec;
};
using TdefensivoCollection = TFiscalObjectList<TdefensivoCollectionItem>;

// Transit permit of animals or plants; written when tpGuia is filled.
struct TguiaTransito : TFiscalGrupo<TguiaTransito> {
  std::string tpGuia;
  std::string UFGuia;
  std::string serieGuia;
  std::string nGuia;
};

// Agricultural products: pesticide prescriptions or a transit permit.
struct Tagropecuario : TFiscalGrupo<Tagropecuario> {
  TdefensivoCollection defensivo;
  TguiaTransito guiaTransito;
};

// --------------------------------------------------------------------------
// Signature and authorisation provider (PAA)

struct TRSAKeyValue : TFiscalGrupo<TRSAKeyValue> {
  std::string Modulus;   // Base64
  std::string Exponent;  // Base64
};

struct TPAASignature : TFiscalGrupo<TPAASignature> {
  std::string SignatureValue;  // Base64
  TRSAKeyValue RSAKeyValue;
};

// Written when CNPJPAA is filled.
struct TinfPAA : TFiscalGrupo<TinfPAA> {
  std::string CNPJPAA;
  TPAASignature PAASignature;
};
