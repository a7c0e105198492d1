#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Only missing packages are installed, so a second run costs a dpkg query.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache git clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libqt6sql6-ibase libqt6sql6-odbc libqt6sql6-sqlite
  libxml2-dev libxml2-utils libxmlsec1-dev xmlsec1
  libssl-dev openssl libcurl4-openssl-dev ca-certificates libtcmalloc-minimal4
  libqrencode-dev zbar-tools libcpp-httplib-dev libsqlite3-dev libkainjow-mustache-dev
  firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  unixodbc-dev odbcinst tdsodbc libsqliteodbc
  xvfb xauth poppler-utils trayer imagemagick
)
# `setup-debian.sh fuzz`: also clang's libFuzzer and sanitizer runtimes.
if [ "${1:-}" = fuzz ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Pacotes ausentes: ${missing[*]}" >&2
  echo "Execute como root (ou instale-os) antes de compilar." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "Instalando: ${missing[*]}"
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
