// TFiscalNFe: the NFC-e QR code and consultation address, from the endpoint
// table, the general configuration (VersaoQRCode, IdCSC, CSC) and, for
// version 3.00, the certificate of the security component.
#include <exception>

#include "nfe/component/FiscalNFe.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/NFe.h"
#include "nfe/xml/ChaveAcesso.h"

namespace {

constexpr const char *CModeloTabela = "NFCe";

TpcnVersaoDF VersaoDoLayout(double Versao) {
  bool ok = false;
  return DblToVersaoDF(ok, Versao);
}

std::string ChaveParaAviso(const std::string &chave) {
  const std::string k = ApenasNumerosChave(chave);
  return k.empty() ? std::string("sem chave") : k;
}

}  // namespace

TpcnVersaoQrCode TFiscalNFe::AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode,
                                                 TpcnVersaoDF AVersaoXML) const {
  return ::AjustarVersaoQRCode(AVersaoQRCode, AVersaoXML);
}

bool TFiscalNFe::QRCodeComCSCSubstituto(double Versao) const {
  const TGeralConfNFe &geral = Configuracoes().Geral();
  return QRCodeUsaCSC(AjustarVersaoQRCode(geral.VersaoQRCode(), VersaoDoLayout(Versao))) &&
         geral.CSC().empty();
}

std::string TFiscalNFe::GetURLConsultaNFCe(int CUF, TpcnTipoAmbiente TipoAmbiente, double Versao) {
  const TpcnVersaoQrCode Q =
      AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(), VersaoDoLayout(Versao));
  // Only the 27 states have NFC-e sections; 90 and unknown codes give an
  // empty abbreviation, which the table refuses.
  return LerURLDeParams(CModeloTabela, CUFtoUF(CUF), TipoAmbiente, "URL-ConsultaNFCe",
                        VersaoQrCodeToDbl(Q));
}

std::string TFiscalNFe::GetURLQRCode(int CUF, TpcnTipoAmbiente TipoAmbiente,
                                     const std::string &AChaveNFe, const std::string &Destinatario,
                                     TDateTime DataHoraEmissao, Currency ValorTotalNF,
                                     Currency ValorTotalICMS, const std::string &DigestValue,
                                     double Versao, TTipoDestQRCode TipoDestinatario) {
  const TGeralConfNFe &geral = Configuracoes().Geral();
  const TpcnVersaoQrCode Q = AjustarVersaoQRCode(geral.VersaoQRCode(), VersaoDoLayout(Versao));

  TDadosQRCodeNFCe d;
  d.Versao = Q;
  d.URLBase =
      LerURLDeParams(CModeloTabela, CUFtoUF(CUF), TipoAmbiente, "URL-QRCode", VersaoQrCodeToDbl(Q));
  d.CUF = CUF;
  d.Chave = AChaveNFe;
  d.TipoAmbiente = TipoAmbiente;
  d.Destinatario = Destinatario;
  d.TipoDestinatario = TipoDestinatario;
  d.DataHoraEmissao = DataHoraEmissao;
  d.ValorTotalNF = ValorTotalNF;
  d.ValorTotalICMS = ValorTotalICMS;
  d.DigestValue = DigestValue;
  d.IdCSC = geral.IdCSC();
  d.CSC = geral.CSC();
  if (Q == veqr300)
    d.Assinar = [this](const std::string &texto) {
      return SSL().CalcHash(texto, dgstSHA1, outBase64, true);
    };

  if (QRCodeComCSCSubstituto(Versao) && OnGerarLog()) {
    // A hash made with the substitute never matches the authority's: the
    // note goes out with a QR code known to be wrong unless someone acts.
    bool tratado = false;
    OnGerarLog()("AVISO: CSC não configurado; o QR Code da NFC-e " + ChaveParaAviso(AChaveNFe) +
                     " foi gerado com um código substituto e será rejeitado pela SEFAZ. "
                     "Informe o IdCSC e o CSC da empresa na configuração.",
                 tratado);
  }

  try {
    return MontarQRCodeNFCe(d);
  } catch (const std::exception &e) {
    if (Q != veqr300) throw;
    GerarException("Falha ao assinar o QR Code versão 3.00 da NFC-e " + ChaveParaAviso(AChaveNFe),
                   &e);
  }
  return {};
}

std::string TFiscalNFe::GetURLQRCode(const TNFe &NFe) {
  TTipoDestQRCode tipo = tdqNenhum;
  std::string documento;
  DestinatarioQRCode(NFe, tipo, documento);
  const std::string destinatario =
      !NFe.Dest.idEstrangeiro.empty() ? NFe.Dest.idEstrangeiro : NFe.Dest.CNPJCPF;
  // Format 1.00 prints the consumer as given; 3.00 needs the number exactly
  // as the XML carries it.
  const bool v300 = AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(),
                                        VersaoDoLayout(NFe.infNFe.Versao())) == veqr300;
  return GetURLQRCode(NFe.Ide.cUF, NFe.Ide.tpAmb, NFe.infNFe.ID, v300 ? documento : destinatario,
                      NFe.Ide.dEmi, NFe.Total.ICMSTot.vNF, NFe.Total.ICMSTot.vICMS,
                      NFe.signature.DigestValue, NFe.infNFe.Versao(), tipo);
}

std::string TFiscalNFe::GetURLConsultaNFCe(const TNFe &NFe) {
  return GetURLConsultaNFCe(NFe.Ide.cUF, NFe.Ide.tpAmb, NFe.infNFe.Versao());
}
