#!/usr/bin/env python3
# The drive benchmark: fdrecover alone against GNU ddrescue followed by
# `fdrecover IMAGE --mapfile MAP`, on the same simulated failing drives.
# Each drive is failing_drive.py (an nbdkit python plugin) served through
# nbdfuse, read-ahead off; fdrecover reads it with O_DIRECT, ddrescue with
# its defaults (through the page cache) and, beside that, with -d (its
# direct access).  The plugin logs every request, and drive_model.py prices
# the logs under each of its parameter sets.  Per
# damage pattern, file size and seed it prints drive time, failed requests,
# reads of each bad sector and the outcome, then the sums and the ratios.
#
#   drive_bench.py BUILD_DIR [--seeds N] [--baseline OLD_FDRECOVER] [--patterns a,b]
#
# Needs root (FUSE mounts), nbdkit with its python plugin, nbdfuse, fuse3
# and ddrescue (bench/packages.txt, group drive).
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_model  # noqa: E402

PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "failing_drive.py")
IMAGE_SIZE = 1474560
SECTORS = 2880
TRACKS = 160
FULL_LENGTH = 1336300
SMALL_LENGTH = 30000
FLAKY_FAILURES = 2  # a flaky sector reads on its third try


def scattered(n):
    return lambda rng: ({s: None for s in rng.sample(range(SECTORS), n)})


def radial(tracks):
    def make(rng):
        first = rng.randrange(TRACKS - tracks + 1)
        in_track = rng.randrange(18)
        return {18 * t + in_track: None for t in range(first, first + tracks)}
    return make


def whole_tracks(n):
    def make(rng):
        return {18 * t + i: None for t in rng.sample(range(TRACKS), n) for i in range(18)}
    return make


def flaky_and_bad(flaky, bad):
    def make(rng):
        sectors = rng.sample(range(SECTORS), flaky + bad)
        pattern = {s: None for s in sectors[flaky:]}
        pattern.update({s: FLAKY_FAILURES for s in sectors[:flaky]})
        return pattern
    return make


# name -> pattern maker: sector -> None (never reads) or failures before it reads
PATTERNS = {
    "20 scattered": scattered(20),
    "40 scattered": scattered(40),
    "100 scattered": scattered(100),
    "radial over 76 tracks": radial(76),
    "4 whole tracks": whole_tracks(4),
    "8 whole tracks": whole_tracks(8),
    "30 flaky + 40 bad": flaky_and_bad(30, 40),
}


# The readers fdrecover is measured against: ddrescue with -d reads each
# bad sector twice; with its defaults it reads through the page cache,
# whose failed page reads the kernel tries again.
COMPARED_WITH = ("ddrescue -d + --mapfile", "ddrescue + --mapfile")


def run(args, cwd=None, check=True):
    return subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=check)


