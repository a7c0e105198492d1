#include "nfe/security/DFeSSLXmlSignLibXml2.h"

#include <libxml/c14n.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "nfe/model/FiscalException.h"
#include "nfe/model/PonteiroC.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/Canonizacao.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DadosCertificado.h"
#include "nfe/security/LibXml2Util.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/security/ValidadorSchema.h"

namespace {

// Identifiers published by the W3C recommendations (XML-DSig, Canonical XML,
// Exclusive Canonical XML, XML Encryption) and RFC 4051.
constexpr std::string_view NsDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view UriC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view UriC14NComentarios =
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
constexpr std::string_view UriC14N11 = "http://www.w3.org/2006/12/xml-c14n11";
constexpr std::string_view UriC14N11Comentarios =
    "http://www.w3.org/2006/12/xml-c14n11#WithComments";
constexpr std::string_view UriExcC14N = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr std::string_view UriExcC14NComentarios =
    "http://www.w3.org/2001/10/xml-exc-c14n#WithComments";
constexpr std::string_view UriEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr std::string_view UriRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
constexpr std::string_view UriRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr std::string_view UriRsaSha512 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
constexpr std::string_view UriSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
constexpr std::string_view UriSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr std::string_view UriSha512 = "http://www.w3.org/2001/04/xmlenc#sha512";

constexpr std::string_view SignatureNodePadrao = ".//ds:Signature";
constexpr std::string_view DeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// --- algorithms --------------------------------------------------------------------

struct TAlgoritmos {
  TSSLDgst Dgst;
  std::string_view Assinatura;
  std::string_view Digest;
};

// The NF-e standard requires the SHA-1 pair; SHA-256/512 only on request.
TAlgoritmos AlgoritmosDe(TSSLDgst dgst) {
  switch (dgst) {
    case dgstSHA256:
      return {dgstSHA256, UriRsaSha256, UriSha256};
    case dgstSHA512:
      return {dgstSHA512, UriRsaSha512, UriSha512};
    default:
      return {dgstSHA1, UriRsaSha1, UriSha1};
  }
}

bool DigestDaUri(std::string_view uri, TSSLDgst &dgst) {
  if (uri == UriSha1)
    dgst = dgstSHA1;
  else if (uri == UriSha256)
    dgst = dgstSHA256;
  else if (uri == UriSha512)
    dgst = dgstSHA512;
  else
    return false;
  return true;
}

bool AssinaturaDaUri(std::string_view uri, TSSLDgst &dgst) {
  if (uri == UriRsaSha1)
    dgst = dgstSHA1;
  else if (uri == UriRsaSha256)
    dgst = dgstSHA256;
  else if (uri == UriRsaSha512)
    dgst = dgstSHA512;
  else
    return false;
  return true;
}

using TModoC14N = c14n::TModo;

bool C14NDaUri(std::string_view uri, TModoC14N &m) {
  if (uri == UriC14N || uri == UriC14NComentarios)
    m.Modo = XML_C14N_1_0;
  else if (uri == UriC14N11 || uri == UriC14N11Comentarios)
    m.Modo = XML_C14N_1_1;
  else if (uri == UriExcC14N || uri == UriExcC14NComentarios)
    m.Modo = XML_C14N_EXCLUSIVE_1_0;
  else
    return false;
  m.Comentarios = uri.ends_with("#WithComments");
  return true;
}

// --- tree helpers ------------------------------------------------------------------

const xmlChar *X(const char *s) {
  return reinterpret_cast<const xmlChar *>(s);
}

bool EhDSig(const xmlNode *n, std::string_view nome) {
  return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
         NsDSig == reinterpret_cast<const char *>(n->ns->href) &&
         nome == reinterpret_cast<const char *>(n->name);
}

xmlNode *FilhoDSig(xmlNode *pai, std::string_view nome) {
  for (xmlNode *c = pai ? pai->children : nullptr; c; c = c->next)
    if (EhDSig(c, nome)) return c;
  return nullptr;
}

std::vector<xmlNode *> FilhosDSig(xmlNode *pai, std::string_view nome) {
  std::vector<xmlNode *> r;
  for (xmlNode *c = pai ? pai->children : nullptr; c; c = c->next)
    if (EhDSig(c, nome)) r.push_back(c);
  return r;
}

// First element in document order below `n` (not `n` itself) that passes.
template <class F>
xmlNode *Descendente(xmlNode *n, F &&teste) {
  for (xmlNode *c = n ? n->children : nullptr; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (teste(c)) return c;
    if (xmlNode *d = Descendente(c, teste)) return d;
  }
  return nullptr;
}

template <class F>
void ParaCadaElemento(xmlNode *n, F &&f) {
  for (xmlNode *c = n; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    f(c);
    ParaCadaElemento(c->children, f);
  }
}

using lx::Atributo;

std::string Texto(xmlNode *n) {
  xmlChar *v = n ? xmlNodeGetContent(n) : nullptr;
  if (!v) return "";
  std::string r(reinterpret_cast<const char *>(v));
  xmlFree(v);
  return r;
}

// The element's name as written ("NFe", "nfe:NFe"), compared without copies.
bool TemNome(const xmlNode *n, std::string_view nome) {
  const std::string_view local = reinterpret_cast<const char *>(n->name);
  const char *prefixo =
      n->ns && n->ns->prefix ? reinterpret_cast<const char *>(n->ns->prefix) : nullptr;
  if (!prefixo) return nome == local;
  const std::string_view p(prefixo);
  return nome.size() == p.size() + 1 + local.size() && nome.starts_with(p) &&
         nome[p.size()] == ':' && nome.ends_with(local);
}

// "<signature" in any case, without a lower-case copy of the text.
bool ContemAssinatura(const std::string &xml) {
  constexpr std::string_view alvo = "<signature";
  for (auto p = xml.find('<'); p != std::string::npos; p = xml.find('<', p + 1))
    if (xml.size() - p >= alvo.size() &&
        str::SameText(std::string_view(xml).substr(p, alvo.size()), alvo))
      return true;
  return false;
}

bool Contem(const xmlNode *ancestral, const xmlNode *n) {
  for (; n; n = n->parent)
    if (n == ancestral) return true;
  return false;
}

// --- identifiers -------------------------------------------------------------------

// Without a DTD no attribute is an XML ID: the Id attributes are registered so
// that references (and any XPath id()) resolve.  A repeated Id makes every
// reference to it ambiguous: it is remembered and refused.
struct TIds {
  std::vector<std::string> Repetidos;
};

TIds RegistrarIds(xmlDoc *doc, const std::string &idAttr) {
  TIds ids;
  ParaCadaElemento(xmlDocGetRootElement(doc), [&](xmlNode *e) {
    xmlAttr *a = xmlHasNsProp(e, X(idAttr.c_str()), nullptr);
    if (!a) return;
    const std::string valor = Atributo(e, idAttr.c_str());
    if (valor.empty()) return;
    if (xmlGetID(doc, X(valor.c_str())) != nullptr || !xmlAddID(nullptr, doc, X(valor.c_str()), a))
      ids.Repetidos.push_back(valor);
  });
  lx::DrenarErros();
  return ids;
}

xmlNode *ElementoDoId(xmlDoc *doc, const TIds &ids, const std::string &id) {
  for (const auto &r : ids.Repetidos)
    if (r == id) throw EFiscalDFeException("Id \"" + id + "\" repetido no documento");
  xmlAttr *a = xmlGetID(doc, X(id.c_str()));
  if (!a || !a->parent) throw EFiscalDFeException("Elemento com Id \"" + id + "\" não encontrado");
  return a->parent;
}

// --- canonicalisation --------------------------------------------------------------

std::vector<std::string> PrefixosInclusivos(xmlNode *metodo) {
  std::vector<std::string> r;
  xmlNode *inc = Descendente(metodo, [](xmlNode *c) {
    return c->name &&
           std::string_view(reinterpret_cast<const char *>(c->name)) == "InclusiveNamespaces";
  });
  if (inc)
    for (auto &p : str::Split(Atributo(inc, "PrefixList"), ' '))
      if (std::string t = str::Trim(p); !t.empty()) r.push_back(std::move(t));
  return r;
}

// --- references --------------------------------------------------------------------

struct TReferencia {
  std::string URI;
  xmlNode *Alvo = nullptr;  // null: the whole document
  TSSLDgst Dgst = dgstSHA1;
  std::string Digest;  // raw bytes
};

// The canonical form of `apice` and its subtree (the whole document when
// null) without `excluido`.  Canonical XML 1.0 of an element is written
// directly (c14n::Subarvore, linear in the element); libxml2 serves the rest,
// but walks the whole document for every element it canonicalises, which made
// checking a lot of a thousand notes quadratic.  The tests compare the two.
std::string Canonizar(xmlDoc *doc, xmlNode *apice, xmlNode *excluido, const TModoC14N &modo,
                      std::size_t previsto) {
  if (apice && modo.Modo == XML_C14N_1_0 && !modo.Comentarios && modo.Prefixos.empty()) {
    std::string canonico;
    canonico.reserve(previsto);
    if (c14n::Subarvore(apice, excluido, canonico)) return canonico;
  }
  return c14n::SubarvoreLibXml2(doc, apice, excluido, modo, previsto);
}

// `tamanhoTexto`: the document's size, to size the canonical text once.
TReferencia CalcularReferencia(xmlDoc *doc, xmlNode *assinatura, xmlNode *referencia,
                               const TIds &ids, std::size_t tamanhoTexto) {
  TReferencia r;
  r.URI = Atributo(referencia, "URI");
  // The node set: the target's subtree (the whole document when the URI is
  // empty) without the enveloped signature when a transform says so.
  xmlNode *excluido = nullptr;
  if (!r.URI.empty()) {
    if (r.URI[0] != '#' || r.URI.size() < 2)
      throw EFiscalDFeException("Referência não suportada: URI=\"" + r.URI + "\"");
    r.Alvo = ElementoDoId(doc, ids, r.URI.substr(1));
  }

  TModoC14N modo;  // a node set becomes octets by Canonical XML 1.0
  const auto transforms = FilhosDSig(FilhoDSig(referencia, "Transforms"), "Transform");
  for (std::size_t i = 0; i < transforms.size(); ++i) {
    const std::string alg = Atributo(transforms[i], "Algorithm");
    if (alg == UriEnveloped) {
      excluido = assinatura;
    } else if (C14NDaUri(alg, modo) && i + 1 == transforms.size()) {
      modo.Prefixos = PrefixosInclusivos(transforms[i]);
    } else {
      throw EFiscalDFeException("Transformação não suportada: " + alg);
    }
  }
  // A same-document reference by Id (or "") never keeps comments.
  modo.Comentarios = false;

  xmlNode *metodo = FilhoDSig(referencia, "DigestMethod");
  const std::string algDigest = Atributo(metodo, "Algorithm");
  if (!DigestDaUri(algDigest, r.Dgst))
    throw EFiscalDFeException("Algoritmo de digest não suportado: " + algDigest);
  // Sized once for a note; an element of a large lot is a small part of it,
  // and reserving the whole text for each of its notes made the lot's
  // verification spend its time in the allocator.
  constexpr std::size_t ReservaMaxima = std::size_t{1} << 18;
  r.Digest = ssl::Digest(
      r.Dgst, Canonizar(doc, r.Alvo, excluido, modo, std::min(tamanhoTexto + 1024, ReservaMaxima)));
  return r;
}

std::string CanonizarSignedInfo(xmlDoc *doc, xmlNode *signedInfo) {
  xmlNode *metodo = FilhoDSig(signedInfo, "CanonicalizationMethod");
  const std::string alg = Atributo(metodo, "Algorithm");
  TModoC14N modo;
  if (!C14NDaUri(alg, modo))
    throw EFiscalDFeException("Método de canonicalização não suportado: " + alg);
  modo.Prefixos = PrefixosInclusivos(metodo);
  return Canonizar(doc, signedInfo, nullptr, modo, 2048);
}

// The canonical form of the SignedInfo of our own template, written out:
// valid when SignedInfo sees no namespace but the XML-DSig default one and
// no xml:* attribute above it, and the URI needs no escaping.  It spares a
// second canonicalisation pass over the whole document.
bool SignedInfoCanonicoDoModelo(xmlDoc *doc, xmlNode *signedInfo, TSSLDgst dgst,
                                const std::string &uri, const std::string &digestValue,
                                std::string &canonico) {
  if (uri.find_first_of("&<\"\t") != std::string::npos) return false;
  xmlNs **lista = xmlGetNsList(doc, signedInfo);
  bool soDSig = lista && lista[0] && !lista[1] && !lista[0]->prefix && lista[0]->href &&
                NsDSig == reinterpret_cast<const char *>(lista[0]->href);
  xmlFree(lista);
  if (!soDSig) return false;
  for (xmlNode *n = signedInfo->parent; n && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlAttr *a = n->properties; a; a = a->next)
      if (a->ns && a->ns->prefix &&
          std::string_view(reinterpret_cast<const char *>(a->ns->prefix)) == "xml")
        return false;

  TDFeSSLXmlSignLibXml2::TValoresAssinatura valores;
  valores.DigestValue = digestValue;
  const std::string t = TDFeSSLXmlSignLibXml2::TemplateAssinatura(dgst, uri, "", false, valores);
  const auto inicio = t.find("<SignedInfo>"), fim = t.find("</SignedInfo>") + 13;
  const std::string_view si = std::string_view(t).substr(inicio, fim - inicio);
  canonico.clear();
  canonico.reserve(si.size() + 256);
  canonico += "<SignedInfo xmlns=\"";
  canonico += NsDSig;
  canonico += "\">";
  std::size_t p = 12;  // after "<SignedInfo>"
  // Empty elements become start and end tags.
  for (auto q = si.find(" />", p); q != std::string_view::npos; q = si.find(" />", p)) {
    const auto abre = si.rfind('<', q);
    const auto fimNome = si.find(' ', abre);
    canonico.append(si.substr(p, q - p));
    canonico += "></";
    canonico.append(si.substr(abre + 1, fimNome - abre - 1));
    canonico += '>';
    p = q + 3;
  }
  canonico.append(si.substr(p));
  return true;
}

// --- locating the signature ----------------------------------------------------------

using XPathCtxPtr = TPonteiroC<xmlXPathContext, xmlXPathFreeContext>;
using XPathObjPtr = TPonteiroC<xmlXPathObject, xmlXPathFreeObject>;

// The declarations of a SelectionNamespaces text: xmlns:p="uri" or 'uri'.
std::vector<std::pair<std::string, std::string>> Declaracoes(const std::string &texto) {
  std::vector<std::pair<std::string, std::string>> r;
  std::size_t p = 0;
  while ((p = texto.find("xmlns:", p)) != std::string::npos) {
    p += 6;
    const auto igual = texto.find('=', p);
    if (igual == std::string::npos) break;
    const std::string prefixo = str::Trim(texto.substr(p, igual - p));
    auto q = texto.find_first_not_of(' ', igual + 1);
    if (q == std::string::npos || (texto[q] != '"' && texto[q] != '\'')) break;
    const auto fim = texto.find(texto[q], q + 1);
    if (fim == std::string::npos) break;
    r.emplace_back(prefixo, texto.substr(q + 1, fim - q - 1));
    p = fim + 1;
  }
  return r;
}

xmlNode *LocalizarAssinatura(xmlDoc *doc, const std::string &signatureNode,
                             const std::string &selectionNamespaces) {
  if (signatureNode == SignatureNodePadrao) {
    // The default expression, without the cost of compiling it: the first
    // XML-DSig Signature element in document order.
    xmlNode *raiz = xmlDocGetRootElement(doc);
    if (EhDSig(raiz, "Signature")) return raiz;
    return Descendente(raiz, [](xmlNode *c) { return EhDSig(c, "Signature"); });
  }
  XPathCtxPtr ctx(xmlXPathNewContext(doc));
  if (!ctx) throw EFiscalDFeException("Falha ao preparar a consulta XPath");
  ctx->node = reinterpret_cast<xmlNode *>(doc);
  for (const auto &[prefixo, uri] : Declaracoes(selectionNamespaces))
    xmlXPathRegisterNs(ctx.get(), X(prefixo.c_str()), X(uri.c_str()));
  XPathObjPtr res(xmlXPathEvalExpression(X(signatureNode.c_str()), ctx.get()));
  lx::DrenarErros();
  if (!res || res->type != XPATH_NODESET || !res->nodesetval) return nullptr;
  for (int i = 0; i < res->nodesetval->nodeNr; ++i) {
    xmlNode *n = res->nodesetval->nodeTab[i];
    if (n && n->type == XML_ELEMENT_NODE) return n;
  }
  return nullptr;
}

// The element whose end tag is the last "</docElement>" of the text: the
// template was put right before it, so it is that element's last child.
xmlNode *UltimoElemento(xmlDoc *doc, const std::string &nome) {
  xmlNode *ultimo = nullptr;
  ParaCadaElemento(xmlDocGetRootElement(doc), [&](xmlNode *e) {
    if (TemNome(e, nome) && !(ultimo && Contem(ultimo, e))) ultimo = e;
  });
  return ultimo;
}

// --- what a signature vouches for ------------------------------------------------------

// The documents of the standard that carry an enveloped signature: the element
// that holds the signature and the child it signs.
struct TDocumentoAssinado {
  std::string_view Pai, Inf;
};
constexpr TDocumentoAssinado kDocumentosAssinados[] = {
    {"NFe", "infNFe"}, {"evento", "infEvento"}, {"inutNFe", "infInut"}};

std::string_view NomeLocal(const xmlNode *n) {
  return reinterpret_cast<const char *>(n->name);
}

const TDocumentoAssinado *DocumentoAssinado(const xmlNode *e) {
  if (!e || e->type != XML_ELEMENT_NODE) return nullptr;
  for (const TDocumentoAssinado &d : kDocumentosAssinados)
    if (NomeLocal(e) == d.Pai) return &d;
  return nullptr;
}

std::vector<xmlNode *> FilhosChamados(xmlNode *pai, std::string_view nome) {
  std::vector<xmlNode *> r;
  for (xmlNode *c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeLocal(c) == nome) r.push_back(c);
  return r;
}

xmlNode *UltimoFilhoElemento(xmlNode *pai) {
  xmlNode *ultimo = nullptr;
  for (xmlNode *c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) ultimo = c;
  return ultimo;
}

// "<NFe>", "<ds:Signature>": an element as messages name it.
std::string Marca(const xmlNode *e) {
  std::string r = "<";
  if (e->ns && e->ns->prefix) r += std::string(reinterpret_cast<const char *>(e->ns->prefix)) + ":";
  return r + std::string(NomeLocal(e)) + ">";
}

// Where an element lies: the names from the root ("/NFe/Signature/Object/infNFe").
std::string Caminho(const xmlNode *e) {
  std::string r;
  for (; e && e->type == XML_ELEMENT_NODE; e = e->parent) r = "/" + std::string(NomeLocal(e)) + r;
  return r;
}

// What a signature is bound to, once it is found in its place: the last
// child of the element that holds it, the only signature there, with one
// Reference, to that element's own signed child (for a note, an event or a
// voiding: its one infNFe, infEvento or infInut) or, at the root, to the whole
// document.  Anything else (the signed element hidden in the signature's
// Object, after the signature, under a foreign element, the signature of
// another document, a second reference) would let the signature vouch for
// content that is not the one read; it raises with what is wrong.
struct TVinculo {
  xmlNode *Referencia = nullptr;
  xmlNode *Alvo = nullptr;  // null: the whole document
  const TDocumentoAssinado *Documento = nullptr;
};

TVinculo Vincular(xmlDoc *doc, const TIds &ids, xmlNode *assinatura, const std::string &idAttr) {
  TVinculo v;
  xmlNode *pai = assinatura->parent;
  if (!pai || pai->type != XML_ELEMENT_NODE)
    throw EFiscalDFeException("a assinatura não está dentro do elemento que ela assina");
  if (xmlNode *ultimo = UltimoFilhoElemento(pai); ultimo != assinatura)
    throw EFiscalDFeException("a assinatura não é o último elemento de " + Marca(pai) +
                              ": depois dela vem " + Marca(ultimo));
  if (const auto n = FilhosDSig(pai, "Signature").size(); n > 1)
    throw EFiscalDFeException(Marca(pai) + " tem " + std::to_string(n) +
                              " assinaturas; deve ter uma só");
  const auto signedInfo = FilhosDSig(assinatura, "SignedInfo");
  if (signedInfo.size() != 1)
    throw EFiscalDFeException("a assinatura deve ter um SignedInfo (tem " +
                              std::to_string(signedInfo.size()) + ")");
  const auto referencias = FilhosDSig(signedInfo[0], "Reference");
  if (referencias.size() != 1)
    throw EFiscalDFeException("a assinatura tem " + std::to_string(referencias.size()) +
                              " referências (Reference); deve ter exatamente uma");
  v.Referencia = referencias[0];
  const std::string uri = Atributo(v.Referencia, "URI");
  if (!uri.empty()) {
    if (uri[0] != '#' || uri.size() < 2)
      throw EFiscalDFeException("Referência não suportada: URI=\"" + uri + "\"");
    v.Alvo = ElementoDoId(doc, ids, uri.substr(1));
  }

  v.Documento = DocumentoAssinado(pai);
  if (v.Documento) {
    const auto infs = FilhosChamados(pai, v.Documento->Inf);
    const std::string inf = "<" + std::string(v.Documento->Inf) + ">";
    if (infs.size() != 1)
      throw EFiscalDFeException(Marca(pai) + " tem " + std::to_string(infs.size()) + " " + inf +
                                "; deve ter um só");
    if (v.Alvo != infs[0])
      throw EFiscalDFeException(
          "a assinatura de " + Marca(pai) + " se refere a \"" + uri + "\"" +
          (v.Alvo ? " (" + Caminho(v.Alvo) + ")" : std::string(" (o documento inteiro)")) +
          ", não ao seu " + inf + " (Id \"" + Atributo(infs[0], idAttr.c_str()) + "\")");
  } else if (!v.Alvo ? pai->parent != reinterpret_cast<xmlNode *>(doc) : v.Alvo->parent != pai) {
    throw EFiscalDFeException("a assinatura de " + Marca(pai) + " se refere a \"" + uri + "\"" +
                              (v.Alvo ? " (" + Caminho(v.Alvo) + ")" : std::string()) +
                              ", que não é um elemento de " + Marca(pai));
  }
  return v;
}

// The signer's certificate: the one X509Certificate of the one X509Data of
// the one KeyInfo.  A second certificate or key information could make one
// tool check the signature with a key another tool does not show.
// Null, with `erro` saying why, when there is not exactly one of each.
xmlNode *NoDoCertificado(xmlNode *assinatura, std::string &erro) {
  xmlNode *no = assinatura;
  for (const char *nome : {"KeyInfo", "X509Data", "X509Certificate"}) {
    const auto nos = FilhosDSig(no, nome);
    if (nos.empty()) {
      erro = "Erro ao ler <X509Data> da Assinatura";
      return nullptr;
    }
    if (nos.size() > 1) {
      erro = "A assinatura tem " + std::to_string(nos.size()) + " elementos <" + nome +
             ">; deve ter um só (o certificado de quem assinou)";
      return nullptr;
    }
    no = nos[0];
  }
  return no;
}

// Certificates already read, by their Base64 text: a lot of a thousand notes
// signed by one company carries the same certificate a thousand times.
struct TCertificadoLido {
  ssl::X509Ptr Certificado;
  std::string Titular, Documento;
};
using TCertificadosLidos = std::map<std::string, TCertificadoLido, std::less<>>;

const TCertificadoLido *LerCertificado(const std::string &base64, TCertificadosLidos &lidos) {
  if (auto it = lidos.find(base64); it != lidos.end()) return &it->second;
  std::string der;
  ssl::X509Ptr x509;
  if (ssl::Base64Decode(base64, der)) x509 = ssl::LerCertificadoDER(der);
  if (!x509) return nullptr;
  TDadosCertificado dados;
  ssl::PreencherDados(x509.get(), dados);
  TCertificadoLido &c = lidos[base64];
  c.Certificado = std::move(x509);
  c.Titular = dados.SubjectName();
  c.Documento = dados.CNPJ();
  return &c;
}

// A CNPJ or CPF as compared: its digits and letters (an alphanumeric CNPJ),
// in upper case.
std::string Documento(std::string_view texto) {
  std::string r;
  for (char c : texto)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
      r += c;
    else if (c >= 'a' && c <= 'z')
      r += static_cast<char>(c - 32);
  return r;
}

// Who issues the signed document: the note's emitente, the author of an
// event or voiding (the CNPJ, else the CPF, of the signed element).
std::string DocumentoDoEmitente(xmlNode *inf, const TDocumentoAssinado &d) {
  xmlNode *onde = inf;
  if (d.Pai == "NFe") {
    const auto emit = FilhosChamados(inf, "emit");
    onde = emit.empty() ? nullptr : emit[0];
  }
  for (const char *campo : {"CNPJ", "CPF"})
    for (xmlNode *n : FilhosChamados(onde, campo)) return Documento(Texto(n));
  return {};
}

// As the authority judges it: a company signs with a certificate of the same
// CNPJ root (its first eight characters, the company without the branch); a
// person, with a certificate of the same CPF.  "" when it holds.
std::string ConferirEmitente(const std::string &emitente, const TCertificadoLido &c) {
  const std::string certificado = Documento(c.Documento);
  if (emitente.empty())
    return "O emitente do documento não tem CNPJ nem CPF para conferir com o certificado da "
           "assinatura";
  if (emitente.size() == 14) {
    if (certificado.size() != 14)
      return "O certificado da assinatura não traz CNPJ; o emitente é o CNPJ " + emitente;
    if (certificado.compare(0, 8, emitente, 0, 8) != 0)
      return "Assinada com o certificado de outra empresa: CNPJ " + certificado + ", cuja raiz (" +
             certificado.substr(0, 8) + ") não é a do emitente, CNPJ " + emitente + " (raiz " +
             emitente.substr(0, 8) + ")";
    return {};
  }
  if (certificado != emitente)
    return "O certificado da assinatura não é do CPF do emitente (" + emitente + ")";
  return {};
}

// One signature: bound to its place, its certificate, the digest of what it
// covers, its value and, when asked, that it is the issuer's.
TDFeSSLXmlSignLibXml2::TAssinaturaVerificada VerificarUma(xmlDoc *doc, const TIds &ids,
                                                          xmlNode *assinatura, std::size_t tamanho,
                                                          const std::string &infElement,
                                                          const std::string &idAttr,
                                                          bool conferirEmitente,
                                                          TCertificadosLidos &lidos) {
  TDFeSSLXmlSignLibXml2::TAssinaturaVerificada r;
  try {
    const TVinculo v = Vincular(doc, ids, assinatura, idAttr);
    if (v.Alvo) {
      r.Elemento = NomeLocal(v.Alvo);
      r.Id = Atributo(v.Alvo, idAttr.c_str());
    }
    if (!infElement.empty() && r.Elemento != infElement) {
      r.Erro = "A assinatura não se refere ao elemento <" + infElement + "> do documento";
      return r;
    }
    xmlNode *noCertificado = NoDoCertificado(assinatura, r.Erro);
    if (!noCertificado) return r;
    const TCertificadoLido *certificado = LerCertificado(Texto(noCertificado), lidos);
    if (!certificado) {
      r.Erro = "Erro obter a Chave Publica de <X509Certificate>";
      return r;
    }
    r.Titular = certificado->Titular;
    r.Documento = certificado->Documento;

    const TReferencia ref = CalcularReferencia(doc, assinatura, v.Referencia, ids, tamanho);
    std::string esperado;
    if (!ssl::Base64Decode(Texto(FilhoDSig(v.Referencia, "DigestValue")), esperado) ||
        esperado != ref.Digest) {
      r.Erro = "Assinatura inválida: o DigestValue não confere com o conteúdo de \"" + ref.URI +
               "\" (o documento foi alterado depois de assinado)";
      return r;
    }
    xmlNode *signedInfo = FilhoDSig(assinatura, "SignedInfo");
    TSSLDgst dgst;
    const std::string alg = Atributo(FilhoDSig(signedInfo, "SignatureMethod"), "Algorithm");
    if (!AssinaturaDaUri(alg, dgst))
      throw EFiscalDFeException("Método de assinatura não suportado: " + alg);
    std::string valor;
    if (!ssl::Base64Decode(Texto(FilhoDSig(assinatura, "SignatureValue")), valor) || valor.empty())
      throw EFiscalDFeException("SignatureValue ausente ou inválido");
    if (!ssl::VerificarAssinaturaDigest(certificado->Certificado.get(), dgst,
                                        CanonizarSignedInfo(doc, signedInfo), valor)) {
      r.Erro = "Assinatura inválida: o SignatureValue não confere com o certificado da assinatura";
      return r;
    }
    if (conferirEmitente && v.Documento)
      r.Erro = ConferirEmitente(DocumentoDoEmitente(v.Alvo, *v.Documento), *certificado);
  } catch (const std::exception &e) {
    r.Erro = std::string("Erro ao verificar assinatura do arquivo: ") + e.what();
  }
  return r;
}

// The text without line feeds and carriage returns.
std::string SemQuebrasDeLinha(const std::string &texto) {
  // Two scans for single characters (memchr) beat one scan for either.
  if (texto.find('\n') == std::string::npos && texto.find('\r') == std::string::npos) return texto;
  std::string r;
  r.reserve(texto.size());
  for (char c : texto)
    if (c != '\n' && c != '\r') r += c;
  return r;
}

// --- output --------------------------------------------------------------------------

using SavePtr = TPonteiroC<xmlSaveCtxt, xmlSaveClose>;
using BufferPtr = TPonteiroC<xmlBuffer, xmlBufferFree>;

// The document as UTF-8 without declaration and without raw line breaks: a
// line feed inside a text (it came from a character reference) is written as
// a reference again, so removing line breaks never changes signed content.
std::string Serializar(xmlDoc *doc) {
  BufferPtr buffer(xmlBufferCreate());
  if (!buffer) throw EFiscalDFeException("Falha ao gravar o XML assinado");
  {
    SavePtr save(xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML));
    if (!save) throw EFiscalDFeException("Falha ao gravar o XML assinado");
    for (xmlNode *n = doc->children; n; n = n->next)
      if (n->type != XML_DTD_NODE) xmlSaveTree(save.get(), n);
  }
  std::string r;
  const std::string_view bruto(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                               static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  r.reserve(bruto.size());
  for (char c : bruto) {
    if (c == '\n')
      r += "&#10;";
    else if (c == '\r')
      r += "&#13;";
    else
      r += c;
  }
  return r;
}

bool EhUTF8(const xmlDoc *doc) {
  return !doc->encoding || str::SameText(reinterpret_cast<const char *>(doc->encoding), "UTF-8");
}

void DefinirTexto(xmlNode *n, const std::string &valor) {
  xmlNodeSetContent(n, nullptr);
  xmlNodeAddContent(n, X(valor.c_str()));
}

xmlNode *NovoFilho(xmlNode *pai, xmlNs *ns, const char *nome, const std::string &texto = {}) {
  return xmlNewTextChild(pai, ns, X(nome), texto.empty() ? nullptr : X(texto.c_str()));
}

}  // namespace

