// nfe certificado: the certificate store of this machine (the folder that
// takes the place of the system certificate store): import a PKCS#12 file,
// list what is there, remove an entry.  The password is read from the
// terminal without echo or from a file, never from the command line, where
// other users could see it.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "Util.h"
#include "nfe/model/DateTime.h"
#include "nfe/model/FiscalException.h"
#include "nfe/security/DFeStoreCertificados.h"
#include "nfe/security/OpenSSLUtil.h"

namespace {

// Usage text for the three actions; the first positional argument selects the action.
const char *const Uso =
    "Uso: nfe certificado importar ARQUIVO.pfx [--senha-arquivo ARQUIVO] [--substituir]\n"
    "                              [--pasta PASTA]\n"
    "     nfe certificado listar [--pasta PASTA]\n"
    "     nfe certificado remover SERIE [--pasta PASTA]\n"
    "Gerencia a pasta de certificados onde o comunicador procura o certificado pelo número\n"
    "de série (NumeroSerie).\n"
    "  importar  guarda o certificado, sua cadeia e sua chave privada (arquivo legível só\n"
    "            pelo dono). A senha é pedida no terminal, sem eco, ou lida da primeira\n"
    "            linha de --senha-arquivo (\"-\" lê da entrada padrão).  A chave precisa ser\n"
    "            RSA.  Outro certificado já guardado com a mesma série (de outra\n"
    "            autoridade certificadora) só é trocado com --substituir.\n"
    "  listar    mostra série, titular, razão social, CNPJ, emissor, validade e tipo\n"
    "  remover   apaga o certificado e a chave com esta série (espaços e minúsculas aceitos)\n"
    "  --pasta PASTA  pasta de certificados (padrão: $XDG_DATA_HOME/nfe/certificados ou\n"
    "                 ~/.local/share/nfe/certificados)";

const cli::Command &Info() {
  static const cli::Command info{
      "certificado", "importa, lista e remove certificados da pasta de certificados", Uso, nullptr};
  return info;
}

// Prints one certificate, one field per line. The expiry date is formatted and gets " (VENCIDO)"
// when it is earlier than Now(). An empty CNPJ is shown as "(não informado)". A type other than
// tpcA1 or tpcA3 is shown as "sem chave privada".
void Mostrar(const TDadosCertificado &d, std::ostream &out) {
  const TDateTime venc = d.DataVenc();
  out << "Série:         " << d.NumeroSerie() << "\n"
      << "Titular:       " << d.SubjectName() << "\n"
      << "Razão social:  " << d.RazaoSocial() << "\n"
      << "CNPJ:          " << (d.CNPJ().empty() ? "(não informado)" : d.CNPJ()) << "\n"
      << "Emissor:       " << d.IssuerName() << "\n"
      << "Certificadora: " << d.Certificadora() << "\n"
      << "Validade:      " << FormatDateTime("dd/mm/yyyy hh:nn:ss", venc)
      << (venc < Now() ? " (VENCIDO)" : "") << "\n"
      << "Tipo:          "
      << (d.Tipo() == tpcA1   ? "A1"
          : d.Tipo() == tpcA3 ? "A3"
                              : "sem chave privada")
      << "\n";
}

// Options are parsed first, then posicionais[0] picks the action. Each action checks its own count
// of positional arguments, so for example "listar x" is refused.
int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  std::vector<std::string> posicionais;
  std::optional<std::string> pasta, arquivoSenha;
  bool substituir = false;
  // --senha has no destination, only a refusal message, so the password cannot come through argv.
  // TracoSimplesEhArgumento lets a lone "-" pass as a positional, which is how the .pfx can be
  // read from standard input.
  const cli::TOpcoes opcoes{
      .ComValor = {{"--pasta", &pasta}, {"--senha-arquivo", &arquivoSenha}},
      .Marcas = {{"--substituir", &substituir}},
      .Recusadas = {{"--senha",
                     "a senha não é aceita na linha de comando; use o terminal ou "
                     "--senha-arquivo"}},
      .TracoSimplesEhArgumento = true};
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, posicionais)) return rc;
  // Without any positional there is no action to run.
  if (posicionais.empty()) return cli::UsageError(cmd, "informe importar, listar ou remover");

  const std::string acao = posicionais[0];
  // --pasta replaces the default folder for every action, including listar and remover.
  TDFeStoreCertificados store(pasta ? std::filesystem::path(*pasta)
                                    : TDFeStoreCertificados::PastaPadrao());

  if (acao == "importar") {
    if (posicionais.size() != 2) return cli::UsageError(cmd, "informe o arquivo .pfx");
    // Standard input can be consumed only once, so "-" for both the .pfx and --senha-arquivo is
    // refused before anything is read.
    if (arquivoSenha && posicionais[1] == "-" && *arquivoSenha == "-")
      return cli::UsageError(cmd, "o arquivo e a senha não podem vir ambos da entrada padrão");
    // The .pfx bytes and the password are both kept in ssl::TSegredo holders rather than plain
    // strings.
    ssl::TSegredo pfx(cli::LerArquivo(posicionais[1]));
    ssl::TSegredo senha;
    // The password comes from the first line of --senha-arquivo when given; otherwise the usage
    // says it is asked on the terminal without echo.
    cli::LerSenhaCertificado(arquivoSenha, senha);
    // With substituir false, the usage says a stored certificate with the same serial from another
    // authority is not replaced. The returned data is what gets printed.
    const TDadosCertificado dados = store.Importar(pfx.str(), senha.str(), substituir);
    std::cout << "Certificado importado em " << store.Pasta().string() << "\n";
    Mostrar(dados, std::cout);
    std::cout << "Use NumeroSerie = " << dados.NumeroSerie() << " na configuração.\n";
    return 0;
  }
  if (acao == "listar") {
    if (posicionais.size() != 1) return cli::UsageError(cmd, "listar não recebe argumentos");
    // An empty folder is not an error: the message is printed and the exit code is 0.
    const auto lista = store.Listar();
    if (lista.empty()) {
      std::cout << "Nenhum certificado em " << store.Pasta().string() << "\n";
      return 0;
    }
    std::cout << lista.size() << " certificado(s) em " << store.Pasta().string() << "\n";
    for (const auto &d : lista) {
      std::cout << "\n";
      Mostrar(d, std::cout);
    }
    return 0;
  }
  if (acao == "remover") {
    if (posicionais.size() != 2) return cli::UsageError(cmd, "informe a série do certificado");
    // A serial that matches no entry exits with 1. Both messages print the serial through
    // NormalizarNumeroSerie, so spaces and case typed by the user do not show up.
    if (!store.Remover(posicionais[1])) {
      std::cerr << "nfe certificado: Certificado Série: \"" << NormalizarNumeroSerie(posicionais[1])
                << "\", não encontrado!\n";
      return 1;
    }
    std::cout << "Certificado " << NormalizarNumeroSerie(posicionais[1]) << " removido.\n";
    return 0;
  }
  // Any first word other than the three actions is a usage error that names it.
  return cli::UsageError(cmd, "ação desconhecida: " + acao);
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
