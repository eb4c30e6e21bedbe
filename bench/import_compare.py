#!/usr/bin/env python3
"""Big mesh files to the first picture: the viewer beside f3d (the baseline,
Debian package f3d, run under an Xvfb of its own) and beside the viewer's
own .TRI of the same triangles, per format and size. Each run starts the
program, draws one frame, saves it and exits; CPU is user + system time of
the whole process tree (the import child too), peak is the most memory the
tree held at once (its resident pages, summed over its processes, sampled
every 20 ms), wall is start to exit. Every line ends with the load average.

    bench/import_compare.py [--build DIR] [--sizes 1000000,4000000]
        [--formats stl,stla,ply,plya,plypoints,obj] [--modes hardware,software]
        [--dir FOLDER] [--runs N]

Files are written once to FOLDER (default $TMPDIR or /tmp, nq_bigmesh/) by
bench/bigmesh.py; the .TRI by vantor-hw1-mesh2tri from the binary STL.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUFFIX = {"stl": ".stl", "stla": "_ascii.stl", "ply": ".ply", "plya": "_ascii.ply", "plypoints": "_points.ply",
          "obj": ".obj"}


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def tree_rss(root):
    """Resident bytes of root and every process below it."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(pid))
        except OSError:
            continue
    total, todo = 0, [root]
    page = os.sysconf("SC_PAGE_SIZE")
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open("/proc/%d/statm" % pid) as f:
                total += int(f.read().split()[1]) * page
        except OSError:
            pass
    return total


def measure(cmd, env=None):
    """(cpu s, wall s, peak bytes, exit status) of one run."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    peak = 0
    while True:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        peak = max(peak, tree_rss(p.pid))
        time.sleep(0.02)
    wall = time.monotonic() - t0
    # The exited process's own peak counts too (sampling can miss a short one).
    peak = max(peak, usage.ru_maxrss * 1024)
    return usage.ru_utime + usage.ru_stime, wall, peak, status


def best(cmd, runs, env=None):
    results = [measure(cmd, env) for _ in range(runs)]
    return min(results, key=lambda r: r[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--sizes", default="1000000,4000000")
    ap.add_argument("--formats", default="stl,stla,ply,plya,obj")
    ap.add_argument("--modes", default="hardware,software")
    ap.add_argument("--dir", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "nq_bigmesh"))
    ap.add_argument("--runs", type=int, default=1)
    a = ap.parse_args()
    viewer = os.path.join(a.build, "vantor-hw1")
    mesh2tri = os.path.join(a.build, "tools", "vantor-hw1-mesh2tri")
    f3d = shutil.which("f3d")
    os.makedirs(a.dir, exist_ok=True)
    out = tempfile.mkdtemp(prefix="nq_import_compare.")

    xvfb = None
    env = dict(os.environ)
    if f3d and shutil.which("Xvfb"):
        display = ":%d" % (200 + os.getpid() % 500)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env["DISPLAY"] = display
        time.sleep(1)  # the server's start; not part of any figure
    elif not f3d:
        print("f3d not installed (scripts/deps.sh --bench): no baseline", file=sys.stderr)

    print("%-10s %9s %-22s %8s %8s %8s %9s %9s  load" % ("format", "triangles", "run", "cpu_s", "wall_s", "peak_MB",
                                                         "x_f3d", "x_tri"))
    try:
        for size in [int(s) for s in a.sizes.split(",")]:
            files = {}
            for fmt in a.formats.split(",") + ["stl"]:
                path = os.path.join(a.dir, "sphere%d%s" % (size, SUFFIX[fmt]))
                if not os.path.exists(path):
                    subprocess.check_call([sys.executable, os.path.join(HERE, "bigmesh.py"), fmt, str(size), path])
                files[fmt] = path
            tri = os.path.join(a.dir, "sphere%d.tri" % size)
            if not os.path.exists(tri):
                subprocess.check_call([mesh2tri, files["stl"], tri], stdout=subprocess.DEVNULL)
            for mode in a.modes.split(","):
                shot = os.path.join(out, "tri.png")
                tri_run = best([viewer, "--headless", "--frames", "1", "--mode", mode, "--screenshot", shot, tri],
                               a.runs)
                print("%-10s %9d %-22s %8.2f %8.2f %8.0f %9s %9s  %s" % ("tri", size, "ours " + mode, tri_run[0],
                                                                         tri_run[1], tri_run[2] / 1e6, "", "",
                                                                         load()))
                for fmt in a.formats.split(","):
                    path = files[fmt]
                    base = None
                    if f3d and mode == a.modes.split(",")[0]:
                        base = best([f3d, "--resolution", "800,600", "--output", os.path.join(out, "f3d.png"), path],
                                    a.runs, env)
                        print("%-10s %9d %-22s %8.2f %8.2f %8.0f %9s %9s  %s" % (fmt, size, "f3d", base[0], base[1],
                                                                                 base[2] / 1e6, "", "", load()))
                        files[fmt + ".f3d"] = base
                    base = files.get(fmt + ".f3d")
                    r = best([viewer, "--headless", "--frames", "1", "--mode", mode, "--screenshot",
                              os.path.join(out, fmt + ".png"), path], a.runs)
                    ratio = lambda x, y: "%.2f/%.2f" % (x[0] / y[0], x[2] / y[2]) if y and y[0] > 0 else "-"
                    print("%-10s %9d %-22s %8.2f %8.2f %8.0f %9s %9s  %s" % (fmt, size, "ours " + mode, r[0], r[1],
                                                                             r[2] / 1e6, ratio(r, base),
                                                                             ratio(r, tri_run), load()))
                    sys.stdout.flush()
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(out, ignore_errors=True)
    print("x_f3d, x_tri: CPU ratio / peak memory ratio against f3d and against our .TRI of the same triangles")


if __name__ == "__main__":
    main()
