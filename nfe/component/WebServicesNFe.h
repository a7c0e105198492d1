// The NF-e services of the component (TWebServices, owned by TFiscalNFe):
// service status, authorisation with receipt polling, protocol
// consultation, events and number voiding.  Each runs the life cycle of
// TDFeWebService (nfe/services/DFeWebService.h) with the component as its
// owner: its configuration, security component, endpoint table, note list,
// file writer and error path.
//
//   TFiscalNFe nfe;  ...configured, notes loaded and signed...
//   nfe.WebServices().Envia(1, true);                  // raises on rejection
//   nfe.WebServices().Enviar().cStat();                // 100
//   nfe.WebServices().Consulta().SetNFeChave(chave);
//   nfe.WebServices().Consulta().Executar();
//
// The component works on one thread at a time; so do its services.  Waits
// between receipt polls go through SetEspera (tests inject their own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/model/NFe.h"
#include "nfe/security/SSLTypes.h"
#include "nfe/services/DFeWebService.h"
#include "nfe/services/EventoNFe.h"
#include "nfe/services/InutNFe.h"
#include "nfe/services/MensagensNFe.h"

class TFiscalNFe;
class NotaFiscal;

// What every NF-e service shares: its status and layout, the component's
// settings, the endpoint look-up, and no SOAP header for layout 4.00 (the
// header element is restored after each call).
class TNFeWebService : public TDFeWebService {
public:
  TNFeWebService(TFiscalNFe &owner, TStatusFiscalNFe status, TLayOut layout, std::string arqEnv,
                 std::string arqResp);

  TStatusFiscalNFe Status() const { return FPStatus; }
  TLayOut Layout() const { return FPLayout; }
  // Also presents the certificate again on the next request.
  void Clear() override;

protected:
  TDFeSSL &SSL() override;
  int UFCodigo() const override;
  bool SalvarMensagens() const override;
  bool SalvarEnvelopes() const override;
  void GravarArquivo(const std::string &nome, const std::string &conteudo) override;
  bool VerificarValidadeCertificado() const override;
  TDFeTransmitErrorEvent OnTransmitError() const override;
  void RegistrarLog(const std::string &texto, bool exibir) override;
  void LevantarErro(const std::string &texto, const std::exception *causa) override;
  void PrepararServico() override;
  void ConcluirServico() override;
  // The configured model, state and environment.
  void DefinirURL() override;
  std::string GerarVersaoDadosSoap() override;

  // URL, VersaoServico, WSDL name and SOAP action from the endpoint table for
  // the model, the state code and the environment (the contingency
  // authorities SVC-AN / SVC-RS when the emission type says so), starting
  // from `versao` (0: the configured layout version).
  void DefinirURLPara(TpcnModeloDF modelo, int cUF, TpcnTipoAmbiente ambiente, TLayOut layout,
                      double versao = 0);
  // Servico := RaizWSDL + the WSDL name unless the table gave one; SoapAction
  // := Servico + operation unless the table gave one.
  void DefinirNomesSoap(const std::string &wsdl, const std::string &operacao);
  bool Versao400() const;
  // Model, state, environment and layout version of a batch: those of its
  // first note (the configuration's when the list is empty).  A note of
  // another environment than the configured one raises.
  struct TDadosLote {
    TpcnModeloDF Modelo = moNFe;
    int cUF = 0;
    TpcnTipoAmbiente Ambiente = taHomologacao;
    double Versao = 0;
  };
  TDadosLote DadosDoLote() const;
  // LayNfeAutorizacao / LayNfeRetAutorizacao when the component's rule says
  // the batch goes to the authorisation service, else the old reception pair.
  TLayOut LayoutDoLote(const TDadosLote &lote, bool retorno) const;
  // The first note whose key is `chave` (digits), or null.
  NotaFiscal *NotaDaChave(const std::string &chave) const;
  // The fixed prefix of the request and response files ("" = date-time).
  std::string PrefixoArquivo() override;

  TFiscalNFe &FPFiscalNFe;
  TStatusFiscalNFe FPStatus;
  TLayOut FPLayout;
  // VersaoServico as a number; the environment the address was chosen for.
  double FVersaoServicoNum = 0;
  TpcnTipoAmbiente FAmbiente = taHomologacao;
  std::string FPrefixoArquivo;

private:
  std::string FWSDLTabela;
  bool FSalvo = false;
  TSSLType FSSLTypeSalvo = LT_all;
  std::string FHeaderElementSalvo;
};

// --- service status ------------------------------------------------------------------------

class TNFeStatusServico : public TNFeWebService {
public:
  explicit TNFeStatusServico(TFiscalNFe &owner);
  std::string ClassName() const override { return "TNFeStatusServico"; }

  // The answer (cStat 107: the services are running; TMed in seconds).
  const TRetConsStatServ &Retorno() const { return FRet; }
  int cStat() const { return FRet.cStat; }
  const std::string &xMotivo() const { return FRet.xMotivo; }

protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDoLog() const override;
  std::string TextoDoErro(const std::exception &e) const override;

private:
  TRetConsStatServ FRet;
};

