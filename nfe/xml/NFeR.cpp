/*
 * Reads an NF-e XML into the TNFe model. SetXMLString decodes the bytes into the reader, and
 * LerXml then finds the note's parts by the element structure of the plain form, not by text
 * search. It reads Id and versao from infNFe's start tag, narrows the reader to infNFe, and runs
 * the group readers, with the version deciding which fields exist. LerFechamento switches the
 * group to the signature, infNFeSupl and protNFe, and the reader is then reset to the whole
 * document. LocalizarNFes separately walks a text with TLocalizadorNFe to report where each note
 * lies, without building the model.
 */
#include "nfe/xml/NFeR.h"

#include "nfe/model/FiscalException.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/FusoHorario.h"

namespace {

// Means "not found" both for element indices and for text offsets.
constexpr auto npos = TLeitorTexto::npos;

// The element's Inicio is the offset of its '<' in the plain text, so the name is read straight
// from there.
std::string_view NomeDe(const TLeitorDocumento &doc, const leitor::TElementoXml &e) {
  return leitor::NomeDaTag(doc.Texto(), e.Inicio);
}

// The first child named `nome` of the element Elementos()[pai] (children of
// the depths the document keeps: a root's and its children's).
std::size_t Filho(const TLeitorDocumento &doc, std::size_t pai, std::string_view nome) {
  // Elements are in document order, so an element's descendants follow it and start before its
  // Fim. The scan stops at the first one that starts past that point.
  const auto &elementos = doc.Elementos();
  const leitor::TElementoXml &p = elementos[pai];
  // The depth test keeps grandchildren out. A parent not yet closed has Fim 0, so nothing matches
  // and npos is returned.
  for (std::size_t k = pai + 1; k < elementos.size() && elementos[k].Inicio < p.Fim; ++k)
    if (elementos[k].Profundidade == p.Profundidade + 1 && NomeDe(doc, elementos[k]) == nome)
      return k;
  return npos;
}

// Collects the NFe elements of a text for LocalizarNFes.
class TLocalizadorNFe : public leitor::IVisitanteXml {
public:
  // Only a reference to the callback is kept, so the std::function must outlive the localizer;
  // LocalizarNFes passes its own parameter.
  explicit TLocalizadorNFe(const std::function<void(const TTrechoNFe &)> &aoAchar)
      : FAoAchar(aoAchar) {}

  // Spans in the order their elements closed: either an NFe or the wrapper that holds one.
  std::vector<TTrechoNFe> Notas;
  // The wrapper (nfeProc, procNFe) that holds a whole NFe and has not closed.
  std::string_view EnvelopeAberto() const {
    // Not empty after a walk only when the text ended inside a wrapper that already held a whole
    // NFe.
    return FEnvelopeComNFe == npos ? std::string_view() : FPilha[FEnvelopeComNFe].Nome;
  }

  // Offsets and depth are not needed, because the stack itself gives nesting.
  void Abre(std::string_view nome, std::size_t, std::size_t) override {
    FPilha.push_back({nome, nome == "NFe"                            ? TTipo::NFe
                            : nome == "nfeProc" || nome == "procNFe" ? TTipo::Envelope
                                                                     : TTipo::Outro});
  }
  // For "<nfeProc><NFe>…</NFe><protNFe/></nfeProc>": closing NFe leaves one open element, finds
  // the envelope at index 0 and marks it pending. Closing nfeProc pops to size 0, which equals the
  // pending index, so the wrapper's span is reported.
  void Fecha(const leitor::TElementoFechado &e) override {
    // After the pop the stack size equals the index the closed element had, which is what the
    // comparison with FEnvelopeComNFe relies on.
    FPilha.pop_back();
    if (FEnvelopeComNFe == FPilha.size()) {  // the wrapper of a whole NFe closes
      Achou({e.Inicio, e.Fim});
      FEnvelopeComNFe = npos;
      return;
    }
    if (e.Nome != "NFe") return;
    std::size_t envelope = npos;
    for (std::size_t k = 0; k < FPilha.size(); ++k) {
      // Any NFe among the ancestors means this one is nested in a note and is not reported.
      if (FPilha[k].Tipo == TTipo::NFe) return;  // an NFe inside a note belongs to it
      if (FPilha[k].Tipo == TTipo::Envelope) envelope = k;
    }
    // The innermost envelope ancestor is kept. A further NFe while a wrapper is pending adds
    // nothing, since that wrapper is still open around it and its span covers it.
    if (envelope == npos)
      Achou({e.Inicio, e.Fim});
    else if (FEnvelopeComNFe == npos)
      FEnvelopeComNFe = envelope;
  }

private:
  // The callback gets a reference to the stored element; a later push_back may move it, so the
  // callback must not keep that reference.
  void Achou(TTrechoNFe trecho) {
    Notas.push_back(trecho);
    if (FAoAchar) FAoAchar(Notas.back());
  }

  // Each open element's kind is decided while its name is at hand: closing a
  // note reads nothing of the text far behind (pages a caller may have given
  // back).
  enum class TTipo : char { Outro, NFe, Envelope };
  // Nome views the walked text itself; EnvelopeAberto returns it, and LocalizarNFes copies it
  // before the text can go away.
  struct TAberto {
    std::string_view Nome;
    TTipo Tipo;
  };

  const std::function<void(const TTrechoNFe &)> &FAoAchar;
  std::vector<TAberto> FPilha;
  // Index in FPilha of the wrapper that holds a closed NFe, reported when that wrapper closes;
  // npos when none.
  std::size_t FEnvelopeComNFe = npos;
};

}  // namespace

// Reads from whatever group the reader is set to, and LerFechamento sets it to the note's
// Signature first. Empty content gives an empty string without calling the decoder.
void LerAssinatura(const TLeitor &leitor, TSignature &assinatura) {
  auto texto = [&](const TNomeCampo &tag) {
    const std::string_view c = leitor.ConteudoDe(tag);
    return c.empty() ? std::string() : leitor::DecodificarTexto(c);
  };
  assinatura.URI = leitor.rAtributo("URI=", "Reference");
  assinatura.DigestValue = texto("DigestValue"_campo);
  assinatura.SignatureValue = texto("SignatureValue"_campo);
  assinatura.X509Certificate = texto("X509Certificate"_campo);
}

// Where the parts of the note are: the NFe element (the root, or a child of
// the root: nfeProc, procNFe, a batch), its infNFe, infNFeSupl and Signature
// children, and the protNFe beside it.  Found by the document's structure, so
// an infNFe or a signature anywhere else (inside a signature's Object, under
// an element of another namespace, after the signature) is never the one
// read: the one read is the one a signature's verifier checks.
TNFeR::TPartes TNFeR::LocalizarPartes(const TLeitorTexto &documento) const {
  // A missing document, a partial one or one with no elements all throw. The text's own shape
  // error is used when there is one, and otherwise the missing-Id message.
  const TLeitorDocumento *doc = documento.Documento();
  if (!doc || !documento.DocumentoInteiro() || doc->Elementos().empty())
    throw EFiscalNFeException(doc && !doc->ErroDeForma().empty() ? doc->ErroDeForma()
                                                                 : "Não encontrei o atributo: Id");
  if (!doc->ErroDeForma().empty()) throw EFiscalNFeException(doc->ErroDeForma());
  const auto &elementos = doc->Elementos();
  // NormalizarXml does not count roots, so a second depth-0 element is rejected here, as in "mais
  // de um elemento raiz (<NFe> e <nfeProc>)".
  for (std::size_t k = 1; k < elementos.size(); ++k)
    if (elementos[k].Profundidade == 0)
      throw EFiscalNFeException("XML mal formado: mais de um elemento raiz (<" +
                                std::string(NomeDe(*doc, elementos[0])) + "> e <" +
                                std::string(NomeDe(*doc, elementos[k])) + ">)");

  // An absent part becomes an empty TLeitorTexto, which is what the Vazio tests in LerFechamento
  // see.
  auto trecho = [&](std::size_t k) {
    return k == npos ? TLeitorTexto()
                     : documento.DoDocumento(elementos[k].Inicio, elementos[k].Fim);
  };
  // The NFe may be the root or a direct child of it; one deeper is not looked for.
  const std::size_t nfe = NomeDe(*doc, elementos[0]) == "NFe" ? 0 : Filho(*doc, 0, "NFe");
  const std::size_t inf = nfe == npos ? npos : Filho(*doc, nfe, "infNFe");
  // Without an NFe there is no infNFe, so both cases give the same message.
  if (inf == npos) throw EFiscalNFeException("Não encontrei o atributo: Id");
  TPartes partes;
  partes.infNFe = trecho(inf);
  partes.infNFeSupl = trecho(Filho(*doc, nfe, "infNFeSupl"));
  partes.Signature = trecho(Filho(*doc, nfe, "Signature"));
  // protNFe is a sibling of the NFe under the root, so it is looked for only when the NFe is not
  // itself the root.
  if (nfe != 0) partes.protNFe = trecho(Filho(*doc, 0, "protNFe"));
  return partes;
}

