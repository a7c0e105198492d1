// nfe preparar on files of many notes, whose files are flushed to disk in
// groups: a line "CHAVE ARQUIVO" only for a file that is on disk, whole, and
// every good note kept whatever fails beside it in its group (a note the
// schema refuses, a name that cannot be replaced, a file-size limit met half
// way through a file).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "NotaArquivoTestUtil.h"
#include "nfe/xml/NFeW.h"

using namespace notaarquivo;

namespace {

struct TNotaDoPDV {
  std::string Xml, Chave;
};

TNotaDoPDV DoPDV(TNFe nota) {
  TNFeW w(nota);
  w.GerarXml();
  TNotaDoPDV r;
  r.Xml = w.Gerador.ArquivoFormatoXML;
  r.Chave = r.Xml.substr(r.Xml.find("Id=\"NFe") + 7, 44);
  return r;
}

// A note of the kind `criar` makes, with its own number (and so its own key).
TNotaDoPDV Numerada(TNFe (*criar)(), int nNF, bool valida = true) {
  notasteste::TRelogioFixo relogio;
  TNFe nota = criar();
  nota.Ide.nNF = nNF;
  nota.Ide.cNF = 20000000 + nNF;
  if (!valida) nota.Emit.xNome = "";  // the schema refuses an empty name
  return DoPDV(nota);
}

std::string Arquivo(const std::vector<TNotaDoPDV> &notas) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lote>";
  for (const TNotaDoPDV &n : notas) xml += n.Xml + "\n";
  return xml + "</lote>";
}

std::vector<std::string> Linhas(const std::string &texto) {
  std::vector<std::string> linhas;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);) linhas.push_back(l);
  return linhas;
}

class CliPrepararLote : public ::testing::Test {
protected:
  void SetUp() override { GravarSegredosDaCli(FTmp.path()); }

  // `antes` runs in the shell before the tool (a limit, say); `opcoes` go
  // after the others.
  TResultadoCli Preparar(const std::vector<TNotaDoPDV> &notas, const std::string &saida,
                         const std::string &antes = "", const std::string &opcoes = "") {
    return PrepararTexto(Arquivo(notas), saida, antes, opcoes);
  }
  TResultadoCli PrepararTexto(const std::string &texto, const std::string &saida,
                              const std::string &antes = "", const std::string &opcoes = "") {
    testsupport::WriteFile(FTmp / "lote.xml", texto);
    return testsupport::ExecutarComando(
        antes + Aspas(NFE_CLI_PATH) + " preparar " + Aspas((FTmp / "lote.xml").string()) +
        " --pfx " + Aspas((FTmp / "cert.pfx").string()) + " --senha-arquivo " +
        Aspas((FTmp / "senha").string()) + " --csc-id 1 --csc-arquivo " +
        Aspas((FTmp / "csc").string()) + " --schemas " + Aspas(PastaPL009().string()) +
        " --pasta-saida " + Aspas((FTmp / saida).string()) + " --fuso -03:00 " + opcoes +
        " </dev/null");
  }
  fs::path Destino(const std::string &saida, const std::string &chave) const {
    return FTmp / saida / MesAtual() / (chave + "-nfe.xml");
  }
  // What the folder holds besides the notes' files: temporaries left behind.
  std::vector<std::string> Restos(const std::string &saida) const {
    std::vector<std::string> restos;
    for (const auto &e : fs::directory_iterator(FTmp / saida / MesAtual()))
      if (!e.path().filename().string().ends_with("-nfe.xml") || !e.is_regular_file())
        restos.push_back(e.path().filename().string());
    return restos;
  }

  testsupport::TempDir FTmp;
};

// The same run with a number of threads.
class CliPrepararLoteTarefas : public CliPrepararLote, public ::testing::WithParamInterface<int> {};

