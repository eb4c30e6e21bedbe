#!/bin/sh
# Installs the build into a prefix with a space in its name and checks the
# result as a user would meet it: the viewer started from an empty folder
# finds its installed data, every program in bin/ carries the viewer's name
# and answers with it, the desktop entry validates, the compressed man page
# renders without warnings, --version answers, and the Debian package is
# stripped (debug symbols in the -dbgsym package), lists dependencies
# computed from the libraries it links and passes lintian without errors
# or warnings.
#   InstallCheck.sh BUILD_DIR
set -e
BUILD=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
P="$T/p q"
fail() { echo "install check: $*" >&2; exit 1; }
TOOLS="debugwin nqimg trisimplify mesh2tri nqfx"

cmake --install "$BUILD" --prefix "$P" >"$T/install.log" || { cat "$T/install.log"; fail "cmake --install failed"; }
for size in 16 22 24 32 48 64 128 256; do
  icon="$P/share/icons/hicolor/${size}x${size}/apps/vantor-hw1.png"
  [ -e "$icon" ] || fail "no ${size}x${size} icon"
  identify -format '%wx%h' "$icon" | grep -qx "${size}x${size}" || fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"
done
# Small icons show the model, not a faint haze: a good part of them opaque.
for size in 16 32; do
  opaque=$(convert "$P/share/icons/hicolor/${size}x${size}/apps/vantor-hw1.png" -alpha extract -threshold 80% \
    -format '%[fx:mean >= 0.15]' info:)
  [ "$opaque" = 1 ] || fail "the ${size}x${size} icon is washed out"
done
for f in bin/vantor-hw1 share/vantor-hw1/TEAPOT.TRI share/vantor-hw1/main.ui \
         share/applications/vantor-hw1.desktop share/icons/hicolor/256x256/apps/vantor-hw1.png \
         share/mime/packages/vantor-hw1.xml share/man/man1/vantor-hw1.1.gz \
         share/doc/vantor-hw1/copyright share/doc/vantor-hw1/changelog.gz; do
  [ -e "$P/$f" ] || fail "$f was not installed"
done

# The data is the files the viewer reads, and nothing else (no effect
# sources, no unused effects, no stray pictures).
expected="GLOBE.TRI ORB.TRI TEAPOT.TRI fx/embers.prt fx/spark.png help.txt help.ui main.ui shaders/model.shader
shaders/shaded.fx shaders/shaded.glsl shaders/textured.fx shaders/textured.shader ui/band.png ui/bar.shader
ui/buttons.pack ui/buttons.png ui/click.wav"
installed=$(cd "$P/share/vantor-hw1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "$(echo $expected | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "installed data: $installed; expected: $expected"

# Only names that cannot clash with other packages, and each tool names
# itself so in its usage line.
for f in "$P"/bin/*; do
  case $(basename "$f") in
    vantor-hw1|vantor-hw1-*) ;;
    *) fail "bin/$(basename "$f") could clash with other packages' programs" ;;
  esac
done
for t in $TOOLS; do
  [ -x "$P/bin/vantor-hw1-$t" ] || fail "bin/vantor-hw1-$t was not installed"
  "$P/bin/vantor-hw1-$t" --help >"$T/usage.txt" 2>&1 || true
  grep -q "usage: vantor-hw1-$t" "$T/usage.txt" || fail "vantor-hw1-$t --help printed: $(cat "$T/usage.txt")"
done

version=$("$P/bin/vantor-hw1" --version)
echo "$version" | grep -Eq '^vantor-hw1 [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version printed '$version'"

# From an empty folder: the installed data is found.
mkdir "$T/empty"
out=$(cd "$T/empty" && "$P/bin/vantor-hw1" --frames 5 --screenshot s.png 2>"$T/err.log") ||
  { cat "$T/err.log"; fail "the installed viewer failed"; }
echo "$out" | grep -q 'triangles=4064' || fail "installed viewer printed '$out'"
[ -s "$T/empty/s.png" ] || fail "no screenshot"
if grep -q 'vantor-hw1: cannot find' "$T/err.log"; then cat "$T/err.log"; fail "data not found when installed"; fi

# With no data anywhere the viewer still runs, and says what it misses.
cp "$P/bin/vantor-hw1" "$T/alone"
out=$(cd "$T/empty" && "$T/alone" --frames 2 2>"$T/err.log") || true
grep -q 'cannot find main.ui' "$T/err.log" || { cat "$T/err.log"; fail "missing main.ui not reported"; }
grep -q 'cannot find TEAPOT.TRI' "$T/err.log" || { cat "$T/err.log"; fail "missing model not reported"; }
echo "$out" | grep -q 'triangles=0' || fail "viewer without data printed '$out'"

# The licence: MIT, in the machine-readable copyright file.
copyright="$P/share/doc/vantor-hw1/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
grep -q '^License: MIT$' "$copyright" || fail "the copyright file does not name the MIT licence"
grep -q 'all rights' "$copyright" && fail "the copyright file still reserves all rights"

desktop-file-validate "$P/share/applications/vantor-hw1.desktop" || fail "desktop entry does not validate"
man="$P/share/man/man1/vantor-hw1.1.gz"
warnings=$(gzip -dc "$man" | LC_ALL=C.UTF-8 MANWIDTH=80 groff -ww -man -Tutf8 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man" >"$T/man.txt" 2>"$T/man.err" ||
  fail "man -l failed: $(cat "$T/man.err")"
[ ! -s "$T/man.err" ] || fail "man -l warned: $(cat "$T/man.err")"
grep -q 'EXIT STATUS' "$T/man.txt" || fail "man -l rendered no page"
grep -q 'vantor-hw1-debugwin' "$T/man.txt" || fail "the man page does not name vantor-hw1-debugwin"

# The Debian package, with dependencies from the linked libraries.
(cd "$BUILD" && cpack -G DEB -B "$T/deb" >"$T/cpack.log" 2>&1) || { cat "$T/cpack.log"; fail "cpack failed"; }
deb=$(ls "$T"/deb/*.deb | head -1)
[ -n "$deb" ] || fail "no .deb written"
ls "$T"/deb/vantor-hw1-dbgsym_*.ddeb >/dev/null 2>&1 || fail "no -dbgsym package written"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libsdl2' || fail "package dependencies not computed: '$depends'"
for font in fonts-dejavu-core fonts-arphic-uming; do
  echo "$depends" | grep -q "$font" || fail "the package does not depend on $font: '$depends'"
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "$maintainer" | grep -Eq '^[^<]+ <[^@>]+@[^>]+\.[^>]+>$' || fail "maintainer '$maintainer' is no address"
dpkg-deb -c "$deb" >"$T/contents.txt"
for t in "" $(for t in $TOOLS; do echo "-$t"; done); do
  grep -q "\./usr/bin/vantor-hw1$t\$" "$T/contents.txt" || fail "package lacks vantor-hw1$t"
done
dpkg-deb -x "$deb" "$T/root"
for f in "$T"/root/usr/bin/*; do
  readelf -S "$f" | grep -Eq '\.debug_info|\.symtab' && fail "$(basename "$f") is not stripped"
done
# lintian: no errors and no warnings (its informational tags are allowed).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh --test installs it)"
status=0
lintian --tag-display-limit 0 "$deb" >"$T/lintian.txt" 2>&1 || status=$?
[ "$status" -le 1 ] || { cat "$T/lintian.txt"; fail "lintian failed to run"; }
if grep -Eq '^[EW]: ' "$T/lintian.txt"; then cat "$T/lintian.txt"; fail "lintian reports errors or warnings"; fi
echo "install check passed: $version; Depends: $depends"
