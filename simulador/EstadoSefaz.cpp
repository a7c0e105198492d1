#include "simulador/EstadoSefaz.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

#include "nfe/model/PonteiroC.h"

namespace sefazsim {

namespace {

using ComandoPtr = TPonteiroC<sqlite3_stmt, sqlite3_finalize>;

constexpr const char *CEsquema = R"(
CREATE TABLE IF NOT EXISTS notas (
  chave TEXT NOT NULL, tp_amb INTEGER NOT NULL, c_uf INTEGER NOT NULL, cnpj TEXT NOT NULL,
  modelo INTEGER NOT NULL, serie INTEGER NOT NULL, numero INTEGER NOT NULL,
  tp_emis INTEGER NOT NULL, c_stat INTEGER NOT NULL, n_prot TEXT NOT NULL, n_rec TEXT NOT NULL,
  prot_nfe TEXT NOT NULL, autorizada_em INTEGER NOT NULL, cancelada INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (chave, tp_amb));
CREATE INDEX IF NOT EXISTS notas_numero ON notas (tp_amb, c_uf, cnpj, modelo, serie, numero);
CREATE TABLE IF NOT EXISTS eventos (
  chave TEXT NOT NULL, tp_evento INTEGER NOT NULL, n_seq INTEGER NOT NULL, n_prot TEXT NOT NULL,
  proc_evento TEXT NOT NULL, registrado_em INTEGER NOT NULL,
  PRIMARY KEY (chave, tp_evento, n_seq));
CREATE TABLE IF NOT EXISTS inutilizacoes (
  tp_amb INTEGER NOT NULL, c_uf INTEGER NOT NULL, cnpj TEXT NOT NULL, modelo INTEGER NOT NULL,
  serie INTEGER NOT NULL, ano INTEGER NOT NULL, inicio INTEGER NOT NULL, fim INTEGER NOT NULL,
  n_prot TEXT NOT NULL, ret_inut TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS recibos (
  n_rec TEXT PRIMARY KEY, tp_amb INTEGER NOT NULL, c_uf INTEGER NOT NULL,
  protocolos TEXT NOT NULL, pendentes INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sequencias (nome TEXT PRIMARY KEY, valor INTEGER NOT NULL);
)";

// One prepared statement: values bound by position (1, 2, ...), rows read by
// column (0, 1, ...).  Every failure raises with SQLite's message.
class TComando {
public:
  TComando(sqlite3 *banco, const char *sql) : FBanco(banco) {
    sqlite3_stmt *s = nullptr;
    Verificar(sqlite3_prepare_v2(banco, sql, -1, &s, nullptr));
    FComando.reset(s);
  }

  // Each value takes the next position; a series takes five.
  template <class... T>
  TComando &Valores(const T &...valores) {
    int i = 0;
    (Ligar(i, valores), ...);
    return *this;
  }

  // True while there is a row to read.
  bool Proxima() {
    const int r = sqlite3_step(FComando.get());
    if (r == SQLITE_ROW) return true;
    if (r != SQLITE_DONE) Verificar(r);
    return false;
  }
  void Executar() {
    while (Proxima()) {
    }
  }

  std::int64_t Inteiro(int coluna) { return sqlite3_column_int64(FComando.get(), coluna); }
  std::string Texto(int coluna) {
    const auto *t = sqlite3_column_text(FComando.get(), coluna);
    return t ? std::string(reinterpret_cast<const char *>(t)) : std::string();
  }

private:
  void Ligar(int &i, const std::string &v) {
    Verificar(sqlite3_bind_text(FComando.get(), ++i, v.data(), static_cast<int>(v.size()),
                                SQLITE_TRANSIENT));
  }
  void Ligar(int &i, std::int64_t v) { Verificar(sqlite3_bind_int64(FComando.get(), ++i, v)); }
  void Ligar(int &i, int v) { Ligar(i, static_cast<std::int64_t>(v)); }
  void Ligar(int &i, const TSerieFiscal &s) {
    Ligar(i, s.TpAmb);
    Ligar(i, s.CUF);
    Ligar(i, s.CNPJ);
    Ligar(i, s.Modelo);
    Ligar(i, s.Serie);
  }

  void Verificar(int r) const {
    if (r != SQLITE_OK && r != SQLITE_ROW && r != SQLITE_DONE)
      throw std::runtime_error(std::string("Banco do simulador: ") + sqlite3_errmsg(FBanco));
  }

  sqlite3 *FBanco;
  ComandoPtr FComando;
};

constexpr const char *CColunasNota =
    "chave, tp_amb, c_uf, cnpj, modelo, serie, numero, tp_emis, c_stat, n_prot, n_rec, prot_nfe, "
    "autorizada_em, cancelada, (SELECT proc_evento FROM eventos e WHERE e.chave = notas.chave "
    "AND e.tp_evento = 110111 ORDER BY n_seq DESC LIMIT 1)";

TNotaRegistrada LerNota(TComando &c) {
  TNotaRegistrada n;
  n.Chave = c.Texto(0);
  n.Numero = {{static_cast<int>(c.Inteiro(1)), static_cast<int>(c.Inteiro(2)), c.Texto(3),
               static_cast<int>(c.Inteiro(4)), static_cast<int>(c.Inteiro(5))},
              c.Inteiro(6),
              static_cast<int>(c.Inteiro(7))};
  n.CStat = static_cast<int>(c.Inteiro(8));
  n.NProt = c.Texto(9);
  n.NRec = c.Texto(10);
  n.ProtNFe = c.Texto(11);
  n.AutorizadaEm = c.Inteiro(12);
  n.Cancelada = c.Inteiro(13) != 0;
  n.ProcEventoCancelamento = c.Texto(14);
  return n;
}

// Whether the query finds a row.
template <class... T>
bool Existe(sqlite3 *banco, const std::string &sql, const T &...valores) {
  TComando c(banco, sql.c_str());
  c.Valores(valores...);
  return c.Proxima();
}

// The series of a note or range (bound as ?1 to ?5).
constexpr const char *CMesmaSerie =
    "tp_amb = ?1 AND c_uf = ?2 AND cnpj = ?3 AND modelo = ?4 AND serie = ?5";

}  // namespace

TEstadoSefaz::TEstadoSefaz(const std::string &arquivo) {
  const std::string nome = arquivo.empty() ? ":memory:" : arquivo;
  if (sqlite3_open_v2(nome.c_str(), &FBanco,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string erro = FBanco ? sqlite3_errmsg(FBanco) : "sem memória";
    sqlite3_close(FBanco);
    throw std::runtime_error("Não foi possível abrir o banco do simulador " + nome + ": " + erro);
  }
  sqlite3_busy_timeout(FBanco, 5000);
  char *erro = nullptr;
  // WAL with NORMAL sync: a commit is in the log before the answer leaves,
  // so a simulator killed after answering (or after dropping the connection)
  // still knows it when started again; only a power cut could lose the last
  // ones, which a stand-in for tests may afford (a flush per request would
  // cost more than judging it).
  const std::string sql =
      std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + CEsquema;
  if (sqlite3_exec(FBanco, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
    const std::string texto = erro ? erro : "";
    sqlite3_free(erro);
    sqlite3_close(FBanco);
    throw std::runtime_error("Não foi possível preparar o banco do simulador " + nome + ": " +
                             texto);
  }
}

TEstadoSefaz::~TEstadoSefaz() {
  sqlite3_close(FBanco);
}

std::optional<TNotaRegistrada> TEstadoSefaz::Nota(const std::string &chave, int tpAmb) {
  TComando c(FBanco, (std::string("SELECT ") + CColunasNota +
                      " FROM notas WHERE chave = ?1 AND tp_amb = ?2")
                         .c_str());
  c.Valores(chave, tpAmb);
  if (!c.Proxima()) return std::nullopt;
  return LerNota(c);
}

std::optional<TNotaRegistrada> TEstadoSefaz::NotaComNumero(const TNumeroNota &n) {
  TComando c(FBanco, (std::string("SELECT ") + CColunasNota + " FROM notas WHERE " + CMesmaSerie +
                      " AND numero = ?6 AND (modelo <> 65 OR tp_emis = ?7)")
                         .c_str());
  c.Valores(n, n.Numero, n.TpEmis);
  if (!c.Proxima()) return std::nullopt;
  return LerNota(c);
}

void TEstadoSefaz::RegistrarNota(const TNotaRegistrada &n) {
  TComando(FBanco,
           "INSERT INTO notas (chave, tp_amb, c_uf, cnpj, modelo, serie, numero, tp_emis, c_stat, "
           "n_prot, n_rec, prot_nfe, autorizada_em) VALUES "
           "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
      .Valores(n.Chave, n.Numero, n.Numero.Numero, n.Numero.TpEmis, n.CStat, n.NProt, n.NRec,
               n.ProtNFe, n.AutorizadaEm)
      .Executar();
}

bool TEstadoSefaz::EventoRegistrado(const std::string &chave, int tpEvento, int nSeq) {
  return Existe(FBanco, "SELECT 1 FROM eventos WHERE chave = ?1 AND tp_evento = ?2 AND n_seq = ?3",
                chave, tpEvento, nSeq);
}

void TEstadoSefaz::RegistrarCancelamento(const std::string &chave, int nSeq,
                                         const std::string &nProt, const std::string &procEventoNFe,
                                         std::int64_t registradoEm) {
  TComando(FBanco,
           "INSERT INTO eventos (chave, tp_evento, n_seq, n_prot, proc_evento, registrado_em) "
           "VALUES (?1, 110111, ?2, ?3, ?4, ?5)")
      .Valores(chave, nSeq, nProt, procEventoNFe, registradoEm)
      .Executar();
  TComando(FBanco, "UPDATE notas SET cancelada = 1 WHERE chave = ?1").Valores(chave).Executar();
}

std::optional<TFaixaInutilizada> TEstadoSefaz::FaixaIgual(const TFaixaInutilizada &f) {
  TComando c(FBanco, (std::string("SELECT n_prot, ret_inut FROM inutilizacoes WHERE ") +
                      CMesmaSerie + " AND ano = ?6 AND inicio = ?7 AND fim = ?8")
                         .c_str());
  c.Valores(f, f.Ano, f.Inicio, f.Fim);
  if (!c.Proxima()) return std::nullopt;
  TFaixaInutilizada achada = f;
  achada.NProt = c.Texto(0);
  achada.RetInutNFe = c.Texto(1);
  return achada;
}

bool TEstadoSefaz::FaixaSobreposta(const TFaixaInutilizada &f) {
  return Existe(FBanco,
                std::string("SELECT 1 FROM inutilizacoes WHERE ") + CMesmaSerie +
                    " AND inicio <= ?7 AND fim >= ?6",
                f, f.Inicio, f.Fim);
}

bool TEstadoSefaz::NumeroAutorizadoNaFaixa(const TFaixaInutilizada &f) {
  return Existe(
      FBanco,
      std::string("SELECT 1 FROM notas WHERE ") + CMesmaSerie + " AND numero BETWEEN ?6 AND ?7",
      f.TpAmb, f.CUF, f.CNPJ, f.Modelo, f.Serie, f.Inicio, f.Fim);
}

bool TEstadoSefaz::NumeroInutilizado(const TNumeroNota &n) {
  return Existe(FBanco,
                std::string("SELECT 1 FROM inutilizacoes WHERE ") + CMesmaSerie +
                    " AND ?6 BETWEEN inicio AND fim",
                n, n.Numero);
}

void TEstadoSefaz::RegistrarInutilizacao(const TFaixaInutilizada &f) {
  TComando(FBanco,
           "INSERT INTO inutilizacoes (tp_amb, c_uf, cnpj, modelo, serie, ano, inicio, fim, "
           "n_prot, ret_inut) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .Valores(f, f.Ano, f.Inicio, f.Fim, f.NProt, f.RetInutNFe)
      .Executar();
}

void TEstadoSefaz::RegistrarRecibo(const TRecibo &r) {
  TComando(FBanco,
           "INSERT INTO recibos (n_rec, tp_amb, c_uf, protocolos, pendentes) "
           "VALUES (?1, ?2, ?3, ?4, ?5)")
      .Valores(r.NRec, r.TpAmb, r.CUF, r.Protocolos, r.Pendentes)
      .Executar();
}

std::optional<TRecibo> TEstadoSefaz::ConsultarRecibo(const std::string &nRec, int tpAmb) {
  TComando c(FBanco,
             "SELECT n_rec, tp_amb, c_uf, protocolos, pendentes FROM recibos "
             "WHERE n_rec = ?1 AND tp_amb = ?2");
  c.Valores(nRec, tpAmb);
  if (!c.Proxima()) return std::nullopt;
  TRecibo r{c.Texto(0), static_cast<int>(c.Inteiro(1)), static_cast<int>(c.Inteiro(2)), c.Texto(3),
            static_cast<int>(c.Inteiro(4))};
  if (r.Pendentes > 0)
    TComando(FBanco, "UPDATE recibos SET pendentes = pendentes - 1 WHERE n_rec = ?1")
        .Valores(nRec)
        .Executar();
  return r;
}

std::int64_t TEstadoSefaz::Proximo(const std::string &sequencia) {
  TComando c(FBanco,
             "INSERT INTO sequencias (nome, valor) VALUES (?1, 1) "
             "ON CONFLICT (nome) DO UPDATE SET valor = valor + 1 RETURNING valor");
  c.Valores(sequencia);
  c.Proxima();
  const std::int64_t valor = c.Inteiro(0);
  c.Executar();
  return valor;
}

void TEstadoSefaz::Executar(const char *sql) {
  if (sqlite3_exec(FBanco, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("Banco do simulador: ") + sqlite3_errmsg(FBanco));
}

TEstadoSefaz::TTransacao::TTransacao(TEstadoSefaz &estado) : FEstado(estado) {
  FEstado.Executar("BEGIN IMMEDIATE");
}

TEstadoSefaz::TTransacao::~TTransacao() {
  if (FAberta) sqlite3_exec(FEstado.FBanco, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TEstadoSefaz::TTransacao::Confirmar() {
  FEstado.Executar("COMMIT");
  FAberta = false;
}

}  // namespace sefazsim
