// TNFeW: the document root, the access key, identification and parties.

#include "nfe/xml/NFeW.h"

#include <cmath>

#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"
#include "nfe/xml/FusoHorario.h"
#include "nfe/xml/Localidades.h"
#include "nfe/xml/NFeWComum.h"

using namespace nfew;

// Keeps a pointer to AOwner, so the document must outlive the writer; GerarXml also writes the
// key, ID, cDV and cNF back into it. IgnorarTagNivel is one string whose entries are enclosed and
// separated by '|'.
TNFeW::TNFeW(TNFe &AOwner) : FNFe(&AOwner) {
  Gerador.IgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
  Gerador.Opcoes.QuebraLinha = ";";
}

// A dest group is written for every model other than 65; a model-65 note needs a CNPJ or CPF, a
// foreign id or UF "EX". Example: model 65 with both documents empty and UF "SP" gives false, and
// no dest is written.
bool NotaTemDestinatario(const TNFe &NFe) {
  const TDest &dest = NFe.Dest;
  return !dest.CNPJCPF.empty() || !dest.idEstrangeiro.empty() || dest.EnderDest.UF == "EX" ||
         NFe.Ide.modelo != 65;
}

// The buyer is foreign when idEstrangeiro is filled or cPais is anything but 1058, the code
// NormatizarMunicipio keeps as home; cPais 0 means unset, so 0 with no foreign id goes the
// CNPJ/CPF way.
bool DestinatarioPorIdEstrangeiro(const TDest &Dest) {
  const int cPais = Dest.EnderDest.cPais;
  return !Dest.idEstrangeiro.empty() || (cPais != 0 && cPais != 1058);
}

bool TNFeW::Modelo55() const noexcept {
  return FNFe->Ide.modelo == 55;
}

// Adds an alert only; callers still write every occurrence, so the XML holds them all while
// GerarXml returns false.
void TNFeW::AlertaOcorrencias(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                              int maximo) {
  std::string msg = "Número de ocorrências maior que o máximo permitido - Máximo ";
  msg += std::to_string(maximo);
  Gerador.wAlerta(ID, TAG, Descricao, msg);
}

// Depends on infNFe.ID, which GerarXml sets to "NFe" plus the key, so the name follows the last
// generation or the ID already in the model.
std::string TNFeW::ObterNomeArquivo() const {
  return ApenasNumerosChave(FNFe->infNFe.ID) + "-nfe.xml";
}

// Alerts are cleared at the start, so the result reflects only this run: true when no field raised
// one.
bool TNFeW::GerarXml() {
  TNFe &nfe = *FNFe;
  Gerador.ListaDeAlertas.clear();

  // Version as hundredths: 3.1 stored as a double must still count as 3.10.
  FVersao = static_cast<int>(std::lround(nfe.infNFe.Versao() * 100));
  // Example: version 3.10 gives 310 and FQuatroDecimais true; 2.00 gives 200 and false.
  FQuatroDecimais = FVersao >= 310;
  // FUF is passed to DataHoraComFuso and SufixoFusoHorario wherever a date goes out with a time
  // zone.
  FUF = SiglaDaUF(nfe.Ide.cUF);

  // The key first: Id, cNF and cDV all come from it, and a drawn numeric code
  // is stored so that the next generation gives the same key.
  const std::string &documento = str::IsBlank(nfe.Avulsa.CNPJ) ? nfe.Emit.CNPJCPF : nfe.Avulsa.CNPJ;
  // The key carries the avulsa CNPJ when one is set, otherwise the emitter's document; tpEmis
  // enters as the integer its text parses to, or 0 when it does not parse.
  FChave =
      ComporChaveAcesso(nfe.Ide.cUF, documento, nfe.Ide.serie, nfe.Ide.modelo, nfe.Ide.cNF,
                        str::StrToIntDef(EnumToStr(nfe.Ide.tpEmis), 0), nfe.Ide.nNF, nfe.Ide.dEmi);
  nfe.infNFe.ID = "NFe" + FChave;
  nfe.Ide.cDV = DigitoDaChave(FChave);
  nfe.Ide.cNF = CodigoNumericoDaChave(FChave);

  // Any text left from an earlier run is discarded here, so each GerarXml starts a fresh document.
  Gerador.ArquivoFormatoXML.clear();

  // With a protocol number, NFe is wrapped in nfeProc and protNFe follows /NFe inside it; without
  // one, the output starts at NFe.
  const bool comProtocolo = !nfe.procNFe.nProt.empty();
  const std::string versao = nfe.infNFe.VersaoStr();
  if (comProtocolo)
    Gerador.wGrupo("nfeProc " + versao + " xmlns=\"" + std::string(NamespaceNFe) + "\"");
  Gerador.wGrupo("NFe xmlns=\"" + std::string(NamespaceNFe) + "\"");
  Gerador.wGrupo("infNFe " + versao + " Id=\"" + nfe.infNFe.ID + "\"");
  GerarInfNFe();
  Gerador.wGrupo("/infNFe");

  // infNFeSupl is written only when a QR code exists; the signature group is always written, after
  // infNFe and inside NFe.
  if (!nfe.infNFeSupl.qrCode.empty()) GerarInfNFeSupl();
  GerarSignature();
  Gerador.wGrupo("/NFe");

  if (comProtocolo) {
    GerarProtNFe();
    Gerador.wGrupo("/nfeProc");
  }
  return Gerador.ListaDeAlertas.empty();
}

