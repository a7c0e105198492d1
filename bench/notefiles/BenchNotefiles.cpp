// Note files at the speed of a busy cycle:
//   BM_CarregarNFCe10Itens   a signed 10-item NFC-e into the model through
//                            NotasFiscais.LoadFromString (target: 20,000/s)
//   BM_PrepararNFCe10Itens   the path of `nfe preparar` on one core: load the
//                            point of sale's unsigned text, sign, QR code,
//                            generate again, validate (target: 1,000/s)
//   BM_PrepararEGravar       the same plus the whole-or-nothing file write
//                            (flushed to disk), for reference
//   BM_CarregarCinquentaMegabytes  a 50 MB file of notes (about 7,500) through
//                            NotasFiscais.LoadFromFile: one pass over the
//                            text, seconds where a quadratic split would take
//                            minutes
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "NotaArquivoTestUtil.h"
#include "nfe/xml/NFeW.h"

namespace {

namespace fs = std::filesystem;

// The note-file tests' set-up: the communicator's settings, the issuer's
// throw-away certificate, the official schemas and the tests' CSC.
void Configurar(TFiscalNFe &nfe, const fs::path &pasta) {
  notaarquivo::ConfigurarComponente(nfe, pasta);
  nfe.Configuracoes().Arquivos().SetSalvar(false);
  nfe.SSL().CarregarCertificado();
}

// The 10-item NFC-e as the point of sale leaves it (unsigned).
std::string NotaDoPDV() {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFCe10Itens();
  TNFeW w(nota);
  w.GerarXml();
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + w.Gerador.ArquivoFormatoXML;
}

struct TPasta {
  fs::path caminho = fs::temp_directory_path() / ("bench_notefiles." + std::to_string(::getpid()));
  TPasta() { fs::create_directories(caminho); }
  ~TPasta() {
    std::error_code ec;
    fs::remove_all(caminho, ec);
  }
};

void BM_CarregarNFCe10Itens(benchmark::State &state) {
  notasteste::TRelogioFixo relogio;
  TPasta pasta;
  TFiscalNFe nfe;
  Configurar(nfe, pasta.caminho);
  nfe.NotasFiscais().LoadFromString(NotaDoPDV());
  nfe.NotasFiscais().Items(0).Assinar();
  const std::string assinada = nfe.NotasFiscais().Items(0).XMLAssinado();
  for (auto _ : state) {
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromString(assinada);
    benchmark::DoNotOptimize(nfe.NotasFiscais().Items(0).NFe().Det.Count());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(assinada.size()));
}
BENCHMARK(BM_CarregarNFCe10Itens);

void Preparar(benchmark::State &state, bool gravar) {
  notasteste::TRelogioFixo relogio;
  TPasta pasta;
  TFiscalNFe nfe;
  Configurar(nfe, pasta.caminho);
  const std::string pdv = NotaDoPDV();
  for (auto _ : state) {
    TNotasFiscais &notas = nfe.NotasFiscais();
    notas.Clear();
    notas.LoadFromString(pdv);
    NotaFiscal &nota = notas.Items(0);
    nota.Assinar();
    nota.Validar();
    if (gravar) nota.GravarXML("", "");
    benchmark::DoNotOptimize(nota.XMLAssinado().size());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PrepararNFCe10Itens(benchmark::State &state) {
  Preparar(state, false);
}
BENCHMARK(BM_PrepararNFCe10Itens);

void BM_PrepararEGravar(benchmark::State &state) {
  Preparar(state, true);
}
BENCHMARK(BM_PrepararEGravar);

void BM_CarregarCinquentaMegabytes(benchmark::State &state) {
  notasteste::TRelogioFixo relogio;
  TPasta pasta;
  TFiscalNFe nfe;
  Configurar(nfe, pasta.caminho);
  const std::string nota = NotaDoPDV();
  std::string xml;
  xml.reserve((std::size_t{50} << 20) + nota.size());
  while (xml.size() < (std::size_t{50} << 20)) xml += nota + "\r\n";
  const fs::path arquivo = pasta.caminho / "muitas.xml";
  testsupport::WriteFile(arquivo, xml);
  for (auto _ : state) {
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(arquivo.string());
    benchmark::DoNotOptimize(nfe.NotasFiscais().Count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
  state.counters["notas"] = nfe.NotasFiscais().Count();
}
BENCHMARK(BM_CarregarCinquentaMegabytes)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
