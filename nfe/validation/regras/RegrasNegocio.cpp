// The rules are tables of (wording, condition), in the order of the
// authority's catalogue; each wording starts with its code, so a row reads
// like a line of the official list.  The engine below the tables only walks
// them: per note, per item and per entry of a list.
#include "nfe/validation/regras/RegrasNegocio.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "nfe/model/NFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/validation/Validador.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/Localidades.h"

namespace {

constexpr TDateTime Segundo = 1.0 / 86400;
constexpr int ProdutoGLP = 210203001;  // ANP code of liquefied petroleum gas
constexpr std::string_view SemGTIN = "SEM GTIN";
// The CFOPs an NFC-e may carry; the authority's own list, searched as text.
constexpr std::string_view CFOPsNFCe = "XXXX,5101,5102,5103,5104,5115,5405,5656,5667,5933";

// Sums over the items that count towards the note's total.
struct TSomas {
  Currency vTotTrib, vBC, vICMS, vICMSDeson, vBCST, vICMSST, vFCP, vFCPST, vFCPSTRet;
  Currency vProd, vFrete, vSeg, vDesc, vOutro, vII, vIPI, vIPIDevol;
  Currency vPISProdutos, vCOFINSProdutos, vPISServicos, vCOFINSServicos;
  Currency vPag;  // every payment
};

// The note under examination and what the conditions read beside it.  The
// pointers name the entry a rule is being evaluated on.
struct TExame {
  const TNFe &n;
  const TConfigRegras &cfg;
  TDateTime R;      // now + 300 s
  bool V400;        // layout 4.00 or above
  int cUFEmitente;  // state code of the issuer's UF, 0 when it has none
  TSomas Soma{};
  bool FaturamentoDireto = false;   // some item is a vehicle sold by direct billing
  bool Importacao = false;          // some item's CFOP is an import (3xxx)
  bool CombustivelOutraUF = false;  // 4.00: fuel consumed in another state

  const TDetCollectionItem *Item = nullptr;
  bool Servico = false;
  const TRastroCollectionItem *Rastro = nullptr;
  const TmedCollectionItem *Med = nullptr;
  const TDupCollectionItem *Dup = nullptr;
  TDateTime VencimentoAnterior = 0;
  const TpagCollectionItem *Pag = nullptr;
  const TautXMLCollectionItem *Aut = nullptr;

