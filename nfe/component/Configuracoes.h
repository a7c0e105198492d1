// Configuration of the fiscal component: TConfiguracoes with its sections
// Geral, WebServices, Certificados, Arquivos and RespTec, and the NF-e forms
// (TConfiguracoesNFe, TGeralConfNFe, TArquivosConfNFe).
//
// The configuration belongs to its component (TFiscalDFe) and lives as long
// as it does.  Settings that the security component also holds (the SSL
// libraries, certificate source and password, proxy, time-outs, TLS type)
// are forwarded to it when they change; the certificate source and password
// are read back from it, so they are kept (scrambled) in one place only.
//
//   TFiscalNFe nfe;
//   auto &cfg = nfe.Configuracoes();
//   cfg.Geral().SetModeloDF(moNFCe);
//   cfg.WebServices().SetUF("MT");                 // ignored unless a state
//   cfg.Arquivos().SetSepararPorMes(true);
//   std::string pasta = cfg.Arquivos().GetPathNFe(Now(), cnpj, ie, 65);
//
// The path builder creates the folder it returns; a folder that cannot be
// created raises EFiscalDFeException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/security/SSLTypes.h"
#include "nfe/xml/FusoHorario.h"

class TFiscalDFe;
class TDFeSSL;
class TConfiguracoes;

// --- Geral ---------------------------------------------------------------------------

class TGeralConf {
public:
  explicit TGeralConf(TConfiguracoes &owner);
  virtual ~TGeralConf() = default;
  TGeralConf(const TGeralConf &) = delete;
  TGeralConf &operator=(const TGeralConf &) = delete;

  virtual void Assign(const TGeralConf &origem);
  std::string Name() const { return "GeralConf"; }

  // Setting the combined value sets the three below by its table (libCustom
  // leaves them); setting one of the three recomputes the combined value.
  TSSLLib SSLLib() const { return FSSLLib; }
  void SetSSLLib(TSSLLib v);
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v);

  TpcnTipoEmissao FormaEmissao() const { return FFormaEmissao; }
  void SetFormaEmissao(TpcnTipoEmissao v) { FFormaEmissao = v; }
  int FormaEmissaoCodigo() const;  // 1 .. 9

  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }
  bool ExibirErroSchema() const { return FExibirErroSchema; }
  void SetExibirErroSchema(bool v) { FExibirErroSchema = v; }
  // The stored text when it names at least one field of the alert format
  // (%TAGNIVEL%, %TAG%, %ID%, %MSG%, %DESCRICAO%), else the default format.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(std::string v) { FFormatoAlerta = std::move(v); }
  bool RetirarAcentos() const { return FRetirarAcentos; }
  void SetRetirarAcentos(bool v) { FRetirarAcentos = v; }
  bool RetirarEspacos() const { return FRetirarEspacos; }
  void SetRetirarEspacos(bool v) { FRetirarEspacos = v; }
  bool IdentarXML() const { return FIdentarXML; }
  void SetIdentarXML(bool v) { FIdentarXML = v; }
  bool ValidarDigest() const { return FValidarDigest; }
  void SetValidarDigest(bool v) { FValidarDigest = v; }

  static constexpr const char *FormatoAlertaPadrao =
      "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

protected:
  TConfiguracoes &FConfiguracoes;

private:
  TSSLLib FSSLLib = libNone;
  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  TpcnTipoEmissao FFormaEmissao = teNormal;
  bool FSalvar = true;
  bool FExibirErroSchema = true;
  std::string FFormatoAlerta = FormatoAlertaPadrao;
  bool FRetirarAcentos = true;
  bool FRetirarEspacos = true;
  bool FIdentarXML = false;
  bool FValidarDigest = true;
};

class TGeralConfNFe : public TGeralConf {
public:
  using TGeralConf::TGeralConf;
  ~TGeralConfNFe() override;
  void Assign(const TGeralConf &origem) override;

