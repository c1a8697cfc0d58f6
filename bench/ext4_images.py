#!/usr/bin/env python3
"""Sparse conversion, ext4 extraction and ext4 image making against the
reference tools, as ratios measured in one run.

  bench/ext4_images.py [--build DIR] [--out DIR] [--size-mib N] [--repeat N] [--keep]

Builds a test tree (200 large files, 5,000 small ones, one big file that is
mostly a hole; about 830 MiB used in a 2 GiB filesystem by default), makes
the raw image with mke2fs -d and the sparse image with img2simg, then times:

  sparse to raw   imagewright-cli sparse2raw    vs  simg2img
  extraction      imagewright-cli ext-extract   vs  debugfs -R "rdump / DIR"
  image maker     orv_make_ext4fs -s            vs  mke2fs -d + img2simg

Each side runs --repeat times, alternating, and the fastest run counts. It
also reports the disk the raw images take, the peak memory of the
extraction, and whether the outputs agree. Needs about 9 GiB of free disk
in --out (default bench/out/ext4, removed afterwards unless --keep).
"""

import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PINNED = ["-t", "ext4", "-b", "4096", "-I", "256", "-m", "0",
          "-O", "^metadata_csum,^64bit,^huge_file,^orphan_file"]


def tool(name):
    for d in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/sbin"]:
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    sys.exit(f"bench: {name} is missing: run scripts/setup")


def run(args, quiet=True):
    """Runs a command; returns (seconds, peak RSS in KiB)."""
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL if quiet else None,
                            stderr=subprocess.DEVNULL if quiet else None)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench: failed ({os.waitstatus_to_exitcode(status)}): {' '.join(args)}")
    return seconds, usage.ru_maxrss


def allocated(path):
    total = 0
    if os.path.isfile(path):
        return os.stat(path).st_blocks * 512
    for root, dirs, files in os.walk(path):
        for f in files:
            total += os.lstat(os.path.join(root, f)).st_blocks * 512
    return total


def make_tree(root, scale):
    rng = random.Random(5)
    os.makedirs(root)
    chunk = os.urandom(1 << 20)
    def data(n):
        out = bytearray()
        while len(out) < n:
            k = rng.randrange(len(chunk))
            out += chunk[k:k + n - len(out)]
        return bytes(out)
    for i in range(200):
        d = os.path.join(root, "app", f"App{i:03d}")
        os.makedirs(d)
        with open(os.path.join(d, f"App{i:03d}.apk"), "wb") as f:
            f.write(data(int(3.3 * scale * (1 << 20))))
    for i in range(5000):
        d = os.path.join(root, "etc", f"group{i // 100:02d}")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, f"file{i:04d}.conf"), "wb") as f:
            f.write(data(rng.randrange(100, 4000)))
    with open(os.path.join(root, "holes.bin"), "wb") as f:
        for k in range(8):
            f.seek(int(k * 180 * scale * (1 << 20)))
            f.write(data(int(10 * scale * (1 << 20))))
        f.truncate(int(1536 * scale * (1 << 20)))
    os.makedirs(os.path.join(root, "bin"))
    for i in range(50):
        os.symlink("toolbox", os.path.join(root, "bin", f"cmd{i}"))