template <typename F>
std::string TNFeW::SoOGrupo(F gerar) {
  // The version is recomputed because this can run without a prior GerarXml.
  FVersao = static_cast<int>(std::lround(FNFe->infNFe.Versao() * 100));
  // The current output is set aside and restored afterwards, so extracting one group does not lose
  // a document built by GerarXml; a moved-from string is valid but unspecified, hence the clear
  // before writing.
  std::string ultima = std::move(Gerador.ArquivoFormatoXML);
  Gerador.ArquivoFormatoXML.clear();
  gerar();
  std::string grupo = std::move(Gerador.ArquivoFormatoXML);
  Gerador.ArquivoFormatoXML = std::move(ultima);
  return grupo;
}

std::string TNFeW::GerarXmlInfNFeSupl() {
  // No QR code gives an empty string, matching GerarXml, which then writes no infNFeSupl.
  if (FNFe->infNFeSupl.qrCode.empty()) return {};
  return SoOGrupo([this] { GerarInfNFeSupl(); });
}

std::string TNFeW::GerarXmlSignature() {
  return SoOGrupo([this] { GerarSignature(); });
}

// Groups go out in layout order, so reordering these calls changes the element order. avulsa,
// retirada and entrega are written only when their key field is not blank, and dest when
// NotaTemDestinatario says so.
void TNFeW::GerarInfNFe() {
  TNFe &nfe = *FNFe;
  GerarIde();
  GerarEmit();
  if (!str::IsBlank(nfe.Avulsa.CNPJ)) GerarAvulsa();
  if (NotaTemDestinatario(nfe)) GerarDest();
  if (!str::IsBlank(nfe.Retirada.xLgr)) GerarRetirada();
  if (!str::IsBlank(nfe.Entrega.xLgr)) GerarEntrega();
  GerarAutXML();
  GerarDet();
  GerarTotal();
  GerarTransp();
  GerarCobr();
  // pag is always written from 4.00; from 3.00 only when the model is not 55. Example: 3.10 with
  // model 65 writes it, 3.10 with model 55 does not.
  if (VersaoMinima(400) || (VersaoMinima(300) && !Modelo55())) GerarPag();
  if (VersaoMinima(400)) GerarInfIntermed();
  GerarInfAdic();
  GerarExporta();
  GerarCompra();
  GerarCana();
  // These groups exist only from layout 4.00 on.
  if (VersaoMinima(400)) {
    GerarInfRespTec();
    GerarInfSolicNFFAgropecuario();
    GerarInfPAA();
  }
}

// ---------------------------------------------------------------------------
// ide

