// Validity tests of the codes a note carries: state codes and abbreviations,
// IBGE municipality codes, BACEN country codes and year-month texts.  None of
// them raises: what cannot be read is invalid.
#pragma once

#include <string>
#include <string_view>

// Abbreviation of a state code ("DF" for 90 too); empty when the code is not
// valid (91 included).
std::string SiglaDaUF(int cUF);
// One of the 27 state codes or 90.
bool CodigoUFValido(int cUF);
// One of the 27 abbreviations or "EX" (abroad); case matters, as in the XML.
bool UFValida(std::string_view UF);
// IBGE municipality code with its check digit; 9999999 (abroad) is valid.
bool MunicipioValido(int cMun);
// 1: in the country table; 0: not in the table but its check digit agrees;
// -1: neither.
int PaisValido(int cPais);
// Four digits whose last two are a month (01 to 12).
bool AnoMesValido(std::string_view AAMM);
