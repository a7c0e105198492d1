// Helpers of the writer's tests: generate a note and cut groups out of the
// text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "NotasDeTeste.h"
#include "nfe/xml/NFeW.h"

namespace nfewteste {

// An exact amount from its text ("13.20").
inline Currency M(const char *texto) {
  return *Currency::Parse(texto);
}

// Fixture of the writer's tests: the fixed clock of the test notes.
class TTesteEscritor : public ::testing::Test {
protected:
  notasteste::TRelogioFixo Relogio;

  // Generates and keeps the text; the writer stays available for alerts.
  static std::string Gerar(TNFeW &w) {
    w.GerarXml();
    return w.Gerador.ArquivoFormatoXML;
  }
};

// The element `tag` (first occurrence at or after `desde`), from its opening
// tag to the end of its closing tag; "" when absent.  A tag with attributes
// is found by its name followed by a blank or '>'.
inline std::string Elemento(const std::string &xml, std::string_view tag, std::size_t desde = 0) {
  const std::string abre = "<" + std::string(tag);
  std::size_t p = desde;
  while ((p = xml.find(abre, p)) != std::string::npos) {
    const char depois = p + abre.size() < xml.size() ? xml[p + abre.size()] : '\0';
    if (depois == '>' || depois == ' ' || depois == '/') break;
    ++p;
  }
  if (p == std::string::npos) return {};
  const std::size_t fimAbertura = xml.find('>', p);
  if (fimAbertura != std::string::npos && xml[fimAbertura - 1] == '/')
    return xml.substr(p, fimAbertura + 1 - p);
  const std::string fecha = "</" + std::string(tag) + ">";
  const std::size_t f = xml.find(fecha, p);
  if (f == std::string::npos) return {};
  return xml.substr(p, f + fecha.size() - p);
}

// Every occurrence of the element.
inline std::vector<std::string> Elementos(const std::string &xml, std::string_view tag) {
  std::vector<std::string> r;
  std::size_t p = 0;
  for (;;) {
    std::string e = Elemento(xml, tag, p);
    if (e.empty()) break;
    p = xml.find(e, p) + e.size();
    r.push_back(std::move(e));
  }
  return r;
}

// Text content of the first `tag` inside `xml` ("" when absent).
inline std::string Valor(const std::string &xml, std::string_view tag) {
  const std::string e = Elemento(xml, tag);
  const std::size_t i = e.find('>');
  const std::size_t f = e.rfind("</");
  if (e.empty() || f == std::string::npos || i >= f) return {};
  return e.substr(i + 1, f - i - 1);
}

// Whether some alert contains `trecho`.
inline bool TemAlerta(const TNFeW &w, std::string_view trecho) {
  for (const auto &a : w.Gerador.ListaDeAlertas)
    if (a.find(trecho) != std::string::npos) return true;
  return false;
}

inline std::string Alertas(const TNFeW &w) {
  std::string r;
  for (const auto &a : w.Gerador.ListaDeAlertas) r += a + "\n";
  return r;
}

}  // namespace nfewteste
