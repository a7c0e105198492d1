#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/services/TabelaServicos.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::SharedDir;
using testsupport::SourceDir;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const TAmbienteTabela P = TAmbienteTabela::Producao;
const TAmbienteTabela H = TAmbienteTabela::Homologacao;

// ---------------------------------------------------------------------------
// The facts the built-in table was generated from.

struct TLinhaCsv {
  std::string uf, modelo, ambiente, servico, url;
};

std::vector<TLinhaCsv> LerCsv(const fs::path &arquivo) {
  std::vector<TLinhaCsv> linhas;
  std::istringstream texto(ReadFile(arquivo));
  std::string linha;
  std::getline(texto, linha);  // header
  while (std::getline(texto, linha)) {
    linha = str::Trim(linha);
    if (linha.empty()) continue;
    auto campos = str::Split(linha, ',');
    if (campos.size() != 5 && campos.size() != 3) ADD_FAILURE() << "bad CSV line: " << linha;
    campos.resize(5);
    linhas.push_back({campos[0], campos[1], campos[2], campos[3], campos[4]});
  }
  return linhas;
}

std::vector<TLinhaCsv> Enderecos() {
  return LerCsv(SharedDir() / "endpoints" / "endpoints.csv");
}

std::string Autoridade(const std::string &ufCsv) {
  if (ufCsv == "SVCAN") return "SVC-AN";
  if (ufCsv == "SVCRS") return "SVC-RS";
  return ufCsv;
}

// CSV service -> (layout of the look-up or QR key, version asked for).
struct TServicoCsv {
  bool ehLayOut;
  TLayOut layout;
  std::string chave;
  double versao;
};

TServicoCsv ServicoDoCsv(const std::string &servico) {
  static const std::map<std::string, TServicoCsv> mapa = {
      {"NFeAutorizacao4", {true, LayNfeAutorizacao, "", 4.00}},
      {"NFeRetAutorizacao4", {true, LayNfeRetAutorizacao, "", 4.00}},
      {"NFeConsultaProtocolo4", {true, LayNfeConsulta, "", 4.00}},
      {"NFeStatusServico4", {true, LayNfeStatusServico, "", 4.00}},
      {"NFeRecepcaoEvento4", {true, LayNFeEvento, "", 4.00}},
      {"NFeInutilizacao4", {true, LayNfeInutilizacao, "", 4.00}},
      {"NfeConsultaQR", {false, LayNfeAutorizacao, "URL-QRCode", 2.00}},
      {"urlChave", {false, LayNfeAutorizacao, "URL-ConsultaNFCe", 2.00}},
  };
  auto it = mapa.find(servico);
  if (it == mapa.end()) throw std::runtime_error("service not known to the test: " + servico);
  return it->second;
}

std::string UrlCsv(const std::string &uf, const std::string &modelo, const std::string &ambiente,
                   const std::string &servico) {
  for (const auto &l : Enderecos())
    if (l.uf == uf && l.modelo == modelo && l.ambiente == ambiente && l.servico == servico)
      return l.url;
  ADD_FAILURE() << "no CSV row for " << uf << "/" << modelo << "/" << ambiente << "/" << servico;
  return {};
}

// Expects `fn` to raise EFiscalDFeException with exactly `mensagem`.
template <class F>
void EsperarErro(F fn, const std::string &mensagem) {
  try {
    fn();
    ADD_FAILURE() << "no exception; expected: " << mensagem;
  } catch (const EFiscalDFeException &e) {
    EXPECT_EQ(std::string(e.what()), mensagem);
  }
}

TTabelaServicos TabelaDeTexto(const std::string &texto) {
  TTabelaServicos t;
  t.SetParams(texto);
  return t;
}

