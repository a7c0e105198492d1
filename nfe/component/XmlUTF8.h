// The text form in which notes are kept and written: UTF-8 with the
// declaration <?xml version="1.0" encoding="UTF-8"?>.
//
//   std::string xml = ConverterParaUTF8(texto);   // the note's "UTF-8 form"
//   if (XmlDeclaraUTF8(xml)) ...                   // true now
//   if (XmlAssinado(xml)) ...                      // holds a <Signature>
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view DeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// True when, within the first 50 characters compared without regard to
// case, "encoding" occurs and "utf-8" after it.
bool XmlDeclaraUTF8(std::string_view texto) noexcept;

// True when the text contains "<signature" (any case).
bool XmlAssinado(std::string_view texto) noexcept;

// The text as valid UTF-8: unchanged when it is, else its bytes read as
// windows-1252 (the code page of the shop computers that write the files).
std::string TextoUTF8(std::string texto);

// The UTF-8 form.  A text that declares UTF-8 keeps its declaration; any
// other gets the UTF-8 one in place of the declaration it had (a declaration
// of another encoding would be false once the text is UTF-8, and two
// declarations are not XML), or in front when it had none.  A byte-order
// mark is dropped; bytes that are not UTF-8 are read as windows-1252.
std::string ConverterParaUTF8(std::string texto);

// Removes the text from the first "<?" to the following "?>" (nothing when
// either is missing).
void RemoverDeclaracaoXml(std::string &texto);
