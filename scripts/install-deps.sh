#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the client need.
# Idempotent: packages already present are left alone, and apt is not
# touched at all when nothing is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld clang-format
  # the code's gates (scripts/lint.sh)
  clang-tidy-16 jq
  # Qt 6.4 and coroutines
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-websockets-dev
  qt6-httpserver-dev qt6-multimedia-dev qt6-svg-dev qcoro-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml
  qml6-module-qtqml-workerscript qml6-module-qttest libgl-dev
  # qmllint reads the item models' module (ListModel, ListElement)
  qml6-module-qtqml-models
  # the file page's PDF preview
  qml6-module-qtquick-pdf
  # the place of a moment: Qt Positioning and its platform plugins
  qt6-positioning-dev libqt6positioning6-plugins
  # storage, protocol, crypto, archives
  libsqlite3-dev sqlite3 libprotobuf-dev protobuf-compiler libssl-dev openssl
  zlib1g-dev libarchive-dev
  # media, text, codes, keyring
  libmpv-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libqrencode-dev
  libzxing-dev libicu-dev qtkeychain-qt6-dev
  # the real-time engine: GStreamer with Opus, VP8, RTP and the test sources
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-tools
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # a private session bus for the desktop notification and screen-saver tests
  dbus
  fonts-noto-cjk fonts-noto-color-emoji
  # Qt's own texts (file dialogs, standard buttons) in Chinese
  qt6-translations-l10n
  # the desktop entry of the link schemes (scripts/register-links.sh)
  xdg-utils desktop-file-utils
  # the Windows platform layer: cross compiler (with windres) and Wine to
  # run its tests
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
# The downloaded packages (about 1.7 GB) are not needed once installed, and
# the builds after this want the disk.
$sudo apt-get clean
