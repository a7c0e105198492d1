#include "simulador/XmlSimples.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

#include "nfe/model/PonteiroC.h"

namespace sefazsim {

namespace {

void LiberarXml(xmlChar *p) {
  xmlFree(p);
}
using TextoXmlPtr = TPonteiroC<xmlChar, LiberarXml>;

}  // namespace

std::string_view NomeLocal(const xmlNode *n) {
  return n && n->name ? std::string_view(reinterpret_cast<const char *>(n->name))
                      : std::string_view();
}

std::string_view NamespaceDe(const xmlNode *n) {
  return n && n->ns && n->ns->href ? std::string_view(reinterpret_cast<const char *>(n->ns->href))
                                   : std::string_view();
}

xmlNode *PrimeiroFilho(const xmlNode *pai) {
  if (!pai) return nullptr;
  for (xmlNode *c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

xmlNode *ProximoIrmao(const xmlNode *n) {
  if (!n) return nullptr;
  for (xmlNode *c = n->next; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

xmlNode *Filho(const xmlNode *pai, std::string_view nome) {
  for (xmlNode *c = PrimeiroFilho(pai); c; c = ProximoIrmao(c))
    if (NomeLocal(c) == nome) return c;
  return nullptr;
}

std::vector<xmlNode *> Filhos(const xmlNode *pai, std::string_view nome) {
  std::vector<xmlNode *> r;
  for (xmlNode *c = PrimeiroFilho(pai); c; c = ProximoIrmao(c))
    if (NomeLocal(c) == nome) r.push_back(c);
  return r;
}

std::string Texto(const xmlNode *n) {
  if (!n) return {};
  TextoXmlPtr t(xmlNodeGetContent(n));
  return t ? std::string(reinterpret_cast<const char *>(t.get())) : std::string();
}

std::string TextoEm(const xmlNode *pai, std::initializer_list<std::string_view> caminho) {
  const xmlNode *n = pai;
  for (std::string_view nome : caminho) n = Filho(n, nome);
  return Texto(n);
}

std::string Escapar(std::string_view texto) {
  const std::string copia(texto);
  TextoXmlPtr t(xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar *>(copia.c_str())));
  return t ? std::string(reinterpret_cast<const char *>(t.get())) : std::string();
}

std::string Elemento(std::string_view nome, std::string_view valor) {
  std::string r;
  r.reserve(nome.size() * 2 + valor.size() + 5);
  r.append("<")
      .append(nome)
      .append(">")
      .append(Escapar(valor))
      .append("</")
      .append(nome)
      .append(">");
  return r;
}

}  // namespace sefazsim
