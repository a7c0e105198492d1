#include "nfe/xml/ReferenciasAcentos.h"

namespace {

struct TReferencia {
  std::string_view Nome;   // between '&' and ';'
  std::string_view Letra;  // UTF-8
};
constexpr TReferencia Acentos[] = {
    {"aacute", "á"}, {"Aacute", "Á"}, {"acirc", "â"},  {"Acirc", "Â"},  {"atilde", "ã"},
    {"Atilde", "Ã"}, {"agrave", "à"}, {"Agrave", "À"}, {"eacute", "é"}, {"Eacute", "É"},
    {"ecirc", "ê"},  {"Ecirc", "Ê"},  {"iacute", "í"}, {"Iacute", "Í"}, {"oacute", "ó"},
    {"Oacute", "Ó"}, {"otilde", "õ"}, {"Otilde", "Õ"}, {"ocirc", "ô"},  {"Ocirc", "Ô"},
    {"uacute", "ú"}, {"Uacute", "Ú"}, {"uuml", "ü"},   {"Uuml", "Ü"},   {"ccedil", "ç"},
    {"Ccedil", "Ç"},
};

}  // namespace

std::string SubstituirReferenciasAcentos(std::string_view t) {
  std::size_t amp = t.find('&');
  if (amp == std::string_view::npos) return std::string(t);
  std::string r;
  r.reserve(t.size());
  std::size_t i = 0;
  for (; amp != std::string_view::npos; amp = t.find('&', i)) {
    r.append(t, i, amp - i);
    i = amp + 1;
    r += '&';
    for (const TReferencia &ref : Acentos) {
      if (t.size() - amp >= ref.Nome.size() + 2 &&
          t.compare(amp + 1, ref.Nome.size(), ref.Nome) == 0 &&
          t[amp + 1 + ref.Nome.size()] == ';') {
        r.back() = ref.Letra[0];
        r.append(ref.Letra, 1);
        i = amp + ref.Nome.size() + 2;
        break;
      }
    }
  }
  r.append(t, i, std::string_view::npos);
  return r;
}
