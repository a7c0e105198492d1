// The component's note list (TNotasFiscais) and its entries (NotaFiscal).
//
// The communicator uses the list one note at a time: Clear(), Add() (or load)
// one note, work on Items(0).  A note owns its document model with the XML
// writer and reader bound to it; its texts (generated / signed / loaded XML,
// alerts, validation errors, file name) are filled by the operations that
// generate, sign, load, save and validate it.
//
//   TFiscalNFe nfe;                                  // owner of the list
//   nfe.NotasFiscais().LoadFromFile("/pdv/nota.xml");  // one note per NFe
//   NotaFiscal &nota = nfe.NotasFiscais().Items(0);
//   nota.Assinar();               // sign; NFC-e: QR code + urlChave, signed again
//   nota.Validar();               // official schema, raises with the reason
//   nota.GravarXML();             // <PathNFe>/<yyyymm>/<key>-nfe.xml, whole or not at all
//
// The file operations (generating, signing, loading, saving, validating)
// need the owner to be the NF-e component (TFiscalNFe): its configuration,
// security component, QR-code look-ups and file writer.  With any other
// owner they raise "AOwner deve ser do tipo TFiscalNFe".
//
// Texts are UTF-8.  XMLOriginal and XMLAssinado hold their "UTF-8 form":
// the text with the declaration <?xml version="1.0" encoding="UTF-8"?> (see
// XmlUTF8.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/component/FiscalNFeOwner.h"
#include "nfe/model/NFe.h"
#include "nfe/xml/NFeR.h"
#include "nfe/xml/NFeW.h"

class TFiscalNFe;
class TGravacaoEmGrupo;

class NotaFiscal {
public:
  // Creates the model and gives it the starting values of a new note from the
  // owner's configuration (model, layout version, environment, emission
  // type, DANFE type) plus tpNF exit, indPag at sight, verProc naming this
  // product and its version ("Comunicador 0.1.0") and the issuer's "SEM
  // NUMERO" street number.
  explicit NotaFiscal(IFiscalNFeOwner &owner);
  NotaFiscal(const NotaFiscal &) = delete;
  NotaFiscal &operator=(const NotaFiscal &) = delete;
  ~NotaFiscal();

  TNFe &NFe() noexcept { return FNFe; }
  const TNFe &NFe() const noexcept { return FNFe; }

  // Full path of the note's file: set when loaded from or saved to a file.
  const std::string &NomeArq() const noexcept { return FNomeArq; }
  void SetNomeArq(std::string nomeArq) { FNomeArq = std::move(nomeArq); }

  // Last XML generated for or loaded into the note (UTF-8, with declaration).
  const std::string &XML() const noexcept { return FXMLOriginal; }
  // Loads the text into the note (LerXML).
  void SetXML(const std::string &AXML) { LerXML(AXML); }
  const std::string &XMLOriginal() const noexcept { return FXMLOriginal; }
  // Stores the text in its UTF-8 form; XMLAssinado becomes the same text
  // when it is signed, else empty.  The model is not touched.
  void SetXMLOriginal(const std::string &AXML);
  // The signed XML.  When there is none yet the note is signed first
  // (Assinar), which may raise and may save the file.
  const std::string &XMLAssinado();
  void SetXMLAssinado(std::string AXML) { FXMLAssinado = std::move(AXML); }
  // True when a signed text is held (without signing).
  bool TemXMLAssinado() const noexcept { return !FXMLAssinado.empty(); }

  const std::string &Alertas() const noexcept { return FAlertas; }
  const std::string &ErroValidacao() const noexcept { return FErroValidacao; }
  const std::string &ErroValidacaoCompleto() const noexcept { return FErroValidacaoCompleto; }
  const std::string &ErroRegrasdeNegocios() const noexcept { return FErroRegrasdeNegocios; }

  // State of the attached protocol, judged by the owner's status sets.
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;
  int cStat() const noexcept { return FNFe.procNFe.cStat; }
  const std::string &Msg() const noexcept { return FNFe.procNFe.xMotivo; }
  // The key of infNFe.ID: its 44 digits once generated (or the 44
  // characters of a key with an alphanumeric issuer CNPJ).
  std::string NumID() const;

