#!/bin/sh
# Depth at the ends of the sizes shown: a sphere of two million triangles
# 1e-4, 10 and 1e6 units across (written here, not kept), each drawn
# shaded with back faces not culled, so that the depth buffer alone keeps
# the far half behind the near one, by both paths. The camera's planes and
# distances follow the model's size in powers of ten, so the small and the
# large sphere must look as the 10-unit one: the pixels that differ from
# it (ImageMagick's count, 2% fuzz) are printed per path and size. Depth
# fighting would show as speckles over the sphere, thousands of pixels.
#   bench/depth_scale.sh [BUILD]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
viewer=$build/vantor-hw1
[ -x "$viewer" ] || { echo "no viewer at $viewer"; exit 1; }
command -v compare >/dev/null || { echo "skipped: no ImageMagick compare (scripts/deps.sh --test installs it)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for radius in 5 5e-5 5e5; do
    awk -v R="$radius" 'BEGIN {
        n = 708; pi = 3.14159265358979
        for (i = 0; i <= n; i++) for (j = 0; j < 2 * n; j++) {
            th = pi * i / n; ph = pi * j / n
            printf "v %.9g %.9g %.9g\n", R * sin(th) * cos(ph), R * cos(th), R * sin(th) * sin(ph) }
        for (i = 0; i < n; i++) for (j = 0; j < 2 * n; j++) {
            a = i * 2 * n + j + 1; b = i * 2 * n + (j + 1) % (2 * n) + 1
            printf "f %d %d %d\nf %d %d %d\n", a, b, a + 2 * n, b, b + 2 * n, a + 2 * n } }' >"$work/sphere.obj"
    for mode in software hardware; do
        (cd "$here/data" && "$viewer" --headless --frames 2 --step 20 --shaded --no-cull --mode "$mode" \
            --screenshot "$work/$radius-$mode.png" "$work/sphere.obj" >/dev/null) ||
            { echo "the viewer failed on the sphere of radius $radius ($mode)"; exit 1; }
    done
done
printf "%-9s %12s %12s\n" path 1e-4 1e6
for mode in software hardware; do
    small=$(compare -metric AE -fuzz 2% "$work/5e-5-$mode.png" "$work/5-$mode.png" null: 2>&1)
    large=$(compare -metric AE -fuzz 2% "$work/5e5-$mode.png" "$work/5-$mode.png" null: 2>&1)
    printf "%-9s %12s %12s\n" "$mode" "$small" "$large"
done
