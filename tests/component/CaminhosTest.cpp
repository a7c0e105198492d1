// The path builder: levels by date, CNPJ, state registration, model and
// literal, in the fixed order taken at the first call; literal folders of
// notes, events and voidings; missing separators; folder creation.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestCerts.h"
#include "TestSupport.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

const TDateTime Outubro2021 = EncodeDate(2021, 10, 8);

class CaminhosTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetNowForTesting([] { return EncodeDateTime(2026, 12, 10, 14, 5, 9); });
  }
  void TearDown() override { SetNowForTesting(nullptr); }

  std::string Raiz() const { return FTmp.path().string(); }
  TArquivosConfNFe &Arquivos() { return FNFe.Configuracoes().Arquivos(); }

  testsupport::TempDir FTmp;
  TFiscalNFe FNFe;
};

TEST_F(CaminhosTest, SeparadoPorMes) {
  Arquivos().SetSepararPorMes(true);
  Arquivos().SetPathNFe(Raiz() + "/NFCe/");
  const std::string pasta = Arquivos().GetPathNFe(Outubro2021, "", "", 65);
  EXPECT_EQ(pasta, Raiz() + "/NFCe/202110");
  EXPECT_TRUE(fs::is_directory(pasta));
  // Without a date: today's month.
  EXPECT_EQ(Arquivos().GetPathNFe(0, "", "", 65), Raiz() + "/NFCe/202612");
}

TEST_F(CaminhosTest, CombinacoesDeAnoMesDia) {
  struct Caso {
    bool Ano, Mes, Dia;
    const char *Sufixo;
  };
  const Caso casos[] = {
      {true, true, false, "/2021/10"},   {true, false, false, "/2021"},
      {false, true, true, "/202110/08"}, {true, true, true, "/2021/10/08"},
      {false, false, false, ""},
  };
  for (const Caso &c : casos) {
    TFiscalNFe nfe;  // the level order is taken once per configuration
    auto &a = nfe.Configuracoes().Arquivos();
    a.SetSepararPorAno(c.Ano);
    a.SetSepararPorMes(c.Mes);
    a.SetSepararPorDia(c.Dia);
    a.SetPathNFe(Raiz() + "/x");  // no trailing separator
    EXPECT_EQ(a.GetPathNFe(Outubro2021, "", "", 65), Raiz() + "/x" + c.Sufixo) << c.Sufixo;
  }
}

TEST_F(CaminhosTest, SemSeparadorNoFimOResultadoEhOMesmo) {
  Arquivos().SetSepararPorMes(true);
  Arquivos().SetPathNFe(Raiz() + "/NFCe");
  EXPECT_EQ(Arquivos().GetPathNFe(Outubro2021, "", "", 65), Raiz() + "/NFCe/202110");
  // Nothing appended: the starting folder as it was given (and created).
  TFiscalNFe nfe;
  nfe.Configuracoes().Arquivos().SetPathNFe(Raiz() + "/sem/niveis/");
  EXPECT_EQ(nfe.Configuracoes().Arquivos().GetPathNFe(Outubro2021, "", "", 65),
            Raiz() + "/sem/niveis/");
  EXPECT_TRUE(fs::is_directory(Raiz() + "/sem/niveis"));
}

TEST_F(CaminhosTest, CNPJModeloLiteralEIE) {
  auto &a = Arquivos();
  a.SetSepararPorCNPJ(true);
  a.SetSepararPorIE(true);
  a.SetSepararPorModelo(true);
  a.SetSepararPorMes(true);
  a.SetAdicionarLiteral(true);
  a.SetPathNFe(Raiz());
  // CNPJ, IE, model, date, literal ("NFCe" again: the path ends with the date).
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "12.345.678/0001-95", "13.123.456-7", 65),
            Raiz() + "/12345678000195/131234567/NFCe/202110/NFCe");
  // Model 55 and 0 (the component's model, NF-e here).
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "12345678000195", "", 55),
            Raiz() + "/12345678000195/NFe/202110/NFe");
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "12345678000195", "", 0),
            Raiz() + "/12345678000195/NFe/202110/NFe");
}

