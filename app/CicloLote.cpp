#include "app/CicloLote.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <filesystem>
#include <fstream>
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

const QString kTabela = QStringLiteral("PARAMETROS");
const QString kChaveTabela = QStringLiteral("COD_CAIXA");
const QString kTraco = QString(79, u'-');
const QString kCRLF = QStringLiteral("\r\n");
// 656 answers in a row before the batches wait for the next cycle.
constexpr int kRecuosMaximos = 4;

QString Texto(const std::exception &e) {
  return QString::fromUtf8(e.what());
}
QString Q(const std::string &s) {
  return QString::fromStdString(s);
}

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
  void Log(const QString &texto) {
    C.Log(texto);
    C.ProcessarMensagens();
  }
  QString Pasta(const char *coluna) {
    return C.RetornaStringTabela(QLatin1String(coluna), kTabela, kChaveTabela, C.CodCaixa());
  }
  void SetPathNFe(const char *coluna) {
    NFCe.Configuracoes().Arquivos().SetPathNFe(Pasta(coluna).toStdString());
  }
  TNotasFiscais &Notas() { return NFCe.NotasFiscais(); }

  void Lote(std::vector<TItem> itens);
  void Preparar(TItem &item);
  TResposta Enviar();
  TResposta AguardarRecibo();
  // The consultation's status, -1 when it failed (logged).
  int Consultar(int indice);
  // Files an authorised note; false when filing failed (logged).
  bool Arquivar(int indice, const std::string &protocoloConsulta);
  // A 656 pause; false when the batches are to stop.
  bool Recuar();
  // The note of `indice` leaves the batch (list and items).
  void Retirar(int indice);
  void NaoEnviada(const TItem &item, const QString &texto);
  void RegistrarErro(const QVariant &codigo, const QString &texto);
  fs::path ArquivoSemResposta();
  void LerSemResposta();
  void GravarSemResposta();

  TComunicador &C;
  TFiscalNFe &NFCe;
  TFiscalNFeDANFEFR &DANFE;
  const bool SalvarPadrao;
  const TContagemCiclo Contagem;

  std::vector<TItem> Itens;  // the batch, one per note of the list, in its order
  std::vector<QSqlRecord> UmAUm;
  std::set<std::string> SemResposta;
  int Recuos = 0;
  bool Parar = false;
  bool GerarPDF = false;
  std::string PastaPDF;
};

std::vector<QSqlRecord> TLotes::Executar(const std::vector<QSqlRecord> &vendas) {
  std::vector<QSqlRecord> restantes;
  std::vector<TItem> fila;
  for (const QSqlRecord &v : vendas) {
    const int numero = v.value(QStringLiteral("NFCE_NUM")).toInt();
    if (v.value(QStringLiteral("CANCELADO")).toInt() == 1 || C.ListaPular().contains(numero)) {
      restantes.push_back(v);
      continue;
    }
    fila.push_back({v,
                    numero,
                    v.value(QStringLiteral("CODIGO")),
                    v.value(QStringLiteral("CHAVE_NFCE_OFF")).toString(),
                    {}});
  }
  if (fila.empty()) return restantes;

  const int tamanho = std::clamp(C.ConfigCiclo().TamanhoLote, 1, 50);
  Log(QStringLiteral("Enviando %1 NFC-e em lotes de até %2.").arg(fila.size()).arg(tamanho));
  std::size_t feitas = 0;
  try {
    LerSemResposta();
    for (; feitas < fila.size() && !Parar; feitas += static_cast<std::size_t>(tamanho)) {
      const auto fim =
          fila.begin() + static_cast<std::ptrdiff_t>(std::min(fila.size(), feitas + tamanho));
      Lote(std::vector<TItem>(fila.begin() + static_cast<std::ptrdiff_t>(feitas), fim));
    }
  } catch (const std::exception &e) {
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
  }
  if (feitas < fila.size()) {
    Log(QStringLiteral("Envio em lotes interrompido: %1 NFC-e ficam para o próximo ciclo.")
            .arg(fila.size() - feitas));
    for (std::size_t i = feitas; i < fila.size(); ++i)
      NaoEnviada(fila[i], QStringLiteral("Envio em lotes interrompido."));
  }

  // The one-at-a-time road keeps the order of the sales.
  for (const QSqlRecord &v : UmAUm) restantes.push_back(v);
  std::stable_sort(restantes.begin(), restantes.end(),
                   [](const QSqlRecord &a, const QSqlRecord &b) {
                     return a.value(QStringLiteral("NFCE_NUM")).toInt() <
                            b.value(QStringLiteral("NFCE_NUM")).toInt();
                   });
  return restantes;
}

