// The text reader against a conforming XML parser (libxml2): on the shared
// sample documents and on copies of them rewritten with comments, processing
// instructions, CDATA sections, character references, blanks inside tags and
// single quotes, every field and attribute the reader takes equals what
// libxml2's tree holds at the same place, and the NF-e reader fills the same
// model from every copy.  The copies keep the tree of the original (each is
// written from it), and all but the processing instructions keep what a
// signature covers, which is why they matter.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <map>
#include <memory>

#include "TestSupport.h"
#include "nfe/xml/Leitor.h"
#include "nfe/xml/NFeR.h"
#include "nfe/xml/NFeW.h"

namespace {

namespace fs = std::filesystem;

struct TLiberarDoc {
  void operator()(xmlDoc *d) const noexcept { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, TLiberarDoc>;

DocPtr LerComLibXml2(const std::string &xml) {
  return DocPtr(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

std::string Sv(const xmlChar *s) {
  return s ? std::string(reinterpret_cast<const char *>(s)) : std::string();
}

std::string NomeQualificado(const xmlNode *n) {
  std::string r = n->ns && n->ns->prefix ? Sv(n->ns->prefix) + ":" : std::string();
  return r + Sv(n->name);
}

std::string Conteudo(const xmlNode *n) {
  xmlChar *c = xmlNodeGetContent(n);
  std::string r = Sv(c);
  xmlFree(c);
  return r;
}

std::string Aparado(const std::string &s) {
  return std::string(leitor::TrimControle(s));
}

bool TemFilhoElemento(const xmlNode *n) {
  for (const xmlNode *c = n->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return true;
  return false;
}

// --- copies written from the tree -----------------------------------------------------

struct TMutacao {
  const char *nome;
  bool comentarios = false, instrucoes = false, cdata = false, referencias = false, brancos = false,
       aspasSimples = false;
};

const TMutacao kMutacoes[] = {
    {"original"},
    {"comentarios", true},
    {"instrucoes", false, true},
    {"cdata", false, false, true},
    {"referencias", false, false, false, true},
    {"brancos", false, false, false, false, true},
    {"aspas_simples", false, false, false, false, false, true},
    {"todas", true, true, true, true, true, true},
};

// "&#NNN;" for the first character of a UTF-8 text, and the length it had.
std::pair<std::string, std::size_t> PrimeiroComoReferencia(const std::string &s) {
  const auto c = static_cast<unsigned char>(s[0]);
  const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  char32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n && k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return {"&#" + std::to_string(static_cast<unsigned>(cp)) + ";", n};
}

class TEscritor {
public:
  explicit TEscritor(const TMutacao &m) : M(m) {}

  std::string Documento(xmlDoc *doc) {
    FSaida = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (xmlNode *n = doc->children; n; n = n->next) No(n);
    return FSaida;
  }

private:
  void Escapado(const std::string &s, char aspas) {
    for (char c : s) {
      switch (c) {
        case '&':
          FSaida += "&amp;";
          break;
        case '<':
          FSaida += "&lt;";
          break;
        case '>':
          FSaida += "&gt;";
          break;
        case '\r':
          FSaida += "&#13;";
          break;
        case '\t':
        case '\n':
          if (aspas) {
            FSaida += c == '\t' ? "&#9;" : "&#10;";
            break;
          }
          FSaida += c;
          break;
        default:
          if (c == aspas)
            FSaida += aspas == '"' ? "&quot;" : "&apos;";
          else
            FSaida += c;
      }
    }
  }

  void Texto(const std::string &s, char aspas) {
    if (M.referencias && !s.empty() && !std::isspace(static_cast<unsigned char>(s[0]))) {
      const auto [ref, n] = PrimeiroComoReferencia(s);
      FSaida += ref;
      Escapado(s.substr(n), aspas);
      return;
    }
    Escapado(s, aspas);
  }

  void Atributo(const std::string &nome, const std::string &valor) {
    const char aspas = M.aspasSimples ? '\'' : '"';
    FSaida += M.brancos ? "\n\t  " : " ";
    FSaida += nome;
    FSaida += M.brancos ? " = " : "=";
    FSaida += aspas;
    Texto(valor, aspas);
    FSaida += aspas;
  }

  void Elemento(xmlNode *e) {
    const std::string nome = NomeQualificado(e);
    FSaida += "<" + nome;
    for (xmlNs *ns = e->nsDef; ns; ns = ns->next)
      Atributo(ns->prefix ? "xmlns:" + Sv(ns->prefix) : "xmlns", Sv(ns->href));
    for (xmlAttr *a = e->properties; a; a = a->next) {
      xmlChar *v = xmlNodeListGetString(e->doc, a->children, 1);
      const std::string prefixo = a->ns && a->ns->prefix ? Sv(a->ns->prefix) + ":" : "";
      Atributo(prefixo + Sv(a->name), Sv(v));
      xmlFree(v);
    }
    if (!e->children) {
      FSaida += M.brancos ? "\n/>" : "/>";
      return;
    }
    FSaida += ">";
    for (xmlNode *c = e->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE) {
        // Decoys: the same element, with another value, where a parser sees
        // nothing.
        const std::string filho = NomeQualificado(c);
        if (M.comentarios) FSaida += "<!--<" + filho + ">0.01</" + filho + ">-->";
        if (M.instrucoes) FSaida += "<?pi <" + filho + ">0.01</" + filho + ">?>";
      }
      No(c);
    }
    FSaida += "</" + nome + (M.brancos ? " \n>" : ">");
  }

  void No(xmlNode *n) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        Elemento(n);
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE: {
        const std::string t = Sv(n->content);
        const bool branco = t.find_first_not_of(" \t\r\n") == std::string::npos;  // indentation
        if (!branco && M.cdata && t.find("]]>") == std::string::npos &&
            t.find('\r') == std::string::npos) {
          FSaida += "<![CDATA[" + t + "]]>";
        } else if (!branco && M.comentarios && t.size() > 1) {
          Texto(t.substr(0, 1), 0);
          FSaida += "<!-- -->";
          Escapado(t.substr(1), 0);
        } else {
          Texto(t, 0);
        }
        break;
      }
      case XML_COMMENT_NODE:
        FSaida += "<!--" + Sv(n->content) + "-->";
        break;
      case XML_PI_NODE:
        FSaida += "<?" + Sv(n->name) + " " + Sv(n->content) + "?>";
        break;
      default:
        break;
    }
  }

  const TMutacao &M;
  std::string FSaida;
};

// --- what the reader takes where libxml2 holds a value ------------------------------

// The reader reaches an element by extracting its ancestors level by level,
// each the k-th of its name inside the one above, and reads a field as the
// first of its name in its group.  Elements that first-occurrence reading
// does not reach (a name repeated before them inside the group, a name
// nested in itself on the way) are left out; so is what lies deeper than the
// reader's ten levels.
class TComparacao {
public:
  TComparacao(xmlDoc *doc, const std::string &texto) : FTexto(texto) {
    Percorrer(xmlDocGetRootElement(doc), {});
  }
  int Comparados = 0;

private:
  struct TPasso {
    std::string Nome;
    int Item;
  };

  // Rank (1-based) of `e` among the elements named like it in the subtree of
  // `acima` (the whole document when null), and whether one of them holds
  // another of the same name (rExtrai's skipping then counts differently).
  static bool Posicao(xmlNode *acima, xmlNode *e, int &rank) {
    const std::string nome = NomeQualificado(e);
    rank = 0;
    bool achou = false, aninhado = false;
    std::vector<xmlNode *> pilha;
    for (xmlNode *c = acima ? acima->children : e->doc->children; c; c = c->next)
      pilha.push_back(c);
    std::reverse(pilha.begin(), pilha.end());
    while (!pilha.empty()) {
      xmlNode *n = pilha.back();
      pilha.pop_back();
      if (n->type != XML_ELEMENT_NODE) continue;
      if (NomeQualificado(n) == nome) {
        if (!achou) ++rank;
        if (n == e) achou = true;
        for (xmlNode *p = n->parent; p && p != acima; p = p->parent)
          if (p->type == XML_ELEMENT_NODE && NomeQualificado(p) == nome) aninhado = true;
      }
      std::vector<xmlNode *> filhos;
      for (xmlNode *c = n->children; c; c = c->next) filhos.push_back(c);
      pilha.insert(pilha.end(), filhos.rbegin(), filhos.rend());
    }
    return achou && !aninhado;
  }

  void Percorrer(xmlNode *e, std::vector<TPasso> caminho) {
    if (!e || caminho.size() >= TLeitor::NiveisMaximos) return;
    int rank = 0;
    if (!Posicao(caminho.empty() ? nullptr : e->parent, e, rank)) return;
    caminho.push_back({NomeQualificado(e), rank});

    TLeitor l;
    l.SetArquivo(FTexto);
    for (std::size_t i = 0; i < caminho.size(); ++i)
      ASSERT_TRUE(l.Extrair(static_cast<int>(i + 1), caminho[i].Nome, "", caminho[i].Item))
          << Onde(caminho);
    for (xmlAttr *a = e->properties; a; a = a->next) {
      if (a->ns) continue;
      xmlChar *v = xmlNodeListGetString(e->doc, a->children, 1);
      EXPECT_EQ(l.rAtributo(Sv(a->name) + "=", caminho.back().Nome), Aparado(Sv(v)))
          << Onde(caminho) << " @" << Sv(a->name);
      xmlFree(v);
      ++Comparados;
    }
    for (xmlNode *c = e->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (TemFilhoElemento(c)) {
        Percorrer(c, caminho);
        continue;
      }
      int primeiro = 0;
      // A field is the first of its name in the group, and opens without
      // attributes, or the last '>' before its end tag starts it.
      if (!Posicao(e, c, primeiro) || primeiro != 1) continue;
      l.SetGrupo(l.NivelTexto(static_cast<int>(caminho.size())));
      EXPECT_EQ(l.rCampo(tcStr, NomeQualificado(c)).Texto(), Aparado(Conteudo(c)))
          << Onde(caminho) << "/" << NomeQualificado(c);
      ++Comparados;
      if (c->properties) Percorrer(c, caminho);
    }
  }

  static std::string Onde(const std::vector<TPasso> &caminho) {
    std::string r;
    for (const auto &p : caminho) r += "/" + p.Nome + "[" + std::to_string(p.Item) + "]";
    return r;
  }

  const std::string &FTexto;
};

std::vector<fs::path> Amostras() {
  std::vector<fs::path> r;
  for (const char *pasta : {"signed", "reforma_tributaria", "sefaz_responses", "soap_requests"})
    for (const auto &e : fs::directory_iterator(testsupport::SharedDir() / "samples" / pasta))
      if (e.path().extension() == ".xml") r.push_back(e.path());
  std::sort(r.begin(), r.end());
  return r;
}

// The model a note's text gives, written out again (one text holds it all).
std::string ModeloLido(const std::string &xml) {
  TNFe nota;
  TNFeR r(nota);
  r.Leitor().SetArquivo(xml);
  r.LerXml();
  TNFeW w(nota);
  w.GerarXml();
  return w.Gerador.ArquivoFormatoXML;
}

TEST(LeitorDiferencial, CadaCampoIgualAoDaArvoreDoLibXml2) {
  int documentos = 0, campos = 0;
  for (const fs::path &arquivo : Amostras()) {
    const std::string original = testsupport::ReadFile(arquivo);
    DocPtr doc = LerComLibXml2(original);
    if (!doc) continue;  // not XML (a sample holds HTTP headers)
    ++documentos;
    for (const TMutacao &m : kMutacoes) {
      SCOPED_TRACE(arquivo.filename().string() + " " + m.nome);
      const std::string copia = TEscritor(m).Documento(doc.get());
      // The copy is the same tree for a parser.
      DocPtr relido = LerComLibXml2(copia);
      ASSERT_TRUE(relido);
      TLeitor l;
      l.SetArquivo(copia);
      EXPECT_EQ(l.ErroDeForma(), "");
      const TComparacao c(relido.get(), copia);
      EXPECT_GT(c.Comparados, 0);
      campos += c.Comparados;
    }
  }
  EXPECT_GE(documentos, 35);
  EXPECT_GT(campos, 20000);
}

TEST(LeitorDiferencial, NotaLidaIgualEmCadaCopia) {
  int notas = 0;
  for (const fs::path &arquivo : Amostras()) {
    const std::string original = testsupport::ReadFile(arquivo);
    DocPtr doc = LerComLibXml2(original);
    if (!doc) continue;
    std::string esperado;
    try {
      esperado = ModeloLido(original);
    } catch (const EFiscalDFeException &) {
      continue;  // not a note
    }
    ++notas;
    for (const TMutacao &m : kMutacoes) {
      SCOPED_TRACE(arquivo.filename().string() + " " + m.nome);
      EXPECT_EQ(ModeloLido(TEscritor(m).Documento(doc.get())), esperado);
    }
  }
  EXPECT_GE(notas, 7);
}

// The cases of an attack on a signed note: text a signature does not cover
// (comments, the form of tags and references) must not change what is read.
TEST(LeitorDiferencial, ValorQueOParserNaoVeNuncaELido) {
  const std::string nota =
      "<NFe><infNFe versao=\"4.00\" Id=\"NFe35240112345678000195650010000000011000000010\">"
      "<emit><CNPJ>12345678000195</CNPJ><xNome>EMPRESA</xNome></emit>"
      "<total><ICMSTot><vNF>150.00</vNF></ICMSTot></total></infNFe></NFe>";
  struct Caso {
    std::string de, para;
  };
  const Caso casos[] = {
      {"<vNF>150.00</vNF>", "<!--<vNF>0.01</vNF>--><vNF>150.00</vNF>"},
      {"<vNF>150.00</vNF>", "<vNF>1<!-- -->50.00</vNF>"},
      {"<vNF>150.00</vNF>", "<vNF>&#49;50.00</vNF>"},
      {"<vNF>150.00</vNF>", "<vNF><![CDATA[150.00]]></vNF>"},
      {"<vNF>150.00</vNF>", "<vNF\n>150.00</vNF   >"},
      {"<vNF>150.00</vNF>", "<?x <vNF>0.01</vNF>?><vNF>150.00</vNF>"},
      {"<CNPJ>12345678000195</CNPJ>",
       "<!--<CNPJ>99999999000191</CNPJ>--><CNPJ>12345678000195</CNPJ>"},
      {"versao=\"4.00\" Id=\"NFe35240112345678000195650010000000011000000010\"",
       "versao='4.00'\n Id = 'NFe35240112345678000195650010000000011000000010'"},
      {"<xNome>EMPRESA</xNome>", "<xNome>EMPRESA</xNome><!-- <vNF>0.01</vNF> -->"},
  };
  for (const Caso &c : casos) {
    std::string xml = nota;
    xml.replace(xml.find(c.de), c.de.size(), c.para);
    TNFe n;
    TNFeR r(n);
    r.Leitor().SetArquivo(xml);
    ASSERT_TRUE(r.LerXml()) << xml;
    EXPECT_EQ(n.Total.ICMSTot.vNF, Currency::Parse("150.00").value()) << xml;
    EXPECT_EQ(n.Emit.CNPJCPF, "12345678000195") << xml;
    EXPECT_EQ(n.infNFe.ID, "NFe35240112345678000195650010000000011000000010") << xml;
  }
  // A reference in a text comes out as its character.
  std::string xml = nota;
  xml.replace(xml.find("EMPRESA"), 7, "COM&#201;RCIO &#231; &amp; CIA");
  TNFe n;
  SetXMLString(n, xml);
  EXPECT_EQ(n.Emit.xNome, "COM\xC3\x89RCIO \xC3\xA7 & CIA");
}

}  // namespace
