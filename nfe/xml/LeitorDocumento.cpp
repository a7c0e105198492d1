#include "nfe/xml/LeitorDocumento.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nfe/model/FiscalException.h"
#include "nfe/xml/LeitorConversao.h"
#include "nfe/xml/LeitorIndice.h"

namespace {

using leitor_chave::Maiuscula;
inline bool Delimitador(char c) noexcept {
  return leitor_chave::EhDelimitador(c);
}

// `maiusculo` is already upper case.
inline bool IgualSemCaixa(const char *texto, std::string_view maiusculo) noexcept {
  for (std::size_t i = 0; i < maiusculo.size(); ++i)
    if (Maiuscula(texto[i]) != maiusculo[i]) return false;
  return true;
}

inline bool Igual(const char *texto, std::string_view padrao, bool semCaixa) noexcept {
  return semCaixa ? IgualSemCaixa(texto, padrao)
                  : std::memcmp(texto, padrao.data(), padrao.size()) == 0;
}

// Bit k set when t[base + k] is '<', for the sixteen characters from base
// (fewer at the end of the text): every tag of a stretch found with one
// comparison instead of one per character.
inline std::uint32_t Menores16(const char *t, std::size_t base, std::size_t n) noexcept {
#if defined(__SSE2__)
  if (base + 16 <= n) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + base));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))));
  }
#endif
  std::uint32_t m = 0;
  for (std::size_t k = 0; k < 16 && base + k < n; ++k)
    if (t[base + k] == '<') m |= std::uint32_t{1} << k;
  return m;
}

// The end of the name starting at i: the first character that ends a tag
// name (t[n] is the text's terminator, which does).  Every such character is
// below '@', so words without one (names of letters) are passed eight
// characters at a time; the first character below '@' (perhaps a digit) and
// what follows it are looked at one by one.
constexpr std::uint64_t kArrobas = 0x4040404040404040ull, kAltos = 0x8080808080808080ull;
std::size_t FimDoNome(const char *t, std::size_t i, std::size_t n) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, t + i, 8);
      // The high bit of each byte below '@' (bytes from 0x80 up are left out
      // by ~w); the lowest one flagged is exact.
      const std::uint64_t abaixo = (w - kArrobas) & ~w & kAltos;
      if (abaixo) {
        i += static_cast<std::size_t>(std::countr_zero(abaixo) / 8);
        break;
      }
      i += 8;
    }
  }
  while (!Delimitador(t[i])) ++i;
  return i;
}

// HashNomeNoTexto for the usual name of at most eight characters.
inline std::uint32_t HashCurto(const char *nome, std::size_t tamanho, const char *limite) noexcept {
  if (std::endian::native != std::endian::little || tamanho > 8 || nome + 8 > limite)
    return leitor_chave::HashNomeNoTexto(nome, tamanho, limite);
  std::uint64_t w;
  std::memcpy(&w, nome, 8);
  if (tamanho < 8) w &= (1ull << (8 * tamanho)) - 1;
  return leitor_chave::Finalizar(
      leitor_chave::Misturar(tamanho * 0x9E3779B97F4A7C15ull, w | leitor_chave::Dobra(tamanho)));
}

// The end of the name starting at i (see FimDoNome), and its hash in `hash`
// when it is not empty.  The usual name, up to seven characters and a
// delimiter, is measured and hashed from one load.
inline std::size_t NomeEHash(const char *t, std::size_t i, std::size_t n,
                             std::uint32_t &hash) noexcept {
  if (std::endian::native == std::endian::little && i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, t + i, 8);
    const std::uint64_t abaixo = (w - kArrobas) & ~w & kAltos;
    if (abaixo != 0) {
      const std::size_t k = static_cast<std::size_t>(std::countr_zero(abaixo) / 8);
      if (Delimitador(t[i + k])) {
        const std::uint64_t bytes = (std::uint64_t{1} << (8 * k)) - 1;
        // As HashNome: the bytes with the case bit set, mixed with the length.
        hash = leitor_chave::Finalizar(
            leitor_chave::Misturar(k * 0x9E3779B97F4A7C15ull, (w | 0x2020202020202020ull) & bytes));
        return i + k;
      }
    }
  }
  const std::size_t f = FimDoNome(t, i, n);
  if (f != i && f < n) hash = HashCurto(t + i, f - i, t + n);
  return f;
}

}  // namespace

