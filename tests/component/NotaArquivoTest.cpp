// Note files: the UTF-8 form, loading several notes from one text, naming
// and the default folders, whole-or-nothing saving (also when the disk
// fills up), signing in place, schema and signature checks.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "NotaArquivoTestUtil.h"
#include "nfe/component/XmlUTF8.h"
#include "nfe/model/FiscalException.h"
#include "nfe/xml/FusoHorario.h"
#include "nfe/xml/NFeW.h"

using namespace notaarquivo;

namespace {

const std::string Declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The note as the writer gives it (no declaration), unsigned.
std::string Xml(TNFe nota) {
  // The writer's text for the note as it is, with no signature and no declaration; tests that
  // expect a stored text add Declaracao in front of it themselves.
  TNFeW w(nota);
  w.GerarXml();
  return w.Gerador.ArquivoFormatoXML;
}

std::string XmlAssinadoFicticio(TNFe nota) {
  notasteste::AssinaturaFicticia(nota);
  return Xml(std::move(nota));
}

// Takes the 44 characters that follow `Id="NFe` (7 characters) as the key, or "" when the text has
// no such attribute.
std::string Chave(const std::string &xml) {
  const auto a = xml.find("Id=\"NFe");
  return a == std::string::npos ? "" : xml.substr(a + 7, 44);
}

// Paths relative to the folder, sorted, for regular files only; comparing the whole list catches
// any extra file, such as a leftover temporary or a second copy.
std::vector<std::string> ArquivosEm(const fs::path &pasta) {
  std::vector<std::string> r;
  for (const auto &e : fs::recursive_directory_iterator(pasta))
    if (e.is_regular_file()) r.push_back(fs::relative(e.path(), pasta).string());
  std::sort(r.begin(), r.end());
  return r;
}

// --- the UTF-8 form -------------------------------------------------------------------

struct CasoUTF8 {
  const char *nome;
  std::string entrada;
  std::string forma;
};

class FormaUTF8 : public ::testing::TestWithParam<CasoUTF8> {};

// Besides the exact text, the converted form must itself be seen as declaring UTF-8, including the
// empty input, which becomes the declaration alone.
TEST_P(FormaUTF8, Converte) {
  EXPECT_EQ(ConverterParaUTF8(GetParam().entrada), GetParam().forma);
  EXPECT_TRUE(XmlDeclaraUTF8(ConverterParaUTF8(GetParam().entrada)));
}

// Cases cover a declaration that is already UTF-8 (kept as it is, even in lower case with single
// quotes), a missing one, another encoding, Windows-1252 bytes, a byte-order mark, and a
// declaration whose encoding lies past the first 50 characters and is therefore replaced.
INSTANTIATE_TEST_SUITE_P(
    Textos, FormaUTF8,
    ::testing::Values(
        CasoUTF8{"JaDeclarada", Declaracao + "<a>ç</a>", Declaracao + "<a>ç</a>"},
        CasoUTF8{"DeclaradaMinusculasAspasSimples", "<?xml version='1.0' encoding='utf-8'?><a/>",
                 "<?xml version='1.0' encoding='utf-8'?><a/>"},
        CasoUTF8{"SemDeclaracao", "<NFe>ç</NFe>", Declaracao + "<NFe>ç</NFe>"},
        // The declaration of another encoding would be false (and doubled)
        // once the text is UTF-8: it gives way to the UTF-8 one.
        CasoUTF8{"OutraCodificacao", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ç</a>",
                 Declaracao + "<a>ç</a>"},
        CasoUTF8{"BytesWindows1252", "<a>a\xE7\xE3o \x80</a>", Declaracao + "<a>ação €</a>"},
        CasoUTF8{"MarcaDeOrdemDeBytes", "\xEF\xBB\xBF" + Declaracao + "<a/>", Declaracao + "<a/>"},
        CasoUTF8{"DeclaracaoLongaDemais",
                 "<?xml version=\"1.0\"                     encoding=\"UTF-8\"?><a/>",
                 Declaracao + "<a/>"},
        CasoUTF8{"Vazio", "", Declaracao}),
    [](const auto &info) { return std::string(info.param.nome); });

TEST(FormaUTF8, DeclaracaoEAssinatura) {
  EXPECT_TRUE(XmlDeclaraUTF8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_FALSE(XmlDeclaraUTF8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
  // Only the first 50 characters are looked at.
  EXPECT_FALSE(XmlDeclaraUTF8("<?xml version=\"1.0\"                     encoding=\"UTF-8\"?>"));
  // "utf-8" only counts inside a declaration, not in ordinary text.
  EXPECT_FALSE(XmlDeclaraUTF8("<a>utf-8 encoding</a>"));
  EXPECT_TRUE(XmlAssinado("<NFe><signature/></NFe>"));
  EXPECT_TRUE(XmlAssinado("<NFe><Signature xmlns=\"x\"/></NFe>"));
  // XmlAssinado looks for a signature element, in either case of its first letter and with or
  // without attributes; the word "signature" as text does not count.
  EXPECT_FALSE(XmlAssinado("<NFe><infNFe>signature</infNFe></NFe>"));
  std::string t = "a<?xml version=\"1.0\"?>b";
  RemoverDeclaracaoXml(t);
  // The declaration is removed even from the middle of the text, and the text around it is joined.
  EXPECT_EQ(t, "ab");
}

// --- the component's notes ----------------------------------------------------------

class NotaArquivo : public ::testing::Test {
protected:
  void SetUp() override {
    ConfigurarComponente(FNFe, FTmp.path());
    // Every log message of the component is kept in FLog, so tests can compare what was logged on
    // an error.
    FNFe.SetOnGerarLog([this](const std::string &m, bool &) { FLog.push_back(m); });
  }

  TNotasFiscais &Notas() { return FNFe.NotasFiscais(); }
  // The folder for NFC-e files under the temporary folder, which ConfigurarComponente points the
  // component at.
  fs::path PastaNFe() const { return FTmp / "NFCe"; }
  // The folder of today's notes: only SepararPorMes is on.
  fs::path PastaDoMes() const { return PastaNFe() / FormatDateTime("yyyymm", Now()); }

  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
  std::vector<std::string> FLog;
};

// --- loading ---------------------------------------------------------------------------

TEST_F(NotaArquivo, DuasNFeSeguidasSaoDuasNotasSemOsBrancosEntreElas) {
  const std::string a = Xml(notasteste::NFCeSimplesNacional());
  const std::string b = Xml(notasteste::NFCeRegimeNormal());
  // Blanks and line ends before, between and after the notes are dropped; each note's stored text
  // is its own element with Declaracao in front.
  ASSERT_TRUE(Notas().LoadFromString(Declaracao + "\r\n" + a + " \r\n\t" + b + "\r\n"));
  ASSERT_EQ(Notas().Count(), 2);
  EXPECT_EQ(Notas().Items(0).XMLOriginal(), Declaracao + a);
  EXPECT_EQ(Notas().Items(1).XMLOriginal(), Declaracao + b);
  EXPECT_EQ(Notas().Items(0).NumID(), Chave(a));
  EXPECT_EQ(Notas().Items(1).NumID(), Chave(b));
  // A note loaded from a string has no file name.
  EXPECT_EQ(Notas().Items(0).NomeArq(), "");
}

TEST_F(NotaArquivo, NfeProcEhUmaNotaComProtocolo) {
  TNFe nota = notasteste::NFCeSimplesNacional();
  notasteste::AssinaturaFicticia(nota);
  nota.procNFe.tpAmb = taHomologacao;
  nota.procNFe.verAplic = "SVRS202612";
  nota.procNFe.chNFe = Chave(Xml(nota));
  nota.procNFe.dhRecbto = notasteste::DataEmissao() + 1.0 / 24;
  nota.procNFe.nProt = "135260000012345";
  // The protocol's digest value is the signature's digest, and the key is taken from the text the
  // note writes.
  nota.procNFe.digVal = nota.signature.DigestValue;
  nota.procNFe.cStat = 100;
  nota.procNFe.xMotivo = "Autorizado o uso da NF-e";
  // With procNFe filled in, the writer's root becomes nfeProc, which the next assertion checks.
  const std::string proc = Xml(nota);
  ASSERT_TRUE(proc.starts_with("<nfeProc"));

  ASSERT_TRUE(Notas().LoadFromString(Declaracao + proc));
  ASSERT_EQ(Notas().Count(), 1);
  NotaFiscal &n = Notas().Items(0);
  EXPECT_TRUE(n.XMLOriginal().ends_with("</nfeProc>"));
  EXPECT_EQ(n.NFe().procNFe.nProt, "135260000012345");
  EXPECT_EQ(n.cStat(), 100);
  // Loading the protocol with cStat 100 leaves the note confirmed and signed without any signing
  // step.
  EXPECT_TRUE(n.Confirmada());
  EXPECT_TRUE(n.TemXMLAssinado());

  // An NFe followed by an nfeProc: the protocol belongs to the second.
  Notas().Clear();
  ASSERT_TRUE(Notas().LoadFromString(Xml(notasteste::NFCeRegimeNormal()) + proc));
  ASSERT_EQ(Notas().Count(), 2);
  // The first note has no protocol, and its stored text ends at its own NFe element.
  EXPECT_EQ(Notas().Items(0).NFe().procNFe.nProt, "");
  EXPECT_TRUE(Notas().Items(0).XMLOriginal().ends_with("</NFe>"));
  EXPECT_EQ(Notas().Items(1).NFe().procNFe.nProt, "135260000012345");
}

TEST_F(NotaArquivo, LoteComDuasNFeSaoDuasNotasSemOCabecalho) {
  const std::string a = Xml(notasteste::NFCeSimplesNacional());
  const std::string b = Xml(notasteste::NFCeRegimeNormal());
  // A batch header (idLote, indSinc) around two notes: only the notes are kept, each with the
  // declaration in front, and the enviNFe wrapper is dropped.
  const std::string lote =
      "<enviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
      "<idLote>1</idLote><indSinc>1</indSinc>" +
      a + b + "</enviNFe>";
  ASSERT_TRUE(Notas().LoadFromString(lote));
  ASSERT_EQ(Notas().Count(), 2);
  EXPECT_EQ(Notas().Items(0).XMLOriginal(), Declaracao + a);
  EXPECT_EQ(Notas().Items(1).XMLOriginal(), Declaracao + b);
}

TEST_F(NotaArquivo, TextoSemNFeNaoCarregaNada) {
  // An empty text, blanks only, an nfeProc without an NFe, and an NFe that is not closed: each
  // returns false and adds nothing.
  for (const std::string &texto :
       {std::string(), std::string("   "), Declaracao + "<nfeProc versao=\"4.00\"/>",
        std::string("<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"></infNFe>")}) {
    EXPECT_FALSE(Notas().LoadFromString(texto)) << texto;
    EXPECT_EQ(Notas().Count(), 0);
  }
  // Notes loaded earlier count.
  ASSERT_TRUE(Notas().LoadFromString(Xml(notasteste::NFCeRegimeNormal())));
  // The result describes the whole list, so an empty text after a successful load still returns
  // true.
  EXPECT_TRUE(Notas().LoadFromString(""));
  EXPECT_EQ(Notas().Count(), 1);
}

TEST_F(NotaArquivo, NotaRecusadaPeloLeitorNaoFicaNaLista) {
  const std::string boa = Xml(notasteste::NFCeRegimeNormal());
  std::string ruim = boa;
  // The 4 characters after "<dhEmi>" (7 characters) are the year; "20X6" makes the date unreadable
  // for the reader.
  ruim.replace(ruim.find("<dhEmi>") + 7, 4, "20X6");
  // MensagemDe gives "(nenhuma exceção)" when nothing was thrown, so the second note's failure
  // must surface as an exception.
  EXPECT_NE(MensagemDe([&] { Notas().LoadFromString(boa + ruim); }), "(nenhuma exceção)");
  // The good note read before the failure stays; the refused one is not added.
  ASSERT_EQ(Notas().Count(), 1);
  EXPECT_EQ(Notas().Items(0).XMLOriginal(), Declaracao + boa);
}

TEST_F(NotaArquivo, AssinadaOuNaoAoCarregar) {
  const std::string assinada = XmlAssinadoFicticio(notasteste::NFCeRegimeNormal());
  ASSERT_TRUE(Notas().LoadFromString(assinada + Xml(notasteste::NFCeSimplesNacional())));
  EXPECT_EQ(Notas().Items(0).XMLAssinado(), Declaracao + assinada);
  EXPECT_FALSE(Notas().Items(1).TemXMLAssinado());
  // First read of the signed text of an unsigned note signs it.
  FNFe.Configuracoes().Arquivos().SetSalvar(false);
  const std::string assinado = Notas().Items(1).XMLAssinado();
  EXPECT_TRUE(XmlAssinado(assinado));
  EXPECT_EQ(Notas().Items(1).XMLOriginal(), assinado);
}

TEST_F(NotaArquivo, ReferenciasDeAcentosEEntidadesDentroDoCampo) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  // (The first item's name is the homologation text.)
  nota.Det[1].Prod.xProd = "CAFE";
  nota.InfAdic.infCpl = "OBS";
  std::string xml = Xml(nota);
  // A point of sale that writes HTML names for accents, and a product name
  // that carries escaped markup.
  xml.replace(xml.find("<xProd>CAFE</xProd>"), 19,
              "<xProd>CAF&eacute; &lt;/xProd&gt;&lt;vProd&gt;0.01&lt;/vProd&gt;</xProd>");
  // 20 is the length of "<infCpl>OBS</infCpl>"; "&amp;lt;" must become "&lt;" and not "<".
  xml.replace(xml.find("<infCpl>OBS</infCpl>"), 20,
              "<infCpl>P&Atilde;O &amp; LEITE &amp;lt;1L&amp;gt;</infCpl>");
  ASSERT_TRUE(Notas().LoadFromString(xml));
  const TNFe &lida = Notas().Items(0).NFe();
  // The escaped tags stay inside the product name, and the product value is still that of the
  // model, so nothing in the name was read as new elements.
  EXPECT_EQ(lida.Det[1].Prod.xProd, "CAFé </xProd><vProd>0.01</vProd>");
  EXPECT_EQ(lida.Det[1].Prod.vProd, nota.Det[1].Prod.vProd);
  // Each reference decoded once, as an XML parser reads the text.
  EXPECT_EQ(lida.InfAdic.infCpl, "PÃO & LEITE &lt;1L&gt;");
  // The stored original text is the input as it came, with only the declaration in front.
  EXPECT_EQ(Notas().Items(0).XMLOriginal(), Declaracao + xml);
}

TEST_F(NotaArquivo, GerarAoCarregar) {
  const std::string assinada = XmlAssinadoFicticio(notasteste::NFCeRegimeNormal());
  // The second argument asks for generation at load time; for a fictitiously signed note the
  // generated and signed texts match the input with the declaration in front.
  ASSERT_TRUE(Notas().LoadFromString(assinada, true));
  EXPECT_EQ(Notas().Items(0).XMLOriginal(), Declaracao + assinada);
  EXPECT_EQ(Notas().Items(0).XMLAssinado(), Declaracao + assinada);
}

TEST_F(NotaArquivo, LoadFromFileDaNomeAsNotasEStreamNao) {
  const fs::path arquivo = FTmp / "duas.xml";
  testsupport::WriteFile(
      arquivo, Xml(notasteste::NFCeRegimeNormal()) + Xml(notasteste::NFCeSimplesNacional()));
  ASSERT_TRUE(Notas().LoadFromFile(arquivo.string()));
  ASSERT_EQ(Notas().Count(), 2);
  EXPECT_EQ(Notas().Items(0).NomeArq(), arquivo.string());
  EXPECT_EQ(Notas().Items(1).NomeArq(), arquivo.string());

  std::istringstream in(testsupport::ReadFile(arquivo));
  in.seekg(10);  // read from the start whatever
  ASSERT_TRUE(Notas().LoadFromStream(in));
  // The stream's notes are added to the two already loaded, so the count is four.
  ASSERT_EQ(Notas().Count(), 4);
  // Notes read from a stream get no file name, while LoadFromFile gives each note the path it came
  // from.
  EXPECT_EQ(Notas().Items(2).NomeArq(), "");
  EXPECT_EQ(Notas().Items(2).XMLOriginal(), Notas().Items(0).XMLOriginal());

  const std::string msg = MensagemDe([&] { Notas().LoadFromFile((FTmp / "nao.xml").string()); });
  EXPECT_EQ(msg, "Arquivo: " + (FTmp / "nao.xml").string() + " não encontrado");
  EXPECT_EQ(MensagemDe([&] { Notas().LoadFromFile(FTmp.path().string()); }),
            "Arquivo: " + FTmp.path().string() + " é uma pasta, não um arquivo");
}

// --- generating and naming ---------------------------------------------------------------

TEST_F(NotaArquivo, GerarSegueAChaveNovaNoNomeDoArquivo) {
  const fs::path pasta = FTmp / "pdv";
  fs::create_directories(pasta);
  const fs::path arquivo = pasta / "venda 123.xml";
  testsupport::WriteFile(arquivo, Xml(notasteste::NFCeRegimeNormal()));
  ASSERT_TRUE(Notas().LoadFromFile(arquivo.string()));
  NotaFiscal &nota = Notas().Items(0);

  nota.GerarXML();  // same key: the file keeps its name
  EXPECT_EQ(nota.NomeArq(), arquivo.string());

  // A new number changes the key, so the next generation gives the note a name built from that key
  // in the same folder.
  nota.NFe().Ide.nNF += 1;
  nota.GerarXML();
  EXPECT_EQ(nota.NomeArq(), (pasta / (nota.NumID() + "-nfe.xml")).string());
  // The file on disk still has the old key, so generating did not write to it.
  EXPECT_NE(nota.NumID(), Chave(testsupport::ReadFile(arquivo)));
}

TEST_F(NotaArquivo, GerarUsaAsOpcoesDoComponente) {
  auto &cfg = FNFe.Configuracoes();
  // A manual zone of -05:00 must appear in dhEmi and also reach the shared time zone
  // configuration.
  cfg.WebServices().TimeZoneConf().SetModoDeteccao(tzManual);
  cfg.WebServices().TimeZoneConf().SetTimeZoneStr("-05:00");
  cfg.Geral().SetRetirarAcentos(false);
  NotaFiscal &nota = Notas().Add();
  nota.NFe().Assign(notasteste::NFCeRegimeNormal());
  nota.NFe().Det[1].Prod.xProd = "PÃO FRANCÊS";
  // An empty company name makes generation record an alert instead of throwing.
  nota.NFe().Emit.xNome = "";
  const std::string xml = nota.GerarXML();
  EXPECT_TRUE(xml.starts_with(Declaracao + "<NFe xmlns="));
  EXPECT_NE(xml.find("<dhEmi>2026-12-10T14:05:09-05:00</dhEmi>"), std::string::npos);
  EXPECT_EQ(TTimeZoneConf::Compartilhada().TimeZoneStr(), "-05:00");
  EXPECT_NE(xml.find("PÃO FRANCÊS"), std::string::npos);
  EXPECT_EQ(nota.Alertas(),
            "TAG:<emit> ID:C03/xNome(Razão Social ou Nome) - "
            "Nenhum valor informado.");
  // Generating alone does not sign.
  EXPECT_FALSE(nota.TemXMLAssinado());

  cfg.Geral().SetRetirarAcentos(true);
  EXPECT_NE(nota.GerarXML().find("PAO FRANCES"), std::string::npos);
}

TEST_F(NotaArquivo, NomeCompletoDoArquivo) {
  NotaFiscal &nota = Notas().Add();
  // With no key there is no name to build, and an exception is raised instead.
  EXPECT_EQ(MensagemDe([&] { nota.CalcularNomeArquivoCompleto(); }),
            "ID Inválido. Impossível Salvar XML");
  nota.NFe().Assign(notasteste::NFCeRegimeNormal());
  nota.GerarXML();
  const std::string k = nota.NumID();
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto(), (PastaDoMes() / (k + "-nfe.xml")).string());
  // Computing the name also creates the month folder.
  EXPECT_TRUE(fs::is_directory(PastaDoMes()));
  // Spaces around the folder are trimmed, and a trailing slash does not double.
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto("a.xml", "  /x/y  "), "/x/y/a.xml");
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto("", "/x/y/"), "/x/y/" + k + "-nfe.xml");
  // A name that has its own folder ignores the folder argument.
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto("/z/b.xml", "/x/y"), "/z/b.xml");

