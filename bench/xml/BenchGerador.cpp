// The generator's share of writing a note: a 10-item NFC-e writes about 300
// fields, so 100 fields must cost well under a sixth of the 50 us a note may
// take at 20,000 notes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/Gerador.h"

namespace {

// One item as the writer produces it: 10 fields of every common kind.
void EscreverItem(TGerador &g, int n) {
  g.wGrupo("det nItem=\"1\"", "H01");
  g.wGrupo("prod", "I01");
  g.wCampo(tcStr, "I02", "cProd", 1, 60, 1, "7891000315507", "Código do produto ou serviço");
  g.wCampo(tcStr, "I03", "cEAN", 0, 14, 1, "7891000315507", "GTIN");
  g.wCampo(tcStr, "I04", "xProd", 1, 120, 1, "REFRIGERANTE COLA LATA 350ML", "Descrição");
  g.wCampo(tcStr, "I05", "NCM", 2, 8, 1, "22021000", "Código NCM");
  g.wCampo(tcInt, "I08", "CFOP", 4, 4, 1, 5102, "CFOP");
  g.wCampo(tcStr, "I09", "uCom", 1, 6, 1, "UN", "Unidade Comercial");
  g.wCampo(tcDe4, "I10", "qCom", 1, 15, 1, Currency::FromRaw(20000 + n), "Quantidade Comercial");
  g.wCampo(tcDe10, "I10a", "vUnCom", 1, 21, 1, 4.99, "Valor Unitário de Comercialização");
  g.wCampo(tcDe2, "I11", "vProd", 1, 15, 1, Currency::FromRaw(99800), "Valor Total Bruto");
  g.wCampo(tcDe2, "I17", "vDesc", 1, 15, 0, Currency(0), "Valor do Desconto");
  g.wGrupo("/prod");
  g.wGrupo("/det");
}

void BM_CemCampos(benchmark::State &state) {
  TGerador g;
  g.IgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
  g.Opcoes.QuebraLinha = ";";
  int n = 0;
  for (auto _ : state) {
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    for (int i = 0; i < 10; ++i) EscreverItem(g, n++);
    benchmark::DoNotOptimize(g.ArquivoFormatoXML.data());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CemCampos);

void BM_TextoComAcentos(benchmark::State &state) {
  TGerador g;
  for (auto _ : state) {
    g.ArquivoFormatoXML.clear();
    for (int i = 0; i < 100; ++i)
      g.wCampo(tcStr, "Z03", "infCpl", 1, 5000, 1,
               "Ação promocional: preço & condições\r\nVolte sempre", "Informações complementares");
    benchmark::DoNotOptimize(g.ArquivoFormatoXML.data());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TextoComAcentos);

void BM_ChaveDeAcesso(benchmark::State &state) {
  const TDateTime data = EncodeDate(2021, 10, 8);
  for (auto _ : state) {
    std::string chave = ComporChaveAcesso(35, "11.222.333/0001-81", 1, 65, 12345, 1, 123, data);
    benchmark::DoNotOptimize(ChaveDeAcessoValida(chave));
  }
}
BENCHMARK(BM_ChaveDeAcesso);

}  // namespace
