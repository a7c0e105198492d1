#include "simulador/Simulador.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <stdexcept>

#include "nfe/model/StrUtils.h"
#include "nfe/security/OpenSSLUtil.h"
#include "simulador/Autoridade.h"
#include "simulador/TabelaSimulador.h"
#include "simulador/XmlSimples.h"

namespace sefazsim {

namespace {

constexpr const char *CTipoSoap = "application/soap+xml; charset=utf-8";
// The largest message the authority accepts (MOC: 500 KB).
constexpr std::size_t CTamanhoMaximo = 500 * 1024;

// SOAP 1.2 ("application/soap+xml"), in UTF-8 when a charset is named.
bool TipoSoap12(std::string_view tipo) {
  const auto partes = str::Split(str::LowerCase(tipo), ';');
  if (partes.empty() || str::Trim(partes[0]) != "application/soap+xml") return false;
  for (std::size_t i = 1; i < partes.size(); ++i) {
    const std::string p = str::Trim(partes[i]);
    if (p.starts_with("charset=") && str::ReplaceAll(p.substr(8), "\"", "") != "utf-8")
      return false;
  }
  return true;
}

std::string EnvelopeSoap(const std::string &corpo) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" +
         std::string(CNamespaceSoap12) +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
         corpo + "</soap:Body></soap:Envelope>";
}

std::string Resposta(const std::string &servico, const std::string &ret, TModoFalha modo) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/" + servico;
  if (modo == TModoFalha::Prefixado)
    return EnvelopeSoap("<ns2:nfeResultMsg xmlns:ns2=\"" + ns + "\">" + ret +
                        "</ns2:nfeResultMsg>");
  return EnvelopeSoap("<nfeResultMsg xmlns=\"" + ns + "\">" +
                      (modo == TModoFalha::Escapado ? Escapar(ret) : ret) + "</nfeResultMsg>");
}

std::string FalhaSoap(const std::string &codigo, const std::string &motivo) {
  return EnvelopeSoap("<soap:Fault><soap:Code><soap:Value>soap:" + codigo +
                      "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
                      Escapar(motivo) + "</soap:Text></soap:Reason></soap:Fault>");
}

// What a broken gateway might send: bytes that are no XML at all.
std::string Lixo() {
  std::string r = "\x1f\x8b\x08";
  unsigned v = 2463534242u;
  for (int i = 0; i < 253; ++i) {
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    r += static_cast<char>(v & 0xFF);
  }
  return r;
}

// Closes the client's connection under the server's feet: the client gets
// no answer at all.
void Derrubar(const httplib::Request &req) {
  if (req.ssl) shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
}

struct TCliente {
  std::string Nome;   // CN of the certificate
  std::string Chave;  // SHA-256 of the certificate (the consumption is counted by it)
};

TCliente ClienteDe(const httplib::Request &req) {
  TCliente c{"", req.remote_addr};
  X509 *cert = req.ssl ? SSL_get0_peer_certificate(req.ssl) : nullptr;
  if (!cert) return c;
  char nome[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, nome, sizeof nome);
  c.Nome = nome;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (X509_digest(cert, EVP_sha256(), md, &n) == 1)
    c.Chave = ssl::HexUpper(std::string_view(reinterpret_cast<char *>(md), n));
  return c;
}

}  // namespace

TSimulador::TSimulador(TConfiguracaoSimulador configuracao)
    : FConfig(std::move(configuracao)), FFalhas(FConfig.Falhas) {
  if (FConfig.StatusServico != 107 && FConfig.StatusServico != 108 && FConfig.StatusServico != 109)
    throw std::runtime_error("Status do serviço deve ser 107, 108 ou 109");
  // The authority needs no TLS key: its copy of the configuration goes
  // without one.
  TConfiguracaoSimulador daAutoridade = FConfig;
  ssl::Limpar(daAutoridade.ChavePem);
  FAutoridade = std::make_unique<TAutoridade>(std::move(daAutoridade));
}

TSimulador::~TSimulador() {
  Parar();
}

