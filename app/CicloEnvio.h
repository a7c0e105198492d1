// The transmission cycle: every pending contingency sale of this cash
// register (or every file of folder mode) loaded or rebuilt, signed, sent,
// consulted and filed, with the pending cancellation of a sale cancelled at
// the till, the repair of a rejected note and the DANFE PDF, each step in
// the activity log.  Runs without a display on the communicator's database
// connection and NF-e component; TComunicador::EnviarNotasOffline calls it.
//
// What it does differently from the POS installation's cycle, on purpose:
// - each entry is counted once in the summary: sent when it was filed, not
//   sent otherwise (a note accepted at the first send is not also counted as
//   not sent);
// - the receipt status of the NCM repair is the one the authority gave: the
//   note's own status when the answer came synchronously, and the item of
//   "...[nItem:3]" is the number after "nItem:"; the repair is tried at most
//   once per item of the note and never twice for the same item;
// - the status 150 (authorised late) and 151 (cancelled late) are filed like
//   100 and 101: an offline note sent after its deadline is still authorised;
// - a cancellation batch that is not processed (not 128) leaves the sale
//   pending for the next cycle, ends the walk over the entries, and the cycle
//   still writes its summary and restarts the countdown;
// - the note files of a cancellation's second consultation are not written
//   (as before), but the saving is switched back on for the next notes;
// - the POS's file is deleted only after the copy is on disk and the sale row
//   is updated, cancellations included; a copy that would be the source
//   itself never deletes it;
// - a sale cancelled at the till whose note the authority already holds as
//   cancelled (an earlier cycle sent the event and stopped short) is filed as
//   cancelled and its rows are marked;
// - the cancellation's updates of CUPOM are made on the sale's own row
//   (CODIGO), not on every sale of the same number (another cash register's
//   series may use it too);
// - a note filed after the key correction (613) stores the protocol the
//   consultation gave when the note itself carries none.
#pragma once

#include <string>

class TComunicador;
struct TComponentesNFCe;

// Runs one cycle; true when the countdown is to restart (always, today).
// Never raises: each entry's errors are caught, logged and stored on the
// sale row.
bool EnviarNotasOffline(TComunicador &c, TComponentesNFCe &nfce, bool bPorPasta);

// The access key the authority may hold for a note whose key it refused
// with 613 (another key for the same number): the numeric code drawn again
// from the number when the key's code was the number itself, else normal
// emission; the check digit recomputed.  Keys that are not 44 digits come
// back unchanged.
std::string ChaveCorrigida613(const std::string &chave);

// The item number in a 778 reason: the digits right after the first
// "nItem" and one separator ("...[nItem:3]" gives 3); -1 when there are none.
int ItemDoMotivo778(const std::string &motivo);
