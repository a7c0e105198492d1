#include "nfe/security/Canonizacao.h"

#include <libxml/c14n.h>
#include <libxml/tree.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "nfe/model/FiscalException.h"
#include "nfe/security/LibXml2Util.h"

namespace c14n {

namespace {

std::string_view Sv(const xmlChar *s) {
  return s ? std::string_view(reinterpret_cast<const char *>(s)) : std::string_view();
}

// The canonical escapes: in text & < > and CR; in an attribute value
// & < " TAB LF and CR.
void Escapar(std::string &s, std::string_view t, bool atributo) {
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char *troca = nullptr;
    switch (t[i]) {
      case '&':
        troca = "&amp;";
        break;
      case '<':
        troca = "&lt;";
        break;
      case '>':
        if (!atributo) troca = "&gt;";
        break;
      case '"':
        if (atributo) troca = "&quot;";
        break;
      case '\t':
        if (atributo) troca = "&#x9;";
        break;
      case '\n':
        if (atributo) troca = "&#xA;";
        break;
      case '\r':
        troca = "&#xD;";
        break;
      default:
        break;
    }
    if (!troca) continue;
    s.append(t, inicio, i - inicio);
    s += troca;
    inicio = i + 1;
  }
  s.append(t, inicio, std::string_view::npos);
}

void EscreverTexto(std::string &s, std::string_view t) {
  Escapar(s, t, false);
}
void EscreverValor(std::string &s, std::string_view t) {
  Escapar(s, t, true);
}

struct TLigacao {
  std::string_view Prefixo;  // empty: the default namespace
  std::string_view Uri;      // empty: no namespace (xmlns="")
};

struct TAtributo {
  std::string_view Uri, Nome, Prefixo;
  xmlAttr *Atributo;
};

class TEscritor {
public:
  TEscritor(xmlNode *excluido, std::string &saida) : FExcluido(excluido), FSaida(saida) {}

  // In-scope namespaces of the apex: its own and its ancestors' nearest
  // declaration per prefix, all rendered on it.
  bool Apice(xmlNode *apice) {
    for (xmlNode *n = apice->parent; n && n->type == XML_ELEMENT_NODE; n = n->parent)
      for (xmlAttr *a = n->properties; a; a = a->next)
        if (a->ns && Sv(a->ns->prefix) == "xml") return false;  // inherited xml:* attributes
    std::vector<TLigacao> escopo;
    for (xmlNode *n = apice; n && n->type == XML_ELEMENT_NODE; n = n->parent)
      for (xmlNs *ns = n->nsDef; ns; ns = ns->next) {
        const std::string_view prefixo = Sv(ns->prefix);
        if (prefixo == "xml") continue;
        if (std::none_of(escopo.begin(), escopo.end(),
                         [&](const TLigacao &l) { return l.Prefixo == prefixo; }))
          escopo.push_back({prefixo, Sv(ns->href)});
      }
    std::vector<TLigacao> renderizar;
    for (const TLigacao &l : escopo)
      if (!(l.Prefixo.empty() && l.Uri.empty())) renderizar.push_back(l);
    FEscopo = escopo;
    return Elemento(apice, renderizar);
  }

private:
  std::string_view Ligado(std::string_view prefixo, bool &achou) const {
    for (auto it = FEscopo.rbegin(); it != FEscopo.rend(); ++it)
      if (it->Prefixo == prefixo) {
        achou = true;
        return it->Uri;
      }
    achou = false;
    return {};
  }

