#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any of them is missing.
set -euo pipefail

packages=(cmake ninja-build g++ clang-format pkg-config libsqlite3-dev sqlite3 libgtest-dev libgmock-dev locales xvfb fonts-wqy-microhei time unixodbc-dev tdsodbc libsqliteodbc)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
