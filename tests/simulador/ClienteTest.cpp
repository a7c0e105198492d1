// The component (TFiscalNFe) as the communicator drives it, against the
// simulator over real HTTPS on loopback: the authority's own answers, not a
// stand-in's, reach the notes and files.  Authorisation (synchronous and
// asynchronous), rejections, what stops before anything is sent, a dropped
// connection after processing, the answer forms, cancellation, status and
// voiding.  The component runs on the tests' fixed clock and the simulator on
// the notes' date; polling waits are recorded, not slept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ServicosTestUtil.h"
#include "SimuladorTestUtil.h"
#include "nfe/model/FiscalException.h"

namespace {

using namespace simteste;
using servicosteste::Xmllint;
using servicosteste::XmllintPacote;
using servicosteste::Xmlsec1;
using testsupport::MensagemDe;

constexpr const char *CPL009 = "PL_009p_NT2024_003_v1.02";
constexpr const char *CJustificativa = "Venda desfeita pelo cliente no caixa";

class Cliente : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
  }

  // Starts the simulator (changed by `ajuste`) and points the component at it
  // through the endpoint table it writes and its CA.
  void Iniciar(const std::function<void(sefazsim::TConfiguracaoSimulador &)> &ajuste = {}) {
    Sim.Iniciar(ajuste);
    testsupport::WriteFile(Pasta / "servicos.ini", Sim.Simulador->TabelaServicos());
    testsupport::WriteFile(Pasta / "ca.pem", CA().CertPem());
    Apontar(NFe);
  }

  void Apontar(TFiscalNFe &nfe, const nfetest::TestCertificate &certificado = Empresa()) {
    ConfigurarEmissor(nfe, Pasta.path(), certificado);
    auto &cfg = nfe.Configuracoes();
    // The event schemas sit beside the note's, as in an installation.
    cfg.Arquivos().SetPathSchemas(servicosteste::PastaSchemas().string());
    cfg.Arquivos().SetIniServicos((Pasta / "servicos.ini").string());
    cfg.WebServices().SetUF("SP");
    nfe.SSL().SetPathCAs((Pasta / "ca.pem").string());
    nfe.WebServices().SetEspera([this](std::uint32_t ms) { Esperas.push_back(ms); });
  }

  // A signed NFC-e of number `nNF` in the component's list.
  NotaFiscal &Nota(int nNF, const std::function<void(TNFe &)> &ajuste = {}) {
    NotaFiscal &nota = NFe.NotasFiscais().Add();
    nota.NFe() = notasteste::NFCeSimplesNacional();
    nota.NFe().Ide.nNF = nNF;
    if (ajuste) ajuste(nota.NFe());
    nota.Assinar();
    return nota;
  }

  // Sends one note alone, synchronously; its protocol.
  std::string Autorizar(int nNF) {
    NFe.NotasFiscais().Clear();
    NotaFiscal &nota = Nota(nNF);
    EXPECT_TRUE(NFe.Enviar(1, false, true));
    return nota.NFe().procNFe.nProt;
  }

  fs::path ArquivoDaNota(const std::string &chave) const {
    return Pasta / "NFCe" / "202612" / (chave + "-nfe.xml");
  }

  // The simulator's log lines of `servico`.
  std::vector<std::string> Linhas(const std::string &servico) const {
    std::vector<std::string> r;
    for (const std::string &l : Sim.Linhas())
      if (l.find("] " + servico + " ") != std::string::npos) r.push_back(l);
    return r;
  }

  notasteste::TRelogioFixo Relogio;
  testsupport::TempDir Pasta;
  TAmbienteSimulador Sim;
  std::vector<std::uint32_t> Esperas;
  TFiscalNFe NFe;
};

// --- authorisation ----------------------------------------------------------------------

