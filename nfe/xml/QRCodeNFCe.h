// The text of the NFC-e QR code: the state's consultation portal followed by
// the parameters that identify the note, in one of three formats.
//
//   1.00  ?chNFe=K&nVersao=100&tpAmb=A[&cDest=D]&dhEmi=HEX&vNF=V&vICMS=V
//          &digVal=HEX&cIdToken=000001&cHashQRCode=SHA1
//   2.00  ?p=K|2|A|ID|SHA1                          (normal issue)
//         ?p=K|2|A|DD|vNF|HEXDIGEST|ID|SHA1          (offline contingency)
//   3.00  ?p=K|3|A                                  (normal issue)
//         ?p=K|3|A|DD|vNF|tp_idDest|idDest|SIGNATURE (offline contingency)
//
// Formats 1.00 and 2.00 carry a SHA-1 over the parameters followed by the
// CSC, the secret the issuer shares with the tax authority; format 3.00
// replaces it, for offline notes, by an RSA-SHA1 signature made with the
// note's certificate.  This file builds the text from plain values; the
// component (TFiscalNFe::GetURLQRCode) supplies the portal address from its
// endpoint table, its configuration and its certificate.
//
//   TDadosQRCodeNFCe d;
//   d.Versao = veqr200; d.URLBase = "https://portal/qrcode"; d.CUF = 51;
//   d.Chave = nota.infNFe.ID; d.TipoAmbiente = taProducao; ...
//   d.IdCSC = "000001"; d.CSC = csc;           // the secret, only hashed
//   std::string qr = MontarQRCodeNFCe(d);
//
// Nothing is checked: the key, totals and digest are used as given.  The CSC
// never appears in the result; the buffers that held it are wiped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "nfe/model/Currency.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"

class TNFe;

// The QR-code version used for a layout: 4.00 keeps veqr200 and veqr300 and
// turns anything else into veqr100; older layouts always use veqr000 (format
// 1.00 with the unversioned table keys).
TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode, TpcnVersaoDF AVersaoXML);

// How the recipient is identified in format 3.00 (tp_idDest).  tdqDeduzir
// reads the recipient text as a CPF (up to 11 characters) or a CNPJ (more),
// or as no recipient when empty; a foreign recipient must be told with
// tdqEstrangeiro (DestinatarioQRCode does it from the note).
enum TTipoDestQRCode { tdqDeduzir, tdqNenhum, tdqCNPJ, tdqCPF, tdqEstrangeiro };

// "1" CNPJ, "2" CPF, "3" foreign, "" none.
std::string TipoDestQRCodeToStr(TTipoDestQRCode tipo);

// Signs the text (RSA-SHA1 with the note's certificate) and returns the
// signature in Base64 without line breaks.
using TAssinarQRCode = std::function<std::string(const std::string &texto)>;

struct TDadosQRCodeNFCe {
  // veqr000 and veqr100 give format 1.00 (already adjusted to the layout).
  TpcnVersaoQrCode Versao = veqr200;
  // Portal address of the state (the table's "URL-QRCode").
  std::string URLBase;
  // State code of the note: chooses the time-zone rules of the issue date
  // and the lower-case hexadecimal of 35, 41 and 50.
  int CUF = 0;
  // The access key; "NFe" + key is accepted (ApenasNumerosChave).
  std::string Chave;
  TpcnTipoAmbiente TipoAmbiente = taProducao;
  // 1.00: cDest (idEstrangeiro, else CPF/CNPJ).  3.00: the CPF or CNPJ.
  std::string Destinatario;
  TTipoDestQRCode TipoDestinatario = tdqDeduzir;
  TDateTime DataHoraEmissao = 0;
  Currency ValorTotalNF;
  Currency ValorTotalICMS;
  // The Base64 DigestValue of the note's signature.
  std::string DigestValue;
  // The configured identifier ("000001"); its integer value is used.
  std::string IdCSC;
  // The secret code; empty gives the substitute of CodigoSubstitutoCSC.
  std::string_view CSC;
  // Format 3.00, offline contingency only.
  TAssinarQRCode Assinar;
};

// The whole QR-code text.  Raises EFiscalDFeException only when format 3.00
// of an offline note has no signer; the signer's own exceptions pass through.
std::string MontarQRCodeNFCe(const TDadosQRCodeNFCe &dados);

// Whether the format of this QR-code version is hashed with the CSC (1.00 and
// 2.00) and so needs one configured.
bool QRCodeUsaCSC(TpcnVersaoQrCode versao);

// The form-of-issue digit of the key (position 35; 0 for model 59) is 9.
bool ChaveEmContingenciaOffline(std::string_view chave);

// Each byte of the text in the 8-bit Western code page as two hexadecimal
// digits.
std::string HexDoTextoQRCode(std::string_view texto, bool minusculo);
// States whose portals read the date and digest in lower-case hexadecimal.
bool HexMinusculoNoQRCode(int cUF);
// Two decimals, a point, no thousands separator: 1234.5 -> "1234.50".
std::string ValorQRCode(Currency valor);
// The identifier as each format writes it: 1.00 six digits (the last six
// when longer), 2.00 and 3.00 the plain number.  Not a number counts as 0.
std::string IdentificadorCSCQRCode(std::string_view IdCSC, bool formato100);
// Stand-in for a missing CSC: issuer root (key positions 7-14), a fixed
// pair of letters, year of issue (key positions 3-4) and characters 3 to 6
// of the identifier.  The tax authority rejects hashes made with it.
std::string CodigoSubstitutoCSC(std::string_view chave, std::string_view identificador);

// The recipient of format 3.00 as the writer puts it in the note: a foreign
// recipient (idEstrangeiro written) gives tdqEstrangeiro and no number; a CPF
// or CNPJ gives its type and the digits (padded as in the XML); no recipient
// gives tdqNenhum.
void DestinatarioQRCode(const TNFe &NFe, TTipoDestQRCode &tipo, std::string &documento);
