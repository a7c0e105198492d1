#include "nfe/xml/ChaveAcesso.h"

#include <mutex>
#include <random>

#include "nfe/validation/Validador.h"
#include "nfe/xml/Localidades.h"

namespace {

bool EhDigito(char c) {
  return c >= '0' && c <= '9';
}
bool EhLetra(char c) {
  return c >= 'A' && c <= 'Z';
}

// Left-pads with '0' to `largura` and keeps the first `largura` characters.
std::string AjustarLargura(std::string_view s, std::size_t largura) {
  std::string r;
  r.reserve(largura);
  if (s.size() < largura) r.assign(largura - s.size(), '0');
  r.append(s.substr(0, largura - r.size()));
  return r;
}

std::int64_t LerNumero(std::string_view s) {
  if (s.empty()) return 0;
  std::int64_t v = 0;
  for (char c : s) {
    if (!EhDigito(c)) return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::mutex gSorteioMutex;
std::function<std::int64_t()> gSorteioTeste;
std::mt19937_64 &Motor() {
  static std::mt19937_64 motor{std::random_device{}()};
  return motor;
}

std::int64_t Sortear() {
  std::lock_guard lock(gSorteioMutex);
  if (gSorteioTeste) return gSorteioTeste();
  return std::uniform_int_distribution<std::int64_t>(0, 99999998)(Motor());
}

}  // namespace

std::string InteiroComZeros(std::int64_t Valor, int Largura) {
  if (Largura <= 0) return {};
  return AjustarLargura(std::to_string(Valor), static_cast<std::size_t>(Largura));
}

int DigitoModulo11(std::string_view Digitos) {
  int soma = 0, peso = 2;
  for (auto it = Digitos.rbegin(); it != Digitos.rend(); ++it) {
    int valor = 0;
    if (EhDigito(*it))
      valor = *it - '0';
    else if (EhLetra(*it))
      valor = *it - 48;
    soma += valor * peso;
    if (++peso > 9) peso = 2;
  }
  const int r = soma % 11;
  return r <= 1 ? 0 : 11 - r;
}

bool CodigoNumericoProibido(std::int64_t codigo, std::int64_t nNF) {
  static constexpr std::int64_t Proibidos[] = {0,        11111111, 22222222, 33333333, 44444444,
                                               55555555, 66666666, 77777777, 88888888, 99999999,
                                               12345678, 23456789, 34567890, 45678901, 56789012,
                                               67890123, 78901234, 89012345, 90123456, 1234567};
  if (codigo == nNF) return true;
  for (std::int64_t p : Proibidos)
    if (codigo == p) return true;
  return false;
}

int GerarCodigoNumerico(std::int64_t nNF) {
  std::int64_t codigo;
  do {
    codigo = Sortear();
  } while (CodigoNumericoProibido(codigo, nNF));
  return static_cast<int>(codigo);
}

void SetSorteioCodigoNumericoForTesting(std::function<std::int64_t()> sorteio) {
  std::lock_guard lock(gSorteioMutex);
  gSorteioTeste = std::move(sorteio);
}

void SemearCodigoNumerico(std::uint64_t semente) {
  std::lock_guard lock(gSorteioMutex);
  Motor().seed(semente);
}

std::string ComporChaveAcesso(int cUF, std::string_view CNPJ, int serie, int modelo, int cNF,
                              int tpEmis, std::int64_t nNF, TDateTime dEmi) {
  std::int64_t codigo = cNF;
  if (codigo == -1 || codigo == 0)
    codigo = GerarCodigoNumerico(nNF);
  else if (codigo < -1)
    codigo = 0;

  std::string chave;
  chave.reserve(44);
  chave += InteiroComZeros(cUF, 2);
  chave += FormatDateTime("yymm", dEmi);
  chave += AjustarLargura(ApenasNumerosDocumento(CNPJ), 14);
  chave += InteiroComZeros(modelo, 2);
  chave += InteiroComZeros(serie, 3);
  chave += InteiroComZeros(nNF, 9);
  chave += InteiroComZeros(tpEmis, 1);
  chave += InteiroComZeros(codigo, 8);
  chave += static_cast<char>('0' + DigitoModulo11(chave));
  return chave;
}

std::string ApenasNumerosChave(std::string_view Chave) {
  std::string digitos, alfa;
  bool temLetra = false;
  for (char c : Chave) {
    if (EhDigito(c)) {
      digitos += c;
      alfa += c;
    } else if (EhLetra(c)) {
      alfa += c;
      temLetra = true;
    }
  }
  if (temLetra && alfa.size() >= 44) {
    // A key of an alphanumeric CNPJ: six digits, twelve of 0-9/A-Z with a
    // letter among them, twenty-six digits.  Letters around it ("NFe") drop.
    for (std::size_t inicio = 0; inicio + 44 <= alfa.size(); ++inicio) {
      const std::string_view k = std::string_view(alfa).substr(inicio, 44);
      bool ok = true, letraNoCNPJ = false;
      for (std::size_t i = 0; ok && i < 44; ++i) {
        if (i >= 6 && i < 18) {
          letraNoCNPJ = letraNoCNPJ || EhLetra(k[i]);
        } else {
          ok = EhDigito(k[i]);
        }
      }
      if (ok && letraNoCNPJ) return std::string(k);
    }
  }
  return digitos;
}

int CodigoNumericoDaChave(std::string_view Chave) {
  const std::string k = ApenasNumerosChave(Chave);
  auto parte = [&](std::size_t pos, std::size_t n) -> std::string_view {
    if (pos >= k.size()) return {};
    return std::string_view(k).substr(pos, n);
  };
  const std::int64_t modelo = LerNumero(parte(20, 2));
  if (modelo == 59) return static_cast<int>(LerNumero(parte(37, 6)));
  return static_cast<int>(LerNumero(parte(35, 8)));
}

int DigitoDaChave(std::string_view Chave) {
  const std::string k = ApenasNumerosChave(Chave);
  if (k.size() < 44) return 0;
  return static_cast<int>(LerNumero(std::string_view(k).substr(43, 1)));
}

bool ChaveDeAcessoValida(std::string_view Chave) {
  const std::string k = ApenasNumerosChave(Chave);
  if (k.size() != 44 || !EhDigito(k[43])) return false;
  if (k[43] - '0' != DigitoModulo11(std::string_view(k).substr(0, 43))) return false;
  for (std::size_t i = 0; i < 6; ++i)
    if (!EhDigito(k[i])) return false;
  if (!CodigoUFValido(static_cast<int>(LerNumero(std::string_view(k).substr(0, 2))))) return false;
  if (!AnoMesValido(std::string_view(k).substr(2, 4))) return false;
  const std::int64_t modelo = LerNumero(std::string_view(k).substr(20, 2));
  const std::int64_t serie = LerNumero(std::string_view(k).substr(22, 3));
  const bool emitentePessoaFisica =
      ((modelo == 55 || modelo == 65) && serie >= 910 && serie <= 969) ||
      (modelo == 58 && serie >= 920 && serie <= 969);
  if (emitentePessoaFisica) return ConferirCPF(std::string_view(k).substr(9, 11)).empty();
  return ConferirCNPJ(std::string_view(k).substr(6, 14)).empty();
}
