/*
 * Tests the offset suffix written after date-times under the three detection modes of
 * TTimeZoneConf: the machine's current offset, per-state rules with the old daylight-saving
 * seasons, and a manual value checked on entry. The fixture fixes the machine's offset through
 * SetUtcOffsetForTesting. It also resets the shared configuration that SufixoFusoHorario and
 * DataHoraComFuso use when given none, so no test leaks its mode into another. Other cases parse
 * an offset back out of a date-time text and move a time read at one offset into the configured
 * zone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nfe/model/FiscalException.h"
#include "nfe/xml/FusoHorario.h"

namespace {

// Fixes the machine's offset and restores the shared configuration.
class FusoHorario : public ::testing::Test {
protected:
  // -180 minutes, so system mode expects -03:00 unless a test calls Offset again.
  void SetUp() override {
    Offset(-180);
    TTimeZoneConf::Compartilhada().SetModoDeteccao(tzSistema);
  }
  void TearDown() override {
    TTimeZoneConf::Compartilhada().SetModoDeteccao(tzSistema);
    // An empty function removes the fixed offset set in SetUp.
    SetUtcOffsetForTesting({});
  }
  static void Offset(int minutos) {
    SetUtcOffsetForTesting([minutos] { return minutos; });
  }
  // Returns the text of the exception that SetTimeZoneStr throws, or empty when the text is
  // accepted.
  static std::string Mensagem(TTimeZoneConf &conf, const std::string &texto) {
    try {
      conf.SetTimeZoneStr(texto);
    } catch (const EFiscalDFeException &e) {
      return e.what();
    }
    return {};
  }
};

TDateTime Data(int a, int m, int d, int h = 0, int n = 0, int s = 0) {
  return EncodeDateTime(a, m, d, h, n, s);
}

}  // namespace

TEST_F(FusoHorario, ModoSistemaUsaODeslocamentoAtual) {
  EXPECT_EQ(SufixoFusoHorario("SP", Data(2017, 12, 1)), "-03:00");
  Offset(0);
  EXPECT_EQ(SufixoFusoHorario("SP", Data(2017, 12, 1)), "+00:00");
  Offset(-210);
  EXPECT_EQ(SufixoFusoHorario("AM", Data(2017, 12, 1)), "-03:30");
  Offset(330);
  // In system mode neither state nor date matters: +330 minutes becomes +05:30 even for an empty
  // UF and date 0.
  EXPECT_EQ(SufixoFusoHorario("", 0), "+05:30");
  Offset(-120);
  // The offset in force now, not at the given date.
  EXPECT_EQ(SufixoFusoHorario("SP", Data(2021, 6, 1)), "-02:00");
}

TEST_F(FusoHorario, ModoPCNPorEstadoComHorarioDeVerao) {
  auto &conf = TTimeZoneConf::Compartilhada();
  conf.SetModoDeteccao(tzPCN);
  struct Caso {
    std::string UF;
    TDateTime Data;
    std::string Fuso;
  };
  // In December 2017, inside a season, SP, the empty UF and lowercase sp give -02:00, and MT moves
  // from -04:00 to -03:00. AM gives -04:00 in both dates shown, and EX gives -03:00.
  const std::vector<Caso> casos = {
      {"SP", Data(2017, 12, 1), "-02:00"}, {"SP", Data(2021, 12, 1), "-03:00"},
      {"AM", Data(2017, 12, 1), "-04:00"}, {"AM", Data(2021, 6, 1), "-04:00"},
      {"AC", Data(2017, 12, 1), "-05:00"}, {"MT", Data(2017, 12, 1), "-03:00"},
      {"MT", Data(2017, 6, 1), "-04:00"},  {"BA", Data(2017, 12, 1), "-03:00"},
      {"RR", Data(2017, 12, 1), "-04:00"}, {"", Data(2017, 12, 1), "-02:00"},
      {"90", Data(2017, 12, 1), "-02:00"}, {"91", Data(2017, 6, 1), "-03:00"},
      {"sp", Data(2017, 12, 1), "-02:00"}, {"EX", Data(2017, 12, 1), "-03:00"},
  };
  for (const auto &c : casos) EXPECT_EQ(SufixoFusoHorario(c.UF, c.Data), c.Fuso) << c.UF;
}

TEST_F(FusoHorario, DatasDoHorarioDeVerao) {
  struct Caso {
    TDateTime Data;
    bool Verao;
  };
  const std::vector<Caso> casos = {
      // 2017/18: third Sunday of October to third Sunday of February.
      {Data(2017, 10, 14, 23, 59, 59), false},
      {Data(2017, 10, 15), true},
      {Data(2018, 1, 10, 12), true},
      {Data(2018, 2, 18), true},  // both instants included
      {Data(2018, 2, 18, 0, 0, 1), false},
      // 2018/19: first Sunday of November.
      {Data(2018, 10, 21), false},
      {Data(2018, 11, 3, 23), false},
      {Data(2018, 11, 4), true},
      {Data(2019, 2, 17), true},
      {Data(2019, 2, 18), false},
      // No season from 2019 on.
      {Data(2019, 11, 10), false},
      {Data(2020, 1, 15), false},
      // 2011/12: the third Sunday of February 2012 was Carnival Sunday, so
      // the season ran one week longer.
      {Data(2011, 10, 15, 23), false},
      {Data(2011, 10, 16), true},
      {Data(2012, 2, 19, 12), true},
      {Data(2012, 2, 26), true},
      {Data(2012, 2, 26, 12), false},
      {Data(2012, 6, 1), false},
  };
  // The start day counts from 00:00:00. The end day counts only at its first instant, so
  // 2018-02-18 00:00:00 is in and one second later is out.
  for (const auto &c : casos)
    EXPECT_EQ(HorarioDeVeraoPCN(c.Data), c.Verao) << FormatDateTime("yyyy-mm-dd hh:nn:ss", c.Data);
}

TEST_F(FusoHorario, ModoManualEMensagens) {
  // A local configuration passed explicitly to SufixoFusoHorario below, so the shared one is
  // untouched.
  TTimeZoneConf conf;
  EXPECT_EQ(conf.ModoDeteccao(), tzSistema);
  // Outside the manual mode nothing is kept.
  conf.SetTimeZoneStr("-05:00");
  EXPECT_EQ(conf.TimeZoneStr(), "");

  conf.SetModoDeteccao(tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");  // the system's offset
  EXPECT_EQ(Mensagem(conf, "+14:00"), "");
  EXPECT_EQ(conf.TimeZoneStr(), "+14:00");
  EXPECT_EQ(SufixoFusoHorario("SP", Data(2017, 12, 1), conf), "+14:00");

  // Accepted hours run from -11 to +14. An hour of -12, an hour of +15 and a non-digit hour all
  // get the same hour message.
  EXPECT_EQ(Mensagem(conf, "-12:00"), "Hora deve estar entre -11 a +14. Ex: -03:00");
  EXPECT_EQ(Mensagem(conf, "+15:00"), "Hora deve estar entre -11 a +14. Ex: -03:00");
  EXPECT_EQ(Mensagem(conf, "-0a:00"), "Hora deve estar entre -11 a +14. Ex: -03:00");
  EXPECT_EQ(Mensagem(conf, "-03:60"), "Minuto deve estar entre 0 a 59. Ex: -03:00");
  EXPECT_EQ(Mensagem(conf, "003:00"), "Primeiro caractere deve ser \"+,-\". Ex: -03:00");
  EXPECT_EQ(Mensagem(conf, "03:00"), "Tamanho de TimeZone deve ser 6. Ex: -03:00");
  EXPECT_EQ(Mensagem(conf, "-03-00"), "Quarto caractere deve ser \":\". Ex: -03:00");
  EXPECT_EQ(conf.TimeZoneStr(), "+14:00");  // every refusal kept the value
  // -11:30 is accepted, so the range applies to the hour digits alone.
  EXPECT_EQ(Mensagem(conf, "-11:30"), "");
  EXPECT_EQ(Mensagem(conf, "   "), "");
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");  // blank: the system's offset

  // Assign copies both the mode and the kept text.
  TTimeZoneConf copia;
  copia.Assign(conf);
  EXPECT_EQ(copia.ModoDeteccao(), tzManual);
  EXPECT_EQ(copia.TimeZoneStr(), "-03:00");

  // Leaving manual mode clears the kept text.
  conf.SetModoDeteccao(tzPCN);
  EXPECT_EQ(conf.TimeZoneStr(), "");
}

TEST_F(FusoHorario, DataHoraComFuso) {
  const TDateTime dh = EncodeDateTime(2021, 10, 8, 14, 5, 9, 900);
  // The 900 milliseconds are dropped, not rounded up to 14:05:10.
  EXPECT_EQ(DataHoraComFuso(dh, "SP"), "2021-10-08T14:05:09-03:00");
  EXPECT_EQ(DataHoraComFuso(EncodeDateTime(2021, 1, 2, 3, 4, 5), ""), "2021-01-02T03:04:05-03:00");
  TTimeZoneConf::Compartilhada().SetModoDeteccao(tzPCN);
  // RS in December 2017 falls inside a season, hence -02:00, while AC stays at -05:00.
  EXPECT_EQ(DataHoraComFuso(Data(2017, 12, 1, 8), "RS"), "2017-12-01T08:00:00-02:00");
  EXPECT_EQ(DataHoraComFuso(Data(2017, 12, 1, 8), "AC"), "2017-12-01T08:00:00-05:00");
}

TEST_F(FusoHorario, OFusoLidoFicaComAData) {
  struct Caso {
    const char *Texto, *Fuso;
  };
  const Caso casos[] = {
      {"2021-10-08T14:05:09-04:00", "-04:00"},
      {"2021-10-08T14:05:09+00:00", "+00:00"},
      {"2021-10-08T14:05:09Z", "+00:00"},
      {"2021-10-08T14:05:09.123-02:00", "-02:00"},
      {"2021-10-08T14:05:09", ""},
      {"2021-10-08", ""},
      {"2021-10-08T14:05:09-4:00", ""},
      {"2021-10-08T14:05:09-15:00", ""},
      {"2021-10-08T14:05:09 03:00", ""},
      {"", ""},
  };
  // A valid suffix is a sign, two hour digits, a colon and two minute digits, or Z for +00:00. A
  // one-digit hour, -15:00, a blank in place of the sign or no suffix all give empty.
  for (const Caso &c : casos) EXPECT_EQ(FusoDoTexto(c.Texto), c.Fuso) << c.Texto;

  // Written with the offset it was read with, whatever the machine's zone.
  Offset(0);
  const TDateTime dh = Data(2026, 12, 10, 7, 28, 14);
  // A suffix passed as the third argument is written as is, over the machine's offset of zero.
  EXPECT_EQ(DataHoraComFuso(dh, "AM", "-04:00"), "2026-12-10T07:28:14-04:00");
  EXPECT_EQ(DataHoraComFuso(dh, "AM", ""), "2026-12-10T07:28:14+00:00");
}

TEST_F(FusoHorario, LevarAOutroFusoMantemOInstante) {
  Offset(0);
  TTimeZoneConf conf;
  auto no = [&conf](TDateTime d, const char *fuso, const char *uf) {
    // Converts the time read at fuso into conf's zone, writes it, and keeps the first 19
    // characters so only the converted date and time are compared.
    return DataHoraComFuso(DataHoraNoFuso(d, fuso, uf, conf), uf, "").substr(0, 19);
  };
  const TDateTime dh = Data(2026, 12, 10, 7, 28, 14);
  // 07:28:14 at -04:00 is 11:28:14 at the machine's offset of zero.
  EXPECT_EQ(no(dh, "-04:00", "AM"), "2026-12-10T11:28:14");
  EXPECT_EQ(DataHoraNoFuso(dh, "", "AM", conf), dh);  // nothing read: unchanged
  // A zero date comes back unchanged even when there is an offset to convert from.
  EXPECT_EQ(DataHoraNoFuso(0, "-04:00", "AM", conf), 0);
  conf.SetModoDeteccao(tzManual);
  conf.SetTimeZoneStr("-03:00");
  // With manual -03:00 the same instant becomes 08:28:14, and 23:00 at +00:00 on 31 December
  // becomes 20:00 the same day.
  EXPECT_EQ(no(dh, "-04:00", "AM"), "2026-12-10T08:28:14");
  EXPECT_EQ(no(Data(2026, 12, 31, 23, 0, 0), "+00:00", "SP"), "2026-12-31T20:00:00");
  // By state, in an old daylight-saving season of RS (-02:00).
  conf.SetModoDeteccao(tzPCN);
  // 07:00 at -04:00 is 11:00 UTC, and RS at -02:00 gives 09:00.
  EXPECT_EQ(no(Data(2017, 12, 1, 7, 0, 0), "-04:00", "RS"), "2017-12-01T09:00:00");
}

TEST_F(FusoHorario, FormatoDoDeslocamento) {
  // Minutes from UTC become a signed HH:MM, so -570 is 9 hours 30 minutes behind.
  EXPECT_EQ(FormatarFusoHorario(-180), "-03:00");
  EXPECT_EQ(FormatarFusoHorario(0), "+00:00");
  EXPECT_EQ(FormatarFusoHorario(840), "+14:00");
  EXPECT_EQ(FormatarFusoHorario(-570), "-09:30");
}