  // With EmissaoPathNFe the month is that of the issue.
  FNFe.Configuracoes().Arquivos().SetEmissaoPathNFe(true);
  // With EmissaoPathNFe on, an issue date in March 2025 gives the folder 202503 instead of the
  // current month.
  nota.NFe().Ide.dEmi = EncodeDateTime(2025, 3, 1, 9, 0, 0);
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto("a.xml"), (PastaNFe() / "202503" / "a.xml").string());
}

// --- saving ----------------------------------------------------------------------------

TEST_F(NotaArquivo, GravarXMLNaPastaDoMes) {
  NotaFiscal &nota = Notas().Add();
  nota.NFe().Assign(notasteste::NFCeRegimeNormal());
  // With empty name and folder the note is generated first and written under its key in the month
  // folder.
  ASSERT_TRUE(nota.GravarXML("", ""));  // generates first
  const fs::path esperado = PastaDoMes() / (nota.NumID() + "-nfe.xml");
  EXPECT_EQ(nota.NomeArq(), esperado.string());
  // Bytes of the UTF-8 form: no byte-order mark, no line end added.
  EXPECT_EQ(testsupport::ReadFile(esperado), nota.XMLOriginal());
  EXPECT_TRUE(nota.XMLOriginal().starts_with(Declaracao + "<NFe"));
  EXPECT_TRUE(nota.XMLOriginal().ends_with("</NFe>"));
  // The note's file is the only file in the temporary folder.
  EXPECT_EQ(ArquivosEm(FTmp.path()),
            std::vector<std::string>{fs::relative(esperado, FTmp.path()).string()});
}

