// Enumerations of the security component.  Their ordinal order is stored by
// the configuration, so values are only ever appended.
#pragma once

enum TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };

enum TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };

enum TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };

enum TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };

enum TSSLType {
  LT_all,
  LT_SSLv2,
  LT_SSLv3,
  LT_TLSv1,
  LT_TLSv1_1,
  LT_TLSv1_2,
  LT_TLSv1_3,
  LT_SSHv2
};

enum TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };

enum TSSLHashOutput { outHexa, outBase64, outBinary };

enum TSSLStoreLocation { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };

// tpcA1: key in software; tpcA3: key on a hardware device (token, smart card).
enum TSSLTipoCertificado { tpcDesconhecido, tpcA1, tpcA3 };

struct TSSLLibSelecao {
  TSSLCryptLib Crypt;
  TSSLHttpLib Http;
  TSSLXmlSignLib XmlSign;
};

// The three separate selections a combined setting stands for.  libCustom
// has no fixed combination: `atual` is returned unchanged.
TSSLLibSelecao SelecaoDeSSLLib(TSSLLib lib, TSSLLibSelecao atual);
// The combined setting that names these three selections (libCustom when
// none does).
TSSLLib SSLLibDeSelecao(TSSLLibSelecao selecao);
