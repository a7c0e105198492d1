// Coded fields of the NF-e layout 4.00 and the fixed lookup tables shared by
// every layer.
//
// Values are unscoped enumerations (so `NFe.Ide.tpAmb = taHomologacao` reads
// like the layout documentation); the ordinal of each value is its position in
// the declaration, which several tables rely on.  Texts are converted through
// the generic functions of EnumTable.h:
//
//   EnumToStr(NFe.Ide.tpEmis)                        -> "9"
//   bool ok; auto t = StrToEnum<TpcnTipoEmissao>(ok, "9");   // teOffLine, ok
//   StrToEnum<TpcnTipoAmbiente>(ok, "7")             -> taProducao, ok == false
//
// The special cases:
//   TpcnCRT           reading "" gives crtRegimeNormal (ok); text form of
//                     crtRegimeNormal is "3".
//   TpcnIndicadorTotal, TpcnRegTribISSQN: the table starts with the "0" row,
//                     so an unknown text reads as itNaoSomaTotalNFe / RTISSNenhum.
//   TpcnCSOSNIcms     text form of csosnVazio is "0"; reading "" gives
//                     csosnVazio (ok) and "0" is unknown.
//   TpcnCSTIcms       text form writes the plain layout code (cstPart10 -> "10");
//                     reading takes "10part", "90part", "41rep", "60rep", "91"
//                     for the variants, so "10" always reads as cst10.
//   TpcnTpEvento      text form is the six-digit event code; reading is the
//                     NF-e event reading (StrToTpEventoNFe).
//   TLayOut           text form is the service name; "RecepcaoEvento" reads as
//                     LayNFeEventoAN (last of its three rows).
//   TSchemaNFe        text form is the schema name (no reading).
//   TpcnVersaoDF, TpcnVersaoQrCode: text form only; see the numeric functions.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "nfe/model/EnumTable.h"

// The tables below are aligned by hand, one row per value.
// clang-format off

// ---------------------------------------------------------------------------
// Identification, document and version codes

#define NFE_LISTA_ModeloDF(X) X(moNFe, "55") X(moNFCe, "65")
// Each X(value, text) row becomes one enumerator in list order together with that row's text form.
// The ordinal follows the list, not the code, so moNFe is ordinal 0 and is written as "55". As the
// examples at the top show, reading an unknown text sets ok false and yields the value of the
// first reading row.
NFE_ENUM_COM_TEXTO(TpcnModeloDF, NFE_LISTA_ModeloDF)

#define NFE_LISTA_TipoNFe(X) X(tnEntrada, "0") X(tnSaida, "1")
NFE_ENUM_COM_TEXTO(TpcnTipoNFe, NFE_LISTA_TipoNFe)

#define NFE_LISTA_DestinoOperacao(X) \
  X(doInterna, "1") X(doInterestadual, "2") X(doExterior, "3")
NFE_ENUM_COM_TEXTO(TpcnDestinoOperacao, NFE_LISTA_DestinoOperacao)

// tiSimplificadoTipo2: the simplified DANFE of type 2 (PL_010e).
#define NFE_LISTA_TipoImpressao(X)                                                     \
  X(tiSemGeracao, "0") X(tiRetrato, "1") X(tiPaisagem, "2") X(tiSimplificado, "3") \
  X(tiNFCe, "4") X(tiMsgEletronica, "5") X(tiSimplificadoTipo2, "6")
NFE_ENUM_COM_TEXTO(TpcnTipoImpressao, NFE_LISTA_TipoImpressao)

#define NFE_LISTA_TipoEmissao(X)                                                        \
  X(teNormal, "1") X(teContingencia, "2") X(teSCAN, "3") X(teDPEC, "4") X(teFSDA, "5") \
  X(teSVCAN, "6") X(teSVCRS, "7") X(teSVCSP, "8") X(teOffLine, "9")
NFE_ENUM_COM_TEXTO(TpcnTipoEmissao, NFE_LISTA_TipoEmissao)

#define NFE_LISTA_TipoAmbiente(X) X(taProducao, "1") X(taHomologacao, "2")
NFE_ENUM_COM_TEXTO(TpcnTipoAmbiente, NFE_LISTA_TipoAmbiente)

// 5 and 6: credit and debit notes of the tax reform (PL_010).
#define NFE_LISTA_FinalidadeNFe(X)                                                  \
  X(fnNormal, "1") X(fnComplementar, "2") X(fnAjuste, "3") X(fnDevolucao, "4") \
  X(fnCredito, "5") X(fnDebito, "6")
NFE_ENUM_COM_TEXTO(TpcnFinalidadeNFe, NFE_LISTA_FinalidadeNFe)

#define NFE_LISTA_ConsumidorFinal(X) X(cfNao, "0") X(cfConsumidorFinal, "1")
NFE_ENUM_COM_TEXTO(TpcnConsumidorFinal, NFE_LISTA_ConsumidorFinal)

#define NFE_LISTA_PresencaComprador(X)                                                 \
  X(pcNao, "0") X(pcPresencial, "1") X(pcInternet, "2") X(pcTeleatendimento, "3") \
  X(pcEntregaDomicilio, "4") X(pcPresencialForaEstabelecimento, "5") X(pcOutros, "9")
NFE_ENUM_COM_TEXTO(TpcnPresencaComprador, NFE_LISTA_PresencaComprador)

#define NFE_LISTA_indIntermed(X) \
  X(iiSemOperacao, "") X(iiOperacaoSemIntermediador, "0") X(iiOperacaoComIntermediador, "1")
NFE_ENUM_COM_TEXTO(TindIntermed, NFE_LISTA_indIntermed)

// peCodigo4: code 4 of PL_010, whose meaning the technical notes at hand do
// not give.
#define NFE_LISTA_ProcessoEmissao(X)                                           \
  X(peAplicativoContribuinte, "0") X(peAvulsaFisco, "1") X(peAvulsaContribuinte, "2") \
  X(peContribuinteAplicativoFisco, "3") X(peCodigo4, "4")
NFE_ENUM_COM_TEXTO(TpcnProcessoEmissao, NFE_LISTA_ProcessoEmissao)

#define NFE_LISTA_IndicadorPagamento(X) \
  X(ipVista, "0") X(ipPrazo, "1") X(ipOutras, "2") X(ipNenhum, "")
NFE_ENUM_COM_TEXTO(TpcnIndicadorPagamento, NFE_LISTA_IndicadorPagamento)

#define NFE_LISTA_ECFModRef(X) \
  X(ECFModRefVazio, "") X(ECFModRef2B, "2B") X(ECFModRef2C, "2C") X(ECFModRef2D, "2D")
