#include "simulador/Autoridade.h"

#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>

#include "nfe/model/Enums.h"
#include "nfe/model/StrUtils.h"
#include "nfe/security/Canonizacao.h"
#include "nfe/security/LibXml2Util.h"
#include "nfe/security/OpenSSLUtil.h"
#include "nfe/security/ValidadorSchema.h"
#include "nfe/xml/ChaveAcesso.h"
#include "simulador/EstadoSefaz.h"
#include "simulador/VerificadorAssinatura.h"
#include "simulador/XmlSimples.h"

namespace sefazsim {

namespace {

using Relogio = std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr std::string_view CVerAplic = "SIMULADOR-SEFAZ-1.0";
constexpr const char *CPacoteNFe = "PL_009p_NT2024_003_v1.02";
constexpr const char *CPacoteReforma = "PL_010e_NT2025.002_v1.01";
constexpr const char *CPacoteCancelamento = "Evento_Canc_PL_v1.01";
constexpr const char *CNamespaceWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/";
// The legal deadline of a cancellation (NT 2015.002, GA06a: 24 hours).
constexpr auto CPrazoCancelamento = 24h;

int Inteiro(std::string_view texto, int padrao = 0) {
  int v = padrao;
  const auto t = str::Trim(texto);
  if (std::from_chars(t.data(), t.data() + t.size(), v).ec != std::errc()) return padrao;
  return v;
}

std::int64_t Inteiro64(std::string_view texto) {
  std::int64_t v = 0;
  std::from_chars(texto.data(), texto.data() + texto.size(), v);
  return v;
}

// Cents of a decimal text of the layout ("60.90"); -1 when it is not one.
std::int64_t Centavos(std::string_view texto) {
  double v = 0;
  if (texto.empty() ||
      std::from_chars(texto.data(), texto.data() + texto.size(), v).ec != std::errc())
    return -1;
  return std::llround(v * 100);
}

// A date-time of the layout with its offset, "2026-12-10T14:05:09-03:00".
struct TDataHoraLocal {
  Relogio::time_point Instante;
  std::chrono::sys_days Dia;  // the local calendar day
  int FusoMin = 0;
};

std::optional<TDataHoraLocal> LerDataHora(std::string_view t) {
  if (t.size() != 25 || t[10] != 'T' || (t[19] != '-' && t[19] != '+')) return std::nullopt;
  const auto n = [&](std::size_t p, std::size_t tam) { return Inteiro(t.substr(p, tam), -1); };
  const int ano = n(0, 4), mes = n(5, 2), dia = n(8, 2), h = n(11, 2), m = n(14, 2), s = n(17, 2);
  const int fh = n(20, 2), fm = n(23, 2);
  const std::chrono::year_month_day ymd{std::chrono::year(ano), std::chrono::month(mes),
                                        std::chrono::day(dia)};
  if (!ymd.ok() || h < 0 || m < 0 || s < 0 || fh < 0 || fm < 0) return std::nullopt;
  TDataHoraLocal r;
  r.Dia = std::chrono::sys_days(ymd);
  r.FusoMin = (t[19] == '-' ? -1 : 1) * (fh * 60 + fm);
  r.Instante = r.Dia + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s) -
               std::chrono::minutes(r.FusoMin);
  return r;
}

// An offline NFC-e must reach the authority by the end of the first business
// day after its issue (offline contingency manual, v2.0, item 1); after that
// it is authorised late, with 150 (NT 2015.002, B09-40).  Holidays are not
// known here: only weekends are skipped.
Relogio::time_point LimiteContingencia(const TDataHoraLocal &emissao) {
  std::chrono::sys_days dia = emissao.Dia + std::chrono::days(1);
  while (std::chrono::weekday(dia) == std::chrono::Saturday ||
         std::chrono::weekday(dia) == std::chrono::Sunday)
    dia += std::chrono::days(1);
  return dia + std::chrono::days(1) - std::chrono::minutes(emissao.FusoMin);
}

// Blank text between tags, or around the message, anywhere below `no`.
bool CaracteresDeEdicao(const xmlNode *no) {
  const bool temElementos = PrimeiroFilho(no) != nullptr;
  for (const xmlNode *c = no->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      if (CaracteresDeEdicao(c)) return true;
    } else if (temElementos && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) &&
               str::IsBlank(Texto(c))) {
      return true;
    }
  }
  return false;
}

// The text between the start and end tags of nfeDadosMsg, as it came.
std::string_view ConteudoDeDados(std::string_view corpo) {
  const auto inicio = corpo.find('>', corpo.find("nfeDadosMsg"));
  const auto fim = corpo.rfind('<', corpo.rfind("nfeDadosMsg"));
  if (inicio == std::string_view::npos || fim == std::string_view::npos || fim <= inicio) return {};
  return corpo.substr(inicio + 1, fim - inicio - 1);
}