def best(times):
    return min(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--out", default=os.path.join(TOP, "bench", "out", "ext4"))
    ap.add_argument("--size-mib", type=int, default=2048)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()

    cli = os.path.join(a.build, "imagewright-cli")
    maker = os.path.join(a.build, "orv_make_ext4fs")
    for p in (cli, maker):
        if not os.access(p, os.X_OK):
            sys.exit(f"bench: {p} is missing: build first")
    mke2fs, img2simg, simg2img, debugfs = tool("mke2fs"), tool("img2simg"), tool("simg2img"), tool("debugfs")
    scale = a.size_mib / 2048.0
    out = os.path.abspath(a.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    ws = os.path.join(out, "ws")
    os.makedirs(ws)
    workdir = "--workdir=" + ws
    results = []
    try:
        tree = os.path.join(out, "tree")
        print("bench: making the tree ...", flush=True)
        make_tree(tree, scale)
        raw = os.path.join(out, "fs.raw")
        simg = os.path.join(out, "fs.simg")
        run([mke2fs, "-q", "-F", *PINNED, "-d", tree, raw, f"{a.size_mib}M"])
        run([img2simg, raw, simg])
        used = allocated(raw)
        print(f"bench: {a.size_mib} MiB filesystem, {used / (1 << 20):.0f} MiB used, "
              f"sparse image {os.path.getsize(simg) / (1 << 20):.0f} MiB", flush=True)
        # The first command fills the workspace; the best of the repeated
        # runs below leaves that out.

        # Sparse to raw.
        ref_raw, our_raw = os.path.join(out, "ref.raw"), os.path.join(out, "our.raw")
        ref_t, our_t = [], []
        for _ in range(a.repeat):
            for p in (ref_raw, our_raw):
                if os.path.exists(p):
                    os.unlink(p)
            ref_t.append(run([simg2img, simg, ref_raw])[0])
            our_t.append(run([cli, workdir, "sparse2raw", simg, our_raw])[0])
        same = subprocess.run(["cmp", "-s", ref_raw, our_raw]).returncode == 0
        results.append(("sparse to raw", best(our_t), best(ref_t), "simg2img",
                        f"identical: {same}; disk: ours {allocated(our_raw) / (1 << 20):.0f} MiB, "
                        f"simg2img {allocated(ref_raw) / (1 << 20):.0f} MiB"))
        os.unlink(ref_raw)

        # Extraction.
        ref_dir, our_dir = os.path.join(out, "rdump"), os.path.join(out, "extract")
        ref_t, our_t, peak = [], [], 0
        for _ in range(a.repeat):
            shutil.rmtree(ref_dir, ignore_errors=True)
            shutil.rmtree(our_dir, ignore_errors=True)
            os.makedirs(ref_dir)
            ref_t.append(run([debugfs, "-R", f"rdump / {ref_dir}", our_raw])[0])
            t, rss = run([cli, workdir, "ext-extract", our_raw, our_dir])
            our_t.append(t)
            peak = max(peak, rss)
        diff = subprocess.run(["diff", "-rq", "--no-dereference", "-x", "lost+found", "-x", "orv_*", "-x", "cmd*",
                               tree, our_dir], stdout=subprocess.DEVNULL).returncode == 0
        results.append(("extraction", best(our_t), best(ref_t), "debugfs rdump",
                        f"tree identical: {diff}; peak memory {peak / 1024:.1f} MiB; disk: ours "
                        f"{allocated(our_dir) / (1 << 20):.0f} MiB, rdump {allocated(ref_dir) / (1 << 20):.0f} MiB"))
        shutil.rmtree(ref_dir)
        os.unlink(our_raw)

        # Image maker, from the extracted tree.
        ref_img, ref_simg, our_simg = (os.path.join(out, n) for n in ("make.raw", "make.simg", "made.simg"))
        ref_t, our_t = [], []
        for _ in range(a.repeat):
            for p in (ref_img, ref_simg, our_simg):
                if os.path.exists(p):
                    os.unlink(p)
            t1 = run([mke2fs, "-q", "-F", *PINNED, "-d", our_dir, ref_img, f"{a.size_mib}M"])[0]
            t2 = run([img2simg, ref_img, ref_simg])[0]
            ref_t.append(t1 + t2)
            our_t.append(run([maker, "-l", f"{a.size_mib}m", "-s", "-a", "system", our_simg, our_dir])[0])
        results.append(("image maker", best(our_t), best(ref_t), "mke2fs -d + img2simg",
                        f"sparse images: ours {os.path.getsize(our_simg) / (1 << 20):.0f} MiB, "
                        f"img2simg {os.path.getsize(ref_simg) / (1 << 20):.0f} MiB"))
    finally:
        if not a.keep:
            shutil.rmtree(out, ignore_errors=True)

    print()
    print(f"{'step':<15} {'ours s':>8} {'reference s':>12} {'ratio':>6}  reference / notes")
    for name, ours, ref, refname, notes in results:
        print(f"{name:<15} {ours:8.2f} {ref:12.2f} {ours / ref:6.2f}  {refname}; {notes}")


if __name__ == "__main__":
    main()
