/*
 * Runs one transmission cycle. TCiclo lists the pending sales (or the folder's files) and sweeps
 * temporary leftovers from every folder involved. In database mode it may hand the sales to the
 * batch road, then walks whatever is left one entry at a time. Each entry is loaded or rebuilt,
 * signed and sent with NCM repairs, then consulted: an authorised or cancelled status files it,
 * and any other status tries a rebuild and resend. The per-entry fields are reset at each
 * iteration and shared by every step of that entry.
 */
#include "app/CicloEnvio.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ArquivamentoVenda.h"
#include "app/CicloLote.h"
#include "app/Comunicador.h"
#include "app/ConfiguracaoNFCe.h"
#include "app/Consultas.h"
#include "app/Erros.h"
#include "app/MontagemNFCe.h"
#include "app/RegrasNFCe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/xml/ChaveAcesso.h"

namespace fs = std::filesystem;

namespace {

using namespace ciclo;

// Arquivar files these as authorised, and Cancelada's pair is filed as cancelled.
bool Autorizada(int cStat) {
  return cStat == 100 || cStat == 150;
}
bool Cancelada(int cStat) {
  return cStat == 101 || cStat == 151;
}

// Where a cycle's entry ended.
enum class TFim { Pendente, Arquivada, Interromper };

class TCiclo {
public:
  // SalvarPadrao holds the component's save flag as it was at construction, so later steps that
  // switch saving off can put it back.
  TCiclo(TComunicador &c, TComponentesNFCe &nfce, bool porPasta)
      : C(c),
        NFCe(nfce.FiscalNFCe),
        DANFE(nfce.FiscalDANFENFCe),
        PorPasta(porPasta),
        SalvarPadrao(nfce.FiscalNFCe.Configuracoes().Arquivos().Salvar()) {}

  bool Executar();

private:
  // Log line, then the window gets to repaint and to refuse a second start.
  void Log(const QString &texto) {
    C.Log(texto);
    C.ProcessarMensagens();
  }
  // Every call is a fresh read of this cash register's PARAMETROS row, so each SetPathNFe costs
  // one database look-up.
  QString Pasta(const char *coluna) {
    return C.RetornaStringTabela(QLatin1String(coluna), kTabela, kChaveTabela, C.CodCaixa());
  }
  void SetPathNFe(const char *coluna) {
    NFCe.Configuracoes().Arquivos().SetPathNFe(Pasta(coluna).toStdString());
  }
  // ProcessarEntrada clears the list for each entry, so the first note is the current entry's.
  NotaFiscal &Nota() { return NFCe.NotasFiscais().Items(0); }
  // The entry's name in the status label and the not-sent text.
  QString Identificacao() const { return PorPasta ? Origem : QString::number(NumeroVenda); }

  // What a communicator (or any writer of these folders) killed before it
  // renamed a file left behind.
  void RemoverTemporarios();
  TFim ProcessarEntrada();
  void Carregar();
  bool LacoDeEnvio();
  TFim Consultar();
  TFim Arquivar(int cStat);
  bool CancelamentoPendente();
  // Saves the note under its key in the folder of `coluna` and remembers
  // the copy, which is what lets the POS's file go.
  void Gravar(const char *coluna);
  void ConfirmarCancelamento();
  TFim ReconstruirEReenviar();
  void AtualizarVenda();
  void ApagarOrigem();

  TComunicador &C;
  TFiscalNFe &NFCe;
  TFiscalNFeDANFEFR &DANFE;
  const bool PorPasta;
  const bool SalvarPadrao;

