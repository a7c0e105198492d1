// Documents for the signing and schema tests, built from the shared samples
// (read by path, never copied into the project).
#pragma once

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace signtest {

inline std::filesystem::path AmostrasAssinadas() {
  return testsupport::SharedDir() / "samples" / "signed";
}

inline std::filesystem::path PastaSchemasPL009() {
  return testsupport::SharedDir() / "schemas" / "PL_009p_NT2024_003_v1.02";
}

inline std::string SchemaNFe400() {
  return (PastaSchemasPL009() / "nfe_v4.00.xsd").string();
}

// The text without its first Signature element.
inline std::string SemAssinatura(std::string xml) {
  const auto a = xml.find("<Signature");
  const auto b = xml.find("</Signature>");
  if (a != std::string::npos && b != std::string::npos) xml.erase(a, b + 12 - a);
  return xml;
}

// An NF-e 4.00 (model 55, EPEC contingency) that validates against PL_009p,
// unsigned: the signed sample with its signature taken out.
inline std::string NFe400SemAssinatura() {
  return SemAssinatura(
      testsupport::ReadFile(AmostrasAssinadas() / "nfe55_v4.00_tpEmis4_EPEC_testcert.xml"));
}

// The text between the first <tag> and its </tag>.
inline std::string Conteudo(const std::string &xml, const std::string &tag) {
  const auto a = xml.find("<" + tag + ">");
  const auto b = xml.find("</" + tag + ">");
  if (a == std::string::npos || b == std::string::npos) return "";
  return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

inline std::size_t Ocorrencias(const std::string &texto, const std::string &parte) {
  std::size_t n = 0;
  for (auto p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

}  // namespace signtest
