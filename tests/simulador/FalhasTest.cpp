// Faults on demand: each mode seen by a client sending a note, and whether
// the note was authorised behind it (the consultation tells); the fault
// stops after its count; scenario files and options are read or refused.
#include <gtest/gtest.h>

#include "SimuladorTestUtil.h"
#include "nfe/security/LibXml2Util.h"
#include "simulador/Falhas.h"

using namespace simteste;
using sefazsim::TFalha;
using sefazsim::TModoFalha;

namespace {

struct TCasoFalha {
  const char *Nome;
  TFalha Falha;
  bool Respondeu;        // an HTTP answer came back
  long Http;             // when it came
  const char *Trecho;    // in the body
  const char *CStat;     // of the answer message ("" when none can be read)
  const char *Situacao;  // consSitNFe afterwards
};

class Falha : public ::testing::TestWithParam<TCasoFalha> {
protected:
  TEmissor Emissor;
  TAmbienteSimulador Sim;
};

}  // namespace

TEST_P(Falha, ComoOClienteAVEOQueFicouRegistrado) {
  const TCasoFalha &caso = GetParam();
  Sim.Iniciar();
  Sim.Simulador->DefinirFalha("NFeAutorizacao4", caso.Falha);
  const std::string nfe = Emissor.NFCe(9001);
  const std::string envelope = Envelope("NFeAutorizacao4", TEmissor::EnviNFe({nfe}));

  // The client waits at most 1.5 s: the held answer (delay) is not seen.
  TClienteHttps cliente(&Empresa(), 1500);
  const TRespostaHttp r = cliente.Post(Sim.Url("NFeAutorizacao4"), envelope);
  EXPECT_EQ(r.Curl == 0, caso.Respondeu) << r.Curl;
  if (caso.Respondeu) {
    EXPECT_EQ(r.Http, caso.Http);
    EXPECT_NE(r.Corpo.find(caso.Trecho), std::string::npos) << r.Corpo.substr(0, 400);
    EXPECT_EQ(Campo(Ret(r.Corpo), "cStat"), caso.CStat);
  }
  EXPECT_EQ(Campo(Sim.Pedir("NFeConsultaProtocolo4", TEmissor::ConsSitNFe(TEmissor::Chave(nfe))),
                  "cStat"),
            caso.Situacao);
  // Other services are not touched, and the fault ran out after one use.
  EXPECT_EQ(Campo(Sim.Pedir("NFeStatusServico4", TEmissor::ConsStatServ()), "cStat"), "107");
  EXPECT_EQ(Campo(Sim.Pedir("NFeAutorizacao4", TEmissor::EnviNFe({nfe})), "cStat"), "104");
}

INSTANTIATE_TEST_SUITE_P(
    Modos, Falha,
    ::testing::Values(
        TCasoFalha{"Atraso", {TModoFalha::Nenhuma, 30000, 1}, false, 0, "", "", "100"},
        TCasoFalha{"QuedaAntes", {TModoFalha::QuedaAntes, 0, 1}, false, 0, "", "", "217"},
        // The note is authorised although the client saw no answer.
        TCasoFalha{"QuedaDepois", {TModoFalha::QuedaDepois, 0, 1}, false, 0, "", "", "100"},
        TCasoFalha{"Http500", {TModoFalha::Http500, 0, 1}, true, 500, "<soap:Fault>", "", "217"},
        TCasoFalha{"Lixo", {TModoFalha::Lixo, 0, 1}, true, 200, "", "", "217"},
        TCasoFalha{"Prefixado",
                   {TModoFalha::Prefixado, 0, 1},
                   true,
                   200,
                   "<ns2:nfeResultMsg xmlns:ns2=",
                   "104",
                   "100"},
        TCasoFalha{"Escapado",
                   {TModoFalha::Escapado, 0, 1},
                   true,
                   200,
                   "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                   "NFeAutorizacao4\">&lt;retEnviNFe",
                   "104",
                   "100"}),
    [](const auto &info) { return std::string(info.param.Nome); });

TEST(FalhaLixo, CorpoNaoEXml) {
  TAmbienteSimulador sim;
  sim.Iniciar([](sefazsim::TConfiguracaoSimulador &c) {
    c.Falhas["*"] = {TModoFalha::Lixo, 0, 0};
  });
  for (int i = 0; i < 2; ++i) {  // every request, every service
    const auto r = sim.Cliente.Post(sim.Url("NFeStatusServico4"),
                                    Envelope("NFeStatusServico4", TEmissor::ConsStatServ()));
    lx::TErroXml erro;
    EXPECT_EQ(r.Http, 200);
    EXPECT_FALSE(lx::LerDocumento(r.Corpo, erro));
  }
}

TEST(FalhaOpcoes, CenarioEOpcoesDaLinhaDeComando) {
  sefazsim::TFalhasPorServico f;
  sefazsim::LerCenario(
      "; falhas de teste\n[NFeAutorizacao4]\nfalha = queda-depois\nvezes = 1\n"
      "[*]\natraso = 250\n",
      f);
  sefazsim::LerOpcaoFalha("NFeConsultaProtocolo4=escapado:3", f);
  sefazsim::LerOpcaoAtraso("NFeStatusServico4=100", f);
  EXPECT_EQ(f["NFeAutorizacao4"].Modo, TModoFalha::QuedaDepois);
  EXPECT_EQ(f["NFeAutorizacao4"].Vezes, 1);
  EXPECT_EQ(f["*"].AtrasoMs, 250);
  EXPECT_EQ(f["NFeConsultaProtocolo4"].Modo, TModoFalha::Escapado);
  EXPECT_EQ(f["NFeConsultaProtocolo4"].Vezes, 3);
  EXPECT_EQ(f["NFeStatusServico4"].AtrasoMs, 100);

  for (const char *ruim : {"NfeAutorizacao=lixo", "NFeAutorizacao4=desligar", "NFeAutorizacao4",
                           "NFeAutorizacao4=lixo:x"})
    EXPECT_THROW(sefazsim::LerOpcaoFalha(ruim, f), std::invalid_argument) << ruim;
  EXPECT_THROW(sefazsim::LerCenario("[Qualquer]\nfalha=lixo\n", f), std::invalid_argument);
  EXPECT_THROW(sefazsim::LerOpcaoAtraso("NFeStatusServico4=-1", f), std::invalid_argument);
}