// Code of the authority of an address: a state's own code; SVRS and SVC-RS
// answer with their host's (RS); the national ones (AN, SVAN, SVC-AN) with
// 91 as cOrgao, and as cUF, whose codes have no 91, with DF's 53.
int CodigoDaAutoridade(std::string_view autoridade, bool orgao) {
  const int uf = UFtoCUF(autoridade);
  if (uf > 0) return uf;
  if (autoridade == "SVRS" || autoridade == "SVC-RS") return 43;
  return orgao ? 91 : 53;
}

// The certificate's CNPJ root (its first 8 characters) is the document's;
// an individual's CPF must be the same.
bool MesmaEmpresa(const std::string &certificado, const std::string &doc) {
  if (certificado.empty() || doc.empty()) return false;
  if (doc.size() == 14) return certificado.size() >= 8 && certificado.compare(0, 8, doc, 0, 8) == 0;
  return certificado == doc;
}

// The access key's natural-key parts: state, issuer, model, series, number
// and form of issue.
TNumeroNota NumeroDaChave(const std::string &chave, int tpAmb) {
  return {{tpAmb, Inteiro(chave.substr(0, 2)), chave.substr(6, 14), Inteiro(chave.substr(20, 2)),
           Inteiro(chave.substr(22, 3))},
          Inteiro64(chave.substr(25, 9)),
          Inteiro(chave.substr(34, 1))};
}

bool DigitoDaChaveConfere(const std::string &chave) {
  return chave.size() == 44 && DigitoModulo11(chave.substr(0, 43)) == chave[43] - '0';
}

std::string Sha1Hex(const std::string &texto) {
  return ssl::HexUpper(ssl::Digest(dgstSHA1, texto));
}

}  // namespace

// What every answer of a request carries, from its address and message.
struct TAutoridade::TContexto {
  TContexto(const TPedido &pedido, Relogio::time_point agora)
      : Pedido(&pedido),
        Agora(agora),
        TpAmb(pedido.TpAmb),
        CUF(CodigoDaAutoridade(pedido.Autoridade, false)),
        COrgao(CodigoDaAutoridade(pedido.Autoridade, true)) {}

  const TPedido *Pedido = nullptr;
  xmlDoc *Doc = nullptr;
  Relogio::time_point Agora;
  int TpAmb = 0;
  int CUF = 0;
  int COrgao = 0;
  std::string ChNFe = std::string(44, '0');
  std::string NRec = std::string(15, '0');
  std::string IdLote = "0";

  std::string Cabecalho(const char *raiz, const char *versao) const {
    return std::string("<") + raiz + " xmlns=\"" + std::string(CNamespaceNFe) + "\" versao=\"" +
           versao + "\">";
  }
  std::string Recebimento() const { return DataHoraSefaz(Agora); }
};

struct TAutoridade::TNotaJulgada {
  TStatus Status;
  std::string Chave;
  TNumeroNota Numero;
  std::string DigestValue;
  std::optional<TDataHoraLocal> Emissao;
  std::string DhEmi;
  ssl::X509Ptr Certificado;
};

std::string DataHoraSefaz(Relogio::time_point t) {
  const std::time_t local = Relogio::to_time_t(t) - 3 * 3600;
  std::tm tm{};
  gmtime_r(&local, &tm);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
  return texto;
}

std::optional<Relogio::time_point> InstanteDe(std::string_view texto) {
  if (const auto d = LerDataHora(texto)) return d->Instante;
  return std::nullopt;
}

TAutoridade::TAutoridade(TConfiguracaoSimulador configuracao)
    : FConfig(std::move(configuracao)),
      FVerificador(std::make_unique<TVerificadorAssinatura>(FConfig.CasClientesPem)),
      FEstado(std::make_unique<TEstadoSefaz>(FConfig.Banco)) {}

TAutoridade::~TAutoridade() = default;

void TAutoridade::SetStatusServico(int cStat) {
  std::lock_guard trava(FTrava);
  FConfig.StatusServico = cStat;
}

Relogio::time_point TAutoridade::Agora() const {
  return FConfig.Relogio ? FConfig.Relogio() : Relogio::now();
}

std::string TAutoridade::ArquivoSchema(std::string_view servico, bool reforma) const {
  const std::string pacote = FConfig.PastaSchemas + "/" + (reforma ? CPacoteReforma : CPacoteNFe);
  if (servico == "NFeAutorizacao4") return pacote + "/enviNFe_v4.00.xsd";
  if (servico == "NFeRetAutorizacao4") return pacote + "/consReciNFe_v4.00.xsd";
  if (servico == "NFeConsultaProtocolo4") return pacote + "/consSitNFe_v4.00.xsd";
  if (servico == "NFeStatusServico4") return pacote + "/consStatServ_v4.00.xsd";
  if (servico == "NFeInutilizacao4") return pacote + "/inutNFe_v4.00.xsd";
  // Only the cancellation is known here: the other events fail its schema.
  return FConfig.PastaSchemas + "/" + CPacoteCancelamento + "/envEventoCancNFe_v1.00.xsd";
}

