#!/usr/bin/env bash
# make demo: the whole contingency cycle on one machine.
#   bash scripts/demo.sh <build dir> [comunicador options...]
#
# 1. throw-away certificates (a test CA, the simulator's server certificate
#    and the shop's certificate, imported into a certificate folder);
# 2. the SEFAZ simulator on a free loopback port, with an endpoint table
#    pointing at it and the NCM 21069090 refused (778);
# 3. the demo POS database (Firebird, embedded engine: no server) with a
#    dozen sales issued offline (resources/db/firebird/demo.sql and
#    demo-ciclo.sql), and the POS stand-in (pdv-demo) writing the XML the POS
#    saved for some of them, authorising one at the simulator beforehand and
#    putting two into a folder for folder mode;
# 4. the communicator: the window when there is a display (quit with the tray
#    menu's "Sair" or Ctrl+C here), else one cycle without window; then
#    folder mode on the folder if its files are still there;
# 5. the simulator stopped, and where everything ended up.
#
# Every run starts from scratch: the demo folder (DEMO_PASTA, default
# <build dir>/demo) is wiped and seeded again.  DEMO_ESPERA sets the pause
# after each sale in ms (default 1000; the communicator's own default is
# 10000).  DEMO_REGIME=normal makes the issuer a normal-regime shop in Rio de
# Janeiro (resources/db/firebird/demo-regime-normal.sql) instead of a
# Simples Nacional one in Mato Grosso.
set -euo pipefail

[ $# -ge 1 ] || { echo "Uso: $0 <pasta do build> [opções do comunicador]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
raiz=$(cd "$(dirname "$0")/.." && pwd)
demo=${DEMO_PASTA:-$build/demo}
bin=$build/bin
regime=${DEMO_REGIME:-simples}
espera=${DEMO_ESPERA:-1000}
case "$regime" in
  simples | normal) ;;
  *) echo "DEMO_REGIME deve ser simples ou normal." >&2; exit 2 ;;
esac

for p in comunicador sefaz-simulador pdv-demo nfe; do
  [ -x "$bin/$p" ] || { echo "$p não encontrado em $bin: compile antes (make build)." >&2; exit 1; }
done
command -v isql-fb >/dev/null || { echo "isql-fb não encontrado: instale firebird3.0-utils." >&2; exit 1; }

echo "== Preparando a demonstração em $demo (apagada e criada de novo a cada execução)"
rm -rf "$demo"
mkdir -p "$demo/firebird-lock" "$demo/log" "$demo/pdv/xml" "$demo/pasta-xml/caixa-antigo"
for p in salvar transmitidas canceladas inutilizadas contingencias validadas pdf; do
  mkdir -p "$demo/nfce/$p"
done
# The embedded engine keeps its lock files here instead of /tmp/firebird.
export FIREBIRD_LOCK=$demo/firebird-lock

# --- certificates and the simulator -------------------------------------------------------
sim=$demo/simulador
bash "$raiz/scripts/simulador-certificados.sh" "$sim" >/dev/null
# The CSC the demo cash register holds in PARAMETROS.
printf '%s\n' 'CSC-DE-DEMONSTRACAO-0000000000000001' >"$sim/csc.txt"
importado=$("$bin/nfe" certificado importar "$sim/cliente.pfx" --senha-arquivo "$sim/cliente.senha" \
  --pasta "$demo/certificados")
serie=$(sed -n 's/^Use NumeroSerie = \([0-9A-F]*\).*/\1/p' <<<"$importado")
[ -n "$serie" ] || { echo "Falha ao importar o certificado da demonstração:" >&2; echo "$importado" >&2; exit 1; }

"$bin/sefaz-simulador" --porta 0 --certificado "$sim/servidor.pem" --chave "$sim/servidor.key" \
  --ca-clientes "$sim/ac.pem" --banco "$sim/sefaz-simulador.db" --tabela "$sim/FiscalNFeServicos.ini" \
  --csc-id 1 --csc-arquivo "$sim/csc.txt" --ncm-rejeitados 21069090 >"$sim/simulador.log" 2>&1 &
pid_simulador=$!
parar_simulador() {
  if kill -0 "$pid_simulador" 2>/dev/null; then
    kill "$pid_simulador" 2>/dev/null || true
    wait "$pid_simulador" 2>/dev/null || true
  fi
}
trap parar_simulador EXIT
for _ in $(seq 1 100); do
  grep -q 'pronto em' "$sim/simulador.log" 2>/dev/null && break
  kill -0 "$pid_simulador" 2>/dev/null || break
  sleep 0.1
done
grep -q 'pronto em' "$sim/simulador.log" || {
  echo "O simulador da SEFAZ não iniciou:" >&2; cat "$sim/simulador.log" >&2; exit 1; }