NFE_ENUM_COM_TEXTO(TpcnECFModRef, NFE_LISTA_ECFModRef)

#define NFE_LISTA_VersaoDF(X) X(ve200, "2.00") X(ve300, "3.00") X(ve310, "3.10") X(ve400, "4.00")
NFE_ENUM_SO_TEXTO(TpcnVersaoDF, NFE_LISTA_VersaoDF)

// veqr300: QR code 3.00 (NFC-e technical note 2025.001).
#define NFE_LISTA_VersaoQrCode(X) X(veqr000, "0") X(veqr100, "1") X(veqr200, "2") X(veqr300, "3")
NFE_ENUM_SO_TEXTO(TpcnVersaoQrCode, NFE_LISTA_VersaoQrCode)

// ---------------------------------------------------------------------------
// Parties

// crtMEI: a micro-entrepreneur (MEI) of the Simples Nacional, whose ICMS is
// written by CSOSN like crtSimplesNacional.
#define NFE_LISTA_CRT(X) \
  X(crtSimplesNacional) X(crtSimplesExcessoReceita) X(crtRegimeNormal) X(crtMEI)
enum TpcnCRT : int { NFE_LISTA_CRT(NFE_ENUM_X_VALOR) };
// Written by hand instead of by NFE_ENUM_COM_TEXTO because crtRegimeNormal needs two texts: the
// extra "" row lets a document without a CRT read as the normal regime. The list gives ordinals 0
// to 3, while the layout codes run from 1 to 4.
template <>
struct TEnumInfo<TpcnCRT> {
  // Receives the same X-list as the enum, so the names it declares stay in step with the
  // enumerators.
  NFE_ENUM_NOMES(TpcnCRT, NFE_LISTA_CRT)
  // An empty CRT (layouts before 2.00 had none) reads as the normal regime.
  static constexpr TEnumRow<Tipo> Texto[] = {{"", crtRegimeNormal},
                                             {"1", crtSimplesNacional},
                                             {"2", crtSimplesExcessoReceita},
                                             {"3", crtRegimeNormal},
                                             {"4", crtMEI}};
  // Writing and reading use the same five rows, so each layout code from 1 to 4 reads back as the
  // value that writes it; only crtRegimeNormal owns a second text.
  static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; }
  static constexpr std::span<const TEnumRow<Tipo>> TabelaLeitura() { return Texto; }
};

// Codes 3 to 8 have no value, so reading "3" sets ok false; inNaoContribuinte is ordinal 2 but
// code "9".
#define NFE_LISTA_indIEDest(X) X(inContribuinte, "1") X(inIsento, "2") X(inNaoContribuinte, "9")
NFE_ENUM_COM_TEXTO(TpcnindIEDest, NFE_LISTA_indIEDest)

// ---------------------------------------------------------------------------
// Items, products and their detail groups

#define NFE_LISTA_IndicadorTotal(X) X(itSomaTotalNFe) X(itNaoSomaTotalNFe)
enum TpcnIndicadorTotal : int { NFE_LISTA_IndicadorTotal(NFE_ENUM_X_VALOR) };
// Hand-written because the codes run against the declaration order: itSomaTotalNFe is ordinal 0
// but its code is "1", and itNaoSomaTotalNFe is ordinal 1 with code "0", so the X-list cannot
// carry the texts.
template <>
struct TEnumInfo<TpcnIndicadorTotal> {
  NFE_ENUM_NOMES(TpcnIndicadorTotal, NFE_LISTA_IndicadorTotal)
  static constexpr TEnumRow<Tipo> Texto[] = {{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}};
  // One table serves both directions, and both codes are unique, so writing and reading are
  // inverse.
  static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; }
  static constexpr std::span<const TEnumRow<Tipo>> TabelaLeitura() { return Texto; }
};

// ieNenhum has the empty text, so reading an absent field gives ieNenhum through an ordinary match
// rather than through the failure path.
#define NFE_LISTA_IndEscala(X) X(ieRelevante, "S") X(ieNaoRelevante, "N") X(ieNenhum, "")
NFE_ENUM_COM_TEXTO(TpcnIndEscala, NFE_LISTA_IndEscala)

#define NFE_LISTA_TipoViaTransp(X)                                                     \
  X(tvMaritima, "1") X(tvFluvial, "2") X(tvLacustre, "3") X(tvAerea, "4") X(tvPostal, "5") \
  X(tvFerroviaria, "6") X(tvRodoviaria, "7") X(tvConduto, "8") X(tvMeiosProprios, "9")   \
  X(tvEntradaSaidaFicta, "10") X(tvCourier, "11") X(tvEmMaos, "12") X(tvPorReboque, "13")
NFE_ENUM_COM_TEXTO(TpcnTipoViaTransp, NFE_LISTA_TipoViaTransp)

#define NFE_LISTA_TipoIntermedio(X) X(tiContaPropria, "1") X(tiContaOrdem, "2") X(tiEncomenda, "3")
NFE_ENUM_COM_TEXTO(TpcnTipoIntermedio, NFE_LISTA_TipoIntermedio)

#define NFE_LISTA_TipoOperacao(X)                                                  \
  X(toVendaConcessionaria, "1") X(toFaturamentoDireto, "2") X(toVendaDireta, "3") \
  X(toOutros, "0")
NFE_ENUM_COM_TEXTO(TpcnTipoOperacao, NFE_LISTA_TipoOperacao)

#define NFE_LISTA_CondicaoVeiculo(X) X(cvAcabado, "1") X(cvInacabado, "2") X(cvSemiAcabado, "3")
NFE_ENUM_COM_TEXTO(TpcnCondicaoVeiculo, NFE_LISTA_CondicaoVeiculo)

#define NFE_LISTA_TipoArma(X) X(taUsoPermitido, "0") X(taUsoRestrito, "1")
NFE_ENUM_COM_TEXTO(TpcnTipoArma, NFE_LISTA_TipoArma)

// ---------------------------------------------------------------------------
// Taxes

#define NFE_LISTA_OrigemMercadoria(X)                                                     \
  X(oeNacional, "0") X(oeEstrangeiraImportacaoDireta, "1")                               \
  X(oeEstrangeiraAdquiridaBrasil, "2") X(oeNacionalConteudoImportacaoSuperior40, "3")    \
  X(oeNacionalProcessosBasicos, "4") X(oeNacionalConteudoImportacaoInferiorIgual40, "5") \
  X(oeEstrangeiraImportacaoDiretaSemSimilar, "6")                                        \
  X(oeEstrangeiraAdquiridaBrasilSemSimilar, "7") X(oeNacionalConteudoImportacaoSuperior70, "8")
