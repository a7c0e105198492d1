// The communicator's settings file: the INI reader and every value check the
// settings go through.  A refused file must end in EConfiguracao; anything
// else escaping is a finding.
#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "app/Configuracao.h"
#include "app/Erros.h"
#include "fuzz/AlvosFuzz.h"
#include "nfe/model/IniTexto.h"

void alvofuzz::Configuracao(std::string_view entrada) {
  const QByteArray conteudo(entrada.data(), static_cast<qsizetype>(entrada.size()));

  // The INI reader alone, with look-ups of what it says it holds.
  const TIniTexto ini(entrada);
  for (const TIniSecao &secao : ini.Secoes())
    for (const TIniSecao::TChave &c : secao.Chaves())
      if (ini.Ler(secao.Nome(), c.Nome, "?") != c.Valor)
        throw std::logic_error("IniTexto: a key it lists reads back different");

  try {
    const TConfiguracao cfg = InterpretarConfiguracao(conteudo, QStringLiteral("fuzz.ini"));
    (void)cfg.Avisos.size();
  } catch (const EConfiguracao &) {
  }
}
