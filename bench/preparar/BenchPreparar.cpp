// `nfe preparar` on one file of many NFC-e (2,000 by default; the first
// argument that is a number changes it), run as a child process once with
// one thread (--tarefas 1) and three times with its default (a thread per
// core):
//   notas/s          notes prepared per second of wall time, and per second
//                    of the child's CPU time (user + system)
//   razao_rsa        that rate over `openssl speed -seconds 3 rsa2048`'s sign/s
//                    on one core, measured just before and just after the run
//                    (the mean of the two): one signature per note is the
//                    physical limit (target: 0.35 or more; for the default,
//                    the median of its three runs).
//                    `openssl speed` divides by its CPU time, so on a busy
//                    machine the ratio by CPU time is the like-for-like one;
//                    the wall-time ratio also pays for the other users and
//                    for waiting on the disk.
//   rss_max_mb       the child's peak resident memory (target: 64 MB or less,
//                    whatever the number of notes)
// Every note must come out: the run fails when a line or a file is missing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NotaArquivoTestUtil.h"
#include "nfe/xml/NFeW.h"

namespace {

namespace fs = std::filesystem;

// `quantas` 10-item NFC-e of consecutive numbers, as the point of sale
// leaves them (unsigned), one after the other in one file.
void GerarArquivo(const fs::path &arquivo, int quantas) {
  notasteste::TRelogioFixo relogio;
  std::ofstream saida(arquivo, std::ios::binary);
  saida << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lote>";
  for (int i = 0; i < quantas; ++i) {
    TNFe nota = notasteste::NFCe10Itens();
    nota.Ide.nNF = 1000 + i;
    nota.Ide.cNF = 10000000 + i * 7;
    TNFeW w(nota);
    w.GerarXml();
    saida << w.Gerador.ArquivoFormatoXML << '\n';
  }
  saida << "</lote>\n";
  if (!saida.flush()) {
    std::cerr << "bench_preparar: não foi possível gravar " << arquivo << '\n';
    std::exit(1);
  }
}

struct TExecucao {
  int Codigo = -1;
  double Segundos = 0, SegundosCPU = 0;
  long RssMaxKB = 0;
};

// Runs the tool with its output to files and waits for it alone, so that
// the usage reported is the child's.
TExecucao Rodar(const std::vector<std::string> &args, const fs::path &saida, const fs::path &erro) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const auto inicio = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(saida.c_str(), "w", stdout) || !std::freopen(erro.c_str(), "w", stderr) ||
        !std::freopen("/dev/null", "r", stdin))
      _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TExecucao r;
  int status = 0;
  rusage uso{};
  if (pid < 0 || wait4(pid, &status, 0, &uso) != pid) return r;
  r.Segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  r.SegundosCPU = uso.ru_utime.tv_sec + uso.ru_utime.tv_usec / 1e6 + uso.ru_stime.tv_sec +
                  uso.ru_stime.tv_usec / 1e6;
  r.RssMaxKB = uso.ru_maxrss;
  r.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// sign/s of RSA-2048 on one core, as `openssl speed` measures it; 0 when it
// cannot be read.  The machine-readable line is "+F2:<n>:<bits>:<sign/s>:<verify/s>".
double AssinaturasRsaPorSegundo() {
  FILE *p = popen("openssl speed -mr -seconds 3 rsa2048 2>/dev/null", "r");
  if (!p) return 0;
  double taxa = 0;
  char linha[512];
  while (std::fgets(linha, sizeof linha, p)) {
    unsigned n = 0, bits = 0;
    double assina = 0, verifica = 0;
    if (std::sscanf(linha, "+F2:%u:%u:%lf:%lf", &n, &bits, &assina, &verifica) == 4 && bits == 2048)
      taxa = assina;
  }
  pclose(p);
  return taxa;
}

std::string Carga() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The input of a run: the notes, the certificate, its password and the CSC.
void GerarEntrada(const fs::path &pasta, int quantas) {
  GerarArquivo(pasta / "lote.xml", quantas);
  notaarquivo::GravarSegredosDaCli(pasta);
}

}  // namespace

