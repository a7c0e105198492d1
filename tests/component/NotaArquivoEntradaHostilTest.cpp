// Bad note files, through NotasFiscais.LoadFromFile and `nfe regerar`: an
// empty file, a file without NFe, cut files, other encodings, 50 MB files
// and entities declared to reach the file system or the network.  Each ends
// with the loaded notes or a clear message, never a crash, and no entity is
// ever resolved.
#include <gtest/gtest.h>
#include <unistd.h>

#include "NotaArquivoTestUtil.h"
#include "nfe/xml/NFeW.h"

using namespace notaarquivo;

namespace {

// Marks the note with notasteste::AssinaturaFicticia and then writes it with TNFeW, so the text
// carries a signature block without any certificate being used; the result is the writer's text,
// with no XML declaration added here.
std::string Xml(TNFe nota) {
  notasteste::AssinaturaFicticia(nota);
  TNFeW w(nota);
  w.GerarXml();
  return w.Gerador.ArquivoFormatoXML;
}

// The valid note is generated once, while a TRelogioFixo is alive, and the same text is reused by
// every case that builds or cuts a file from it.
const std::string &NotaValida() {
  static const std::string xml = [] {
    notasteste::TRelogioFixo relogio;
    return Xml(notasteste::NFCeRegimeNormal());
  }();
  return xml;
}

struct TResultadoCarga {
  bool carregou = false;
  int notas = 0;
  std::string erro;
};

class NotaArquivoEntradaHostil : public ::testing::Test {
protected:
  void SetUp() override { ConfigurarComponente(FNFe, FTmp.path()); }

  fs::path Gravar(const std::string &nome, const std::string &bytes) {
    return GravarEm(FTmp.path(), nome, bytes);
  }

  // Clears the list first, so the count describes this file alone; an exception becomes the
  // message in erro, and the count is still read afterwards, so notes added before a failure would
  // show up in it.
  TResultadoCarga Carregar(const fs::path &arquivo) {
    TResultadoCarga r;
    FNFe.NotasFiscais().Clear();
    try {
      r.carregou = FNFe.NotasFiscais().LoadFromFile(arquivo.string());
    } catch (const std::exception &e) {
      r.erro = e.what();
    }
    r.notas = FNFe.NotasFiscais().Count();
    return r;
  }

