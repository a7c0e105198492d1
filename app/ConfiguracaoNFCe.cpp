#include "app/ConfiguracaoNFCe.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdint>
#include <map>

#include "app/Consultas.h"
#include "app/Erros.h"
#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/danfe/ConfiguracaoDANFeComunicador.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/services/TabelaServicos.h"

namespace {

const char *const ColunasTexto[] = {"NFCE_PATHSALVAR",
                                    "NFCE_NUMERO_SERIE_CERTIFICADO",
                                    "NFCE_UF",
                                    "NFCE_PASTA_TRANSMITIDAS",
                                    "NFCE_PASTA_CANCELADAS",
                                    "NFCE_PASTA_INUTILIZADAS",
                                    "NFCE_ID_TOKEN",
                                    "NFCE_TOKEN"};
const char *const ColunasInteiras[] = {"NFCE_FORMA_EMISSAO", "NFCE_AMBIENTE"};

// The first row of PARAMETROS: texts ("" for null) and integers (0 for null),
// empty texts and zeros when the table has no row.  The query dies here,
// which also ends Firebird's read transaction.
struct TLinhaParametros {
  std::map<std::string, std::string> Textos;
  std::map<std::string, std::int64_t> Inteiros;
};

TLinhaParametros LerParametros(QSqlDatabase db) {
  const QString sql = QStringLiteral("SELECT * FROM PARAMETROS");
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(sql))
    throw EBancoDados(QStringLiteral("Erro ao ler as configurações da NFC-e (%1): %2")
                          .arg(sql, DetalheErro(q.lastError()))
                          .toStdString());
  const bool temLinha = q.next();
  const QSqlRecord registro = q.record();
  auto valor = [&](const char *coluna) {
    const int i = registro.indexOf(QLatin1String(coluna));
    if (i < 0)
      throw EBancoDados(std::string("Campo ") + coluna + " não encontrado na tabela PARAMETROS.");
    return temLinha ? q.value(i) : QVariant();
  };
  TLinhaParametros p;
  for (const char *coluna : ColunasTexto) {
    const QVariant v = valor(coluna);
    p.Textos[coluna] = v.isNull() ? std::string() : v.toString().toStdString();
  }
  for (const char *coluna : ColunasInteiras)
    p.Inteiros[coluna] = ValorInteiro(valor(coluna), QStringLiteral("PARAMETROS.") + coluna);
  return p;
}

}  // namespace

TComponentesNFCe::TComponentesNFCe() {
  ConfigurarComoComunicador(FiscalNFCe);
  ConfigurarDANFeComoComunicador(FiscalDANFENFCe, FiscalNFCe);
}

std::string PastaSchemasNFCe(const TConfigNFCe &cfg) {
  return cfg.PathSchemas.isEmpty() ? (PastaDoExecutavel() / "Schemas").string()
                                   : cfg.PathSchemas.toStdString();
}

std::string ModeloDANFENFCe(const TConfigNFCe &cfg) {
  return cfg.ModeloDANFE.isEmpty() ? (PastaDoExecutavel() / "Schemas" / "DANFeNFCe.html").string()
                                   : cfg.ModeloDANFE.toStdString();
}

void ConfigurarNFCe(QSqlDatabase db, TFiscalNFe &FiscalNFCe, TFiscalNFeDANFEFR &FiscalDANFENFCe,
                    const TConfigNFCe &cfg) {
  TLinhaParametros p = LerParametros(db);
  auto &geral = FiscalNFCe.Configuracoes().Geral();
  auto &arquivos = FiscalNFCe.Configuracoes().Arquivos();
  auto &ws = FiscalNFCe.Configuracoes().WebServices();
  bool conhecido = false;

  geral.SetAtualizarXMLCancelado(true);
  // An unknown code reads as the table's first value: normal emission.
  geral.SetFormaEmissao(
      StrToEnum<TpcnTipoEmissao>(conhecido, std::to_string(p.Inteiros["NFCE_FORMA_EMISSAO"])));
  geral.SetSalvar(true);
  arquivos.SetPathSalvar(p.Textos["NFCE_PATHSALVAR"]);
  arquivos.SetPathSchemas(PastaSchemasNFCe(cfg));
  geral.SetModeloDF(moNFCe);
  geral.SetVersaoDF(ve400);
  FiscalNFCe.Configuracoes().Certificados().SetNumeroSerie(
      p.Textos["NFCE_NUMERO_SERIE_CERTIFICADO"]);
  // 0 production, 1 homologation: the environment's code is one more; any
  // other number reads as production.
  ws.SetAmbiente(
      StrToEnum<TpcnTipoAmbiente>(conhecido, std::to_string(p.Inteiros["NFCE_AMBIENTE"] + 1)));
  ws.SetUF(p.Textos["NFCE_UF"]);
  ws.SetVisualizar(false);
  geral.SetExibirErroSchema(true);
  arquivos.SetSepararPorMes(true);
  arquivos.SetPathNFe(p.Textos["NFCE_PASTA_TRANSMITIDAS"]);
  arquivos.SetPathEvento(p.Textos["NFCE_PASTA_CANCELADAS"]);
  arquivos.SetPathInu(p.Textos["NFCE_PASTA_INUTILIZADAS"]);
  // Where the certificate, the authority's addresses and its CA come from:
  // settings of the installation, not of the POS database.
  if (!cfg.PastaCertificados.isEmpty())
    FiscalNFCe.SSL().SetStorePath(cfg.PastaCertificados.toStdString());
  if (!cfg.TabelaServicos.isEmpty()) arquivos.SetIniServicos(cfg.TabelaServicos.toStdString());
  if (!cfg.CAs.isEmpty()) FiscalNFCe.SSL().SetPathCAs(cfg.CAs.toStdString());
  if (cfg.TempoLimite > 0) ws.SetTimeOut(cfg.TempoLimite);
  FiscalDANFENFCe.SetFastFile(ModeloDANFENFCe(cfg));
  FiscalDANFENFCe.SetLarguraBobina(cfg.LarguraDANFE);

  const std::string idToken = str::Trim(p.Textos["NFCE_ID_TOKEN"]);
  if (!idToken.empty()) {
    geral.SetIdCSC(idToken);
    geral.SetCSC(str::Trim(p.Textos["NFCE_TOKEN"]));
  }
  ssl::Limpar(p.Textos["NFCE_TOKEN"]);
}

std::string AplicarRegraPDF(QSqlDatabase db, int CodCaixa, TFiscalNFe &FiscalNFCe) {
  const QString tabela = QStringLiteral("PARAMETROS"), chave = QStringLiteral("COD_CAIXA");
  if (RetornaIntegerTabela(db, QStringLiteral("NFCE_GERAR_PDF"), tabela, chave, CodCaixa) != 0)
    return "";
  const QString pasta =
      RetornaStringTabela(db, QStringLiteral("NFCE_PASTA_PDF"), tabela, chave, CodCaixa);
  TFiscalDFeDANFeReport *danfe = FiscalNFCe.DANFE();
  if (!danfe) throw EFiscalNFeException("Componente DANFE não associado.");
  danfe->SetPathPDF(pasta.toStdString());
  FiscalNFCe.NotasFiscais().ImprimirPDF();
  return danfe->ArquivoPDF();
}
