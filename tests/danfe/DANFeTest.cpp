// The NFC-e receipt as PDF, judged by independent tools: poppler's pdftotext
// (selectable text), pdfinfo (pages and their size), pdffonts (embedded
// font) and pdftoppm with zbarimg (the QR code a phone would read).  The
// notes are signed here with the note-file tests' certificate and CSC; an
// authorised one is that signed note inside an nfeProc with a protNFe
// written by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "NotaArquivoTestUtil.h"
#include "nfe/danfe/AplicacaoGrafica.h"
#include "nfe/danfe/DatasetsDANFe.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"
#include "nfe/danfe/FiscalNFeFRClass.h"
#include "nfe/model/StrUtils.h"

namespace {

namespace fs = std::filesystem;
using notaarquivo::Aspas;
using notaarquivo::MensagemDe;

class TAmbienteGrafico : public ::testing::Environment {
public:
  void SetUp() override { FAplicacao = std::make_unique<TAplicacaoGrafica>(); }
  void TearDown() override { FAplicacao.reset(); }

private:
  std::unique_ptr<TAplicacaoGrafica> FAplicacao;
};
[[maybe_unused]] ::testing::Environment *const GAmbiente =
    ::testing::AddGlobalTestEnvironment(new TAmbienteGrafico);

const char *const Protocolo = "135260000012345";

std::string ModeloPadrao() {
  return (testsupport::SourceDir() / "resources" / "danfe" / "DANFeNFCe.html").string();
}

std::string Rodar(const std::string &comando) {
  const testsupport::TResultadoComando r = testsupport::ExecutarComando(comando);
  EXPECT_EQ(r.Codigo, 0) << comando << "\n" << r.Erro;
  return r.Saida;
}

// The text of the PDF with every run of blanks and line breaks as one blank:
// the layout decides where a line breaks.
std::string TextoDoPDF(const fs::path &pdf) {
  const std::string texto = Rodar("pdftotext -enc UTF-8 " + Aspas(pdf.string()) + " -");
  return std::regex_replace(texto, std::regex(R"(\s+)"), " ");
}

// What a phone reads from the first page, rendered at a thermal printer's
// resolution.
std::string QRCodeDoPDF(const fs::path &pdf) {
  const fs::path imagem = pdf.parent_path() / (pdf.stem().string() + "-pagina");
  Rodar("pdftoppm -r 203 -png -f 1 -l 1 -singlefile " + Aspas(pdf.string()) + " " +
        Aspas(imagem.string()));
  std::string texto = Rodar("zbarimg --raw -q " + Aspas(imagem.string() + ".png"));
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return texto;
}

// Width and height (points) of each page, as pdfinfo reports them.
std::vector<std::pair<double, double>> PaginasDoPDF(const fs::path &pdf) {
  const std::string info = Rodar("pdfinfo -f 1 -l 99 " + Aspas(pdf.string()));
  static const std::regex tamanho(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
  std::vector<std::pair<double, double>> paginas;
  for (std::sregex_iterator it(info.begin(), info.end(), tamanho), fim; it != fim; ++it)
    paginas.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return paginas;
}

int Contar(const std::string &texto, const std::string &padrao) {
  return notaarquivo::Contar(texto, padrao);
}

class DANFeTest : public ::testing::Test {
protected:
  void SetUp() override {
    notaarquivo::ConfigurarComponente(FNFe, FTmp.path());
    FDANFe.SetFiscalNFe(&FNFe);
    FDANFe.SetTipoDANFE(tiNFCe);
    FDANFe.SetFastFile(ModeloPadrao());
    FDANFe.SetPathPDF((FTmp / "pdf").string());
  }

  // A test note signed by the component: its QR code and consultation
  // address come from the signature.  The list keeps only this note.
  NotaFiscal &Assinada(const TNFe &modelo) {
    Notas().Clear();
    NotaFiscal &nota = Notas().Add();
    nota.NFe().Assign(modelo);
    nota.Assinar();
    return nota;
  }

  // The signed note inside an nfeProc with the authority's protocol, loaded
  // back as the communicator loads an authorised note.
  NotaFiscal &Autorizada(const TNFe &modelo) {
    NotaFiscal &assinada = Assinada(modelo);
    std::string nfe = assinada.XMLAssinado();
    nfe.erase(0, nfe.find("<NFe"));
    const std::string proc =
        "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe +
        "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SVRS202612</verAplic>"
        "<chNFe>" +
        assinada.NumID() + "</chNFe><dhRecbto>2026-12-10T14:06:10-03:00</dhRecbto><nProt>" +
        Protocolo + "</nProt><digVal>" + assinada.NFe().signature.DigestValue +
        "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
        "</protNFe></nfeProc>";
    Notas().Clear();
    EXPECT_TRUE(Notas().LoadFromString(proc));
    return Notas().Items(0);
  }

  TNotasFiscais &Notas() { return FNFe.NotasFiscais(); }

  // The template text `modelo` filled from `nota`.
  std::string Preencher(const std::string &modelo, const TNFe &nota) {
    FDANFe.SetFastFile(modelo);
    std::string qrCode;
    return FDANFe.Dados().PrepararHTML(nota, qrCode);
  }

  notasteste::TRelogioFixo FRelogio;
  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
  TFiscalNFeDANFEFR FDANFe;
};

TEST_F(DANFeTest, NotaAutorizadaPelaListaDaNota) {
  const NotaFiscal &nota = Autorizada(notasteste::NFCeCartaoComTroco());
  ASSERT_EQ(nota.NFe().procNFe.nProt, Protocolo);
  const std::string chave = nota.NumID();
  ASSERT_EQ(chave.size(), 44u);
  // The folder does not exist yet: it is created.
  FDANFe.SetPathPDF((FTmp / "pdf" / "nfce").string());

  Notas().ImprimirPDF();

  const fs::path pdf = FTmp / "pdf" / "nfce" / (chave + "-nfe.pdf");
  EXPECT_EQ(FDANFe.ArquivoPDF(), pdf.string());
  ASSERT_TRUE(fs::is_regular_file(pdf));
  const std::string texto = TextoDoPDF(pdf);
  EXPECT_NE(texto.find(danfe::ChaveEmGrupos(chave)), std::string::npos) << texto;
  EXPECT_NE(texto.find("Valor total R$"), std::string::npos) << texto;
  EXPECT_NE(texto.find(FormatarComMascara(",0.00", nota.NFe().Total.ICMSTot.vNF)),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("Troco R$"), std::string::npos) << texto;
  EXPECT_NE(texto.find(std::string("Protocolo de autorização: ") + Protocolo), std::string::npos)
      << texto;
  EXPECT_NE(texto.find("Data de autorização: 10/12/2026 14:06:10"), std::string::npos) << texto;
  EXPECT_NE(texto.find("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
            std::string::npos);
  EXPECT_NE(texto.find("CONSUMIDOR NÃO IDENTIFICADO"), std::string::npos);
  // Issued offline but authorised: no pending message.
  EXPECT_EQ(texto.find("Pendente de autorização"), std::string::npos) << texto;
  EXPECT_EQ(QRCodeDoPDF(pdf), nota.NFe().infNFeSupl.qrCode);

  // One page 80 mm wide (the writer rounds page sizes to whole points); the
  // text is the embedded receipt font.
  const auto paginas = PaginasDoPDF(pdf);
  ASSERT_EQ(paginas.size(), 1u);
  EXPECT_NEAR(paginas[0].first, 80 / 25.4 * 72, 1);
  const std::string fontes = Rodar("pdffonts " + Aspas(pdf.string()));
  EXPECT_TRUE(std::regex_search(fontes, std::regex(R"(DANFeSans-Regular +CID TrueType +\S+ +yes)")))
      << fontes;
  EXPECT_EQ(Contar(fontes, "\n"), 3) << fontes;  // header, rule, one font

  // Document properties: title and creator in the information dictionary,
  // author, subject and keywords in the XMP metadata.
  const std::string info = Rodar("pdfinfo " + Aspas(pdf.string()));
  EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Nota Fiscal Eletrônica\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Creator: +Comunicador NFC-e\n"))) << info;
  const std::string xmp = Rodar("pdfinfo -meta " + Aspas(pdf.string()));
  EXPECT_NE(xmp.find("<dc:creator><rdf:Seq><rdf:li>Comunicador NFC-e</rdf:li>"), std::string::npos)
      << xmp;
  EXPECT_NE(xmp.find("<pdf:Keywords>Nota Fiscal Eletrônica</pdf:Keywords>"), std::string::npos);
}

TEST_F(DANFeTest, ContingenciaPendenteEHomologacao) {
  const NotaFiscal &nota = Assinada(notasteste::NFCeSimplesNacional());
  ASSERT_EQ(nota.NFe().Ide.tpEmis, teOffLine);
  ASSERT_EQ(nota.NFe().Ide.tpAmb, taHomologacao);
  FDANFe.ImprimirDANFEPDF(&nota.NFe());
  const fs::path pdf = FDANFe.ArquivoPDF();
  const std::string texto = TextoDoPDF(pdf);
  // Below the header and in the fiscal message area, each in two lines.
  EXPECT_EQ(Contar(texto, "EMITIDA EM CONTINGÊNCIA Pendente de autorização"), 2) << texto;
  EXPECT_NE(texto.find("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"), std::string::npos)
      << texto;
  EXPECT_EQ(texto.find("Protocolo de autorização"), std::string::npos);
  EXPECT_EQ(QRCodeDoPDF(pdf), nota.NFe().infNFeSupl.qrCode);
  // A discount shows under its item and in the totals, with the amount due.
  EXPECT_NE(texto.find("1 UN x 24,90 = 24,90 Desconto -0,90"), std::string::npos) << texto;
  EXPECT_NE(texto.find("Desconto R$ Valor a Pagar R$"), std::string::npos) << texto;
  EXPECT_NE(texto.find("-0,90 48,95"), std::string::npos) << texto;
}

TEST_F(DANFeTest, MensagemFiscal) {
  struct Caso {
    TpcnTipoEmissao tpEmis;
    const char *nProt;
    TpcnTipoAmbiente tpAmb;
    int modelo;
    const char *Esperada;
  };
  const Caso casos[] = {
      {teOffLine, "", taProducao, 65, "EMITIDA EM CONTINGÊNCIA<br>Pendente de autorização"},
      {teOffLine, "", taHomologacao, 65,
       "EMITIDA EM CONTINGÊNCIA<br>Pendente de autorização<br><br>"
       "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"},
      {teOffLine, Protocolo, taProducao, 65, "ÁREA DE MENSAGEM FISCAL"},
      {teNormal, "", taProducao, 65, "ÁREA DE MENSAGEM FISCAL"},
      {teNormal, "", taHomologacao, 65, "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"},
      {teContingencia, "", taProducao, 65, "EMITIDA EM CONTINGÊNCIA<br>Pendente de autorização"},
      {teOffLine, "", taHomologacao, 55, ""},
  };
  for (const Caso &c : casos) {
    TNFe nota = notasteste::NFCeSimplesNacional();
    nota.Ide.tpEmis = c.tpEmis;
    nota.Ide.tpAmb = c.tpAmb;
    nota.Ide.modelo = c.modelo;
    nota.procNFe.nProt = c.nProt;
    EXPECT_EQ(Preencher("[{{Identificacao.MensagemFiscal}}]", nota),
              std::string("[") + c.Esperada + "]")
        << c.tpEmis << " " << c.nProt << " " << c.tpAmb << " " << c.modelo;
  }
}

TEST_F(DANFeTest, NomeEPastaDoPDF) {
  const NotaFiscal &nota = Assinada(notasteste::NFCeSimplesNacional());
  const std::string chave = nota.NumID();
  struct Caso {
    std::string PathPDF, NomeDocumento;
    fs::path Esperado;
  };
  const Caso casos[] = {
      {(FTmp / "a").string(), "", FTmp / "a" / (chave + "-nfe.pdf")},
      {(FTmp / "b" / "c").string() + "/", "", FTmp / "b" / "c" / (chave + "-nfe.pdf")},
      {(FTmp / "d" / "cupom.pdf").string(), "", FTmp / "d" / "cupom.pdf"},
      {(FTmp / "e").string(), "recibo", FTmp / "e" / "recibo.pdf"},
      {(FTmp / "f").string(), (FTmp / "g" / "recibo.pdf").string(), FTmp / "g" / "recibo.pdf"},
  };
  for (const Caso &c : casos) {
    TFiscalNFeDANFEFR danfe;
    danfe.SetFastFile(ModeloPadrao());
    danfe.SetPathPDF(c.PathPDF);
    danfe.SetNomeDocumento(c.NomeDocumento);
    danfe.ImprimirDANFEPDF(&nota.NFe());
    EXPECT_EQ(danfe.ArquivoPDF(), c.Esperado.string()) << c.PathPDF << " " << c.NomeDocumento;
    EXPECT_TRUE(fs::is_regular_file(c.Esperado)) << c.Esperado;
  }

  // A folder that cannot be made: the platform's error, and no name.
  testsupport::WriteFile(FTmp / "arquivo", "x");
  TFiscalNFeDANFEFR danfe;
  danfe.SetFastFile(ModeloPadrao());
  danfe.SetPathPDF((FTmp / "arquivo" / "pdf").string());
  EXPECT_NE(MensagemDe<EFiscalDFeException>([&] {
              danfe.ImprimirDANFEPDF(&nota.NFe());
            }).find("Não foi possível criar a pasta"),
            std::string::npos);
  EXPECT_EQ(danfe.ArquivoPDF(), "");
}

TEST_F(DANFeTest, ErrosDoModeloEDoComponente) {
  const TNFe nota = notasteste::NFCeSimplesNacional();
  struct Caso {
    std::string FastFile;
    std::string Mensagem;
  };
  const std::string ausente = (FTmp / "Schemas" / "DANFeNFCe.fr3").string();
  const Caso casos[] = {
      {"", "Caminho do arquivo de impressão do DANFE não assinalado."},
      {"  \t", "Caminho do arquivo de impressão do DANFE não assinalado."},
      {ausente, "Caminho do arquivo de impressão do DANFE \"" + ausente + "\" inválido."},
      {"/nao/existe/DANFeNFCe.HTML",
       "Caminho do arquivo de impressão do DANFE \"/nao/existe/DANFeNFCe.HTML\" inválido."},
      {"<p>{{#Identificacao}}</p>",
       "Modelo do DANFE informado no texto inválido: Unclosed section \"Identificacao\" at 3"},
  };
  for (const Caso &c : casos) {
    FDANFe.SetFastFile(c.FastFile);
    EXPECT_EQ(MensagemDe<EFiscalNFeDANFEFR>([&] { FDANFe.ImprimirDANFEPDF(&nota); }), c.Mensagem)
        << c.FastFile;
  }
  // The folder that holds a template is not a template.
  FDANFe.SetFastFile(testsupport::SourceDir().string());
  EXPECT_NE(MensagemDe<EFiscalNFeDANFEFR>([&] { FDANFe.ImprimirDANFEPDF(&nota); }), "");

  TFiscalNFeDANFEFR solto;
  solto.SetFastFile(ModeloPadrao());
  EXPECT_EQ(MensagemDe<EFiscalNFeDANFEFR>([&] { solto.ImprimirDANFEPDF(nullptr); }),
            "Propriedade FiscalNFe não assinalada.");
  // Printing through the component needs a generator.
  FNFe.SetDANFE(nullptr);
  EXPECT_EQ(MensagemDe<EFiscalNFeException>([&] { Notas().ImprimirPDF(); }),
            "Componente DANFE não associado.");
}

TEST_F(DANFeTest, ModeloEmTextoEMudancaDoArquivo) {
  const NotaFiscal &nota = Assinada(notasteste::NFCeRegimeNormal());
  FDANFe.SetFastFile(
      "<p style=\"font-size: 6pt\">Chave {{Identificacao.Chave}}</p><p>de {{Emitente.xNome}}</p>"
      "<p><img src=\"ImgQrCode1\" width=\"100\" height=\"100\"></p>");
  FDANFe.ImprimirDANFEPDF(&nota.NFe());
  const fs::path pdf = FDANFe.ArquivoPDF();
  const std::string texto = TextoDoPDF(pdf);
  EXPECT_NE(texto.find("Chave " + nota.NumID() + " de " + nota.NFe().Emit.xNome), std::string::npos)
      << texto;
  EXPECT_EQ(QRCodeDoPDF(pdf), nota.NFe().infNFeSupl.qrCode);

  // A template file is read again when it changes.
  const fs::path arquivo = FTmp / "modelo.html";
  testsupport::WriteFile(arquivo, "<p>primeiro {{Identificacao.nNF}}</p>");
  FDANFe.SetFastFile(arquivo.string());
  FDANFe.ImprimirDANFEPDF(&nota.NFe());
  EXPECT_NE(TextoDoPDF(FDANFe.ArquivoPDF()).find("primeiro"), std::string::npos);
  testsupport::WriteFile(arquivo, "<p>segundo modelo {{Identificacao.nNF}}</p>");
  FDANFe.ImprimirDANFEPDF(&nota.NFe());
  EXPECT_NE(TextoDoPDF(FDANFe.ArquivoPDF()).find("segundo modelo"), std::string::npos);
}

TEST_F(DANFeTest, ListaVaziaEListaComDuasNotas) {
  const NotaFiscal &primeira = Assinada(notasteste::NFCeSimplesNacional());
  FDANFe.ImprimirDANFEPDF(&primeira.NFe());
  ASSERT_NE(FDANFe.ArquivoPDF(), "");

  // Nothing to print: no file, no name, no error.
  Notas().Clear();
  Notas().ImprimirPDF();
  EXPECT_EQ(FDANFe.ArquivoPDF(), "");

  // Two notes: one page each, in one file named by the last.
  Assinada(notasteste::NFCeSimplesNacional());
  TNFe outra = notasteste::NFCeRegimeNormal();
  NotaFiscal &segunda = Notas().Add();
  segunda.NFe().Assign(outra);
  segunda.Assinar();
  Notas().ImprimirPDF();
  const fs::path pdf = FDANFe.ArquivoPDF();
  EXPECT_EQ(pdf.filename(), segunda.NumID() + "-nfe.pdf");
  const auto paginas = PaginasDoPDF(pdf);
  ASSERT_EQ(paginas.size(), 2u);
  const std::string texto = TextoDoPDF(pdf);
  EXPECT_NE(texto.find(danfe::ChaveEmGrupos(Notas().Items(0).NumID())), std::string::npos);
  EXPECT_NE(texto.find(danfe::ChaveEmGrupos(segunda.NumID())), std::string::npos);
  // Each page as tall as its own receipt.
  EXPECT_NE(paginas[0].second, paginas[1].second);

  // One note of the list: its own page.
  Notas().Items(0).ImprimirPDF();
  EXPECT_EQ(fs::path(FDANFe.ArquivoPDF()).filename(), Notas().Items(0).NumID() + "-nfe.pdf");
  EXPECT_EQ(PaginasDoPDF(FDANFe.ArquivoPDF()).size(), 1u);
}

TEST_F(DANFeTest, LarguraDoPapelEMargens) {
  const NotaFiscal &nota = Assinada(notasteste::NFCeSimplesNacional());
  auto imprimir = [&] {
    FDANFe.ImprimirDANFEPDF(&nota.NFe());
    return PaginasDoPDF(FDANFe.ArquivoPDF()).at(0);
  };
  FDANFe.SetLarguraBobina(58);
  const auto estreita = imprimir();
  EXPECT_NEAR(estreita.first, 58 / 25.4 * 72, 1);
  EXPECT_EQ(QRCodeDoPDF(FDANFe.ArquivoPDF()), nota.NFe().infNFeSupl.qrCode);

  // Margins of 0 keep the template's (10 mm above and below here); one set
  // on the generator replaces it.
  FDANFe.SetFastFile("<meta name=\"margens\" content=\"10 2 10 2\"><p>x</p>");
  FDANFe.Margens() = {0, 0, 0, 0};
  const auto doModelo = imprimir();
  FDANFe.Margens().Superior = 1;
  FDANFe.Margens().Inferior = 0.5;
  const auto doGerador = imprimir();
  EXPECT_NEAR(doModelo.second - doGerador.second, (20 - 1.5) / 25.4 * 72, 1);

  FDANFe.Margens() = {0, 0, 30, 30};
  EXPECT_EQ(MensagemDe<EFiscalNFeDANFEFR>(imprimir),
            "A largura do papel do DANFE (58 mm) não comporta as margens esquerda e direita "
            "(30 e 30 mm).");
}

TEST_F(DANFeTest, QRCodeEEnderecoCalculadosQuandoANotaNaoTem) {
  // A note loaded without infNFeSupl (a point of sale's unsigned file).
  TNFe nota = notasteste::NFCeRegimeNormal();
  nota.infNFeSupl = {};
  nota.Ide.cUF = 51;
  FDANFe.SetFastFile(
      "<p>{{Identificacao.URL}}</p><img src=\"ImgQrCode\" width=\"100\" height=\"100\">");
  FDANFe.ImprimirDANFEPDF(&nota);
  EXPECT_EQ(QRCodeDoPDF(FDANFe.ArquivoPDF()), FNFe.GetURLQRCode(nota));
  EXPECT_NE(TextoDoPDF(FDANFe.ArquivoPDF()).find(FNFe.GetURLConsultaNFCe(nota)), std::string::npos);
}

TEST_F(DANFeTest, FerramentaNfeDanfe) {
  const NotaFiscal &nota = Assinada(notasteste::NFCeCartaoComTroco());
  const fs::path xml = FTmp / "venda.xml";
  testsupport::WriteFile(xml, nota.XMLOriginal());
  const fs::path pasta = FTmp / "saida";
  const auto r =
      notaarquivo::RodarCli("danfe " + Aspas(xml.string()) + " -o " + Aspas(pasta.string()) +
                            " --modelo " + Aspas(ModeloPadrao()) + " --largura 58");
  const fs::path pdf = pasta / (nota.NumID() + "-nfe.pdf");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida, pdf.string() + "\n");
  EXPECT_EQ(r.Erro, "");
  EXPECT_EQ(QRCodeDoPDF(pdf), nota.NFe().infNFeSupl.qrCode);
  EXPECT_NEAR(PaginasDoPDF(pdf).at(0).first, 58 / 25.4 * 72, 1);

  // A file that fails does not stop the others; the exit code tells.
  const auto falha = notaarquivo::RodarCli(
      "danfe " + Aspas((FTmp / "nao-existe.xml").string()) + " " + Aspas(xml.string()) + " -o " +
      Aspas(pasta.string()) + " --modelo " + Aspas(ModeloPadrao()));
  EXPECT_EQ(falha.Codigo, 1);
  EXPECT_EQ(falha.Saida, pdf.string() + "\n");
  EXPECT_TRUE(falha.Erro.starts_with("nfe danfe: " + (FTmp / "nao-existe.xml").string() + ": "))
      << falha.Erro;
  // Without the template beside the program or given: its message.
  const auto semModelo = notaarquivo::RodarCli("danfe " + Aspas(xml.string()) + " -o " +
                                               Aspas(pasta.string()) + " --modelo /nao/ha.html");
  EXPECT_EQ(semModelo.Codigo, 1);
  EXPECT_NE(
      semModelo.Erro.find("Caminho do arquivo de impressão do DANFE \"/nao/ha.html\" inválido."),
      std::string::npos)
      << semModelo.Erro;
  EXPECT_EQ(notaarquivo::RodarCli("danfe").Codigo, 2);
  EXPECT_EQ(notaarquivo::RodarCli("danfe " + Aspas(xml.string()) + " --largura 0").Codigo, 2);

  // The tool copied alone, without the receipt's program beside it: it says
  // which program it could not run (and still knows the command's usage).
  const fs::path sozinha = FTmp / "sozinha" / "nfe";
  fs::create_directories(sozinha.parent_path());
  fs::copy_file(NFE_CLI_PATH, sozinha);
  const auto semPrograma = testsupport::ExecutarComando(
      Aspas(sozinha.string()) + " danfe " + Aspas(xml.string()) + " -o " + Aspas(pasta.string()));
  EXPECT_EQ(semPrograma.Codigo, 1);
  EXPECT_EQ(semPrograma.Saida, "");
  EXPECT_TRUE(semPrograma.Erro.starts_with("nfe danfe: não foi possível executar " +
                                           (sozinha.parent_path() / "nfe-danfe").string() + ": "))
      << semPrograma.Erro;
  const auto ajuda = testsupport::ExecutarComando(Aspas(sozinha.string()) + " danfe --help");
  EXPECT_EQ(ajuda.Codigo, 0);
  EXPECT_TRUE(ajuda.Saida.starts_with("Uso: nfe danfe ARQUIVO.xml")) << ajuda.Saida;
}

TEST_F(DANFeTest, DadosDaNota) {
  TNFe nota = notasteste::NFCeRegimeNormal();
  nota.Dest.xNome = "";
  nota.Det[0].Prod.xProd = "SUCO <b>UVA</b> & MAÇÃ";
  nota.Det[0].Prod.qCom = Currency(2);
  nota.Det[0].Prod.vUnCom = 1234.5;
  nota.InfAdic.infCpl = "Linha 1|Linha 2";

  EXPECT_EQ(Preencher("{{Destinatario.Consumidor}}", nota), "CONSUMIDOR CPF: 123.456.789-09");
  EXPECT_EQ(danfe::FormatarCNPJCPF("11222333000181"), "11.222.333/0001-81");
  EXPECT_EQ(danfe::FormatarCNPJCPF("52998224725"), "529.982.247-25");
  EXPECT_EQ(danfe::FormatarCNPJCPF("12ABC34501DE35"), "12.ABC.345/01DE-35");
  EXPECT_EQ(danfe::FormatarCNPJCPF("123"), "123");
  // Values are escaped: a product name cannot change the layout.
  EXPECT_TRUE(Preencher("{{#DadosProdutos}}{{Item}} {{xProd}}: {{qCom}} x {{vUnCom}};"
                        "{{/DadosProdutos}}",
                        nota)
                  .starts_with("001 SUCO &lt;b&gt;UVA&lt;/b&gt; &amp; MAÇÃ: 2 x 1.234,50;002 "));
  // The point of sale's line separator becomes a line break.
  EXPECT_EQ(Preencher("{{InformacoesAdicionais.infCpl}}", nota), "Linha 1<br>Linha 2");
  // An empty text is not set.
  EXPECT_EQ(Preencher("[{{Destinatario.xNome}}][{{#Destinatario.xNome}}nome{{/Destinatario.xNome}}]"
                      "[{{^Destinatario.xNome}}sem nome{{/Destinatario.xNome}}]",
                      nota),
            "[][][sem nome]");
  TNFe chave;
  chave.infNFe.ID = "NFe51261211222333000181650010000000011000000015";
  EXPECT_EQ(Preencher("{{Identificacao.Chave}}|{{Identificacao.ChaveFormatada}}", chave),
            "51261211222333000181650010000000011000000015|"
            "5126 1211 2223 3300 0181 6500 1000 0000 0110 0000 0015");

  // The logo only when its file can be read.
  FDANFe.SetLogo((FTmp / "logo.png").string());
  EXPECT_EQ(Preencher("[{{Parametros.Imagem}}]", nota), "[]");
  testsupport::WriteFile(FTmp / "logo.png", "png");
  EXPECT_EQ(Preencher("[{{Parametros.Imagem}}]", nota), "[" + (FTmp / "logo.png").string() + "]");
}

}  // namespace
