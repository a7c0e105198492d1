// nfe inutilizar: voids a range of note numbers of a series.
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "OpcoesServicos.h"
#include "Util.h"
#include "nfe/component/FiscalNFe.h"
#include "nfe/component/WebServicesNFe.h"
#include "nfe/model/StrUtils.h"

namespace {

// --certificado-serie selects the stored certificate, because --serie here is the series of the
// notes.
const cli::Command &Info() {
  static const cli::Command info{
      "inutilizar", "inutiliza uma faixa de números de uma série",
      "Uso: nfe inutilizar --serie S --inicio N --fim M --ano AA --justificativa TEXTO\n"
      "                    [--cnpj CNPJ] [--modelo 55|65]\n"
      "                    (--pfx ARQUIVO.pfx [--senha-arquivo ARQUIVO] |\n"
      "                    --certificado-serie SERIE [--pasta PASTA]) [opções]\n"
      "Pede à SEFAZ da UF a inutilização dos números N a M da série S e grava o documento\n"
      "(ProcInutNFe) em PASTA/AAAAMM/ID-procInutNFe.xml.  Escreve \"ID: cStat xMotivo (protocolo "
      "P)\n"
      "ARQUIVO\"; uma recusa sai com 1 e o motivo na saída de erros.\n"
      "  --serie S           série das notas\n"
      "  --inicio N, --fim M primeiro e último número da faixa\n"
      "  --ano AA            ano (dois ou quatro dígitos)\n"
      "  --justificativa T   motivo, de 15 a 255 caracteres\n"
      "  --cnpj CNPJ         CNPJ do emitente (padrão: o do certificado)\n"
      "  --modelo 55|65      modelo das notas (padrão: 65, NFC-e)\n" +
          cli::UsoDoComponente(true, "--certificado-serie"),
      nullptr};
  return info;
}

// A whole number of the option, or false.
bool Numero(const std::optional<std::string> &texto, std::int64_t &valor) {
  if (!texto || !str::IsAllDigits(*texto) || texto->size() > 9) return false;
  valor = str::StrToInt64Def(*texto, -1);
  return valor >= 0;
}

int Executar(const std::vector<std::string> &args) {
  const cli::Command &cmd = Info();
  cli::TOpcoesComponente o;
  std::optional<std::string> serie, inicio, fim, ano, justificativa, cnpj, modelo;
  cli::TOpcoes opcoes = cli::OpcoesDoComponente(o, true, "--certificado-serie");
  // Each pair ties an option name to its optional, appended to the component's table.
  for (auto [nome, destino] :
       {std::pair{"--serie", &serie}, std::pair{"--inicio", &inicio}, std::pair{"--fim", &fim},
        std::pair{"--ano", &ano}, std::pair{"--justificativa", &justificativa},
        std::pair{"--cnpj", &cnpj}, std::pair{"--modelo", &modelo}})
    opcoes.ComValor.push_back({nome, destino});
  std::vector<std::string> resto;
  if (const int rc = cli::LerOpcoes(cmd, args, opcoes, resto)) return rc;
  // This command has no positional arguments, so the first stray one is named in the error.
  if (!resto.empty()) return cli::UsageError(cmd, "argumento inesperado: " + resto[0]);
  std::int64_t nSerie = 0, nInicio = 0, nFim = 0, nAno = 0, nModelo = 0;
  if (!Numero(serie, nSerie) || nSerie > 999)
    return cli::UsageError(cmd, "informe a --serie (0 a 999)");
  if (!Numero(inicio, nInicio) || !Numero(fim, nFim))
    return cli::UsageError(cmd, "informe --inicio e --fim (até 9 dígitos)");
  // The year is accepted as 0–99 or 2000–2099. For example 7 and 2030 pass, while 150 and 1999 are
  // refused. The value is passed on as typed, without expansion.
  if (!Numero(ano, nAno) || (nAno > 99 && nAno < 2000) || nAno > 2099)
    return cli::UsageError(cmd, "informe o --ano (AA ou AAAA)");
  if (!justificativa) return cli::UsageError(cmd, "informe a --justificativa");
  // --modelo is optional; when it is absent, nModelo stays 0 and is passed as 0.
  if (modelo && (!Numero(modelo, nModelo) || (nModelo != 55 && nModelo != 65)))
    return cli::UsageError(cmd, "modelo inválido: " + *modelo + " (use 55 ou 65)");

  TFiscalNFe nfe;
  if (const int rc = cli::ConfigurarComponente(cmd, nfe, o)) return rc;
  // The reference is taken before the call, so its cStat and texts can still be read after an
  // exception.
  TNFeInutilizacao &inu = nfe.WebServices().Inutilizacao();
  std::string erro;
  try {
    nfe.Inutilizar(cnpj.value_or(nfe.SSL().CertCNPJ()), *justificativa, static_cast<int>(nAno),
                   static_cast<int>(nModelo), static_cast<int>(nSerie), nInicio, nFim);
  } catch (const std::exception &e) {
    // An exception with a non-zero cStat is treated as the authority's refusal: its message is
    // kept, and Resultado reports failure. Any other exception leaves the command.
    if (inu.cStat() == 0) throw;  // not an answer of the authority
    erro = e.what();
  }
  // For example "ID: cStat xMotivo (protocolo P) FILE". The protocol appears only when present,
  // and the file name only when there was no error and a name was set.
  return cli::Resultado(
      cmd, erro.empty(),
      inu.ID() + ": " + std::to_string(inu.cStat()) + " " + inu.xMotivo() +
          (inu.Protocolo().empty() ? "" : " (protocolo " + inu.Protocolo() + ")") +
          (erro.empty() && !inu.NomeArquivo().empty() ? " " + inu.NomeArquivo() : ""));
}

}  // namespace

NFE_REGISTER_COMMAND({Info().Name, Info().Summary, Info().Usage, Executar});
