// TNFe: one NF-e / NFC-e (layout 4.00) held in memory as a tree of groups
// that mirrors the infNFe element.  Every member bears the name of the XML tag
// it stands for, so writer and reader map tag to member one to one.
//
// Conventions for code that fills or reads the tree:
//
// * Groups are plain structs with public members and value semantics.  Every
//   group exists from construction (there are no null groups); whether a group
//   is written is the writer's decision from its contents.
// * Member types: text std::string (UTF-8, "" = unset); int32 int; money,
//   quantities, rates and percentages Currency (four decimals, ties to even
//   when a double or a wider text is stored); date-times TDateTime (0 = unset);
//   double only for TProd::vUnCom / vUnTrib, TCana::qTotMes / qTotAnt / qTotGer
//   and the layout version; coded fields are the enumerations of Enums.h and
//   start at their first declared value unless noted.
// * Coded fields convert with EnumToStr(value) and StrToEnum<Type>(ok, text)
//   (Enums.h).  Reading never fails: an unknown code gives the table's first
//   value and ok == false.
// * Lists (types ending in Collection) are TFiscalObjectList<Item>:
//       auto &item = NFe.Det.New();     // append a fresh item, get a reference
//       item.Prod.xProd = "...";        // (Add() is the same as New())
//       NFe.Det.Count(); NFe.Det[i]; NFe.Det.Items(i); NFe.Det.Delete(i);
//       NFe.Det.Clear(); for (auto &d : NFe.Det) ...
//   References from New() stay valid while the list grows.  An index out of
//   range throws EListError.
// * Copying (copy constructor, operator= or Assign) is deep: the copy shares
//   nothing with its source.
// * The layout version is read through infNFe.Versao() (stored 0 reads as 2)
//   and set with infNFe.SetVersao(); infNFe.VersaoStr() gives `versao="4.00"`.
// * The groups of the tax reform (IBS, CBS, IS; layout PL_010) are declared in
//   NFeReforma.h and held here where the layout puts them.
#pragma once

#include <string>

#include "nfe/model/Currency.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/model/FiscalGrupo.h"
#include "nfe/model/FiscalObjectList.h"
#include "nfe/model/NFeReforma.h"

// --------------------------------------------------------------------------
// infNFe attributes

class TInfNFe : public TFiscalGrupo<TInfNFe> {
public:
  std::string ID;  // "NFe" + the 44-digit access key, set by the writer

  // The stored version when above 0, otherwise 2 (notes without a version
  // attribute predate layout 3.00).
  double Versao() const noexcept { return FVersao > 0 ? FVersao : 2; }
  double VersaoArmazenada() const noexcept { return FVersao; }
  void SetVersao(double versao) noexcept { FVersao = versao; }
  // versao="2.00" / versao="4.00": the attribute as written inside a tag.
  std::string VersaoStr() const;

private:
  double FVersao = 0;
};

// --------------------------------------------------------------------------
// ide

struct TRefNF : TFiscalGrupo<TRefNF> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
};

struct TRefNFP : TFiscalGrupo<TRefNFP> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  std::string modelo;
  int serie = 0;
  int nNF = 0;
};

struct TRefECF : TFiscalGrupo<TRefECF> {
  TpcnECFModRef modelo{};
  std::string nECF;
  std::string nCOO;
};

struct TNFrefCollectionItem : TFiscalGrupo<TNFrefCollectionItem> {
  std::string refNFe;
  std::string refNFeSig;
  std::string refCTe;
  TRefNF RefNF;
  TRefNFP RefNFP;
  TRefECF RefECF;
};
using TNFrefCollection = TFiscalObjectList<TNFrefCollectionItem>;

struct TIde : TFiscalGrupo<TIde> {
  int cUF = 0;
  int cNF = 0;
  std::string natOp;
  TpcnIndicadorPagamento indPag{};  // written only before layout 4.00
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
  TDateTime dEmi = 0;     // dhEmi
  TDateTime dSaiEnt = 0;  // dhSaiEnt
  TDateTime hSaiEnt = 0;  // layouts before 3.00 only
  TDateTime dPrevEntrega = 0;
  TpcnTipoNFe tpNF{};
  TpcnDestinoOperacao idDest{};
  int cMunFG = 0;
  int cMunFGIBS = 0;
  TNFrefCollection NFref;
  TpcnTipoImpressao tpImp{};
  TpcnTipoEmissao tpEmis{};
  int cDV = 0;
  TpcnTipoAmbiente tpAmb{};
  TpcnFinalidadeNFe finNFe{};
  TtpNFDebito tpNFDebito = tndNenhum;
  TtpNFCredito tpNFCredito = tncNenhum;
  TpcnConsumidorFinal indFinal{};
  TpcnPresencaComprador indPres{};
  TindIntermed indIntermed{};
  std::string cIndOp;
  TpcnProcessoEmissao procEmi{};
  std::string verProc;
  TDateTime dhCont = 0;
  std::string xJust;
  TgCompraGov gCompraGov;
  TgPagAntecipado gPagAntecipado;
  // The offset from UTC each date-time was read with ("-04:00"), written
  // back with it so that a note loaded from XML keeps its instants; empty:
  // the configured zone.
  std::string dhEmiFuso, dhSaiEntFuso, dhContFuso;
};

