// Events of an NF-e: signed statements about an authorised note that the
// tax authority registers under its own protocol (cancellation 110111 is
// the one this system sends).  TEventoNFe is the batch the component sends
// (envEvento, one signed evento per event, at most 20); TRetEventoNFe reads
// the authority's answer (retEnvEvento) and also a whole procEventoNFe.
//
//   TEventoNFe lote;
//   auto &ev = lote.Evento.New();
//   ev.InfEvento.chNFe = chave;
//   ev.InfEvento.tpEvento = teCancelamento;
//   ev.InfEvento.detEvento.nProt = protocolo;
//   ev.InfEvento.detEvento.xJust = "Venda cancelada no caixa pelo cliente";
//   lote.Versao = "1.00";
//   lote.GerarXML();          // Gerador.ArquivoFormatoXML; false when alerts were recorded
//
// Writing never raises for bad content: the generator records alerts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/Currency.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/model/FiscalObjectList.h"
#include "nfe/model/NFe.h"
#include "nfe/xml/Gerador.h"

struct TDestEvento {
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;
};

struct TItemPedidoCollectionItem {
  int numItem = 0;
  Currency qtdeItem;
};

// What each event type says about the note (detEvento).  Which fields a type
// writes: TEventoNFe::GerarXML.
struct TDetEvento {
  std::string versao;
  std::string descEvento;
  std::string xCorrecao;
  // Empty: the fixed condition-of-use text of the correction letter.
  std::string xCondUso;
  std::string nProt;
  std::string xJust;
  int cOrgaoAutor = 0;
  TpcnTipoAutor tpAutor = taEmpresaEmitente;
  std::string verAplic;
  std::string chNFeRef;
  TDateTime dhEmi = 0;
  TpcnTipoNFe tpNF = tnSaida;
  std::string IE;
  TDestEvento dest;
  Currency vNF, vICMS, vST;
  TFiscalObjectList<TItemPedidoCollectionItem> itemPedido;
  std::string idPedidoCancelado;
  TDateTime dhEntrega = 0;
  std::string nDoc;
  std::string xNome;
  double latGPS = 0, longGPS = 0;
  std::string hashComprovante;
  TDateTime dhHashComprovante = 0;
  std::string nProtEvento;
  std::vector<std::string> autXML;  // CNPJ or CPF of each authorised party
  TAutorizacao tpAutorizacao = taNaoPermite;
};

struct TInfEvento {
  // "ID" + event code + key + two-digit sequence; set when the XML is made.
  std::string id;
  // 0: the state of the key's first two digits.
  int cOrgao = 0;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  // The author's CNPJ or CPF; empty: the issuer of the key.
  std::string CNPJ;
  std::string chNFe;
  TDateTime dhEvento = 0;
  TpcnTpEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;

  // The description of the type ("Cancelamento", ...; "" for a type of
  // another document family) and its six-digit code.
  std::string DescEvento() const;
  std::string TipoEvento() const;
};

// The authority's result for one event.
struct TRetInfEvento {
  std::string Id;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  TpcnTpEvento tpEvento = teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;  // or the CPF when there is no CNPJ
  std::string emailDest;
  int cOrgaoAutor = 0;
  TDateTime dhRegEvento = 0;
  std::string nProt;
  std::vector<std::string> chNFePend;
  // The procEventoNFe of a registered event, or the result element.
  std::string XML;
  // Where the procEventoNFe was saved.
  std::string NomeArquivo;
};

struct TInfEventoCollectionItem {
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEvento RetInfEvento;
  std::string XML;
};

// The schema of an event type's detEvento ("e110111"; "" when it has none).
std::string SchemaDoEvento(TpcnTpEvento tipo);
// Whether the type is a recipient's manifestation (210200 ... 210240).
bool EhManifestacaoDestinatario(TpcnTpEvento tipo);

class TEventoNFe {
public:
  static constexpr int MaxEventos = 20;

  int idLote = 0;
  // Version of the event messages ("1.00").
  std::string Versao;
  TFiscalObjectList<TInfEventoCollectionItem> Evento;
  TGerador Gerador;

  // Writes envEvento (with the stored signature of each event that has one)
  // into Gerador.ArquivoFormatoXML and sets each event's id.  True when no
  // alert was recorded.
  bool GerarXML();
  // The generated content of the i-th event's detEvento (without its tags).
  std::string ConteudoDetEvento(int i) const;
  // File name of a batch: idLote + "-cce.xml", "-can-eve.xml", "-man-des.xml";
  // key + "-ped-epec.xml", "-ped-prorr.xml", "-can-prorr.xml".  Other types
  // raise "Obter nome do arquivo de Evento não Implementado!".
  std::string ObterNomeArquivo(TpcnTpEvento tpEvento) const;

private:
  void GerarDetEvento(const TInfEvento &inf);
  std::vector<std::string> FDetEventos;
};

// Reader of retEnvEvento (or a bare retEvento), and of a procEventoNFe,
// whose evento (fields and signature) it reads as well.
class TRetEventoNFe {
public:
  int idLote = 0;
  std::string versao;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  TInfEvento InfEvento;
  TSignature signature;
  std::vector<TRetInfEvento> retEvento;
  std::string XML;

  // Raises EFiscalDFeException when the text is not readable XML or holds
  // none of those elements.
  void LerXml(std::string_view xml);
};