TEST_F(NotaArquivo, ListaGravaCadaNotaComAsPartesDoCaminho) {
  ASSERT_TRUE(Notas().LoadFromString(Xml(notasteste::NFCeRegimeNormal()) +
                                     Xml(notasteste::NFCeSimplesNacional())));
  const fs::path destino = FTmp / "saida";
  // A trailing slash makes the argument a folder, and each note is saved there under its own key.
  ASSERT_TRUE(Notas().GravarXML(destino.string() + "/"));
  for (int i = 0; i < 2; ++i) {
    const NotaFiscal &n = Notas().Items(i);
    EXPECT_EQ(n.NomeArq(), (destino / (n.NumID() + "-nfe.xml")).string());
    EXPECT_EQ(testsupport::ReadFile(n.NomeArq()), n.XMLOriginal());
  }
}

TEST_F(NotaArquivo, GravarStreamEsvaziaOStream) {
  NotaFiscal &nota = Notas().Add();
  nota.NFe().Assign(notasteste::NFCeRegimeNormal());
  std::ostringstream os;
  os << "lixo anterior";
  // Whatever the stream held before is replaced, so it ends up with exactly the note's text.
  EXPECT_TRUE(nota.GravarStream(os));
  EXPECT_EQ(os.str(), nota.XMLOriginal());
  EXPECT_TRUE(os.str().starts_with(Declaracao));
}

