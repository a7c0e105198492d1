/*
 * Resolves a service's endpoint from an INI table whose text is loaded lazily from a configured
 * file, a file beside the executable or the built-in resource. The section named
 * model_authority_environment is searched for a versioned service key. When it lacks one, its
 * "Usar" key names the next section, and that chain is followed until an address turns up or a
 * loop or a dead end raises. The WSDL and SOAP action come from sections the serving section
 * names, and an optional schema hook may replace the version found. The parsed table is held by a
 * shared pointer, so a look-up keeps the table it started with.
 */
#include "nfe/services/TabelaServicos.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"

namespace {

// Versions are compared in hundredths, so that 4.1 computed and "4.10" read
// from a key name are the same version.
long long Centesimos(double versao) {
  if (!std::isfinite(versao)) return 0;
  // 4.1 * 100 is 409.999…, which rounds to 410, the same as "4.10" read from a key.
  return std::llround(versao * 100.0);
}

// The rest of a key name as a number with a point; anything else is 0.
double NumeroDaChave(std::string_view texto) {
  double valor = 0;
  const char *fim = texto.data() + texto.size();
  // The fixed format rejects exponents, and the whole rest must be consumed, so "4.00" gives 4.0
  // while "4.00a" or "" gives 0.
  auto [p, ec] = std::from_chars(texto.data(), fim, valor, std::chars_format::fixed);
  if (ec != std::errc() || p != fim || !std::isfinite(valor)) return 0;
  return valor;
}

std::string Aspas(std::string_view nome) {
  return "\"" + std::string(nome) + "\"";
}

// The built-in texts are parsed once per process and shared by every table.
std::shared_ptr<const TIniTexto> IniEmbutido(const std::string &nome, std::string_view texto) {
  static std::mutex trava;
  static std::map<std::string, std::shared_ptr<const TIniTexto>> cache;
  std::lock_guard<std::mutex> guarda(trava);
  // Keyed by the upper-cased name, so the text parsed on the first call for a name is kept for the
  // whole process, whatever text later calls pass.
  auto &ini = cache[str::UpperCase(nome)];
  if (!ini) ini = std::make_shared<const TIniTexto>(texto);
  return ini;
}

}  // namespace

bool AmbienteTabelaDeTexto(std::string_view texto, TAmbienteTabela &ambiente) {
  // " p " becomes "P" and selects production.
  const std::string t = str::UpperCase(str::Trim(texto));
  if (t == "1" || t == "P") {
    ambiente = TAmbienteTabela::Producao;
    return true;
  }
  if (t == "2" || t == "H") {
    ambiente = TAmbienteTabela::Homologacao;
    return true;
  }
  return false;
}

std::string_view SiglaAmbienteTabela(TAmbienteTabela ambiente) {
  return ambiente == TAmbienteTabela::Homologacao ? "H" : "P";
}

std::string AutoridadeDaEmissao(std::string_view uf, std::string_view codigoTipoEmissao) {
  const std::string codigo = str::Trim(codigoTipoEmissao);
  // Only the trimmed codes "6" and "7" change the authority; anything else, empty included, keeps
  // the state.
  if (codigo == "6") return "SVC-AN";
  if (codigo == "7") return "SVC-RS";
  return std::string(uf);
}

std::string AutoridadeDaEmissao(std::string_view uf, TpcnTipoEmissao formaEmissao) {
  return AutoridadeDaEmissao(uf, EnumToStr(formaEmissao));
}

TAmbienteTabela AmbienteTabela(TpcnTipoAmbiente ambiente) {
  // Every value other than taHomologacao maps to production.
  return ambiente == taHomologacao ? TAmbienteTabela::Homologacao : TAmbienteTabela::Producao;
}

std::string SchemaBaseDoLayOut(TLayOut layout) {
  const TSchemaNFe schema = LayOutToSchema(layout);
  // A layout without schema gives an empty base, which turns off the schema step of the look-up.
  return schema == schErro ? std::string() : SchemaNFeToStr(schema);
}

std::string VersaoTabelaParaTexto(double versao) {
  char buffer[64];
  auto [p, ec] =
      std::to_chars(buffer, buffer + sizeof(buffer), versao, std::chars_format::fixed, 2);
  // Reached only when the text would not fit in the 64-character buffer.
  if (ec != std::errc()) return "0.00";
  return std::string(buffer, p);
}

std::filesystem::path PastaDoExecutavel() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc the path stays empty, so the default file is not looked for and the built-in
  // text is used.
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