NFE_ENUM_COM_TEXTO(TpcnOrigemMercadoria, NFE_LISTA_OrigemMercadoria)

#define NFE_LISTA_CSOSNIcms(X)                                                            \
  X(csosnVazio) X(csosn101) X(csosn102) X(csosn103) X(csosn201) X(csosn202) X(csosn203) \
  X(csosn300) X(csosn400) X(csosn500) X(csosn900)
enum TpcnCSOSNIcms : int { NFE_LISTA_CSOSNIcms(NFE_ENUM_X_VALOR) };
// The write table and the read table differ only in their first row. csosnVazio is written as "0",
// but a read of "0" finds no row and yields the first read row, csosnVazio, with ok false.
template <>
struct TEnumInfo<TpcnCSOSNIcms> {
  NFE_ENUM_NOMES(TpcnCSOSNIcms, NFE_LISTA_CSOSNIcms)
  static constexpr TEnumRow<Tipo> Texto[] = {
      {"0", csosnVazio},   {"101", csosn101}, {"102", csosn102}, {"103", csosn103},
      {"201", csosn201},   {"202", csosn202}, {"203", csosn203}, {"300", csosn300},
      {"400", csosn400},   {"500", csosn500}, {"900", csosn900}};
  // A missing CSOSN reads as csosnVazio; "0" is no CSOSN of the layout.
  static constexpr TEnumRow<Tipo> Leitura[] = {
      {"", csosnVazio},    {"101", csosn101}, {"102", csosn102}, {"103", csosn103},
      {"201", csosn201},   {"202", csosn202}, {"203", csosn203}, {"300", csosn300},
      {"400", csosn400},   {"500", csosn500}, {"900", csosn900}};
  // Writing searches Texto and reading searches Leitura, so a change to a code must be made in
  // both tables.
  static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; }
  static constexpr std::span<const TEnumRow<Tipo>> TabelaLeitura() { return Leitura; }
};

// dbiNenhum, declared last with ordinal 4, carries the empty text for an absent field. The four
// codes 0 to 3 keep ordinals equal to their numbers.
#define NFE_LISTA_DeterminacaoBaseIcms(X)                                       \
  X(dbiMargemValorAgregado, "0") X(dbiPauta, "1") X(dbiPrecoTabelado, "2") \
  X(dbiValorOperacao, "3") X(dbiNenhum, "")
NFE_ENUM_COM_TEXTO(TpcnDeterminacaoBaseIcms, NFE_LISTA_DeterminacaoBaseIcms)

#define NFE_LISTA_DeterminacaoBaseIcmsST(X)                                             \
  X(dbisPrecoTabelado, "0") X(dbisListaNegativa, "1") X(dbisListaPositiva, "2")    \
  X(dbisListaNeutra, "3") X(dbisMargemValorAgregado, "4") X(dbisPauta, "5")        \
  X(dbisValordaOperacao, "6")
NFE_ENUM_COM_TEXTO(TpcnDeterminacaoBaseIcmsST, NFE_LISTA_DeterminacaoBaseIcmsST)

#define NFE_LISTA_MotivoDesoneracaoICMS(X)                                                  \
  X(mdiTaxi, "1") X(mdiDeficienteFisico, "2") X(mdiProdutorAgropecuario, "3")          \
  X(mdiFrotistaLocadora, "4") X(mdiDiplomaticoConsular, "5") X(mdiAmazoniaLivreComercio, "6") \
  X(mdiSuframa, "7") X(mdiVendaOrgaosPublicos, "8") X(mdiOutros, "9")                  \
  X(mdiDeficienteCondutor, "10") X(mdiDeficienteNaoCondutor, "11") X(mdiOrgaoFomento, "12") \
  X(mdiOlimpiadaRio2016, "16") X(mdiSolicitadoFisco, "90")
NFE_ENUM_COM_TEXTO(TpcnMotivoDesoneracaoICMS, NFE_LISTA_MotivoDesoneracaoICMS)

// Whether the desonerated ICMS is deducted from the item's value.
#define NFE_LISTA_indDeduzDeson(X) X(iddNenhum, "") X(iddNaoDeduz, "0") X(iddDeduz, "1")
NFE_ENUM_COM_TEXTO(TindDeduzDeson, NFE_LISTA_indDeduzDeson)

// Why the ad rem rate of the monophase ICMS was reduced (ICMS15).
#define NFE_LISTA_motRedAdRem(X) \
  X(mraNenhum, "") X(mraTransporteColetivo, "1") X(mraOutros, "9")
NFE_ENUM_COM_TEXTO(TmotRedAdRem, NFE_LISTA_motRedAdRem)

// Declaration order is not numeric: older layouts had only the first four.
#define NFE_LISTA_CstIpi(X)                                                                 \
  X(ipi00, "00") X(ipi49, "49") X(ipi50, "50") X(ipi99, "99") X(ipi01, "01") X(ipi02, "02") \
  X(ipi03, "03") X(ipi04, "04") X(ipi05, "05") X(ipi51, "51") X(ipi52, "52") X(ipi53, "53") \
  X(ipi54, "54") X(ipi55, "55")
NFE_ENUM_COM_TEXTO(TpcnCstIpi, NFE_LISTA_CstIpi)

#define NFE_LISTA_CstPis(X)                                                                  \
  X(pis01, "01") X(pis02, "02") X(pis03, "03") X(pis04, "04") X(pis05, "05") X(pis06, "06") \
  X(pis07, "07") X(pis08, "08") X(pis09, "09") X(pis49, "49") X(pis50, "50") X(pis51, "51") \
  X(pis52, "52") X(pis53, "53") X(pis54, "54") X(pis55, "55") X(pis56, "56") X(pis60, "60") \
  X(pis61, "61") X(pis62, "62") X(pis63, "63") X(pis64, "64") X(pis65, "65") X(pis66, "66") \
  X(pis67, "67") X(pis70, "70") X(pis71, "71") X(pis72, "72") X(pis73, "73") X(pis74, "74") \
  X(pis75, "75") X(pis98, "98") X(pis99, "99")
NFE_ENUM_COM_TEXTO(TpcnCstPis, NFE_LISTA_CstPis)

#define NFE_LISTA_CstCofins(X)                                                               \
  X(cof01, "01") X(cof02, "02") X(cof03, "03") X(cof04, "04") X(cof05, "05") X(cof06, "06") \
  X(cof07, "07") X(cof08, "08") X(cof09, "09") X(cof49, "49") X(cof50, "50") X(cof51, "51") \
  X(cof52, "52") X(cof53, "53") X(cof54, "54") X(cof55, "55") X(cof56, "56") X(cof60, "60") \
  X(cof61, "61") X(cof62, "62") X(cof63, "63") X(cof64, "64") X(cof65, "65") X(cof66, "66") \
  X(cof67, "67") X(cof70, "70") X(cof71, "71") X(cof72, "72") X(cof73, "73") X(cof74, "74") \
  X(cof75, "75") X(cof98, "98") X(cof99, "99")
