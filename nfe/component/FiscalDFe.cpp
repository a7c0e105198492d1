/*
 * Provides the base fiscal document component. The configuration is built by a factory that
 * receives the component itself, and its network and crypto settings are then copied into the SSL
 * component. Service endpoints are resolved through a service table, whose schema-version question
 * is answered from this component's schema folder. Schema names come from NomeSchemaDoLayOut,
 * which is empty here, so subclasses supply them. Gravar writes XML files directly or queues them
 * in a group, and every error passes through GerarException, where an OnGerarLog handler may mark
 * it handled instead of having it thrown.
 */
#include "nfe/component/FiscalDFe.h"

#include <filesystem>

#include "nfe/component/XmlUTF8.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"

namespace fs = std::filesystem;

TFiscalDFe::TFiscalDFe(TCriarConfiguracoes criarConfiguracoes)
    : FSSL(std::make_unique<TDFeSSL>()),
      FTabelaServicos(std::string(TTabelaServicos::CResourceNamePadrao)) {
  // FConfiguracoes must exist before ConfigurarSSL and the line after it dereference it. Inside
  // the constructor, GetNameSpaceURI resolves to this class's version, which returns "".
  FConfiguracoes = criarConfiguracoes(*this);
  ConfigurarSSL();
  FTabelaServicos.SetResourceName(FConfiguracoes->WebServices().ResourceName());
  // The service look-up asks the schema folder which version is really
  // there (a table entry for 4.00 with only 3.10 schemas reports 3.10).
  FTabelaServicos.SetVersaoSchema([this](const std::string &base, double versao) {
    // The lambda's versao is its own copy, which Escolher may change to the version found; that
    // value is what the table gets, or 0.0 when no file matches.
    const std::string arquivo = GerarNomeArqSchemaDaBase(base, versao);
    return arquivo.empty() ? 0.0 : versao;
  });
}

TFiscalDFe::~TFiscalDFe() {
  // The callback captures this, so it is removed before the component goes away.
  FTabelaServicos.SetVersaoSchema(nullptr);
}

void TFiscalDFe::ConfigurarSSL() {
  const TConfiguracoes &c = *FConfiguracoes;
  TDFeSSL &ssl = *FSSL;
  // The certificate source and password live in the security component
  // already (the configuration reads them from there).
  ssl.SetNameSpaceURI(GetNameSpaceURI());
  ssl.SetProxyHost(c.WebServices().ProxyHost());
  ssl.SetProxyPort(c.WebServices().ProxyPort());
  ssl.SetProxyUser(c.WebServices().ProxyUser());
  ssl.SetTimeOut(c.WebServices().TimeOut());
  ssl.SetTimeOutPorThread(c.WebServices().TimeOutPorThread());
  ssl.SetSSLType(c.WebServices().SSLType());
  ssl.SetSSLCryptLib(c.Geral().SSLCryptLib());
  ssl.SetSSLHttpLib(c.Geral().SSLHttpLib());
  ssl.SetSSLXmlSignLib(c.Geral().SSLXmlSignLib());
}

std::string TFiscalDFe::GetNomeModeloDFe() const {
  return "";
}

std::string TFiscalDFe::GetNameSpaceURI() const {
  return "";
}

// --- endpoint table ----------------------------------------------------------------

void TFiscalDFe::LerParamsIni(bool forcar) {
  // The table is loaded once; forcar reloads it with the current configuration.
  if (FTabelaServicos.Carregada() && !forcar) return;
  FTabelaServicos.SetResourceName(FConfiguracoes->WebServices().ResourceName());
  FTabelaServicos.SetIniServicos(FConfiguracoes->Arquivos().IniServicos());
  FTabelaServicos.CarregarParams(forcar);
}

std::string TFiscalDFe::LerServicoDeParams(const std::string &ModeloDFe, const std::string &UF,
                                           TpcnTipoAmbiente TipoAmbiente,
                                           const std::string &NomeServico, double &Versao,
                                           std::string &SoapAction, std::string &WSDL) {
  // The table is loaded on the first query.
  LerParamsIni();
  bool ok = false;
  const TLayOut layout = ServicoToLayOut(ok, NomeServico);
  // When the service name maps to no layout, an empty schema name is passed.
  return FTabelaServicos.LerServicoDeParams(ModeloDFe, UF, AmbienteTabela(TipoAmbiente),
                                            NomeServico, Versao, SoapAction, WSDL,
                                            ok ? NomeSchemaDoLayOut(layout) : std::string());
}

