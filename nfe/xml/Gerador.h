// TGerador: the XML generator every writer drives.  It appends groups and
// fields to one text, checks each field against the size and occurrence rules
// of the layout and collects an alert for every violation; it never raises for
// bad content.
//
//   TGerador g;
//   g.wGrupo("ide", "B01");
//   g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, 35, "Código do UF");
//   g.wCampo(tcDe2, "W16", "vNF", 1, 15, 1, Currency(12.5), "Valor Total da NF-e");
//   g.wGrupo("/ide");
//
// Numbers are written with '.' whatever the process locale: nothing here goes
// through printf, iostreams or the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "nfe/model/Currency.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"

// The value of one field, as the writers hand it over: text, integer, real
// (also a TDateTime), money or boolean.  A text is viewed, not copied: build
// it as a call argument, do not keep it.
class TValorCampo {
public:
  enum class TTipo : std::uint8_t { Vazio, Texto, Inteiro, Real, Moeda, Logico };

  constexpr TValorCampo() noexcept = default;
  TValorCampo(const char *texto) noexcept : FTipo(TTipo::Texto), FTexto(texto ? texto : "") {}
  TValorCampo(std::string_view texto) noexcept : FTipo(TTipo::Texto), FTexto(texto) {}
  TValorCampo(const std::string &texto) noexcept : FTipo(TTipo::Texto), FTexto(texto) {}
  template <typename I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
           !std::is_same_v<I, char8_t> && !std::is_same_v<I, char16_t> &&
           !std::is_same_v<I, char32_t> &&
           !std::is_same_v<I, wchar_t>) constexpr TValorCampo(I valor) noexcept
      : FTipo(TTipo::Inteiro), FInteiro(static_cast<std::int64_t>(valor)) {}
  constexpr TValorCampo(double valor) noexcept : FTipo(TTipo::Real), FReal(valor) {}
  constexpr TValorCampo(float valor) noexcept : FTipo(TTipo::Real), FReal(valor) {}
  constexpr TValorCampo(Currency valor) noexcept : FTipo(TTipo::Moeda), FMoeda(valor) {}
  constexpr TValorCampo(bool valor) noexcept : FTipo(TTipo::Logico), FLogico(valor) {}
  // A single character or an enumeration is almost always a mistake: pass its
  // text form (EnumToStr) instead.
  TValorCampo(char) = delete;
  template <typename E>
  requires std::is_enum_v<E> TValorCampo(E)
  = delete;

  TTipo Tipo() const noexcept { return FTipo; }
  std::string_view Texto() const noexcept { return FTexto; }
  std::int64_t Inteiro() const noexcept { return FInteiro; }
  double Real() const noexcept { return FReal; }
  Currency Moeda() const noexcept { return FMoeda; }
  bool Logico() const noexcept { return FLogico; }

private:
  TTipo FTipo = TTipo::Vazio;
  std::string_view FTexto;
  std::int64_t FInteiro = 0;
  double FReal = 0;
  Currency FMoeda;
  bool FLogico = false;
};

struct TGeradorOpcoes {
  char DecimalChar = '.';
  // Check and record alerts, write nothing.
  bool SomenteValidar = false;
  // Indent every group and field line and end it with CR LF.
  bool IdentarXML = false;
  int TamanhoIdentacao = 3;
  int NivelIdentacao = 0;
  // Collapse runs of spaces in text fields.
  bool RetirarEspacos = true;
  // Replace accented letters in text fields (and blank out anything that is
  // not printable ASCII).
  bool RetirarAcentos = true;
  // Write whole decimal values without decimals.
  bool SuprimirDecimais = false;
  // An empty required field as <tag/> instead of <tag></tag>.
  bool TagVaziaNoFormatoResumido = true;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  // What a line break inside a text field becomes (nothing by default; the
  // NF-e writer uses ";").
  std::string QuebraLinha;
};

