// The business rules on the real 4.00 notes of the shared samples, judged by
// the authority of their own state and environment on the test clock's day
// (2026-12-10), long after they were issued.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NotasDeTeste.h"
#include "TestSupport.h"
#include "nfe/model/NFe.h"
#include "nfe/validation/regras/RegrasNegocio.h"
#include "nfe/xml/NFeR.h"

namespace {

struct Amostra {
  const char *Arquivo;
  std::vector<int> Codigos;
};

const std::vector<int> EditadaDe2023 = {502, 228, 505, 894, 894, 894, 867, 531, 532, 533,
                                        534, 564, 535, 536, 537, 602, 603, 604, 610};

class RegrasNegocioAmostras : public ::testing::TestWithParam<Amostra> {};

TEST_P(RegrasNegocioAmostras, RejeicoesEsperadas) {
  TNFe n;
  TNFeR r(n);
  r.Leitor().CarregarArquivo(testsupport::SharedDir() / "samples" / GetParam().Arquivo);
  ASSERT_TRUE(r.LerXml());
  const TConfigRegras cfg{teNormal, n.Ide.cUF, n.Ide.tpAmb};
  const auto rejeicoes = ConferirRegrasNegocio(n, cfg, notasteste::DataEmissao());
  std::vector<int> codigos;
  for (const TRejeicao &rej : rejeicoes) codigos.push_back(rej.Codigo);
  EXPECT_EQ(codigos, GetParam().Codigos) << TextoRegrasNegocio(n.Ide.nNF, rejeicoes);
}

INSTANTIATE_TEST_SUITE_P(
    Amostras, RegrasNegocioAmostras,
    ::testing::Values(
        // Test-project data: the issuer's and the recipient's CNPJ fail their
        // check digits (so does the key, which carries the issuer's), the
        // issuer's IE fails the SP rule, and the EPEC entry is years old.
        Amostra{"signed/nfe55_v4.00_tpEmis4_EPEC_testcert.xml", {228, 253, 569, 207, 209, 208}},
        // A key made for another CNPJ than the test certificate's 99999999999999,
        // which fails its check; ICMS of 12.00 on a base of 67.00 at 18% (12.06).
        Amostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbs.xml", {502, 228, 207, 528}},
        Amostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsDiferimento.xml", {502, 228, 207, 528}},
        Amostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsMonofasico.xml", {502, 228, 207, 528}},
        Amostra{"signed/nfe55_v4.00_IBSCBS_testcert_IbsCbsRegular.xml", {502, 228, 207, 528}},
        // An edited note: issued in 2025 under a 2023 key, instalments due in
        // 2023-2024, and one item left of many under the original totals.
        Amostra{"reforma_tributaria/nfelib_nfe_reforma_tributaria.xml", EditadaDe2023},
        Amostra{"reforma_tributaria/bfr_nfe_reforma_tributaria.xml", EditadaDe2023},
        // The alphanumeric CNPJ passes; the key was made for a numeric one.
        Amostra{"reforma_tributaria/bfr_danfe_cnpj_alfanumerico.xml", {502, 228, 505}}),
    [](const auto &info) {
      std::string nome = std::filesystem::path(info.param.Arquivo).stem().string();
      std::erase_if(nome, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return nome;
    });

}  // namespace