  TpcnModeloDF ModeloDF() const { return FModeloDF; }
  void SetModeloDF(TpcnModeloDF v);
  int ModeloDFCodigo() const { return FModeloDFCodigo; }  // 55 / 65
  TpcnVersaoDF VersaoDF() const { return FVersaoDF; }
  void SetVersaoDF(TpcnVersaoDF v) { FVersaoDF = v; }
  bool AtualizarXMLCancelado() const { return FAtualizarXMLCancelado; }
  void SetAtualizarXMLCancelado(bool v) { FAtualizarXMLCancelado = v; }
  // Six digits, zero-padded: "12" reads "000012"; a text that is not a
  // number reads "000000".
  const std::string &IdCSC() const { return FIdCSC; }
  void SetIdCSC(const std::string &v);
  // The CSC is a secret of the QR code: stored trimmed, never logged.
  const std::string &CSC() const { return FCSC; }
  void SetCSC(const std::string &v);
  TpcnVersaoQrCode VersaoQRCode() const { return FVersaoQRCode; }
  void SetVersaoQRCode(TpcnVersaoQrCode v) { FVersaoQRCode = v; }
  bool CamposFatObrigatorios() const { return FCamposFatObrigatorios; }
  void SetCamposFatObrigatorios(bool v) { FCamposFatObrigatorios = v; }
  TForcarGeracaoTag ForcarGerarTagRejeicao938() const { return FForcarGerarTagRejeicao938; }
  void SetForcarGerarTagRejeicao938(TForcarGeracaoTag v) { FForcarGerarTagRejeicao938 = v; }

private:
  TpcnModeloDF FModeloDF = moNFe;
  int FModeloDFCodigo = 55;
  TpcnVersaoDF FVersaoDF = ve400;
  bool FAtualizarXMLCancelado = false;
  std::string FIdCSC;
  std::string FCSC;
  TpcnVersaoQrCode FVersaoQRCode = veqr200;
  bool FCamposFatObrigatorios = true;
  TForcarGeracaoTag FForcarGerarTagRejeicao938 = fgtNunca;
};

// --- WebServices ---------------------------------------------------------------------

class TWebServicesConf {
public:
  explicit TWebServicesConf(TConfiguracoes &owner);
  TWebServicesConf(const TWebServicesConf &) = delete;
  TWebServicesConf &operator=(const TWebServicesConf &) = delete;

  void Assign(const TWebServicesConf &origem);
  std::string Name() const { return "WebServicesConf"; }

  // Name of the built-in endpoint table and of its replacement file.
  const std::string &ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string &v);
  bool Visualizar() const { return FVisualizar; }
  void SetVisualizar(bool v) { FVisualizar = v; }
  // Only the 27 state abbreviations are taken (exact comparison); anything
  // else leaves the previous state and code.
  const std::string &UF() const { return FUF; }
  void SetUF(const std::string &v);
  int UFCodigo() const { return FUFCodigo; }
  TpcnTipoAmbiente Ambiente() const { return FAmbiente; }
  void SetAmbiente(TpcnTipoAmbiente v) { FAmbiente = v; }
  int AmbienteCodigo() const;  // 1 production, 2 homologation

  const std::string &ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string &v);
  const std::string &ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const std::string &v);
  const std::string &ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string &v);
  // Kept by the security component only.
  std::string ProxyPass() const;
  void SetProxyPass(const std::string &v);

  std::uint32_t AguardarConsultaRet() const { return FAguardarConsultaRet; }
  void SetAguardarConsultaRet(std::uint32_t ms) { FAguardarConsultaRet = ms; }
  int Tentativas() const { return FTentativas; }
  void SetTentativas(int v) { FTentativas = v; }
  std::uint32_t IntervaloTentativas() const { return FIntervaloTentativas; }
  void SetIntervaloTentativas(std::uint32_t ms) { FIntervaloTentativas = ms; }
  bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
  void SetAjustaAguardaConsultaRet(bool v) { FAjustaAguardaConsultaRet = v; }
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }
  // The endpoint table text (empty until it is loaded or set).
  std::string Params() const;
  void SetParams(const std::string &texto);
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int ms);
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v);
  const std::string &QuebradeLinha() const { return FQuebradeLinha; }
  void SetQuebradeLinha(std::string v) { FQuebradeLinha = std::move(v); }
  TTimeZoneConf &TimeZoneConf() { return FTimeZoneConf; }
  const TTimeZoneConf &TimeZoneConf() const { return FTimeZoneConf; }
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v);

