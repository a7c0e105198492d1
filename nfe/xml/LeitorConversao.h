// Conversions of the text reader (TLeitor): field texts into numbers, dates
// and decoded text, and the bytes of an XML file into the UTF-8 text every
// reader works on.
//
// The reader is tolerant where the documents it reads are sloppy (numbers
// written with either separator, missing fields) and strict where a silent
// guess would store a wrong value: a date that does not exist raises
// EConvertError, which the consumer receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nfe/model/Currency.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/model/FiscalException.h"

// A text that had to be a number, date or time and is not.
class EConvertError : public EFiscalDFeException {
public:
  using EFiscalDFeException::EFiscalDFeException;
};

namespace leitor {

// Removes leading and trailing characters with codes up to 32 (blanks, tabs,
// line breaks and other control characters).
inline std::string_view TrimControle(std::string_view s) noexcept {
  std::size_t i = 0, n = s.size();
  while (i < n && static_cast<unsigned char>(s[i]) <= 32) ++i;
  while (n > i && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(i, n - i);
}

// The number rule: "1.234,56", "1,234.56" and "1234.56" all read as 1234.56
// (every '.' or ',' is a separator, only the last one counts).  The result is
// the number in plain form ("-1234.56", "1e3") or nothing when the text is no
// number.
std::optional<std::string> NormalizarNumero(std::string_view texto);
// The normalised text as a value; 0 for anything NormalizarNumero would not
// produce, or for a number outside the range of the type.
double NumeroParaReal(std::string_view normalizado) noexcept;
Currency NumeroParaMoeda(std::string_view normalizado) noexcept;
// The number rule with a default: `padrao` when the text is no number.
double LerNumero(std::string_view texto, double padrao);
// The number rule into money (exact, four decimals) or a double; 0 when the
// text is no number.
Currency MoedaDoTexto(std::string_view texto) noexcept;
double RealDoTexto(std::string_view texto) noexcept;

// Position of the first occurrence of `padrao` in `texto` at or after `de`,
// or npos: the plain text search of the readers, quicker than memmem for the
// short patterns they look for in long texts.
std::size_t PosicaoDoTexto(std::string_view texto, std::string_view padrao,
                           std::size_t de = 0) noexcept;

// tcInt: the digits '0'..'9' of the text read as an integer (signs and every
// other character dropped); 0 when there are none or they exceed int32.
int DigitosParaInteiro(std::string_view texto) noexcept;

// Strict integer (optional leading blanks, optional sign, decimal digits,
// within int32); EConvertError otherwise.
int StrToIntEstrito(std::string_view texto);

// Field text decoding, as an XML parser reads a text: CDATA sections are
// the text they hold; outside them the five predefined entities and the
// character references (decimal or hexadecimal) are decoded, each once
// ("&amp;lt;" is "&lt;"); an '&' that starts none of them stays.  The
// result is trimmed.
std::string DecodificarTexto(std::string_view texto);

// Appends the UTF-8 bytes of the character `cp`.
void AcrescentarUtf8(std::string &saida, char32_t cp);

// True for the characters an XML text may hold.
bool CaractereXml(char32_t c) noexcept;

// The reference that starts at t[i] == '&': one of the five predefined
// entities, a character reference (of a character XML admits, or Invalida),
// or none (an '&' of plain text, or an entity XML does not define).
struct TReferenciaXml {
  enum class TTipo { Nenhuma, Predefinida, Caractere, Invalida } Tipo = TTipo::Nenhuma;
  std::size_t Fim = 0;  // one past its ';'
  char32_t Codigo = 0;  // the character it stands for
};
TReferenciaXml LerReferenciaXml(std::string_view t, std::size_t i) noexcept;

// Date and time formats of TpcnTipoCampo (tcDat, tcDatHor, tcHor, tcDatCFe,
// tcHorCFe, tcDatVcto, tcDatHorCFe).  `texto` is non-empty; a part that is no
// number or a date that does not exist raises EConvertError.
TDateTime LerDataHora(TpcnTipoCampo tipo, std::string_view texto);

// The bytes of an XML file as UTF-8.  The byte-order mark decides (UTF-8,
// UTF-16 LE/BE); without one, the encoding of the XML declaration does
// (ISO-8859-1 and windows-1252 are read as windows-1252, the code page of
// the shop computers that write these files; any other name through iconv);
// a file that declares UTF-8, or nothing, but is not valid UTF-8 is read as
// windows-1252.  The mark is dropped; the declaration is kept as written.
// An encoding iconv does not know, or bytes invalid in the declared one,
// raise EFiscalDFeException with a Portuguese message.
std::string DecodificarBytesXml(std::string bytes);
// Where the text DecodificarBytesXml makes of `bytes` starts in them when it
// takes them as they are: 3 past a UTF-8 byte-order mark; 0 without a mark
// when the declaration names UTF-8 or ASCII, or no encoding; npos when it
// converts them whatever they hold (a UTF-16 mark, any other encoding).  The
// bytes from there are the text exactly when they are valid UTF-8
// (Utf8Valido), so a reader that keeps them in place decides as it does.
std::size_t InicioDoTextoUtf8(std::string_view bytes);

// Windows-1252 bytes as UTF-8 (the five codes the code page leaves undefined
// become the C1 controls of the same number, as Windows reads them).
std::string Windows1252ParaUtf8(std::string_view bytes);
bool Utf8Valido(std::string_view bytes) noexcept;

}  // namespace leitor