// A table with older versions and redirections, for the version rules.
const char *const TabelaVersoes =
    "[NFe_SP_P]\n"
    "NfeStatusServico_3.10=https://sp/status310\n"
    "NfeStatusServico_4.00=https://sp/status400\n"
    "NfeConsultaProtocolo_3.10=https://sp/consulta310\n"
    "NfeConsultaProtocolo_4.00=https://sp/consulta400\n"
    "Usar=NFe_COMUM_P\n"
    "WSDL=WSDL_TESTE\n"
    "SoapAction=SOAP_TESTE\n"
    "\n"
    "[NFe_COMUM_P]\n"
    "NfeConsultaProtocolo_2.00=https://comum/consulta200\n"
    "NfeInutilizacao_4.00=https://comum/inut400\n"
    "\n"
    "[NFe_MG_P]\n"
    "NfeStatusServico_3.10=https://mg/status310\n"
    "NfeStatusServico_4.00=https://mg/status400\n"
    "\n"
    "[WSDL_TESTE]\n"
    "NfeStatusServico_3.10=NfeStatusServico2\n"
    "NfeStatusServico_4.00=NFeStatusServico4\n"
    "\n"
    "[SOAP_TESTE]\n"
    "NFESTATUSSERVICO_4.00=urn:status4\n"
    "\n"
    "[NFCe_QR_P]\n"
    "URL-QRCode=https://qr/sem-versao\n"
    "URL-QRCode_1.00=https://qr/v1\n"
    "URL-QRCode_2.00=https://qr/v2\n"
    "URL-QRCode_x.yz=https://qr/not-a-number\n";

// ---------------------------------------------------------------------------
// The look-up rules, on the built-in table.

TEST(TabelaServicos, NfceInMatoGrossoIsServedByItsOwnSection) {
  TTabelaServicos tabela;
  const std::string direto = tabela.Ini().Ler("NFCe_MT_P", "NFeAutorizacao_4.00");
  ASSERT_FALSE(direto.empty());
  EXPECT_EQ(direto, UrlCsv("MT", "65", "1", "NFeAutorizacao4"));

  double versao = 4.00;
  std::string soap = "stale", wsdl = "stale";
  EXPECT_EQ(tabela.LerServicoDeParams("NFCe", "MT", P, "NfeAutorizacao", versao, soap, wsdl),
            direto);
  EXPECT_DOUBLE_EQ(versao, 4.00);
  EXPECT_EQ(soap, "");
  EXPECT_EQ(wsdl, "");
  EXPECT_TRUE(tabela.ArquivoCarregado().empty());
}

TEST(TabelaServicos, NfceInAcreUsesSvrsButKeepsItsOwnQrCodeAddresses) {
  TTabelaServicos tabela;
  const TIniSecao *ac = tabela.Ini().Secao("NFCe_AC_P");
  ASSERT_NE(ac, nullptr);
  EXPECT_FALSE(ac->ExisteChave("NFeAutorizacao_4.00"));
  EXPECT_EQ(ac->Ler("Usar"), "NFCe_SVRS_P");

  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "AC", P, "NfeAutorizacao", 4.00),
            tabela.Ini().Ler("NFCe_SVRS_P", "NFeAutorizacao_4.00"));
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "AC", P, "NfeAutorizacao", 4.00),
            UrlCsv("SVRS", "65", "1", "NFeAutorizacao4"));
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "AC", H, "NfeAutorizacao", 4.00),
            UrlCsv("SVRS", "65", "2", "NFeAutorizacao4"));

  // The QR-code addresses are Acre's, not the shared authority's.
  EXPECT_FALSE(tabela.Ini().Secao("NFCe_SVRS_P")->ExisteChave("URL-QRCode"));
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "AC", P, "URL-QRCode", 2.00),
            UrlCsv("AC", "65", "1", "NfeConsultaQR"));
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "AC", H, "URL-QRCode", 2.00),
            UrlCsv("AC", "65", "2", "NfeConsultaQR"));
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "AC", P, "URL-ConsultaNFCe", 2.00),
            UrlCsv("AC", "65", "1", "urlChave"));
}