TDateTime TNFeR::DataHora(const TNomeCampo &tag, std::string &fuso) const {
  // The zone is taken from the raw field text before the single-argument overload reads the date
  // itself.
  fuso = FusoDoTexto(FLeitor.ConteudoDe(tag));
  return DataHora(tag);
}

bool TNFeR::LerXml() {
  // The whole file, kept so the reader can be restored after the groups are read.
  const TLeitorTexto documento = FLeitor.ArquivoTexto();
  const TPartes partes = LocalizarPartes(documento);

  // The identifier must be that of an infNFe: any other document (an event,
  // an answer of the authority) carries an Id of its own.
  const std::string_view texto = documento.Documento()->Texto();
  // partes.infNFe views the document's own text, so the pointer difference is the offset of
  // infNFe's '<' that AtributoDaTag expects.
  const std::size_t inicioInf =
      static_cast<std::size_t>(partes.infNFe.View().data() - texto.data());
  FNFe.infNFe.ID = leitor::AtributoDaTag(texto, inicioInf, "Id");
  // An Id from which OnlyNumber leaves nothing counts as missing.
  if (str::OnlyNumber(FNFe.infNFe.ID).empty())
    throw EFiscalNFeException("Não encontrei o atributo: Id");
  // -1 is the default for an absent or unreadable versao, so a versao written as -1 is rejected
  // too.
  const double versao = leitor::LerNumero(leitor::AtributoDaTag(texto, inicioInf, "versao"), -1);
  if (versao == -1) throw EFiscalNFeException("Não encontrei o atributo: versao");
  // Set before any group is read, because every reader below gates fields on Versao().
  FNFe.infNFe.SetVersao(versao);

  // The groups of the note are read from infNFe alone.
  FLeitor.SetArquivo(partes.infNFe);
  FLeitor.SetGrupo(partes.infNFe);

  LerIde();
  LerEmitente();

  if (FLeitor.Extrair(1, "avulsa"_campo)) {
    TAvulsa &a = FNFe.Avulsa;
    a.CNPJ = Str("CNPJ"_campo);
    a.xOrgao = Str("xOrgao"_campo);
    a.matr = Str("matr"_campo);
    a.xAgente = Str("xAgente"_campo);
    a.fone = Str("fone"_campo);
    a.UF = Str("UF"_campo);
    a.nDAR = Str("nDAR"_campo);
    a.dEmi = Data("dEmi"_campo);
    a.vDAR = Moeda("vDAR"_campo);
    a.repEmi = Str("repEmi"_campo);
    a.dPag = Data("dPag"_campo);
  }

  LerDestinatario();
  if (FLeitor.Extrair(1, "retirada"_campo)) LerLocal(FNFe.Retirada);
  if (FLeitor.Extrair(1, "entrega"_campo)) LerLocal(FNFe.Entrega);

  FNFe.autXML.Clear();
  // Extrair takes the k-th occurrence and the loop ends at the first k it fails on; the list is
  // cleared first so nothing is left from an earlier read.
  for (int k = 1; FLeitor.Extrair(1, "autXML"_campo, k); ++k)
    FNFe.autXML.New().CNPJCPF = FLeitor.rCampoCNPJCPF();

  LerItens();
  LerTotal();
  LerTransporte();
  LerCobranca();
  LerPagamentos();

  if (FLeitor.Extrair(1, "infIntermed"_campo)) {
    FNFe.infIntermed.CNPJ = Str("CNPJ"_campo);
    FNFe.infIntermed.idCadIntTran = Str("idCadIntTran"_campo);
  }

  LerInfAdic();

  if (FLeitor.Extrair(1, "exporta"_campo)) {
    TExporta &e = FNFe.exporta;
    e.UFembarq = Str("UFEmbarq"_campo);
    e.xLocEmbarq = Str("xLocEmbarq"_campo);
    e.UFSaidaPais = Str("UFSaidaPais"_campo);
    e.xLocExporta = Str("xLocExporta"_campo);
    e.xLocDespacho = Str("xLocDespacho"_campo);
  }

  if (FLeitor.Extrair(1, "compra"_campo)) {
    FNFe.compra.xNEmp = Str("xNEmp"_campo);
    FNFe.compra.xPed = Str("xPed"_campo);
    FNFe.compra.xCont = Str("xCont"_campo);
  }

  LerCana();
  // LerFechamento moves the group to the signature, infNFeSupl and protNFe. The last two lines
  // then give the reader back the whole document.
  LerFechamento(partes);
  FLeitor.SetArquivo(documento);
  FLeitor.SetGrupo(documento);
  return true;
}

// ---------------------------------------------------------------------------
// Identification and parties

