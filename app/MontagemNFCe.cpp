#include "app/MontagemNFCe.h"

#include <optional>
#include <vector>

#include "app/Comunicador.h"
#include "app/Consultas.h"
#include "app/RegrasNFCe.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/FiscalException.h"

namespace {

const QString kSqlCliente = QStringLiteral(
    "SELECT C.*,M.CODIGO_MUNICIPIO FROM CLIENTE C INNER JOIN MUNICIPIOS M ON "
    "(C.CIDADE=M.DESCRICAO) \nwhere CODIGO = :ccodigo");
const QString kSqlItens =
    QStringLiteral("select * from cupom_item where cod_cupom = :cod_cupom order by item");
const QString kSqlProduto = QStringLiteral(
    "select CODIGO, NOME,COD_BARRA,NCM,CST,ALIQNACIONAL,CSOSN,CEST,CFOP, UNIDADE, C_BENEF, "
    "PRED_BC from ESTOQUE \nwhere CODIGO = :pcodigo");
const QString kSqlFormas = QStringLiteral("select * from cupom_forma where cod_cupom = :cod_cupom");

[[noreturn]] void Falhar(const QString &mensagem) {
  throw EFiscalDFeException(mensagem.toStdString());
}

std::string U(const QString &texto) {
  return texto.toStdString();
}

QVariant Campo(const QSqlRecord &linha, const char *campo) {
  const int i = linha.indexOf(QLatin1String(campo));
  if (i < 0) Falhar(QStringLiteral("Campo %1 não encontrado na consulta.").arg(campo));
  return linha.value(i);
}

QString Texto(const QSqlRecord &linha, const char *campo) {
  const QVariant v = Campo(linha, campo);
  return v.isNull() ? QString() : v.toString();
}

int Inteiro(const QSqlRecord &linha, const char *campo) {
  return ValorInteiro(Campo(linha, campo), QLatin1String(campo));
}

Currency Moeda(const QSqlRecord &linha, const char *campo) {
  return ValorMoeda(Campo(linha, campo), QLatin1String(campo));
}

int InteiroDoTexto(const QString &texto, const QString &oQue) {
  bool ok = false;
  const int n = texto.trimmed().toInt(&ok);
  if (!ok) Falhar(QStringLiteral("\"%1\" não é um número inteiro válido (%2).").arg(texto, oQue));
  return n;
}

// The issuer's tax regime and its PIS and COFINS rates, read at the first item.
struct TRegime {
  bool Normal = false;
  Currency PIS, COFINS;
};

TRegime LerRegime(TComunicador &c) {
  TRegime r;
  r.Normal = c.RetornaIntegerTabela(QStringLiteral("CRT"), QStringLiteral("EMITENTE"),
                                    QStringLiteral("COD_EMP"), 1) >= 3;
  if (r.Normal) {
    r.PIS = ValorMoeda(c.RetornaCampoTabela(QStringLiteral("PIS"), QStringLiteral("EMITENTE")),
                       QStringLiteral("EMITENTE.PIS"));
    r.COFINS =
        ValorMoeda(c.RetornaCampoTabela(QStringLiteral("COFINS"), QStringLiteral("EMITENTE")),
                   QStringLiteral("EMITENTE.COFINS"));
  }
  return r;
}

// Working sums of one assembly or repair.
struct TSomas {
  Currency vProd, vDesc, vOutro, vBC, vICMS, vICMSDeson, vPIS, vCOFINS, vTotTrib;
};

// A money value as the note writes it: two places, ties to even.
Currency ComoEscrito(Currency valor) {
  return valor.Round(2);
}

QSqlRecord LerProduto(TComunicador &c, const QVariant &codigo) {
  const std::vector<QSqlRecord> linhas =
      ConsultarLinhas(c.Banco(), kSqlProduto, {{QStringLiteral(":pcodigo"), codigo}});
  if (linhas.empty())
    Falhar(QStringLiteral("Produto %1 não encontrado na tabela ESTOQUE.").arg(codigo.toString()));
  return linhas.front();
}

// The product fields the assembly and the repair both take from ESTOQUE.
void PreencherDoProduto(TProd &prod, const QSqlRecord &produto) {
  prod.cProd = std::to_string(Inteiro(produto, "CODIGO"));
  prod.uCom = U(Texto(produto, "UNIDADE"));
  prod.uTrib = "1";
  prod.cEAN = prod.cEANTrib = CodigoBarrasNFCe(Texto(produto, "COD_BARRA"));
}

void SomarValores(const TProd &prod, TSomas &s) {
  s.vProd += ComoEscrito(prod.vProd);
  // The POS rounds these for display, halves away from zero.
  s.vDesc += prod.vDesc.RoundHalfUp(2);
  s.vOutro += prod.vOutro.RoundHalfUp(2);
}

bool CSTEntre(TpcnCSTIcms cst, std::initializer_list<TpcnCSTIcms> lista) {
  for (TpcnCSTIcms c : lista)
    if (cst == c) return true;
  return false;
}

// The item's approximate taxes, ICMS, PIS and COFINS.  `cst` is the ICMS
// situation of the normal regime (the sale item's in the assembly, the
// product's in the repair).
void CalcularImpostos(TDetCollectionItem &det, const QSqlRecord &produto, const QString &cst,
                      const TRegime &regime, TSomas &s) {
  TProd &prod = det.Prod;
  TImposto &imposto = det.Imposto;
  prod.cBenef = U(Texto(produto, "C_BENEF"));
  const Currency aliquota = Moeda(produto, "ALIQNACIONAL");
  imposto.vTotTrib = ArredondarABNTPercentual(prod.vProd, aliquota);
  s.vTotTrib += imposto.vTotTrib;

  TICMS &icms = imposto.ICMS;
  if (regime.Normal) {
    icms.CST = CSTIcmsNFCe(cst, icms.CST);
    icms.orig = oeNacional;
    icms.pRedBC = Moeda(produto, "PRED_BC");
    icms.modBC = dbiValorOperacao;
    icms.vBC = prod.vProd - prod.vDesc + prod.vOutro + prod.vFrete;
    if (icms.pRedBC > Currency()) icms.vBC = Percentual(icms.vBC, Currency(100) - icms.pRedBC);
    icms.pICMS = aliquota;
    icms.vICMS = Percentual(icms.vBC, icms.pICMS);
    if (!CSTEntre(icms.CST, {cst40, cst41, cst60})) {
      s.vBC += ComoEscrito(icms.vBC);
      s.vICMS += ComoEscrito(icms.vICMS);
    }
    if (CSTEntre(icms.CST, {cst20, cst30, cst40, cst41, cst50, cst70, cst90})) {
      icms.vICMSDeson = icms.vICMS;
      icms.motDesICMS = mdiOutros;
      s.vICMSDeson += ComoEscrito(icms.vICMSDeson);
    }
    TPIS &pis = imposto.PIS;
    pis.CST = pis01;
    pis.vBC = prod.vProd;
    pis.pPIS = regime.PIS;
    pis.vPIS = Percentual(pis.vBC, pis.pPIS);
    pis.qBCProd = pis.vAliqProd = Currency();
    TCOFINS &cofins = imposto.COFINS;
    cofins.CST = cof01;
    cofins.vBC = prod.vProd;
    cofins.pCOFINS = regime.COFINS;
    cofins.vCOFINS = Percentual(cofins.vBC, cofins.pCOFINS);
    cofins.qBCProd = cofins.vAliqProd = Currency();
  } else {
    icms.CSOSN = CSOSNNFCe(Texto(produto, "CSOSN"));
    icms.pCredSN = icms.vCredICMSSN = icms.vBC = icms.pICMS = icms.vICMS = icms.pRedBC =
        icms.pMVAST = icms.pRedBCST = icms.vBCST = icms.pICMSST = icms.vICMSST = Currency();
    icms.orig = oeNacional;
    icms.modBC = dbiValorOperacao;
    icms.modBCST = dbisMargemValorAgregado;
    s.vBC = s.vICMS = Currency();
  }
  // What the item carries (in Simples Nacional its starting or loaded values).
  s.vPIS += ArredondarABNT(imposto.PIS.vPIS);
  s.vCOFINS += ArredondarABNT(imposto.COFINS.vCOFINS);
}

// The rounding differences between the note's discount and surcharge and
// its items' go onto the first item; then the totals.
void FecharTotais(TNFe &nfe, const TSomas &s, Currency vDesc, Currency vOutro) {
  if (nfe.Det.Count() == 0) Falhar(QStringLiteral("A nota não tem itens."));
  TProd &primeiro = nfe.Det[0].Prod;
  primeiro.vDesc += vDesc - s.vDesc;
  primeiro.vOutro += vOutro - s.vOutro;

  TICMSTot &t = nfe.Total.ICMSTot;
  t.vBC = s.vBC;
  t.vICMS = s.vICMS;
  t.vBCST = t.vST = t.vFrete = t.vSeg = t.vII = t.vIPI = Currency();
  t.vProd = s.vProd;
  t.vDesc = vDesc;
  t.vICMSDeson = s.vICMSDeson;
  t.vPIS = s.vPIS;
  t.vCOFINS = s.vCOFINS;
  t.vOutro = vOutro;
  t.vNF = t.vProd - t.vDesc + t.vOutro;
  t.vTotTrib = s.vTotTrib;
  TISSQNtot &issqn = nfe.Total.ISSQNtot;
  issqn.vServ = issqn.vBC = issqn.vISS = issqn.vPIS = issqn.vCOFINS = Currency();
  nfe.Transp.modFrete = mfSemFrete;
}

}  // namespace

