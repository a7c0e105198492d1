#!/usr/bin/env bash
# Throw-away certificates for the SEFAZ simulator and its clients:
#   bash scripts/simulador-certificados.sh PASTA [CNPJ]
# PASTA gets (only what is missing is made; nothing is ever sent anywhere):
#   ac.pem                    test certification authority (--ca-clientes of the simulator)
#   servidor.pem servidor.key the simulator's certificate (localhost, 127.0.0.1)
#   cliente.pem cliente.key   the company's certificate "EMPRESA DEMONSTRACAO:<CNPJ>"
#   cliente.pfx cliente.senha the same as PKCS#12, with its password in a file
#   csc.txt                   a CSC (identifier 1) for NFC-e QR codes
# CNPJ defaults to the demo issuer's (12345678000195).  The keys are written
# readable by the owner only.
set -euo pipefail

[ $# -ge 1 ] || { echo "Uso: $0 PASTA [CNPJ]" >&2; exit 2; }
pasta=$1
cnpj=${2:-12345678000195}
[[ $cnpj =~ ^[0-9A-Z]{12}[0-9]{2}$ ]] || { echo "CNPJ inválido: $cnpj" >&2; exit 2; }
mkdir -p "$pasta"
cd "$pasta"
umask 077

if [ ! -s ac.pem ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -subj "/C=BR/O=ICP-Brasil/OU=Autoridade Certificadora de Teste/CN=AC TESTE SIMULADOR SEFAZ" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ac.key -out ac.pem 2>/dev/null
  rm -f servidor.pem cliente.pem
fi

emitir() {  # emitir NOME ASSUNTO EXTENSOES [opções da chave]
  local nome=$1 assunto=$2 ext=$3
  shift 3
  openssl req -new -newkey "$@" -nodes -subj "$assunto" -keyout "$nome.key" -out "$nome.csr" 2>/dev/null
  printf '%s\n' "$ext" >"$nome.ext"
  openssl x509 -req -in "$nome.csr" -CA ac.pem -CAkey ac.key -CAcreateserial -days 365 \
    -extfile "$nome.ext" -out "$nome.pem" 2>/dev/null
  rm -f "$nome.csr" "$nome.ext"
}

if [ ! -s servidor.pem ]; then
  emitir servidor "/C=BR/O=Simulador SEFAZ/CN=localhost" \
    "subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth
keyUsage=critical,digitalSignature" ec -pkeyopt ec_paramgen_curve:P-256
fi

if [ ! -s cliente.pem ]; then
  # The CNPJ both in the subject (as ICP-Brasil A1 certificates write it) and
  # in the 2.16.76.1.3.3 other-name.
  emitir cliente "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA DEMONSTRACAO:$cnpj" \
    "subjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:$cnpj
extendedKeyUsage=clientAuth,emailProtection
keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment" rsa:2048
  openssl rand -hex 16 >cliente.senha
  openssl pkcs12 -export -inkey cliente.key -in cliente.pem -certfile ac.pem \
    -passout file:cliente.senha -out cliente.pfx
fi

[ -s csc.txt ] || openssl rand -hex 18 | tr 'a-f' 'A-F' >csc.txt
chmod 644 ac.pem servidor.pem cliente.pem
echo "Certificados em $(pwd): ac.pem, servidor.pem/.key, cliente.pem/.key, cliente.pfx (senha em cliente.senha), csc.txt (id 1)"
