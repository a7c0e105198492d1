// The certificate store of this platform: a folder, readable by its owner
// only, holding for each imported certificate "<série>.crt" (certificate and
// chain, PEM) and "<série>.key" (its private key, PEM, mode 0600), the way a
// system keeps its service keys.  A key file that other users can read is
// refused.  Certificates are found by serial number as the component writes
// it (two upper-case hexadecimal digits per byte).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "nfe/security/DadosCertificado.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/security/SSLTypes.h"

class TDFeStoreCertificados {
public:
  explicit TDFeStoreCertificados(std::filesystem::path pasta);

  // slLocalMachine: /var/lib/nfe/certificados; otherwise the user's
  // $XDG_DATA_HOME/nfe/certificados (~/.local/share/nfe/certificados).
  static std::filesystem::path PastaPadrao(TSSLStoreLocation local = slCurrentUser);

  const std::filesystem::path &Pasta() const { return FPasta; }

  // Opens the PKCS#12 data with its password and stores certificate, chain
  // and key.  Refused, with the reason: a key other than RSA (the signature
  // of the notes is RSA-SHA1); another certificate stored under the same
  // serial number (two authorities may give the same one), unless
  // `substituir`.  Importing the same certificate again replaces its files.
  TDadosCertificado Importar(const std::string &dadosPFX, const std::string &senha,
                             bool substituir = false);
  // Every stored certificate, ordered by company name and expiry.
  std::vector<TDadosCertificado> Listar() const;
  // The certificate with its key; the serial number is normalised first.
  // Not found raises "Certificado Série: "<série>", não encontrado!".
  ssl::TCertificadoComChave Carregar(const std::string &numeroSerie) const;
  // False when there was no such certificate.
  bool Remover(const std::string &numeroSerie);

private:
  std::filesystem::path ArquivoCertificado(const std::string &serie) const;
  std::filesystem::path ArquivoChave(const std::string &serie) const;
  void GarantirPasta() const;
  void RecusarOutroComAMesmaSerie(const ssl::TCertificadoComChave &novo,
                                  const TDadosCertificado &dados) const;

  std::filesystem::path FPasta;
};
