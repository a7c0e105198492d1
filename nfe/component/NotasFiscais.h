// The component's note list (TNotasFiscais) and its entries (NotaFiscal).
//
// The communicator uses the list one note at a time: Clear(), Add() (or load)
// one note, work on Items(0).  A note owns its document model; its texts
// (generated / signed / loaded XML, alerts, validation errors, file name) are
// filled by the operations that generate, sign, load, save and validate it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nfe/component/FiscalNFeOwner.h"
#include "nfe/model/NFe.h"

class NotaFiscal {
public:
  // Creates the model and gives it the starting values of a new note from the
  // owner's configuration (model, layout version, environment, emission
  // type, DANFE type) plus tpNF exit, indPag at sight, verProc "FiscalNFe" and
  // the issuer's "SEM NUMERO" street number.
  explicit NotaFiscal(IFiscalNFeOwner &owner);
  NotaFiscal(const NotaFiscal &) = delete;
  NotaFiscal &operator=(const NotaFiscal &) = delete;
  ~NotaFiscal();

  TNFe &NFe() noexcept { return FNFe; }
  const TNFe &NFe() const noexcept { return FNFe; }

  // Full path of the note's file: set when loaded from or saved to a file.
  const std::string &NomeArq() const noexcept { return FNomeArq; }
  void SetNomeArq(std::string nomeArq) { FNomeArq = std::move(nomeArq); }

  // Last XML generated for or loaded into the note (UTF-8, with declaration).
  const std::string &XML() const noexcept { return FXMLOriginal; }
  const std::string &XMLOriginal() const noexcept { return FXMLOriginal; }

  const std::string &Alertas() const noexcept { return FAlertas; }
  const std::string &ErroValidacao() const noexcept { return FErroValidacao; }
  const std::string &ErroValidacaoCompleto() const noexcept { return FErroValidacaoCompleto; }
  const std::string &ErroRegrasdeNegocios() const noexcept { return FErroRegrasdeNegocios; }

  // State of the attached protocol, judged by the owner's status sets.
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;
  int cStat() const noexcept { return FNFe.procNFe.cStat; }
  const std::string &Msg() const noexcept { return FNFe.procNFe.xMotivo; }
  // The digits of infNFe.ID: the 44-digit access key once generated.
  std::string NumID() const;

  // Hand this note to the owner's DANFE generator.  Without one: "Componente
  // DA" + model prefix + " não associado." (EFiscalNFeException).
  void Imprimir();
  void ImprimirPDF();

  IFiscalNFeOwner &FiscalNFe() const noexcept { return FOwner; }

private:
  IFiscalDANFE &DANFEObrigatorio() const;

  IFiscalNFeOwner &FOwner;
  // Declared before the XML writer and reader that will be bound to it, so
  // that they are destroyed first (writer, reader, model).
  TNFe FNFe;
  std::string FXMLAssinado;  // signed XML; empty until signed or loaded signed
  std::string FXMLOriginal;
  std::string FAlertas;  // writer alerts of the last generation, one per line
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FErroRegrasdeNegocios;
  std::string FNomeArq;
};

class TNotasFiscais {
public:
  // AOwner is the owning component; a null owner raises EFiscalNFeException
  // "AOwner deve ser do tipo TFiscalNFe".
  explicit TNotasFiscais(IFiscalNFeOwner *AOwner);
  TNotasFiscais(const TNotasFiscais &) = delete;
  TNotasFiscais &operator=(const TNotasFiscais &) = delete;

  IFiscalNFeOwner &FiscalNFe() const noexcept { return *FOwner; }
  std::string GetNamePath() const { return "NotaFiscal"; }

  // A new note (see NotaFiscal's constructor), appended or put before Index
  // (0..Count()).
  NotaFiscal &Add();
  NotaFiscal &Insert(int Index);

  // Zero-based; out of range throws EListError.
  NotaFiscal &Items(int Index);
  const NotaFiscal &Items(int Index) const;
  NotaFiscal &GetItem(int Index) { return Items(Index); }
  NotaFiscal &operator[](int Index) { return Items(Index); }
  const NotaFiscal &operator[](int Index) const { return Items(Index); }
  int Count() const noexcept { return static_cast<int>(FNotas.size()); }
  void Clear() noexcept { FNotas.clear(); }
  void Delete(int Index);

  // Every note of the list to the DANFE generator.  Without one: "Componente
  // DANFE não associado." (EFiscalNFeException).
  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirResumidoPDF();

private:
  std::size_t Verificar(int Index) const;
  IFiscalDANFE &DANFEObrigatorio() const;

  IFiscalNFeOwner *FOwner;
  std::vector<std::unique_ptr<NotaFiscal>> FNotas;
};
