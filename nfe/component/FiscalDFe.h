// TFiscalDFe: what every fiscal-document component has in common: its
// configuration, its security component (TDFeSSL), the endpoint table, the
// schema folder listing, and the one error path.
//
// Not used on its own: TFiscalNFe (FiscalNFe.h) is the component of this
// system.  The component and everything it owns are used from one thread at
// a time.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "nfe/component/Configuracoes.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/Enums.h"
#include "nfe/security/ArquivosSchema.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/services/TabelaServicos.h"

class TFiscalDFe {
public:
  // Offered "ERRO: " + text before an error is raised; setting Tratado keeps
  // the exception from being raised.
  using TGerarLogEvent = std::function<void(const std::string &Mensagem, bool &Tratado)>;
  using TNotifyEvent = std::function<void()>;

  virtual ~TFiscalDFe();
  TFiscalDFe(const TFiscalDFe &) = delete;
  TFiscalDFe &operator=(const TFiscalDFe &) = delete;

  TDFeSSL &SSL() { return *FSSL; }
  const TDFeSSL &SSL() const { return *FSSL; }
  TConfiguracoes &Configuracoes() { return *FConfiguracoes; }
  const TConfiguracoes &Configuracoes() const { return *FConfiguracoes; }

  // "NFe" / "NFCe" for the NF-e component; the NF-e namespace.  Empty here.
  virtual std::string GetNomeModeloDFe() const;
  virtual std::string GetNameSpaceURI() const;

  // --- endpoint table -----------------------------------------------------------
  // Loads the table on first use: WebServices.Params when set, else the file
  // Arquivos.IniServicos when it exists, else the built-in text.
  void LerParamsIni(bool forcar = false);
  bool ParamsCarregados() const { return FTabelaServicos.Carregada(); }
  TTabelaServicos &TabelaServicos() { return FTabelaServicos; }

  // Address of a service (see TTabelaServicos): `Versao` goes in as the
  // version wanted and comes out as the version found; the schema folder
  // refines it when the service has a schema.
  std::string LerServicoDeParams(const std::string &ModeloDFe, const std::string &UF,
                                 TpcnTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                                 double &Versao, std::string &SoapAction, std::string &WSDL);
  std::string LerURLDeParams(const std::string &ModeloDFe, const std::string &UF,
                             TpcnTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                             double VersaoBase);
  double LerVersaoDeParams(const std::string &ModeloDFe, const std::string &UF,
                           TpcnTipoAmbiente TipoAmbiente, const std::string &NomeServico,
                           double VersaoBase);

  // --- schema files ---------------------------------------------------------------
  // Schema base name of a service layout ("Nfe", "envEvento" ...); empty
  // when the layout has none (and always, in this base class).
  virtual std::string NomeSchemaDoLayOut(TLayOut layout) const;
  virtual double VersaoDoArquivoSchema(const std::string &NomeArquivo) const;
  virtual std::string VersaoParaSchema(double versao) const;
  virtual double SchemaParaVersao(const std::string &texto) const;
  // Full path of the schema file of the layout in that version (or the
  // highest one below it) in Arquivos.PathSchemas; empty when none fits.
  // An empty schema folder raises.
  virtual std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  // The same by base name; `versao` becomes the version of the file chosen.
  std::string GerarNomeArqSchemaDaBase(const std::string &base, double &versao);
  const TListaArquivosSchema &ListaSchemas() const { return FListaSchemas; }
  const std::string &SeparadorVersao() const { return FSeparadorVersao; }

  // --- files ----------------------------------------------------------------------
  // Writes an XML file: the file-name part of NomeArquivo (empty fails with
  // "Nome de arquivo não informado") in the folder part of NomeArquivo, else
  // aPath, else Arquivos.PathSalvar (created with its parents).  "<-><->" is
  // removed from the content, which is written as bytes in its UTF-8 form
  // (ConteudoEhUTF8 on and no declaration: only the UTF-8 declaration is
  // put in front), without byte-order mark or added line ending.  The file
  // is written to a temporary name in the same folder, flushed to disk and
  // renamed over the target, so the old file stays whole when anything fails
  // (full disk, crash).  An empty content writes nothing: no empty note file
  // ever replaces a good one.  Returns true; failures go through the error
  // path as "Erro ao salvar." + CR LF + the cause.  With a `grupo` the
  // file is only added to it: on disk when the group is concluded.
  bool Gravar(const std::string &NomeArquivo, const std::string &ConteudoXML,
              const std::string &aPath = "", bool ConteudoEhUTF8 = true,
              TGravacaoEmGrupo *grupo = nullptr);

  // --- error path -----------------------------------------------------------------
  // Msg, plus CR LF and the cause's message when given; offered to
  // OnGerarLog as "ERRO: " + that text; raised as EFiscalDFeException unless
  // the handler marks it handled.
  void GerarException(const std::string &Msg, const std::exception *E = nullptr);

  // --- events ---------------------------------------------------------------------
  const TGerarLogEvent &OnGerarLog() const { return FOnGerarLog; }
  void SetOnGerarLog(TGerarLogEvent v) { FOnGerarLog = std::move(v); }
  const TNotifyEvent &OnStatusChange() const { return FOnStatusChange; }
  void SetOnStatusChange(TNotifyEvent v) { FOnStatusChange = std::move(v); }
  // Held by the security component; when set, the note's issuer check before
  // signing is skipped.
  const TDFeSSLAntesDeAssinar &OnAntesDeAssinar() const { return FSSL->AntesDeAssinar(); }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar v) { FSSL->SetAntesDeAssinar(std::move(v)); }

protected:
  using TCriarConfiguracoes = std::unique_ptr<TConfiguracoes> (*)(TFiscalDFe &);
  explicit TFiscalDFe(TCriarConfiguracoes criarConfiguracoes);

  // Copies into the security component what it holds of the configuration.
  void ConfigurarSSL();

private:
  std::string FSeparadorVersao = "_v";
  // The security component is made first: the configuration forwards to it.
  std::unique_ptr<TDFeSSL> FSSL;
  std::unique_ptr<TConfiguracoes> FConfiguracoes;
  TListaArquivosSchema FListaSchemas;
  TTabelaServicos FTabelaServicos;
  TGerarLogEvent FOnGerarLog;
  TNotifyEvent FOnStatusChange;
};