namespace {

// The answer of a whole request refused, in the service's own message.
std::string RetDoLote(std::string_view servico, const auto &c, const TStatus &s) {
  const std::string comum =
      Elemento("tpAmb", std::to_string(c.TpAmb)) + Elemento("verAplic", CVerAplic);
  const std::string motivo =
      Elemento("cStat", std::to_string(s.CStat)) + Elemento("xMotivo", s.XMotivo);
  const std::string uf = Elemento("cUF", std::to_string(c.CUF));
  const std::string recebido = Elemento("dhRecbto", c.Recebimento());
  if (servico == "NFeAutorizacao4")
    return c.Cabecalho("retEnviNFe", "4.00") + comum + motivo + uf + recebido + "</retEnviNFe>";
  if (servico == "NFeRetAutorizacao4")
    return c.Cabecalho("retConsReciNFe", "4.00") + comum + Elemento("nRec", c.NRec) + motivo + uf +
           recebido + "</retConsReciNFe>";
  if (servico == "NFeConsultaProtocolo4")
    return c.Cabecalho("retConsSitNFe", "4.00") + comum + motivo + uf + recebido +
           Elemento("chNFe", c.ChNFe) + "</retConsSitNFe>";
  if (servico == "NFeStatusServico4")
    return c.Cabecalho("retConsStatServ", "4.00") + comum + motivo + uf + recebido +
           "</retConsStatServ>";
  if (servico == "NFeInutilizacao4")
    return c.Cabecalho("retInutNFe", "4.00") + "<infInut>" + comum + motivo + uf + recebido +
           "</infInut></retInutNFe>";
  return c.Cabecalho("retEnvEvento", "1.00") + Elemento("idLote", c.IdLote) + comum +
         Elemento("cOrgao", std::to_string(c.COrgao)) + motivo + "</retEnvEvento>";
}

TAtendimento Recusado(const auto &c, int cStat) {
  TAtendimento a;
  a.Ret = RetDoLote(c.Pedido->Servico, c, Status(cStat));
  a.Status = std::to_string(cStat);
  return a;
}

}  // namespace

TAtendimento TAutoridade::Recusar(const TPedido &pedido, int cStat) {
  return Recusado(TContexto(pedido, Agora()), cStat);
}

TAtendimento TAutoridade::Atender(const TPedido &pedido) {
  TContexto c(pedido, Agora());
  const auto recusar = [&](int cStat) { return Recusado(c, cStat); };

  lx::TErroXml erro;
  lx::DocPtr envelopeLido = lx::LerDocumento(pedido.Corpo, erro);
  if (!envelopeLido) return recusar(243);
  xmlNode *envelope = xmlDocGetRootElement(envelopeLido.get());
  if (NomeLocal(envelope) != "Envelope" || NamespaceDe(envelope) != CNamespaceSoap12) {
    TAtendimento a;
    a.FalhaSoap = NomeLocal(envelope) == "Envelope" ? "VersionMismatch" : "Sender";
    return a;
  }
  xmlNode *corpo = Filho(envelope, "Body");
  xmlNode *dados = Filho(corpo, "nfeDadosMsg");
  if (!dados || NamespaceDe(dados) != CNamespaceWsdl + pedido.Servico) {
    TAtendimento a;
    a.FalhaSoap = "Sender";
    return a;
  }
  if (!PrimeiroFilho(dados)) return recusar(215);
  if (CaracteresDeEdicao(dados)) return recusar(588);

  // The message is judged as a document of its own, as it was written and
  // signed: inside the envelope it would inherit the envelope's namespace
  // declarations, and the canonical form of a signed element with them.
  const std::string_view texto = ConteudoDeDados(pedido.Corpo);
  lx::DocPtr doc = lx::LerDocumento(texto, erro);
  if (!doc) return recusar(243);
  c.Doc = doc.get();
  xmlNode *mensagem = xmlDocGetRootElement(doc.get());

  // A batch of notes may also be of the tax reform's package; the reason
  // told is the one of the package of layout 4.00.
  std::string motivo, motivoReforma;
  const bool lote = pedido.Servico == "NFeAutorizacao4";
  if (!ValidarXmlComSchema(texto, ArquivoSchema(pedido.Servico, false), motivo) &&
      !(lote && ValidarXmlComSchema(texto, ArquivoSchema(pedido.Servico, true), motivoReforma))) {
    TAtendimento a = recusar(lote ? 225 : 215);
    a.Detalhe = str::ReplaceAll(str::Trim(motivo.substr(0, 300)), "\r\n", " ");
    return a;
  }

  if (pedido.Servico == "NFeAutorizacao4") return Autorizar(c, mensagem);
  if (pedido.Servico == "NFeRetAutorizacao4") return ConsultarRecibo(c, mensagem);
  if (pedido.Servico == "NFeConsultaProtocolo4") return Consultar(c, mensagem);
  if (pedido.Servico == "NFeStatusServico4") return StatusServico(c, mensagem);
  if (pedido.Servico == "NFeInutilizacao4") return Inutilizar(c, mensagem);
  return RegistrarEventos(c, mensagem);
}

