#!/usr/bin/env bash
# Fails when a C++ source of the tree differs from what .clang-format makes of it.
# Run with the project folder as argument (ctest passes it); `--corrigir` rewrites the files instead.
set -euo pipefail
raiz="${1:-$(dirname "$0")/..}"
cd "$raiz"
corrigir=0
[ "${2:-}" = "--corrigir" ] && corrigir=1

if ! command -v clang-format >/dev/null; then
  echo "clang-format não encontrado (pacote clang-format)" >&2
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t arquivos < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t arquivos < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -type f -print | grep -v '^./build')
fi

if [ "$corrigir" = 1 ]; then
  printf '%s\0' "${arquivos[@]}" | xargs -0 clang-format -i
  exit 0
fi

saida="$(mktemp)"
trap 'rm -f "$saida"' EXIT
if ! printf '%s\0' "${arquivos[@]}" | xargs -0 clang-format --dry-run --Werror 2>"$saida"; then
  grep -E '^[^ ].*: (error|warning):' "$saida" | cut -d: -f1 | sort -u | sed 's/^/fora do formato: /' >&2
  echo "Corrija com: scripts/verificar-formatacao.sh . --corrigir" >&2
  exit 1
fi
