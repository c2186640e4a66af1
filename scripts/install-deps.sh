#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any of them is missing.
# Without root or a sudo that works without a password, or when the installation fails, it goes on
# as long as everything that building needs is there, and says what could not be installed and what
# that leaves out; it stops only when a package that building needs is missing.
set -euo pipefail

# Building and running the suite cannot do without these.
required=(cmake ninja-build g++ pkg-config libsqlite3-dev libgtest-dev libgmock-dev)
# Each of these adds a part; without it the build goes on and that part is left out.
declare -A leaves_out=(
  [clang-format]="the style check of .ci/run"
  [sqlite3]="the sqlite3 shell: the sample run's table counts and the job benchmark's peer"
  [locales]="the GBK locale of the code-page tests, which then skip"
  [xvfb]="the display tests (tests/x11), which then skip"
  [fonts-wqy-microhei]="a font with Chinese glyphs: the windows' texts show as boxes on a display"
  [libx11-dev]="the X11 window back-end and its display tests"
  [libxft-dev]="the X11 window back-end and its display tests"
  [libfontconfig-dev]="the X11 window back-end and its display tests"
  [time]="GNU time: the job benchmark's peak memory of the sqlite3 shell"
  [unixodbc-dev]="the ODBC providers for a real SQL Server and their tests"
  [tdsodbc]="the FreeTDS driver for a real SQL Server and its tests, which then skip"
  [libsqliteodbc]="the SQLite ODBC driver of the ODBC tests, which then skip"
)
optional=(clang-format sqlite3 locales xvfb fonts-wqy-microhei libx11-dev libxft-dev libfontconfig-dev time unixodbc-dev
          tdsodbc libsqliteodbc)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

mapfile -t missing < <(missing_of "${required[@]}" "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=none
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=sudo
fi

if [ "$sudo" = none ]; then
  echo "install-deps: not root and no sudo without a password: cannot install ${missing[*]}" >&2
else
  echo "Installing: ${missing[*]}"
  install() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$@"; }
  $sudo apt-get update -q || echo "install-deps: apt-get update failed" >&2
  if ! install "${missing[@]}"; then
    # One package that cannot be had must not keep the others out.
    echo "install-deps: the installation failed; trying the packages one by one" >&2
    for p in "${missing[@]}"; do install "$p" || true; done
  fi
  mapfile -t missing < <(missing_of "${required[@]}" "${optional[@]}")
fi
[ ${#missing[@]} -eq 0 ] && exit 0

mapfile -t missing_required < <(missing_of "${required[@]}")
if [ ${#missing_required[@]} -gt 0 ]; then
  echo "install-deps: building needs ${missing_required[*]}; install them as root:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: going on without ${missing[*]}, which leaves out:" >&2
for p in "${missing[@]}"; do
  echo "  $p: ${leaves_out[$p]}" >&2
done
echo "  (as root: apt-get install ${missing[*]})" >&2
