#!/usr/bin/env bash
# The Debian packages as a user gets them: built by cpack from the build tree,
# unpacked into a scratch root, the programs started from there (tmxmonitor
# until its main window shows on a private X server), a C program built against
# the development package through pkg-config, and lintian without errors.
#   PackagesTest.sh <build-dir> <source-dir>
set -u
build=$1
source=$2
work=$(mktemp -d)
root=$work/root
sim_pid=
app_pid=
# shellcheck source=scripts/xvfb.sh
. "$source/scripts/xvfb.sh"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
step() { echo "== $*"; }

# Never a real serial port: COM3 becomes the simulator below, the others lead nowhere.
for n in 1 2 3 4 5 6 7 8 9; do export "KESTLIB_COM$n=/nonexistent/ttyS$n"; done
unset LD_LIBRARY_PATH

step "cpack builds the packages from the build tree"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
declare -A deb
for p in libkestlib3 libkestlib-dev tmxmonitor kestsim; do
  files=("$work"/out/"${p}"_*.deb)
  [ -f "${files[0]}" ] || { ls "$work/out"; fail "no package $p"; }
  deb[$p]=${files[0]}
  printf '%-16s %-40s %8s bytes, installed %s KiB\n' "$p" "$(basename "${deb[$p]}")" \
    "$(stat -c %s "${deb[$p]}")" "$(dpkg-deb -f "${deb[$p]}" Installed-Size)"
