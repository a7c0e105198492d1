// The NFC-e settings the point of sale keeps in PARAMETROS, copied into the
// NF-e component and its DANFE generator before each note, and the PDF rule
// of a filed note.
//
//   TComponentesNFCe nfce;                          // design-time values, linked
//   ConfigurarNFCe(db, nfce.FiscalNFCe, nfce.FiscalDANFENFCe, cfg.NFCe);
//   ... load, sign, send, file the note ...
//   AplicarRegraPDF(db, codCaixa, nfce.FiscalNFCe); // when NFCE_GERAR_PDF is 0
//
// Display-free: the PDF needs the application object the communicator
// always has (QApplication or QGuiApplication), never a screen.
#pragma once

#include <QSqlDatabase>
#include <string>

#include "app/Configuracao.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"

// The component and the generator the communicator's window owns, with the
// values the window gives them at creation and linked to each other.
struct TComponentesNFCe {
  TComponentesNFCe();
  TFiscalNFe FiscalNFCe;
  TFiscalNFeDANFEFR FiscalDANFENFCe;
};

// The schema folder and the DANFE template: the settings, or the executable's
// folder + "Schemas" and + "Schemas/DANFeNFCe.html" when they are empty.
std::string PastaSchemasNFCe(const TConfigNFCe &cfg);
std::string ModeloDANFENFCe(const TConfigNFCe &cfg);

// Reads the first row of PARAMETROS (whatever its cash register) and sets:
// AtualizarXMLCancelado, Salvar, ExibirErroSchema and SepararPorMes on;
// Visualizar off; model NFC-e 4.00; FormaEmissao from NFCE_FORMA_EMISSAO
// (1..9, any other number normal); Ambiente from NFCE_AMBIENTE (1
// homologation, any other number production); UF from NFCE_UF (an invalid
// state keeps the previous one); the certificate's serial number; the
// folders PathSalvar, PathNFe, PathEvento and PathInu as stored; the schema
// folder, template, paper width, certificate store, endpoint table, extra
// CAs and time-out from `cfg` (the last four only when set); and, only when
// NFCE_ID_TOKEN is not blank, IdCSC and the CSC (never logged).  An empty
// table reads as empty texts and zeros.  A database error or a missing
// column raises EBancoDados.  The query does not outlive the call.
void ConfigurarNFCe(QSqlDatabase db, TFiscalNFe &FiscalNFCe, TFiscalNFeDANFEFR &FiscalDANFENFCe,
                    const TConfigNFCe &cfg);

// The PDF rule of a filed note: when NFCE_GERAR_PDF of the cash register is
// 0, the DANFE generator's PathPDF := NFCE_PASTA_PDF (empty keeps the
// previous folder) and every note of the list is printed to PDF.  Returns the
// file written, "" when the rule writes none.  Raises the database's and the
// generator's errors ("Componente DANFE não associado." without one).
std::string AplicarRegraPDF(QSqlDatabase db, int CodCaixa, TFiscalNFe &FiscalNFCe);
