#include "nfe/security/DFeStoreCertificados.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "nfe/model/FiscalException.h"
#include "nfe/security/ArquivoPrivado.h"

namespace fs = std::filesystem;

namespace {

std::string NaoEncontrado(const std::string &serie) {
  return "Certificado Série: \"" + serie + "\", não encontrado!";
}

std::string LerTexto(const fs::path &caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The private key file that goes with a certificate file.
fs::path ArquivoChaveDe(fs::path arquivoCrt) {
  arquivoCrt.replace_extension(".key");
  return arquivoCrt;
}

// The store's certificate files, in name order.
std::vector<fs::path> ArquivosCrt(const fs::path &pasta) {
  std::vector<fs::path> r;
  std::error_code ec;
  if (!fs::exists(pasta, ec)) return r;
  fs::directory_iterator it(pasta, ec);
  if (ec)
    throw EFiscalDFeException("Erro ao abrir a pasta de certificados " + pasta.string() + ": " +
                              ec.message());
  for (const auto &entrada : it) {
    std::error_code e2;
    if (entrada.path().extension() == ".crt" && entrada.is_regular_file(e2))
      r.push_back(entrada.path());
  }
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

TDFeStoreCertificados::TDFeStoreCertificados(fs::path pasta) : FPasta(std::move(pasta)) {}

fs::path TDFeStoreCertificados::PastaPadrao(TSSLStoreLocation local) {
  if (local == slLocalMachine) return "/var/lib/nfe/certificados";
  const char *xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "nfe" / "certificados";
  const char *home = std::getenv("HOME");
  std::string base = home && *home ? home : "";
  if (base.empty())
    if (const passwd *pw = getpwuid(getuid())) base = pw->pw_dir;
  return fs::path(base) / ".local" / "share" / "nfe" / "certificados";
}

fs::path TDFeStoreCertificados::ArquivoCertificado(const std::string &serie) const {
  return FPasta / (serie + ".crt");
}

fs::path TDFeStoreCertificados::ArquivoChave(const std::string &serie) const {
  return FPasta / (serie + ".key");
}

void TDFeStoreCertificados::GarantirPasta() const {
  std::error_code ec;
  fs::create_directories(FPasta, ec);
  struct stat st {};
  if (ec || stat(FPasta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw EFiscalDFeException("Erro ao criar a pasta de certificados " + FPasta.string() +
                              (ec ? ": " + ec.message() : std::string()));
  if (st.st_uid != geteuid())
    throw EFiscalDFeException("A pasta de certificados " + FPasta.string() +
                              " pertence a outro usuário");
  if ((st.st_mode & 077) != 0 && chmod(FPasta.c_str(), S_IRWXU) != 0)
    throw EFiscalDFeException("Erro ao restringir as permissões da pasta de certificados " +
                              FPasta.string());
}

TDadosCertificado TDFeStoreCertificados::Importar(const std::string &dadosPFX,
                                                  const std::string &senha, bool substituir) {
  ssl::TCertificadoComChave r = ssl::LerPKCS12(dadosPFX, senha);
  TDadosCertificado dados;
  ssl::PreencherDados(r.Certificado.get(), dados);
  dados.SetTipo(tpcA1);
  if (dados.NumeroSerie().empty())
    throw EFiscalDFeException("Certificado sem número de série não pode ser importado");
  const std::string tipo = ssl::TipoDaChave(r.Chave.get());
  if (tipo != "RSA")
    throw EFiscalDFeException("A chave do certificado série \"" + dados.NumeroSerie() + "\" é " +
                              tipo +
                              ": a assinatura das notas exige uma chave RSA. Certificado "
                              "não importado");
  if (!substituir) RecusarOutroComAMesmaSerie(r, dados);

  std::string pem = ssl::CertificadoPEM(r.Certificado.get());
  for (const auto &c : r.Cadeia) pem += ssl::CertificadoPEM(c.get());
  ssl::TSegredo chave(ssl::ChavePrivadaPEM(r.Chave.get()));

  GarantirPasta();
  // The key first: a certificate file is only listed with its key in place.
  GravarArquivoPrivado(ArquivoChave(dados.NumeroSerie()), chave.str());
  GravarArquivoPrivado(ArquivoCertificado(dados.NumeroSerie()), pem);
  return dados;
}

// Two authorities may give the same serial number, and the store keeps one
// entry per serial number: a different certificate under it is not replaced
// unless asked.
void TDFeStoreCertificados::RecusarOutroComAMesmaSerie(const ssl::TCertificadoComChave &novo,
                                                       const TDadosCertificado &dados) const {
  const fs::path arquivo = ArquivoCertificado(dados.NumeroSerie());
  std::error_code ec;
  if (!fs::exists(arquivo, ec)) return;
  const auto certs = ssl::LerCertificados(LerTexto(arquivo));
  if (!certs.empty() &&
      ssl::CertificadoDER(certs.front().get()) == ssl::CertificadoDER(novo.Certificado.get()))
    return;
  TDadosCertificado atual;
  if (!certs.empty()) ssl::PreencherDados(certs.front().get(), atual);
  throw EFiscalDFeException(
      "Já existe na pasta de certificados outro certificado com a série \"" + dados.NumeroSerie() +
      "\" (" + (certs.empty() ? arquivo.string() : atual.SubjectName()) + "). Para trocá-lo por " +
      dados.SubjectName() + ", importe com: nfe certificado importar --substituir");
}

std::vector<TDadosCertificado> TDFeStoreCertificados::Listar() const {
  std::vector<TDadosCertificado> lista;
  for (const auto &arquivo : ArquivosCrt(FPasta)) {
    const auto certs = ssl::LerCertificados(LerTexto(arquivo));
    if (certs.empty()) continue;
    TDadosCertificado dados;
    ssl::PreencherDados(certs.front().get(), dados);
    std::error_code ec;
    dados.SetTipo(fs::exists(ArquivoChaveDe(arquivo), ec) ? tpcA1 : tpcDesconhecido);
    lista.push_back(std::move(dados));
  }
  std::stable_sort(lista.begin(), lista.end(),
                   [](const TDadosCertificado &a, const TDadosCertificado &b) {
                     if (a.RazaoSocial() != b.RazaoSocial())
                       return a.RazaoSocial() < b.RazaoSocial();
                     return a.DataVenc() < b.DataVenc();
                   });
  return lista;
}

ssl::TCertificadoComChave TDFeStoreCertificados::Carregar(const std::string &numeroSerie) const {
  const std::string serie = NormalizarNumeroSerie(numeroSerie);
  for (const auto &arquivo : ArquivosCrt(FPasta)) {
    auto certs = ssl::LerCertificados(LerTexto(arquivo));
    if (certs.empty() || ssl::NumeroSerieTexto(certs.front().get()) != serie) continue;

    ssl::TCertificadoComChave r;
    r.Certificado = std::move(certs.front());
    for (std::size_t i = 1; i < certs.size(); ++i) r.Cadeia.push_back(std::move(certs[i]));

    const fs::path arquivoChave = ArquivoChaveDe(arquivo);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(arquivoChave, ec)))
      throw EFiscalDFeException("Chave privada do certificado série \"" + serie +
                                "\" não encontrada: " + arquivoChave.string());
    ssl::TSegredo pem(LerArquivoPrivado(arquivoChave));
    r.Chave = ssl::LerChavePrivadaPEM(pem.str());
    if (!r.Chave)
      throw EFiscalDFeException("Chave privada inválida no arquivo " + arquivoChave.string());
    if (!ssl::ChaveCorrespondeAoCertificado(r.Certificado.get(), r.Chave.get()))
      throw EFiscalDFeException("A chave privada do arquivo " + arquivoChave.string() +
                                " não corresponde ao certificado série \"" + serie + "\"");
    return r;
  }
  throw EFiscalDFeException(NaoEncontrado(serie));
}

bool TDFeStoreCertificados::Remover(const std::string &numeroSerie) {
  const std::string serie = NormalizarNumeroSerie(numeroSerie);
  bool removido = false;
  for (const auto &arquivo : ArquivosCrt(FPasta)) {
    const auto certs = ssl::LerCertificados(LerTexto(arquivo));
    if (certs.empty() || ssl::NumeroSerieTexto(certs.front().get()) != serie) continue;
    const fs::path chave = ArquivoChaveDe(arquivo);
    std::error_code ec;
    fs::remove(chave, ec);
    if (ec) throw EFiscalDFeException("Erro ao remover " + chave.string() + ": " + ec.message());
    fs::remove(arquivo, ec);
    if (ec) throw EFiscalDFeException("Erro ao remover " + arquivo.string() + ": " + ec.message());
    removido = true;
  }
  return removido;
}
