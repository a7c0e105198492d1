#!/usr/bin/env bash
# Independent check of `nfe preparar`: the writer's test notes, left as a
# point of sale leaves them, are prepared with a certificate made here by the
# openssl tool; every prepared NFC-e must verify with xmlsec1, validate with
# xmllint against the official schema and carry its signature after
# infNFeSupl; `nfe regerar` of a prepared file must give the same text back,
# whose signature still verifies.
#
#   preparar_xmlsec1.sh NFE GERAR_NOTAS SCHEMAS_DIR WORK_DIR
set -euo pipefail
nfe=$1
gerar=$2
schemas=$3
work=$4

rm -rf "$work"
mkdir -p "$work/notas" "$work/saida"
"$gerar" "$work/notas" >/dev/null

openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout "$work/chave.pem" \
  -out "$work/cert.pem" -subj "/C=BR/O=ICP-Brasil/CN=MERCADO EXEMPLO LTDA:11222333000181" \
  2>/dev/null
head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$work/senha"
openssl pkcs12 -export -inkey "$work/chave.pem" -in "$work/cert.pem" -out "$work/cert.pfx" \
  -passout "file:$work/senha"
head -c 27 /dev/urandom | base64 | tr -d '/+=' >"$work/csc"

falhas=0
preparadas=0
for nota in "$work"/notas/nfce_*.xml; do
  nome=$(basename "$nota")
  saida=$("$nfe" preparar "$nota" --pfx "$work/cert.pfx" --senha-arquivo "$work/senha" \
    --csc-id 1 --csc-arquivo "$work/csc" --schemas "$schemas" --pasta-saida "$work/saida" \
    --fuso -03:00 --ambiente 2 --uf SP) || { echo "FALHA preparar $nome"; falhas=$((falhas + 1)); continue; }
  arquivo=${saida#* }
  preparadas=$((preparadas + 1))
  if ! xmlsec1 --verify --id-attr:Id infNFe --insecure --enabled-key-data x509 "$arquivo" \
      >/dev/null 2>&1; then
    echo "FALHA xmlsec1 $nome"; falhas=$((falhas + 1))
  fi
  if ! xmllint --noout --nonet --schema "$schemas/nfe_v4.00.xsd" "$arquivo" >/dev/null 2>&1; then
    echo "FALHA xmllint $nome"; falhas=$((falhas + 1))
  fi
  if ! grep -q '</infNFeSupl><Signature xmlns=' "$arquivo"; then
    echo "FALHA posição da assinatura $nome"; falhas=$((falhas + 1))
  fi
  if grep -qF "$(cat "$work/csc")" "$arquivo"; then
    echo "FALHA o CSC aparece em $nome"; falhas=$((falhas + 1))
  fi
  "$nfe" regerar "$arquivo" --fuso -03:00 2>/dev/null | head -c -1 >"$work/regerada.xml"
  if ! cmp -s "$arquivo" "$work/regerada.xml"; then
    echo "FALHA regerar não devolve o mesmo texto: $nome"; falhas=$((falhas + 1))
  elif ! xmlsec1 --verify --id-attr:Id infNFe --insecure --enabled-key-data x509 \
      "$work/regerada.xml" >/dev/null 2>&1; then
    echo "FALHA xmlsec1 depois de regerar $nome"; falhas=$((falhas + 1))
  fi
done

echo "$preparadas NFC-e preparada(s), $falhas falha(s)"
[ "$preparadas" -ge 4 ] && [ "$falhas" -eq 0 ]
