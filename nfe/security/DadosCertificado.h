// What the component knows about one certificate, independent of where the
// certificate came from.  Setting the subject derives the company name and
// CNPJ; setting the issuer derives the certification authority.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "nfe/model/DateTime.h"
#include "nfe/security/SSLTypes.h"

class TDadosCertificado {
public:
  void Clear();

  const std::string &NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(std::string v) { FNumeroSerie = std::move(v); }
  // SHA-1 of the DER encoding, upper-case hexadecimal.
  const std::string &ThumbPrint() const { return FThumbPrint; }
  void SetThumbPrint(std::string v) { FThumbPrint = std::move(v); }
  const std::string &SubjectName() const { return FSubjectName; }
  void SetSubjectName(std::string v);
  const std::string &RazaoSocial() const { return FRazaoSocial; }
  void SetRazaoSocial(std::string v) { FRazaoSocial = std::move(v); }
  const std::string &CNPJ() const { return FCNPJ; }
  void SetCNPJ(std::string v) { FCNPJ = std::move(v); }
  const std::string &IssuerName() const { return FIssuerName; }
  void SetIssuerName(std::string v);
  const std::string &Certificadora() const { return FCertificadora; }
  void SetCertificadora(std::string v) { FCertificadora = std::move(v); }
  // End of validity as local date-time.
  TDateTime DataVenc() const { return FDataVenc; }
  void SetDataVenc(TDateTime v) { FDataVenc = v; }
  TSSLTipoCertificado Tipo() const { return FTipo; }
  void SetTipo(TSSLTipoCertificado v) { FTipo = v; }
  const std::string &DERBase64() const { return FDERBase64; }
  void SetDERBase64(std::string v) { FDERBase64 = std::move(v); }

private:
  std::string FNumeroSerie, FThumbPrint, FSubjectName, FRazaoSocial, FCNPJ, FIssuerName,
      FCertificadora, FDERBase64;
  TDateTime FDataVenc = 0;
  TSSLTipoCertificado FTipo = tpcDesconhecido;
};

// Owning list; New() appends a fresh record and returns it.
class TListaCertificados {
public:
  TDadosCertificado &New();
  void Add(TDadosCertificado dados);
  void Clear() { FItens.clear(); }
  std::size_t Count() const { return FItens.size(); }
  TDadosCertificado &operator[](std::size_t i) { return *FItens.at(i); }
  const TDadosCertificado &operator[](std::size_t i) const { return *FItens.at(i); }

private:
  std::vector<std::unique_ptr<TDadosCertificado>> FItens;
};

// Derivations used by the setters (exposed for the store listing and tests).
std::string RazaoSocialDoSubject(const std::string &subject);
std::string CNPJDoSubject(const std::string &subject);
std::string CertificadoraDoIssuer(const std::string &issuer);

// A serial number as typed by a person: blanks removed, upper-cased, trimmed.
std::string NormalizarNumeroSerie(const std::string &numeroSerie);
