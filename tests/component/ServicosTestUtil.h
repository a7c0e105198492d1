// Helpers of the service tests: a stand-in authority on the loopback TLS
// server of the security tests (it requires the issuer's client certificate
// and serves every service under /ws/<WSDL name>), an endpoint table and a
// schema folder that point the component at it, and answers of the shape the
// authority sends.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "NotaArquivoTestUtil.h"
#include "TestCerts.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"

namespace servicosteste {

namespace fs = std::filesystem;

inline const nfetest::TestCA &CA() {
  static const nfetest::TestCA ca("AC TESTE SEFAZ v1");
  return ca;
}

// The certificate of the test notes' issuer (CNPJ 11222333000181).
inline const nfetest::TestCertificate &Emitente(int diasValidade = 365) {
  static std::map<int, std::unique_ptr<nfetest::TestCertificate>> certificados;
  static std::mutex lock;
  std::lock_guard<std::mutex> g(lock);
  auto &c = certificados[diasValidade];
  if (!c) {
    auto pedido = nfetest::PedidoEmpresa("MERCADO EXEMPLO LTDA:11222333000181");
    pedido.CnpjOtherName = "11222333000181";
    pedido.DaysValid = diasValidade;
    c = std::make_unique<nfetest::TestCertificate>(CA().Issue(pedido));
  }
  return *c;
}

inline const nfetest::TestCertificate &Servidor() {
  static const nfetest::TestCertificate cert = CA().Issue(nfetest::PedidoServidor());
  return cert;
}

// One folder with the NF-e 4.00 schemas and the event schemas (generic
// batch, cancellation, cancellation by substitution), as the schema folder
// of an installation holds them.
inline fs::path PastaSchemas() {
  static const testsupport::TempDir pasta;
  static std::once_flag feito;
  std::call_once(feito, [] {
    const fs::path s = testsupport::SharedDir() / "schemas";
    // The packages share file names whose contents differ: the generic
    // package's basic types go with its envelope schemas (the cancellation
    // packages' ones define TCOrgaoIBGE again), so that package goes first.
    for (const char *pacote : {"Evento_Generico_PL_v1.01", "Evento_Canc_PL_v1.01",
                               "Evento_CancSubst_v1.01", "PL_009p_NT2024_003_v1.02"})
      for (const auto &e : fs::directory_iterator(s / pacote))
        if (!fs::exists(pasta / e.path().filename().string()))
          fs::create_symlink(e.path(), pasta / e.path().filename().string());
  });
  return pasta.path();
}

constexpr const char *NS = "http://www.portalfiscal.inf.br/nfe";

// The services and the WSDL names their addresses end with.
struct TServico {
  const char *Chave;  // endpoint table key
  const char *Wsdl;
};
inline const std::vector<TServico> &Servicos() {
  static const std::vector<TServico> s = {{"NFeAutorizacao_4.00", "NFeAutorizacao4"},
                                          {"NFeRetAutorizacao_4.00", "NFeRetAutorizacao4"},
                                          {"NfeConsultaProtocolo_4.00", "NFeConsultaProtocolo4"},
                                          {"NfeStatusServico_4.00", "NFeStatusServico4"},
                                          {"RecepcaoEvento_4.00", "NFeRecepcaoEvento4"},
                                          {"NfeInutilizacao_4.00", "NFeInutilizacao4"}};
  return s;
}

// An answer wrapped as the authority sends it.
inline std::string Soap(const std::string &wsdl, const std::string &resposta) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
         wsdl + "\">" + resposta + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// The first capture of `padrao` in `texto` ("" when none).
inline std::string Capturar(const std::string &texto, const std::string &padrao) {
  std::smatch m;
  return std::regex_search(texto, m, std::regex(padrao)) ? m[1].str() : "";
}

constexpr const char *Recebimento = "2026-12-10T14:05:10-03:00";

inline std::string ProtNFe(const std::string &chave, int cStat, const std::string &xMotivo,
                           const std::string &nProt, const std::string &digVal) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400"
         "</verAplic><chNFe>" +
         chave + "</chNFe><dhRecbto>" + Recebimento + "</dhRecbto>" +
         (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") + "<digVal>" + digVal +
         "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo></infProt></protNFe>";
}

// What the authority answers to an authorisation request: the answer of one
// of the tests, given the key and the digest of the note it received.
using TAutorizar = std::function<std::string(const std::string &chave, const std::string &digest)>;

// A stand-in authority for one test.  Answers are set per service (WSDL
// name); a service without one answers HTTP 500.
class TSefazTeste {
public:
  using TResponder = std::function<nfetest::HttpResponse(const nfetest::HttpRequest &)>;

  TSefazTeste() {
    nfetest::TestHttpsServer::Options o;
    o.CertPem = Servidor().CertPem() + Servidor().ChainPem();
    o.KeyPem = Servidor().KeyPem();
    o.ClientCaPem = CA().CertPem();
    FServidor = std::make_unique<nfetest::TestHttpsServer>(o);
    FServidor->SetHandler([this](const nfetest::HttpRequest &r) {
      const std::string wsdl = r.Target.substr(r.Target.rfind('/') + 1);
      TResponder responder;
      {
        std::lock_guard<std::mutex> g(FLock);
        auto &fila = FRespostas[wsdl];
        if (!fila.empty()) {
          responder = fila.front();
          if (fila.size() > 1) fila.erase(fila.begin());
        }
      }
      return responder ? responder(r) : nfetest::HttpResponse{500, "sem resposta para " + wsdl};
    });
    FServidor->Start();
  }

