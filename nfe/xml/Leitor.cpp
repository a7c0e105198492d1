/*
 * Implements TValorLido, which keeps a field value in one of four kinds and converts it only when
 * the consumer asks for a form, and TLeitor, which finds groups, fields and attributes by
 * searching the normalised document text. TLeitor keeps the document in FArquivo and a table of
 * levels: level 0 follows the document, and Extrair stores in level n a stretch found inside the
 * text currently held as level n-1. Grupo is either that last extracted level or a text given to
 * SetGrupo, and rCampo and rAtributo search only it. Field positions come from FBuscas, Conteudo
 * cuts the text between them, and Converter turns it into a TValorLido by field type.
 */
#include "nfe/xml/Leitor.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>

#include "nfe/model/FiscalObjectList.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/LeitorEntrada.h"

namespace {

// std::to_chars without a format gives the shortest text that reads back as the same double,
// independent of locale; 64 bytes hold any double.
std::string TextoMaisCurto(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// TValorLido

TValorLido TValorLido::DeTexto(std::string texto) {
  TValorLido v;
  v.FTipo = TTipo::Texto;
  v.FTexto = std::move(texto);
  return v;
}

TValorLido TValorLido::DeInteiro(int valor) {
  TValorLido v;
  v.FTipo = TTipo::Inteiro;
  v.FInteiro = valor;
  return v;
}

TValorLido TValorLido::DeNumero(std::string normalizado) {
  TValorLido v;
  v.FTipo = TTipo::Numero;
  v.FTexto = std::move(normalizado);
  return v;
}

TValorLido TValorLido::DeDataHora(TDateTime valor) {
  TValorLido v;
  v.FTipo = TTipo::DataHora;
  v.FDataHora = valor;
  return v;
}

std::string TValorLido::Texto() const {
  switch (FTipo) {
    case TTipo::Texto:
      return FTexto;
    case TTipo::Inteiro:
      return std::to_string(FInteiro);
    case TTipo::Numero: {
      // An empty normalised number stands for zero, so it skips the parser.
      if (FTexto.empty()) return "0";
      const double v = leitor::NumeroParaReal(FTexto);
      // Turns a negative zero into "0" instead of "-0".
      return TextoMaisCurto(v == 0 ? 0.0 : v);
    }
    case TTipo::DataHora:
      // A zero date-time means the field was missing, so it reads as empty text.
      return FDataHora == 0 ? std::string() : FormatDateTime("yyyy-mm-ddThh:nn:ss", FDataHora);
  }
  return {};
}

int TValorLido::Inteiro() const noexcept {
  switch (FTipo) {
    case TTipo::Inteiro:
      return FInteiro;
    case TTipo::Numero: {
      // The range test is written negated so that a NaN also yields 0; with the default rounding
      // mode 2.5 gives 2 and 3.5 gives 4.
      const double v = std::nearbyint(leitor::NumeroParaReal(FTexto));  // ties to even
      if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) return 0;
      return static_cast<int>(v);
    }
    case TTipo::Texto:
      // The method is noexcept, so a text that is not a strict integer is caught here and reads as
      // 0.
      try {
        return leitor::StrToIntEstrito(FTexto);
      } catch (...) {
        return 0;
      }
    case TTipo::DataHora:
      // trunc drops the time of day toward zero: 45000.75 gives 45000, and -1.5 gives -1.
      return static_cast<int>(std::trunc(FDataHora));
  }
  return 0;
}

double TValorLido::Real() const noexcept {
  switch (FTipo) {
    case TTipo::Inteiro:
      return FInteiro;
    case TTipo::Numero:
      return FTexto.empty() ? 0 : leitor::NumeroParaReal(FTexto);
    case TTipo::Texto:
      return leitor::RealDoTexto(FTexto);
    case TTipo::DataHora:
      return FDataHora;
  }
  return 0;
}

Currency TValorLido::Moeda() const noexcept {
  switch (FTipo) {
    case TTipo::Inteiro:
      return Currency(FInteiro);
    case TTipo::Numero:
      return FTexto.empty() ? Currency() : leitor::NumeroParaMoeda(FTexto);
    case TTipo::Texto:
      return leitor::MoedaDoTexto(FTexto);
    case TTipo::DataHora:
      return Currency(FDataHora);
  }
  return Currency();
}

TDateTime TValorLido::DataHora() const noexcept {
  switch (FTipo) {
    case TTipo::DataHora:
      return FDataHora;
    case TTipo::Inteiro:
      return FInteiro;
    case TTipo::Numero:
      return leitor::NumeroParaReal(FTexto);
    case TTipo::Texto:
      // A text never converts to a date-time; it reads as the zero date.
      return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TLeitor: document and levels

void TLeitor::SetArquivo(std::string texto) {
  FArquivo = TLeitorTexto(leitor::NormalizarXml(texto));
}

void TLeitor::SetGrupo(std::string_view texto) {
  // The size test runs first, so the full content comparison only happens for a text as long as
  // the document; an equal text reuses FArquivo instead of normalising again.
  if (texto.size() == FArquivo.Tamanho() && texto == FArquivo.View()) {
    SetGrupo(FArquivo);
    return;
  }
  TLeitorTexto parte = FArquivo.TrechoDe(texto);
  // When the text does not come out as a stretch with a document behind it, it is normalised as a
  // document of its own.
  SetGrupo(parte.Documento() ? parte : TLeitorTexto(leitor::NormalizarXml(texto)));
}

const std::string &TLeitor::ErroDeForma() const noexcept {
  // A static empty string lets the method return a reference even when no document is loaded.
  static const std::string nenhum;
  const TLeitorDocumento *doc = FArquivo.Documento();
  return doc ? doc->ErroDeForma() : nenhum;
}

std::string_view TLeitor::Nivel(int nivel) const {
  return NivelTexto(nivel).View();
}

const TLeitorTexto &TLeitor::NivelTexto(int nivel) const {
  // The table has NiveisMaximos + 1 entries, so nivel 10 is still valid.
  if (nivel < 0 || nivel > NiveisMaximos) throw EListError(nivel);
  return FNivel[static_cast<std::size_t>(nivel)];
}

bool TLeitor::CarregarArquivo(const std::filesystem::path &CaminhoArquivo) {
  SetArquivo(leitor::DecodificarBytesXml(leitor::LerBytesDoArquivo(CaminhoArquivo.string())));
  return true;
}

bool TLeitor::CarregarArquivo(std::istream &Stream) {
  SetArquivo(leitor::DecodificarBytesXml(leitor::LerBytesDoStream(Stream)));
  return true;
}

// ---------------------------------------------------------------------------
// Groups

std::size_t TLeitor::PularItens(int nivel, const TPadraoTag &fecha, std::size_t tamanhoTagFim,
                                std::string_view TagFim, int item) {
  // Items are counted inside the level above the one being filled.
  const TLeitorTexto &fonte = FNivel[static_cast<std::size_t>(nivel - 1)];
  const int saltos = item - 1;
  // Item 1, and any item below it, skips nothing and starts at offset 0.
  if (saltos <= 0) return 0;
  TUltimoSalto &ultimo = FUltimoSalto[static_cast<std::size_t>(nivel)];
  int feitos = 0;
  std::size_t w = 0;
  // The cached position is reused only for the same source stretch and end tag, and only when it
  // did no more skips than are needed now; reading item 5 right after item 4 reuses 3 skips and
  // searches once more.
  if (ultimo.saltos > 0 && ultimo.saltos <= saltos && ultimo.fonte.MesmoTrecho(fonte) &&
      ultimo.tagFim == TagFim) {
    feitos = ultimo.saltos;
    w = ultimo.posicao;
  }
  const std::size_t tamanho = fonte.Tamanho();
  for (; feitos < saltos; ++feitos) {
    const std::size_t p = FBuscas.Buscar(fonte, fecha, w, tamanho);
    if (p == TLeitorTexto::npos) {
      // No closing tag further on: each remaining skip only drops the
      // length of one, so all of them at once.
      const std::size_t resto = static_cast<std::size_t>(saltos - feitos);
      // The division avoids overflow: with tamanho 100, w 90, a 3-character tag (passo 5) and 3
      // skips left, 10 / 5 = 2 < 3, so w becomes 100.
      const std::size_t passo = tamanhoTagFim + 2;
      w = (tamanho - std::min(w, tamanho)) / passo < resto ? tamanho : w + resto * passo;
      break;
    }
    // Moves past "</", the name and ">": for "</det>" that is p + 3 + 3.
    w = p + tamanhoTagFim + 3;
  }
  // The cache is stored even when the skips ran out of text, so the next call for the same list
  // resumes from here.
  ultimo.fonte = fonte;
  ultimo.tagFim.assign(TagFim);
  ultimo.saltos = saltos;
  ultimo.posicao = w;
  return w;
}

bool TLeitor::Extrair(int nivel, std::string_view TagInicio, std::string_view TagFim, int item) {
  if (nivel < 1 || nivel > NiveisMaximos) throw EListError(nivel);
  const std::string_view tagInicio = leitor::TrimControle(TagInicio);
  std::string_view tagFim = leitor::TrimControle(TagFim);
  // An empty end tag means the group closes with its own name.
  if (tagFim.empty()) tagFim = tagInicio;
  return Extrair(nivel, TPadraoTag(false, tagInicio, '>'), TPadraoTag(true, tagFim, '>'),
                 tagFim.size(), tagFim, item);
}

bool TLeitor::Extrair(int nivel, const TNomeCampo &Tag, int item) {
  if (nivel < 1 || nivel > NiveisMaximos) throw EListError(nivel);
  return Extrair(nivel, TPadraoTag(false, Tag, '>'), TPadraoTag(true, Tag, '>'), Tag.tamanho,
                 Tag.Nome(), item);
}

// `abre` and `fecha` end in '>'; the other forms (' ' and ':') are derived.
bool TLeitor::Extrair(int nivel, const TPadraoTag &abre, const TPadraoTag &fechaA,
                      std::size_t tamanhoTagFim, std::string_view TagFim, int item) {
  // Level 0 is refreshed here, so a SetArquivo between calls is picked up by the next extraction.
  if (!FNivel[0].MesmoTrecho(FArquivo)) FNivel[0] = FArquivo;
  const TLeitorTexto &fonte = FNivel[static_cast<std::size_t>(nivel - 1)];
  if (!FBuscas.PodeAbrir(fonte, abre)) {
    // A failed search leaves Grupo empty and detached from the level table; the level itself keeps
    // its old text.
    SetGrupo(TLeitorTexto());
    return false;
  }

  // Offsets below are within the source level; the working text starts at w
  // (after the skipped items).
  const std::size_t tamanho = fonte.Tamanho();
  const std::size_t w = item > 1 ? PularItens(nivel, fechaA, tamanhoTagFim, TagFim, item) : 0;

  // The closing tag is also tried in the form ending in ':' when the '>' form is not found.
  const TPadraoTag fechaB = fechaA.ComFim(':');
  auto buscarFecha = [&](std::size_t de, std::size_t ate) {
    std::size_t p = FBuscas.Buscar(fonte, fechaA, de, ate);
    if (p == TLeitorTexto::npos) p = FBuscas.Buscar(fonte, fechaB, de, ate);
    return p;
  };

  // The search for the start is limited to the text up to the first closing
  // tag (and one character more).
  const std::size_t p = buscarFecha(w, tamanho);
  // The window ends one character after the first closing tag at or after w; with no closing tag
  // it ends at w + name length + 3.
  const std::size_t corte =
      std::min(tamanho, p == TLeitorTexto::npos ? w + tamanhoTagFim + 3 : p + tamanhoTagFim + 4);

  std::size_t s = TLeitorTexto::npos;
  if (corte - w <= 64) {
    // Without a closing tag the text left is a few characters: look at it.
    const std::string_view vista = fonte.View();
    const std::size_t tamanhoAbre = abre.Tamanho();
    // The endings are tried in order, so a '>' opening anywhere in the window wins over an earlier
    // ' ' or ':' opening.
    for (char fimAbre : {'>', ' ', ':'}) {
      const TPadraoTag forma = abre.ComFim(fimAbre);
      for (std::size_t k = w; k + tamanhoAbre <= corte && s == TLeitorTexto::npos; ++k)
        if (vista[k] == '<' && forma.Em(vista.data() + k)) s = k;
      if (s != TLeitorTexto::npos) break;
    }
  } else {
    // The larger window uses the indexed search with the same order of endings.
    s = FBuscas.Buscar(fonte, abre, w, corte);
    if (s == TLeitorTexto::npos) s = FBuscas.Buscar(fonte, abre.ComFim(' '), w, corte);
    if (s == TLeitorTexto::npos) s = FBuscas.Buscar(fonte, abre.ComFim(':'), w, corte);
  }
  if (s == TLeitorTexto::npos) {
    SetGrupo(TLeitorTexto());
    return false;
  }

  // The first closing tag after the start is the one found above whenever
  // the start lies before it.
  const std::size_t q = p != TLeitorTexto::npos && s <= p ? p : buscarFecha(s, corte);
  // Ends after the closing tag, or at s + name length + 2 when there is none, never past the
  // window; trailing bytes up to 32 are then dropped.
  std::size_t fim = q == TLeitorTexto::npos ? s + tamanhoTagFim + 2 : q + tamanhoTagFim + 3;
  fim = std::min(fim, corte);
  const std::string_view vista = fonte.View();
  while (fim > s && static_cast<unsigned char>(vista[fim - 1]) <= 32) --fim;

  // Storing the level number makes Grupo share this entry instead of copying it.
  FNivel[static_cast<std::size_t>(nivel)] = fonte.Trecho(s, fim);
  FGrupoNivel = nivel;
  return true;
}

std::string TLeitor::rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim,
                             int item) {
  // The copy is made only when a group was found.
  if (!Extrair(nivel, TagInicio, TagFim, item)) return {};
  return std::string(Grupo());
}

// ---------------------------------------------------------------------------
// Fields and attributes

// `abre` and `fecha` are the positions of "<TAG>" and "</TAG>" in Grupo,
// `parada` that of the stop tag when there is one (npos when absent).
std::string_view TLeitor::Conteudo(std::size_t abre, std::size_t fecha, bool comParada,
                                   std::size_t parada, std::size_t tamanhoTag) const {
  constexpr auto npos = TLeitorTexto::npos;
  // 1-based positions, 0 for "not found", as the comparisons below expect.
  auto pos = [](std::size_t p) { return p == npos ? std::size_t{0} : p + 1; };
  const std::size_t b = pos(abre);
  const std::size_t e = pos(fecha);
  // An absent stop tag stops nothing: the opening tag takes its place.
  const std::size_t c = !comParada ? e : (parada == npos ? b : pos(parada));
  // A stop tag opening before the field empties it: with the field at b = 10 and the stop tag at
  // 1-based 5, c < b. Without a stop tag, c is e, so a field lacking its closing tag is also
  // empty.
  if (c < b) return {};

  const std::string_view texto = Grupo();
  std::size_t inicio;
  if (b != 0) {
    // For "<a>x</a>", b = 1 and the name has length 1, so inicio = 4, the 1-based position of 'x';
    // e = 5 gives the 1-character content "x".
    inicio = b + tamanhoTag + 2;
  } else {
    // An opening tag with attributes: the content starts after the last '>'
    // before the end.
    const std::size_t antes = c == 0 ? 0 : c - 1;
    // For `<a x="1">y</a>`, the closing tag is at 10 and the last '>' before it at 8, so inicio =
    // 10, which is 'y'.
    const std::size_t maior = texto.substr(0, antes).rfind('>');
    inicio = maior == std::string_view::npos ? 1 : maior + 2;
  }
  // An empty element or a missing closing tag leaves nothing between the tags.
  if (e <= inicio) return {};
  return leitor::TrimControle(texto.substr(inicio - 1, e - inicio));
}

std::string_view TLeitor::ConteudoCampo(std::string_view TAG, std::string_view TAGparada) const {
  const std::string_view tag = leitor::TrimControle(TAG);
  const std::string_view parada = leitor::TrimControle(TAGparada);
  const TLeitorBuscas::TCampo campo = FBuscas.Campo(GrupoTexto(), tag);
  // The stop tag is looked up as an opening tag; only its position is compared in Conteudo.
  const std::size_t c = parada.empty()
                            ? TLeitorTexto::npos
                            : FBuscas.Buscar(GrupoTexto(), TPadraoTag(false, parada, '>', true));
  return Conteudo(campo.abre, campo.fecha, !parada.empty(), c, tag.size());
}

TValorLido TLeitor::rCampo(TpcnTipoCampo Tipo, std::string_view TAG,
                           std::string_view TAGparada) const {
  return Converter(Tipo, TAG, ConteudoCampo(TAG, TAGparada));
}

std::string_view TLeitor::ConteudoDe(const TNomeCampo &TAG) const {
  const TLeitorBuscas::TCampo campo = FBuscas.Campo(GrupoTexto(), TAG);
  // Both tags missing returns empty without calling Conteudo.
  if (campo.abre == TLeitorTexto::npos && campo.fecha == TLeitorTexto::npos) return {};
  return Conteudo(campo.abre, campo.fecha, false, 0, TAG.tamanho);
}

TValorLido TLeitor::rCampo(TpcnTipoCampo Tipo, const TNomeCampo &TAG) const {
  return Converter(Tipo, TAG.Nome(), ConteudoDe(TAG));
}

TValorLido TLeitor::Converter(TpcnTipoCampo Tipo, std::string_view TAG,
                              std::string_view conteudo) const {
  switch (Tipo) {
    case tcStr:
      // Only non-empty text goes through decoding.
      return TValorLido::DeTexto(conteudo.empty() ? std::string()
                                                  : leitor::DecodificarTexto(conteudo));
    case tcEsp:
      // tcEsp keeps the content exactly as the document writes it.
      return TValorLido::DeTexto(std::string(conteudo));
    case tcInt:
      return TValorLido::DeInteiro(leitor::DigitosParaInteiro(conteudo));
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe8:
    case tcDe10: {
      if (conteudo.empty()) return TValorLido::DeNumero({});
      auto n = leitor::NormalizarNumero(conteudo);
      // A content that does not normalise becomes "", which then reads as 0.
      return TValorLido::DeNumero(n ? std::move(*n) : std::string());
    }
    case tcDat:
    case tcDatHor:
    case tcHor:
    case tcDatCFe:
    case tcHorCFe:
    case tcDatVcto:
    case tcDatHorCFe:
      // An empty date reads as 0; a malformed one raises from leitor::LerDataHora.
      return TValorLido::DeDataHora(conteudo.empty() ? 0 : leitor::LerDataHora(Tipo, conteudo));
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
      // These types fall through to the exception below.
      break;
  }
  // The message quotes at most 1000 characters of the content, with "..." when it was cut.
  constexpr std::size_t limite = 1000;
  std::string mostrado(conteudo.substr(0, limite));
  if (conteudo.size() > limite) mostrado += "...";
  throw EFiscalDFeException("Tag <" + str::UpperCase(leitor::TrimControle(TAG)) +
                            "> com conteúdo inválido. " + mostrado);
}

std::string TLeitor::rCampoCNPJCPF(std::string_view TAGparada) const {
  // The conversion takes the text as it was read; a blank CNPJ falls back to the CPF field.
  std::string cnpj = rCampo(tcStr, "CNPJ", TAGparada);
  if (!cnpj.empty()) return cnpj;  // tcStr is trimmed
  return rCampo(tcStr, "CPF", TAGparada);
}

std::string TLeitor::rAtributo(std::string_view Atributo, std::string_view Tag) const {
  const std::string_view atributo = leitor::TrimControle(Atributo);
  if (atributo.empty()) return {};
  const std::string_view tag = leitor::TrimControle(Tag);
  const TLeitorTexto &g = GrupoTexto();
  constexpr auto npos = TLeitorTexto::npos;

  // The tag is found as plain text, not only as a tag name.
  const std::size_t a = tag.empty() ? npos : g.Buscar(tag);
  std::size_t tamanho = atributo.size();
  auto localizar = [&](std::size_t de) {
    // A name without '=' is tried as "name=" and then "name ", so a blank before '=' is also
    // found.
    if (atributo.back() == '=') return g.Buscar(atributo, de);
    std::string texto(atributo);
    texto += '=';
    std::size_t p = g.Buscar(texto, de);
    if (p == npos) {
      texto.back() = ' ';
      p = g.Buscar(texto, de);
    }
    return p;
  };
  // Searched from the start, and again from the tag when found before it (or
  // not at all): with the tag present, that is the first occurrence at or
  // after it.
  const std::size_t p = localizar(a == npos ? 0 : a);
  if (p == npos) return {};

  // tamanho counts only the given name, so the rest may still begin with '=', which the next line
  // drops.
  std::string_view resto = leitor::TrimControle(g.View().substr(p + tamanho));
  if (!resto.empty() && resto.front() == '=') resto = leitor::TrimControle(resto.substr(1));
  const std::size_t dupla = resto.find('"');
  const std::size_t simples = resto.find('\'');
  if (dupla == std::string_view::npos && simples == std::string_view::npos) return {};
  // The value's quote is whichever quote character comes first.
  const char aspa =
      (simples != std::string_view::npos && (dupla == std::string_view::npos || simples < dupla))
          ? '\''
          : '"';
  // A value written without quotes has none: the quote must open it.
  if (resto.front() != aspa) return {};
  const std::string_view depois = leitor::TrimControle(resto.substr(1));
  const std::size_t fecha = depois.find(aspa);
  // An empty quoted value and an unclosed quote both read as empty.
  if (fecha == std::string_view::npos || fecha == 0) return {};
  return leitor::DecodificarTexto(depois.substr(0, fecha));
}

int TLeitor::PosLast(std::string_view SubStr, std::string_view S) noexcept {
  // An empty SubStr counts as not found.
  if (SubStr.empty()) return 0;
  const std::size_t p = S.rfind(SubStr);
  if (p == std::string_view::npos) return 0;
  return static_cast<int>(p + 1);
}