void TNFeR::LerIde() {
  // Without ide every identification field keeps its previous value.
  if (!FLeitor.Extrair(1, "ide"_campo)) return;
  TIde &ide = FNFe.Ide;
  const double versao = FNFe.infNFe.Versao();
  ide.cUF = Int("cUF"_campo);
  ide.cNF = Int("cNF"_campo);
  // A code of eight zeros is kept as it is (the key builder writes -2 as
  // "00000000" instead of drawing a new code).
  if (ide.cNF == 0) ide.cNF = -2;
  ide.natOp = Str("natOp"_campo);
  ide.indPag = Codigo<TpcnIndicadorPagamento>("indPag"_campo);
  ide.modelo = Int("mod"_campo);
  ide.serie = Int("serie"_campo);
  ide.nNF = Int("nNF"_campo);
  // Version 3 and later write date and time with a zone in dh fields; older layouts use a separate
  // date and hour.
  if (versao >= 3) {
    ide.dEmi = DataHora("dhEmi"_campo, ide.dhEmiFuso);
    ide.dSaiEnt = DataHora("dhSaiEnt"_campo, ide.dhSaiEntFuso);
  } else {
    ide.dEmi = Data("dEmi"_campo);
    ide.dSaiEnt = Data("dSaiEnt"_campo);
    ide.hSaiEnt = FLeitor.rCampo(tcHor, "hSaiEnt"_campo).DataHora();
  }
  ide.tpNF = Codigo<TpcnTipoNFe>("tpNF"_campo);
  if (versao >= 3) ide.idDest = Codigo<TpcnDestinoOperacao>("idDest"_campo);
  ide.cMunFG = Int("cMunFG"_campo);
  ide.tpImp = Codigo<TpcnTipoImpressao>("tpImp"_campo);
  ide.tpEmis = Codigo<TpcnTipoEmissao>("tpEmis"_campo);
  ide.cDV = Int("cDV"_campo);
  ide.tpAmb = Codigo<TpcnTipoAmbiente>("tpAmb"_campo);
  ide.finNFe = Codigo<TpcnFinalidadeNFe>("finNFe"_campo);
  if (versao >= 3) {
    ide.indFinal = Codigo<TpcnConsumidorFinal>("indFinal"_campo);
    ide.indPres = Codigo<TpcnPresencaComprador>("indPres"_campo);
  }
  if (versao >= 4) ide.indIntermed = Codigo<TindIntermed>("indIntermed"_campo);
  ide.procEmi = Codigo<TpcnProcessoEmissao>("procEmi"_campo);
  ide.verProc = Str("verProc"_campo);
  ide.dhCont = DataHora("dhCont"_campo, ide.dhContFuso);
  ide.xJust = Str("xJust"_campo);
  if (versao >= 4) LerIdeReforma();

  ide.NFref.Clear();
  // Each reference holds one kind; a non-empty refNF or refNFP text is what marks the nested group
  // as present.
  for (int k = 1; FLeitor.Extrair(2, "NFref"_campo, k); ++k) {
    TNFrefCollectionItem &ref = ide.NFref.New();
    ref.refNFe = Esp("refNFe"_campo);
    ref.refCTe = Esp("refCTe"_campo);
    ref.refNFeSig = Esp("refNFeSig"_campo);
    if (!Esp("refNF"_campo).empty()) {
      ref.RefNF.cUF = Int("cUF"_campo);
      ref.RefNF.AAMM = Esp("AAMM"_campo);
      ref.RefNF.CNPJ = Esp("CNPJ"_campo);
      ref.RefNF.modelo = Int("mod"_campo);
      ref.RefNF.serie = Int("serie"_campo);
      ref.RefNF.nNF = Int("nNF"_campo);
    }
    if (!Esp("refNFP"_campo).empty()) {
      ref.RefNFP.cUF = Int("cUF"_campo);
      ref.RefNFP.AAMM = Esp("AAMM"_campo);
      ref.RefNFP.CNPJCPF = FLeitor.rCampoCNPJCPF();
      ref.RefNFP.IE = Esp("IE"_campo);
      // "04" is kept as "4".
      ref.RefNFP.modelo = std::to_string(Int("mod"_campo));
      ref.RefNFP.serie = Int("serie"_campo);
      ref.RefNFP.nNF = Int("nNF"_campo);
    }
    // The ECF fields are read for every reference, whatever its kind.
    ref.RefECF.modelo = Codigo<TpcnECFModRef>("mod"_campo);
    ref.RefECF.nECF = Str("nECF"_campo);
    ref.RefECF.nCOO = Str("nCOO"_campo);
  }
}

void TNFeR::LerEmitente() {
  // Without emit the issuer keeps its previous values.
  if (!FLeitor.Extrair(1, "emit"_campo)) return;
  TEmit &emit = FNFe.Emit;
  emit.CNPJCPF = FLeitor.rCampoCNPJCPF();
  emit.xNome = Str("xNome"_campo);
  emit.xFant = Str("xFant"_campo);
  emit.IE = Str("IE"_campo);
  emit.IEST = Str("IEST"_campo);
  emit.IM = Str("IM"_campo);
  emit.CNAE = Str("CNAE"_campo);
  emit.CRT = Codigo<TpcnCRT>("CRT"_campo);
  emit.ISUFEmit = Str("ISUFEmit"_campo);

  if (FLeitor.Extrair(2, "enderEmit"_campo)) LerEndereco(emit.EnderEmit);
}

void TNFeR::LerDestinatario() {
  TDest &dest = FNFe.Dest;
  if (!FLeitor.Extrair(1, "dest"_campo)) {
    // An NFC-e for an unidentified consumer has no dest.
    dest.indIEDest = inNaoContribuinte;
    return;
  }
  dest.CNPJCPF = FLeitor.rCampoCNPJCPF();
  // idEstrangeiro, indIEDest and IM are read only in layouts 3 and later.
  if (FNFe.infNFe.Versao() >= 3) dest.idEstrangeiro = Str("idEstrangeiro"_campo);
  dest.xNome = Str("xNome"_campo);
  if (FNFe.infNFe.Versao() >= 3) dest.indIEDest = Codigo<TpcnindIEDest>("indIEDest"_campo);
  dest.IE = Str("IE"_campo);
  dest.ISUF = Str("ISUF"_campo);
  if (FNFe.infNFe.Versao() >= 3) dest.IM = Str("IM"_campo);
  dest.Email = Str("email"_campo);

  if (FLeitor.Extrair(2, "enderDest"_campo)) LerEndereco(dest.EnderDest);
}

// enderEmit and enderDest: a country left out or zero is Brazil.
void TNFeR::LerEndereco(TEndereco &e) {
  e.xLgr = Str("xLgr"_campo);
  e.nro = Str("nro"_campo);
  e.xCpl = Str("xCpl"_campo);
  e.xBairro = Str("xBairro"_campo);
  e.cMun = Int("cMun"_campo);
  e.xMun = Str("xMun"_campo);
  e.UF = Str("UF"_campo);
  e.CEP = Int("CEP"_campo);
  // Zero covers both an absent code and one written as zero.
  e.cPais = Int("cPais"_campo);
  if (e.cPais == 0) e.cPais = 1058;
  e.xPais = Str("xPais"_campo);
  if (e.xPais.empty()) e.xPais = "BRASIL";
  e.fone = Str("fone"_campo);
}

void TNFeR::LerLocal(TLocal &local) {
  // Unlike LerEndereco, no country is filled in when it is absent.
  local.CNPJCPF = FLeitor.rCampoCNPJCPF();
  local.xNome = Str("xNome"_campo);
  local.xLgr = Str("xLgr"_campo);
  local.nro = Str("nro"_campo);
  local.xCpl = Str("xCpl"_campo);
  local.xBairro = Str("xBairro"_campo);
  local.cMun = Int("cMun"_campo);
  local.xMun = Str("xMun"_campo);
  local.UF = Str("UF"_campo);
  local.CEP = Int("CEP"_campo);
  local.cPais = Int("cPais"_campo);
  local.xPais = Str("xPais"_campo);
  local.fone = Str("fone"_campo);
  local.Email = Str("email"_campo);
  local.IE = Str("IE"_campo);
}

// ---------------------------------------------------------------------------
// Items

void TNFeR::LerItens() {
  // rExtrai cuts its search text at the first closing det of the document,
  // so the items are taken one by one from the stretch between the first
  // det and the totals, each read as a document of its own.
  const TLeitorTexto documento = FLeitor.ArquivoTexto();
  FNFe.Det.Clear();
  // The plain form writes every det tag this way, so the text search finds the first item.
  const std::size_t primeiro = FLeitor.Buscar(documento, "<det nItem=");
  // (The plain form writes the group's tag as "<total>": found by the index.)
  const std::size_t total = primeiro == npos ? npos : FLeitor.Buscar(documento, "<total>");
  // With no det, no total, or a total before the first det, no item is read and Det stays empty.
  if (primeiro != npos && total != npos && total > primeiro) {
    // The plain form writes every det tag alike, whatever the lines and
    // quotes of the file.
    const TLeitorTexto itens = documento.Trecho(primeiro, total);
    constexpr std::string_view abre = "<det nItem=";
    std::size_t cursor = 0;
    while (true) {
      // Searches from where the last item ended: the next one is near.
      const std::size_t inicio = itens.Buscar(abre, cursor);
      if (inicio == npos) break;
      const std::size_t fechamento = itens.Buscar("</det>", inicio);
      if (fechamento == npos) break;
      // 6 is the length of "</det>", so fim is one past the item's end tag.
      const std::size_t fim = fechamento + 6;
      cursor = fim;

      // The number runs from after the opening quote to the closing one.
      const std::string_view atual = itens.View().substr(inicio, fim - inicio);
      // Skips the double quote the plain form always writes. For "<det nItem=\"12\">": abre is 11
      // long, de is 12, the closing quote is at 14, and "12" is read.
      const std::size_t de = abre.size() + 1;
      const std::size_t ate = atual.find('"', de);
      const int nItem = leitor::StrToIntEstrito(
          ate == std::string_view::npos ? std::string_view() : atual.substr(de, ate - de));

      // Narrowing the file to this item keeps the searches of its fields from reaching other
      // items.
      FLeitor.SetArquivo(itens.Trecho(inicio, fim));
      TDetCollectionItem &item = FNFe.Det.New();
      item.Prod.nItem = nItem;
      // The tag is rebuilt from the number read, so Extrair finds it only when the written number
      // reads back as the same text; otherwise the item is added with nItem alone.
      const std::string tag = "det nItem=\"" + std::to_string(nItem) + "\"";
      if (FLeitor.Extrair(1, tag, "det")) LerItem(item);
    }
  }
  // documento was taken after LerXml narrowed the file, so this restores infNFe, not the whole
  // file.
  FLeitor.SetArquivo(documento);
}