  // The answers of a service, one per request, the last one repeated.
  void Responder(const std::string &wsdl, std::vector<TResponder> respostas) {
    std::lock_guard<std::mutex> g(FLock);
    FRespostas[wsdl] = std::move(respostas);
  }
  // An answer element, wrapped in the SOAP envelope.
  void Responder(const std::string &wsdl, const std::string &resposta) {
    Responder(wsdl, {[wsdl, resposta](const nfetest::HttpRequest &) {
                return nfetest::HttpResponse{200, Soap(wsdl, resposta)};
              }});
  }

  std::vector<nfetest::HttpRequest> Pedidos() const { return FServidor->Requests(); }
  std::vector<nfetest::HttpRequest> Pedidos(const std::string &wsdl) const {
    std::vector<nfetest::HttpRequest> r;
    for (auto &p : FServidor->Requests())
      if (p.Target == "/ws/" + wsdl) r.push_back(p);
    return r;
  }

  // The endpoint table of state SP (models 55 and 65, both environments)
  // with every service here, and the national environment using it too.
  std::string Tabela() const {
    std::string t;
    for (const char *secao : {"NFCe_SP_H", "NFCe_SP_P"}) {
      t += "[" + std::string(secao) + "]\n";
      for (const TServico &s : Servicos())
        t += std::string(s.Chave) + "=" + FServidor->Url("/ws/" + std::string(s.Wsdl)) + "\n";
      t += "URL-QRCode=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\n";
      t += "URL-ConsultaNFCe=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\n";
    }
    t += "[NFe_SP_H]\nUsar=NFCe_SP_H\n[NFe_SP_P]\nUsar=NFCe_SP_P\n";
    t += "[NFe_AN_H]\nUsar=NFCe_SP_H\n[NFe_AN_P]\nUsar=NFCe_SP_P\n";
    return t;
  }

private:
  std::unique_ptr<nfetest::TestHttpsServer> FServidor;
  std::mutex FLock;
  std::map<std::string, std::vector<TResponder>> FRespostas;
};

// The component as the communicator sets it up, with the issuer's
// certificate, pointed at `sefaz` through an endpoint table file and a CA
// bundle, files under `pasta`; polling waits recorded in `esperas`.
inline void ConfigurarParaSefaz(TFiscalNFe &nfe, const TSefazTeste &sefaz, const fs::path &pasta,
                                std::vector<std::uint32_t> *esperas = nullptr,
                                int diasValidade = 365) {
  notaarquivo::ConfigurarComponente(nfe, pasta);
  auto &cfg = nfe.Configuracoes();
  cfg.Certificados().SetDadosPFX(Emitente(diasValidade).Pfx(nfetest::TestPassword()));
  cfg.Certificados().SetSenha(nfetest::TestPassword());
  cfg.WebServices().SetUF("SP");
  cfg.Arquivos().SetPathSchemas(PastaSchemas().string());
  testsupport::WriteFile(pasta / "servicos.ini", sefaz.Tabela());
  testsupport::WriteFile(pasta / "ca.pem", CA().CertPem());
  cfg.Arquivos().SetIniServicos((pasta / "servicos.ini").string());
  nfe.SSL().SetPathCAs((pasta / "ca.pem").string());
  if (esperas) nfe.WebServices().SetEspera([esperas](std::uint32_t ms) { esperas->push_back(ms); });
}

// "" when the file validates against the schema (of PastaSchemas), else
// what xmllint said.
inline std::string Xmllint(const fs::path &arquivo, const std::string &schema) {
  const auto r = testsupport::ExecutarComando(
      "xmllint --noout --nonet --schema " + testsupport::Aspas((PastaSchemas() / schema).string()) +
      " " + testsupport::Aspas(arquivo.string()) + " 2>&1");
  return r.Codigo == 0 ? "" : r.Saida + r.Erro;
}

// The same against a schema of one official package, as published.
inline std::string XmllintPacote(const fs::path &arquivo, const std::string &pacote,
                                 const std::string &schema) {
  const auto r = testsupport::ExecutarComando(
      "xmllint --noout --nonet --schema " +
      testsupport::Aspas((testsupport::SharedDir() / "schemas" / pacote / schema).string()) + " " +
      testsupport::Aspas(arquivo.string()) + " 2>&1");
  return r.Codigo == 0 ? "" : r.Saida + r.Erro;
}

// "" when every signature of the file verifies (references by the Id of
// `elemento`), else what xmlsec1 said.
inline std::string Xmlsec1(const fs::path &arquivo, const std::string &elemento) {
  const auto r = testsupport::ExecutarComando("xmlsec1 --verify --id-attr:Id " + elemento +
                                              " --insecure --enabled-key-data x509 " +
                                              testsupport::Aspas(arquivo.string()) + " 2>&1");
  return r.Codigo == 0 ? "" : r.Saida + r.Erro;
}

}  // namespace servicosteste
