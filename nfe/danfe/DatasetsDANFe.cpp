#include "nfe/danfe/DatasetsDANFe.h"

#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "nfe/component/FiscalNFe.h"
#include "nfe/danfe/FiscalNFeDANFEFR.h"
#include "nfe/model/NFe.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/ChaveAcesso.h"

namespace danfe {
namespace {

using kainjow::mustache::list;
using kainjow::mustache::object;

constexpr const char *MensagemContingencia = "EMITIDA EM CONTINGÊNCIA\r\nPendente de autorização";
constexpr const char *MensagemHomologacao = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
constexpr const char *MensagemFiscalVazia = "ÁREA DE MENSAGEM FISCAL";

TDados Texto(const std::string &texto) {
  return texto.empty() ? TDados(false) : TDados(texto);
}

std::string Moeda(Currency valor) {
  return FormatarComMascara(",0.00", valor);
}

std::string DataHora(TDateTime valor) {
  return valor == 0 ? "" : FormatDateTime("dd/mm/yyyy hh:nn:ss", valor);
}

std::string Data(TDateTime valor) {
  return valor == 0 ? "" : FormatDateTime("dd/mm/yyyy", valor);
}

std::string Cep(int cep) {
  if (cep <= 0) return "";
  const std::string d = str::PadLeft(std::to_string(cep), 8, '0');
  return d.substr(0, 5) + "-" + d.substr(5);
}

std::string Inteiro(int valor) {
  return std::to_string(valor);
}

// The parts that are there, joined by ", ", then " - " and the state: an
// address as the manual prints it (without the country).
std::string Endereco(std::initializer_list<std::string> partes, const std::string &municipio,
                     const std::string &uf) {
  std::string r;
  for (const std::string &p : partes) {
    if (str::IsBlank(p)) continue;
    if (!r.empty()) r += ", ";
    r += str::Trim(p);
  }
  std::string cidade = str::Trim(municipio);
  if (!uf.empty()) cidade += (cidade.empty() ? "" : " - ") + uf;
  if (!cidade.empty()) r += (r.empty() ? "" : ", ") + cidade;
  return r;
}

// The document without its punctuation (an alphanumeric CNPJ keeps its
// letters).
std::string SemPontuacao(const std::string &documento) {
  std::string r;
  for (char c : documento)
    if (std::isalnum(static_cast<unsigned char>(c))) r += c;
  return r;
}

std::string TipoDocumento(const std::string &documento) {
  const std::string d = SemPontuacao(documento);
  return d.size() == 11 ? "CPF" : d.empty() ? "" : "CNPJ";
}

TDados Identificacao(const TNFe &nota, TFiscalNFeDANFEFR &danfe, TFiscalNFe *componente,
                     const std::string &qrCode) {
  const TIde &ide = nota.Ide;
  const TProcNFe &prot = nota.procNFe;
  const std::string chave = ApenasNumerosChave(nota.infNFe.ID);
  const bool nfce = ide.modelo == 65;
  const bool contingencia = ide.tpEmis != teNormal;
  const bool pendente = contingencia && prot.nProt.empty();

  std::string url = str::Trim(nota.infNFeSupl.urlChave);
  if (url.empty() && nfce && componente) url = componente->GetURLConsultaNFCe(nota);

  std::string mensagem;
  if (nfce) {
    if (pendente) mensagem = MensagemContingencia;
    if (ide.tpAmb == taHomologacao) mensagem += std::string("\r\n\r\n") + MensagemHomologacao;
    if (mensagem.empty()) mensagem = MensagemFiscalVazia;
    mensagem = str::Trim(mensagem);
  }

  object o{{"Id", Texto(nota.infNFe.ID)},
           {"Chave", Texto(chave)},
           {"ChaveFormatada", Texto(ChaveEmGrupos(chave))},
           {"Modelo", Inteiro(ide.modelo)},
           {"nNF", Inteiro(ide.nNF)},
           {"serie", Inteiro(ide.serie)},
           {"dhEmi", Texto(DataHora(ide.dEmi))},
           {"natOp", Texto(ide.natOp)},
           {"tpAmb", EnumToStr(ide.tpAmb)},
           {"Homologacao", ide.tpAmb == taHomologacao},
           {"tpEmis", EnumToStr(ide.tpEmis)},
           {"Contingencia", contingencia},
           {"PendenteAutorizacao", pendente},
           {"dhCont", Texto(DataHora(ide.dhCont))},
           {"xJust", Texto(ide.xJust)},
           {"Autorizada", !prot.nProt.empty()},
           {"Protocolo", Texto(prot.nProt)},
           {"dhRecbto", Texto(DataHora(prot.dhRecbto))},
           {"cStat", prot.cStat ? Inteiro(prot.cStat) : TDados(false)},
           {"xMotivo", Texto(prot.xMotivo)},
           {"xMsg", Texto(prot.xMsg)},
           {"Cancelada", danfe.Cancelada()},
           {"URL", Texto(url)},
           {"QRCode", Texto(qrCode)},
           {"MensagemFiscal", Texto(mensagem)}};
  return o;
}

// The address of an issuer, a consumer or a place (TEndereco and TLocal
// name their members alike).
template <typename TEnd>
TDados ComEndereco(object o, const TEnd &e) {
  o.emplace("xLgr", Texto(e.xLgr));
  o.emplace("nro", Texto(e.nro));
  o.emplace("xCpl", Texto(e.xCpl));
  o.emplace("xBairro", Texto(e.xBairro));
  o.emplace("xMun", Texto(e.xMun));
  o.emplace("UF", Texto(e.UF));
  o.emplace("CEP", Texto(Cep(e.CEP)));
  o.emplace("fone", Texto(e.fone));
  o.emplace("EnderecoCompleto", Texto(Endereco({e.xLgr, e.nro, e.xCpl, e.xBairro}, e.xMun, e.UF)));
  return o;
}

TDados Emitente(const TEmit &emit) {
  return ComEndereco(object{{"CNPJCPF", Texto(FormatarCNPJCPF(emit.CNPJCPF))},
                            {"TipoDocumento", Texto(TipoDocumento(emit.CNPJCPF))},
                            {"xNome", Texto(emit.xNome)},
                            {"xFant", Texto(emit.xFant)},
                            {"IE", Texto(emit.IE)},
                            {"IM", Texto(emit.IM)}},
                     emit.EnderEmit);
}

TDados Destinatario(const TDest &dest) {
  std::string consumidor = "CONSUMIDOR NÃO IDENTIFICADO";
  if (!dest.idEstrangeiro.empty())
    consumidor = "CONSUMIDOR Id. Estrangeiro: " + dest.idEstrangeiro;
  else if (!dest.CNPJCPF.empty())
    consumidor = "CONSUMIDOR " + TipoDocumento(dest.CNPJCPF) + ": " + FormatarCNPJCPF(dest.CNPJCPF);
  return ComEndereco(object{{"Identificado", !dest.idEstrangeiro.empty() || !dest.CNPJCPF.empty()},
                            {"Consumidor", consumidor},
                            {"CNPJCPF", Texto(FormatarCNPJCPF(dest.CNPJCPF))},
                            {"TipoDocumento", Texto(TipoDocumento(dest.CNPJCPF))},
                            {"idEstrangeiro", Texto(dest.idEstrangeiro)},
                            {"xNome", Texto(dest.xNome)},
                            {"IE", Texto(dest.IE)},
                            {"Email", Texto(dest.Email)}},
                     dest.EnderDest);
}

TDados Local(const TLocal &l) {
  if (str::IsBlank(l.xLgr) && l.CNPJCPF.empty()) return TDados(false);
  return ComEndereco(
      object{{"CNPJCPF", Texto(FormatarCNPJCPF(l.CNPJCPF))}, {"xNome", Texto(l.xNome)}}, l);
}

TDados DadosProdutos(const TNFe &nota, const TFiscalNFeDANFEFR &danfe) {
  list itens;
  for (const TDetCollectionItem &det : nota.Det) {
    const TProd &p = det.Prod;
    const Currency acrescimo = p.vFrete + p.vSeg + p.vOutro;
    itens.push_back(object{{"nItem", Inteiro(p.nItem)},
                           {"Item", str::PadLeft(Inteiro(p.nItem), 3, '0')},
                           {"cProd", Texto(p.cProd)},
                           {"cEAN", Texto(p.cEAN)},
                           {"xProd", Texto(p.xProd)},
                           {"NCM", Texto(p.NCM)},
                           {"CFOP", Texto(p.CFOP)},
                           {"uCom", Texto(p.uCom)},
                           {"qCom", danfe.FormatarQuantidade(p.qCom.ToDouble(), false)},
                           {"vUnCom", danfe.FormatarValorUnitario(p.vUnCom)},
                           {"vProd", Moeda(p.vProd)},
                           {"vDesc", Moeda(p.vDesc)},
                           {"TemDesconto", !p.vDesc.IsZero()},
                           {"vFrete", Moeda(p.vFrete)},
                           {"vSeg", Moeda(p.vSeg)},
                           {"vOutro", Moeda(p.vOutro)},
                           {"Acrescimo", Moeda(acrescimo)},
                           {"TemAcrescimo", !acrescimo.IsZero()},
                           {"vTotTrib", Moeda(det.Imposto.vTotTrib)},
                           {"TemTributos", !det.Imposto.vTotTrib.IsZero()},
                           {"infAdProd", Texto(det.infAdProd)}});
  }
  return itens;
}

TDados CalculoImposto(const TNFe &nota) {
  const TICMSTot &t = nota.Total.ICMSTot;
  const Currency acrescimos = t.vFrete + t.vSeg + t.vOutro;
  return object{{"QtdeItens", Inteiro(nota.Det.Count())},
                {"vProd", Moeda(t.vProd)},
                {"vDesc", Moeda(t.vDesc)},
                {"TemDesconto", !t.vDesc.IsZero()},
                {"vFrete", Moeda(t.vFrete)},
                {"vSeg", Moeda(t.vSeg)},
                {"vOutro", Moeda(t.vOutro)},
                {"Acrescimos", Moeda(acrescimos)},
                {"TemAcrescimo", !acrescimos.IsZero()},
                {"TemDescontoOuAcrescimo", !t.vDesc.IsZero() || !acrescimos.IsZero()},
                {"vNF", Moeda(t.vNF)},
                {"vTroco", Moeda(nota.pag.vTroco)},
                {"TemTroco", !nota.pag.vTroco.IsZero()},
                {"vTotTrib", Moeda(t.vTotTrib)},
                {"TemTributos", !t.vTotTrib.IsZero()},
                {"vBC", Moeda(t.vBC)},
                {"vICMS", Moeda(t.vICMS)},
                {"vBCST", Moeda(t.vBCST)},
                {"vST", Moeda(t.vST)},
                {"vFCP", Moeda(t.vFCP)},
                {"vIPI", Moeda(t.vIPI)},
                {"vPIS", Moeda(t.vPIS)},
                {"vCOFINS", Moeda(t.vCOFINS)}};
}

TDados Pagamento(const TNFe &nota) {
  list pagamentos;
  for (const TpagCollectionItem &p : nota.pag) {
    std::string descricao = p.xPag.empty() ? DescricaoFormaPagamento(p.tPag) : p.xPag;
    const bool cartao = p.tPag == fpCartaoCredito || p.tPag == fpCartaoDebito;
    pagamentos.push_back(object{
        {"tPag", EnumToStr(p.tPag)},
        {"Descricao", Texto(descricao)},
        {"vPag", Moeda(p.vPag)},
        {"Bandeira", Texto(cartao && !p.cAut.empty() ? DescricaoBandeiraCartao(p.tBand) : "")},
        {"cAut", Texto(p.cAut)},
        {"CNPJ", Texto(FormatarCNPJCPF(p.CNPJ))}});
  }
  return pagamentos;
}

TDados Observacoes(const TobsContCollection &obs) {
  list r;
  for (const TObsCollectionItem &o : obs)
    r.push_back(object{{"xCampo", Texto(o.xCampo)}, {"xTexto", Texto(o.xTexto)}});
  return r;
}

TDados InformacoesAdicionais(const TNFe &nota, const TFiscalNFe *componente) {
  // The point of sale writes line breaks of the receipt as the configured
  // separator ("|"): the XML cannot carry them.
  const std::string quebra =
      componente ? componente->Configuracoes().WebServices().QuebradeLinha() : "";
  auto comQuebras = [&](const std::string &texto) {
    return quebra.empty() ? texto : str::ReplaceAll(texto, quebra, "\r\n");
  };
  return object{{"infAdFisco", Texto(comQuebras(nota.InfAdic.infAdFisco))},
                {"infCpl", Texto(comQuebras(nota.InfAdic.infCpl))},
                {"ObsCont", Observacoes(nota.InfAdic.obsCont)},
                {"ObsFisco", Observacoes(nota.InfAdic.obsFisco)}};
}

TDados Parametros(const TFiscalNFeDANFEFR &danfe) {
  const TCasasDecimais &casas = danfe.CasasDecimais();
  const TExpandeLogoMarcaConfig &logo = danfe.ExpandeLogoMarcaConfig();
  // Only a logo that can be read: the layout engine would draw a "missing
  // image" mark for the others.
  std::error_code erro;
  const bool temLogo =
      !danfe.Logo().empty() && std::filesystem::is_regular_file(danfe.Logo(), erro);
  return object{{"Sistema", Texto(danfe.Sistema())},
                {"Usuario", Texto(danfe.Usuario())},
                {"Imagem", Texto(temLogo ? danfe.Logo() : "")},
                {"LogoAltura", Inteiro(logo.Altura)},
                {"LogoLargura", Inteiro(logo.Largura)},
                {"LogoTopo", Inteiro(logo.Topo)},
                {"LogoEsquerda", Inteiro(logo.Esquerda)},
                {"LogoDimensionar", logo.Dimensionar},
                {"LogoEsticar", logo.Esticar},
                {"iFormato", casas.Formato() == tdetMascara ? "1" : "0"},
                {"Casas_qCom", Inteiro(casas.qCom())},
                {"Casas_vUnCom", Inteiro(casas.vUnCom())},
                {"Mask_qCom", Texto(casas.MaskqCom())},
                {"Mask_vUnCom", Texto(casas.MaskvUnCom())},
                {"sDisplayFormat", ",0.%.*d"},
                {"EspessuraBorda", Inteiro(danfe.EspessuraBorda())},
                {"IncorporarBackground", danfe.IncorporarBackgroundPdf()},
                {"LarguraBobina", FormatarComMascara("0.##", danfe.LarguraBobina())},
                {"ImprimeItens", danfe.ImprimeItens()},
                {"ImprimeDescAcrescItem", danfe.ImprimeDescAcrescItem()},
                {"ImprimeTributos", danfe.ImprimeTributos()},
                {"ExibeTotalTributosItem", danfe.ExibeTotalTributosItem()},
                {"ViaConsumidor", danfe.ViaConsumidor()},
                {"Via", danfe.ViaConsumidor() ? "Via Consumidor" : "Via do Estabelecimento"}};
}

TDados Transportador(const TTransp &t) {
  const TTransporta &p = t.Transporta;
  if (p.CNPJCPF.empty() && p.xNome.empty()) return TDados(false);
  return object{{"modFrete", EnumToStr(t.modFrete)},
                {"CNPJCPF", Texto(FormatarCNPJCPF(p.CNPJCPF))},
                {"xNome", Texto(p.xNome)},
                {"IE", Texto(p.IE)},
                {"xEnder", Texto(p.xEnder)},
                {"xMun", Texto(p.xMun)},
                {"UF", Texto(p.UF)}};
}

TDados Veiculo(const TveicTransp &v) {
  if (v.placa.empty()) return TDados(false);
  return object{{"placa", Texto(v.placa)}, {"UF", Texto(v.UF)}, {"RNTC", Texto(v.RNTC)}};
}

TDados Volumes(const TVolCollection &volumes) {
  list r;
  for (const TVolCollectionItem &v : volumes)
    r.push_back(object{{"qVol", Inteiro(v.qVol)},
                       {"esp", Texto(v.esp)},
                       {"marca", Texto(v.marca)},
                       {"nVol", Texto(v.nVol)},
                       {"pesoL", FormatarComMascara(",0.000", v.pesoL)},
                       {"pesoB", FormatarComMascara(",0.000", v.pesoB)}});
  return r;
}

TDados Fatura(const TFat &f) {
  if (f.nFat.empty() && f.vLiq.IsZero()) return TDados(false);
  return object{{"nFat", Texto(f.nFat)},
                {"vOrig", Moeda(f.vOrig)},
                {"vDesc", Moeda(f.vDesc)},
                {"vLiq", Moeda(f.vLiq)}};
}

TDados Duplicatas(const TDupCollection &dups) {
  list r;
  for (const TDupCollectionItem &d : dups)
    r.push_back(
        object{{"nDup", Texto(d.nDup)}, {"dVenc", Texto(Data(d.dVenc))}, {"vDup", Moeda(d.vDup)}});
  return r;
}

TDados ISSQN(const TISSQNtot &i) {
  if (i.vServ.IsZero() && i.vISS.IsZero()) return TDados(false);
  return object{{"vServ", Moeda(i.vServ)}, {"vBC", Moeda(i.vBC)}, {"vISS", Moeda(i.vISS)}};
}

}  // namespace

std::string EscaparMarcacao(std::string_view texto, bool QuebrasComoBr) {
  std::string r;
  r.reserve(texto.size() + 16);
  for (std::size_t i = 0; i < texto.size(); ++i) {
    switch (const char c = texto[i]) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      case '\'':
        r += "&#39;";
        break;
      case '\r':
      case '\n':
        if (!QuebrasComoBr) {
          r += c;
          break;
        }
        if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        r += "<br>";
        break;
      default:
        r += c;
    }
  }
  return r;
}

