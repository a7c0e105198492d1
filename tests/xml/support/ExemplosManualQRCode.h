// The worked examples of the NFC-e QR code manual (state 28, production, CSC
// identifier 1): the keys of an online and an offline note, the CSC printed
// in the examples' hash input, the digest and the example portal.
#pragma once

namespace notasteste {

inline constexpr const char *CBaseManual = "http://www.sefazexemplo.gov.br/nfce/qrcode?p=";
inline constexpr const char *CChaveOnline = "28170800156225000131650110000151341562040824";
inline constexpr const char *CChaveOffline = "28170800156225000131650110000151349562040824";
inline constexpr const char *CCSCManual = "SEU-CODIGO-CSC-CONTRIBUINTE-36-CARACTERES";
inline constexpr const char *CDigestManual = "yzGYhUx1/XYYzksWB+fPR3Qc50c=";

}  // namespace notasteste
