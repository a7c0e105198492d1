// Whom the HTTPS transport trusts to vouch for a tax authority's server:
// the system's authorities (the bundle libcurl was built to use, which
// covers the SEFAZ hosts under public CAs), the ICP-Brasil roots and SSL
// intermediates shipped inside the program (resources/ca/icp-brasil.pem,
// which sign most SEFAZ hosts and which Debian does not carry), and whatever
// the PathCAs setting adds.  A shop therefore needs no setting to reach the
// real authorities.
//
//   ssl::X509StorePtr loja = ssl::StoreConfiavel(ssl.PathCAs());
//   // ... X509_verify_cert with `loja`: the same verdict as a request
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/security/OpenSSLUtil.h"

struct x509_store_st;

namespace ssl {

void LiberarStore(x509_store_st *p) noexcept;
using X509StorePtr = TPonteiroC<x509_store_st, LiberarStore>;

// The PEM text of the ICP-Brasil authorities built into the program.
std::string_view AutoridadesICPBrasilPem();

// What is trusted besides the system's authorities: the built-in ICP-Brasil
// certificates and those of `pathCAs` (a PEM bundle, a DER certificate, or a
// folder of either; empty adds nothing).  A pathCAs that does not exist or
// holds no certificate raises EFiscalDFeException.
std::vector<X509Ptr> AutoridadesAdicionais(const std::string &pathCAs);

// The system's authorities as libcurl loads them: its CA bundle file and its
// CA folder (either may be empty).
void AutoridadesDoSistema(std::string &arquivo, std::string &pasta);

// Adds the certificates to a store (one already there is no error).
void AdicionarAutoridades(x509_store_st *store, const std::vector<X509Ptr> &autoridades);

// A store with everything a request trusts: the system's authorities plus
// AutoridadesAdicionais(pathCAs).
X509StorePtr StoreConfiavel(const std::string &pathCAs);

}  // namespace ssl