  bool Filhos(xmlNode *pai) {
    for (xmlNode *c = pai->children; c; c = c->next) {
      if (c == FExcluido) continue;
      switch (c->type) {
        case XML_ELEMENT_NODE: {
          // Declarations that change a binding of the parent's scope.
          std::vector<TLigacao> renderizar;
          const std::size_t tamanhoEscopo = FEscopo.size();
          for (xmlNs *ns = c->nsDef; ns; ns = ns->next) {
            const std::string_view prefixo = Sv(ns->prefix), uri = Sv(ns->href);
            if (prefixo == "xml") continue;
            bool achou;
            const std::string_view atual = Ligado(prefixo, achou);
            if (achou ? atual != uri : !(prefixo.empty() && uri.empty()))
              renderizar.push_back({prefixo, uri});
            FEscopo.push_back({prefixo, uri});
          }
          const bool ok = Elemento(c, renderizar);
          FEscopo.resize(tamanhoEscopo);
          if (!ok) return false;
          break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          EscreverTexto(FSaida, Sv(c->content));
          break;
        case XML_COMMENT_NODE:
          break;
        case XML_PI_NODE:
          FSaida += "<?";
          FSaida += Sv(c->name);
          if (c->content && *c->content) {
            FSaida += ' ';
            FSaida += Sv(c->content);
          }
          FSaida += "?>";
          break;
        default:  // entity references, XInclude markers ...
          return false;
      }
    }
    return true;
  }

  bool Elemento(xmlNode *e, std::vector<TLigacao> &ns) {
    FSaida += '<';
    const std::size_t inicioNome = FSaida.size();
    if (e->ns && e->ns->prefix) {
      FSaida += Sv(e->ns->prefix);
      FSaida += ':';
    }
    FSaida += Sv(e->name);
    const std::string nome = FSaida.substr(inicioNome);

    std::sort(ns.begin(), ns.end(),
              [](const TLigacao &a, const TLigacao &b) { return a.Prefixo < b.Prefixo; });
    for (const TLigacao &l : ns) {
      FSaida += l.Prefixo.empty() ? " xmlns" : " xmlns:";
      FSaida += l.Prefixo;
      FSaida += "=\"";
      EscreverValor(FSaida, l.Uri);
      FSaida += '"';
    }

    std::vector<TAtributo> atributos;  // most elements have none: no allocation
    for (xmlAttr *a = e->properties; a; a = a->next) {
      if (a->type != XML_ATTRIBUTE_NODE) return false;
      atributos.push_back({a->ns ? Sv(a->ns->href) : std::string_view(), Sv(a->name),
                           a->ns ? Sv(a->ns->prefix) : std::string_view(), a});
    }
    std::sort(atributos.begin(), atributos.end(), [](const TAtributo &a, const TAtributo &b) {
      return a.Uri != b.Uri ? a.Uri < b.Uri : a.Nome < b.Nome;
    });
    for (const TAtributo &a : atributos) {
      FSaida += ' ';
      if (!a.Prefixo.empty()) {
        FSaida += a.Prefixo;
        FSaida += ':';
      }
      FSaida += a.Nome;
      FSaida += "=\"";
      for (xmlNode *v = a.Atributo->children; v; v = v->next) {
        if (v->type != XML_TEXT_NODE) return false;
        EscreverValor(FSaida, Sv(v->content));
      }
      FSaida += '"';
    }
    FSaida += '>';
    if (!Filhos(e)) return false;
    FSaida += "</";
    FSaida += nome;
    FSaida += '>';
    return true;
  }

  xmlNode *FExcluido;
  std::string &FSaida;
  std::vector<TLigacao> FEscopo;
};

// --- libxml2 ---------------------------------------------------------------------------

struct TFiltro {
  xmlNode *Apice = nullptr;
  xmlNode *Excluido = nullptr;
};

int Visivel(void *ud, xmlNodePtr node, xmlNodePtr parent) {
  const auto *f = static_cast<const TFiltro *>(ud);
  // Namespace nodes are xmlNs records (no parent field): judge by their element.
  const xmlNode *n = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  for (; n; n = n->parent) {
    if (n == f->Excluido) return 0;
    if (n == f->Apice) return 1;
  }
  return f->Apice == nullptr ? 1 : 0;
}

int Acrescentar(void *ctx, const char *buffer, int len) {
  static_cast<std::string *>(ctx)->append(buffer, static_cast<std::size_t>(len));
  return len;
}

}  // namespace

bool Subarvore(_xmlNode *apice, _xmlNode *excluido, std::string &saida) {
  if (!apice || apice->type != XML_ELEMENT_NODE) return false;
  const std::size_t antes = saida.size();
  TEscritor escritor(excluido, saida);
  if (escritor.Apice(apice)) return true;
  saida.resize(antes);
  return false;
}

std::string SubarvoreLibXml2(_xmlDoc *doc, _xmlNode *apice, _xmlNode *excluido, const TModo &modo,
                             std::size_t tamanhoPrevisto) {
  std::string saida;
  saida.reserve(tamanhoPrevisto);
  xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(Acrescentar, nullptr, &saida, nullptr);
  if (!buf) throw EFiscalDFeException("Falha ao preparar a canonicalização do XML");
  std::vector<xmlChar *> prefixos;
  for (const auto &p : modo.Prefixos)
    prefixos.push_back(const_cast<xmlChar *>(reinterpret_cast<const xmlChar *>(p.c_str())));
  prefixos.push_back(nullptr);
  TFiltro filtro{apice, excluido};
  const int r = xmlC14NExecute(doc, Visivel, &filtro, modo.Modo,
                               modo.Modo == XML_C14N_EXCLUSIVE_1_0 ? prefixos.data() : nullptr,
                               modo.Comentarios ? 1 : 0, buf);
  xmlOutputBufferClose(buf);
  if (r < 0) {
    const std::string detalhe = lx::DrenarErros();
    throw EFiscalDFeException("Falha na canonicalização do XML" +
                              (detalhe.empty() ? std::string() : ": " + detalhe));
  }
  return saida;
}

}  // namespace c14n