TEST_F(Cliente, AutorizadaNaHoraViraNfeProcComOProtocoloDoSimulador) {
  Iniciar();
  NotaFiscal &nota = Nota(7001);
  ASSERT_TRUE(NFe.Enviar(1, false, true));
  const std::string chave = nota.NumID();
  EXPECT_EQ(NFe.WebServices().Enviar().cStat(), 100);
  EXPECT_EQ(NFe.WebServices().Enviar().xMotivo(), "Autorizado o uso da NF-e");
  EXPECT_TRUE(nota.Confirmada());

  const fs::path arquivo = ArquivoDaNota(chave);
  ASSERT_TRUE(fs::exists(arquivo));
  const std::string proc = testsupport::ReadFile(arquivo);
  EXPECT_EQ(XmllintPacote(arquivo, CPL009, "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(Xmlsec1(arquivo, "infNFe"), "");

  // The protocol in the file is the one the simulator keeps for the key.
  const std::string sit = Sim.Pedir("NFeConsultaProtocolo4", TEmissor::ConsSitNFe(chave));
  ASSERT_EQ(Campo(sit, "cStat"), "100") << sit;
  for (const char *campo : {"nProt", "dhRecbto", "digVal", "chNFe", "xMotivo"})
    EXPECT_EQ(Campo(proc.substr(proc.find("<protNFe")), campo),
              Campo(sit.substr(sit.find("<protNFe")), campo))
        << campo;
  EXPECT_EQ(nota.NFe().procNFe.nProt, Campo(sit, "nProt"));
  EXPECT_EQ(Linhas("NFeAutorizacao4").size(), 1u);
  EXPECT_NE(Linhas("NFeAutorizacao4")[0].find("chave=" + chave + " cStat=104:100"),
            std::string::npos);
}

TEST_F(Cliente, StatusDaOTMedDaPrimeiraEsperaDoLoteAssincrono103105104) {
  Iniciar([](sefazsim::TConfiguracaoSimulador &c) {
    c.Assincrono = true;
    c.EmProcessamento = 2;
  });
  TNFeStatusServico &status = NFe.WebServices().StatusServico();
  ASSERT_TRUE(status.Executar());
  EXPECT_EQ(status.cStat(), 107);
  EXPECT_EQ(status.xMotivo(), "Serviço em Operação");
  EXPECT_EQ(status.Retorno().TMed, 1);
  EXPECT_EQ(NFe.Configuracoes().WebServices().AguardarConsultaRet(), 1000u);

  auto &ws = NFe.Configuracoes().WebServices();
  ws.SetIntervaloTentativas(1500);
  ws.SetTentativas(5);
  NotaFiscal &nota = Nota(7002);
  // Asked for a synchronous answer, the simulator answers 103 all the same.
  ASSERT_TRUE(NFe.Enviar(1, false, true));
  EXPECT_EQ(Esperas, (std::vector<std::uint32_t>{1000, 1500, 1500}));
  ASSERT_EQ(Linhas("NFeAutorizacao4").size(), 1u);
  EXPECT_NE(Linhas("NFeAutorizacao4")[0].find("cStat=103"), std::string::npos);
  const auto polls = Linhas("NFeRetAutorizacao4");
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_NE(polls[0].find("cStat=105"), std::string::npos) << polls[0];
  EXPECT_NE(polls[1].find("cStat=105"), std::string::npos) << polls[1];
  EXPECT_NE(polls[2].find("cStat=104"), std::string::npos) << polls[2];
  EXPECT_EQ(NFe.WebServices().Retorno().cStat(), 100);
  EXPECT_EQ(nota.NFe().procNFe.nProt, NFe.WebServices().Retorno().Protocolo());
  EXPECT_EQ(XmllintPacote(ArquivoDaNota(nota.NumID()), CPL009, "procNFe_v4.00.xsd"), "");
}

// What the simulator refuses: each raises with its code's wording and leaves
// the note as it was, with no protocol and no nfeProc.
TEST_F(Cliente, RecusasDoSimuladorLevantamEDeixamANotaComoEstava) {
  Iniciar([](sefazsim::TConfiguracaoSimulador &c) { c.NcmRejeitados = {"99999999"}; });
  const auto editar = [](NotaFiscal &nota, const std::string &de, const std::string &para) {
    std::string x = nota.XMLAssinado();
    const auto a = x.find(de);
    ASSERT_NE(a, std::string::npos) << de;
    x.replace(a, de.size(), para);
    nota.SetXMLAssinado(x);
  };
  struct TCaso {
    const char *Nome;
    std::function<NotaFiscal &()> Preparar;
    // Through WebServices().Envia: what the component itself would have
    // refused before sending (its schema check) still reaches the authority.
    bool SemValidarAntes;
    int CStat;
    std::string XMotivo;
  };
  const std::vector<TCaso> casos = {
      {"NCM da lista",
       [&]() -> NotaFiscal & {
         return Nota(7010, [](TNFe &n) { n.Det[0].Prod.NCM = "99999999"; });
       },
       false, 778, "Rejeição: Informado NCM inexistente[nItem:1]"},
      {"mesma chave de novo",
       [&]() -> NotaFiscal & {
         Autorizar(7011);
         NFe.NotasFiscais().Clear();
         return Nota(7011);
       },
       false, 204, "Rejeição: Duplicidade de NF-e"},
      {"mesmo numero com outra chave",
       [&]() -> NotaFiscal & {
         Autorizar(7012);
         NFe.NotasFiscais().Clear();
         return Nota(7012, [](TNFe &n) { n.Ide.cNF += 1; });
       },
       false, 539, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"},
      {"assinatura adulterada",
       [&]() -> NotaFiscal & {
         NotaFiscal &nota = Nota(7013);
         editar(nota, "<xProd>", "<xProd>X");
         return nota;
       },
       true, 297, "Rejeição: Assinatura difere do calculado"},
      {"fora do schema",
       [&]() -> NotaFiscal & {
         NotaFiscal &nota = Nota(7014);
         editar(nota, "<nNF>7014</nNF>", "<nNF>sete mil</nNF>");
         return nota;
       },
       true, 225, "Rejeição: Falha no Schema XML do lote de NFe"},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Nome);
    NFe.NotasFiscais().Clear();
    NotaFiscal &nota = c.Preparar();
    const std::string antes = nota.XMLOriginal();
    const std::string erro = MensagemDe<EFiscalDFeException>([&] {
      if (c.SemValidarAntes)
        NFe.WebServices().Envia(1, true);
      else
        NFe.Enviar(1, false, true);
    });
    EXPECT_EQ(erro.rfind(c.XMotivo, 0), 0u) << erro;
    EXPECT_EQ(NFe.WebServices().Enviar().cStat(), c.CStat);
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");
    EXPECT_EQ(nota.XMLOriginal(), antes);
    EXPECT_NE(Sim.Linhas().back().find(std::to_string(c.CStat)), std::string::npos)
        << Sim.Linhas().back();
  }
}

// What stops before anything reaches the authority (it logs every request it
// serves).
TEST_F(Cliente, NadaChegaAoSimuladorQuandoOClientePara) {
  Iniciar();
  const nfetest::TestCertificate vencido = CA().Issue([] {
    auto pedido = nfetest::PedidoEmpresa(std::string("MERCADO EXEMPLO LTDA:") + CCNPJ);
    pedido.CnpjOtherName = CCNPJ;
    pedido.DaysBefore = 400;
    pedido.DaysValid = -5;  // expired before the notes' date
    return pedido;
  }());
  static const nfetest::TestCA outraAC("AC ESTRANHA");
  const nfetest::TestCertificate estranho = outraAC.Issue([] {
    auto pedido = nfetest::PedidoEmpresa(std::string("MERCADO EXEMPLO LTDA:") + CCNPJ);
    pedido.CnpjOtherName = CCNPJ;
    pedido.DaysBefore = 30;
    return pedido;
  }());
  struct TCaso {
    const char *Nome;
    const nfetest::TestCertificate *Certificado;
    TpcnTipoAmbiente Ambiente;
    std::string Mensagem;  // how the message starts
  };
  const std::vector<TCaso> casos = {
      // Refused already by the signer, with the certificate's dates.
      {"certificado vencido", &vencido, taHomologacao, "O certificado digital venceu em "},
      {"ambiente diferente do da nota", &Empresa(), taProducao,
       "Ambiente do XML (tpAmb) é diferente do configurado no Componente"},
      // Refused by the simulator in the handshake (seen by the client as a
      // send or receive failure under TLS 1.3): nothing is served.
      {"certificado de uma AC que o simulador nao aceita", &estranho, taHomologacao,
       "Erro Interno: 5"},
  };
  for (const TCaso &c : casos) {
    SCOPED_TRACE(c.Nome);
    TFiscalNFe nfe;
    Apontar(nfe, *c.Certificado);
    nfe.Configuracoes().WebServices().SetAmbiente(c.Ambiente);
    NotaFiscal &nota = nfe.NotasFiscais().Add();
    nota.NFe() = notasteste::NFCeSimplesNacional();
    nota.NFe().Ide.nNF = 7020;
    const std::string erro = MensagemDe<EFiscalDFeException>([&] {
      nota.Assinar();
      nfe.WebServices().Envia(1, true);
    });
    EXPECT_EQ(erro.rfind(c.Mensagem, 0), 0u) << erro;
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");
  }
  EXPECT_TRUE(Sim.Linhas().empty()) << Sim.Linhas().front();
}

TEST_F(Cliente, ConexaoDerrubadaDepoisDeAutorizarEConsultaAnexaOProtocolo) {
  Iniciar();
  // A request first, so that the send rides on a connection kept open: a
  // connection lost after the authority processed the note must not make the
  // client send it again (which would come back 204 and hide the protocol).
  ASSERT_TRUE(NFe.WebServices().StatusServico().Executar());
  Sim.Simulador->DefinirFalha("NFeAutorizacao4", {sefazsim::TModoFalha::QuedaDepois, 0, 1});
  NotaFiscal &nota = Nota(7030);
  const std::string chave = nota.NumID();
  const std::string erro = MensagemDe<EFiscalDFeException>([&] { NFe.Enviar(1, false, true); });
  EXPECT_NE(erro.find("Erro Interno: 52"), std::string::npos) << erro;
  EXPECT_EQ(nota.NFe().procNFe.nProt, "");
  const auto envios = Linhas("NFeAutorizacao4");
  ASSERT_EQ(envios.size(), 1u);
  EXPECT_NE(envios[0].find("cStat=104:100 conexao=derrubada"), std::string::npos) << envios[0];

  // The consultation of the note in the list finds it authorised and attaches
  // the protocol the client never saw.
  ASSERT_TRUE(NFe.Consultar());
  EXPECT_EQ(NFe.WebServices().Consulta().cStat(), 100);
  EXPECT_EQ(nota.NFe().procNFe.nProt.size(), 15u);
  EXPECT_EQ(nota.NFe().procNFe.nProt, NFe.WebServices().Consulta().Protocolo());
  EXPECT_EQ(XmllintPacote(ArquivoDaNota(chave), CPL009, "procNFe_v4.00.xsd"), "");
}

TEST_F(Cliente, RespostasPrefixadaEEscapadaSaoLidas) {
  Iniciar();
  int nNF = 7040;
  for (const auto modo : {sefazsim::TModoFalha::Prefixado, sefazsim::TModoFalha::Escapado}) {
    const std::string nome(sefazsim::TextoModoFalha(modo));
    SCOPED_TRACE(nome);
    Sim.Simulador->DefinirFalha("NFeAutorizacao4", {modo, 0, 1});
    const std::string nProt = Autorizar(++nNF);
    EXPECT_EQ(nProt.size(), 15u);
    EXPECT_EQ(NFe.WebServices().Enviar().cStat(), 100);
    EXPECT_NE(Sim.Linhas().back().find("falha=" + nome), std::string::npos) << Sim.Linhas().back();
  }
}

// --- events, status, voiding ----------------------------------------------------------

TEST_F(Cliente, CancelamentoDaNotaAutorizadaESegundoCancelamento573) {
  Iniciar();
  const std::string nProt = Autorizar(7050);
  const std::string chave = NFe.NotasFiscais().Items(0).NumID();
  auto cancelar = [&](int lote) {
    NFe.EventoNFe().Evento.Clear();
    TInfEvento &inf = NFe.EventoNFe().Evento.New().InfEvento;
    inf.chNFe = chave;
    inf.CNPJ = CCNPJ;
    inf.tpEvento = teCancelamento;
    inf.detEvento.nProt = nProt;
    inf.detEvento.xJust = CJustificativa;
    return NFe.EnviarEvento(lote);
  };
  ASSERT_TRUE(cancelar(1));
  EXPECT_EQ(NFe.WebServices().EnvEvento().cStat(), 128);
  const TRetInfEvento &ret = NFe.EventoNFe().Evento[0].RetInfEvento;
  EXPECT_EQ(ret.cStat, 135);
  EXPECT_EQ(ret.xMotivo, "Evento registrado e vinculado a NF-e");
  const fs::path arquivo = ret.NomeArquivo;
  EXPECT_EQ(arquivo.filename().string(), "110111" + chave + "01-procEventoNFe.xml");
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(Xmlsec1(arquivo, "infEvento"), "");
  EXPECT_EQ(Xmllint(arquivo, "procEventoNFe_v1.00.xsd"), "");
  const std::string nProtCancelamento = ret.nProt;
  const std::string evento = testsupport::ReadFile(arquivo);
  EXPECT_EQ(Campo(evento.substr(evento.find("<retEvento")), "nProt"), nProtCancelamento);

  // The same cancellation again: refused inside a processed batch.
  fs::remove(arquivo);
  bool ok = false;
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] { ok = cancelar(2); }), "(nenhuma exceção)");
  EXPECT_TRUE(ok);
  EXPECT_EQ(NFe.WebServices().EnvEvento().cStat(), 128);
  const TRetInfEvento &duplicado = NFe.EventoNFe().Evento[0].RetInfEvento;
  EXPECT_EQ(duplicado.cStat, 573);
  EXPECT_EQ(duplicado.xMotivo, "Rejeição: Duplicidade de Evento");
  EXPECT_EQ(duplicado.NomeArquivo, "");
  EXPECT_FALSE(fs::exists(arquivo));

  // The authority now knows the note as cancelled.
  NFe.NotasFiscais().Clear();
  ASSERT_TRUE(NFe.Consultar(chave));
  EXPECT_EQ(NFe.WebServices().Consulta().cStat(), 101);
  EXPECT_EQ(NFe.WebServices().Consulta().Protocolo(), nProtCancelamento);
}