std::string TFiscalDFe::LerURLDeParams(const std::string &ModeloDFe, const std::string &UF,
                                       TpcnTipoAmbiente TipoAmbiente,
                                       const std::string &NomeServico, double VersaoBase) {
  std::string soapAction, wsdl;
  // VersaoBase is a by-value copy here, so only the URL leaves this method.
  return LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, soapAction, wsdl);
}

double TFiscalDFe::LerVersaoDeParams(const std::string &ModeloDFe, const std::string &UF,
                                     TpcnTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                     double VersaoBase) {
  std::string soapAction, wsdl;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, soapAction, wsdl);
  // LerServicoDeParams writes through its reference, so this returns the version the table
  // reported, not necessarily the one passed in.
  return VersaoBase;
}

// --- schema files ------------------------------------------------------------------

std::string TFiscalDFe::NomeSchemaDoLayOut(TLayOut) const {
  return "";
}

double TFiscalDFe::VersaoDoArquivoSchema(const std::string &NomeArquivo) const {
  return ::VersaoDoArquivoSchema(NomeArquivo);
}

std::string TFiscalDFe::VersaoParaSchema(double versao) const {
  return VersaoSchemaParaTexto(versao);
}

double TFiscalDFe::SchemaParaVersao(const std::string &texto) const {
  return TextoSchemaParaVersao(texto);
}

std::string TFiscalDFe::GerarNomeArqSchemaDaBase(const std::string &base, double &versao) {
  // An empty base, such as the base class's NomeSchemaDoLayOut gives, never matches a file.
  if (base.empty()) return "";
  const std::string pasta = FConfiguracoes->Arquivos().PathSchemas();
  // The list is loaded from the configured folder on every call; Escolher picks the file for the
  // base and may change versao.
  FListaSchemas.Carregar(pasta);
  const std::string arquivo = FListaSchemas.Escolher(base, versao);
  return arquivo.empty() ? "" : pasta + arquivo;
}

std::string TFiscalDFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  return GerarNomeArqSchemaDaBase(NomeSchemaDoLayOut(ALayOut), VersaoServico);
}

// --- files ---------------------------------------------------------------------------

bool TFiscalDFe::Gravar(const std::string &NomeArquivo, const std::string &ConteudoXML,
                        const std::string &aPath, bool ConteudoEhUTF8, TGravacaoEmGrupo *grupo) {
  try {
    const fs::path nome(NomeArquivo);
    const std::string arquivo = nome.filename().string();
    // The exception is caught below and reported through GerarException like any other failure.
    if (str::IsBlank(arquivo)) throw EFiscalDFeException("Nome de arquivo não informado");

    std::string pasta = nome.parent_path().string();
    // Folder priority: the name's own folder, then aPath, then the configured PathSalvar.
    if (pasta.empty()) pasta = aPath;
    if (str::IsBlank(pasta)) pasta = FConfiguracoes->Arquivos().PathSalvar();
    pasta = PastaComSeparador(str::Trim(pasta));

    std::string conteudo = ConteudoXML;
    // Searching again from p finds markers that the erase has shifted left, so every "<-><->" is
    // removed.
    for (std::size_t p = conteudo.find("<-><->"); p != std::string::npos;
         p = conteudo.find("<-><->", p))
      conteudo.erase(p, 6);
    // Content that is empty after the removal writes nothing and still counts as success.
    if (conteudo.empty()) return true;
    // The texts of this program are UTF-8 already, so "convert" and "only
    // declare" come to the same; bytes that are not UTF-8 (whatever the
    // caller claims) are read as windows-1252 rather than written under a
    // declaration they would contradict.
    (void)ConteudoEhUTF8;
    conteudo = ConverterParaUTF8(std::move(conteudo));

    CriarPasta(pasta);
    // With a group the file is only queued; without one it is written at once.
    if (grupo)
      grupo->Adicionar(pasta + arquivo, conteudo);
    else
      GravarArquivoAtomico(pasta + arquivo, conteudo);
  } catch (const std::exception &e) {
    GerarException("Erro ao salvar.", &e);
    // Reached only when a log handler marked the error handled; otherwise GerarException has
    // thrown.
    return false;
  }
  return true;
}

// --- error path ----------------------------------------------------------------------

void TFiscalDFe::GerarException(const std::string &Msg, const std::exception *E) {
  std::string texto = Msg;
  // The exception's text follows on a new line after CRLF.
  if (E) texto += "\r\n" + std::string(E->what());
  bool tratado = false;
  // The handler may set tratado to keep the error from being thrown.
  if (FOnGerarLog) FOnGerarLog("ERRO: " + texto, tratado);
  if (!tratado) throw EFiscalDFeException(texto);
}
