#include "nfe/model/RelogioMonotonico.h"

#include <mutex>

namespace {

std::mutex gTrava;
std::function<TInstanteMonotonico()> gRelogio;

}  // namespace

TInstanteMonotonico AgoraMonotonico() {
  {
    std::lock_guard trava(gTrava);
    if (gRelogio) return gRelogio();
  }
  return std::chrono::steady_clock::now();
}

void SetRelogioMonotonicoForTesting(std::function<TInstanteMonotonico()> relogio) {
  std::lock_guard trava(gTrava);
  gRelogio = std::move(relogio);
}
