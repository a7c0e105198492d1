// Conversion tables between coded values and their text forms.
//
// Every enumeration of the layout owns one ordered table of rows (text, value)
// that both directions read, so a code and its text cannot drift apart.  A few
// enumerations read through a second table (see TEnumInfo::TabelaLeitura).
//
//   text form:  every row is visited; the LAST row holding the value wins; a
//               value without a row gives "".
//   reading:    every row is visited; the LAST row whose text equals the given
//               text (ASCII case ignored, no trimming) wins and ok = true; when
//               no row matches, ok = false and the FIRST row's value is
//               returned.  Reading therefore never fails.
//
// Generic entry points (preferred by writer and reader code):
//   std::string EnumToStr(value)                 text form
//   E StrToEnum<E>(bool &ok, std::string_view)   reading
//   std::string_view EnumName(value)             identifier ("taHomologacao")
//   EnumCount<E>                                 number of declared values
// and, over an explicit table, EnumParaTexto / TextoParaEnum.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

template <typename E>
struct TEnumRow {
  std::string_view Texto;
  E Valor;
};

// Specialised once per enumeration (by the NFE_ENUM_* macros below).  Members:
//   NomeTipo, Nomes[]                     always
//   TabelaTexto()                         when the enumeration has a text form
//   TabelaLeitura()                       when it can be read back from text
template <typename E>
struct TEnumInfo;

template <typename E>
concept EnumDeclarada = requires {
  TEnumInfo<E>::Nomes;
};
template <typename E>
concept EnumComTexto = requires {
  TEnumInfo<E>::TabelaTexto();
};
template <typename E>
concept EnumComLeitura = requires {
  TEnumInfo<E>::TabelaLeitura();
};

namespace nfe_enum_detail {
constexpr bool MesmoTextoAscii(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}
}  // namespace nfe_enum_detail

template <typename E>
constexpr std::string_view EnumParaTextoView(E valor,
                                             std::span<const TEnumRow<E>> tabela) noexcept {
  std::string_view resultado;
  for (const auto &linha : tabela)
    if (linha.Valor == valor) resultado = linha.Texto;
  return resultado;
}

template <typename E>
std::string EnumParaTexto(E valor, std::span<const TEnumRow<E>> tabela) {
  return std::string(EnumParaTextoView(valor, tabela));
}

template <typename E>
constexpr E TextoParaEnum(bool &ok, std::string_view texto,
                          std::span<const TEnumRow<E>> tabela) noexcept {
  ok = false;
  E resultado = tabela.empty() ? E{} : tabela.front().Valor;
  for (const auto &linha : tabela) {
    if (nfe_enum_detail::MesmoTextoAscii(linha.Texto, texto)) {
      resultado = linha.Valor;
      ok = true;
    }
  }
  return resultado;
}

template <EnumComTexto E>
std::string EnumToStr(E valor) {
  return EnumParaTexto<E>(valor, TEnumInfo<E>::TabelaTexto());
}

template <EnumComLeitura E>
constexpr E StrToEnum(bool &ok, std::string_view texto) noexcept {
  return TextoParaEnum<E>(ok, texto, TEnumInfo<E>::TabelaLeitura());
}

// Reading when the caller does not care whether the text was known.
template <EnumComLeitura E>
constexpr E StrToEnum(std::string_view texto) noexcept {
  bool ok = false;
  return StrToEnum<E>(ok, texto);
}

template <EnumDeclarada E>
inline constexpr int EnumCount = static_cast<int>(std::size(TEnumInfo<E>::Nomes));

// Identifier of a value; "" for a number outside the enumeration.
template <EnumDeclarada E>
constexpr std::string_view EnumName(E valor) noexcept {
  const auto i = static_cast<int>(valor);
  return (i >= 0 && i < EnumCount<E>) ? TEnumInfo<E>::Nomes[i] : std::string_view{};
}

// ---------------------------------------------------------------------------
// Declaration macros.  A list macro LISTA(X) calls X(valor, "texto") once per
// value in declaration order (X(valor) for enumerations without text).

#define NFE_ENUM_X_VALOR(v, ...) v,
#define NFE_ENUM_X_NOME(v, ...) std::string_view(#v),
#define NFE_ENUM_X_LINHA(v, t) TEnumRow<Tipo>{t, v},

// The name members of every TEnumInfo specialisation (written out by hand
// for the enumerations whose tables do not follow the declaration order).
#define NFE_ENUM_NOMES(Nome, LISTA)                   \
  using Tipo = Nome;                                  \
  static constexpr std::string_view NomeTipo = #Nome; \
  static constexpr std::string_view Nomes[] = {LISTA(NFE_ENUM_X_NOME)};

// Values and names only (enumerations without a text form).
#define NFE_ENUM_DECLARAR(Nome, LISTA)         \
  enum Nome : int { LISTA(NFE_ENUM_X_VALOR) }; \
  template <>                                  \
  struct TEnumInfo<Nome> {                     \
    NFE_ENUM_NOMES(Nome, LISTA)                \
  };

// Values, names and one table in declaration order that serves both
// directions.
#define NFE_ENUM_COM_TEXTO(Nome, LISTA)                                                \
  enum Nome : int { LISTA(NFE_ENUM_X_VALOR) };                                         \
  template <>                                                                          \
  struct TEnumInfo<Nome> {                                                             \
    NFE_ENUM_NOMES(Nome, LISTA)                                                        \
    static constexpr TEnumRow<Tipo> Texto[] = {LISTA(NFE_ENUM_X_LINHA)};               \
    static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; }   \
    static constexpr std::span<const TEnumRow<Tipo>> TabelaLeitura() { return Texto; } \
  };

// As NFE_ENUM_COM_TEXTO, but without reading back from text.
#define NFE_ENUM_SO_TEXTO(Nome, LISTA)                                               \
  enum Nome : int { LISTA(NFE_ENUM_X_VALOR) };                                       \
  template <>                                                                        \
  struct TEnumInfo<Nome> {                                                           \
    NFE_ENUM_NOMES(Nome, LISTA)                                                      \
    static constexpr TEnumRow<Tipo> Texto[] = {LISTA(NFE_ENUM_X_LINHA)};             \
    static constexpr std::span<const TEnumRow<Tipo>> TabelaTexto() { return Texto; } \
  };
