#!/usr/bin/env python3
"""Writes a sphere of about N triangles (or N points) as a big mesh file for
the import benchmarks, in one of the formats users' large models come in.

    bench/bigmesh.py FORMAT TRIANGLES OUT
    FORMAT: stl (binary), stla (ASCII), ply (binary, indexed), plya (ASCII),
            plypoints (binary point cloud of TRIANGLES points), obj

The sphere has radius 100 around the origin, rings of latitude by
segments of longitude; every file of the same size holds the same shape.
"""
import math
import struct
import sys
from array import array


def grid(n):
    rings = max(2, int(math.sqrt(n / 4)))
    segs = max(3, n // (2 * rings))
    return rings, segs


def vertices(rings, segs):
    out = array("f")
    for r in range(rings + 1):
        th = math.pi * r / rings
        y, rr = 100 * math.cos(th), 100 * math.sin(th)
        for s in range(segs):
            ph = 2 * math.pi * s / segs
            out.extend((rr * math.cos(ph), y, rr * math.sin(ph)))
    return out


def faces(rings, segs):
    for r in range(rings):
        a0, b0 = r * segs, (r + 1) * segs
        for s in range(segs):
            t = (s + 1) % segs
            yield a0 + s, b0 + s, b0 + t
            yield a0 + s, b0 + t, a0 + t


def main():
    fmt, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if fmt == "plypoints":
        segs = max(3, int(math.sqrt(n)))
        rings = max(2, n // segs - 1)
    else:
        rings, segs = grid(n)
    v = vertices(rings, segs)
    nv = len(v) // 3
    nt = 2 * rings * segs
    with open(out, "wb") as f:
        if fmt == "plypoints":
            f.write(b"ply\nformat binary_little_endian 1.0\nelement vertex %d\n"
                    b"property float x\nproperty float y\nproperty float z\nend_header\n" % nv)
            v.tofile(f)
        elif fmt == "stl":
            f.write(b"bigmesh sphere".ljust(80, b" ") + struct.pack("<I", nt))
            rec = struct.Struct("<12fH")
            buf = bytearray()
            for a, b, c in faces(rings, segs):
                pa, pb, pc = v[3 * a:3 * a + 3], v[3 * b:3 * b + 3], v[3 * c:3 * c + 3]
                nx, ny, nz = (pa[0] + pb[0] + pc[0]) / 300, (pa[1] + pb[1] + pc[1]) / 300, (pa[2] + pb[2] + pc[2]) / 300
                buf += rec.pack(nx, ny, nz, *pa, *pb, *pc, 0)
                if len(buf) > 1 << 22:
                    f.write(buf)
                    buf = bytearray()
            f.write(buf)
        elif fmt == "stla":
            f.write(b"solid sphere\n")
            lines = []
            for a, b, c in faces(rings, segs):
                lines.append("facet normal 0 0 0\n outer loop\n")
                for i in (a, b, c):
                    lines.append("  vertex %g %g %g\n" % (v[3 * i], v[3 * i + 1], v[3 * i + 2]))
                lines.append(" endloop\nendfacet\n")
                if len(lines) > 100000:
                    f.write("".join(lines).encode())
                    lines = []
            f.write("".join(lines).encode())
            f.write(b"endsolid sphere\n")
        elif fmt in ("ply", "plya"):
            binary = fmt == "ply"
            f.write(b"ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                    b"property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n"
                    % (b"binary_little_endian" if binary else b"ascii", nv, nt))
            if binary:
                v.tofile(f)
                buf = bytearray()
                rec = struct.Struct("<B3i")
                for t in faces(rings, segs):
                    buf += rec.pack(3, *t)
                    if len(buf) > 1 << 22:
                        f.write(buf)
                        buf = bytearray()
                f.write(buf)
            else:
                f.write("".join("%g %g %g\n" % (v[3 * i], v[3 * i + 1], v[3 * i + 2]) for i in range(nv)).encode())
                lines = []
                for t in faces(rings, segs):
                    lines.append("3 %d %d %d\n" % t)
                    if len(lines) > 100000:
                        f.write("".join(lines).encode())
                        lines = []
                f.write("".join(lines).encode())
        elif fmt == "obj":
            f.write("".join("v %g %g %g\n" % (v[3 * i], v[3 * i + 1], v[3 * i + 2]) for i in range(nv)).encode())
            lines = []
            for a, b, c in faces(rings, segs):
                lines.append("f %d %d %d\n" % (a + 1, b + 1, c + 1))
                if len(lines) > 100000:
                    f.write("".join(lines).encode())
                    lines = []
            f.write("".join(lines).encode())
        else:
            sys.exit("unknown format " + fmt)


if __name__ == "__main__":
    main()