TEST(TabelaServicos, SvcContingencyPicksTheAuthorityWhateverTheState) {
  EXPECT_EQ(AutoridadeDaEmissao("MT", teSVCAN), "SVC-AN");
  EXPECT_EQ(AutoridadeDaEmissao("MT", teSVCRS), "SVC-RS");
  EXPECT_EQ(AutoridadeDaEmissao("MT", teNormal), "MT");
  EXPECT_EQ(AutoridadeDaEmissao("MT", teOffLine), "MT");
  EXPECT_EQ(AutoridadeDaEmissao("SP", teSVCSP), "SP");
  EXPECT_EQ(AutoridadeDaEmissao("BA", " 6 "), "SVC-AN");

  TTabelaServicos tabela;
  for (const char *uf : {"MT", "SP", "AC", "MA"}) {
    double versao = 4.00;
    std::string soap, wsdl;
    EXPECT_EQ(tabela.LerServicoDeParams(moNFe, AutoridadeDaEmissao(uf, teSVCAN), taProducao,
                                        LayNfeAutorizacao, versao, soap, wsdl),
              UrlCsv("SVCAN", "55", "1", "NFeAutorizacao4"))
        << uf;
    EXPECT_EQ(
        tabela.LerURLDeParams("NFe", AutoridadeDaEmissao(uf, teSVCRS), H, "NfeStatusServico", 4.00),
        UrlCsv("SVCRS", "55", "2", "NFeStatusServico4"))
        << uf;
  }
  // NFC-e has no SVC: the table has no such section.
  EsperarErro(
      [&] {
        tabela.LerURLDeParams("NFCe", AutoridadeDaEmissao("MT", teSVCAN), P, "NfeAutorizacao",
                              4.00);
      },
      "Sessão \"NFCe_SVC-AN_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
}

TEST(TabelaServicos, NewerVersionFallsBackToTheHighestListedOne) {
  TTabelaServicos real;
  double versao = 4.10;
  std::string soap, wsdl;
  EXPECT_EQ(real.LerServicoDeParams("NFe", "MT", P, "NfeStatusServico", versao, soap, wsdl),
            UrlCsv("MT", "55", "1", "NFeStatusServico4"));
  EXPECT_DOUBLE_EQ(versao, 4.00);
  EXPECT_DOUBLE_EQ(real.LerVersaoDeParams("NFCe", "AC", P, "NfeRetAutorizacao", 9.99), 4.00);

  auto tabela = TabelaDeTexto(TabelaVersoes);
  struct Caso {
    double pedida;
    const char *url;
    double encontrada;
  } casos[] = {
      {4.10, "https://sp/status400", 4.00},        {4.00, "https://sp/status400", 4.00},
      {3.99, "https://sp/status310", 3.10},        {3.10, "https://sp/status310", 3.10},
      {4.1 + 1e-12, "https://sp/status400", 4.00},
  };
  for (const auto &c : casos) {
    double v = c.pedida;
    EXPECT_EQ(tabela.LerServicoDeParams("NFe", "SP", P, "NfeStatusServico", v, soap, wsdl), c.url)
        << c.pedida;
    EXPECT_DOUBLE_EQ(v, c.encontrada) << c.pedida;
  }
}

TEST(TabelaServicos, OlderVersionNotListedFollowsUsarWithTheWantedVersionOrFails) {
  auto tabela = TabelaDeTexto(TabelaVersoes);
  std::string soap, wsdl;

  // Not in NFe_SP_P at 2.00 or below: NFe_COMUM_P is asked for 2.00 again.
  double versao = 2.00;
  EXPECT_EQ(tabela.LerServicoDeParams("NFe", "SP", P, "NfeConsultaProtocolo", versao, soap, wsdl),
            "https://comum/consulta200");
  EXPECT_DOUBLE_EQ(versao, 2.00);
  // The redirected section has neither WSDL nor SoapAction: none is reported.
  EXPECT_EQ(wsdl, "");
  EXPECT_EQ(soap, "");

  // Version reset on redirection: 4.10 finds 4.00 in NFe_COMUM_P.
  versao = 4.10;
  EXPECT_EQ(tabela.LerServicoDeParams("NFe", "SP", P, "NfeInutilizacao", versao, soap, wsdl),
            "https://comum/inut400");
  EXPECT_DOUBLE_EQ(versao, 4.00);

  // Without "Usar" the look-up fails, and the version is left alone.
  versao = 2.00;
  EsperarErro(
      [&] { tabela.LerServicoDeParams("NFe", "MG", P, "NfeStatusServico", versao, soap, wsdl); },
      "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_MG_P\" no arquivo "
      "\"FiscalNFeServicos\"");
  EXPECT_DOUBLE_EQ(versao, 2.00);
  // Followed "Usar" and still nothing: the message names the last section.
  EsperarErro(
      [&] { tabela.LerURLDeParams("NFe", "SP", P, "NfeStatusServico", 2.00); },
      "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_COMUM_P\" no arquivo "
      "\"FiscalNFeServicos\"");

  // The built-in table only lists 4.00.
  TTabelaServicos real;
  EsperarErro(
      [&] { real.LerURLDeParams("NFCe", "MT", P, "NfeAutorizacao", 2.00); },
      "URL para o serviço \"NfeAutorizacao\" não encontrada na sessão \"NFCe_MT_P\" no arquivo "
      "\"FiscalNFeServicos\"");
  EsperarErro(
      [&] { real.LerURLDeParams("NFCe", "AC", P, "NfeAutorizacao", 2.00); },
      "URL para o serviço \"NfeAutorizacao\" não encontrada na sessão \"NFCe_SVRS_P\" no arquivo "
      "\"FiscalNFeServicos\"");
}

TEST(TabelaServicos, CircularRedirectionIsDetected) {
  auto tabela = TabelaDeTexto(
      "[NFe_XX_P]\nUsar=NFe_YY_P\n[NFe_YY_P]\nUsar=nfe_xx_p\n"
      "[NFe_ZZ_P]\nUsar=NFe_ZZ_P\n");
  tabela.SetResourceName("TabelaTeste");
  EsperarErro(
      [&] { tabela.LerURLDeParams("NFe", "XX", P, "NfeStatusServico", 4.00); },
      "Redirecionamento circular detectado: Sessão \"nfe_xx_p\" no arquivo \"TabelaTeste\"");
  EsperarErro(
      [&] { tabela.LerURLDeParams("NFe", "ZZ", P, "NfeStatusServico", 4.00); },
      "Redirecionamento circular detectado: Sessão \"NFe_ZZ_P\" no arquivo \"TabelaTeste\"");
}

TEST(TabelaServicos, SectionWhoseNameIsPartOfAVisitedOneIsNotTakenForACycle) {
  auto tabela = TabelaDeTexto(
      "[NFe_XY_P]\nUsar=NFe_X\n"
      "[NFe_X]\nUsar=COMUM\n"
      "[COMUM]\nNfeStatusServico_4.00=https://comum/status\n");
  EXPECT_EQ(tabela.LerURLDeParams("NFe", "XY", P, "NfeStatusServico", 4.00),
            "https://comum/status");
}

TEST(TabelaServicos, MissingSectionsAndEmptyArgumentsRaiseTheirMessages) {
  TTabelaServicos tabela;
  EsperarErro([&] { tabela.LerURLDeParams("NFe", "XX", P, "NfeStatusServico", 4.00); },
              "Sessão \"NFe_XX_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
  EsperarErro([&] { tabela.LerURLDeParams("CTe", "MT", H, "NfeStatusServico", 4.00); },
              "Sessão \"CTe_MT_H\", não encontrada no arquivo \"FiscalNFeServicos\"");
  EsperarErro([&] { tabela.LerURLDeParams("", "MT", P, "NfeStatusServico", 4.00); },
              "ModeloDFe não pode ser vazio");
  EsperarErro([&] { tabela.LerURLDeParams("NFe", "", P, "NfeStatusServico", 4.00); },
              "UF não pode ser vazia");
  // A state code outside the 27 gives an empty abbreviation.
  EsperarErro([&] { tabela.LerURLDeParams("NFCe", CUFtoUF(90), P, "URL-QRCode", 2.00); },
              "UF não pode ser vazia");

  auto quebrada = TabelaDeTexto("[NFe_AA_P]\nUsar=NFe_NAO_EXISTE_P\n");
  EsperarErro([&] { quebrada.LerURLDeParams("NFe", "AA", P, "NfeStatusServico", 4.00); },
              "Sessão \"NFe_NAO_EXISTE_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
}

TEST(TabelaServicos, QrCodeVersionsFallBackToLowerAndThenToTheUnversionedKey) {
  TTabelaServicos real;
  for (double v : {2.00, 3.00, 1.00}) {
    double versao = v;
    std::string soap, wsdl;
    EXPECT_EQ(real.LerServicoDeParams("NFCe", "AC", P, "URL-QRCode", versao, soap, wsdl),
              UrlCsv("AC", "65", "1", "NfeConsultaQR"))
        << v;
    EXPECT_DOUBLE_EQ(versao, v) << "no versioned key: the wanted version stays";
    EXPECT_EQ(real.LerURLDeParams("NFCe", "SP", H, "URL-ConsultaNFCe", v),
              UrlCsv("SP", "65", "2", "urlChave"))
        << v;
  }

  auto tabela = TabelaDeTexto(TabelaVersoes);
  struct Caso {
    double pedida;
    const char *url;
    double encontrada;
  } casos[] = {
      {3.00, "https://qr/v2", 2.00},         {2.00, "https://qr/v2", 2.00},
      {1.50, "https://qr/v1", 1.00},         {1.00, "https://qr/v1", 1.00},
      {0.50, "https://qr/sem-versao", 0.50}, {0.00, "https://qr/sem-versao", 0.00},
  };
  for (const auto &c : casos) {
    double v = c.pedida;
    std::string soap, wsdl;
    EXPECT_EQ(tabela.LerServicoDeParams("NFCe", "QR", P, "URL-QRCode", v, soap, wsdl), c.url)
        << c.pedida;
    EXPECT_DOUBLE_EQ(v, c.encontrada) << c.pedida;
  }
}

TEST(TabelaServicos, ReadingOneKeyWithVersionFallback) {
  auto tabela = TabelaDeTexto(TabelaVersoes);
  double v = 3.00;
  EXPECT_EQ(tabela.LerChaveComVersao("NFCe_QR_P", "url-qrcode", v), "https://qr/v2");
  EXPECT_DOUBLE_EQ(v, 2.00);
  v = 0.99;
  EXPECT_EQ(tabela.LerChaveComVersao("NFCe_QR_P", "URL-QRCode", v), "https://qr/sem-versao");
  EXPECT_DOUBLE_EQ(v, 0.0) << "no versioned key at or below: version 0";
  v = 4.00;
  EXPECT_EQ(tabela.LerChaveComVersao("NAO_EXISTE", "URL-QRCode", v), "");
  EXPECT_DOUBLE_EQ(v, 4.00) << "missing section: version unchanged";
  v = 4.00;
  EXPECT_EQ(tabela.LerChaveComVersao("NFe_MG_P", "NfeConsultaProtocolo", v), "");
  EXPECT_DOUBLE_EQ(v, 0.0);
}

TEST(TabelaServicos, SoapActionAndWsdlComeFromTheSectionsTheTableNames) {
  auto tabela = TabelaDeTexto(TabelaVersoes);
  double versao = 4.00;
  std::string soap, wsdl;
  EXPECT_EQ(tabela.LerServicoDeParams("NFe", "SP", P, "NfeStatusServico", versao, soap, wsdl),
            "https://sp/status400");
  EXPECT_EQ(wsdl, "NFeStatusServico4");
  EXPECT_EQ(soap, "urn:status4");
  versao = 3.10;
  EXPECT_EQ(tabela.LerServicoDeParams("NFe", "SP", P, "NfeStatusServico", versao, soap, wsdl),
            "https://sp/status310");
  EXPECT_EQ(wsdl, "NfeStatusServico2");
  EXPECT_EQ(soap, "") << "SOAP_TESTE has no key at or below 3.10";

  // Built-in table: only Bahia's NF-e sections name a SOAP-action section.
  TTabelaServicos real;
  for (TAmbienteTabela amb : {P, H}) {
    versao = 4.00;
    real.LerServicoDeParams("NFe", "BA", amb, "NfeAutorizacao", versao, soap, wsdl);
    EXPECT_EQ(soap, real.Ini().Ler("SOAP_V4_BA", "NFeAutorizacao_4.00"));
    EXPECT_FALSE(soap.empty());
    EXPECT_EQ(wsdl, "");
  }
  versao = 4.00;
  real.LerServicoDeParams("NFCe", "BA", P, "NfeAutorizacao", versao, soap, wsdl);
  EXPECT_EQ(soap, "");
  for (const char *secao : {"SOAP_V4", "SOAP_V4_SP", "SOAP_V4_BA", "WSDL_V4", "WSDL_V4_SP"})
    EXPECT_TRUE(real.Ini().ExisteSecao(secao)) << secao;
}

TEST(TabelaServicos, SchemaHookRefinesTheVersionFound) {
  TTabelaServicos tabela;
  std::vector<std::pair<std::string, double>> chamadas;
  double resposta = 0;
  tabela.SetVersaoSchema([&](const std::string &base, double versao) {
    chamadas.emplace_back(base, versao);
    return resposta;
  });
  std::string soap, wsdl;

  // No schema file fits: the table's version stands.
  double versao = 4.00;
  tabela.LerServicoDeParams(moNFCe, "MT", taProducao, LayNfeAutorizacao, versao, soap, wsdl);
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(chamadas[0].first, "Nfe");
  EXPECT_DOUBLE_EQ(chamadas[0].second, 4.00);
  EXPECT_DOUBLE_EQ(versao, 4.00);

  // Events: the service entry is 4.00 but the event schema is 1.00.
  resposta = 1.00;
  versao = 4.00;
  EXPECT_EQ(
      tabela.LerServicoDeParams(moNFe, "AN", taHomologacao, LayNFeEventoAN, versao, soap, wsdl),
      UrlCsv("AN", "55", "2", "NFeRecepcaoEvento4"));
  EXPECT_EQ(chamadas.back().first, "envEvento");
  EXPECT_DOUBLE_EQ(versao, 1.00);

  // No schema base name: the hook is not asked.
  chamadas.clear();
  EXPECT_DOUBLE_EQ(tabela.LerVersaoDeParams("NFe", "MT", P, "NfeStatusServico", 4.00), 4.00);
  EXPECT_TRUE(chamadas.empty());
  // A failed look-up never reaches the hook.
  EXPECT_THROW(tabela.LerVersaoDeParams("NFe", "XX", P, "NfeStatusServico", 4.00, "consStatServ"),
               EFiscalDFeException);
  EXPECT_TRUE(chamadas.empty());

  EXPECT_EQ(SchemaBaseDoLayOut(LayNfeStatusServico), "consStatServ");
  EXPECT_EQ(SchemaBaseDoLayOut(LayNfeConsulta), "consSitNFe");
}

TEST(TabelaServicos, HelpersForVersionsAndEnvironments) {
  EXPECT_EQ(VersaoTabelaParaTexto(4), "4.00");
  EXPECT_EQ(VersaoTabelaParaTexto(3.1), "3.10");
  EXPECT_EQ(VersaoTabelaParaTexto(1.01), "1.01");
  EXPECT_EQ(VersaoTabelaParaTexto(0), "0.00");

  TAmbienteTabela a = P;
  EXPECT_TRUE(AmbienteTabelaDeTexto(" 2 ", a));
  EXPECT_EQ(a, H);
  EXPECT_TRUE(AmbienteTabelaDeTexto("p", a));
  EXPECT_EQ(a, P);
  EXPECT_TRUE(AmbienteTabelaDeTexto("h", a));
  EXPECT_EQ(a, H);
  EXPECT_FALSE(AmbienteTabelaDeTexto("3", a));
  EXPECT_FALSE(AmbienteTabelaDeTexto("", a));
  EXPECT_EQ(AmbienteTabela(taHomologacao), H);
  EXPECT_EQ(AmbienteTabela(taProducao), P);
  EXPECT_EQ(SiglaAmbienteTabela(H), "H");
}

// ---------------------------------------------------------------------------
// Where the table text comes from.

TEST(TabelaServicos, BuiltInTextIsTheCommittedTable) {
  EXPECT_EQ(std::string(RecursoEmbutido("FiscalNFeServicos")),
            ReadFile(SourceDir() / "resources" / "FiscalNFeServicos.ini"));
  EXPECT_EQ(RecursoEmbutido("fiscalnfeservicos").size(),
            RecursoEmbutido("FiscalNFeServicos").size());
  EXPECT_TRUE(RecursoEmbutido("FiscalServicos").empty());

  TTabelaServicos tabela;
  tabela.CarregarParams();
  EXPECT_EQ(tabela.Params(), std::string(RecursoEmbutido("FiscalNFeServicos")));
}

TEST(TabelaServicos, GivenFileReplacesTheBuiltInTableAndIsReadOnce) {
  TempDir dir;
  const fs::path arquivo = dir / "servicos.ini";
  WriteFile(arquivo, "[NFCe_MT_P]\nNFeAutorizacao_4.00=https://arquivo/v1\n");

  TTabelaServicos tabela;
  tabela.SetIniServicos(arquivo);
  EXPECT_EQ(tabela.ArquivoIniServicos(), arquivo);
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "MT", P, "NfeAutorizacao", 4.00), "https://arquivo/v1");
  EXPECT_EQ(tabela.ArquivoCarregado(), arquivo);
  // The file replaces the whole table: nothing of the built-in one is left.
  EXPECT_THROW(tabela.LerURLDeParams("NFCe", "AC", P, "NfeAutorizacao", 4.00), EFiscalDFeException);

  // Loaded once: a change of the file is seen only when the load is forced.
  WriteFile(arquivo, "[NFCe_MT_P]\nNFeAutorizacao_4.00=https://arquivo/v2\n");
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "MT", P, "NfeAutorizacao", 4.00), "https://arquivo/v1");
  tabela.CarregarParams(true);
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "MT", P, "NfeAutorizacao", 4.00), "https://arquivo/v2");

  // A file that is not there, or a folder of that name, is no error.
  fs::remove(arquivo);
  tabela.CarregarParams(true);
  EXPECT_TRUE(tabela.ArquivoCarregado().empty());
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "MT", P, "NfeAutorizacao", 4.00),
            UrlCsv("MT", "65", "1", "NFeAutorizacao4"));
  fs::create_directory(arquivo);
  tabela.CarregarParams(true);
  EXPECT_EQ(tabela.LerURLDeParams("NFCe", "AC", P, "NfeAutorizacao", 4.00),
            UrlCsv("SVRS", "65", "1", "NFeAutorizacao4"));
}