NFE_ENUM_COM_TEXTO(TpcnCstCofins, NFE_LISTA_CstCofins)

#define NFE_LISTA_IndSomaPISST(X) \
  X(ispNenhum, "") X(ispPISSTNaoCompoe, "0") X(ispPISSTCompoe, "1")
NFE_ENUM_COM_TEXTO(TIndSomaPISST, NFE_LISTA_IndSomaPISST)

#define NFE_LISTA_IndSomaCOFINSST(X) \
  X(iscNenhum, "") X(iscCOFINSSTNaoCompoe, "0") X(iscCOFINSSTCompoe, "1")
NFE_ENUM_COM_TEXTO(TIndSomaCOFINSST, NFE_LISTA_IndSomaCOFINSST)

#define NFE_LISTA_ISSQNcSitTrib(X)                                                      \
  X(ISSQNcSitTribVazio, "") X(ISSQNcSitTribNORMAL, "N") X(ISSQNcSitTribRETIDA, "R") \
  X(ISSQNcSitTribSUBSTITUTA, "S") X(ISSQNcSitTribISENTA, "I")
NFE_ENUM_COM_TEXTO(TpcnISSQNcSitTrib, NFE_LISTA_ISSQNcSitTrib)

#define NFE_LISTA_indISS(X)                                                             \
  X(iiExigivel, "1") X(iiNaoIncidencia, "2") X(iiIsencao, "3") X(iiExportacao, "4") \
  X(iiImunidade, "5") X(iiExigSuspDecisaoJudicial, "6") X(iiExigSuspProcessoAdm, "7")
NFE_ENUM_COM_TEXTO(TpcnindISS, NFE_LISTA_indISS)

#define NFE_LISTA_indIncentivo(X) X(iiSim, "1") X(iiNao, "2")
NFE_ENUM_COM_TEXTO(TpcnindIncentivo, NFE_LISTA_indIncentivo)

#define NFE_LISTA_RegTribISSQN(X)                                                     \
  X(RTISSMicroempresaMunicipal) X(RTISSEstimativa) X(RTISSSociedadeProfissionais) \
  X(RTISSCooperativa) X(RTISSMEI) X(RTISSMEEPP) X(RTISSNenhum)
enum TpcnRegTribISSQN : int { NFE_LISTA_RegTribISSQN(NFE_ENUM_X_VALOR) };
// Hand-written because RTISSNenhum, the last value declared (ordinal 6), owns code "0", while
// every other value sits one ordinal below its code: RTISSMicroempresaMunicipal is ordinal 0 with
// code "1".
template <>
struct TEnumInfo<TpcnRegTribISSQN> {
  NFE_ENUM_NOMES(TpcnRegTribISSQN, NFE_LISTA_RegTribISSQN)
  static constexpr TEnumRow<Tipo> Texto[] = {
      {"0", RTISSNenhum},      {"1", RTISSMicroempresaMunicipal}, {"2", RTISSEstimativa},
      {"3", RTISSSociedadeProfissionais}, {"4", RTISSCooperativa}, {"5", RTISSMEI},
      {"6", RTISSMEEPP}};
  // Each code from 0 to 6 appears once, so writing and reading are inverse for all seven values.
  static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; }
  static constexpr std::span<const TEnumRow<Tipo>> TabelaLeitura() { return Texto; }
};

// ICMS situation code (cst02, cst15, cst53 and cst61: the monophase ICMS of
// fuels, groups ICMS02 to ICMS61).  The variants cstPart10/20/90 (ICMSPart), cstRep41/60
// (ICMSST) and cstICMSOutraUF are written with the plain layout code; the
// writer chooses the group by the value, and the reader refines the plain code
// by the group it found.
#define NFE_LISTA_CSTIcms(X)                                                                \
  X(cst00) X(cst10) X(cst20) X(cst30) X(cst40) X(cst41) X(cst45) X(cst50) X(cst51) X(cst60) \
  X(cst70) X(cst80) X(cst81) X(cst90) X(cstPart10) X(cstPart90) X(cstRep41) X(cstVazio)     \
  X(cstICMSOutraUF) X(cstICMSSN) X(cstRep60) X(cstPart20) X(cst02) X(cst15) X(cst53) X(cst61)
// Ordinals follow the list above, with the monophase values appended after cstPart20. Appending
// keeps the ordinals of existing values unchanged.
enum TpcnCSTIcms : int { NFE_LISTA_CSTIcms(NFE_ENUM_X_VALOR) };
// Specialized by hand because the write and read tables differ; the X-list here carries names
// only.
template <>
struct TEnumInfo<TpcnCSTIcms> {
  // The texts "10", "20", "41", "60" and "90" each belong to two or three values (cst90,
  // cstICMSOutraUF and cstPart90 all write "90"). A search from text to value in this table would
  // therefore be ambiguous, so reading uses Leitura instead.
  NFE_ENUM_NOMES(TpcnCSTIcms, NFE_LISTA_CSTIcms)
  static constexpr TEnumRow<Tipo> Texto[] = {
      {"", cstVazio},   {"00", cst00},          {"10", cst10},     {"20", cst20},
      {"30", cst30},    {"40", cst40},          {"41", cst41},     {"45", cst45},
      {"50", cst50},    {"51", cst51},          {"60", cst60},     {"70", cst70},
      {"80", cst80},    {"81", cst81},          {"90", cst90},     {"90", cstICMSOutraUF},
      {"SN", cstICMSSN}, {"10", cstPart10},     {"90", cstPart90}, {"41", cstRep41},
      {"60", cstRep60}, {"20", cstPart20}, {"02", cst02},     {"15", cst15},
      {"53", cst53},    {"61", cst61}};
  // Every text here is unique. The variant texts such as "10part", "41rep" and "91" appear nowhere
  // in Texto, so reading a plain code always yields the plain value ("90" gives cst90).
  // cstICMSOutraUF is reached only through "91".
  static constexpr TEnumRow<Tipo> Leitura[] = {
      {"", cstVazio},      {"00", cst00},          {"10", cst10},         {"20", cst20},
      {"30", cst30},       {"40", cst40},          {"41", cst41},         {"45", cst45},
      {"50", cst50},       {"51", cst51},          {"60", cst60},         {"70", cst70},
      {"80", cst80},       {"81", cst81},          {"90", cst90},         {"91", cstICMSOutraUF},
      {"SN", cstICMSSN},   {"10part", cstPart10},  {"90part", cstPart90}, {"41rep", cstRep41},
      {"60rep", cstRep60}, {"20part", cstPart20}, {"02", cst02},         {"15", cst15},
      {"53", cst53},       {"61", cst61}};
  // Writing from Texto and reading from Leitura means a variant does not round-trip on its own:
  // cstPart10 is written as "10", and that text reads back as cst10.
  static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; }
  static constexpr std::span<const TEnumRow<Tipo>> TabelaLeitura() { return Leitura; }
};