// --------------------------------------------------------------------------
// Parties

// Address of the issuer (TenderEmit) and of the recipient (TenderDest).
struct TEndereco : TFiscalGrupo<TEndereco> {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 1058;
  std::string xPais = "BRASIL";
  std::string fone;
};
using TenderEmit = TEndereco;
using TenderDest = TEndereco;

struct TEmit : TFiscalGrupo<TEmit> {
  std::string CNPJCPF;  // 14 digits: CNPJ; 11: CPF
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  TpcnCRT CRT = crtRegimeNormal;
  std::string ISUFEmit;
};

struct TAvulsa : TFiscalGrupo<TAvulsa> {
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  TDateTime dEmi = 0;
  Currency vDAR;
  std::string repEmi;
  TDateTime dPag = 0;
};

struct TDest : TFiscalGrupo<TDest> {
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string xNome;
  TenderDest EnderDest;
  TpcnindIEDest indIEDest{};
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;
};

// Pick-up (TRetirada) and delivery (TEntrega) places.
struct TLocal : TFiscalGrupo<TLocal> {
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;
  std::string IE;
};
using TRetirada = TLocal;
using TEntrega = TLocal;

struct TautXMLCollectionItem : TFiscalGrupo<TautXMLCollectionItem> {
  std::string CNPJCPF;
};
using TautXMLCollection = TFiscalObjectList<TautXMLCollectionItem>;

// --------------------------------------------------------------------------
// Products

struct TNVECollectionItem : TFiscalGrupo<TNVECollectionItem> {
  std::string NVE;
};
using TNVECollection = TFiscalObjectList<TNVECollectionItem>;

struct TAdiCollectionItem : TFiscalGrupo<TAdiCollectionItem> {
  int nAdicao = 0;
  int nSeqAdi = 0;
  std::string cFabricante;
  Currency vDescDI;
  std::string nDraw;
};
using TAdiCollection = TFiscalObjectList<TAdiCollectionItem>;

struct TDICollectionItem : TFiscalGrupo<TDICollectionItem> {
  std::string nDi;
  TDateTime dDi = 0;
  std::string xLocDesemb;
  std::string UFDesemb;
  TDateTime dDesemb = 0;
  TpcnTipoViaTransp tpViaTransp{};
  Currency vAFRMM;
  TpcnTipoIntermedio tpIntermedio{};
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  TAdiCollection adi;
};
using TDICollection = TFiscalObjectList<TDICollectionItem>;

struct TdetExportCollectionItem : TFiscalGrupo<TdetExportCollectionItem> {
  std::string nDraw;
  std::string nRE;
  std::string chNFe;
  Currency qExport;
};
using TdetExportCollection = TFiscalObjectList<TdetExportCollectionItem>;

struct TRastroCollectionItem : TFiscalGrupo<TRastroCollectionItem> {
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  std::string cAgreg;
};
using TRastroCollection = TFiscalObjectList<TRastroCollectionItem>;

struct TveicProd : TFiscalGrupo<TveicProd> {
  TpcnTipoOperacao tpOP{};
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  std::string tpComb;
  // "02 - GASOLINA" for tpComb "02"; tpComb itself for a code outside 1..18.
  std::string CombDescricao() const;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  int anoMod = 0;
  int anoFab = 0;
  std::string tpPint;
  int tpVeic = 0;
  int espVeic = 0;
  std::string VIN;
  TpcnCondicaoVeiculo condVeic{};
  std::string cMod;
  std::string cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;
};

struct TmedCollectionItem : TFiscalGrupo<TmedCollectionItem> {
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  Currency vPMC;
};
using TmedCollection = TFiscalObjectList<TmedCollectionItem>;

