#include "nfe/xml/Signature.h"

#include <string>

bool TSignatureW::GerarXML(const TSignature &assinatura) {
  TGerador &g = Gerador;
  g.ArquivoFormatoXML.clear();
  g.ListaDeAlertas.clear();
  // The empty elements never close: keep them out of the path alerts quote.
  g.IgnorarTagNivel = "|CanonicalizationMethod|SignatureMethod|Transform |DigestMethod|";

  auto algoritmo = [](std::string_view elemento, std::string_view uri) {
    std::string tag(elemento);
    tag += " Algorithm=\"";
    tag.append(uri);
    tag += "\" /";
    return tag;
  };

  // Empty elements are written as groups ending in "/": they open nothing,
  // so they leave the indentation level where it was.
  g.wGrupo("Signature xmlns=\"" + std::string(xmldsig::Namespace) + "\"", "XS01");
  g.wGrupo("SignedInfo", "XS02");
  g.wGrupo(algoritmo("CanonicalizationMethod", xmldsig::C14N), "XS03", false);
  g.wGrupo(algoritmo("SignatureMethod", xmldsig::RsaSha1), "XS05", false);
  g.wGrupo("Reference URI=\"" + assinatura.URI + "\"", "XS07");
  g.wGrupo("Transforms", "XS10");
  g.wGrupo(algoritmo("Transform", xmldsig::Enveloped), "SX12", false);
  g.wGrupo(algoritmo("Transform", xmldsig::C14N), "SX12", false);
  g.wGrupo("/Transforms");
  g.wGrupo(algoritmo("DigestMethod", xmldsig::Sha1), "XS15", false);
  g.wCampo(tcStr, "XS17", "DigestValue", 1, 999, 1, assinatura.DigestValue, "Digest Value");
  g.wGrupo("/Reference");
  g.wGrupo("/SignedInfo");
  g.wCampo(tcStr, "XS18", "SignatureValue", 1, 999, 1, assinatura.SignatureValue,
           "Signature Value");
  g.wGrupo("KeyInfo", "XS19");
  g.wGrupo("X509Data", "XS20");
  g.wCampo(tcStr, "XS21", "X509Certificate", 1, 32000, 1, assinatura.X509Certificate,
           "X509 Certificate");
  g.wGrupo("/X509Data");
  g.wGrupo("/KeyInfo");
  g.wGrupo("/Signature");
  return g.ListaDeAlertas.empty();
}
