#include "nfe/xml/LeitorDocumento.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <span>

#include "nfe/model/FiscalException.h"

namespace {

// Tags walked one by one before a search turns to the map of keys: enough to
// cover a group of a note, few enough that a search for a group missing from
// a long document does not walk all of it.
constexpr std::size_t kPassosLineares = 256;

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

std::uint64_t ProximaSerie() noexcept {
  static std::atomic<std::uint64_t> serie{0};
  return ++serie;
}

// The first '<' at or after i (n when none), eight characters at a time:
// tags are a dozen characters apart, too close for a call to memchr to pay.
std::size_t ProximoMenor(const char *t, std::size_t i, std::size_t n) noexcept {
  constexpr std::uint64_t kUns = 0x0101010101010101ull, kAltos = 0x8080808080808080ull;
  constexpr std::uint64_t kMenores = kUns * static_cast<unsigned char>('<');
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, t + i, 8);
      const std::uint64_t x = w ^ kMenores;  // a zero byte where w holds '<'
      const std::uint64_t achados = (x - kUns) & ~x & kAltos;
      if (achados) return i + static_cast<std::size_t>(std::countr_zero(achados) / 8);
      i += 8;
    }
  }
  while (i < n && t[i] != '<') ++i;
  return i;
}

// The end of the name starting at i: the first character that ends a tag
// name (t[n] is the text's terminator, which does).
std::size_t FimDoNome(const char *t, std::size_t i) noexcept {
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
  r.chave = Chave(HashNome(padrao.substr(ni, nf - ni)), fecha, padrao[nf]);
  return r;
}

struct TLeitorDocumento::TIndice {
  // Every '<' of the document, in order, with the key of the tag it opens.
  std::vector<std::uint32_t> posicoes;
  std::vector<std::uint32_t> chaves;

  // Key -> positions (in document order), built on first need.
  mutable bool mapaPronto = false;
  mutable std::vector<std::uint32_t> tabela;  // open addressing: group + 1, 0 free
  mutable std::vector<std::uint32_t> grupoChave, grupoInicio, grupoQuantidade;
  mutable std::vector<std::uint32_t> mapaPosicoes;

  explicit TIndice(const std::string &texto) {
    const char *t = texto.data();
    const std::size_t n = texto.size();
    posicoes.reserve(n / 8 + 1);
    chaves.reserve(n / 8 + 1);
    std::size_t i = 0;
    while (i < n) {
      i = ProximoMenor(t, i, n);
      if (i >= n) break;
      const bool fecha = i + 1 < n && t[i + 1] == '/';
      const std::size_t inicioNome = i + 1 + (fecha ? 1 : 0);
      const std::size_t f = FimDoNome(t, inicioNome);
      posicoes.push_back(static_cast<std::uint32_t>(i));
      chaves.push_back(
          f == inicioNome || f >= n
              ? 0
              : leitor_chave::Chave(HashCurto(t + inicioNome, f - inicioNome, t + n), fecha, t[f]));
      i = f > i + 1 ? f : i + 1;  // the name holds no '<'
    }
  }

  void ConstruirMapa() const {
    std::size_t tamanho = 64;
    while (tamanho < posicoes.size() * 2) tamanho *= 2;
    tabela.assign(tamanho, 0);
    const std::size_t mascara = tamanho - 1;
    std::vector<std::uint32_t> grupoDe(posicoes.size(), 0);
    for (std::size_t k = 0; k < chaves.size(); ++k) {
      const std::uint32_t c = chaves[k];
      if (c == 0) continue;
      std::size_t s = c & mascara;
      while (tabela[s] != 0 && grupoChave[tabela[s] - 1] != c) s = (s + 1) & mascara;
      if (tabela[s] == 0) {
        grupoChave.push_back(c);
        grupoQuantidade.push_back(0);
        tabela[s] = static_cast<std::uint32_t>(grupoChave.size());
      }
      grupoDe[k] = tabela[s];
      ++grupoQuantidade[tabela[s] - 1];
    }
    grupoInicio.resize(grupoChave.size());
    std::uint32_t soma = 0;
    for (std::size_t g = 0; g < grupoChave.size(); ++g) {
      grupoInicio[g] = soma;
      soma += grupoQuantidade[g];
    }
    mapaPosicoes.resize(soma);
    std::vector<std::uint32_t> cursor = grupoInicio;
    for (std::size_t k = 0; k < chaves.size(); ++k)
      if (grupoDe[k] != 0) mapaPosicoes[cursor[grupoDe[k] - 1]++] = posicoes[k];
    mapaPronto = true;
  }

