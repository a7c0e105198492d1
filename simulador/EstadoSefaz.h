// What the simulated authority remembers: authorised notes with their
// protocols, cancellations, voided number ranges, batch receipts and the
// sequences that number protocols and receipts.  Kept in a SQLite file, so a
// restarted simulator still knows what it authorised, or in memory.
//
// Not thread-safe: the simulator serialises its calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace sefazsim {

// A series of documents: environment, state, issuer, model and series.
struct TSerieFiscal {
  int TpAmb = 0;
  int CUF = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
};

// What makes two access keys the same note for the authority (the "natural
// key"): its series and number, and, for the NFC-e (Ajuste SINIEF 19/19),
// the form of issue.
struct TNumeroNota : TSerieFiscal {
  std::int64_t Numero = 0;
  int TpEmis = 0;
};

struct TNotaRegistrada {
  std::string Chave;
  TNumeroNota Numero;
  int CStat = 0;  // 100 or 150
  std::string NProt;
  std::string NRec;               // receipt of the batch that brought it; "" when synchronous
  std::string ProtNFe;            // the protNFe element as it was answered
  std::int64_t AutorizadaEm = 0;  // seconds since the epoch
  bool Cancelada = false;
  std::string ProcEventoCancelamento;  // procEventoNFe of the cancellation
};

struct TFaixaInutilizada : TSerieFiscal {
  int Ano = 0;
  std::int64_t Inicio = 0;
  std::int64_t Fim = 0;
  std::string NProt;
  std::string RetInutNFe;  // the answer that voided it
};

struct TRecibo {
  std::string NRec;
  int TpAmb = 0;
  int CUF = 0;
  std::string Protocolos;  // the protNFe elements, in batch order
  int Pendentes = 0;       // answers "still processing" left before the result
};

class TEstadoSefaz {
public:
  // `arquivo` empty: a database in memory, gone with the object.  A file is
  // created when missing.  Raises std::runtime_error when it cannot be opened.
  explicit TEstadoSefaz(const std::string &arquivo);
  ~TEstadoSefaz();
  TEstadoSefaz(const TEstadoSefaz &) = delete;
  TEstadoSefaz &operator=(const TEstadoSefaz &) = delete;

  std::optional<TNotaRegistrada> Nota(const std::string &chave, int tpAmb);
  // The authorised note with the same natural key (any access key).
  std::optional<TNotaRegistrada> NotaComNumero(const TNumeroNota &numero);
  void RegistrarNota(const TNotaRegistrada &nota);

  bool EventoRegistrado(const std::string &chave, int tpEvento, int nSeq);
  // Registers the cancellation event and marks the note cancelled (inside
  // the caller's transaction).
  void RegistrarCancelamento(const std::string &chave, int nSeq, const std::string &nProt,
                             const std::string &procEventoNFe, std::int64_t registradoEm);

  // The voided range that is exactly this one (same year), if any.
  std::optional<TFaixaInutilizada> FaixaIgual(const TFaixaInutilizada &faixa);
  // Whether a voided range of the same series shares a number with it.
  bool FaixaSobreposta(const TFaixaInutilizada &faixa);
  // Whether an authorised note of the series has a number in the range.
  bool NumeroAutorizadoNaFaixa(const TFaixaInutilizada &faixa);
  // Whether the note's number lies in a voided range of its series.
  bool NumeroInutilizado(const TNumeroNota &numero);
  void RegistrarInutilizacao(const TFaixaInutilizada &faixa);

  void RegistrarRecibo(const TRecibo &recibo);
  // The receipt; a pending answer is used up by each call.
  std::optional<TRecibo> ConsultarRecibo(const std::string &nRec, int tpAmb);

  // Next value of a named sequence (1, 2, ...), kept across restarts.
  std::int64_t Proximo(const std::string &sequencia);

  // What a request changes is written at once or not at all (and with one
  // flush to disk): a transaction from construction to Confirmar, undone
  // when it is left without it.
  class TTransacao {
  public:
    explicit TTransacao(TEstadoSefaz &estado);
    ~TTransacao();
    TTransacao(const TTransacao &) = delete;
    TTransacao &operator=(const TTransacao &) = delete;
    void Confirmar();

  private:
    TEstadoSefaz &FEstado;
    bool FAberta = true;
  };

private:
  void Executar(const char *sql);

  sqlite3 *FBanco = nullptr;
};

}  // namespace sefazsim
