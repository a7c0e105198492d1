/*
 * Implements the lookups declared in Enums.h over fixed constexpr tables: state abbreviations and
 * codes, event codes and folder names, service layouts and their schemas, versions as numbers,
 * ICMS group suffixes and printed descriptions. Most functions pass a value and a table to the
 * generic EnumToStr, StrToEnum or EnumParaTexto of EnumTable.h. The local tables add mappings that
 * the enum declarations do not carry. SchemasDeLayOut and the event code table are indexed by
 * ordinal, so they depend on the declaration order of their enums.
 */
#include "nfe/model/Enums.h"

namespace {

// Not sorted by abbreviation or by code, so UFtoCUF and CUFtoUF both scan all 27 rows. Each
// abbreviation and each code occurs once, so the first match is the only one.
constexpr TUFCodigo UFs[] = {{"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23},
                             {"DF", 53}, {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50},
                             {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
                             {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42},
                             {"SP", 35}, {"SE", 28}, {"TO", 17}};

// Folder name of each event type ("" for the types without one).
#define NFE_ENUM_X_EVENTO_PASTA(v, codigo, pasta) TEnumRow<TpcnTpEvento>{pasta, v},
constexpr TEnumRow<TpcnTpEvento> PastasEvento[] = {NFE_LISTA_TpEvento(NFE_ENUM_X_EVENTO_PASTA)};
#undef NFE_ENUM_X_EVENTO_PASTA

// Indexed by the TLayOut ordinal and never searched, so only Valor is read and the texts stay
// empty. Row i must hold the schema of layout i: LayNFeCCe, LayNFeEvento and LayNFeEventoAN
// (ordinals 7 to 9) all give schenvEvento, and LayNfeRecepcao (0) and LayNfeAutorizacao (12) both
// give schNfe.
constexpr TEnumRow<TSchemaNFe> SchemasDeLayOut[] = {
    {"", schNfe},        {"", schconsReciNFe},  {"", schcancNFe},     {"", schInutNFe},
    {"", schconsSitNFe}, {"", schconsStatServ}, {"", schconsCad},     {"", schenvEvento},
    {"", schenvEvento},  {"", schenvEvento},    {"", schconsNFeDest}, {"", schdownloadNFe},
    {"", schNfe},        {"", schretEnviNFe},   {"", schadmCscNFCe},  {"", schdistDFeInt},
    {"", scheventoEPEC}};
// Catches a row count that differs from the layout count, but not rows in the wrong order; a new
// layout needs its schema inserted at the layout's own position.
static_assert(std::size(SchemasDeLayOut) == EnumCount<TLayOut>,
              "one schema per layout, in TLayOut order");

// Searched by schema value; the text is "e" followed by the six-digit event code. Schemas without
// a row, such as schNfe, give an empty text, while schcancNFe, which a layout also uses, gives
// "e110111".
constexpr TEnumRow<TSchemaNFe> SchemasEvento[] = {{"e110110", schEnvCCe},
                                                  {"e110111", schcancNFe},
                                                  {"e110112", schCancSubst},
                                                  {"e110140", schEnvEPEC},
                                                  {"e111500", schPedProrrog1},
                                                  {"e111501", schPedProrrog2},
                                                  {"e111502", schCanPedProrrog1},
                                                  {"e111503", schCanPedProrrog2},
                                                  {"e210200", schManifDestConfirmacao},
                                                  {"e210210", schManifDestCiencia},
                                                  {"e210220", schManifDestDesconhecimento},
                                                  {"e210240", schManifDestOperNaoRealizada},
                                                  {"e110130", schCompEntrega},
                                                  {"e110131", schCancCompEntrega},
                                                  {"e110150", schAtorInteressadoNFe}};

constexpr TEnumRow<TpcnFormaPagamento> DescricoesFormaPagamento[] = {
    {"Dinheiro", fpDinheiro},
    {"Cheque", fpCheque},
    {"Cartão de Crédito", fpCartaoCredito},
    {"Cartão de Débito", fpCartaoDebito},
    {"Crédito Loja", fpCreditoLoja},
    {"Vale Alimentação", fpValeAlimentacao},
    {"Vale Refeição", fpValeRefeicao},
    {"Vale Presente", fpValePresente},
    {"Vale Combustível", fpValeCombustivel},
    {"Duplicata Mercantil", fpDuplicataMercantil},
    {"Boleto Bancário", fpBoletoBancario},
    {"Deposito Bancário", fpDepositoBancario},
    {"Pagamento Instantâneo (PIX)", fpPagamentoInstantaneo},
    {"Transferência Bancária", fpTransfBancario},
    {"Programa Fidelidade", fpProgramaFidelidade},
    {"Sem Pagamento", fpSemPagamento},
    {"Regime Especial NFF", fpRegimeEspecial},
    {"Outro", fpOutro}};

constexpr TEnumRow<TpcnBandeiraCartao> DescricoesBandeira[] = {
    {"Visa", bcVisa},
    {"MasterCard", bcMasterCard},
    {"AmericanExpress", bcAmericanExpress},
    {"Sorocred", bcSorocred},
    {"Diners Club", bcDinersClub},
    {"Elo", bcElo},
    {"Hipercard", bcHipercard},
    {"Aura", bcAura},
    {"Cabal", bcCabal},
    {"Alelo", bcAlelo},
    {"BanesCard", bcBanesCard},
    {"CalCard", bcCalCard},
    {"Credz", bcCredz},
    {"Discover", bcDiscover},
    {"GoodCard", bcGoodCard},
    {"GreenCard", bcGreenCard},
    {"Hiper", bcHiper},
    {"JcB", bcJcB},
    {"Mais", bcMais},
    {"MaxVan", bcMaxVan},
    {"Policard", bcPolicard},
    {"RedeCompras", bcRedeCompras},
    {"Sodexo", bcSodexo},
    {"ValeCard", bcValeCard},
    {"Verocheque", bcVerocheque},
    {"VR", bcVR},
    {"Ticket", bcTicket},
    {"Outros", bcOutros}};

constexpr TEnumRow<TpcnIndicadorProcesso> DescricoesIndicadorProcesso[] = {
    {"SEFAZ", ipSEFAZ},
    {"JUSTIÇA FEDERAL", ipJusticaFederal},
    {"JUSTIÇA ESTADUAL", ipJusticaEstadual},
    {"SECEX / RFB", ipSecexRFB},
    {"CONFAZ", ipCONFAZ},
    {"OUTROS", ipOutros}};

// Looked up from value to text, so shared suffixes are harmless: cst40, cst41 and cst50 all give
// "06", the ICMSPart variants give "10a" and the ICMSST variants give "10b". cst45, cstVazio,
// cstICMSOutraUF, cstICMSSN and the four monophase values have no row.
constexpr TEnumRow<TpcnCSTIcms> SufixosIdCST[] = {
    {"02", cst00},     {"03", cst10},     {"04", cst20},     {"05", cst30},      {"06", cst40},
    {"06", cst41},     {"06", cst50},     {"07", cst51},     {"08", cst60},      {"09", cst70},
    {"10", cst80},     {"11", cst81},     {"12", cst90},     {"10a", cstPart10}, {"10a", cstPart90},
    {"10b", cstRep41}, {"10b", cstRep60}, {"10a", cstPart20}};

// csosn103, csosn300 and csosn400 are written in the group of csosn102, and csosn203 in that of
// csosn202; SufixosIdCSOSN below shares its suffixes in the same way.
constexpr TEnumRow<TpcnCSOSNIcms> SufixosGrupoCSOSN[] = {
    {"101", csosn101}, {"102", csosn102}, {"102", csosn103}, {"102", csosn300}, {"102", csosn400},
    {"201", csosn201}, {"202", csosn202}, {"202", csosn203}, {"500", csosn500}, {"900", csosn900}};

constexpr TEnumRow<TpcnCSOSNIcms> SufixosIdCSOSN[] = {
    {"10c", csosn101}, {"10d", csosn102}, {"10d", csosn103}, {"10d", csosn300}, {"10d", csosn400},
    {"10e", csosn201}, {"10f", csosn202}, {"10f", csosn203}, {"10g", csosn500}, {"10h", csosn900}};

template <typename E, std::size_t N>
std::string Texto(E valor, const TEnumRow<E> (&tabela)[N]) {
  return EnumParaTexto<E>(valor, std::span<const TEnumRow<E>>(tabela));
}

}  // namespace

int UFtoCUF(std::string_view UF) {
  for (const auto &u : UFs)
    if (u.Sigla == UF) return u.Codigo;
  return -1;
}

std::string CUFtoUF(int codigo) {
  for (const auto &u : UFs)
    if (u.Codigo == codigo) return std::string(u.Sigla);
  return {};
}

std::span<const TUFCodigo> TabelaUF() {
  return UFs;
}

// Indexes Codigos directly, which works because Codigos is built from the same X-list as the enum,
// so row i belongs to ordinal i. Example: teCancelamento is ordinal 2 and gives "110111". The
// bounds check covers values cast from integers outside the list.
std::string TpEventoToStr(TpcnTpEvento tipo) {
  const auto i = static_cast<int>(tipo);
  if (i < 0 || i >= EnumCount<TpcnTpEvento>) return {};
  return std::string(TEnumInfo<TpcnTpEvento>::Codigos[i].Texto);
}

std::string TpEventoToNomePasta(TpcnTpEvento tipo) {
  return Texto(tipo, PastasEvento);
}

// Reads through LeituraNFe, not Codigos, so a code shared by several event types takes its NF-e
// meaning: "110112" gives teCancSubst rather than teEncerramento, and "110140" gives teEPECNFe.
// Codes absent from LeituraNFe, such as "110113", are not read.
TpcnTpEvento StrToTpEventoNFe(bool &ok, std::string_view s) {
  return StrToEnum<TpcnTpEvento>(ok, s);
}

std::string LayOutToServico(TLayOut layout) {
  return EnumToStr(layout);
}

// Three layouts share the service name "RecepcaoEvento", so LayNFeCCe, once written by
// LayOutToServico, does not read back as LayNFeCCe.
TLayOut ServicoToLayOut(bool &ok, std::string_view servico) {
  return StrToEnum<TLayOut>(ok, servico);
}

TSchemaNFe LayOutToSchema(TLayOut layout) {
  const auto i = static_cast<int>(layout);
  if (i < 0 || i >= EnumCount<TLayOut>) return schErro;
  return SchemasDeLayOut[i].Valor;
}

std::string SchemaNFeToStr(TSchemaNFe schema) {
  return EnumToStr(schema);
}

std::string SchemaEventoToStr(TSchemaNFe schema) {
  return Texto(schema, SchemasEvento);
}

std::string ModeloDFToStr(TpcnModeloDF modelo) {
  return EnumToStr(modelo);
}

TpcnModeloDF StrToModeloDF(bool &ok, std::string_view s) {
  return StrToEnum<TpcnModeloDF>(ok, s);
}

std::string ModeloDFToPrefixo(TpcnModeloDF modelo) {
  return modelo == moNFCe ? "NFCe" : "NFe";
}

std::string VersaoDFToStr(TpcnVersaoDF versao) {
  return EnumToStr(versao);
}

double VersaoDFToDbl(TpcnVersaoDF versao) {
  switch (versao) {
    case ve200:
      return 2.00;
    case ve300:
      return 3.00;
    case ve310:
      return 3.10;
    case ve400:
      return 4.00;
  }
  return 0;
}

// Maps a number by half-open ranges that start at each version number. Anything below 3.00,
// including 0 and negatives, gives ve200, and 3.05 gives ve300. 3.10 gives ve310 because it is not
// below 3.10, and 4.01 gives ve400. A NaN fails every comparison and gives ve400.
TpcnVersaoDF DblToVersaoDF(bool &ok, double versao) {
  ok = true;
  if (versao < 3.00) return ve200;
  if (versao < 3.10) return ve300;
  if (versao < 4.00) return ve310;
  return ve400;
}

std::string VersaoQrCodeToStr(TpcnVersaoQrCode versao) {
  return EnumToStr(versao);
}

double VersaoQrCodeToDbl(TpcnVersaoQrCode versao) {
  switch (versao) {
    case veqr100:
      return 1.00;
    case veqr200:
      return 2.00;
    case veqr300:
      return 3.00;
    case veqr000:
      break;
  }
  return 0;
}

std::string SufixoIdCSTIcms(TpcnCSTIcms cst) {
  return Texto(cst, SufixosIdCST);
}

std::string SufixoGrupoCSOSN(TpcnCSOSNIcms csosn) {
  return Texto(csosn, SufixosGrupoCSOSN);
}

std::string SufixoIdCSOSN(TpcnCSOSNIcms csosn) {
  return Texto(csosn, SufixosIdCSOSN);
}

std::string DescricaoFormaPagamento(TpcnFormaPagamento forma) {
  return Texto(forma, DescricoesFormaPagamento);
}

std::string DescricaoBandeiraCartao(TpcnBandeiraCartao bandeira) {
  return Texto(bandeira, DescricoesBandeira);
}

std::string DescricaoIndicadorProcesso(TpcnIndicadorProcesso indicador) {
  return Texto(indicador, DescricoesIndicadorProcesso);
}
