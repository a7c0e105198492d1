// TMapeamento: pages given back are read again from the file, whatever part
// of the mapping they were in, and a mapping has one owner.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "nfe/model/Descritor.h"
#include "nfe/model/Mapeamento.h"

namespace {

TEST(Mapeamento, PaginasDevolvidasSaoLidasDeNovoDoArquivo) {
  testsupport::TempDir dir;
  // Over 2 MB, so that whole blocks go back, and not a whole number of pages.
  std::string bytes;
  for (int i = 0; bytes.size() < (5u << 20) + 123; ++i) bytes += std::to_string(i) + ',';
  testsupport::WriteFile(dir / "dados", bytes);
  TDescritor fd(::open((dir / "dados").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  const TMapeamento mapa = TMapeamento::DoArquivo(fd.get(), bytes.size());
  ASSERT_TRUE(mapa);
  fd.reset();  // the mapping keeps the file
  ASSERT_EQ(mapa.Bytes(), bytes);

  for (std::size_t fim = 0; fim <= bytes.size() + 4096; fim += 700'001) mapa.LiberarAntesDe(fim);
  mapa.LiberarAntesDe(bytes.size());
  EXPECT_EQ(mapa.Bytes(), bytes);
  mapa.Liberar(1, 2);
  mapa.Liberar(4095, 3u << 20);
  mapa.Liberar(bytes.size() - 1, bytes.size() + 10);
  mapa.Liberar(10, 5);  // an empty range gives back nothing
  EXPECT_EQ(mapa.Bytes(), bytes);
  mapa.Liberar(0, bytes.size());
  EXPECT_EQ(mapa.Bytes(), bytes);
}

TEST(Mapeamento, VazioOuMovidoNaoTemBytes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "vazio", "");
  TDescritor fd(::open((dir / "vazio").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  EXPECT_FALSE(TMapeamento::DoArquivo(fd.get(), 0));
  EXPECT_FALSE(TMapeamento::DoArquivo(-1, 10));

  testsupport::WriteFile(dir / "a", "abc");
  fd = TDescritor(::open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC));
  TMapeamento a = TMapeamento::DoArquivo(fd.get(), 3);
  TMapeamento b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(a.Bytes(), "");
  a.Liberar(0, 3);  // nothing to give back
  a.LiberarAntesDe(3);
  EXPECT_EQ(b.Bytes(), "abc");
  a = std::move(b);
  EXPECT_EQ(a.Bytes(), "abc");
  EXPECT_FALSE(b);
}

}  // namespace
