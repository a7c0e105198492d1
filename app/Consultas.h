// Single-value lookups on the POS database and the digits filter.
//
// Table and column names are pasted into the SQL text (only the key value is
// a parameter), so every name must look like an identifier:
// [A-Za-z_][A-Za-z0-9_]*.  Anything else raises EBancoDados before any SQL is
// built; callers pass fixed names, and this keeps outside text from ever
// changing a statement.
#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <vector>

#include "nfe/model/Currency.h"

bool IdentificadorValido(const QString &nome);
// Raises EBancoDados naming the offending text.
void ValidarIdentificador(const QString &nome);

// "SELECT <CampoRetorno> FROM <TABELA>": the first row's value; a null
// QVariant when the column is null or the table is empty.
QVariant RetornaCampoTabela(QSqlDatabase db, const QString &CampoRetorno, const QString &TABELA);
// "SELECT <CampoRetorno> FROM <TABELA> WHERE <Campochave> = :cod", cod bound
// as an integer: the first row's value as text ("" for null or no row).
QString RetornaStringTabela(QSqlDatabase db, const QString &CampoRetorno, const QString &TABELA,
                            const QString &Campochave, int ValorChave);
// Same, as an integer (0 for null or no row; a value that is not an integer raises).
int RetornaIntegerTabela(QSqlDatabase db, const QString &CampoRetorno, const QString &TABELA,
                         const QString &Campochave, int ValorChave);

// Runs a parameterised statement (parameters bound by name) and returns all
// its rows, read whole so that no read transaction stays open while the
// caller works on them.  Decimals come back as their exact text unless
// another precision is asked for.  Raises EBancoDados with the statement and
// the database's words.
using TParametros = QList<QPair<QString, QVariant>>;
std::vector<QSqlRecord> ConsultarLinhas(
    QSqlDatabase db, const QString &sql, const TParametros &parametros = {},
    QSql::NumericalPrecisionPolicy precisao = QSql::HighPrecision);

// The remaining rows of an executed query, each with every field of the
// query.
std::vector<QSqlRecord> LinhasDaConsulta(QSqlQuery &q);

// Converts a field value to an int32 the way the database layer reads a
// field as an integer: null gives 0, text must be an integer, a decimal is
// rounded.  `campo` names the field in the message of the error raised.
int ValorInteiro(const QVariant &valor, const QString &campo);

// Converts a field value to money: null gives 0, text must be a decimal
// number ('.' or ','), a double is taken by its shortest decimal form.
// `campo` names the field in the message of the error raised.
Currency ValorMoeda(const QVariant &valor, const QString &campo);

// The database's own words for a failure (the driver's when the database
// gave none), for the Portuguese messages that quote them.
QString DetalheErro(const QSqlError &erro);

// The characters '0'..'9' of the text, in order.
QString FiltrarDigitos(const QString &texto);