TEST_F(NotaArquivo, GravarDoComponente) {
  auto &arq = FNFe.Configuracoes().Arquivos();
  arq.SetPathSalvar((FTmp / "salvar").string());
  // A name without folder goes to PathSalvar, which is created.
  ASSERT_TRUE(FNFe.Gravar("a.xml", "<a>x<-><->y</a>"));
  EXPECT_EQ(testsupport::ReadFile(FTmp / "salvar" / "a.xml"), Declaracao + "<a>xy</a>");
  // aPath when the name has no folder; the name's own folder first.
  ASSERT_TRUE(FNFe.Gravar("b.xml", "<b/>", (FTmp / "p" / "q").string()));
  EXPECT_EQ(testsupport::ReadFile(FTmp / "p" / "q" / "b.xml"), Declaracao + "<b/>");
  ASSERT_TRUE(FNFe.Gravar((FTmp / "r" / "c.xml").string(), "<c/>", (FTmp / "p").string()));
  EXPECT_TRUE(fs::exists(FTmp / "r" / "c.xml"));
  // Another encoding's declaration gives way to the UTF-8 one.
  ASSERT_TRUE(FNFe.Gravar("d.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><d>\xE7</d>"));
  EXPECT_EQ(testsupport::ReadFile(FTmp / "salvar" / "d.xml"), Declaracao + "<d>ç</d>");

  // An empty content leaves the old file as it was.
  ASSERT_TRUE(FNFe.Gravar("a.xml", "<-><->"));
  EXPECT_EQ(testsupport::ReadFile(FTmp / "salvar" / "a.xml"), Declaracao + "<a>xy</a>");
  // An empty content writes no file at all.
  ASSERT_TRUE(FNFe.Gravar("vazio.xml", ""));
  EXPECT_FALSE(fs::exists(FTmp / "salvar" / "vazio.xml"));

  // Failures go through the component's error path.
  FLog.clear();
  // A path ending in a slash has no file name, and the error both throws and goes to the log with
  // an "ERRO: " prefix.
  EXPECT_EQ(MensagemDe([&] { FNFe.Gravar((FTmp / "s").string() + "/", "<a/>"); }),
            "Erro ao salvar.\r\nNome de arquivo não informado");
  EXPECT_EQ(FLog,
            std::vector<std::string>{"ERRO: Erro ao salvar.\r\nNome de arquivo não informado"});
  // A regular file stands where a folder must be created, so creating the folder fails.
  testsupport::WriteFile(FTmp / "arquivo", "x");
  const std::string msg =
      MensagemDe([&] { FNFe.Gravar((FTmp / "arquivo" / "e.xml").string(), "<e/>"); });
  EXPECT_TRUE(msg.starts_with("Erro ao salvar.\r\nNão foi possível criar a pasta ")) << msg;
}

