// TNFeW: writes one TNFe as the XML of an NF-e / NFC-e (layout 4.00, and the
// older 2.00 / 3.10 layouts it still knows).
//
//   TNFe nota;                 // filled by the caller
//   TNFeW escritor(nota);
//   escritor.Opcoes.GerarTagAssinatura = taSomenteSeAssinada;
//   bool limpo = escritor.GerarXml();
//   const std::string &xml = escritor.Gerador.ArquivoFormatoXML;   // no declaration
//   const auto &alertas = escritor.Gerador.ListaDeAlertas;         // one text per problem
//
// GerarXml never raises for bad content: what the model holds is written and
// every broken rule becomes an alert; it returns true only when there is none.
// It changes the model on purpose: infNFe.ID ("NFe" + the 44-character key),
// Ide.cNF (the key's numeric code, so a drawn code is kept), Ide.cDV, a blank
// cEAN / cEANTrib becomes "SEM GTIN" (layout 4.00), an empty IPI cEnq becomes
// "999", signature.URI is set when the signature is written, and for layouts
// before 3.10 Dest.indIEDest becomes inContribuinte.
//
// Times are written through DataHoraComFuso, so the offset comes from the
// shared TTimeZoneConf (FusoHorario.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "nfe/model/NFe.h"
#include "nfe/xml/Gerador.h"
#include "nfe/xml/Signature.h"

// The recipient rules that the QR code of format 3.00 shares with the writer:
// whether the note carries the dest group (an NFC-e leaves it out when it has
// nothing to identify), and whether that group names the recipient by
// idEstrangeiro instead of CPF/CNPJ (from layout 3.00).
bool NotaTemDestinatario(const TNFe &NFe);
bool DestinatarioPorIdEstrangeiro(const TDest &Dest);

// Options of the writer (the generator keeps its own TGeradorOpcoes).
struct TNFeWOpcoes {
  // The flat-text rendering needs a layout template this system never has;
  // kept for configuration compatibility, it changes nothing.
  bool GerarTXTSimultaneamente = false;
  // Correct municipality codes and names of enderEmit, enderDest and
  // retirada through the look-ups below (a code 0 is looked up by name and
  // state, an empty name by code).  Without look-ups nothing changes.
  bool NormatizarMunicipios = false;
  std::string PathArquivoMunicipios;
  // Look-ups used by NormatizarMunicipios: code by (name, state), 0 when not
  // found; name by code, "" when not found.
  std::function<int(std::string_view xMun, std::string_view UF)> CodigoDoMunicipio;
  std::function<std::string(int cMun)> NomeDoMunicipio;
  TpcnTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
  // Makes the fields of fat required (layout 4.00).
  bool CamposFatObrigatorios = true;
  // When the retained ICMS-ST fields are forced (rejection 938).
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;

  // Fixed by the layout rules: the IPI group is written for untaxed items;
  // state registrations and the service list are not checked here.
  static constexpr bool GerarTagIPIparaNaoTributado() { return true; }
  static constexpr bool ValidarInscricoes() { return false; }
  static constexpr bool ValidarListaServicos() { return false; }
};

class TNFeW {
public:
  // The writer keeps a reference to the note; the note must outlive it.
  explicit TNFeW(TNFe &AOwner);
  TNFeW(const TNFeW &) = delete;
  TNFeW &operator=(const TNFeW &) = delete;

  TGerador Gerador;
  TNFeWOpcoes Opcoes;
  // Technical responsible's CSRT identifier and secret code, for the hash of
  // infRespTec; the secret itself is never written.
  int IdCSRT = 0;
  std::string CSRT;

  TNFe &NFe() noexcept { return *FNFe; }
  const TNFe &NFe() const noexcept { return *FNFe; }

  // Writes the whole note into Gerador.ArquivoFormatoXML; true when no alert
  // was raised.
  bool GerarXml();

  // Only the infNFeSupl group (nothing when the note has no QR code), and
  // only the Signature (nothing when GerarXml would write none), as GerarXml
  // writes them.  Their alerts are added to Gerador.ListaDeAlertas; the text
  // of the last generation stays in Gerador.ArquivoFormatoXML.
  std::string GerarXmlInfNFeSupl();
  std::string GerarXmlSignature();

  // The key characters of infNFe.ID followed by "-nfe.xml".
  std::string ObterNomeArquivo() const;

  // Access key of the last generation (44 characters).
  const std::string &ChaveAcesso() const noexcept { return FChave; }

private:
  template <typename F>
  std::string SoOGrupo(F gerar);

  // Layout version as hundredths (400 for 4.00), so that comparisons are exact.
  bool VersaoMinima(int centesimos) const noexcept { return FVersao >= centesimos; }
  bool Modelo55() const noexcept;

  // Root, identification and parties (NFeW.cpp).
  void GerarInfNFe();
  void GerarIde();
  void GerarNFref();
  void GerarRefNF(const TRefNF &ref);
  void GerarRefNFP(const TRefNFP &ref);
  void GerarRefECF(const TRefECF &ref);
  void GerarEmit();
  void GerarEnderEmit();
  void GerarAvulsa();
  void GerarDest();
  void GerarEnderDest();
  void GerarRetirada();
  void GerarEntrega();
  void GerarAutXML();
  void GerarProtNFe();
  void NormatizarMunicipio(int &cMun, std::string &xMun, std::string &UF, int cPais) const;

