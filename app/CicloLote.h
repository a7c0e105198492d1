// The cycle's road for a backlog ([Ciclo] LoteAssincrono): the pending sales
// sent in asynchronous batches of up to TamanhoLote notes (enviNFe with
// indSinc 0, the receipt polled with NFeRetAutorizacao4) instead of one at a
// time with a pause between them.
//
// Each note is loaded or rebuilt and signed as on the one-at-a-time road,
// and filed the same way once the authority authorised it: the nfeProc in
// the transmitted folder, the sale row at OFFLINE 3 with the protocol, the
// PDF, and the POS's file deleted only after the copy is on disk and the row
// updated.
//
// A note must reach the authority once, under one key.  So:
// - a note whose outcome is unknown (the batch's answer lost or late, the
//   receipt never processed, no protocol for it) is consulted, never sent
//   again in the same cycle; its key stays in "envios-sem-resposta.txt" in
//   the validated folder (written to disk before each batch leaves), and the
//   next cycle consults it before it may go out again;
// - a note the batch rejected (the authority holds nothing for it) goes on
//   to the one-at-a-time road, which repairs it and sends it again;
// - a 656 (the issuer is over the authority's limit) is answered with a
//   pause that doubles at each 656 in a row (EsperaConsumoIndevido, at most
//   EsperaConsumoIndevidoMaxima); after four in a row the batches stop until
//   the next cycle.
// Sales cancelled at the till and those in the skip list keep the
// one-at-a-time road.
#pragma once

#include <QSqlRecord>
#include <QString>
#include <vector>

class TComunicador;
class TFiscalNFe;
class TFiscalNFeDANFEFR;

// What the cycle counts for its summary.
struct TContagemCiclo {
  int &Enviadas;
  int &NaoEnviadas;
  QString &TextoNaoEnviadas;
};

// Sends `vendas` (this register's pending sales, in order) in batches and
// returns, in the same order, the sales left for the one-at-a-time road.
// `salvarPadrao` is the component's file saving as the cycle found it.
// Never raises: every error is logged and stored on its sale row.
std::vector<QSqlRecord> EnviarEmLotes(TComunicador &c, TFiscalNFe &nfe, TFiscalNFeDANFEFR &danfe,
                                      bool salvarPadrao, const std::vector<QSqlRecord> &vendas,
                                      const TContagemCiclo &contagem);

// The name of the file that keeps the keys sent without a known outcome.
inline constexpr const char *kArquivoEnviosSemResposta = "envios-sem-resposta.txt";