void TNFeW::GerarIde() {
  TIde &ide = FNFe->Ide;
  TGerador &g = Gerador;
  // In each wCampo, the numbers after the tag are the minimum and maximum size, then 1 for
  // required or 0 for optional, as the obrigatorio of GerarDest shows; a value failing a check is
  // still written, with an alert added after it.
  g.wGrupo("ide", "B01");
  g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, ide.cUF, DSC_CUF);
  if (!CodigoUFValido(ide.cUF)) g.wAlerta("B02", "cUF", DSC_CUF, ERR_MSG_INVALIDO);
  g.wCampo(tcStr, "B03", "cNF", 8, 8, 1, InteiroComZeros(ide.cNF, 8),
           "Número da Nota Fiscal Eletrônica");
  g.wCampo(tcStr, "B04", "natOp", 1, 60, 1, ide.natOp, "Descrição da Natureza da Operação");
  // indPag belongs to ide only before 4.00.
  if (!VersaoMinima(400))
    g.wCampo(tcStr, "B05", "indPag", 1, 1, 1, EnumToStr(ide.indPag),
             "Indicador da forma de pagamento");
  g.wCampo(tcInt, "B06", "mod", 2, 2, 1, ide.modelo, "Modelo");
  g.wCampo(tcInt, "B07", "serie", 1, 3, 1, ide.serie, "Série do Documento Fiscal");
  g.wCampo(tcInt, "B08", "nNF", 1, 9, 1, ide.nNF, "Número do Documento Fiscal");
  // From 3.00, dates carry a time and a zone; earlier layouts split date and hour into separate
  // fields. A dSaiEnt of 0 means unset, and from 3.00 only model 55 writes it.
  if (VersaoMinima(300)) {
    g.wCampo(tcStr, "B09", "dhEmi", 25, 25, 1, DataHoraComFuso(ide.dEmi, FUF, ide.dhEmiFuso),
             "Data de emissão");
    if (Modelo55() && ide.dSaiEnt != 0)
      g.wCampo(tcStr, "B10", "dhSaiEnt", 25, 25, 0,
               DataHoraComFuso(ide.dSaiEnt, FUF, ide.dhSaiEntFuso),
               "Data de saída ou entrada da mercadoria/produto");
    if (VersaoMinima(400)) GerarDPrevEntrega();
  } else {
    g.wCampo(tcDat, "B09", "dEmi", 10, 10, 1, ide.dEmi, "Data de emissão");
    if (ide.dSaiEnt != 0) {
      g.wCampo(tcDat, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt,
               "Data de saída ou entrada da mercadoria/produto");
      g.wCampo(tcHor, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt,
               "Hora de saída ou entrada da mercadoria/produto");
    }
  }
  g.wCampo(tcStr, "B11", "tpNF", 1, 1, 1, EnumToStr(ide.tpNF), "Tipo do Documento Fiscal");
  if (VersaoMinima(300))
    g.wCampo(tcStr, "B11a", "idDest", 1, 1, 1, EnumToStr(ide.idDest), "Destino da Operação");
  g.wCampo(tcInt, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, "Código do Município FG");
  if (!MunicipioValido(ide.cMunFG))
    g.wAlerta("B12", "cMunFG", "Código do Município FG", ERR_MSG_INVALIDO);
  if (VersaoMinima(400)) GerarCMunFGIBS();
  // NFref moves with the version: before 3.00 it follows cMunFG, and from 3.00 it comes after the
  // contingency fields further down.
  if (!VersaoMinima(300)) GerarNFref();
  g.wCampo(tcStr, "B21", "tpImp", 1, 1, 1, EnumToStr(ide.tpImp),
           "Formato de Impressão do Documento Auxiliar");
  g.wCampo(tcStr, "B22", "tpEmis", 1, 1, 1, EnumToStr(ide.tpEmis), "Forma de Emissão do DF-e");
  g.wCampo(tcInt, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador");
  g.wCampo(tcStr, "B24", "tpAmb", 1, 1, 1, EnumToStr(ide.tpAmb), "Identificação do Ambiente");
  g.wCampo(tcStr, "B25", "finNFe", 1, 1, 1, EnumToStr(ide.finNFe), "Finalidade de emissão da NFe");
  if (VersaoMinima(400)) GerarTpNFDebitoCredito();
  if (VersaoMinima(300)) {
    g.wCampo(tcStr, "B25a", "indFinal", 1, 1, 1, EnumToStr(ide.indFinal),
             "Indicador de Operação com Consumidor Final");
    g.wCampo(tcStr, "B25b", "indPres", 1, 1, 1, EnumToStr(ide.indPres),
             "Indicador de Presença do Consumidor Final");
  }
  if (VersaoMinima(400)) {
    g.wCampo(tcStr, "B25b", "indIntermed", 1, 1, 0, EnumToStr(ide.indIntermed),
             "Indicador de Intermediador/marketplace");
    GerarCIndOp();
  }
  g.wCampo(tcStr, "B26", "procEmi", 1, 1, 1, EnumToStr(ide.procEmi), "Processo de emissão do DF-e");
  g.wCampo(tcStr, "B27", "verProc", 1, 20, 1, ide.verProc, "Versão do Processo de emissão do DF-e");
  // Either dhCont or xJust triggers the contingency pair, and then both are written as required;
  // from 3.00 the time carries a zone, while earlier it has a fixed 19-character format.
  if (ide.dhCont != 0 || !ide.xJust.empty()) {
    if (VersaoMinima(300))
      g.wCampo(tcStr, "B28", "dhCont", 25, 25, 1, DataHoraComFuso(ide.dhCont, FUF, ide.dhContFuso),
               "Data e Hora de entrada em contingencia");
    else
      g.wCampo(tcStr, "B28", "dhCont", 19, 19, 1, FormatDateTime("yyyy-mm-ddThh:nn:ss", ide.dhCont),
               "Data e Hora de entrada em contingencia");
    g.wCampo(tcStr, "B29", "xJust", 1, 256, 1, ide.xJust,
             "Justificativa de entrada em contingencia");
  }
  if (VersaoMinima(300)) GerarNFref();
  if (VersaoMinima(400)) GerarCompraGovPagAntecipado();
  g.wGrupo("/ide");
}