// More notes than one group holds, with failures in the middle of groups:
// two notes the schema refuses (found while preparing) and one whose name is
// taken by a folder (found only when the group is flushed and renamed).
// Every other note is on disk, whole and signed, with its line, in the
// file's order; the failed ones have no line and no file.
//
// With several threads the notes are finished out of order and each
// thread flushes its own groups: the lines and reports still come in the
// file's order.
//
// Run under a low open-files limit: each note holds its file open until its
// group is flushed, so the groups shrink to fit (here to 36 notes in all)
// rather than fail their notes for want of a file descriptor.
TEST_P(CliPrepararLoteTarefas, FalhasNoMeioDoGrupoNaoLevamAsOutrasNotas) {
  std::vector<TNotaDoPDV> notas;
  const std::set<int> recusadas{3, 131}, bloqueadas{70};
  for (int i = 0; i < 140; ++i)
    notas.push_back(Numerada(notasteste::NFCe10Itens, 500 + i, !recusadas.contains(i)));
  for (int i : bloqueadas) {
    fs::create_directories(Destino("saida", notas[i].Chave) / "ocupado");
  }

  const TResultadoCli r =
      Preparar(notas, "saida", "ulimit -n 100; ", "--tarefas " + std::to_string(GetParam()));
  EXPECT_EQ(r.Codigo, 1);

  std::vector<std::string> esperadas;
  for (int i = 0; i < 140; ++i)
    if (!recusadas.contains(i) && !bloqueadas.contains(i))
      esperadas.push_back(notas[i].Chave + " " + Destino("saida", notas[i].Chave).string());
  EXPECT_EQ(Linhas(r.Saida), esperadas);
  for (int i = 0; i < 140; ++i) {
    if (recusadas.contains(i) || bloqueadas.contains(i)) continue;
    const std::string xml = testsupport::ReadFile(Destino("saida", notas[i].Chave));
    ASSERT_TRUE(xml.ends_with("</Signature></NFe>")) << i;
  }
  EXPECT_EQ(Xmlsec1(Destino("saida", notas[0].Chave)), 0);
  EXPECT_EQ(Xmllint(Destino("saida", notas[139].Chave)), 0);

  // One report per failed note, in the file's order (a report may take
  // several lines: the schema's reasons).
  std::vector<std::string> relatos;
  for (std::size_t p = r.Erro.find("nfe preparar: nota "); p != std::string::npos;) {
    const std::size_t q = r.Erro.find("nfe preparar: nota ", p + 1);
    relatos.push_back(r.Erro.substr(p, q == std::string::npos ? q : q - p));
    p = q;
  }
  ASSERT_EQ(relatos.size(), 3u) << r.Erro;
  EXPECT_TRUE(relatos[0].starts_with("nfe preparar: nota " + notas[3].Chave +
                                     ": Falha na validação dos dados da nota: 503\r\n"))
      << relatos[0];
  EXPECT_EQ(relatos[1], "nfe preparar: nota " + notas[70].Chave +
                            ": Erro ao salvar.\r\nNão foi possível gravar o arquivo " +
                            Destino("saida", notas[70].Chave).string() +
                            ": o nome é de uma pasta\n");
  EXPECT_TRUE(relatos[2].starts_with("nfe preparar: nota " + notas[131].Chave +
                                     ": Falha na validação dos dados da nota: 631\r\n"))
      << relatos[2];
  EXPECT_TRUE(fs::is_directory(Destino("saida", notas[70].Chave)));
  EXPECT_FALSE(fs::exists(Destino("saida", notas[3].Chave)));
  EXPECT_FALSE(fs::exists(Destino("saida", notas[131].Chave)));
  // The folder in the way is what the test put there; nothing else is left.
  EXPECT_EQ(Restos("saida"), std::vector<std::string>{notas[70].Chave + "-nfe.xml"});
}

INSTANTIATE_TEST_SUITE_P(Tarefas, CliPrepararLoteTarefas, ::testing::Values(1, 3));

// Threads change nothing in what is written: the same files, byte for byte,
// as one thread writes.  A number of threads out of range is refused before
// anything is read.
TEST_F(CliPrepararLote, TarefasGravamOsMesmosArquivos) {
  std::vector<TNotaDoPDV> notas;
  for (int i = 0; i < 12; ++i)
    notas.push_back(
        Numerada(i % 3 ? notasteste::NFCe10Itens : notasteste::NFCeSimplesNacional, 900 + i));
  const TResultadoCli uma = Preparar(notas, "uma", "", "--tarefas 1");
  ASSERT_EQ(uma.Codigo, 0) << uma.Erro;
  const TResultadoCli varias = Preparar(notas, "varias", "", "--tarefas 4");
  ASSERT_EQ(varias.Codigo, 0) << varias.Erro;
  ASSERT_EQ(Linhas(varias.Saida).size(), notas.size());
  for (const TNotaDoPDV &n : notas)
    EXPECT_EQ(testsupport::ReadFile(Destino("varias", n.Chave)),
              testsupport::ReadFile(Destino("uma", n.Chave)))
        << n.Chave;

  for (const std::string valor : {"0", "65", "dois", "2x"}) {
    const TResultadoCli r = Preparar(notas, "recusada", "", "--tarefas " + valor);
    EXPECT_EQ(r.Codigo, 2) << valor;
    EXPECT_NE(r.Erro.find("--tarefas inválido: " + valor), std::string::npos) << r.Erro;
    EXPECT_FALSE(fs::exists(FTmp / "recusada")) << valor;
  }
}

