/*
 * Builds the notes used by the conformance generator and the QR-code tests. Each factory fills a
 * TNFe with the same issuer, adds items whose taxes are computed from their own bases, sums the
 * totals and adds payments, then returns the note by value. The shared helpers fill the
 * identification and the issuer, add an item with its approximate tax burden, and apply ICMS, PIS
 * and COFINS. FecharNFCe or CalcularTotais sums the items into ICMSTot, so items and discounts
 * must be set before it, and payments that read vNF come after it. TRelogioFixo pins the clock to
 * DataEmissao and the offset to -180 minutes, and the reform notes add IBS, CBS and IS, summed by
 * CalcularTotaisReforma on top of ICMSTot.vNF.
 */
#include "NotasDeTeste.h"

#include <openssl/evp.h>

#include "nfe/model/DateTime.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/FusoHorario.h"

namespace notasteste {

namespace {

// Only literal amounts are passed, and the result of Parse is dereferenced unchecked, so every
// literal must parse.
Currency Moeda(const char *texto) {
  return *Currency::Parse(texto);
}

// Value of a quantity at a unit price, rounded to cents as the POS does.
Currency Valor(Currency quantidade, double unitario) {
  // The product goes through double before rounding to cents: 2 × 8.50 gives 17.00, and 0.5 ×
  // 15.90 gives 7.95.
  return Currency(quantidade.ToDouble() * unitario).Round(2);
}

// Rate applied to a base, rounded to cents.
Currency Aplicar(Currency base, Currency percentual) {
  // Percentages are whole-number rates, hence the division by 100: 17.00 at 31.45 gives 5.3465,
  // rounded to 5.35.
  return (base * percentual / Currency(100)).Round(2);
}

std::string Base64(const std::vector<unsigned char> &dados) {
  // EVP_EncodeBlock writes 4 characters for every 3 input bytes, rounded up, plus a terminating
  // NUL, hence the extra byte. The returned count excludes the NUL, and the resize drops it; 20
  // bytes give 28 characters.
  std::string saida(4 * ((dados.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(saida.data()), dados.data(),
                                static_cast<int>(dados.size()));
  saida.resize(static_cast<std::size_t>(n));
  return saida;
}

// Deterministic filler: byte i is (31i + 17·seed + 7) mod 256, so seed 1 starts at 24. The same
// seed always yields the same text, so the generated XML is identical from run to run.
std::vector<unsigned char> Bytes(std::size_t tamanho, unsigned semente) {
  std::vector<unsigned char> b(tamanho);
  for (std::size_t i = 0; i < tamanho; ++i)
    b[i] = static_cast<unsigned char>((i * 31 + semente * 17 + 7) % 256);
  return b;
}

// Every note has this issuer. The first eight digits of its CNPJ, 11222333, are the root of the QR
// tests' substitute code, and SuplementoFicticio builds its key from this CNPJ.
void PreencherEmitente(TNFe &n, TpcnCRT crt) {
  TEmit &e = n.Emit;
  e.CNPJCPF = "11222333000181";
  e.xNome = "COMERCIO DE ALIMENTOS EXEMPLO LTDA";
  e.xFant = "MERCADO EXEMPLO";
  e.EnderEmit.xLgr = "RUA DAS FLORES";
  e.EnderEmit.nro = "100";
  e.EnderEmit.xCpl = "LOJA 2";
  e.EnderEmit.xBairro = "CENTRO";
  e.EnderEmit.cMun = 3550308;
  e.EnderEmit.xMun = "SAO PAULO";
  e.EnderEmit.UF = "SP";
  e.EnderEmit.CEP = 1001000;
  e.EnderEmit.cPais = 1058;
  e.EnderEmit.xPais = "BRASIL";
  e.EnderEmit.fone = "(11) 3333-4444";
  e.IE = "110.042.490.114";
  e.CRT = crt;

  n.infRespTec.CNPJ = "33445566000186";
  n.infRespTec.xContato = "SUPORTE DO SISTEMA";
  n.infRespTec.email = "suporte@exemplo.com.br";
  n.infRespTec.fone = "1140040000";
}

void PreencherIde(TNFe &n, int modelo, int nNF, int cNF) {
  // Layout 4.00 for every note. Model 65 prints as NFC-e and any other model as portrait.
  n.infNFe.SetVersao(4.00);
  TIde &i = n.Ide;
  // State 35 and homologation match the SP keys and portal addresses used by the QR code.
  i.cUF = 35;
  i.cNF = cNF;
  i.natOp = "VENDA DE MERCADORIA";
  i.modelo = modelo;
  i.serie = 1;
  i.nNF = nNF;
  // dEmi is the fixed DataEmissao, so every key and date derived from it is stable.
  i.dEmi = DataEmissao();
  i.tpNF = tnSaida;
  i.idDest = doInterna;
  i.cMunFG = 3550308;
  i.tpImp = modelo == 65 ? tiNFCe : tiRetrato;
  i.tpEmis = teNormal;
  i.tpAmb = taHomologacao;
  i.finNFe = fnNormal;
  i.indFinal = cfConsumidorFinal;
  i.indPres = pcPresencial;
  i.procEmi = peAplicativoContribuinte;
  i.verProc = "Comunicador 1.0";
}

// Switches the note to offline contingency, with an entry time 20 minutes before the issue
// (13:45:09) and a justification. It must follow PreencherIde, which sets tpEmis back to normal.
void EmitirOffline(TNFe &n) {
  n.Ide.tpEmis = teOffLine;
  n.Ide.dhCont = DataEmissao() - EncodeTime(0, 20, 0);
  n.Ide.xJust = "SEM COMUNICACAO COM A SEFAZ NO MOMENTO DA VENDA";
}

TDetCollectionItem &NovoItem(TNFe &n, const char *cProd, const char *xProd, const char *cEAN,
                             const char *NCM, const char *CFOP, const char *uCom,
                             Currency quantidade, double unitario) {
  auto &item = n.Det.New();
  TProd &p = item.Prod;
  // Count is read after New, so items are numbered from 1 by their position.
  p.nItem = n.Det.Count();
  p.cProd = cProd;
  p.cEAN = cEAN;
  p.xProd = xProd;
  p.NCM = NCM;
  p.CFOP = CFOP;
  p.uCom = uCom;
  p.qCom = quantidade;
  p.vUnCom = unitario;
  // The trade and tax units, quantities and prices are equal, so vProd serves both; vTotTrib below
  // is taken on vProd before any discount the caller sets later.
  p.vProd = Valor(quantidade, unitario);
  p.cEANTrib = cEAN;
  p.uTrib = uCom;
  p.qTrib = quantidade;
  p.vUnTrib = unitario;
  p.IndTot = itSomaTotalNFe;
  // Approximate tax burden shown to the consumer.
  item.Imposto.vTotTrib = Aplicar(p.vProd, Moeda("31.45"));
  return item;
}

// Own ICMS on the item's value (after its discount).
void ICMSProprio(TDetCollectionItem &item, TpcnCSTIcms cst, const char *aliquota) {
  TICMS &icms = item.Imposto.ICMS;
  icms.orig = oeNacional;
  icms.CST = cst;
  icms.modBC = dbiValorOperacao;
  // The base is net of the discount, so vDesc must be set before the call: 6 × 4.99 = 29.94 less
  // 0.94 gives 29.00.
  icms.vBC = item.Prod.vProd - item.Prod.vDesc;
  icms.pICMS = Moeda(aliquota);
  // For example, 18.90 at 18 gives 3.402, rounded to 3.40.
  icms.vICMS = Aplicar(icms.vBC, icms.pICMS);
}

void PISCOFINSAliquota(TDetCollectionItem &item) {
  // A base of 18.90 gives PIS 0.31 (1.65 %) and COFINS 1.44 (7.60 %).
  const Currency base = item.Prod.vProd - item.Prod.vDesc;
  TImposto &imp = item.Imposto;
  imp.PIS.CST = pis01;
  imp.PIS.vBC = base;
  imp.PIS.pPIS = Moeda("1.65");
  imp.PIS.vPIS = Aplicar(base, imp.PIS.pPIS);
  imp.COFINS.CST = cof01;
  imp.COFINS.vBC = base;
  imp.COFINS.pCOFINS = Moeda("7.60");
  imp.COFINS.vCOFINS = Aplicar(base, imp.COFINS.pCOFINS);
}

// Sets only the CSTs and leaves the bases and values of PIS and COFINS untouched.
void PISCOFINSSemValor(TDetCollectionItem &item, TpcnCstPis pis, TpcnCstCofins cofins) {
  item.Imposto.PIS.CST = pis;
  item.Imposto.COFINS.CST = cofins;
}

void ConsumidorCPF(TNFe &n, const char *cpf) {
  n.Dest.CNPJCPF = cpf;
  n.Dest.indIEDest = inNaoContribuinte;
}

// An upfront payment of the given form and amount. The returned reference lets callers add card
// data or change indPag.
TpagCollectionItem &NovoPagamento(TNFe &n, TpcnFormaPagamento forma, Currency valor) {
  auto &p = n.pag.New();
  p.indPag = ipVista;
  p.tPag = forma;
  p.vPag = valor;
  return p;
}

void FecharNFCe(TNFe &n) {
  n.Transp.modFrete = mfSemFrete;
  n.InfAdic.infCpl = "Obrigado pela preferencia. Volte sempre!";
  // Must run after every item is complete, because the totals read the item values; payments that
  // use vNF come after it.
  CalcularTotais(n);
}

}  // namespace

// The single issue moment of every note and of the fixed clock; its day, 10, is the day the
// offline QR texts carry.
TDateTime DataEmissao() {
  return EncodeDateTime(2026, 12, 10, 14, 5, 9);
}

TRelogioFixo::TRelogioFixo() {
  // While the object lives, "now" returns DataEmissao and the UTC offset is -180 minutes, so
  // offset dates come out as -03:00. The shared time-zone configuration is set to system
  // detection.
  SetNowForTesting([] { return DataEmissao(); });
  SetUtcOffsetForTesting([] { return -180; });
  TTimeZoneConf::Compartilhada().SetModoDeteccao(tzSistema);
}

TRelogioFixo::~TRelogioFixo() {
  // Empty functions remove both hooks; the time-zone mode set by the constructor stays as it is.
  SetNowForTesting({});
  SetUtcOffsetForTesting({});
}

void CalcularTotais(TNFe &n) {
  TICMSTot t;
  // Starts from a fresh TICMSTot on each call, so calling again after items change gives the new
  // sums. Only items marked itSomaTotalNFe add to vProd, while the discounts and taxes of every
  // item are summed.
  for (const auto &item : n.Det) {
    const TProd &p = item.Prod;
    const TImposto &imp = item.Imposto;
    if (p.IndTot == itSomaTotalNFe) t.vProd += p.vProd;
    t.vDesc += p.vDesc;
    t.vFrete += p.vFrete;
    t.vSeg += p.vSeg;
    t.vOutro += p.vOutro;
    t.vBC += imp.ICMS.vBC;
    t.vICMS += imp.ICMS.vICMS;
    t.vICMSDeson += imp.ICMS.vICMSDeson;
    t.vFCP += imp.ICMS.vFCP;
    t.vBCST += imp.ICMS.vBCST;
    t.vST += imp.ICMS.vICMSST;
    t.vFCPST += imp.ICMS.vFCPST;
    t.vFCPSTRet += imp.ICMS.vFCPSTRet;
    t.vII += imp.II.vII;
    t.vIPI += imp.IPI.vIPI;
    t.vIPIDevol += item.vIPIDevol;
    t.vPIS += imp.PIS.vPIS;
    t.vCOFINS += imp.COFINS.vCOFINS;
    t.vFCPUFDest += imp.ICMSUFDest.vFCPUFDest;
    t.vICMSUFDest += imp.ICMSUFDest.vICMSUFDest;
    t.vICMSUFRemet += imp.ICMSUFDest.vICMSUFRemet;
    t.vTotTrib += imp.vTotTrib;
  }
  // Own ICMS, PIS and COFINS are inside the price and are not added. For the Simples note, 17.00 +
  // 7.95 + 24.90 − 0.90 gives 48.95.
  t.vNF = t.vProd - t.vDesc - t.vICMSDeson + t.vST + t.vFCPST + t.vFrete + t.vSeg + t.vOutro +
          t.vII + t.vIPI + t.vIPIDevol;
  // Assigned whole, so any earlier value of a field not summed above is replaced.
  n.Total.ICMSTot = t;
}

void AssinaturaFicticia(TNFe &n) {
  // Base64 of fixed-length filler, 28, 344 and 1200 characters long, gives the signature elements
  // realistic sizes without signing.
  n.signature.DigestValue = Base64(Bytes(20, 1));       // a SHA-1 digest
  n.signature.SignatureValue = Base64(Bytes(256, 2));   // an RSA-2048 signature
  n.signature.X509Certificate = Base64(Bytes(900, 3));  // a DER certificate's size
}

void SuplementoFicticio(TNFe &n) {
  // The key comes from the note's own fields, so this must run after Ide, Emit and the totals are
  // final. tpEmis goes through its code text to a number, with 0 if that text is not numeric.
  const std::string chave =
      ComporChaveAcesso(n.Ide.cUF, n.Emit.CNPJCPF, n.Ide.serie, n.Ide.modelo, n.Ide.cNF,
                        str::StrToIntDef(EnumToStr(n.Ide.tpEmis), 0), n.Ide.nNF, n.Ide.dEmi);
  std::string p = chave + "|2|" + EnumToStr(n.Ide.tpAmb) + "|";
  if (n.Ide.tpEmis == teOffLine) {
    // Offline notes add the day and vNF, so vNF must already be computed, and then 56 'a'
    // characters, the length of a 28-character digest in hex.
    p += FormatDateTime("dd", n.Ide.dEmi) + "|" + n.Total.ICMSTot.vNF.ToString(2) + "|";
    p += std::string(56, 'a') + "|";
  }
  // Identifier 1 and 40 'F' fill the places of the identifier and of a SHA-1 hash in hex.
  p += "1|" + std::string(40, 'F');
  n.infNFeSupl.qrCode =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
      "ConsultaQRCode.aspx?p=" +
      p;
  n.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
}

TNFe NFCeSimplesNacional() {
  TNFe n;
  PreencherIde(n, 65, 501, 40596121);
  // An offline Simples Nacional note with CSOSN 500 and 102 items. Its single cash payment equals
  // vNF, so it is added after FecharNFCe.
  EmitirOffline(n);
  PreencherEmitente(n, crtSimplesNacional);

  auto &i1 = NovoItem(n, "0001", "REFRIGERANTE COLA 2L", "7894900011517", "22021000", "5405", "UN",
                      2, 8.50);
  i1.Prod.CEST = "03.007.00";
  i1.Imposto.ICMS.orig = oeNacional;
  i1.Imposto.ICMS.CSOSN = csosn500;
  i1.Imposto.ICMS.vBCSTRet = Moeda("16.00");
  i1.Imposto.ICMS.pST = Moeda("18.00");
  i1.Imposto.ICMS.vICMSSubstituto = Moeda("1.00");
  i1.Imposto.ICMS.vICMSSTRet = Moeda("1.88");
  PISCOFINSSemValor(i1, pis49, cof49);

  // A weighed item with no barcode: 0.5 kg at 15.90 gives 7.95.
  auto &i2 = NovoItem(n, "0002", "PAO FRANCES", "", "19059090", "5102", "KG", Moeda("0.5"), 15.90);
  i2.Imposto.ICMS.orig = oeNacional;
  i2.Imposto.ICMS.CSOSN = csosn102;
  PISCOFINSSemValor(i2, pis49, cof49);

  auto &i3 =
      NovoItem(n, "0003", "ARROZ TIPO 1 5KG", "7896006716112", "10063021", "5102", "UN", 1, 24.90);
  i3.Prod.vDesc = Moeda("0.90");
  i3.Imposto.ICMS.orig = oeNacional;
  i3.Imposto.ICMS.CSOSN = csosn102;
  PISCOFINSSemValor(i3, pis99, cof99);

  FecharNFCe(n);
  NovoPagamento(n, fpDinheiro, n.Total.ICMSTot.vNF);
  return n;
}

TNFe NFCeRegimeNormal() {
  TNFe n;
  PreencherIde(n, 65, 502, 40596122);
  PreencherEmitente(n, crtRegimeNormal);
  ConsumidorCPF(n, "123.456.789-09");

  auto &i1 = NovoItem(n, "1001", "CAFE TORRADO E MOIDO 500G", "7891000100103", "09012100", "5102",
                      "UN", 1, 18.90);
  ICMSProprio(i1, cst00, "18");
  i1.Imposto.ICMS.pFCP = Moeda("2");
  // FCP at 2 % on the ICMS base: 18.90 gives 0.378, rounded to 0.38.
  i1.Imposto.ICMS.vFCP = Aplicar(i1.Imposto.ICMS.vBC, i1.Imposto.ICMS.pFCP);
  PISCOFINSAliquota(i1);

  auto &i2 = NovoItem(n, "1002", "LEITE UHT INTEGRAL 1L", "7891234567895", "04012010", "5102", "UN",
                      6, 4.99);
  i2.Prod.vDesc = Moeda("0.94");
  ICMSProprio(i2, cst20, "18");
  i2.Imposto.ICMS.pRedBC = Moeda("61.11");
  // The base reduction is applied after ICMSProprio: 29.00 × (100 − 61.11) / 100 = 11.2781,
  // rounded to 11.28. The ICMS is then recomputed on it as 2.03.
  i2.Imposto.ICMS.vBC =
      (i2.Imposto.ICMS.vBC * (Currency(100) - i2.Imposto.ICMS.pRedBC) / Currency(100)).Round(2);
  i2.Imposto.ICMS.vICMS = Aplicar(i2.Imposto.ICMS.vBC, i2.Imposto.ICMS.pICMS);
  PISCOFINSSemValor(i2, pis06, cof06);

  auto &i3 = NovoItem(n, "1003", "CERVEJA LATA 350ML", "7890000000017", "22030000", "5405", "UN",
                      12, 3.49);
  i3.Prod.CEST = "0302100";
  TICMS &st = i3.Imposto.ICMS;
  st.orig = oeNacional;
  st.CST = cst60;
  st.vBCSTRet = Moeda("40.00");
  st.pST = Moeda("18.00");
  st.vICMSSubstituto = Moeda("2.50");
  st.vICMSSTRet = Moeda("4.70");
  PISCOFINSSemValor(i3, pis04, cof04);

  auto &i4 = NovoItem(n, "1004", "SACOLA PLASTICA", "", "39232190", "5102", "UN", 1, 0.10);
  i4.Imposto.ICMS.orig = oeNacional;
  i4.Imposto.ICMS.CST = cst90;
  PISCOFINSSemValor(i4, pis99, cof99);

  FecharNFCe(n);
  NovoPagamento(n, fpPagamentoInstantaneo, n.Total.ICMSTot.vNF);
  return n;
}

TNFe NFeSTIPIInterestadual() {
  TNFe n;
  // A model 55 interstate sale to an unregistered consumer in RJ, with a delivery place, an
  // authorized reader, ST with IPI, the destination ICMS share, a carrier, volumes, two
  // installments and a term bank slip.
  PreencherIde(n, 55, 1520, 40596123);
  PreencherEmitente(n, crtRegimeNormal);
  n.Ide.idDest = doInterestadual;
  n.Ide.indPres = pcTeleatendimento;
  n.Ide.indIntermed = iiOperacaoSemIntermediador;
  n.Ide.dSaiEnt = DataEmissao() + EncodeTime(1, 0, 0);

  TDest &d = n.Dest;
  d.CNPJCPF = "11.444.777/0001-61";
  d.xNome = "CONSTRUTORA DESTINO LTDA";
  d.EnderDest.xLgr = "AVENIDA ATLANTICA";
  d.EnderDest.nro = "500";
  d.EnderDest.xCpl = "SALA 1201";
  d.EnderDest.xBairro = "COPACABANA";
  d.EnderDest.cMun = 3304557;
  d.EnderDest.xMun = "RIO DE JANEIRO";
  d.EnderDest.UF = "RJ";
  d.EnderDest.CEP = 22010000;
  d.EnderDest.cPais = 1058;
  d.EnderDest.xPais = "BRASIL";
  d.EnderDest.fone = "(21) 2222-3333";
  d.indIEDest = inNaoContribuinte;
  d.Email = "compras@destino.com.br";

  TEntrega &e = n.Entrega;
  e.CNPJCPF = "11444777000161";
  e.xNome = "CONSTRUTORA DESTINO LTDA - OBRA BARRA";
  e.xLgr = "RUA DA OBRA";
  e.nro = "S/N";
  e.xBairro = "BARRA DA TIJUCA";
  e.cMun = 3304557;
  e.xMun = "RIO DE JANEIRO";
  e.UF = "RJ";
  e.CEP = 22640100;
  e.cPais = 1058;
  e.xPais = "BRASIL";

  n.autXML.New().CNPJCPF = "987.654.321-00";

  // Paint under tax substitution, with taxed IPI inside the ST base.
  auto &i1 = NovoItem(n, "PRD-001", "TINTA ACRILICA FOSCA 18L", "7890000000024", "32091010", "6403",
                      "LT", 2, 289.90);
  i1.Prod.CEST = "2400500";
  i1.Prod.xPed = "4521";
  i1.Prod.nItemPed = "1";
  ICMSProprio(i1, cst10, "12");
  TIPI &ipi1 = i1.Imposto.IPI;
  ipi1.cEnq = "999";
  ipi1.CST = ipi50;
  ipi1.vBC = i1.Prod.vProd;
  ipi1.pIPI = Moeda("5");
  // IPI at 5 % on 579.80 gives 28.99.
  ipi1.vIPI = Aplicar(ipi1.vBC, ipi1.pIPI);
  TICMS &icms1 = i1.Imposto.ICMS;
  icms1.modBCST = dbisMargemValorAgregado;
  icms1.pMVAST = Moeda("35");
  // The ST base adds IPI and then the 35 % margin: (579.80 + 28.99) × 1.35 = 821.8665, rounded to
  // 821.87.
  icms1.vBCST = ((i1.Prod.vProd + ipi1.vIPI) * Moeda("1.35")).Round(2);
  icms1.pICMSST = Moeda("20");
  // The ST due is the ST-rate tax less the own ICMS: 164.37 − 69.58 = 94.79.
  icms1.vICMSST = Aplicar(icms1.vBCST, icms1.pICMSST) - icms1.vICMS;
  icms1.vBCFCPST = icms1.vBCST;
  icms1.pFCPST = Moeda("2");
  // FCP-ST at 2 % on 821.87 gives 16.44.
  icms1.vFCPST = Aplicar(icms1.vBCFCPST, icms1.pFCPST);
  PISCOFINSAliquota(i1);

  // Sold to a final consumer without registration in another state: the
  // destination share of the ICMS.
  auto &i2 = NovoItem(n, "PRD-002", "ROLO DE PINTURA 23CM", "", "96034010", "6108", "UN", 5, 24.50);
  ICMSProprio(i2, cst00, "12");
  i2.Imposto.IPI.CST = ipi53;  // cEnq left empty: the writer sets "999"
  TICMSUFDest &uf = i2.Imposto.ICMSUFDest;
  uf.vBCUFDest = i2.Prod.vProd;
  uf.vBCFCPUFDest = i2.Prod.vProd;
  uf.pFCPUFDest = Moeda("2");
  uf.pICMSUFDest = Moeda("20");
  uf.pICMSInter = Moeda("12");
  uf.pICMSInterPart = Moeda("100");
  uf.vFCPUFDest = Aplicar(uf.vBCFCPUFDest, uf.pFCPUFDest);
  // The destination share uses the rate difference, 20 − 12 = 8 %, so 5 × 24.50 = 122.50 gives
  // 9.80.
  uf.vICMSUFDest = Aplicar(uf.vBCUFDest, uf.pICMSUFDest - uf.pICMSInter);
  PISCOFINSAliquota(i2);

  // Totals come before the carrier and billing, because the installments and the payment below
  // read vNF.
  CalcularTotais(n);

  TTransp &t = n.Transp;
  t.modFrete = mfContaEmitente;
  t.Transporta.CNPJCPF = "19131243000197";
  t.Transporta.xNome = "TRANSPORTES RAPIDOS LTDA";
  t.Transporta.IE = "110.042.490.114";
  t.Transporta.xEnder = "RUA DO PORTO, 50";
  t.Transporta.xMun = "SAO PAULO";
  t.Transporta.UF = "SP";
  auto &vol = t.Vol.New();
  vol.qVol = 7;
  vol.esp = "CAIXA";
  vol.marca = "EXEMPLO";
  vol.nVol = "1-7";
  vol.pesoL = Moeda("95.5");
  vol.pesoB = Moeda("101.25");
  vol.Lacres.New().nLacre = "L0001";
  vol.Lacres.New().nLacre = "L0002";

  const Currency vNF = n.Total.ICMSTot.vNF;
  n.Cobr.Fat.nFat = "1520";
  n.Cobr.Fat.vOrig = vNF;
  n.Cobr.Fat.vLiq = vNF;
  // The first installment is half of vNF, rounded, and the second takes the remainder, so the two
  // always add up to vNF, even with an odd cent.
  const Currency primeira = (vNF / Currency(2)).Round(2);
  auto &d1 = n.Cobr.Dup.New();
  d1.nDup = "001";
  // DateOf drops the time, so the installments fall due 30 and 60 days after the issue day.
  d1.dVenc = DateOf(DataEmissao()) + 30;
  d1.vDup = primeira;
  auto &d2 = n.Cobr.Dup.New();
  d2.nDup = "002";
  d2.dVenc = DateOf(DataEmissao()) + 60;
  d2.vDup = vNF - primeira;

  auto &pag = NovoPagamento(n, fpBoletoBancario, vNF);
  pag.indPag = ipPrazo;

  n.InfAdic.infAdFisco = "ICMS RETIDO POR SUBSTITUICAO TRIBUTARIA CONFORME PROTOCOLO";
  n.InfAdic.infCpl = "Pedido 4521\nEntrega agendada com o almoxarifado";
  auto &obs = n.InfAdic.obsCont.New();
  obs.xCampo = "Pedido";
  obs.xTexto = "4521";
  n.compra.xPed = "4521";
  n.compra.xCont = "CT-2026/88";
  return n;
}

// An offline card-and-cash note: 3 × 6.50 + 5 × 5.10 = 45.00, paid 30 in cash and 20 by card with
// 5 in change.
TNFe NFCeCartaoComTroco() {
  TNFe n;
  PreencherIde(n, 65, 503, 40596124);
  EmitirOffline(n);
  PreencherEmitente(n, crtRegimeNormal);

  auto &i1 = NovoItem(n, "2001", "CHOCOLATE AO LEITE 90G", "7890000000031", "18063210", "5102",
                      "UN", 3, 6.50);
  ICMSProprio(i1, cst00, "18");
  PISCOFINSAliquota(i1);
  auto &i2 = NovoItem(n, "2002", "BISCOITO RECHEADO 140G", "7890000000048", "19053100", "5102",
                      "UN", 5, 5.10);
  ICMSProprio(i2, cst00, "18");
  PISCOFINSAliquota(i2);
  FecharNFCe(n);

  NovoPagamento(n, fpDinheiro, 30);
  auto &cartao = NovoPagamento(n, fpCartaoCredito, 20);
  cartao.tpIntegra = tiPagNaoIntegrado;
  n.pag.vTroco = 5;
  // Runs last, once tpEmis and the totals are final, because the offline QR text carries the day
  // and vNF.
  SuplementoFicticio(n);
  return n;
}

TNFe NFCeVariosPagamentos() {
  TNFe n;
  PreencherIde(n, 65, 504, 40596125);
  PreencherEmitente(n, crtRegimeNormal);
  ConsumidorCPF(n, "98765432100");

  auto &i1 = NovoItem(n, "3001", "JOGO DE CHAVES COMBINADAS", "7890000000055", "82042000", "5102",
                      "UN", 1, 60.00);
  ICMSProprio(i1, cst00, "18");
  PISCOFINSAliquota(i1);
  auto &i2 = NovoItem(n, "3002", "TRENA 5M", "7890000000062", "90178010", "5102", "UN", 2, 20.00);
  ICMSProprio(i2, cst00, "18");
  PISCOFINSAliquota(i2);
  FecharNFCe(n);

  // The four payments, 10 + 40 + 30 + 20 = 100, match the total 60.00 + 2 × 20.00; only the debit
  // card carries acquirer data.
  NovoPagamento(n, fpDinheiro, 10);
  NovoPagamento(n, fpPagamentoInstantaneo, 40);
  auto &debito = NovoPagamento(n, fpCartaoDebito, 30);
  debito.tpIntegra = tiPagIntegrado;
  debito.CNPJ = "09876543000141";
  debito.tBand = bcMasterCard;
  debito.cAut = "A1B2C3";
  NovoPagamento(n, fpCreditoLoja, 20);
  return n;
}

TNFe NFCe10Itens() {
  TNFe n;
  PreencherIde(n, 65, 900, 40596126);
  PreencherEmitente(n, crtRegimeNormal);
  static const char *const Nomes[] = {"ACUCAR REFINADO 1KG",     "FEIJAO CARIOCA 1KG",
                                      "OLEO DE SOJA 900ML",      "MACARRAO ESPAGUETE 500G",
                                      "MOLHO DE TOMATE 340G",    "SABAO EM PO 1KG",
                                      "DETERGENTE NEUTRO 500ML", "PAPEL HIGIENICO 12UN",
                                      "CREME DENTAL 90G",        "AGUA MINERAL 1,5L"};
  // Codes 4010 to 4019. Items 0, 3, 6 and 9 have no barcode, quantities cycle through 1, 2, 3, and
  // the price is 3.99 + i.
  for (int i = 0; i < 10; ++i) {
    const std::string cProd = "40" + std::to_string(10 + i);
    auto &item = NovoItem(n, cProd.c_str(), Nomes[i], i % 3 == 0 ? "" : "7890000000079", "21069090",
                          "5102", "UN", 1 + i % 3, 3.99 + i);
    ICMSProprio(item, cst00, "18");
    PISCOFINSAliquota(item);
  }
  FecharNFCe(n);
  NovoPagamento(n, fpDinheiro, n.Total.ICMSTot.vNF);
  return n;
}

// ---------------------------------------------------------------------------
// The tax reform (IBS, CBS, IS)

namespace {

// The test year's rates of the reform: 0.1 % of IBS for the state, none for
// the municipality, 0.9 % of CBS.
void IBSCBSRegular(TDetCollectionItem &item, const char *CST, const char *cClassTrib) {
  TIBSCBS &t = item.Imposto.IBSCBS;
  t.CST = CST;
  t.cClassTrib = cClassTrib;
  TgIBSCBS &g = t.gIBSCBS;
  // The base is net of the discount: 2 × 32.90 = 65.80 gives IBS 0.07 (0.1 %) and CBS 0.59 (0.9
  // %).
  g.vBC = item.Prod.vProd - item.Prod.vDesc;
  g.gIBSUF.pIBSUF = Moeda("0.1");
  g.gIBSUF.vIBSUF = Aplicar(g.vBC, g.gIBSUF.pIBSUF);
  g.gIBSMun.pIBSMun = 0;
  g.gIBSMun.vIBSMun = 0;
  g.vIBS = g.gIBSUF.vIBSUF + g.gIBSMun.vIBSMun;
  g.gCBS.pCBS = Moeda("0.9");
  g.gCBS.vCBS = Aplicar(g.vBC, g.gCBS.pCBS);
  // vItem gets the same discounted value as the base.
  item.vItem = item.Prod.vProd - item.Prod.vDesc;
}

// A key of the test issuer for another note, valid in every check.
std::string ChaveDeOutraNota(int nNF, int cNF) {
  // Model 55, series 1, issue form 1, with the same issuer and date; only nNF and cNF vary, so
  // each reference is a distinct key.
  return ComporChaveAcesso(35, "11222333000181", 1, 55, cNF, 1, nNF, DataEmissao());
}

}  // namespace

void CalcularTotaisReforma(TNFe &n) {
  TTotal &tot = n.Total;
  // Both groups are reset, so a second call resums rather than adds.
  tot.ISTot = {};
  tot.IBSCBSTot = {};
  TIBSCBSTot &t = tot.IBSCBSTot;
  bool temIBSCBS = false;
  for (const auto &item : n.Det) {
    tot.ISTot.vIS += item.Imposto.IS.vIS;
    // IS counts for every item, and its group is marked present as soon as any item has CSTIS.
    // Items without an IBS/CBS CST skip the sums below.
    if (!item.Imposto.IS.CSTIS.empty()) tot.ISTot.Informado = true;
    const TIBSCBS &i = item.Imposto.IBSCBS;
    if (i.CST.empty()) continue;
    temIBSCBS = true;
    const TgIBSCBS &g = i.gIBSCBS;
    t.vBCIBSCBS += g.vBC;
    t.gIBS.gIBSUF.vDif += g.gIBSUF.gDif.vDif;
    t.gIBS.gIBSUF.vDevTrib += g.gIBSUF.gDevTrib.vDevTrib;
    t.gIBS.gIBSUF.vIBSUF += g.gIBSUF.vIBSUF;
    t.gIBS.gIBSMun.vDif += g.gIBSMun.gDif.vDif;
    t.gIBS.gIBSMun.vDevTrib += g.gIBSMun.gDevTrib.vDevTrib;
    t.gIBS.gIBSMun.vIBSMun += g.gIBSMun.vIBSMun;
    t.gIBS.vIBS += g.vIBS;
    t.gIBS.vCredPres += i.gCredPresOper.gIBSCredPres.vCredPres;
    t.gIBS.vCredPresCondSus += i.gCredPresOper.gIBSCredPres.vCredPresCondSus;
    t.gCBS.vDif += g.gCBS.gDif.vDif;
    t.gCBS.vDevTrib += g.gCBS.gDevTrib.vDevTrib;
    t.gCBS.vCBS += g.gCBS.vCBS;
    t.gCBS.vCredPres += i.gCredPresOper.gCBSCredPres.vCredPres;
    t.gCBS.vCredPresCondSus += i.gCredPresOper.gCBSCredPres.vCredPresCondSus;
    const TgIBSCBSMono &m = i.gIBSCBSMono;
    t.gMono.vIBSMono += m.gMonoPadrao.vIBSMono;
    t.gMono.vCBSMono += m.gMonoPadrao.vCBSMono;
    t.gMono.vIBSMonoReten += m.gMonoReten.vIBSMonoReten;
    t.gMono.vCBSMonoReten += m.gMonoReten.vCBSMonoReten;
    t.gMono.vIBSMonoRet += m.gMonoRet.vIBSMonoRet;
    t.gMono.vCBSMonoRet += m.gMonoRet.vCBSMonoRet;
    t.gEstornoCred.vIBSEstCred += i.gEstornoCred.vIBSEstCred;
    t.gEstornoCred.vCBSEstCred += i.gEstornoCred.vCBSEstCred;
  }
  // The state and federal totals are written whenever the note has IBS/CBS,
  // even when they are zero.
  t.Informado = t.gIBS.Informado = t.gCBS.Informado = temIBSCBS;
  // Must run after CalcularTotais, since it starts from ICMSTot.vNF. Only IS, IBS and CBS are
  // added; the monophase and credit sums above stay in their own groups.
  tot.vNFTot = tot.ICMSTot.vNF + tot.ISTot.vIS + t.gIBS.vIBS + t.gCBS.vCBS;
}

TNFe NFCeReforma() {
  TNFe n;
  // Totals are built in the order FecharNFCe, CalcularTotaisReforma, and then a cash payment equal
  // to ICMSTot.vNF.
  PreencherIde(n, 65, 505, 40596127);
  EmitirOffline(n);
  PreencherEmitente(n, crtRegimeNormal);
  ConsumidorCPF(n, "123.456.789-09");

  auto &i1 = NovoItem(n, "5001", "AZEITE EXTRA VIRGEM 500ML", "7890000000086", "15092000", "5102",
                      "UN", 2, 32.90);
  ICMSProprio(i1, cst00, "18");
  PISCOFINSAliquota(i1);
  IBSCBSRegular(i1, "000", "000001");

  // A basic-basket good: the rates reduced by 60 %.
  auto &i2 = NovoItem(n, "5002", "FARINHA DE MANDIOCA 1KG", "7890000000093", "11062000", "5102",
                      "UN", 3, 7.45);
  i2.Prod.vDesc = Moeda("0.35");
  ICMSProprio(i2, cst00, "7");
  PISCOFINSSemValor(i2, pis06, cof06);
  IBSCBSRegular(i2, "200", "200003");
  TgIBSCBS &g2 = i2.Imposto.IBSCBS.gIBSCBS;
  g2.gIBSUF.gRed.pRedAliq = 60;
  g2.gIBSUF.gRed.pAliqEfet = Moeda("0.04");
  // The effective rate 0.04 is 0.1 less 60 %; the base 3 × 7.45 − 0.35 = 22.00 gives 0.0088,
  // rounded to 0.01.
  g2.gIBSUF.vIBSUF = Aplicar(g2.vBC, g2.gIBSUF.gRed.pAliqEfet);
  g2.gIBSMun.gRed.pRedAliq = 60;
  g2.gIBSMun.gRed.Informado = true;  // an effective rate of zero, still declared
  // Recomputed because IBSCBSRegular summed the unreduced state value.
  g2.vIBS = g2.gIBSUF.vIBSUF;
  g2.gCBS.gRed.pRedAliq = 60;
  g2.gCBS.gRed.pAliqEfet = Moeda("0.36");
  // 0.36 is 0.9 less 60 %, so 22.00 gives 0.0792, rounded to 0.08.
  g2.gCBS.vCBS = Aplicar(g2.vBC, g2.gCBS.gRed.pAliqEfet);

  FecharNFCe(n);
  CalcularTotaisReforma(n);
  NovoPagamento(n, fpDinheiro, n.Total.ICMSTot.vNF);
  return n;
}

TNFe NFeReformaCompleta() {
  TNFe n = NFeSTIPIInterestadual();
  // Starts from the interstate note; the new nNF and cNF give it its own key.
  n.Ide.nNF = 1521;
  n.Ide.cNF = 40596128;
  n.Ide.dPrevEntrega = DateOf(DataEmissao()) + 5;
  n.Ide.cMunFGIBS = 3550308;
  n.Ide.finNFe = fnDebito;
  n.Ide.tpNFDebito = tndMultaJuros;
  n.Ide.tpNFCredito = tncReducaoValores;
  n.Ide.cIndOp = "350001";
  n.Ide.gCompraGov.tpEnteGov = tegMunicipio;
  n.Ide.gCompraGov.pRedutor = Moeda("12.5");
  n.Ide.gCompraGov.tpOperGov = togFornecimento;
  n.Ide.gCompraGov.refDFeAnt.New().refDFeAnt = ChaveDeOutraNota(1401, 11111111);
  n.Ide.gPagAntecipado.refNFe.New().refNFe = ChaveDeOutraNota(1402, 22222222);
  n.Ide.gPagAntecipado.refNFe.New().refNFe = ChaveDeOutraNota(1403, 33333333);
  n.Emit.ISUFEmit = "210123456";
  n.Ide.NFref.New().refNFeSig = ChaveDeOutraNota(1400, 10101010);

  // Groups of the layout the other test notes leave out.
  TProd &p1 = n.Det[0].Prod;
  auto &cred = p1.gCred.New();
  cred.cCredPresumido = "SP000207";
  cred.pCredPresumido = Moeda("1.5");
  cred.vCredPresumido = Moeda("8.70");
  // Copies the first credit into a second entry and then changes only its code, so the two entries
  // differ in cCredPresumido.
  p1.gCred.New() = cred;
  p1.gCred[1].cCredPresumido = "SP00020701";
  p1.infProdNFF.cProdFisco = "12345678901234";
  p1.infProdNFF.cOperNFF = "123";
  p1.infProdEmb.xEmb = "LATA";
  p1.infProdEmb.qVolEmb = 18;
  p1.infProdEmb.uEmb = "L";
  n.Det[0].obsItem.obsCont.xCampo = "Cor";
  n.Det[0].obsItem.obsCont.xTexto = "BRANCO GELO";
  n.Det[0].obsItem.obsFisco.xCampo = " Lote ";
  n.Det[0].obsItem.obsFisco.xTexto = "L2026-12";
  TComb &comb = n.Det[1].Prod.comb;
  comb.cProdANP = 820101012;
  comb.descANP = "OLEO DIESEL B S10 - COMUM";
  comb.UFcons = "RJ";
  comb.pBio = 15;
  auto &o1 = comb.origComb.New();
  o1.indImport = "0";
  o1.cUFOrig = 35;
  o1.pOrig = 60;
  auto &o2 = comb.origComb.New();
  o2.indImport = "1";
  o2.cUFOrig = 33;
  o2.pOrig = 40;
  auto &proc = n.InfAdic.procRef.New();
  proc.nProc = "CONVENIO 123/2025";
  proc.indProc = ipCONFAZ;
  proc.tpAto = "15";
  n.infSolicNFF.xSolic = "EMISSAO SOLICITADA PELO ADQUIRENTE";
  n.agropecuario.guiaTransito.tpGuia = "1";
  n.agropecuario.guiaTransito.UFGuia = "SP";
  n.agropecuario.guiaTransito.serieGuia = "A";
  n.agropecuario.guiaTransito.nGuia = "123456";

  // Item 1: IS and the regular IBS/CBS with every optional group.
  TDetCollectionItem &i1 = n.Det[0];
  i1.Prod.tpCredPresIBSZFM = tcpBensCapital;
  i1.Prod.indBemMovelUsado = ibmBemMovelUsado;
  TIS &is = i1.Imposto.IS;
  is.CSTIS = "000";
  is.cClassTribIS = "000001";
  is.vBCIS = Moeda("579.80");
  is.pIS = Moeda("2.5");
  is.adRemIS = Moeda("1.25");
  is.uTrib = "LT";
  is.qTrib = 2;
  is.vIS = Moeda("14.50");
  // Gives a base of 579.80 with 0.58 IBS and 5.22 CBS, the figures repeated in gTribRegular and
  // gTribCompraGov below.
  IBSCBSRegular(i1, "000", "000001");
  TIBSCBS &t1 = i1.Imposto.IBSCBS;
  t1.indDoacao = idoDoacao;
  TgIBSCBS &g = t1.gIBSCBS;
  g.gIBSUF.gDif.pDif = 10;
  g.gIBSUF.gDif.vDif = Moeda("0.06");
  g.gIBSUF.gDevTrib.pDevTrib = 5;
  g.gIBSUF.gDevTrib.vDevTrib = Moeda("0.03");
  g.gIBSUF.gRed.pRedAliq = 30;
  g.gIBSUF.gRed.pAliqEfet = Moeda("0.07");
  g.gIBSMun.gDif.Informado = true;  // declared with zeros
  g.gIBSMun.gDevTrib.vDevTrib = Moeda("0.01");
  g.gIBSMun.gRed.pRedAliq = 30;
  g.gCBS.gDif.pDif = Moeda("12.3456");
  g.gCBS.gDif.vDif = Moeda("0.64");
  g.gCBS.gDevTrib.vDevTrib = Moeda("0.02");
  g.gCBS.gRed.pRedAliq = 30;
  g.gCBS.gRed.pAliqEfet = Moeda("0.63");
  g.gCBS.gALCZFMCBS.tpALCZFMCBS = tazCodigo2;
  g.gCBS.gALCZFMCBS.nProcSuframa = "SUF2026001";
  g.gCBS.gALCZFMCBS.pAliqEfetRegCBS = Moeda("0.9");
  g.gCBS.gALCZFMCBS.vTribRegCBS = Moeda("5.22");
  g.gTribRegular.CSTReg = "000";
  g.gTribRegular.cClassTribReg = "000001";
  g.gTribRegular.pAliqEfetRegIBSUF = Moeda("0.1");
  g.gTribRegular.vTribRegIBSUF = Moeda("0.58");
  g.gTribRegular.pAliqEfetRegIBSMun = Moeda("0.05");
  g.gTribRegular.vTribRegIBSMun = Moeda("0.29");
  g.gTribRegular.pAliqEfetRegCBS = Moeda("0.9");
  g.gTribRegular.vTribRegCBS = Moeda("5.22");
  g.gTribCompraGov.pAliqIBSUF = Moeda("0.1");
  g.gTribCompraGov.vTribIBSUF = Moeda("0.58");
  g.gTribCompraGov.pAliqIBSMun = Moeda("0.05");
  g.gTribCompraGov.vTribIBSMun = Moeda("0.29");
  g.gTribCompraGov.pAliqCBS = Moeda("0.9");
  g.gTribCompraGov.vTribCBS = Moeda("5.22");
  t1.gEstornoCred.vIBSEstCred = Moeda("0.11");
  t1.gEstornoCred.vCBSEstCred = Moeda("0.99");
  t1.gCredPresOper.vBCCredPres = Moeda("579.80");
  t1.gCredPresOper.cCredPres = "01";
  t1.gCredPresOper.gIBSCredPres.pCredPres = 1;
  t1.gCredPresOper.gIBSCredPres.vCredPres = Moeda("5.80");
  t1.gCredPresOper.gCBSCredPres.pCredPres = 2;
  t1.gCredPresOper.gCBSCredPres.vCredPresCondSus = Moeda("11.60");
  i1.DFeReferenciado.chaveAcesso = ChaveDeOutraNota(1404, 44444444);
  i1.DFeReferenciado.nItem = 3;

  // Item 2: monophase fuel, every monophase group, and the presumed credit of
  // the Manaus free zone.
  TDetCollectionItem &i2 = n.Det[1];
  TIBSCBS &t2 = i2.Imposto.IBSCBS;
  t2.CST = "620";
  t2.cClassTrib = "620001";
  TgIBSCBSMono &m = t2.gIBSCBSMono;
  m.gMonoPadrao.qBCMono = Moeda("100.5");
  m.gMonoPadrao.adRemIBS = Moeda("1.1");
  m.gMonoPadrao.adRemCBS = Moeda("2.2");
  m.gMonoPadrao.vIBSMono = Moeda("110.55");
  m.gMonoPadrao.vCBSMono = Moeda("221.10");
  m.gMonoReten.qBCMonoReten = Moeda("50.25");
  m.gMonoReten.adRemIBSReten = Moeda("1.3");
  m.gMonoReten.vIBSMonoReten = Moeda("65.33");
  m.gMonoReten.adRemCBSReten = Moeda("2.4");
  m.gMonoReten.vCBSMonoReten = Moeda("120.60");
  m.gMonoRet.qBCMonoRet = Moeda("10.0001");
  m.gMonoRet.adRemIBSRet = Moeda("1.5");
  m.gMonoRet.vIBSMonoRet = Moeda("15.00");
  m.gMonoRet.adRemCBSRet = Moeda("2.6");
  m.gMonoRet.vCBSMonoRet = Moeda("26.00");
  m.gMonoDif.pDifIBS = 20;
  m.gMonoDif.vIBSMonoDif = Moeda("22.11");
  m.gMonoDif.pDifCBS = 25;
  m.gMonoDif.vCBSMonoDif = Moeda("55.28");
  m.vTotIBSMonoItem = Moeda("88.44");
  m.vTotCBSMonoItem = Moeda("165.82");
  t2.gCredPresIBSZFM.competApur = "2026-11";
  t2.gCredPresIBSZFM.tpCredPresIBSZFM = tcpBensIntermediarios;
  t2.gCredPresIBSZFM.vCredPresIBSZFM = Moeda("3.21");
  // Set here because this item does not go through IBSCBSRegular.
  i2.vItem = i2.Prod.vProd;

  // Item 3: a credit transfer; item 4: an adjustment of the period.
  auto &i3 = NovoItem(n, "PRD-003", "TRANSFERENCIA DE CREDITO", "", "00", "5949", "UN", 1, 1.00);
  i3.Imposto.ICMS.CST = cst90;
  PISCOFINSSemValor(i3, pis49, cof49);
  i3.Imposto.IBSCBS.CST = "800";
  i3.Imposto.IBSCBS.cClassTrib = "800001";
  i3.Imposto.IBSCBS.gTransfCred.vIBS = Moeda("12.34");
  i3.Imposto.IBSCBS.gTransfCred.vCBS = Moeda("56.78");
  auto &i4 = NovoItem(n, "PRD-004", "AJUSTE DE COMPETENCIA", "", "00", "5949", "UN", 1, 1.00);
  i4.Imposto.ICMS.CST = cst90;
  PISCOFINSSemValor(i4, pis49, cof49);
  i4.Imposto.IBSCBS.CST = "811";
  i4.Imposto.IBSCBS.cClassTrib = "811001";
  i4.Imposto.IBSCBS.gAjusteCompet.competApur = "2026-10";
  i4.Imposto.IBSCBS.gAjusteCompet.vIBS = Moeda("1.23");
  i4.Imposto.IBSCBS.gAjusteCompet.vCBS = Moeda("4.56");

  // Both sums are redone because items were added, and the reform sums must follow the ICMS ones.
  CalcularTotais(n);
  CalcularTotaisReforma(n);
  // CalcularTotaisReforma sets only the flags of the total, IBS and CBS groups, so the monophase
  // group is marked here.
  n.Total.IBSCBSTot.gMono.Informado = true;
  // The installments of the base note are dropped, and the invoice takes the new vNF, which grew
  // with items 3 and 4.
  n.Cobr.Dup.Clear();
  n.Cobr.Fat.vOrig = n.Cobr.Fat.vLiq = n.Total.ICMSTot.vNF;
  // The base note's payment is lowered by 10, so with the card payment of 10 the payments again
  // add up to vNF.
  n.pag[0].vPag = n.Total.ICMSTot.vNF - 10;
  n.pag[0].dPag = DateOf(DataEmissao()) + 30;
  n.pag[0].CNPJPag = "11222333000181";
  n.pag[0].UFPag = "SP";
  auto &cartao = NovoPagamento(n, fpCartaoCredito, 10);
  cartao.tpIntegra = tiPagIntegrado;
  cartao.CNPJ = "09876543000141";
  cartao.tBand = bcVisa;
  cartao.cAut = "123456";
  cartao.CNPJReceb = "11222333000181";
  cartao.idTermPag = "TERMINAL-07";

  n.infPAA.CNPJPAA = "33445566000186";
  // PAA filler of RSA-2048 size; seeds 4 and 5 keep it distinct from the note's own signature.
  n.infPAA.PAASignature.SignatureValue = Base64(Bytes(256, 4));
  n.infPAA.PAASignature.RSAKeyValue.Modulus = Base64(Bytes(256, 5));
  n.infPAA.PAASignature.RSAKeyValue.Exponent = "AQAB";
  return n;
}

std::vector<TNotaTeste> NotasDaReforma() {
  // Each entry pairs an output file name with its factory; the generator appends this list only
  // when --reforma is given.
  return {{"nfce_reforma", NFCeReforma}, {"nfe_reforma_completa", NFeReformaCompleta}};
}

std::vector<TNotaTeste> NotasDeConformidade() {
  // Factories are stored rather than called, so each Criar builds a fresh note.
  return {{"nfce_simples_nacional", NFCeSimplesNacional},
          {"nfce_regime_normal", NFCeRegimeNormal},
          {"nfe_st_ipi_interestadual", NFeSTIPIInterestadual},
          {"nfce_cartao_troco", NFCeCartaoComTroco},
          {"nfce_varios_pagamentos", NFCeVariosPagamentos}};
}

}  // namespace notasteste
