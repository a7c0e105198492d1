// The rules follow each state's published registration layout: length, fixed
// leading digits and the weights and moduli of one or two check digits.
#include "nfe/validation/InscricaoEstadual.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

struct TCalculo {
  std::string Erro;      // a fixed digit that does not match
  std::string Digitos;   // check digits computed, left to right
  std::string Esperado;  // the registration with the computed digits in place
};

int D(char c) {
  return c - '0';
}
char C(int d) {
  return static_cast<char>('0' + d);
}

// Weighted sum of the first pesos.size() characters, weights left to right.
int Soma(std::string_view s, std::initializer_list<int> pesos) {
  int total = 0;
  std::size_t i = 0;
  for (int p : pesos) total += D(s[i++]) * p;
  return total;
}

// Weights de, de-1, ..., 2 over the first (de - 1) characters.
int SomaDecrescente(std::string_view s, int de) {
  int total = 0;
  for (int i = 0, p = de; p >= 2; ++i, --p) total += D(s[i]) * p;
  return total;
}

// 11 - remainder; 10 and 11 become 0.
int Mod11(int soma) {
  const int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

int Mod10(int soma) {
  const int r = soma % 10;
  return r == 0 ? 0 : 10 - r;
}

long long Numero(std::string_view s) {
  long long v = 0;
  for (char c : s) v = v * 10 + D(c);
  return v;
}

std::string ListaPermitidos(std::string_view permitidos) {
  std::string r;
  for (std::size_t i = 0; i < permitidos.size(); ++i) {
    if (i > 0) r += i + 1 == permitidos.size() ? " ou " : ", ";
    r += permitidos[i];
  }
  return r;
}

// Records a failure when the character at `pos` (1 = leftmost) is not one of
// `permitidos`.
void Exigir(TCalculo &c, const std::string &ie, std::string_view uf, int pos,
            std::string_view permitidos) {
  if (!c.Erro.empty()) return;
  if (permitidos.find(ie[pos - 1]) != std::string_view::npos) return;
  c.Erro = "Insc.Estadual inválida para " + std::string(uf) + ": Dígito " + std::to_string(pos) +
           " deveria ser " + ListaPermitidos(permitidos);
}

void Invalida(TCalculo &c, std::string_view uf) {
  if (c.Erro.empty()) c.Erro = "Insc.Estadual inválida para " + std::string(uf);
}

// One check digit at `pos` (1-based).
void Digito(TCalculo &c, int pos, int d) {
  c.Esperado[pos - 1] = C(d);
  c.Digitos += C(d);
}

TCalculo Inicio(const std::string &ie) {
  TCalculo c;
  c.Esperado = ie;
  return c;
}

// Nine digits, weights 9..2, modulo 11 (10 and 11 give 0): CE, ES, MA, PA,
// PB, PI, SC, SE and the nine-digit TO.
TCalculo Padrao9(const std::string &ie) {
  TCalculo c = Inicio(ie);
  Digito(c, 9, Mod11(SomaDecrescente(ie, 9)));
  return c;
}

// Thirteen digits with two modulo-11 digits (AC, DF).
TCalculo Treze(const std::string &ie) {
  TCalculo c = Inicio(ie);
  Digito(c, 12, Mod11(Soma(ie, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
  Digito(c, 13, Mod11(Soma(c.Esperado, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
  return c;
}

TCalculo AC(const std::string &ie, std::string_view uf) {
  TCalculo c = Treze(ie);
  Exigir(c, ie, uf, 1, "0");
  Exigir(c, ie, uf, 2, "1");
  return c;
}

TCalculo AL(const std::string &ie, std::string_view uf) {
  TCalculo c = Inicio(ie);
  Exigir(c, ie, uf, 1, "2");
  Exigir(c, ie, uf, 2, "4");
  Exigir(c, ie, uf, 3, "03578");
  int d = SomaDecrescente(ie, 9) * 10 % 11;
  Digito(c, 9, d == 10 ? 0 : d);
  return c;
}

TCalculo AP(const std::string &ie, std::string_view uf) {
  TCalculo c = Inicio(ie);
  Exigir(c, ie, uf, 1, "0");
  Exigir(c, ie, uf, 2, "3");
  const long long n = Numero(std::string_view(ie).substr(0, 8));
  int p = 0, dd = 0;
  if (n >= 3000001 && n <= 3017000) {
    p = 5;
  } else if (n >= 3017001 && n <= 3019022) {
    p = 9;
    dd = 1;
  }
  int d = 11 - (p + SomaDecrescente(ie, 9)) % 11;
  if (d == 10) d = 0;
  if (d == 11) d = dd;
  Digito(c, 9, d);
  return c;
}

TCalculo AM(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  const int s = SomaDecrescente(ie, 9);
  int d = s < 11 ? 11 - s : Mod11(s);
  if (d > 9) d = 0;
  Digito(c, 9, d);
  return c;
}

TCalculo BA(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  const bool oito = ie.size() == 8;
  const char teste = oito ? ie[0] : ie[1];
  const bool modulo10 = std::string_view("0123458").find(teste) != std::string_view::npos;
  auto calc = [&](int soma) { return modulo10 ? Mod10(soma) : Mod11(soma); };
  // The second check digit comes first: it enters the first one's sum.
  const int n = oito ? 6 : 7;
  const int d2 = calc(SomaDecrescente(ie, n + 1));
  std::string base = ie.substr(0, n);
  base += C(d2);
  const int d1 = calc(SomaDecrescente(base, n + 2));
  c.Esperado[n] = C(d1);
  c.Esperado[n + 1] = C(d2);
  c.Digitos = {C(d1), C(d2)};
  return c;
}

TCalculo DF(const std::string &ie, std::string_view) {
  return Treze(ie);
}

TCalculo GO(const std::string &ie, std::string_view uf) {
  TCalculo c = Inicio(ie);
  const std::string_view inicio = std::string_view(ie).substr(0, 2);
  if (inicio != "10" && inicio != "11" && inicio != "15" && ie[0] != '2') Invalida(c, uf);
  const int r = SomaDecrescente(ie, 9) % 11;
  int d;
  if (r == 0) {
    d = 0;
  } else if (r == 1) {
    const long long n = Numero(std::string_view(ie).substr(0, 8));
    d = (n >= 10103105 && n <= 10119997) ? 1 : 0;
  } else {
    d = 11 - r;
  }
  Digito(c, 9, d);
  // A registration issued before the rule settled; both digits are in use.
  if (ie.compare(0, 8, "11094402") == 0 && (ie[8] == '0' || ie[8] == '1')) c.Esperado = ie;
  return c;
}

TCalculo MA(const std::string &ie, std::string_view uf) {
  TCalculo c = Padrao9(ie);
  Exigir(c, ie, uf, 1, "1");
  Exigir(c, ie, uf, 2, "2");
  return c;
}

TCalculo MT(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  Digito(c, 11, Mod11(Soma(ie, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
  return c;
}

TCalculo MS(const std::string &ie, std::string_view uf) {
  TCalculo c = Padrao9(ie);
  const std::string_view inicio = std::string_view(ie).substr(0, 2);
  if (inicio != "28" && inicio != "50") Invalida(c, uf);
  return c;
}

TCalculo MG(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  // First digit: the municipality code gets a 0 after its third digit, then
  // weights 1, 2, 1, 2 ... and the digits of each product are added.
  std::string base = ie.substr(0, 3) + "0" + ie.substr(3, 8);
  int soma = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const int produto = D(base[i]) * (i % 2 == 0 ? 1 : 2);
    soma += produto / 10 + produto % 10;
  }
  Digito(c, 12, Mod10(soma));
  Digito(c, 13, Mod11(Soma(c.Esperado, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2})));
  return c;
}

TCalculo PA(const std::string &ie, std::string_view uf) {
  TCalculo c = Padrao9(ie);
  Exigir(c, ie, uf, 1, "1");
  Exigir(c, ie, uf, 2, "5");
  return c;
}

TCalculo PR(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  Digito(c, 9, Mod11(Soma(ie, {3, 2, 7, 6, 5, 4, 3, 2})));
  Digito(c, 10, Mod11(Soma(c.Esperado, {4, 3, 2, 7, 6, 5, 4, 3, 2})));
  return c;
}

TCalculo PE(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  if (ie.size() == 9) {
    Digito(c, 8, Mod11(SomaDecrescente(ie, 8)));
    Digito(c, 9, Mod11(SomaDecrescente(c.Esperado, 9)));
  } else {
    // The fourteen-digit registration of the former state register.
    int d = 11 - Soma(ie, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    if (d > 9) d -= 10;
    Digito(c, 14, d);
  }
  return c;
}

TCalculo Simples9(const std::string &ie, std::string_view) {
  return Padrao9(ie);
}

TCalculo RJ(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  Digito(c, 8, Mod11(Soma(ie, {2, 7, 6, 5, 4, 3, 2})));
  return c;
}

TCalculo RN(const std::string &ie, std::string_view uf) {
  TCalculo c = Inicio(ie);
  Exigir(c, ie, uf, 1, "2");
  Exigir(c, ie, uf, 2, "0");
  const int n = static_cast<int>(ie.size());
  int d = SomaDecrescente(ie, n) * 10 % 11;
  Digito(c, n, d == 10 ? 0 : d);
  return c;
}

TCalculo RS(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  Digito(c, 10, Mod11(Soma(ie, {2, 9, 8, 7, 6, 5, 4, 3, 2})));
  return c;
}

TCalculo RO(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  int d;
  if (ie.size() == 14) {
    d = 11 - Soma(ie, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  } else {
    // Nine digits of the old register: the first three (municipality) do not
    // count.
    d = 11 - Soma(std::string_view(ie).substr(3), {6, 5, 4, 3, 2}) % 11;
  }
  if (d >= 10) d -= 10;
  Digito(c, static_cast<int>(ie.size()), d);
  return c;
}

TCalculo RR(const std::string &ie, std::string_view uf) {
  TCalculo c = Inicio(ie);
  Exigir(c, ie, uf, 1, "2");
  Exigir(c, ie, uf, 2, "4");
  Digito(c, 9, Soma(ie, {1, 2, 3, 4, 5, 6, 7, 8}) % 9);
  return c;
}

TCalculo SP(const std::string &ie, std::string_view) {
  TCalculo c = Inicio(ie);
  if (ie[0] == 'P') {
    // Rural producer: P, eight digits, check digit, three digits.
    Digito(c, 10, Soma(std::string_view(ie).substr(1), {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10);
  } else {
    Digito(c, 9, Soma(ie, {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10);
    Digito(c, 12, Soma(c.Esperado, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11 % 10);
  }
  return c;
}

TCalculo TO(const std::string &ie, std::string_view uf) {
  if (ie.size() == 9) return Padrao9(ie);
  // Eleven digits: the 3rd and 4th (kind of company) stay out of the sum.
  TCalculo c = Inicio(ie);
  const std::string_view tipo = std::string_view(ie).substr(2, 2);
  if (tipo != "01" && tipo != "02" && tipo != "03" && tipo != "99") Invalida(c, uf);
  const std::string base = ie.substr(0, 2) + ie.substr(4, 6);
  Digito(c, 11, Mod11(SomaDecrescente(base, 9)));
  return c;
}

struct TRegraIE {
  std::string_view UF;
  int Tamanho;      // the usual length
  int Alternativo;  // another accepted length, 0 when none (SP's rural
                    // producer, "P" + 12 digits, is recognised by its "P")
  TCalculo (*Calcular)(const std::string &ie, std::string_view uf);
};

constexpr TRegraIE Regras[] = {
    {"AC", 13, 0, AC}, {"AL", 9, 0, AL},       {"AP", 9, 0, AP},       {"AM", 9, 0, AM},
    {"BA", 9, 8, BA},  {"CE", 9, 0, Simples9}, {"DF", 13, 0, DF},      {"ES", 9, 0, Simples9},
    {"GO", 9, 0, GO},  {"MA", 9, 0, MA},       {"MT", 11, 0, MT},      {"MS", 9, 0, MS},
    {"MG", 13, 0, MG}, {"PA", 9, 0, PA},       {"PB", 9, 0, Simples9}, {"PR", 10, 0, PR},
    {"PE", 9, 14, PE}, {"PI", 9, 0, Simples9}, {"RJ", 8, 0, RJ},       {"RN", 9, 10, RN},
    {"RS", 10, 0, RS}, {"RO", 14, 9, RO},      {"RR", 9, 0, RR},       {"SC", 9, 0, Simples9},
    {"SP", 12, 0, SP}, {"SE", 9, 0, Simples9}, {"TO", 9, 11, TO},
};

}  // namespace

std::string ConferirIEDaUF(std::string &ie, std::string_view uf, bool ajustarTamanho,
                           bool exibeDigitoCorreto, std::string &digitoCalculado) {
  digitoCalculado.clear();
  if (ie == "ISENTO") return {};

  const TRegraIE *regra = nullptr;
  for (const auto &r : Regras)
    if (r.UF == uf) regra = &r;
  if (regra == nullptr) return "Insc.Estadual inválida para " + std::string(uf);

  const bool produtorRuralSP = uf == "SP" && !ie.empty() && ie[0] == 'P';
  for (std::size_t i = produtorRuralSP ? 1 : 0; i < ie.size(); ++i)
    if (ie[i] < '0' || ie[i] > '9') return "Caracteres inválidos na Inscrição Estadual";

  if (ajustarTamanho && !produtorRuralSP && static_cast<int>(ie.size()) < regra->Tamanho)
    ie.insert(0, regra->Tamanho - ie.size(), '0');

  const int tamanho = static_cast<int>(ie.size());
  const int esperado = produtorRuralSP ? 13 : regra->Tamanho;
  const bool tamanhoAceito =
      tamanho == esperado || (regra->Alternativo != 0 && tamanho == regra->Alternativo);
  if (!tamanhoAceito) {
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "Tamanho inválido: Esperado %d caracteres, mas foram digitados somente %d "
                  "caracteres.",
                  esperado, tamanho);
    return buf;
  }

  TCalculo c = regra->Calcular(ie, uf);
  digitoCalculado = c.Digitos;
  if (!c.Erro.empty()) return c.Erro;
  if (c.Esperado != ie) {
    std::string msg = "Dígito verificador inválido.";
    if (exibeDigitoCorreto) msg += ".. Calculado: " + c.Digitos;
    return msg;
  }
  return {};
}
