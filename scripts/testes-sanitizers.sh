#!/usr/bin/env bash
# The whole test suite of a build made with -DNFE_SANITIZERS=ON (run from its
# folder; extra arguments go to ctest).  A sanitizer report fails the test
# that triggered it: UBSan and ASan stop the process.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$raiz/scripts/sanitizers.supp:print_suppressions=0
exec ctest --output-on-failure --timeout 1200 "$@"
