// Note XML: generating, signing (with the NFC-e QR code), reading, naming,
// saving and loading.
#include <istream>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>

#include "nfe/component/FiscalNFe.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/XmlUTF8.h"
#include "nfe/model/FiscalException.h"
#include "nfe/model/LeituraArquivo.h"
#include "nfe/model/StrUtils.h"
#include "nfe/xml/FusoHorario.h"
#include "nfe/xml/Leitor.h"
#include "nfe/xml/LeitorConversao.h"
#include "nfe/xml/LeitorEntrada.h"
#include "nfe/xml/NFeR.h"
#include "nfe/xml/ReferenciasAcentos.h"

namespace {

constexpr std::string_view AtributoNamespaceNFe = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// The text the NF-e reader is given: the NF-e default namespace declaration
// removed and accented named references replaced by their letters.  The five
// standard references (&amp; &lt; ...) are left for the reader, which decodes
// them inside each field's content: decoding them here, before the reader
// finds the tags, would let an escaped "&lt;/xProd&gt;" inside a product name
// end the field early and feed the text after it to the fields that follow.
std::string TextoParaLeitor(std::string_view xml) {
  std::string semNamespace;
  semNamespace.reserve(xml.size());
  std::size_t i = 0;
  for (std::size_t p = BuscarTexto(xml, AtributoNamespaceNFe); p != std::string_view::npos;
       p = BuscarTexto(xml, AtributoNamespaceNFe, i)) {
    semNamespace.append(xml, i, p - i);
    i = p + AtributoNamespaceNFe.size();
  }
  semNamespace.append(xml, i, std::string_view::npos);

  return SubstituirReferenciasAcentos(semNamespace);
}

// The folder part of a path with its separator ("" when there is none).
std::string PastaDe(const std::string &caminho) {
  const std::size_t barra = caminho.rfind('/');
  return barra == std::string::npos ? std::string() : caminho.substr(0, barra + 1);
}

// The first occurrence, in the signed text, of what the signature group of
// the note holds: its Reference URI and the three values.
void LerAssinaturaDoTexto(const std::string &assinado, TSignature &assinatura) {
  const std::size_t fimInf = BuscarTexto(assinado, "</infNFe>");
  const std::size_t inicio =
      BuscarTexto(assinado, "<Signature", fimInf == std::string::npos ? 0 : fimInf);
  TLeitor leitor;
  leitor.SetArquivo(inicio == std::string::npos ? assinado : assinado.substr(inicio));
  leitor.SetGrupo(leitor.Arquivo());
  LerAssinatura(leitor, assinatura);
}

}  // namespace

// --- NotaFiscal ----------------------------------------------------------------------

TFiscalNFe &NotaFiscal::Componente() const {
  if (auto *componente = dynamic_cast<TFiscalNFe *>(&FOwner)) return *componente;
  throw EFiscalNFeException("AOwner deve ser do tipo TFiscalNFe");
}

void NotaFiscal::GuardarXMLOriginal(std::string textoUTF8) {
  FXMLOriginal = std::move(textoUTF8);
  if (XmlAssinado(FXMLOriginal))
    FXMLAssinado = FXMLOriginal;
  else
    FXMLAssinado.clear();
}

void NotaFiscal::SetXMLOriginal(const std::string &AXML) {
  GuardarXMLOriginal(ConverterParaUTF8(AXML));
}

const std::string &NotaFiscal::XMLAssinado() {
  if (FXMLAssinado.empty()) Assinar();
  return FXMLAssinado;
}

std::string NotaFiscal::GerarXML() {
  TFiscalNFe &nfe = Componente();
  const TConfiguracoesNFe &cfg = nfe.Configuracoes();
  const std::string idAnterior = FNFe.infNFe.ID;

  TGeradorOpcoes &opcoes = FNFeW.Gerador.Opcoes;
  opcoes.FormatoAlerta = cfg.Geral().FormatoAlerta();
  opcoes.RetirarAcentos = cfg.Geral().RetirarAcentos();
  opcoes.RetirarEspacos = cfg.Geral().RetirarEspacos();
  opcoes.IdentarXML = cfg.Geral().IdentarXML();
  FNFeW.Opcoes.NormatizarMunicipios = cfg.Arquivos().NormatizarMunicipios();
  FNFeW.Opcoes.PathArquivoMunicipios = cfg.Arquivos().PathArquivoMunicipios();
  FNFeW.Opcoes.CamposFatObrigatorios = cfg.Geral().CamposFatObrigatorios();
  FNFeW.Opcoes.ForcarGerarTagRejeicao938 = cfg.Geral().ForcarGerarTagRejeicao938();
  FNFeW.Opcoes.GerarTXTSimultaneamente = false;
  FNFeW.IdCSRT = cfg.RespTec().IdCSRT();
  FNFeW.CSRT = cfg.RespTec().CSRT();
  // Date-times are written with the offset of the shared setting.
  TTimeZoneConf::Compartilhada().Assign(cfg.WebServices().TimeZoneConf());

  FNFeW.GerarXml();

  GuardarXMLOriginal(ConverterParaUTF8(FNFeW.Gerador.ArquivoFormatoXML));

  if (!FNomeArq.empty() && FNFe.infNFe.ID != idAnterior)
    FNomeArq = CalcularNomeArquivoCompleto("", PastaDe(FNomeArq));

  FAlertas.clear();
  JuntarAlertas(0);
  return FXMLOriginal;
}