// -------------------------------------------------------------------------------------

std::string TDFeSSLXmlSignLibXml2::TemplateAssinatura(TSSLDgst dgst, const std::string &URI,
                                                      const std::string &IdSignature, bool comX509,
                                                      const TValoresAssinatura &valores) {
  const TAlgoritmos alg = AlgoritmosDe(dgst);
  std::string t;
  t.reserve(1024 + valores.SignatureValue.size() + valores.X509Certificate.size());
  t += "<Signature xmlns=\"";
  t += NsDSig;
  t += "\"" + IdSignature + ">";
  t += "<SignedInfo>";
  t += "<CanonicalizationMethod Algorithm=\"";
  t += UriC14N;
  t += "\" />";
  t += "<SignatureMethod Algorithm=\"";
  t += alg.Assinatura;
  t += "\" />";
  t += "<Reference URI=\"" + URI + "\">";
  t += "<Transforms>";
  t += "<Transform Algorithm=\"";
  t += UriEnveloped;
  t += "\" />";
  t += "<Transform Algorithm=\"";
  t += UriC14N;
  t += "\" />";
  t += "</Transforms>";
  t += "<DigestMethod Algorithm=\"";
  t += alg.Digest;
  t += "\" />";
  t += "<DigestValue>" + valores.DigestValue + "</DigestValue>";
  t += "</Reference>";
  t += "</SignedInfo>";
  t += "<SignatureValue>" + valores.SignatureValue + "</SignatureValue>";
  t += "<KeyInfo>";
  if (comX509)
    t += "<X509Data><X509Certificate>" + valores.X509Certificate + "</X509Certificate></X509Data>";
  t += "</KeyInfo>";
  t += "</Signature>";
  return t;
}