void TNFeR::LerItem(TDetCollectionItem &item) {
  // Read from the whole det, before any child group is selected.
  item.infAdProd = Str("infAdProd"_campo);
  if (FNFe.infNFe.Versao() >= 4) {
    LerItemReforma(item);
    LerObsItem(item.obsItem);
  }
  if (FLeitor.Extrair(2, "prod"_campo)) LerProduto(item.Prod);
  if (FLeitor.Extrair(2, "imposto"_campo)) LerImposto(item);
  if (FLeitor.Extrair(2, "impostoDevol"_campo)) {
    item.pDevol = Moeda("pDevol"_campo);
    if (FLeitor.Extrair(3, "IPI"_campo)) item.vIPIDevol = Moeda("vIPIDevol"_campo);
  }
}

void TNFeR::LerProduto(TProd &prod) {
  prod.cProd = Str("cProd"_campo);
  prod.cEAN = Str("cEAN"_campo);
  prod.cBarra = Str("cBarra"_campo);
  prod.xProd = Str("xProd"_campo);
  prod.NCM = Str("NCM"_campo);
  prod.CEST = Str("CEST"_campo);
  if (FNFe.infNFe.Versao() >= 4) {
    prod.indEscala = Codigo<TpcnIndEscala>("indEscala"_campo);
    prod.CNPJFab = Str("CNPJFab"_campo);
    prod.cBenef = Str("cBenef"_campo);
    prod.tpCredPresIBSZFM = Codigo<TtpCredPresIBSZFM>("tpCredPresIBSZFM"_campo);
    prod.indBemMovelUsado = Codigo<TindBemMovelUsado>("indBemMovelUsado"_campo);
  }
  prod.EXTIPI = Str("EXTIPI"_campo);
  prod.CFOP = Esp("CFOP"_campo);
  prod.uCom = Str("uCom"_campo);
  prod.qCom = Moeda("qCom"_campo);
  prod.vUnCom = Real("vUnCom"_campo);
  prod.vProd = Moeda("vProd"_campo);
  prod.cEANTrib = Str("cEANTrib"_campo);
  prod.cBarraTrib = Str("cBarraTrib"_campo);
  prod.uTrib = Str("uTrib"_campo);
  prod.qTrib = Moeda("qTrib"_campo);
  prod.vUnTrib = Real("vUnTrib"_campo);
  prod.vFrete = Moeda("vFrete"_campo);
  prod.vSeg = Moeda("vSeg"_campo);
  prod.vDesc = Moeda("vDesc"_campo);
  prod.vOutro = Moeda("vOutro"_campo);
  // Read as a number and converted through its shortest text ("1.0" is "1").
  prod.IndTot = StrToEnum<TpcnIndicadorTotal>(FLeitor.rCampo(tcDe2, "indTot"_campo).Texto());
  prod.xPed = Str("xPed"_campo);
  prod.nItemPed = Str("nItemPed"_campo);
  prod.nRECOPI = Str("nRECOPI"_campo);
  prod.nFCI = Str("nFCI"_campo);

  // The k-th NVE group is selected and its own NVE field read, until Extrair fails.
  for (int k = 1; FLeitor.Extrair(3, "NVE"_campo, k); ++k) prod.NVE.New().NVE = Str("NVE"_campo);

  for (int k = 1; FLeitor.Extrair(3, "DI"_campo, k); ++k) {
    TDICollectionItem &di = prod.DI.New();
    di.nDi = Str("nDI"_campo);
    di.dDi = Data("dDI"_campo);
    di.xLocDesemb = Str("xLocDesemb"_campo);
    di.UFDesemb = Str("UFDesemb"_campo);
    di.dDesemb = Data("dDesemb"_campo);
    di.tpViaTransp = CodigoInteiro<TpcnTipoViaTransp>("tpViaTransp"_campo);
    di.vAFRMM = Moeda("vAFRMM"_campo);
    di.tpIntermedio = CodigoInteiro<TpcnTipoIntermedio>("tpIntermedio"_campo);
    di.CNPJ = FLeitor.rCampoCNPJCPF();
    di.UFTerceiro = Str("UFTerceiro"_campo);
    di.cExportador = Str("cExportador"_campo);
    // The additions of each DI are numbered from 1 again.
    for (int j = 1; FLeitor.Extrair(4, "adi"_campo, j); ++j) {
      TAdiCollectionItem &adi = di.adi.New();
      adi.nAdicao = Int("nAdicao"_campo);
      adi.nSeqAdi = Int("nSeqAdic"_campo);
      adi.cFabricante = Str("cFabricante"_campo);
      adi.vDescDI = Moeda("vDescDI"_campo);
      adi.nDraw = Str("nDraw"_campo);
    }
  }

  for (int k = 1; FLeitor.Extrair(3, "detExport"_campo, k); ++k) {
    TdetExportCollectionItem &exp = prod.detExport.New();
    exp.nDraw = Str("nDraw"_campo);
    if (FLeitor.Extrair(4, "exportInd"_campo)) {
      exp.nRE = Str("nRE"_campo);
      exp.chNFe = Str("chNFe"_campo);
      exp.qExport = Moeda("qExport"_campo);
    }
  }

  for (int k = 1; FLeitor.Extrair(3, "rastro"_campo, k); ++k) {
    TRastroCollectionItem &r = prod.rastro.New();
    r.nLote = Str("nLote"_campo);
    r.qLote = Moeda("qLote"_campo);
    r.dFab = Data("dFab"_campo);
    r.dVal = Data("dVal"_campo);
    r.cAgreg = Str("cAgreg"_campo);
  }
  if (FNFe.infNFe.Versao() >= 4) LerProdutoComplementos(prod);

  if (FLeitor.Extrair(3, "veicProd"_campo)) {
    TveicProd &v = prod.veicProd;
    v.tpOP = Codigo<TpcnTipoOperacao>("tpOp"_campo);
    v.chassi = Str("chassi"_campo);
    v.cCor = Str("cCor"_campo);
    v.xCor = Str("xCor"_campo);
    v.pot = Str("pot"_campo);
    v.Cilin = Str("cilin"_campo);
    v.pesoL = Str("pesoL"_campo);
    v.pesoB = Str("pesoB"_campo);
    v.nSerie = Str("nSerie"_campo);
    v.tpComb = Str("tpComb"_campo);
    v.nMotor = Str("nMotor"_campo);
    v.CMT = Str("CMT"_campo);
    v.dist = Str("dist"_campo);
    v.anoMod = Int("anoMod"_campo);
    v.anoFab = Int("anoFab"_campo);
    v.tpPint = Str("tpPint"_campo);
    v.tpVeic = Int("tpVeic"_campo);
    v.espVeic = Int("espVeic"_campo);
    v.VIN = Str("VIN"_campo);
    v.condVeic = Codigo<TpcnCondicaoVeiculo>("condVeic"_campo);
    v.cMod = Str("cMod"_campo);
    v.cCorDENATRAN = Str("cCorDENATRAN"_campo);
    v.lota = Int("lota"_campo);
    v.tpRest = Int("tpRest"_campo);
  }

  for (int k = 1; FLeitor.Extrair(3, "med"_campo, k); ++k) {
    TmedCollectionItem &m = prod.med.New();
    m.cProdANVISA = Str("cProdANVISA"_campo);
    m.xMotivoIsencao = Str("xMotivoIsencao"_campo);
    m.nLote = Str("nLote"_campo);
    m.qLote = Moeda("qLote"_campo);
    m.dFab = Data("dFab"_campo);
    m.dVal = Data("dVal"_campo);
    m.vPMC = Moeda("vPMC"_campo);
  }

  for (int k = 1; FLeitor.Extrair(3, "arma"_campo, k); ++k) {
    TarmaCollectionItem &a = prod.arma.New();
    a.tpArma = Codigo<TpcnTipoArma>("tpArma"_campo);
    a.nSerie = Str("nSerie"_campo);
    a.nCano = Str("nCano"_campo);
    a.descr = Str("descr"_campo);
  }

  if (FLeitor.Extrair(3, "comb"_campo)) {
    TComb &c = prod.comb;
    c.cProdANP = Int("cProdANP"_campo);
    c.pMixGN = Moeda("pMixGN"_campo);
    c.descANP = Str("descANP"_campo);
    c.pGLP = Moeda("pGLP"_campo);
    c.pGNn = Moeda("pGNn"_campo);
    c.pGNi = Moeda("pGNi"_campo);
    c.vPart = Moeda("vPart"_campo);
    c.CODIF = Esp("CODIF"_campo);
    c.qTemp = Moeda("qTemp"_campo);
    // Names match without regard to case, so this is also the UFcons of an
    // ICMSCons group when the fuel group has none of its own.
    c.UFcons = Str("UFCons"_campo);
    c.ICMSCons.UFcons = c.UFcons;
    if (FNFe.infNFe.Versao() >= 4) LerOrigemComb(c);
    if (FLeitor.Extrair(4, "CIDE"_campo)) {
      c.CIDE.qBCProd = Moeda("qBCProd"_campo);
      c.CIDE.vAliqProd = Moeda("vAliqProd"_campo);
      c.CIDE.vCIDE = Moeda("vCIDE"_campo);
    }
    if (FLeitor.Extrair(4, "encerrante"_campo)) {
      c.encerrante.nBico = Int("nBico"_campo);
      c.encerrante.nBomba = Int("nBomba"_campo);
      c.encerrante.nTanque = Int("nTanque"_campo);
      c.encerrante.vEncIni = Moeda("vEncIni"_campo);
      c.encerrante.vEncFin = Moeda("vEncFin"_campo);
    }
    if (FLeitor.Extrair(4, "ICMSComb"_campo)) {
      c.ICMS.vBCICMS = Moeda("vBCICMS"_campo);
      c.ICMS.vICMS = Moeda("vICMS"_campo);
      c.ICMS.vBCICMSST = Moeda("vBCICMSST"_campo);
      c.ICMS.vICMSST = Moeda("vICMSST"_campo);
    }
    if (FLeitor.Extrair(4, "ICMSInter"_campo)) {
      c.ICMSInter.vBCICMSSTDest = Moeda("vBCICMSSTDest"_campo);
      c.ICMSInter.vICMSSTDest = Moeda("vICMSSTDest"_campo);
    }
    if (FLeitor.Extrair(4, "ICMSCons"_campo)) {
      c.ICMSCons.vBCICMSSTCons = Moeda("vBCICMSSTCons"_campo);
      c.ICMSCons.vICMSSTCons = Moeda("vICMSSTCons"_campo);
      c.ICMSCons.UFcons = Str("UFCons"_campo);
    }
  }
}