// --- authorisation ---------------------------------------------------------------------------

// Attaches an authorisation protocol to a note: the note's protocol fields,
// its XML becomes the nfeProc of its signed text and `xmlProt`, written over
// its file and under its computed name when the file configuration saves.
void AnexarProtocolo(TFiscalNFe &nfe, NotaFiscal &nota, const TProcNFe &protocolo,
                     const std::string &xmlProt, const std::string &versao);
// Writes a note that now carries its protocol: over its file when that
// exists, and under its computed name (Arquivos.Salvar on, and the note
// processed when SalvarApenasNFeProcessadas is on).
void GravarNotaProcessada(TFiscalNFe &nfe, NotaFiscal &nota);

class TNFeRecepcao : public TNFeWebService {
public:
  explicit TNFeRecepcao(TFiscalNFe &owner);
  std::string ClassName() const override { return "TNFeRecepcao"; }
  void Clear() override;

  // The batch: number, synchronous answer wanted, compressed (not offered).
  const std::string &Lote() const { return FLote; }
  void SetLote(std::string lote) { FLote = std::move(lote); }
  bool Sincrono() const { return FSincrono; }
  void SetSincrono(bool v) { FSincrono = v; }
  bool Zipado() const { return FZipado; }
  void SetZipado(bool v) { FZipado = v; }

  std::string Recibo() const;
  // The answer; cStat and xMotivo are the protocol's for a synchronous
  // answer that has one, else the batch's.
  const TRetornoNFe &Retorno() const { return FRet; }
  int cStat() const { return FRet.cStat; }
  const std::string &xMotivo() const { return FRet.xMotivo; }
  int TMed() const { return FTMed; }
  const std::string &Protocolo() const { return FProtocolo; }
  const TretEnvNFe &RetEnvNFe() const { return FRetEnvNFe; }
  const TRetConsSitNFe &RetConsSitNFe() const { return FRetConsSitNFe; }

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDoLog() const override;

private:
  NotaFiscal &PrimeiraNota() const;

  std::string FLote;
  bool FSincrono = false, FZipado = false;
  TRetornoNFe FRet;
  std::string FRecibo, FProtocolo;
  int FTMed = 0;
  TDadosLote FDadosLote;
  TretEnvNFe FRetEnvNFe;
  TRetConsSitNFe FRetConsSitNFe;
};

// The receipt consultation (consReciNFe) shared by the polling of a send and
// the stand-alone receipt service.
class TNFeConsultaRecibo : public TNFeWebService {
public:
  const std::string &Recibo() const { return FRecibo; }
  // Trimmed.
  void SetRecibo(const std::string &recibo);
  int cStat() const { return FRet.cStat; }
  const std::string &xMotivo() const { return FRet.xMotivo; }
  const TRetConsReciDFe &NFeRetorno() const { return FRet; }

protected:
  TNFeConsultaRecibo(TFiscalNFe &owner, TStatusFiscalNFe status);
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // Reads the answer; true when its cStat is FCStatSucesso.
  bool TratarResposta() override;
  std::string TextoDoLog() const override;

  int FCStatSucesso = 104;
  TRetConsReciDFe FRet;

private:
  std::string FRecibo;
};

// Receipt polling within a send: waits AguardarConsultaRet, then asks until
// the batch is no longer being processed (105), at most Tentativas + 1
// times, IntervaloTentativas (at least 1000 ms) apart, and attaches the
// protocols of a processed batch (104) to the notes.
class TNFeRetRecepcao : public TNFeConsultaRecibo {
public:
  explicit TNFeRetRecepcao(TFiscalNFe &owner);
  std::string ClassName() const override { return "TNFeRetRecepcao"; }
  // Empties the protocol fields of the notes that matched the last answer.
  void Clear() override;
  // True when at least one note was confirmed.
  bool Executar() override;

  // Of the first protocol (cStat and xMotivo too, once protocols came).
  const std::string &Protocolo() const { return FProtocolo; }
  const std::string &ChaveNFe() const { return FChaveNFe; }

private:
  bool AnexarProtocolos();
  std::string FProtocolo, FChaveNFe;
};

// The receipt service on its own: true when the batch was processed (104);
// no note is touched.
class TNFeRecibo : public TNFeConsultaRecibo {
public:
  explicit TNFeRecibo(TFiscalNFe &owner);
  std::string ClassName() const override { return "TNFeRecibo"; }
};

// --- consultation ----------------------------------------------------------------------------

class TNFeConsulta : public TNFeWebService {
public:
  explicit TNFeConsulta(TFiscalNFe &owner);
  std::string ClassName() const override { return "TNFeConsulta"; }
  void Clear() override;

  // The key's 44 characters; another value that is not a valid key raises
  // EFiscalNFeException "Chave \"<as given>\" inválida.".
  const std::string &NFeChave() const { return FNFeChave; }
  void SetNFeChave(const std::string &chave);
  bool ExtrairEventos() const { return FExtrairEventos; }
  void SetExtrairEventos(bool v) { FExtrairEventos = v; }