TEST(TabelaServicos, FileBesideTheExecutableReplacesTheBuiltInTable) {
  const fs::path pasta = PastaDoExecutavel();
  ASSERT_FALSE(pasta.empty());
  EXPECT_TRUE(fs::equivalent(pasta, testsupport::BinaryDir() / "tests" / "services"));

  // A name of its own, so that tests running at the same time in this folder
  // keep the built-in FiscalNFeServicos.
  const std::string nome = "TesteTabelaAoLado";
  const fs::path arquivo = pasta / (nome + ".ini");
  struct Remover {
    fs::path p;
    ~Remover() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } remover{arquivo};

  TTabelaServicos semArquivo(nome);
  EXPECT_EQ(semArquivo.ArquivoIniServicos(), arquivo);
  // Neither a file nor a built-in text of that name: every section is missing.
  EsperarErro([&] { semArquivo.LerURLDeParams("NFe", "MT", P, "NfeStatusServico", 4.00); },
              "Sessão \"NFe_MT_P\", não encontrada no arquivo \"TesteTabelaAoLado\"");

  WriteFile(arquivo, "; local table\n[NFe_MT_P]\nNfeStatusServico_4.00=https://ao-lado/status\n");
  TTabelaServicos tabela(nome);
  EXPECT_EQ(tabela.LerURLDeParams("NFe", "MT", P, "NfeStatusServico", 4.00),
            "https://ao-lado/status");
  EXPECT_EQ(tabela.ArquivoCarregado(), arquivo);
}

