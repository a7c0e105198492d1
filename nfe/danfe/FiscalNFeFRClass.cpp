/*
 * Resolves FastFile to a template, either the file it names or the text itself, parses it with
 * Mustache and keeps the parse in TModelo with the path text, write time, size and the margins the
 * template asks for. CarregarModelo parses again only when one of these changes.
 * PrepararRelatorios loads the template, then fills one page per note into FPaginas and records
 * the last note. ExportarPDF must come after it: it merges the template's margins with the
 * generator's, takes the roll width and hands the pages to EscreverPDF.
 */
#include "nfe/danfe/FiscalNFeFRClass.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <system_error>

#include "nfe/component/FiscalNFe.h"
#include "nfe/danfe/DatasetsDANFe.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"
#include "nfe/model/StrUtils.h"

namespace fs = std::filesystem;

namespace {

// What FastFile names: its template file, or nothing when it is the template.
std::optional<fs::path> ArquivoDoModelo(const std::string &FastFile) {
  const std::string texto = str::Trim(FastFile);
  // A text spanning several lines is always the template itself, whatever it ends with.
  if (texto.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  for (const char *extensao : {".fr3", ".html", ".htm"})
    if (str::EndsText(extensao, texto)) return fs::path(texto);
  return std::nullopt;
}

// <meta name="margens" content="top right bottom left"> (millimetres).
danfe::TFolhaPDF MargensDe(const std::string &modelo) {
  danfe::TFolhaPDF folha;
  static const std::regex meta(
      R"(<meta\s+name\s*=\s*["']margens["']\s+content\s*=\s*["']([^"']*)["'])", std::regex::icase);
  std::smatch m;
  // Without the meta tag the defaults of TFolhaPDF stay: 2 mm each.
  if (!std::regex_search(modelo, m, meta)) return folha;
  std::istringstream valores(m[1].str());
  // The classic locale makes "2.5" read with a dot under any global locale; "2,5 3 3 3" stops
  // after the 2, so n is 1.
  valores.imbue(std::locale::classic());
  double v[4];
  int n = 0;
  while (n < 4 && valores >> v[n]) ++n;
  // Anything but four numbers, such as "3 3", keeps all four defaults; a fifth number is ignored.
  if (n == 4) {
    folha.Superior = v[0];
    folha.Direita = v[1];
    folha.Inferior = v[2];
    folha.Esquerda = v[3];
  }
  return folha;
}

}  // namespace

// The parsed template and what it was read from.
struct TFiscalNFeFRClass::TModelo {
  std::string FastFile;
  fs::file_time_type Alterado{};
  // Both stay zero for an inline template, which is keyed by its text alone.
  std::uintmax_t Tamanho = 0;
  std::optional<kainjow::mustache::mustache> Mustache;
  danfe::TFolhaPDF Margens;
};

TFiscalNFeFRClass::TFiscalNFeFRClass(TFiscalNFeDANFEFR &danfe)
    : FDANFe(danfe), FModelo(std::make_unique<TModelo>()) {}

TFiscalNFeFRClass::~TFiscalNFeFRClass() = default;

const danfe::TFolhaPDF &TFiscalNFeFRClass::MargensDoModelo() const {
  return FModelo->Margens;
}