  // The authorisation's protocol, or the cancellation's when there is one.
  const std::string &Protocolo() const { return FProtocolo; }
  TDateTime DhRecbto() const { return FDhRecbto; }
  const std::string &XMotivo() const { return FRet.xMotivo; }
  int cStat() const { return FRet.cStat; }
  const std::string &RetNFeDFe() const { return FRetNFeDFe; }
  // The answer: its protocol, old-style cancellation and events.
  const TRetConsSitNFe &Retorno() const { return FRet; }
  const std::vector<TRetEventoNFe> &procEventoNFe() const { return FRet.procEventoNFe; }

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDoLog() const override;

private:
  void AtualizarNota(NotaFiscal &nota);
  void GravarEventos() const;

  std::string FNFeChave;
  bool FExtrairEventos = false;
  std::string FProtocolo, FRetNFeDFe, FRelatorioEventos;
  TDateTime FDhRecbto = 0;
  TRetConsSitNFe FRet;
};

// --- events ----------------------------------------------------------------------------------

class TNFeEnvEvento : public TNFeWebService {
public:
  explicit TNFeEnvEvento(TFiscalNFe &owner, TEventoNFe &lote);
  std::string ClassName() const override { return "TNFeEnvEvento"; }

  int idLote() const { return FidLote; }
  void SetidLote(int v) { FidLote = v; }
  int cStat() const { return FRet.cStat; }
  const std::string &xMotivo() const { return FRet.xMotivo; }
  TpcnTipoAmbiente TpAmb() const { return FRet.tpAmb; }
  const TRetEventoNFe &EventoRetorno() const { return FRet; }

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDoLog() const override;

private:
  TEventoNFe &FLote;
  int FidLote = 0;
  TRetEventoNFe FRet;
  std::vector<std::string> FEventosAssinados;
};

// --- voiding ---------------------------------------------------------------------------------

class TNFeInutilizacao : public TNFeWebService {
public:
  explicit TNFeInutilizacao(TFiscalNFe &owner);
  std::string ClassName() const override { return "TNFeInutilizacao"; }

  std::string CNPJ, Justificativa;
  int Modelo = 0, Serie = 0, Ano = 0;
  std::int64_t NumeroInicial = 0, NumeroFinal = 0;
  // Trimmed; empty or shorter than 15 characters goes to the error path.
  void SetJustificativa(const std::string &texto);

  const std::string &ID() const { return FID; }
  const std::string &Protocolo() const { return FRet.nProt; }
  const TRetInutNFe &Retorno() const { return FRet; }
  int cStat() const { return FRet.cStat; }
  const std::string &xMotivo() const { return FRet.xMotivo; }
  const std::string &XML_ProcInutNFe() const { return FXMLProcInutNFe; }
  const std::string &NomeArquivo() const { return FNomeArquivo; }

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDoLog() const override;

private:
  std::string FID, FXMLProcInutNFe, FNomeArquivo;
  TRetInutNFe FRet;
};

// --- the container ---------------------------------------------------------------------------

class TWebServices {
public:
  using TEspera = std::function<void(std::uint32_t milissegundos)>;

  explicit TWebServices(TFiscalNFe &owner);
  ~TWebServices();

  TNFeStatusServico &StatusServico() { return *FStatusServico; }
  TNFeRecepcao &Enviar() { return *FEnviar; }
  TNFeRetRecepcao &Retorno() { return *FRetorno; }
  TNFeRecibo &Recibo() { return *FRecibo; }
  TNFeConsulta &Consulta() { return *FConsulta; }
  TNFeInutilizacao &Inutilizacao() { return *FInutilizacao; }
  TNFeEnvEvento &EnvEvento() { return *FEnvEvento; }

  // Sends the notes of the list as one batch; a rejected note (synchronous)
  // or batch raises with the authority's reason.  True when the answer was
  // final or the polled batch confirmed a note.
  bool Envia(int ALote, bool ASincrono = false, bool AZipado = false);
  bool Envia(const std::string &ALote, bool ASincrono = false, bool AZipado = false);
  // Voids the numbers NumeroInicial..NumeroFinal of the series; raises with
  // the authority's reason when it does not answer 102.
  void Inutiliza(const std::string &CNPJ, const std::string &AJustificativa,
                 std::int64_t NumeroFinal, std::int64_t NumeroInicial, int Serie, int Modelo,
                 int Ano);

  // How the polling waits; by default the thread sleeps.
  void SetEspera(TEspera espera);
  void Esperar(std::uint32_t milissegundos) const;

private:
  TFiscalNFe &FOwner;
  TEspera FEspera;
  std::unique_ptr<TNFeStatusServico> FStatusServico;
  std::unique_ptr<TNFeRecepcao> FEnviar;
  std::unique_ptr<TNFeRetRecepcao> FRetorno;
  std::unique_ptr<TNFeRecibo> FRecibo;
  std::unique_ptr<TNFeConsulta> FConsulta;
  std::unique_ptr<TNFeInutilizacao> FInutilizacao;
  std::unique_ptr<TNFeEnvEvento> FEnvEvento;
};