void TNFeR::LerImposto(TDetCollectionItem &item) {
  TImposto &imp = item.Imposto;
  imp.vTotTrib = Moeda("vTotTrib"_campo);

  if (FLeitor.Extrair(3, "ICMS"_campo)) {
    // One object for every variant: whatever the group holds is read.
    TICMS &i = imp.ICMS;
    i.orig = Codigo<TpcnOrigemMercadoria>("orig"_campo);
    i.CST = Codigo<TpcnCSTIcms>("CST"_campo);
    i.CSOSN = CodigoInteiro<TpcnCSOSNIcms>("CSOSN"_campo);
    i.modBC = Codigo<TpcnDeterminacaoBaseIcms>("modBC"_campo);
    i.pRedBC = Moeda("pRedBC"_campo);
    i.vBC = Moeda("vBC"_campo);
    i.pICMS = Moeda("pICMS"_campo);
    i.vICMS = Moeda("vICMS"_campo);
    i.modBCST = Codigo<TpcnDeterminacaoBaseIcmsST>("modBCST"_campo);
    i.pMVAST = Moeda("pMVAST"_campo);
    i.pRedBCST = Moeda("pRedBCST"_campo);
    i.vBCST = Moeda("vBCST"_campo);
    i.pICMSST = Moeda("pICMSST"_campo);
    i.vICMSST = Moeda("vICMSST"_campo);
    i.UFST = Str("UFST"_campo);
    i.pBCOp = Moeda("pBCOp"_campo);
    i.vBCSTRet = Moeda("vBCSTRet"_campo);
    i.vICMSSTRet = Moeda("vICMSSTRet"_campo);
    i.motDesICMS = Codigo<TpcnMotivoDesoneracaoICMS>("motDesICMS"_campo);
    i.pCredSN = Moeda("pCredSN"_campo);
    i.vCredICMSSN = Moeda("vCredICMSSN"_campo);
    i.vBCSTDest = Moeda("vBCSTDest"_campo);
    i.vICMSSTDest = Moeda("vICMSSTDest"_campo);
    i.vICMSDeson = Moeda("vICMSDeson"_campo);
    i.vICMSOp = Moeda("vICMSOp"_campo);
    i.pDif = Moeda("pDif"_campo);
    i.vICMSDif = Moeda("vICMSDif"_campo);
    i.vBCFCP = Moeda("vBCFCP"_campo);
    i.pFCP = Moeda("pFCP"_campo);
    i.vFCP = Moeda("vFCP"_campo);
    i.vBCFCPST = Moeda("vBCFCPST"_campo);
    i.pFCPST = Moeda("pFCPST"_campo);
    i.vFCPST = Moeda("vFCPST"_campo);
    i.vBCFCPSTRet = Moeda("vBCFCPSTRet"_campo);
    i.pFCPSTRet = Moeda("pFCPSTRet"_campo);
    i.vFCPSTRet = Moeda("vFCPSTRet"_campo);
    i.pST = Moeda("pST"_campo);
    i.pRedBCEfet = Moeda("pRedBCEfet"_campo);
    i.vBCEfet = Moeda("vBCEfet"_campo);
    i.pICMSEfet = Moeda("pICMSEfet"_campo);
    i.vICMSEfet = Moeda("vICMSEfet"_campo);
    i.vICMSSubstituto = Moeda("vICMSSubstituto"_campo);
    i.vICMSSTDeson = Moeda("vICMSSTDeson"_campo);
    i.motDesICMSST = Codigo<TpcnMotivoDesoneracaoICMS>("motDesICMSST"_campo);
    i.pFCPDif = Moeda("pFCPDif"_campo);
    i.vFCPDif = Moeda("vFCPDif"_campo);
    i.vFCPEfet = Moeda("vFCPEfet"_campo);
    // Fields only some variants have are looked for there alone.
    if (!i.vICMSDeson.IsZero()) i.indDeduzDeson = Codigo<TindDeduzDeson>("indDeduzDeson"_campo);
    if (i.CST == cst51 || i.CST == cst90) i.cBenefRBC = Str("cBenefRBC"_campo);
    if (i.CST == cst02 || i.CST == cst15 || i.CST == cst53 || i.CST == cst61) {
      i.qBCMono = Moeda("qBCMono"_campo);
      i.adRemICMS = Moeda("adRemICMS"_campo);
      i.vICMSMono = Moeda("vICMSMono"_campo);
      i.qBCMonoReten = Moeda("qBCMonoReten"_campo);
      i.adRemICMSReten = Moeda("adRemICMSReten"_campo);
      i.vICMSMonoReten = Moeda("vICMSMonoReten"_campo);
      i.pRedAdRem = Moeda("pRedAdRem"_campo);
      i.motRedAdRem = Codigo<TmotRedAdRem>("motRedAdRem"_campo);
      i.vICMSMonoOp = Moeda("vICMSMonoOp"_campo);
      i.vICMSMonoDif = Moeda("vICMSMonoDif"_campo);
      i.qBCMonoDif = Moeda("qBCMonoDif"_campo);
      i.adRemICMSDif = Moeda("adRemICMSDif"_campo);
      i.qBCMonoRet = Moeda("qBCMonoRet"_campo);
      i.adRemICMSRet = Moeda("adRemICMSRet"_campo);
      i.vICMSMonoRet = Moeda("vICMSMonoRet"_campo);
    }
    // The layout writes the partition and the retained-ST variants with the
    // plain codes; the group they come in tells them apart.
    if (FLeitor.Extrair(4, "ICMSPart"_campo)) {
      // The CST is read first and then remapped by the group it came in; ICMSPart is tested before
      // ICMSST.
      if (i.CST == cst10) i.CST = cstPart10;
      if (i.CST == cst20) i.CST = cstPart20;
      if (i.CST == cst90) i.CST = cstPart90;
    } else if (FLeitor.Extrair(4, "ICMSST"_campo)) {
      if (i.CST == cst41) i.CST = cstRep41;
      if (i.CST == cst60) i.CST = cstRep60;
    }
  }

  if (FLeitor.Extrair(3, "ICMSUFDest"_campo)) {
    TICMSUFDest &u = imp.ICMSUFDest;
    u.vBCUFDest = Moeda("vBCUFDest"_campo);
    u.vBCFCPUFDest = Moeda("vBCFCPUFDest"_campo);
    u.pFCPUFDest = Moeda("pFCPUFDest"_campo);
    u.pICMSUFDest = Moeda("pICMSUFDest"_campo);
    u.pICMSInter = Moeda("pICMSInter"_campo);
    u.pICMSInterPart = Moeda("pICMSInterPart"_campo);
    u.vFCPUFDest = Moeda("vFCPUFDest"_campo);
    u.vICMSUFDest = Moeda("vICMSUFDest"_campo);
    u.vICMSUFRemet = Moeda("vICMSUFRemet"_campo);
  }

  if (FNFe.infNFe.Versao() >= 4) {
    LerIS(imp.IS);
    LerIBSCBS(imp.IBSCBS);
  }

  if (FLeitor.Extrair(3, "IPI"_campo)) {
    TIPI &ipi = imp.IPI;
    ipi.clEnq = Str("clEnq"_campo);
    ipi.CNPJProd = Str("CNPJProd"_campo);
    ipi.cSelo = Str("cSelo"_campo);
    ipi.qSelo = Int("qSelo"_campo);
    ipi.cEnq = Str("cEnq"_campo);
    // An IPI group without IPITrib or IPINT still says the item is not
    // taxed: the code of a plain entry or exit.
    ipi.CST = FNFe.Ide.tpNF == tnEntrada ? ipi53 : ipi03;
    // A CST inside IPITrib replaces the default set above; IPINT, read next, replaces it again
    // when present.
    if (FLeitor.Extrair(3, "IPITrib"_campo)) {
      ipi.CST = Codigo<TpcnCstIpi>("CST"_campo);
      ipi.vBC = Moeda("vBC"_campo);
      ipi.qUnid = Moeda("qUnid"_campo);
      ipi.vUnid = Moeda("vUnid"_campo);
      ipi.pIPI = Moeda("pIPI"_campo);
      ipi.vIPI = Moeda("vIPI"_campo);
    }
    if (FLeitor.Extrair(3, "IPINT"_campo)) ipi.CST = Codigo<TpcnCstIpi>("CST"_campo);
  }

  if (FLeitor.Extrair(3, "II"_campo)) {
    imp.II.vBc = Moeda("vBC"_campo);
    imp.II.vDespAdu = Moeda("vDespAdu"_campo);
    imp.II.vII = Moeda("vII"_campo);
    imp.II.vIOF = Moeda("vIOF"_campo);
  }

  if (FLeitor.Extrair(3, "PIS"_campo)) {
    TPIS &p = imp.PIS;
    p.CST = Codigo<TpcnCstPis>("CST"_campo);
    p.vBC = Moeda("vBC"_campo);
    p.pPIS = Moeda("pPIS"_campo);
    p.vPIS = Moeda("vPIS"_campo);
    p.qBCProd = Moeda("qBCProd"_campo);
    p.vAliqProd = Moeda("vAliqProd"_campo);
  }

  if (FLeitor.Extrair(3, "PISST"_campo)) {
    TPISST &p = imp.PISST;
    p.vBc = Moeda("vBC"_campo);
    p.pPis = Moeda("pPIS"_campo);
    p.qBCProd = Moeda("qBCProd"_campo);
    p.vAliqProd = Moeda("vAliqProd"_campo);
    p.vPIS = Moeda("vPIS"_campo);
    p.indSomaPISST = Codigo<TIndSomaPISST>("indSomaPISST"_campo);
  }

  if (FLeitor.Extrair(3, "COFINS"_campo)) {
    TCOFINS &c = imp.COFINS;
    c.CST = Codigo<TpcnCstCofins>("CST"_campo);
    c.vBC = Moeda("vBC"_campo);
    c.pCOFINS = Moeda("pCOFINS"_campo);
    c.vCOFINS = Moeda("vCOFINS"_campo);
    c.qBCProd = Moeda("qBCProd"_campo);
    c.vAliqProd = Moeda("vAliqProd"_campo);
  }

  if (FLeitor.Extrair(3, "COFINSST"_campo)) {
    TCOFINSST &c = imp.COFINSST;
    c.vBC = Moeda("vBC"_campo);
    c.pCOFINS = Moeda("pCOFINS"_campo);
    c.qBCProd = Moeda("qBCProd"_campo);
    c.vAliqProd = Moeda("vAliqProd"_campo);
    c.vCOFINS = Moeda("vCOFINS"_campo);
    c.indSomaCOFINSST = Codigo<TIndSomaCOFINSST>("indSomaCOFINSST"_campo);
  }

  if (FLeitor.Extrair(3, "ISSQN"_campo)) {
    TISSQN &s = imp.ISSQN;
    s.vBC = Moeda("vBC"_campo);
    s.vAliq = Moeda("vAliq"_campo);
    s.vISSQN = Moeda("vISSQN"_campo);
    s.cMunFG = Int("cMunFG"_campo);
    s.cListServ = Str("cListServ"_campo);
    s.cSitTrib = Codigo<TpcnISSQNcSitTrib>("cSitTrib"_campo);
    s.vDeducao = Moeda("vDeducao"_campo);
    s.vOutro = Moeda("vOutro"_campo);
    s.vDescIncond = Moeda("vDescIncond"_campo);
    s.vDescCond = Moeda("vDescCond"_campo);
    s.vISSRet = Moeda("vISSRet"_campo);
    s.indISS = Codigo<TpcnindISS>("indISS"_campo);
    s.cServico = Str("cServico"_campo);
    s.cMun = Int("cMun"_campo);
    s.cPais = Int("cPais"_campo);
    s.nProcesso = Str("nProcesso"_campo);
    s.indIncentivo = Codigo<TpcnindIncentivo>("indIncentivo"_campo);
  }
}