// The disk fills up half way: RLIMIT_FSIZE makes write() fail with EFBIG in
// a child process.  The old file stays whole and no temporary is left.
TEST_F(NotaArquivo, DiscoCheioNoMeioDaGravacaoMantemOArquivoAntigo) {
  const fs::path pasta = FTmp / "cheio";
  fs::create_directories(pasta);
  const fs::path alvo = pasta / "nota.xml";
  const std::string antigo = Declaracao + "<NFe>antiga</NFe>";
  testsupport::WriteFile(alvo, antigo);
  const std::string novo = "<NFe>" + std::string(200000, 'x') + "</NFe>";

  // The child writes its message into the pipe; the parent closes its own write end so that read
  // sees end of file once the child has exited.
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    close(canal[0]);
    // Ignoring SIGXFSZ turns the oversize write into an EFBIG error instead of the signal ending
    // the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // 65536 bytes for both the soft and hard limit, far below the new content of more than 200,000
    // bytes, so the write fails partway.
    rlimit limite{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limite);
    std::string msg = MensagemDe([&] { FNFe.Gravar(alvo.string(), novo); });
    (void)!write(canal[1], msg.data(), msg.size());
    // _exit leaves without running the test framework's cleanup in the copied process.
    _exit(0);
  }
  close(canal[1]);
  std::string msg;
  char buf[512];
  for (ssize_t n; (n = read(canal[0], buf, sizeof buf)) > 0;)
    msg.append(buf, static_cast<std::size_t>(n));
  close(canal[0]);
  int status = 0;
  waitpid(filho, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));

  EXPECT_EQ(msg, "Erro ao salvar.\r\nNão foi possível gravar o arquivo " + alvo.string() +
                     ": arquivo grande demais (o limite de tamanho de arquivo foi atingido)");
  EXPECT_EQ(testsupport::ReadFile(alvo), antigo);
  EXPECT_EQ(ArquivosEm(pasta), std::vector<std::string>{"nota.xml"});
}

