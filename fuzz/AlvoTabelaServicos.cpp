// The endpoint table: its text parsed and every look-up the component makes
// (each service of both models, for the states and authorities the table
// names and a few it may not, in both environments), following "Usar"
// redirections.  A look-up that finds nothing raises EFiscalDFeException;
// anything else escaping, or a look-up that does not end, is a finding.
#include <string>
#include <vector>

#include "fuzz/AlvosFuzz.h"
#include "nfe/model/FiscalException.h"
#include "nfe/services/TabelaServicos.h"

namespace {

const char *const kServicos[] = {"NFeAutorizacao",       "NFeRetAutorizacao",
                                 "NfeConsultaProtocolo", "NfeStatusServico",
                                 "RecepcaoEvento",       "NfeInutilizacao",
                                 "URL-QRCode",           "URL-ConsultaNFCe",
                                 "NFeDistribuicaoDFe",   "Usar"};

}  // namespace

void alvofuzz::TabelaServicos(std::string_view entrada) {
  TTabelaServicos tabela;
  tabela.SetParams(std::string(entrada));

  // The authorities: the middle part of each "<model>_<authority>_<env>"
  // section, plus some fixed ones.
  std::vector<std::string> autoridades = {"MT", "SP", "SVRS", "SVC-AN", "AN"};
  for (const TIniSecao &s : tabela.Ini().Secoes()) {
    const std::string &nome = s.Nome();
    const auto a = nome.find('_'), b = nome.rfind('_');
    if (a != std::string::npos && b > a) autoridades.push_back(nome.substr(a + 1, b - a - 1));
    if (autoridades.size() > 10) break;
  }

  for (const char *modelo : {"NFe", "NFCe"})
    for (const std::string &uf : autoridades)
      for (TAmbienteTabela amb : {TAmbienteTabela::Producao, TAmbienteTabela::Homologacao})
        for (const char *servico : kServicos)
          for (double pedida : {4.00, 0.0}) {
            double versao = pedida;
            std::string soapAction, wsdl;
            try {
              tabela.LerServicoDeParams(modelo, uf, amb, servico, versao, soapAction, wsdl);
              (void)VersaoTabelaParaTexto(versao);
            } catch (const EFiscalDFeException &) {
            }
          }
}