  std::span<const std::uint32_t> Posicoes(std::uint32_t chave) const {
    if (!mapaPronto) ConstruirMapa();
    const std::size_t mascara = tabela.size() - 1;
    for (std::size_t s = chave & mascara; tabela[s] != 0; s = (s + 1) & mascara) {
      const std::uint32_t g = tabela[s] - 1;
      if (grupoChave[g] == chave) return {mapaPosicoes.data() + grupoInicio[g], grupoQuantidade[g]};
    }
    return {};
  }
};

TLeitorDocumento::TLeitorDocumento(std::string texto)
    : FTexto(std::move(texto)), FSerie(ProximaSerie()) {}
TLeitorDocumento::~TLeitorDocumento() = default;

void TLeitorDocumento::ConstruirIndice() const {
  FIndice = std::make_unique<TIndice>(FTexto);
}

std::size_t TLeitorDocumento::PrimeiraEntrada(std::size_t posicao) const {
  const auto &p = Indice().posicoes;
  return static_cast<std::size_t>(std::lower_bound(p.begin(), p.end(), posicao) - p.begin());
}

std::size_t TLeitorDocumento::Buscar(std::string_view padrao, std::size_t inicio, std::size_t fim,
                                     bool semCaixa, std::size_t entrada,
                                     const leitor_chave::TChave *chaveDada) const {
  const char *t = FTexto.data();
  fim = std::min(fim, FTexto.size());
  if (padrao.empty() || inicio >= fim || padrao.size() > fim - inicio) return npos;
  const std::size_t ultimo = fim - padrao.size();  // last possible start

  if (padrao[0] != '<') {
    if (!semCaixa) {
      const void *achado = memmem(t + inicio, fim - inicio, padrao.data(), padrao.size());
      return achado ? static_cast<std::size_t>(static_cast<const char *>(achado) - t) : npos;
    }
    const char primeiro = padrao[0];
    for (std::size_t i = inicio; i <= ultimo; ++i)
      if (Maiuscula(t[i]) == primeiro && IgualSemCaixa(t + i + 1, padrao.substr(1))) return i;
    return npos;
  }

  // Every match of a pattern that starts with '<' starts at one of the
  // document's '<'.
  const TIndice &indice = Indice();
  const auto &pos = indice.posicoes;
  const auto &chaves = indice.chaves;
  const std::size_t n = pos.size();
  std::size_t e = entrada;
  if (e == npos || e > n || (e < n && pos[e] < inicio) || (e > 0 && pos[e - 1] >= inicio))
    e = PrimeiraEntrada(inicio);

  const leitor_chave::TChave analise = chaveDada ? *chaveDada : leitor_chave::DoPadrao(padrao);
  if (!analise.valida) {
    // No name followed by a delimiter ("<total"): every '<' is a candidate.
    const char segundo = padrao.size() > 1 ? padrao[1] : '\0';
    for (; e < n && pos[e] <= ultimo; ++e) {
      const char c = t[pos[e] + 1 < FTexto.size() ? pos[e] + 1 : pos[e]];
      if (padrao.size() > 1 && (semCaixa ? Maiuscula(c) : c) != segundo) continue;
      if (Igual(t + pos[e], padrao, semCaixa)) return pos[e];
    }
    return npos;
  }
  const std::uint32_t chave = analise.chave;

  for (std::size_t passos = 0; e < n && pos[e] <= ultimo; ++e, ++passos) {
    if (passos == kPassosLineares) {
      const auto lista = indice.Posicoes(chave);
      for (auto p = std::lower_bound(lista.begin(), lista.end(), pos[e]);
           p != lista.end() && *p <= ultimo; ++p)
        if (Igual(t + *p, padrao, semCaixa)) return *p;
      return npos;
    }
    if (chaves[e] == chave && Igual(t + pos[e], padrao, semCaixa)) return pos[e];
  }
  return npos;
}

TLeitorTexto::TLeitorTexto(std::string texto) {
  if (texto.size() > TLeitorDocumento::TamanhoMaximo)
    throw EFiscalDFeException("O documento XML tem " + std::to_string(texto.size()) +
                              " bytes; o limite é de " +
                              std::to_string(TLeitorDocumento::TamanhoMaximo) + " bytes");
  FFim = texto.size();
  FDoc = std::make_shared<const TLeitorDocumento>(std::move(texto));
}

