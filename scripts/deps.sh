#!/bin/sh
# Installs the Debian packages that building and running the viewer need,
# but only those that are missing. Safe to run again; silent when all is there.
#   scripts/deps.sh          build, run, install and package
#   scripts/deps.sh --test   also what the tests, benchmarks and fuzz targets need
#   scripts/deps.sh --bench  also the other viewer the import benchmark compares with
# One package a line, so that additions merge cleanly.
set -e
PACKAGES="
build-essential
cmake
ninja-build
pkg-config
git
dpkg-dev
libsdl2-dev
libsdl2-mixer-dev
libfreetype-dev
libfontconfig-dev
libpng-dev
libjpeg62-turbo-dev
zlib1g-dev
libgl-dev
libglx-dev
libegl-dev
libgl1-mesa-dri
libglx-mesa0
libgstreamer1.0-dev
libgstreamer-plugins-base1.0-dev
gstreamer1.0-plugins-base
gstreamer1.0-plugins-good
libassimp-dev
fonts-dejavu-core
fonts-arphic-uming
x11-utils
shared-mime-info
"
TEST_PACKAGES="
clang
libclang-rt-14-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
libmeshoptimizer-dev
libx11-dev
xvfb
xauth
xdotool
xclip
imagemagick
desktop-file-utils
groff-base
man-db
lintian
assimp-testmodels
python3
"
# Baselines that are measured beside ours, never linked; the tests do not
# need them, and they are large.
BENCH_PACKAGES="
f3d
"
case "$1" in
  --test) PACKAGES="$PACKAGES $TEST_PACKAGES" ;;
  --bench) PACKAGES="$PACKAGES $TEST_PACKAGES $BENCH_PACKAGES" ;;
  "") ;;
  *) echo "usage: scripts/deps.sh [--test | --bench]" >&2; exit 2 ;;
esac

# One query for all of them; packages dpkg has never heard of are missing too.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' $PACKAGES 2>/dev/null |
  awk '$2 == "ii" { print $1 }' | tr '\n' ' ') || true
missing=""
for p in $PACKAGES; do
  case " $installed " in
    *" $p "*) ;;
    *) missing="$missing $p" ;;
  esac
done
[ -z "$missing" ] && exit 0
echo "Installing Debian packages:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
