// What the subcommands that prepare notes or call the tax authority share:
// the certificate, the CSC, the state, the environment, the folders and,
// for the services, the endpoint table file and the trusted authorities.
// Secrets (the certificate's password, the CSC) come from files, never from
// the command line.
//
//   cli::TOpcoesComponente o;
//   cli::TOpcoes opcoes = cli::OpcoesDoComponente(o, true);
//   opcoes.ComValor.push_back({"--justificativa", &justificativa});
//   if (int rc = cli::LerOpcoes(cmd, args, opcoes, posicionais)) return rc;
//   TFiscalNFe nfe;
//   if (int rc = cli::ConfigurarComponente(cmd, nfe, o)) return rc;
#pragma once

#include <optional>
#include <string>

#include "Command.h"
#include "Util.h"
#include "nfe/model/Enums.h"

class TFiscalNFe;

namespace cli {

struct TOpcoesComponente {
  std::optional<std::string> pfx, arquivoSenha, serie, pasta, idCSC, arquivoCSC, uf, ambiente,
      pastaSaida, schemas, fuso, tabela, cas;
  bool semCSC = false;
  std::string opcaoSerie = "--serie";
};

// The options above as LerOpcoes reads them.  `servicos` adds
// --tabela-servicos and --cas; `opcaoSerie` names the certificate's serial
// number option ("--serie", or another name where --serie means the notes'
// series).
TOpcoes OpcoesDoComponente(TOpcoesComponente &o, bool servicos,
                           const std::string &opcaoSerie = "--serie");

// Their lines of a usage text.
std::string UsoDoComponente(bool servicos, const std::string &opcaoSerie = "--serie");

// Checks the options and applies them to a component set up as the
// communicator's (files under --pasta-saida, default the current folder;
// request and response files not kept), loads the certificate and routes
// the component's warnings to standard error.  Returns 0, or the exit code
// of the usage error it reported.  Failures to read a file or the
// certificate raise.
int ConfigurarComponente(const Command &cmd, TFiscalNFe &nfe, const TOpcoesComponente &o);

// Sets `copia` up as ConfigurarComponente set `modelo` (the same settings
// and secrets, no file of secrets read again: standard input can only be
// read once) and loads its certificate, for a thread of its own.
void ReplicarComponente(const Command &cmd, const TFiscalNFe &modelo, TFiscalNFe &copia,
                        const TOpcoesComponente &o);

// The outcome of a service call: `linha` on standard output and 0 when `ok`;
// on standard error, after "nfe COMANDO: ", and 1 when not.
int Resultado(const Command &cmd, bool ok, const std::string &linha);

// "1"/"producao"/"produção", "2"/"homologacao"/"homologação".
bool LerAmbiente(const std::string &valor, TpcnTipoAmbiente &ambiente);
// "produção (1)" / "homologação (2)".
const char *NomeAmbiente(TpcnTipoAmbiente ambiente);

}  // namespace cli
