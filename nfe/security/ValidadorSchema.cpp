#include "nfe/security/ValidadorSchema.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "nfe/model/FiscalException.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/model/RelogioMonotonico.h"
#include "nfe/security/ArquivosSchema.h"
#include "nfe/security/LibXml2Util.h"

namespace fs = std::filesystem;

namespace {

using SchemaPtr = TPonteiroC<xmlSchema, xmlSchemaFree>;
using SchemaParserPtr = TPonteiroC<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using SchemaValidPtr = TPonteiroC<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;

struct TSchemaLido {
  SchemaPtr Schema;
  fs::file_time_type Data;
  std::uintmax_t Tamanho = 0;
};

// One entry per schema file; its lock is held only while that file is
// parsed, so a parse never delays validations against other schemas.
struct TEntrada {
  std::mutex Trava;
  std::shared_ptr<const TSchemaLido> Lido;
  // When the file was last looked at: a change is noticed within a second,
  // without a stat for every validation.
  TInstanteMonotonico Conferido;
};

std::mutex gTravaCache;
// By absolute path, and by the path as callers give it (the same entry).
std::unordered_map<std::string, std::shared_ptr<TEntrada>> gCache;
std::unordered_map<std::string, std::shared_ptr<TEntrada>> gApelidos;
std::atomic<std::size_t> gSchemasLidos{0};

constexpr std::size_t MaxErros = 100;

struct TColetor {
  std::vector<std::string> Erros;
  std::size_t Omitidos = 0;
};

void Coletar(void *ud, xmlErrorPtr e) {
  auto *c = static_cast<TColetor *>(ud);
  if (!e || e->level == XML_ERR_WARNING) return;
  if (c->Erros.size() >= MaxErros) {
    ++c->Omitidos;
    return;
  }
  c->Erros.push_back(lx::TextoDoErro(e));
}

std::string Juntar(const TColetor &c) {
  std::string r;
  for (const auto &e : c.Erros) {
    if (!r.empty()) r += "\r\n";
    r += e;
  }
  if (c.Omitidos > 0) r += "\r\n(mais " + std::to_string(c.Omitidos) + " erro(s))";
  return r;
}

std::shared_ptr<const TSchemaLido> ObterSchema(const std::string &arqSchema) {
  lx::Iniciar();
  const auto agora = AgoraMonotonico();
  std::shared_ptr<TEntrada> entrada;
  {
    std::lock_guard trava(gTravaCache);
    if (auto it = gApelidos.find(arqSchema); it != gApelidos.end()) entrada = it->second;
  }
  if (entrada) {
    std::lock_guard trava(entrada->Trava);
    if (entrada->Lido && agora - entrada->Conferido < std::chrono::seconds(1)) return entrada->Lido;
  }

  std::error_code ec;
  const fs::path caminho = fs::absolute(arqSchema, ec).lexically_normal();
  const std::string chave = ec ? arqSchema : caminho.string();
  const auto data = fs::last_write_time(chave, ec);
  const auto tamanho = ec ? 0 : fs::file_size(chave, ec);
  if (ec) throw EFiscalDFeException("Arquivo \r\n" + arqSchema + "\r\n" + "Não encontrado");

  if (!entrada) {
    std::lock_guard trava(gTravaCache);
    auto &e = gCache[chave];
    if (!e) e = std::make_shared<TEntrada>();
    entrada = e;
    gApelidos[arqSchema] = e;
  }
  std::lock_guard trava(entrada->Trava);
  entrada->Conferido = agora;
  if (entrada->Lido && entrada->Lido->Data == data && entrada->Lido->Tamanho == tamanho)
    return entrada->Lido;

  lx::TSilencio silencio;
  TColetor coletor;
  SchemaParserPtr parser(xmlSchemaNewParserCtxt(chave.c_str()));
  if (!parser) throw EFiscalDFeException("Falha ao preparar a leitura do Schema: " + chave);
  xmlSchemaSetParserStructuredErrors(parser.get(), Coletar, &coletor);
  auto lido = std::make_shared<TSchemaLido>();
  lido->Schema.reset(xmlSchemaParse(parser.get()));
  lx::DrenarErros();
  if (!lido->Schema)
    throw EFiscalDFeException("Erro ao carregar o arquivo de Schema: " + chave +
                              (coletor.Erros.empty() ? "" : "\r\n" + Juntar(coletor)));
  lido->Data = data;
  lido->Tamanho = tamanho;
  entrada->Lido = lido;
  ++gSchemasLidos;
  return lido;
}

std::string NomeLocal(const xmlNode *n) {
  return n && n->name ? reinterpret_cast<const char *>(n->name) : "";
}

xmlNode *PrimeiroFilhoElemento(xmlNode *n) {
  for (xmlNode *c = n ? n->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

xmlNode *PrimeiroComVersao(xmlNode *n) {
  for (xmlNode *c = n; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (xmlHasNsProp(c, reinterpret_cast<const xmlChar *>("versao"), nullptr)) return c;
    if (xmlNode *d = PrimeiroComVersao(c->children)) return d;
  }
  return nullptr;
}

// Whether the text can be validated as it streams past: its first element is
// the document itself (not a wrapper) and no DOCTYPE comes before it.
bool ValidavelEmFluxo(std::string_view xml) {
  std::size_t p = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    while (p < xml.size() && (xml[p] == ' ' || xml[p] == '\t' || xml[p] == '\r' || xml[p] == '\n'))
      ++p;
    if (p >= xml.size() || xml[p] != '<') return false;
    if (xml.compare(p, 2, "<?") == 0) {
      p = xml.find("?>", p);
      if (p == std::string_view::npos) return false;
      p += 2;
    } else if (xml.compare(p, 4, "<!--") == 0) {
      p = xml.find("-->", p);
      if (p == std::string_view::npos) return false;
      p += 3;
    } else if (xml.compare(p, 2, "<!") == 0) {
      return false;
    } else {
      break;
    }
  }
  const std::size_t fim = xml.find_first_of(" \t\r\n/>", p);
  if (fim == std::string_view::npos) return false;
  std::string_view nome = xml.substr(p + 1, fim - p - 1);
  if (const auto dp = nome.find(':'); dp != std::string_view::npos) nome.remove_prefix(dp + 1);
  return nome != "nfeDadosMsg" && nome != "Envelope";
}

// Validation while parsing, without building the tree: most documents are
// valid, and for them this is all the work.  Anything else is validated
// again on the tree, which words the reasons.
bool ValidoEmFluxo(std::string_view xml, const TSchemaLido &lido) {
  if (!ValidavelEmFluxo(xml)) return false;
  SchemaValidPtr valid(xmlSchemaNewValidCtxt(lido.Schema.get()));
  if (!valid) return false;
  TColetor ignorados;
  xmlSchemaSetValidStructuredErrors(valid.get(), Coletar, &ignorados);
  // The buffer reads the caller's text in place; the validation frees it.
  xmlParserInputBufferPtr entrada = xmlParserInputBufferCreateStatic(
      xml.data(), static_cast<int>(xml.size()), XML_CHAR_ENCODING_NONE);
  if (!entrada) return false;
  const int r =
      xmlSchemaValidateStream(valid.get(), entrada, XML_CHAR_ENCODING_NONE, nullptr, nullptr);
  lx::DrenarErros();
  return r == 0;
}

std::string MensagemNaoCarregou(const lx::TErroXml &erro) {
  return "Não foi possível carregar o arquivo.\r\n" + lx::DescreverErro(erro);
}

// The document inside a SOAP Envelope/Body and an nfeDadosMsg wrapper.
xmlNode *Carga(xmlNode *raiz) {
  if (raiz && NomeLocal(raiz) == "Envelope") {
    xmlNode *corpo = PrimeiroFilhoElemento(raiz);
    while (corpo && NomeLocal(corpo) != "Body") {
      corpo = corpo->next;
      while (corpo && corpo->type != XML_ELEMENT_NODE) corpo = corpo->next;
    }
    if (xmlNode *dentro = PrimeiroFilhoElemento(corpo)) raiz = dentro;
  }
  if (raiz && NomeLocal(raiz) == "nfeDadosMsg")
    if (xmlNode *dentro = PrimeiroFilhoElemento(raiz)) raiz = dentro;
  return raiz;
}

}  // namespace

bool ValidarXmlComSchema(std::string_view xml, const std::string &arqSchema, std::string &msgErro) {
  msgErro.clear();
  // The schema first: a broken schema is a setting to fix, not a bad note.
  const std::shared_ptr<const TSchemaLido> lido = ObterSchema(arqSchema);
  {
    lx::TSilencio silencio;
    if (xml.size() < static_cast<std::size_t>(INT_MAX) && ValidoEmFluxo(xml, *lido)) return true;
  }

  lx::TErroXml erro;
  lx::DocPtr doc = lx::LerDocumento(xml, erro);
  if (!doc) {
    msgErro = MensagemNaoCarregou(erro);
    return false;
  }

  lx::TSilencio silencio;
  SchemaValidPtr valid(xmlSchemaNewValidCtxt(lido->Schema.get()));
  if (!valid) throw EFiscalDFeException("Falha ao preparar a validação pelo Schema: " + arqSchema);
  TColetor coletor;
  xmlSchemaSetValidStructuredErrors(valid.get(), Coletar, &coletor);
  xmlNode *raiz = xmlDocGetRootElement(doc.get());
  xmlNode *carga = Carga(raiz);
  const int r = carga == raiz ? xmlSchemaValidateDoc(valid.get(), doc.get())
                              : xmlSchemaValidateOneElement(valid.get(), carga);
  lx::DrenarErros();
  if (r == 0) return true;
  msgErro = coletor.Erros.empty()
                ? "Erro de validação pelo Schema (código " + std::to_string(r) + ")"
                : Juntar(coletor);
  return false;
}

void CarregarSchema(const std::string &arqSchema) {
  ObterSchema(arqSchema);
}

std::size_t SchemasLidos() {
  return gSchemasLidos.load();
}

void DescartarSchemas() {
  std::lock_guard trava(gTravaCache);
  gCache.clear();
  gApelidos.clear();
}

bool SchemaDoDocumento(std::string_view xml, std::string &base, double &versao, std::string *erro) {
  base.clear();
  versao = 0;
  lx::TErroXml e;
  lx::DocPtr doc = lx::LerDocumento(xml, e);
  if (!doc) {
    if (erro) *erro = MensagemNaoCarregou(e);
    return false;
  }
  xmlNode *raiz = Carga(xmlDocGetRootElement(doc.get()));
  if (!raiz) return false;
  base = NomeLocal(raiz);
  if (base == "nfeProc") base = "procNFe";
  if (xmlNode *comVersao = PrimeiroComVersao(raiz))
    versao = TextoSchemaParaVersao(lx::Atributo(comVersao, "versao"));
  return true;
}
