// The monotonic clock that every time-out and re-check interval reads (the
// HTTP time-out, the send thread's deadline, the schema cache's look at its
// files).  Like Now() in DateTime.h it is a seam: a test installs its own
// clock and makes time pass without waiting for it.
#pragma once

#include <chrono>
#include <functional>

using TInstanteMonotonico = std::chrono::steady_clock::time_point;

// steady_clock's now, or the clock a test installed.
TInstanteMonotonico AgoraMonotonico();
// Replaces the clock; an empty function restores steady_clock.
void SetRelogioMonotonicoForTesting(std::function<TInstanteMonotonico()> relogio);