// --- authorisation ------------------------------------------------------------------

TAutoridade::TNotaJulgada TAutoridade::JulgarNota(const TContexto &c, xmlNode *nfe) const {
  TNotaJulgada n;
  xmlNode *inf = Filho(nfe, "infNFe");
  xmlNode *ide = Filho(inf, "ide");
  n.Chave = lx::Atributo(inf, "Id").substr(3);
  const int cUF = Inteiro(TextoEm(ide, {"cUF"}));
  const int tpAmb = Inteiro(TextoEm(ide, {"tpAmb"}));
  const int modelo = Inteiro(TextoEm(ide, {"mod"}));
  const int tpEmis = Inteiro(TextoEm(ide, {"tpEmis"}));
  const std::string serie = TextoEm(ide, {"serie"});
  const std::string nNF = TextoEm(ide, {"nNF"});
  n.DhEmi = TextoEm(ide, {"dhEmi"});
  n.Emissao = LerDataHora(n.DhEmi);
  xmlNode *emit = Filho(inf, "emit");
  const std::string documento =
      Filho(emit, "CNPJ") ? TextoEm(emit, {"CNPJ"}) : TextoEm(emit, {"CPF"});
  n.Numero = {{tpAmb, cUF, str::PadLeft(documento, 14, '0'), modelo, Inteiro(serie)},
              Inteiro64(nNF),
              tpEmis};

  TAssinaturaJulgada assinatura = FVerificador->Julgar(c.Doc, inf, c.Agora);
  if (!assinatura.Status.Ok()) {
    n.Status = assinatura.Status;
    return n;
  }
  n.DigestValue = assinatura.DigestValue;
  n.Certificado = std::move(assinatura.Certificado);
  if (!MesmaEmpresa(assinatura.Documento, documento)) {
    n.Status = Status(213);
    return n;
  }
  if (tpAmb != c.TpAmb) {
    n.Status = Status(252);
    return n;
  }
  if (const int ufDaAutoridade = UFtoCUF(c.Pedido->Autoridade);
      ufDaAutoridade > 0 && ufDaAutoridade != cUF) {
    n.Status = Status(226);
    return n;
  }
  // The key composed from the note's own fields, and the one it claims.
  const std::string anoMes = n.DhEmi.substr(2, 2) + n.DhEmi.substr(5, 2);
  const std::string composta = InteiroComZeros(cUF, 2) + anoMes + n.Numero.CNPJ +
                               InteiroComZeros(modelo, 2) + InteiroComZeros(n.Numero.Serie, 3) +
                               InteiroComZeros(n.Numero.Numero, 9) + InteiroComZeros(tpEmis, 1) +
                               InteiroComZeros(Inteiro(TextoEm(ide, {"cNF"})), 8);
  if (DigitoModulo11(composta) != Inteiro(TextoEm(ide, {"cDV"}), -1)) {
    n.Status = Status(253);
    return n;
  }
  if (n.Chave != composta + TextoEm(ide, {"cDV"}) || !n.Emissao) {
    n.Status = Status(502);
    return n;
  }
  if (modelo == 65) {
    n.Status = JulgarQRCode(n, nfe);
    if (!n.Status.Ok()) return n;
  }
  for (xmlNode *det : Filhos(inf, "det"))
    if (FConfig.NcmRejeitados.count(TextoEm(det, {"prod", "NCM"}))) {
      n.Status = Status(778, "[nItem:" + lx::Atributo(det, "nItem") + "]");
      return n;
    }
  return n;
}

