// The simulated tax authority without its transport: takes the SOAP
// envelope of a request to one of its services, judges it as the authority
// does and gives the answer message (retEnviNFe, retConsSitNFe ...) that the
// transport wraps in its envelope.
//
// What it judges, in order: the envelope (SOAP 1.2, the service's
// nfeDadosMsg); the message (well-formed 243, editing characters between
// tags 588, the official schema 215, or 225 for a batch of notes); per note,
// event or voiding its signature (298, 290, 291, 297) and the certificate's
// company (213); the environment of the address (252) and the state (226);
// then each service's rules and what it remembers (see the .cpp).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "simulador/Codigos.h"
#include "simulador/Configuracao.h"

struct _xmlNode;

namespace sefazsim {

class TEstadoSefaz;
class TVerificadorAssinatura;

struct TPedido {
  std::string Servico;     // WSDL name ("NFeAutorizacao4")
  std::string Modelo;      // "NFe" or "NFCe", from the address
  std::string Autoridade;  // "MT", "SVRS" ..., from the address
  int TpAmb = 0;           // environment of the address: 1 production, 2 homologation
  std::string_view Corpo;  // the request body
};

struct TAtendimento {
  // Empty when the request was a SOAP 1.2 request of the service; else why
  // not (the transport answers with a SOAP fault).
  std::string FalhaSoap;
  std::string Ret;      // the answer message
  std::string Chaves;   // the access keys (or receipt, range) it was about, for the log
  std::string Status;   // the cStat(s) answered, for the log
  std::string Detalhe;  // why a message was refused (the schema's reason), for the log
};

class TAutoridade {
public:
  // The state is opened here (file or memory); raises std::runtime_error.
  explicit TAutoridade(TConfiguracaoSimulador configuracao);
  ~TAutoridade();

  TAtendimento Atender(const TPedido &pedido);
  // The answer to a request refused before its message is read (214, 656).
  TAtendimento Recusar(const TPedido &pedido, int cStat);

  void SetStatusServico(int cStat);

private:
  struct TContexto;
  struct TNotaJulgada;

  std::chrono::system_clock::time_point Agora() const;
  std::string ArquivoSchema(std::string_view servico, bool reforma) const;
  TAtendimento Autorizar(const TContexto &c, _xmlNode *mensagem);
  TAtendimento ConsultarRecibo(const TContexto &c, _xmlNode *mensagem);
  TAtendimento Consultar(const TContexto &c, _xmlNode *mensagem);
  TAtendimento StatusServico(const TContexto &c, _xmlNode *mensagem);
  TAtendimento RegistrarEventos(const TContexto &c, _xmlNode *mensagem);
  TAtendimento Inutilizar(const TContexto &c, _xmlNode *mensagem);

  TNotaJulgada JulgarNota(const TContexto &c, _xmlNode *nfe) const;
  TStatus JulgarQRCode(const TNotaJulgada &nota, _xmlNode *nfe) const;
  // Records an authorisation (or finds why not) and gives the note's protNFe.
  std::string ProtocolarNota(const TContexto &c, TNotaJulgada &nota, const std::string &nRec);
  std::string NovoProtocolo(int cUF);

  TConfiguracaoSimulador FConfig;
  std::unique_ptr<TVerificadorAssinatura> FVerificador;
  // The state and the decisions taken from it, one request at a time.
  std::mutex FTrava;
  std::unique_ptr<TEstadoSefaz> FEstado;
};

// "2026-12-10T14:05:09-03:00": the authority's time (Brasília, UTC-3).
std::string DataHoraSefaz(std::chrono::system_clock::time_point t);
// The moment of a date-time of the layout ("2026-12-10T14:05:09-03:00").
std::optional<std::chrono::system_clock::time_point> InstanteDe(std::string_view texto);

}  // namespace sefazsim
