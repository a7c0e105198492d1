#include "nfe/xml/FusoHorario.h"

#include <cmath>

#include "nfe/model/FiscalException.h"

namespace {

std::string Dois(int v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + (v / 10) % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

std::string FusoDoSistema() {
  return FormatarFusoHorario(CurrentUtcOffsetMinutes());
}

void ConferirFusoManual(std::string_view t) {
  const char *const exemplo = " Ex: -03:00";
  if (t.size() != 6)
    throw EFiscalDFeException(std::string("Tamanho de TimeZone deve ser 6.") + exemplo);
  if (t[0] != '+' && t[0] != '-')
    throw EFiscalDFeException(std::string("Primeiro caractere deve ser \"+,-\".") + exemplo);
  if (t[3] != ':')
    throw EFiscalDFeException(std::string("Quarto caractere deve ser \":\".") + exemplo);
  auto doisDigitos = [](char a, char b, int &v) {
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    v = (a - '0') * 10 + (b - '0');
    return true;
  };
  int horas = 0, minutos = 0;
  if (!doisDigitos(t[1], t[2], horas) || (t[0] == '-' ? -horas : horas) < -11 ||
      (t[0] == '-' ? -horas : horas) > 14)
    throw EFiscalDFeException(std::string("Hora deve estar entre -11 a +14.") + exemplo);
  if (!doisDigitos(t[4], t[5], minutos) || minutos > 59)
    throw EFiscalDFeException(std::string("Minuto deve estar entre 0 a 59.") + exemplo);
}

// n-th Sunday (1-based) of a month.
TDateTime EnesimoDomingo(int ano, int mes, int n) {
  const TDateTime primeiro = EncodeDate(ano, mes, 1);
  const int dow = DayOfWeek(primeiro);  // 1 = Sunday
  return primeiro + (8 - dow) % 7 + 7 * (n - 1);
}

// Easter Sunday by Gauss's rule, as the daylight-saving decrees used it.
TDateTime Pascoa(int ano) {
  const int a = (19 * (ano % 19) + 24) % 30;
  const int b = (2 * (ano % 4) + 4 * (ano % 7) + 6 * a + 5) % 7;
  if (a + b < 10) return EncodeDate(ano, 3, 22 + a + b);
  return EncodeDate(ano, 4, a + b - 9);
}

bool InicioDoVerao(int ano, TDateTime &inicio) {
  if (ano < 2018)
    inicio = EnesimoDomingo(ano, 10, 3);
  else if (ano == 2018)
    inicio = EnesimoDomingo(ano, 11, 1);
  else
    return false;
  return true;
}

bool FimDoVerao(int ano, TDateTime &fim) {
  if (ano >= 2020) return false;
  fim = EnesimoDomingo(ano, 2, 3);
  const TDateTime domingoDeCarnaval = Pascoa(ano) - 49;
  if (fim == domingoDeCarnaval) fim += 7;
  return true;
}

bool Contem(std::string_view lista, std::string_view uf) {
  for (std::size_t i = 0; i + 2 <= lista.size(); i += 3)
    if (lista.substr(i, 2) == uf) return true;
  return false;
}

std::string FusoPCN(std::string_view ufInformada, TDateTime dataHora) {
  std::string uf;
  for (char c : ufInformada)
    if (static_cast<unsigned char>(c) > ' ')
      uf += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (uf.empty() || uf == "90" || uf == "91") uf = "DF";

  const bool verao = HorarioDeVeraoNaUF(uf, dataHora);
  if (Contem("AM RR RO MT MS", uf)) return verao ? "-03:00" : "-04:00";
  if (Contem("AP PA MA PI TO GO CE RN PB PE AL SE BA MG ES RJ SP PR SC RS DF", uf))
    return verao ? "-02:00" : "-03:00";
  if (uf == "AC") return "-05:00";
  return "-03:00";
}

}  // namespace

std::string FormatarFusoHorario(int minutos) {
  const char sinal = minutos < 0 ? '-' : '+';
  const int m = std::abs(minutos);
  std::string r(1, sinal);
  r += Dois(m / 60);
  r += ':';
  r += Dois(m % 60);
  return r;
}

bool HorarioDeVeraoNaUF(std::string_view uf, TDateTime dataHora) {
  return Contem("MT MS GO MG ES RJ SP PR SC RS DF", uf) && HorarioDeVeraoPCN(dataHora);
}

bool HorarioDeVeraoPCN(TDateTime dataHora) {
  const TDateTimeParts p = DecodeDateTime(dataHora);
  const int ano = p.Month < 10 ? p.Year - 1 : p.Year;
  TDateTime inicio = 0, fim = 0;
  if (!InicioDoVerao(ano, inicio) || !FimDoVerao(ano + 1, fim)) return false;
  return dataHora >= inicio && dataHora <= fim;
}

// --- TTimeZoneConf ---------------------------------------------------------

TTimeZoneConf::TTimeZoneConf(const TTimeZoneConf &outro) {
  Assign(outro);
}

TTimeZoneConf &TTimeZoneConf::operator=(const TTimeZoneConf &outro) {
  if (this != &outro) Assign(outro);
  return *this;
}

TTimeZoneConf &TTimeZoneConf::Compartilhada() {
  // One per thread: every writer sets it from its component's settings just
  // before writing, so threads preparing notes at once with components of
  // their own never read one another's.
  static thread_local TTimeZoneConf instancia;
  return instancia;
}

TTimeZoneModoDeteccao TTimeZoneConf::ModoDeteccao() const {
  std::lock_guard lock(FMutex);
  return FModoDeteccao;
}

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao modo) {
  std::lock_guard lock(FMutex);
  if (modo == FModoDeteccao) return;
  FModoDeteccao = modo;
  if (modo != tzManual)
    FTimeZoneStr.clear();
  else if (FTimeZoneStr.empty())
    FTimeZoneStr = FusoDoSistema();
}