struct TarmaCollectionItem : TFiscalGrupo<TarmaCollectionItem> {
  TpcnTipoArma tpArma{};
  std::string nSerie;
  std::string nCano;
  std::string descr;
};
using TarmaCollection = TFiscalObjectList<TarmaCollectionItem>;

struct TCIDE : TFiscalGrupo<TCIDE> {
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;
};

struct TICMSComb : TFiscalGrupo<TICMSComb> {
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;
};

struct TICMSInter : TFiscalGrupo<TICMSInter> {
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;
};

struct TICMSCons : TFiscalGrupo<TICMSCons> {
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  std::string UFcons;
};

struct Tencerrante : TFiscalGrupo<Tencerrante> {
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  Currency vEncIni;
  Currency vEncFin;
};

struct TComb : TFiscalGrupo<TComb> {
  int cProdANP = 0;
  Currency pMixGN;
  std::string descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  std::string CODIF;
  Currency qTemp;
  std::string UFcons;
  TCIDE CIDE;
  TICMSComb ICMS;
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
  Currency pBio;
  TorigCombCollection origComb;
};

struct TProd : TFiscalGrupo<TProd> {
  std::string cProd;
  int nItem = 0;  // 1-based; the nItem attribute of det
  std::string cEAN;
  std::string cBarra;
  std::string xProd;
  std::string NCM;
  TNVECollection NVE;
  std::string EXTIPI;
  std::string CFOP;
  std::string uCom;
  Currency qCom;
  double vUnCom = 0;  // up to 10 decimals in the layout
  Currency vProd;
  std::string cEANTrib;
  std::string cBarraTrib;
  std::string uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  TpcnIndicadorTotal IndTot{};  // itSomaTotalNFe
  TindBemMovelUsado indBemMovelUsado = ibmNenhum;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TdetExportCollection detExport;
  TRastroCollection rastro;
  TveicProd veicProd;
  TmedCollection med;
  TarmaCollection arma;
  TComb comb;
  std::string nRECOPI;
  std::string nFCI;
  std::string CEST;
  TpcnIndEscala indEscala = ieNenhum;
  std::string CNPJFab;
  std::string cBenef;
  TgCredCollection gCred;
  TtpCredPresIBSZFM tpCredPresIBSZFM = tcpNenhum;
  TinfProdNFF infProdNFF;
  TinfProdEmb infProdEmb;
};

// --------------------------------------------------------------------------
// Item taxes

// One object for every ICMS variant; the writer picks the members the
// variant (chosen by CST or CSOSN) uses.
struct TICMS : TFiscalGrupo<TICMS> {
  TpcnOrigemMercadoria orig{};
  TpcnCSTIcms CST{};      // cst00
  TpcnCSOSNIcms CSOSN{};  // csosnVazio
  TpcnDeterminacaoBaseIcms modBC{};
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  TpcnDeterminacaoBaseIcmsST modBCST{};
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  std::string UFST;
  Currency pBCOp;
  Currency vBCSTRet;
  Currency vICMSSTRet;
  TpcnMotivoDesoneracaoICMS motDesICMS{};
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  Currency vICMSSubstituto;
  Currency vICMSSTDeson;
  TpcnMotivoDesoneracaoICMS motDesICMSST{};
  Currency pFCPDif;
  Currency vFCPDif;
  Currency vFCPEfet;
  TindDeduzDeson indDeduzDeson = iddNenhum;
  std::string cBenefRBC;
  // Monophase ICMS of fuels (ICMS02, ICMS15, ICMS53, ICMS61).
  Currency qBCMono;
  Currency adRemICMS;
  Currency vICMSMono;
  Currency qBCMonoReten;
  Currency adRemICMSReten;
  Currency vICMSMonoReten;
  Currency pRedAdRem;
  TmotRedAdRem motRedAdRem = mraNenhum;
  Currency vICMSMonoOp;
  Currency vICMSMonoDif;
  Currency qBCMonoDif;
  Currency adRemICMSDif;
  Currency qBCMonoRet;
  Currency adRemICMSRet;
  Currency vICMSMonoRet;
};

struct TIPI : TFiscalGrupo<TIPI> {
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  int qSelo = 0;
  std::string cEnq;
  TpcnCstIpi CST{};  // ipi00
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;
};

struct TII : TFiscalGrupo<TII> {
  Currency vBc;
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;
};

struct TPIS : TFiscalGrupo<TPIS> {
  TpcnCstPis CST{};  // pis01
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;
};

struct TPISST : TFiscalGrupo<TPISST> {
  Currency vBc;
  Currency pPis;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;
  TIndSomaPISST indSomaPISST{};
};

