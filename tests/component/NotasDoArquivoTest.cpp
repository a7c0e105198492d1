// TNotasDoArquivo: the notes of a file of many, found first and loaded one
// at a time.  A regular UTF-8 file is read in place from a private mapped
// copy, any other input from its text decoded into memory; either way the
// notes, their order and the errors are those NotasFiscais.LoadFromFile
// gives for the same file, and the notes stay as they were when the file was
// opened whatever happens to it afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "NotaArquivoTestUtil.h"
#include "nfe/component/NotasDoArquivo.h"
#include "nfe/model/Descritor.h"
#include "nfe/xml/NFeW.h"

using namespace notaarquivo;

namespace {

struct TNotaLida {
  std::string Chave, Xml, NomeArq;
  bool operator==(const TNotaLida &) const = default;
};
void PrintTo(const TNotaLida &n, std::ostream *os) {
  *os << n.Chave << " (" << n.Xml.size() << " bytes, NomeArq '" << n.NomeArq << "')";
}

TNotaLida Lida(const NotaFiscal &nota) {
  return {nota.NumID(), nota.XMLOriginal(), nota.NomeArq()};
}

// NFC-e of consecutive numbers with accented product names, as the point of
// sale writes them.
std::vector<std::string> NotasDoPDV(int quantas) {
  notasteste::TRelogioFixo relogio;
  std::vector<std::string> notas;
  for (int i = 0; i < quantas; ++i) {
    TNFe nota = notasteste::NFCe10Itens();
    nota.Ide.nNF = 500 + i;
    nota.Ide.cNF = 30000000 + i;
    nota.Det[1].Prod.xProd = "PÃO FRANCÊS " + std::to_string(i);
    TNFeW w(nota);
    w.Gerador.Opcoes.RetirarAcentos = false;
    w.GerarXml();
    notas.push_back(w.Gerador.ArquivoFormatoXML);
  }
  return notas;
}

const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string Lote(const std::vector<std::string> &notas, const std::string &declaracao = kDeclaracao,
                 const std::string &entre = "\n") {
  std::string xml = declaracao + "<lote>";
  for (const std::string &n : notas) xml += n + entre;
  return xml + "</lote>\n";
}

// A comment of `tamanho` bytes of three-byte characters after `recuo` spaces:
// whatever blocks a reader checks the text in, some of its boundaries fall
// inside a character.
std::string ComentarioLongo(std::size_t recuo, std::size_t tamanho) {
  std::string euros;
  euros.reserve(tamanho);
  while (euros.size() < tamanho) euros += "\xE2\x82\xAC";
  return std::string(recuo, ' ') + "<!--" + euros + "-->";
}

// $TMPDIR for the life of the object.
class TPastaTemporaria {
public:
  explicit TPastaTemporaria(const std::string &pasta) {
    if (const char *v = std::getenv("TMPDIR")) FAntes = v;
    ::setenv("TMPDIR", pasta.c_str(), 1);
  }
  ~TPastaTemporaria() {
    if (FAntes)
      ::setenv("TMPDIR", FAntes->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

private:
  std::optional<std::string> FAntes;
};

class NotasDoArquivo : public ::testing::Test {
protected:
  void SetUp() override { ConfigurarComponente(FNFe, FTmp.path()); }

  fs::path Gravar(const std::string &nome, const std::string &bytes) {
    return GravarEm(FTmp.path(), nome, bytes);
  }

  // The notes as the component loads the whole file at once.
  std::vector<TNotaLida> DoComponente(const fs::path &arquivo) {
    TNotasFiscais &notas = FNFe.NotasFiscais();
    notas.Clear();
    notas.LoadFromFile(arquivo.string());
    std::vector<TNotaLida> r;
    for (int i = 0; i < notas.Count(); ++i) r.push_back(Lida(notas.Items(i)));
    notas.Clear();
    return r;
  }

  std::vector<TNotaLida> Carregadas(const TNotasDoArquivo &arquivo) {
    std::vector<TNotaLida> r;
    for (std::size_t i = 0; i < arquivo.Quantas(); ++i) {
      FNFe.NotasFiscais().Clear();
      r.push_back(Lida(arquivo.Carregar(i, FNFe.NotasFiscais())));
    }
    FNFe.NotasFiscais().Clear();
    return r;
  }

  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
};

TEST_F(NotasDoArquivo, ArquivoUtf8LidoDaCopiaComAsNotasDoComponente) {
  const std::vector<std::string> notas = NotasDoPDV(3);
  const std::string lote = Lote(notas);
  ASSERT_NE(lote.find("P\xC3\x83O"), std::string::npos);  // the accents are there
  const std::size_t corte = lote.find(notas[1]) + notas[1].size() / 2;
  struct Caso {
    std::string nome, bytes;
    std::size_t quantas;
  };
  const Caso casos[] = {
      {"utf8.xml", lote, 3},
      {"marca-utf8.xml", "\xEF\xBB\xBF" + lote, 3},
      {"sem-declaracao.xml", Lote(notas, ""), 3},
      {"ascii-declarado.xml", Lote(notas, "<?xml version='1.0' encoding='us-ascii'?>"), 3},
      {"crlf.xml", Lote(notas, kDeclaracao, "\r\n"), 3},
      {"comentario-0.xml", Lote(notas, kDeclaracao, ComentarioLongo(0, 3 << 20)), 3},
      {"comentario-1.xml", Lote(notas, kDeclaracao, ComentarioLongo(1, 3 << 20)), 3},
      {"comentario-2.xml", "\xEF\xBB\xBF" + Lote(notas, kDeclaracao, ComentarioLongo(2, 3 << 20)),
       3},
      // A file cut short loses the note it cuts, as ever.
      {"cortado.xml", lote.substr(0, corte), 1},
  };
  for (const Caso &c : casos) {
    const fs::path arquivo = Gravar(c.nome, c.bytes);
    const TNotasDoArquivo lido(arquivo.string());
    EXPECT_TRUE(lido.Mapeado()) << c.nome;
    ASSERT_EQ(lido.Quantas(), c.quantas) << c.nome;
    const std::vector<TNotaLida> carregadas = Carregadas(lido);
    EXPECT_EQ(carregadas, DoComponente(arquivo)) << c.nome;
    EXPECT_EQ(carregadas[0].NomeArq, arquivo.string()) << c.nome;
    // Loading a note again gives it again: the pages given back are read
    // again from the copy.
    EXPECT_EQ(Carregadas(lido), carregadas) << c.nome;
  }
}

TEST_F(NotasDoArquivo, OutrasCodificacoesLidasEmMemoriaComoAntes) {
  const std::vector<std::string> notas = NotasDoPDV(3);
  const std::vector<TNotaLida> utf8 = DoComponente(Gravar("utf8.xml", Lote(notas)));
  ASSERT_EQ(utf8.size(), 3u);
  const std::string latin1 = Latin1(Lote(notas, ""));
  ASSERT_NE(latin1.find("P\xC3O"), std::string::npos);
  struct Caso {
    std::string nome, bytes;
    bool comoUtf8;  // the same notes as the UTF-8 file
  };
  const Caso casos[] = {
      {"windows-1252.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + latin1, true},
      {"iso-8859-1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1, true},
      {"1252-sem-declaracao.xml", latin1, true},
      {"1252-declarado-utf8.xml", kDeclaracao + latin1, true},
      {"utf16le.xml", Utf16LE(latin1), true},
      // Not UTF-8 only after the first megabytes.
      {"1252-no-fim.xml", Lote(notas, kDeclaracao, ComentarioLongo(0, 3 << 20) + "<!-- \xC3 -->"),
       false},
      // A byte-order mark before bytes that are not UTF-8: repaired.
      {"marca-utf8-1252.xml", "\xEF\xBB\xBF" + latin1, false},
      // Byte 0 at the end (a file padded by the writer) is dropped.
      {"nulos-no-fim.xml", Lote(notas) + std::string(3, '\0'), true},
  };
  for (const Caso &c : casos) {
    const fs::path arquivo = Gravar(c.nome, c.bytes);
    const TNotasDoArquivo lido(arquivo.string());
    EXPECT_FALSE(lido.Mapeado()) << c.nome;
    ASSERT_EQ(lido.Quantas(), 3u) << c.nome;
    const std::vector<TNotaLida> carregadas = Carregadas(lido);
    EXPECT_EQ(carregadas, DoComponente(arquivo)) << c.nome;
    for (std::size_t i = 0; i < carregadas.size(); ++i) {
      EXPECT_EQ(carregadas[i].Chave, utf8[i].Chave) << c.nome;
      if (c.comoUtf8) {
        EXPECT_EQ(carregadas[i].Xml, utf8[i].Xml) << c.nome;
      }
    }
  }
}

// Notes taken while the file is still being searched, each as soon as it is
// found, by a thread of its own; when the text proves not to be well-formed
// past some notes, the waiting thread is told to stop.
TEST_F(NotasDoArquivo, NotasTomadasEnquantoOArquivoESeparado) {
  const std::string lote = Lote(NotasDoPDV(3));
  const fs::path bom = Gravar("lote.xml", lote);
  std::vector<std::string> chaves;
  for (const TNotaLida &n : DoComponente(bom)) chaves.push_back(n.Chave);
  ASSERT_EQ(chaves.size(), 3u);
  struct Caso {
    fs::path arquivo;
    bool bemFormado;
  };
  const Caso casos[] = {
      {bom, true},
      {Gravar("mal-formado.xml", lote.substr(0, lote.size() - 8) + "</lotx>\n"), false},
  };
  for (const Caso &c : casos) {
    TNotasDoArquivo lido(c.arquivo.string(), TNotasDoArquivo::SepararDepois);
    EXPECT_EQ(lido.Quantas(), 0u);
    std::vector<std::string> tomadas;
    bool alemDaUltima = true, separado = !c.bemFormado;
    std::thread leitor([&] {
      TFiscalNFe nfe;
      ConfigurarComponente(nfe, FTmp.path());
      for (std::size_t i = 0; lido.Aguardar(i); ++i) {
        nfe.NotasFiscais().Clear();
        tomadas.push_back(lido.Carregar(i, nfe.NotasFiscais()).NumID());
      }
      alemDaUltima = lido.Aguardar(3);
      separado = lido.AguardarSeparacao();
    });
    if (c.bemFormado)
      EXPECT_NO_THROW(lido.Separar());
    else
      EXPECT_THROW(lido.Separar(), EFiscalNFeException);
    leitor.join();
    EXPECT_FALSE(alemDaUltima) << c.arquivo;
    EXPECT_EQ(separado, c.bemFormado) << c.arquivo;
    EXPECT_EQ(lido.Quantas(), 3u) << c.arquivo;
    // Whole, in order; the thread may have taken some of the notes found
    // before the error, never one after.
    if (c.bemFormado) {
      EXPECT_EQ(tomadas, chaves);
    } else {
      ASSERT_LE(tomadas.size(), chaves.size());
      EXPECT_TRUE(std::equal(tomadas.begin(), tomadas.end(), chaves.begin()));
    }
  }
}

TEST_F(NotasDoArquivo, SemCopiaPossivelLidoEmMemoria) {
  const fs::path arquivo = Gravar("lote.xml", Lote(NotasDoPDV(2)));
  const TPastaTemporaria semPasta((FTmp / "nao-existe").string());
  const TNotasDoArquivo lido(arquivo.string());
  EXPECT_FALSE(lido.Mapeado());
  ASSERT_EQ(lido.Quantas(), 2u);
  EXPECT_EQ(Carregadas(lido), DoComponente(arquivo));
}

TEST_F(NotasDoArquivo, ErrosDoArquivoComoOsDoComponente) {
  const std::vector<std::string> notas = NotasDoPDV(2);
  const std::string lote = Lote(notas);
  fs::create_directory(FTmp / "pasta.xml");
  const fs::path grande = Gravar("grande.xml", "");
  fs::resize_file(grande, (std::size_t{64} << 20) + 1);  // sparse: past the limit
  const fs::path arquivos[] = {
      Gravar("mal-formado.xml", lote.substr(0, lote.size() - 8) + "</lotx>\n"),
      Gravar("nulo-no-meio.xml", Lote(notas, kDeclaracao, std::string("\0", 1))),
      Gravar("protocolo-cortado.xml",
             kDeclaracao + "<nfeProc versao=\"4.00\">" + notas[0] + "<protNFe><infProt>"),
      FTmp / "nao-existe.xml",
      FTmp / "pasta.xml",
      grande,
  };
  for (const fs::path &arquivo : arquivos) {
    const std::string esperado =
        MensagemDe<std::exception>([&] { FNFe.NotasFiscais().LoadFromFile(arquivo.string()); });
    EXPECT_NE(esperado, "(nenhuma exceção)") << arquivo;
    EXPECT_EQ(MensagemDe<std::exception>([&] { TNotasDoArquivo lido(arquivo.string()); }), esperado)
        << arquivo;
  }
  // An empty file has no notes, and is no error here either.
  EXPECT_EQ(TNotasDoArquivo(Gravar("vazio.xml", "").string()).Quantas(), 0u);
  EXPECT_EQ(DoComponente(FTmp / "vazio.xml").size(), 0u);
}

TEST_F(NotasDoArquivo, EntradaPadraoLidaEmMemoriaSemNomeDeArquivo) {
  const fs::path arquivo = Gravar("lote.xml", Lote(NotasDoPDV(2)));
  std::vector<TNotaLida> esperadas = DoComponente(arquivo);
  for (TNotaLida &n : esperadas) n.NomeArq.clear();

  TDescritor guardada(::dup(STDIN_FILENO));
  ASSERT_TRUE(guardada);
  std::optional<TNotasDoArquivo> lido;
  {
    TDescritor entrada(::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(entrada);
    ASSERT_EQ(::dup2(entrada.get(), STDIN_FILENO), STDIN_FILENO);
    lido.emplace("-");
    ASSERT_EQ(::dup2(guardada.get(), STDIN_FILENO), STDIN_FILENO);
  }
  EXPECT_FALSE(lido->Mapeado());
  EXPECT_EQ(Carregadas(*lido), esperadas);
}

// Another program rewrites or truncates the input while the notes are being
// prepared: the notes are those the file held when it was opened, and the
// reader does not die (a mapping of the input itself would show the new
// bytes, and get SIGBUS past the new end).
TEST_F(NotasDoArquivo, ArquivoReescritoOuTruncadoDepoisNaoMudaAsNotas) {
  const fs::path arquivo = Gravar("lote.xml", Lote(NotasDoPDV(3)));
  const std::vector<TNotaLida> esperadas = DoComponente(arquivo);
  const TNotasDoArquivo lido(arquivo.string());
  ASSERT_TRUE(lido.Mapeado());
  ASSERT_EQ(lido.Quantas(), 3u);

  {  // rewritten in place, same size
    std::fstream f(arquivo, std::ios::in | std::ios::out | std::ios::binary);
    const std::string outro(fs::file_size(arquivo), 'x');
    f.write(outro.data(), static_cast<std::streamsize>(outro.size()));
    ASSERT_TRUE(f.flush());
  }
  EXPECT_EQ(Carregadas(lido), esperadas);

  fs::resize_file(arquivo, 0);
  EXPECT_EQ(Carregadas(lido), esperadas);
  fs::remove(arquivo);
  EXPECT_EQ(Carregadas(lido), esperadas);
}

// Workers load notes of the same file at once, each into its own list.
TEST_F(NotasDoArquivo, VariasThreadsCarregamAoMesmoTempo) {
  const fs::path arquivo = Gravar("lote.xml", Lote(NotasDoPDV(16)));
  const TNotasDoArquivo lido(arquivo.string());
  ASSERT_TRUE(lido.Mapeado());
  const std::vector<TNotaLida> esperadas = Carregadas(lido);
  ASSERT_EQ(esperadas.size(), 16u);

  constexpr std::size_t kThreads = 4;
  std::vector<std::vector<TNotaLida>> porThread(kThreads);
  std::vector<std::string> erros(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        TFiscalNFe nfe;
        ConfigurarComponente(nfe, FTmp.path());
        for (int volta = 0; volta < 3; ++volta)
          for (std::size_t i = t; i < lido.Quantas(); i += kThreads) {
            nfe.NotasFiscais().Clear();
            porThread[t].push_back(Lida(lido.Carregar(i, nfe.NotasFiscais())));
          }
      } catch (const std::exception &e) {
        erros[t] = e.what();
      }
    });
  for (std::thread &t : threads) t.join();
  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(erros[t], "") << t;
    std::size_t k = 0;
    for (int volta = 0; volta < 3; ++volta)
      for (std::size_t i = t; i < esperadas.size(); i += kThreads, ++k) {
        ASSERT_LT(k, porThread[t].size());
        EXPECT_EQ(porThread[t][k], esperadas[i]) << "thread " << t << ", nota " << i;
      }
  }
}

}  // namespace
