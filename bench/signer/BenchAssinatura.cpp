// Signing and validating a 10-item NFC-e.  A note's signature costs one
// RSA-2048 operation plus the parse, two canonicalisations and the output;
// the goal is at least 60% of the bare RSA rate of the same key measured in
// the same run.  Validation against the parsed official schema should pass
// 5,000 notes per second.  Verifying a lot costs the same per note whatever
// its size (one parse, one walk): a thousand notes well under a second.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "NotasDeTeste.h"
#include "TestCerts.h"
#include "nfe/security/DFeSSL.h"
#include "nfe/security/DFeSSLXmlSignLibXml2.h"
#include "nfe/security/ValidadorSchema.h"
#include "nfe/xml/NFeW.h"

namespace {

struct TAmbiente {
  nfetest::TestCA CA;
  // The test note's issuer, so that verification judges a sound lot.
  nfetest::TestCertificate Certificado =
      CA.Issue(nfetest::PedidoEmpresa("EMPRESA X:11222333000181"));
  TDFeSSL SSL;
  std::string Nota;      // unsigned, with declaration
  std::string Assinada;  // the same, signed
  std::string Schema =
      std::string(NFE_SHARED_DIR) + "/schemas/PL_009p_NT2024_003_v1.02/nfe_v4.00.xsd";

  TAmbiente() {
    SSL.SetSSLLib(libOpenSSL);
    SSL.SetDadosPFX(Certificado.Pfx(nfetest::TestPassword()));
    SSL.SetSenha(nfetest::TestPassword());
    SSL.CarregarCertificado();
    notasteste::TRelogioFixo relogio;
    TNFe nota = notasteste::NFCe10Itens();
    TNFeW w(nota);
    w.GerarXml();
    Nota = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + w.Gerador.ArquivoFormatoXML;
    Assinada = SSL.Assinar(Nota, "NFe", "infNFe");
  }
};

TAmbiente &Ambiente() {
  static TAmbiente a;
  return a;
}

void BM_AssinarNFCe10Itens(benchmark::State &state) {
  TAmbiente &a = Ambiente();
  for (auto _ : state) {
    std::string assinada = a.SSL.Assinar(a.Nota, "NFe", "infNFe");
    benchmark::DoNotOptimize(assinada.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(a.Nota.size()) + " bytes");
}
BENCHMARK(BM_AssinarNFCe10Itens)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The bare cost of the one private-key operation of a signature: SHA-1 and
// RSA PKCS #1 v1.5 over a SignedInfo-sized text, with the same key.
void BM_RSA2048SHA1Bruto(benchmark::State &state) {
  TAmbiente &a = Ambiente();
  const std::string dados(620, 'x');
  unsigned char assinatura[512];
  for (auto _ : state) {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    std::size_t n = sizeof assinatura;
    if (!ctx || EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, a.Certificado.Key()) != 1 ||
        EVP_DigestSign(ctx, assinatura, &n, reinterpret_cast<const unsigned char *>(dados.data()),
                       dados.size()) != 1)
      state.SkipWithError("EVP_DigestSign falhou");
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(assinatura);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RSA2048SHA1Bruto)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ValidarNFCe10Itens(benchmark::State &state) {
  TAmbiente &a = Ambiente();
  std::string erro;
  if (!ValidarXmlComSchema(a.Assinada, a.Schema, erro)) state.SkipWithError(erro.c_str());
  for (auto _ : state) {
    const bool ok = ValidarXmlComSchema(a.Assinada, a.Schema, erro);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValidarNFCe10Itens)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// An enviNFe of `quantas` notes, each signed, each with its own Id.
std::string LoteAssinado(TAmbiente &a, int quantas) {
  const std::size_t p = a.Nota.find("Id=\"NFe") + 7;
  std::string lote =
      "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
      "<indSinc>0</indSinc>";
  for (int i = 0; i < quantas; ++i) {
    std::string nota = a.Nota;
    const std::string n = std::to_string(100000 + i);
    nota.replace(p + 44 - n.size(), n.size(), n);
    const std::string assinada = a.SSL.Assinar(nota, "NFe", "infNFe");
    lote += assinada.substr(assinada.find("<NFe"));
  }
  return lote + "</enviNFe>";
}

void BM_VerificarLote(benchmark::State &state) {
  TAmbiente &a = Ambiente();
  const std::string lote = LoteAssinado(a, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string erro;
    const auto verificadas = TDFeSSLXmlSignLibXml2::VerificarDocumento(lote, erro);
    if (verificadas.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError(("assinaturas lidas: " + std::to_string(verificadas.size())).c_str());
    for (const auto &v : verificadas)
      if (!v.Valida()) state.SkipWithError(v.Erro.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel(std::to_string(lote.size() / 1024) + " KiB");
}
BENCHMARK(BM_VerificarLote)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Keeps each benchmark's rate to compare them at the end.
class TRelatorio : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Taxas;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
        Taxas[r.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRelatorio relatorio;
  benchmark::RunSpecifiedBenchmarks(&relatorio);
  benchmark::Shutdown();

  const auto &t = relatorio.Taxas;
  const auto taxa = [&](const char *nome) {
    auto it = t.find(nome);
    return it == t.end() ? 0.0 : it->second;
  };
  const double notas = taxa("BM_AssinarNFCe10Itens"), bruto = taxa("BM_RSA2048SHA1Bruto"),
               validacoes = taxa("BM_ValidarNFCe10Itens");
  if (notas > 0 && bruto > 0)
    std::printf(
        "Assinatura: %.0f notas/s = %.0f%% de %.0f assinaturas RSA-2048 SHA-1/s (meta: 60%%)\n",
        notas, 100.0 * notas / bruto, bruto);
  if (validacoes > 0)
    std::printf("Validação: %.0f notas/s no schema nfe_v4.00.xsd (meta: 5000)\n", validacoes);
  // The last run of the verification is the lot of a thousand.
  if (const double verificadas = taxa("BM_VerificarLote"); verificadas > 0)
    std::printf("Verificação: %.0f notas/s num lote de 1000 (meta: 1000 em menos de 1 s)\n",
                verificadas);
  return 0;
}