void TNFeW::GerarNFref() {
  TGerador &g = Gerador;
  const auto &lista = FNFe->Ide.NFref;
  // More than 500 references raise an alert, but the loop still writes each one.
  if (lista.Count() > 500)
    AlertaOcorrencias("B12a", "NFref", "Quantidade de Documento Fiscal", 500);
  for (const auto &ref : lista) {
    g.wGrupo("NFref", "B12a");
    // Every kind of reference that is filled is written inside the same NFref, in layout order.
    if (!ref.refNFe.empty()) {
      // The key passes through ApenasNumerosChave before it is written and before
      // ChaveDeAcessoValida checks it, so both see the same text.
      const std::string chave = ApenasNumerosChave(ref.refNFe);
      g.wCampo(tcEsp, "B13", "refNFe", 44, 44, 1, chave, "Chave de acesso das NF-e referenciadas");
      if (!ChaveDeAcessoValida(chave))
        g.wAlerta("B13", "refNFe", "Chave de acesso das NF-e referenciadas", ERR_MSG_INVALIDO);
    }
    if (!ref.refNFeSig.empty()) GerarRefNFeSig(ref.refNFeSig);
    if (ref.RefNF.nNF > 0) GerarRefNF(ref.RefNF);
    if (ref.RefNFP.nNF > 0) GerarRefNFP(ref.RefNFP);
    if (!ref.refCTe.empty()) {
      const std::string chave = ApenasNumerosChave(ref.refCTe);
      g.wCampo(tcEsp, "B20i", "refCTe", 44, 44, 1, chave, "Chave de acesso do CT-e referenciado");
      if (!ChaveDeAcessoValida(chave))
        g.wAlerta("B20i", "refCTe", "Chave de acesso do CT-e referenciado", ERR_MSG_INVALIDO);
    }
    if (!ref.RefECF.nCOO.empty()) GerarRefECF(ref.RefECF);
    g.wGrupo("/NFref");
  }
}

void TNFeW::GerarRefNF(const TRefNF &ref) {
  TGerador &g = Gerador;
  g.wGrupo("refNF", "B14");
  g.wCampo(tcInt, "B15", "cUF", 2, 2, 1, ref.cUF, DSC_CUF);
  if (!CodigoUFValido(ref.cUF)) g.wAlerta("B15", "cUF", DSC_CUF, ERR_MSG_INVALIDO);
  g.wCampo(tcEsp, "B16", "AAMM", 4, 4, 1, ref.AAMM, "Ano e Mês");
  if (!AnoMesValido(ref.AAMM)) g.wAlerta("B16", "AAMM", "Ano e Mês", "Periodo inválido");
  g.wCampoCNPJCPF("B17", "B17", ref.CNPJ, true, true);
  g.wCampo(tcInt, "B18", "mod", 2, 2, 1, ref.modelo, "Modelo do Documento Fiscal");
  // Model 1 is always accepted, model 2 only from 4.00; for example, model 2 under 3.10 is written
  // but raises an alert.
  const bool modeloValido = ref.modelo == 1 || (VersaoMinima(400) && ref.modelo == 2);
  if (!modeloValido)
    g.wAlerta("B18", "mod", "Modelo do Documento Fiscal", "Modelo de documento inválido");
  g.wCampo(tcInt, "B19", "serie", 1, 3, 1, ref.serie, "Série do Documento Fiscal");
  g.wCampo(tcInt, "B20", "nNF", 1, 9, 1, ref.nNF, "Número do Documento Fiscal");
  g.wGrupo("/refNF");
}

void TNFeW::GerarRefNFP(const TRefNFP &ref) {
  TGerador &g = Gerador;
  g.wGrupo("refNFP", "B20a");
  g.wCampo(tcInt, "B20b", "cUF", 2, 2, 1, ref.cUF, DSC_CUF);
  if (!CodigoUFValido(ref.cUF)) g.wAlerta("B20b", "cUF", DSC_CUF, ERR_MSG_INVALIDO);
  g.wCampo(tcEsp, "B20c", "AAMM", 4, 4, 1, ref.AAMM, "Ano e Mês");
  if (!AnoMesValido(ref.AAMM)) g.wAlerta("B20c", "AAMM", "Ano e Mês", "Periodo inválido");
  g.wCampoCNPJCPF("B20d", "B20e", ref.CNPJCPF, true, true);
  g.wCampo(tcStr, "B20f", "IE", 1, 14, 1, ref.IE, "Inscrição Estadual");
  g.wCampo(tcInt, "B20f", "mod", 2, 2, 1, ref.modelo, "Modelo do Documento Fiscal");
  g.wCampo(tcInt, "B20g", "serie", 1, 3, 1, ref.serie, "Série do Documento Fiscal");
  g.wCampo(tcInt, "B20h", "nNF", 1, 9, 1, ref.nNF, "Número do Documento Fiscal");
  g.wGrupo("/refNFP");
}

