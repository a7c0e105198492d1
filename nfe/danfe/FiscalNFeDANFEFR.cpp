#include "nfe/danfe/FiscalNFeDANFEFR.h"

#include "nfe/component/Configuracoes.h"
#include "nfe/danfe/FiscalNFeFRClass.h"
#include "nfe/model/ArquivoAtomico.h"
#include "nfe/model/NFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"

TFiscalNFeDANFEFR::TFiscalNFeDANFEFR() : FDados(std::make_unique<TFiscalNFeFRClass>(*this)) {}

TFiscalNFeDANFEFR::~TFiscalNFeDANFEFR() = default;

void TFiscalNFeDANFEFR::ImprimirDANFEPDF(const TNFe *NFe) {
  if (!FDados->PrepararRelatorios(NFe)) {
    SetArquivoPDF("");
    return;
  }
  std::string nome = str::Trim(NomeDocumento());
  if (nome.empty()) nome = ApenasNumerosChave(FDados->UltimaNota()->infNFe.ID) + "-nfe.pdf";
  const std::string pasta = PathPDF();
  const std::string arquivo = PastaComSeparador(pasta) + nome;
  const std::string pdf = FDados->ExportarPDF();
  CriarPasta(pasta);
  GravarArquivoAtomico(arquivo, pdf);
  SetArquivoPDF(arquivo);
}
