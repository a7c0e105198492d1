// The monotonic clock of the code under test (nfe/model/RelogioMonotonico.h)
// replaced, for the object's lifetime, by one the test drives: it moves
// forward by `passo` at every reading made on the thread that created it
// (readings on other threads see it as it is), and by Avancar.  A time-out
// then expires after a known number of readings, without waiting for it.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "nfe/model/RelogioMonotonico.h"

namespace testsupport {

class TRelogioMonotonicoDeTeste {
public:
  explicit TRelogioMonotonicoDeTeste(std::chrono::milliseconds passo = {})
      : FInicio(std::chrono::steady_clock::now()),
        FPasso(passo.count()),
        FDono(std::this_thread::get_id()) {
    SetRelogioMonotonicoForTesting([this] {
      const long long ms =
          std::this_thread::get_id() == FDono ? FDecorrido += FPasso : FDecorrido.load();
      return FInicio + std::chrono::milliseconds(ms);
    });
  }
  ~TRelogioMonotonicoDeTeste() { SetRelogioMonotonicoForTesting({}); }
  TRelogioMonotonicoDeTeste(const TRelogioMonotonicoDeTeste &) = delete;
  TRelogioMonotonicoDeTeste &operator=(const TRelogioMonotonicoDeTeste &) = delete;

  void Avancar(std::chrono::milliseconds quanto) { FDecorrido += quanto.count(); }
  // How far the clock has moved since it was installed.
  std::chrono::milliseconds Decorrido() const { return std::chrono::milliseconds(FDecorrido); }

private:
  const TInstanteMonotonico FInicio;
  const long long FPasso;
  const std::thread::id FDono;
  std::atomic<long long> FDecorrido{0};
};

}  // namespace testsupport
