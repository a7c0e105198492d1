// The consumer receipt at the speed of a busy cycle, on one core:
//   BM_DANFePDF10Itens          an authorised 10-item NFC-e to PDF bytes with
//                               the shipped template, parsed once (target:
//                               200 PDFs/s); pdf_bytes is the size of each
//                               (target: 60 KB)
//   BM_ImprimirDANFEPDF10Itens  the same through ImprimirDANFEPDF, written
//                               whole-or-nothing (flushed to disk), for
//                               reference
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "NotasDeTeste.h"
#include "TestSupport.h"
#include "nfe/danfe/AplicacaoGrafica.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"
#include "nfe/danfe/FiscalNFeFRClass.h"
#include "nfe/xml/NFeW.h"

namespace {

namespace fs = std::filesystem;

// The benchmark note, with the QR code, consultation address, signature
// values and protocol an authorised note carries.
TNFe NotaAutorizada() {
  notasteste::TRelogioFixo relogio;
  TNFe nota = notasteste::NFCe10Itens();
  notasteste::AssinaturaFicticia(nota);
  notasteste::SuplementoFicticio(nota);
  TNFeW w(nota);
  w.GerarXml();  // fills infNFe.ID
  nota.procNFe.nProt = "151260000012345";
  nota.procNFe.dhRecbto = notasteste::DataEmissao() + 1.0 / 24;
  nota.procNFe.cStat = 100;
  return nota;
}

void Configurar(TFiscalNFeDANFEFR &danfe, const fs::path &pasta) {
  danfe.SetFastFile((testsupport::SourceDir() / "resources" / "danfe" / "DANFeNFCe.html").string());
  danfe.SetTipoDANFE(tiNFCe);
  danfe.SetPathPDF(pasta.string());
}

void BM_DANFePDF10Itens(benchmark::State &state) {
  const TNFe nota = NotaAutorizada();
  TFiscalNFeDANFEFR danfe;
  Configurar(danfe, fs::temp_directory_path());
  std::size_t tamanho = 0;
  for (auto _ : state) {
    danfe.Dados().PrepararRelatorios(&nota);
    const std::string pdf = danfe.Dados().ExportarPDF();
    tamanho = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["pdf_bytes"] = static_cast<double>(tamanho);
}
BENCHMARK(BM_DANFePDF10Itens)->Unit(benchmark::kMillisecond);

void BM_ImprimirDANFEPDF10Itens(benchmark::State &state) {
  const TNFe nota = NotaAutorizada();
  testsupport::TempDir pasta;
  TFiscalNFeDANFEFR danfe;
  Configurar(danfe, pasta.path());
  for (auto _ : state) {
    danfe.ImprimirDANFEPDF(&nota);
    benchmark::DoNotOptimize(danfe.ArquivoPDF().data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(danfe.ArquivoPDF()));
}
BENCHMARK(BM_ImprimirDANFEPDF10Itens)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  TAplicacaoGrafica aplicacao;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