void TNFeW::GerarRefECF(const TRefECF &ref) {
  TGerador &g = Gerador;
  g.wGrupo("refECF", "B20j");
  g.wCampo(tcStr, "B20k", "mod", 2, 2, 1, EnumToStr(ref.modelo), "Modelo do Documento Fiscal");
  g.wCampo(tcInt, "B20l", "nECF", 3, 3, 1, ref.nECF, "Número de ordem sequencial do ECF");
  g.wCampo(tcInt, "B20m", "nCOO", 6, 6, 1, ref.nCOO, "Número do Contador de Ordem de Operação");
  g.wGrupo("/refECF");
}

// ---------------------------------------------------------------------------
// Parties

void TNFeW::NormatizarMunicipio(int &cMun, std::string &xMun, std::string &UF, int cPais) const {
  // A country other than 1058 forces code 9999999, EXTERIOR and EX before the option is checked,
  // so this happens even with NormatizarMunicipios off.
  if (cPais != 1058) {
    cMun = 9999999;
    xMun = "EXTERIOR";
    UF = "EX";
  }
  if (!Opcoes.NormatizarMunicipios) return;
  // Lookups fill only what is missing, and only through callbacks that are set: a code of 0 is
  // looked up by name and UF unless the place is EXTERIOR, and an empty name by code unless the
  // code is 9999999.
  if (cMun == 0 && xMun != "EXTERIOR" && Opcoes.CodigoDoMunicipio)
    cMun = Opcoes.CodigoDoMunicipio(xMun, UF);
  if (xMun.empty() && cMun != 9999999 && Opcoes.NomeDoMunicipio)
    xMun = Opcoes.NomeDoMunicipio(cMun);
}

