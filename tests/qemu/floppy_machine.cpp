/*
 * Runs a test case in a qemu machine by way of a bash script. The case, the diskette image and the
 * input files are written to a temporary directory whose paths go to the script; the result files
 * and the image are then read back from there into a MachineRun.
 */
#include "tests/qemu/floppy_machine.h"

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace fdtest {

std::string floppy_machine_unavailable() {
    const RunResult r = run_program({"bash", FDTEST_FLOPPY_MACHINE, "--check"}, {});
    if (r.exit_status == 0) return "";
    // Without a newline find gives npos, and substr then takes the whole output. An empty first
    // line falls back to the error text, since returning "" would mean the machine can boot.
    std::string why = r.out.substr(0, r.out.find('\n'));
    return why.empty() ? "the machine cannot be booted here: " + r.err : why;
}

MachineRun run_floppy_machine(const std::string& case_script, const Bytes& diskette, bool readonly,
                              const std::map<std::string, Bytes>& inputs) {
    TempDir dir;
    write_file(dir / "case.sh", Bytes(case_script.begin(), case_script.end()));
    write_file(dir / "diskette.img", diskette);
    if (!inputs.empty()) {
        mkdir((dir / "in").c_str(), 0755);
        for (const auto& [name, bytes] : inputs) write_file(dir / ("in/" + name), bytes);
    }
    std::vector<std::string> argv = {"bash", FDTEST_FLOPPY_MACHINE, dir.path(), FDRECOVER_STATIC_PROGRAM,
                                     FDTOOL_STATIC_PROGRAM, dir / "case.sh", dir / "diskette.img"};
    if (readonly) argv.push_back("readonly");
    const RunResult r = run_program(argv, {});
    MachineRun run;
    // On failure results and diskette stay empty, so callers must look at failure first.
    if (r.exit_status != 0) {
        run.failure = "the machine failed (" + std::to_string(r.exit_status) + "): " + r.err;
        if (file_exists(dir / "console.log")) {
            const Bytes console = read_file(dir / "console.log");
            run.failure += "\nconsole:\n" + std::string(console.begin(), console.end());
        }
        return run;
    }
    // Exit status 0 must mean that results exists: directory_iterator throws on a missing
    // directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "results"))
        run.results[entry.path().filename().string()] = read_file(entry.path().string());
    run.diskette = read_file(dir / "diskette.img");
    return run;
}

std::string result_text(const MachineRun& run, const std::string& name) {
    const auto it = run.results.find(name);
    // An empty result file gives "" too, just like a missing one; only run.results tells them
    // apart.
    return it == run.results.end() ? "" : std::string(it->second.begin(), it->second.end());
}

}  // namespace fdtest
