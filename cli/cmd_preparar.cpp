// nfe preparar: gets the notes of an XML file ready to be sent, the way the
// transmission cycle does before it calls the authority: load, sign (NFC-e:
// QR code and consultation address, then the XML again), validate against
// the official schema, save under the configured folder.  Secrets (the
// certificate's password, the CSC) are read from files, never from the
// command line, where other users could see them.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Command.h"
#include "OpcoesServicos.h"
#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/NotasDoArquivo.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/LibXml2Util.h"
#include "nfe/security/ValidadorSchema.h"

namespace {

const std::string &Uso() {
  static const std::string uso =
      "Uso: nfe preparar ARQUIVO.xml (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
      "                               --serie SERIE [--pasta PASTA])\n"
      "                 [--csc-id ID --csc-arquivo ARQUIVO] [--uf UF] [--ambiente 1|2]\n"
      "                 [--pasta-saida PASTA] [--schemas PASTA] [--fuso sistema|uf|-03:00]\n"
      "                 [--tarefas N]\n"
      "Prepara cada NF-e/NFC-e do arquivo como o ciclo de transmissão antes do envio: carrega,\n"
      "assina (NFC-e: QR Code e endereço de consulta, e o XML de novo), valida no schema oficial\n"
      "e grava em PASTA/AAAAMM/CHAVE-nfe.xml (o arquivo é substituído por inteiro ou não é\n"
      "tocado).  O arquivo de entrada não é alterado.  Escreve uma linha \"CHAVE ARQUIVO\" por "
      "nota\n"
      "preparada, na ordem do arquivo; uma nota que falha não é gravada e as outras seguem.\n"
      "  --tarefas N         notas preparadas ao mesmo tempo (padrão: uma por núcleo, até 4)\n" +
      cli::UsoDoComponente(false);
  return uso;
}

const cli::Command &Info() {
  static const cli::Command info{
      "preparar", "assina, completa o QR Code, valida e grava as notas de um XML", Uso(), nullptr};
  return info;
}

struct TOpcoes {
  std::vector<std::string> posicionais;
  cli::TOpcoesComponente c;
};

// Prepares one note and adds its file to `grupo`; throws with the reason
// when it cannot.
std::string Preparar(TFiscalNFe &nfe, NotaFiscal &nota, const TOpcoes &o, TGravacaoEmGrupo &grupo) {
  const TConfiguracoesNFe &cfg = nfe.Configuracoes();
  const TNFe &n = nota.NFe();
  if (o.c.ambiente && n.Ide.tpAmb != cfg.WebServices().Ambiente())
    throw EFiscalDFeException(std::string("a nota é do ambiente de ") +
                              cli::NomeAmbiente(n.Ide.tpAmb) + " e --ambiente pede " +
                              cli::NomeAmbiente(cfg.WebServices().Ambiente()));
  if (o.c.uf && n.Ide.cUF != cfg.WebServices().UFCodigo())
    throw EFiscalDFeException("a nota é da UF " + CUFtoUF(n.Ide.cUF) + " (" +
                              std::to_string(n.Ide.cUF) + ") e --uf pede " +
                              cfg.WebServices().UF());
  cli::RecusarNFCeSemCSC(nfe, n, o.c.semCSC);
  nota.Assinar();
  nota.Validar();
  nota.GravarXML("", "", &grupo);
  return nota.NomeArq();
}

// What became of one note, told in the file's order.
struct TResultado {
  std::string Chave;    // the key read (empty: none could be read)
  std::string Arquivo;  // the file on disk, when saved
  std::string Erro;     // why it was not saved
};

// The notes' lines come out in the file's order, whichever thread finished
// them first; a thread hands each note over only once its file is on disk.
class TSaidaEmOrdem {
public:
  void Entregar(std::size_t i, TResultado r) {
    {
      std::lock_guard lock(FTrava);
      FProntos.emplace(i, std::move(r));
    }
    FAviso.notify_one();
  }
  // A whole group at once: one wake-up of the writer, not one per note.
  void Entregar(std::vector<std::pair<std::size_t, TResultado>> &resultados) {
    {
      std::lock_guard lock(FTrava);
      for (auto &[i, r] : resultados) FProntos.emplace(i, std::move(r));
    }
    resultados.clear();
    FAviso.notify_one();
  }

