#!/usr/bin/env bash
# Makes the Debian package from an already built tree, unpacks it into a temporary root (as
# dpkg would install it, without installing it), and checks that it holds what a desktop
# needs and that its program answers a query on its own sample, quietly, on a machine without
# a display or a runtime folder.
# Usage: unpacked_query.sh CPACK_CONFIG VERSION APP_ID
set -euo pipefail
config=$1
version=$2
app_id=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
debs=("$work"/out/*.deb)
if ((${#debs[@]} != 1)); then
  echo "expected one package, found: ${debs[*]}"
  exit 1
fi
root=$work/root
dpkg-deb -x "${debs[0]}" "$root"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for file in \
  usr/bin/roadroute \
  usr/share/roadroute/db2.sqlite \
  "usr/share/applications/$app_id.desktop" \
  "usr/share/metainfo/$app_id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  usr/share/man/man1/roadroute.1.gz \
  usr/share/doc/roadroute/copyright; do
  [[ -f $root/$file ]] || fail "the package lacks /$file"
done
# The window's plugin, which the program looks for in the library folder beside its own.
plugins=("$root"/usr/lib/roadroute/roadroute_window.so "$root"/usr/lib/*/roadroute/roadroute_window.so)
found=0
for plugin in "${plugins[@]}"; do [[ -f $plugin ]] && found=$((found + 1)); done
((found == 1)) || fail "the package does not hold the window's plugin once (found $found)"
for module in roadroute_source roadroute_pg roadroute_import_pg; do
  found=0
  for file in "$root"/usr/lib/roadroute/$module.so "$root"/usr/lib/*/roadroute/$module.so; do
    [[ -f $file ]] && found=$((found + 1))
  done
  ((found == 1)) || fail "the package does not hold the module $module once (found $found)"
done
if [[ -n $(find "$root" -path "$root/usr" -prune -o -print | grep -v "^$root\$") ]]; then
  fail "the package installs outside /usr"
fi

[[ $(dpkg-deb -f "${debs[0]}" Version) == "$version" ]] || fail "package version is not $version"
depends=$(dpkg-deb -f "${debs[0]}" Depends)
grep -q 'libqt6sql6-sqlite' <<<"$depends" || fail "the package does not depend on the Qt SQLite driver"
grep -qE '(^|, )fonts-noto-cjk(,|$)' <<<"$depends" ||
  fail "the package does not depend on the window's font, Noto Sans CJK"
grep -q 'qt6-translations-l10n' <<<"$depends" ||
  fail "the package does not depend on Qt's Chinese texts"
# PostgreSQL is read with libpq alone (which dpkg-shlibdeps finds in the module).
if grep -q 'libqt6sql6-psql' <<<"$depends $(dpkg-deb -f "${debs[0]}" Recommends)"; then
  fail "the package names Qt's PostgreSQL driver, which nothing uses"
fi

# Installed as built: no run path takes a library from the current directory.
cmake -DROOT="$root" -DREADELF=readelf -P "$(dirname "$0")/../run_paths.cmake" >"$work/paths.log" 2>&1 ||
  fail "run paths: $(cat "$work/paths.log")"

program=$root/usr/bin/roadroute
sample=$root/usr/share/roadroute/db2.sqlite
expected='destinations: 中正路, 民權路, 忠孝路, 光復路, 民生路, 信義路, 建國路
route: 從中山路－＞民生路－＞仁愛路－＞和平路－＞復興路－＞建國路
distance: 9
time:'
status=0
env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$program" "$sample" --start 中山路 --destination 建國路 --requirement 1 \
  >"$work/out.txt" 2>"$work/err.txt" || status=$?
[[ $status == 0 ]] || fail "the query ended with status $status"
[[ $(cat "$work/out.txt") == "$expected" ]] || fail "the query answered: $(cat "$work/out.txt")"
[[ ! -s $work/err.txt ]] || fail "the query wrote to standard error: $(cat "$work/err.txt")"
[[ $("$program" --version) == "roadroute $version" ]] || fail "--version: $("$program" --version)"
# The programs link no libpq: they load their PostgreSQL module from the package when a
# connection URI is opened. No server listens here, so the answer is the connection's error.
importer=$root/usr/bin/roadroute-import
if ldd "$program" "$importer" | grep -E 'libpq|libssl|libgnutls'; then
  fail "a program links libpq or a TLS library"
fi
# Nor Qt: what needs it (a database read, the window) is a module loaded when needed.
if ldd "$program" | grep libQt6; then
  fail "roadroute links a Qt library"
fi
uri='postgresql:///roads?host=/nonexistent-roadroute&table=t'
err=$("$program" "$uri" --start 中山路 2>&1 >/dev/null) || true
grep -q '無法連線' <<<"$err" || fail "roadroute did not reach PostgreSQL: $err"
err=$("$importer" /dev/null -o "$uri" 2>&1) || true
grep -q 'cannot connect' <<<"$err" || fail "roadroute-import did not reach PostgreSQL: $err"

((failed == 0)) && echo "package ${debs[0]##*/} unpacked and answered"
exit "$failed"