void TSimulador::Iniciar() {
  FServidor = std::make_unique<httplib::SSLServer>([this](SSL_CTX &ctx) {
    const auto cadeia = ssl::LerCertificados(FConfig.CertificadoPem);
    const ssl::EVPPKeyPtr chave = ssl::LerChavePrivadaPEM(FConfig.ChavePem);
    ssl::Limpar(FConfig.ChavePem);
    const auto cas = ssl::LerCertificados(FConfig.CasClientesPem);
    if (cadeia.empty() || !chave || cas.empty()) return false;
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate(&ctx, cadeia[0].get()) != 1 ||
        SSL_CTX_use_PrivateKey(&ctx, chave.get()) != 1 || SSL_CTX_check_private_key(&ctx) != 1)
      return false;
    for (std::size_t i = 1; i < cadeia.size(); ++i) SSL_CTX_add1_chain_cert(&ctx, cadeia[i].get());
    X509_STORE *loja = SSL_CTX_get_cert_store(&ctx);
    for (const auto &ca : cas) {
      X509_STORE_add_cert(loja, ca.get());
      SSL_CTX_add_client_CA(&ctx, ca.get());
    }
    SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    return true;
  });
  if (!FServidor->is_valid())
    throw std::runtime_error(
        "Certificado, chave ou AC dos clientes do simulador inválidos (PEM esperado) " +
        ssl::DrenarErros());
  // Answers go out at once (no Nagle wait for the client's delayed ACK).
  FServidor->set_tcp_nodelay(true);
  FServidor->set_keep_alive_max_count(1000);
  FServidor->set_keep_alive_timeout(2);
  FServidor->set_read_timeout(30);
  FServidor->set_payload_max_length(4 * CTamanhoMaximo);
  FServidor->Post(
      R"(/(NFe|NFCe)/([A-Z-]{2,6})/([PH])/([A-Za-z0-9]+))",
      [this](const httplib::Request &req, httplib::Response &res) { Atender(req, res); });
  FPorta = FConfig.Porta == 0
               ? FServidor->bind_to_any_port("127.0.0.1")
               : (FServidor->bind_to_port("127.0.0.1", FConfig.Porta) ? FConfig.Porta : -1);
  if (FPorta <= 0)
    throw std::runtime_error("Não foi possível escutar em 127.0.0.1:" +
                             std::to_string(FConfig.Porta));
  FEscuta = std::thread([this] { FServidor->listen_after_bind(); });
}

void TSimulador::Parar() {
  {
    std::lock_guard trava(FTrava);
    FParando = true;
  }
  FAcordar.notify_all();
  if (FServidor) FServidor->stop();
  if (FEscuta.joinable()) FEscuta.join();
}

std::string TSimulador::UrlBase() const {
  return "https://127.0.0.1:" + std::to_string(FPorta);
}

std::string TSimulador::Url(std::string_view modelo, std::string_view autoridade, int tpAmb,
                            std::string_view servico) const {
  return UrlBase() + "/" + std::string(modelo) + "/" + std::string(autoridade) +
         (tpAmb == 1 ? "/P/" : "/H/") + std::string(servico);
}

std::string TSimulador::TabelaServicos() const {
  return TabelaDoSimulador(UrlBase());
}

void TSimulador::DefinirFalha(const std::string &servico, TFalha falha) {
  std::lock_guard trava(FTrava);
  FFalhas[servico] = falha;
}

void TSimulador::SetStatusServico(int cStat) {
  FAutoridade->SetStatusServico(cStat);
}

TFalha TSimulador::FalhaDaVez(const std::string &servico) {
  std::lock_guard trava(FTrava);
  auto it = FFalhas.find(servico);
  if (it == FFalhas.end()) it = FFalhas.find("*");
  if (it == FFalhas.end()) return {};
  const TFalha falha = it->second;
  if (it->second.Vezes > 0 && --it->second.Vezes == 0) FFalhas.erase(it);
  return falha;
}

bool TSimulador::Excedeu(const std::string &cliente) {
  if (FConfig.LimitePorMinuto <= 0) return false;
  const auto agora = FConfig.Relogio ? FConfig.Relogio() : std::chrono::system_clock::now();
  const long long minuto =
      std::chrono::duration_cast<std::chrono::minutes>(agora.time_since_epoch()).count();
  std::lock_guard trava(FTrava);
  // Bounded: the counts of minutes gone by are dropped when clients pile up.
  if (FConsumo.size() > 10000)
    std::erase_if(FConsumo, [&](const auto &c) { return c.second.Minuto != minuto; });
  TConsumo &c = FConsumo[cliente];
  if (c.Minuto != minuto) c = {minuto, 0};
  return ++c.Pedidos > FConfig.LimitePorMinuto;
}