class Drive:
    """The failing drive with pattern over image, mounted as a file."""

    def __init__(self, image, pattern, log):
        self.dir = tempfile.mkdtemp(prefix="drive-")
        self.mnt = os.path.join(self.dir, "mnt")
        os.mkdir(self.mnt)
        self.path = os.path.join(self.mnt, "disk.img")
        bad = os.path.join(self.dir, "bad.txt")
        with open(bad, "w") as f:
            for s, n in sorted(pattern.items()):
                f.write("%d\n" % s if n is None else "%d:%d\n" % (s, n))
        self.server = subprocess.Popen(
            ["nbdfuse", "-r", self.path, "--command", "nbdkit", "-s", "python", PLUGIN,
             "image=" + image, "bad=" + bad, "log=" + log],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(400):
            try:
                if os.stat(self.path).st_size == IMAGE_SIZE:
                    break
            except OSError:
                pass
            if self.server.poll() is not None:
                raise RuntimeError("nbdfuse ended before the drive was mounted")
            time.sleep(0.05)
        else:
            raise RuntimeError("the drive was not mounted within 20 s")
        st = os.stat(self.mnt)
        read_ahead_off("/sys/class/bdi/%d:%d/read_ahead_kb" % (os.major(st.st_dev), os.minor(st.st_dev)))
        # A drive is a block device: the readers see a loop device over the
        # served file that hands each request on as it stands (direct I/O,
        # no read-ahead), as a diskette drive's driver would.
        self.file = self.path
        self.path = run(["losetup", "--direct-io=on", "--read-only", "--find", "--show", self.file]).stdout.decode().strip()
        read_ahead_off("/sys/block/%s/queue/read_ahead_kb" % os.path.basename(self.path))

    def close(self):
        run(["losetup", "--detach", self.path], check=False)
        run(["fusermount3", "-u", self.mnt], check=False)
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def read_ahead_off(knob):
    try:
        with open(knob, "w") as f:
            f.write("0\n")
    except OSError:
        pass


def outcome(work, name, data):
    """recovered, unverified (whole file in datanew), or lost."""
    def holds(path):
        if not os.path.exists(path):
            return False
        with open(path, "rb") as f:
            return f.read() == data
    if holds(os.path.join(work, name)):
        return "recovered"
    if holds(os.path.join(work, "datanew")):
        return "unverified"
    return "lost"


def fdrecover_alone(program, options, image, pattern, name, data):
    log = tempfile.mktemp(prefix="requests-")
    drive = Drive(image, pattern, log)
    work = tempfile.mkdtemp(prefix="run-")
    try:
        run([program] + options + [drive.path], cwd=work, check=False)
    finally:
        drive.close()
    result = (drive_model.read_log(log), outcome(work, name, data))
    os.unlink(log)
    shutil.rmtree(work)
    return result


def ddrescue_then_mapfile(program, options, image, pattern, name, data):
    log = tempfile.mktemp(prefix="requests-")
    drive = Drive(image, pattern, log)
    work = tempfile.mkdtemp(prefix="run-")
    copy, mapfile = os.path.join(work, "copy.img"), os.path.join(work, "copy.map")
    try:
        run(["ddrescue", "-q"] + options + [drive.path, copy, mapfile], check=False)
    finally:
        drive.close()
    out = os.path.join(work, "out")
    os.mkdir(out)
    run([program, copy, "--mapfile", mapfile], cwd=out, check=False)
    result = (drive_model.read_log(log), outcome(out, name, data))
    os.unlink(log)
    shutil.rmtree(work)
    return result


def reads_of_bad(requests, pattern):
    reads = {s: 0 for s in pattern}
    for first, sectors, _ in requests:
        for s in range(first, first + sectors):
            if s in reads:
                reads[s] += 1
    return reads


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("build", help="the build folder with fdrecover and fdtool")
    ap.add_argument("--seeds", type=int, default=3)
    ap.add_argument("--baseline", help="another fdrecover to run beside (an older build)")
    ap.add_argument("--patterns", help="comma-separated pattern names (default: all)")
    args = ap.parse_args()
    fdrecover = os.path.abspath(os.path.join(args.build, "fdrecover"))
    fdtool = os.path.abspath(os.path.join(args.build, "fdtool"))
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    patterns = args.patterns.split(",") if args.patterns else list(PATTERNS)
    readers = [("fdrecover", lambda p, *a: fdrecover_alone(fdrecover, [], *a), ("full", "small")),
               ("fdrecover --gentle", lambda p, *a: fdrecover_alone(fdrecover, ["--gentle"], *a), ("small",)),
               ("ddrescue + --mapfile", lambda p, *a: ddrescue_then_mapfile(fdrecover, [], *a), ("full", "small")),
               ("ddrescue -d + --mapfile", lambda p, *a: ddrescue_then_mapfile(fdrecover, ["-d"], *a), ("full", "small"))]
    if args.baseline:
        readers.insert(0, ("baseline fdrecover", lambda p, *a: fdrecover_alone(args.baseline, [], *a),
                           ("full", "small")))

    images = tempfile.mkdtemp(prefix="drive-images-")
    sets = list(drive_model.PARAMETER_SETS)
    sums = {}       # (reader, file) -> [drive time per set]
    worst_hard = {}  # (reader, file) -> most reads of a sector that never reads, on a run that recovered
    worse = []
    print("pattern | file | seed | reader | " + " | ".join(sets) + " | failed requests | reads of a bad sector (max, mean) | outcome")
    for seed in range(1, args.seeds + 1):
        rng = random.Random(seed)
        files = {}
        for kind, length in (("full", FULL_LENGTH), ("small", SMALL_LENGTH)):
            data = bytes(rng.getrandbits(8) for _ in range(length))
            path = os.path.join(images, "%s-%d" % (kind, seed))
            with open(path + ".bin", "wb") as f:
                f.write(data)
            run([fdtool, "record", path + ".bin", "-o", path + ".img", "--name", kind.upper() + ".BIN", "--force"])
            files[kind] = (path + ".img", kind.upper() + ".BIN", data)
        for name in patterns:
            pattern = PATTERNS[name](random.Random(1000 * seed + patterns.index(name)))
            for kind in ("full", "small"):
                image, stored, data = files[kind]
                outcomes = {}
                for reader, go, kinds in readers:
                    if kind not in kinds:
                        continue
                    requests, result = go(None, image, pattern, stored, data)
                    times = [drive_model.drive_time(requests, s) for s in sets]
                    failed = sum(1 for r in requests if not r[2])
                    reads = reads_of_bad(requests, pattern)
                    hard = [reads[s] for s in pattern if pattern[s] is None]
                    most = max(reads.values()) if reads else 0
                    mean = sum(reads.values()) / len(reads) if reads else 0
                    acc = sums.setdefault((reader, kind), [0.0] * len(sets))
                    for i, t in enumerate(times):
                        acc[i] += t
                    if result == "recovered" and hard:
                        worst_hard[(reader, kind)] = max(worst_hard.get((reader, kind), 0), max(hard))
                    outcomes[reader] = result
                    print("%s | %s | %d | %s | %s | %d | %d, %.1f | %s" % (
                        name, kind, seed, reader, " | ".join("%.0f s" % t for t in times), failed, most, mean, result))
                    sys.stdout.flush()
                rank = {"recovered": 2, "unverified": 1, "lost": 0}
                for reader in ("fdrecover", "fdrecover --gentle"):
                    for against in COMPARED_WITH:
                        if reader in outcomes and rank[outcomes[reader]] < rank[outcomes[against]]:
                            worse.append("%s, %s file, seed %d: %s %s, %s %s" % (
                                name, kind, seed, reader, outcomes[reader], against, outcomes[against]))
    shutil.rmtree(images)

    print()
    print("Summed drive time over %d seeds and %d patterns" % (args.seeds, len(patterns)))
    print("reader | file | " + " | ".join(sets) + " | most reads of a never-reading sector (recovered runs)")
    for (reader, kind), acc in sorted(sums.items(), key=lambda i: (i[0][1], i[0][0])):
        print("%s | %s | %s | %s" % (reader, kind, " | ".join("%.0f s" % t for t in acc),
                                    worst_hard.get((reader, kind), "-")))
    for against in COMPARED_WITH:
        print()
        print("Drive time over " + against)
        print("reader | file | " + " | ".join(sets))
        for (reader, kind), acc in sorted(sums.items(), key=lambda i: (i[0][1], i[0][0])):
            base = sums.get((against, kind))
            if reader in COMPARED_WITH or base is None:
                continue
            print("%s | %s | %s" % (reader, kind, " | ".join("%.2f" % (a / b) for a, b in zip(acc, base))))
    print()
    print("Worse outcomes than ddrescue: %s" % ("; ".join(worse) if worse else "none"))


if __name__ == "__main__":
    main()