std::uint32_t leitor_chave::HashNomeNoTexto(const char *nome, std::size_t tamanho,
                                            const char *limite) noexcept {
  if constexpr (std::endian::native != std::endian::little) {
    return HashNome({nome, tamanho});
  } else {
    std::uint64_t h = tamanho * 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i < tamanho; i += 8) {
      const std::size_t bytes = tamanho - i < 8 ? tamanho - i : 8;
      std::uint64_t w;
      if (nome + i + 8 <= limite) {
        std::memcpy(&w, nome + i, 8);
        if (bytes < 8) w &= (1ull << (8 * bytes)) - 1;
      } else {
        w = 0;
        for (std::size_t k = 0; k < bytes; ++k)
          w |= static_cast<std::uint64_t>(static_cast<unsigned char>(nome[i + k])) << (8 * k);
      }
      h = Misturar(h, w | Dobra(bytes));
    }
    return Finalizar(h);
  }
}

leitor_chave::TChave leitor_chave::DoPadrao(std::string_view padrao) noexcept {
  TChave r;
  if (padrao.empty() || padrao[0] != '<') return r;
  const bool fecha = padrao.size() > 1 && padrao[1] == '/';
  std::size_t nf = fecha ? 2 : 1;
  const std::size_t ni = nf;
  while (nf < padrao.size() && !EhDelimitador(padrao[nf])) ++nf;
  if (nf == ni || nf >= padrao.size()) return r;
  r.valida = true;
  r.fecha = fecha;
  r.chave = Chave(HashNome(padrao.substr(ni, nf - ni)), padrao[nf]);
  return r;
}

TIndiceDeMarcas::TIndiceDeMarcas(std::size_t tamanhoTexto)
    : lista(tamanhoTexto / 8 + 16), posicoes(lista.size()) {
  chaves.reserve(256);
  quantidade.reserve(513);
  quantidade.push_back(0);
  tabela.assign(std::size_t{1} << bits, TCelula{});
  Apontar();
}

TIndiceDeMarcas::TIndiceDeMarcas(const std::string &texto) : TIndiceDeMarcas(texto.size()) {
  const char *t = texto.data();
  const std::size_t n = texto.size();
  for (std::size_t base = 0; base < n; base += 16) {
    for (std::uint32_t menores = Menores16(t, base, n); menores != 0; menores &= menores - 1) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(menores));
      const bool fecha = t[i + 1] == '/';  // t[n] is the terminator
      const std::size_t inicioNome = i + 1 + (fecha ? 1 : 0);
      std::uint32_t hash = 0;
      const std::size_t f = NomeEHash(t, inicioNome, n, hash);
      if (f != inicioNome && f < n)
        Marca(static_cast<std::uint32_t>(i), leitor_chave::Chave(hash, t[f]), fecha);
      else
        Marca(static_cast<std::uint32_t>(i));
    }
  }
  Concluir();
}

std::uint32_t TIndiceDeMarcas::NovaChave(std::size_t celula, std::uint32_t chave) {
  chaves.push_back(chave);
  quantidade.push_back(0);
  quantidade.push_back(0);
  tabela[celula] = {chave, static_cast<std::uint32_t>(chaves.size())};
  // A quarter full at most: a look-up for a key no tag bears (most fields of
  // a group) stops at the first or second cell.
  if (chaves.size() * 4 > tabela.size()) {
    ++bits;
    tabela.assign(std::size_t{1} << bits, TCelula{});
    const std::size_t mascara = tabela.size() - 1;
    for (std::size_t k = 0; k < chaves.size(); ++k) {
      std::size_t c = Celula(chaves[k]);
      while (tabela[c].grupo != 0) c = (c + 1) & mascara;
      tabela[c] = {chaves[k], static_cast<std::uint32_t>(k + 1)};
    }
  }
  Apontar();
  return static_cast<std::uint32_t>(chaves.size());
}

