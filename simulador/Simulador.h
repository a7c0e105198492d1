// The SEFAZ simulator: the simulated authority (TAutoridade) behind an HTTPS
// server on loopback that asks every client for a certificate issued by the
// configured CAs (a client without one is refused during the handshake).
//
//   TSimulador sim(configuracao);
//   sim.Iniciar();                       // listening when it returns
//   sim.Url("NFCe", "MT", 2, "NFeAutorizacao4")
//       == "https://127.0.0.1:<porta>/NFCe/MT/H/NFeAutorizacao4"
//   sim.Parar();
//
// Per request: the address names model, authority, environment and service;
// a body that is not "application/soap+xml" gets HTTP 415; the service's
// faults (Falhas.h) are applied; a client over its limit of requests per
// minute gets 656 and a body over 500 KB gets 214, both without being read;
// everything else is judged by the authority and answered inside a SOAP 1.2
// envelope (nfeResultMsg).  One log line per request: service, address,
// client, keys, status, fault.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "simulador/Configuracao.h"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace sefazsim {

class TAutoridade;

class TSimulador {
public:
  // Opens the state and checks the configuration; raises std::runtime_error.
  explicit TSimulador(TConfiguracaoSimulador configuracao);
  ~TSimulador();
  TSimulador(const TSimulador &) = delete;
  TSimulador &operator=(const TSimulador &) = delete;

  // Listens on 127.0.0.1 and serves on threads of its own.  Raises
  // std::runtime_error when the TLS setup or the port fails.
  void Iniciar();
  // Stops listening and waits for the requests in progress (a held answer
  // is released at once).
  void Parar();

  int Porta() const { return FPorta; }
  // "https://127.0.0.1:<porta>"
  std::string UrlBase() const;
  // The address of a service: model "NFe"/"NFCe", authority, environment 1/2.
  std::string Url(std::string_view modelo, std::string_view autoridade, int tpAmb,
                  std::string_view servico) const;
  // The endpoint table that points everything here (TabelaSimulador.h).
  std::string TabelaServicos() const;

  // Changes on demand, while serving.
  void DefinirFalha(const std::string &servico, TFalha falha);
  void SetStatusServico(int cStat);

private:
  void Atender(const httplib::Request &req, httplib::Response &res);
  TFalha FalhaDaVez(const std::string &servico);
  bool Excedeu(const std::string &cliente);
  // Holds the answer `ms` milliseconds; false when the simulator stops
  // meanwhile.
  bool Esperar(int ms);
  void Registrar(const std::string &linha);

  TConfiguracaoSimulador FConfig;
  std::unique_ptr<TAutoridade> FAutoridade;
  std::unique_ptr<httplib::SSLServer> FServidor;
  std::thread FEscuta;
  int FPorta = 0;

  std::mutex FTrava;
  std::condition_variable FAcordar;
  bool FParando = false;
  TFalhasPorServico FFalhas;
  struct TConsumo {
    long long Minuto = 0;
    int Pedidos = 0;
  };
  std::map<std::string, TConsumo> FConsumo;
  std::mutex FTravaLog;
};

}  // namespace sefazsim