TEST_F(Cliente, CancelamentoSemProtocoloOTomaDaConsulta) {
  Iniciar();
  const std::string nProt = Autorizar(7060);
  // The note as loaded from its file later: no protocol at hand.
  NotaFiscal &nota = NFe.NotasFiscais().Items(0);
  const std::string chave = nota.NumID();
  nota.NFe().procNFe.nProt.clear();
  ASSERT_TRUE(NFe.Cancelamento(CJustificativa, 3));
  const auto linhas = Sim.Linhas();
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_NE(linhas[1].find("] NFeConsultaProtocolo4 "), std::string::npos) << linhas[1];
  EXPECT_NE(linhas[2].find("] NFeRecepcaoEvento4 "), std::string::npos) << linhas[2];
  // The simulator checks the protocol against the authorisation's (222).
  EXPECT_EQ(NFe.EventoNFe().Evento[0].InfEvento.detEvento.nProt, nProt);
  EXPECT_EQ(NFe.EventoNFe().Evento[0].RetInfEvento.cStat, 135);
}

TEST_F(Cliente, Inutilizacao102E563) {
  Iniciar();
  ASSERT_TRUE(
      NFe.Inutilizar(CCNPJ, "Numeracao pulada por falha no sistema do caixa", 26, 65, 1, 50, 52));
  TNFeInutilizacao &inu = NFe.WebServices().Inutilizacao();
  EXPECT_EQ(inu.cStat(), 102);
  EXPECT_EQ(inu.xMotivo(), "Inutilização de número homologado");
  EXPECT_EQ(inu.ID().size(), 43u);
  testsupport::WriteFile(Pasta / "inut.xml", inu.DadosMsg());
  EXPECT_EQ(Xmlsec1(Pasta / "inut.xml", "infInut"), "");
  const fs::path arquivo = inu.NomeArquivo();
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(arquivo.filename().string(), inu.ID().substr(2) + "-procInutNFe.xml");
  EXPECT_EQ(XmllintPacote(arquivo, CPL009, "procInutNFe_v4.00.xsd"), "");
  EXPECT_EQ(Xmlsec1(arquivo, "infInut"), "");
  const std::string protocolo = inu.Protocolo();

  // The same range again: the authority names the first voiding; the
  // document is kept and the call raises.
  fs::remove(arquivo);
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([&] {
              NFe.Inutilizar(CCNPJ, "Numeracao pulada por falha no sistema do caixa", 26, 65, 1, 50,
                             52);
            }).rfind("Rejeição: Já existe pedido de Inutilização com a mesma faixa", 0),
            0u);
  EXPECT_EQ(inu.cStat(), 563);
  EXPECT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(inu.Protocolo(), protocolo);
}

}  // namespace
