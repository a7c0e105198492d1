#!/usr/bin/env bash
# make demo: builds the demo POS database (Firebird, embedded engine: no
# server) from resources/db and runs the communicator on it.
#   bash scripts/demo.sh <build dir> [comunicador options...]
# Without a display it runs with --sem-janela.  DEMO_PASTA chooses the demo
# folder (default <build dir>/demo); it is rebuilt from scratch on every run.
# DEMO_REGIME=normal makes the demo issuer a normal-regime shop in Rio de
# Janeiro (resources/db/firebird/demo-regime-normal.sql) instead of a Simples
# Nacional one in Mato Grosso.
set -euo pipefail

[ $# -ge 1 ] || { echo "Uso: $0 <pasta do build> [opções do comunicador]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
raiz=$(cd "$(dirname "$0")/.." && pwd)
demo=${DEMO_PASTA:-$build/demo}
exe=$build/bin/comunicador
regime=${DEMO_REGIME:-simples}
case "$regime" in
  simples | normal) ;;
  *) echo "DEMO_REGIME deve ser simples ou normal." >&2; exit 2 ;;
esac

[ -x "$exe" ] || { echo "comunicador não encontrado em $exe: compile antes (make build)." >&2; exit 1; }
command -v isql-fb >/dev/null || { echo "isql-fb não encontrado: instale firebird3.0-utils." >&2; exit 1; }

rm -rf "$demo"
mkdir -p "$demo/firebird-lock" "$demo/log" "$demo/pdv/xml"
for p in salvar transmitidas canceladas inutilizadas contingencias validadas pdf; do
  mkdir -p "$demo/nfce/$p"
done
# The embedded engine keeps its lock files here instead of /tmp/firebird.
export FIREBIRD_LOCK=$demo/firebird-lock

sql_texto() { printf "'%s'" "${1//\'/\'\'}"; }

banco=$demo/DATPDV.FDB
dados=$(<"$raiz/resources/db/firebird/demo.sql")
printf '%s\n' "${dados//@PASTA_DEMO@/$demo}" >"$demo/dados.sql"
cat >"$demo/criar.sql" <<SQL
SET NAMES UTF8;
CREATE DATABASE $(sql_texto "$banco") USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;
INPUT $(sql_texto "$raiz/resources/db/firebird/schema.sql");
INPUT $(sql_texto "$demo/dados.sql");
SQL
if [ "$regime" = normal ]; then
  echo "INPUT $(sql_texto "$raiz/resources/db/firebird/demo-regime-normal.sql");" >>"$demo/criar.sql"
fi
if ! isql-fb -q -bail -i "$demo/criar.sql" >"$demo/isql.log" 2>&1; then
  echo "Falha ao criar o banco de demonstração:" >&2
  cat "$demo/isql.log" >&2
  exit 1
fi

config=$demo/comunicador.ini
cat >"$config" <<INI
; Demo settings: the POS database is a local Firebird file opened by the
; embedded engine (empty Server).
[Firebird]
Server =
Database = $banco
User_Name = SYSDBA

[Log]
Pasta = $demo/log
INI

args=(-firebird --config "$config")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  case " $* " in
    *" --sem-janela "* | *" --uma-vez "*) ;;
    *) args+=(--sem-janela) ;;
  esac
fi

echo "Banco de demonstração: $banco"
echo "Configuração:          $config"
echo "Log:                   $demo/log/logNotasOffline.txt"
echo "Executando: $exe ${args[*]} $*"
exec "$exe" "${args[@]}" "$@"
