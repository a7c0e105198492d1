/*
 * Implements the sections of the fiscal component's configuration and the folder builder for saved
 * files. Setters of values the security component also holds (the SSL libraries, proxy, time-outs,
 * TLS type) forward the change to FConfiguracoes.SSL(). The certificate and proxy-password getters
 * read their values back from there. GetPath joins a base folder with levels chosen by
 * OrdenacaoPath and creates the result. TConfiguracoes owns one object per section and hands each
 * a reference to itself. Its protected constructor takes factory functions so the NF-e form can
 * put its own Geral and Arquivos sections in place.
 */
#include "nfe/component/Configuracoes.h"

#include <filesystem>
#include <system_error>

#include "nfe/component/FiscalDFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/services/TabelaServicos.h"

namespace fs = std::filesystem;

namespace {

constexpr char Separador = fs::path::preferred_separator;

// Drops trailing separators but never empties a bare root: "/" stays "/", "/a/b//" becomes "/a/b".
std::string SemSeparador(std::string pasta) {
  while (pasta.size() > 1 && pasta.back() == Separador) pasta.pop_back();
  return pasta;
}

// The name after the last separator, ignoring trailing ones: "/x/NFCe/" gives "NFCe"; a text with
// no separator is returned whole.
std::string UltimoNivel(const std::string &pasta) {
  const std::string sem = SemSeparador(pasta);
  const auto p = sem.rfind(Separador);
  return p == std::string::npos ? sem : sem.substr(p + 1);
}

std::string PastaDoPrograma() {
  return PastaComSeparador(PastaDoExecutavel().string());
}

}  // namespace

std::string PastaComSeparador(std::string pasta) {
  if (!pasta.empty() && pasta.back() != Separador) pasta += Separador;
  return pasta;
}

// An empty text or an existing folder returns at once. After a failed create_directories the
// folder is checked again, so one that now exists anyway does not raise.
void CriarPasta(const std::string &pasta) {
  std::error_code ec;
  if (pasta.empty() || fs::is_directory(pasta, ec)) return;
  fs::create_directories(pasta, ec);
  if (ec && !fs::is_directory(pasta))
    throw EFiscalDFeException("Não foi possível criar a pasta " + pasta + ": " + ec.message());
}

// --- Geral ---------------------------------------------------------------------------

TGeralConf::TGeralConf(TConfiguracoes &owner) : FConfiguracoes(owner) {}

// The three setters also push the libraries to the security component. The combined value is then
// copied as is, because libCustom cannot be recomputed from the three.
void TGeralConf::Assign(const TGeralConf &o) {
  SetSSLCryptLib(o.SSLCryptLib());
  SetSSLHttpLib(o.SSLHttpLib());
  SetSSLXmlSignLib(o.SSLXmlSignLib());
  FSSLLib = o.SSLLib();  // libCustom is not derived from the three
  FFormaEmissao = o.FFormaEmissao;
  FSalvar = o.FSalvar;
  FExibirErroSchema = o.FExibirErroSchema;
  FFormatoAlerta = o.FFormatoAlerta;
  FRetirarAcentos = o.FRetirarAcentos;
  FRetirarEspacos = o.FRetirarEspacos;
  FIdentarXML = o.FIdentarXML;
  FValidarDigest = o.FValidarDigest;
}

// SelecaoDeSSLLib gets the current three libraries so a combined value without its own table
// (libCustom) can keep them. The security component is updated before the fields here.
void TGeralConf::SetSSLLib(TSSLLib v) {
  const TSSLLibSelecao s = SelecaoDeSSLLib(v, {FSSLCryptLib, FSSLHttpLib, FSSLXmlSignLib});
  TDFeSSL &ssl = FConfiguracoes.SSL();
  ssl.SetSSLCryptLib(s.Crypt);
  ssl.SetSSLHttpLib(s.Http);
  ssl.SetSSLXmlSignLib(s.XmlSign);
  FSSLCryptLib = s.Crypt;
  FSSLHttpLib = s.Http;
  FSSLXmlSignLib = s.XmlSign;
  FSSLLib = v;
}

