#include "nfe/xml/ChaveContingencia.h"

#include "nfe/model/NFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"

std::string GerarChaveContingencia(const TNFe &NFe) {
  const bool exterior = NFe.Dest.EnderDest.UF == "EX";
  std::string chave;
  chave.reserve(36);

  if (exterior) {
    chave += "99";
  } else {
    const int cMun = NFe.Ide.tpNF == tnSaida ? NFe.Dest.EnderDest.cMun : NFe.Emit.EnderEmit.cMun;
    chave += InteiroComZeros(cMun, 7).substr(0, 2);
  }

  switch (NFe.Ide.tpEmis) {
    case teContingencia:
    case teFSDA:
    case teSVCAN:
    case teSVCRS:
      chave += EnumToStr(NFe.Ide.tpEmis);
      break;
    default:
      chave += '0';
  }

  // Digits only, so that a punctuated document cannot break the check digit.
  chave += exterior ? std::string(14, '0')
                    : str::PadLeft(str::OnlyNumber(NFe.Dest.CNPJCPF), 14, '0').substr(0, 14);

  const std::int64_t centavos = (NFe.Total.ICMSTot.vNF * Currency(100)).Round(0).Trunc();
  chave += InteiroComZeros(centavos, 14);
  chave += NFe.Total.ICMSTot.vICMS.IsZero() ? '2' : '1';
  chave += NFe.Total.ICMSTot.vST.IsZero() ? '2' : '1';
  chave += InteiroComZeros(DecodeDateTime(NFe.Ide.dEmi).Day, 2);

  chave += static_cast<char>('0' + DigitoModulo11(chave));
  return chave;
}
