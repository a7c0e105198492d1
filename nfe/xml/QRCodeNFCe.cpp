#include "nfe/xml/QRCodeNFCe.h"

#include "nfe/model/FiscalException.h"
#include "nfe/model/NFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/FusoHorario.h"
#include "nfe/xml/Gerador.h"
#include "nfe/xml/Localidades.h"
#include "nfe/xml/NFeW.h"
#include "nfe/xml/Sha1Texto.h"

namespace {

// Filler between the issuer root and the year in the substitute code.
constexpr std::string_view CParSubstitutoCSC = "NC";

std::string Hex(std::string_view bytes, bool minusculo) {
  const char *digitos = minusculo ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string r;
  r.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    r += digitos[b >> 4];
    r += digitos[b & 0x0F];
  }
  return r;
}

// SHA-1 of the parameters followed by the CSC, 40 upper-case digits.
std::string HashQRCode(std::string_view parametros, std::string_view identificador,
                       std::string_view CSC) {
  unsigned char md[20];
  if (!Sha1DoTexto({parametros, identificador, CSC}, md))
    throw EFiscalDFeException("Falha ao calcular o hash SHA-1 do QR Code da NFC-e");
  return Hex(std::string_view(reinterpret_cast<const char *>(md), sizeof md), false);
}

// The hash with the configured CSC, or with the substitute when none.
std::string HashComCSC(std::string_view P, std::string_view I, std::string_view CSC,
                       std::string_view K) {
  if (!CSC.empty()) return HashQRCode(P, I, CSC);
  return HashQRCode(P, I, CodigoSubstitutoCSC(K, I));
}

std::int64_t ValorIdCSC(std::string_view IdCSC) {
  const std::string t = str::Trim(IdCSC);
  // More than 18 digits does not fit: no identifier has that many.
  if (!str::IsAllDigits(t) || t.size() > 18) return 0;
  return str::StrToInt64Def(t, 0);
}

std::string DiaComDoisDigitos(TDateTime data) {
  return InteiroComZeros(DecodeDateTime(data).Day, 2);
}

// The recipient number as the writer puts it in CPF or CNPJ.
std::string DocumentoComoNoXML(std::string_view documento, TTipoDestQRCode &tipo) {
  std::string doc = CNPJCPFComZeros(documento);
  tipo = doc.empty() ? tdqNenhum : doc.size() == 11 ? tdqCPF : tdqCNPJ;
  return doc;
}

std::string Formato100(const TDadosQRCodeNFCe &d, const std::string &K) {
  const bool minusculo = HexMinusculoNoQRCode(d.CUF);
  const std::string R = str::Trim(d.Destinatario);
  std::string P = "chNFe=" + K + "&nVersao=100&tpAmb=" + EnumToStr(d.TipoAmbiente);
  if (!R.empty()) P += "&cDest=" + R;
  P +=
      "&dhEmi=" + HexDoTextoQRCode(DataHoraComFuso(d.DataHoraEmissao, SiglaDaUF(d.CUF)), minusculo);
  P += "&vNF=" + ValorQRCode(d.ValorTotalNF);
  P += "&vICMS=" + ValorQRCode(d.ValorTotalICMS);
  P += "&digVal=" + HexDoTextoQRCode(d.DigestValue, minusculo);
  P += "&cIdToken=";
  const std::string I = IdentificadorCSCQRCode(d.IdCSC, true);

  const std::string hash = HashComCSC(P, I, d.CSC, K);
  const char *juncao = d.URLBase.find('?') != std::string::npos ? "&" : "?";
  return d.URLBase + juncao + P + I + "&cHashQRCode=" + hash;
}

std::string Formato200(const TDadosQRCodeNFCe &d, const std::string &K) {
  const bool minusculo = HexMinusculoNoQRCode(d.CUF);
  std::string P = K + "|" + VersaoQrCodeToStr(veqr200) + "|" + EnumToStr(d.TipoAmbiente) + "|";
  if (ChaveEmContingenciaOffline(K)) {
    P += DiaComDoisDigitos(d.DataHoraEmissao) + "|" + ValorQRCode(d.ValorTotalNF) + "|" +
         HexDoTextoQRCode(d.DigestValue, minusculo) + "|";
  }
  const std::string I = IdentificadorCSCQRCode(d.IdCSC, false);
  const std::string hash = HashComCSC(P, I, d.CSC, K);
  const char *prefixo = d.URLBase.find("?p=") != std::string::npos ? "" : "?p=";
  return d.URLBase + prefixo + P + I + "|" + hash;
}

