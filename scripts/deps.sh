#!/usr/bin/env bash
# Installs, with apt, exactly the Debian packages this project needs that are
# missing, then the browser-test helpers from npm. Does nothing when all is present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libhpdf-dev qtbase5-dev libboost-filesystem-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libqpdf-dev qpdf poppler-utils locales
  clang-14 libclang-rt-14-dev cppcheck
  dpkg-dev file lintian groff-base man-db
  chromium firefox-esr xvfb xauth mupdf-tools valgrind time
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node helpers for the browser tests (playwright-core drives Debian's Chromium, puppeteer-core
# its Firefox ESR; neither downloads a browser).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
web_tests="$root/qvmx2html/web/tests"
# Installed again when package.json names a package node_modules lacks.
if [ -f "$web_tests/package.json" ] && ! (cd "$web_tests" && node -e '
    for (const name of Object.keys(require("./package.json").devDependencies)) require.resolve(name + "/package.json");
  ') >/dev/null 2>&1; then
  echo "deps: installing npm packages for the browser tests"
  (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