struct TCOFINS : TFiscalGrupo<TCOFINS> {
  TpcnCstCofins CST{};  // cof01
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  Currency vBCProd;
  Currency vAliqProd;
  Currency qBCProd;
};

struct TCOFINSST : TFiscalGrupo<TCOFINSST> {
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;
  TIndSomaCOFINSST indSomaCOFINSST{};
};

struct TISSQN : TFiscalGrupo<TISSQN> {
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  int cMunFG = 0;
  std::string cListServ;
  TpcnISSQNcSitTrib cSitTrib{};
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  TpcnindISSRet indISSRet{};
  Currency vISSRet;
  TpcnindISS indISS{};
  std::string cServico;
  int cMun = 0;
  int cPais = 0;
  std::string nProcesso;
  TpcnindIncentivo indIncentivo{};
};

struct TICMSUFDest : TFiscalGrupo<TICMSUFDest> {
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
};

struct TImposto : TFiscalGrupo<TImposto> {
  Currency vTotTrib;
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
  TIS IS;
  TIBSCBS IBSCBS;
};

struct TDetCollectionItem : TFiscalGrupo<TDetCollectionItem> {
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;
  Currency vIPIDevol;
  std::string infAdProd;
  TobsItem obsItem;
  Currency vItem;
  TDFeReferenciado DFeReferenciado;
};
using TDetCollection = TFiscalObjectList<TDetCollectionItem>;

// --------------------------------------------------------------------------
// Totals

struct TICMSTot : TFiscalGrupo<TICMSTot> {
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency qBCMono;
  Currency vICMSMono;
  Currency qBCMonoReten;
  Currency vICMSMonoReten;
  Currency qBCMonoRet;
  Currency vICMSMonoRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;
  Currency vTotTrib;
};

struct TISSQNtot : TFiscalGrupo<TISSQNtot> {
  Currency vServ;
  Currency vBC;
  Currency vISS;
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet = 0;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  TpcnRegTribISSQN cRegTrib{};  // RTISSMicroempresaMunicipal
};

struct TretTrib : TFiscalGrupo<TretTrib> {
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;
};

struct TTotal : TFiscalGrupo<TTotal> {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
  TISTot ISTot;
  TIBSCBSTot IBSCBSTot;
  Currency vNFTot;
};

// --------------------------------------------------------------------------
// Transport

struct TTransporta : TFiscalGrupo<TTransporta> {
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;
};

struct TretTransp : TFiscalGrupo<TretTransp> {
  Currency vServ;
  Currency vBCRet;
  Currency pICMSRet;
  Currency vICMSRet;
  std::string CFOP;
  int cMunFG = 0;
};

// Vehicle (TveicTransp) and trailer (TreboqueCollectionItem).
struct TVeiculo : TFiscalGrupo<TVeiculo> {
  std::string placa;
  std::string UF;
  std::string RNTC;
};
using TveicTransp = TVeiculo;
using TreboqueCollectionItem = TVeiculo;
using TreboqueCollection = TFiscalObjectList<TreboqueCollectionItem>;

struct TLacresCollectionItem : TFiscalGrupo<TLacresCollectionItem> {
  std::string nLacre;
};
using TLacresCollection = TFiscalObjectList<TLacresCollectionItem>;

struct TVolCollectionItem : TFiscalGrupo<TVolCollectionItem> {
  int qVol = 0;
  std::string esp;
  std::string marca;
  std::string nVol;
  Currency pesoL;
  Currency pesoB;
  TLacresCollection Lacres;
};
using TVolCollection = TFiscalObjectList<TVolCollectionItem>;

struct TTransp : TFiscalGrupo<TTransp> {
  TpcnModalidadeFrete modFrete{};  // mfContaEmitente
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TreboqueCollection Reboque;
  std::string vagao;
  std::string balsa;
};

// --------------------------------------------------------------------------
// Billing and payment

struct TFat : TFiscalGrupo<TFat> {
  std::string nFat;
  Currency vOrig;
  Currency vDesc;
  Currency vLiq;
};

struct TDupCollectionItem : TFiscalGrupo<TDupCollectionItem> {
  std::string nDup;
  TDateTime dVenc = 0;
  Currency vDup;
};
using TDupCollection = TFiscalObjectList<TDupCollectionItem>;

struct TCobr : TFiscalGrupo<TCobr> {
  TFat Fat;
  TDupCollection Dup;
};