  // --- XML (NotaFiscalArquivo.cpp) ----------------------------------------------
  // Writes the model with the component's settings (alert format, accents,
  // spaces, indentation, municipalities, technical responsible's CSRT; the
  // component's time zone becomes the shared one).  XMLOriginal := the text
  // in UTF-8 form, XMLAssinado := the same when it carries a signature (the
  // model's stored one), else empty; Alertas := the writer's alerts, one per
  // line.  When the key changed and NomeArq is set, NomeArq follows it: same
  // folder, new key + "-nfe.xml".  Returns XMLOriginal.
  std::string GerarXML();
  // Checks the certificate belongs to the issuer (unless OnAntesDeAssinar is
  // set), generates, signs infNFe and reads the signature back into the
  // model.  NFC-e: fills infNFeSupl (QR code from the digest, urlChave from
  // layout 4.00) and generates again, so the signature ends up after
  // infNFeSupl.  With Arquivos.Salvar on and SalvarApenasNFeProcessadas off
  // the signed text is saved to NomeArq (overwriting a loaded file) or, when
  // the note has no file, under the default name without remembering it.
  // Failures raise; the note then keeps the texts of its last completed step.
  void Assinar();
  // Loads one note's XML (a bare NFe or an nfeProc) into the model.
  // XMLOriginal := the text in UTF-8 form; XMLAssinado := the same when
  // signed.  Returns true, or raises the reader's error.
  bool LerXML(const std::string &AXML);
  // NomeArq := CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo); the
  // XML (generated first when there is none) is written there whole or not
  // at all.  Raises "Erro ao salvar." + CR LF + the cause.  With a `grupo`
  // the file is only added to it (TFiscalDFe::Gravar): on disk when the
  // group is concluded.
  bool GravarXML(const std::string &NomeArquivo = "", const std::string &PathArquivo = "",
                 TGravacaoEmGrupo *grupo = nullptr);
  // Writes the bytes of XMLOriginal (generated first when empty) to the
  // stream.  A string stream is emptied first; any other stream receives the
  // text at its current position.
  bool GravarStream(std::ostream &AStream);
  // The full path a save would use: NomeArquivo (default: key + "-nfe.xml";
  // no key raises "ID Inválido. Impossível Salvar XML"), in its own folder
  // when it has one, else in PathArquivo, else in the default folder
  // (Arquivos.GetPathNFe for the issue date when EmissaoPathNFe is on, for
  // today otherwise; the folder is created).
  std::string CalcularNomeArquivoCompleto(std::string NomeArquivo = "",
                                          std::string PathArquivo = "");

  // --- checks (NotaFiscalValidacao.cpp) -----------------------------------------
  // The NFe element of the signed XML (or of XMLOriginal when unsigned)
  // against the official schema of its layout version in
  // Arquivos.PathSchemas.  On failure ErroValidacao := "Falha na validação
  // dos dados da nota: " + nNF + CR LF + Alertas, ErroValidacaoCompleto :=
  // that + CR LF + the schema's reason, and EFiscalNFeException is raised
  // with the complete text (the short one when Geral.ExibirErroSchema is off).
  void Validar();
  // Verifies the signature of the NFe element (digest and signature value
  // with the certificate it carries).  False leaves "Falha na validação da
  // assinatura da nota: " + nNF + CR LF + the reason in ErroValidacao.
  // Raises nothing.
  bool VerificarAssinatura();
  // The authority's business rules on the model (NotaFiscalRegras.cpp), with
  // the owner's emission form, state and environment and the clock's Now().
  // ErroRegrasdeNegocios := their text, empty when every rule passed.
  // Changes nothing else and raises nothing.
  bool ValidarRegrasdeNegocios();

  // Hand this note to the owner's DANFE generator.  Without one: "Componente
  // DA" + model prefix + " não associado." (EFiscalNFeException).
  void Imprimir();
  void ImprimirPDF();

  IFiscalNFeOwner &FiscalNFe() const noexcept { return FOwner; }
  // The writer and reader bound to NFe(), with the options of the last use.
  TNFeW &NFeW() noexcept { return FNFeW; }
  TNFeR &NFeR() noexcept { return FNFeR; }

private:
  friend class TNotasFiscais;

  IFiscalDANFE &DANFEObrigatorio() const;
  // LerXML of a text known to be valid UTF-8.
  bool LerXMLUTF8(std::string_view texto);
  // XMLOriginal := the text (already in UTF-8 form); XMLAssinado := the same
  // when it carries a signature, else empty.
  void GuardarXMLOriginal(std::string textoUTF8);
  // The owner as the NF-e component; "AOwner deve ser do tipo TFiscalNFe"
  // (EFiscalNFeException) when it is something else.
  TFiscalNFe &Componente() const;
  // Saves the signed text where Assinar saves it.
  void GravarAssinado();
  bool AnexarInfNFeSupl();
  // Adds the writer's alerts from number `desde` on to FAlertas, a line each.
  void JuntarAlertas(std::size_t desde);
  // The NFe element of the signed (else generated) XML, with the NF-e
  // namespace and the declaration; false with the reason when there is none.
  bool RecortarNFe(std::string &xml, std::string &erro) const;