TEST_F(CaminhosTest, LiteralNaoSeRepete) {
  auto &a = Arquivos();
  a.SetSepararPorModelo(true);
  a.SetAdicionarLiteral(true);
  a.SetPathNFe(Raiz());
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "", "", 65), Raiz() + "/NFCe");

  TFiscalNFe nfe;
  auto &b = nfe.Configuracoes().Arquivos();
  b.SetAdicionarLiteral(true);
  b.SetPathNFe(Raiz() + "/NFCe/");
  EXPECT_EQ(b.GetPathNFe(Outubro2021, "", "", 65), Raiz() + "/NFCe/");
  b.SetPathNFe(Raiz() + "/MinhasNFCe");  // a name that only ends with the literal
  EXPECT_EQ(b.GetPathNFe(Outubro2021, "", "", 65), Raiz() + "/MinhasNFCe/NFCe");
}

TEST_F(CaminhosTest, OrdemTomadaNaPrimeiraChamada) {
  auto &a = Arquivos();
  a.SetSepararPorMes(true);
  a.SetPathNFe(Raiz());
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "12345678000195", "", 65), Raiz() + "/202110");
  a.SetSepararPorCNPJ(true);
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "12345678000195", "", 65), Raiz() + "/202110");
  ASSERT_EQ(a.OrdenacaoPath().size(), 1u);
  // An order set by hand is followed as given.
  a.OrdenacaoPath() = {{opData}, {opCNPJ}};
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "12345678000195", "", 65), Raiz() + "/202110/12345678000195");
}

TEST_F(CaminhosTest, CNPJDoCertificadoQuandoNaoInformado) {
  const nfetest::TestCA ca;
  const auto empresa = ca.Issue(nfetest::PedidoEmpresa("EMPRESA X:12345678000195"));
  FNFe.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  FNFe.Configuracoes().Certificados().SetDadosPFX(empresa.Pfx(nfetest::TestPassword()));
  FNFe.Configuracoes().Certificados().SetSenha(nfetest::TestPassword());
  auto &a = Arquivos();
  a.SetSepararPorCNPJ(true);
  a.SetPathNFe(Raiz());
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "", "", 65), Raiz() + "/12345678000195");
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "98765432000198", "", 65), Raiz() + "/98765432000198");
}

TEST_F(CaminhosTest, PastasDeEventoEInutilizacao) {
  auto &a = Arquivos();
  a.SetPathEvento(Raiz() + "/canceladas");
  a.SetPathInu(Raiz() + "/inutilizadas/");
  // Without AdicionarLiteral the configured folders themselves.
  EXPECT_EQ(a.GetPathEvento(teCancelamento), Raiz() + "/canceladas");
  EXPECT_EQ(a.GetPathInu(), Raiz() + "/inutilizadas/");

  TFiscalNFe nfe;
  auto &b = nfe.Configuracoes().Arquivos();
  b.SetAdicionarLiteral(true);
  b.SetSepararPorMes(true);
  b.SetPathEvento(Raiz() + "/ev");
  b.SetPathInu(Raiz() + "/inu");
  const std::string evento = b.GetPathEvento(teCancelamento, "", "", Outubro2021);
  EXPECT_EQ(evento, Raiz() + "/ev/202110/Evento/Cancelamento");
  EXPECT_TRUE(fs::is_directory(evento));
  EXPECT_EQ(b.GetPathEvento(teCCe, "", "", Outubro2021), Raiz() + "/ev/202110/Evento/CCe");
  // Voidings carry no date: the current month.
  EXPECT_EQ(b.GetPathInu(), Raiz() + "/inu/202612/Inu");
}

TEST_F(CaminhosTest, CaminhoVazioUsaPathSalvar) {
  auto &a = Arquivos();
  a.SetPathSalvar(Raiz() + "/docs");
  a.SetSepararPorMes(true);
  EXPECT_EQ(a.GetPathNFe(Outubro2021, "", "", 65), Raiz() + "/docs/202110");
  EXPECT_EQ(a.GetPath("", "", "", "", Outubro2021), Raiz() + "/docs/202110");
}

TEST_F(CaminhosTest, PastaQueNaoPodeSerCriada) {
  testsupport::WriteFile(FTmp / "arquivo", "x");
  Arquivos().SetSepararPorMes(true);
  Arquivos().SetPathNFe(Raiz() + "/arquivo");
  try {
    Arquivos().GetPathNFe(Outubro2021, "", "", 65);
    FAIL() << "sem exceção";
  } catch (const EFiscalDFeException &e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Não foi possível criar a pasta " + Raiz() +
                                                  "/arquivo/202110"))
        << e.what();
  }
}

}  // namespace