TLeitorTexto TLeitorTexto::Trecho(std::size_t inicio, std::size_t fim) const noexcept {
  TLeitorTexto r;  // a stretch of its own: no table of this one
  r.FDoc = FDoc;
  const std::size_t tamanho = Tamanho();
  inicio = std::min(inicio, tamanho);
  fim = std::clamp(fim, inicio, tamanho);
  r.FInicio = FInicio + inicio;
  r.FFim = FInicio + fim;
  if (inicio == 0) r.FEntrada = FEntrada;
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
                                    bool semCaixa, const leitor_chave::TChave *chave) const {
  if (!FDoc) return npos;
  ate = std::min(ate, Tamanho());
  if (de >= ate) return npos;
  std::size_t entrada = npos;
  if (!padrao.empty() && padrao[0] == '<' && de == 0) {
    if (FEntrada == npos) FEntrada = FDoc->PrimeiraEntrada(FInicio);
    entrada = FEntrada;
  }
  const std::size_t p = FDoc->Buscar(padrao, FInicio + de, FInicio + ate, semCaixa, entrada, chave);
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

struct TLeitorBuscas::TTabela {
  // Larger stretches (a hostile document) are searched through the
  // document's map instead.
  static constexpr std::size_t kMaxTags = std::size_t{1} << 16;

  std::uint64_t serie = 0;
  std::size_t inicio = 0, fim = 0;
  bool grande = false;
  std::uint64_t uso = 0;
  std::uint32_t geracao = 0;
  std::size_t mascara = 0;
  std::size_t tags = 0;  // tags of the stretch: what building again would cost
  // One cell in one cache line: a look-up touches one line, not three.
  struct TCelula {
    std::uint32_t geracao;
    std::uint32_t chave;
    std::uint32_t entrada;
  };
  std::vector<TCelula> celulas;

  // The index of the first tag with `chave`, or npos.
  std::size_t Procurar(std::uint32_t chave) const noexcept {
    for (std::size_t c = chave & mascara; celulas[c].geracao == geracao; c = (c + 1) & mascara)
      if (celulas[c].chave == chave) return celulas[c].entrada;
    return TLeitorTexto::npos;
  }
};

namespace {
// Tables outlive their readers in a per-thread pool: a program that reads
// note after note with a new reader each time does not allocate and clear
// them again.
thread_local bool gPoolEncerrado = false;  // a reader may outlive the pool
struct TPoolTabelas {
  std::vector<std::unique_ptr<TLeitorBuscas::TTabela>> livres;
  ~TPoolTabelas() { gPoolEncerrado = true; }
};
TPoolTabelas &Pool() {
  thread_local TPoolTabelas pool;
  return pool;
}
}  // namespace

TLeitorBuscas::TLeitorBuscas() = default;

TLeitorBuscas::~TLeitorBuscas() {
  if (gPoolEncerrado) return;
  auto &livres = Pool().livres;
  constexpr std::size_t kGuardadas = 32;
  for (auto &t : FTabelas) {
    if (livres.size() >= kGuardadas) break;
    t->serie = 0;  // no stretch matches a table in the pool
    livres.push_back(std::move(t));
  }
}

TLeitorBuscas::TTabela *TLeitorBuscas::TabelaExistente(const TLeitorTexto &texto) {
  const TLeitorDocumento &doc = *texto.FDoc;
  for (std::size_t i = 0; i < FTabelas.size(); ++i) {
    const TTabela &t = *FTabelas[i];
    if (t.serie == doc.Serie() && t.inicio == texto.FInicio && t.fim >= texto.FFim) {
      texto.FTabelaDono = this;
      texto.FTabelaIndice = static_cast<std::uint32_t>(i);
      texto.FTabelaVersao = FVersoes[i];
      FTabelas[i]->uso = ++FRelogio;
      return FTabelas[i].get();
    }
  }
  return nullptr;
}

TLeitorBuscas::TTabela *TLeitorBuscas::TabelaProcurada(const TLeitorTexto &texto) {
  if (TTabela *existente = TabelaExistente(texto)) return existente;
  const TLeitorDocumento &doc = *texto.FDoc;
  auto lembrar = [&](std::size_t i) {
    texto.FTabelaDono = this;
    texto.FTabelaIndice = static_cast<std::uint32_t>(i);
    texto.FTabelaVersao = FVersoes[i];
    FTabelas[i]->uso = ++FRelogio;
    return FTabelas[i].get();
  };
  // The one to replace: the least recently used of the small ones, so that
  // the table of a whole document survives the groups read in between.
  constexpr std::size_t kPequena = 256;
  std::size_t livre = 0;
  auto preferir = [&](const TTabela &a, const TTabela &b) {
    const bool pa = a.tags < kPequena, pb = b.tags < kPequena;
    return pa != pb ? pa : a.uso < b.uso;
  };
  for (std::size_t i = 1; i < FTabelas.size(); ++i)
    if (preferir(*FTabelas[i], *FTabelas[livre])) livre = i;
  constexpr std::size_t kTabelas = 8;
  if (FTabelas.size() < kTabelas) {
    if (gPoolEncerrado || Pool().livres.empty()) {
      FTabelas.push_back(std::make_unique<TTabela>());
    } else {
      auto &livres = Pool().livres;
      FTabelas.push_back(std::move(livres.back()));
      livres.pop_back();
    }
    FVersoes.push_back(0);
    livre = FTabelas.size() - 1;
  }
  TTabela &t = *FTabelas[livre];
  FVersoes[livre] = ProximaSerie();
  t.serie = doc.Serie();
  t.inicio = texto.FInicio;
  t.fim = texto.FFim;
  t.grande = false;
  const auto &indice = doc.Indice();
  if (texto.FEntrada == TLeitorTexto::npos) texto.FEntrada = doc.PrimeiraEntrada(texto.FInicio);
  const std::size_t primeira = texto.FEntrada;
  // Tags are at least three characters apart in practice ("<a>"); the table
  // is sized from the stretch's length and grows if the guess was short.
  std::size_t estimativa = (t.fim - t.inicio) / 8 + 8;
  if (estimativa > TTabela::kMaxTags) {
    const std::size_t ultima = doc.PrimeiraEntrada(t.fim);
    if (ultima - primeira > TTabela::kMaxTags) {
      t.grande = true;
      t.tags = 0;
      return lembrar(livre);
    }
    estimativa = ultima - primeira;
  }
  const std::uint32_t *posicoes = indice.posicoes.data();
  const std::uint32_t *chaves = indice.chaves.data();
  const std::size_t total = indice.posicoes.size();
  while (true) {
    std::size_t celulas = 64;
    while (celulas < 2 * estimativa) celulas *= 2;
    // The cells only grow: a cell of an older generation is free, whatever
    // size the table had then.
    if (t.celulas.size() < celulas) t.celulas.resize(celulas, TTabela::TCelula{0, 0, 0});
    t.mascara = celulas - 1;
    if (++t.geracao == 0) {
      for (auto &cel : t.celulas) cel.geracao = 0;
      t.geracao = 1;
    }
    std::size_t ocupadas = 0;
    bool cheia = false;
    std::size_t e = primeira;
    for (; e < total && posicoes[e] < t.fim; ++e) {
      const std::uint32_t chave = chaves[e];
      if (chave == 0) continue;
      std::size_t c = chave & t.mascara;
      while (t.celulas[c].geracao == t.geracao && t.celulas[c].chave != chave)
        c = (c + 1) & t.mascara;
      if (t.celulas[c].geracao != t.geracao) {
        if (++ocupadas * 2 > celulas) {
          cheia = true;
          break;
        }
        t.celulas[c] = {t.geracao, chave, static_cast<std::uint32_t>(e)};
      }
    }
    t.tags = e - primeira;
    if (!cheia) break;
    estimativa = celulas;
  }
  return lembrar(livre);
}

std::size_t TLeitorBuscas::Buscar(const TLeitorTexto &texto, const TPadraoTag &padrao,
                                  std::size_t de, std::size_t ate) {
  if (!texto.FDoc) return TLeitorTexto::npos;
  ate = std::min(ate, texto.Tamanho());
  const std::size_t tamanho = padrao.Tamanho();
  if (de >= ate || tamanho > ate - de) return TLeitorTexto::npos;
  // A table is made for searches from the start of a stretch; later ones
  // use it when it is there.
  const TTabela *t =
      padrao.Chave().valida && (de == 0 || TemTabela(texto)) ? Tabela(texto) : nullptr;
  if (t && !t->grande) {
    // Every match has the key of the pattern, so none lies before the first
    // tag of the stretch bearing it (and none at all when there is none).
    const std::size_t e = t->Procurar(padrao.Chave().chave);
    if (e == TLeitorTexto::npos) return TLeitorTexto::npos;
    const TLeitorDocumento &doc = *texto.FDoc;
    const std::size_t p = doc.Indice().posicoes[e];
    if (p >= texto.FInicio + de) {
      if (p + tamanho > texto.FInicio + ate) return TLeitorTexto::npos;
      if (padrao.Em(doc.Texto().data() + p)) return p - texto.FInicio;
      de = p - texto.FInicio + 1;
    }
  }
  const std::string texto_ = padrao.Texto();
  return texto.BuscarAte(texto_, de, ate, padrao.SemCaixa(), &padrao.Chave());
}

std::size_t TLeitorBuscas::Buscar(const TLeitorTexto &texto, std::string_view padrao,
                                  std::size_t de, std::size_t ate) {
  if (padrao.size() >= 3 && padrao[0] == '<') {
    const bool fecha = padrao[1] == '/';
    const std::string_view nome = padrao.substr(fecha ? 2 : 1, padrao.size() - (fecha ? 3 : 2));
    const char fim = padrao.back();
    if (!nome.empty() && leitor_chave::EhDelimitador(fim) && fim != '<' && fim != '/')
      return Buscar(texto, TPadraoTag(fecha, nome, fim), de, ate);
  }
  return texto.BuscarAte(padrao, de, ate);
}

TLeitorBuscas::TCampo TLeitorBuscas::Campo(const TLeitorTexto &texto, std::string_view tag) {
  // The common case in one pass: a plain name, a stretch with its table.
  const std::size_t n = tag.size();
  if (!texto.FDoc || n == 0) return {};
  bool simples = true;
  for (char c : tag) simples &= !Delimitador(c);
  const std::uint32_t h = leitor_chave::HashNome(tag);
  const TTabela *t = simples ? Tabela(texto) : nullptr;
  if (!t || t->grande)
    return {Buscar(texto, TPadraoTag(false, tag, '>', true)),
            Buscar(texto, TPadraoTag(true, tag, '>', true))};

  const TLeitorDocumento &doc = *texto.FDoc;
  const char *base = doc.Texto().data();
  const std::uint32_t *posicoes = doc.Indice().posicoes.data();
  bool conferido = true;
  auto achar = [&](bool fecha) {
    const std::size_t e = t->Procurar(leitor_chave::Chave(h, fecha, '>'));
    if (e == TLeitorTexto::npos) return TLeitorTexto::npos;
    const std::size_t p = posicoes[e];
    const char *nome = base + p + (fecha ? 2 : 1);
    if (p + (fecha ? 3 : 2) + n > texto.FFim) return TLeitorTexto::npos;
    // Two names may share a key: the name itself decides.
    for (std::size_t i = 0; i < n; ++i)
      if (Maiuscula(nome[i]) != Maiuscula(tag[i])) {
        conferido = false;
        return TLeitorTexto::npos;
      }
    return p - texto.FInicio;
  };
  TCampo r{achar(false), achar(true)};
  if (conferido) return r;
  return {Buscar(texto, TPadraoTag(false, tag, '>', true)),
          Buscar(texto, TPadraoTag(true, tag, '>', true))};
}

TLeitorBuscas::TCampo TLeitorBuscas::Campo(const TLeitorTexto &texto, const TNomeCampo &tag) {
  const std::size_t n = tag.tamanho;
  const TTabela *t = texto.FDoc && tag.simples ? Tabela(texto) : nullptr;
  if (!t || t->grande) return Campo(texto, tag.Nome());
  const TLeitorDocumento &doc = *texto.FDoc;
  const char *base = doc.Texto().data();
  const std::uint32_t *posicoes = doc.Indice().posicoes.data();
  bool conferido = true;
  auto achar = [&](bool fecha) {
    const std::size_t e = t->Procurar(leitor_chave::Chave(tag.hash, fecha, '>'));
    if (e == TLeitorTexto::npos) return TLeitorTexto::npos;
    const std::size_t p = posicoes[e];
    const char *nome = base + p + (fecha ? 2 : 1);
    if (p + (fecha ? 3 : 2) + n > texto.FFim) return TLeitorTexto::npos;
    // Two names may share a key: the name itself decides.
    for (std::size_t i = 0; i < n; ++i)
      if (Maiuscula(nome[i]) != tag.maiusculo[i]) {
        conferido = false;
        return TLeitorTexto::npos;
      }
    return p - texto.FInicio;
  };
  TCampo r{achar(false), achar(true)};
  return conferido ? r : Campo(texto, tag.Nome());
}
