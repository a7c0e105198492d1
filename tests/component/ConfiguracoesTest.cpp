// The component's configuration: starting values, setters with their rules,
// what is forwarded to the security component, and copying a configuration.
#include <gtest/gtest.h>

#include <functional>

#include "NotaArquivoTestUtil.h"
#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/services/TabelaServicos.h"

namespace {

using notaarquivo::MensagemDe;

// Appends "/" to the executable's folder, which is the form the Arquivos defaults are compared
// with. For example, "/build/tests" becomes "/build/tests/".
std::string PastaDoTeste() {
  std::string p = PastaDoExecutavel().string();
  return p + "/";
}

// Checks a freshly built component. Each Codigo getter must agree with its enum: teNormal reads 1,
// moNFe reads 55, taHomologacao reads 2. A changed enum default therefore has to move its code as
// well.
TEST(ConfiguracoesTest, ValoresIniciais) {
  TFiscalNFe nfe;
  const auto &c = nfe.Configuracoes();
  EXPECT_EQ(c.Name(), "Configuracoes");
  EXPECT_EQ(c.SessaoIni(), "NFe");
  EXPECT_EQ(c.Geral().Name(), "GeralConf");
  EXPECT_EQ(c.WebServices().Name(), "WebServicesConf");
  EXPECT_EQ(c.Certificados().Name(), "CertificadosConf");
  EXPECT_EQ(c.Arquivos().Name(), "ArquivosConf");
  EXPECT_EQ(c.RespTec().Name(), "RespTecConf");

  const auto &g = c.Geral();
  EXPECT_EQ(g.SSLLib(), libNone);
  EXPECT_EQ(g.SSLCryptLib(), cryNone);
  EXPECT_EQ(g.SSLHttpLib(), httpNone);
  EXPECT_EQ(g.SSLXmlSignLib(), xsNone);
  EXPECT_EQ(g.FormaEmissao(), teNormal);
  EXPECT_EQ(g.FormaEmissaoCodigo(), 1);
  EXPECT_TRUE(g.Salvar());
  EXPECT_TRUE(g.ExibirErroSchema());
  EXPECT_EQ(g.FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_TRUE(g.RetirarAcentos());
  EXPECT_TRUE(g.RetirarEspacos());
  EXPECT_FALSE(g.IdentarXML());
  EXPECT_TRUE(g.ValidarDigest());
  EXPECT_EQ(g.ModeloDF(), moNFe);
  EXPECT_EQ(g.ModeloDFCodigo(), 55);
  EXPECT_EQ(g.VersaoDF(), ve400);
  EXPECT_FALSE(g.AtualizarXMLCancelado());
  EXPECT_EQ(g.IdCSC(), "");
  EXPECT_EQ(g.CSC(), "");
  EXPECT_EQ(g.VersaoQRCode(), veqr200);
  EXPECT_TRUE(g.CamposFatObrigatorios());
  EXPECT_EQ(g.ForcarGerarTagRejeicao938(), fgtNunca);

  const auto &w = c.WebServices();
  EXPECT_EQ(w.ResourceName(), "FiscalNFeServicos");
  EXPECT_FALSE(w.Visualizar());
  EXPECT_EQ(w.UF(), "SP");
  EXPECT_EQ(w.UFCodigo(), 35);
  EXPECT_EQ(w.Ambiente(), taHomologacao);
  EXPECT_EQ(w.AmbienteCodigo(), 2);
  // The four proxy strings are joined so that one comparison with "" proves that every one of them
  // starts empty.
  EXPECT_EQ(w.ProxyHost() + w.ProxyPort() + w.ProxyUser() + w.ProxyPass(), "");
  EXPECT_EQ(w.AguardarConsultaRet(), 0u);
  EXPECT_EQ(w.Tentativas(), 5);
  EXPECT_EQ(w.IntervaloTentativas(), 1000u);
  EXPECT_FALSE(w.AjustaAguardaConsultaRet());
  EXPECT_FALSE(w.Salvar());
  EXPECT_EQ(w.Params(), "");
  EXPECT_EQ(w.TimeOut(), 5000);
  EXPECT_FALSE(w.TimeOutPorThread());
  EXPECT_EQ(w.QuebradeLinha(), "|");
  EXPECT_EQ(w.SSLType(), LT_all);

  const auto &ce = c.Certificados();
  EXPECT_EQ(ce.NumeroSerie() + ce.ArquivoPFX() + ce.URLPFX() + ce.DadosPFX() + ce.Senha(), "");
  EXPECT_TRUE(ce.VerificarValidade());

  const auto &a = c.Arquivos();
  EXPECT_TRUE(a.Salvar());
  // The flags are OR-ed, so the check fails if even one separation option defaults to true.
  EXPECT_FALSE(a.AdicionarLiteral() || a.SepararPorCNPJ() || a.SepararPorIE() ||
               a.SepararPorModelo() || a.SepararPorAno() || a.SepararPorMes() || a.SepararPorDia());
  EXPECT_TRUE(a.OrdenacaoPath().empty());
  EXPECT_EQ(a.DownloadDFe().PathDownload, "");
  EXPECT_FALSE(a.DownloadDFe().SepararPorNome);
  EXPECT_FALSE(a.EmissaoPathNFe() || a.SalvarEvento() || a.SalvarApenasNFeProcessadas() ||
               a.NormatizarMunicipios());
  EXPECT_EQ(a.PathNFe() + a.PathInu() + a.PathEvento() + a.PathArquivoMunicipios(), "");

  EXPECT_EQ(c.RespTec().IdCSRT(), 0);
  EXPECT_EQ(c.RespTec().CSRT(), "");
}

// Both the NF-e configuration and the base configuration throw EFiscalDFeException with the same
// text when the owner is null. A constructor that accepted null would make MensagemDe return a
// different string.
TEST(ConfiguracoesTest, DonoObrigatorio) {
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([] { TConfiguracoesNFe c(nullptr); }),
            "Owner de TConfiguracoes deve ser do tipo TFiscalDFe");
  EXPECT_EQ(MensagemDe<EFiscalDFeException>([] { TConfiguracoes c(nullptr); }),
            "Owner de TConfiguracoes deve ser do tipo TFiscalDFe");
}

// Choosing a combined SSLLib sets the three separate libraries. It also reaches nfe.SSL() at once,
// which then reports the concrete working classes.
TEST(ConfiguracoesTest, BibliotecasSSLCombinadasESeparadas) {
  TFiscalNFe nfe;
  auto &g = nfe.Configuracoes().Geral();
  g.SetSSLLib(libOpenSSL);
  EXPECT_EQ(g.SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(g.SSLHttpLib(), httpOpenSSL);
  EXPECT_EQ(g.SSLXmlSignLib(), xsLibXml2);
  // Forwarded: the security component now has the working classes.
  EXPECT_EQ(nfe.SSL().SSLCryptClass().ClassName(), "TDFeOpenSSL");
  EXPECT_EQ(nfe.SSL().SSLHttpClass().ClassName(), "TDFeHttpOpenSSL");
  EXPECT_EQ(nfe.SSL().SSLXmlSignClass().ClassName(), "TDFeSSLXmlSignLibXml2");

  // One separate setting recomputes the combined one.
  g.SetSSLHttpLib(httpNone);
  // Crypt is still OpenSSL and the signer LibXml2, but http is now none. The triple matches no
  // known combination, so the combined value is recomputed as libCustom.
  EXPECT_EQ(g.SSLLib(), libCustom);
  EXPECT_EQ(nfe.SSL().SSLHttpLib(), httpNone);
  g.SetSSLCryptLib(cryNone);
  g.SetSSLXmlSignLib(xsNone);
  // With all three set to none, the combined value is derived again as libNone. It is recomputed
  // after each separate setter.
  EXPECT_EQ(g.SSLLib(), libNone);
  g.SetSSLCryptLib(cryCapicom);
  g.SetSSLHttpLib(httpIndy);
  g.SetSSLXmlSignLib(xsMsXmlCapicom);
  // The triple cryCapicom, httpIndy and xsMsXmlCapicom is recognised as libCapicomSoap.
  EXPECT_EQ(g.SSLLib(), libCapicomSoap);

  // libCustom keeps the three as they are.
  g.SetSSLLib(libCustom);
  EXPECT_EQ(g.SSLLib(), libCustom);
  EXPECT_EQ(g.SSLCryptLib(), cryCapicom);

  // A signer that does not exist here is refused and nothing changes.
  EXPECT_NE(MensagemDe<EFiscalDFeException>([&] { g.SetSSLXmlSignLib(xsXmlSec); }),
            "(nenhuma exceção)");
  // The refused setter leaves the previous signer in place, so the exception comes before any
  // state is written.
  EXPECT_EQ(g.SSLXmlSignLib(), xsMsXmlCapicom);
}

TEST(ConfiguracoesTest, RegrasDosSetters) {
  TFiscalNFe nfe;
  auto &g = nfe.Configuracoes().Geral();
  struct CasoCSC {
    const char *Entrada, *Lido;
  };
  // IdCSC is trimmed, read as a number and zero-padded to six digits. "12" gives "000012", " 1 "
  // gives "000001", and the non-numeric "abc" gives "000000".
  for (const CasoCSC &c : {CasoCSC{"12", "000012"}, CasoCSC{"abc", "000000"},
                           CasoCSC{" 1 ", "000001"}, CasoCSC{"123456", "123456"}}) {
    g.SetIdCSC(c.Entrada);
    EXPECT_EQ(g.IdCSC(), c.Lido) << c.Entrada;
  }
  // CSC is only trimmed at both ends; the inner text stays as given.
  g.SetCSC("  SEGREDO-CSC  ");
  EXPECT_EQ(g.CSC(), "SEGREDO-CSC");

  g.SetModeloDF(moNFCe);
  EXPECT_EQ(g.ModeloDFCodigo(), 65);
  g.SetModeloDF(moNFe);
  EXPECT_EQ(g.ModeloDFCodigo(), 55);

  g.SetFormaEmissao(teOffLine);
  EXPECT_EQ(g.FormaEmissaoCodigo(), 9);

  // A format that is empty or has no recognised placeholder falls back to FormatoAlertaPadrao. The
  // lower-case "%tag%" does not count as a placeholder.
  for (const char *formato : {"", "sem campos", "%tag%"}) {
    g.SetFormatoAlerta(formato);
    EXPECT_EQ(g.FormatoAlerta(), TGeralConf::FormatoAlertaPadrao) << formato;
  }
  g.SetFormatoAlerta("%ID%: %MSG%");
  EXPECT_EQ(g.FormatoAlerta(), "%ID%: %MSG%");

  auto &w = nfe.Configuracoes().WebServices();
  // An unknown UF is ignored, so the default "SP"/35 remains. "MT" is then accepted with 51.
  w.SetUF("XX");
  EXPECT_EQ(w.UF() + std::to_string(w.UFCodigo()), "SP35");
  w.SetUF("MT");
  EXPECT_EQ(w.UF() + std::to_string(w.UFCodigo()), "MT51");
  w.SetUF("mt");  // exact comparison
  w.SetUF("");
  // The lower-case "mt" and the empty string are both refused, so UF stays "MT"/51.
  EXPECT_EQ(w.UF() + std::to_string(w.UFCodigo()), "MT51");
  w.SetAmbiente(taProducao);
  EXPECT_EQ(w.AmbienteCodigo(), 1);

  auto &a = nfe.Configuracoes().Arquivos();
  // Day separation needs month separation. Setting the day turns the month on, clearing the month
  // clears the day, and turning the month on again does not restore the day.
  a.SetSepararPorDia(true);
  EXPECT_TRUE(a.SepararPorMes());
  a.SetSepararPorMes(false);
  EXPECT_FALSE(a.SepararPorDia());
  a.SetSepararPorMes(true);
  EXPECT_FALSE(a.SepararPorDia());
}

// Certificate and WebServices setters pass their values to nfe.SSL() as soon as they are set; the
// test makes no separate synchronising call.
TEST(ConfiguracoesTest, CertificadoEConexaoVaoParaOComponenteDeSeguranca) {
  TFiscalNFe nfe;
  auto &ce = nfe.Configuracoes().Certificados();
  // All whitespace, tabs included, is removed and the letters are upper-cased: " 3a 1b\t0c "
  // becomes "3A1B0C".
  ce.SetNumeroSerie(" 3a 1b\t0c ");
  EXPECT_EQ(ce.NumeroSerie(), "3A1B0C");
  EXPECT_EQ(nfe.SSL().NumeroSerie(), "3A1B0C");
  // The sources exclude one another, in the configuration as in the component.
  ce.SetArquivoPFX("/tmp/empresa.pfx");
  EXPECT_EQ(ce.NumeroSerie(), "");
  EXPECT_EQ(nfe.SSL().ArquivoPFX(), "/tmp/empresa.pfx");
  // This is the reverse rule: a serial number clears the PFX file set just before.
  ce.SetNumeroSerie("ab");
  EXPECT_EQ(ce.ArquivoPFX(), "");
  ce.SetSenha("s3nh@");
  EXPECT_EQ(ce.Senha(), "s3nh@");
  EXPECT_EQ(nfe.SSL().Senha(), "s3nh@");

  auto &w = nfe.Configuracoes().WebServices();
  w.SetProxyHost("proxy.local");
  w.SetProxyPort("3128");
  w.SetProxyUser("usuario");
  w.SetProxyPass("segredo");
  w.SetTimeOut(15000);
  w.SetTimeOutPorThread(true);
  w.SetSSLType(LT_TLSv1_2);
  const TDFeSSL &ssl = nfe.SSL();
  EXPECT_EQ(ssl.ProxyHost(), "proxy.local");
  EXPECT_EQ(ssl.ProxyPort(), "3128");
  EXPECT_EQ(ssl.ProxyUser(), "usuario");
  EXPECT_EQ(ssl.ProxyPass(), "segredo");
  EXPECT_EQ(w.ProxyPass(), "segredo");
  EXPECT_EQ(ssl.TimeOut(), 15000);
  EXPECT_TRUE(ssl.TimeOutPorThread());
  EXPECT_EQ(ssl.SSLType(), LT_TLSv1_2);
  // The namespace URI is read from the security component although no setter in this test sets it.
  EXPECT_EQ(ssl.NameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
}

// PathSalvar, PathSchemas and IniServicos default to entries in the executable's folder.
TEST(ConfiguracoesTest, PastasPadraoAoLadoDoPrograma) {
  TFiscalNFe nfe;
  auto &a = nfe.Configuracoes().Arquivos();
  EXPECT_EQ(a.PathSalvar(), PastaDoTeste() + "Docs/");
  EXPECT_EQ(a.PathSchemas(), PastaDoTeste() + "Schemas/");
  EXPECT_EQ(a.IniServicos(), PastaDoTeste() + "FiscalNFeServicos.ini");
  // Paths are trimmed and get a trailing "/" when they lack one. A path that already ends in "/"
  // is kept as it is.
  a.SetPathSalvar("  /srv/pdv/xml ");
  EXPECT_EQ(a.PathSalvar(), "/srv/pdv/xml/");
  a.SetPathSchemas("/srv/pdv/Schemas/");
  EXPECT_EQ(a.PathSchemas(), "/srv/pdv/Schemas/");
}

// SetConfiguracoes copies every sub-configuration from another component. The copied SSL and
// connection values also reach the destination's security component.
TEST(ConfiguracoesTest, CopiaDeOutroComponente) {
  TFiscalNFe origem, destino;
  auto &o = origem.Configuracoes();
  o.Geral().SetSSLLib(libOpenSSL);
  o.Geral().SetModeloDF(moNFCe);
  o.Geral().SetIdCSC("7");
  o.Geral().SetCSC("CSC");
  o.Geral().SetFormaEmissao(teOffLine);
  o.WebServices().SetUF("RS");
  o.WebServices().SetAmbiente(taProducao);
  o.WebServices().SetTimeOut(9000);
  o.WebServices().SetProxyPass("pp");
  o.WebServices().SetParams("[NFCe_RS_P]\nNfeAutorizacao_4.00=https://x\n");
  o.Certificados().SetDadosPFX("bytes-pfx");
  o.Certificados().SetSenha("senha");
  o.Certificados().SetVerificarValidade(false);
  o.Arquivos().SetPathNFe("/srv/nfce");
  o.Arquivos().SetSepararPorDia(true);
  o.Arquivos().OrdenacaoPath().push_back({opIE});
  o.RespTec().SetIdCSRT(3);
  o.RespTec().SetCSRT("csrt");

  // The destination starts with a serial number. It reads empty after the copy because the source
  // uses DadosPFX, so the certificate source is replaced, not merged.
  destino.Configuracoes().Certificados().SetNumeroSerie("99");
  destino.SetConfiguracoes(o);
  const auto &d = destino.Configuracoes();
  EXPECT_EQ(d.Geral().SSLLib(), libOpenSSL);
  EXPECT_EQ(destino.SSL().SSLCryptClass().ClassName(), "TDFeOpenSSL");
  EXPECT_EQ(d.Geral().ModeloDFCodigo(), 65);
  // "7" was stored padded, so the copy reads "000007".
  EXPECT_EQ(d.Geral().IdCSC(), "000007");
  EXPECT_EQ(d.Geral().CSC(), "CSC");
  EXPECT_EQ(d.Geral().FormaEmissao(), teOffLine);
  EXPECT_EQ(d.WebServices().UF(), "RS");
  EXPECT_EQ(d.WebServices().UFCodigo(), 43);
  EXPECT_EQ(d.WebServices().Ambiente(), taProducao);
  EXPECT_EQ(destino.SSL().TimeOut(), 9000);
  EXPECT_EQ(destino.SSL().ProxyPass(), "pp");
  EXPECT_EQ(d.WebServices().Params(), o.WebServices().Params());
  EXPECT_EQ(d.Certificados().NumeroSerie(), "");
  EXPECT_EQ(d.Certificados().DadosPFX(), "bytes-pfx");
  EXPECT_EQ(d.Certificados().Senha(), "senha");
  EXPECT_FALSE(d.Certificados().VerificarValidade());
  EXPECT_EQ(d.Arquivos().PathNFe(), "/srv/nfce");
  // SepararPorDia had turned the month flag on in the source, and the copy keeps it.
  EXPECT_TRUE(d.Arquivos().SepararPorMes());
  // ASSERT stops the test here, so the [0] below is never read on an empty list.
  ASSERT_EQ(d.Arquivos().OrdenacaoPath().size(), 1u);
  EXPECT_EQ(d.Arquivos().OrdenacaoPath()[0].Item, opIE);
  EXPECT_EQ(d.RespTec().IdCSRT(), 3);
  EXPECT_EQ(d.RespTec().CSRT(), "csrt");
}

// The one-argument call applies PadroesComunicador(). The second overload takes a
// TPadroesComunicador, so a copy with two fields changed moves only those settings.
TEST(ConfiguracoesTest, ValoresDoComunicador) {
  TFiscalNFe nfe;
  ConfigurarComoComunicador(nfe);
  const auto &c = nfe.Configuracoes();
  EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);
  EXPECT_EQ(nfe.SSL().SSLXmlSignClass().ClassName(), "TDFeSSLXmlSignLibXml2");
  EXPECT_FALSE(c.Geral().ValidarDigest());
  EXPECT_EQ(c.Geral().ModeloDF(), moNFCe);
  EXPECT_TRUE(c.WebServices().Visualizar());
  EXPECT_EQ(c.WebServices().UF(), "MT");
  EXPECT_EQ(c.WebServices().UFCodigo(), 51);
  EXPECT_TRUE(c.WebServices().AjustaAguardaConsultaRet());
  EXPECT_TRUE(c.Arquivos().SepararPorMes());
  EXPECT_EQ(c.Arquivos().PathSalvar(), "/opt/durelo/pdv/NFCe/");
  EXPECT_EQ(c.Arquivos().PathSchemas(), "/opt/durelo/pdv/Schemas/");
  EXPECT_EQ(c.Arquivos().PathNFe(), "/opt/durelo/pdv/NFCe/");
  // PathInu and PathEvento are expected without the trailing slash that PathNFe has.
  EXPECT_EQ(c.Arquivos().PathInu(), "/opt/durelo/pdv/NFCe");
  EXPECT_EQ(c.Arquivos().PathEvento(), "/opt/durelo/pdv/NFCe");

  TPadroesComunicador p = PadroesComunicador();
  p.PathNFe = "/srv/outra/";
  p.UF = "PR";
  // A second call on the same component overwrites the values from the first call.
  ConfigurarComoComunicador(nfe, p);
  EXPECT_EQ(c.Arquivos().PathNFe(), "/srv/outra/");
  EXPECT_EQ(c.WebServices().UF(), "PR");
}

}  // namespace
