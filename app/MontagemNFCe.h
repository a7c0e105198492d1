// An NFC-e rebuilt from the POS database, and a rejected one refreshed from
// the current product table.
//
// Both work on the NF-e component the caller owns and reach the database,
// the log, the issuer cache, the cash register and the technical
// responsible through the communicator:
//
//   for (const QSqlRecord &venda : c.VendasOffline()) {
//     FiscalNFCe.NotasFiscais().Clear();
//     Gerarnfce(c, FiscalNFCe, venda, venda.value("NFCE_NUM").toString(),
//               [&](const TCasasDecimaisDANFE &casas) { /* into the DANFE generator */ });
//     ...
//     ReparaNFCe(c, FiscalNFCe, QString::number(nNF), cStat, item, "00000000");
//   }
//
// Neither generates, signs nor saves XML: the cycle does that afterwards.
//
// Totals add up to the items as the note writes them (two places), as the
// authority checks: the sums of product values, ICMS bases and values, PIS
// and COFINS take each item's value rounded as written; the discount and
// surcharge totals are the sale's (when repairing, the note's own), and the
// difference between them and the items' rounded values goes onto the first
// item.
#pragma once

#include <QSqlRecord>
#include <QString>
#include <functional>
#include <string>

#include "app/RegrasNFCe.h"

class TComunicador;
class TFiscalNFe;

using TAplicarCasasDecimais = std::function<void(const TCasasDecimaisDANFE &)>;

// Appends a note to FiscalNFCe's list and fills it completely from the sale
// row `venda` (a row of CUPOM) and the tables it points to; NumNFe is the
// sale's NFCE_NUM as text.  The DANFE decimals of the cash register are
// handed to AplicarCasasDecimais when given.  Any failure is logged as "Erro
// na geração da NFCE" CR "Erro: " + the reason and gives false; the note
// stays in the list, filled up to the failing step.
bool Gerarnfce(TComunicador &c, TFiscalNFe &FiscalNFCe, const QSqlRecord &venda,
               const QString &NumNFe, const TAplicarCasasDecimais &AplicarCasasDecimais = {});

// Refreshes the first note of FiscalNFCe's list from ESTOQUE: the numeric
// code drawn again from NumNFe, items renumbered 1, 2, 3 ..., product data,
// every item's taxes and the totals recomputed.  With Rej 778 the item whose
// new number is Aux1 gets the NCM Aux2 and the other items keep theirs;
// otherwise every NCM comes from ESTOQUE.  False (without a log line) when
// anything fails; the note keeps the changes made so far.
bool ReparaNFCe(TComunicador &c, TFiscalNFe &FiscalNFCe, const QString &NumNFe, int Rej,
                const QString &Aux1, const QString &Aux2);