void TLotes::Lote(std::vector<TItem> itens) {
  Log(kTraco);
  try {
    ConfigurarNFCe(C.Banco(), NFCe, DANFE, C.ConfigNFCe());
    NFCe.Configuracoes().Arquivos().SetSalvar(SalvarPadrao);
    GerarPDF = C.RetornaIntegerTabela(QStringLiteral("NFCE_GERAR_PDF"), kTabela, kChaveTabela,
                                      C.CodCaixa()) == 0;
    PastaPDF = Pasta("NFCE_PASTA_PDF").toStdString();
  } catch (const std::exception &e) {
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
    for (const TItem &item : itens) NaoEnviada(item, Texto(e));
    return;
  }
  Notas().Clear();
  NFCe.EventoNFe().Evento.Clear();
  Itens.clear();
  for (TItem &item : itens) {
    try {
      Preparar(item);
      Itens.push_back(item);
    } catch (const std::exception &e) {
      Log(QStringLiteral("Erro ao Enviar nota em contingencia: ") + Texto(e));
      NaoEnviada(item, Texto(e));
    }
  }
  SetPathNFe("NFCE_PASTA_VALIDADAS");

  // Sent before without a known outcome: the authority is asked first.
  for (int i = static_cast<int>(Itens.size()) - 1; i >= 0 && !Parar; --i) {
    if (!SemResposta.contains(Itens[i].Chave)) continue;
    const int cStat = Consultar(i);
    if (NFCe.CstatConfirmada(cStat) || cStat == 101 || cStat == 151) {
      Arquivar(i, NFCe.WebServices().Consulta().Protocolo());
      Retirar(i);
    } else if (cStat == 217) {
      SemResposta.erase(Itens[i].Chave);  // never arrived: it goes in this batch
    } else if (cStat == 613) {
      // The authority holds this number under another key: the
      // one-at-a-time road corrects the key.
      SemResposta.erase(Itens[i].Chave);
      UmAUm.push_back(Itens[i].Venda);
      Retirar(i);
    } else {
      NaoEnviada(Itens[i],
                 QStringLiteral("Situação da nota na SEFAZ ainda desconhecida; consultada de "
                                "novo no próximo ciclo."));
      Retirar(i);
    }
  }
  if (Itens.empty() || Parar) {
    for (const TItem &item : Itens)
      NaoEnviada(item, QStringLiteral("Envio em lotes interrompido."));
    GravarSemResposta();
    return;
  }

  // On disk before the batch leaves: a crash or a lost answer from here on
  // makes the next cycle consult these notes first.
  for (const TItem &item : Itens) SemResposta.insert(item.Chave);
  GravarSemResposta();

  const QString aguarde = QStringLiteral("Aguarde tentando enviar lote: %1 a %2 (%3 NFC-e)")
                              .arg(Itens.front().Numero)
                              .arg(Itens.back().Numero)
                              .arg(Itens.size());
  C.SetStatus(aguarde);
  Log(aguarde);
  NFCe.Configuracoes().Geral().SetFormaEmissao(teNormal);
  TResposta resposta = Enviar();
  if (resposta == TResposta::Processado) resposta = AguardarRecibo();

  if (resposta == TResposta::Recusado) {
    // Nothing of the batch was taken: each note goes again, alone.
    for (const TItem &item : Itens) {
      SemResposta.erase(item.Chave);
      UmAUm.push_back(item.Venda);
    }
    Itens.clear();
    Notas().Clear();
  }
  for (int i = 0; i < static_cast<int>(Itens.size()); ++i) {
    NotaFiscal &nota = Notas().Items(i);
    const int cStat = nota.NFe().procNFe.cStat;
    if (resposta == TResposta::Processado && nota.Confirmada()) {
      Arquivar(i, {});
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
    if (NFCe.CstatConfirmada(consulta) || consulta == 101 || consulta == 151)
      Arquivar(i, NFCe.WebServices().Consulta().Protocolo());
    else
      NaoEnviada(Itens[i], QStringLiteral("Situação da nota na SEFAZ desconhecida após o envio "
                                          "do lote; consultada de novo no próximo ciclo."));
  }
  Itens.clear();
  Notas().Clear();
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

TResposta TLotes::AguardarRecibo() {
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
    if (!C.Aguardar(ciclo.EsperaRecibo)) {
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
    if (cStat == 105 && ++feitas <= ciclo.TentativasRecibo) continue;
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

bool TLotes::Arquivar(int indice, const std::string &protocoloConsulta) {
  const TItem &item = Itens[indice];
  NotaFiscal &nota = Notas().Items(indice);
  try {
    SetPathNFe("NFCE_PASTA_TRANSMITIDAS");
    nota.GravarXML("", "");
    const std::string copia = nota.NomeArq();
    std::string protocolo = nota.NFe().procNFe.nProt;
    if (protocolo.empty()) protocolo = protocoloConsulta;
    AtualizarVendaTransmitida(C.Banco(), item.Codigo, Q(protocolo));
    if (GerarPDF) {
      DANFE.SetPathPDF(PastaPDF);
      nota.ImprimirPDF();
    }
    ApagarOrigemCopiada(item.Origem, Q(copia));
    Log(QStringLiteral("Nota Fiscal: OK"));
    RegistrarErro(item.Codigo, QStringLiteral(""));
    SemResposta.erase(item.Chave);
    ++Contagem.Enviadas;
    return true;
  } catch (const std::exception &e) {
    // Authorised but not filed: its key stays among those consulted first.
    Log(QStringLiteral("Erro ao Processar: ") + Texto(e));
    NaoEnviada(item, Texto(e));
    return false;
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

void TLotes::GravarSemResposta() {
  std::string texto;
  for (const std::string &chave : SemResposta) texto += chave + "\n";
  const fs::path arquivo = ArquivoSemResposta();
  fs::create_directories(arquivo.parent_path());
  GravarArquivoAtomico(arquivo, texto);
}

}  // namespace

std::vector<QSqlRecord> EnviarEmLotes(TComunicador &c, TFiscalNFe &nfe, TFiscalNFeDANFEFR &danfe,
                                      bool salvarPadrao, const std::vector<QSqlRecord> &vendas,
                                      const TContagemCiclo &contagem) {
  return TLotes(c, nfe, danfe, salvarPadrao, contagem).Executar(vendas);
}
