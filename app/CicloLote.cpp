#include "app/CicloLote.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "app/ArquivamentoVenda.h"
#include "app/Comunicador.h"
#include "app/ConfiguracaoNFCe.h"
#include "app/Consultas.h"
#include "app/Erros.h"
#include "app/MontagemNFCe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/FiscalException.h"

namespace fs = std::filesystem;

namespace {

using namespace ciclo;
// 656 answers in a row before the batches wait for the next cycle.
constexpr int kRecuosMaximos = 4;

// One pending sale on its way through a batch.
struct TItem {
  QSqlRecord Venda;
  int Numero = 0;
  QVariant Codigo;
  QString Origem;
  std::string Chave;
};

// How a batch's send or receipt ended.
enum class TResposta { Processado, Recusado, Desconhecido };

class TLotes {
public:
  TLotes(TComunicador &c, TFiscalNFe &nfe, TFiscalNFeDANFEFR &danfe, bool salvarPadrao,
         const TContagemCiclo &contagem)
      : C(c), NFCe(nfe), DANFE(danfe), SalvarPadrao(salvarPadrao), Contagem(contagem) {}

  std::vector<QSqlRecord> Executar(const std::vector<QSqlRecord> &vendas);

private:
  // A note the authority holds as authorised (or cancelled), to be filed.
  struct TArquivar {
    int Indice;
    std::string Protocolo;
  };

  void Log(const QString &texto) {
    C.Log(texto);
    C.ProcessarMensagens();
  }
  // Read once per cycle: each look-up is a statement and a transaction of
  // the database, several per note otherwise.
  QString Pasta(const char *coluna) {
    auto p = Pastas.find(coluna);
    if (p == Pastas.end())
      p = Pastas
              .emplace(coluna, C.RetornaStringTabela(QLatin1String(coluna), kTabela, kChaveTabela,
                                                     C.CodCaixa()))
              .first;
    return p->second;
  }
  void SetPathNFe(const char *coluna) {
    NFCe.Configuracoes().Arquivos().SetPathNFe(Pasta(coluna).toStdString());
  }
  TNotasFiscais &Notas() { return NFCe.NotasFiscais(); }

  void Configurar();
  // The next sales of the queue, loaded or rebuilt and signed, appended to
  // the note list and to `destino`.
  void PrepararProximo(std::vector<TItem> &destino);
  void Preparar(TItem &item);
  void ConsultarAntes();
  void EnviarLote();
  TResposta Enviar();
  TResposta AguardarRecibo(std::chrono::steady_clock::time_point enviado);
  // The consultation's status, -1 when it failed (logged).
  int Consultar(int indice);
  // Files the notes (copy, PDF, then every sale row in one transaction,
  // then the POS's files); a note that cannot be filed stays pending.
  void Arquivar(const std::vector<TArquivar> &notas);
  // A 656 pause; false when the batches are to stop.
  bool Recuar();
  // The note of `indice` leaves the batch (list and items).
  void Retirar(int indice);
  void NaoEnviada(const TItem &item, const QString &texto);
  void RegistrarErro(const QVariant &codigo, const QString &texto);
  fs::path ArquivoSemResposta();
  void LerSemResposta();
  // Before a send the file must be written (raises); afterwards a failure
  // only costs extra consultations in the next cycle (logged).
  void GravarSemResposta(bool antesDoEnvio = false);

  TComunicador &C;
  TFiscalNFe &NFCe;
  TFiscalNFeDANFEFR &DANFE;
  const bool SalvarPadrao;
  const TContagemCiclo Contagem;

