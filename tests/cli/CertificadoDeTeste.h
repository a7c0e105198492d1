// The throw-away company certificate of the nfe tool's tests, as a PKCS#12
// file protected by the tests' password (made once per process: RSA keys
// take time).
#pragma once

#include <filesystem>
#include <string>

#include "TestCerts.h"
#include "TestSupport.h"

namespace clitest {

inline void GravarPfxDeTeste(const std::filesystem::path &arquivo) {
  static const std::string pfx = [] {
    const nfetest::TestCA ca;
    return ca.Issue(nfetest::PedidoEmpresa()).Pfx(nfetest::TestPassword());
  }();
  testsupport::WriteFile(arquivo, pfx);
}

}  // namespace clitest
