#include "nfe/model/Produto.h"

#ifndef NFE_VERSAO_PRODUTO
#error "NFE_VERSAO_PRODUTO comes from the build (nfe/model/CMakeLists.txt)"
#endif

const char *VersaoProduto() {
  return NFE_VERSAO_PRODUTO;
}

std::string VerProcProduto() {
  return std::string("Comunicador ") + VersaoProduto();
}
