// The SHA-1 that the QR code (CSC) and infRespTec (CSRT) hashes are defined
// over: the text in the 8-bit Western code page.
#pragma once

#include <initializer_list>
#include <string_view>

// SHA-1 of the parts joined, converted with str::Utf8ParaLatin1.  The parts
// carry a secret, so every buffer that held them is wiped.  False when the
// digest cannot be computed (OpenSSL's error queue is left empty).
bool Sha1DoTexto(std::initializer_list<std::string_view> partes, unsigned char (&digest)[20]);
