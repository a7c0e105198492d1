#include "SimuladorTestUtil.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/ValidadorSchema.h"
#include "nfe/xml/ChaveAcesso.h"

namespace simteste {

namespace {

constexpr const char *CNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

fs::path PastaSchemas() {
  return testsupport::SharedDir() / "schemas";
}

std::string SemDeclaracao(const std::string &xml) {
  const auto a = xml.find("?>");
  return xml.starts_with("<?xml") && a != std::string::npos ? xml.substr(a + 2) : xml;
}

size_t Acumular(char *dados, size_t tamanho, size_t n, void *destino) {
  static_cast<std::string *>(destino)->append(dados, tamanho * n);
  return tamanho * n;
}

void Blob(CURL *curl, CURLoption opcao, const std::string &texto) {
  curl_blob blob{const_cast<char *>(texto.data()), texto.size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, opcao, &blob);
}

}  // namespace

const nfetest::TestCA &CA() {
  static const nfetest::TestCA ca;
  return ca;
}

const nfetest::TestCertificate &Servidor() {
  static const nfetest::TestCertificate c = CA().Issue(nfetest::PedidoServidor("localhost"));
  return c;
}

const nfetest::TestCertificate &Empresa() {
  static const nfetest::TestCertificate c = CA().Issue([] {
    auto pedido = nfetest::PedidoEmpresa(std::string("MERCADO EXEMPLO LTDA:") + CCNPJ);
    pedido.CnpjOtherName = CCNPJ;
    // The simulator judges the signature at the notes' date (a few days ago).
    pedido.DaysBefore = 30;
    return pedido;
  }());
  return c;
}

std::chrono::system_clock::time_point Emissao(std::chrono::seconds depois) {
  return *sefazsim::InstanteDe("2026-12-10T14:05:09-03:00") + depois;
}

// --- HTTPS client ---------------------------------------------------------------------

TClienteHttps::TClienteHttps(const nfetest::TestCertificate *certificado, long tempoLimiteMs)
    : FCA(CA().CertPem()) {
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  FCurl = curl_easy_init();
  if (!FCurl) throw std::runtime_error("curl_easy_init");
  CURL *c = static_cast<CURL *>(FCurl);
  if (certificado) {
    FCertificado = certificado->CertPem();
    FChave = certificado->KeyPem();
    Blob(c, CURLOPT_SSLCERT_BLOB, FCertificado);
    curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM");
    Blob(c, CURLOPT_SSLKEY_BLOB, FChave);
    curl_easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM");
  }
  Blob(c, CURLOPT_CAINFO_BLOB, FCA);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, tempoLimiteMs);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Acumular);
}

TClienteHttps::~TClienteHttps() {
  curl_easy_cleanup(static_cast<CURL *>(FCurl));
}

TRespostaHttp TClienteHttps::Post(const std::string &url, const std::string &corpo,
                                  const std::string &tipo) {
  CURL *c = static_cast<CURL *>(FCurl);
  TRespostaHttp r;
  curl_slist *cabecalhos = curl_slist_append(nullptr, ("Content-Type: " + tipo).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.Corpo);
  r.Curl = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Http);
  curl_slist_free_all(cabecalhos);
  return r;
}

// --- messages and answers -------------------------------------------------------------

