/*
 * Builds the platform's default settings for the point-of-sale communicator and applies them to an
 * NF-e component. PadroesComunicador only picks the folders for Windows or other systems.
 * ConfigurarComoComunicador copies every value into the Geral, WebServices, Arquivos and RespTec
 * sections.
 */
#include "nfe/component/ConfiguracaoComunicador.h"

#include "nfe/component/FiscalNFe.h"

TPadroesComunicador PadroesComunicador() {
  TPadroesComunicador p;
#ifdef _WIN32
  p.PathSalvar = "C:\\Durelo\\PDV\\NFCe\\";
  p.PathSchemas = "C:\\Durelo\\PDV\\Schemas\\";
  p.PathNFe = "C:\\Durelo\\PDV\\NFCe\\";
  p.PathInu = "C:\\Durelo\\PDV\\NFCe";
  p.PathEvento = "C:\\Durelo\\PDV\\NFCe";
#else
  p.PathSalvar = "/opt/durelo/pdv/NFCe/";
  p.PathSchemas = "/opt/durelo/pdv/Schemas/";
  p.PathNFe = "/opt/durelo/pdv/NFCe/";
  p.PathInu = "/opt/durelo/pdv/NFCe";
  p.PathEvento = "/opt/durelo/pdv/NFCe";
#endif
  return p;
}

void ConfigurarComoComunicador(TFiscalNFe &nfe, const TPadroesComunicador &p) {
  auto &cfg = nfe.Configuracoes();
  auto &geral = cfg.Geral();
  geral.SetSSLLib(p.SSLLib);
  geral.SetFormatoAlerta(TGeralConf::FormatoAlertaPadrao);
  geral.SetValidarDigest(p.ValidarDigest);
  geral.SetModeloDF(moNFCe);

  auto &ws = cfg.WebServices();
  ws.SetVisualizar(p.Visualizar);
  ws.SetUF(p.UF);
  // Zero is stored here whatever the defaults say.
  ws.SetAguardarConsultaRet(0);
  ws.SetAjustaAguardaConsultaRet(p.AjustaAguardaConsultaRet);
  ws.SetQuebradeLinha(p.QuebradeLinha);

  auto &arq = cfg.Arquivos();
  arq.SetPathSalvar(p.PathSalvar);
  arq.SetPathSchemas(p.PathSchemas);
  arq.SetSepararPorMes(p.SepararPorMes);
  // Emptied after the flags are set, so the next GetPath rebuilds the folder levels from the
  // current Separar... flags.
  arq.OrdenacaoPath().clear();
  arq.SetPathNFe(p.PathNFe);
  arq.SetPathInu(p.PathInu);
  arq.SetPathEvento(p.PathEvento);

  cfg.RespTec().SetIdCSRT(p.IdCSRT);
}