// bench_preparar [NOTAS] [--entrada PASTA]: with --entrada, only writes the
// input of a run (lote.xml, cert.pfx, senha, csc) to PASTA, for profiling.
int main(int argc, char **argv) {
  int quantas = 2000;
  std::string soEntrada;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--entrada" && i + 1 < argc)
      soEntrada = argv[++i];
    else if (const int n = std::atoi(argv[i]); n > 0)
      quantas = n;
  }
  if (!soEntrada.empty()) {
    fs::create_directories(soEntrada);
    GerarEntrada(soEntrada, quantas);
    return 0;
  }

  testsupport::TempDir tmp;
  const fs::path entrada = tmp.path() / "lote.xml";
  GerarEntrada(tmp.path(), quantas);

  // Flushed before the fork, or the child would print it again.
  std::cout << "carga antes (1/5/15 min): " << Carga() << std::endl;
  // Each run in a folder of its own: the second must not find the first's
  // files to replace.
  auto rodar = [&](const std::string &pasta, const std::vector<std::string> &extras) {
    std::vector<std::string> args{NFE_CLI_PATH,
                                  "preparar",
                                  entrada.string(),
                                  "--pfx",
                                  (tmp.path() / "cert.pfx").string(),
                                  "--senha-arquivo",
                                  (tmp.path() / "senha").string(),
                                  "--csc-id",
                                  "1",
                                  "--csc-arquivo",
                                  (tmp.path() / "csc").string(),
                                  "--schemas",
                                  notaarquivo::PastaPL009().string(),
                                  "--pasta-saida",
                                  (tmp.path() / pasta).string(),
                                  "--fuso",
                                  "-03:00"};
    args.insert(args.end(), extras.begin(), extras.end());
    return Rodar(args, tmp.path() / (pasta + ".txt"), tmp.path() / (pasta + "-erro.txt"));
  };
  // The machine's speed drifts from minute to minute (a virtual machine
  // shares its host), so each run is set against RSA measured just before
  // and just after it, and the default is run three times: its figure is
  // the median, not one draw.
  std::vector<double> rsa{AssinaturasRsaPorSegundo()};
  const TExecucao uma = rodar("saida1", {"--tarefas", "1"});
  rsa.push_back(AssinaturasRsaPorSegundo());
  constexpr int Rodadas = 3;
  std::vector<TExecucao> padrao;
  for (int k = 0; k < Rodadas; ++k) {
    padrao.push_back(rodar("saida-" + std::to_string(k), {}));
    rsa.push_back(AssinaturasRsaPorSegundo());
  }

  // Every line names a note whose file is there, each key once.
  auto conferir = [&](const std::string &pasta, const TExecucao &e) {
    std::ifstream linhas(tmp.path() / (pasta + ".txt"));
    std::set<std::string> chaves;
    int arquivos = 0;
    for (std::string chave, arquivo; linhas >> chave >> arquivo;) {
      chaves.insert(chave);
      if (fs::exists(arquivo) && fs::file_size(arquivo) > 0) ++arquivos;
    }
    if (e.Codigo == 0 && static_cast<int>(chaves.size()) == quantas && arquivos == quantas)
      return true;
    std::cerr << "bench_preparar: saída " << e.Codigo << ", " << chaves.size() << " linhas, "
              << arquivos << " arquivos para " << quantas << " notas\n"
              << testsupport::ReadFile(tmp.path() / (pasta + "-erro.txt")).substr(0, 2000);
    return false;
  };
  std::cout << "carga depois (1/5/15 min): " << Carga() << '\n';

  auto porSegundo = [&](double s) { return s > 0 ? quantas / s : 0; };
  // Run k lies between RSA measurements k and k+1.
  auto rsaDa = [&](std::size_t k) { return (rsa[k] + rsa[k + 1]) / 2; };
  auto razao = [&](double s, std::size_t k) { return rsaDa(k) > 0 ? porSegundo(s) / rsaDa(k) : 0; };
  std::cout << "notas                " << quantas << '\n'
            << "nucleos              " << std::thread::hardware_concurrency() << '\n'
            << "rsa2048_assina/s     ";
  for (std::size_t k = 0; k < rsa.size(); ++k) std::cout << (k ? ", " : "") << rsa[k];
  std::cout << " (um núcleo, antes e depois de cada execução)\n"
            << "uma tarefa:\n"
            << "  tempo_s            " << uma.Segundos << " (CPU " << uma.SegundosCPU << ")\n"
            << "  notas/s            " << porSegundo(uma.Segundos) << '\n'
            << "  razao_rsa          " << razao(uma.Segundos, 0) << " (por CPU "
            << razao(uma.SegundosCPU, 0) << ")\n"
            << "  rss_max_mb         " << uma.RssMaxKB / 1024.0 << '\n'
            << "padrão (uma tarefa por núcleo, até 4), " << Rodadas << " execuções:\n";
  std::vector<double> razoes;
  long rssMax = 0;
  for (int k = 0; k < Rodadas; ++k) {
    const TExecucao &r = padrao[k];
    razoes.push_back(razao(r.Segundos, k + 1));
    rssMax = std::max(rssMax, r.RssMaxKB);
    std::cout << "  tempo_s            " << r.Segundos << " (CPU " << r.SegundosCPU << "), "
              << porSegundo(r.Segundos) << " notas/s, razao_rsa " << razoes.back() << " (por CPU "
              << razao(r.SegundosCPU, k + 1) << ")\n";
  }
  std::vector<double> ordenadas = razoes;
  std::sort(ordenadas.begin(), ordenadas.end());
  std::cout << "  razao_rsa          " << ordenadas[Rodadas / 2] << " (mediana; mín. "
            << ordenadas.front() << ", máx. " << ordenadas.back() << "; meta >= 0.35)\n"
            << "  rss_max_mb         " << rssMax / 1024.0 << " (meta <= 64)\n";

  bool ok = conferir("saida1", uma);
  for (int k = 0; k < Rodadas; ++k) ok = conferir("saida-" + std::to_string(k), padrao[k]) && ok;
  return ok ? 0 : 1;
}