// The security component is told first, so if that call raises, the field and the combined value
// stay as they were.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib v) {
  FConfiguracoes.SSL().SetSSLCryptLib(v);
  FSSLCryptLib = v;
  FSSLLib = SSLLibDeSelecao({FSSLCryptLib, FSSLHttpLib, FSSLXmlSignLib});
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib v) {
  FConfiguracoes.SSL().SetSSLHttpLib(v);
  FSSLHttpLib = v;
  FSSLLib = SSLLibDeSelecao({FSSLCryptLib, FSSLHttpLib, FSSLXmlSignLib});
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  FConfiguracoes.SSL().SetSSLXmlSignLib(v);  // raises for a signer that does not exist here
  FSSLXmlSignLib = v;
  FSSLLib = SSLLibDeSelecao({FSSLCryptLib, FSSLHttpLib, FSSLXmlSignLib});
}

// The enum's text is read as a number; a text that is not numeric gives 0.
int TGeralConf::FormaEmissaoCodigo() const {
  return str::StrToIntDef(EnumToStr(FFormaEmissao), 0);
}

// Any one placeholder is enough: "%MSG%" alone is kept, while "erro" falls back to
// FormatoAlertaPadrao.
std::string TGeralConf::FormatoAlerta() const {
  for (const char *campo : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
    if (FFormatoAlerta.find(campo) != std::string::npos) return FFormatoAlerta;
  return FormatoAlertaPadrao;
}

void TGeralConfNFe::Assign(const TGeralConf &origem) {
  TGeralConf::Assign(origem);
  // NF-e fields are copied only when the origin is also an NF-e section; from a generic one, only
  // the base fields change.
  if (const auto *o = dynamic_cast<const TGeralConfNFe *>(&origem)) {
    SetModeloDF(o->FModeloDF);
    FVersaoDF = o->FVersaoDF;
    FAtualizarXMLCancelado = o->FAtualizarXMLCancelado;
    FIdCSC = o->FIdCSC;
    SetCSC(o->FCSC);
    FVersaoQRCode = o->FVersaoQRCode;
    FCamposFatObrigatorios = o->FCamposFatObrigatorios;
    FForcarGerarTagRejeicao938 = o->FForcarGerarTagRejeicao938;
  }
}

// The numeric code is kept next to the enum, e.g. moNFCe gives 65, and a non-numeric model text
// gives 0.
void TGeralConfNFe::SetModeloDF(TpcnModeloDF v) {
  FModeloDF = v;
  FModeloDFCodigo = str::StrToIntDef(ModeloDFToStr(v), 0);
}

// The early return compares with the padded stored value. Trimmed text that is not all digits
// becomes 0: " 12 " gives "000012", "A1" gives "000000".
void TGeralConfNFe::SetIdCSC(const std::string &v) {
  if (v == FIdCSC) return;
  const std::string t = str::Trim(v);
  const int numero = str::IsAllDigits(t) ? str::StrToIntDef(t, 0) : 0;
  FIdCSC = str::PadLeft(std::to_string(numero), 6, '0');
}

// Equal text returns without touching the stored secret.
void TGeralConfNFe::SetCSC(const std::string &v) {
  if (v == FCSC) return;
  // Every buffer that held a CSC is wiped: the old value, and the trimmed
  // copy (a short text lives inside the string object itself).
  std::string novo = str::Trim(v);
  ssl::Limpar(FCSC);
  FCSC.assign(novo);
  ssl::Limpar(novo);
}

// The CSC buffer is wiped before the string releases it.
TGeralConfNFe::~TGeralConfNFe() {
  ssl::Limpar(FCSC);
}

// --- WebServices ---------------------------------------------------------------------

TWebServicesConf::TWebServicesConf(TConfiguracoes &owner) : FConfiguracoes(owner) {}

// Proxy and time-out values go through their setters so the security component receives them too.
// The remaining fields are plain copies.
void TWebServicesConf::Assign(const TWebServicesConf &o) {
  SetResourceName(o.FResourceName);
  FVisualizar = o.FVisualizar;
  FUF = o.FUF;
  FUFCodigo = o.FUFCodigo;
  FAmbiente = o.FAmbiente;
  SetProxyHost(o.FProxyHost);
  SetProxyPort(o.FProxyPort);
  SetProxyUser(o.FProxyUser);
  {
    // The clear password lives only in this block's ssl::TSegredo.
    ssl::TSegredo senha(o.ProxyPass());
    SetProxyPass(senha.str());
  }
  FAguardarConsultaRet = o.FAguardarConsultaRet;
  FTentativas = o.FTentativas;
  FIntervaloTentativas = o.FIntervaloTentativas;
  FAjustaAguardaConsultaRet = o.FAjustaAguardaConsultaRet;
  FSalvar = o.FSalvar;
  // An empty table in the origin is not copied, so a table already loaded here is kept.
  if (const std::string params = o.Params(); !params.empty()) SetParams(params);
  SetTimeOut(o.FTimeOut);
  SetTimeOutPorThread(o.FTimeOutPorThread);
  FQuebradeLinha = o.FQuebradeLinha;
  FTimeZoneConf.Assign(o.FTimeZoneConf);
  SetSSLType(o.FSSLType);
}

void TWebServicesConf::SetResourceName(const std::string &v) {
  FResourceName = v;
  FConfiguracoes.Owner().TabelaServicos().SetResourceName(v);
}

// UFtoCUF gives a negative code for an unknown text; then both FUF and FUFCodigo keep their old
// values.
void TWebServicesConf::SetUF(const std::string &v) {
  const int codigo = UFtoCUF(v);
  if (codigo < 0) return;
  FUF = v;
  FUFCodigo = codigo;
}

// Same scheme as FormaEmissaoCodigo: the enum text read as an integer, 0 when not numeric.
int TWebServicesConf::AmbienteCodigo() const {
  return str::StrToIntDef(EnumToStr(FAmbiente), 0);
}

// Unchanged values are not forwarded to the security component; the same holds for the other
// forwarding setters below.
void TWebServicesConf::SetProxyHost(const std::string &v) {
  if (v == FProxyHost) return;
  FProxyHost = v;
  FConfiguracoes.SSL().SetProxyHost(v);
}

void TWebServicesConf::SetProxyPort(const std::string &v) {
  if (v == FProxyPort) return;
  FProxyPort = v;
  FConfiguracoes.SSL().SetProxyPort(v);
}

void TWebServicesConf::SetProxyUser(const std::string &v) {
  if (v == FProxyUser) return;
  FProxyUser = v;
  FConfiguracoes.SSL().SetProxyUser(v);
}

std::string TWebServicesConf::ProxyPass() const {
  return FConfiguracoes.SSL().ProxyPass();
}

// Compared with the value the security component holds, since no copy is kept here.
void TWebServicesConf::SetProxyPass(const std::string &v) {
  if (v == FConfiguracoes.SSL().ProxyPass()) return;
  FConfiguracoes.SSL().SetProxyPass(v);
}

std::string TWebServicesConf::Params() const {
  return FConfiguracoes.Owner().TabelaServicos().Params();
}

void TWebServicesConf::SetParams(const std::string &texto) {
  FConfiguracoes.Owner().TabelaServicos().SetParams(texto);
}

void TWebServicesConf::SetTimeOut(int ms) {
  if (ms == FTimeOut) return;
  FTimeOut = ms;
  FConfiguracoes.SSL().SetTimeOut(ms);
}

void TWebServicesConf::SetTimeOutPorThread(bool v) {
  if (v == FTimeOutPorThread) return;
  FTimeOutPorThread = v;
  FConfiguracoes.SSL().SetTimeOutPorThread(v);
}

void TWebServicesConf::SetSSLType(TSSLType v) {
  if (v == FSSLType) return;
  FSSLType = v;
  FConfiguracoes.SSL().SetSSLType(v);
}

// --- Certificados --------------------------------------------------------------------

TCertificadosConf::TCertificadosConf(TConfiguracoes &owner) : FConfiguracoes(owner) {}

TDFeSSL &TCertificadosConf::SSL() const {
  return FConfiguracoes.SSL();
}

// The password is copied after the sources and always, even when empty, so an origin without one
// clears it here.
void TCertificadosConf::Assign(const TCertificadosConf &o) {
  // The sources exclude one another: clear them all, then set those the
  // origin has, in an order that keeps the combinations it can have.
  SetNumeroSerie("");
  SetDadosPFX("");
  SetURLPFX("");
  SetArquivoPFX("");
  if (const std::string v = o.ArquivoPFX(); !v.empty()) SetArquivoPFX(v);
  if (const std::string v = o.URLPFX(); !v.empty()) SetURLPFX(v);
  {
    ssl::TSegredo dados(o.DadosPFX());
    if (!dados.str().empty()) SetDadosPFX(dados.str());
  }
  if (const std::string v = o.NumeroSerie(); !v.empty()) SetNumeroSerie(v);
  {
    ssl::TSegredo senha(o.Senha());
    SetSenha(senha.str());
  }
  FVerificarValidade = o.FVerificarValidade;
}

std::string TCertificadosConf::NumeroSerie() const {
  return SSL().NumeroSerie();
}

void TCertificadosConf::SetNumeroSerie(const std::string &v) {
  SSL().SetNumeroSerie(v);  // normalised there: blanks out, upper case
}

std::string TCertificadosConf::ArquivoPFX() const {
  return SSL().ArquivoPFX();
}

void TCertificadosConf::SetArquivoPFX(const std::string &v) {
  SSL().SetArquivoPFX(v);
}

std::string TCertificadosConf::URLPFX() const {
  return SSL().URLPFX();
}

void TCertificadosConf::SetURLPFX(const std::string &v) {
  SSL().SetURLPFX(v);
}

std::string TCertificadosConf::DadosPFX() const {
  return SSL().DadosPFX();
}

void TCertificadosConf::SetDadosPFX(const std::string &v) {
  SSL().SetDadosPFX(v);
}

std::string TCertificadosConf::Senha() const {
  return SSL().Senha();
}

void TCertificadosConf::SetSenha(const std::string &v) {
  SSL().SetSenha(v);
}

// --- Arquivos ------------------------------------------------------------------------

TArquivosConf::TArquivosConf(TConfiguracoes &owner) : FConfiguracoes(owner) {}

void TArquivosConf::Assign(const TArquivosConf &o) {
  FPathSalvar = o.FPathSalvar;
  FPathSchemas = o.FPathSchemas;
  FIniServicos = o.FIniServicos;
  FSalvar = o.FSalvar;
  FAdicionarLiteral = o.FAdicionarLiteral;
  FSepararPorCNPJ = o.FSepararPorCNPJ;
  FSepararPorIE = o.FSepararPorIE;
  FSepararPorModelo = o.FSepararPorModelo;
  FSepararPorAno = o.FSepararPorAno;
  FSepararPorMes = o.FSepararPorMes;
  FSepararPorDia = o.FSepararPorDia;
  FOrdenacaoPath = o.FOrdenacaoPath;
  FDownloadDFe = o.FDownloadDFe;
}

// The argument is a mutable field, so the first read stores the normalised text. An empty
// PathSalvar becomes the program folder + "Docs" + separator, and later reads return that same
// text.
std::string TArquivosConf::LerPasta(std::string &valor, const char *padrao) const {
  if (valor.empty()) valor = PastaDoPrograma() + padrao;
  valor = PastaComSeparador(str::Trim(valor));
  return valor;
}

std::string TArquivosConf::PathSalvar() const {
  return LerPasta(FPathSalvar, "Docs");
}

std::string TArquivosConf::PathSchemas() const {
  return LerPasta(FPathSchemas, "Schemas");
}

// With ResourceName "FiscalServicos" and nothing set, this reads as the program folder +
// "FiscalServicos.ini".
std::string TArquivosConf::IniServicos() const {
  if (!FIniServicos.empty()) return FIniServicos;
  return PastaDoPrograma() + FConfiguracoes.WebServices().ResourceName() + ".ini";
}

void TArquivosConf::SetIniServicos(const std::string &v) {
  FIniServicos = v;
}

// Keeps the rule that day folders need month folders: turning months off also turns days off.
void TArquivosConf::SetSepararPorMes(bool v) {
  FSepararPorMes = v;
  if (!v) FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool v) {
  FSepararPorDia = v;
  if (v) FSepararPorMes = true;
}

// Example with only SepararPorMes on and an empty OrdenacaoPath: the list becomes just opData. A
// Data in year YYYY, month MM turns APath "/base/" into "/base/YYYYMM". With SepararPorAno on as
// well, it becomes "/base/YYYY/MM".
std::string TArquivosConf::GetPath(const std::string &APath, const std::string &ALiteral,
                                   const std::string &CNPJ, const std::string &IE, TDateTime Data,
                                   const std::string &ModeloDescr) {
  std::string pasta = APath.empty() ? PathSalvar() : APath;

  // Built only when empty; entries set by the caller, or built earlier, are used as they are.
  if (FOrdenacaoPath.empty()) {
    if (FSepararPorCNPJ) FOrdenacaoPath.push_back({opCNPJ});
    if (FSepararPorIE) FOrdenacaoPath.push_back({opIE});
    if (FSepararPorModelo) FOrdenacaoPath.push_back({opModelo});
    if (FSepararPorAno || FSepararPorMes || FSepararPorDia) FOrdenacaoPath.push_back({opData});
    if (FAdicionarLiteral) FOrdenacaoPath.push_back({opLiteral});
  }

  // Empty levels (no digits, no model name) are skipped rather than adding a bare separator.
  auto acrescentar = [&](const std::string &nivel) {
    if (!nivel.empty()) pasta = PastaComSeparador(pasta) + nivel;
  };
  for (const TOrdenacaoPathItem &item : FOrdenacaoPath) {
    switch (item.Item) {
      case opCNPJ: {
        std::string digitos = str::OnlyNumber(CNPJ);
        // Falls back to the CNPJ of the loaded certificate when the caller's text has no digits.
        if (digitos.empty()) digitos = str::OnlyNumber(FConfiguracoes.SSL().CertCNPJ());
        acrescentar(digitos);
        break;
      }
      case opModelo:
        acrescentar(ModeloDescr.empty() ? FConfiguracoes.Owner().GetNomeModeloDFe() : ModeloDescr);
        break;
      case opData: {
        // A Data of 0 means now; year and month are formatted from the same instant.
        const TDateTime dia = Data == 0 ? Now() : Data;
        const std::string ano = FormatDateTime("yyyy", dia), mes = FormatDateTime("mm", dia);
        if (FSepararPorAno) acrescentar(ano);
        if (FSepararPorMes) {
          // Without a year level, the year goes in front of the month so months of different years
          // do not share one folder.
          acrescentar(FSepararPorAno ? mes : ano + mes);
          if (FSepararPorDia) acrescentar(FormatDateTime("dd", dia));
        }
        break;
      }
      case opLiteral:
        // Compared without case against the last level: a base ending in "nfce" with literal
        // "NFCe" gets no second "NFCe".
        if (!ALiteral.empty() && !str::SameText(UltimoNivel(pasta), ALiteral))
          acrescentar(ALiteral);
        break;
      case opIE:
        acrescentar(str::OnlyNumber(IE));
        break;
    }
  }

  // The whole chain is created here, so every caller gets a folder that exists.
  CriarPasta(pasta);
  return pasta;
}

void TArquivosConfNFe::Assign(const TArquivosConf &origem) {
  TArquivosConf::Assign(origem);
  if (const auto *o = dynamic_cast<const TArquivosConfNFe *>(&origem)) {
    FEmissaoPathNFe = o->FEmissaoPathNFe;
    FSalvarEvento = o->FSalvarEvento;
    FSalvarApenasNFeProcessadas = o->FSalvarApenasNFeProcessadas;
    FNormatizarMunicipios = o->FNormatizarMunicipios;
    FPathNFe = o->FPathNFe;
    FPathInu = o->FPathInu;
    FPathEvento = o->FPathEvento;
    FPathArquivoMunicipios = o->FPathArquivoMunicipios;
  }
}

// The model text serves both as the literal and as the model level. 55 gives "NFe", 65 gives
// "NFCe", any other number gives the component's model name, and "NFe" is used if that name is
// empty.
std::string TArquivosConfNFe::GetPathNFe(TDateTime Data, const std::string &CNPJ,
                                         const std::string &IE, int Modelo) {
  std::string modelo;
  if (Modelo == 55)
    modelo = "NFe";
  else if (Modelo == 65)
    modelo = "NFCe";
  else
    modelo = FConfiguracoes.Owner().GetNomeModeloDFe();
  if (modelo.empty()) modelo = "NFe";
  return GetPath(FPathNFe, modelo, CNPJ, IE, Data, modelo);
}

std::string TArquivosConfNFe::GetPathEvento(TpcnTpEvento tipoEvento, const std::string &CNPJ,
                                            const std::string &IE, TDateTime Data) {
  // No model level is passed, so opModelo falls back to the component's model name.
  std::string pasta = GetPath(FPathEvento, "Evento", CNPJ, IE, Data, "");
  if (AdicionarLiteral()) {
    const std::string nivel = TpEventoToNomePasta(tipoEvento);
    // The event level is added after GetPath has already created the base folder, so it is created
    // on its own.
    if (!nivel.empty()) {
      pasta = PastaComSeparador(pasta) + nivel;
      CriarPasta(pasta);
    }
  }
  return pasta;
}

std::string TArquivosConfNFe::GetPathInu(const std::string &CNPJ, const std::string &IE) {
  // Data 0: any date levels use the current day.
  return GetPath(FPathInu, "Inu", CNPJ, IE, 0, "");
}

void TRespTecConf::Assign(const TRespTecConf &o) {
  FIdCSRT = o.FIdCSRT;
  FCSRT = o.FCSRT;
}

// --- the configuration ---------------------------------------------------------------

namespace {

// Plain functions are passed to the protected constructor because a virtual factory would not
// reach the derived form from inside the base constructor.
std::unique_ptr<TGeralConf> GeralGenerica(TConfiguracoes &c) {
  return std::make_unique<TGeralConf>(c);
}
std::unique_ptr<TArquivosConf> ArquivosGenericos(TConfiguracoes &c) {
  return std::make_unique<TArquivosConf>(c);
}
std::unique_ptr<TGeralConf> GeralNFe(TConfiguracoes &c) {
  return std::make_unique<TGeralConfNFe>(c);
}
std::unique_ptr<TArquivosConf> ArquivosNFe(TConfiguracoes &c) {
  return std::make_unique<TArquivosConfNFe>(c);
}

// Called in the member initialiser, so a null owner raises before any section is built.
TFiscalDFe *OwnerObrigatorio(TFiscalDFe *owner) {
  if (!owner) throw EFiscalDFeException("Owner de TConfiguracoes deve ser do tipo TFiscalDFe");
  return owner;
}

}  // namespace

TConfiguracoes::TConfiguracoes(TFiscalDFe *AOwner)
    : TConfiguracoes(AOwner, GeralGenerica, ArquivosGenericos) {}

TConfiguracoes::TConfiguracoes(TFiscalDFe *AOwner,
                               std::unique_ptr<TGeralConf> (*criarGeral)(TConfiguracoes &),
                               std::unique_ptr<TArquivosConf> (*criarArquivos)(TConfiguracoes &))
    : FOwner(OwnerObrigatorio(AOwner)) {
  // Each section only keeps the reference to this object, which is still being built; none of them
  // is used here.
  FGeral = criarGeral(*this);
  FWebServices = std::make_unique<TWebServicesConf>(*this);
  FCertificados = std::make_unique<TCertificadosConf>(*this);
  FArquivos = criarArquivos(*this);
  FRespTec = std::make_unique<TRespTecConf>();
}

// Sections are released in declaration order, Geral first, instead of the reverse order in which
// members would otherwise be destroyed.
TConfiguracoes::~TConfiguracoes() {
  FGeral.reset();
  FWebServices.reset();
  FCertificados.reset();
  FArquivos.reset();
  FRespTec.reset();
}

TDFeSSL &TConfiguracoes::SSL() const {
  return FOwner->SSL();
}

// Copying onto itself is skipped. Geral and Arquivos dispatch virtually, so NF-e fields travel
// only when both sides hold NF-e sections.
void TConfiguracoes::Assign(const TConfiguracoes &o) {
  if (&o == this) return;
  FGeral->Assign(*o.FGeral);
  FWebServices->Assign(*o.FWebServices);
  FCertificados->Assign(*o.FCertificados);
  FArquivos->Assign(*o.FArquivos);
  FRespTec->Assign(*o.FRespTec);
  FSessaoIni = o.FSessaoIni;
  FChaveCryptINI = o.FChaveCryptINI;
}

TConfiguracoesNFe::TConfiguracoesNFe(TFiscalDFe *AOwner)
    : TConfiguracoes(AOwner, GeralNFe, ArquivosNFe) {
  SetSessaoIni("NFe");
  // Set through the setter so the service table receives the NF-e resource name as well.
  WebServices().SetResourceName(std::string(TTabelaServicos::CResourceNameNFe));
}
