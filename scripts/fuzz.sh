#!/usr/bin/env bash
# Runs each fuzz target for a fixed time, one after the other, on one core.
#   scripts/fuzz.sh BUILD_DIR SECONDS TARGET...
# Seeds come from ../shared/samples and resources/ at run time (nothing is
# copied into the project); what each run learns stays in
# BUILD_DIR/corpus/<target>, the inputs that crash in BUILD_DIR/crashes/<target>,
# the fuzzer's output in BUILD_DIR/logs/<target>.log.  Exits 1 when any
# target found something.
set -uo pipefail

build=$1
segundos=$2
shift 2
raiz=$(cd "$(dirname "$0")/.." && pwd)
shared=${NFE_SHARED_DIR:-$raiz/../shared}
amostras=$shared/samples

sementes() {
  local alvo=$1 dest=$build/sementes/$1
  rm -rf "$dest"
  mkdir -p "$dest"
  case $alvo in
    fuzz_nota)
      cp "$amostras"/signed/*.xml "$amostras"/reforma_tributaria/*.xml "$dest"/ 2>/dev/null
      cp "$raiz"/resources/exemplos/*.xml "$dest"/ ;;
    fuzz_respostas)
      cp "$amostras"/sefaz_responses/*.xml "$dest"/ 2>/dev/null ;;
    fuzz_tabela_servicos)
      cp "$raiz"/resources/FiscalNFeServicos.ini "$dest"/
      # A few sections alone, so that short inputs start from real ones.
      awk -v d="$dest" '/^\[/{n++} n>0 && n<=12 {print > (d "/secao" n ".ini")}' \
        "$raiz"/resources/FiscalNFeServicos.ini ;;
    fuzz_configuracao)
      cp "$raiz"/fuzz/sementes/configuracao/*.ini "$dest"/ ;;
  esac
}

dicionario() {
  case $1 in
    fuzz_tabela_servicos | fuzz_configuracao) echo "$raiz/fuzz/ini.dict" ;;
    *) echo "$raiz/fuzz/xml.dict" ;;
  esac
}

achados=0
resumo=()
for alvo in "$@"; do
  sementes "$alvo"
  mkdir -p "$build/corpus/$alvo" "$build/crashes/$alvo" "$build/logs"
  log=$build/logs/$alvo.log
  echo "== $alvo: ${segundos}s (log: $log)"
  # One input may take at most 10 s; UBSan stops at its first report.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
    nice -n 5 "$build/fuzz/$alvo" \
      -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="$(dicionario "$alvo")" \
      -artifact_prefix="$build/crashes/$alvo/" \
      "$build/corpus/$alvo" "$build/sementes/$alvo" >"$log" 2>&1
  rc=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  n=$(find "$build/crashes/$alvo" -type f | wc -l)
  linha="$alvo: rc=$rc execs=${execs:-?} ${cov:-} achados=$n"
  echo "$linha"
  resumo+=("$linha")
  if [ "$rc" -ne 0 ] || [ "$n" -gt 0 ]; then
    achados=1
    tail -40 "$log"
  fi
done

echo "== resumo"
printf '%s\n' "${resumo[@]}"
exit $achados