  // The current entry.
  QString Origem;
  QSqlRecord Venda;
  std::string Copia;
  int NumeroVenda = 0;
  QVariant CodigoVenda;
  bool CanceladaNoPDV = false;
  std::string ProtocoloConsulta;
};

bool TCiclo::Executar() {
  Log(PorPasta ? QStringLiteral("Iniciando processo de envio em contingencia por pasta.")
               : QStringLiteral("Iniciando processo de envio em contingencia."));
  C.ProcessarMensagens();

  int enviadas = 0, naoEnviadas = 0;
  QString textoNaoEnviadas;
  std::vector<QSqlRecord> vendas;
  QStringList arquivos;
  bool interrompido = false;
  try {
    if (C.Conexao().DescartarSePerdida())
      Log(QStringLiteral("A conexão com o banco de dados tinha caído; conectando de novo."));
    RemoverTemporarios();
    vendas = C.VendasOffline();
    if (PorPasta) arquivos = C.ArquivosPasta();
    // The POS's files are written over too (the signed note).
    std::set<QString> pastasPDV;
    for (const QSqlRecord &v : vendas)
      if (const QString o = v.value(QStringLiteral("CHAVE_NFCE_OFF")).toString(); !o.isEmpty())
        pastasPDV.insert(QFileInfo(o).absolutePath());
    for (const QString &a : arquivos) pastasPDV.insert(QFileInfo(a).absolutePath());
    for (const QString &p : pastasPDV) RemoverTemporariosOrfaos(p.toStdString());
  } catch (const std::exception &e) {
    // Without the list there is nothing to walk; the countdown tries again.
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
    interrompido = true;
  }
  qsizetype n = PorPasta ? arquivos.size() : static_cast<qsizetype>(vendas.size());
  if (!interrompido) {
    Log(QStringLiteral("Quantidade de registros: %1").arg(n));
    if (n == 0) Log(QStringLiteral("Não existem notas em offline!"));
  }
  // Only database mode with LoteAssincrono takes the batch road. It returns the sales it leaves
  // for this walk, and n then counts those, while its counts go into the same totals.
  if (!interrompido && !PorPasta && n > 0 && C.ConfigCiclo().LoteAssincrono) {
    vendas = EnviarEmLotes(C, NFCe, DANFE, SalvarPadrao, vendas,
                           {enviadas, naoEnviadas, textoNaoEnviadas});
    n = static_cast<qsizetype>(vendas.size());
  }

  // Reset so no code, protocol or copy from the previous entry reaches this entry's update or
  // deletion.
  for (qsizetype i = 0; i < n && !interrompido; ++i) {
    Origem.clear();
    Venda = QSqlRecord();
    Copia.clear();
    NumeroVenda = 0;
    CodigoVenda.clear();
    CanceladaNoPDV = false;
    ProtocoloConsulta.clear();
    if (PorPasta) {
      Origem = arquivos[i];
    } else {
      const QSqlRecord &v = Venda = vendas[static_cast<std::size_t>(i)];
      NumeroVenda = v.value(QStringLiteral("NFCE_NUM")).toInt();
      CodigoVenda = v.value(QStringLiteral("CODIGO"));
      Origem = v.value(QStringLiteral("CHAVE_NFCE_OFF")).toString();
      CanceladaNoPDV = v.value(QStringLiteral("CANCELADO")).toInt() == 1;
    }
    try {
      // A skipped sale is logged but counted neither as sent nor as not sent.
      if (!PorPasta && C.ListaPular().contains(NumeroVenda)) {
        Log(QStringLiteral("Pulando nota %1").arg(NumeroVenda));
      } else {
        const TFim fim = ProcessarEntrada();
        if (fim == TFim::Arquivada)
          ++enviadas;
        else
          ++naoEnviadas;
        // Interromper is counted as not sent and ends the walk after this entry.
        interrompido = fim == TFim::Interromper;
      }
    } catch (const std::exception &e) {
      // ProcessarEntrada catches its own errors, so this catch covers what is raised around it,
      // such as the ListaPular check.
      ++naoEnviadas;
      textoNaoEnviadas += QStringLiteral("NFCe: ") + Identificacao() + kCRLF + Texto(e);
    }
    if (interrompido) break;
    // This is the pause between entries. When Aguardar answers false the walk ends, and the
    // summary is still logged.
    if (!C.Aguardar(PorPasta ? C.ConfigCiclo().EsperaArquivo : C.ConfigCiclo().EsperaVenda)) break;
  }

  if (!textoNaoEnviadas.isEmpty()) Log(QStringLiteral("Notas não Enviadas: \r") + textoNaoEnviadas);
  Log(QStringLiteral("Processo concluído!\r\n%1 NFC-e enviadas.\r\n%2 NFC-e não enviadas.")
          .arg(enviadas)
          .arg(naoEnviadas));
  Log(textoNaoEnviadas);
  // This is always true, so the countdown restarts even after a failed listing.
  return true;
}

void TCiclo::RemoverTemporarios() {
  // A column this database lacks raises, and that folder is skipped.
  for (const char *coluna : {"NFCE_PATHSALVAR", "NFCE_PASTA_TRANSMITIDAS", "NFCE_PASTA_CANCELADAS",
                             "NFCE_PASTA_INUTILIZADAS", "NFCE_PASTA_CONTINGENCIAS",
                             "NFCE_PASTA_VALIDADAS", "NFCE_PASTA_PDF"}) {
    std::string pasta;
    try {
      pasta = Pasta(coluna).toStdString();
    } catch (const std::exception &) {
      continue;  // a folder this database does not configure
    }
    if (pasta.empty()) continue;
    // The notes are filed by month: the folder and its subfolders.
    RemoverTemporariosOrfaos(pasta);
    std::error_code erro;
    // The error_code overloads keep an unreadable folder from raising. Only first-level subfolders
    // (the months) are swept besides the folder itself.
    for (fs::directory_iterator it(pasta, erro); !erro && it != fs::directory_iterator();
         it.increment(erro)) {
      std::error_code tipo;
      if (it->is_directory(tipo)) RemoverTemporariosOrfaos(it->path());
    }
  }
}

// Steps 2 to 8 of one entry, with the note, send and consult levels.
TFim TCiclo::ProcessarEntrada() {
  // fim stays Pendente whenever a step raises, so the entry counts as not sent.
  TFim fim = TFim::Pendente;
  try {
    // This is reconfigured for each entry because earlier steps changed paths, the save flag and
    // the form of emission.
    ConfigurarNFCe(C.Banco(), NFCe, DANFE, C.ConfigNFCe());
    NFCe.Configuracoes().Arquivos().SetSalvar(SalvarPadrao);
    NFCe.NotasFiscais().Clear();
    NFCe.EventoNFe().Evento.Clear();
    Log(kTraco);

    // Send errors are caught on their own so that Consultar still runs: the consultation, not the
    // send, decides whether the note is filed.
    try {
      Carregar();
      LacoDeEnvio();
    } catch (const std::exception &e) {
      Log(QStringLiteral("Erro ao Enviar nota em contingencia: ") + Texto(e));
      C.logBanco(Texto(e));
    }

    try {
      fim = Consultar();
    } catch (const std::exception &e) {
      Log(QStringLiteral("Erro ao Consultar nota em contingencia: ") + Texto(e));
      C.logBanco(Texto(e));
    }
  } catch (const std::exception &e) {
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
    C.logBanco(Texto(e));
  }
  // The saving a cancellation's consultation switched off never outlives the note.
  NFCe.Configuracoes().Arquivos().SetSalvar(SalvarPadrao);
  Log(kTraco);
  return fim;
}

void TCiclo::Carregar() {
  // Folder mode always loads the file. Database mode rebuilds from the sale only when the POS's
  // file is gone.
  if (PorPasta || QFileInfo::exists(Origem)) {
    NFCe.NotasFiscais().LoadFromFile(Origem.toStdString(), false);
    return;
  }
  Log(QStringLiteral("XML Não encontrado, recriando..."));
  Gerarnfce(C, NFCe, Venda, QString::number(NumeroVenda),
            [this](const TCasasDecimaisDANFE &casas) { AplicarCasasDecimais(DANFE, casas); });
  // If Gerarnfce produced no note, nothing is marked, and Consultar later raises "Nenhuma NFC-e".
  if (NFCe.NotasFiscais().Count() > 0) {
    TIde &ide = Nota().NFe().Ide;
    ide.tpEmis = teOffLine;
    ide.dhCont = Now();
    ide.xJust = "Falha na Conexao com a Internet";
  }
  SetPathNFe("NFCE_PASTA_CONTINGENCIAS");
  NFCe.NotasFiscais().GerarNFe();
}

// Signs and sends; a rejected NCM (778) is repaired and the note sent again,
// once per item at most.  True when the send raised nothing.
bool TCiclo::LacoDeEnvio() {
  // corrigidos lists the items already repaired. The loop ends on any status but 778, on a
  // repeated item, or when the repairs reach the item count (three items allow at most three
  // repairs).
  std::vector<int> corrigidos;
  for (;;) {
    NFCe.NotasFiscais().Assinar();
    NFCe.Configuracoes().Geral().SetFormaEmissao(teNormal);
    const QString aguarde = QStringLiteral("Aguarde tentando enviar nota: ") + Identificacao();
    C.SetStatus(aguarde);
    Log(aguarde);
    SetPathNFe("NFCE_PASTA_VALIDADAS");
    bool enviou = false;
    QString erro;
    try {
      NFCe.WebServices().Envia(1, true, false);
      enviou = true;
    } catch (const std::exception &e) {
      erro = Texto(e);
      Log(QStringLiteral("Erro ao Enviar nota em contingencia: ") + erro);
    }
    // The receipt's result when the batch was polled, else the note's own
    // status in the synchronous answer.
    TWebServices &ws = NFCe.WebServices();
    // A nonzero receipt status means the batch was polled, and its result wins over the
    // synchronous answer.
    const bool doRecibo = ws.Retorno().cStat() != 0;
    const int cStat = doRecibo ? ws.Retorno().cStat() : ws.Enviar().cStat();
    const std::string motivo = doRecibo ? ws.Retorno().xMotivo() : ws.Enviar().xMotivo();
    Log(QStringLiteral("CSTAT: %1").arg(cStat));
    Log(QStringLiteral("XMOTIVO: ") + Q(motivo));
    if (cStat != 778) {
      if (!enviou)
        C.logBanco(QStringLiteral("Erro nas rotinas de correção: ") +
                   (motivo.empty() ? erro : Q(motivo)));
      // The status is not judged here: true only means Envia raised nothing, and Consultar decides
      // the outcome.
      return enviou;
    }
    const int item = ItemDoMotivo778(motivo);
    if (item < 0)
      throw EFiscalNFeException("Item do NCM rejeitado não encontrado no motivo: " + motivo);
    const int itens = Nota().NFe().Det.Count();
    if (std::find(corrigidos.begin(), corrigidos.end(), item) != corrigidos.end() ||
        static_cast<int>(corrigidos.size()) >= itens) {
      C.logBanco(QStringLiteral("Erro nas rotinas de correção: ") + Q(motivo));
      throw EFiscalNFeException("A correção do NCM do item " + std::to_string(item) +
                                " não foi aceita pela SEFAZ: " + motivo);
    }
    corrigidos.push_back(item);
    Log(QStringLiteral("Corrigindo NCM do Item %1...").arg(item));
    // The repaired note goes round the loop again to be signed and sent.
    ReparaNFCe(C, NFCe, QString::number(Nota().NFe().Ide.nNF), cStat, QString::number(item),
               QStringLiteral("00000000"));
  }
}

TFim TCiclo::Consultar() {
  if (NFCe.NotasFiscais().Count() == 0)
    throw EFiscalNFeException("Nenhuma NFC-e carregada de " + Origem.toStdString());
  const std::string id = Nota().NFe().infNFe.ID;
  // An ID of 47 or more characters loses its first three, leaving the 44-character key; a shorter
  // ID is used whole.
  std::string chave = id.size() >= 47 ? id.substr(3, 44) : id;
  TNFeConsulta &consulta = NFCe.WebServices().Consulta();
  consulta.SetNFeChave(chave);
  consulta.Executar();
  // A 613 is retried once with the corrected key, and that answer is final.
  if (consulta.cStat() == 613) {
    chave = ChaveCorrigida613(chave);
    Log(QStringLiteral("Chave Atual: ") + Q(chave));
    consulta.SetNFeChave(chave);
    consulta.Executar();
  }
  // This is kept for AtualizarVenda, for when the filed note carries no protocol of its own.
  ProtocoloConsulta = consulta.Protocolo();
  const int cStat = consulta.cStat();
  if (Autorizada(cStat) || Cancelada(cStat)) return Arquivar(cStat);

  Log(QStringLiteral("Erro na consulta de NFC-e: \r\n%1\r\nCodigo: %2")
          .arg(Q(consulta.XMotivo()))
          .arg(cStat));
  C.logBanco(Q(consulta.XMotivo()));
  Log(
      QStringLiteral("Reconstruindo XML de produtos para tentar novamente...(Será verificado no "
                     "próximo ciclo o envio para evitar sobrecarga.)"));
  try {
    return ReconstruirEReenviar();
  } catch (const std::exception &e) {
    Log(QStringLiteral("Mesmo reconstruindo não consegui completar: ") + Texto(e));
    // The failed sale goes into ListaPular, so a walk that checks the list skips it.
    if (!PorPasta) C.ListaPular().append(NumeroVenda);
    C.logBanco(Texto(e));
    return TFim::Pendente;
  }
}

TFim TCiclo::ReconstruirEReenviar() {
  // Only a repaired note that sends, is confirmed and gets status 100 is filed. Anything else
  // stays pending without raising.
  if (!ReparaNFCe(C, NFCe, QString::number(Nota().NFe().Ide.nNF), 0, QString(), QString()))
    return TFim::Pendente;
  SetPathNFe("NFCE_PASTA_VALIDADAS");
  Nota().GerarXML();
  Nota().Assinar();
  Nota().Validar();
  SetPathNFe("NFCE_PASTA_TRANSMITIDAS");
  if (!NFCe.WebServices().Envia(1, true, false) || !Nota().Confirmada() ||
      NFCe.WebServices().Enviar().cStat() != 100)
    return TFim::Pendente;
  Gravar("NFCE_PASTA_TRANSMITIDAS");
  // The sale row is updated before ApagarOrigem, so the POS's file is only deleted once the
  // database records the transmission.
  if (!PorPasta) AtualizarVenda();
  AplicarRegraPDF(C.Banco(), C.CodCaixa(), NFCe);
  Log(QStringLiteral("Nota Fiscal: OK"));
  ApagarOrigem();
  C.logBanco(QString(""));
  return TFim::Arquivada;
}

void TCiclo::Gravar(const char *coluna) {
  SetPathNFe(coluna);
  Nota().GravarXML("", "");
  // Copia is what ApagarOrigem compares with the source, so it must be taken after the save.
  Copia = Nota().NomeArq();
}

TFim TCiclo::Arquivar(int cStat) {
  Gravar("NFCE_PASTA_TRANSMITIDAS");
  // For a sale cancelled at the till, an authorised note needs the cancellation event. If that
  // batch is not processed, the entry returns Interromper before the row is updated, so the sale
  // stays pending.
  if (!PorPasta && CanceladaNoPDV) {
    if (Autorizada(cStat)) {
      if (!CancelamentoPendente()) return TFim::Interromper;
    } else {
      ConfirmarCancelamento();
    }
  }
  if (!PorPasta) AtualizarVenda();
  AplicarRegraPDF(C.Banco(), C.CodCaixa(), NFCe);
  ApagarOrigem();
  Log(QStringLiteral("Nota Fiscal: OK"));
  if (!PorPasta) C.logBanco(QString(""));
  return TFim::Arquivada;
}

// False when the batch was not processed: the sale stays pending and the
// walk stops.
bool TCiclo::CancelamentoPendente() {
  Log(QStringLiteral("Nota Fiscal com Cancelamento pendente."));
  TInfEventoCollectionItem &evento = NFCe.EventoNFe().Evento.New();
  evento.InfEvento.dhEvento = Now();
  evento.InfEvento.tpEvento = teCancelamento;
  evento.InfEvento.detEvento.xJust = "Cancelamento PDV pendente pelo frentista de loja.";
  SetPathNFe("NFCE_PATHSALVAR");
  TNFeEnvEvento &envio = NFCe.WebServices().EnvEvento();
  QString erro;
  try {
    NFCe.EnviarEvento(1);
  } catch (const std::exception &e) {
    // The component raises when the batch was not processed; anything
    // else that failed after a processed batch is the caller's.
    if (envio.cStat() == 128) throw;
    erro = Texto(e);
  }
  if (envio.cStat() != 128) {
    Log(QStringLiteral("Não foi possível enviar evento de cancelamento."));
    C.logBanco(QStringLiteral("Não foi possível enviar evento de cancelamento: ") +
               (erro.isEmpty() ? Q(envio.xMotivo()) : erro));
    return false;
  }
  const auto &retornos = envio.EventoRetorno().retEvento;
  // With no event answer, or one that is not 135, the result is still true, so Arquivar files the
  // note as transmitted without marking it cancelled.
  if (retornos.empty() || retornos[0].cStat != 135) return true;

  Log(QStringLiteral("Nota Cancelada."));
  // The key is taken before the list is cleared below; NumID is used when the note has no protocol
  // key.
  std::string chave = Nota().NFe().procNFe.chNFe;
  if (chave.empty()) chave = Nota().NumID();
  // A rebuilt note has no POS file: the copy just filed holds it.
  const std::string recarregar =
      QFileInfo::exists(Origem) ? Origem.toStdString() : Nota().NomeArq();
  NFCe.EventoNFe().Evento.Clear();
  NFCe.NotasFiscais().Clear();
  NFCe.NotasFiscais().LoadFromFile(recarregar, false);
  TNFeConsulta &consulta = NFCe.WebServices().Consulta();
  consulta.SetNFeChave(chave);
  // This consultation would write the cancelled note over the POS's file.
  NFCe.Configuracoes().Arquivos().SetSalvar(false);
  consulta.Executar();
  NFCe.Configuracoes().Arquivos().SetSalvar(SalvarPadrao);
  // Only a cancelled status marks the rows; otherwise the note stays filed as authorised.
  if (Cancelada(consulta.cStat())) ConfirmarCancelamento();
  return true;
}

void TCiclo::ConfirmarCancelamento() {
  // Gravar replaces Copia with the cancelled copy, and ApagarOrigem then compares the source with
  // that file.
  Gravar("NFCE_PASTA_CANCELADAS");
  QSqlDatabase db = C.Banco();
  // These two updates run as separate statements; if the second raises, the first stays applied.
  ExecutarComando(db,
                  QStringLiteral("UPDATE CUPOM SET EX=0, CANCELADO=1, NFCE_CANCELADA='S' "
                                 "WHERE CODIGO=:CODIGO"),
                  {{QStringLiteral(":CODIGO"), CodigoVenda}});
  ExecutarComando(db,
                  QStringLiteral("UPDATE CUPOM_ITEM SET CANCELADO=1 WHERE COD_CUPOM=:COD_CUPOM"),
                  {{QStringLiteral(":COD_CUPOM"), CodigoVenda.toString()}});
  Log(QStringLiteral("Cancelamento confirmado."));
}

void TCiclo::AtualizarVenda() {
  // The note's own protocol comes first; the consultation's protocol covers notes filed without
  // one.
  std::string protocolo = Nota().NFe().procNFe.nProt;
  if (protocolo.empty()) protocolo = ProtocoloConsulta;
  AtualizarVendaTransmitida(C.Banco(), CodigoVenda, Q(protocolo));
}

// In database mode the callers update the sale row first.
void TCiclo::ApagarOrigem() {
  ApagarOrigemCopiada(Origem, Q(Copia));
}

}  // namespace

