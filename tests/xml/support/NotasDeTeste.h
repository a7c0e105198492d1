// Notes for tests: complete, valid NF-e / NFC-e models of layout 4.00 that
// exercise the writer broadly, plus the fixed clock they are written under.
// Link the target nfe_test_notas.
//
//   notasteste::TRelogioFixo relogio;            // 2026-12-10 14:05:09, UTC-03:00
//   TNFe nota = notasteste::NFCeSimplesNacional();
//   notasteste::AssinaturaFicticia(nota);        // a Signature of the right shape
//   TNFeW w(nota);
//   w.GerarXml();                                // schema-valid, no alerts
//
// Every note has a fixed numeric code, so its key does not change between
// runs.  Totals are the sums of the items (CalcularTotais).  The signature
// values of AssinaturaFicticia are well-formed Base64 of the usual sizes but
// sign nothing: they only let the schema see a complete NFe element.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nfe/model/NFe.h"

namespace notasteste {

// Date and time of issue of every test note.
TDateTime DataEmissao();

// Fixes the clock (Now() = DataEmissao()), the UTC offset (-03:00) and the
// shared time-zone configuration (tzSistema, so the offset comes from the
// fixed clock); restores all three when destroyed.
class TRelogioFixo {
public:
  TRelogioFixo();
  ~TRelogioFixo();
  TRelogioFixo(const TRelogioFixo &) = delete;
  TRelogioFixo &operator=(const TRelogioFixo &) = delete;
};

// NFC-e of a Simples Nacional issuer (CSOSN 102 and 500), anonymous consumer,
// issued offline (tpEmis 9, dhCont, xJust), paid in cash.
TNFe NFCeSimplesNacional();
// NFC-e of a normal-regime issuer: items with CST 00 (with FCP), 20, 60
// (with retained ST) and 90; consumer identified by CPF; paid by PIX.
TNFe NFCeRegimeNormal();
// NF-e (model 55) between states: ICMS with ST (CST 10), IPI taxed and not
// taxed, the interstate destination share, delivery place, carrier, volumes,
// invoice and duplicates, authorised downloader, observations, purchase data.
TNFe NFeSTIPIInterestadual();
// NFC-e paid 30.00 in cash and 20.00 by credit card (not integrated, no
// card data), change 5.00, issued offline with its QR code and consultation
// address (infNFeSupl).
TNFe NFCeCartaoComTroco();
// NFC-e paid in four ways: cash, PIX, integrated debit card (acquirer,
// brand, authorisation) and store credit.
TNFe NFCeVariosPagamentos();
// NFC-e of ten ordinary items (normal regime), the benchmark's note.
TNFe NFCe10Itens();

// NFC-e of the tax reform's test year: IBS and CBS on every item (CST 000,
// and CST 200 with the rates reduced by 60 %), their totals and vNFTot.
TNFe NFCeReforma();
// NF-e (model 55) with every field and group of the reform layout (PL_010e)
// holding a value of its own: the identification and issuer fields, the
// government purchase and advance payments, IS, IBS/CBS in its four variants
// with every optional group (one all zero, marked Informado), the credit
// groups, vItem, DFeReferenciado, every total and infPAA; and the groups of
// the layout the other test notes leave out (refNFeSig, gCred, infProdNFF,
// infProdEmb, a fuel with pBio and origComb, obsItem, the payment's dPag,
// CNPJPag, UFPag and card receiver, tpAto, infSolicNFF, guiaTransito).  Valid
// against PL_010e only.
TNFe NFeReformaCompleta();

// Sums the items' IS and IBS/CBS into Total.ISTot and Total.IBSCBSTot and
// computes vNFTot (vNF plus IS, IBS and CBS).
void CalcularTotaisReforma(TNFe &nota);

// Sums the items into Total.ICMSTot (vProd, vDesc, ICMS, ST, FCP, IPI, PIS,
// COFINS, interstate share, vTotTrib) and computes vNF.
void CalcularTotais(TNFe &nota);

// Puts signature values of the right shape into nota.signature.
void AssinaturaFicticia(TNFe &nota);

// A QR-code text of the right shape for the note's key (as the writer will
// form it) and the consultation address of the test environment of SP.
void SuplementoFicticio(TNFe &nota);

struct TNotaTeste {
  std::string Nome;  // file-name friendly
  std::function<TNFe()> Criar;
};
// The five conformance notes above (not the benchmark's).
std::vector<TNotaTeste> NotasDeConformidade();
// The two notes of the tax reform, valid against PL_010e (not PL_009p).
std::vector<TNotaTeste> NotasDaReforma();

// The CSRT identifier and code the tests give the writer.
inline constexpr int IdCSRTTeste = 1;
inline constexpr const char *CSRTTeste = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";

}  // namespace notasteste