void TIndiceDeMarcas::Crescer() {
  const std::size_t capacidade = lista.size() * 2;
  lista.resize(capacidade);
  posicoes.resize(capacidade);
  Apontar();
}

void TIndiceDeMarcas::Concluir() {
  posicoes.resize(tags);
  // The positions laid out list after list (a counting sort).
  std::uint32_t *quant = quantidade.data();
  inicio.resize(quantidade.size());
  std::uint32_t soma = 0;
  for (std::size_t k = 1; k < quantidade.size(); ++k) {
    inicio[k - 1] = soma;
    const std::uint32_t q = quant[k];
    quant[k] = soma;
    soma += q;
  }
  inicio.back() = soma;
  porChave.resize(soma);
  std::uint32_t *saida = porChave.data();
  const std::uint32_t *pos = posicoes.data(), *lis = lista.data();
  for (std::size_t e = 0; e < tags; ++e)
    if (lis[e] != 0) saida[quant[lis[e]]++] = pos[e];
  lista = {};
  chaves = {};
  quantidade = {};
}

void TLeitorDocumento::ConferirTamanho(std::size_t tamanho) {
  if (tamanho > TamanhoMaximo)
    throw EFiscalDFeException("O documento XML tem " + std::to_string(tamanho) +
                              " bytes; o limite é de " + std::to_string(TamanhoMaximo) + " bytes");
}

TLeitorDocumento::TLeitorDocumento(std::string texto) : FTexto(std::move(texto)) {}
TLeitorDocumento::TLeitorDocumento(leitor::TXmlNormalizado xml)
    : FTexto(std::move(xml.Texto)),
      FErroDeForma(std::move(xml.Erro)),
      FElementos(std::move(xml.Elementos)),
      FIndice(std::move(xml.Indice)) {}
TLeitorDocumento::~TLeitorDocumento() = default;

void TLeitorDocumento::ConstruirIndice() const {
  FIndice.reset(new TIndiceDeMarcas(FTexto));
}

void TApagarIndice::operator()(TIndiceDeMarcas *indice) const noexcept {
  delete indice;
}

namespace {
// The first position of `lista` in [inicio, ultimo] at which `confere`
// holds, or npos.  Lists are short (a name occurs a few times per item) and
// their first position inside a stretch usually matches.
template <typename Conferir>
std::size_t PrimeiraNaLista(std::span<const std::uint32_t> lista, const char *t, std::size_t inicio,
                            std::size_t ultimo, Conferir &confere) {
  for (auto p = std::lower_bound(lista.begin(), lista.end(), inicio);
       p != lista.end() && *p <= ultimo; ++p)
    if (confere(t + *p)) return *p;
  return TLeitorDocumento::npos;
}
}  // namespace

template <typename Conferir>
std::size_t TLeitorDocumento::BuscarPorChave(std::uint32_t chave, bool fecha, std::size_t inicio,
                                             std::size_t ultimo, Conferir &&confere) const {
  const TIndice &indice = Indice();
  const std::uint32_t grupo = indice.Grupo(chave);
  if (grupo == 0) return npos;
  return PrimeiraNaLista(indice.Lista(grupo, fecha), FTexto.data(), inicio, ultimo, confere);
}