private:
  TConfiguracoes &FConfiguracoes;
  std::string FResourceName = "FiscalServicos";
  bool FVisualizar = false;
  std::string FUF = "SP";
  int FUFCodigo = 35;
  TpcnTipoAmbiente FAmbiente = taHomologacao;
  std::string FProxyHost, FProxyPort, FProxyUser;
  std::uint32_t FAguardarConsultaRet = 0;
  int FTentativas = 5;
  std::uint32_t FIntervaloTentativas = 1000;
  bool FAjustaAguardaConsultaRet = false;
  bool FSalvar = false;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  std::string FQuebradeLinha = "|";
  TTimeZoneConf FTimeZoneConf;
  TSSLType FSSLType = LT_all;
};

// --- Certificados --------------------------------------------------------------------

// The certificate source (one of: serial number in the certificate store,
// PKCS#12 file, PKCS#12 from a URL, PKCS#12 bytes) and its password, held by
// the security component: setting one source clears the others there.
class TCertificadosConf {
public:
  explicit TCertificadosConf(TConfiguracoes &owner);
  TCertificadosConf(const TCertificadosConf &) = delete;
  TCertificadosConf &operator=(const TCertificadosConf &) = delete;

  void Assign(const TCertificadosConf &origem);
  std::string Name() const { return "CertificadosConf"; }

  // Blanks removed, upper-cased, trimmed: " 3a 1b " reads "3A1B".
  std::string NumeroSerie() const;
  void SetNumeroSerie(const std::string &v);
  std::string ArquivoPFX() const;
  void SetArquivoPFX(const std::string &v);
  std::string URLPFX() const;
  void SetURLPFX(const std::string &v);
  std::string DadosPFX() const;
  void SetDadosPFX(const std::string &v);
  // In clear: wipe the copy after use (ssl::Limpar).
  std::string Senha() const;
  void SetSenha(const std::string &v);
  bool VerificarValidade() const { return FVerificarValidade; }
  void SetVerificarValidade(bool v) { FVerificarValidade = v; }

private:
  TDFeSSL &SSL() const;
  TConfiguracoes &FConfiguracoes;
  bool FVerificarValidade = true;
};

// --- Arquivos ------------------------------------------------------------------------

// The folder with a trailing separator ("" stays "").
std::string PastaComSeparador(std::string pasta);
// Creates the folder and its parents when it does not exist yet; one that
// cannot be created raises EFiscalDFeException "Não foi possível criar a
// pasta " + the folder + ": " + the reason.
void CriarPasta(const std::string &pasta);

enum TTagOrdenacaoPath { opCNPJ, opModelo, opData, opLiteral, opIE };

struct TOrdenacaoPathItem {
  TTagOrdenacaoPath Item = opCNPJ;
};

struct TDownloadConf {
  std::string PathDownload;
  bool SepararPorNome = false;
};

class TArquivosConf {
public:
  explicit TArquivosConf(TConfiguracoes &owner);
  virtual ~TArquivosConf() = default;
  TArquivosConf(const TArquivosConf &) = delete;
  TArquivosConf &operator=(const TArquivosConf &) = delete;

  virtual void Assign(const TArquivosConf &origem);
  std::string Name() const { return "ArquivosConf"; }