TTabelaServicos::TTabelaServicos(std::string resourceName)
    : FResourceName(std::move(resourceName)) {}

std::filesystem::path TTabelaServicos::ArquivoIniServicos() const {
  // A configured file always wins, even if it does not exist.
  if (!FIniServicos.empty()) return FIniServicos;
  std::filesystem::path pasta = PastaDoExecutavel();
  if (pasta.empty()) return {};
  return pasta / (FResourceName + ".ini");
}

void TTabelaServicos::CarregarParams(bool forcar) {
  if (FIni && !forcar) return;

  const std::filesystem::path arquivo = ArquivoIniServicos();
  std::error_code ec;
  // Passing ec keeps is_regular_file from throwing; a directory or missing path silently falls
  // back to the built-in text.
  if (!arquivo.empty() && std::filesystem::is_regular_file(arquivo, ec)) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    if (entrada) texto << entrada.rdbuf();
    // A file that exists but fails to read raises instead of falling back.
    if (!entrada || entrada.bad())
      throw EFiscalDFeException("Erro ao ler o arquivo de serviços: " + arquivo.string());
    FParams = std::move(texto).str();
    FIni = std::make_shared<const TIniTexto>(FParams);
    FArquivoCarregado = arquivo;
    return;
  }

  // With no resource of that name the table is empty text, and every look-up then raises "Sessão
  // ... não encontrada".
  const std::string_view recurso = RecursoEmbutido(FResourceName);
  FParams = std::string(recurso);
  FIni = IniEmbutido(FResourceName, recurso);
  FArquivoCarregado.clear();
}

void TTabelaServicos::SetParams(std::string texto) {
  FArquivoCarregado.clear();
  if (texto.empty()) {
    // An empty parameter list means "not loaded": the next look-up fills it.
    FParams.clear();
    // Resetting FIni makes the next CarregarParams load again from file or resource.
    FIni.reset();
    return;
  }
  FParams = std::move(texto);
  FIni = std::make_shared<const TIniTexto>(FParams);
}

const TIniTexto &TTabelaServicos::Ini() {
  CarregarParams();
  // CarregarParams either leaves FIni set or raises, so the dereference follows a load.
  return *FIni;
}

std::string TTabelaServicos::LerChaveComVersao(std::string_view secao, std::string_view chave,
                                               double &versao) {
  return LerChaveComVersao(Ini(), secao, chave, versao);
}

std::string TTabelaServicos::LerChaveComVersao(const TIniTexto &ini, std::string_view secao,
                                               std::string_view chave, double &versao) {
  const TIniSecao *s = ini.Secao(secao);
  if (s == nullptr) return {};

  std::string prefixo(chave);
  prefixo += '_';
  // An exact key with an empty value counts as absent and falls through to the search.
  if (const std::string *valor = s->Valor(prefixo + VersaoTabelaParaTexto(versao));
      valor && !valor->empty())
    return *valor;

  // Example: wanted 4.00 with keys _3.10 and _4.10 picks _3.10 (310 ≤ 400), and versao becomes
  // 3.10.
  const long long alvo = Centesimos(versao);
  long long melhor = 0;
  double versaoMelhor = 0;
  const std::string *escolhido = nullptr;
  for (const TIniSecao::TChave &k : s->Chaves()) {
    // The prefix is compared case-blind and must be followed by something; a suffix that is not a
    // number counts as 0 and never beats the starting 0.
    if (k.Nome.size() <= prefixo.size() || !str::StartsText(prefixo, k.Nome)) continue;
    const double numero = NumeroDaChave(std::string_view(k.Nome).substr(prefixo.size()));
    const long long c = Centesimos(numero);
    if (c > melhor && c <= alvo) {
      melhor = c;
      versaoMelhor = numero;
      escolhido = &k.Valor;
    }
  }

  // When no versioned key fits, versao becomes 0 and the unversioned key is returned, possibly
  // empty.
  versao = versaoMelhor;
  if (escolhido != nullptr) return *escolhido;
  return s->Ler(chave);
}