  std::vector<TItem> Fila;
  std::size_t ProximaDaFila = 0;
  std::size_t TamanhoLote = 50;
  // The batch on its way: its notes are the first of the list, in order;
  // the next batch, prepared while this one is processed, follows them.
  std::vector<TItem> Itens, Proximos;
  std::vector<QSqlRecord> UmAUm;
  std::set<std::string> SemResposta;
  int Recuos = 0;
  bool Parar = false;
  bool GerarPDF = false;
  std::string PastaPDF;
  std::map<std::string, QString> Pastas;
};

bool ArquivavelNaConsulta(TFiscalNFe &nfe, int cStat) {
  return nfe.CstatConfirmada(cStat) || cStat == 101 || cStat == 151;
}

std::vector<QSqlRecord> TLotes::Executar(const std::vector<QSqlRecord> &vendas) {
  std::vector<QSqlRecord> restantes;
  for (const QSqlRecord &v : vendas) {
    const int numero = v.value(QStringLiteral("NFCE_NUM")).toInt();
    if (v.value(QStringLiteral("CANCELADO")).toInt() == 1 || C.ListaPular().contains(numero)) {
      restantes.push_back(v);
      continue;
    }
    Fila.push_back({v,
                    numero,
                    v.value(QStringLiteral("CODIGO")),
                    v.value(QStringLiteral("CHAVE_NFCE_OFF")).toString(),
                    {}});
  }
  if (Fila.empty()) return restantes;

  TamanhoLote = static_cast<std::size_t>(std::clamp(C.ConfigCiclo().TamanhoLote, 1, 50));
  Log(QStringLiteral("Enviando %1 NFC-e em lotes de até %2.").arg(Fila.size()).arg(TamanhoLote));
  try {
    LerSemResposta();
    Configurar();
    PrepararProximo(Itens);
    while (!Itens.empty()) {
      EnviarLote();
      for (std::size_t i = 0; i < Itens.size(); ++i) Notas().Delete(0);
      Itens.swap(Proximos);
      Proximos.clear();
      if (Parar) break;
      if (Itens.empty()) PrepararProximo(Itens);
    }
  } catch (const std::exception &e) {
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
  }
  std::vector<TItem> largadas = Itens;
  largadas.insert(largadas.end(), Proximos.begin(), Proximos.end());
  largadas.insert(largadas.end(), Fila.begin() + static_cast<std::ptrdiff_t>(ProximaDaFila),
                  Fila.end());
  if (!largadas.empty()) {
    Log(QStringLiteral("Envio em lotes interrompido: %1 NFC-e ficam para o próximo ciclo.")
            .arg(largadas.size()));
    for (const TItem &item : largadas)
      NaoEnviada(item, QStringLiteral("Envio em lotes interrompido."));
  }
  Notas().Clear();

  // The one-at-a-time road keeps the order of the sales.
  for (const QSqlRecord &v : UmAUm) restantes.push_back(v);
  std::stable_sort(restantes.begin(), restantes.end(),
                   [](const QSqlRecord &a, const QSqlRecord &b) {
                     return a.value(QStringLiteral("NFCE_NUM")).toInt() <
                            b.value(QStringLiteral("NFCE_NUM")).toInt();
                   });
  return restantes;
}

void TLotes::Configurar() {
  ConfigurarNFCe(C.Banco(), NFCe, DANFE, C.ConfigNFCe());
  NFCe.Configuracoes().Arquivos().SetSalvar(SalvarPadrao);
  GerarPDF = C.RetornaIntegerTabela(QStringLiteral("NFCE_GERAR_PDF"), kTabela, kChaveTabela,
                                    C.CodCaixa()) == 0;
  PastaPDF = Pasta("NFCE_PASTA_PDF").toStdString();
  Notas().Clear();
  NFCe.EventoNFe().Evento.Clear();
}

void TLotes::PrepararProximo(std::vector<TItem> &destino) {
  // The rebuilds read many rows: one read transaction for the batch instead
  // of one (and its flush of the database) per statement.
  QSqlDatabase db = C.Banco();
  struct TLeitura {
    QSqlDatabase &Db;
    const bool Aberta = Db.transaction();
    ~TLeitura() {
      if (Aberta) Db.commit();
    }
  } leitura{db};
  while (destino.size() < TamanhoLote && ProximaDaFila < Fila.size()) {
    TItem item = Fila[ProximaDaFila++];
    try {
      Preparar(item);
      destino.push_back(item);
    } catch (const std::exception &e) {
      Log(QStringLiteral("Erro ao Enviar nota em contingencia: ") + Texto(e));
      NaoEnviada(item, Texto(e));
    }
  }
}

// Sent before without a known outcome: the authority is asked first.
void TLotes::ConsultarAntes() {
  std::vector<TArquivar> arquivar;
  std::vector<int> retirar;
  for (int i = 0; i < static_cast<int>(Itens.size()) && !Parar; ++i) {
    if (!SemResposta.contains(Itens[i].Chave)) continue;
    const int cStat = Consultar(i);
    if (ArquivavelNaConsulta(NFCe, cStat)) {
      arquivar.push_back({i, NFCe.WebServices().Consulta().Protocolo()});
      retirar.push_back(i);
    } else if (cStat == 217) {
      SemResposta.erase(Itens[i].Chave);  // never arrived: it goes in this batch
    } else if (cStat == 613) {
      // The authority holds this number under another key: the
      // one-at-a-time road corrects the key.
      SemResposta.erase(Itens[i].Chave);
      UmAUm.push_back(Itens[i].Venda);
      retirar.push_back(i);
    } else {
      NaoEnviada(Itens[i],
                 QStringLiteral("Situação da nota na SEFAZ ainda desconhecida; consultada de "
                                "novo no próximo ciclo."));
      retirar.push_back(i);
    }
  }
  Arquivar(arquivar);
  for (auto i = retirar.rbegin(); i != retirar.rend(); ++i) Retirar(*i);
}

void TLotes::EnviarLote() {
  Log(kTraco);
  SetPathNFe("NFCE_PASTA_VALIDADAS");
  ConsultarAntes();
  if (Parar)
    for (const TItem &item : Itens)
      NaoEnviada(item, QStringLiteral("Envio em lotes interrompido."));
  if (Itens.empty() || Parar) return;

  // On disk before the batch leaves: a crash or a lost answer from here on
  // makes the next cycle consult these notes first.
  for (const TItem &item : Itens) SemResposta.insert(item.Chave);
  GravarSemResposta(true);

  const QString aguarde = QStringLiteral("Aguarde tentando enviar lote: %1 a %2 (%3 NFC-e)")
                              .arg(Itens.front().Numero)
                              .arg(Itens.back().Numero)
                              .arg(Itens.size());
  C.SetStatus(aguarde);
  Log(aguarde);
  NFCe.Configuracoes().Geral().SetFormaEmissao(teNormal);
  TResposta resposta = Enviar();
  const auto enviado = std::chrono::steady_clock::now();
  // The authority works on the batch meanwhile.
  if (!Parar) PrepararProximo(Proximos);
  SetPathNFe("NFCE_PASTA_VALIDADAS");
  if (resposta == TResposta::Processado) resposta = AguardarRecibo(enviado);

  if (resposta == TResposta::Recusado) {
    // Nothing of the batch was taken: each note goes again, alone (or, past
    // the 656 pauses, in the next cycle).
    for (const TItem &item : Itens) {
      SemResposta.erase(item.Chave);
      if (Parar)
        NaoEnviada(item, QStringLiteral("Envio em lotes interrompido (656)."));
      else
        UmAUm.push_back(item.Venda);
    }
    GravarSemResposta();
    return;
  }
  std::vector<TArquivar> arquivar;
  for (int i = 0; i < static_cast<int>(Itens.size()); ++i) {
    NotaFiscal &nota = Notas().Items(i);
    const int cStat = nota.NFe().procNFe.cStat;
    if (resposta == TResposta::Processado && nota.Confirmada()) {
      arquivar.push_back({i, {}});
      continue;
    }
    if (resposta == TResposta::Processado && cStat != 0 && cStat != 204) {
      // Rejected, and the authority holds nothing for it: repaired and
      // sent again on the one-at-a-time road.
      Log(QStringLiteral("NFC-e %1 rejeitada no lote: %2 - %3")
              .arg(Itens[i].Numero)
              .arg(cStat)
              .arg(Q(nota.NFe().procNFe.xMotivo)));
      SemResposta.erase(Itens[i].Chave);
      UmAUm.push_back(Itens[i].Venda);
      continue;
    }
    // Outcome unknown (or a duplicate: the authority has it): consulted.
    const int consulta = Parar ? -1 : Consultar(i);
    if (ArquivavelNaConsulta(NFCe, consulta))
      arquivar.push_back({i, NFCe.WebServices().Consulta().Protocolo()});
    else
      NaoEnviada(Itens[i], QStringLiteral("Situação da nota na SEFAZ desconhecida após o envio "
                                          "do lote; consultada de novo no próximo ciclo."));
  }
  Arquivar(arquivar);
  GravarSemResposta();
}

void TLotes::Preparar(TItem &item) {
  const int antes = Notas().Count();
  try {
    if (QFileInfo::exists(item.Origem)) {
      Notas().LoadFromFile(item.Origem.toStdString(), false);
    } else {
      Log(QStringLiteral("XML Não encontrado, recriando..."));
      Gerarnfce(C, NFCe, item.Venda, QString::number(item.Numero),
                [this](const TCasasDecimaisDANFE &casas) { AplicarCasasDecimais(DANFE, casas); });
      if (Notas().Count() == antes + 1) {
        TIde &ide = Notas().Items(antes).NFe().Ide;
        ide.tpEmis = teOffLine;
        ide.dhCont = Now();
        ide.xJust = "Falha na Conexao com a Internet";
      }
      // A rebuilt note's first signing saves it in the contingency folder.
      SetPathNFe("NFCE_PASTA_CONTINGENCIAS");
    }
    if (Notas().Count() != antes + 1)
      throw EFiscalNFeException("Nenhuma NFC-e carregada de " + item.Origem.toStdString());
    NotaFiscal &nota = Notas().Items(antes);
    nota.Assinar();
    item.Chave = nota.NumID();
  } catch (...) {
    while (Notas().Count() > antes) Notas().Delete(Notas().Count() - 1);
    throw;
  }
}

TResposta TLotes::Enviar() {
  TWebServices &ws = NFCe.WebServices();
  for (;;) {
    ws.Enviar().Clear();
    ws.Retorno().Clear();
    ws.Enviar().SetLote(std::to_string(Itens.front().Numero));
    ws.Enviar().SetSincrono(false);
    ws.Enviar().SetZipado(false);
    bool recebido = false;
    try {
      recebido = ws.Enviar().Executar();
    } catch (const std::exception &e) {
      Log(QStringLiteral("Erro ao Enviar lote em contingencia: ") + Texto(e));
      return TResposta::Desconhecido;
    }
    const int cStat = ws.Enviar().cStat();
    Log(QStringLiteral("CSTAT: %1").arg(cStat));
    Log(QStringLiteral("XMOTIVO: ") + Q(ws.Enviar().xMotivo()));
    if (recebido) {
      Recuos = 0;
      return TResposta::Processado;
    }
    if (cStat != 656) return TResposta::Recusado;
    // Refused whole: the same batch goes again after the pause.
    if (!Recuar()) return TResposta::Recusado;
  }
}

TResposta TLotes::AguardarRecibo(std::chrono::steady_clock::time_point enviado) {
  TWebServices &ws = NFCe.WebServices();
  TNFeRetRecepcao &retorno = ws.Retorno();
  retorno.SetRecibo(ws.Enviar().Recibo());
  // One request per Executar: the waits between polls are this cycle's.
  TWebServicesConf &conf = NFCe.Configuracoes().WebServices();
  struct TDevolver {
    TWebServicesConf &Conf;
    const int Tentativas = Conf.Tentativas();
    const std::uint32_t Aguardar = Conf.AguardarConsultaRet();
    ~TDevolver() {
      Conf.SetTentativas(Tentativas);
      Conf.SetAguardarConsultaRet(Aguardar);
    }
  } devolver{conf};
  conf.SetTentativas(0);
  conf.SetAguardarConsultaRet(0);

  const TConfigCiclo &ciclo = C.ConfigCiclo();
  for (int feitas = 0;;) {
    // The first pause counts from the send: the next batch's preparation
    // has used part of it.
    int espera = ciclo.EsperaRecibo;
    if (feitas == 0) {
      const auto passou = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - enviado)
                              .count();
      espera = static_cast<int>(std::max<long long>(0, espera - passou));
    }
    if (!C.Aguardar(espera)) {
      Parar = true;
      return TResposta::Desconhecido;
    }
    try {
      retorno.Executar();
    } catch (const std::exception &e) {
      Log(QStringLiteral("Erro ao consultar o recibo do lote: ") + Texto(e));
      return TResposta::Desconhecido;
    }
    // Protocols come only with a processed batch (104).
    if (!retorno.NFeRetorno().ProtDFe.empty()) {
      Recuos = 0;
      return TResposta::Processado;
    }
    const int cStat = retorno.cStat();
    if (cStat == 105 && ++feitas < std::max(ciclo.TentativasRecibo, 1)) continue;
    if (cStat == 656 && Recuar()) continue;
    Log(QStringLiteral("Recibo %1 sem resultado: %2 - %3")
            .arg(Q(retorno.Recibo()))
            .arg(cStat)
            .arg(Q(retorno.xMotivo())));
    return TResposta::Desconhecido;
  }
}