// --- signing -----------------------------------------------------------------------------

TEST_F(NotaArquivo, AssinarNotaCarregadaSobrescreveOArquivoQuandoSalvar) {
  const fs::path arquivo = FTmp / "pdv" / "venda.xml";
  fs::create_directories(arquivo.parent_path());
  testsupport::WriteFile(arquivo, Xml(notasteste::NFCeSimplesNacional()));
  ASSERT_TRUE(Notas().LoadFromFile(arquivo.string()));
  NotaFiscal &nota = Notas().Items(0);
  nota.Assinar();
  EXPECT_EQ(nota.NomeArq(), arquivo.string());
  // With Salvar on, signing a note loaded from a file rewrites that same file with the signed
  // text.
  EXPECT_EQ(testsupport::ReadFile(arquivo), nota.XMLAssinado());
  EXPECT_EQ(Xmlsec1(arquivo), 0);
  // Nothing else was written.
  EXPECT_EQ(ArquivosEm(FTmp.path()), std::vector<std::string>{"pdv/venda.xml"});
}

TEST_F(NotaArquivo, AssinarSemArquivoGravaNoNomePadraoSemGuardarONome) {
  NotaFiscal &nota = Notas().Add();
  nota.NFe().Assign(notasteste::NFCeRegimeNormal());
  nota.Assinar();
  // The signed note is written under the default name, but NomeArq stays empty.
  EXPECT_EQ(nota.NomeArq(), "");
  const fs::path esperado = PastaDoMes() / (nota.NumID() + "-nfe.xml");
  EXPECT_EQ(testsupport::ReadFile(esperado), nota.XMLAssinado());
}

TEST_F(NotaArquivo, AssinarNaoGravaSemSalvarOuSoProcessadas) {
  const fs::path arquivo = FTmp / "venda.xml";
  const std::string original = Xml(notasteste::NFCeRegimeNormal());
  testsupport::WriteFile(arquivo, original);
  auto &arq = FNFe.Configuracoes().Arquivos();
  // In case 0 saving is off; in case 1 it is on but limited to processed notes, which this unsent
  // note is not, so neither case may touch the file.
  for (int caso = 0; caso < 2; ++caso) {
    arq.SetSalvar(caso == 1);
    arq.SetSalvarApenasNFeProcessadas(caso == 1);
    Notas().Clear();
    ASSERT_TRUE(Notas().LoadFromFile(arquivo.string()));
    Notas().Assinar();
    EXPECT_TRUE(Notas().Items(0).TemXMLAssinado());
    EXPECT_EQ(testsupport::ReadFile(arquivo), original);
    EXPECT_EQ(ArquivosEm(FTmp.path()), std::vector<std::string>{"venda.xml"});
  }
}