// ---------------------------------------------------------------------------
// Transport and payment

#define NFE_LISTA_ModalidadeFrete(X)                                                    \
  X(mfContaEmitente, "0") X(mfContaDestinatario, "1") X(mfContaTerceiros, "2")     \
  X(mfProprioRemetente, "3") X(mfProprioDestinatario, "4") X(mfSemFrete, "9")
// Codes 5 to 8 have no value, so reading them sets ok false; mfSemFrete is ordinal 5 but code "9".
NFE_ENUM_COM_TEXTO(TpcnModalidadeFrete, NFE_LISTA_ModalidadeFrete)

#define NFE_LISTA_tpIntegra(X) \
  X(tiNaoInformado, "") X(tiPagIntegrado, "1") X(tiPagNaoIntegrado, "2")
NFE_ENUM_COM_TEXTO(TtpIntegra, NFE_LISTA_tpIntegra)

#define NFE_LISTA_IndicadorProcesso(X)                                                    \
  X(ipSEFAZ, "0") X(ipJusticaFederal, "1") X(ipJusticaEstadual, "2") X(ipSecexRFB, "3") \
  X(ipOutros, "9") X(ipCONFAZ, "4")
NFE_ENUM_COM_TEXTO(TpcnIndicadorProcesso, NFE_LISTA_IndicadorProcesso)

#define NFE_LISTA_FormaPagamento(X)                                                        \
  X(fpDinheiro, "01") X(fpCheque, "02") X(fpCartaoCredito, "03") X(fpCartaoDebito, "04") \
  X(fpCreditoLoja, "05") X(fpValeAlimentacao, "10") X(fpValeRefeicao, "11")              \
  X(fpValePresente, "12") X(fpValeCombustivel, "13") X(fpDuplicataMercantil, "14")       \
  X(fpBoletoBancario, "15") X(fpDepositoBancario, "16") X(fpPagamentoInstantaneo, "17")  \
  X(fpTransfBancario, "18") X(fpProgramaFidelidade, "19") X(fpSemPagamento, "90")        \
  X(fpRegimeEspecial, "98") X(fpOutro, "99")
NFE_ENUM_COM_TEXTO(TpcnFormaPagamento, NFE_LISTA_FormaPagamento)

#define NFE_LISTA_BandeiraCartao(X)                                                         \
  X(bcVisa, "01") X(bcMasterCard, "02") X(bcAmericanExpress, "03") X(bcSorocred, "04")   \
  X(bcDinersClub, "05") X(bcElo, "06") X(bcHipercard, "07") X(bcAura, "08")             \
  X(bcCabal, "09") X(bcAlelo, "10") X(bcBanesCard, "11") X(bcCalCard, "12")             \
  X(bcCredz, "13") X(bcDiscover, "14") X(bcGoodCard, "15") X(bcGreenCard, "16")         \
  X(bcHiper, "17") X(bcJcB, "18") X(bcMais, "19") X(bcMaxVan, "20") X(bcPolicard, "21") \
  X(bcRedeCompras, "22") X(bcSodexo, "23") X(bcValeCard, "24") X(bcVerocheque, "25")    \
  X(bcVR, "26") X(bcTicket, "27") X(bcOutros, "99")
NFE_ENUM_COM_TEXTO(TpcnBandeiraCartao, NFE_LISTA_BandeiraCartao)