  IFiscalNFeOwner &FOwner;
  // Declared before the XML reader and writer bound to it, so that they are
  // destroyed first (writer, reader, model).
  TNFe FNFe;
  TNFeR FNFeR;
  TNFeW FNFeW;
  std::string FXMLAssinado;  // signed XML; empty until signed or loaded signed
  std::string FXMLOriginal;
  std::string FAlertas;  // writer alerts of the last generation, one per line
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FErroRegrasdeNegocios;
  std::string FNomeArq;
};

class TNotasFiscais {
public:
  // AOwner is the owning component; a null owner raises EFiscalNFeException
  // "AOwner deve ser do tipo TFiscalNFe".
  explicit TNotasFiscais(IFiscalNFeOwner *AOwner);
  TNotasFiscais(const TNotasFiscais &) = delete;
  TNotasFiscais &operator=(const TNotasFiscais &) = delete;

  IFiscalNFeOwner &FiscalNFe() const noexcept { return *FOwner; }
  std::string GetNamePath() const { return "NotaFiscal"; }

  // A new note (see NotaFiscal's constructor), appended or put before Index
  // (0..Count()).
  NotaFiscal &Add();
  NotaFiscal &Insert(int Index);

  // Zero-based; out of range throws EListError.
  NotaFiscal &Items(int Index);
  const NotaFiscal &Items(int Index) const;
  NotaFiscal &GetItem(int Index) { return Items(Index); }
  NotaFiscal &operator[](int Index) { return Items(Index); }
  const NotaFiscal &operator[](int Index) const { return Items(Index); }
  int Count() const noexcept { return static_cast<int>(FNotas.size()); }
  void Clear() noexcept { FNotas.clear(); }
  void Delete(int Index);

  // --- every note, in order (NotaFiscalArquivo.cpp, NotaFiscalValidacao.cpp) ----
  void GerarNFe();
  void Assinar();
  // The first failure raises and stops.
  void Validar();
  // Erros := the ErroValidacao of each note that fails, each followed by CR
  // LF; with no notes, "Nenhuma " + model prefix + " carregada" and false.
  bool VerificarAssinatura(std::string &Erros);
  // Erros := the ErroRegrasdeNegocios of each note that fails, each followed
  // by CR LF; true when every note passed (an empty list too).
  bool ValidarRegrasdeNegocios(std::string &Erros);

  // --- loading (NotaFiscalArquivo.cpp) --------------------------------------------
  // Appends one note per NFe of the text: a bare NFe, an nfeProc or procNFe
  // wrapper (with its protocol), or several of them one after the other (a
  // batch's NFe elements too).  A text that declares UTF-8 loses its
  // declaration; bytes that are not UTF-8 are taken as windows-1252.  With
  // AGerarNFe each note is generated after it is read.  True when the list
  // holds at least one note (earlier ones count).  A note the reader refuses
  // raises its error; the notes read before it stay in the list.
  bool LoadFromString(const std::string &AXMLString, bool AGerarNFe = false);
  // The whole file as bytes (byte-order mark, then the declared encoding,
  // decide how they become text: leitor::DecodificarBytesXml), then
  // LoadFromString; every note added gets NomeArq := CaminhoArquivo.  A file
  // that cannot be read raises EFiscalDFeException with the path and reason.
  bool LoadFromFile(const std::string &CaminhoArquivo, bool AGerarNFe = false);
  // The stream from its start, decoded like a file; NomeArq is not set.
  bool LoadFromStream(std::istream &AStream, bool AGerarNFe = false);
  // Appends the note of one stretch found by LocalizarNFes in a text
  // already in UTF-8 (an NFe, or the nfeProc that wraps it); it gets NomeArq
  // := *NomeArq when given.  A note the reader refuses raises its error and
  // is not added.
  NotaFiscal &AdicionarDoTexto(std::string_view trecho, const std::string *NomeArq = nullptr);
  // Saves every note with the file-name and folder parts of APathNomeArquivo
  // (empty parts mean the defaults); stops at the first false.
  bool GravarXML(const std::string &APathNomeArquivo = "");

  // Every note of the list to the DANFE generator.  Without one: "Componente
  // DANFE não associado." (EFiscalNFeException).
  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirResumidoPDF();

private:
  std::size_t Verificar(int Index) const;
  // LoadFromString with the file name the notes get (none when null).
  bool Carregar(std::string_view texto, bool AGerarNFe, const std::string *NomeArq);
  IFiscalDANFE &DANFEObrigatorio() const;

  IFiscalNFeOwner *FOwner;
  std::vector<std::unique_ptr<NotaFiscal>> FNotas;
};