std::size_t TDFeSSLXmlSignLibXml2::QuantidadeDeAssinaturas(const std::string &ConteudoXML) {
  lx::TErroXml erro;
  lx::DocPtr doc = lx::LerDocumento(ConteudoXML, erro);
  std::size_t n = 0;
  if (doc)
    ParaCadaElemento(xmlDocGetRootElement(doc.get()), [&](xmlNode *e) {
      if (EhDSig(e, "Signature")) ++n;
    });
  return n;
}

std::string TDFeSSLXmlSignLibXml2::AjustarSelectionNamespaces(
    const std::string &SelectionNamespaces) {
  const std::string declaracao = "xmlns:ds=\"" + std::string(NsDSig) + "\"";
  if (SelectionNamespaces.empty()) return declaracao;
  if (SelectionNamespaces.compare(0, declaracao.size(), declaracao) == 0)
    return SelectionNamespaces;
  return declaracao + " " + SelectionNamespaces;
}

TDFeSSLXmlSignLibXml2::TChave TDFeSSLXmlSignLibXml2::ChaveParaAssinar() {
  FpDFeSSL.CarregarCertificadoSeNecessario();
  TDFeSSLCryptClass &crypt = FpDFeSSL.SSLCryptClass();
  TChave r{crypt.CertificadoX509(), crypt.ChavePrivada()};
  if (!r.Certificado) throw EFiscalDFeException("Certificado Digital não Carregado!");
  if (!r.Chave)
    throw EFiscalDFeException("Falha ao obter a Chave Privada do Certificado para Assinatura.");
  if (!EVP_PKEY_is_a(r.Chave, "RSA") && EVP_PKEY_get_base_id(r.Chave) != EVP_PKEY_RSA)
    throw EFiscalDFeException("A chave do certificado não é RSA: a assinatura exige RSA.");
  ssl::ConferirValidade(r.Certificado);
  return r;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(
    const std::string &ConteudoXML, const std::string &docElement, const std::string &infElement,
    const std::string &SignatureNode, const std::string &SelectionNamespaces,
    const std::string &IdSignature, const std::string &IdAttr) {
  (void)infElement;  // the reference names the signed element by its Id
  const TChave chaveECertificado = ChaveParaAssinar();
  x509_st *certificado = chaveECertificado.Certificado;
  evp_pkey_st *chave = chaveECertificado.Chave;

  const std::string sigNode =
      SignatureNode.empty() ? std::string(SignatureNodePadrao) : SignatureNode;
  const std::string namespaces = AjustarSelectionNamespaces(SelectionNamespaces);
  const std::string idAttr = IdAttr.empty() ? "Id" : IdAttr;
  const TAlgoritmos alg = AlgoritmosDe(FpDFeSSL.SSLDgst());

  // Line breaks go before signing: the text signed is the text returned.
  std::string xml = SemQuebrasDeLinha(ConteudoXML);

  const bool temAssinatura = sigNode == SignatureNodePadrao && ContemAssinatura(xml);
  std::size_t posTemplate = std::string::npos;
  std::size_t tamTemplate = 0;
  std::string uri;
  if (!temAssinatura) {
    std::size_t inicio = docElement.empty() ? 0 : xml.find("<" + docElement);
    if (inicio == std::string::npos) inicio = 0;
    // The Id attribute (a whole attribute name: "xId=" does not count).
    std::size_t p = inicio;
    const std::string chave = idAttr + "=";
    while ((p = xml.find(chave, p)) != std::string::npos) {
      const char antes = p > 0 ? xml[p - 1] : ' ';
      if (antes == ' ' || antes == '\t') break;
      p += chave.size();
    }
    if (p != std::string::npos) {
      const auto aberta = xml.find('"', p + chave.size());
      if (aberta == std::string::npos)
        throw EFiscalDFeException("Não encontrei inicio do URI: aspas inicial");
      const auto fechada = xml.find('"', aberta + 1);
      if (fechada == std::string::npos)
        throw EFiscalDFeException("Não encontrei inicio do URI: aspas final");
      uri = "#" + xml.substr(aberta + 1, fechada - aberta - 1);
    }
    const std::string fimElemento = "</" + docElement + ">";
    posTemplate = xml.rfind(fimElemento);
    if (posTemplate == std::string::npos)
      throw EFiscalDFeException("Não encontrei final do elemento: " + fimElemento);
    const std::string modelo = TemplateAssinatura(alg.Dgst, uri, IdSignature, false);
    tamTemplate = modelo.size();
    xml.insert(posTemplate, modelo);
  }

  lx::TErroXml erro;
  lx::DocPtr doc = lx::LerDocumento(xml, erro);
  if (!doc)
    throw EFiscalDFeException("Não foi possível carregar XML\r\n" + lx::DescreverErro(erro));
  lx::TSilencio silencio;
  const TIds ids = RegistrarIds(doc.get(), idAttr);

  // The template just inserted is the last child of its element; with the
  // default SignatureNode it is the one signed even when an older signature
  // (written with a prefix the text search does not see) comes first.
  xmlNode *dono =
      posTemplate != std::string::npos ? UltimoElemento(doc.get(), docElement) : nullptr;
  xmlNode *modelo = dono && EhDSig(dono->last, "Signature") ? dono->last : nullptr;
  xmlNode *assinatura = modelo && sigNode == SignatureNodePadrao
                            ? modelo
                            : LocalizarAssinatura(doc.get(), sigNode, namespaces);
  if (!assinatura) throw EFiscalDFeException("É preciso carregar o template antes de assinar.");
  xmlNode *signedInfo = FilhoDSig(assinatura, "SignedInfo");
  const auto referencias = FilhosDSig(signedInfo, "Reference");
  if (!signedInfo || referencias.empty())
    throw EFiscalDFeException("Assinatura sem SignedInfo/Reference: não há o que assinar.");
  xmlNs *ns = assinatura->ns;

  TValoresAssinatura valores;
  for (xmlNode *referencia : referencias) {
    const TReferencia r = CalcularReferencia(doc.get(), assinatura, referencia, ids, xml.size());
    xmlNode *digestValue = FilhoDSig(referencia, "DigestValue");
    if (!digestValue) digestValue = NovoFilho(referencia, ns, "DigestValue");
    valores.DigestValue = ssl::Base64Encode(r.Digest);
    DefinirTexto(digestValue, valores.DigestValue);
  }

  TSSLDgst dgstAssinatura;
  const std::string algAssinatura = Atributo(FilhoDSig(signedInfo, "SignatureMethod"), "Algorithm");
  if (!AssinaturaDaUri(algAssinatura, dgstAssinatura))
    throw EFiscalDFeException("Método de assinatura não suportado: " + algAssinatura);
  std::string signedInfoCanonico;
  if (assinatura != modelo || !SignedInfoCanonicoDoModelo(doc.get(), signedInfo, alg.Dgst, uri,
                                                          valores.DigestValue, signedInfoCanonico))
    signedInfoCanonico = CanonizarSignedInfo(doc.get(), signedInfo);
  valores.SignatureValue =
      ssl::Base64Encode(ssl::AssinarDigest(chave, dgstAssinatura, signedInfoCanonico));
  valores.X509Certificate = ssl::Base64Encode(ssl::CertificadoDER(certificado));

  // The usual case: the template just inserted, in a UTF-8 text.  Its values
  // go straight into the text, which stays byte for byte as it came.
  if (assinatura == modelo && EhUTF8(doc.get())) {
    xml.replace(posTemplate, tamTemplate,
                TemplateAssinatura(alg.Dgst, uri, IdSignature, true, valores));
    return xml;
  }

  // A signature signed again in place (or one the caller's XPath chose):
  // the tree is written back.
  xmlNode *signatureValue = FilhoDSig(assinatura, "SignatureValue");
  if (!signatureValue) {
    signatureValue = xmlNewDocNode(doc.get(), ns, X("SignatureValue"), nullptr);
    xmlAddNextSibling(signedInfo, signatureValue);
  }
  DefinirTexto(signatureValue, valores.SignatureValue);
  xmlNode *keyInfo = FilhoDSig(assinatura, "KeyInfo");
  if (!keyInfo) {
    keyInfo = xmlNewDocNode(doc.get(), ns, X("KeyInfo"), nullptr);
    xmlAddNextSibling(signatureValue, keyInfo);
  }
  // Exactly one certificate, the signer's.
  while (xmlNode *c = keyInfo->children) {
    xmlUnlinkNode(c);
    xmlFreeNode(c);
  }
  NovoFilho(NovoFilho(keyInfo, ns, "X509Data"), ns, "X509Certificate", valores.X509Certificate);
  return Serializar(doc.get());
}

std::string TDFeSSLXmlSignLibXml2::AssinarDocumento(const std::string &ConteudoXML,
                                                    const std::string &docElement,
                                                    const std::string &infElement, int &quantas) {
  quantas = 0;
  const TChave chave = ChaveParaAssinar();
  const TAlgoritmos alg = AlgoritmosDe(FpDFeSSL.SSLDgst());
  const std::string certificadoBase64 = ssl::Base64Encode(ssl::CertificadoDER(chave.Certificado));
  TCertificadosLidos lidos;
  const TCertificadoLido *certificado = LerCertificado(certificadoBase64, lidos);

  // Line breaks go before signing: the text signed is the text returned.
  const std::string xml = SemQuebrasDeLinha(ConteudoXML);
  lx::TErroXml erro;
  lx::DocPtr doc = lx::LerDocumento(xml, erro);
  if (!doc)
    throw EFiscalDFeException("Não foi possível carregar XML\r\n" + lx::DescreverErro(erro));
  lx::TSilencio silencio;
  const std::string idAttr = "Id";
  const TIds ids = RegistrarIds(doc.get(), idAttr);

  // The documents to sign, each in its place: its canonical form there takes
  // in what it inherits (the namespaces of a batch's root), as any verifier
  // will take it in.
  std::vector<xmlNode *> donos;
  ParaCadaElemento(xmlDocGetRootElement(doc.get()), [&](xmlNode *e) {
    if (TemNome(e, docElement) && (donos.empty() || !Contem(donos.back(), e))) donos.push_back(e);
  });
  for (xmlNode *dono : donos) {
    const auto infs = FilhosChamados(dono, infElement);
    if (infs.size() != 1)
      throw EFiscalDFeException("O " + std::to_string(quantas + 1) + "º elemento " + Marca(dono) +
                                " do arquivo tem " + std::to_string(infs.size()) + " <" +
                                infElement + ">; deve ter um só");
    const std::string id = Atributo(infs[0], idAttr.c_str());
    // As the component checks before signing: a company's document (a CNPJ)
    // with a certificate of the same company; a person's is not judged here.
    if (const TDocumentoAssinado *d = DocumentoAssinado(dono)) {
      const std::string emitente = DocumentoDoEmitente(infs[0], *d);
      if (const std::string e =
              emitente.size() == 14 ? ConferirEmitente(emitente, *certificado) : std::string();
          !e.empty())
        throw EFiscalDFeException(id + " não foi assinada. " + e + ": a SEFAZ rejeitaria a nota");
    }

    // An older signature is replaced.
    for (xmlNode *velha : FilhosDSig(dono, "Signature")) {
      xmlUnlinkNode(velha);
      xmlFreeNode(velha);
    }
    const std::string modelo =
        TemplateAssinatura(alg.Dgst, id.empty() ? std::string() : "#" + id, "", false);
    xmlNode *assinatura = nullptr;
    if (xmlParseInNodeContext(dono, modelo.data(), static_cast<int>(modelo.size()), 0,
                              &assinatura) != XML_ERR_OK ||
        !assinatura)
      throw EFiscalDFeException("Falha ao montar a assinatura de " + id);
    xmlAddChild(dono, assinatura);

    xmlNode *signedInfo = FilhoDSig(assinatura, "SignedInfo");
    xmlNode *referencia = FilhoDSig(signedInfo, "Reference");
    const TReferencia r = CalcularReferencia(doc.get(), assinatura, referencia, ids, xml.size());
    DefinirTexto(FilhoDSig(referencia, "DigestValue"), ssl::Base64Encode(r.Digest));
    DefinirTexto(FilhoDSig(assinatura, "SignatureValue"),
                 ssl::Base64Encode(ssl::AssinarDigest(chave.Chave, alg.Dgst,
                                                      CanonizarSignedInfo(doc.get(), signedInfo))));
    NovoFilho(NovoFilho(FilhoDSig(assinatura, "KeyInfo"), assinatura->ns, "X509Data"),
              assinatura->ns, "X509Certificate", certificadoBase64);
    ++quantas;
  }
  std::string assinado = std::string(DeclaracaoUTF8) + Serializar(doc.get());

  // Every signature of the text as written, checked as any verifier will
  // check it, before anyone is told it was signed.
  std::string erroDocumento;
  for (const TAssinaturaVerificada &v : VerificarDocumento(assinado, erroDocumento, false))
    if (!v.Valida())
      throw EFiscalDFeException("A assinatura de " +
                                (v.Id.empty() ? std::string("um elemento") : v.Id) +
                                " não confere depois de feita: " + v.Erro);
  if (quantas > 0 && !erroDocumento.empty()) throw EFiscalDFeException(erroDocumento);
  return assinado;
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string &ConteudoXML, const std::string &ArqSchema,
                                    std::string &MsgErro) {
  return ValidarXmlComSchema(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const std::string &ConteudoXML,
                                                std::string &MsgErro, const std::string &infElement,
                                                const std::string &SignatureNode,
                                                const std::string &SelectionNamespaces,
                                                const std::string &IdSignature,
                                                const std::string &IdAttr) {
  (void)IdSignature;
  MsgErro.clear();
  const std::string sigNode =
      SignatureNode.empty() ? std::string(SignatureNodePadrao) : SignatureNode;
  const std::string namespaces = AjustarSelectionNamespaces(SelectionNamespaces);
  const std::string idAttr = IdAttr.empty() ? "Id" : IdAttr;

  lx::TErroXml erro;
  lx::DocPtr doc = lx::LerDocumento(ConteudoXML, erro);
  if (!doc) {
    MsgErro = "Não foi possível carregar o arquivo.\r\n" + lx::DescreverErro(erro);
    return false;
  }
  lx::TSilencio silencio;
  const TIds ids = RegistrarIds(doc.get(), idAttr);
  xmlNode *assinatura = LocalizarAssinatura(doc.get(), sigNode, namespaces);
  if (!assinatura) {
    // A caller's own XPath is named; the usual case is a document never signed.
    MsgErro = SignatureNode.empty() ? std::string("O documento não tem assinatura digital")
                                    : "Não foi possível ler o nó de Assinatura (" + sigNode + ")";
    return false;
  }
  TCertificadosLidos lidos;
  MsgErro =
      VerificarUma(doc.get(), ids, assinatura, ConteudoXML.size(), infElement, idAttr, false, lidos)
          .Erro;
  return MsgErro.empty();
}

std::vector<TDFeSSLXmlSignLibXml2::TAssinaturaVerificada> TDFeSSLXmlSignLibXml2::VerificarDocumento(
    const std::string &ConteudoXML, std::string &erro, bool conferirEmitente) {
  erro.clear();
  std::vector<TAssinaturaVerificada> r;
  lx::TErroXml erroXml;
  lx::DocPtr doc = lx::LerDocumento(ConteudoXML, erroXml);
  if (!doc) {
    erro = "Não foi possível carregar o arquivo.\r\n" + lx::DescreverErro(erroXml);
    return r;
  }
  lx::TSilencio silencio;
  const std::string idAttr = "Id";
  const TIds ids = RegistrarIds(doc.get(), idAttr);
  TCertificadosLidos lidos;
  std::size_t assinaturas = 0;
  ParaCadaElemento(xmlDocGetRootElement(doc.get()), [&](xmlNode *e) {
    if (EhDSig(e, "Signature")) {
      ++assinaturas;
      r.push_back(
          VerificarUma(doc.get(), ids, e, ConteudoXML.size(), "", idAttr, conferirEmitente, lidos));
      return;
    }
    // A note, event or voiding without a signature is no signed document.
    const TDocumentoAssinado *d = DocumentoAssinado(e);
    if (!d || FilhoDSig(e, "Signature")) return;
    const auto infs = FilhosChamados(e, d->Inf);
    if (infs.empty()) return;
    TAssinaturaVerificada semAssinatura;
    semAssinatura.Elemento = d->Inf;
    semAssinatura.Id = Atributo(infs[0], idAttr.c_str());
    semAssinatura.Erro = "O elemento " + Marca(e) + " não tem assinatura digital";
    r.push_back(std::move(semAssinatura));
  });
  // A document never signed is told so once, not note by note.
  if (assinaturas == 0) {
    r.clear();
    erro = "O documento não tem assinatura digital";
  }
  return r;
}