  // Writes the lines of notes 0..quantas-1 as they come; returns how many
  // failed.
  int Escrever(std::size_t quantas) {
    int falhas = 0;
    for (std::size_t i = 0; i < quantas; ++i) {
      TResultado r;
      {
        std::unique_lock lock(FTrava);
        FAviso.wait(lock, [&] { return FProntos.contains(i); });
        auto no = FProntos.extract(i);
        r = std::move(no.mapped());
      }
      if (r.Erro.empty()) {
        std::cout << r.Chave << ' ' << r.Arquivo << '\n';
      } else {
        ++falhas;
        std::cerr << "nfe preparar: nota " << (r.Chave.empty() ? std::to_string(i + 1) : r.Chave)
                  << ": " << r.Erro << '\n';
      }
      // A reader of the output learns of a note as soon as it is safe.
      if (!AindaPronto(i + 1)) std::cout.flush();
    }
    std::cout.flush();
    return falhas;
  }

private:
  bool AindaPronto(std::size_t i) {
    std::lock_guard lock(FTrava);
    return FProntos.contains(i);
  }

  std::mutex FTrava;
  std::condition_variable FAviso;
  std::map<std::size_t, TResultado> FProntos;
};

// Notes whose files are flushed together: the more, the fewer flushes of
// the folder and commits of the file system's journal, but the later their
// lines come out (512 took 8% off the time of 128 on 2,000 notes).  Shared
// among the threads, so that the files held open stay the same whatever
// their number.
constexpr std::size_t NotasPorGrupo = 512;
// Each note of a group holds its file open until the group is flushed: the
// groups together stay this far below the open-files limit, which leaves
// room for what else the tool opens (the input, the schema's files, a folder
// being flushed).  Under a low limit the groups shrink rather than their
// notes fail for want of a file descriptor.
constexpr std::size_t ArquivosDeReserva = 64;

std::size_t NotasPorGrupoDeCadaTarefa(unsigned tarefas) {
  std::size_t total = NotasPorGrupo;
  rlimit limite{};
  if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY)
    total = std::min<std::size_t>(
        total, limite.rlim_cur > ArquivosDeReserva ? limite.rlim_cur - ArquivosDeReserva : 0);
  return std::max<std::size_t>(1, total / tarefas);
}

// One thread's share: notes taken in turn from `proxima`, as soon as the
// file's search has found them, prepared with a component of its own (a
// component is never shared between threads), and their files flushed in
// groups.  No file replaces another before the whole file is known to be
// well-formed: when it is not, the thread stops and its temporaries go.
void Trabalhar(TFiscalNFe &nfe, const TNotasDoArquivo &arquivo, const TOpcoes &o,
               std::atomic<std::size_t> &proxima, std::size_t porGrupo, TSaidaEmOrdem &saida) {
  struct TPendente {
    std::size_t Indice;
    std::string Chave, Arquivo;
  };
  std::vector<TPendente> pendentes;
  std::vector<std::pair<std::size_t, TResultado>> resultados;
  TGravacaoEmGrupo gravacao;
  // Every note taken is handed over, saved or not: the output waits for each.
  auto concluir = [&] {
    if (!arquivo.AguardarSeparacao()) return false;
    std::vector<std::string> erros;
    try {
      erros = gravacao.Concluir();
    } catch (const std::exception &e) {
      erros.assign(pendentes.size(), e.what());
    }
    for (std::size_t k = 0; k < pendentes.size(); ++k) {
      TPendente &p = pendentes[k];
      TResultado r{std::move(p.Chave), std::move(p.Arquivo), {}};
      if (k >= erros.size())
        r.Erro = "Erro ao salvar.";
      else if (!erros[k].empty())
        r.Erro = "Erro ao salvar.\r\n" + erros[k];
      resultados.emplace_back(p.Indice, std::move(r));
    }
    pendentes.clear();
    saida.Entregar(resultados);
    return true;
  };

  TNotasFiscais &notas = nfe.NotasFiscais();
  for (std::size_t i; arquivo.Aguardar(i = proxima.fetch_add(1));) {
    notas.Clear();
    std::string chaveLida;
    try {
      NotaFiscal &nota = arquivo.Carregar(i, notas);
      chaveLida = nota.NumID();
      if (o.c.fuso) cli::LevarDatasAoFuso(notas, nfe.Configuracoes().WebServices().TimeZoneConf());
      const std::size_t antes = gravacao.Quantos();
      std::string destino = Preparar(nfe, nota, o, gravacao);
      if (gravacao.Quantos() != antes + 1)
        throw EFiscalDFeException("o XML da nota ficou vazio: nada foi gravado");
      pendentes.push_back({i, nota.NumID(), std::move(destino)});
    } catch (const std::exception &e) {
      saida.Entregar(i, {std::move(chaveLida), {}, e.what()});
    } catch (...) {
      saida.Entregar(i, {std::move(chaveLida), {}, "erro inesperado ao preparar a nota"});
    }
    if (gravacao.Quantos() >= porGrupo && !concluir()) return;
  }
  notas.Clear();
  concluir();
}