bool EnviarNotasOffline(TComunicador &c, TComponentesNFCe &nfce, bool bPorPasta) {
  return TCiclo(c, nfce, bPorPasta).Executar();
}

std::string ChaveCorrigida613(const std::string &chave) {
  // Anything that is not exactly 44 digits comes back unchanged, so std::stoi below only ever sees
  // digits.
  if (chave.size() != 44) return chave;
  for (char ch : chave)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return chave;
  std::string k;
  // The test is whether digits 25 to 33 equal "0" followed by digits 35 to 42. For example,
  // "000001234" against "00001234" matches, so the number is 1234 and an eight-digit code is drawn
  // again from it.
  if (chave.substr(25, 9) == "0" + chave.substr(35, 8)) {
    const int numero = std::stoi(chave.substr(25, 9));
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "%08d", CodigoNumericoNFCe(numero));
    k = chave.substr(0, 35) + codigo;
  } else {
    // Otherwise the first 43 characters are kept with index 34 set to '1'. In both cases the check
    // digit is computed over the new 43 and appended.
    k = chave.substr(0, 43);
    k[34] = '1';
  }
  return k + std::to_string(DigitoModulo11(k));
}

int ItemDoMotivo778(const std::string &motivo) {
  const auto p = motivo.find("nItem");
  // p + 6 skips "nItem" and one separator character. A reason that ends there, or has no digits
  // next, gives -1.
  if (p == std::string::npos || p + 6 > motivo.size()) return -1;
  std::size_t i = p + 6, fim = i;
  // At most three digits are read: "[nItem:12]" gives 12, and "[nItem:1234]" gives 123.
  while (fim < motivo.size() && fim - i < 3 &&
         std::isdigit(static_cast<unsigned char>(motivo[fim])))
    ++fim;
  if (fim == i) return -1;
  return std::stoi(motivo.substr(i, fim - i));
}