  TResultadoCli Regerar(const fs::path &arquivo) {
    // Runs the command line on the same file, with the path quoted and a fixed time zone, so its
    // exit code, stdout and stderr can be compared with the direct load.
    return RodarCli("regerar " + Aspas(arquivo.string()) + " --fuso -03:00");
  }

  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
};

// --- nothing to load -----------------------------------------------------------------

struct CasoSemNota {
  const char *nome;
  std::string bytes;
  std::string erro = {};  // "" when the text simply holds no note
};

class SemNota : public NotaArquivoEntradaHostil,
                public ::testing::WithParamInterface<CasoSemNota> {};

// Each case must load nothing, and `nfe regerar` must exit with 1, print nothing to stdout and
// write exactly one line to stderr.
TEST_P(SemNota, NadaCarregadoERegerarDizPorque) {
  const fs::path arquivo = Gravar("entrada.xml", GetParam().bytes);
  const TResultadoCarga r = Carregar(arquivo);
  EXPECT_FALSE(r.carregou);
  EXPECT_EQ(r.notas, 0);
  EXPECT_EQ(r.erro, GetParam().erro);
  const TResultadoCli cli = Regerar(arquivo);
  EXPECT_EQ(cli.Codigo, 1);
  EXPECT_EQ(cli.Saida, "");
  // With no error from the load, the command line gives its own message that names the file;
  // otherwise it repeats the load's error after its prefix.
  EXPECT_EQ(cli.Erro,
            "nfe regerar: " +
                (GetParam().erro.empty() ? "Nenhuma NF-e encontrada no arquivo " + arquivo.string()
                                         : GetParam().erro) +
                "\n");
}

// Each case is named after its nome field, so a failure report shows the kind of file and not an
// index.
INSTANTIATE_TEST_SUITE_P(
    Arquivos, SemNota,
    ::testing::Values(
        CasoSemNota{"Vazio", ""}, CasoSemNota{"SoBrancos", " \r\n\t\r\n"},
        CasoSemNota{"SoDeclaracao", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        CasoSemNota{"OutroDocumento",
                    "<retConsStatServ versao=\"4.00\"><cStat>107</cStat></retConsStatServ>"},
        // A byte 0 with text after it: an XML parser stops there.
        CasoSemNota{"Binario",
                    std::string("\x7F"
                                "ELF\x02\x01\x01\0\0\0\xFF\xFE<NFe",
                                16),
                    "XML mal formado (linha 1): byte nulo (0x00) na posição 7, seguido de mais "
                    "texto"},
        // Cut before the note closes.
        CasoSemNota{"CortadoNoMeio", NotaValida().substr(0, NotaValida().size() / 2)},
        CasoSemNota{"CortadoNoFechamento", NotaValida().substr(0, NotaValida().size() - 3)}),
    [](const auto &info) { return std::string(info.param.nome); });

// --- cut, but with whole notes --------------------------------------------------------

TEST_F(NotaArquivoEntradaHostil, SegundaNotaCortadaFicaDeForaPrimeiraCarrega) {
  // A whole note followed by the first 3000 characters of a second one: only the complete note may
  // load, and the cut tail must not make the whole file fail.
  const std::string xml = NotaValida() + NotaValida().substr(0, 3000);
  const fs::path arquivo = Gravar("cortado.xml", xml);
  const TResultadoCarga r = Carregar(arquivo);
  EXPECT_TRUE(r.carregou);
  EXPECT_EQ(r.notas, 1);
  const TResultadoCli cli = Regerar(arquivo);
  EXPECT_EQ(cli.Codigo, 0) << cli.Erro;
  // Each generated note ends with "</NFe>" and a line break in the command's output, so this count
  // is the number of notes written.
  EXPECT_EQ(Contar(cli.Saida, "</NFe>\n"), 1);
}

TEST_F(NotaArquivoEntradaHostil, NfeProcCortadoNoProtocoloEhXmlIncompleto) {
  // The protocol element is opened but neither it nor nfeProc is closed, so the whole wrapper is
  // incomplete even though the NFe inside it is whole; no note may be taken from it.
  const std::string proc =
      "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + NotaValida() +
      "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb>";
  const fs::path arquivo = Gravar("proc.xml", proc);
  const TResultadoCarga r = Carregar(arquivo);
  EXPECT_EQ(r.notas, 0);
  EXPECT_TRUE(r.erro.starts_with("XML incompleto: o elemento <nfeProc> não foi fechado")) << r.erro;
  const TResultadoCli cli = Regerar(arquivo);
  EXPECT_EQ(cli.Codigo, 1);
  EXPECT_EQ(cli.Erro, "nfe regerar: " + r.erro + "\n");
}

// --- other encodings --------------------------------------------------------------------

std::string ComNomeDoProduto(const std::string &nome) {
  std::string xml = NotaValida();
  const auto a = xml.find("<xProd>LEITE UHT INTEGRAL 1L</xProd>");
  xml.replace(a, 36, "<xProd>" + nome + "</xProd>");
  return xml;
}

TEST_F(NotaArquivoEntradaHostil, OutrasCodificacoes) {
  struct Caso {
    const char *nome;
    std::string bytes;
    std::string xProd;  // expected; empty: a message is expected instead
    const char *mensagem;
  };
  const std::string declIso = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const Caso casos[] = {
      {"Latin1Declarado", declIso + Latin1(ComNomeDoProduto("PÃO DE AÇÚCAR")), "PÃO DE AÇÚCAR", ""},
      {"Windows1252SemDeclaracao", Latin1(ComNomeDoProduto("CAFÉ")), "CAFÉ", ""},
      {"Windows1252DeclaradoUTF8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Latin1(ComNomeDoProduto("MAÇÃ")), "MAÇÃ", ""},
      {"UTF16ComMarca",
       Utf16LE("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + ComNomeDoProduto("AGUA")), "AGUA",
       ""},
      {"CodificacaoDesconhecida", "<?xml version=\"1.0\" encoding=\"X-KLINGON-7\"?>" + NotaValida(),
       "", "X-KLINGON-7"},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path arquivo = Gravar(std::string(c.nome) + ".xml", c.bytes);
    const TResultadoCarga r = Carregar(arquivo);
    const TResultadoCli cli = Regerar(arquivo);
    // An empty expected xProd selects the error path: no note, a message naming the problem, and
    // the same message from the command line.
    if (c.xProd.empty()) {
      EXPECT_EQ(r.notas, 0);
      EXPECT_NE(r.erro.find(c.mensagem), std::string::npos) << r.erro;
      EXPECT_EQ(cli.Codigo, 1);
      EXPECT_EQ(cli.Erro, "nfe regerar: " + r.erro + "\n");
      continue;
    }
    ASSERT_EQ(r.notas, 1) << r.erro;
    const NotaFiscal &nota = FNFe.NotasFiscais().Items(0);
    EXPECT_EQ(nota.NFe().Det[1].Prod.xProd, c.xProd);
    // Kept as UTF-8 under the one UTF-8 declaration.
    EXPECT_TRUE(nota.XMLOriginal().starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe"));
    // Exactly one declaration in the stored text, so a declaration from the input is replaced by
    // the UTF-8 one rather than kept beside it.
    EXPECT_EQ(Contar(nota.XMLOriginal(), "<?xml"), 1);
    EXPECT_NE(nota.XMLOriginal().find(c.xProd), std::string::npos);
    EXPECT_EQ(cli.Codigo, 0) << cli.Erro;
    EXPECT_EQ(Contar(cli.Saida, "</NFe>\n"), 1);
  }
}

// --- 50 MB ---------------------------------------------------------------------------------

TEST_F(NotaArquivoEntradaHostil, CinquentaMegabytesDeNotas) {
  std::string xml;
  // The target is 50 << 20 = 52,428,800 bytes; whole notes, each followed by CRLF, are appended
  // until the size reaches it, so quantas is the exact number of notes in the file.
  const std::size_t alvo = std::size_t{50} << 20;
  // One extra note's size is reserved because the last append can go past the target by up to one
  // note plus the line break.
  xml.reserve(alvo + NotaValida().size());
  int quantas = 0;
  while (xml.size() < alvo) {
    xml += NotaValida();
    xml += "\r\n";
    ++quantas;
  }
  const fs::path arquivo = Gravar("muitas.xml", xml);
  // How fast is bench_notefiles' BM_CarregarCinquentaMegabytes.
  const TResultadoCarga r = Carregar(arquivo);
  EXPECT_TRUE(r.carregou) << r.erro;
  EXPECT_EQ(r.notas, quantas);
  // The loaded notes are released before the command line runs and loads the same 50 MB again.
  FNFe.NotasFiscais().Clear();

  const TResultadoCli cli = RodarCli("regerar " + Aspas(arquivo.string()) + " --fuso -03:00");
  // Only the first 500 characters of stderr are shown on failure, because an error repeated for
  // every note could be very long.
  EXPECT_EQ(cli.Codigo, 0) << cli.Erro.substr(0, 500);
  EXPECT_EQ(Contar(cli.Saida, "</NFe>\n"), quantas);
}

TEST_F(NotaArquivoEntradaHostil, UmaNotaDeCinquentaMegabytes) {
  std::string xml = NotaValida();
  // One infCpl field of 52,428,800 'A' characters, wrapped in its tags.
  const std::string enorme = "<infCpl>" + std::string(std::size_t{50} << 20, 'A') + "</infCpl>";
  // The length to replace runs from the start of "<infCpl>" to the end of "</infCpl>", the 9 being
  // the closing tag's length, so the old field is swapped whole for the huge one.
  xml.replace(xml.find("<infCpl>"), xml.find("</infCpl>") + 9 - xml.find("<infCpl>"), enorme);
  const fs::path arquivo = Gravar("enorme.xml", xml);
  const TResultadoCarga r = Carregar(arquivo);
  ASSERT_EQ(r.notas, 1) << r.erro;
  const NotaFiscal &nota = FNFe.NotasFiscais().Items(0);
  // The model keeps the full field, with no cut at load time.
  EXPECT_EQ(nota.NFe().InfAdic.infCpl.size(), std::size_t{50} << 20);
  FNFe.NotasFiscais().Clear();
  // Generated again as the model holds it, with the writer's alert about
  // the layout's maximum.
  const TResultadoCli cli = Regerar(arquivo);
  EXPECT_EQ(cli.Codigo, 0) << cli.Erro.substr(0, 500);
  EXPECT_EQ(Contar(cli.Saida, "</NFe>\n"), 1);
  // The exit code is still 0, and the alert about the field goes to stderr.
  EXPECT_NE(cli.Erro.find("infCpl"), std::string::npos) << cli.Erro.substr(0, 500);
}

// --- entities ---------------------------------------------------------------------------

// A DTD can change what a parser reads (entities, default attributes): a file
// that declares one is refused, and nothing it names is read or fetched.
TEST_F(NotaArquivoEntradaHostil, DoctypeRecusadoSemLerNadaDoQueEleAponta) {
  // The marker includes the process id, so if it shows up in any output it can only have come from
  // reading the file.
  const std::string segredo = "CONTEUDO-SECRETO-" + std::to_string(getpid());
  const fs::path arquivoSecreto = Gravar("segredo.txt", segredo);
  // A listener on the loopback interface records whether any connection arrives; the assertions
  // before the load show it is open and has not been contacted yet.
  testsupport::TEscutaLoopback ouvinte;
  ASSERT_GT(ouvinte.Porta(), 0);
  ASSERT_FALSE(ouvinte.AlguemConectou());

  // The product name refers to the file entity, the network entity and the nested expansion, and
  // infCpl also starts with the file entity, so a parser that resolved any of them would change
  // fields that the note keeps.
  std::string nota = ComNomeDoProduto("&arquivo;&rede;&lol9;");
  nota.replace(nota.find("<infCpl>"), 8, "<infCpl>&arquivo;");
  // The nested entities grow tenfold at each level: lol2 is 10 "lol" and lol9 is 10 lol2, that is
  // 100 "lol" or 300 characters; the parameter entity %param; would be fetched while the DTD is
  // being read.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE NFe [\n"
      "  <!ENTITY arquivo SYSTEM \"file://" +
      arquivoSecreto.string() +
      "\">\n"
      "  <!ENTITY rede SYSTEM \"http://127.0.0.1:" +
      std::to_string(ouvinte.Porta()) +
      "/x\">\n"
      "  <!ENTITY % param SYSTEM \"http://127.0.0.1:" +
      std::to_string(ouvinte.Porta()) +
      "/p\">\n"
      "  %param;\n"
      "  <!ENTITY lol \"lol\">\n"
      "  <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
      "  <!ENTITY lol9 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
      "]>\n" +
      nota;
  const fs::path arquivo = Gravar("entidades.xml", xml);

  const TResultadoCarga r = Carregar(arquivo);
  EXPECT_EQ(r.notas, 0);
  // The load is refused because of the DOCTYPE itself, before any entity is looked at, so one
  // message covers every declaration in it.
  EXPECT_EQ(r.erro, "Documento com DOCTYPE (DTD) não é aceito");

  const TResultadoCli cli = Regerar(arquivo);
  EXPECT_EQ(cli.Codigo, 1);
  EXPECT_EQ(cli.Saida, "");
  EXPECT_EQ(cli.Erro, "nfe regerar: Documento com DOCTYPE (DTD) não é aceito\n");
  // The secret file's text does not reach the error output.
  EXPECT_EQ(cli.Erro.find(segredo), std::string::npos);

  // Checked after both the load and the command line, so neither one contacted the listener.
  EXPECT_FALSE(ouvinte.AlguemConectou());
}

}  // namespace
