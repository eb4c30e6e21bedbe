#!/bin/sh
# Installs the Debian packages the build, the viewer and the tests need,
# but only those that are missing. Safe to run again; silent when all is there.
set -e
PACKAGES="build-essential cmake pkg-config git clang libclang-rt-14-dev
 libsdl2-dev libsdl2-mixer-dev libfreetype-dev libfontconfig-dev
 libpng-dev libjpeg62-turbo-dev zlib1g-dev
 libgl-dev libglx-dev libegl-dev libgl1-mesa-dri libglx-mesa0
 libgtest-dev libgmock-dev libbenchmark-dev
 libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
 libx11-dev xvfb xauth xdotool x11-utils imagemagick
 fonts-dejavu-core fonts-arphic-uming
 libassimp-dev libmeshoptimizer-dev xclip
 desktop-file-utils groff-base man-db shared-mime-info dpkg-dev"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing Debian packages:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
