// The activity log file: format, encoding, line limit, durability.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "AmbienteTeste.h"
#include "TestSupport.h"
#include "app/LogAtividade.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

// Fixes the clock; each reading moves it one second forward so that the
// order of the stamps shows which line was taken first.
class TRelogioFixo {
public:
  explicit TRelogioFixo(TDateTime inicio) : FAgora(inicio) {
    SetNowForTesting([this]() {
      const TDateTime t = FAgora;
      FAgora += 1.0 / 86400.0;
      return t;
    });
  }
  ~TRelogioFixo() { SetNowForTesting({}); }

private:
  TDateTime FAgora;
};

std::string Linhas(std::size_t n, const std::string &texto = "linha antiga") {
  std::string s;
  s.reserve(n * (texto.size() + 2));
  for (std::size_t i = 0; i < n; ++i) s += texto + "\r\n";
  return s;
}

std::size_t Contar(const std::string &s, const std::string &trecho) {
  std::size_t n = 0;
  for (std::size_t p = s.find(trecho); p != std::string::npos; p = s.find(trecho, p + 1)) ++n;
  return n;
}

TEST(LogAtividade, PrimeiraLinhaCriaOArquivoNoFormato) {
  testsupport::TempDir dir;
  TRelogioFixo relogio(EncodeDateTime(2021, 12, 31, 23, 59, 5));
  TLogAtividade log(dir.path(), apptest::LogUtf8());
  EXPECT_EQ(log.Arquivo(), dir / "logNotasOffline.txt");
  log.Adicionar("Processo iniciado.");
  EXPECT_EQ(testsupport::ReadFile(log.Arquivo()), "[31/12/2021 23:59:05] : Processo iniciado.\r\n");
  log.Adicionar("");  // an empty text still gets its stamp
  EXPECT_EQ(testsupport::ReadFile(log.Arquivo()),
            "[31/12/2021 23:59:05] : Processo iniciado.\r\n[31/12/2021 23:59:06] : \r\n");
  EXPECT_EQ(log.Linhas(), 2u);
}

TEST(LogAtividade, AcrescentaAUmArquivoExistente) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "logNotasOffline.txt", "[01/01/2020 00:00:00] : antiga\r\n");
  TRelogioFixo relogio(EncodeDateTime(2022, 2, 3, 4, 5, 6));
  {
    TLogAtividade log(dir.path(), apptest::LogUtf8());
    log.Adicionar("nova");
  }
  TLogAtividade outro(dir.path(), apptest::LogUtf8());
  outro.Adicionar("outra");
  EXPECT_EQ(testsupport::ReadFile(dir / "logNotasOffline.txt"),
            "[01/01/2020 00:00:00] : antiga\r\n[03/02/2022 04:05:06] : nova\r\n"
            "[03/02/2022 04:05:07] : outra\r\n");
}

TEST(LogAtividade, CodificacaoDoArquivo) {
  testsupport::TempDir dir;
  TRelogioFixo relogio(EncodeDateTime(2021, 1, 2, 3, 4, 5));
  TOpcoesLog latin;
  latin.Codificacao = "ISO-8859-1";
  {
    TLogAtividade log(dir.path(), latin);
    log.Adicionar("Não existem notas em offline! ✓");
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "logNotasOffline.txt"),
            "[02/01/2021 03:04:05] : N\xE3o existem notas em offline! ?\r\n");
  fs::remove(dir / "logNotasOffline.txt");
  {
    TLogAtividade log(dir.path(), apptest::LogUtf8());
    log.Adicionar("ação ✓");
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "logNotasOffline.txt"),
            "[02/01/2021 03:04:06] : a\xC3\xA7\xC3\xA3o \xE2\x9C\x93\r\n");
  TOpcoesLog invalida;
  invalida.Codificacao = "NAO-EXISTE-9";
  EXPECT_THROW(TLogAtividade(dir.path(), invalida), EFiscalDFeException);
}

TEST(LogAtividade, ArquivoCom999998LinhasRecebeALinha999999) {
  testsupport::TempDir dir;
  const std::string antigo = Linhas(999998);
  testsupport::WriteFile(dir / "logNotasOffline.txt", antigo);
  TRelogioFixo relogio(EncodeDateTime(2023, 5, 6, 7, 8, 9));
  TLogAtividade log(dir.path(), apptest::LogUtf8());
  EXPECT_EQ(log.Linhas(), 999998u);
  log.Adicionar("a ultima que cabe");
  EXPECT_EQ(log.Linhas(), 999999u);
  const std::string agora = testsupport::ReadFile(dir / "logNotasOffline.txt");
  EXPECT_EQ(agora, antigo + "[06/05/2023 07:08:09] : a ultima que cabe\r\n");
}

TEST(LogAtividade, ArquivoCom999999LinhasRecomecaComALinhaDeLimite) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "logNotasOffline.txt", Linhas(999999));
  TRelogioFixo relogio(EncodeDateTime(2023, 5, 6, 7, 8, 9));
  TLogAtividade log(dir.path(), apptest::LogUtf8());
  log.Adicionar("depois do limite");
  EXPECT_EQ(testsupport::ReadFile(dir / "logNotasOffline.txt"),
            "[06/05/2023 07:08:09] : Limite de Linhas Atingido! Limpando log...\r\n"
            "[06/05/2023 07:08:10] : depois do limite\r\n");
  EXPECT_EQ(log.Linhas(), 2u);
  // Nothing left behind, and the new file keeps growing normally.
  std::size_t entradas = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path())) ++entradas;
  EXPECT_EQ(entradas, 1u);
  log.Adicionar("seguinte");
  EXPECT_EQ(log.Linhas(), 3u);
  EXPECT_EQ(Contar(testsupport::ReadFile(dir / "logNotasOffline.txt"), "\r\n"), 3u);
}

