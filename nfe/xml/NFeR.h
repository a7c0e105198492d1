// TNFeR: fills a TNFe from the XML text of one NF-e or NFC-e (layout 4.00 and
// earlier), a bare NFe element or an nfeProc that also carries the
// authorisation protocol.
//
//   TNFe nota;
//   TNFeR leitor(nota);
//   leitor.Leitor().SetArquivo(xml);        // or Leitor().CarregarArquivo(path)
//   leitor.LerXml();                        // true, or an exception
//
// Reading mirrors the writer (TNFeW) field for field and keeps the tolerance
// of the text reader: a missing group or field leaves its member as it was
// (a new model's starting value), and a code outside its table becomes the
// table's first value.  Groups the model does not hold are simply not looked
// at.
//
// The parts of the note are found by the document's structure: the NFe is
// the root or a child of the root (nfeProc, procNFe, a batch), and the groups
// are read from its own infNFe child only; the signature is its Signature
// child, the QR code its infNFeSupl child, the protocol the protNFe beside
// it.  What lies elsewhere (another infNFe hidden in a signature or under a
// foreign element) is never read.
//
// Failures: EFiscalNFeException with the reader's reason when the text is not
// well-formed XML ("XML incompleto: ..." for a text cut before its root
// element closes, "XML mal formado (linha N): ...", a DOCTYPE, a byte 0
// followed by more text, more than one root), "Não encontrei o atributo: Id"
// (no NFe/infNFe with an identifier, e.g. an event or any other document),
// "Não encontrei o atributo: versao"; EConvertError for a present but
// malformed date, item number, retTransp/cMunFG or forDia/dia.  The model is
// then partly filled.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/NFe.h"
#include "nfe/xml/Leitor.h"

// The values of the signature group the reader's current group holds first
// (the Reference URI, digest, signature and certificate): the note's own
// when the group is the whole note or its nfeProc.
void LerAssinatura(const TLeitor &leitor, TSignature &assinatura);

class TNFeR {
public:
  explicit TNFeR(TNFe &AOwner) : FNFe(AOwner) {}
  TNFeR(const TNFeR &) = delete;
  TNFeR &operator=(const TNFeR &) = delete;

  // The text reader; put the XML text into Leitor().SetArquivo(...) first.
  TLeitor &Leitor() noexcept { return FLeitor; }
  const TLeitor &Leitor() const noexcept { return FLeitor; }
  TNFe &NFe() noexcept { return FNFe; }

  // Reads Leitor().Arquivo() into NFe(); returns true or raises.
  bool LerXml();

private:
  // Field readers over the reader's current group ("xNome"_campo); the same
  // conversions as TLeitor::rCampo, without the general value in between.
  std::string Str(const TNomeCampo &tag) const {
    const std::string_view c = FLeitor.ConteudoDe(tag);
    return c.empty() ? std::string() : leitor::DecodificarTexto(c);
  }
  std::string Esp(const TNomeCampo &tag) const { return std::string(FLeitor.ConteudoDe(tag)); }
  int Int(const TNomeCampo &tag) const {
    return leitor::DigitosParaInteiro(FLeitor.ConteudoDe(tag));
  }
  Currency Moeda(const TNomeCampo &tag) const {
    return leitor::MoedaDoTexto(FLeitor.ConteudoDe(tag));
  }
  double Real(const TNomeCampo &tag) const { return leitor::RealDoTexto(FLeitor.ConteudoDe(tag)); }
  TDateTime Data(const TNomeCampo &tag) const { return FLeitor.rCampo(tcDat, tag).DataHora(); }
  TDateTime DataHora(const TNomeCampo &tag) const {
    return FLeitor.rCampo(tcDatHor, tag).DataHora();
  }
  // The date-time and the offset it was written with ("" when none).
  TDateTime DataHora(const TNomeCampo &tag, std::string &fuso) const;
  template <typename E>
  E Codigo(const TNomeCampo &tag) const {
    const std::string_view c = FLeitor.ConteudoDe(tag);
    // Codes are plain; only an escaped one needs decoding.
    if (c.find_first_of("&<") == std::string_view::npos) return CodigoDoTexto<E>(c);
    return StrToEnum<E>(leitor::DecodificarTexto(c));
  }
  // CSOSN, tpViaTransp and tpIntermedio: read as integers, so a missing
  // element gives the text "0".
  template <typename E>
  E CodigoInteiro(const TNomeCampo &tag) const {
    const int v = Int(tag);
    if (v < 100) return CodigosDeDigitos<E>()[static_cast<std::size_t>(v < 10 ? v : 10 + v)];
    return StrToEnum<E>(std::to_string(v));
  }
  // StrToEnum<E>(c).
  template <typename E>
  static E CodigoDoTexto(std::string_view c) {
    auto digito = [](char x) { return x >= '0' && x <= '9'; };
    if (c.size() == 1 && digito(c[0]))
      return CodigosDeDigitos<E>()[static_cast<std::size_t>(c[0] - '0')];
    if (c.size() == 2 && digito(c[0]) && digito(c[1]))
      return CodigosDeDigitos<E>()[static_cast<std::size_t>(10 + (c[0] - '0') * 10 + (c[1] - '0'))];
    return StrToEnum<E>(c);
  }
  // StrToEnum<E> of "0".."9", then of "00".."99".  Almost every code of the
  // layout is one or two digits; their readings are taken once from the
  // table itself, so a note's hundreds of codes cost an index each instead
  // of a walk over the table.
  template <typename E>
  static const std::array<E, 110> &CodigosDeDigitos() {
    static const std::array<E, 110> digitos = [] {
      std::array<E, 110> t{};
      for (int i = 0; i < 10; ++i) {
        const char um[1] = {static_cast<char>('0' + i)};
        t[static_cast<std::size_t>(i)] = StrToEnum<E>(std::string_view(um, 1));
      }
      for (int i = 0; i < 100; ++i) {
        const char dois[2] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
        t[static_cast<std::size_t>(10 + i)] = StrToEnum<E>(std::string_view(dois, 2));
      }
      return t;
    }();
    return digitos;
  }

