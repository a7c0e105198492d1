/*
 * Holds the filing steps that both transmission roads share. One step runs a parameterised
 * statement and raises EBancoDados with its text. Another marks a sale's CUPOM row as transmitted
 * and insists on exactly one changed row. Another deletes the POS's file once its copy exists
 * elsewhere, and the last copies decimal formats onto the DANFE.
 */
#include "app/ArquivamentoVenda.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "app/Erros.h"
#include "app/RegrasNFCe.h"
#include "nfe/component/DANFeReport.h"

int ExecutarComando(QSqlDatabase db, const QString &sql, const TParametros &parametros) {
  QSqlQuery q(db);
  if (!q.prepare(sql))
    throw EBancoDados(QStringLiteral("Erro no banco de dados (%1): %2")
                          .arg(sql, DetalheErro(q.lastError()))
                          .toStdString());
  // Each pair binds by placeholder name, so the names must match those written in `sql`.
  for (const auto &[nome, valor] : parametros) q.bindValue(nome, valor);
  if (!q.exec())
    throw EBancoDados(QStringLiteral("Erro no banco de dados (%1): %2")
                          .arg(sql, DetalheErro(q.lastError()))
                          .toStdString());
  // In Qt this is -1 when the driver cannot tell the count, and a caller that checks for 1 then
  // raises.
  return q.numRowsAffected();
}

void AtualizarVendaTransmitida(QSqlDatabase db, const QVariant &codigo, const QString &protocolo,
                               bool limparErro) {
  const int linhas = ExecutarComando(
      db,
      limparErro
          ? QStringLiteral("UPDATE CUPOM SET OFFLINE=3, NFCE_PROTOCOLO=:PROTOCOLO, WEB_EX=0, "
                           "erro_contingencia='' WHERE CODIGO=:CODIGO")
          : QStringLiteral("UPDATE CUPOM SET OFFLINE=3, NFCE_PROTOCOLO=:PROTOCOLO, WEB_EX=0 "
                           "WHERE CODIGO=:CODIGO"),
      {{QStringLiteral(":PROTOCOLO"), protocolo}, {QStringLiteral(":CODIGO"), codigo}});
  // Both zero rows and more than one changed row raise, because the filing relies on exactly one
  // sale being marked.
  if (linhas != 1)
    throw EBancoDados(QStringLiteral("Venda %1 não encontrada na tabela CUPOM para atualizar.")
                          .arg(codigo.toString())
                          .toStdString());
}

void ApagarOrigemCopiada(const QString &origem, const QString &copia) {
  const QFileInfo c(copia);
  const QFileInfo o(origem);
  // With no source, no copy on disk or a source already gone, there is nothing to delete.
  if (origem.isEmpty() || !c.exists() || !o.exists()) return;
  // Canonical paths resolve links and relative parts, so a copy that was written over the source
  // itself is recognised and kept.
  if (c.canonicalFilePath() == o.canonicalFilePath()) return;
  QFile::remove(origem);
}

void AplicarCasasDecimais(TFiscalDFeDANFeReport &danfe, const TCasasDecimaisDANFE &casas) {
  TCasasDecimais &d = danfe.CasasDecimais();
  d.SetFormato(casas.Formato);
  d.SetMaskqCom(casas.MaskqCom);
  d.SetMaskvUnCom(casas.MaskvUnCom);
  d.SetqCom(casas.qCom);
  d.SetvUnCom(casas.vUnCom);
}
