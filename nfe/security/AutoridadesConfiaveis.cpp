#include "nfe/security/AutoridadesConfiaveis.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "nfe/model/FiscalException.h"

// Defined in the source generated from resources/ca/icp-brasil.pem.
std::string_view RecursoEmbutido_AutoridadesICPBrasil();

namespace fs = std::filesystem;

namespace ssl {

namespace {

std::string LerArquivo(const fs::path &caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A bundle file, or every file of a folder (PEM with any number of
// certificates, or DER), as the ICP-Brasil chain is distributed.
std::vector<X509Ptr> LerAutoridadesDoCaminho(const std::string &caminho) {
  std::vector<X509Ptr> r;
  std::error_code ec;
  if (!fs::exists(caminho, ec))
    throw EFiscalDFeException(
        "Arquivo ou pasta de certificados de autoridades (PathCAs) não "
        "encontrado: " +
        caminho);
  std::vector<fs::path> arquivos;
  if (fs::is_directory(caminho, ec)) {
    for (const auto &e : fs::directory_iterator(caminho, ec))
      if (e.is_regular_file(ec)) arquivos.push_back(e.path());
    std::sort(arquivos.begin(), arquivos.end());
  } else {
    arquivos.emplace_back(caminho);
  }
  for (const auto &a : arquivos)
    for (auto &c : LerCertificados(LerArquivo(a))) r.push_back(std::move(c));
  if (r.empty())
    throw EFiscalDFeException("Nenhum certificado de autoridade encontrado em: " + caminho);
  return r;
}

// Parsed once per process; every request takes new references.
const std::vector<X509Ptr> &AutoridadesICPBrasil() {
  static const std::vector<X509Ptr> certificados = LerCertificados(AutoridadesICPBrasilPem());
  return certificados;
}

}  // namespace

void LiberarStore(x509_store_st *p) noexcept {
  X509_STORE_free(p);
}

std::string_view AutoridadesICPBrasilPem() {
  return RecursoEmbutido_AutoridadesICPBrasil();
}

std::vector<X509Ptr> AutoridadesAdicionais(const std::string &pathCAs) {
  std::vector<X509Ptr> r;
  for (const auto &c : AutoridadesICPBrasil()) r.push_back(Referenciar(c.get()));
  if (!pathCAs.empty())
    for (auto &c : LerAutoridadesDoCaminho(pathCAs)) r.push_back(std::move(c));
  return r;
}

void AutoridadesDoSistema(std::string &arquivo, std::string &pasta) {
  const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
  arquivo = info && info->cainfo ? info->cainfo : "";
  pasta = info && info->capath ? info->capath : "";
}

void AdicionarAutoridades(x509_store_st *store, const std::vector<X509Ptr> &autoridades) {
  for (const auto &ca : autoridades) X509_STORE_add_cert(store, ca.get());
  ERR_clear_error();  // "already in store" is not a failure
}

X509StorePtr StoreConfiavel(const std::string &pathCAs) {
  X509StorePtr store(X509_STORE_new());
  if (!store) throw EFiscalDFeException("Falha ao criar o repositório de autoridades");
  std::string arquivo, pasta;
  AutoridadesDoSistema(arquivo, pasta);
  if (!arquivo.empty()) X509_STORE_load_file(store.get(), arquivo.c_str());
  if (!pasta.empty()) X509_STORE_load_path(store.get(), pasta.c_str());
  ERR_clear_error();
  AdicionarAutoridades(store.get(), AutoridadesAdicionais(pathCAs));
  return store;
}

}  // namespace ssl
