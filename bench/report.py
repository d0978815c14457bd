#!/usr/bin/env python3
"""Runs the benchmarks of a build and prints the performance tables.

Usage: bench/report.py BUILD_DIR

The decoders and the clean check kernels run in one process (decoder_bench);
the transposes, a plain copy of the image, and the whole run paired round by
round with its floor in another (diskette_bench); peak memory is
/usr/bin/time -v's maximum resident set size of fdrecover recovering a full
diskette image, against the empty program of the same build; the whole
run as a process against cp copying the same image, in CPU time, is
bench/process_cpu.py's.
"""
import json
import os
import subprocess
import sys
import tempfile

import process_cpu

CASES = ["clean", "errors_5", "errors_11", "erasures_20_errors_1"]
TARGETS = {"clean": 20, "errors_11": 3, "erasures_20_errors_1": 3}
CODEWORD_BYTES = 5760 * 255
# per kernel: clean check at least N times rs_decode on clean blocks; whole
# run at most N times its floor
CHECK_TARGETS = {"avx2": 8, "ssse3": 4, "portable": 1.3}
RUN_TARGETS = {"avx2": 2, "ssse3": 3, "portable": 6}
TRANSPOSE_TARGET = 1.3


def run_bench(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            print(f"{b['name']}: {b['error_message']}", file=sys.stderr)
            continue
        if b.get("aggregate_name") == "median":
            result[b["run_name"]] = b  # real_time in milliseconds, and the counters
    return result


def peak_kib(argv, cwd):
    err = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    for line in err.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    sys.exit("no maximum resident set size from /usr/bin/time")


def ms(results, name):
    return results[name]["real_time"] if name in results else None


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    decode = run_bench(os.path.join(build, "bench", "decoder_bench"))
    disk = run_bench(os.path.join(build, "bench", "diskette_bench"))

    print("| Case (5,760 blocks) | rs_decode ms | MB/s | libfec ms | MB/s | ratio | target |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for case in CASES:
        ours, theirs = ms(decode, f"BM_decode/{case}"), ms(decode, f"BM_libfec/{case}")
        target = f">= {TARGETS[case]}x" if case in TARGETS else "-"
        print(f"| {case} | {ours:.2f} | {CODEWORD_BYTES / ours / 1e3:.0f} | {theirs:.2f} "
              f"| {CODEWORD_BYTES / theirs / 1e3:.0f} | {theirs / ours:.1f}x | {target} |")
    print()

    def paired(results, name):
        full = [n for n in results if n.startswith(name + "/")]
        return results[full[0]] if full else None

    print("| Clean check of 5,760 clean blocks, paired with rs_decode | check ms | rs_decode ms "
          "| speed-up (median of pairs) | MB/s | target |")
    print("|---|---:|---:|---:|---:|---|")
    for k in ["avx2", "ssse3", "portable"]:
        b = paired(decode, f"BM_clean_check_against_rs_decode/{k}")
        if b is None:
            print(f"| {k} | not on this processor | | | | |")
            continue
        print(f"| {k} | {b['check_ms']:.3f} | {b['rs_decode_ms']:.3f} | {1 / b['ratio']:.1f}x "
              f"| {CODEWORD_BYTES / b['check_ms'] / 1e3:.0f} | >= {CHECK_TARGETS[k]}x |")
    libfec = ms(decode, "BM_libfec/clean")
    print(f"| (libfec's decode_rs_char on the same blocks) | {libfec:.1f} | | | "
          f"{CODEWORD_BYTES / libfec / 1e3:.0f} | |")
    print()

    print("| Decode of 5,760 damaged blocks after the clean check, paired | rs_decode ms "
          "| with the check's syndromes ms | ratio (median of pairs) |")
    print("|---|---:|---:|---:|")
    for case in CASES[1:]:
        b = paired(decode, f"BM_decode_after_check/{case}")
        if b is None:
            continue
        print(f"| {case} | {b['rs_decode_ms']:.2f} | {b['with_syndromes_ms']:.2f} | {b['ratio']:.2f}x |")
    print()

    print("| De-interleave of a full image, paired with a copy of it | transpose ms | memcpy ms "
          "| ratio (median of pairs) | target |")
    print("|---|---:|---:|---:|---|")
    for k in ["avx2", "sse2", "portable"]:
        b = paired(disk, f"BM_deinterleave_against_copy/{k}")
        if b is None:
            print(f"| {k} | not on this processor | | | |")
            continue
        target = f"<= {TRANSPOSE_TARGET}x" if k == "avx2" else "-"
        print(f"| {k} | {b['transpose_ms']:.3f} | {b['copy_ms']:.3f} | {b['ratio']:.2f}x | {target} |")
    print()

    print("| Whole run of a full clean image, paired with its floor | run ms | floor ms "
          "| ratio (median of pairs) | ratio of fastest | target |")
    print("|---|---:|---:|---:|---:|---|")
    for flushed in [False, True]:
        for k in ["avx2", "ssse3", "portable"]:
            name = f"BM_run_against_floor/{k}{'_flushed' if flushed else ''}"
            b = paired(disk, name)
            label = f"{k}, {'flushed to the disk' if flushed else 'without the flushes'}"
            if b is None:
                print(f"| {label} | not on this processor | | | | |")
                continue
            target = f"<= {RUN_TARGETS[k]}x" if not flushed else "-"
            print(f"| {label} | {b['run_ms']:.2f} | {b['floor_ms']:.2f} | {b['ratio']:.2f}x "
                  f"| {b['ratio_of_mins']:.2f}x | {target} |")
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
    print()

    process_cpu.print_table(process_cpu.measure(build), process_cpu.DEFAULT_RUNS)


if __name__ == "__main__":
    main()
