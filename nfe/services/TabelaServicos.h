// The endpoint table: which address (and optional SOAP action and WSDL name)
// serves a service of a document model, for an authority and an environment.
//
// The table is INI text.  Sections are named model + "_" + authority + "_" +
// environment ("NFCe_MT_P", "NFe_SVRS_H"); keys are service + "_" + version
// ("NFeAutorizacao_4.00"), "URL-QRCode"/"URL-ConsultaNFCe" (optionally
// versioned), "Usar" (the section that serves whatever this one lacks),
// "SoapAction" and "WSDL" (sections listing, per service key, the SOAP action
// and the WSDL name).  The text built into the program
// (resources/FiscalNFeServicos.ini) is used unless a file of the same name
// sits beside the executable or another file is configured.
//
// Usage by the component:
//   TTabelaServicos tabela("FiscalNFeServicos");
//   tabela.SetIniServicos(configured path or empty);
//   tabela.SetVersaoSchema([&](const std::string &base, double v) { ... });
//   double versao = 4.00; std::string soap, wsdl;
//   std::string url = tabela.LerServicoDeParams("NFCe", "MT", TAmbienteTabela::Producao,
//                                               "NfeAutorizacao", versao, soap, wsdl, "Nfe");
//
// Every failure raises EFiscalDFeException with the operator's message.
// Look-ups are not cached; the parsed text is (once per table object, and the
// built-in text once per process).  An instance is used from one thread at a
// time; after CarregarParams() concurrent look-ups are safe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nfe/model/Enums.h"
#include "nfe/model/IniTexto.h"
#include "nfe/services/RecursosEmbutidos.h"

// Environment part of a section name: "P" production, "H" homologation.
// A scoped type on purpose: plain numbers or other enumerations must not slip
// in as an environment.
enum class TAmbienteTabela { Producao, Homologacao };

// "1" or "P" -> production, "2" or "H" -> homologation (case-blind, blanks
// ignored).  False for anything else.
bool AmbienteTabelaDeTexto(std::string_view texto, TAmbienteTabela &ambiente);
std::string_view SiglaAmbienteTabela(TAmbienteTabela ambiente);  // "P" / "H"
TAmbienteTabela AmbienteTabela(TpcnTipoAmbiente ambiente);       // taHomologacao -> "H", else "P"

// Authority whose section serves a note: "SVC-AN" for the emission-type code
// "6", "SVC-RS" for "7" (the SVC contingencies), else the state `uf` itself.
// Takes the code as text (the text form of the emission type).
std::string AutoridadeDaEmissao(std::string_view uf, std::string_view codigoTipoEmissao);
std::string AutoridadeDaEmissao(std::string_view uf, TpcnTipoEmissao formaEmissao);

// Schema base name of a service layout ("Nfe", "envEvento" ...); empty for a
// layout without schema.
std::string SchemaBaseDoLayOut(TLayOut layout);

// A version as the table writes it: two decimals and a point ("4.00").
std::string VersaoTabelaParaTexto(double versao);

// Folder of the running executable (read from /proc/self/exe); empty when it
// cannot be determined.
std::filesystem::path PastaDoExecutavel();

class TTabelaServicos {
public:
  static constexpr std::string_view CResourceNameNFe = "FiscalNFeServicos";
  static constexpr std::string_view CResourceNamePadrao = "FiscalServicos";

  // Schema step of the service look-up: given the schema base name of the
  // service ("Nfe", "envEvento" ...) and the version found in the table, the
  // version of the best schema file (0 when none).  Unset: no schema step.
  using TVersaoSchemaFn = std::function<double(const std::string &schemaBase, double versao)>;

  explicit TTabelaServicos(std::string resourceName = std::string(CResourceNameNFe));

  // Name of the built-in text and of the default file (ResourceName + ".ini"),
  // and the name the error messages give as the file.
  const std::string &ResourceName() const { return FResourceName; }
  void SetResourceName(std::string nome) { FResourceName = std::move(nome); }

  // File that replaces the built-in text; empty means the executable's
  // folder + ResourceName + ".ini".  Takes effect at the next load.
  const std::filesystem::path &IniServicos() const { return FIniServicos; }
  void SetIniServicos(std::filesystem::path arquivo) { FIniServicos = std::move(arquivo); }
  std::filesystem::path ArquivoIniServicos() const;

  // Loads the table when it is not loaded yet (or always with `forcar`): the
  // whole text of the table file when it exists, else the built-in text.
  // Look-ups call it themselves.  A file that exists but cannot be read
  // raises; a missing file is no error.
  void CarregarParams(bool forcar = false);
  // Uses `texto` as the table from now on (as if it had been loaded).
  void SetParams(std::string texto);
  bool Carregada() const { return FIni != nullptr; }
  // The table text in use (empty before the first load).
  const std::string &Params() const { return FParams; }
  // The file the text came from; empty for the built-in text or SetParams.
  const std::filesystem::path &ArquivoCarregado() const { return FArquivoCarregado; }
  // The parsed table (loads it first).
  const TIniTexto &Ini();

  void SetVersaoSchema(TVersaoSchemaFn fn) { FVersaoSchema = std::move(fn); }

  // Address of `servico` for the model ("NFe"/"NFCe"), the authority (state
  // abbreviation, "SVRS", "SVAN", "SVC-AN", "SVC-RS", "AN") and environment,
  // following "Usar" redirections.  `versao` goes in as the version wanted
  // and comes out as the version found (unchanged when none was found).
  // `soapAction` and `wsdl` receive what the table gives (often empty).
  // `schemaBase`, when not empty and a schema hook is set, lets the schema
  // files refine the version found.  Raises when no address is found.
  std::string LerServicoDeParams(std::string_view modelo, std::string_view uf,
                                 TAmbienteTabela ambiente, std::string_view servico, double &versao,
                                 std::string &soapAction, std::string &wsdl,
                                 std::string_view schemaBase = {});
  std::string LerURLDeParams(std::string_view modelo, std::string_view uf, TAmbienteTabela ambiente,
                             std::string_view servico, double versaoBase,
                             std::string_view schemaBase = {});
  double LerVersaoDeParams(std::string_view modelo, std::string_view uf, TAmbienteTabela ambiente,
                           std::string_view servico, double versaoBase,
                           std::string_view schemaBase = {});

  // The same look-up by layout: the service name is the layout's text form
  // and the schema step uses the layout's schema.  `autoridade` as above
  // (see AutoridadeDaEmissao).
  std::string LerServicoDeParams(TpcnModeloDF modelo, std::string_view autoridade,
                                 TpcnTipoAmbiente ambiente, TLayOut layout, double &versao,
                                 std::string &soapAction, std::string &wsdl);

  // One key with version fallback inside one section: key + "_" + version if
  // it has a value; else the highest versioned key not above `versao` (which
  // becomes that version), or the unversioned key when none (version 0).
  // Empty result and `versao` unchanged when the section does not exist.
  std::string LerChaveComVersao(std::string_view secao, std::string_view chave, double &versao);

private:
  static std::string LerChaveComVersao(const TIniTexto &ini, std::string_view secao,
                                       std::string_view chave, double &versao);

  std::string FResourceName;
  std::filesystem::path FIniServicos;
  std::filesystem::path FArquivoCarregado;
  std::string FParams;
  std::shared_ptr<const TIniTexto> FIni;
  TVersaoSchemaFn FVersaoSchema;
};