  // Empty reads as the executable's folder + "Docs"; the value is trimmed
  // and given a trailing separator (and kept so).
  std::string PathSalvar() const;
  void SetPathSalvar(const std::string &v) { FPathSalvar = v; }
  // The same with "Schemas".
  std::string PathSchemas() const;
  void SetPathSchemas(const std::string &v) { FPathSchemas = v; }
  // Replacement file of the endpoint table; empty reads as the executable's
  // folder + WebServices.ResourceName + ".ini".
  std::string IniServicos() const;
  void SetIniServicos(const std::string &v);
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }

  bool AdicionarLiteral() const { return FAdicionarLiteral; }
  void SetAdicionarLiteral(bool v) { FAdicionarLiteral = v; }
  bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
  void SetSepararPorCNPJ(bool v) { FSepararPorCNPJ = v; }
  bool SepararPorIE() const { return FSepararPorIE; }
  void SetSepararPorIE(bool v) { FSepararPorIE = v; }
  bool SepararPorModelo() const { return FSepararPorModelo; }
  void SetSepararPorModelo(bool v) { FSepararPorModelo = v; }
  bool SepararPorAno() const { return FSepararPorAno; }
  void SetSepararPorAno(bool v) { FSepararPorAno = v; }
  // Off also turns SepararPorDia off.
  bool SepararPorMes() const { return FSepararPorMes; }
  void SetSepararPorMes(bool v);
  // On also turns SepararPorMes on.
  bool SepararPorDia() const { return FSepararPorDia; }
  void SetSepararPorDia(bool v);
  // The order of the levels under the folder.  Empty: filled once, at the
  // first path built, from the Separar... flags (later changes of the flags
  // then change nothing).
  std::vector<TOrdenacaoPathItem> &OrdenacaoPath() { return FOrdenacaoPath; }
  const std::vector<TOrdenacaoPathItem> &OrdenacaoPath() const { return FOrdenacaoPath; }
  TDownloadConf &DownloadDFe() { return FDownloadDFe; }
  const TDownloadConf &DownloadDFe() const { return FDownloadDFe; }

  // The folder for a file: APath (PathSalvar when empty) followed by one
  // level per OrdenacaoPath entry (digits of CNPJ, else of the certificate's
  // CNPJ; the model; year / month / day of Data, today when 0; ALiteral
  // unless the path already ends with it; digits of IE).  The folder is
  // created; the result ends with the last level, without a separator.
  std::string GetPath(const std::string &APath, const std::string &ALiteral,
                      const std::string &CNPJ = "", const std::string &IE = "", TDateTime Data = 0,
                      const std::string &ModeloDescr = "");

protected:
  TConfiguracoes &FConfiguracoes;

private:
  std::string LerPasta(std::string &valor, const char *padrao) const;

  mutable std::string FPathSalvar;
  mutable std::string FPathSchemas;
  std::string FIniServicos;
  bool FSalvar = true;
  bool FAdicionarLiteral = false;
  bool FSepararPorCNPJ = false;
  bool FSepararPorIE = false;
  bool FSepararPorModelo = false;
  bool FSepararPorAno = false;
  bool FSepararPorMes = false;
  bool FSepararPorDia = false;
  std::vector<TOrdenacaoPathItem> FOrdenacaoPath;
  TDownloadConf FDownloadDFe;
};

class TArquivosConfNFe : public TArquivosConf {
public:
  using TArquivosConf::TArquivosConf;
  void Assign(const TArquivosConf &origem) override;

  bool EmissaoPathNFe() const { return FEmissaoPathNFe; }
  void SetEmissaoPathNFe(bool v) { FEmissaoPathNFe = v; }
  bool SalvarEvento() const { return FSalvarEvento; }
  void SetSalvarEvento(bool v) { FSalvarEvento = v; }
  bool SalvarApenasNFeProcessadas() const { return FSalvarApenasNFeProcessadas; }
  void SetSalvarApenasNFeProcessadas(bool v) { FSalvarApenasNFeProcessadas = v; }
  bool NormatizarMunicipios() const { return FNormatizarMunicipios; }
  void SetNormatizarMunicipios(bool v) { FNormatizarMunicipios = v; }
  const std::string &PathNFe() const { return FPathNFe; }
  void SetPathNFe(const std::string &v) { FPathNFe = v; }
  const std::string &PathInu() const { return FPathInu; }
  void SetPathInu(const std::string &v) { FPathInu = v; }
  const std::string &PathEvento() const { return FPathEvento; }
  void SetPathEvento(const std::string &v) { FPathEvento = v; }
  const std::string &PathArquivoMunicipios() const { return FPathArquivoMunicipios; }
  void SetPathArquivoMunicipios(const std::string &v) { FPathArquivoMunicipios = v; }

  // Folder of note files: literal and model "NFe" (55), "NFCe" (65), or the
  // component's model name (0).
  std::string GetPathNFe(TDateTime Data = 0, const std::string &CNPJ = "",
                         const std::string &IE = "", int Modelo = 0);
  // Folder of event files ("Evento"), with one more level named after the
  // event type when AdicionarLiteral is on.
  std::string GetPathEvento(TpcnTpEvento tipoEvento, const std::string &CNPJ = "",
                            const std::string &IE = "", TDateTime Data = 0);
  // Folder of number voidings ("Inu").
  std::string GetPathInu(const std::string &CNPJ = "", const std::string &IE = "");

private:
  bool FEmissaoPathNFe = false;
  bool FSalvarEvento = false;
  bool FSalvarApenasNFeProcessadas = false;
  bool FNormatizarMunicipios = false;
  std::string FPathNFe, FPathInu, FPathEvento, FPathArquivoMunicipios;
};

