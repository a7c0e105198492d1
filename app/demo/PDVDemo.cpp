#include "app/demo/PDVDemo.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

#include "app/Comunicador.h"
#include "app/ConfiguracaoNFCe.h"
#include "app/Consultas.h"
#include "app/MontagemNFCe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/FiscalException.h"

TNotaPDV EmitirOffline(TComunicador &c, int nfceNum, const QString &pasta, bool autorizar,
                       const std::function<void(TNFe &)> &ajuste) {
  const std::vector<QSqlRecord> vendas = ConsultarLinhas(
      c.Banco(), QStringLiteral("SELECT * FROM CUPOM WHERE COD_CAIXA=:CAIXA AND NFCE_NUM=:NUM"),
      {{QStringLiteral(":CAIXA"), c.CodCaixa()}, {QStringLiteral(":NUM"), nfceNum}});
  if (vendas.empty())
    throw EFiscalDFeException("Venda " + std::to_string(nfceNum) + " não encontrada no caixa " +
                              std::to_string(c.CodCaixa()) + ".");
  const QSqlRecord &venda = vendas.front();

  TComponentesNFCe &nfce = c.NFCe();
  TFiscalNFe &nfe = nfce.FiscalNFCe;
  ConfigurarNFCe(c.Banco(), nfe, nfce.FiscalDANFENFCe, c.ConfigNFCe());
  // Only the file asked for is written; the component's saving is given
  // back as it was, whatever happens.
  struct TSalvarDeVolta {
    TArquivosConfNFe &Arquivos;
    const bool Salvar = Arquivos.Salvar();
    ~TSalvarDeVolta() { Arquivos.SetSalvar(Salvar); }
  } salvar{nfe.Configuracoes().Arquivos()};
  nfe.Configuracoes().Arquivos().SetSalvar(false);
  nfe.NotasFiscais().Clear();
  if (!Gerarnfce(c, nfe, venda, QString::number(nfceNum)))
    throw EFiscalDFeException("Falha ao montar a NFC-e da venda " + std::to_string(nfceNum) + ".");
  NotaFiscal &nota = nfe.NotasFiscais().Items(0);
  nota.NFe().Ide.tpEmis = teOffLine;
  nota.NFe().Ide.dhCont = Now();
  nota.NFe().Ide.xJust = "Falha na Conexao com a Internet";
  if (ajuste) ajuste(nota.NFe());
  nota.Assinar();

  TNotaPDV r;
  r.Chave = nota.NumID();
  QString arquivo;
  if (!pasta.isEmpty())
    arquivo = QDir(pasta).filePath(QString::fromStdString(r.Chave) + QStringLiteral("-nfe.xml"));
  else
    arquivo = venda.value(QStringLiteral("CHAVE_NFCE_OFF")).toString();
  if (arquivo.isEmpty())
    throw EFiscalDFeException("A venda " + std::to_string(nfceNum) +
                              " não tem caminho de XML (CHAVE_NFCE_OFF).");
  QDir().mkpath(QFileInfo(arquivo).absolutePath());
  nota.GravarXML(arquivo.toStdString());
  r.Arquivo = nota.NomeArq();

  if (autorizar) {
    nfe.Configuracoes().Geral().SetFormaEmissao(teNormal);
    nfe.WebServices().Envia(1, true, false);
  }
  nfe.NotasFiscais().Clear();
  return r;
}