std::string Formato300(const TDadosQRCodeNFCe &d, const std::string &K) {
  std::string P = K + "|" + VersaoQrCodeToStr(veqr300) + "|" + EnumToStr(d.TipoAmbiente);
  const char *prefixo = d.URLBase.find("?p=") != std::string::npos ? "" : "?p=";
  if (!ChaveEmContingenciaOffline(K)) return d.URLBase + prefixo + P;

  TTipoDestQRCode tipo = d.TipoDestinatario;
  std::string documento;
  switch (tipo) {
    case tdqDeduzir:
    case tdqCNPJ:
    case tdqCPF: {
      TTipoDestQRCode lido = tdqNenhum;
      documento = DocumentoComoNoXML(d.Destinatario, lido);
      if (tipo == tdqDeduzir) tipo = lido;
      break;
    }
    case tdqNenhum:
    case tdqEstrangeiro:
      break;
  }
  if (tipo == tdqNenhum) documento.clear();
  P += "|" + DiaComDoisDigitos(d.DataHoraEmissao) + "|" + ValorQRCode(d.ValorTotalNF) + "|" +
       TipoDestQRCodeToStr(tipo) + "|" + documento;
  if (!d.Assinar)
    throw EFiscalDFeException(
        "QR Code versão 3.00 da NFC-e em contingência off-line exige o certificado para a "
        "assinatura");
  return d.URLBase + prefixo + P + "|" + d.Assinar(P);
}

}  // namespace

TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode, TpcnVersaoDF AVersaoXML) {
  if (AVersaoXML != ve400) return veqr000;
  if (AVersaoQRCode == veqr200 || AVersaoQRCode == veqr300) return AVersaoQRCode;
  return veqr100;
}

std::string TipoDestQRCodeToStr(TTipoDestQRCode tipo) {
  switch (tipo) {
    case tdqCNPJ:
      return "1";
    case tdqCPF:
      return "2";
    case tdqEstrangeiro:
      return "3";
    case tdqDeduzir:
    case tdqNenhum:
      break;
  }
  return "";
}

bool QRCodeUsaCSC(TpcnVersaoQrCode versao) {
  return versao != veqr300;
}

bool ChaveEmContingenciaOffline(std::string_view chave) {
  const std::string k = ApenasNumerosChave(chave);
  if (k.size() < 35) return false;
  if (k.substr(20, 2) == "59") return false;
  return k[34] == '9';
}

std::string HexDoTextoQRCode(std::string_view texto, bool minusculo) {
  return Hex(str::Utf8ParaLatin1(texto), minusculo);
}

bool HexMinusculoNoQRCode(int cUF) {
  return cUF == 35 || cUF == 41 || cUF == 50;
}

std::string ValorQRCode(Currency valor) {
  return valor.ToString(2);
}

std::string IdentificadorCSCQRCode(std::string_view IdCSC, bool formato100) {
  const std::string numero = std::to_string(ValorIdCSC(IdCSC));
  if (!formato100) return numero;
  if (numero.size() > 6) return numero.substr(numero.size() - 6);
  return str::PadLeft(numero, 6, '0');
}

std::string CodigoSubstitutoCSC(std::string_view chave, std::string_view identificador) {
  const std::string k = ApenasNumerosChave(chave);
  auto parte = [](std::string_view s, std::size_t pos, std::size_t n) {
    return pos < s.size() ? std::string(s.substr(pos, n)) : std::string();
  };
  return parte(k, 6, 8) + std::string(CParSubstitutoCSC) + parte(k, 2, 2) +
         parte(identificador, 2, 4);
}

void DestinatarioQRCode(const TNFe &NFe, TTipoDestQRCode &tipo, std::string &documento) {
  documento.clear();
  if (!NotaTemDestinatario(NFe))
    tipo = tdqNenhum;
  else if (DestinatarioPorIdEstrangeiro(NFe.Dest))
    tipo = tdqEstrangeiro;
  else
    documento = DocumentoComoNoXML(NFe.Dest.CNPJCPF, tipo);
}

std::string MontarQRCodeNFCe(const TDadosQRCodeNFCe &dados) {
  const std::string K = ApenasNumerosChave(dados.Chave);
  switch (dados.Versao) {
    case veqr000:
    case veqr100:
      return Formato100(dados, K);
    case veqr200:
      return Formato200(dados, K);
    case veqr300:
      return Formato300(dados, K);
  }
  return Formato200(dados, K);
}
