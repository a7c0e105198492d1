#!/usr/bin/env bash
# Independent schema check of the writer: generates the conformance notes and
# validates each against the official schema with xmllint (network off).
#   validar_notas_xmllint.sh <nfe_gerar_notas_teste> <nfe_v4.00.xsd> <scratch folder> [--reforma]
# (--reforma adds the notes of the tax reform, for a PL_010 package).
set -euo pipefail
gerador=$1
schema=$2
pasta=$3
opcoes=("${@:4}")

command -v xmllint >/dev/null || { echo "xmllint não encontrado (pacote libxml2-utils)"; exit 1; }
[ -f "$schema" ] || { echo "schema não encontrado: $schema"; exit 1; }

rm -rf "$pasta"
mkdir -p "$pasta"
"$gerador" "$pasta" "${opcoes[@]}"

total=0
for nota in "$pasta"/*.xml; do
  total=$((total + 1))
  xmllint --noout --nonet --schema "$schema" "$nota"
done
[ "$total" -ge 5 ] || { echo "esperava ao menos 5 notas, gerei $total"; exit 1; }
echo "$total notas válidas"
