// The images the benchmarks decode: one full diskette, clean and damaged in
// fixed, seeded ways.
#ifndef FDRECOVER_BENCH_BENCH_IMAGES_H
#define FDRECOVER_BENCH_BENCH_IMAGES_H

#include <vector>

namespace fdbench {

using Bytes = std::vector<unsigned char>;

// The 1,336,300-byte random file the benchmarks record.
const Bytes& clean_file();

// Its recording: 5,760 blocks in stream order.
const Bytes& clean_logical();

// One damage pattern for every block: `errors` wrong symbols and `erasures`
// further wrong symbols whose positions are listed (erasures per block,
// block after block, in erasure_positions).
struct DamagedImage {
    Bytes logical;
    std::vector<int> erasure_positions;
    int erasures_per_block = 0;
};

DamagedImage damaged_logical(int errors, int erasures);

}  // namespace fdbench

#endif