void NotaFiscal::JuntarAlertas(std::size_t desde) {
  const std::vector<std::string> &alertas = FNFeW.Gerador.ListaDeAlertas;
  for (std::size_t i = desde; i < alertas.size(); ++i) {
    if (!FAlertas.empty()) FAlertas += "\r\n";
    FAlertas += alertas[i];
  }
}

void NotaFiscal::Assinar() {
  TFiscalNFe &nfe = Componente();
  if (!nfe.OnAntesDeAssinar()) nfe.SSL().ValidarCNPJCertificado(FNFe.Emit.CNPJCPF);

  GerarXML();
  std::string assinado = ConverterParaUTF8(nfe.SSL().Assinar(FXMLOriginal, "NFe", "infNFe"));
  FXMLAssinado = assinado;
  FXMLOriginal = std::move(assinado);
  LerAssinaturaDoTexto(FXMLAssinado, FNFe.signature);

  if (FNFe.Ide.modelo == 65) {
    // The QR code may carry the digest just computed; the signature covers
    // infNFe only, so adding infNFeSupl and writing the signature back from
    // the model keeps it valid.
    FNFe.infNFeSupl.qrCode = nfe.GetURLQRCode(FNFe);
    if (FNFe.infNFe.Versao() >= 4) FNFe.infNFeSupl.urlChave = nfe.GetURLConsultaNFCe(FNFe);
    if (!AnexarInfNFeSupl()) GerarXML();
  }

  const TArquivosConfNFe &arquivos = nfe.Configuracoes().Arquivos();
  if (arquivos.Salvar() && !arquivos.SalvarApenasNFeProcessadas()) GravarAssinado();
}

// The signed text with the infNFeSupl group written in before the
// signature, when that is the text a new generation of the note writes
// (infNFe as it was signed, the signature as the writer writes it back from
// the model): the same file at a fraction of the cost, which counts on days
// of thousands of notes.  False, and nothing changed, when the text is not
// of that one shape (a group there already, a signature the signer wrote
// into a tree of its own, an indented text): the caller then writes the note
// again.
bool NotaFiscal::AnexarInfNFeSupl() {
  const std::string &texto = FXMLOriginal;
  constexpr std::string_view fimInfNFe = "</infNFe>", fimNFe = "</NFe>";
  const std::size_t fim = texto.find(fimInfNFe);
  if (fim == std::string::npos || texto.rfind(fimInfNFe) != fim ||
      texto.find("<infNFeSupl") != std::string::npos || !texto.ends_with(fimNFe))
    return false;
  const std::size_t posicao = fim + fimInfNFe.size();

  const std::size_t alertas = FNFeW.Gerador.ListaDeAlertas.size();
  auto desfazer = [&] {
    FNFeW.Gerador.ListaDeAlertas.resize(alertas);
    return false;
  };
  const std::string assinatura = TextoUTF8(FNFeW.GerarXmlSignature());
  if (assinatura.empty() || texto.size() != posicao + assinatura.size() + fimNFe.size() ||
      texto.compare(posicao, assinatura.size(), assinatura) != 0)
    return desfazer();
  const std::string grupo = TextoUTF8(FNFeW.GerarXmlInfNFeSupl());
  if (grupo.empty()) return desfazer();

  std::string completo;
  completo.reserve(texto.size() + grupo.size());
  completo.append(texto, 0, posicao).append(grupo).append(texto, posicao);
  GuardarXMLOriginal(std::move(completo));
  JuntarAlertas(alertas);
  return true;
}

void NotaFiscal::GravarAssinado() {
  TFiscalNFe &nfe = Componente();
  // A note loaded from a file is written back over it.
  nfe.Gravar(FNomeArq.empty() ? CalcularNomeArquivoCompleto("", "") : FNomeArq, FXMLAssinado);
}

bool NotaFiscal::LerXML(const std::string &AXML) {
  return LerXMLUTF8(TextoUTF8(AXML));
}

bool NotaFiscal::LerXMLUTF8(std::string_view texto) {
  GuardarXMLOriginal(DeclararUTF8(texto));
  FNFeR.Leitor().SetArquivo(TextoParaLeitor(texto));
  const bool lido = FNFeR.LerXml();
  // The reader's copy of the text and its tag index are not needed any
  // more; a file of thousands of notes would otherwise keep them all.
  FNFeR.Leitor() = TLeitor();
  return lido;
}

