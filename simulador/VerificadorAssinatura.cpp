#include "simulador/VerificadorAssinatura.h"

#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <mutex>
#include <stdexcept>

#include "nfe/model/PonteiroC.h"
#include "nfe/security/DadosCertificado.h"
#include "nfe/security/LibXml2Util.h"
#include "simulador/XmlSimples.h"

namespace sefazsim {

namespace {

constexpr std::string_view CC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view CRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
constexpr std::string_view CSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
constexpr std::string_view CEnvelopada = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

using StoreCtxPtr = TPonteiroC<X509_STORE_CTX, X509_STORE_CTX_free>;
using DSigCtxPtr = TPonteiroC<xmlSecDSigCtx, xmlSecDSigCtxDestroy>;

void Silencio(const char *, int, const char *, const char *, const char *, int, const char *) {}

// The signature's form: what the authority accepts and nothing else.
bool FormaAceita(const xmlNode *assinatura, const std::string &id) {
  const xmlNode *info = Filho(assinatura, "SignedInfo");
  if (!info || id.empty()) return false;
  if (lx::Atributo(Filho(info, "CanonicalizationMethod"), "Algorithm") != CC14N ||
      lx::Atributo(Filho(info, "SignatureMethod"), "Algorithm") != CRsaSha1)
    return false;
  const auto referencias = Filhos(info, "Reference");
  if (referencias.size() != 1 || lx::Atributo(referencias[0], "URI") != "#" + id) return false;
  const auto transformacoes = Filhos(Filho(referencias[0], "Transforms"), "Transform");
  if (transformacoes.size() != 2 || lx::Atributo(transformacoes[0], "Algorithm") != CEnvelopada ||
      lx::Atributo(transformacoes[1], "Algorithm") != CC14N)
    return false;
  return lx::Atributo(Filho(referencias[0], "DigestMethod"), "Algorithm") == CSha1;
}

// Makes the element's Id an XML ID of the document, so that "#Id" finds it.
// False when another element already holds that Id (a wrapping attempt).
bool RegistrarId(xmlDoc *doc, xmlNode *assinado, const std::string &id) {
  xmlAttr *atributo = xmlHasProp(assinado, BAD_CAST "Id");
  if (!atributo) return false;
  if (xmlAttr *existente = xmlGetID(doc, BAD_CAST id.c_str())) return existente == atributo;
  return xmlAddID(nullptr, doc, BAD_CAST id.c_str(), atributo) != nullptr;
}

bool ValidoEm(X509 *cert, std::chrono::system_clock::time_point agora) {
  time_t t = std::chrono::system_clock::to_time_t(agora);
  return X509_cmp_time(X509_get0_notBefore(cert), &t) < 0 &&
         X509_cmp_time(X509_get0_notAfter(cert), &t) > 0;
}

}  // namespace

struct TVerificadorAssinatura::TLoja {
  TPonteiroC<X509_STORE, X509_STORE_free> Loja{X509_STORE_new()};
};

void IniciarXmlSec() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    lx::Iniciar();
    if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
        xmlSecCryptoInit() < 0)
      throw std::runtime_error("Não foi possível iniciar o libxmlsec1");
    xmlSecErrorsSetCallback(Silencio);
  });
}

TVerificadorAssinatura::TVerificadorAssinatura(const std::string &casPem)
    : FLoja(std::make_unique<TLoja>()) {
  IniciarXmlSec();
  const auto cas = ssl::LerCertificados(casPem);
  if (cas.empty()) throw std::runtime_error("Nenhum certificado de AC para julgar assinaturas");
  for (const auto &ca : cas) X509_STORE_add_cert(FLoja->Loja.get(), ca.get());
}

TVerificadorAssinatura::~TVerificadorAssinatura() = default;

TAssinaturaJulgada TVerificadorAssinatura::Julgar(
    xmlDoc *doc, xmlNode *assinado, std::chrono::system_clock::time_point agora) const {
  TAssinaturaJulgada r;
  // The enveloped signature follows the signed element (for an NFC-e, after
  // infNFeSupl).
  xmlNode *assinatura = ProximoIrmao(assinado);
  while (assinatura && NomeLocal(assinatura) != "Signature") assinatura = ProximoIrmao(assinatura);
  const std::string id = lx::Atributo(assinado, "Id");
  if (!assinatura || NomeLocal(assinatura) != "Signature" ||
      NamespaceDe(assinatura) != CNamespaceDSig || !FormaAceita(assinatura, id) ||
      !RegistrarId(doc, assinado, id)) {
    r.Status = Status(298);
    return r;
  }
  r.DigestValue = TextoEm(assinatura, {"SignedInfo", "Reference", "DigestValue"});

  std::string der;
  if (!ssl::Base64Decode(TextoEm(assinatura, {"KeyInfo", "X509Data", "X509Certificate"}), der) ||
      !(r.Certificado = ssl::LerCertificadoDER(der))) {
    r.Status = Status(290);
    return r;
  }
  StoreCtxPtr cadeia(X509_STORE_CTX_new());
  if (!cadeia ||
      X509_STORE_CTX_init(cadeia.get(), FLoja->Loja.get(), r.Certificado.get(), nullptr) != 1) {
    r.Status = Status(290);
    return r;
  }
  // The chain is judged for trust; the moment that counts is the reception,
  // given by the simulator's clock, and it is the certificate's own period
  // that must hold it.
  X509_STORE_CTX_set_flags(cadeia.get(), X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_verify_cert(cadeia.get()) != 1) {
    r.Status = Status(290);
    return r;
  }
  if (!ValidoEm(r.Certificado.get(), agora)) {
    r.Status = Status(291);
    return r;
  }

  DSigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
  if (!ctx) throw std::runtime_error("Sem memória para verificar assinatura");
  ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
  ctx->signKey = xmlSecCryptoAppKeyLoadMemory(
      reinterpret_cast<const xmlSecByte *>(der.data()), static_cast<xmlSecSize>(der.size()),
      xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
  if (!ctx->signKey || xmlSecDSigCtxVerify(ctx.get(), assinatura) < 0 ||
      ctx->status != xmlSecDSigStatusSucceeded) {
    r.Status = Status(297);
    return r;
  }
  TDadosCertificado dados;
  ssl::PreencherDados(r.Certificado.get(), dados);
  r.Documento = dados.CNPJ();
  return r;
}

}  // namespace sefazsim