// ---------------------------------------------------------------------------
// Events
//
// Each event type: its six-digit code (text form, indexed by the ordinal) and
// the folder name used when event files are separated by type ("" for the
// seven types from teComprEntrega to tePagamentoOperacao).  Only the NF-e
// events are ever sent or read by this system; the codes of the transport,
// manifest and passenger-document events follow their own event tables.
#define NFE_LISTA_TpEvento(X)                                                              \
  X(teNaoMapeado, "-99999", "NaoMapeado")                                                \
  X(teCCe, "110110", "CCe")                                                              \
  X(teCancelamento, "110111", "Cancelamento")                                            \
  X(teManifDestConfirmacao, "210200", "ManifDestConfirmacao")                            \
  X(teManifDestCiencia, "210210", "ManifDestCiencia")                                    \
  X(teManifDestDesconhecimento, "210220", "ManifDestDesconhecimento")                    \
  X(teManifDestOperNaoRealizada, "210240", "ManifDestOperNaoRealizada")                  \
  X(teEncerramento, "110112", "Encerramento")                                            \
  X(teEPEC, "110113", "EPEC")                                                            \
  X(teInclusaoCondutor, "110114", "InclusaoCondutor")                                    \
  X(teMultiModal, "110160", "MultiModal")                                                \
  X(teRegistroPassagem, "310620", "RegistroPassagem")                                    \
  X(teRegistroPassagemBRId, "510620", "RegistroPassagemBRId")                            \
  X(teEPECNFe, "110140", "EPECNFe")                                                      \
  X(teRegistroCTe, "610600", "RegistroCTe")                                              \
  X(teRegistroPassagemNFeCancelado, "610501", "RegistroPassagemNFeCancelado")            \
  X(teRegistroPassagemNFeRFID, "610550", "RegistroPassagemNFeRFID")                      \
  X(teCTeCancelado, "610601", "CTeCancelado")                                            \
  X(teMDFeCancelado, "610611", "MDFeCancelado")                                          \
  X(teVistoriaSuframa, "990900", "VistoriaSuframa")                                      \
  X(tePedProrrog1, "111500", "PedProrrog1")                                              \
  X(tePedProrrog2, "111501", "PedProrrog2")                                              \
  X(teCanPedProrrog1, "111502", "CanPedProrrog1")                                        \
  X(teCanPedProrrog2, "111503", "CanPedProrrog2")                                        \
  X(teEventoFiscoPP1, "411500", "EventoFiscoPP1")                                        \
  X(teEventoFiscoPP2, "411501", "EventoFiscoPP2")                                        \
  X(teEventoFiscoCPP1, "411502", "EventoFiscoCPP1")                                      \
  X(teEventoFiscoCPP2, "411503", "EventoFiscoCPP2")                                      \
  X(teRegistroPassagemNFe, "610500", "RegistroPassagemNFe")                              \
  X(teConfInternalizacao, "990910", "ConfInternalizacao")                                \
  X(teCTeAutorizado, "610600", "CTeAutorizado")                                          \
  X(teMDFeAutorizado, "610610", "MDFeAutorizado")                                        \
  X(tePrestDesacordo, "610110", "PrestDesacordo")                                        \
  X(teGTV, "110170", "GTV")                                                              \
  X(teMDFeAutorizado2, "310610", "MDFeAutorizado2")                                      \
  X(teNaoEmbarque, "110115", "NaoEmbarque")                                              \
  X(teMDFeCancelado2, "310611", "MDFeCancelado2")                                        \
  X(teMDFeAutorizadoComCTe, "610614", "MDFeAutorizadoComCTe")                            \
  X(teRegPasNfeProMDFe, "610510", "RegPasNfeProMDFe")                                    \
  X(teRegPasNfeProMDFeCte, "610514", "RegPasNfeProMDFeCte")                              \
  X(teRegPasAutMDFeComCte, "610554", "RegPasAutMDFeComCte")                              \
  X(teCancelamentoMDFeAutComCTe, "610615", "CancelamentoMDFeAutComCTe")                  \
  X(teAverbacaoExportacao, "790700", "AverbacaoExportacao")                              \
  X(teAutCteComplementar, "240130", "AutCteComplementar")                                \
  X(teCancCteComplementar, "240131", "CancCteComplementar")                              \
  X(teCTeSubstituicao, "240140", "CTeSubstituicao")                                      \
  X(teCTeAnulacao, "240150", "CTeAnulacao")                                              \
  X(teLiberacaoEPEC, "240160", "LiberacaoEPEC")                                          \
  X(teLiberacaoPrazoCanc, "240170", "LiberacaoPrazoCanc")                                \
  X(teAutorizadoRedespacho, "440130", "AutorizadoRedespacho")                            \
  X(teautorizadoRedespIntermed, "440140", "AutorizadoRedespIntermed")                    \
  X(teAutorizadoSubcontratacao, "440150", "AutorizadoSubcontratacao")                    \
  X(teautorizadoServMultimodal, "440160", "AutorizadoServMultimodal")                    \
  X(teCancSubst, "110112", "CancelamentoPorSubstituicao")                                \
  X(teAlteracaoPoltrona, "110116", "AlteracaoPoltrona")                                  \
  X(teComprEntrega, "110180", "")                                                        \
  X(teCancComprEntrega, "110181", "")                                                    \
  X(teInclusaoDFe, "110115", "")                                                         \
  X(teAutorizadoSubstituicao, "240180", "")                                              \
  X(teAutorizadoAjuste, "240190", "")                                                    \
  X(teLiberacaoPrazoCancelado, "240171", "")                                             \
  X(tePagamentoOperacao, "110116", "")                                                   \
  X(teExcessoBagagem, "110117", "ExcessoBagagem")                                        \
  X(teEncerramentoFisco, "310112", "EncerramentoFisco")                                  \
  X(teComprEntregaNFe, "110130", "teComprEntregaNFe")                                    \
  X(teCancComprEntregaNFe, "110131", "CancComprEntregaNFe")                              \
  X(teAtorInteressadoNFe, "110150", "AtorInteressadoNFe")                                \
  X(teComprEntregaCTe, "610130", "teComprEntregaCTe")                                    \
  X(teCancComprEntregaCTe, "610131", "CancComprEntregaCTe")

#define NFE_ENUM_X_EVENTO_CODIGO(v, codigo, pasta) TEnumRow<Tipo>{codigo, v},
enum TpcnTpEvento : int { NFE_LISTA_TpEvento(NFE_ENUM_X_VALOR) };
// Codigos is generated from the event X-list by its second column, so row i belongs to ordinal i,
// and TpEventoToStr relies on this when it indexes instead of searching. The codes 110112, 110115,
// 110116 and 610600 each occur for two values, so Codigos is used only from value to code, and
// reading goes through the hand-written LeituraNFe.
template <>
struct TEnumInfo<TpcnTpEvento> {
  NFE_ENUM_NOMES(TpcnTpEvento, NFE_LISTA_TpEvento)
  static constexpr TEnumRow<Tipo> Codigos[] = {NFE_LISTA_TpEvento(NFE_ENUM_X_EVENTO_CODIGO)};
  // NF-e event reading: the codes an NF-e event or answer may carry.
  static constexpr TEnumRow<Tipo> LeituraNFe[] = {
      {"-99999", teNaoMapeado},
      {"110110", teCCe},
      {"110111", teCancelamento},
      {"110112", teCancSubst},
      {"110140", teEPECNFe},
      {"111500", tePedProrrog1},
      {"111501", tePedProrrog2},
      {"111502", teCanPedProrrog1},
      {"111503", teCanPedProrrog2},
      {"210200", teManifDestConfirmacao},
      {"210210", teManifDestCiencia},
      {"210220", teManifDestDesconhecimento},
      {"210240", teManifDestOperNaoRealizada},
      {"610600", teRegistroCTe},
      {"610614", teMDFeAutorizadoComCTe},
      {"790700", teAverbacaoExportacao},
      {"990900", teVistoriaSuframa},
      {"990910", teConfInternalizacao},
      {"110180", teComprEntrega},
      {"610554", teRegPasAutMDFeComCte},
      {"610510", teRegPasNfeProMDFe},
      {"610615", teCancelamentoMDFeAutComCTe},
      {"610610", teMDFeAutorizado},
      {"110130", teComprEntregaNFe},
      {"110131", teCancComprEntregaNFe},
      {"110150", teAtorInteressadoNFe},
      {"610130", teComprEntregaCTe},
      {"610131", teCancComprEntregaCTe},
      {"610601", teCTeCancelado}};
  // Every value has a written code, but only the rows of LeituraNFe can be read: teEncerramento
  // writes "110112", and that text reads back as teCancSubst.
  static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Codigos; }
  static constexpr std::span<const TEnumRow<Tipo>> TabelaLeitura() { return LeituraNFe; }
};

// Code 4 has no value, so reading "4" sets ok false. taFisco, taRFB and taOutros have ordinals 3
// to 5 but codes 5, 6 and 9.
#define NFE_LISTA_TipoAutor(X)                                                       \
  X(taEmpresaEmitente, "1") X(taEmpresaDestinataria, "2") X(taEmpresa, "3") X(taFisco, "5") \
  X(taRFB, "6") X(taOutros, "9")