std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string NomeArquivo,
                                                    std::string PathArquivo) {
  if (str::IsBlank(NomeArquivo)) {
    const std::string chave = NumID();
    if (chave.empty()) throw EFiscalNFeException("ID Inválido. Impossível Salvar XML");
    NomeArquivo = chave + "-nfe.xml";
  }
  if (!PastaDe(NomeArquivo).empty()) return NomeArquivo;

  if (str::IsBlank(PathArquivo)) {
    TArquivosConfNFe &arquivos = Componente().Configuracoes().Arquivos();
    const TDateTime data = arquivos.EmissaoPathNFe() ? FNFe.Ide.dEmi : Now();
    PathArquivo = arquivos.GetPathNFe(data, FNFe.Emit.CNPJCPF, FNFe.Emit.IE, FNFe.Ide.modelo);
  }
  return PastaComSeparador(str::Trim(PathArquivo)) + NomeArquivo;
}

bool NotaFiscal::GravarXML(const std::string &NomeArquivo, const std::string &PathArquivo,
                           TGravacaoEmGrupo *grupo) {
  if (FXMLOriginal.empty()) GerarXML();
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  return Componente().Gravar(FNomeArq, FXMLOriginal, "", true, grupo);
}

bool NotaFiscal::GravarStream(std::ostream &AStream) {
  if (FXMLOriginal.empty()) GerarXML();
  if (auto *s = dynamic_cast<std::ostringstream *>(&AStream))
    s->str(std::string());
  else if (auto *s = dynamic_cast<std::stringstream *>(&AStream))
    s->str(std::string());
  AStream.write(FXMLOriginal.data(), static_cast<std::streamsize>(FXMLOriginal.size()));
  AStream.flush();
  if (!AStream) throw EFiscalDFeException("Erro ao gravar o XML da nota no stream");
  return true;
}

// --- TNotasFiscais ---------------------------------------------------------------------

void TNotasFiscais::GerarNFe() {
  for (auto &nota : FNotas) nota->GerarXML();
}

void TNotasFiscais::Assinar() {
  for (auto &nota : FNotas) nota->Assinar();
}

bool TNotasFiscais::Carregar(std::string_view entrada, bool AGerarNFe, const std::string *NomeArq) {
  std::string convertido;
  std::string_view texto = entrada;
  if (!TextoEhUTF8(texto)) {
    convertido = leitor::Windows1252ParaUtf8(texto);
    texto = convertido;
  }
  // The notes are found as an XML parser reads the text, before any is read.
  for (const TTrechoNFe &trecho : LocalizarNFes(texto)) {
    NotaFiscal &nota = AdicionarDoTexto(texto.substr(trecho.Inicio, trecho.Fim - trecho.Inicio));
    try {
      if (AGerarNFe) nota.GerarXML();
    } catch (...) {
      FNotas.pop_back();
      throw;
    }
    // After generating: the note keeps the name of the file it came from
    // even when its key is found to be different.
    if (NomeArq) nota.SetNomeArq(*NomeArq);
  }
  return Count() > 0;
}

NotaFiscal &TNotasFiscais::AdicionarDoTexto(std::string_view trecho, const std::string *NomeArq) {
  NotaFiscal &nota = Add();
  try {
    nota.LerXMLUTF8(trecho);
    if (NomeArq) nota.SetNomeArq(*NomeArq);
  } catch (...) {
    // A half-read note must not be taken for a loaded one.
    FNotas.pop_back();
    throw;
  }
  return nota;
}

bool TNotasFiscais::LoadFromString(const std::string &AXMLString, bool AGerarNFe) {
  return Carregar(AXMLString, AGerarNFe, nullptr);
}

bool TNotasFiscais::LoadFromFile(const std::string &CaminhoArquivo, bool AGerarNFe) {
  return Carregar(leitor::DecodificarBytesXml(leitor::LerBytesDoArquivo(CaminhoArquivo)), AGerarNFe,
                  &CaminhoArquivo);
}

bool TNotasFiscais::LoadFromStream(std::istream &AStream, bool AGerarNFe) {
  AStream.clear();
  AStream.seekg(0, std::ios::beg);
  AStream.clear();  // a stream that cannot seek is read from where it is
  return Carregar(leitor::DecodificarBytesXml(leitor::LerBytesDoStream(AStream)), AGerarNFe,
                  nullptr);
}

bool TNotasFiscais::GravarXML(const std::string &APathNomeArquivo) {
  const std::string pasta = PastaDe(APathNomeArquivo);
  const std::string nome = APathNomeArquivo.substr(pasta.size());
  for (auto &nota : FNotas)
    if (!nota->GravarXML(nome, pasta)) return false;
  return true;
}