// One detPag.
struct TpagCollectionItem : TFiscalGrupo<TpagCollectionItem> {
  TpcnIndicadorPagamento indPag = ipNenhum;
  TpcnFormaPagamento tPag{};  // fpDinheiro
  std::string xPag;
  Currency vPag;
  TDateTime dPag = 0;
  std::string CNPJPag;
  std::string UFPag;
  TtpIntegra tpIntegra{};
  std::string CNPJ;
  TpcnBandeiraCartao tBand{};
  std::string cAut;
  std::string CNPJReceb;
  std::string idTermPag;
};

// The pag group: its detPag items plus the change given back.
class TpagCollection : public TFiscalObjectList<TpagCollectionItem> {
public:
  Currency vTroco;
  void Assign(const TpagCollection &origem) { *this = origem; }
};

struct TinfIntermed : TFiscalGrupo<TinfIntermed> {
  std::string CNPJ;
  std::string idCadIntTran;
};

// --------------------------------------------------------------------------
// Additional information, export, purchase, sugar cane

// Observation of the taxpayer (TobsContCollectionItem) or of the tax office
// (TobsFiscoCollectionItem).
struct TObsCollectionItem : TFiscalGrupo<TObsCollectionItem> {
  std::string xCampo;
  std::string xTexto;
};
using TobsContCollectionItem = TObsCollectionItem;
using TobsFiscoCollectionItem = TObsCollectionItem;
using TobsContCollection = TFiscalObjectList<TobsContCollectionItem>;
using TobsFiscoCollection = TFiscalObjectList<TobsFiscoCollectionItem>;

struct TprocRefCollectionItem : TFiscalGrupo<TprocRefCollectionItem> {
  std::string nProc;
  TpcnIndicadorProcesso indProc{};
  std::string tpAto;
};
using TprocRefCollection = TFiscalObjectList<TprocRefCollectionItem>;

struct TInfAdic : TFiscalGrupo<TInfAdic> {
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
};

struct TExporta : TFiscalGrupo<TExporta> {
  std::string UFembarq;
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;
};

struct TCompra : TFiscalGrupo<TCompra> {
  std::string xNEmp;
  std::string xPed;
  std::string xCont;
};

struct TForDiaCollectionItem : TFiscalGrupo<TForDiaCollectionItem> {
  int dia = 0;
  Currency qtde;
};
using TForDiaCollection = TFiscalObjectList<TForDiaCollectionItem>;

struct TDeducCollectionItem : TFiscalGrupo<TDeducCollectionItem> {
  std::string xDed;
  Currency vDed;
};
using TDeducCollection = TFiscalObjectList<TDeducCollectionItem>;

struct TCana : TFiscalGrupo<TCana> {
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  Currency vTotDed;
  Currency vLiqFor;
};

// --------------------------------------------------------------------------
// Closing groups

struct TinfNFeSupl : TFiscalGrupo<TinfNFeSupl> {
  std::string qrCode;
  std::string urlChave;
};

// Values of the XML signature of a signed note, written back from the model
// when the note is generated again.
struct TSignature : TFiscalGrupo<TSignature> {
  std::string URI;  // "#NFe" + key
  std::string DigestValue;
  std::string SignatureValue;
  std::string X509Certificate;
};

// The authorisation protocol attached to a note (protNFe/infProt), plus the
// inputs from which the nfeProc envelope is built.
struct TProcNFe : TFiscalGrupo<TProcNFe> {
  TpcnTipoAmbiente tpAmb{};
  std::string verAplic;
  std::string chNFe;
  TDateTime dhRecbto = 0;
  std::string dhRecbtoFuso;  // as TIde::dhEmiFuso
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  int cMsg = 0;
  std::string xMsg;
  std::string Versao;    // service version of the envelope ("4.00")
  std::string XML_NFe;   // signed note without declaration
  std::string XML_prot;  // the protNFe element
  std::string PathNFe;
  std::string PathRetConsReciNFe;
  std::string PathRetConsSitNFe;
};

struct TinfRespTec : TFiscalGrupo<TinfRespTec> {
  std::string CNPJ;
  std::string xContato;
  std::string email;
  std::string fone;
  int idCSRT = 0;
  std::string hashCSRT;
};

// --------------------------------------------------------------------------

class TNFe {
public:
  TInfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TinfIntermed infIntermed;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  TCana cana;
  TinfNFeSupl infNFeSupl;
  TSignature signature;
  TProcNFe procNFe;
  TinfRespTec infRespTec;
  TinfSolicNFF infSolicNFF;
  Tagropecuario agropecuario;
  TinfPAA infPAA;

  // Makes this note an independent copy of `origem` (items are copied, never
  // shared).
  void Assign(const TNFe &origem) { *this = origem; }
};
