// `nfe validar --regras` on note files: one line per note, its reasons below
// it, exit 1 when a note fails.  The notes are dated now (the tool reads the
// real clock) and are NF-e, whose time rules allow 30 days.
#include <gtest/gtest.h>

#include <string>

#include "NotasDeTeste.h"
#include "TestSupport.h"
#include "nfe/model/NFe.h"
#include "nfe/xml/NFeW.h"

#ifndef NFE_CLI_PATH
#define NFE_CLI_PATH "nfe"
#endif

namespace {

using testsupport::Aspas;

std::string XmlDeHoje(void (*mudar)(TNFe &)) {
  TNFe n = notasteste::NFeSTIPIInterestadual();
  const TDateTime hoje = Now();
  n.Ide.dEmi = hoje;
  n.Ide.dSaiEnt = hoje + EncodeTime(1, 0, 0);
  n.Cobr.Dup[0].dVenc = DateOf(hoje) + 30;
  n.Cobr.Dup[1].dVenc = DateOf(hoje) + 60;
  mudar(n);
  TNFeW w(n);
  w.GerarXml();
  return w.Gerador.ArquivoFormatoXML;
}

testsupport::TResultadoComando Nfe(const std::string &argumentos) {
  return testsupport::ExecutarComando(Aspas(NFE_CLI_PATH) + " validar --regras " + argumentos +
                                      " </dev/null");
}

class CliRegras : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  std::string valida = (dir / "valida.xml").string();
  std::string errada = (dir / "errada.xml").string();

  void SetUp() override {
    testsupport::WriteFile(valida, XmlDeHoje([](TNFe &) {}));
    testsupport::WriteFile(errada, XmlDeHoje([](TNFe &n) { n.Total.ICMSTot.vBC += 1; }));
  }
};

TEST_F(CliRegras, CadaNotaComSuasRejeicoesESaida1QuandoAlgumaFalha) {
  const auto r = Nfe(Aspas(valida) + " " + Aspas(errada));
  EXPECT_EQ(r.Codigo, 1) << r.Erro;
  EXPECT_NE(r.Saida.find(valida + ": nota 1520 (chave 3526"), std::string::npos) << r.Saida;
  EXPECT_NE(r.Saida.find("): regras de negócio atendidas\n" + errada + ": nota 1520"),
            std::string::npos)
      << r.Saida;
  EXPECT_NE(r.Saida.find("): 1 rejeição\n"
                         "  531-Rejeição: Total da BC ICMS difere do somatório dos itens\n"),
            std::string::npos)
      << r.Saida;
  EXPECT_EQ(r.Erro, "");
}

TEST_F(CliRegras, NotasQuePassamSaem0EAsOpcoesMudamOQueEConferido) {
  auto r = Nfe(Aspas(valida));
  EXPECT_EQ(r.Codigo, 0) << r.Saida << r.Erro;

  r = Nfe(Aspas(valida) + " --uf RJ --ambiente 1");
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Saida.find("): 2 rejeições\n  226-Rejeição"), std::string::npos) << r.Saida;
  EXPECT_NE(r.Saida.find("\n  252-Rejeição"), std::string::npos) << r.Saida;

  r = Nfe(Aspas(valida) + " --tpemis 6");
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Saida.find("  713-Rejeição"), std::string::npos) << r.Saida;
}

TEST_F(CliRegras, ErrosDeUsoEArquivoQueNaoSeLe) {
  for (const char *opcao : {"--uf XX", "--ambiente 3", "--tpemis 0"}) {
    const auto r = Nfe(std::string(opcao) + " " + Aspas(valida));
    EXPECT_EQ(r.Codigo, 2) << opcao;
    EXPECT_NE(r.Erro.find("Uso: nfe validar"), std::string::npos) << opcao;
  }
  EXPECT_EQ(Nfe("").Erro.find("nfe validar: informe ao menos um arquivo XML"), 0u);

  // A file that is not there, or holds no note, is reported by name; the
  // others are still checked.
  const std::string evento = (testsupport::SharedDir() / "samples" / "signed" /
                              "envEvento_110111_cancelamento_testcert.xml")
                                 .string();
  const auto r =
      Nfe(Aspas((dir / "nao-existe.xml").string()) + " " + Aspas(evento) + " " + Aspas(valida));
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("nao-existe.xml"), std::string::npos) << r.Erro;
  EXPECT_NE(r.Erro.find("nfe validar: " + evento + ": "), std::string::npos) << r.Erro;
  EXPECT_NE(r.Saida.find("regras de negócio atendidas"), std::string::npos) << r.Saida;
}

}  // namespace
