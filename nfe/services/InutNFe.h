// Number voiding (inutilização): the request inutNFe, the reader of the
// answer retInutNFe and the ProcInutNFe document that keeps both.
//
//   TinutNFe inut;
//   inut.tpAmb = taHomologacao; inut.cUF = 51; inut.ano = 24;
//   inut.CNPJ = "11222333000181"; inut.modelo = 65; inut.serie = 1;
//   inut.nNFIni = 10; inut.nNFFin = 12;
//   inut.xJust = "Numeracao pulada por falha do sistema";
//   inut.Versao = "4.00";
//   inut.GerarXML();    // Gerador.ArquivoFormatoXML; IDInutilizacao is the 43-character ID
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nfe/model/DateTime.h"
#include "nfe/model/Enums.h"
#include "nfe/model/NFe.h"
#include "nfe/services/MensagensNFe.h"
#include "nfe/xml/Gerador.h"

// "ID" + state (2) + year (2) + CNPJ + model (2) + series (3) + first and last
// number (9 each): 43 characters with a 14-digit CNPJ.
std::string IdInutilizacao(int cUF, int ano, const std::string &CNPJ, int modelo, int serie,
                           std::int64_t nNFIni, std::int64_t nNFFin);

class TinutNFe {
public:
  TpcnTipoAmbiente tpAmb = taHomologacao;
  int cUF = 0;
  int ano = 0;  // two digits; a year above 2000 loses 2000
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  std::int64_t nNFIni = 0;
  std::int64_t nNFFin = 0;
  std::string xJust;
  std::string Versao;
  // Set by GerarXML.
  std::string IDInutilizacao;
  // A stored signature, written after infInut when its URI is set.
  TSignature signature;
  TGerador Gerador;

  // Writes inutNFe into Gerador.ArquivoFormatoXML; true when no alert was
  // recorded (an invalid state, CNPJ or ID, a last number below the first...).
  bool GerarXML();
};

class TRetInutNFe : public TRetornoNFe {
public:
  int ano = 0;
  std::string CNPJ;  // or the CPF of a producer
  int mod = 0;
  int serie = 0;
  std::int64_t nNFIni = 0;
  std::int64_t nNFFin = 0;
  std::string nProt;
  // The retInutNFe element.
  std::string XML;

  // Raises EFiscalDFeException when the text is not readable XML or holds no
  // retInutNFe.
  void LerXml(std::string_view xml);
};

// The declaration, <ProcInutNFe versao xmlns>, the signed request, the
// answer element, </ProcInutNFe>.
std::string GerarProcInutNFe(std::string_view inutNFeAssinado, std::string_view retInutNFe,
                             const std::string &versao);