std::string TTimeZoneConf::TimeZoneStr() const {
  std::lock_guard lock(FMutex);
  return FTimeZoneStr;
}

void TTimeZoneConf::SetTimeZoneStr(std::string_view valor) {
  std::lock_guard lock(FMutex);
  if (valor == FTimeZoneStr) return;
  if (FModoDeteccao != tzManual) {
    FTimeZoneStr.clear();
    return;
  }
  bool vazio = true;
  for (char c : valor)
    if (static_cast<unsigned char>(c) > ' ') vazio = false;
  if (vazio) {
    FTimeZoneStr = FusoDoSistema();
    return;
  }
  ConferirFusoManual(valor);
  FTimeZoneStr = std::string(valor);
}

void TTimeZoneConf::Assign(const TTimeZoneConf &origem) {
  if (this == &origem) return;
  TTimeZoneModoDeteccao modo;
  std::string texto;
  {
    std::lock_guard lock(origem.FMutex);
    modo = origem.FModoDeteccao;
    texto = origem.FTimeZoneStr;
  }
  std::lock_guard lock(FMutex);
  FModoDeteccao = modo;
  FTimeZoneStr = std::move(texto);
}

// --- offsets ---------------------------------------------------------------

std::string SufixoFusoHorario(std::string_view UF, TDateTime DataHora, const TTimeZoneConf &conf) {
  switch (conf.ModoDeteccao()) {
    case tzManual:
      return conf.TimeZoneStr();
    case tzPCN:
      return FusoPCN(UF, DataHora);
    case tzSistema:
    default:
      return FusoDoSistema();
  }
}

std::string SufixoFusoHorario(std::string_view UF, TDateTime DataHora) {
  return SufixoFusoHorario(UF, DataHora, TTimeZoneConf::Compartilhada());
}

std::string FusoDoTexto(std::string_view t) {
  if (t.size() > 19 && t.back() == 'Z') return "+00:00";
  if (t.size() < 25) return "";
  const std::string_view fuso = t.substr(t.size() - 6);
  auto digito = [](char c) { return c >= '0' && c <= '9'; };
  if ((fuso[0] != '+' && fuso[0] != '-') || !digito(fuso[1]) || !digito(fuso[2]) ||
      fuso[3] != ':' || !digito(fuso[4]) || !digito(fuso[5]))
    return "";
  const int horas = (fuso[1] - '0') * 10 + (fuso[2] - '0');
  const int minutos = (fuso[4] - '0') * 10 + (fuso[5] - '0');
  if (horas > 14 || minutos > 59) return "";
  return std::string(fuso);
}

namespace {

int MinutosDoFuso(std::string_view fuso) {
  const int m =
      ((fuso[1] - '0') * 10 + (fuso[2] - '0')) * 60 + (fuso[4] - '0') * 10 + (fuso[5] - '0');
  return fuso[0] == '-' ? -m : m;
}

}  // namespace

TDateTime DataHoraNoFuso(TDateTime DataHora, std::string_view fusoLido, std::string_view UF,
                         const TTimeZoneConf &conf) {
  if (fusoLido.size() != 6 || DataHora == 0) return DataHora;
  constexpr double MinutosPorDia = 24.0 * 60.0;
  const TDateTime utc = DataHora - MinutosDoFuso(fusoLido) / MinutosPorDia;
  // The zone of a state may depend on the date (the old daylight-saving
  // seasons): asked at the instant in the state's standard time, then again
  // at the wall time that gives.
  TDateTime local = utc + MinutosDoFuso(SufixoFusoHorario(UF, utc, conf)) / MinutosPorDia;
  local = utc + MinutosDoFuso(SufixoFusoHorario(UF, local, conf)) / MinutosPorDia;
  // Whole seconds, as the layout writes them: no 11:28:13.999 from the sums.
  constexpr double SegundosPorDia = MinutosPorDia * 60.0;
  return std::round(local * SegundosPorDia) / SegundosPorDia;
}

std::string DataHoraComFuso(TDateTime DataHora, std::string_view UF, std::string_view fusoLido) {
  const TDateTimeParts p = DecodeDateTime(DataHora);
  char buf[32];
  auto put = [&](int pos, int v, int largura) {
    for (int i = largura - 1; i >= 0; --i, v /= 10) buf[pos + i] = static_cast<char>('0' + v % 10);
  };
  put(0, p.Year, 4);
  buf[4] = '-';
  put(5, p.Month, 2);
  buf[7] = '-';
  put(8, p.Day, 2);
  buf[10] = 'T';
  put(11, p.Hour, 2);
  buf[13] = ':';
  put(14, p.Minute, 2);
  buf[16] = ':';
  put(17, p.Second, 2);
  std::string r(buf, 19);
  r += fusoLido.empty() ? SufixoFusoHorario(UF, DataHora) : std::string(fusoLido);
  return r;
}

std::string DataHoraComFuso(TDateTime DataHora, std::string_view UF) {
  return DataHoraComFuso(DataHora, UF, {});
}