int TLotes::Consultar(int indice) {
  TNFeConsulta &consulta = NFCe.WebServices().Consulta();
  for (;;) {
    try {
      consulta.SetNFeChave(Itens[indice].Chave);
      consulta.Executar();
    } catch (const std::exception &e) {
      Log(QStringLiteral("Erro ao Consultar nota em contingencia: ") + Texto(e));
      RegistrarErro(Itens[indice].Codigo, Texto(e));
      return -1;
    }
    const int cStat = consulta.cStat();
    if (cStat != 656) {
      Recuos = 0;
      return cStat;
    }
    if (!Recuar()) return -1;
  }
}

bool TLotes::Recuar() {
  if (Recuos >= kRecuosMaximos) {
    Log(
        QStringLiteral("Consumo indevido (656) persistente: o envio em lotes fica para o próximo "
                       "ciclo."));
    Parar = true;
    return false;
  }
  const TConfigCiclo &ciclo = C.ConfigCiclo();
  const long long espera =
      std::min<long long>(static_cast<long long>(ciclo.EsperaConsumoIndevido) << Recuos,
                          std::max(ciclo.EsperaConsumoIndevidoMaxima, ciclo.EsperaConsumoIndevido));
  ++Recuos;
  Log(QStringLiteral("Consumo indevido (656): aguardando %1 ms antes de tentar de novo.")
          .arg(espera));
  if (!C.Aguardar(static_cast<int>(espera))) {
    Parar = true;
    return false;
  }
  return true;
}

