#!/usr/bin/env bash
# The picture of the communicator's window in docs/: the demo (scripts/demo.sh)
# run on a virtual display (Xvfb), the screen captured once the first cycle
# has ended and the countdown runs, then the program ended with SIGTERM.
#   bash scripts/captura-janela.sh <build dir> [PNG]
set -euo pipefail

[ $# -ge 1 ] || { echo "Uso: $0 <pasta do build> [arquivo.png]" >&2; exit 2; }
build=$(cd "$1" && pwd)
raiz=$(cd "$(dirname "$0")/.." && pwd)
saida=${2:-$raiz/docs/janela-comunicador.png}
command -v xvfb-run >/dev/null || { echo "xvfb-run não encontrado (pacote xvfb)." >&2; exit 1; }
command -v import >/dev/null || { echo "import não encontrado (pacote imagemagick)." >&2; exit 1; }
mkdir -p "$(dirname "$saida")"
export DEMO_PASTA=${DEMO_PASTA:-$build/demo-captura}
export DEMO_ESPERA=${DEMO_ESPERA:-300}

xvfb-run -a -s "-screen 0 520x600x24" bash -c '
  set -u
  bash "$0" "$1" >"$DEMO_PASTA.saida" 2>&1 &
  demo=$!
  # The cycle is over when the countdown label has started (the log says so).
  for _ in $(seq 1 600); do
    grep -q "NFC-e não enviadas" "$DEMO_PASTA/log/logNotasOffline.txt" 2>/dev/null && break
    sleep 0.2
  done
  sleep 3
  # No window manager: the window sits at the origin, 446 x 537.
  import -window root -crop 446x537+0+0 +repage "$2"
  filho=$(pgrep -P "$demo" -x comunicador || true)
  [ -n "$filho" ] && kill -TERM "$filho"
  wait "$demo" || true
' "$raiz/scripts/demo.sh" "$build" "$saida"
echo "Captura: $saida"