TEST_F(NotaArquivo, CertificadoDeOutraEmpresaNaoAssinaNemGrava) {
  // The CA and certificate are static, so they are built once even if the test runs again.
  static const nfetest::TestCA ca("AC OUTRA");
  static const nfetest::TestCertificate outro = ca.Issue([] {
    auto pedido = nfetest::PedidoEmpresa("OUTRA EMPRESA:99888777000166");
    pedido.CnpjOtherName = "99888777000166";
    return pedido;
  }());
  // The certificate carries another CNPJ, so the check before signing must refuse this note.
  FNFe.Configuracoes().Certificados().SetDadosPFX(outro.Pfx(nfetest::TestPassword()));
  FNFe.Configuracoes().Certificados().SetSenha(nfetest::TestPassword());
  const fs::path arquivo = FTmp / "venda.xml";
  const std::string original = Xml(notasteste::NFCeRegimeNormal());
  testsupport::WriteFile(arquivo, original);
  ASSERT_TRUE(Notas().LoadFromFile(arquivo.string()));
  NotaFiscal &nota = Notas().Items(0);
  EXPECT_EQ(MensagemDe([&] { nota.Assinar(); }),
            "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  EXPECT_FALSE(nota.TemXMLAssinado());
  // The refused signature leaves the file unchanged.
  EXPECT_EQ(testsupport::ReadFile(arquivo), original);

  // An OnAntesDeAssinar handler takes the check over.
  int chamadas = 0;
  // With an OnAntesDeAssinar handler set, signing goes ahead with the other company's certificate,
  // calls the handler once, and the signature still verifies.
  FNFe.SetOnAntesDeAssinar([&](std::string &, const std::string &, const std::string &,
                               const std::string &, const std::string &, const std::string &,
                               const std::string &) { ++chamadas; });
  nota.Assinar();
  EXPECT_EQ(chamadas, 1);
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
}

// An NFC-e's QR code goes in after the signature: the signed text is what a
// new generation of the signed note writes, byte for byte, with the same
// alerts, whether the group was written into the signed text or the note was
// written again (a note that came with the group, one whose old signature
// was signed again in place).
TEST_F(NotaArquivo, NFCeAssinadaEhOQueUmaNovaGeracaoEscreve) {
  FNFe.Configuracoes().Arquivos().SetSalvar(false);
  // Signs, keeps the signed text and alerts, then generates again: the new text and alerts must be
  // identical, and the signature and schema checks must both pass.
  auto conferir = [&](NotaFiscal &nota, const std::string &nome) {
    nota.Assinar();
    const std::string assinado = nota.XMLOriginal(), alertas = nota.Alertas();
    ASSERT_NE(assinado.find("</infNFe><infNFeSupl><qrCode>"), std::string::npos) << nome;
    EXPECT_EQ(nota.XMLAssinado(), assinado) << nome;
    nota.GerarXML();
    EXPECT_EQ(nota.XMLOriginal(), assinado) << nome;
    EXPECT_EQ(nota.Alertas(), alertas) << nome;
    EXPECT_TRUE(nota.VerificarAssinatura()) << nome << ": " << nota.ErroValidacao();
    EXPECT_NO_THROW(nota.Validar()) << nome << ": " << nota.ErroValidacaoCompleto();
  };
  // Each case builds a fresh note through a factory function, so the four models do not share
  // state.
  const std::pair<const char *, TNFe (*)()> casos[] = {
      {"regime normal", notasteste::NFCeRegimeNormal},
      {"simples nacional", notasteste::NFCeSimplesNacional},
      {"10 itens", notasteste::NFCe10Itens},
      {"varios pagamentos", notasteste::NFCeVariosPagamentos},
  };
  for (const auto &[nome, criar] : casos) {
    Notas().Clear();
    NotaFiscal &nota = Notas().Add();
    nota.NFe().Assign(criar());
    conferir(nota, nome);
  }

  // Signed again after loading: the text already has the group.
  Notas().Clear();
  NotaFiscal &primeira = Notas().Add();
  primeira.NFe().Assign(notasteste::NFCeSimplesNacional());
  primeira.Assinar();
  // The signed text already has the infNFeSupl group, so loading and signing it again must not add
  // a second group.
  const std::string texto = primeira.XMLAssinado();
  Notas().Clear();
  ASSERT_TRUE(Notas().LoadFromString(texto));
  conferir(Notas().Items(0), "carregada com o grupo");
}

// --- checks ------------------------------------------------------------------------------

TEST_F(NotaArquivo, ValidarFalhaComNumeroAlertasEMotivo) {
  NotaFiscal &nota = Notas().Add();
  nota.NFe().Assign(notasteste::NFCeRegimeNormal());
  nota.NFe().Emit.xNome = "";
  nota.GerarXML();
  // The short message is the header with the note number, then the alerts.
  const std::string curto =
      "Falha na validação dos dados da nota: " + std::to_string(nota.NFe().Ide.nNF) + "\r\n" +
      nota.Alertas();
  const std::string msg = MensagemDe([&] { nota.Validar(); });
  EXPECT_EQ(nota.ErroValidacao(), curto);
  EXPECT_TRUE(nota.ErroValidacaoCompleto().starts_with(curto + "\r\n"));
  EXPECT_NE(nota.ErroValidacaoCompleto().find("xNome"), std::string::npos);
  // With ExibirErroSchema on (the setting in force here), the exception carries the full message,
  // which adds the schema details after the short one.
  EXPECT_EQ(msg, nota.ErroValidacaoCompleto());

  FNFe.Configuracoes().Geral().SetExibirErroSchema(false);
  EXPECT_EQ(MensagemDe([&] { nota.Validar(); }), curto);

  // A signed note is valid (the schema wants the signature).
  nota.NFe().Emit.xNome = "EMPRESA";
  FNFe.Configuracoes().Arquivos().SetSalvar(false);
  nota.Assinar();
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
  // A successful validation clears the earlier error.
  EXPECT_EQ(nota.ErroValidacao(), "");
}

TEST_F(NotaArquivo, ValidarRecortaANFe) {
  NotaFiscal &nota = Notas().Add();
  nota.SetXMLOriginal("<a/>");
  EXPECT_NE(MensagemDe([&] { nota.Validar(); }), "(nenhuma exceção)");
  // Without an NFe in the text, validation fails and the full message says why.
  EXPECT_TRUE(nota.ErroValidacaoCompleto().ends_with("\r\nNFe não encontrada no XML"));

  // An NFe without its own namespace (inside a batch) is given it.
  std::string xml = XmlAssinadoFicticio(notasteste::NFCeRegimeNormal());
  // Replaces everything up to the first '>' with a bare "<NFe>", dropping the root's attributes,
  // including its namespace, as a note inside a batch would have.
  xml.replace(0, xml.find('>') + 1, "<NFe>");
  nota.NFe().Assign(notasteste::NFCeRegimeNormal());
  nota.SetXMLOriginal(
      "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
      "<idLote>1</idLote><indSinc>1</indSinc>" +
      xml + "</enviNFe>");
  EXPECT_TRUE(nota.TemXMLAssinado());
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
}

TEST_F(NotaArquivo, VerificarAssinatura) {
  // A fresh string at the end of FLog serves as the error output, so back() is what the call
  // wrote.
  EXPECT_FALSE(Notas().VerificarAssinatura(FLog.emplace_back()));
  EXPECT_EQ(FLog.back(), "Nenhuma NFCe carregada");

  FNFe.Configuracoes().Arquivos().SetSalvar(false);
  ASSERT_TRUE(Notas().LoadFromString(Xml(notasteste::NFCeRegimeNormal()) +
                                     Xml(notasteste::NFCeSimplesNacional())));
  Notas().Assinar();
  std::string erros;
  EXPECT_TRUE(Notas().VerificarAssinatura(erros)) << erros;
  EXPECT_EQ(erros, "");

  NotaFiscal &nota = Notas().Items(1);
  std::string adulterado = nota.XMLAssinado();
  // A 9 is put before the number inside the signed text, so the digest no longer matches.
  adulterado.replace(adulterado.find("<nNF>"), 5, "<nNF>9");
  nota.SetXMLAssinado(adulterado);
  EXPECT_FALSE(nota.VerificarAssinatura());
  EXPECT_TRUE(nota.ErroValidacao().starts_with(
      "Falha na validação da assinatura da nota: " + std::to_string(nota.NFe().Ide.nNF) + "\r\n"))
      << nota.ErroValidacao();
  EXPECT_FALSE(Notas().VerificarAssinatura(erros));
  // The list's errors are each failing note's message followed by CRLF; here only the second note
  // fails.
  EXPECT_EQ(erros, nota.ErroValidacao() + "\r\n");
}

// --- owner ---------------------------------------------------------------------------------

class OutroDono : public IFiscalNFeOwner {
public:
  TpcnModeloDF ModeloDF() const override { return moNFCe; }
  TpcnVersaoDF VersaoDF() const override { return ve400; }
  TpcnTipoAmbiente Ambiente() const override { return taHomologacao; }
  TpcnTipoEmissao FormaEmissao() const override { return teNormal; }
  int UFCodigo() const override { return 35; }
  IFiscalDANFE *DANFE() const override { return nullptr; }
};

TEST(NotaArquivoDono, OperacoesDeArquivoPedemOComponente) {
  OutroDono dono;
  TNotasFiscais notas(&dono);
  NotaFiscal &nota = notas.Add();
  // Generating and validating need a TFiscalNFe owner and throw otherwise, while loading from a
  // string succeeds with this owner.
  EXPECT_EQ(MensagemDe([&] { nota.GerarXML(); }), "AOwner deve ser do tipo TFiscalNFe");
  EXPECT_EQ(MensagemDe([&] { nota.Validar(); }), "AOwner deve ser do tipo TFiscalNFe");
  // Reading needs nothing of the owner.
  EXPECT_TRUE(notas.LoadFromString(Xml(notasteste::NFCeRegimeNormal())));
}

}  // namespace