void TLotes::Arquivar(const std::vector<TArquivar> &notas) {
  struct TCopia {
    const TItem *Item;
    std::string Copia, Protocolo;
  };
  std::vector<TCopia> copias;
  for (const TArquivar &a : notas) {
    const TItem &item = Itens[a.Indice];
    NotaFiscal &nota = Notas().Items(a.Indice);
    try {
      SetPathNFe("NFCE_PASTA_TRANSMITIDAS");
      nota.GravarXML("", "");
      std::string protocolo = nota.NFe().procNFe.nProt;
      if (protocolo.empty()) protocolo = a.Protocolo;
      if (GerarPDF) {
        DANFE.SetPathPDF(PastaPDF);
        nota.ImprimirPDF();
      }
      copias.push_back({&item, nota.NomeArq(), protocolo});
    } catch (const std::exception &e) {
      // Authorised but not filed: its key stays among those consulted first.
      Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
      NaoEnviada(item, Texto(e));
    }
  }
  if (copias.empty()) return;

  // One commit for the batch's rows (each is a flush of the database).
  QSqlDatabase db = C.Banco();
  const bool transacao = db.transaction();
  try {
    for (const TCopia &c : copias)
      AtualizarVendaTransmitida(db, c.Item->Codigo, Q(c.Protocolo), /*limparErro=*/true);
    if (transacao && !db.commit())
      throw EBancoDados(QStringLiteral("Erro no banco de dados (COMMIT): %1")
                            .arg(DetalheErro(db.lastError()))
                            .toStdString());
  } catch (const std::exception &e) {
    if (transacao) db.rollback();
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
    for (const TCopia &c : copias) NaoEnviada(*c.Item, Texto(e));
    return;
  }
  for (const TCopia &c : copias) {
    ApagarOrigemCopiada(c.Item->Origem, Q(c.Copia));
    Log(QStringLiteral("Nota Fiscal: OK"));
    SemResposta.erase(c.Item->Chave);
    ++Contagem.Enviadas;
  }
}