// The NFC-e QR code against the note (NT 2015.002 and NT 2025.001, group
// ZX02; the hash and signature as the DANFE/QR-code manual 6.0 defines them).
TStatus TAutoridade::JulgarQRCode(const TNotaJulgada &nota, xmlNode *nfe) const {
  const std::string qr = TextoEm(nfe, {"infNFeSupl", "qrCode"});
  const auto p = qr.find("?p=");
  if (p == std::string::npos)
    return qr.find("chNFe=") != std::string::npos ? Status(398, " [Param: nVersao]")
                                                  : Status(396, " (p)");
  const std::vector<std::string> v = str::Split(std::string_view(qr).substr(p + 3), '|');
  if (v.size() < 3) return Status(396, " (tpAmb)");
  if (v[1] != "2" && v[1] != "3") return Status(398, " [Param: " + v[1] + "]");
  if (v[0] != nota.Chave) return Status(397, " (chNFe)");
  if (Inteiro(v[2], -1) != nota.Numero.TpAmb) return Status(397, " (tpAmb)");

  const bool offline = nota.Numero.TpEmis == 9;
  xmlNode *inf = Filho(nfe, "infNFe");
  const auto conferirDiaEValor = [&]() -> TStatus {
    if (v[3] != nota.DhEmi.substr(8, 2)) return Status(397, " (dhEmi)");
    if (Centavos(v[4]) < 0 || Centavos(v[4]) != Centavos(TextoEm(inf, {"total", "ICMSTot", "vNF"})))
      return Status(397, " (vNF)");
    return {};
  };

  if (v[1] == "3") {
    if (!offline) return v.size() == 3 ? TStatus{} : Status(445);
    if (v.size() != 8 || v[7].empty()) return Status(474);
    if (TStatus s = conferirDiaEValor(); !s.Ok()) return s;
    xmlNode *dest = Filho(inf, "dest");
    std::string tipo, id;
    if (Filho(dest, "CNPJ")) {
      tipo = "1";
      id = TextoEm(dest, {"CNPJ"});
    } else if (Filho(dest, "CPF")) {
      tipo = "2";
      id = TextoEm(dest, {"CPF"});
    } else if (Filho(dest, "idEstrangeiro")) {
      tipo = "3";
    }
    if (v[5] != tipo || v[6] != id) return Status(397, " (idDest)");
    std::string assinatura;
    const std::string assinado =
        v[0] + "|" + v[1] + "|" + v[2] + "|" + v[3] + "|" + v[4] + "|" + v[5] + "|" + v[6];
    if (!ssl::Base64Decode(v[7], assinatura) ||
        !ssl::VerificarAssinaturaDigest(nota.Certificado.get(), dgstSHA1, assinado, assinatura))
      return Status(583);
    return {};
  }

  if (v.size() != (offline ? 8u : 5u)) return Status(396, " (cHashQRCode)");
  if (offline) {
    if (TStatus s = conferirDiaEValor(); !s.Ok()) return s;
    if (!str::SameText(v[5], ssl::HexUpper(nota.DigestValue))) return Status(397, " (digVal)");
  }
  const std::string &idCSC = v[v.size() - 2];
  if (!FConfig.IdCSC.empty() && Inteiro(idCSC, -1) != Inteiro(FConfig.IdCSC, -2))
    return Status(462);
  if (FConfig.CSC.empty()) return {};
  std::string texto;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) texto += (i ? "|" : "") + v[i];
  texto += FConfig.CSC;
  const std::string hash = Sha1Hex(texto);
  ssl::Limpar(texto);
  return str::SameText(hash, v.back()) ? TStatus{} : Status(464);
}

std::string TAutoridade::NovoProtocolo(int cUF) {
  const std::string ano = DataHoraSefaz(Agora()).substr(2, 2);
  return "1" + InteiroComZeros(cUF, 2) + ano + InteiroComZeros(FEstado->Proximo("protocolo"), 10);
}

std::string TAutoridade::ProtocolarNota(const TContexto &c, TNotaJulgada &n,
                                        const std::string &nRec) {
  const auto recibo = [](const std::string &r) { return r.empty() ? "" : "[nRec:" + r + "]"; };
  if (n.Status.Ok()) {
    if (FEstado->NumeroInutilizado(n.Numero))
      n.Status = Status(206);
    else if (auto existente = FEstado->Nota(n.Chave, n.Numero.TpAmb))
      n.Status = Status(204, existente->NRec.empty() ? "" : " " + recibo(existente->NRec));
    else if (auto outra = FEstado->NotaComNumero(n.Numero))
      n.Status = Status(539, " [chNFe: " + outra->Chave + "]" + recibo(outra->NRec));
  }
  std::string nProt;
  if (n.Status.Ok()) {
    const bool tardia =
        n.Numero.TpEmis == 9 && n.Emissao && c.Agora >= LimiteContingencia(*n.Emissao);
    n.Status = Status(tardia ? 150 : 100);
    nProt = NovoProtocolo(n.Numero.CUF);
  }
  std::string prot = "<protNFe versao=\"4.00\"><infProt>" +
                     Elemento("tpAmb", std::to_string(c.TpAmb)) + Elemento("verAplic", CVerAplic) +
                     Elemento("chNFe", n.Chave) + Elemento("dhRecbto", c.Recebimento());
  if (!nProt.empty()) prot += Elemento("nProt", nProt);
  if (!n.DigestValue.empty()) prot += Elemento("digVal", n.DigestValue);
  prot += Elemento("cStat", std::to_string(n.Status.CStat)) +
          Elemento("xMotivo", n.Status.XMotivo) + "</infProt></protNFe>";
  if (!nProt.empty()) {
    TNotaRegistrada r;
    r.Chave = n.Chave;
    r.Numero = n.Numero;
    r.CStat = n.Status.CStat;
    r.NProt = nProt;
    r.NRec = nRec;
    r.ProtNFe = prot;
    r.AutorizadaEm = Relogio::to_time_t(c.Agora);
    FEstado->RegistrarNota(r);
  }
  return prot;
}

