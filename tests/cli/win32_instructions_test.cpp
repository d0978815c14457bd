// The 32-bit Windows program must run on a processor with SSE2 and nothing
// newer: its AVX and SSSE3 code may stand only in the kernels that are
// chosen at run time after asking the processor, named for their
// instruction set.  Read from the disassembly of the built program.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/support/run_program.h"

namespace {

// "" when the Windows programs are not built
const std::string kDir = FDRECOVER_WIN32_DIR;
const std::string kExe = kDir + "/fdrecover.exe";

std::string find_objdump() {
    for (const char* p : {"/usr/bin/i686-w64-mingw32-objdump", "/usr/bin/objdump"}) {
        if (access(p, X_OK) == 0) return p;
    }
    return "";
}

// Instructions a processor with SSE2 alone cannot run: anything VEX-encoded
// (AVX, AVX2: the mnemonics with a v in front, and the ymm registers) and
// the SSSE3 and SSE4 additions.
bool needs_more_than_sse2(const std::string& mnemonic, const std::string& operands) {
    static const std::set<std::string> newer = {
        "pshufb", "palignr", "phaddw", "phaddd", "phaddsw", "phsubw", "phsubd", "phsubsw", "pmaddubsw",
        "pmulhrsw", "psignb", "psignw", "psignd", "pabsb", "pabsw", "pabsd", "pblendvb", "pblendw", "ptest",
        "pextrb", "pextrd", "pinsrb", "pinsrd", "pmulld", "pminsb", "pmaxsb", "pminud", "pmaxud", "pcmpeqq",
        "packusdw", "pmovzxbw", "pmovsxbw", "pcmpgtq", "popcnt", "crc32"};
    if (operands.find("ymm") != std::string::npos) return true;
    if (mnemonic.size() > 1 && mnemonic[0] == 'v' && mnemonic != "verr" && mnemonic != "verw") return true;
    return newer.count(mnemonic) != 0;
}

bool dispatched(const std::string& function) {
    return function.find("avx2") != std::string::npos || function.find("ssse3") != std::string::npos;
}

TEST(Win32Program, newer_instructions_only_in_the_kernels_chosen_at_run_time) {
    if (kDir.empty()) GTEST_SKIP() << "no Windows program in this build (mingw-w64 not installed)";
    if (access(kExe.c_str(), R_OK) != 0) GTEST_SKIP() << kExe << " has not been built";
    const std::string objdump = find_objdump();
    if (objdump.empty()) GTEST_SKIP() << "no objdump (apt-get install binutils-mingw-w64-i686)";

    fdtest::TempDir work;
    fdtest::RunOptions options;
    options.cwd = work.path();
    const fdtest::RunResult r = fdtest::run_program({objdump, "-d", "--no-show-raw-insn", kExe}, options);
    ASSERT_EQ(r.exit_status, 0) << r.err;

    std::map<std::string, int> outside, inside;  // function -> such instructions
    std::istringstream lines(r.out);
    std::string line, function;
    int instructions = 0;
    while (std::getline(lines, line)) {
        // "00401000 <_name>:" opens a function; "  401000:\tmnemonic operands" is an instruction
        if (!line.empty() && line.back() == ':' && line.find(" <") != std::string::npos) {
            function = line.substr(line.find(" <") + 2);
            function.resize(function.size() - 2);
            continue;
        }
        const std::size_t tab = line.find(":\t");
        if (tab == std::string::npos) continue;
        std::istringstream insn(line.substr(tab + 2));
        std::string mnemonic, operands;
        insn >> mnemonic;
        std::getline(insn, operands);
        instructions++;
        if (!needs_more_than_sse2(mnemonic, operands)) continue;
        (dispatched(function) ? inside : outside)[function]++;
    }
    ASSERT_GT(instructions, 10000) << "the disassembly is not what this test reads";
    for (const auto& f : outside) ADD_FAILURE() << f.first << ": " << f.second << " instructions beyond SSE2";
    // the vector kernels really are in the program
    EXPECT_FALSE(inside.empty()) << "no AVX2 or SSSE3 kernel found in " << kExe;
}

}  // namespace
