// libFuzzer's entry for one target; NFE_ALVO_FUZZ names its function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/AlvosFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dados, std::size_t tamanho) {
  alvofuzz::NFE_ALVO_FUZZ(std::string_view(reinterpret_cast<const char *>(dados), tamanho));
  return 0;
}