void TNFeW::GerarEmit() {
  const TEmit &emit = FNFe->Emit;
  TGerador &g = Gerador;
  g.wGrupo("emit", "C01");
  g.wCampoCNPJCPF("C02", "C02a", emit.CNPJCPF, true, true);
  g.wCampo(tcStr, "C03", "xNome", 2, 60, 1, emit.xNome, "Razão Social ou Nome");
  g.wCampo(tcStr, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome de Fantasia");
  GerarEnderEmit();
  g.wCampo(tcStr, "C17", "IE", 0, 14, 1, InscricaoEstadual(emit.IE), "Inscrição Estadual");
  g.wCampo(tcStr, "C18", "IEST", 2, 14, 0, emit.IEST,
           "Inscrição Estadual do Substituto tributário");
  g.wCampo(tcStr, "C19", "IM", 1, 15, 0, emit.IM, "Inscrição Municipal");
  // CNAE is written only together with IM.
  if (!emit.IM.empty())
    g.wCampo(tcStr, "C20", "CNAE", 7, 7, 0, emit.CNAE,
             "Classificação Nacional de Atividades Econômicas");
  if (VersaoMinima(200))
    g.wCampo(tcStr, "C21", "CRT", 1, 1, 1, EnumToStr(emit.CRT), "Código de Regime Tributário");
  if (VersaoMinima(400)) GerarISUFEmit();
  g.wGrupo("/emit");
}

void TNFeW::GerarEnderEmit() {
  const TenderEmit &ender = FNFe->Emit.EnderEmit;
  TGerador &g = Gerador;
  // Works on copies, so normalisation never changes the model's address; 1058 is passed, so the
  // emitter is never turned into EXTERIOR.
  int cMun = ender.cMun;
  std::string xMun = ender.xMun, UF = ender.UF;
  NormatizarMunicipio(cMun, xMun, UF, 1058);
  g.wGrupo("enderEmit", "C05");
  g.wCampo(tcStr, "C06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  g.wCampo(tcStr, "C07", "nro", 1, 60, 1, ender.nro, "Número");
  g.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  g.wCampo(tcStr, "C09", "xBairro", 2, 60, 1, ender.xBairro, "Bairro");
  g.wCampo(tcInt, "C10", "cMun", 1, 7, 1, cMun, "Código do Município");
  if (!MunicipioValido(cMun)) g.wAlerta("C10", "cMun", "Código do Município", ERR_MSG_INVALIDO);
  g.wCampo(tcStr, "C11", "xMun", 2, 60, 1, xMun, "Nome do Município");
  g.wCampo(tcStr, "C12", "UF", 2, 2, 1, UF, "Sigla da UF");
  if (!UFValida(UF)) g.wAlerta("C12", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  g.wCampo(tcInt, "C13", "CEP", 8, 8, 1, ender.CEP, "Código do CEP");
  // cPais is written as 1058 whatever the model holds.
  g.wCampo(tcInt, "C14", "cPais", 4, 4, 0, 1058, "Código do País");
  g.wCampo(tcStr, "C15", "xPais", 1, 60, 0, ender.xPais, "Nome do País");
  g.wCampo(tcStr, "C16", "fone", 6, 14, 0, str::OnlyNumber(ender.fone), "Telefone");
  g.wGrupo("/enderEmit");
}

void TNFeW::GerarAvulsa() {
  const TAvulsa &avulsa = FNFe->Avulsa;
  TGerador &g = Gerador;
  g.wGrupo("avulsa", "D01");
  g.wCampo(tcStr, "D02", "CNPJ", 14, 14, 1, avulsa.CNPJ, "CNPJ(MF)");
  g.wCampo(tcStr, "D03", "xOrgao", 1, 60, 1, avulsa.xOrgao, "Orgão emitente");
  g.wCampo(tcStr, "D04", "matr", 1, 60, 1, avulsa.matr, "Matrícula do agente");
  g.wCampo(tcStr, "D05", "xAgente", 1, 60, 1, avulsa.xAgente, "Nome do agente");
  g.wCampo(tcStr, "D06", "fone", 6, 14, 0, str::OnlyNumber(avulsa.fone), "Telefone");
  g.wCampo(tcStr, "D07", "UF", 2, 2, 1, avulsa.UF, "Sigla da UF");
  if (!UFValida(avulsa.UF)) g.wAlerta("D07", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  g.wCampo(tcStr, "D08", "nDAR", 1, 60, 0, avulsa.nDAR,
           "Número do Documento Arrecadação de Receita");
  g.wCampo(tcDat, "D09", "dEmi", 10, 10, 0, avulsa.dEmi, "Data de emissão");
  g.wCampo(tcDe2, "D10", "vDAR", 1, 15, 0, avulsa.vDAR,
           "Valor total constante no Documento de arrecadação de Receita");
  g.wCampo(tcStr, "D11", "repEmi", 1, 60, 1, avulsa.repEmi, "Repartição Fiscal emitente");
  g.wCampo(tcDat, "D12", "dPag", 10, 10, 0, avulsa.dPag,
           "Data de pagamento do Documento de Arrecadação");
  g.wGrupo("/avulsa");
}

void TNFeW::GerarDest() {
  TNFe &nfe = *FNFe;
  TDest &dest = nfe.Dest;
  TGerador &g = Gerador;
  // An NFC-e may name its consumer by document alone.
  const int obrigatorio = Modelo55() ? 1 : 0;
  g.wGrupo("dest", "E01");
  // From 3.00, a foreign buyer gets idEstrangeiro instead of CNPJ/CPF; its minimum of 0 lets an
  // empty id be written.
  if (VersaoMinima(300) && DestinatarioPorIdEstrangeiro(dest))
    g.wCampo(tcStr, "E03a", "idEstrangeiro", 0, 20, 1, dest.idEstrangeiro,
             "Documento de Identificação do Estrangeiro");
  else
    g.wCampoCNPJCPF("E02", "E03", dest.CNPJCPF, obrigatorio == 1, true);
  // In homologation (taHomologacao), the name is replaced by fixed text, with the same required
  // flag the real name would have.
  if (nfe.Ide.tpAmb == taHomologacao)
    g.wCampo(tcStr, "E04", "xNome", 2, 60, obrigatorio,
             "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL", "Razão Social ou Nome");
  else
    g.wCampo(tcStr, "E04", "xNome", 2, 60, obrigatorio, dest.xNome, "Razão Social ou Nome");
  // The address is required for model 55; other models write it only when a street is given.
  if (Modelo55() || !dest.EnderDest.xLgr.empty()) GerarEnderDest();
  // Before 3.10 there is no indIEDest in the XML, and the model's value is forced to
  // inContribuinte, so the IE rule below treats the buyer as a taxpayer.
  if (VersaoMinima(310))
    g.wCampo(tcStr, "E16a", "indIEDest", 1, 1, 1, EnumToStr(dest.indIEDest),
             "Indicador da IE do Destinatário");
  else
    dest.indIEDest = inContribuinte;
  // IE goes out when the buyer is not exempt and either has an IE or the layout is older than
  // 3.00; a model other than 55 then also needs a non-blank IE. Example: 4.00, model 55,
  // contribuinte and an empty IE give no IE.
  if (dest.indIEDest != inIsento && (!dest.IE.empty() || !VersaoMinima(300))) {
    // An NFC-e writes the registration only when there is one.
    if (Modelo55() || !str::IsBlank(dest.IE))
      g.wCampo(tcStr, "E17", "IE", 0, 14, 1, InscricaoEstadual(dest.IE), "Inscrição Estadual");
  }
  g.wCampo(tcStr, "E18", "ISUF", 8, 9, 0, dest.ISUF, "Inscrição na SUFRAMA");
  g.wCampo(tcStr, "E18a", "IM", 1, 15, 0, dest.IM, "Inscrição Municipal do tomador do serviço");
  g.wCampo(tcStr, "E19", "email", 1, 60, 0, dest.Email, "Endereço de Email");
  g.wGrupo("/dest");
}

void TNFeW::GerarEnderDest() {
  const TenderDest &ender = FNFe->Dest.EnderDest;
  TGerador &g = Gerador;
  int cMun = ender.cMun;
  std::string xMun = ender.xMun, UF = ender.UF;
  // Unlike the emitter, the buyer's own cPais is used, so a foreign address becomes 9999999,
  // EXTERIOR and EX.
  NormatizarMunicipio(cMun, xMun, UF, ender.cPais);
  g.wGrupo("enderDest", "E05");
  g.wCampo(tcStr, "E06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  g.wCampo(tcStr, "E07", "nro", 1, 60, 1, ender.nro, "Número");
  g.wCampo(tcStr, "E08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  g.wCampo(tcStr, "E09", "xBairro", 1, 60, 1, ender.xBairro, "Bairro");
  g.wCampo(tcInt, "E10", "cMun", 1, 7, 1, cMun, "Código do Município");
  if (!MunicipioValido(cMun)) g.wAlerta("E10", "cMun", "Código do Município", ERR_MSG_INVALIDO);
  g.wCampo(tcStr, "E11", "xMun", 2, 60, 1, xMun, "Nome do Município");
  g.wCampo(tcStr, "E12", "UF", 2, 2, 1, UF, "Sigla da UF");
  if (!UFValida(UF)) g.wAlerta("E12", "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  g.wCampo(tcInt, "E13", "CEP", 8, 8, 0, ender.CEP, "Código do CEP");
  g.wCampo(tcInt, "E14", "cPais", 2, 4, 0, ender.cPais, "Código do País");
  // cPais 0 counts as unset and is not checked; any other value must be one for which PaisValido
  // returns 1.
  if (ender.cPais > 0 && PaisValido(ender.cPais) != 1)
    g.wAlerta("E14", "cPais", "Código do País", ERR_MSG_INVALIDO);
  g.wCampo(tcStr, "E15", "xPais", 2, 60, 0, ender.xPais, "Nome do País");
  g.wCampo(tcStr, "E16", "fone", 6, 14, 0, str::OnlyNumber(ender.fone), "Telefone");
  g.wGrupo("/enderDest");
}

namespace {

// retirada (F) and entrega (G) share their fields; only the letter of the
// identifiers and the municipality normalisation differ.
void GerarLocal(TGerador &g, const TLocal &local, char letra, int cMun, const std::string &xMun,
                const std::string &UF) {
  // Builds identifiers from the letter: 'F' and "02a" give "F02a".
  auto id = [letra](const char *resto) { return std::string(1, letra) + resto; };
  g.wCampoCNPJCPF(id("02"), id("02a"), local.CNPJCPF, true, false);
  g.wCampo(tcStr, id("02b"), "xNome", 2, 60, 0, local.xNome, "Razão Social ou Nome");
  g.wCampo(tcStr, id("03"), "xLgr", 2, 60, 1, local.xLgr, "Logradouro");
  g.wCampo(tcStr, id("04"), "nro", 1, 60, 1, local.nro, "Número");
  g.wCampo(tcStr, id("05"), "xCpl", 1, 60, 0, local.xCpl, "Complemento (Endereço)");
  g.wCampo(tcStr, id("06"), "xBairro", 1, 60, 1, local.xBairro, "Bairro");
  g.wCampo(tcInt, id("07"), "cMun", 1, 7, 1, cMun, "Código do Município");
  if (!MunicipioValido(cMun)) g.wAlerta(id("07"), "cMun", "Código do Município", ERR_MSG_INVALIDO);
  g.wCampo(tcStr, id("08"), "xMun", 2, 60, 1, xMun, "Nome do Município");
  g.wCampo(tcStr, id("09"), "UF", 2, 2, 1, UF, "Sigla da UF");
  if (!UFValida(UF)) g.wAlerta(id("09"), "UF", "Sigla da UF", ERR_MSG_INVALIDO);
  g.wCampo(tcInt, id("10"), "CEP", 8, 8, 0, local.CEP, "Código do CEP");
  g.wCampo(tcInt, id("11"), "cPais", 2, 4, 0, local.cPais, "Código do País");
  if (local.cPais > 0 && PaisValido(local.cPais) != 1)
    g.wAlerta(id("11"), "cPais", "Código do País", ERR_MSG_INVALIDO);
  g.wCampo(tcStr, id("12"), "xPais", 2, 60, 0, local.xPais, "Nome do País");
  g.wCampo(tcStr, id("13"), "fone", 6, 14, 0, str::OnlyNumber(local.fone), "Telefone");
  g.wCampo(tcStr, id("14"), "email", 1, 60, 0, local.Email, "Endereço de Email");
  // The text ISENTO is written as is, with minimum 0 and required; anything else is cut to digits
  // and is optional, with minimum 2.
  if (local.IE == "ISENTO")
    g.wCampo(tcStr, id("15"), "IE", 0, 14, 1, local.IE, "Inscrição Estadual");
  else
    g.wCampo(tcStr, id("15"), "IE", 2, 14, 0, str::OnlyNumber(local.IE), "Inscrição Estadual");
}

}  // namespace

void TNFeW::GerarRetirada() {
  const TRetirada &local = FNFe->Retirada;
  int cMun = local.cMun;
  std::string xMun = local.xMun, UF = local.UF;
  // retirada is normalised against the emitter's cPais; the place's own cPais is still what
  // GerarLocal writes.
  NormatizarMunicipio(cMun, xMun, UF, FNFe->Emit.EnderEmit.cPais);
  Gerador.wGrupo("retirada", "F01");
  GerarLocal(Gerador, local, 'F', cMun, xMun, UF);
  Gerador.wGrupo("/retirada");
}

void TNFeW::GerarEntrega() {
  const TEntrega &local = FNFe->Entrega;
  Gerador.wGrupo("entrega", "G01");
  // entrega passes its municipality fields as stored, with no normalisation.
  GerarLocal(Gerador, local, 'G', local.cMun, local.xMun, local.UF);
  Gerador.wGrupo("/entrega");
}

void TNFeW::GerarAutXML() {
  const auto &lista = FNFe->autXML;
  // More than 10 entries raise an alert; every entry is still written.
  if (lista.Count() > 10)
    AlertaOcorrencias("G50", "autXML", "Autorizados para download do XML do DF-e", 10);
  for (const auto &aut : lista) {
    Gerador.wGrupo("autXML", "G50");
    Gerador.wCampoCNPJCPF("G51", "G52", aut.CNPJCPF, true, true);
    Gerador.wGrupo("/autXML");
  }
}

// ---------------------------------------------------------------------------
// Authorisation protocol (nfeProc)

void TNFeW::GerarProtNFe() {
  const TNFe &nfe = *FNFe;
  const TProcNFe &prot = nfe.procNFe;
  // protNFe is built by hand and sent through wTexto, bypassing wCampo and its size and required
  // checks; text values go through AnexarEscapado, while numbers and dates are appended as
  // produced.
  std::string t;
  t.reserve(512);
  t += "<protNFe ";
  t += nfe.infNFe.VersaoStr();
  t += "><infProt><tpAmb>";
  t += EnumToStr(prot.tpAmb);
  t += "</tpAmb><verAplic>";
  AnexarEscapado(t, prot.verAplic);
  t += "</verAplic><chNFe>";
  AnexarEscapado(t, prot.chNFe);
  t += "</chNFe><dhRecbto>";
  t += FormatDateTime("yyyy-mm-ddThh:nn:ss", prot.dhRecbto);
  // From 3.10, the receipt time takes a zone suffix: the stored dhRecbtoFuso when present,
  // otherwise one derived from FUF and the time.
  if (VersaoMinima(310))
    t += prot.dhRecbtoFuso.empty() ? SufixoFusoHorario(FUF, prot.dhRecbto) : prot.dhRecbtoFuso;
  t += "</dhRecbto><nProt>";
  AnexarEscapado(t, prot.nProt);
  t += "</nProt><digVal>";
  AnexarEscapado(t, prot.digVal);
  t += "</digVal><cStat>";
  t += std::to_string(prot.cStat);
  t += "</cStat><xMotivo>";
  AnexarEscapado(t, prot.xMotivo);
  t += "</xMotivo>";
  // cMsg and xMsg form a pair, written together when either is set; a cMsg of 0 with a non-empty
  // xMsg writes <cMsg>0</cMsg>.
  if (prot.cMsg > 0 || !prot.xMsg.empty()) {
    t += "<cMsg>";
    t += std::to_string(prot.cMsg);
    t += "</cMsg><xMsg>";
    AnexarEscapado(t, prot.xMsg);
    t += "</xMsg>";
  }
  t += "</infProt></protNFe>";
  Gerador.wTexto(t);
}