std::size_t TLeitorDocumento::BuscarSemChave(std::string_view padrao, std::size_t inicio,
                                             std::size_t ultimo, bool semCaixa) const {
  const char *t = FTexto.data();
  if (!semCaixa) {
    const std::size_t p =
        leitor::PosicaoDoTexto(std::string_view(t, ultimo + padrao.size()), padrao, inicio);
    return p == std::string_view::npos ? npos : p;
  }
  if (padrao[0] != '<') {
    const char primeiro = padrao[0];
    for (std::size_t i = inicio; i <= ultimo; ++i)
      if (Maiuscula(t[i]) == primeiro && IgualSemCaixa(t + i + 1, padrao.substr(1))) return i;
    return npos;
  }
  // Every match starts at one of the document's '<'.
  const auto &pos = Indice().Posicoes();
  for (auto e = std::lower_bound(pos.begin(), pos.end(), inicio); e != pos.end() && *e <= ultimo;
       ++e)
    if (IgualSemCaixa(t + *e, padrao)) return *e;
  return npos;
}

std::size_t TLeitorDocumento::Buscar(std::string_view padrao, std::size_t inicio, std::size_t fim,
                                     bool semCaixa) const {
  fim = std::min(fim, FTexto.size());
  if (padrao.empty() || inicio >= fim || padrao.size() > fim - inicio) return npos;
  const std::size_t ultimo = fim - padrao.size();  // last possible start
  const leitor_chave::TChave chave = leitor_chave::DoPadrao(padrao);
  if (!chave.valida) return BuscarSemChave(padrao, inicio, ultimo, semCaixa);
  return BuscarPorChave(chave.chave, chave.fecha, inicio, ultimo,
                        [&](const char *p) { return Igual(p, padrao, semCaixa); });
}

TLeitorTexto::TLeitorTexto(std::string texto) {
  TLeitorDocumento::ConferirTamanho(texto.size());
  FFim = texto.size();
  FDoc = std::make_shared<const TLeitorDocumento>(std::move(texto));
}

TLeitorTexto::TLeitorTexto(leitor::TXmlNormalizado xml) {
  TLeitorDocumento::ConferirTamanho(xml.Texto.size());
  FFim = xml.Texto.size();
  FDoc = std::make_shared<const TLeitorDocumento>(std::move(xml));
}

TLeitorTexto TLeitorTexto::DoDocumento(std::size_t inicio, std::size_t fim) const noexcept {
  TLeitorTexto r;
  if (!FDoc) return r;
  r.FDoc = FDoc;
  const std::size_t tamanho = FDoc->Texto().size();
  r.FInicio = std::min(inicio, tamanho);
  r.FFim = std::clamp(fim, r.FInicio, tamanho);
  return r;
}

TLeitorTexto TLeitorTexto::Trecho(std::size_t inicio, std::size_t fim) const noexcept {
  TLeitorTexto r;
  r.FDoc = FDoc;
  const std::size_t tamanho = Tamanho();
  inicio = std::min(inicio, tamanho);
  fim = std::clamp(fim, inicio, tamanho);
  r.FInicio = FInicio + inicio;
  r.FFim = FInicio + fim;
  return r;
}

TLeitorTexto TLeitorTexto::TrechoDe(std::string_view parte) const noexcept {
  const std::string_view v = View();
  const std::less<const char *> antes;
  if (!FDoc || antes(parte.data(), v.data()) ||
      antes(v.data() + v.size(), parte.data() + parte.size()))
    return TLeitorTexto();
  const std::size_t inicio = static_cast<std::size_t>(parte.data() - v.data());
  return Trecho(inicio, inicio + parte.size());
}

std::size_t TLeitorTexto::Buscar(std::string_view padrao, std::size_t de, bool semCaixa) const {
  return BuscarAte(padrao, de, Tamanho(), semCaixa);
}

std::size_t TLeitorTexto::BuscarAte(std::string_view padrao, std::size_t de, std::size_t ate,
                                    bool semCaixa) const {
  if (!FDoc) return npos;
  ate = std::min(ate, Tamanho());
  if (de >= ate) return npos;
  const std::size_t p = FDoc->Buscar(padrao, FInicio + de, FInicio + ate, semCaixa);
  return p == npos ? npos : p - FInicio;
}

// ---------------------------------------------------------------------------
// TPadraoTag

