// Cancellation and voiding at the simulator: a cancelled note answers 101
// with its procEventoNFe (signed by the issuer, valid and verifiable), a
// second cancellation 573, the refusals of a cancellation by table, voided
// ranges 102/563/256/241 and a voided number refused at authorisation.
#include <gtest/gtest.h>

#include "SimuladorTestUtil.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"

using namespace simteste;
using namespace std::chrono_literals;

namespace {

constexpr const char *CRetEvento = "Evento_Canc_PL_v1.01/retEnvEventoCancNFe_v1.00.xsd";
constexpr const char *CRetInut = "PL_009p_NT2024_003_v1.02/retInutNFe_v4.00.xsd";

std::string Trecho(const std::string &xml, const std::string &tag) {
  const auto a = xml.find("<" + tag);
  const auto b = xml.find("</" + tag + ">");
  return a == std::string::npos || b == std::string::npos ? ""
                                                          : xml.substr(a, b + tag.size() + 3 - a);
}

class Eventos : public ::testing::Test {
protected:
  void SetUp() override { Sim.Iniciar(); }

  // Authorises a note of number `nNF`: its key and protocol.
  std::pair<std::string, std::string> Autorizada(int nNF) {
    const std::string nfe = Emissor.NFCe(nNF);
    const std::string ret = Sim.Pedir("NFeAutorizacao4", TEmissor::EnviNFe({nfe}));
    EXPECT_EQ(Campo(Trecho(ret, "protNFe"), "cStat"), "100") << ret;
    return {TEmissor::Chave(nfe), Campo(ret, "nProt")};
  }
  std::string Cancelar(const std::string &chave, const std::string &nProt, int nSeq = 1) {
    return Sim.Pedir("NFeRecepcaoEvento4", Emissor.Cancelamento(chave, nProt, nSeq));
  }
  std::string Consultar(const std::string &chave) {
    return Sim.Pedir("NFeConsultaProtocolo4", TEmissor::ConsSitNFe(chave));
  }
  std::string Inutilizar(int inicio, int fim) {
    return Sim.Pedir("NFeInutilizacao4", Emissor.Inutilizacao(inicio, fim));
  }

  TEmissor Emissor;
  TAmbienteSimulador Sim;
  testsupport::TempDir Pasta;
};

}  // namespace

