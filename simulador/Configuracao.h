// Everything the simulator is told at start (command line or a test).
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "simulador/Falhas.h"

namespace sefazsim {

using TRelogio = std::function<std::chrono::system_clock::time_point()>;

struct TConfiguracaoSimulador {
  // Loopback port; 0 takes any free one (TSimulador::Porta tells which).
  int Porta = 0;
  // The server's certificate (followed by its chain) and private key, PEM.
  // The key text is wiped once the TLS context holds the key.
  std::string CertificadoPem;
  std::string ChavePem;
  // The certification authorities (PEM) whose certificates a client must
  // present and notes, events and voidings must be signed with.
  std::string CasClientesPem;
  // Folder with the official packages: PL_009p_NT2024_003_v1.02 (and
  // PL_010e_NT2025.002_v1.01 for notes with the tax reform's groups) and
  // Evento_Canc_PL_v1.01.
  std::string PastaSchemas;
  // SQLite file of the state; empty keeps it in memory.
  std::string Banco;

  // The CSC the issuers share with this authority (NFC-e QR code hash).  With
  // no CSC the hash is not judged.  Never logged.
  std::string IdCSC;
  std::string CSC;
  // NCM codes answered with 778.
  std::set<std::string> NcmRejeitados;
  // Requests a client (its certificate) may make per minute; 0 = no limit.
  int LimitePorMinuto = 0;
  // Every batch is processed asynchronously (103, then consReciNFe), even
  // when the client asks for a synchronous answer.  Batches with indSinc 0
  // always are.
  bool Assincrono = false;
  // consReciNFe answers 105 this many times before 104.
  int EmProcessamento = 1;
  // consStatServ's answer: 107, or 108/109 for a stopped service.
  int StatusServico = 107;
  // A cancellation after the legal deadline is accepted with 155 (at the
  // state's discretion) instead of refused with 501.
  bool CancelamentoForaDoPrazo = false;
  TFalhasPorServico Falhas;

  // The moment of reception; empty: the system clock.
  TRelogio Relogio;
  // One line per request; empty: nothing is logged.
  std::function<void(const std::string &)> Log;
};

}  // namespace sefazsim
