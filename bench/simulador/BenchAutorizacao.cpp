// Authorisations per second end to end on loopback: the component signs an
// NFC-e (with its QR code), validates it, sends it synchronously, and the
// simulator checks schema, signature (libxmlsec1), key and QR code, keeps
// the protocol and answers; the component attaches it and writes the
// nfeProc.  Client and simulator share this process and its two cores.  The
// goal is at least 300 notes per second over one kept connection.
//
// Counters per note: the time spent signing on the client ("assinar"), and
// the rest of the send as the client sees it ("enviar": validation, request,
// the simulator's work, reading the answer, the file).  The component keeps
// its files (the signed note, the nfeProc) in memory (tmpfs) here, except in
// BM_...ArquivosEmDisco, where each is flushed to the disk as the
// communicator does.  BM_...ConexaoNova opens a TLS connection for every
// note (the TLS version changes each time, so the kept connection cannot
// serve): the price of a handshake.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SimuladorTestUtil.h"
#include "nfe/component/WebServicesNFe.h"

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;
using namespace simteste;

void Gravar(const fs::path &arquivo, const std::string &texto) {
  std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << texto;
}

fs::path PastaTemporaria(const fs::path &onde) {
  std::string modelo = (onde / "bench-simulador-XXXXXX").string();
  if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
  return modelo;
}

// The simulator of the tests (the notes' date plus five minutes on its
// clock, nothing logged), its endpoint table and CA in a folder.
struct TAmbiente {
  fs::path Pasta, Memoria;
  TAmbienteSimulador Sim;

  TAmbiente() {
    Pasta = PastaTemporaria(fs::temp_directory_path());
    // The notes' files in memory (tmpfs): the network and crypto path
    // without the disk's flushes, which the other folder keeps.
    Memoria = PastaTemporaria(fs::exists("/dev/shm") ? fs::path("/dev/shm") : Pasta);
    Sim.Iniciar([](sefazsim::TConfiguracaoSimulador &c) { c.Log = nullptr; });
    Gravar(Pasta / "servicos.ini", Sim.Simulador->TabelaServicos());
    Gravar(Pasta / "ca.pem", CA().CertPem());
  }
  ~TAmbiente() {
    Sim.Simulador->Parar();
    std::error_code ec;
    fs::remove_all(Memoria, ec);
    fs::remove_all(Pasta, ec);
  }

  // The component as the communicator sets it up, its files under `arquivos`.
  void Configurar(TFiscalNFe &nfe, const fs::path &arquivos) const {
    ConfigurarEmissor(nfe, arquivos);
    nfe.Configuracoes().WebServices().SetUF("SP");
    nfe.Configuracoes().Arquivos().SetIniServicos((Pasta / "servicos.ini").string());
    nfe.SSL().SetPathCAs((Pasta / "ca.pem").string());
  }
};

TAmbiente &Ambiente() {
  static TAmbiente a;
  return a;
}

// Each note a number of its own: the simulator remembers every one.
int ProximoNumero() {
  static int n = 100000;
  return ++n;
}

void Autorizar(benchmark::State &state, bool conexaoNova, bool emDisco) {
  notasteste::TRelogioFixo relogio;
  TFiscalNFe nfe;
  Ambiente().Configurar(nfe, emDisco ? Ambiente().Pasta : Ambiente().Memoria);
  Relogio::duration assinar{}, enviar{};
  bool tls12 = false;
  for (auto _ : state) {
    if (conexaoNova) {
      tls12 = !tls12;
      nfe.SSL().SetSSLType(tls12 ? LT_TLSv1_2 : LT_all);
    }
    nfe.NotasFiscais().Clear();
    NotaFiscal &nota = nfe.NotasFiscais().Add();
    nota.NFe() = notasteste::NFCeSimplesNacional();
    nota.NFe().Ide.nNF = ProximoNumero();
    const auto t0 = Relogio::now();
    nota.Assinar();
    const auto t1 = Relogio::now();
    const bool ok = nfe.Enviar(1, false, true);
    enviar += Relogio::now() - t1;
    assinar += t1 - t0;
    if (!ok || nfe.WebServices().Enviar().cStat() != 100) {
      state.SkipWithError(("não autorizada: " + nfe.WebServices().Enviar().xMotivo()).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  const auto ms = [&](Relogio::duration d) {
    return benchmark::Counter(
        std::chrono::duration<double, std::milli>(d).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)));
  };
  state.counters["assinar_ms"] = ms(assinar);
  state.counters["enviar_ms"] = ms(enviar);
}

void BM_AutorizacaoPontaAPonta(benchmark::State &state) {
  Autorizar(state, false, false);
}
BENCHMARK(BM_AutorizacaoPontaAPonta)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_AutorizacaoPontaAPontaArquivosEmDisco(benchmark::State &state) {
  Autorizar(state, false, true);
}
BENCHMARK(BM_AutorizacaoPontaAPontaArquivosEmDisco)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

void BM_AutorizacaoPontaAPontaConexaoNova(benchmark::State &state) {
  Autorizar(state, true, false);
}
BENCHMARK(BM_AutorizacaoPontaAPontaConexaoNova)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