// A file-size limit (as a full disk) met while the group is written: the
// notes whose files are over it fail with a clear reason and leave nothing,
// neither a cut file under their name nor a temporary; the small notes of
// the same group are on disk with their lines.
TEST_F(CliPrepararLote, LimiteDeTamanhoNoMeioDoGrupo) {
  std::vector<TNotaDoPDV> notas;
  for (int i = 0; i < 6; ++i)
    notas.push_back(
        Numerada(i % 2 ? notasteste::NFCe10Itens : notasteste::NFCeSimplesNacional, 800 + i));
  // The sizes of the prepared files, without a limit.
  const TResultadoCli livre = Preparar(notas, "medida");
  ASSERT_EQ(livre.Codigo, 0) << livre.Erro;
  std::uintmax_t maiorPequena = 0, menorGrande = UINTMAX_MAX;
  for (int i = 0; i < 6; ++i) {
    const std::uintmax_t t = fs::file_size(Destino("medida", notas[i].Chave));
    if (i % 2)
      menorGrande = std::min(menorGrande, t);
    else
      maiorPequena = std::max(maiorPequena, t);
  }
  // The shell of std::system is sh, whose ulimit -f counts blocks of 512
  // bytes (POSIX).
  const std::uintmax_t blocos = maiorPequena / 512 + 1;
  ASSERT_LT(blocos * 512, menorGrande);

  const TResultadoCli r = Preparar(notas, "saida", "ulimit -f " + std::to_string(blocos) + "; ");
  EXPECT_EQ(r.Codigo, 1) << r.Erro;
  std::vector<std::string> esperadas;
  std::string errosEsperados;
  for (int i = 0; i < 6; ++i) {
    const fs::path destino = Destino("saida", notas[i].Chave);
    if (i % 2 == 0) {
      esperadas.push_back(notas[i].Chave + " " + destino.string());
      ASSERT_TRUE(fs::exists(destino)) << r.Erro;
      EXPECT_EQ(testsupport::ReadFile(destino),
                testsupport::ReadFile(Destino("medida", notas[i].Chave)));
    } else {
      EXPECT_FALSE(fs::exists(destino));
      errosEsperados += "nfe preparar: nota " + notas[i].Chave +
                        ": Erro ao salvar.\r\nNão foi possível gravar o arquivo " +
                        destino.string() +
                        ": arquivo grande demais (o limite de tamanho de arquivo foi atingido)\n";
    }
  }
  EXPECT_EQ(Linhas(r.Saida), esperadas);
  EXPECT_EQ(r.Erro, errosEsperados);
  EXPECT_EQ(Restos("saida"), std::vector<std::string>{});
}

// A file found not to be well-formed only after hundreds of notes: the
// threads start on the first notes while the rest of the file is searched,
// but the command fails as a whole, with no line and nothing left in the
// output folder, not even a temporary.
TEST_F(CliPrepararLote, ArquivoMalFormadoDepoisDeMuitasNotasNaoDeixaNada) {
  std::vector<TNotaDoPDV> notas;
  for (int i = 0; i < 300; ++i) notas.push_back(Numerada(notasteste::NFCe10Itens, 1000 + i));
  std::string texto = Arquivo(notas);
  texto.replace(texto.rfind("</lote>"), 7, "</lotx>");

  const TResultadoCli r = PrepararTexto(texto, "saida");
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(r.Saida, "");
  EXPECT_TRUE(r.Erro.starts_with("nfe preparar: ")) << r.Erro;
  EXPECT_NE(r.Erro.find("lotx"), std::string::npos) << r.Erro;
  EXPECT_EQ(r.Erro.find("nfe preparar: nota "), std::string::npos) << r.Erro;
  std::vector<std::string> restos;
  if (fs::exists(FTmp / "saida"))
    for (const auto &e : fs::recursive_directory_iterator(FTmp / "saida"))
      if (!e.is_directory()) restos.push_back(e.path().string());
  EXPECT_EQ(restos, std::vector<std::string>{});
}

}  // namespace