// ---------------------------------------------------------------------------
// Totals, transport, billing, payment

void TNFeR::LerTotal() {
  if (!FLeitor.Extrair(1, "total"_campo)) return;
  // The reform totals are read before ICMSTot, in layout 4 and later.
  if (FNFe.infNFe.Versao() >= 4) LerTotaisReforma();
  if (FLeitor.Extrair(2, "ICMSTot"_campo)) {
    TICMSTot &t = FNFe.Total.ICMSTot;
    t.vBC = Moeda("vBC"_campo);
    t.vICMS = Moeda("vICMS"_campo);
    t.vICMSDeson = Moeda("vICMSDeson"_campo);
    t.vFCPUFDest = Moeda("vFCPUFDest"_campo);
    t.vICMSUFDest = Moeda("vICMSUFDest"_campo);
    t.vICMSUFRemet = Moeda("vICMSUFRemet"_campo);
    t.vFCP = Moeda("vFCP"_campo);
    t.vBCST = Moeda("vBCST"_campo);
    t.vST = Moeda("vST"_campo);
    t.vFCPST = Moeda("vFCPST"_campo);
    t.vFCPSTRet = Moeda("vFCPSTRet"_campo);
    t.qBCMono = Moeda("qBCMono"_campo);
    t.vICMSMono = Moeda("vICMSMono"_campo);
    t.qBCMonoReten = Moeda("qBCMonoReten"_campo);
    t.vICMSMonoReten = Moeda("vICMSMonoReten"_campo);
    t.qBCMonoRet = Moeda("qBCMonoRet"_campo);
    t.vICMSMonoRet = Moeda("vICMSMonoRet"_campo);
    t.vProd = Moeda("vProd"_campo);
    t.vFrete = Moeda("vFrete"_campo);
    t.vSeg = Moeda("vSeg"_campo);
    t.vDesc = Moeda("vDesc"_campo);
    t.vII = Moeda("vII"_campo);
    t.vIPI = Moeda("vIPI"_campo);
    t.vIPIDevol = Moeda("vIPIDevol"_campo);
    t.vPIS = Moeda("vPIS"_campo);
    t.vCOFINS = Moeda("vCOFINS"_campo);
    t.vOutro = Moeda("vOutro"_campo);
    t.vNF = Moeda("vNF"_campo);
    t.vTotTrib = Moeda("vTotTrib"_campo);
  }
  if (FLeitor.Extrair(2, "ISSQNtot"_campo)) {
    TISSQNtot &t = FNFe.Total.ISSQNtot;
    t.vServ = Moeda("vServ"_campo);
    t.vBC = Moeda("vBC"_campo);
    t.vISS = Moeda("vISS"_campo);
    t.vPIS = Moeda("vPIS"_campo);
    t.vCOFINS = Moeda("vCOFINS"_campo);
    // These ISSQN fields exist only in layouts 3 and later.
    if (FNFe.infNFe.Versao() >= 3) {
      t.dCompet = Data("dCompet"_campo);
      t.vDeducao = Moeda("vDeducao"_campo);
      t.vOutro = Moeda("vOutro"_campo);
      t.vDescIncond = Moeda("vDescIncond"_campo);
      t.vDescCond = Moeda("vDescCond"_campo);
      t.vISSRet = Moeda("vISSRet"_campo);
      t.cRegTrib = Codigo<TpcnRegTribISSQN>("cRegTrib"_campo);
    }
  }
  if (FLeitor.Extrair(2, "retTrib"_campo)) {
    TretTrib &t = FNFe.Total.retTrib;
    t.vRetPIS = Moeda("vRetPIS"_campo);
    t.vRetCOFINS = Moeda("vRetCOFINS"_campo);
    t.vRetCSLL = Moeda("vRetCSLL"_campo);
    t.vBCIRRF = Moeda("vBCIRRF"_campo);
    t.vIRRF = Moeda("vIRRF"_campo);
    t.vBCRetPrev = Moeda("vBCRetPrev"_campo);
    t.vRetPrev = Moeda("vRetPrev"_campo);
  }
}