std::string TTabelaServicos::LerServicoDeParams(std::string_view modelo, std::string_view uf,
                                                TAmbienteTabela ambiente, std::string_view servico,
                                                double &versao, std::string &soapAction,
                                                std::string &wsdl, std::string_view schemaBase) {
  if (modelo.empty()) throw EFiscalDFeException("ModeloDFe não pode ser vazio");
  if (uf.empty()) throw EFiscalDFeException("UF não pode ser vazia");

  CarregarParams();
  // A copy of the shared pointer, so a reload by the schema hook cannot free the table in use.
  const std::shared_ptr<const TIniTexto> tabela = FIni;  // stays alive even if a hook reloads
  const TIniTexto &ini = *tabela;
  const double desejada = versao;
  double encontrada = desejada;
  std::string url;

  auto lerSecao = [&](const std::string &secao) {
    // Reset on every section visited, so a version found in a section that redirected gives
    // nothing to the next one.
    encontrada = desejada;
    url = LerChaveComVersao(ini, secao, servico, encontrada);
    wsdl.clear();
    soapAction.clear();
    if (const std::string nome = ini.Ler(secao, "WSDL"); !nome.empty()) {
      // WSDL and SOAP action are read with copies of the wanted version, so they never change the
      // version found.
      double v = desejada;
      wsdl = LerChaveComVersao(ini, nome, servico, v);
    }
    if (const std::string nome = ini.Ler(secao, "SoapAction"); !nome.empty()) {
      double v = desejada;
      soapAction = LerChaveComVersao(ini, nome, servico, v);
    }
  };

  std::string secao(modelo);
  secao += '_';
  secao += uf;
  secao += '_';
  // For example "NFCe", "MT" and production give "NFCe_MT_P".
  secao += SiglaAmbienteTabela(ambiente);
  lerSecao(secao);

  // Each section is visited at most once, so a chain of redirections ends.
  std::vector<std::string> visitadas;
  while (url.empty()) {
    // Checked before visiting: with A using B and B using A and neither having the address, the
    // second visit of A raises.
    for (const auto &v : visitadas)
      if (str::SameText(v, secao))
        throw EFiscalDFeException("Redirecionamento circular detectado: Sessão " + Aspas(secao) +
                                  " no arquivo " + Aspas(FResourceName));
    visitadas.push_back(secao);

    const TIniSecao *s = ini.Secao(secao);
    // This also raises when the very first section is missing.
    if (s == nullptr)
      throw EFiscalDFeException("Sessão " + Aspas(secao) + ", não encontrada no arquivo " +
                                Aspas(FResourceName));
    const std::string usar = s->Ler("Usar");
    if (usar.empty())
      throw EFiscalDFeException("URL para o serviço " + Aspas(servico) +
                                " não encontrada na sessão " + Aspas(secao) + " no arquivo " +
                                Aspas(FResourceName));
    secao = usar;
    lerSecao(secao);
  }

  if (!schemaBase.empty() && FVersaoSchema) {
    const double versaoSchema = FVersaoSchema(std::string(schemaBase), encontrada);
    // Only a positive version from the hook replaces the one found in the table.
    if (versaoSchema > 0) encontrada = versaoSchema;
  }
  // A found version of 0 (unversioned key) leaves the caller's wanted version as it was.
  if (encontrada > 0) versao = encontrada;
  return url;
}

std::string TTabelaServicos::LerURLDeParams(std::string_view modelo, std::string_view uf,
                                            TAmbienteTabela ambiente, std::string_view servico,
                                            double versaoBase, std::string_view schemaBase) {
  std::string soapAction, wsdl;
  return LerServicoDeParams(modelo, uf, ambiente, servico, versaoBase, soapAction, wsdl,
                            schemaBase);
}

double TTabelaServicos::LerVersaoDeParams(std::string_view modelo, std::string_view uf,
                                          TAmbienteTabela ambiente, std::string_view servico,
                                          double versaoBase, std::string_view schemaBase) {
  std::string soapAction, wsdl;
  LerServicoDeParams(modelo, uf, ambiente, servico, versaoBase, soapAction, wsdl, schemaBase);
  // versaoBase is this function's own copy, which LerServicoDeParams updated through its
  // reference.
  return versaoBase;
}

std::string TTabelaServicos::LerServicoDeParams(TpcnModeloDF modelo, std::string_view autoridade,
                                                TpcnTipoAmbiente ambiente, TLayOut layout,
                                                double &versao, std::string &soapAction,
                                                std::string &wsdl) {
  // The enumerations are turned into the text forms that the section and key names use.
  return LerServicoDeParams(ModeloDFToPrefixo(modelo), autoridade, AmbienteTabela(ambiente),
                            LayOutToServico(layout), versao, soapAction, wsdl,
                            SchemaBaseDoLayOut(layout));
}
