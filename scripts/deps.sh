# Installs the Debian packages the build, the tests and the window need, when missing.
# Sourced by the run and test scripts.

ROADROUTE_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins libgl-dev
  libgtest-dev googletest libbenchmark-dev
  sqlite3 libsqlite3-dev
  libosmium2-dev libprotozero-dev libbz2-dev zlib1g-dev libexpat1-dev osmium-tool
  nlohmann-json3-dev
  fonts-arphic-uming
  clang libclang-rt-14-dev
  xvfb xauth
  desktop-file-utils appstream man-db lintian dpkg-dev file
)

# Only for scripts/screenshot.
ROADROUTE_SCREENSHOT_PACKAGES=(imagemagick xvfb xauth fonts-arphic-uming)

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
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
