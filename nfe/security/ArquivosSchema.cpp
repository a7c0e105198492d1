#include "nfe/security/ArquivosSchema.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"

namespace fs = std::filesystem;

namespace {

// Versions are decimals with two places: compare them in hundredths so that
// 4.1 and 4.10 are the same and no rounding of doubles decides a choice.
long long Centesimos(double v) {
  return static_cast<long long>(v * 100.0 + (v >= 0 ? 0.5 : -0.5));
}

bool MenorSemCaixa(const std::string &a, const std::string &b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string VersaoSchemaParaTexto(double versao) {
  char buffer[64];
  auto [p, ec] =
      std::to_chars(buffer, buffer + sizeof(buffer), versao, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "0.00";
  return std::string(buffer, p);
}

double TextoSchemaParaVersao(std::string_view texto) {
  const std::string t = str::Trim(texto);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return 0;
  return v;
}

double VersaoDoArquivoSchema(std::string_view nomeArquivo) {
  const std::string nome = str::LowerCase(nomeArquivo);
  const auto v = nome.rfind("_v");
  if (v == std::string::npos || !nome.ends_with(".xsd") || v + 2 > nome.size() - 4) return 0;
  return TextoSchemaParaVersao(std::string_view(nome).substr(v + 2, nome.size() - 4 - (v + 2)));
}

void TListaArquivosSchema::Carregar(const std::string &pasta) {
  if (FCarregada && pasta == FPasta) return;
  std::vector<std::string> arquivos;
  std::error_code ec;
  for (fs::directory_iterator it(pasta.empty() ? fs::path(".") : fs::path(pasta), ec), fim;
       !ec && it != fim; it.increment(ec)) {
    std::error_code ecTipo;
    if (!it->is_regular_file(ecTipo)) continue;
    std::string nome = it->path().filename().string();
    if (str::EndsText(".xsd", nome)) arquivos.push_back(std::move(nome));
  }
  if (arquivos.empty()) {
    Limpar();
    throw EFiscalDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
  }
  std::sort(arquivos.begin(), arquivos.end(), MenorSemCaixa);
  FArquivos = std::move(arquivos);
  FPasta = pasta;
  FCarregada = true;
}

void TListaArquivosSchema::Recarregar() {
  const std::string pasta = FPasta;
  FCarregada = false;
  Carregar(pasta);
}

void TListaArquivosSchema::Limpar() {
  FArquivos.clear();
  FPasta.clear();
  FCarregada = false;
}

std::string TListaArquivosSchema::Escolher(std::string_view base, double &versao) const {
  if (base.empty()) return "";
  const auto procurar = [&](const std::string &nome) -> const std::string * {
    auto it = std::lower_bound(FArquivos.begin(), FArquivos.end(), nome, MenorSemCaixa);
    if (it != FArquivos.end() && str::SameText(*it, nome)) return &*it;
    return nullptr;
  };

  const std::string exato = versao > 0
                                ? std::string(base) + "_v" + VersaoSchemaParaTexto(versao) + ".xsd"
                                : std::string(base) + ".xsd";
  if (const std::string *achado = procurar(exato)) return *achado;

  // Files of this base sit together in the sorted list; the prefix test
  // keeps "Nfe" from taking "NfeProc_v...".
  const std::string prefixo = std::string(base) + "_v";
  const long long pedido = Centesimos(versao);
  const std::string *melhor = nullptr;
  long long melhorVersao = 0;
  for (const std::string &nome : FArquivos) {
    if (!str::StartsText(prefixo, nome)) continue;
    const long long v = Centesimos(VersaoDoArquivoSchema(nome));
    if (v > melhorVersao && v <= pedido) {
      melhorVersao = v;
      melhor = &nome;
    }
  }
  if (!melhor) return "";
  versao = static_cast<double>(melhorVersao) / 100.0;
  return *melhor;
}