NFE_ENUM_COM_TEXTO(TpcnTipoAutor, NFE_LISTA_TipoAutor)

#define NFE_LISTA_Autorizacao(X) X(taNaoPermite, "0") X(taPermite, "1")
NFE_ENUM_COM_TEXTO(TAutorizacao, NFE_LISTA_Autorizacao)

// ---------------------------------------------------------------------------
// Web-service layouts and schemas

#define NFE_LISTA_SchemaNFe(X)                                                              \
  X(schErro) X(schNfe) X(schcancNFe) X(schInutNFe) X(schEnvCCe) X(schEnvEventoCancNFe)     \
  X(schEnvConfRecebto) X(schEnvEPEC) X(schconsReciNFe) X(schconsSitNFe) X(schconsStatServ) \
  X(schconsCad) X(schenvEvento) X(schconsNFeDest) X(schdownloadNFe) X(schretEnviNFe)       \
  X(schadmCscNFCe) X(schdistDFeInt) X(scheventoEPEC) X(schCancSubst) X(schPedProrrog1)     \
  X(schPedProrrog2) X(schCanPedProrrog1) X(schCanPedProrrog2) X(schManifDestConfirmacao)   \
  X(schManifDestCiencia) X(schManifDestDesconhecimento) X(schManifDestOperNaoRealizada)    \
  X(schCompEntrega) X(schCancCompEntrega) X(schAtorInteressadoNFe)
// Text form: the schema name, from which schema file names are formed; it is
// the value name without "sch" (schNfe -> "Nfe", schconsSitNFe -> "consSitNFe").
#define NFE_ENUM_X_SCHEMA(v) TEnumRow<Tipo>{std::string_view(#v).substr(3), v},
enum TSchemaNFe : int { NFE_LISTA_SchemaNFe(NFE_ENUM_X_VALOR) };
// Texto is produced by NFE_ENUM_X_SCHEMA from the enumerator names, so renaming a value changes
// its schema name and with it the schema file name formed from it. The specialization has no
// TabelaLeitura.
template <>
struct TEnumInfo<TSchemaNFe> {
  // Receives the same schema X-list that builds the enum and the Texto rows, so names, ordinals
  // and schema texts come from one place.
  NFE_ENUM_NOMES(TSchemaNFe, NFE_LISTA_SchemaNFe)
  static constexpr TEnumRow<Tipo> Texto[] = {NFE_LISTA_SchemaNFe(NFE_ENUM_X_SCHEMA)};
  static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; }
};

// Text form: the service name, the key of the endpoint table.
#define NFE_LISTA_LayOut(X)                                                                     \
  X(LayNfeRecepcao, "NfeRecepcao") X(LayNfeRetRecepcao, "NfeRetRecepcao")                    \
  X(LayNfeCancelamento, "NfeCancelamento") X(LayNfeInutilizacao, "NfeInutilizacao")          \
  X(LayNfeConsulta, "NfeConsultaProtocolo") X(LayNfeStatusServico, "NfeStatusServico")       \
  X(LayNfeCadastro, "NfeConsultaCadastro") X(LayNFeCCe, "RecepcaoEvento")                    \
  X(LayNFeEvento, "RecepcaoEvento") X(LayNFeEventoAN, "RecepcaoEvento")                      \
  X(LayNFeConsNFeDest, "NfeConsultaDest") X(LayNFeDownloadNFe, "NfeDownloadNF")              \
  X(LayNfeAutorizacao, "NfeAutorizacao") X(LayNfeRetAutorizacao, "NfeRetAutorizacao")        \
  X(LayAdministrarCSCNFCe, "AdministrarCSCNFCe") X(LayDistDFeInt, "NFeDistribuicaoDFe")      \
  X(LayNFCeEPEC, "EventoEPEC")
// LayNFeCCe, LayNFeEvento and LayNFeEventoAN share "RecepcaoEvento" and so map to the same
// endpoint key; the other fourteen names are unique.
NFE_ENUM_COM_TEXTO(TLayOut, NFE_LISTA_LayOut)

// ---------------------------------------------------------------------------
// Enumerations without text forms (settings and states)

#define NFE_LISTA_TipoCampo(X)                                                                \
  X(tcStr) X(tcInt) X(tcDat) X(tcDatHor) X(tcEsp) X(tcDe2) X(tcDe3) X(tcDe4) X(tcDe6) X(tcDe8) \
  X(tcDe10) X(tcHor) X(tcDatCFe) X(tcHorCFe) X(tcDatVcto) X(tcDatHorCFe) X(tcBoolStr)        \
  X(tcStrOrig) X(tcNumStr)
NFE_ENUM_DECLARAR(TpcnTipoCampo, NFE_LISTA_TipoCampo)

#define NFE_LISTA_DetFormato(X) X(tdetInteger) X(tdetMascara)
NFE_ENUM_DECLARAR(TDetFormato, NFE_LISTA_DetFormato)

#define NFE_LISTA_FormatoGravacao(X) X(fgXML) X(fgTXT)
NFE_ENUM_DECLARAR(TpcnFormatoGravacao, NFE_LISTA_FormatoGravacao)

#define NFE_LISTA_TagAssinatura(X) \
  X(taSempre) X(taNunca) X(taSomenteSeAssinada) X(taSomenteParaNaoAssinada)
NFE_ENUM_DECLARAR(TpcnTagAssinatura, NFE_LISTA_TagAssinatura)

#define NFE_LISTA_ForcarGeracaoTag(X) \
  X(fgtNunca) X(fgtSomenteProducao) X(fgtSomenteHomologacao) X(fgtSempre)
NFE_ENUM_DECLARAR(TForcarGeracaoTag, NFE_LISTA_ForcarGeracaoTag)

#define NFE_LISTA_indISSRet(X) X(iirSim) X(iirNao)
NFE_ENUM_DECLARAR(TpcnindISSRet, NFE_LISTA_indISSRet)

#define NFE_LISTA_StatusFiscalNFe(X)                                                          \
  X(stIdle) X(stNFeStatusServico) X(stNFeRecepcao) X(stNFeRetRecepcao) X(stNFeConsulta)    \
  X(stNFeCancelamento) X(stNFeInutilizacao) X(stNFeRecibo) X(stNFeCadastro) X(stNFeEmail) \
  X(stNFeCCe) X(stNFeEvento) X(stConsNFeDest) X(stDownloadNFe) X(stAdmCSCNFCe)             \
  X(stDistDFeInt) X(stEnvioWebService)
NFE_ENUM_DECLARAR(TStatusFiscalNFe, NFE_LISTA_StatusFiscalNFe)

