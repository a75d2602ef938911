# Installs the Debian packages the build, the tests and the window need, when missing.
# Sourced by the run and test scripts. The names are the unversioned ones (clang,
# libclang-rt-dev, postgresql, postgresql-postgis, postgresql-pgrouting), which Debian keeps
# from one release to the next and points at that release's versions.

ROADROUTE_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins libgl-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n qt6-svg-dev
  libgtest-dev googletest libbenchmark-dev
  sqlite3 libsqlite3-dev
  libosmium2-dev libprotozero-dev libbz2-dev zlib1g-dev libexpat1-dev osmium-tool
  nlohmann-json3-dev libxxhash-dev
  # The window's typeface (Noto Sans CJK TC), which its tests measure texts in.
  fonts-noto-cjk
  # The sources of a comma-decimal locale, which the locale tests build with localedef.
  locales
  # The fuzzing build's compiler; with clang, CMake takes LLVM's own archiver and tools.
  clang libclang-rt-dev llvm lld
  xvfb xauth
  libboost-graph-dev libboost-dev gdal-bin
  libgraphviz-dev
  desktop-file-utils appstream man-db lintian dpkg-dev file binutils
  # PostgreSQL: libpq for the reader and the writer; the tests' throwaway server with PostGIS,
  # pgRouting and osm2pgrouting (unversioned names, which follow the release's PostgreSQL).
  libpq-dev python3
  postgresql postgresql-postgis postgresql-pgrouting osm2pgrouting
)

# What bench/run needs beyond the build: the peers it compares with (NetworkX, and pgRouting
# in a throwaway PostgreSQL server) and its timing tools.
ROADROUTE_BENCH_PACKAGES=(
  python3 python3-networkx time hyperfine routino
  postgresql postgresql-postgis postgresql-pgrouting
)

# Only for scripts/screenshot.
ROADROUTE_SCREENSHOT_PACKAGES=(imagemagick xvfb xauth fonts-noto-cjk)

ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # Another process may hold the package lock for a while: wait for it rather than fail.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 \
    install -y -qq --no-install-recommends \
    "${missing[@]}"
}