std::string TPadraoTag::Texto() const {
  std::string r = FFecha ? "</" : "<";
  r += FNome;
  r += FFim;
  if (FSemCaixa)
    for (auto &c : r) c = Maiuscula(c);
  return r;
}

// ---------------------------------------------------------------------------
// TLeitorBuscas

std::size_t TLeitorBuscas::Buscar(const TLeitorTexto &texto, const TPadraoTag &padrao,
                                  std::size_t de, std::size_t ate) const {
  if (!texto.FDoc) return TLeitorTexto::npos;
  ate = std::min(ate, texto.Tamanho());
  const std::size_t tamanho = padrao.Tamanho();
  if (de >= ate || tamanho > ate - de) return TLeitorTexto::npos;
  if (!padrao.Chave().valida) return texto.BuscarAte(padrao.Texto(), de, ate, padrao.SemCaixa());
  const std::size_t p = texto.FDoc->BuscarPorChave(
      padrao.Chave().chave, padrao.Chave().fecha, texto.FInicio + de, texto.FInicio + ate - tamanho,
      [&](const char *t) { return padrao.Em(t); });
  return p == TLeitorTexto::npos ? p : p - texto.FInicio;
}

TLeitorBuscas::TCampo TLeitorBuscas::Campo(const TLeitorTexto &texto, std::string_view tag) const {
  return {Buscar(texto, TPadraoTag(false, tag, '>', true)),
          Buscar(texto, TPadraoTag(true, tag, '>', true))};
}

// The reading of a field, the reader's most frequent search (a thousand per
// note, most for names the note does not have): one look-up of the key, the
// first opening and the first closing tag inside the stretch, their names
// compared in one step.
TLeitorBuscas::TCampo TLeitorBuscas::Campo(const TLeitorTexto &texto, const TNomeCampo &tag) const {
  if (!tag.simples) return Campo(texto, tag.Nome());
  TCampo r;
  const TLeitorDocumento *doc = texto.FDoc.get();
  const std::size_t n = tag.tamanho;
  if (!doc || texto.Tamanho() < n + 2) return r;
  const TIndiceDeMarcas &indice = doc->Indice();
  const std::uint32_t grupo = indice.Grupo(tag.chave);
  if (grupo == 0) return r;

  const char *t = doc->Texto().data();
  const char *const fimTexto = t + doc->Texto().size();
  // Tags of the key are "<" or "</", a name and '>'; the name decides (two
  // names may share a key).
  auto mesmoNome = [&](const char *p) {
    if (tag.mascara != 0 && p + 8 <= fimTexto) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return (leitor_chave::MaiusculasPalavra(w) & tag.mascara) == tag.palavra;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (Maiuscula(p[i]) != tag.maiusculo[i]) return false;
    return p[n] == '>';
  };
  auto conferirAbre = [&](const char *p) { return p[0] == '<' && mesmoNome(p + 1); };
  auto conferirFecha = [&](const char *p) {
    return p[0] == '<' && p[1] == '/' && mesmoNome(p + 2);
  };
  const std::size_t a = PrimeiraNaLista(indice.Lista(grupo, false), t, texto.FInicio,
                                        texto.FFim - (n + 2), conferirAbre);
  if (a != TLeitorTexto::npos) r.abre = a - texto.FInicio;
  if (texto.Tamanho() >= n + 3) {
    const std::size_t f = PrimeiraNaLista(indice.Lista(grupo, true), t, texto.FInicio,
                                          texto.FFim - (n + 3), conferirFecha);
    if (f != TLeitorTexto::npos) r.fecha = f - texto.FInicio;
  }
  return r;
}

bool TLeitorBuscas::PodeAbrir(const TLeitorTexto &texto, const TPadraoTag &abre) const {
  if (!texto.FDoc || !abre.Chave().valida) return true;
  const TIndiceDeMarcas &indice = texto.FDoc->Indice();
  return indice.Grupo(abre.ChaveCom('>')) != 0 || indice.Grupo(abre.ChaveCom(' ')) != 0 ||
         indice.Grupo(abre.ChaveCom(':')) != 0;
}
