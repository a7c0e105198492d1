// What both roads of the transmission cycle (one sale at a time, and
// batches) do alike when a sale's note is rebuilt or filed.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <exception>
#include <string>

#include "app/Consultas.h"

class TFiscalDFeDANFeReport;
struct TCasasDecimaisDANFE;

namespace ciclo {

// This cash register's row of PARAMETROS holds the folders and flags.
inline const QString kTabela = QStringLiteral("PARAMETROS");
inline const QString kChaveTabela = QStringLiteral("COD_CAIXA");
// The log's separator between sales, and its line break.
inline const QString kTraco = QString(79, u'-');
inline const QString kCRLF = QStringLiteral("\r\n");

inline QString Texto(const std::exception &e) {
  return QString::fromUtf8(e.what());
}
inline QString Q(const std::string &s) {
  return QString::fromStdString(s);
}

}  // namespace ciclo

// A statement that changes rows; the number of rows it changed.  Raises
// EBancoDados with the statement and the database's words.
int ExecutarComando(QSqlDatabase db, const QString &sql, const TParametros &parametros);

// The sale row (CODIGO) of a filed note: OFFLINE 3, the protocol, WEB_EX 0,
// and with `limparErro` an empty erro_contingencia in the same statement.
// Raises EBancoDados when no row has that code.
void AtualizarVendaTransmitida(QSqlDatabase db, const QVariant &codigo, const QString &protocolo,
                               bool limparErro = false);

// The POS's file goes once the copy it became is on disk (the caller has
// updated the sale row first); a copy that is the source itself never
// deletes it.
void ApagarOrigemCopiada(const QString &origem, const QString &copia);

// The receipt's quantity and price formats of a rebuilt note.
void AplicarCasasDecimais(TFiscalDFeDANFeReport &danfe, const TCasasDecimaisDANFE &casas);