done
all=("$work"/out/*.deb)
[ ${#all[@]} -eq 4 ] || { ls "$work/out"; fail "expected 4 packages, found ${#all[@]}"; }

step "dependencies come from the shared libraries the programs use"
depends() { dpkg-deb -f "${deb[$1]}" Depends; }
for p in tmxmonitor kestsim; do
  echo "$p: $(depends $p)"
  grep -Eq '(^|, )libc6 \(>= ' <<<"$(depends $p)" || fail "$p has no computed libc6 dependency"
done
grep -Eq '(^|, )libkestlib3 \(>= [0-9]' <<<"$(depends tmxmonitor)" ||
  fail "tmxmonitor does not depend on libkestlib3"
grep -Eq '(^|, )libwx' <<<"$(depends tmxmonitor)" || fail "tmxmonitor does not depend on the toolkit"
grep -Eq '(^|, )libkestlib3 \(= ' <<<"$(depends libkestlib-dev)" ||
  fail "libkestlib-dev does not depend on its exact libkestlib3"
dpkg-deb -I "${deb[libkestlib3]}" shlibs | grep -q '^libKestLib 3 libkestlib3 ' ||
  fail "libkestlib3 has no shlibs entry"

step "unpack into $root"
for p in "${!deb[@]}"; do dpkg-deb -x "${deb[$p]}" "$root" || fail "dpkg-deb -x $p"; done
lib=$(find "$root" -name 'libKestLib.so.3' | head -n1)
pc=$(find "$root" -name kestlib.pc | head -n1)
[ -n "$lib" ] || fail "libKestLib.so.3 is in no package"
[ -n "$pc" ] || fail "kestlib.pc is in no package"
for f in usr/bin/tmxmonitor usr/bin/tmxctl usr/bin/kestsim \
  usr/share/man/man1/tmxmonitor.1.gz usr/share/man/man1/tmxctl.1.gz usr/share/man/man1/kestsim.1.gz \
  usr/share/applications/example.kestron.tmxmonitor.desktop \
  usr/share/icons/hicolor/scalable/apps/example.kestron.tmxmonitor.svg \
  usr/share/metainfo/example.kestron.tmxmonitor.metainfo.xml \
  usr/share/bash-completion/completions/tmxctl \
  usr/lib/systemd/system/tmxctl-serve.service etc/default/tmxctl-serve; do
  [ -e "$root/$f" ] || fail "/$f is in no package"
done
dpkg-deb -c "${deb[tmxmonitor]}" | grep -q ' \./usr/share/bash-completion/completions/tmxctl$' ||
  fail "tmxctl's bash completion is not in the package tmxmonitor"
bash -n "$root/usr/share/bash-completion/completions/tmxctl" || fail "tmxctl's bash completion"
step "the service of tmxctl serve: in tmxmonitor, disabled, its settings a conffile"
dpkg-deb -c "${deb[tmxmonitor]}" | grep ' \./usr/lib/systemd/system/tmxctl-serve\.service$' >/dev/null ||
  fail "tmxctl-serve.service is not in the package tmxmonitor"
dpkg-deb -I "${deb[tmxmonitor]}" conffiles | grep -qx '/etc/default/tmxctl-serve' ||
  fail "/etc/default/tmxctl-serve is not a conffile of tmxmonitor"
for script in postinst preinst prerm postrm; do
  ! dpkg-deb -I "${deb[tmxmonitor]}" "$script" >/dev/null 2>&1 ||
    fail "tmxmonitor has a $script: the service must stay disabled"
done
[ -z "$(find "$root/etc" -path '*systemd*' -print -quit)" ] || fail "the package enables a unit"
unit=$root/usr/lib/systemd/system/tmxctl-serve.service
# shellcheck disable=SC2016 # systemd expands the variable, not this shell
grep -qx 'ExecStart=/usr/bin/tmxctl serve $TMXCTL_SERVE_ARGS' "$unit" || fail "the unit's ExecStart"
for key in EnvironmentFile=-/etc/default/tmxctl-serve DynamicUser=yes NoNewPrivileges=yes \
  ProtectSystem=strict PrivateTmp=yes; do
  grep -qx "$key" "$unit" || fail "the unit lacks $key"
done
# Verified against the unpacked tmxctl, which must start for its options.
mkdir -p "$work/unit"
sed "s#/usr/bin/tmxctl#$root/usr/bin/tmxctl#" "$unit" >"$work/unit/tmxctl-serve.service"
systemd-analyze verify --man=no "$work/unit/tmxctl-serve.service" || fail "systemd-analyze verify"
"$root/usr/bin/tmxctl" serve --help | grep -q -- '--token-file' || fail "tmxctl serve --help"
bash -n "$root/etc/default/tmxctl-serve" || fail "/etc/default/tmxctl-serve is not shell syntax"

desktop-file-validate "$root/usr/share/applications/example.kestron.tmxmonitor.desktop" ||
  fail "desktop entry"
appstreamcli validate --no-net --pedantic \
  "$root/usr/share/metainfo/example.kestron.tmxmonitor.metainfo.xml" || fail "AppStream metadata"

step "installed programs load the library beside them"
for prog in tmxmonitor tmxctl; do
  found=$(ldd "$root/usr/bin/$prog" | awk '/libKestLib\.so\.3/ { print $3 }')
  [ "$(realpath "$found")" = "$(realpath "$lib")" ] ||
    fail "$prog loads libKestLib.so.3 from '$found', not from the root"
done

step "tmxmonitor from the root shows its main window"
unset DISPLAY
start_private_xvfb || fail "no private X server"
"$root/usr/bin/tmxmonitor" >"$work/tmxmonitor.log" 2>&1 &
app_pid=$!
shown=
for _ in $(seq 600); do
  id=$(xwininfo -root -tree | awk '/"TMX7450 Touch Sensor Monitor / { print $1; exit }')
  if [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
    shown=$id
    break
  fi
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { cat "$work/tmxmonitor.log"; fail "the main window did not show"; }
echo "main window $shown: $(xwininfo -id "$shown" | awk -F'"' '/xwininfo:/ { print $2 }')"
kill "$app_pid" && wait "$app_pid" 2>/dev/null
app_pid=

step "a C program built with pkg-config talks to the installed kestsim through KestLib"
"$root/usr/bin/kestsim" --speed 0 </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.05
done
device=$(head -n1 "$work/sim.out")
[ -c "$device" ] || fail "kestsim did not start: $(cat "$work/sim.out")"
export KESTLIB_COM3=$device
cat >"$work/identify.c" <<'EOF'
#include <kestlib/KestLib.h>
#include <kestlib/KestLibPorts.h>
#include <stdio.h>

int main(void) {
    char response[1024] = "";
    int length = sizeof response;
    if (openPort("COM3") != KESTLIB_OK) {
        KestLibOpenFailure why;
        kestlib_openFailure(&why);
        printf("openPort: %s (%s: cause %d)\n", errtxt, why.target, why.cause);
        return 1;
    }
    int status = request("COM3", "1001", 4, response, &length);
    closePort("COM3");
    printf("%d %s\n", status, response);
    return status == KESTLIB_OK ? 0 : 1;
}
EOF
PKG_CONFIG_LIBDIR=$(dirname "$pc")
export PKG_CONFIG_LIBDIR
flags=$(pkg-config --cflags --libs kestlib) || fail "pkg-config kestlib"
case "$flags" in *"$root"*) ;; *) fail "pkg-config does not point into the root: $flags" ;; esac
# shellcheck disable=SC2086 # the flags are words
cc -std=c99 -Wall -Wextra -Werror -o "$work/identify" "$work/identify.c" $flags ||
  fail "the C program does not build against the development package"
answer=$(LD_LIBRARY_PATH=$(pkg-config --variable=libdir kestlib) "$work/identify") ||
  fail "the C program: $answer"
echo "identify: $answer"
[[ $answer == "0 A1001"* ]] || fail "unexpected identification '$answer'"

step "the installed tmxctl finds the installed kestsim and inventories its tag"
"$root/usr/bin/tmxctl" --port COM3 inventory >"$work/tmxctl.out" 2>&1 ||
  { cat "$work/tmxctl.out"; fail "the installed tmxctl"; }
grep -q '^UID E0 ' "$work/tmxctl.out" || { cat "$work/tmxctl.out"; fail "no UID from the installed tmxctl"; }
kill "$sim_pid" && wait "$sim_pid" 2>/dev/null
sim_pid=

step "lintian"
lintian --fail-on error --tag-display-limit 0 "${deb[@]}" >"$work/lintian.out" 2>&1
rc=$?
cat "$work/lintian.out"
[ $rc -eq 0 ] || fail "lintian reports errors"
echo "packages: passed"