  const TIde &ide() const { return n.Ide; }
  const TProd &prod() const { return Item->Prod; }
  const TImposto &imp() const { return Item->Imposto; }
  bool NFCe() const { return n.Ide.modelo == 65; }
};

// --- what the conditions share ------------------------------------------------------

template <typename T>
bool Um(T valor, std::initializer_list<T> conjunto) {
  for (T v : conjunto)
    if (v == valor) return true;
  return false;
}

std::string_view Aparado(std::string_view s) {
  while (!s.empty() && str::IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && str::IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}
bool Preenchido(std::string_view s) {
  return !str::IsBlank(s);
}
bool AlgumPositivo(std::initializer_list<Currency> valores) {
  for (Currency v : valores)
    if (v > Currency()) return true;
  return false;
}

// Characters of a document number that count (digits, and the letters of an
// alphanumeric CNPJ), as the CNPJ-or-CPF check counts them.
std::size_t TamanhoDocumento(std::string_view doc) {
  std::size_t n = 0;
  for (char c : doc)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++n;
  return n;
}
bool CPFInvalido(std::string_view doc) {
  return !ConferirCPF(doc).empty();
}
bool CNPJInvalido(std::string_view doc) {
  return !ConferirCNPJ(doc).empty();
}
bool IEInvalida(std::string_view ie, std::string_view uf) {
  return !ConferirInscEstadual(ie, uf).empty();
}

// IBGE code of a state abbreviation; 0 for "EX" and anything else.
int CodigoDaUF(std::string_view uf) {
  const int c = UFtoCUF(uf);
  return c < 0 ? 0 : c;
}
// The first two characters of a municipality code's decimal text.
std::string UFDoMunicipioTexto(int cMun) {
  return std::to_string(cMun).substr(0, 2);
}
int UFDoMunicipio(int cMun) {
  return str::StrToIntDef(UFDoMunicipioTexto(cMun), 0);
}

bool MaisDe30Dias(TDateTime de, TDateTime ate) {
  return ate - de > 30.0;
}

// A barcode the authority checks: given and not the "no barcode" word.
bool GTINInformado(std::string_view gtin) {
  const std::string_view g = Aparado(gtin);
  return !g.empty() && g != SemGTIN;
}
bool SemCodigoDeBarras(std::string_view gtin) {
  const std::string_view g = Aparado(gtin);
  return g.empty() || g == SemGTIN;
}

// The part of `texto` at the 1-based position, empty past its end.
std::string_view Trecho(std::string_view texto, std::size_t posicao, std::size_t tamanho) {
  return posicao - 1 < texto.size() ? texto.substr(posicao - 1, tamanho) : std::string_view();
}

// The key in infNFe.ID agrees with the fields it is made of.
bool ChaveConfere(const TExame &e) {
  const TIde &i = e.ide();
  const std::string k = "NFe" + ApenasNumerosChave(e.n.infNFe.ID);
  const std::string partes[] = {
      InteiroComZeros(i.cUF, 2),    FormatDateTime("yy", i.dEmi),
      FormatDateTime("mm", i.dEmi), str::PadLeft(ApenasNumerosDocumento(e.n.Emit.CNPJCPF), 14, '0'),
      InteiroComZeros(i.modelo, 2), InteiroComZeros(i.serie, 3),
      InteiroComZeros(i.nNF, 9),    EnumToStr(i.tpEmis),
      InteiroComZeros(i.cNF, 8)};
  std::size_t posicao = 4;
  for (const std::string &p : partes) {
    if (Trecho(k, posicao, p.size()) != p) return false;
    posicao += p.size();
  }
  return true;
}

// Pick-up and delivery places share their three rules.
bool ExteriorSemMunicipioExterior(const TLocal &l) {
  return l.UF == "EX" && l.cMun != 9999999;
}
bool MunicipioDoLocalInvalido(const TLocal &l) {
  return l.UF != "EX" && !l.xMun.empty() && !MunicipioValido(l.cMun);
}
// Abroad the municipality is 9999999 (513, 515), which belongs to no state.
bool MunicipioForaDaUFDoLocal(const TLocal &l) {
  return !l.UF.empty() && l.UF != "EX" && l.cMun > 0 && UFDoMunicipio(l.cMun) != CodigoDaUF(l.UF);
}

bool DadosDoVeiculo(const TNFe &n) {
  const TveicTransp &v = n.Transp.veicTransp;
  return Preenchido(v.placa) || Preenchido(v.UF) || Preenchido(v.RNTC);
}

bool NormalOuComplementar(const TExame &e) {
  return Um(e.ide().finNFe, {fnNormal, fnComplementar});
}

// --- the rules ----------------------------------------------------------------------

// How often a rule is evaluated: once, or once per entry of a list.
enum class TPor { Uma, CadaParcela, CadaPagamento, CadaAutorizado, CadaRastro, CadaMed };

struct TRegra {
  const char *Mensagem;  // starts with the code
  bool (*Falha)(const TExame &);
  TPor Por = TPor::Uma;
};

using E = const TExame &;

// All notes: identification, issuer, places, carrier.
const TRegra RegrasGerais[] = {
    {"701-Rejeição: Versão inválida", [](E e) { return e.n.infNFe.Versao() < 3.10; }},
    {"502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos "
     "correspondentes",
     [](E e) { return !ChaveConfere(e); }},
    {"897-Rejeição: Código numérico em formato inválido ",
     [](E e) { return CodigoNumericoProibido(e.ide().cNF, e.ide().nNF); }},
    {"226-Rejeição: Código da UF do Emitente diverge da UF autorizadora",
     [](E e) {
       return UFDoMunicipioTexto(e.n.Emit.EnderEmit.cMun) != std::to_string(e.cfg.UFCodigo);
     }},
    {"703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento",
     [](E e) { return e.ide().dEmi > e.R; }},
    {"228-Rejeição: Data de Emissão muito atrasada",
     [](E e) { return MaisDe30Dias(e.ide().dEmi, e.R); }},
    {"253-Rejeição: Digito Verificador da chave de acesso composta inválida",
     [](E e) { return !ChaveDeAcessoValida(e.n.infNFe.ID); }},
    {"270-Rejeição: Código Município do Fato Gerador: dígito inválido",
     [](E e) { return !MunicipioValido(e.ide().cMunFG); }},
    {"271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente",
     [](E e) { return UFDoMunicipio(e.ide().cMunFG) != e.cUFEmitente; }},
    {"570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC",
     [](E e) {
       return Um(e.ide().tpEmis, {teSCAN, teSVCAN, teSVCRS}) && e.cfg.FormaEmissao == teNormal;
     }},
    {"571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN",
     [](E e) { return e.cfg.FormaEmissao == teSCAN && e.ide().tpEmis != teSCAN; }},
    {"713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada",
     [](E e) {
       return Um(e.cfg.FormaEmissao, {teSVCAN, teSVCRS}) && !Um(e.ide().tpEmis, {teSVCAN, teSVCRS});
     }},
    {"252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da "
     "NF-e difere do ambiente do Web Service)",
     [](E e) { return e.cfg.Ambiente != e.ide().tpAmb; }},
    {"370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido",
     [](E e) {
       return Um(e.ide().procEmi, {peAvulsaFisco, peAvulsaContribuinte}) &&
              e.ide().tpEmis != teNormal;
     }},
    {"556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão "
     "normal",
     [](E e) {
       return e.ide().tpEmis == teNormal && (!e.ide().xJust.empty() || e.ide().dhCont != 0);
     }},
    {"557-A Justificativa de entrada em contingência deve ser informada",
     [](E e) {
       return Um(e.ide().tpEmis, {teContingencia, teFSDA, teOffLine}) && e.ide().xJust.empty();
     }},
    {"558-Rejeição: Data de entrada em contingência posterior a data de recebimento",
     [](E e) { return e.ide().dhCont > e.R; }},
    {"569-Rejeição: Data de entrada em contingência muito atrasada",
     [](E e) { return e.ide().dhCont > 0 && MaisDe30Dias(e.ide().dhCont, e.R); }},
    {"207-Rejeição: CNPJ do emitente inválido",
     [](E e) { return !ConferirCNPJouCPF(e.n.Emit.CNPJCPF).empty(); }},
    {"272-Rejeição: Código Município do Emitente: dígito inválido",
     [](E e) { return !MunicipioValido(e.n.Emit.EnderEmit.cMun); }},
    {"273-Rejeição: Código Município do Emitente: difere da UF do emitente",
     [](E e) { return UFDoMunicipio(e.n.Emit.EnderEmit.cMun) != e.cUFEmitente; }},
    {"229-Rejeição: IE do emitente não informada", [](E e) { return e.n.Emit.IE.empty(); }},
    {"209-Rejeição: IE do emitente inválida ",
     [](E e) { return IEInvalida(e.n.Emit.IE, e.n.Emit.EnderEmit.UF); }},
    {"208-Rejeição: CNPJ do destinatário inválido",
     [](E e) { return TamanhoDocumento(e.n.Dest.CNPJCPF) > 13 && CNPJInvalido(e.n.Dest.CNPJCPF); }},
    {"513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = "
     "\"EX\"",
     [](E e) { return ExteriorSemMunicipioExterior(e.n.Retirada); }},
    {"276-Rejeição: Código Município do Local de Retirada: dígito inválido",
     [](E e) { return MunicipioDoLocalInvalido(e.n.Retirada); }},
    {"277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada",
     [](E e) { return MunicipioForaDaUFDoLocal(e.n.Retirada); }},
    {"515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = "
     "\"EX\"",
     [](E e) { return ExteriorSemMunicipioExterior(e.n.Entrega); }},
    {"278-Rejeição: Código Município do Local de Entrega: dígito inválido",
     [](E e) { return MunicipioDoLocalInvalido(e.n.Entrega); }},
    {"279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega",
     [](E e) { return MunicipioForaDaUFDoLocal(e.n.Entrega); }},
    {"542-Rejeição: CNPJ do Transportador inválido",
     [](E e) {
       const std::string &doc = e.n.Transp.Transporta.CNPJCPF;
       return Preenchido(doc) && TamanhoDocumento(doc) > 13 && CNPJInvalido(doc);
     }},
    {"543-Rejeição: CPF do Transportador inválido",
     [](E e) {
       const std::string &doc = e.n.Transp.Transporta.CNPJCPF;
       return Preenchido(doc) && TamanhoDocumento(doc) < 12 && CPFInvalido(doc);
     }},
    {"559-Rejeição: UF do Transportador não informada",
     [](E e) {
       const TTransporta &t = e.n.Transp.Transporta;
       return Preenchido(t.IE) && !Preenchido(t.UF);
     }},
    {"544-Rejeição: IE do Transportador inválida",
     [](E e) {
       const TTransporta &t = e.n.Transp.Transporta;
       return Preenchido(t.IE) && IEInvalida(t.IE, t.UF);
     }},
};

// NFC-e only (model 65).
const TRegra RegrasNFCe[] = {
    {"704-Rejeição: NFC-e com Data-Hora de emissão atrasada",
     [](E e) {
       return e.ide().dEmi < e.R - 600 * Segundo &&
              Um(e.ide().tpEmis, {teNormal, teSCAN, teSVCAN, teSVCRS});
     }},
    {"705-Rejeição: NFC-e com data de entrada/saída", [](E e) { return e.ide().dSaiEnt != 0; }},
    {"706-Rejeição: NFC-e para operação de entrada", [](E e) { return e.ide().tpNF == tnEntrada; }},
    {"707-NFC-e para operação interestadual ou com o exterior",
     [](E e) { return e.ide().idDest != doInterna; }},
    {"709-Rejeição: NFC-e com formato de DANFE inválido",
     [](E e) {
       return !Um(e.ide().tpImp, {tiNFCe, tiMsgEletronica});
     }},
    {"712-Rejeição: NF-e com contingência off-line",
     [](E e) { return e.ide().tpEmis == teOffLine && e.n.Emit.EnderEmit.UF == "SP"; }},
    {"782-Rejeição: NFC-e não é autorizada pelo SCAN",
     [](E e) { return e.ide().tpEmis == teSCAN; }},
    {"783-Rejeição: NFC-e não é autorizada pela SVC",
     [](E e) {
       return Um(e.ide().tpEmis, {teSVCAN, teSVCRS});
     }},
    {"715-Rejeição: Rejeição: NFC-e com finalidade inválida",
     [](E e) { return e.ide().finNFe != fnNormal; }},
    {"716-Rejeição: NFC-e em operação não destinada a consumidor final",
     [](E e) { return e.ide().indFinal == cfNao; }},
    {"717-Rejeição: NFC-e em operação não presencial",
     [](E e) {
       return !Um(e.ide().indPres, {pcPresencial, pcEntregaDomicilio});
     }},
    {"708-Rejeição: NFC-e não pode referenciar documento fiscal",
     [](E e) { return e.ide().NFref.Count() > 0; }},
    {"718-Rejeição: NFC-e não deve informar IE de Substituto Tributário",
     [](E e) { return Preenchido(e.n.Emit.IEST); }},
    {"787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário",
     [](E e) {
       return e.ide().indPres == pcEntregaDomicilio && !Preenchido(e.n.Entrega.xLgr) &&
              !Preenchido(e.n.Dest.EnderDest.xLgr);
     }},
    {"789-Rejeição: NFC-e para destinatário contribuinte de ICMS",
     [](E e) { return e.n.Dest.indIEDest != inNaoContribuinte; }},
    {"729-Rejeição: NFC-e com informação da IE do destinatário",
     [](E e) { return Preenchido(e.n.Dest.IE); }},
    {"730-Rejeição: NFC-e com Inscrição Suframa", [](E e) { return Preenchido(e.n.Dest.ISUF); }},
    {"753-Rejeição: NFC-e com Frete",
     [](E e) {
       return e.n.Transp.modFrete != mfSemFrete && e.ide().indPres != pcEntregaDomicilio;
     }},
    {"754-Rejeição: NFC-e com dados do Transportador",
     [](E e) {
       const TTransporta &t = e.n.Transp.Transporta;
       return e.ide().indPres != pcEntregaDomicilio &&
              (Preenchido(t.CNPJCPF) || Preenchido(t.xNome) || Preenchido(t.IE) ||
               Preenchido(t.xEnder) || Preenchido(t.xMun) || Preenchido(t.UF));
     }},
    {"786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador",
     [](E e) {
       const TTransporta &t = e.n.Transp.Transporta;
       return e.ide().indPres == pcEntregaDomicilio &&
              (!Preenchido(t.CNPJCPF) || !Preenchido(t.xNome));
     }},
    {"755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte",
     [](E e) {
       const TretTransp &r = e.n.Transp.retTransp;
       return AlgumPositivo({r.vServ, r.vBCRet, r.pICMSRet, r.vICMSRet}) || Preenchido(r.CFOP) ||
              r.cMunFG > 0;
     }},
    {"756-Rejeição: NFC-e com dados do veículo de Transporte",
     [](E e) { return DadosDoVeiculo(e.n); }},
    {"757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte",
     [](E e) { return e.n.Transp.Reboque.Count() > 0; }},
    {"758-Rejeição: NFC-e com dados do Vagão de Transporte",
     [](E e) { return Preenchido(e.n.Transp.vagao); }},
    {"759-Rejeição: NFC-e com dados da Balsa de Transporte",
     [](E e) { return Preenchido(e.n.Transp.balsa); }},
    {"760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)",
     [](E e) {
       const TFat &f = e.n.Cobr.Fat;
       return Preenchido(f.nFat) || AlgumPositivo({f.vOrig, f.vDesc, f.vLiq}) ||
              e.n.Cobr.Dup.Count() > 0;
     }},
    {"769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento",
     [](E e) { return e.n.pag.Count() == 0; }},
    {"762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)",
     [](E e) {
       const TCompra &c = e.n.compra;
       return Preenchido(c.xNEmp) || Preenchido(c.xPed) || Preenchido(c.xCont);
     }},
    {"763-Rejeição: NFC-e com dados de aquisição de Cana",
     [](E e) {
       const TCana &c = e.n.cana;
       return Preenchido(c.safra) || Preenchido(c.ref) || c.fordia.Count() > 0 ||
              c.deduc.Count() > 0;
     }},
};

// NF-e only (model 55).
const TRegra RegrasNFe[] = {
    {"504-Rejeição: Data de Entrada/Saída posterior ao permitido",
     [](E e) { return MaisDe30Dias(e.R, e.ide().dSaiEnt); }},
    {"505-Rejeição: Data de Entrada/Saída anterior ao permitido",
     [](E e) { return e.ide().dSaiEnt != 0 && MaisDe30Dias(e.ide().dSaiEnt, e.R); }},
    {"506-Rejeição: Data de Saída menor que a Data de Emissão",
     [](E e) { return e.ide().dSaiEnt != 0 && e.ide().dSaiEnt < e.ide().dEmi; }},
    {"710-Rejeição: NF-e com formato de DANFE inválido",
     [](E e) {
       return Um(e.ide().tpImp, {tiNFCe, tiMsgEletronica});
     }},
    {"711-Rejeição: NF-e com contingência off-line",
     [](E e) { return e.ide().tpEmis == teOffLine; }},
    {"254-Rejeição: NF-e complementar não possui NF referenciada",
     [](E e) { return e.ide().finNFe == fnComplementar && e.ide().NFref.Count() == 0; }},
    {"255-Rejeição: NF-e complementar possui mais de uma NF referenciada",
     [](E e) { return e.ide().finNFe == fnComplementar && e.ide().NFref.Count() > 1; }},
    {"269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada",
     [](E e) {
       if (e.ide().finNFe != fnComplementar || e.ide().NFref.Count() != 1) return false;
       const TNFrefCollectionItem &r = e.ide().NFref[0];
       const std::string &emitente = e.n.Emit.CNPJCPF;
       return (!r.RefNF.CNPJ.empty() && r.RefNF.CNPJ != emitente) ||
              (!r.RefNFP.CNPJCPF.empty() && r.RefNFP.CNPJCPF != emitente);
     }},
    {"678-Rejeição: NF referenciada com UF diferente da NF-e complementar",
     [](E e) {
       if (e.ide().finNFe != fnComplementar || e.ide().NFref.Count() != 1) return false;
       const TNFrefCollectionItem &r = e.ide().NFref[0];
       return (r.RefNF.nNF > 0 && r.RefNF.cUF != e.cUFEmitente) ||
              (r.RefNFP.nNF > 0 && r.RefNFP.cUF != e.cUFEmitente);
     }},
    {"321-Rejeição: NF-e devolução não possui NF referenciada",
     [](E e) { return e.ide().finNFe == fnDevolucao && e.ide().NFref.Count() == 0; }},
    {"794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio",
     [](E e) { return e.ide().indPres == pcEntregaDomicilio; }},
    {"237-Rejeição: CPF do destinatário inválido",
     [](E e) {
       const std::size_t n = TamanhoDocumento(e.n.Dest.CNPJCPF);
       return n > 0 && n <= 11 && CPFInvalido(e.n.Dest.CNPJCPF);
     }},
    {"721-Rejeição: Operação interestadual deve informar CNPJ ou CPF",
     [](E e) { return e.ide().idDest == doInterestadual && !Preenchido(e.n.Dest.CNPJCPF); }},
    {"723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final",
     [](E e) {
       return e.ide().idDest == doInterna && Preenchido(e.n.Dest.idEstrangeiro) &&
              e.ide().indFinal != cfConsumidorFinal;
     }},
    {"724-Rejeição: NF-e sem o nome do destinatário",
     [](E e) { return !Preenchido(e.n.Dest.xNome); }},
    {"726-Rejeição: NF-e sem a informação de endereço do destinatário",
     [](E e) { return !Preenchido(e.n.Dest.EnderDest.xLgr); }},
    // The wording is about a recipient abroad, so that is what is tested.
    {"509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o "
     "exterior",
     [](E e) { return e.n.Dest.EnderDest.UF == "EX" && e.n.Dest.EnderDest.cMun != 9999999; }},
    {"727-Rejeição: Operação com Exterior e UF diferente de EX",
     [](E e) { return e.ide().idDest == doExterior && e.n.Dest.EnderDest.UF != "EX"; }},
    {"771-Rejeição: Operação Interestadual e UF de destino com EX",
     [](E e) { return e.ide().idDest == doInterestadual && e.n.Dest.EnderDest.UF == "EX"; }},
    {"773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial",
     [](E e) {
       return e.ide().idDest == doInterna && e.n.Dest.EnderDest.UF != e.n.Emit.EnderEmit.UF &&
              e.ide().indPres != pcPresencial;
     }},
    {"790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS",
     [](E e) { return e.ide().idDest == doExterior && e.n.Dest.indIEDest != inNaoContribuinte; }},
    {"769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento",
     [](E e) { return e.V400 && e.n.pag.Count() == 0; }},
    {"768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento",
     [](E e) { return !e.V400 && e.n.pag.Count() > 0; }},
    {"864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não "
     "informada NF referenciada",
     [](E e) {
       return e.V400 && e.ide().indPres == pcPresencialForaEstabelecimento &&
              e.ide().NFref.Count() == 0;
     }},
    {"868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados",
     [](E e) {
       return e.V400 && e.ide().idDest == doInterestadual &&
              (DadosDoVeiculo(e.n) || e.n.Transp.Reboque.Count() > 0);
     }},
};

// NF-e 4.00, normal or complementary: the billing group.
const TRegra RegrasCobranca[] = {
    {"895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura",
     [](E e) { return e.n.Cobr.Fat.vOrig < e.n.Cobr.Fat.vDesc; }},
    {"896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto",
     [](E e) {
       const TFat &f = e.n.Cobr.Fat;
       return f.vLiq != f.vOrig - f.vDesc;
     }},
    {"857-Rejeição: Número da parcela inválido ou não informado",
     [](E e) { return e.Dup->nDup.empty(); }, TPor::CadaParcela},
    {"894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão",
     [](E e) { return e.Dup->dVenc < DateOf(e.ide().dEmi); }, TPor::CadaParcela},
    {"867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de "
     "vencimento da parcela anterior",
     [](E e) { return e.Dup->dVenc < e.VencimentoAnterior; }, TPor::CadaParcela},
    {"872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura",
     [](E e) {
       const TCobr &c = e.n.Cobr;
       if (c.Dup.Count() == 0) return false;
       Currency soma;
       for (const auto &d : c.Dup) soma += d.vDup;
       return (c.Fat.vLiq > Currency() && c.Fat.vLiq > soma) || soma < c.Fat.vOrig - c.Fat.vDesc;
     }},
};

// Parties authorised to obtain the XML (all models).
const TRegra RegrasAutXML[] = {
    {"325-Rejeição: CPF autorizado para download inválido",
     [](E e) { return TamanhoDocumento(e.Aut->CNPJCPF) <= 11 && CPFInvalido(e.Aut->CNPJCPF); },
     TPor::CadaAutorizado},
    {"323-Rejeição: CNPJ autorizado para download inválido",
     [](E e) { return TamanhoDocumento(e.Aut->CNPJCPF) > 11 && CNPJInvalido(e.Aut->CNPJCPF); },
     TPor::CadaAutorizado},
};

// Items.  The wording is followed by the item number and "]".
enum class TAlcance { Todas, NFCe, NFe400, V400 };

struct TRegraItem {
  TAlcance Alcance;
  const char *Mensagem;
  bool (*Falha)(const TExame &);
  TPor Por = TPor::Uma;
};

const TRegraItem RegrasItem[] = {
    {TAlcance::Todas, "777-Rejeição: Obrigatória a informação do NCM completo [nItem: ",
     [](E e) { return !e.Servico && Aparado(e.prod().NCM).size() < 8; }},
    {TAlcance::NFCe, "725-Rejeição: NFC-e com CFOP inválido [nItem: ",
     [](E e) {
       const std::string cfop = str::OnlyNumber(e.prod().CFOP);
       return cfop.empty() || CFOPsNFCe.find(cfop) == std::string_view::npos;
     }},
    {TAlcance::NFCe, "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ",
     [](E e) { return e.prod().IndTot == itNaoSomaTotalNFe; }},
    {TAlcance::NFCe, "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ",
     [](E e) { return !e.prod().veicProd.chassi.empty(); }},
    {TAlcance::NFCe, "737-Rejeição: NFC-e com grupo de Medicamentos [nItem: ",
     [](E e) { return e.prod().med.Count() > 0; }},
    {TAlcance::NFCe, "738-Rejeição: NFC-e com grupo de Armamentos [nItem: ",
     [](E e) { return e.prod().arma.Count() > 0; }},
    {TAlcance::NFCe, "348-Rejeição: NFC-e com grupo RECOPI [nItem: ",
     [](E e) { return !e.prod().nRECOPI.empty(); }},
    {TAlcance::NFCe, "766-Rejeição: NFC-e com CST 50-Suspensão [nItem: ",
     [](E e) { return e.imp().ICMS.CST == cst50; }},
    {TAlcance::NFCe, "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ",
     [](E e) { return e.imp().ICMS.CST == cst51; }},
    {TAlcance::NFCe, "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ",
     [](E e) {
       return Um(e.imp().ICMS.CST, {cstPart10, cstPart90});
     }},
    {TAlcance::NFCe, "742-Rejeição: NFC-e com grupo do IPI [nItem: ",
     [](E e) {
       const TIPI &i = e.imp().IPI;
       const Currency zero;
       return !i.cEnq.empty() || i.vBC != zero || i.qUnid != zero || i.vUnid != zero ||
              i.pIPI != zero || i.vIPI != zero;
     }},
    {TAlcance::NFCe, "743-Rejeição: NFC-e com grupo do II [nItem: ",
     [](E e) {
       const TII &i = e.imp().II;
       return AlgumPositivo({i.vBc, i.vDespAdu, i.vII, i.vIOF}) || e.prod().CFOP.starts_with('3');
     }},
    {TAlcance::NFCe, "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ",
     [](E e) {
       const TPISST &p = e.imp().PISST;
       return AlgumPositivo({p.vBc, p.pPis, p.qBCProd, p.vAliqProd, p.vPIS});
     }},
    {TAlcance::NFCe, "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ",
     [](E e) {
       const TCOFINSST &c = e.imp().COFINSST;
       return AlgumPositivo({c.vBC, c.pCOFINS, c.qBCProd, c.vAliqProd, c.vCOFINS});
     }},
    {TAlcance::NFe400,
     "856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: ",
     [](E e) {
       return e.prod().comb.cProdANP == ProdutoGLP && !(e.prod().comb.vPart > Currency());
     }},
    {TAlcance::Todas, "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ",
     [](E e) {
       const TICMS &i = e.imp().ICMS;
       if (!Um(i.CST, {cst00, cst10, cst20, cst70}) || e.ide().finNFe != fnNormal) return false;
       const double diferenca =
           std::fabs(i.vICMS.ToDouble() - i.vBC.ToDouble() * i.pICMS.ToDouble() / 100);
       return RoundHalfEven(diferenca, 9) > 0.01;
     }},
    {TAlcance::Todas,
     "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: ",
     [](E e) { return e.imp().ICMS.motDesICMS == mdiSuframa && e.n.Dest.ISUF.empty(); }},
    {TAlcance::Todas,
     "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: ",
     [](E e) {
       const TISSQN &i = e.imp().ISSQN;
       return e.n.Emit.IM.empty() &&
              (AlgumPositivo({i.vBC, i.vAliq, i.vISSQN}) || i.cMunFG > 0 || !i.cListServ.empty());
     }},
    {TAlcance::Todas, "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ",
     [](E e) {
       const int cMun = e.imp().ISSQN.cMunFG;
       return cMun > 0 && !MunicipioValido(cMun);
     }},
    {TAlcance::V400, "611-Rejeição: GTIN (cEAN) inválido [nItem: ",
     [](E e) {
       return GTINInformado(e.prod().cEAN) && !ConferirGTIN(Aparado(e.prod().cEAN)).empty();
     }},
    {TAlcance::V400, "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ",
     [](E e) {
       return GTINInformado(e.prod().cEAN) && !ConferirPrefixoGTIN(Aparado(e.prod().cEAN)).empty();
     }},
    {TAlcance::V400,
     "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: ",
     [](E e) { return GTINInformado(e.prod().cEAN) && SemCodigoDeBarras(e.prod().cEANTrib); }},
    {TAlcance::V400, "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ",
     [](E e) {
       return GTINInformado(e.prod().cEANTrib) && !ConferirGTIN(Aparado(e.prod().cEANTrib)).empty();
     }},
    {TAlcance::V400,
     "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ",
     [](E e) {
       return GTINInformado(e.prod().cEANTrib) &&
              !ConferirPrefixoGTIN(Aparado(e.prod().cEANTrib)).empty();
     }},
    {TAlcance::V400,
     "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ",
     [](E e) { return GTINInformado(e.prod().cEANTrib) && SemCodigoDeBarras(e.prod().cEAN); }},
    {TAlcance::V400, "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ",
     [](E e) { return !Preenchido(e.prod().cEAN); }},
    {TAlcance::V400,
     "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do "
     "Fabricante [nItem: ",
     [](E e) { return e.prod().indEscala == ieNaoRelevante && e.prod().CNPJFab.empty(); }},
    {TAlcance::V400, "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ",
     [](E e) { return !e.prod().CNPJFab.empty() && CNPJInvalido(e.prod().CNPJFab); }},
    {TAlcance::V400,
     "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: ",
     [](E e) {
       return e.prod().comb.cProdANP == ProdutoGLP && str::UpperCase(e.prod().uTrib) != "KG";
     }},
    {TAlcance::V400, "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ",
     [](E e) { return e.Rastro->dFab > e.ide().dEmi; }, TPor::CadaRastro},
    {TAlcance::V400, "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ",
     [](E e) { return e.Rastro->dFab > e.Rastro->dVal; }, TPor::CadaRastro},
    {TAlcance::V400,
     "873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade "
     "[nItem: ",
     [](E e) { return !e.Med->cProdANVISA.empty() && e.prod().rastro.Count() == 0; },
     TPor::CadaMed},
    {TAlcance::V400,
     "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto "
     "diferente de GLP [nItem: ",
     [](E e) {
       const TComb &c = e.prod().comb;
       return c.cProdANP != ProdutoGLP && AlgumPositivo({c.pGLP, c.pGNn, c.pGNi});
     }},
    {TAlcance::V400,
     "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de "
     "100 [nItem: ",
     [](E e) {
       const TComb &c = e.prod().comb;
       return c.cProdANP == ProdutoGLP && c.pGLP + c.pGNn + c.pGNi != Currency(100);
     }},
};

// Totals: the items' sum against the note's total.
struct TRegraTotal {
  const char *Mensagem;
  Currency TSomas::*Soma;
  Currency TICMSTot::*Total;  // or, when null,
  Currency TISSQNtot::*TotalISSQN = nullptr;
  bool SoNFe = false;
};

const TRegra RegraOperacaoInterestadual[] = {
    {"772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente",
     [](E e) {
       return !e.CombustivelOutraUF && e.ide().idDest == doInterestadual &&
              e.n.Dest.EnderDest.UF == e.n.Emit.EnderEmit.UF &&
              e.n.Dest.CNPJCPF != e.n.Emit.CNPJCPF;
     }},
};

const TRegraTotal RegrasTotais[] = {
    {"531-Rejeição: Total da BC ICMS difere do somatório dos itens", &TSomas::vBC, &TICMSTot::vBC},
    {"532-Rejeição: Total do ICMS difere do somatório dos itens", &TSomas::vICMS, &TICMSTot::vICMS},
    {"795-Rejeição: Total do ICMS desonerado difere do somatório dos itens", &TSomas::vICMSDeson,
     &TICMSTot::vICMSDeson},
    {"533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens", &TSomas::vBCST,
     &TICMSTot::vBCST},
    {"534-Rejeição: Total do ICMS-ST difere do somatório dos itens", &TSomas::vICMSST,
     &TICMSTot::vST},
    {"564-Rejeição: Total do Produto / Serviço difere do somatório dos itens", &TSomas::vProd,
     &TICMSTot::vProd},
    {"535-Rejeição: Total do Frete difere do somatório dos itens", &TSomas::vFrete,
     &TICMSTot::vFrete},
    {"536-Rejeição: Total do Seguro difere do somatório dos itens", &TSomas::vSeg, &TICMSTot::vSeg},
    {"537-Rejeição: Total do Desconto difere do somatório dos itens", &TSomas::vDesc,
     &TICMSTot::vDesc},
    {"601-Rejeição: Total do II difere do somatório dos itens", &TSomas::vII, &TICMSTot::vII},
    {"538-Rejeição: Total do IPI difere do somatório dos itens", &TSomas::vIPI, &TICMSTot::vIPI},
    {"602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS",
     &TSomas::vPISProdutos, &TICMSTot::vPIS},
    {"603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS",
     &TSomas::vCOFINSProdutos, &TICMSTot::vCOFINS},
    {"604-Rejeição: Total do vOutro difere do somatório dos itens", &TSomas::vOutro,
     &TICMSTot::vOutro},
    {"608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN",
     &TSomas::vPISServicos, nullptr, &TISSQNtot::vPIS},
    {"609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN",
     &TSomas::vCOFINSServicos, nullptr, &TISSQNtot::vCOFINS},
    {"861-Rejeição: Total do FCP difere do somatório dos itens", &TSomas::vFCP, &TICMSTot::vFCP},
    {"862-Rejeição: Total do FCP ST difere do somatório dos itens", &TSomas::vFCPST,
     &TICMSTot::vFCPST, nullptr, true},
    {"859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do "
     "somatório dos itens",
     &TSomas::vFCPSTRet, &TICMSTot::vFCPSTRet, nullptr, true},
    {"863-Rejeição: Total do IPI devolvido difere do somatório dos itens", &TSomas::vIPIDevol,
     &TICMSTot::vIPIDevol, nullptr, true},
};

// The note's total as its parts make it.
Currency TotalEsperado(const TExame &e) {
  const TSomas &s = e.Soma;
  const Currency vServ = e.n.Total.ISSQNtot.vServ;
  const Currency base =
      s.vProd + s.vFrete + s.vSeg + s.vOutro + s.vII + s.vIPI + vServ - (s.vDesc + s.vICMSDeson);
  // Direct billing of a vehicle leaves ST, FCP-ST and returned IPI out of the total.
  return e.FaturamentoDireto ? base : base + s.vICMSST + s.vFCPST + s.vIPIDevol;
}

const TRegra RegrasTotalDaNota[] = {
    {"610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.",
     [](E e) {
       const Currency vNF = e.n.Total.ICMSTot.vNF, t = TotalEsperado(e);
       return !e.Importacao && vNF != t && vNF != t + e.Soma.vICMSDeson;
     }},
    {"685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens",
     [](E e) { return e.Soma.vTotTrib != e.n.Total.ICMSTot.vTotTrib; }},
};

// Payments.
const TRegra RegrasPagamento[] = {
    {"767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal",
     [](E e) { return e.NFCe() && !e.V400 && e.Soma.vPag != e.n.Total.ICMSTot.vNF; }},
    {"899-Rejeição: Informado incorretamente o campo meio de pagamento",
     [](E e) {
       if (!e.NFCe() || !e.V400 || !NormalOuComplementar(e)) return false;
       for (const auto &p : e.n.pag)
         if (p.tPag == fpSemPagamento) return true;
       return false;
     }},
    {"865-Rejeição: Total dos pagamentos menor que o total da nota",
     [](E e) {
       return e.NFCe() && e.V400 && NormalOuComplementar(e) && e.n.Total.ICMSTot.vNF > e.Soma.vPag;
     }},
    {"866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o "
     "total da nota",
     [](E e) {
       return e.V400 && NormalOuComplementar(e) && e.n.pag.vTroco == Currency() &&
              e.n.Total.ICMSTot.vNF < e.Soma.vPag;
     }},
    {"869-Rejeição: Valor do troco incorreto",
     [](E e) {
       const Currency vTroco = e.n.pag.vTroco;
       return e.V400 && NormalOuComplementar(e) && vTroco > Currency() &&
              e.n.Total.ICMSTot.vNF != e.Soma.vPag - vTroco;
     }},
    {"871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento",
     [](E e) { return e.V400 && e.ide().finNFe == fnDevolucao && e.Pag->tPag != fpSemPagamento; },
     TPor::CadaPagamento},
};

// --- the engine ---------------------------------------------------------------------

int CodigoDe(const char *mensagem) {
  int codigo = 0;
  for (const char *c = mensagem; *c >= '0' && *c <= '9'; ++c) codigo = codigo * 10 + (*c - '0');
  return codigo;
}

class TColeta {
public:
  explicit TColeta(std::vector<TRejeicao> &saida) : FSaida(saida) {}
  void Anotar(const char *mensagem) { FSaida.push_back({CodigoDe(mensagem), mensagem}); }
  void AnotarItem(const char *mensagem, int nItem) {
    FSaida.push_back({CodigoDe(mensagem), mensagem + std::to_string(nItem) + "]"});
  }

private:
  std::vector<TRejeicao> &FSaida;
};

// Evaluates `falha` once per entry of `lista`, with `atual` pointing at it;
// `anotar` records each failure.
template <typename Lista, typename Entrada, typename Anotar>
void CadaEntrada(const Lista &lista, const Entrada *&atual, TExame &e,
                 bool (*falha)(const TExame &), Anotar anotar) {
  for (const auto &entrada : lista) {
    atual = &entrada;
    if (falha(e)) anotar();
  }
  atual = nullptr;
}

void Avaliar(std::span<const TRegra> regras, TExame &e, TColeta &coleta) {
  const TNFe &n = e.n;
  for (const TRegra &r : regras) {
    const auto anotar = [&] { coleta.Anotar(r.Mensagem); };
    switch (r.Por) {
      case TPor::Uma:
        if (r.Falha(e)) anotar();
        break;
      case TPor::CadaParcela: {
        // Each instalment falls due no earlier than the one before it; the
        // first, than the day of issue.
        e.VencimentoAnterior = DateOf(n.Ide.dEmi);
        for (const auto &dup : n.Cobr.Dup) {
          e.Dup = &dup;
          if (r.Falha(e)) anotar();
          e.VencimentoAnterior = dup.dVenc;
        }
        e.Dup = nullptr;
        break;
      }
      case TPor::CadaPagamento:
        CadaEntrada(n.pag, e.Pag, e, r.Falha, anotar);
        break;
      case TPor::CadaAutorizado:
        CadaEntrada(n.autXML, e.Aut, e, r.Falha, anotar);
        break;
      case TPor::CadaRastro:
      case TPor::CadaMed:
        break;  // item rules only
    }
  }
}

bool Aplica(TAlcance alcance, const TExame &e) {
  switch (alcance) {
    case TAlcance::Todas:
      return true;
    case TAlcance::NFCe:
      return e.NFCe();
    case TAlcance::NFe400:
      return e.ide().modelo == 55 && e.V400;
    case TAlcance::V400:
      return e.V400;
  }
  return false;
}

bool ItemDeServico(const TDetCollectionItem &item) {
  return Aparado(item.Prod.NCM) == "00" || Preenchido(item.Imposto.ISSQN.cListServ);
}

void AvaliarItem(TExame &e, TColeta &coleta) {
  const int nItem = e.prod().nItem;
  for (const TRegraItem &r : RegrasItem) {
    if (!Aplica(r.Alcance, e)) continue;
    const auto anotar = [&] { coleta.AnotarItem(r.Mensagem, nItem); };
    switch (r.Por) {
      case TPor::CadaRastro:
        CadaEntrada(e.prod().rastro, e.Rastro, e, r.Falha, anotar);
        break;
      case TPor::CadaMed:
        CadaEntrada(e.prod().med, e.Med, e, r.Falha, anotar);
        break;
      default:
        if (r.Falha(e)) anotar();
    }
  }
}

// Sums and note-wide flags, in one pass over the items and payments.
void Somar(TExame &e) {
  TSomas &s = e.Soma;
  const std::string &ufEmitente = e.n.Emit.EnderEmit.UF;
  for (const auto &item : e.n.Det) {
    const TProd &p = item.Prod;
    const TImposto &imp = item.Imposto;
    e.FaturamentoDireto |= p.veicProd.tpOP == toFaturamentoDireto;
    e.Importacao |= p.CFOP.starts_with('3');
    if (e.V400) e.CombustivelOutraUF |= !p.comb.UFcons.empty() && p.comb.UFcons != ufEmitente;
    if (p.IndTot != itSomaTotalNFe) continue;
    const bool servico = ItemDeServico(item);
    s.vTotTrib += imp.vTotTrib;
    s.vBC += imp.ICMS.vBC;
    s.vICMS += imp.ICMS.vICMS;
    s.vICMSDeson += imp.ICMS.vICMSDeson;
    s.vBCST += imp.ICMS.vBCST;
    s.vICMSST += imp.ICMS.vICMSST;
    s.vFCP += imp.ICMS.vFCP;
    s.vFCPST += imp.ICMS.vFCPST;
    s.vFCPSTRet += imp.ICMS.vFCPSTRet;
    s.vFrete += p.vFrete;
    s.vSeg += p.vSeg;
    s.vDesc += p.vDesc;
    s.vOutro += p.vOutro;
    s.vII += imp.II.vII;
    s.vIPI += imp.IPI.vIPI;
    s.vIPIDevol += item.vIPIDevol;
    (servico ? s.vPISServicos : s.vPISProdutos) += imp.PIS.vPIS;
    (servico ? s.vCOFINSServicos : s.vCOFINSProdutos) += imp.COFINS.vCOFINS;
    if (!servico || e.ide().finNFe == fnAjuste) s.vProd += p.vProd;
  }
  for (const auto &pag : e.n.pag) s.vPag += pag.vPag;
}

void AvaliarTotais(const TExame &e, TColeta &coleta) {
  const TTotal &t = e.n.Total;
  for (const TRegraTotal &r : RegrasTotais) {
    if (r.SoNFe && e.ide().modelo != 55) continue;
    const Currency total = r.Total ? t.ICMSTot.*r.Total : t.ISSQNtot.*r.TotalISSQN;
    if (e.Soma.*r.Soma != total) coleta.Anotar(r.Mensagem);
  }
}

}  // namespace

std::vector<TRejeicao> ConferirRegrasNegocio(const TNFe &nota, const TConfigRegras &config,
                                             TDateTime agora) {
  std::vector<TRejeicao> rejeicoes;
  TColeta coleta(rejeicoes);
  TExame e{.n = nota,
           .cfg = config,
           .R = agora + 300 * Segundo,
           .V400 = nota.infNFe.Versao() >= 4.00,
           .cUFEmitente = CodigoDaUF(nota.Emit.EnderEmit.UF)};
  Somar(e);

  Avaliar(RegrasGerais, e, coleta);
  if (nota.Ide.modelo == 65) {
    Avaliar(RegrasNFCe, e, coleta);
  } else if (nota.Ide.modelo == 55) {
    Avaliar(RegrasNFe, e, coleta);
    if (e.V400 && NormalOuComplementar(e)) Avaliar(RegrasCobranca, e, coleta);
  }
  Avaliar(RegrasAutXML, e, coleta);
  for (const auto &item : nota.Det) {
    e.Item = &item;
    e.Servico = ItemDeServico(item);
    AvaliarItem(e, coleta);
  }
  e.Item = nullptr;
  Avaliar(RegraOperacaoInterestadual, e, coleta);
  AvaliarTotais(e, coleta);
  Avaliar(RegrasTotalDaNota, e, coleta);
  Avaliar(RegrasPagamento, e, coleta);
  return rejeicoes;
}

std::string TextoRegrasNegocio(int nNF, std::span<const TRejeicao> rejeicoes) {
  if (rejeicoes.empty()) return {};
  std::string texto = "Erro(s) nas Regras de negócios da nota: " + std::to_string(nNF) + "\r\n";
  for (const TRejeicao &r : rejeicoes) texto += r.Mensagem + "\r\n";
  return texto;
}

std::vector<TRegraCatalogo> CatalogoRegrasNegocio() {
  std::vector<TRegraCatalogo> catalogo;
  const auto juntar = [&](const auto &tabela) {
    for (const auto &r : tabela) catalogo.push_back({CodigoDe(r.Mensagem), r.Mensagem});
  };
  juntar(RegrasGerais);
  juntar(RegrasNFCe);
  juntar(RegrasNFe);
  juntar(RegrasCobranca);
  juntar(RegrasAutXML);
  juntar(RegrasItem);
  juntar(RegraOperacaoInterestadual);
  juntar(RegrasTotais);
  juntar(RegrasTotalDaNota);
  juntar(RegrasPagamento);
  return catalogo;
}