TAtendimento TAutoridade::Autorizar(const TContexto &contexto, xmlNode *mensagem) {
  TContexto c = contexto;
  const auto nfes = Filhos(mensagem, "NFe");
  const bool sincrono = TextoEm(mensagem, {"indSinc"}) == "1";
  if (const int uf = Inteiro(TextoEm(nfes.front(), {"infNFe", "ide", "cUF"}));
      UFtoCUF(c.Pedido->Autoridade) <= 0 && !CUFtoUF(uf).empty())
    c.CUF = uf;
  if (sincrono && nfes.size() > 1) return Recusado(c, 452);
  TAtendimento a;
  std::vector<TNotaJulgada> notas;
  for (xmlNode *nfe : nfes) notas.push_back(JulgarNota(c, nfe));

  std::lock_guard trava(FTrava);
  TEstadoSefaz::TTransacao transacao(*FEstado);
  const bool assincrono = !sincrono || FConfig.Assincrono;
  std::string nRec;
  if (assincrono)
    nRec = InteiroComZeros(c.CUF, 2) + InteiroComZeros(FEstado->Proximo("recibo"), 13);
  std::string protocolos, situacoes;
  for (TNotaJulgada &n : notas) {
    protocolos += ProtocolarNota(c, n, nRec);
    a.Chaves += (a.Chaves.empty() ? "" : ",") + n.Chave;
    situacoes += (situacoes.empty() ? "" : ",") + std::to_string(n.Status.CStat);
  }
  const TStatus lote = Status(assincrono ? 103 : 104);
  a.Status = std::to_string(lote.CStat) + ":" + situacoes;
  a.Ret = c.Cabecalho("retEnviNFe", "4.00") + Elemento("tpAmb", std::to_string(c.TpAmb)) +
          Elemento("verAplic", CVerAplic) + Elemento("cStat", std::to_string(lote.CStat)) +
          Elemento("xMotivo", lote.XMotivo) + Elemento("cUF", std::to_string(c.CUF)) +
          Elemento("dhRecbto", c.Recebimento());
  if (assincrono) {
    FEstado->RegistrarRecibo({nRec, c.TpAmb, c.CUF, protocolos, FConfig.EmProcessamento});
    a.Ret += "<infRec>" + Elemento("nRec", nRec) + Elemento("tMed", "1") + "</infRec>";
  } else {
    a.Ret += protocolos;
  }
  transacao.Confirmar();
  a.Ret += "</retEnviNFe>";
  return a;
}

TAtendimento TAutoridade::ConsultarRecibo(const TContexto &contexto, xmlNode *mensagem) {
  TContexto c = contexto;
  c.NRec = TextoEm(mensagem, {"nRec"});
  TAtendimento a;
  a.Chaves = c.NRec;
  TStatus s;
  std::string protocolos;
  if (Inteiro(TextoEm(mensagem, {"tpAmb"})) != c.TpAmb) {
    s = Status(252);
  } else {
    std::lock_guard trava(FTrava);
    TEstadoSefaz::TTransacao transacao(*FEstado);
    const auto recibo = FEstado->ConsultarRecibo(c.NRec, c.TpAmb);
    transacao.Confirmar();
    if (!recibo) {
      s = Status(106);
    } else {
      c.CUF = recibo->CUF;
      s = Status(recibo->Pendentes > 0 ? 105 : 104);
      if (s.CStat == 104) protocolos = recibo->Protocolos;
    }
  }
  a.Status = std::to_string(s.CStat);
  a.Ret = c.Cabecalho("retConsReciNFe", "4.00") + Elemento("tpAmb", std::to_string(c.TpAmb)) +
          Elemento("verAplic", CVerAplic) + Elemento("nRec", c.NRec) +
          Elemento("cStat", std::to_string(s.CStat)) + Elemento("xMotivo", s.XMotivo) +
          Elemento("cUF", std::to_string(c.CUF)) + Elemento("dhRecbto", c.Recebimento()) +
          protocolos + "</retConsReciNFe>";
  return a;
}

// --- consultation and status --------------------------------------------------------

TAtendimento TAutoridade::Consultar(const TContexto &contexto, xmlNode *mensagem) {
  TContexto c = contexto;
  c.ChNFe = TextoEm(mensagem, {"chNFe"});
  c.CUF = Inteiro(c.ChNFe.substr(0, 2));
  const int tpAmb = Inteiro(TextoEm(mensagem, {"tpAmb"}));
  TAtendimento a;
  a.Chaves = c.ChNFe;
  TStatus s;
  std::string anexos;
  if (tpAmb != c.TpAmb) {
    s = Status(252);
  } else if (!DigitoDaChaveConfere(c.ChNFe)) {
    s = Status(236);
  } else {
    std::lock_guard trava(FTrava);
    if (auto nota = FEstado->Nota(c.ChNFe, tpAmb)) {
      s = Status(nota->Cancelada ? 101 : nota->CStat);
      anexos = nota->ProtNFe + (nota->Cancelada ? nota->ProcEventoCancelamento : "");
    } else if (FEstado->NotaComNumero(NumeroDaChave(c.ChNFe, tpAmb))) {
      s = Status(613);
    } else {
      s = Status(217);
    }
  }
  if (CUFtoUF(c.CUF).empty()) c.CUF = CodigoDaAutoridade(c.Pedido->Autoridade, false);
  a.Status = std::to_string(s.CStat);
  a.Ret = c.Cabecalho("retConsSitNFe", "4.00") + Elemento("tpAmb", std::to_string(c.TpAmb)) +
          Elemento("verAplic", CVerAplic) + Elemento("cStat", std::to_string(s.CStat)) +
          Elemento("xMotivo", s.XMotivo) + Elemento("cUF", std::to_string(c.CUF)) +
          Elemento("dhRecbto", c.Recebimento()) + Elemento("chNFe", c.ChNFe) + anexos +
          "</retConsSitNFe>";
  return a;
}