// --- RespTec -------------------------------------------------------------------------

class TRespTecConf {
public:
  TRespTecConf() = default;
  TRespTecConf(const TRespTecConf &) = delete;
  TRespTecConf &operator=(const TRespTecConf &) = delete;

  void Assign(const TRespTecConf &origem);
  std::string Name() const { return "RespTecConf"; }

  int IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int v) { FIdCSRT = v; }
  // A secret of the technical responsible: never logged.
  const std::string &CSRT() const { return FCSRT; }
  void SetCSRT(const std::string &v) { FCSRT = v; }

private:
  int FIdCSRT = 0;
  std::string FCSRT;
};

// --- the configuration ---------------------------------------------------------------

class TConfiguracoes {
public:
  // AOwner must be the component: null raises EFiscalDFeException "Owner de
  // TConfiguracoes deve ser do tipo TFiscalDFe".
  explicit TConfiguracoes(TFiscalDFe *AOwner);
  virtual ~TConfiguracoes();
  TConfiguracoes(const TConfiguracoes &) = delete;
  TConfiguracoes &operator=(const TConfiguracoes &) = delete;

  // Copies every section.
  virtual void Assign(const TConfiguracoes &origem);
  std::string Name() const { return "Configuracoes"; }

  TFiscalDFe &Owner() const { return *FOwner; }
  TDFeSSL &SSL() const;

  TGeralConf &Geral() { return *FGeral; }
  const TGeralConf &Geral() const { return *FGeral; }
  TWebServicesConf &WebServices() { return *FWebServices; }
  const TWebServicesConf &WebServices() const { return *FWebServices; }
  TCertificadosConf &Certificados() { return *FCertificados; }
  const TCertificadosConf &Certificados() const { return *FCertificados; }
  TArquivosConf &Arquivos() { return *FArquivos; }
  const TArquivosConf &Arquivos() const { return *FArquivos; }
  TRespTecConf &RespTec() { return *FRespTec; }
  const TRespTecConf &RespTec() const { return *FRespTec; }

  // Section name of the component's own INI persistence (not used here).
  const std::string &SessaoIni() const { return FSessaoIni; }
  void SetSessaoIni(std::string v) { FSessaoIni = std::move(v); }
  const std::string &ChaveCryptINI() const { return FChaveCryptINI; }
  void SetChaveCryptINI(std::string v) { FChaveCryptINI = std::move(v); }

protected:
  // For the document forms: their own Geral and Arquivos sections.
  TConfiguracoes(TFiscalDFe *AOwner, std::unique_ptr<TGeralConf> (*criarGeral)(TConfiguracoes &),
                 std::unique_ptr<TArquivosConf> (*criarArquivos)(TConfiguracoes &));

private:
  TFiscalDFe *FOwner;
  std::unique_ptr<TGeralConf> FGeral;
  std::unique_ptr<TWebServicesConf> FWebServices;
  std::unique_ptr<TCertificadosConf> FCertificados;
  std::unique_ptr<TArquivosConf> FArquivos;
  std::unique_ptr<TRespTecConf> FRespTec;
  std::string FSessaoIni;
  std::string FChaveCryptINI;
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
  explicit TConfiguracoesNFe(TFiscalDFe *AOwner);

  TGeralConfNFe &Geral() { return static_cast<TGeralConfNFe &>(TConfiguracoes::Geral()); }
  const TGeralConfNFe &Geral() const {
    return static_cast<const TGeralConfNFe &>(TConfiguracoes::Geral());
  }
  TArquivosConfNFe &Arquivos() {
    return static_cast<TArquivosConfNFe &>(TConfiguracoes::Arquivos());
  }
  const TArquivosConfNFe &Arquivos() const {
    return static_cast<const TArquivosConfNFe &>(TConfiguracoes::Arquivos());
  }
};
