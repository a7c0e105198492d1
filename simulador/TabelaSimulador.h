// The endpoint table (the FiscalNFeServicos.ini format) that points every
// state, model, environment and service at the simulator, so that one file
// given to a client or to the communicator sends everything there.
//
// It is the program's built-in table with the service addresses replaced:
// each authority section gets all six 4.00 services at
//   <base>/<model>/<authority>/<P|H>/<WSDL name> (https://127.0.0.1:8443/NFCe/MT/H/NFeAutorizacao4)
// and keeps its QR-code and consultation addresses, its "Usar" (which now
// only serves those) and its SOAP action section.
#pragma once

#include <string>
#include <string_view>

namespace sefazsim {

std::string TabelaDoSimulador(std::string_view base);

// The table's service key ("NFeAutorizacao_4.00") of a WSDL name; empty
// when unknown.
std::string_view ChaveDaTabela(std::string_view servicoWsdl);

}  // namespace sefazsim