  void LerIde();
  void LerEmitente();
  void LerDestinatario();
  void LerEndereco(TEndereco &e);
  void LerLocal(TLocal &local);
  void LerItens();
  void LerItem(TDetCollectionItem &item);
  void LerProduto(TProd &prod);
  void LerImposto(TDetCollectionItem &item);
  void LerTotal();
  void LerTransporte();
  void LerCobranca();
  void LerPagamentos();
  void LerInfAdic();
  void LerCana();
  // Where the parts of the note are in the reader's document (see LerXml).
  struct TPartes {
    TLeitorTexto infNFe, infNFeSupl, Signature, protNFe;
  };
  TPartes LocalizarPartes(const TLeitorTexto &documento) const;
  void LerFechamento(const TPartes &partes);

  // Fields and groups of the tax reform (NFeRReforma.cpp).
  void LerIdeReforma();
  void LerItemReforma(TDetCollectionItem &item);
  void LerIS(TIS &is);
  void LerIBSCBS(TIBSCBS &ibscbs);
  void LerDifDevRed(int nivel, TgDif &dif, TgDevTrib &dev, TgRed &red);
  void LerCredPres(int nivel, const TNomeCampo &tag, TgCredPres &credito);
  void LerTotaisReforma();
  void LerInfPAA();
  // Groups of layout 4.00 that earlier packages already had (NFeRReforma.cpp).
  void LerProdutoComplementos(TProd &prod);
  void LerOrigemComb(TComb &comb);
  void LerObsItem(TobsItem &obs);
  void LerInfSolicNFFAgropecuario();

  TLeitor FLeitor;
  TNFe &FNFe;
};

// Loads an NF-e XML text into `NFe` with a TNFeR made for the call.  The text
// is taken as bytes and decoded like a file (leitor::DecodificarBytesXml).
void SetXMLString(TNFe &NFe, std::string AValue);

// The notes of a text that may hold several (a batch, notes one after the
// other, notes inside an envelope): one stretch [Inicio, Fim) per NFe element
// that is not inside another, taken with the nfeProc or procNFe that wraps
// it.  The text is walked as an XML parser reads it, so an "</NFe>" inside a
// comment, a CDATA section or a processing instruction is never taken for
// one.  A
// text cut short loses the note it cuts; EFiscalNFeException when the text is
// not well-formed XML otherwise, or when only the protocol after a whole NFe
// is cut ("XML incompleto: o elemento <nfeProc> não foi fechado ...").
// `aoAchar`, when given, is called with each stretch as soon as the walk has
// passed it: a caller may start on a note before the walk ends, or give back
// the pages of text before it when it holds the text in pages of its own
// (and says `semNulos` when it has made sure the text holds no byte 0, which
// spares a search of the whole text first: leitor::PercorrerXml).
struct TTrechoNFe {
  std::size_t Inicio = 0, Fim = 0;
};
std::vector<TTrechoNFe> LocalizarNFes(std::string_view texto,
                                      const std::function<void(const TTrechoNFe &)> &aoAchar = {},
                                      bool semNulos = false);