void TNFeR::LerTransporte() {
  if (!FLeitor.Extrair(1, "transp"_campo)) return;
  TTransp &t = FNFe.Transp;
  t.modFrete = Codigo<TpcnModalidadeFrete>("modFrete"_campo);
  t.vagao = Str("vagao"_campo);
  t.balsa = Str("balsa"_campo);

  if (FLeitor.Extrair(2, "transporta"_campo)) {
    TTransporta &tr = t.Transporta;
    tr.CNPJCPF = FLeitor.rCampoCNPJCPF();
    tr.xNome = Str("xNome"_campo);
    tr.IE = Str("IE"_campo);
    tr.xEnder = Str("xEnder"_campo);
    tr.xMun = Str("xMun"_campo);
    tr.UF = Str("UF"_campo);
  }
  if (FLeitor.Extrair(2, "retTransp"_campo)) {
    TretTransp &r = t.retTransp;
    r.vServ = Moeda("vServ"_campo);
    r.vBCRet = Moeda("vBCRet"_campo);
    r.pICMSRet = Moeda("pICMSRet"_campo);
    r.vICMSRet = Moeda("vICMSRet"_campo);
    r.CFOP = Esp("CFOP"_campo);
    // Read as a string and converted with StrToIntEstrito, not with Int.
    r.cMunFG = leitor::StrToIntEstrito(Str("cMunFG"_campo));
  }
  if (FLeitor.Extrair(2, "veicTransp"_campo)) {
    t.veicTransp.placa = Str("placa"_campo);
    t.veicTransp.UF = Str("UF"_campo);
    t.veicTransp.RNTC = Str("RNTC"_campo);
  }
  t.Reboque.Clear();
  // Trailers and volumes are cleared first, so a reread does not add to an earlier list.
  for (int k = 1; FLeitor.Extrair(2, "reboque"_campo, k); ++k) {
    TreboqueCollectionItem &r = t.Reboque.New();
    r.placa = Str("placa"_campo);
    r.UF = Str("UF"_campo);
    r.RNTC = Str("RNTC"_campo);
  }
  t.Vol.Clear();
  for (int k = 1; FLeitor.Extrair(2, "vol"_campo, k); ++k) {
    TVolCollectionItem &v = t.Vol.New();
    v.qVol = Int("qVol"_campo);
    v.esp = Str("esp"_campo);
    v.marca = Str("marca"_campo);
    v.nVol = Str("nVol"_campo);
    v.pesoL = Moeda("pesoL"_campo);
    v.pesoB = Moeda("pesoB"_campo);
    // The seals are numbered from 1 again for each volume.
    for (int j = 1; FLeitor.Extrair(3, "lacres"_campo, j); ++j)
      v.Lacres.New().nLacre = Str("nLacre"_campo);
  }
}

void TNFeR::LerCobranca() {
  if (!FLeitor.Extrair(1, "cobr"_campo)) return;
  // Invoice and duplicates are looked for in the whole document.
  if (FLeitor.Extrair(1, "fat"_campo)) {
    TFat &f = FNFe.Cobr.Fat;
    f.nFat = Str("nFat"_campo);
    f.vOrig = Moeda("vOrig"_campo);
    f.vDesc = Moeda("vDesc"_campo);
    f.vLiq = Moeda("vLiq"_campo);
  }
  FNFe.Cobr.Dup.Clear();
  for (int k = 1; FLeitor.Extrair(1, "dup"_campo, k); ++k) {
    TDupCollectionItem &d = FNFe.Cobr.Dup.New();
    d.nDup = Str("nDup"_campo);
    d.dVenc = Data("dVenc"_campo);
    d.vDup = Moeda("vDup"_campo);
  }
}