#define NFE_LISTA_PercentualTributos(X) X(ptValorProdutos) X(ptValorNF) X(ptPersonalizado)
NFE_ENUM_DECLARAR(TpcnPercentualTributos, NFE_LISTA_PercentualTributos)

#define NFE_LISTA_ImprimeDescAcrescItem(X) X(idaiSempre) X(idaiNunca) X(idaiComValor)
NFE_ENUM_DECLARAR(TpcnImprimeDescAcrescItem, NFE_LISTA_ImprimeDescAcrescItem)

#define NFE_LISTA_ImprimirUnidQtdeValor(X) X(iuComercial) X(iuTributavel) X(iuComercialETributavel)
NFE_ENUM_DECLARAR(TImprimirUnidQtdeValor, NFE_LISTA_ImprimirUnidQtdeValor)

#define NFE_LISTA_InformacoesDePagamento(X) X(eipNunca) X(eipAdicionais) X(eipQuadro)
NFE_ENUM_DECLARAR(TpcnInformacoesDePagamento, NFE_LISTA_InformacoesDePagamento)

#define NFE_LISTA_PosRecibo(X) X(prCabecalho) X(prRodape) X(prEsquerda)
NFE_ENUM_DECLARAR(TPosRecibo, NFE_LISTA_PosRecibo)

#define NFE_LISTA_PosReciboLayout(X) X(prlPadrao) X(prlBarra)
NFE_ENUM_DECLARAR(TPosReciboLayout, NFE_LISTA_PosReciboLayout)

// clang-format on

// ---------------------------------------------------------------------------
// Lookup functions.  All are pure; none raises.

// Federative units: IBGE state code of an abbreviation (exact, case counts),
// -1 when unknown; abbreviation of a code, "" when unknown.
int UFtoCUF(std::string_view UF);
// Example: 35 gives "SP"; 0, negative codes and any code not in the table give the empty string.
std::string CUFtoUF(int codigo);
// One row of the state table. The abbreviations view string literals, so the views reached through
// the span of TabelaUF remain valid for the whole program.
struct TUFCodigo {
  // Two uppercase letters in every row, compared exactly by UFtoCUF.
  std::string_view Sigla;
  // Two-digit code; the table's codes range from 11 to 53.
  int Codigo;
};
// The 27 units in table order (AC, AL, AP, AM, ... TO).
std::span<const TUFCodigo> TabelaUF();

// Events.
std::string TpEventoToStr(TpcnTpEvento tipo);        // six-digit code ("" out of range)
// Taken from the third column of the event list. teCancSubst gives "CancelamentoPorSubstituicao",
// and teComprEntregaNFe keeps its "te" prefix in the folder name.
std::string TpEventoToNomePasta(TpcnTpEvento tipo);  // folder name
// Accepts only the codes listed in LeituraNFe. Its signature matches TStrToTpEvento, so it can be
// passed wherever an event reader is chosen.
TpcnTpEvento StrToTpEventoNFe(bool &ok, std::string_view s);
// Reading of an event code, as the event message chooses it per document kind.
using TStrToTpEvento = TpcnTpEvento (*)(bool &ok, std::string_view s);

// Web-service layouts.
std::string LayOutToServico(TLayOut layout);
// The text to give is the service column, for example "NfeConsultaProtocolo" for LayNfeConsulta
// and "NFeDistribuicaoDFe" for LayDistDFeInt, not the enumerator's own name.
TLayOut ServicoToLayOut(bool &ok, std::string_view servico);
// Example: LayNfeRetAutorizacao gives schretEnviNFe and LayNFCeEPEC gives scheventoEPEC.
TSchemaNFe LayOutToSchema(TLayOut layout);         // schErro outside the table
// Every schema has a name, schErro included, whose name is "Erro".
std::string SchemaNFeToStr(TSchemaNFe schema);     // "Nfe", "consSitNFe", ...
// Only the fifteen event schemas have a text; the layout schemas schenvEvento and scheventoEPEC
// give an empty text.
std::string SchemaEventoToStr(TSchemaNFe schema);  // "e110111", ... or ""

// Document model.
std::string ModeloDFToStr(TpcnModeloDF modelo);  // "55" / "65"
// Accepts "55" or "65"; any other text sets ok false and yields moNFe, the first row.
TpcnModeloDF StrToModeloDF(bool &ok, std::string_view s);
// Only moNFCe is tested, so a value cast from an unknown integer also gives "NFe".
std::string ModeloDFToPrefixo(TpcnModeloDF modelo);  // "NFCe" for moNFCe, else "NFe"

// Layout and QR-code versions.
std::string VersaoDFToStr(TpcnVersaoDF versao);          // "4.00"
// ve310 yields the double nearest to 3.10. Because DblToVersaoDF compares by ranges, each of the
// four versions still reads back as itself.
double VersaoDFToDbl(TpcnVersaoDF versao);               // 4.00; 0 outside the table
TpcnVersaoDF DblToVersaoDF(bool &ok, double versao);     // ok is always true
// Writes a single digit, so veqr000 gives "0" and veqr300 gives "3".
std::string VersaoQrCodeToStr(TpcnVersaoQrCode versao);  // "2"
double VersaoQrCodeToDbl(TpcnVersaoQrCode versao);       // 1, 2, 3; 0 for veqr000

// ICMS group naming used by the writer: the suffix after "N" of the field
// identifiers of a CST group ("02" for cst00, "10a" for cstPart10, ...), and
// for a CSOSN the suffix of the group name after "ICMSSN" ("102" for csosn103)
// and the suffix after "N" of its field identifiers ("10d").
std::string SufixoIdCSTIcms(TpcnCSTIcms cst);
// Example: csosn300 is written in the group "ICMSSN102", as csosn102, csosn103 and csosn400 are;
// csosnVazio has no group suffix.
std::string SufixoGrupoCSOSN(TpcnCSOSNIcms csosn);
// Shares suffixes in the same way as the group names: csosn202 and csosn203 both give "10f".
std::string SufixoIdCSOSN(TpcnCSOSNIcms csosn);

// Printed descriptions ("" for a value without one).
std::string DescricaoFormaPagamento(TpcnFormaPagamento forma);
// Example: fpPagamentoInstantaneo gives "Pagamento Instantâneo (PIX)". Several texts contain
// accented letters, so they are not plain ASCII.
std::string DescricaoBandeiraCartao(TpcnBandeiraCartao bandeira);
// The texts are uppercase, unlike the other descriptions; ipCONFAZ gives "CONFAZ".
std::string DescricaoIndicadorProcesso(TpcnIndicadorProcesso indicador);