// The limit counts lines as a text reader does: CR LF, lone CR and lone LF
// each end one; a text with line breaks adds several lines.
TEST(LogAtividade, ContagemDeLinhasComQuebrasMistas) {
  struct TCaso {
    std::string Conteudo;
    std::uint64_t Linhas;
  };
  const TCaso casos[] = {
      {"", 0},         {"a", 1},       {"a\r\n", 1}, {"a\rb\nc\r\nd", 4},
      {"\r\n\r\n", 2}, {"a\r\r\n", 2}, {"a\n\r", 2},
  };
  for (const TCaso &c : casos) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "logNotasOffline.txt", c.Conteudo);
    TLogAtividade log(dir.path(), apptest::LogUtf8());
    EXPECT_EQ(log.Linhas(), c.Linhas) << c.Conteudo;
  }

  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "logNotasOffline.txt", Linhas(999997));
  TLogAtividade log(dir.path(), apptest::LogUtf8());
  log.Adicionar("Processo concluído!\r\n0 NFC-e enviadas.");  // two lines: 999,999
  EXPECT_EQ(log.Linhas(), 999999u);
  log.Adicionar("recomeça");
  EXPECT_EQ(log.Linhas(), 2u);
}

TEST(LogAtividade, UltimaLinhaSemFimEhTerminadaAntes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "logNotasOffline.txt", "meia linha");
  TRelogioFixo relogio(EncodeDateTime(2024, 1, 1, 0, 0, 0));
  TLogAtividade log(dir.path(), apptest::LogUtf8());
  log.Adicionar("inteira");
  EXPECT_EQ(testsupport::ReadFile(dir / "logNotasOffline.txt"),
            "meia linha\r\n[01/01/2024 00:00:00] : inteira\r\n");
  EXPECT_EQ(log.Linhas(), 2u);
}

// Someone else may remove the file or add to it between two lines.
TEST(LogAtividade, SegueOArquivoPeloNome) {
  testsupport::TempDir dir;
  const fs::path arquivo = dir / "logNotasOffline.txt";
  testsupport::WriteFile(arquivo, Linhas(999996));
  TLogAtividade log(dir.path(), apptest::LogUtf8());
  log.Adicionar("minha");  // 999,997
  {
    std::ofstream outro(arquivo, std::ios::binary | std::ios::app);
    outro << "de outro processo\r\n";  // 999,998
  }
  log.Adicionar("minha 2");  // 999,999
  EXPECT_EQ(log.Linhas(), 999999u);
  log.Adicionar("recomeça");
  EXPECT_EQ(log.Linhas(), 2u);

  fs::remove(arquivo);
  log.Adicionar("depois de apagado");
  EXPECT_EQ(log.Linhas(), 1u);
  EXPECT_NE(testsupport::ReadFile(arquivo).find("] : depois de apagado\r\n"), std::string::npos);

  testsupport::WriteFile(arquivo, "trocado\r\n");  // replaced by a smaller file
  log.Adicionar("x");
  EXPECT_EQ(log.Linhas(), 2u);
}

TEST(LogAtividade, SincronizacaoACadaLinha) {
  testsupport::TempDir dir;
  TOpcoesLog o = apptest::LogUtf8();
  o.IntervaloSync = std::chrono::milliseconds(0);
  TLogAtividade log(dir.path(), o);
  for (int i = 0; i < 5; ++i) log.Adicionar("linha " + std::to_string(i));
  log.Sincronizar();
  EXPECT_EQ(log.Linhas(), 5u);
}

TEST(LogAtividade, PastaInexistenteDaErroClaro) {
  testsupport::TempDir dir;
  TLogAtividade log(dir / "nao" / "existe", apptest::LogUtf8());
  try {
    log.Adicionar("x");
    FAIL() << "deveria falhar";
  } catch (const EFiscalDFeException &e) {
    EXPECT_NE(std::string(e.what()).find("Não foi possível abrir o arquivo de log"),
              std::string::npos)
        << e.what();
  }
}

// Files may not grow past `bytes` while the object lives (a full disk, as
// write() sees it: EFBIG, with SIGXFSZ ignored).
class TDiscoCheio {
public:
  explicit TDiscoCheio(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FAntes);
    FSinalAntes = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = FAntes;
    limite.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limite);
  }
  ~TDiscoCheio() {
    setrlimit(RLIMIT_FSIZE, &FAntes);
    std::signal(SIGXFSZ, FSinalAntes);
  }

private:
  rlimit FAntes{};
  void (*FSinalAntes)(int) = nullptr;
};

// The start-over writes a new file beside the old one; when that fails the
// old lines must still be there, whole, and nothing else is left behind.
TEST(LogAtividade, FalhaAoRecomecarNaoPerdeOArquivoAntigo) {
  testsupport::TempDir dir;
  const std::string antigo = Linhas(999999);
  testsupport::WriteFile(dir / "logNotasOffline.txt", antigo);
  TLogAtividade log(dir.path(), apptest::LogUtf8());
  {
    TDiscoCheio disco(16);  // the new file's two lines do not fit
    EXPECT_THROW(log.Adicionar("x"), EFiscalDFeException);
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "logNotasOffline.txt"), antigo);
  int arquivos = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
  // With room again the start-over happens at the next line.
  log.Adicionar("y");
  EXPECT_EQ(log.Linhas(), 2u);
}

}  // namespace