TAtendimento TAutoridade::StatusServico(const TContexto &contexto, xmlNode *mensagem) {
  TContexto c = contexto;
  c.CUF = Inteiro(TextoEm(mensagem, {"cUF"}));
  TStatus s;
  {
    std::lock_guard trava(FTrava);
    s = Status(Inteiro(TextoEm(mensagem, {"tpAmb"})) != c.TpAmb ? 252 : FConfig.StatusServico);
  }
  TAtendimento a;
  a.Status = std::to_string(s.CStat);
  a.Ret = c.Cabecalho("retConsStatServ", "4.00") + Elemento("tpAmb", std::to_string(c.TpAmb)) +
          Elemento("verAplic", CVerAplic) + Elemento("cStat", std::to_string(s.CStat)) +
          Elemento("xMotivo", s.XMotivo) + Elemento("cUF", std::to_string(c.CUF)) +
          Elemento("dhRecbto", c.Recebimento()) +
          (s.CStat == 107 ? Elemento("tMed", "1") : std::string()) + "</retConsStatServ>";
  return a;
}

// --- events (cancellation) ----------------------------------------------------------

TAtendimento TAutoridade::RegistrarEventos(const TContexto &contexto, xmlNode *mensagem) {
  TContexto c = contexto;
  c.IdLote = TextoEm(mensagem, {"idLote"});
  struct TEventoJulgado {
    xmlNode *Evento;
    TStatus Status;
    std::string Chave;
    int TpAmb, COrgao, NSeq;
    std::string NProt;
  };
  std::vector<TEventoJulgado> eventos;
  for (xmlNode *evento : Filhos(mensagem, "evento")) {
    xmlNode *inf = Filho(evento, "infEvento");
    TEventoJulgado e{evento,
                     {},
                     TextoEm(inf, {"chNFe"}),
                     Inteiro(TextoEm(inf, {"tpAmb"})),
                     Inteiro(TextoEm(inf, {"cOrgao"})),
                     Inteiro(TextoEm(inf, {"nSeqEvento"})),
                     TextoEm(inf, {"detEvento", "nProt"})};
    const std::string autor = Filho(inf, "CNPJ") ? TextoEm(inf, {"CNPJ"}) : TextoEm(inf, {"CPF"});
    TAssinaturaJulgada assinatura = FVerificador->Julgar(c.Doc, inf, c.Agora);
    if (!assinatura.Status.Ok())
      e.Status = assinatura.Status;
    else if (!MesmaEmpresa(assinatura.Documento, autor))
      e.Status = Status(213);
    else if (e.TpAmb != c.TpAmb)
      e.Status = Status(252);
    else if (!DigitoDaChaveConfere(e.Chave))
      e.Status = Status(236);
    eventos.push_back(std::move(e));
  }
  if (!eventos.empty() && eventos.front().COrgao > 0) c.COrgao = eventos.front().COrgao;

  TAtendimento a;
  std::string retornos;
  std::lock_guard trava(FTrava);
  TEstadoSefaz::TTransacao transacao(*FEstado);
  for (TEventoJulgado &e : eventos) {
    std::optional<TNotaRegistrada> nota;
    if (e.Status.Ok()) {
      nota = FEstado->Nota(e.Chave, e.TpAmb);
      if (!nota)
        e.Status = Status(580);
      else if (FEstado->EventoRegistrado(e.Chave, 110111, e.NSeq))
        e.Status = Status(573);
      else if (nota->Cancelada)
        e.Status = Status(580);
      else if (e.NProt != nota->NProt)
        e.Status = Status(222);
      else if (c.Agora - Relogio::from_time_t(nota->AutorizadaEm) <= CPrazoCancelamento)
        e.Status = Status(135);
      else
        e.Status = Status(FConfig.CancelamentoForaDoPrazo ? 155 : 501);
    }
    const bool registrado = e.Status.CStat == 135 || e.Status.CStat == 155;
    const std::string nProt = registrado ? NovoProtocolo(e.COrgao) : "";
    std::string ret = "<retEvento versao=\"1.00\"><infEvento>" +
                      Elemento("tpAmb", std::to_string(c.TpAmb)) + Elemento("verAplic", CVerAplic) +
                      Elemento("cOrgao", std::to_string(e.COrgao > 0 ? e.COrgao : c.COrgao)) +
                      Elemento("cStat", std::to_string(e.Status.CStat)) +
                      Elemento("xMotivo", e.Status.XMotivo);
    if (e.Chave.size() == 44) ret += Elemento("chNFe", e.Chave);
    ret += Elemento("tpEvento", "110111");
    if (registrado) ret += Elemento("xEvento", "Cancelamento registrado");
    if (e.NSeq > 0) ret += Elemento("nSeqEvento", std::to_string(e.NSeq));
    ret += Elemento("dhRegEvento", c.Recebimento());
    if (registrado) ret += Elemento("nProt", nProt);
    ret += "</infEvento></retEvento>";
    if (registrado) {
      const std::string proc =
          "<procEventoNFe xmlns=\"" + std::string(CNamespaceNFe) + "\" versao=\"1.00\">" +
          c14n::SubarvoreLibXml2(c.Doc, e.Evento, nullptr) + ret + "</procEventoNFe>";
      FEstado->RegistrarCancelamento(e.Chave, e.NSeq, nProt, proc, Relogio::to_time_t(c.Agora));
    }
    retornos += ret;
    a.Chaves += (a.Chaves.empty() ? "" : ",") + e.Chave;
    a.Status += (a.Status.empty() ? "128:" : ",") + std::to_string(e.Status.CStat);
  }
  transacao.Confirmar();
  const TStatus lote = Status(128);
  a.Ret = c.Cabecalho("retEnvEvento", "1.00") + Elemento("idLote", c.IdLote) +
          Elemento("tpAmb", std::to_string(c.TpAmb)) + Elemento("verAplic", CVerAplic) +
          Elemento("cOrgao", std::to_string(c.COrgao)) + Elemento("cStat", "128") +
          Elemento("xMotivo", lote.XMotivo) + retornos + "</retEnvEvento>";
  return a;
}