bool Gerarnfce(TComunicador &c, TFiscalNFe &FiscalNFCe, const QSqlRecord &venda,
               const QString &NumNFe, const TAplicarCasasDecimais &AplicarCasasDecimais) {
  TNFe &nfe = FiscalNFCe.NotasFiscais().Add().NFe();
  try {
    auto emitente = [&c](const char *coluna) {
      return c.RetornaStringTabela(QLatin1String(coluna), QStringLiteral("EMITENTE"),
                                   QStringLiteral("COD_EMP"), 1);
    };
    const int numero = InteiroDoTexto(NumNFe, QStringLiteral("número da NFC-e"));
    nfe.Ide.cNF = CodigoNumericoNFCe(numero);

    const QString uf = emitente("UF");
    const int cMun = InteiroDoTexto(emitente("COD_MUNICIPIO_IBGE"),
                                    QStringLiteral("EMITENTE.COD_MUNICIPIO_IBGE"));
    TIde &ide = nfe.Ide;
    ide.natOp = "VENDA AO CONSUMIDOR FINAL";
    ide.indPag = ipVista;
    ide.modelo = 65;
    ide.serie = Inteiro(venda, "NFCE_SERIE");
    ide.nNF = numero;
    ide.dEmi = Now();
    ide.dSaiEnt = Now();
    ide.hSaiEnt = Now();
    ide.tpNF = tnSaida;
    ide.tpEmis = teNormal;
    ide.tpAmb = FiscalNFCe.Configuracoes().WebServices().Ambiente();
    ide.cUF = UFtoCUF(U(uf));
    ide.cMunFG = cMun;
    ide.finNFe = fnNormal;
    ide.tpImp = tiNFCe;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;
    FiscalNFCe.Configuracoes().Geral().SetVersaoDF(ve400);

    const TEmitenteCache &cache = c.Emitente();
    TEmit &emissor = nfe.Emit;
    emissor.CNPJCPF = U(cache.cnpj);
    emissor.IE = U(cache.ie);
    emissor.xNome = U(cache.filial);
    emissor.xFant = U(cache.fantasia);
    emissor.IM = U(FiltrarDigitos(cache.im));
    emissor.CNAE = U(FiltrarDigitos(cache.cnae));
    TenderEmit &enderEmit = emissor.EnderEmit;
    enderEmit.fone = U(FiltrarDigitos(cache.telefone));
    enderEmit.CEP = InteiroDoTexto(FiltrarDigitos(cache.cep), QStringLiteral("CEP do emitente"));
    enderEmit.xLgr = U(emitente("ENDERECO"));
    enderEmit.nro = U(emitente("ENDERECO_NUMERO"));
    enderEmit.xCpl = U(emitente("COMPLEMENTO"));
    enderEmit.xBairro = U(emitente("BAIRRO"));
    enderEmit.cMun = cMun;
    enderEmit.xMun = U(emitente("CIDADE"));
    enderEmit.UF = U(uf);
    enderEmit.cPais = 1058;
    enderEmit.xPais = "BRASIL";
    emissor.IEST.clear();

    const TConfigRespTec &respTec = c.RespTec();
    nfe.infRespTec.CNPJ = U(respTec.CNPJ);
    nfe.infRespTec.xContato = U(respTec.Contato);
    nfe.infRespTec.email = U(respTec.Email);
    nfe.infRespTec.fone = U(respTec.Fone);
    nfe.infRespTec.idCSRT = 0;
    nfe.infRespTec.hashCSRT.clear();

    emissor.CRT = CRTNFCe(c.RetornaIntegerTabela(QStringLiteral("CRT"), QStringLiteral("EMITENTE"),
                                                 QStringLiteral("COD_EMP"), 1));

    // No customer, or a city missing from MUNICIPIOS: every value empty.
    const std::vector<QSqlRecord> clientes = ConsultarLinhas(
        c.Banco(), kSqlCliente, {{QStringLiteral(":ccodigo"), Inteiro(venda, "COD_CLIENTE")}});
    auto cliente = [&clientes](const char *campo) {
      return clientes.empty() ? QString() : Texto(clientes.front(), campo);
    };
    TDest &dest = nfe.Dest;
    dest.CNPJCPF = U(FiltrarDigitos(cliente("CPF")));
    dest.ISUF.clear();
    dest.xNome = U(cliente("NOME"));
    dest.indIEDest = inNaoContribuinte;
    TenderDest &enderDest = dest.EnderDest;
    enderDest.fone.clear();
    const QString cep = cliente("CEP").trimmed();
    enderDest.CEP =
        cep.isEmpty() ? 0 : InteiroDoTexto(FiltrarDigitos(cep), QStringLiteral("CEP do cliente"));
    enderDest.xLgr = U(cliente("ENDERECO"));
    enderDest.nro = U(cliente("END_NUM"));
    enderDest.xCpl = U(cliente("COMPLEMENTO"));
    enderDest.xBairro = U(cliente("BAIRRO"));
    enderDest.cMun = cliente("CODIGO_MUNICIPIO").trimmed().toInt();
    enderDest.xMun = U(cliente("CIDADE"));
    enderDest.UF = U(uf);
    enderDest.cPais = 1058;
    enderDest.xPais = "BRASIL";

    const TCasasDecimaisDANFE casas = CasasDecimaisDANFE(
        c.RetornaIntegerTabela(QStringLiteral("CONFERE_CASA_DECIMAL"), QStringLiteral("PARAMETROS"),
                               QStringLiteral("COD_CAIXA"), c.CodCaixa()));
    if (AplicarCasasDecimais) AplicarCasasDecimais(casas);

    const QString codigo = Texto(venda, "CODIGO");
    TSomas s;
    std::optional<TRegime> regime;
    int contador = 1;
    for (const QSqlRecord &item :
         ConsultarLinhas(c.Banco(), kSqlItens, {{QStringLiteral(":cod_cupom"), codigo}})) {
      const QSqlRecord produto = LerProduto(c, Inteiro(item, "cod_produto"));
      TDetCollectionItem &det = nfe.Det.New();
      TProd &prod = det.Prod;
      prod.nItem = contador++;
      PreencherDoProduto(prod, produto);
      prod.xProd = U(Texto(produto, "NOME"));
      prod.NCM = U(FiltrarDigitos(Texto(produto, "NCM")));
      prod.EXTIPI.clear();
      prod.CFOP = U(Texto(produto, "CFOP"));
      prod.CEST = U(Texto(produto, "CEST"));
      prod.qCom = prod.qTrib = Moeda(item, "QTDE");
      prod.vUnCom = prod.vUnTrib = Moeda(item, "VALOR_UNITARIO").ToDouble();
      prod.vProd = ValorProduto(prod.vUnCom, prod.qCom);
      prod.vDesc = Moeda(item, "VALOR_DESCONTO");
      prod.vOutro = Moeda(item, "VALOR_ACRESCIMO");
      prod.vFrete = prod.vSeg = Currency();
      SomarValores(prod, s);
      if (!regime) regime = LerRegime(c);
      CalcularImpostos(det, produto, Texto(item, "CST"), *regime, s);
    }
    FecharTotais(nfe, s, Moeda(venda, "VALOR_DESCONTO"), Moeda(venda, "VALOR_ACRESCIMO"));

    Currency pagos;
    for (const QSqlRecord &linha :
         ConsultarLinhas(c.Banco(), kSqlFormas, {{QStringLiteral(":cod_cupom"), codigo}})) {
      TpagCollectionItem &pagamento = nfe.pag.New();
      pagamento.tpIntegra = tiPagNaoIntegrado;
      pagamento.vPag = Moeda(linha, "valor");
      pagamento.tPag = FormaPagamentoNFCe(Texto(linha, "forma"));
      pagos += pagamento.vPag;
      nfe.pag.vTroco = pagos - nfe.Total.ICMSTot.vNF;
    }

    nfe.InfAdic.infCpl = InformacaoComplementarNFCe(uf, emissor.CRT);
    nfe.InfAdic.infAdFisco.clear();
    return true;
  } catch (const std::exception &e) {
    c.Log(QStringLiteral("Erro na geração da NFCE\rErro: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

bool ReparaNFCe(TComunicador &c, TFiscalNFe &FiscalNFCe, const QString &NumNFe, int Rej,
                const QString &Aux1, const QString &Aux2) {
  try {
    TNFe &nfe = FiscalNFCe.NotasFiscais().Items(0).NFe();
    nfe.Ide.cNF = CodigoNumericoNFCe(InteiroDoTexto(NumNFe, QStringLiteral("número da NFC-e")));
    const bool corrigirNCM = Rej == 778;
    const int itemNCM = corrigirNCM ? InteiroDoTexto(Aux1, QStringLiteral("item a corrigir")) : 0;

    TSomas s;
    std::optional<TRegime> regime;
    int contador = 1;
    for (TDetCollectionItem &det : nfe.Det) {
      TProd &prod = det.Prod;
      const QSqlRecord produto = LerProduto(c, QString::fromStdString(prod.cProd));
      prod.nItem = contador++;
      PreencherDoProduto(prod, produto);
      if (!corrigirNCM)
        prod.NCM = U(FiltrarDigitos(Texto(produto, "NCM")));
      else if (prod.nItem == itemNCM)
        prod.NCM = U(Aux2);
      prod.EXTIPI.clear();
      prod.CFOP = U(Texto(produto, "CFOP"));
      prod.CEST = U(Texto(produto, "CEST"));
      prod.vProd = ValorProduto(prod.vUnCom, prod.qCom);
      prod.vFrete = prod.vSeg = Currency();
      SomarValores(prod, s);
      if (!regime) regime = LerRegime(c);
      CalcularImpostos(det, produto, Texto(produto, "CST"), *regime, s);
    }
    const TICMSTot &atual = nfe.Total.ICMSTot;
    FecharTotais(nfe, s, atual.vDesc, atual.vOutro);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}
