// Which chunks (rows) of the diskette could not be read.
#ifndef FDRECOVER_RECORDING_FAILED_CHUNKS_H
#define FDRECOVER_RECORDING_FAILED_CHUNKS_H

#include "recording/diskette_layout.h"

namespace fd {

struct FailedChunks {
    bool failed[CHUNK_COUNT] = {};
    int count = 0;

    void add(int chunk) {
        if (!failed[chunk]) count++;
        failed[chunk] = true;
    }
};

}  // namespace fd

#endif
