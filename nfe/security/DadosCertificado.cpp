#include "nfe/security/DadosCertificado.h"

#include <algorithm>

#include "nfe/model/StrUtils.h"
#include "nfe/validation/Validador.h"

void TDadosCertificado::Clear() {
  *this = TDadosCertificado();
}

void TDadosCertificado::SetSubjectName(std::string v) {
  FSubjectName = std::move(v);
  FRazaoSocial = RazaoSocialDoSubject(FSubjectName);
  FCNPJ = CNPJDoSubject(FSubjectName);
}

void TDadosCertificado::SetIssuerName(std::string v) {
  FIssuerName = std::move(v);
  FCertificadora = CertificadoraDoIssuer(FIssuerName);
}

TDadosCertificado &TListaCertificados::New() {
  FItens.push_back(std::make_unique<TDadosCertificado>());
  return *FItens.back();
}

void TListaCertificados::Add(TDadosCertificado dados) {
  FItens.push_back(std::make_unique<TDadosCertificado>(std::move(dados)));
}

std::string RazaoSocialDoSubject(const std::string &subject) {
  const auto cn = subject.find("CN=");
  if (cn == std::string::npos) return "";
  const auto inicio = cn + 3;
  auto fim = subject.find(':', inicio);
  if (fim == std::string::npos) fim = subject.find(',', inicio);
  if (fim == std::string::npos) fim = subject.size();
  return subject.substr(inicio, fim - inicio);
}

std::string CNPJDoSubject(const std::string &subject) {
  const auto cn = subject.find("CN=");
  if (cn == std::string::npos) return "";
  const auto doisPontos = subject.find(':', cn + 3);
  if (doisPontos == std::string::npos) return "";
  const std::string digitos = str::OnlyNumber(subject.substr(doisPontos + 1, 14));
  if (ConferirCNPJ(digitos).empty() || ConferirCPF(digitos).empty()) return digitos;
  return "";
}

std::string CertificadoraDoIssuer(const std::string &issuer) {
  const auto cn = issuer.find("CN=");
  if (cn == std::string::npos) return "";
  const auto inicio = cn + 3;
  // The authority's name is the common name; "RFB" ends it when it appears
  // there ("AC VALID RFB v5" -> "AC VALID").  An "RFB" in a later attribute
  // does not belong to the name.
  auto fim = std::min(issuer.find("RFB", inicio), issuer.find(',', inicio));
  if (fim == std::string::npos) fim = issuer.size();
  return str::Trim(issuer.substr(inicio, fim - inicio));
}

std::string NormalizarNumeroSerie(const std::string &numeroSerie) {
  std::string s;
  for (char c : numeroSerie)
    if (c != ' ' && c != '\t') s += c;
  return str::Trim(str::UpperCase(s));
}
