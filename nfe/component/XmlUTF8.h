// The text form in which notes are kept and written: UTF-8 with the
// declaration <?xml version="1.0" encoding="UTF-8"?>; and the plain text
// searches the note files are cut with.
//
//   std::string xml = ConverterParaUTF8(texto);   // the note's "UTF-8 form"
//   if (XmlDeclaraUTF8(xml)) ...                   // true now
//   if (XmlAssinado(xml)) ...                      // holds a <Signature>
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view DeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// True when, within the first 50 characters compared without regard to
// case, "encoding" occurs and "utf-8" after it.
bool XmlDeclaraUTF8(std::string_view texto) noexcept;

// True when the text contains "<signature" (any case).
bool XmlAssinado(std::string_view texto) noexcept;

// True when the bytes are well-formed UTF-8 (shortest forms, no surrogates,
// nothing above U+10FFFF).  Runs of ASCII are checked eight bytes at a time.
bool TextoEhUTF8(std::string_view bytes) noexcept;

// The text as valid UTF-8: unchanged when it is, else its bytes read as
// windows-1252 (the code page of the shop computers that write the files).
std::string TextoUTF8(std::string texto);

// The UTF-8 form.  A text that declares UTF-8 keeps its declaration; any
// other gets the UTF-8 one in place of the declaration it had (a declaration
// of another encoding would be false once the text is UTF-8, and two
// declarations are not XML), or in front when it had none.  A byte-order
// mark is dropped; bytes that are not UTF-8 are read as windows-1252.
std::string ConverterParaUTF8(std::string texto);
// The same for a text known to be valid UTF-8 already.
std::string DeclararUTF8(std::string_view textoUTF8);

// Removes the text from the first "<?" to the following "?>" (nothing when
// either is missing).
void RemoverDeclaracaoXml(std::string &texto);

// Position of `padrao` in `texto` from `de` on, or npos (a skipping search:
// these texts are searched for tags many thousand times a second).
std::size_t BuscarTexto(std::string_view texto, std::string_view padrao,
                        std::size_t de = 0) noexcept;
