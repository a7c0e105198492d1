// Faults the simulator produces on demand, per service, to try a client's
// handling of a misbehaving authority.
//
//   atraso         the answer is held this many milliseconds (the request is
//                  processed first, as by a slow authority)
//   queda-antes    the connection is dropped before the request is processed
//   queda-depois   the request is processed (a note is authorised), then the
//                  connection is dropped without an answer
//   http500        HTTP 500 with a SOAP fault, nothing processed
//   lixo           HTTP 200 with a body that is not XML, nothing processed
//   prefixado      the result element written with a prefix (ns2:nfeResultMsg)
//   escapado       the answer inside the result element escaped (&lt;retEnviNFe...)
//
// From the command line (`--falha SERVICO=MODO[:VEZES]`, `--atraso
// SERVICO=MS`) or a scenario file, one section per service:
//
//   [NFeAutorizacao4]
//   falha = queda-depois
//   vezes = 1          ; only the first request (0 or absent: every request)
//   atraso = 0
//
// SERVICO is the WSDL name of the service (NFeAutorizacao4,
// NFeRetAutorizacao4, NFeConsultaProtocolo4, NFeStatusServico4,
// NFeRecepcaoEvento4, NFeInutilizacao4) or "*" for all of them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace sefazsim {

enum class TModoFalha { Nenhuma, QuedaAntes, QuedaDepois, Http500, Lixo, Prefixado, Escapado };

struct TFalha {
  TModoFalha Modo = TModoFalha::Nenhuma;
  int AtrasoMs = 0;
  int Vezes = 0;  // requests it applies to; 0 = all
};

// The services the simulator serves, by WSDL name.
inline constexpr std::array<std::string_view, 6> CServicos = {
    "NFeAutorizacao4",   "NFeRetAutorizacao4", "NFeConsultaProtocolo4",
    "NFeStatusServico4", "NFeRecepcaoEvento4", "NFeInutilizacao4"};
bool ServicoSimulado(std::string_view servico);

// "queda-antes" -> QuedaAntes ...; false for an unknown text.
bool ModoFalhaDeTexto(std::string_view texto, TModoFalha &modo);
std::string_view TextoModoFalha(TModoFalha modo);

using TFalhasPorServico = std::map<std::string, TFalha, std::less<>>;

// Reads "SERVICO=MODO[:VEZES]" into `falhas`; raises std::invalid_argument
// with the reason for a bad text.
void LerOpcaoFalha(std::string_view texto, TFalhasPorServico &falhas);
// Reads "SERVICO=MS".
void LerOpcaoAtraso(std::string_view texto, TFalhasPorServico &falhas);
// Reads a scenario file's text (see above).
void LerCenario(std::string_view texto, TFalhasPorServico &falhas);

}  // namespace sefazsim