// --- voiding ------------------------------------------------------------------------

TAtendimento TAutoridade::Inutilizar(const TContexto &contexto, xmlNode *mensagem) {
  TContexto c = contexto;
  xmlNode *inf = Filho(mensagem, "infInut");
  const auto campo = [&](std::string_view nome) { return TextoEm(inf, {nome}); };
  TFaixaInutilizada f;
  f.TpAmb = Inteiro(campo("tpAmb"));
  f.CUF = Inteiro(campo("cUF"));
  f.CNPJ = campo("CNPJ");
  f.Modelo = Inteiro(campo("mod"));
  f.Serie = Inteiro(campo("serie"));
  f.Ano = Inteiro(campo("ano"));
  f.Inicio = Inteiro64(campo("nNFIni"));
  f.Fim = Inteiro64(campo("nNFFin"));
  c.CUF = f.CUF;

  TAtendimento a;
  a.Chaves = lx::Atributo(inf, "Id");
  TStatus s;
  TAssinaturaJulgada assinatura = FVerificador->Julgar(c.Doc, inf, c.Agora);
  if (!assinatura.Status.Ok())
    s = assinatura.Status;
  else if (!MesmaEmpresa(assinatura.Documento, f.CNPJ))
    s = Status(213);
  else if (f.TpAmb != c.TpAmb)
    s = Status(252);
  else if (const int uf = UFtoCUF(c.Pedido->Autoridade); uf > 0 && uf != f.CUF)
    s = Status(226);

  std::lock_guard trava(FTrava);
  TEstadoSefaz::TTransacao transacao(*FEstado);
  if (s.Ok()) {
    if (auto igual = FEstado->FaixaIgual(f)) {
      s = Status(563);
      f.NProt = igual->NProt;
    } else if (FEstado->FaixaSobreposta(f)) {
      s = Status(256);
    } else if (FEstado->NumeroAutorizadoNaFaixa(f)) {
      s = Status(241);
    } else {
      s = Status(102);
      f.NProt = NovoProtocolo(f.CUF);
    }
  }
  a.Status = std::to_string(s.CStat);
  std::string ret =
      c.Cabecalho("retInutNFe", "4.00") + "<infInut>" + Elemento("tpAmb", std::to_string(c.TpAmb)) +
      Elemento("verAplic", CVerAplic) + Elemento("cStat", std::to_string(s.CStat)) +
      Elemento("xMotivo", s.XMotivo) +
      Elemento("cUF", std::to_string(CUFtoUF(f.CUF).empty()
                                         ? CodigoDaAutoridade(c.Pedido->Autoridade, false)
                                         : f.CUF)) +
      Elemento("ano", campo("ano")) + Elemento("CNPJ", f.CNPJ) + Elemento("mod", campo("mod")) +
      Elemento("serie", campo("serie")) + Elemento("nNFIni", campo("nNFIni")) +
      Elemento("nNFFin", campo("nNFFin")) + Elemento("dhRecbto", c.Recebimento());
  if (!f.NProt.empty()) ret += Elemento("nProt", f.NProt);
  a.Ret = ret + "</infInut></retInutNFe>";
  if (s.CStat == 102) {
    f.RetInutNFe = a.Ret;
    FEstado->RegistrarInutilizacao(f);
  }
  transacao.Confirmar();
  return a;
}

}  // namespace sefazsim
