#include "nfe/component/FiscalNFe.h"

#include "nfe/component/WebServicesNFe.h"
#include "nfe/services/EventoNFe.h"
#include "nfe/services/TabelaServicos.h"

std::unique_ptr<TConfiguracoes> TFiscalNFe::CriarConfiguracoes(TFiscalDFe &owner) {
  return std::make_unique<TConfiguracoesNFe>(&owner);
}

TFiscalNFe::TFiscalNFe() : TFiscalDFe(CriarConfiguracoes) {
  // The base could not ask for the NF-e namespace while it was being built.
  SSL().SetNameSpaceURI(GetNameSpaceURI());
  FNotasFiscais = std::make_unique<TNotasFiscais>(this);
  FEventoNFe = std::make_unique<TEventoNFe>();
  FWebServices = std::make_unique<TWebServices>(*this);
}

TFiscalNFe::~TFiscalNFe() {
  SetDANFE(nullptr);
  FWebServices.reset();
  FEventoNFe.reset();
  FNotasFiscais.reset();
}

void TFiscalNFe::SetStatus(TStatusFiscalNFe stNewStatus) {
  if (stNewStatus == FStatus) return;
  FStatus = stNewStatus;
  if (OnStatusChange()) OnStatusChange()();
}

void TFiscalNFe::SetDANFE(TFiscalDFeDANFeReport *danfe) {
  if (danfe == FDANFE) return;
  if (FDANFE) {
    FDANFE->FFiscalNFe = nullptr;
    FDANFE = nullptr;
  }
  if (danfe) {
    // A generator serves one component at a time.
    if (danfe->FFiscalNFe) danfe->FFiscalNFe->SetDANFE(nullptr);
    FDANFE = danfe;
    danfe->FFiscalNFe = this;
  }
}

std::string TFiscalNFe::GetNomeModeloDFe() const {
  return ModeloDFToPrefixo(ModeloDF());
}

std::string TFiscalNFe::GetNameSpaceURI() const {
  return NameSpaceNFe;
}

bool TFiscalNFe::EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo) const {
  if (AModelo == moNFCe && AVersao == ve310) return AUFCodigo != 13;
  return AVersao == ve310 || AVersao == ve400;
}

std::string TFiscalNFe::ArqSchemaNFe(double versao, TpcnModeloDF modelo, int cUF) {
  bool lido = false;
  const TpcnVersaoDF versaoDF = DblToVersaoDF(lido, versao);
  const TLayOut layout =
      (EhAutorizacao(versaoDF, modelo, cUF) && versao > 3.00) ? LayNfeAutorizacao : LayNfeRecepcao;
  return GerarNomeArqSchema(layout, versao);
}

void TFiscalNFe::LerServicoDeParams(TLayOut LayOutServico, double &Versao, std::string &URL,
                                    std::string &Servico, std::string &SoapAction) {
  const auto &cfg = Configuracoes();
  LerParamsIni();
  Versao = VersaoDFToDbl(cfg.Geral().VersaoDF());
  const std::string autoridade =
      AutoridadeDaEmissao(cfg.WebServices().UF(), cfg.Geral().FormaEmissao());
  URL = TabelaServicos().LerServicoDeParams(cfg.Geral().ModeloDF(), autoridade,
                                            cfg.WebServices().Ambiente(), LayOutServico, Versao,
                                            SoapAction, Servico);
}

std::string TFiscalNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  double versao = 0;
  std::string url, servico, soapAction;
  LerServicoDeParams(LayOutServico, versao, url, servico, soapAction);
  return VersaoParaSchema(versao);
}

std::string TFiscalNFe::NomeSchemaDoLayOut(TLayOut layout) const {
  return SchemaBaseDoLayOut(layout);
}