bool TSimulador::Esperar(int ms) {
  std::unique_lock trava(FTrava);
  return !FAcordar.wait_for(trava, std::chrono::milliseconds(ms), [this] { return FParando; });
}

void TSimulador::Registrar(const std::string &linha) {
  if (!FConfig.Log) return;
  std::lock_guard trava(FTravaLog);
  FConfig.Log(linha);
}

void TSimulador::Atender(const httplib::Request &req, httplib::Response &res) {
  TPedido pedido;
  pedido.Modelo = req.matches[1];
  pedido.Autoridade = req.matches[2];
  pedido.TpAmb = req.matches[3] == "P" ? 1 : 2;
  pedido.Servico = req.matches[4];
  pedido.Corpo = req.body;
  const TCliente cliente = ClienteDe(req);
  const auto agora = FConfig.Relogio ? FConfig.Relogio() : std::chrono::system_clock::now();
  std::string linha = "[" + DataHoraSefaz(agora) + "] " + pedido.Servico + " " + pedido.Modelo +
                      "/" + pedido.Autoridade + "/" + req.matches[3].str() + " cliente=\"" +
                      cliente.Nome + "\"";
  TFalha falha;
  // The answer is held (a delay fault) after the request was processed, and
  // dropped instead when the simulator stops meanwhile.
  const auto derrubar = [&] {
    if (falha.AtrasoMs > 0) Esperar(falha.AtrasoMs);
    Derrubar(req);
    Registrar(linha + " conexao=derrubada");
  };
  const auto responder = [&](int http, const std::string &corpo, const std::string &resumo) {
    if (falha.AtrasoMs > 0 && !Esperar(falha.AtrasoMs)) return derrubar();
    res.status = http;
    res.set_content(corpo, CTipoSoap);
    Registrar(resumo.empty() ? linha : linha + " " + resumo);
  };

  if (!ServicoSimulado(pedido.Servico) || pedido.Servico == "*") {
    res.status = 404;
    res.set_content("Serviço desconhecido: " + pedido.Servico, "text/plain; charset=utf-8");
    Registrar(linha + " http=404");
    return;
  }
  if (!TipoSoap12(req.get_header_value("Content-Type"))) {
    res.status = 415;
    res.set_content("Content-Type deve ser application/soap+xml; charset=utf-8",
                    "text/plain; charset=utf-8");
    Registrar(linha + " http=415 content-type=\"" + req.get_header_value("Content-Type") + "\"");
    return;
  }

  falha = FalhaDaVez(pedido.Servico);
  if (falha.Modo != TModoFalha::Nenhuma)
    linha += " falha=" + std::string(TextoModoFalha(falha.Modo));
  if (falha.AtrasoMs > 0) linha += " atraso=" + std::to_string(falha.AtrasoMs) + "ms";
  switch (falha.Modo) {
    case TModoFalha::QuedaAntes:
      return derrubar();
    case TModoFalha::Http500:
      return responder(500, FalhaSoap("Receiver", "Erro interno do servidor"), "http=500");
    case TModoFalha::Lixo:
      return responder(200, Lixo(), "http=200 corpo=lixo");
    default:
      break;
  }

  TAtendimento a;
  try {
    if (Excedeu(cliente.Chave))
      a = FAutoridade->Recusar(pedido, 656);
    else if (req.body.size() > CTamanhoMaximo)
      a = FAutoridade->Recusar(pedido, 214);
    else
      a = FAutoridade->Atender(pedido);
  } catch (const std::exception &e) {
    return responder(500, FalhaSoap("Receiver", e.what()),
                     "http=500 erro=\"" + std::string(e.what()) + "\"");
  }
  if (!a.FalhaSoap.empty())
    return responder(500,
                     FalhaSoap(a.FalhaSoap,
                               "A requisição não é um envelope SOAP 1.2 com "
                               "nfeDadosMsg do serviço " +
                                   pedido.Servico),
                     "http=500 soap=" + a.FalhaSoap);
  if (!a.Chaves.empty()) linha += " chave=" + a.Chaves;
  linha += " cStat=" + a.Status;
  if (!a.Detalhe.empty()) linha += " motivo=\"" + a.Detalhe + "\"";
  if (falha.Modo == TModoFalha::QuedaDepois) return derrubar();
  responder(200, Resposta(pedido.Servico, a.Ret, falha.Modo), "");
}

}  // namespace sefazsim
