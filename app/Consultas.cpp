#include "app/Consultas.h"

#include <QSqlQuery>
#include <cmath>
#include <limits>

#include "app/Erros.h"

bool IdentificadorValido(const QString &nome) {
  if (nome.isEmpty()) return false;
  for (qsizetype i = 0; i < nome.size(); ++i) {
    const char16_t c = nome[i].unicode();
    const bool letra = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    const bool digito = c >= u'0' && c <= u'9';
    if (!letra && !(digito && i > 0)) return false;
  }
  return true;
}

void ValidarIdentificador(const QString &nome) {
  if (!IdentificadorValido(nome))
    throw EBancoDados(QStringLiteral("Nome de tabela ou coluna inválido na consulta: \"%1\".")
                          .arg(nome)
                          .toStdString());
}

QString DetalheErro(const QSqlError &erro) {
  const QString detalhe = erro.databaseText().trimmed();
  return detalhe.isEmpty() ? erro.driverText().trimmed() : detalhe;
}

namespace {

[[noreturn]] void ErroConsulta(const QSqlQuery &q, const QString &sql) {
  throw EBancoDados(QStringLiteral("Erro na consulta ao banco de dados (%1): %2")
                        .arg(sql, DetalheErro(q.lastError()))
                        .toStdString());
}

// Runs the statement and returns the first row's first column, typed as
// the database layer gives it (decimals as doubles).
QVariant PrimeiroValor(QSqlDatabase db, const QString &sql, const QVariant *chave) {
  TParametros parametros;
  if (chave) parametros.append({QStringLiteral(":cod"), *chave});
  const std::vector<QSqlRecord> linhas =
      ConsultarLinhas(db, sql, parametros, db.numericalPrecisionPolicy());
  return linhas.empty() ? QVariant() : linhas.front().value(0);
}

QVariant ValorPorChave(QSqlDatabase db, const QString &CampoRetorno, const QString &TABELA,
                       const QString &Campochave, int ValorChave) {
  ValidarIdentificador(CampoRetorno);
  ValidarIdentificador(TABELA);
  ValidarIdentificador(Campochave);
  const QVariant chave(ValorChave);
  return PrimeiroValor(
      db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :cod").arg(CampoRetorno, TABELA, Campochave),
      &chave);
}

}  // namespace

// The query dies here, which also ends Firebird's read transaction.
std::vector<QSqlRecord> ConsultarLinhas(QSqlDatabase db, const QString &sql,
                                        const TParametros &parametros,
                                        QSql::NumericalPrecisionPolicy precisao) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.setNumericalPrecisionPolicy(precisao);
  if (!q.prepare(sql)) ErroConsulta(q, sql);
  for (const auto &[nome, valor] : parametros) q.bindValue(nome, valor);
  if (!q.exec()) ErroConsulta(q, sql);
  return LinhasDaConsulta(q);
}

// The drivers build a record's field list anew at each record() (the
// Firebird driver with a query of the system tables per field), so it is
// built once and each row only gets its values.
std::vector<QSqlRecord> LinhasDaConsulta(QSqlQuery &q) {
  const QSqlRecord campos = q.record();
  std::vector<QSqlRecord> linhas;
  while (q.next()) {
    QSqlRecord linha = campos;
    for (int i = 0; i < linha.count(); ++i) linha.setValue(i, q.value(i));
    linhas.push_back(std::move(linha));
  }
  return linhas;
}

QVariant RetornaCampoTabela(QSqlDatabase db, const QString &CampoRetorno, const QString &TABELA) {
  ValidarIdentificador(CampoRetorno);
  ValidarIdentificador(TABELA);
  return PrimeiroValor(db, QStringLiteral("SELECT %1 FROM %2").arg(CampoRetorno, TABELA), nullptr);
}

QString RetornaStringTabela(QSqlDatabase db, const QString &CampoRetorno, const QString &TABELA,
                            const QString &Campochave, int ValorChave) {
  const QVariant v = ValorPorChave(db, CampoRetorno, TABELA, Campochave, ValorChave);
  return v.isNull() ? QString() : v.toString();
}

int RetornaIntegerTabela(QSqlDatabase db, const QString &CampoRetorno, const QString &TABELA,
                         const QString &Campochave, int ValorChave) {
  return ValorInteiro(ValorPorChave(db, CampoRetorno, TABELA, Campochave, ValorChave),
                      CampoRetorno);
}

int ValorInteiro(const QVariant &valor, const QString &campo) {
  if (valor.isNull()) return 0;
  auto invalido = [&]() {
    return EBancoDados(QStringLiteral("O valor \"%1\" do campo %2 não é um número inteiro válido.")
                           .arg(valor.toString(), campo)
                           .toStdString());
  };
  switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = std::round(valor.toDouble());
      if (!std::isfinite(d) || d < std::numeric_limits<int>::min() ||
          d > std::numeric_limits<int>::max())
        throw invalido();
      return static_cast<int>(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      bool ok = false;
      const int n = valor.toString().trimmed().toInt(&ok);
      if (!ok) throw invalido();
      return n;
    }
    default: {
      bool ok = false;
      const qlonglong n = valor.toLongLong(&ok);
      if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw invalido();
      return static_cast<int>(n);
    }
  }
}

Currency ValorMoeda(const QVariant &valor, const QString &campo) {
  if (valor.isNull()) return Currency();
  switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return Currency(valor.toDouble());
    case QMetaType::QString:
    case QMetaType::QByteArray:
      break;
    default: {
      bool ok = false;
      const qlonglong n = valor.toLongLong(&ok);
      if (ok) return Currency(n);
      break;
    }
  }
  const std::optional<Currency> c = Currency::Parse(valor.toString().trimmed().toStdString());
  if (!c)
    throw EBancoDados(QStringLiteral("O valor \"%1\" do campo %2 não é um número válido.")
                          .arg(valor.toString(), campo)
                          .toStdString());
  return *c;
}

QString FiltrarDigitos(const QString &texto) {
  QString r;
  r.reserve(texto.size());
  for (QChar c : texto)
    if (c >= u'0' && c <= u'9') r += c;
  return r;
}