echo "== $(grep 'pronto em' "$sim/simulador.log")"

# --- the POS database ---------------------------------------------------------------------
sql_texto() { printf "'%s'" "${1//\'/\'\'}"; }
banco=$demo/DATPDV.FDB
for f in demo demo-ciclo; do
  dados=$(<"$raiz/resources/db/firebird/$f.sql")
  printf '%s\n' "${dados//@PASTA_DEMO@/$demo}" >"$demo/$f.sql"
done
cat >"$demo/criar.sql" <<SQL
SET NAMES UTF8;
CREATE DATABASE $(sql_texto "$banco") USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;
INPUT $(sql_texto "$raiz/resources/db/firebird/schema.sql");
INPUT $(sql_texto "$demo/demo.sql");
INPUT $(sql_texto "$demo/demo-ciclo.sql");
UPDATE PARAMETROS SET NFCE_NUMERO_SERIE_CERTIFICADO = '$serie';
COMMIT;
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
; embedded engine (empty Server); the authority is the simulator.
[Firebird]
Server =
Database = $banco
User_Name = SYSDBA

[Log]
Pasta = $demo/log

[NFCe]
PastaCertificados = $demo/certificados
TabelaServicos = $sim/FiscalNFeServicos.ini
CAs = $sim/ac.pem

[Ciclo]
EsperaVenda = $espera
INI

# --- what the POS left behind -------------------------------------------------------------
echo "== PDV: vendas emitidas em contingência"
"$bin/pdv-demo" -firebird --config "$config" 105 106 107 110
"$bin/pdv-demo" -firebird --config "$config" --autorizar 109
"$bin/pdv-demo" -firebird --config "$config" --pasta "$demo/pasta-xml" 111
"$bin/pdv-demo" -firebird --config "$config" --pasta "$demo/pasta-xml/caixa-antigo" 112

# --- the communicator ---------------------------------------------------------------------
args=(-firebird --config "$config")
janela=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then janela=0; fi
case " $* " in *" --sem-janela "* | *" --uma-vez "* | *" --pasta "*) janela=0 ;; esac
if [ "$janela" = 0 ]; then
  case " $* " in
    *" --sem-janela "* | *" --uma-vez "*) ;;
    *) args+=(--sem-janela --uma-vez) ;;
  esac
else
  args+=(--mostrar)
  echo "== Janela aberta: acompanhe o ciclo; \"Abrir Pasta e processar contingências\" com"
  echo "   $demo/pasta-xml envia os XML da pasta.  Para sair: menu da bandeja \"Sair\" ou Ctrl+C."
fi
echo "== Executando: $bin/comunicador ${args[*]} $*"
status=0
"$bin/comunicador" "${args[@]}" "$@" || status=$?

if [ -n "$(find "$demo/pasta-xml" -iname '*.xml' -print -quit)" ]; then
  echo "== Modo pasta: $bin/comunicador -firebird --config $config --pasta $demo/pasta-xml --uma-vez"
  "$bin/comunicador" -firebird --config "$config" --pasta "$demo/pasta-xml" --uma-vez || status=$?
fi
parar_simulador

cat >"$demo/vendas.sql" <<'SQL'
SET LIST OFF;
SELECT NFCE_NUM, OFFLINE, NFCE_PROTOCOLO, WEB_EX, EX, CANCELADO, NFCE_CANCELADA,
  CAST(SUBSTRING(ERRO_CONTINGENCIA FROM 1 FOR 60) AS VARCHAR(60)) AS ERRO
FROM CUPOM WHERE COD_CAIXA = 1 ORDER BY NFCE_NUM;
SQL
echo
echo "== Resultado"
echo "Log:                     $demo/log/logNotasOffline.txt"
echo "XML transmitidos:        $demo/nfce/transmitidas/<AAAAMM>/<chave>-nfe.xml"
echo "XML cancelados:          $demo/nfce/canceladas/<AAAAMM>/<chave>-nfe.xml"
echo "Eventos de cancelamento: $demo/nfce/salvar"
echo "DANFE em PDF:            $demo/nfce/pdf"
echo "XML que o PDV deixou:    $demo/pdv/xml (os enviados saem daqui), $demo/pasta-xml"
echo "Simulador da SEFAZ:      $sim/simulador.log"
echo "Banco:                   $banco (isql-fb -u SYSDBA $banco)"
echo
find "$demo/nfce" "$demo/pdv" "$demo/pasta-xml" -type f | sed "s|^$demo/|  |" | sort
echo
echo "Vendas do caixa 1 (CUPOM):"
isql-fb -q -u SYSDBA "$banco" -i "$demo/vendas.sql" 2>&1 || true
exit "$status"