// One thread per core by default: the signature and the schema keep a core
// busy per note, and each thread costs the memory of one note more.
constexpr unsigned MaxTarefas = 64;

unsigned TarefasPadrao() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  TOpcoes o;
  cli::TOpcoes opcoes = cli::OpcoesDoComponente(o.c, false);
  std::optional<std::string> tarefasTexto;
  opcoes.ComValor.push_back({"--tarefas", &tarefasTexto});
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, o.posicionais)) return rc;
  if (o.posicionais.size() != 1) return cli::UsageError(cmd, "informe um arquivo XML");
  unsigned tarefas = TarefasPadrao();
  if (tarefasTexto) {
    const std::string &t = *tarefasTexto;
    unsigned n = 0;
    const auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || fim != t.data() + t.size() || n < 1 || n > MaxTarefas)
      return cli::UsageError(
          cmd, "--tarefas inválido: " + t + " (use de 1 a " + std::to_string(MaxTarefas) + ")");
    tarefas = n;
  }
  int daEntrada = 0;
  for (const auto *v : {&o.posicionais[0], o.c.arquivoSenha ? &*o.c.arquivoSenha : nullptr,
                        o.c.arquivoCSC ? &*o.c.arquivoCSC : nullptr})
    if (v && *v == "-") ++daEntrada;
  if (daEntrada > 1) return cli::UsageError(cmd, "só um dos arquivos pode vir da entrada padrão");

  std::vector<std::unique_ptr<TFiscalNFe>> componentes;
  componentes.push_back(std::make_unique<TFiscalNFe>());
  TFiscalNFe &nfe = *componentes.front();
  if (const int rc = cli::ConfigurarComponente(cmd, nfe, o.c)) return rc;
  // The input file is never written: the prepared note goes to the output folder.
  nfe.Configuracoes().Arquivos().SetSalvar(false);

  // libxml2 takes the thread that sets it up for its main thread: this one,
  // before any other parses.
  lx::Iniciar();
  // Parsing the schema of the notes takes about as long as splitting the
  // file: on another core, both are done at once.  The notes are most likely
  // of the configured version; if not, their own schema is parsed when the
  // first one is validated, and a schema that cannot be read is told then,
  // note by note, as ever.
  std::string arqSchema;
  try {
    const TConfiguracoesNFe &cfg = nfe.Configuracoes();
    arqSchema = nfe.ArqSchemaNFe(VersaoDFToDbl(cfg.Geral().VersaoDF()), cfg.Geral().ModeloDF(),
                                 cfg.WebServices().UFCodigo());
  } catch (const std::exception &) {
  }
  std::jthread schema([&arqSchema] {
    try {
      if (!arqSchema.empty()) CarregarSchema(arqSchema);
    } catch (const std::exception &) {
    }
  });

  // The notes are loaded, prepared and let go one by one, so that a day of
  // thousands costs the memory of the few being worked on; the threads
  // start on the first while this one still looks for the rest.
  TNotasDoArquivo arquivo(o.posicionais[0], TNotasDoArquivo::SepararDepois);
  while (componentes.size() < tarefas) {
    componentes.push_back(std::make_unique<TFiscalNFe>());
    cli::ReplicarComponente(cmd, nfe, *componentes.back(), o.c);
  }

  // A line "CHAVE ARQUIVO" is written only once the note's file is on disk.
  TSaidaEmOrdem saida;
  std::atomic<std::size_t> proxima{0};
  const std::size_t porGrupo = NotasPorGrupoDeCadaTarefa(tarefas);
  int falhas = 0;
  {
    std::vector<std::jthread> threads;
    threads.reserve(componentes.size());  // only starting a thread may fail below
    try {
      for (auto &c : componentes)
        threads.emplace_back([&, componente = c.get()] {
          Trabalhar(*componente, arquivo, o, proxima, porGrupo, saida);
        });
    } catch (const std::system_error &) {
      // The threads already started wait for the search below: they do the
      // work between them.
      if (threads.empty()) throw;
    }
    // A text that is not well-formed stops everything here, before any
    // note's line or file.
    arquivo.Separar();
    if (arquivo.Quantas() == 0)
      throw EFiscalDFeException(cli::NenhumaNotaNoArquivo(o.posicionais[0]));
    falhas = saida.Escrever(arquivo.Quantas());
  }
  return falhas == 0 && std::cout ? 0 : 1;
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
