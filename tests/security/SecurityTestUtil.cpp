#include "SecurityTestUtil.h"

namespace sectest {

const nfetest::TestCA &CA() {
  static const nfetest::TestCA ca;
  return ca;
}

const nfetest::TestCertificate &Empresa() {
  static const nfetest::TestCertificate cert = [] {
    nfetest::PedidoCertificado pedido = nfetest::PedidoEmpresa("EMPRESA X:12345678000195");
    pedido.SerialHex = "8A1B2C3D4E5F";
    return CA().Issue(pedido);
  }();
  return cert;
}

std::unique_ptr<TDFeSSL> ComponenteComEmpresa() {
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLLib(libOpenSSL);
  ssl->SetDadosPFX(Empresa().Pfx(nfetest::TestPassword()));
  ssl->SetSenha(nfetest::TestPassword());
  return ssl;
}

}  // namespace sectest
