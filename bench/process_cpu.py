#!/usr/bin/env python3
"""A whole run of fdrecover on a full clean image file, as a process, against
cp copying the same image: the CPU time (user + system) of each child, from
the kernel's accounting of the children (getrusage), the median of many runs.

Usage: bench/process_cpu.py BUILD_DIR [RUNS] [FDRECOVER...]

The image is recorded with BUILD_DIR/fdtool from 1,336,300 random bytes
stored as FULL.BIN.  Every round runs fdrecover in a new empty directory, then
cp into the same directory, both with their output thrown away; the image
stays in the page cache throughout.  Further programs given after RUNS are
measured in the same rounds as BUILD_DIR/fdrecover (an older build, say), each
against the same cp runs.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

FILE_LENGTH = 1336300
DEFAULT_RUNS = 40
TARGET = 2.0  # the run at most this many times cp's CPU time


def child_cpu_ms(argv, cwd):
    """The CPU time of one run of argv, user + system, in milliseconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return 1000 * (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)


def measure(build, runs=DEFAULT_RUNS, programs=None):
    """Median CPU ms of each program (BUILD/fdrecover first) and of cp, as
    {"programs": [(path, ms), ...], "cp": ms}."""
    programs = [os.path.abspath(os.path.join(build, "fdrecover"))] + list(programs or [])
    with tempfile.TemporaryDirectory() as work:
        payload = os.path.join(work, "FULL.BIN")
        with open(payload, "wb") as f:
            f.write(os.urandom(FILE_LENGTH))
        image = os.path.join(work, "clean.img")
        subprocess.run([os.path.join(build, "fdtool"), "record", payload, "-o", image, "--name", "FULL.BIN",
                        "--force"], check=True, stdout=subprocess.DEVNULL)
        os.remove(payload)
        times = {p: [] for p in programs}
        cp = []
        for _ in range(runs):
            for p in programs:
                run_dir = tempfile.mkdtemp(dir=work)
                times[p].append(child_cpu_ms([p, image], run_dir))
                if p == programs[0]:
                    cp.append(child_cpu_ms(["cp", image, os.path.join(run_dir, "copy")], run_dir))
                shutil.rmtree(run_dir)
    return {"programs": [(p, statistics.median(times[p])) for p in programs], "cp": statistics.median(cp)}


def print_table(result, runs):
    cp = result["cp"]
    print(f"| Whole run of a full clean image file, as a process (CPU, median of {runs}) "
          "| CPU ms | cp's CPU ms | ratio | target |")
    print("|---|---:|---:|---:|---|")
    for i, (program, ms) in enumerate(result["programs"]):
        label = "fdrecover IMAGE" if i == 0 else program
        print(f"| {label} | {ms:.2f} | {cp:.2f} | {ms / cp:.2f}x | {'<= %gx' % TARGET if i == 0 else '-'} |")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_RUNS
    print_table(measure(build, runs, sys.argv[3:]), runs)


if __name__ == "__main__":
    main()
