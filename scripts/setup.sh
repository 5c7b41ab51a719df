#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need.
# Does nothing when they are all present, so it is cheap to call before every build.
set -eu
packages=(
  build-essential cmake pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libudev-dev
  libwxgtk3.2-dev xvfb xauth x11-utils imagemagick
  # the graph and the run report (cairo, pango, a font), and checking the files they make
  libcairo2-dev libpango1.0-dev fonts-dejavu-core poppler-utils libxml2-utils
  # manual pages, Debian packages and their checks
  scdoc groff-base dpkg-dev file lintian desktop-file-utils appstream
  # network namespaces and captures for the LAN tests
  iproute2 tcpdump
  # the results archive: SQLite, libpq, SHA-256 (libcrypto), and the PostgreSQL server its
  # tests start as an unprivileged user (runuser is in util-linux)
  libsqlite3-dev libpq-dev libssl-dev postgresql util-linux
  # the archive in a browser: the HTTP server, and the real browser its tests drive
  libcpp-httplib-dev chromium chromium-driver python3-selenium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt (a fresh machine's own updates) may hold the lock: wait for it, not fail.
# The option covers dpkg's lock; the package lists' lock of 'update' is retried by hand.
wait_lock=(-o DPkg::Lock::Timeout=600)
for try in $(seq 1 120); do
  out=$($sudo apt-get "${wait_lock[@]}" update -qq 2>&1) && break
  grep -q "Could not get lock" <<<"$out" || { echo "$out" >&2; exit 1; }
  [ "$try" -eq 1 ] && echo "setup: waiting for another apt to finish"
  sleep 5
done
$sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