void TFiscalNFeFRClass::CarregarModelo() {
  const std::string &FastFile = FDANFe.FastFile();
  if (str::IsBlank(FastFile))
    throw EFiscalNFeDANFEFR("Caminho do arquivo de impressão do DANFE não assinalado.");

  std::string texto;
  std::string origem = "informado no texto";
  fs::file_time_type alterado{};
  std::uintmax_t tamanho = 0;
  if (const std::optional<fs::path> arquivo = ArquivoDoModelo(FastFile)) {
    std::error_code erro;
    // The error_code overload turns a missing or unreachable path into false, so it gets this
    // message instead of a filesystem exception.
    if (!fs::is_regular_file(*arquivo, erro))
      throw EFiscalNFeDANFEFR("Caminho do arquivo de impressão do DANFE \"" + arquivo->string() +
                              "\" inválido.");
    alterado = fs::last_write_time(*arquivo, erro);
    tamanho = fs::file_size(*arquivo, erro);
    // The same FastFile text, write time and size reuse the parse without reading the file.
    if (FModelo->Mustache && FModelo->FastFile == FastFile && FModelo->Alterado == alterado &&
        FModelo->Tamanho == tamanho)
      return;
    std::ifstream entrada(*arquivo, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << entrada.rdbuf();
    if (!entrada)
      throw EFiscalNFeDANFEFR("Não foi possível ler o modelo do DANFE \"" + arquivo->string() +
                              "\".");
    texto = conteudo.str();
    origem = "\"" + arquivo->string() + "\"";
  } else {
    if (FModelo->Mustache && FModelo->FastFile == FastFile) return;
    texto = FastFile;
  }

  // Parsed in place: the parsed tree is not meant to be moved.
  auto &modelo = FModelo->Mustache.emplace(texto);
  if (!modelo.is_valid()) {
    const std::string motivo = modelo.error_message();
    // Reset so that a later call with the same FastFile parses again instead of taking the broken
    // tree as cached.
    FModelo->Mustache.reset();
    throw EFiscalNFeDANFEFR("Modelo do DANFE " + origem + " inválido: " + motivo);
  }
  // Every {{value}} is escaped for HTML, with line breaks turned into <br>.
  modelo.set_custom_escape(danfe::EscaparHtml);
  FModelo->FastFile = FastFile;
  FModelo->Alterado = alterado;
  FModelo->Tamanho = tamanho;
  // Margins come from the raw template, before any note fills it.
  FModelo->Margens = MargensDe(texto);
}

std::string TFiscalNFeFRClass::PrepararHTML(const TNFe &NFe, std::string &qrCode) {
  CarregarModelo();
  const danfe::TDados dados = danfe::DatasetsDaNota(NFe, FDANFe, qrCode);
  std::string html = FModelo->Mustache->render(dados);
  if (!FModelo->Mustache->is_valid())
    throw EFiscalNFeDANFEFR("Modelo do DANFE inválido: " + FModelo->Mustache->error_message());
  return html;
}

bool TFiscalNFeFRClass::PrepararRelatorios(const TNFe *NFe) {
  CarregarModelo();
  // Cleared first, so pages from two calls never mix.
  FPaginas.clear();
  FUltimaNota = nullptr;
  auto preparar = [this](const TNFe &nota) {
    danfe::TPaginaPDF pagina;
    pagina.Html = PrepararHTML(nota, pagina.QRCode);
    FPaginas.push_back(std::move(pagina));
    // Points at the caller's note or into the component's list; it is valid only while that note
    // lives.
    FUltimaNota = &nota;
  };
  if (NFe) {
    preparar(*NFe);
  } else {
    TFiscalNFe *componente = FDANFe.FiscalNFe();
    if (!componente) throw EFiscalNFeDANFEFR("Propriedade FiscalNFe não assinalada.");
    TNotasFiscais &notas = componente->NotasFiscais();
    // One page per note in list order; an empty list leaves FPaginas empty and the call returns
    // false.
    for (int i = 0; i < notas.Count(); ++i) preparar(notas.Items(i).NFe());
  }
  return !FPaginas.empty();
}

std::string TFiscalNFeFRClass::ExportarPDF() const {
  // A margin set on the generator replaces the template's; zero or less
  // keeps it.
  danfe::TFolhaPDF folha = FModelo->Margens;
  const TMargensReport &m = FDANFe.Margens();
  if (m.Superior > 0) folha.Superior = m.Superior;
  if (m.Inferior > 0) folha.Inferior = m.Inferior;
  if (m.Esquerda > 0) folha.Esquerda = m.Esquerda;
  if (m.Direita > 0) folha.Direita = m.Direita;
  // The width always comes from LarguraBobina; the template has no say in it.
  folha.Largura = FDANFe.LarguraBobina();
  return danfe::EscreverPDF(FPaginas, folha, {FDANFe.Sistema(), "Nota Fiscal Eletrônica"});
}