void TNFeR::LerPagamentos() {
  const double versao = FNFe.infNFe.Versao();
  // Layouts before 3 have no payment group, and the list is left as it was.
  if (versao < 3) return;
  FNFe.pag.Clear();
  // In layout 4, pag wraps the payments and carries vTroco; in layout 3 each pag is one payment.
  if (versao >= 4 && FLeitor.Extrair(1, "pag"_campo)) FNFe.pag.vTroco = Moeda("vTroco"_campo);
  const TNomeCampo tagItem = versao >= 4 ? "detPag"_campo : "pag"_campo;
  // Each detPag (layout 4) or pag (layout 3) becomes one entry, its card group read when present.
  for (int k = 1; FLeitor.Extrair(1, tagItem, k); ++k) {
    TpagCollectionItem &p = FNFe.pag.New();
    p.indPag = Codigo<TpcnIndicadorPagamento>("indPag"_campo);
    p.tPag = Codigo<TpcnFormaPagamento>("tPag"_campo);
    p.xPag = Str("xPag"_campo);
    p.vPag = Moeda("vPag"_campo);
    p.dPag = Data("dPag"_campo);
    p.CNPJPag = Str("CNPJPag"_campo);
    p.UFPag = Str("UFPag"_campo);
    if (FLeitor.Extrair(2, "card"_campo)) {
      p.tpIntegra = Codigo<TtpIntegra>("tpIntegra"_campo);
      p.CNPJ = Str("CNPJ"_campo);
      p.tBand = Codigo<TpcnBandeiraCartao>("tBand"_campo);
      p.cAut = Str("cAut"_campo);
      p.CNPJReceb = Str("CNPJReceb"_campo);
      p.idTermPag = Str("idTermPag"_campo);
    }
  }
}

// ---------------------------------------------------------------------------
// Closing groups

void TNFeR::LerInfAdic() {
  if (!FLeitor.Extrair(1, "infAdic"_campo)) return;
  TInfAdic &ia = FNFe.InfAdic;
  ia.infAdFisco = Str("infAdFisco"_campo);
  ia.infCpl = Str("infCpl"_campo);
  ia.obsCont.Clear();
  for (int k = 1; FLeitor.Extrair(2, "obsCont"_campo, k); ++k) {
    TobsContCollectionItem &o = ia.obsCont.New();
    // xCampo is an attribute of the obsCont tag, not a child field.
    o.xCampo = FLeitor.rAtributo("xCampo", "obsCont");
    o.xTexto = Str("xTexto"_campo);
  }
  ia.obsFisco.Clear();
  for (int k = 1; FLeitor.Extrair(2, "obsFisco"_campo, k); ++k) {
    TobsFiscoCollectionItem &o = ia.obsFisco.New();
    o.xCampo = FLeitor.rAtributo("xCampo", "obsFisco");
    o.xTexto = Str("xTexto"_campo);
  }
  ia.procRef.Clear();
  for (int k = 1; FLeitor.Extrair(2, "procRef"_campo, k); ++k) {
    TprocRefCollectionItem &p = ia.procRef.New();
    p.nProc = Str("nProc"_campo);
    p.indProc = Codigo<TpcnIndicadorProcesso>("indProc"_campo);
    p.tpAto = Str("tpAto"_campo);
  }
}

void TNFeR::LerCana() {
  if (!FLeitor.Extrair(1, "cana"_campo)) return;
  TCana &c = FNFe.cana;
  c.safra = Str("safra"_campo);
  c.ref = Str("ref"_campo);
  c.qTotMes = Real("qTotMes"_campo);
  c.qTotAnt = Real("qTotAnt"_campo);
  c.qTotGer = Real("qTotGer"_campo);
  c.vFor = Moeda("vFor"_campo);
  c.vTotDed = Moeda("vTotDed"_campo);
  c.vLiqFor = Moeda("vLiqFor"_campo);
  c.fordia.Clear();
  for (int k = 1; FLeitor.Extrair(2, "forDia"_campo, k); ++k) {
    TForDiaCollectionItem &f = c.fordia.New();
    // dia is an attribute of forDia, read strictly as an integer.
    f.dia = leitor::StrToIntEstrito(FLeitor.rAtributo("dia", "forDia"));
    f.qtde = Moeda("qtde"_campo);
  }
  c.deduc.Clear();
  for (int k = 1; FLeitor.Extrair(2, "deduc"_campo, k); ++k) {
    TDeducCollectionItem &d = c.deduc.New();
    d.xDed = Str("xDed"_campo);
    d.vDed = Moeda("vDed"_campo);
  }
}

void TNFeR::LerFechamento(const TPartes &partes) {
  // Read while the group is still infNFe, before it is moved to the signature.
  if (FLeitor.Extrair(1, "infRespTec"_campo)) {
    TinfRespTec &r = FNFe.infRespTec;
    r.CNPJ = Str("CNPJ"_campo);
    r.xContato = Str("xContato"_campo);
    r.email = Str("email"_campo);
    r.fone = Str("fone"_campo);
    r.idCSRT = Int("idCSRT"_campo);
    r.hashCSRT = Str("hashCSRT"_campo);
  }
  LerInfSolicNFFAgropecuario();
  LerInfPAA();

  // The note's own signature: the last child of its NFe.
  FLeitor.SetGrupo(partes.Signature);
  LerAssinatura(FLeitor, FNFe.signature);

  if (!partes.infNFeSupl.Vazio()) {
    FLeitor.SetGrupo(partes.infNFeSupl);
    std::string qr = Str("qrCode"_campo);
    // Removes the first "<![CDATA[" (9 characters) and the first "]]>" (3 characters) found in the
    // value.
    if (const std::size_t p = qr.find("<![CDATA["); p != std::string::npos) qr.erase(p, 9);
    if (const std::size_t p = qr.find("]]>"); p != std::string::npos) qr.erase(p, 3);
    FNFe.infNFeSupl.qrCode = std::move(qr);
    FNFe.infNFeSupl.urlChave = Str("urlChave"_campo);
  }

  // Present only when the NFe was under a wrapper, since LocalizarPartes looks for protNFe only
  // then.
  if (!partes.protNFe.Vazio()) {
    FLeitor.SetGrupo(partes.protNFe);
    TProcNFe &p = FNFe.procNFe;
    p.tpAmb = Codigo<TpcnTipoAmbiente>("tpAmb"_campo);
    p.verAplic = Str("verAplic"_campo);
    p.chNFe = Str("chNFe"_campo);
    p.dhRecbto = DataHora("dhRecbto"_campo, p.dhRecbtoFuso);
    p.nProt = Str("nProt"_campo);
    p.digVal = Str("digVal"_campo);
    p.cStat = Int("cStat"_campo);
    p.xMotivo = Str("xMotivo"_campo);
    p.cMsg = Int("cMsg"_campo);
    p.xMsg = Str("xMsg"_campo);
  }
}

std::vector<TTrechoNFe> LocalizarNFes(std::string_view texto,
                                      const std::function<void(const TTrechoNFe &)> &aoAchar,
                                      bool semNulos) {
  TLocalizadorNFe localizador(aoAchar);
  const leitor::TPercurso percurso = leitor::PercorrerXml(texto, localizador, semNulos);
  // A text that only ends too soon does not throw here, so the notes already closed are kept; any
  // other shape error throws.
  if (!percurso.Erro.empty() && !percurso.Incompleto) throw EFiscalNFeException(percurso.Erro);
  // A text cut short loses the note it cuts, unless that note's NFe is whole
  // and only its wrapper (the protocol of an nfeProc) is cut.
  const std::string envelope(localizador.EnvelopeAberto());
  if (!envelope.empty())
    throw EFiscalNFeException("XML incompleto: o elemento <" + envelope +
                              "> não foi fechado (o texto termina antes de </" + envelope + ">)");
  // Notes are in the order they closed, the same order aoAchar saw them in.
  return std::move(localizador.Notas);
}

void SetXMLString(TNFe &NFe, std::string AValue) {
  TNFeR r(NFe);
  // AValue is moved into the byte decoder, and LerXml then reads from the file set here.
  r.Leitor().SetArquivo(leitor::DecodificarBytesXml(std::move(AValue)));
  r.LerXml();
}
