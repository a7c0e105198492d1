// The business rules on the writer's test notes: every rule broken by the
// smallest change to a valid note, the valid notes themselves, and the order
// and text of the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "NotasDeTeste.h"
#include "nfe/model/NFe.h"
#include "nfe/validation/regras/RegrasNegocio.h"
#include "nfe/xml/NFeW.h"

namespace {

using notasteste::DataEmissao;

const TDateTime Minuto = EncodeTime(0, 1, 0);

// A note, the component's configuration and the clock, as a rule run sees them.
struct TCenario {
  TNFe n;
  TConfigRegras cfg{teNormal, 35, taHomologacao};
  TDateTime agora = DataEmissao();
};

// A test note as the writer leaves it: the key composed from its fields and a
// blank barcode written as "SEM GTIN".
TNFe Gerada(TNFe n) {
  TNFeW w(n);
  w.GerarXml();
  return n;
}

std::vector<int> Codigos(const TCenario &c) {
  std::vector<int> codigos;
  for (const TRejeicao &r : ConferirRegrasNegocio(c.n, c.cfg, c.agora)) codigos.push_back(r.Codigo);
  return codigos;
}

enum TBase { NFCe, NFe };

struct Caso {
  const char *Nome;
  TBase Base;
  void (*Mudar)(TCenario &);
  std::vector<int> Esperados;
  // Changes made after the writer ran (most are made before it, so that the
  // key follows the fields).
  bool DepoisDeGerar = false;
};

void Contingencia(TNFe &n, TpcnTipoEmissao tpEmis) {
  n.Ide.tpEmis = tpEmis;
  n.Ide.dhCont = DataEmissao() - 20 * Minuto;
  n.Ide.xJust = "SEM COMUNICACAO COM A SEFAZ NO MOMENTO DA VENDA";
}

void Complementar(TNFe &n) {
  n.Ide.finNFe = fnComplementar;
  auto &ref = n.Ide.NFref.New().RefNF;
  ref.cUF = 35;
  ref.AAMM = "2611";
  ref.CNPJ = n.Emit.CNPJCPF;
  ref.modelo = 1;
  ref.serie = 1;
  ref.nNF = 10;
}

// Liquefied petroleum gas sold by the kilo, as the fuel rules want it.
void GLP(TProd &p) {
  p.comb.cProdANP = 210203001;
  p.comb.vPart = 1;
  p.comb.pGLP = 100;
  p.uTrib = "KG";
}

TRastroCollectionItem &Lote(TProd &p, TDateTime dFab, TDateTime dVal) {
  auto &r = p.rastro.New();
  r.nLote = "L1";
  r.qLote = 1;
  r.dFab = dFab;
  r.dVal = dVal;
  return r;
}

void ExteriorComo(TNFe &n, int cMun) {
  n.Ide.idDest = doExterior;
  n.Dest.EnderDest.UF = "EX";
  n.Dest.EnderDest.cMun = cMun;
}

using C = TCenario &;

// Each case: the smallest change to a valid note that breaks the rule, and
// every code the note then gets.  Where one change necessarily breaks two
// rules, both are expected.
const Caso Casos[] = {
    // All notes.
    // (after the writer, which would rewrite the note for the old layout)
    {"701_versao", NFCe, [](C c) { c.n.infNFe.SetVersao(3.00); }, {701}, true},
    {"502_chave", NFCe, [](C c) { c.n.Ide.serie = 2; }, {502}, true},
    {"897_codigo_numerico", NFCe, [](C c) { c.n.Ide.cNF = 12345678; }, {897}},
    {"226_uf_autorizadora", NFCe, [](C c) { c.cfg.UFCodigo = 33; }, {226}},
    {"703_emissao_futura", NFCe, [](C c) { c.agora -= 6 * Minuto; }, {703}},
    {"228_emissao_atrasada", NFe, [](C c) { c.n.Ide.dEmi -= 31; }, {228}},
    {"253_digito_da_chave", NFCe,
     [](C c) { c.n.infNFe.ID.back() = c.n.infNFe.ID.back() == '0' ? '1' : '0'; }, {253}, true},
    {"270_municipio_fg_digito", NFCe, [](C c) { c.n.Ide.cMunFG = 3550309; }, {270}},
    {"271_municipio_fg_uf", NFCe, [](C c) { c.n.Ide.cMunFG = 3304557; }, {271}},
    {"570_svc_sem_contingencia", NFe, [](C c) { c.n.Ide.tpEmis = teSVCAN; }, {570}},
    {"571_scan", NFe, [](C c) { c.cfg.FormaEmissao = teSCAN; }, {571}},
    {"713_svc", NFe, [](C c) { c.cfg.FormaEmissao = teSVCRS; }, {713}},
    {"252_ambiente", NFCe, [](C c) { c.cfg.Ambiente = taProducao; }, {252}},
    {"370_avulsa", NFe,
     [](C c) {
       c.n.Ide.procEmi = peAvulsaFisco;
       c.n.Ide.tpEmis = teDPEC;
     },
     {370}},
    {"556_justificativa_na_normal", NFe, [](C c) { c.n.Ide.xJust = "SEM REDE"; }, {556}},
    {"557_sem_justificativa", NFe, [](C c) { c.n.Ide.tpEmis = teContingencia; }, {557}},
    {"558_contingencia_futura", NFe,
     [](C c) {
       c.n.Ide.tpEmis = teDPEC;
       c.n.Ide.dhCont = DataEmissao() + 60 * Minuto;
     },
     {558}},
    {"569_contingencia_atrasada", NFe,
     [](C c) {
       c.n.Ide.tpEmis = teDPEC;
       c.n.Ide.dhCont = DataEmissao() - 31;
     },
     {569}},
    // The key carries the issuer's CNPJ, so it fails its own check too.
    {"207_cnpj_emitente", NFCe, [](C c) { c.n.Emit.CNPJCPF = "11222333000182"; }, {253, 207}},
    {"272_municipio_emitente_digito", NFCe, [](C c) { c.n.Emit.EnderEmit.cMun = 3550309; },
     {272}},
    {"273_municipio_emitente_uf", NFCe, [](C c) { c.n.Emit.EnderEmit.cMun = 3304557; },
     {226, 273}},
    {"229_sem_ie", NFCe, [](C c) { c.n.Emit.IE = ""; }, {229, 209}},
    {"209_ie", NFCe, [](C c) { c.n.Emit.IE = "110.042.490.115"; }, {209}},
    {"208_cnpj_destinatario", NFe, [](C c) { c.n.Dest.CNPJCPF = "11444777000162"; }, {208}},
    {"513_retirada_exterior", NFe,
     [](C c) {
       c.n.Retirada = c.n.Entrega;
       c.n.Retirada.UF = "EX";
     },
     {513}},
    {"276_retirada_digito", NFe,
     [](C c) {
       c.n.Retirada = c.n.Entrega;
       c.n.Retirada.cMun = 3304558;
     },
     {276}},
    {"277_retirada_uf", NFe,
     [](C c) {
       c.n.Retirada = c.n.Entrega;
       c.n.Retirada.cMun = 3550308;
     },
     {277}},
    {"515_entrega_exterior", NFe, [](C c) { c.n.Entrega.UF = "EX"; }, {515}},
    {"278_entrega_digito", NFe, [](C c) { c.n.Entrega.cMun = 3304558; }, {278}},
    {"279_entrega_uf", NFe, [](C c) { c.n.Entrega.cMun = 3550308; }, {279}},
    {"542_cnpj_transportador", NFe,
     [](C c) { c.n.Transp.Transporta.CNPJCPF = "19131243000198"; }, {542}},
    {"543_cpf_transportador", NFe, [](C c) { c.n.Transp.Transporta.CNPJCPF = "52998224726"; },
     {543}},
    {"559_uf_transportador", NFe, [](C c) { c.n.Transp.Transporta.UF = " "; }, {559, 544}},
    {"544_ie_transportador", NFe, [](C c) { c.n.Transp.Transporta.IE = "110.042.490.115"; },
     {544}},

    // NFC-e.
    {"704_nfce_atrasada", NFCe, [](C c) { c.n.Ide.dEmi -= 6 * Minuto; }, {704}},
    // Offline the same note is on time; SP does not take offline NFC-e.
    {"704_nao_vale_offline", NFCe,
     [](C c) {
       c.n.Ide.dEmi -= 6 * Minuto;
       Contingencia(c.n, teOffLine);
     },
     {712}},
    {"705_nfce_saida", NFCe, [](C c) { c.n.Ide.dSaiEnt = DataEmissao(); }, {705}},
    {"706_nfce_entrada", NFCe, [](C c) { c.n.Ide.tpNF = tnEntrada; }, {706}},
    {"707_nfce_interestadual", NFCe, [](C c) { c.n.Ide.idDest = doInterestadual; }, {707}},
    {"709_nfce_danfe", NFCe, [](C c) { c.n.Ide.tpImp = tiRetrato; }, {709}},
    {"712_nfce_offline_sp", NFCe, [](C c) { Contingencia(c.n, teOffLine); }, {712}},
    {"782_nfce_scan", NFCe,
     [](C c) {
       c.n.Ide.tpEmis = c.cfg.FormaEmissao = teSCAN;
     },
     {782}},
    {"783_nfce_svc", NFCe,
     [](C c) {
       c.n.Ide.tpEmis = c.cfg.FormaEmissao = teSVCAN;
     },
     {783}},
    {"715_nfce_finalidade", NFCe, [](C c) { c.n.Ide.finNFe = fnAjuste; }, {715}},
    {"716_nfce_nao_consumidor_final", NFCe, [](C c) { c.n.Ide.indFinal = cfNao; }, {716}},
    {"717_nfce_nao_presencial", NFCe, [](C c) { c.n.Ide.indPres = pcInternet; }, {717}},
    {"708_nfce_referencia", NFCe,
     [](C c) { c.n.Ide.NFref.New().refNFe = "35261211222333000181550010000015201405961230"; },
     {708}},
    {"718_nfce_iest", NFCe, [](C c) { c.n.Emit.IEST = "110042490114"; }, {718}},
    {"787_entrega_sem_endereco", NFCe,
     [](C c) {
       c.n.Ide.indPres = pcEntregaDomicilio;
       c.n.Transp.Transporta.CNPJCPF = "19131243000197";
       c.n.Transp.Transporta.xNome = "ENTREGAS LTDA";
     },
     {787}},
    {"789_nfce_contribuinte", NFCe, [](C c) { c.n.Dest.indIEDest = inContribuinte; }, {789}},
    {"729_nfce_ie_destinatario", NFCe, [](C c) { c.n.Dest.IE = "110042490114"; }, {729}},
    {"730_nfce_suframa", NFCe, [](C c) { c.n.Dest.ISUF = "123456789"; }, {730}},
    {"753_nfce_frete", NFCe, [](C c) { c.n.Transp.modFrete = mfContaEmitente; }, {753}},
    {"754_nfce_transportador", NFCe, [](C c) { c.n.Transp.Transporta.xNome = "TRANSP"; }, {754}},
    {"786_entrega_sem_transportador", NFCe,
     [](C c) {
       c.n.Ide.indPres = pcEntregaDomicilio;
       c.n.Dest.EnderDest.xLgr = "RUA A";
     },
     {786}},
    {"755_nfce_retencao", NFCe, [](C c) { c.n.Transp.retTransp.vServ = 10; }, {755}},
    {"756_nfce_veiculo", NFCe, [](C c) { c.n.Transp.veicTransp.placa = "ABC1D23"; }, {756}},
    {"757_nfce_reboque", NFCe, [](C c) { c.n.Transp.Reboque.New().placa = "ABC1D23"; }, {757}},
    {"758_nfce_vagao", NFCe, [](C c) { c.n.Transp.vagao = "V1"; }, {758}},
    {"759_nfce_balsa", NFCe, [](C c) { c.n.Transp.balsa = "B1"; }, {759}},
    {"760_nfce_fatura", NFCe, [](C c) { c.n.Cobr.Fat.nFat = "1"; }, {760}},
    {"769_nfce_sem_pagamento", NFCe, [](C c) { c.n.pag.Clear(); }, {769, 865}},
    {"762_nfce_compra", NFCe, [](C c) { c.n.compra.xPed = "4521"; }, {762}},
    {"763_nfce_cana", NFCe, [](C c) { c.n.cana.safra = "2026/2027"; }, {763}},

    // NF-e.
    {"504_saida_tarde", NFe, [](C c) { c.n.Ide.dSaiEnt = DataEmissao() + 31; }, {504}},
    {"505_saida_cedo", NFe, [](C c) { c.n.Ide.dSaiEnt = DataEmissao() - 31; }, {505, 506}},
    {"506_saida_antes_da_emissao", NFe, [](C c) { c.n.Ide.dSaiEnt = DataEmissao() - Minuto; },
     {506}},
    {"710_nfe_danfe_nfce", NFe, [](C c) { c.n.Ide.tpImp = tiNFCe; }, {710}},
    {"711_nfe_offline", NFe, [](C c) { Contingencia(c.n, teOffLine); }, {711}},
    {"254_complementar_sem_referencia", NFe, [](C c) { c.n.Ide.finNFe = fnComplementar; },
     {254}},
    {"255_complementar_duas_referencias", NFe,
     [](C c) {
       Complementar(c.n);
       c.n.Ide.NFref.New() = c.n.Ide.NFref[0];
     },
     {255}},
    {"269_complementar_outro_cnpj", NFe,
     [](C c) {
       Complementar(c.n);
       c.n.Ide.NFref[0].RefNF.CNPJ = "19131243000197";
     },
     {269}},
    {"678_complementar_outra_uf", NFe,
     [](C c) {
       Complementar(c.n);
       c.n.Ide.NFref[0].RefNF.cUF = 33;
     },
     {678}},
    {"321_devolucao_sem_referencia", NFe, [](C c) { c.n.Ide.finNFe = fnDevolucao; }, {321, 871}},
    {"794_nfe_entrega_domicilio", NFe, [](C c) { c.n.Ide.indPres = pcEntregaDomicilio; }, {794}},
    {"237_cpf_destinatario", NFe, [](C c) { c.n.Dest.CNPJCPF = "52998224726"; }, {237}},
    {"721_interestadual_sem_documento", NFe, [](C c) { c.n.Dest.CNPJCPF = ""; }, {721}},
    {"723_estrangeiro_nao_consumidor", NFe,
     [](C c) {
       c.n.Ide.idDest = doInterna;
       c.n.Ide.indFinal = cfNao;
       c.n.Dest.EnderDest.UF = "SP";
       c.n.Dest.idEstrangeiro = "AB123456";
     },
     {723}},
    {"724_sem_nome", NFe, [](C c) { c.n.Dest.xNome = " "; }, {724}},
    {"726_sem_endereco", NFe, [](C c) { c.n.Dest.EnderDest.xLgr = ""; }, {726}},
    {"509_exterior_municipio", NFe, [](C c) { ExteriorComo(c.n, 3304557); }, {509}},
    {"727_exterior_uf", NFe, [](C c) { c.n.Ide.idDest = doExterior; }, {727}},
    {"771_interestadual_ex", NFe,
     [](C c) {
       c.n.Dest.EnderDest.UF = "EX";
       c.n.Dest.EnderDest.cMun = 9999999;
     },
     {771}},
    {"773_interna_outra_uf", NFe, [](C c) { c.n.Ide.idDest = doInterna; }, {773}},
    {"790_exterior_contribuinte", NFe,
     [](C c) {
       ExteriorComo(c.n, 9999999);
       c.n.Dest.indIEDest = inContribuinte;
     },
     {790}},
    {"769_nfe_sem_pagamento", NFe, [](C c) { c.n.pag.Clear(); }, {769}},
    {"768_nfe_310_com_pagamento", NFe, [](C c) { c.n.infNFe.SetVersao(3.10); }, {768}},
    {"864_fora_do_estabelecimento", NFe,
     [](C c) { c.n.Ide.indPres = pcPresencialForaEstabelecimento; }, {864}},
    {"868_interestadual_veiculo", NFe, [](C c) { c.n.Transp.veicTransp.placa = "ABC1D23"; },
     {868}},
    {"895_desconto_da_fatura", NFe,
     [](C c) {
       TFat &f = c.n.Cobr.Fat;
       f.vDesc = f.vOrig + 1;
       f.vLiq = f.vOrig - f.vDesc;
     },
     {895}},
    {"896_liquido_da_fatura", NFe, [](C c) { c.n.Cobr.Fat.vLiq -= 1; }, {896}},
    {"857_parcela_sem_numero", NFe, [](C c) { c.n.Cobr.Dup[0].nDup = ""; }, {857}},
    // The first instalment is also compared with the day of issue.
    {"894_parcela_antes_da_emissao", NFe,
     [](C c) { c.n.Cobr.Dup[0].dVenc = DateOf(DataEmissao()) - 1; }, {894, 867}},
    {"867_parcela_antes_da_anterior", NFe,
     [](C c) { c.n.Cobr.Dup[1].dVenc = c.n.Cobr.Dup[0].dVenc - 1; }, {867}},
    {"872_soma_das_parcelas", NFe, [](C c) { c.n.Cobr.Dup[1].vDup -= 1; }, {872}},
    {"325_cpf_autorizado", NFe, [](C c) { c.n.autXML[0].CNPJCPF = "98765432101"; }, {325}},
    {"323_cnpj_autorizado", NFe, [](C c) { c.n.autXML[0].CNPJCPF = "11222333000182"; }, {323}},

    // Items.
    {"777_ncm", NFCe, [](C c) { c.n.Det[0].Prod.NCM = "0901210"; }, {777}},
    {"725_cfop", NFCe, [](C c) { c.n.Det[0].Prod.CFOP = "6102"; }, {725}},
    // The item leaves every sum: products, taxes shown and the note's total.
    {"774_item_fora_do_total", NFCe, [](C c) { c.n.Det[3].Prod.IndTot = itNaoSomaTotalNFe; },
     {774, 564, 610, 685}},
    {"736_veiculo", NFCe, [](C c) { c.n.Det[0].Prod.veicProd.chassi = "9BWZZZ377VT004251"; },
     {736}},
    {"737_medicamento", NFCe, [](C c) { c.n.Det[0].Prod.med.New().cProdANVISA = "1234567890123"; },
     {737, 873}},
    {"738_arma", NFCe, [](C c) { c.n.Det[0].Prod.arma.New().nSerie = "1"; }, {738}},
    {"348_recopi", NFCe, [](C c) { c.n.Det[0].Prod.nRECOPI = "20130000000000000001"; }, {348}},
    {"766_cst50", NFCe, [](C c) { c.n.Det[2].Imposto.ICMS.CST = cst50; }, {766}},
    {"740_cst51", NFCe, [](C c) { c.n.Det[2].Imposto.ICMS.CST = cst51; }, {740}},
    {"741_partilha", NFCe, [](C c) { c.n.Det[2].Imposto.ICMS.CST = cstPart90; }, {741}},
    {"742_ipi", NFCe, [](C c) { c.n.Det[0].Imposto.IPI.cEnq = "999"; }, {742}},
    {"743_ii", NFCe, [](C c) { c.n.Det[0].Imposto.II.vIOF = 1; }, {743}},
    {"746_pis_st", NFCe, [](C c) { c.n.Det[0].Imposto.PISST.vPIS = 1; }, {746}},
    {"749_cofins_st", NFCe, [](C c) { c.n.Det[0].Imposto.COFINSST.vCOFINS = 1; }, {749}},
    {"856_glp_sem_partida", NFe,
     [](C c) {
       GLP(c.n.Det[0].Prod);
       c.n.Det[0].Prod.comb.vPart = 0;
     },
     {856}},
    {"528_icms_do_item", NFCe,
     [](C c) {
       c.n.Det[0].Imposto.ICMS.vICMS += Currency(0.02);
       c.n.Total.ICMSTot.vICMS += Currency(0.02);
     },
     {528}},
    {"625_suframa", NFCe, [](C c) { c.n.Det[0].Imposto.ICMS.motDesICMS = mdiSuframa; }, {625}},
    {"530_issqn_sem_im", NFCe, [](C c) { c.n.Det[0].Imposto.ISSQN.cMunFG = 3550308; }, {530}},
    {"287_issqn_municipio", NFCe,
     [](C c) {
       c.n.Emit.IM = "12345";
       c.n.Det[0].Imposto.ISSQN.cMunFG = 3550309;
     },
     {287}},
    // A wrong check digit fails the prefix check too (it checks the GTIN first).
    {"611_gtin", NFCe, [](C c) { c.n.Det[0].Prod.cEAN = "7891000100104"; }, {611, 882}},
    {"882_gtin_prefixo", NFCe,
     [](C c) { c.n.Det[0].Prod.cEAN = c.n.Det[0].Prod.cEANTrib = "1500000000004"; }, {882, 884}},
    {"885_sem_gtin_tributavel", NFCe, [](C c) { c.n.Det[0].Prod.cEANTrib = "SEM GTIN"; }, {885}},
    {"612_gtin_tributavel", NFCe, [](C c) { c.n.Det[0].Prod.cEANTrib = "7891000100104"; },
     {612, 884}},
    {"886_sem_gtin", NFCe, [](C c) { c.n.Det[0].Prod.cEAN = "SEM GTIN"; }, {886}},
    {"889_gtin_vazio", NFCe, [](C c) { c.n.Det[3].Prod.cEAN = ""; }, {889}, true},
    {"879_escala_sem_fabricante", NFCe, [](C c) { c.n.Det[0].Prod.indEscala = ieNaoRelevante; },
     {879}},
    {"489_cnpj_fabricante", NFCe, [](C c) { c.n.Det[0].Prod.CNPJFab = "11222333000182"; }, {489}},
    {"854_glp_unidade", NFCe,
     [](C c) {
       GLP(c.n.Det[0].Prod);
       c.n.Det[0].Prod.uTrib = "UN";
     },
     {854}},
    {"877_fabricado_depois", NFCe,
     [](C c) { Lote(c.n.Det[0].Prod, DataEmissao() + 1, DataEmissao() + 365); }, {877}},
    {"870_validade_antes_da_fabricacao", NFCe,
     [](C c) { Lote(c.n.Det[0].Prod, DataEmissao() - 10, DataEmissao() - 20); }, {870}},
    {"873_medicamento_sem_rastro", NFe,
     [](C c) { c.n.Det[0].Prod.med.New().cProdANVISA = "1234567890123"; }, {873}},
    {"461_percentual_glp", NFCe, [](C c) { c.n.Det[0].Prod.comb.pGLP = 10; }, {461}},
    {"855_glp_soma", NFCe,
     [](C c) {
       GLP(c.n.Det[0].Prod);
       c.n.Det[0].Prod.comb.pGLP = 60;
     },
     {855}},

    // Totals.
    {"772_interestadual_mesma_uf", NFe, [](C c) { c.n.Dest.EnderDest.UF = "SP"; }, {772}},
    // Fuel consumed in another state makes it a real interstate operation.
    {"772_nao_vale_com_combustivel", NFe,
     [](C c) {
       c.n.Dest.EnderDest.UF = "SP";
       c.n.Det[0].Prod.comb.UFcons = "RJ";
     },
     {}},
    {"531_bc", NFCe, [](C c) { c.n.Total.ICMSTot.vBC += 1; }, {531}},
    {"532_icms", NFCe, [](C c) { c.n.Total.ICMSTot.vICMS += 1; }, {532}},
    {"795_desonerado", NFCe, [](C c) { c.n.Total.ICMSTot.vICMSDeson += 1; }, {795}},
    {"533_bc_st", NFCe, [](C c) { c.n.Total.ICMSTot.vBCST += 1; }, {533}},
    {"534_st", NFCe, [](C c) { c.n.Total.ICMSTot.vST += 1; }, {534}},
    {"564_produtos", NFCe, [](C c) { c.n.Total.ICMSTot.vProd += 1; }, {564}},
    {"535_frete", NFCe, [](C c) { c.n.Total.ICMSTot.vFrete += 1; }, {535}},
    {"536_seguro", NFCe, [](C c) { c.n.Total.ICMSTot.vSeg += 1; }, {536}},
    {"537_desconto", NFCe, [](C c) { c.n.Total.ICMSTot.vDesc += 1; }, {537}},
    {"601_ii", NFCe, [](C c) { c.n.Total.ICMSTot.vII += 1; }, {601}},
    {"538_ipi", NFCe, [](C c) { c.n.Total.ICMSTot.vIPI += 1; }, {538}},
    {"602_pis", NFCe, [](C c) { c.n.Total.ICMSTot.vPIS += 1; }, {602}},
    {"603_cofins", NFCe, [](C c) { c.n.Total.ICMSTot.vCOFINS += 1; }, {603}},
    {"604_outros", NFCe, [](C c) { c.n.Total.ICMSTot.vOutro += 1; }, {604}},
    {"608_pis_servicos", NFCe, [](C c) { c.n.Total.ISSQNtot.vPIS += 1; }, {608}},
    {"609_cofins_servicos", NFCe, [](C c) { c.n.Total.ISSQNtot.vCOFINS += 1; }, {609}},
    {"861_fcp", NFCe, [](C c) { c.n.Total.ICMSTot.vFCP += 1; }, {861}},
    {"862_fcp_st", NFe, [](C c) { c.n.Total.ICMSTot.vFCPST += 1; }, {862}},
    {"862_so_nfe", NFCe, [](C c) { c.n.Total.ICMSTot.vFCPST += 1; }, {}},
    {"859_fcp_st_retido", NFe, [](C c) { c.n.Total.ICMSTot.vFCPSTRet += 1; }, {859}},
    {"863_ipi_devolvido", NFe, [](C c) { c.n.Total.ICMSTot.vIPIDevol += 1; }, {863}},
    {"610_total_da_nota", NFe, [](C c) { c.n.Total.ICMSTot.vNF += 1; }, {610}},
    {"610_nao_vale_na_importacao", NFe,
     [](C c) {
       c.n.Det[0].Prod.CFOP = "3102";
       c.n.Total.ICMSTot.vNF += 1;
     },
     {}},
    {"685_tributos", NFCe, [](C c) { c.n.Total.ICMSTot.vTotTrib += 1; }, {685}},

    // Payments.
    {"767_nfce_310_pagamentos", NFCe,
     [](C c) {
       c.n.infNFe.SetVersao(3.10);
       c.n.pag[0].vPag -= 1;
     },
     {767}},
    {"899_sem_pagamento", NFCe, [](C c) { c.n.pag[0].tPag = fpSemPagamento; }, {899}},
    {"865_pagamento_menor", NFCe, [](C c) { c.n.pag[0].vPag -= 1; }, {865}},
    {"866_sem_troco", NFCe, [](C c) { c.n.pag[0].vPag += 1; }, {866}},
    {"869_troco_errado", NFCe, [](C c) { c.n.pag.vTroco = 1; }, {869}},
    {"871_devolucao_com_pagamento", NFe,
     [](C c) {
       c.n.Ide.finNFe = fnDevolucao;
       c.n.Ide.NFref.New().refNFe = "35261211222333000181550010000015201405961230";
     },
     {871}},
};

class RegrasNegocio : public ::testing::TestWithParam<Caso> {
protected:
  notasteste::TRelogioFixo relogio;
};

TCenario Base(TBase base) {
  TCenario c;
  c.n = base == NFCe ? notasteste::NFCeRegimeNormal() : notasteste::NFeSTIPIInterestadual();
  return c;
}

TEST_P(RegrasNegocio, AMenorMudancaQuebraARegra) {
  const Caso &caso = GetParam();
  TCenario c = Base(caso.Base);
  if (!caso.DepoisDeGerar) caso.Mudar(c);
  c.n = Gerada(c.n);
  if (caso.DepoisDeGerar) caso.Mudar(c);
  EXPECT_EQ(Codigos(c), caso.Esperados);
}

INSTANTIATE_TEST_SUITE_P(Casos, RegrasNegocio, ::testing::ValuesIn(Casos),
                         [](const auto &info) { return std::string(info.param.Nome); });

TEST(RegrasNegocioCatalogo, CadaRegraTemUmCasoEUmaRedacaoComOCodigo) {
  std::set<int> cobertos;
  for (const Caso &c : Casos) cobertos.insert(c.Esperados.begin(), c.Esperados.end());
  for (const TRegraCatalogo &r : CatalogoRegrasNegocio()) {
    const std::string mensagem = r.Mensagem;
    EXPECT_TRUE(mensagem.starts_with(std::to_string(r.Codigo) + "-")) << mensagem;
    EXPECT_TRUE(cobertos.contains(r.Codigo)) << "regra sem caso: " << mensagem;
  }
}

struct NotaValida {
  const char *Nome;
  TNFe (*Criar)();
};

class RegrasNegocioNotasValidas : public ::testing::TestWithParam<NotaValida> {
protected:
  notasteste::TRelogioFixo relogio;
};

TEST_P(RegrasNegocioNotasValidas, NenhumaRejeicao) {
  TCenario c;
  c.n = Gerada(GetParam().Criar());
  const auto rejeicoes = ConferirRegrasNegocio(c.n, c.cfg, c.agora);
  EXPECT_TRUE(rejeicoes.empty()) << TextoRegrasNegocio(c.n.Ide.nNF, rejeicoes);
  // The clock may be four minutes behind the note or five ahead of it.
  for (const TDateTime agora : {DataEmissao() - 4 * Minuto, DataEmissao() + 5 * Minuto})
    EXPECT_TRUE(ConferirRegrasNegocio(c.n, c.cfg, agora).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Notas, RegrasNegocioNotasValidas,
    ::testing::Values(NotaValida{"nfce_regime_normal", notasteste::NFCeRegimeNormal},
                      NotaValida{"nfce_varios_pagamentos", notasteste::NFCeVariosPagamentos},
                      NotaValida{"nfe_st_ipi_interestadual", notasteste::NFeSTIPIInterestadual},
                      // The benchmark's note, for a consumer who is not identified.
                      NotaValida{"nfce_10_itens",
                                 [] {
                                   TNFe n = notasteste::NFCe10Itens();
                                   n.Dest.indIEDest = inNaoContribuinte;
                                   return n;
                                 }}),
    [](const auto &info) { return std::string(info.param.Nome); });

TEST(RegrasNegocioRelatorio, TresRegrasNaOrdemDoCatalogoComOTextoDaNota) {
  notasteste::TRelogioFixo relogio;
  TCenario c = Base(NFCe);
  c.n = Gerada(c.n);
  // Broken from the last section to the first: the report keeps the catalogue's order.
  c.n.Total.ICMSTot.vBC += 1;
  c.n.Det[1].Prod.CFOP = "6102";
  c.n.Emit.IEST = "110042490114";
  const auto rejeicoes = ConferirRegrasNegocio(c.n, c.cfg, c.agora);
  EXPECT_EQ(TextoRegrasNegocio(c.n.Ide.nNF, rejeicoes),
            "Erro(s) nas Regras de negócios da nota: 502\r\n"
            "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário\r\n"
            "725-Rejeição: NFC-e com CFOP inválido [nItem: 2]\r\n"
            "531-Rejeição: Total da BC ICMS difere do somatório dos itens\r\n");
  EXPECT_EQ(TextoRegrasNegocio(c.n.Ide.nNF, {}), "");
}

TEST(RegrasNegocioRelatorio, RegraPorItemEPorEntradaRepeteAMensagem) {
  notasteste::TRelogioFixo relogio;
  TCenario c = Base(NFCe);
  c.n = Gerada(c.n);
  for (auto &item : c.n.Det) item.Prod.NCM = "123";
  Lote(c.n.Det[1].Prod, DataEmissao() + 1, DataEmissao() + 2);
  Lote(c.n.Det[1].Prod, DataEmissao() + 1, DataEmissao() + 2);
  std::vector<std::string> mensagens;
  for (const auto &r : ConferirRegrasNegocio(c.n, c.cfg, c.agora)) mensagens.push_back(r.Mensagem);
  EXPECT_EQ(mensagens, (std::vector<std::string>{
                           "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 1]",
                           "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 2]",
                           "877-Rejeição: Data de fabricação maior que a data de processamento "
                           "[nItem: 2]",
                           "877-Rejeição: Data de fabricação maior que a data de processamento "
                           "[nItem: 2]",
                           "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 3]",
                           "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 4]",
                       }));
}

TEST(RegrasNegocioRelatorio, CFOPDaListaDaNFCeComoTexto) {
  notasteste::TRelogioFixo relogio;
  TCenario c = Base(NFCe);
  c.n = Gerada(c.n);
  // The authority searches the list as text: part of a listed code passes.
  for (const char *cfop : {"5102", "5.933", "102", "10"}) {
    c.n.Det[0].Prod.CFOP = cfop;
    EXPECT_EQ(Codigos(c), std::vector<int>{}) << cfop;
  }
  for (const char *cfop : {"6102", "", "5101,5102", "XXXX"}) {
    c.n.Det[0].Prod.CFOP = cfop;
    EXPECT_EQ(Codigos(c), std::vector<int>{725}) << cfop;
  }
}

TEST(RegrasNegocioMudancas, LocalNoExteriorComMunicipio9999999Passa) {
  // EX with 9999999 is what 513 and 515 ask for; the state check of the
  // municipality does not apply abroad.
  notasteste::TRelogioFixo relogio;
  TCenario c = Base(NFe);
  c.n = Gerada(c.n);
  c.n.Entrega.UF = "EX";
  c.n.Entrega.cMun = 9999999;
  c.n.Retirada = c.n.Entrega;
  EXPECT_EQ(Codigos(c), std::vector<int>{});
}

TEST(RegrasNegocioMudancas, CNPJAlfanumericoDoDestinatarioEDoEmitente) {
  notasteste::TRelogioFixo relogio;
  TCenario c = Base(NFe);
  c.n.Emit.CNPJCPF = "12ABC34501DE35";
  c.n.Dest.CNPJCPF = "12.ABC.345/01DE-35";
  c.n = Gerada(c.n);
  EXPECT_EQ(Codigos(c), std::vector<int>{});
  c.n.Dest.CNPJCPF = "12.ABC.345/01DE-36";
  EXPECT_EQ(Codigos(c), std::vector<int>{208});
}

}  // namespace