std::string Envelope(const std::string &servico, const std::string &mensagem) {
  return "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
         "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
         servico + "\">" + mensagem + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

std::string Ret(const std::string &resposta) {
  const auto inicio = resposta.find("nfeResultMsg");
  const auto fim = resposta.rfind("nfeResultMsg>");
  if (inicio == std::string::npos || fim == std::string::npos || fim <= inicio) return "";
  const auto a = resposta.find('>', inicio) + 1;
  const auto b = resposta.rfind("</", fim);
  std::string ret = resposta.substr(a, b - a);
  if (ret.starts_with("&lt;")) {
    for (const auto &[de, para] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
      ret = str::ReplaceAll(ret, de, para);
    ret = str::ReplaceAll(ret, "&amp;", "&");
  }
  return ret;
}

std::string Campo(const std::string &xml, const std::string &tag) {
  const auto a = xml.find("<" + tag + ">");
  if (a == std::string::npos) return "";
  const auto b = xml.find("</" + tag + ">", a);
  return b == std::string::npos ? "" : xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

std::string ErroDeSchema(const std::string &xml, const std::string &relativo) {
  std::string erro;
  return ValidarXmlComSchema(xml, (PastaSchemas() / relativo).string(), erro) ? "" : erro + " ";
}

// --- issuer ---------------------------------------------------------------------------

void ConfigurarEmissor(TFiscalNFe &nfe, const fs::path &pasta,
                       const nfetest::TestCertificate &certificado) {
  TPadroesComunicador p = PadroesComunicador();
  p.PathSalvar = (pasta / "Docs").string();
  p.PathSchemas = (PastaSchemas() / "PL_009p_NT2024_003_v1.02").string();
  p.PathNFe = p.PathInu = p.PathEvento = (pasta / "NFCe").string();
  ConfigurarComoComunicador(nfe, p);
  auto &cfg = nfe.Configuracoes();
  cfg.Certificados().SetDadosPFX(certificado.Pfx(nfetest::TestPassword()));
  cfg.Certificados().SetSenha(nfetest::TestPassword());
  cfg.Geral().SetIdCSC("1");
  cfg.Geral().SetCSC(CCSC);
}

TEmissor::TEmissor(const nfetest::TestCertificate &certificado) {
  ConfigurarEmissor(FNFe, FPasta.path(), certificado);
}

std::string TEmissor::NFCe(int nNF, const std::function<void(TNFe &)> &ajuste) {
  FNFe.NotasFiscais().Clear();
  NotaFiscal &nota = FNFe.NotasFiscais().Add();
  nota.NFe() = notasteste::NFCeSimplesNacional();
  nota.NFe().Ide.nNF = nNF;
  if (ajuste) ajuste(nota.NFe());
  nota.Assinar();
  std::string xml = SemDeclaracao(nota.XMLAssinado());
  FNFe.NotasFiscais().Clear();
  return xml;
}

void TEmissor::VersaoQRCode(TpcnVersaoQrCode versao) {
  FNFe.Configuracoes().Geral().SetVersaoQRCode(versao);
}

std::string TEmissor::Chave(const std::string &nfe) {
  const auto a = nfe.find("Id=\"NFe");
  return a == std::string::npos ? "" : nfe.substr(a + 7, 44);
}

std::string TEmissor::EnviNFe(const std::vector<std::string> &notas, bool sincrono) {
  std::string r = std::string("<enviNFe xmlns=\"") + CNamespaceNFe +
                  "\" versao=\"4.00\"><idLote>1</idLote><indSinc>" + (sincrono ? "1" : "0") +
                  "</indSinc>";
  for (const std::string &n : notas) r += n;
  return r + "</enviNFe>";
}

std::string TEmissor::ConsSitNFe(const std::string &chave, int tpAmb) {
  return std::string("<consSitNFe xmlns=\"") + CNamespaceNFe + "\" versao=\"4.00\"><tpAmb>" +
         std::to_string(tpAmb) + "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + chave +
         "</chNFe></consSitNFe>";
}

std::string TEmissor::ConsStatServ(int tpAmb) {
  return std::string("<consStatServ xmlns=\"") + CNamespaceNFe + "\" versao=\"4.00\"><tpAmb>" +
         std::to_string(tpAmb) + "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
}

std::string TEmissor::ConsReciNFe(const std::string &nRec) {
  return std::string("<consReciNFe xmlns=\"") + CNamespaceNFe +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" + nRec + "</nRec></consReciNFe>";
}

std::string TEmissor::Assinar(const std::string &xml, const char *doc, const char *inf) {
  return SemDeclaracao(FNFe.SSL().Assinar(xml, doc, inf));
}

std::string TEmissor::Cancelamento(const std::string &chave, const std::string &nProt, int nSeq) {
  const std::string seq = std::to_string(nSeq);
  const std::string evento =
      std::string("<evento xmlns=\"") + CNamespaceNFe +
      "\" versao=\"1.00\"><infEvento Id=\"ID110111" + chave + (nSeq < 10 ? "0" : "") + seq +
      "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + CCNPJ + "</CNPJ><chNFe>" + chave +
      "</chNFe><dhEvento>2026-12-10T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
      "<nSeqEvento>" +
      seq +
      "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>"
      "Cancelamento</descEvento><nProt>" +
      nProt +
      "</nProt><xJust>Venda desfeita pelo cliente no caixa</xJust></detEvento>"
      "</infEvento></evento>";
  return std::string("<envEvento xmlns=\"") + CNamespaceNFe +
         "\" versao=\"1.00\"><idLote>7</idLote>" + Assinar(evento, "evento", "infEvento") +
         "</envEvento>";
}

std::string TEmissor::Inutilizacao(int inicio, int fim, int serie) {
  const std::string id = "ID3526" + std::string(CCNPJ) + "65" + InteiroComZeros(serie, 3) +
                         InteiroComZeros(inicio, 9) + InteiroComZeros(fim, 9);
  const std::string inut =
      std::string("<inutNFe xmlns=\"") + CNamespaceNFe + "\" versao=\"4.00\"><infInut Id=\"" + id +
      "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>" + CCNPJ +
      "</CNPJ><mod>65</mod><serie>" + std::to_string(serie) + "</serie><nNFIni>" +
      std::to_string(inicio) + "</nNFIni><nNFFin>" + std::to_string(fim) +
      "</nNFFin><xJust>Numeracao pulada por falha no sistema do caixa</xJust></infInut></inutNFe>";
  return Assinar(inut, "inutNFe", "infInut");
}

// --- the simulator --------------------------------------------------------------------

TAmbienteSimulador::TAmbienteSimulador()
    : Agora(std::make_shared<std::chrono::system_clock::time_point>(
          Emissao(std::chrono::minutes(5)))),
      Log(std::make_shared<TLog>()) {}

std::vector<std::string> TAmbienteSimulador::Linhas() const {
  std::lock_guard trava(Log->Trava);
  return Log->Linhas;
}

sefazsim::TConfiguracaoSimulador TAmbienteSimulador::Configuracao() {
  sefazsim::TConfiguracaoSimulador c;
  c.CertificadoPem = Servidor().CertPem() + Servidor().ChainPem();
  c.ChavePem = Servidor().KeyPem();
  c.CasClientesPem = CA().CertPem();
  c.PastaSchemas = PastaSchemas().string();
  c.IdCSC = "1";
  c.CSC = CCSC;
  c.Relogio = [agora = Agora] { return *agora; };
  c.Log = [log = Log](const std::string &linha) {
    std::lock_guard trava(log->Trava);
    log->Linhas.push_back(linha);
  };
  return c;
}

void TAmbienteSimulador::Iniciar(
    const std::function<void(sefazsim::TConfiguracaoSimulador &)> &ajuste) {
  auto c = Configuracao();
  if (ajuste) ajuste(c);
  Simulador = std::make_unique<sefazsim::TSimulador>(std::move(c));
  Simulador->Iniciar();
}

std::string TAmbienteSimulador::Url(const std::string &servico, int tpAmb) const {
  return Simulador->Url("NFCe", "SP", tpAmb, servico);
}

std::string TAmbienteSimulador::Pedir(const std::string &servico, const std::string &mensagem,
                                      int tpAmb) {
  return Ret(Cliente.Post(Url(servico, tpAmb), Envelope(servico, mensagem)).Corpo);
}

}  // namespace simteste
