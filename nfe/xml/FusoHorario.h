// Date-times of the layout with their offset from UTC ("2021-10-08T14:05:09-03:00")
// and the program-wide choice of how that offset is found.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "nfe/model/DateTime.h"

enum TTimeZoneModoDeteccao : int { tzSistema, tzPCN, tzManual };

class TTimeZoneConf {
public:
  TTimeZoneConf() = default;
  TTimeZoneConf(const TTimeZoneConf &outro);
  TTimeZoneConf &operator=(const TTimeZoneConf &outro);

  // The instance every note generation of the calling thread reads; the
  // component copies its own settings into it before each generation.
  static TTimeZoneConf &Compartilhada();

  TTimeZoneModoDeteccao ModoDeteccao() const;
  // Any mode but tzManual empties TimeZoneStr; tzManual with no text takes
  // the system's current offset.
  void SetModoDeteccao(TTimeZoneModoDeteccao modo);

  std::string TimeZoneStr() const;
  // Only tzManual keeps a text: a blank one becomes the system's current
  // offset, any other must look like "-03:00" (EFiscalDFeException otherwise,
  // and the previous value stays).
  void SetTimeZoneStr(std::string_view valor);

  // Copies mode and text without checks.
  void Assign(const TTimeZoneConf &origem);

private:
  mutable std::mutex FMutex;
  TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
  std::string FTimeZoneStr;
};

// "+hh:mm" / "-hh:mm" for an offset in minutes ("+" for zero).
std::string FormatarFusoHorario(int minutos);

// The offset text for a state and date by the shared configuration's mode.
std::string SufixoFusoHorario(std::string_view UF, TDateTime DataHora);
std::string SufixoFusoHorario(std::string_view UF, TDateTime DataHora, const TTimeZoneConf &conf);

// yyyy-mm-ddThh:nn:ss followed by the offset; fractions of a second dropped.
std::string DataHoraComFuso(TDateTime DataHora, std::string_view UF);
// The same with the offset the date-time was read with ("-04:00"), so the
// instant stays; the configured zone's when `fusoLido` is empty.
std::string DataHoraComFuso(TDateTime DataHora, std::string_view UF, std::string_view fusoLido);

// The offset at the end of a date-time of the layout ("2021-10-08T14:05:09-04:00"
// gives "-04:00", a final "Z" gives "+00:00"); "" when it carries none.
std::string FusoDoTexto(std::string_view dataHora);

// A date-time read with the offset `fusoLido` as the wall time of the same
// instant in the zone `conf` gives for the state (unchanged when `fusoLido`
// is empty), for a caller that asks for another zone.
TDateTime DataHoraNoFuso(TDateTime DataHora, std::string_view fusoLido, std::string_view UF,
                         const TTimeZoneConf &conf);

// The historical Brazilian daylight-saving seasons (last one ended in
// February 2019), used by the tzPCN mode for the states that kept it.
bool HorarioDeVeraoPCN(TDateTime DataHora);
// Whether the state (abbreviation, upper case) kept daylight-saving time and
// the date falls in one of those seasons.
bool HorarioDeVeraoNaUF(std::string_view UF, TDateTime DataHora);
