// Validation of generated notes against the official schema packages of
// layout 4.00, for the writer's and reader's tests.
#pragma once

#include <filesystem>
#include <string>

namespace nfewteste {

// The packages the tests validate against: PL_009p (before the tax reform),
// PL_010b, PL_010d and PL_010e (the newest here, with IBS/CBS/IS).
inline constexpr const char *PL009p = "PL_009p_NT2024_003_v1.02";
inline constexpr const char *PL010b = "PL_010b_NT2025_002_v1.30";
inline constexpr const char *PL010d = "PL_010d_NT2026.004_v1.02";
inline constexpr const char *PL010e = "PL_010e_NT2025.002_v1.01";

// The schema `arquivo` ("nfe_v4.00.xsd", "procNFe_v4.00.xsd") of a package.
std::filesystem::path SchemaDoPacote(const std::string &pacote,
                                     const std::string &arquivo = "nfe_v4.00.xsd");

// Empty when `xml` is valid against the schema at `xsd`; otherwise the
// parser's or the validator's messages.  Each schema is parsed once.
std::string ValidarSchema(const std::string &xml, const std::filesystem::path &xsd);

// An NFe element against PL_009p.
std::string ValidarNFe(const std::string &xml);

}  // namespace nfewteste