void TLotes::Retirar(int indice) {
  Notas().Delete(indice);
  Itens.erase(Itens.begin() + indice);
}

void TLotes::NaoEnviada(const TItem &item, const QString &texto) {
  ++Contagem.NaoEnviadas;
  Contagem.TextoNaoEnviadas +=
      QStringLiteral("NFCe: ") + QString::number(item.Numero) + kCRLF + texto + kCRLF;
  RegistrarErro(item.Codigo, texto);
}

// The sale's own row (CODIGO); the note list holds a whole batch here.
void TLotes::RegistrarErro(const QVariant &codigo, const QString &texto) {
  try {
    ExecutarComando(
        C.Banco(),
        QStringLiteral("UPDATE CUPOM SET erro_contingencia = :TEXTO WHERE CODIGO = :CODIGO"),
        {{QStringLiteral(":TEXTO"), texto}, {QStringLiteral(":CODIGO"), codigo}});
  } catch (const std::exception &e) {
    Log(QStringLiteral("Erro ao gravar informação de log no banco: ") + Texto(e));
  }
}

fs::path TLotes::ArquivoSemResposta() {
  QString pasta = Pasta("NFCE_PASTA_VALIDADAS");
  if (pasta.isEmpty()) pasta = QStringLiteral(".");
  return fs::path(pasta.toStdString()) / kArquivoEnviosSemResposta;
}