std::string EscaparHtml(const std::string &texto) {
  return EscaparMarcacao(texto, true);
}

std::string ChaveEmGrupos(const std::string &chave) {
  std::string r;
  for (std::size_t i = 0; i < chave.size(); i += 4) {
    if (i) r += ' ';
    r += chave.substr(i, 4);
  }
  return r;
}

std::string FormatarCNPJCPF(const std::string &documento) {
  const std::string d = SemPontuacao(documento);
  if (d.size() == 14)
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) +
           "-" + d.substr(12);
  if (d.size() == 11)
    return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
  return documento;
}

TDados DatasetsDaNota(const TNFe &nota, TFiscalNFeDANFEFR &danfe, std::string &qrCode) {
  TFiscalNFe *componente = danfe.FiscalNFe();
  qrCode.clear();
  if (nota.Ide.modelo == 65) {
    qrCode = str::Trim(nota.infNFeSupl.qrCode);
    if (qrCode.empty() && componente) qrCode = componente->GetURLQRCode(nota);
  }
  return object{{"Identificacao", Identificacao(nota, danfe, componente, qrCode)},
                {"Emitente", Emitente(nota.Emit)},
                {"Destinatario", Destinatario(nota.Dest)},
                {"DadosProdutos", DadosProdutos(nota, danfe)},
                {"CalculoImposto", CalculoImposto(nota)},
                {"Pagamento", Pagamento(nota)},
                {"InformacoesAdicionais", InformacoesAdicionais(nota, componente)},
                {"Parametros", Parametros(danfe)},
                {"Transportador", Transportador(nota.Transp)},
                {"Veiculo", Veiculo(nota.Transp.veicTransp)},
                {"Volumes", Volumes(nota.Transp.Vol)},
                {"Fatura", Fatura(nota.Cobr.Fat)},
                {"Duplicatas", Duplicatas(nota.Cobr.Dup)},
                {"ISSQN", ISSQN(nota.Total.ISSQNtot)},
                {"LocalRetirada", Local(nota.Retirada)},
                {"LocalEntrega", Local(nota.Entrega)},
                // Events and voidings have reports of their own, which this
                // generator does not print.
                {"Eventos", list{}},
                {"Inutilizacao", false}};
}

}  // namespace danfe
