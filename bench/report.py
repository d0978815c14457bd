#!/usr/bin/env python3
"""Runs the benchmarks of a build and prints the performance table.

Usage: bench/report.py BUILD_DIR

Both decoders run in one process (decoder_bench), the whole run and its floor
in another (diskette_bench); peak memory is /usr/bin/time -v's maximum
resident set size of fdrecover recovering a full diskette image, against the
empty program of the same build.
"""
import json
import os
import subprocess
import sys
import tempfile

CASES = ["clean", "errors_5", "errors_11", "erasures_20_errors_1"]
TARGETS = {"clean": 20, "errors_11": 3, "erasures_20_errors_1": 3}
CODEWORD_BYTES = 5760 * 255


def run_bench(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b['error_message']}")
        if b.get("aggregate_name") == "median":
            result[b["run_name"]] = b["real_time"]  # milliseconds
    return result


def peak_kib(argv, cwd):
    err = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    for line in err.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    sys.exit("no maximum resident set size from /usr/bin/time")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    decode = run_bench(os.path.join(build, "bench", "decoder_bench"))
    disk = run_bench(os.path.join(build, "bench", "diskette_bench"))

    print("| Case (5,760 blocks) | rs_decode ms | MB/s | libfec ms | MB/s | ratio | target |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for case in CASES:
        ours, theirs = decode[f"BM_decode/{case}"], decode[f"BM_libfec/{case}"]
        target = f">= {TARGETS[case]}x" if case in TARGETS else "-"
        print(f"| {case} | {ours:.2f} | {CODEWORD_BYTES / ours / 1e3:.0f} | {theirs:.2f} "
              f"| {CODEWORD_BYTES / theirs / 1e3:.0f} | {theirs / ours:.1f}x | {target} |")
    print()
    run, floor = disk["BM_recover_diskette"], disk["BM_read_write_floor"]
    print("| Whole diskette | ms |")
    print("|---|---:|")
    print(f"| deinterleave alone | {disk['BM_deinterleave']:.2f} |")
    print(f"| recovery of a full image into a file | {run:.2f} |")
    print(f"| floor: read the image, write the file | {floor:.2f} |")
    print(f"| ratio (target <= 2x) | {run / floor:.1f}x |")
    print()

    with tempfile.TemporaryDirectory() as work:
        payload = os.path.join(work, "FULL.BIN")
        with open(payload, "wb") as f:
            f.write(os.urandom(1336300))
        image = os.path.join(work, "full.img")
        subprocess.run([os.path.join(build, "fdtool"), "record", payload, "-o", image],
                       check=True, stdout=subprocess.DEVNULL)
        os.remove(payload)
        empty = peak_kib([os.path.abspath(os.path.join(build, "bench", "empty_program"))], work)
        ours = peak_kib([os.path.abspath(os.path.join(build, "fdrecover")), image], work)
    print("| Peak memory (maximum resident set) | KiB |")
    print("|---|---:|")
    print(f"| fdrecover, full diskette image | {ours} |")
    print(f"| empty C++ program, same build | {empty} |")
    print(f"| difference (target <= 4608 KiB, 4.5 MiB) | {ours - empty} |")


if __name__ == "__main__":
    main()