void TLotes::LerSemResposta() {
  SemResposta.clear();
  const fs::path arquivo = ArquivoSemResposta();
  std::error_code ec;
  if (!fs::exists(arquivo, ec)) return;
  std::ifstream f(arquivo);
  if (!f)
    throw EFiscalNFeException("Não foi possível ler " + arquivo.string() +
                              ": as notas enviadas sem resposta não seriam consultadas antes.");
  for (std::string linha; std::getline(f, linha);) {
    while (!linha.empty() && (linha.back() == '\r' || linha.back() == ' ')) linha.pop_back();
    if (!linha.empty()) SemResposta.insert(linha);
  }
}

void TLotes::GravarSemResposta(bool antesDoEnvio) {
  std::string texto;
  for (const std::string &chave : SemResposta) texto += chave + "\n";
  try {
    const fs::path arquivo = ArquivoSemResposta();
    // Nothing left to consult: no file, rather than an empty one that looks
    // like a write cut short.  Should the removal be lost, the keys it held
    // are only consulted once more.
    std::error_code ec;
    if (SemResposta.empty() && (fs::remove(arquivo, ec) || !fs::exists(arquivo, ec))) return;
    fs::create_directories(arquivo.parent_path());
    GravarArquivoAtomico(arquivo, texto);
  } catch (const std::exception &e) {
    if (antesDoEnvio) throw;
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
  }
}

}  // namespace

std::vector<QSqlRecord> EnviarEmLotes(TComunicador &c, TFiscalNFe &nfe, TFiscalNFeDANFEFR &danfe,
                                      bool salvarPadrao, const std::vector<QSqlRecord> &vendas,
                                      const TContagemCiclo &contagem) {
  return TLotes(c, nfe, danfe, salvarPadrao, contagem).Executar(vendas);
}
