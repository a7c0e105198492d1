// Whatever bytes a field holds, the generator's output must parse as XML:
// control characters, invalid UTF-8 and markup characters included.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <memory>
#include <string>

#include "nfe/model/PonteiroC.h"
#include "nfe/xml/Gerador.h"

namespace {

// Parses without network or DTDs; empty text when well formed, else the
// parser's message.
std::string ErroDeAnalise(const std::string &xml) {
  TPonteiroC<xmlDoc, xmlFreeDoc> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "campo.xml", "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (doc) return {};
  const xmlError *e = xmlGetLastError();
  return e && e->message ? e->message : "erro";
}

std::string TodosOsBytes() {
  std::string s;
  for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
  s += "Ação € 漢字 \xF0\x9F\x98\x80 fim";
  return s;
}

}  // namespace

TEST(GeradorXmlBemFormado, QualquerTextoGeraXmlValido) {
  // The check itself refuses what a raw control character or byte would give.
  EXPECT_NE(ErroDeAnalise(std::string("<a>\x01</a>")), "");
  EXPECT_NE(ErroDeAnalise(std::string("<a>\xC3</a>")), "");
  EXPECT_NE(ErroDeAnalise(std::string("<a>&</a>")), "");
  for (bool retirarAcentos : {true, false}) {
    for (bool retirarEspacos : {true, false}) {
      TGerador g;
      g.Opcoes.RetirarAcentos = retirarAcentos;
      g.Opcoes.RetirarEspacos = retirarEspacos;
      g.Opcoes.QuebraLinha = ";";
      g.wGrupo("raiz");
      g.wCampo(tcStr, "A01", "texto", 0, 9999, 1, TodosOsBytes());
      g.wCampo(tcStrOrig, "A02", "original", 0, 9999, 1, TodosOsBytes());
      g.wCampo(tcStr, "A03", "backspace", 0, 99, 1, std::string("a\bb\x01\x1F"));
      g.wGrupo("/raiz");
      EXPECT_EQ(ErroDeAnalise(g.ArquivoFormatoXML), "")
          << "acentos " << retirarAcentos << " espacos " << retirarEspacos;
    }
  }
}

TEST(GeradorXmlBemFormado, ControlesViramEspaco) {
  TGeradorOpcoes opcoes;
  // The layout's XML cannot carry a backspace or other control characters;
  // they become blanks like any other unprintable character.
  EXPECT_EQ(FiltrarTextoXML(std::string("a\bb"), opcoes), "a b");
  opcoes.RetirarAcentos = false;
  EXPECT_EQ(FiltrarTextoXML(std::string("a\x01\x0B\x0C\x1F"
                                        "b"),
                            opcoes),
            "a b");
}
