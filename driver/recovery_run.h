// The recovery run: capture, de-interleave, correct block after block, write
// the payload into "datanew", rename it to the stored name; it returns how it
// ended, and main reports it.
#ifndef FDRECOVER_DRIVER_RECOVERY_RUN_H
#define FDRECOVER_DRIVER_RECOVERY_RUN_H

#include <cstdint>
#include <optional>

#include "driver/diskette_capture.h"
#include "driver/run_outcome.h"
#include "recording/block_walk.h"

namespace fd {

// The temporary file in the current directory that receives the payload.
constexpr const char* TEMP_FILE_NAME = "datanew";

// The refusal when "datanew" is anything but absent or an empty regular file
// no run holds, so that no file that holds data is truncated, no link is
// followed and no other run's file is taken, or when it cannot be looked for
// (the directory cannot be searched), or when it is absent and could not be
// created (a read-only directory); nothing when the way is clear.
// Done before the capture, so a damaged diskette is not read in vain.
std::optional<RunOutcome> temp_file_refusal();

// The run after the capture: from a physical image (IMAGE_SIZE bytes) through
// logical (IMAGE_SIZE bytes of working memory) to the file under its stored
// name, with the block markers.  unreadable tells what the capture could not
// read (nullptr: nothing); a block that does not decode on its own is retried
// with its symbols there as erasures.  Returns how it ended: created (its
// completion line not yet printed), or why the file is only in "datanew"
// (whole: a block not verified, a name refused, a rename refused; partial: a
// block beyond correction, a header that describes no recording, a failed
// write), or why "datanew" could not be had.  With keep_going a block beyond
// correction does not stop the run: every block of the file is decoded, one
// beyond correction gives its payload as read (its bytes in unreadable
// sectors zero), and the run ends kept_going with the damaged ranges,
// "datanew" holding the whole length and never renamed; when block 0 is the
// one lost, "datanew" holds every block's payload up to the last block that
// decodes to data.  kernels: those of the walk.
RunOutcome recover_file(const unsigned char* physical, unsigned char* logical,
                        const UnreadableMap* unreadable = nullptr, bool keep_going = false,
                        const WalkKernels& kernels = WalkKernels());

// The whole run from the device.  marked_bad, when given, lists sectors that
// a ddrescue mapfile marks as not read: reads that touch them count as failed.
// options: how the diskette is read (the salvage's passes, a gentle first
// pass); keep_going as for recover_file, the reading and the salvage the
// same either way.
RunOutcome run_recovery(const char* device_path, const UnreadableMap* marked_bad = nullptr,
                        const ReadingOptions& options = ReadingOptions{}, bool keep_going = false);

}  // namespace fd

#endif