TEST(TabelaServicos, ParamsGivenAsTextAreUsedAndEmptyTextMeansNotLoaded) {
  TTabelaServicos tabela;
  tabela.SetParams("[NFe_MT_P]\nNfeStatusServico_4.00=https://params\n");
  EXPECT_TRUE(tabela.Carregada());
  EXPECT_EQ(tabela.LerURLDeParams("NFe", "MT", P, "NfeStatusServico", 4.00), "https://params");
  tabela.SetParams("");
  EXPECT_FALSE(tabela.Carregada());
  EXPECT_EQ(tabela.LerURLDeParams("NFe", "MT", P, "NfeStatusServico", 4.00),
            UrlCsv("MT", "55", "1", "NFeStatusServico4"));
}

// ---------------------------------------------------------------------------
// The built-in table against the facts it was made from.

TEST(TabelaServicosFatos, EveryRowOfTheFactsResolvesToItsAddress) {
  TTabelaServicos tabela;
  const auto linhas = Enderecos();
  ASSERT_GT(linhas.size(), 800u);
  for (const auto &l : linhas) {
    SCOPED_TRACE(l.uf + "/" + l.modelo + "/" + l.ambiente + "/" + l.servico);
    const TServicoCsv s = ServicoDoCsv(l.servico);
    const TpcnModeloDF modelo = l.modelo == "65" ? moNFCe : moNFe;
    const TpcnTipoAmbiente ambiente = l.ambiente == "2" ? taHomologacao : taProducao;
    double versao = s.versao;
    std::string soap, wsdl, url;
    if (s.ehLayOut) {
      url = tabela.LerServicoDeParams(modelo, Autoridade(l.uf), ambiente, s.layout, versao, soap,
                                      wsdl);
    } else {
      url = tabela.LerServicoDeParams(ModeloDFToPrefixo(modelo), Autoridade(l.uf),
                                      AmbienteTabela(ambiente), s.chave, versao, soap, wsdl);
    }
    EXPECT_EQ(url, l.url);
    EXPECT_DOUBLE_EQ(versao, s.versao);
  }
}

