// The request messages of the NF-e services and the readers of their
// answers: service status (consStatServ / retConsStatServ), authorisation
// (enviNFe / retEnviNFe), receipt (consReciNFe / retConsReciNFe), protocol
// consultation (consSitNFe / retConsSitNFe), and the nfeProc that joins a
// signed note and its protocol.
//
// Requests are built from values the services checked (codes, digits,
// signed notes), so they are plain concatenations.  Answers are read with
// RespostaXml (libxml2, nothing outside the text); a reader raises
// EFiscalDFeException when the text is not readable XML or is not the answer
// it reads, and leaves fields the answer lacks at their empty values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/model/NFe.h"
#include "nfe/services/EventoNFe.h"

// What every NF-e answer opens with (versao is the answer element's
// attribute).
struct TRetornoNFe {
  std::string versao;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TDateTime dhRecbto = 0;
};

namespace resposta {
class TElementoXml;
}
// Reads those fields from the children of `elemento` (versao: its attribute).
void LerCabecalhoRetorno(const resposta::TElementoXml &elemento, TRetornoNFe &retorno);

// --- status ---------------------------------------------------------------------------

// <consStatServ xmlns versao><tpAmb/><cUF/><xServ>STATUS</xServ></consStatServ>
std::string GerarConsStatServ(TpcnTipoAmbiente tpAmb, int cUF, const std::string &versao,
                              bool comUF = true);

struct TRetConsStatServ : TRetornoNFe {
  int TMed = 0;  // seconds
  TDateTime dhRetorno = 0;
  std::string xObs;

  void LerXml(std::string_view xml);
};

// --- authorisation and receipt --------------------------------------------------------

// enviNFe: batch number, indSinc (1 synchronous / 0), and the NFe element of
// each signed note (declaration and anything around the NFe dropped).
std::string GerarEnviNFe(const std::string &lote, bool sincrono, const std::string &versao,
                         const std::vector<std::string> &notasAssinadas);

// <consReciNFe xmlns versao><tpAmb/><nRec/></consReciNFe>
std::string GerarConsReciNFe(TpcnTipoAmbiente tpAmb, const std::string &nRec,
                             const std::string &versao);

// Asynchronous authorisation answer.
struct TretEnvNFe : TRetornoNFe {
  std::string nRec;
  int tMed = 0;

  void LerXml(std::string_view xml);
};

// One protocol of a processed batch (protNFe/infProt): the fields the note
// model keeps, plus its Id and the whole protNFe element.
struct TProtDFe : TProcNFe {
  std::string Id;
  std::string XMLprotDFe;
};

// Receipt answer (retConsReciNFe); the protocols only when cStat is 104.
struct TRetConsReciDFe : TRetornoNFe {
  std::string nRec;
  int cMsg = 0;
  std::string xMsg;
  std::vector<TProtDFe> ProtDFe;

  void LerXml(std::string_view xml);
};

// --- consultation ---------------------------------------------------------------------

// <consSitNFe xmlns versao><tpAmb/><xServ>CONSULTAR</xServ><chNFe/></consSitNFe>
std::string GerarConsSitNFe(TpcnTipoAmbiente tpAmb, const std::string &chNFe,
                            const std::string &versao);

// An old-style cancellation answer (retCancNFe/infCanc).
struct TRetCancNFe : TRetornoNFe {
  std::string chNFE;
  std::string nProt;
};

// retConsSitNFe; also reads the synchronous authorisation answer
// (retEnviNFe, or retConsReciNFe) as if it were one.
struct TRetConsSitNFe : TRetornoNFe {
  std::string nRec;
  std::string chNfe;
  // The first protocol, read when cStat says the note is known (100, 101,
  // 104, 110, 150, 151, 155, 301, 302, 303), and its element.
  TProcNFe protNFe;
  std::string XMLprotNFe;
  TRetCancNFe retCancNFe;
  // Every procEventoNFe of the answer, in order.
  std::vector<TRetEventoNFe> procEventoNFe;
  // Their texts, as the answer holds them.
  std::vector<std::string> XMLprocEventoNFe;

  void LerXml(std::string_view xml);
};

// --- nfeProc --------------------------------------------------------------------------

// The distribution form of an authorised note: the declaration, <nfeProc
// versao xmlns>, the NFe element of the signed note, the protNFe element,
// </nfeProc>.  Empty when either input is empty or has no such element.
std::string GerarNFeProc(std::string_view xmlNFe, std::string_view xmlProt,
                         const std::string &versao);