// The alert texts of the generator; the writers raise ERR_MSG_INVALIDO for
// their own domain checks too.
inline constexpr std::string_view ERR_MSG_VAZIO = "Nenhum valor informado";
inline constexpr std::string_view ERR_MSG_MENOR = "Tamanho menor que o mínimo permitido";
inline constexpr std::string_view ERR_MSG_MAIOR = "Tamanho maior que o máximo permitido";
inline constexpr std::string_view ERR_MSG_INVALIDO = "Conteúdo inválido";

class TGerador {
public:
  TGerador();

  // The XML built so far; every write appends.  The owner clears it (and
  // ListaDeAlertas) at the start of each run.
  std::string ArquivoFormatoXML;
  std::vector<std::string> ListaDeAlertas;
  TGeradorOpcoes Opcoes;
  // Namespace prefix put before every tag name of wGrupo and wCampo.
  std::string Prefixo;
  // "|a|b|": groups whose tag begins with an entry stay out of the group path.
  std::string IgnorarTagNivel;
  // "|a|b|": groups whose tag begins with an entry lower the indentation one
  // more step.
  std::string IgnorarTagIdentacao;
  // The flat-text rendering needs a layout template this system never
  // supplies, so it stays empty.
  std::string ArquivoFormatoTXT;

  // Opening tag (name and attributes, `det nItem="1"`) or, with a leading
  // '/', closing tag of a group.
  void wGrupo(std::string_view TAG, std::string_view ID = {}, bool Identar = true);

  // One field.  ocorrencias: 1 required, 0 optional, negative = do nothing.
  // min/max bound the length of the produced text (decimal formats: digits;
  // the separator adds one).
  void wCampo(TpcnTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max,
              int ocorrencias, const TValorCampo &valor, std::string_view Descricao = {},
              bool ParseTextoXML = true, std::string_view Atributo = {});

  // CNPJ or CPF from one document number (11 characters or fewer: CPF).
  void wCampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF,
                     bool obrigatorio = true, bool PreencheZeros = true);
  // CNPJ (CPF) of a party that may be foreign: checked for Brazil (1058),
  // an empty element elsewhere.
  void wCampoCNPJ(std::string_view ID, std::string_view CNPJ, int cPais, bool obrigatorio = true);
  void wCampoCPF(std::string_view ID, std::string_view CPF, int cPais, bool obrigatorio = true);

  // Records an alert worded by Opcoes.FormatoAlerta (ignored when Alerta is
  // blank).
  void wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
               std::string_view Alerta);
  // Appends text as it is.
  void wTexto(std::string_view Texto);

  // Writes ArquivoFormatoXML (or the flat text for fgTXT) and a line break to
  // the file, through a temporary name.  EFiscalDFeException on failure.
  bool SalvarArquivo(const std::string &CaminhoArquivo,
                     TpcnFormatoGravacao FormatoGravacao = fgXML);

  // The chain of open groups as alerts quote it ("<ide>").
  const std::string &TagNivel() const { return FTagNivel; }

private:
  void EscreverLinha(std::string_view inicio, std::string_view meio, std::string_view fim);
  void Indentar();
  void FinalizarLinha();

  std::string FTagNivel;
  std::string FConteudo;  // scratch: the produced text of the current field
  std::string FTag;       // scratch: the final tag name
};

// The text filter of field texts (accents, entities, space runs, line
// breaks, outer blanks), appending to `saida`.
void FiltrarTextoXML(std::string_view texto, bool RetirarAcentos, bool RetirarEspacos,
                     std::string_view QuebraLinha, std::string &saida);
std::string FiltrarTextoXML(std::string_view texto, const TGeradorOpcoes &opcoes);

// A CPF or CNPJ with its zeros, as wCampoCNPJCPF writes it: the characters
// that count (ApenasNumerosDocumento), 11 or fewer padded to a CPF, more
// padded or cut to a CNPJ's 14; empty when there are none.
std::string CNPJCPFComZeros(std::string_view CNPJCPF);

// Characters (code points) of a UTF-8 text, as the length limits count them.
std::size_t TamanhoTexto(std::string_view texto) noexcept;