TEST(TabelaServicosFatos, EveryStateResolvesEveryServiceInBothEnvironments) {
  TTabelaServicos tabela;
  const TLayOut servicos[] = {LayNfeAutorizacao,   LayNfeRetAutorizacao, LayNfeConsulta,
                              LayNfeStatusServico, LayNFeEvento,         LayNfeInutilizacao};
  ASSERT_EQ(TabelaUF().size(), 27u);
  for (const auto &uf : TabelaUF()) {
    for (TpcnModeloDF modelo : {moNFe, moNFCe}) {
      for (TpcnTipoAmbiente ambiente : {taProducao, taHomologacao}) {
        SCOPED_TRACE(std::string(uf.Sigla) + "/" + ModeloDFToPrefixo(modelo) + "/" +
                     EnumToStr(ambiente));
        for (TLayOut layout : servicos) {
          double versao = 4.00;
          std::string soap, wsdl;
          std::string url;
          EXPECT_NO_THROW(url = tabela.LerServicoDeParams(modelo, uf.Sigla, ambiente, layout,
                                                          versao, soap, wsdl))
              << LayOutToServico(layout);
          EXPECT_TRUE(url.starts_with("https://")) << url;
          EXPECT_DOUBLE_EQ(versao, 4.00);
        }
        if (modelo == moNFCe) {
          for (const char *chave : {"URL-QRCode", "URL-ConsultaNFCe"}) {
            std::string url;
            EXPECT_NO_THROW(url = tabela.LerURLDeParams("NFCe", uf.Sigla, AmbienteTabela(ambiente),
                                                        chave, 2.00))
                << chave;
            EXPECT_FALSE(url.empty());
            // Always the state's own address, never a shared authority's.
            EXPECT_TRUE(tabela.Ini()
                            .Secao(std::string("NFCe_") + std::string(uf.Sigla) + "_" +
                                   std::string(SiglaAmbienteTabela(AmbienteTabela(ambiente))))
                            ->ExisteChave(chave));
          }
        }
      }
    }
  }
  // The authorities answer for NF-e; AN only for events.
  for (const char *autoridade : {"SVRS", "SVAN", "SVC-AN", "SVC-RS"}) {
    for (TAmbienteTabela amb : {P, H}) {
      EXPECT_FALSE(tabela.LerURLDeParams("NFe", autoridade, amb, "NfeAutorizacao", 4.00).empty())
          << autoridade;
    }
  }
  EXPECT_FALSE(tabela.LerURLDeParams("NFe", "AN", P, "RecepcaoEvento", 4.00).empty());
  EXPECT_FALSE(tabela.LerURLDeParams("NFCe", "SVRS", H, "NfeStatusServico", 4.00).empty());
}

TEST(TabelaServicosFatos, RedirectionsFollowTheAuthorizerOfEachState) {
  TTabelaServicos tabela;
  const auto linhas = LerCsv(SharedDir() / "endpoints" / "authorizer_by_state.csv");
  ASSERT_EQ(linhas.size(), 54u);
  for (const auto &l : linhas) {
    // uf,modelo,autorizador
    const std::string &uf = l.uf;
    const std::string modelo = l.modelo == "65" ? "NFCe" : "NFe";
    const std::string autorizador = Autoridade(l.ambiente);
    for (const char *amb : {"P", "H"}) {
      const std::string secao = modelo + "_" + uf + "_" + amb;
      const std::string usar = tabela.Ini().Ler(secao, "Usar");
      if (autorizador == uf) {
        EXPECT_EQ(usar, "") << secao;
      } else {
        EXPECT_EQ(usar, modelo + "_" + autorizador + "_" + amb) << secao;
      }
    }
  }
}

}  // namespace