  // Items and products (NFeWDet.cpp).
  void GerarDet();
  void GerarDetItem(TDetCollectionItem &item);
  void GerarProd(TDetCollectionItem &item);
  void GerarCodigoBarras(std::string &valor, std::string_view ID, std::string_view TAG,
                         std::string_view Descricao);
  void GerarDI(const TProd &prod);
  void GerarDetExport(const TProd &prod);
  void GerarRastro(const TProd &prod);
  void GerarVeicProd(const TveicProd &veic);
  void GerarMed(const TProd &prod);
  void GerarArma(const TProd &prod);
  void GerarComb(const TComb &comb);
  void GerarNRECOPI(const std::string &nRECOPI);
  void GerarImpostoDevol(const TDetCollectionItem &item);

  // Item taxes (NFeWImpostos.cpp).
  void GerarImposto(TDetCollectionItem &item);
  void GerarICMS(const TICMS &icms);
  void GerarICMSCST(const TICMS &icms);
  void GerarICMSCSOSN(const TICMS &icms);
  void GerarICMSUFDest(const TICMSUFDest &dest);
  void GerarIPI(TIPI &ipi);
  void GerarII(const TII &ii, const std::string &CFOP);
  void GerarPIS(const TPIS &pis);
  void GerarPISST(const TPISST &pisst);
  void GerarCOFINS(const TCOFINS &cofins);
  void GerarCOFINSST(const TCOFINSST &cofinsst);
  void GerarISSQN(const TISSQN &issqn);
  bool Regra938() const;
  // The percent format: tcDe4 with maximum 7 from layout 3.10, else tcDe2 / 5.
  void wPercentual(std::string_view ID, std::string_view TAG, int ocorrencias, Currency valor,
                   std::string_view Descricao);

  // Groups after the items and after infNFe (NFeWTotais.cpp).
  void GerarTotal();
  void GerarICMSTot();
  void GerarISSQNtot();
  void GerarRetTrib();
  void GerarTransp();
  void GerarTransporta();
  void GerarRetTransp();
  void GerarVeiculo(const TVeiculo &veiculo, std::string_view grupo, std::string_view ID,
                    std::string_view IDplaca, std::string_view IDUF, std::string_view IDRNTC);
  void GerarVol();
  void GerarCobr();
  void GerarPag();
  void GerarCard(const TpagCollectionItem &pag);
  void GerarInfIntermed();
  void GerarInfAdic();
  void GerarObservacao(std::string_view xCampo, std::string_view xTexto, std::string_view grupo,
                       std::string_view idGrupo, std::string_view idCampo, std::string_view idTexto,
                       bool aparar);
  void GerarExporta();
  void GerarCompra();
  void GerarCana();
  void GerarInfRespTec();
  void GerarInfNFeSupl();
  void GerarSignature();

  // Fields and groups of the tax reform, each called where the layout puts
  // it (NFeWReforma.cpp).
  void GerarDPrevEntrega();
  void GerarCMunFGIBS();
  void GerarTpNFDebitoCredito();
  void GerarCIndOp();
  void GerarCompraGovPagAntecipado();
  void GerarISUFEmit();
  void GerarTpCredPresIBSZFM(const TProd &prod);
  void GerarIndBemMovelUsado(const TProd &prod);
  void GerarIS(const TIS &is);
  void GerarIBSCBS(const TIBSCBS &ibscbs);
  void GerarVItemDFeReferenciado(const TDetCollectionItem &item);
  void GerarTotaisReforma();
  void GerarInfPAA();
  // Groups of layout 4.00 the model gained with the reform's (NFeWReforma.cpp).
  void GerarRefNFeSig(const std::string &refNFeSig);
  void GerarGCred(const TProd &prod);
  void GerarInfProdNFFEmb(const TProd &prod);
  void GerarOrigemComb(const TComb &comb);
  void GerarObsItem(const TobsItem &obs);
  void GerarInfSolicNFFAgropecuario();

  // "Número de ocorrências maior que o máximo permitido - Máximo N".
  void AlertaOcorrencias(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                         int maximo);

  TNFe *FNFe;
  std::string FChave;
  int FVersao = 0;  // 400
  bool FQuatroDecimais = false;
  std::string FUF;   // state abbreviation of Ide.cUF, for date-times
  std::string FAux;  // scratch text for values built per field
  // The item's tributary barcode is nearly always its commercial one: the
  // last GTIN checked and the check's answer.
  std::string FUltimoGTIN, FMsgUltimoGTIN;
  // The signature group changes only when the note is signed again: the
  // values it was last written from, to reuse its text.
  TSignatureW FAssinatura;
  TSignature FAssinaturaEscrita;
  bool FAssinaturaIdentada = false;
  bool FTemAssinaturaEscrita = false;
};
