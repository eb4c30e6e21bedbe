#!/bin/sh
# Real model files nobody here wrote, each loaded by the viewer as a user
# starts it (offscreen, shaded, both paths compared in one run), sorted
# into what a user sees:
#   shown    at least 90% of the model's projected bounds inside the
#            window, covering at least 5% of the clip rectangle, drawn by
#            both paths
#   cut      less than 90% of its projected bounds inside the window
#   small    inside, but covering less than 5% of the clip rectangle
#   blank    loaded, but one of the paths drew nothing
#   refused  the viewer did not load it (the reason is printed)
# A shown model whose two paths' covered pixels differ by more than
# TOLERANCE percent (of the larger count) is marked "differ".
#
#   model_sweep.sh VIEWER DATA MODELS --sample   the sample below: fails
#                                                 unless each is as listed
#   model_sweep.sh VIEWER DATA MODELS --all      every model file under
#                                                 MODELS, a table by format
#                                                 and class at the end
# DATA is the viewer's data folder (main.ui, the shaded material).
# Exit 77 (skipped) when MODELS is not installed.
set -u
viewer=$1 data=$2 models=$3 what=${4:---sample}
TOLERANCE=${TOLERANCE:-2}
[ -d "$models" ] || { echo "skipped: no $models (scripts/deps.sh --test installs assimp-testmodels)"; exit 77; }
[ -x "$viewer" ] || { echo "no viewer at $viewer"; exit 1; }

# One line a file: class, agreement, figures, then the path (which may
# hold spaces); the reason after the path when refused.
sweep_one() {
    out=$(cd "$data" && "$viewer" --headless --frames 1 --step 16 --shaded --compare "$1" 2>"$errors")
    status=$?
    err=$(grep -m1 -F "cannot load $1: " "$errors" | cut -c$((${#1} + 27))-)
    echo "$out" | awk -v file="$1" -v status="$status" -v err="$err" -v tol="$TOLERANCE" '
        function field(k,   i) { for (i = 1; i <= NF; i++) if (index($i, k "=") == 1) return substr($i, length(k) + 2); return "" }
        /^model=/ { line = $0; inside = field("inside"); share = field("share");
                    hw = field("hardware_px"); sw = field("software_px") }
        END {
            if (line == "" || status != 0) { printf "refused - - - - - %s: %s\n", file, (err == "" ? "status " status : err); exit }
            big = hw > sw ? hw : sw
            agree = (big == 0 || (hw - sw) * 100 <= tol * big && (sw - hw) * 100 <= tol * big) ? "agree" : "differ"
            class = hw == 0 || sw == 0 ? "blank" : inside < 0.9 ? "cut" : share < 0.05 ? "small" : "shown"
            printf "%s %s inside=%s share=%s hardware_px=%s software_px=%s %s\n", class, agree, inside, share, hw, sw, file
        }'
}

errors=$(mktemp)
results=$(mktemp)
trap 'rm -f "$errors" "$results"' EXIT

if [ "$what" = --all ]; then
    # Every file of a model format: not images, texts, shader sources or
    # the binary halves of glTF files.
    find "$models" -type f | sort | grep -viE '\.(png|jpe?g|tga|bmp|dds|txt|md|bin|mtl|glsl|vert|frag|material|uc)$|/(readme|license)[^/]*$' |
    while read -r file; do sweep_one "$file"; done | sed "s| $models/| |" >"$results"
    cat "$results"
    echo
    # Format: the file's extension, lower case (the path is all after the
    # sixth field, up to a refusal's reason).
    awk '{ path = $0; for (i = 1; i <= 6; i++) sub(/^[^ ]* /, "", path); sub(/: .*/, "", path)
           n = split(path, p, "/"); base = p[n]; m = split(base, q, "."); ext = m > 1 ? tolower(q[m]) : "(none)"
           count[ext, $1]++; exts[ext] = 1; total[$1]++
           if ($1 == "shown") { both++; if ($2 == "agree") agreed++ } }
         END {
            split("shown cut small blank refused", cls, " ")
            printf "%-10s", "format"; for (c = 1; c <= 5; c++) printf " %8s", cls[c]; printf "\n"
            n = 0; for (e in exts) names[++n] = e
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (names[j] < names[i]) { t = names[i]; names[i] = names[j]; names[j] = t }
            for (i = 1; i <= n; i++) { printf "%-10s", names[i]; for (c = 1; c <= 5; c++) printf " %8d", count[names[i], cls[c]]; printf "\n" }
            printf "%-10s", "all"; for (c = 1; c <= 5; c++) printf " %8d", total[cls[c]]; printf "\n"
            printf "shown by both paths with covered pixels within '"$TOLERANCE"'%%: %d of %d\n", agreed, both
         }' "$results"
    exit 0
fi

# The sample: about one file of every format, each with what it must be.
failed=0
while read -r expect file; do
    case $file in '#'*|'') continue ;; esac
    line=$(sweep_one "$models/$file" | sed "s| $models/| |")
    echo "$line"
    class=${line%% *} rest=${line#* } agree=${rest%% *}
    if [ "$class" != "$expect" ] || { [ "$expect" = shown ] && [ "$agree" != agree ]; }; then
        echo "  FAILED: $file should be $expect"
        failed=1
    fi
done <<'SAMPLE'
shown 3D/box_a.3d
shown 3DS/CameraRollAnim.3ds
shown 3MF/box.3mf
shown AC/SphereWithLight.ac
shown AMF/test_with_mat.amf
shown ASE/CameraRollAnim.ase
shown B3D/WusonBlitz.b3d
shown BLEND/4Cubes4Mats_248.blend
shown COB/dwarf.cob
shown CSM/ThomasFechten.csm
shown Collada/duck.zae
shown Collada/COLLADA.dae
shown DXF/PinkEggFromLW.dxf
shown FBX/animation_with_skeleton.fbx
shown IFC/AC14-FZK-Haus.ifc
shown IQM/mrfixit.iqm
shown LWO/LWO2/MappingModes/earth_cylindrical_x.lwo
shown LWO/LXOB_Modo/CrazyEngine.lxo
shown LWS/move_x.lws
shown MD2/faerie.md2
shown MD5/SimpleCube.md5mesh
shown MDC/spider.mdc
shown MS3D/Wuson.ms3d
shown NFF/NFF/ManyEarthsNotJustOne.nff
shown OBJ/WusonOBJ.obj
shown OFF/Wuson.off
shown OpenGEX/Example.ogex
shown PLY/Wuson.ply
shown Q3D/WusonOrange.q3o
shown RAW/Wuson.raw
shown SIB/heffalump.sib
shown SMD/WusonSMD.smd
shown STL/3DSMaxExport.STL
shown STL/triangle.stl
shown X/BCN_Epileptic.X
shown X3D/ComputerKeyboard.x3d
shown XGL/sample_official.xgl
shown glTF/BoxTextured-glTF-Embedded/BoxTextured.gltf
shown glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb
shown glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_04.gltf
refused JT/conrod.jt
refused invalid/empty.ply
SAMPLE
exit $failed
