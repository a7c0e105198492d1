// Helpers of the note-file tests: a component set up as the communicator's
// with a throw-away certificate of the test notes' issuer, the official
// schema folder, independent checks (xmlsec1, xmllint, canonical form of
// infNFe) and the nfe tool.
#pragma once

#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "NotasDeTeste.h"
#include "TestCerts.h"
#include "TestSupport.h"
#include "nfe/component/ConfiguracaoComunicador.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/security/Canonizacao.h"
#include "nfe/security/LibXml2Util.h"

#ifndef NFE_CLI_PATH
#define NFE_CLI_PATH "nfe"
#endif

namespace notaarquivo {

namespace fs = std::filesystem;

using testsupport::Aspas;
using testsupport::MensagemDe;

// Exit code of a shell command, its output discarded.
inline int Executar(const std::string &comando) {
  return testsupport::ExecutarComando(comando).Codigo;
}

inline fs::path PastaPL009() {
  return testsupport::SharedDir() / "schemas" / "PL_009p_NT2024_003_v1.02";
}

// The newest package, with the groups of the tax reform.
inline fs::path PastaPL010e() {
  return testsupport::SharedDir() / "schemas" / "PL_010e_NT2025.002_v1.01";
}

inline fs::path Amostra(const std::string &nome) {
  return testsupport::SharedDir() / "samples" / nome;
}

inline int Xmlsec1(const fs::path &arquivo) {
  return Executar("xmlsec1 --verify --id-attr:Id infNFe --insecure --enabled-key-data x509 " +
                  Aspas(arquivo.string()));
}

inline int Xmllint(const fs::path &arquivo, const fs::path &pacote = PastaPL009()) {
  return Executar("xmllint --noout --nonet --schema " + Aspas((pacote / "nfe_v4.00.xsd").string()) +
                  " " + Aspas(arquivo.string()));
}

// The certificate of the test notes' issuer (CNPJ 11222333000181).
inline const nfetest::TestCertificate &CertificadoEmitente() {
  static const nfetest::TestCA ca;
  static const nfetest::TestCertificate cert = ca.Issue([] {
    auto pedido = nfetest::PedidoEmpresa("MERCADO EXEMPLO LTDA:11222333000181");
    pedido.CnpjOtherName = "11222333000181";
    return pedido;
  }());
  return cert;
}

// The communicator's settings, the test certificate, the official schemas,
// files under `pasta`, the CSC of the tests.
inline void ConfigurarComponente(TFiscalNFe &nfe, const fs::path &pasta) {
  TPadroesComunicador p = PadroesComunicador();
  p.PathSalvar = (pasta / "Docs").string();
  p.PathSchemas = PastaPL009().string();
  p.PathNFe = (pasta / "NFCe").string();
  p.PathInu = p.PathEvento = (pasta / "NFCe").string();
  ConfigurarComoComunicador(nfe, p);
  auto &cfg = nfe.Configuracoes();
  cfg.Certificados().SetDadosPFX(CertificadoEmitente().Pfx(nfetest::TestPassword()));
  cfg.Certificados().SetSenha(nfetest::TestPassword());
  cfg.Geral().SetIdCSC("1");
  cfg.Geral().SetCSC("0123456789ABCDEF0123456789ABCDEF0123");
}

inline const char *CSCTeste() {
  return "0123456789ABCDEF0123456789ABCDEF0123";
}

// What the tool reads from files, never from its command line, written to
// `pasta` as an operator would: cert.pfx, senha (the certificate's password)
// and csc, whose line ends with `fimDoCSC`.
inline void GravarSegredosDaCli(const fs::path &pasta, const std::string &fimDoCSC = "\n") {
  testsupport::WriteFile(pasta / "cert.pfx", CertificadoEmitente().Pfx(nfetest::TestPassword()));
  testsupport::WriteFile(pasta / "senha", nfetest::TestPassword() + "\n");
  testsupport::WriteFile(pasta / "csc", std::string(CSCTeste()) + fimDoCSC);
}

inline xmlNode *PrimeiroElemento(xmlNode *no, const char *nome) {
  for (; no; no = no->next) {
    if (no->type == XML_ELEMENT_NODE && xmlStrcmp(no->name, BAD_CAST nome) == 0) return no;
    if (xmlNode *achado = PrimeiroElemento(no->children, nome)) return achado;
  }
  return nullptr;
}

// Canonical XML 1.0 of the first infNFe of the document ("" when the text
// does not parse or has none): what the signature's digest covers.
inline std::string CanonicoInfNFe(const std::string &xml) {
  lx::TErroXml erro;
  lx::DocPtr doc = lx::LerDocumento(xml, erro);
  if (!doc) return "";
  xmlNode *inf = PrimeiroElemento(xmlDocGetRootElement(doc.get()), "infNFe");
  return inf ? c14n::SubarvoreLibXml2(doc.get(), inf, nullptr) : "";
}

inline std::string Sha1Base64(const std::string &dados) {
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char *>(dados.data()), dados.size(), md);
  std::string b64(4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char *>(b64.data()), md, SHA_DIGEST_LENGTH);
  b64.resize(static_cast<std::size_t>(n));
  return b64;
}

inline std::string Sha1Hex(const std::string &dados) {
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char *>(dados.data()), dados.size(), md);
  static const char *const h = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : md) {
    r += h[c >> 4];
    r += h[c & 15];
  }
  return r;
}

// Text of the first <tag>...</tag> ("" when absent).
inline std::string Conteudo(const std::string &xml, const std::string &tag) {
  const auto a = xml.find("<" + tag + ">");
  if (a == std::string::npos) return "";
  const auto b = xml.find("</" + tag + ">", a);
  if (b == std::string::npos) return "";
  return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

inline int Contar(const std::string &texto, const std::string &padrao) {
  int n = 0;
  for (auto p = texto.find(padrao); p != std::string::npos; p = texto.find(padrao, p + 1)) ++n;
  return n;
}

// The current year and month as the folders of saved notes name them (the
// tools run on the real clock).
inline std::string MesAtual() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char s[8];
  std::strftime(s, sizeof s, "%Y%m", &tm);
  return s;
}

// `bytes` written to the file `nome` of `pasta`: its path.
inline fs::path GravarEm(const fs::path &pasta, const std::string &nome, const std::string &bytes) {
  const fs::path p = pasta / nome;
  testsupport::WriteFile(p, bytes);
  return p;
}

// UTF-8 text of code points below 256 as ISO-8859-1 / windows-1252 bytes.
inline std::string Latin1(const std::string &utf8) {
  std::string r;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      r += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      r += utf8[i];
    }
  }
  return r;
}

// ISO-8859-1 text as UTF-16 LE with its byte-order mark.
inline std::string Utf16LE(const std::string &latin1) {
  std::string r = "\xFF\xFE";
  for (char c : latin1) {
    r += c;
    r += '\0';
  }
  return r;
}

// The nfe tool with `argumentos` (already quoted), standard input empty.
using TResultadoCli = testsupport::TResultadoComando;
inline TResultadoCli RodarCli(const std::string &argumentos) {
  return testsupport::ExecutarComando(Aspas(NFE_CLI_PATH) + " " + argumentos + " </dev/null");
}

}  // namespace notaarquivo
