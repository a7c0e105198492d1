// The POS's part of the demo and of the cycle's tests: what the point of sale
// does when it issues a sale while the authority is out of reach.  It builds
// the sale's NFC-e from its rows (the same assembly the communicator uses to
// rebuild a note), marks it as issued offline, signs it with the QR code and
// writes it where CUPOM.CHAVE_NFCE_OFF says (or into a folder).  It can also
// have the authority authorise it at once, as when the POS got through but
// never marked the sale.
#pragma once

#include <QString>
#include <functional>
#include <string>

class TComunicador;
class TNFe;

struct TNotaPDV {
  std::string Chave;
  std::string Arquivo;
};

// The sale of this cash register numbered `nfceNum` (pending or not), issued
// offline and saved at `arquivo`, or at its CHAVE_NFCE_OFF when `arquivo` is
// empty, or as <key>-nfe.xml in `pasta` when that is given.  With
// `autorizar` the note is also sent to the authority (synchronous batch of
// one); a rejection raises.  `ajuste` changes the note before it is signed
// (a POS that wrote something else).  Raises with the reason on any failure.
TNotaPDV EmitirOffline(TComunicador &c, int nfceNum, const QString &pasta = {},
                       bool autorizar = false, const std::function<void(TNFe &)> &ajuste = {});