TEST_F(Eventos, CancelamentoRegistradoEConsultaDa101ComOEventoEOSegundoDa573) {
  const auto [chave, nProt] = Autorizada(6001);
  const std::string ret = Cancelar(chave, nProt);
  EXPECT_EQ(ErroDeSchema(ret, CRetEvento), "") << ret;
  EXPECT_EQ(Campo(ret, "cStat"), "128");
  EXPECT_EQ(Campo(ret, "xMotivo"), "Lote de Evento Processado");
  const std::string evento = Trecho(ret, "retEvento");
  EXPECT_EQ(Campo(evento, "cStat"), "135");
  EXPECT_EQ(Campo(evento, "xMotivo"), "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(Campo(evento, "chNFe"), chave);
  EXPECT_EQ(Campo(evento, "nProt").size(), 15u);
  EXPECT_NE(Campo(evento, "nProt"), nProt);

  const std::string sit = Consultar(chave);
  EXPECT_EQ(ErroDeSchema(sit, "PL_009p_NT2024_003_v1.02/retConsSitNFe_v4.00.xsd"), "") << sit;
  EXPECT_EQ(Campo(sit, "cStat"), "101");
  EXPECT_EQ(Campo(sit, "xMotivo"), "Cancelamento de NF-e homologado");
  EXPECT_EQ(Campo(Trecho(sit, "protNFe"), "nProt"), nProt);
  // The procEventoNFe holds the issuer's signed event as it was sent.
  const std::string proc = Trecho(sit, "procEventoNFe");
  EXPECT_EQ(ErroDeSchema(proc, "Evento_Canc_PL_v1.01/procEventoCancNFe_v1.00.xsd"), "") << proc;
  EXPECT_EQ(Campo(Trecho(proc, "retEvento"), "nProt"), Campo(evento, "nProt"));
  const fs::path arquivo = Pasta / "procEventoNFe.xml";
  testsupport::WriteFile(arquivo, proc);
  EXPECT_EQ(testsupport::ExecutarComando(
                "xmlsec1 --verify --id-attr:Id infEvento --insecure --enabled-key-data x509 " +
                testsupport::Aspas(arquivo.string()))
                .Codigo,
            0);

  const std::string segundo = Cancelar(chave, nProt);
  EXPECT_EQ(Campo(segundo, "cStat"), "128");
  EXPECT_EQ(Campo(Trecho(segundo, "retEvento"), "cStat"), "573");
  EXPECT_EQ(Campo(Trecho(segundo, "retEvento"), "xMotivo"), "Rejeição: Duplicidade de Evento");
  EXPECT_EQ(Campo(Trecho(segundo, "retEvento"), "nProt"), "");
  EXPECT_EQ(ErroDeSchema(segundo, CRetEvento), "") << segundo;
}

struct TCasoCancelamento {
  const char *Nome;
  // Key and protocol sent, from the authorised note's.
  std::function<std::pair<std::string, std::string>(const std::string &, const std::string &)>
      Pedido;
  std::chrono::hours Depois;  // since the authorisation
  bool ForaDoPrazoAceito;
  const char *CStat;
  const char *XMotivo;
};

class Cancelamento : public Eventos, public ::testing::WithParamInterface<TCasoCancelamento> {
protected:
  void SetUp() override {}
};

TEST_P(Cancelamento, RespostaDoEvento) {
  const TCasoCancelamento &caso = GetParam();
  Sim.Iniciar([&](sefazsim::TConfiguracaoSimulador &c) {
    c.CancelamentoForaDoPrazo = caso.ForaDoPrazoAceito;
  });
  const auto [chave, nProt] = Autorizada(7001);
  *Sim.Agora += caso.Depois;
  const auto [chaveEnviada, protEnviado] = caso.Pedido(chave, nProt);
  const std::string ret = Cancelar(chaveEnviada, protEnviado);
  EXPECT_EQ(ErroDeSchema(ret, CRetEvento), "") << ret;
  EXPECT_EQ(Campo(ret, "cStat"), "128");
  const std::string evento = Trecho(ret, "retEvento");
  EXPECT_EQ(Campo(evento, "cStat"), caso.CStat);
  EXPECT_EQ(Campo(evento, "xMotivo"), caso.XMotivo);
  const bool registrado = std::string(caso.CStat) == "135" || std::string(caso.CStat) == "155";
  EXPECT_EQ(Campo(Consultar(chave), "cStat"), registrado ? "101" : "100");
}

const auto CMesmo = [](const std::string &chave, const std::string &nProt) {
  return std::pair{chave, nProt};
};

INSTANTIATE_TEST_SUITE_P(
    Casos, Cancelamento,
    ::testing::Values(
        TCasoCancelamento{"DentroDoPrazo", CMesmo, 23h, false, "135",
                          "Evento registrado e vinculado a NF-e"},
        TCasoCancelamento{"ForaDoPrazo", CMesmo, 25h, false, "501",
                          "Rejeição: Prazo de cancelamento superior ao previsto na Legislação"},
        TCasoCancelamento{"ForaDoPrazoAceitoPelaUF", CMesmo, 25h, true, "155",
                          "Cancelamento homologado fora de prazo"},
        TCasoCancelamento{"OutroProtocolo",
                          [](const std::string &chave, const std::string &) {
                            return std::pair{chave, std::string("135260000000999")};
                          },
                          0h, false, "222",
                          "Rejeição: Protocolo de Autorização de Uso difere do cadastrado"},
        TCasoCancelamento{"ChaveDesconhecida",
                          [](const std::string &chave, const std::string &nProt) {
                            // The same key with another numeric code (and its check digit).
                            std::string outra = chave.substr(0, 35) + "11111111";
                            outra += std::to_string(DigitoModulo11(outra));
                            return std::pair{outra, nProt};
                          },
                          0h, false, "580", "Rejeição: O evento exige uma NF-e autorizada"},
        TCasoCancelamento{
            "DigitoDaChave",
            [](const std::string &chave, const std::string &nProt) {
              return std::pair{chave.substr(0, 43) + (chave[43] == '0' ? "1" : "0"), nProt};
            },
            0h, false, "236", "Rejeição: Chave de Acesso com dígito verificador inválido"}),
    [](const auto &info) { return std::string(info.param.Nome); });

TEST_F(Eventos, EventoAdulteradoEOutroTipoDeEvento) {
  const auto [chave, nProt] = Autorizada(8001);
  const std::string adulterado =
      str::ReplaceAll(Emissor.Cancelamento(chave, nProt), "Venda desfeita", "Venda refeita");
  const std::string ret = Sim.Pedir("NFeRecepcaoEvento4", adulterado);
  EXPECT_EQ(Campo(Trecho(ret, "retEvento"), "cStat"), "297");
  // Only the cancellation is known: another event fails its schema.
  const std::string cce = str::ReplaceAll(Emissor.Cancelamento(chave, nProt), "110111", "110110");
  EXPECT_EQ(Campo(Sim.Pedir("NFeRecepcaoEvento4", cce), "cStat"), "215");
  EXPECT_EQ(Campo(Consultar(chave), "cStat"), "100");
}

// --- voiding --------------------------------------------------------------------------

TEST_F(Eventos, InutilizacaoHomologadaDuplicadaSobrepostaOuComNumeroUsado) {
  const std::string primeira = Inutilizar(10, 12);
  EXPECT_EQ(ErroDeSchema(primeira, CRetInut), "") << primeira;
  EXPECT_EQ(Campo(primeira, "cStat"), "102");
  EXPECT_EQ(Campo(primeira, "xMotivo"), "Inutilização de número homologado");
  const std::string nProt = Campo(primeira, "nProt");
  EXPECT_EQ(nProt.size(), 15u);

  // The same range again names the voiding already made (NT 2015.002, 03.1).
  const std::string denovo = Inutilizar(10, 12);
  EXPECT_EQ(ErroDeSchema(denovo, CRetInut), "") << denovo;
  EXPECT_EQ(Campo(denovo, "cStat"), "563");
  EXPECT_EQ(Campo(denovo, "nProt"), nProt);

  EXPECT_EQ(Campo(Inutilizar(12, 14), "cStat"), "256");
  Autorizada(21);
  const std::string usado = Inutilizar(20, 22);
  EXPECT_EQ(Campo(usado, "cStat"), "241");
  EXPECT_EQ(Campo(usado, "xMotivo"), "Rejeição: Um número da faixa já foi utilizado");
  EXPECT_EQ(Campo(usado, "nProt"), "");

  // A voided number cannot be authorised any more.
  const std::string ret = Sim.Pedir("NFeAutorizacao4", TEmissor::EnviNFe({Emissor.NFCe(11)}));
  EXPECT_EQ(Campo(Trecho(ret, "protNFe"), "cStat"), "206");
}
