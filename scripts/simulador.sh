#!/usr/bin/env bash
# make simulador: the SEFAZ simulator on https://127.0.0.1:8443 with
# throw-away certificates (made once), its state, its endpoint table and a
# CSC, all in one folder.
#   bash scripts/simulador.sh <build dir> [sefaz-simulador options...]
# SIMULADOR_PASTA chooses the folder (default <build dir>/simulador).  Stop it
# with Ctrl+C; a new start remembers what was authorised (--memoria forgets).
set -euo pipefail

[ $# -ge 1 ] || { echo "Uso: $0 <pasta do build> [opções do sefaz-simulador]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
raiz=$(cd "$(dirname "$0")/.." && pwd)
pasta=${SIMULADOR_PASTA:-$build/simulador}
exe=$build/bin/sefaz-simulador

[ -x "$exe" ] || { echo "sefaz-simulador não encontrado em $exe: compile antes (make build)." >&2; exit 1; }
bash "$raiz/scripts/simulador-certificados.sh" "$pasta"
exec "$exe" --certificado "$pasta/servidor.pem" --chave "$pasta/servidor.key" \
  --ca-clientes "$pasta/ac.pem" --banco "$pasta/sefaz-simulador.db" \
  --tabela "$pasta/FiscalNFeServicos.ini" --csc-id 1 --csc-arquivo "$pasta/csc.txt" "$@"
