/*
 * Builds the inputs of end-to-end fdrecover runs together with what each run should leave behind,
 * and checks finished runs against that. A helper typically makes a recording of random data,
 * damages it or swaps its header, and works out the console output, error text and directory
 * contents, all held in one Scenario. Order matters in these helpers: physical() gives the image
 * of the recording as it stands at that moment, so damage done earlier reaches the program, while
 * damage done later serves just to compute the expected markers. For lost sectors the expectation
 * comes from running the reading sequence in-process on a simulated device. The case table holds
 * lambdas, so a scenario is built when its make is called, and expect_outcome compares the result.
 */
#include "tests/cli/recovery_cases.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "codec/rs_decoder.h"
#include "codec/rs_encoder.h"
#include "reading/reading_sequence.h"
#include "recording/diskette_layout.h"
#include "tests/support/sector_device.h"

namespace fdtest {

// The help case compares this byte for byte with standard output, so a change to the program's
// help text has to be made here as well.
std::string usage_text(const std::string& default_device) {
    return "Usage: fdrecover [DEVICE] [--mapfile MAP] [--keep-going] [--retries N] [--gentle]\n"
           "Recovers the file recorded on a fault-tolerant 1.44 MB diskette into the\n"
           "current directory, under the name stored in the recording.\n"
           "DEVICE is the diskette drive or an image file of it (default " +
           default_device +
           ").\n"
           "--mapfile MAP reads GNU ddrescue's mapfile of the image: areas it does not\n"
           "mark finished count as unreadable.\n"
           "--keep-going decodes every block even past blocks beyond correction, leaves\n"
           "those as read, and names the damaged byte ranges; the file stays in datanew.\n"
           "--retries N reads the sectors the file still needs again in up to N more\n"
           "passes after the first (default 2).\n"
           "--gentle reads first only the sectors that hold the file, not the whole\n"
           "diskette.\n"
           "--version prints the program's name and version.\n";
}

// The leading newline ends the line of markers, and no newline follows the closing parenthesis;
// both are part of the exact comparison.
std::string created(const std::string& name, std::size_t length) {
    return "\nCreated file '" + name + "' (" + std::to_string(length) + " bytes)";
}

// Filled during static initialisation, whose order across source files is not fixed. Code that
// builds a Scenario should therefore run after start-up, as the lambdas of the case table allow.
const std::string kProgress = progress_frames();

std::string markers(std::size_t length, const std::set<int>& damaged) {
    // Block 0 holds 212 bytes of the file because its 20-byte header shares the 232 payload bytes;
    // every later block holds 232. Adding 231 rounds the division up: 212 bytes give 1 block, 213
    // give 1 + 232 / 232 = 2. An empty file still has block 0.
    const std::size_t blocks = length <= 212 ? 1 : 1 + (length - 212 + 231) / 232;
    std::string out;
    for (std::size_t k = 0; k < blocks; k++) {
        // Damage is tested first, so a damaged block prints an E even where a dot is due. With 161
        // blocks and block 80 damaged the result is ".E."; undamaged it is "...". Damaged blocks
        // past the end of the file add nothing, as the loop stops at the file's last block.
        if (damaged.count(static_cast<int>(k)))
            out += "E";
        else if (k % 80 == 0)
            out += ".";
    }
    return out;
}

// Both arguments are logical images, with the blocks one after another at steps of 256 bytes, not
// images in the order of the diskette.
std::set<int> damaged_blocks(const Bytes& clean, const Bytes& damaged) {
    std::set<int> out;
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        // A codeword is 255 bytes long, so byte 255 of each 256-byte slot lies outside it and a
        // difference there does not count as damage.
        for (int t = 0; t < 255; t++) {
            if (clean[256 * k + t] != damaged[256 * k + t]) out.insert(k);
        }
    }
    return out;
}

namespace {

// The whole file is expected back under its name. The image is taken from r as it is now, so the
// caller applies its damage first; `damaged` changes the markers and nothing else.
Scenario recovered(const Bytes& data, const std::string& name, const Recording& r, const std::set<int>& damaged = {}) {
    Scenario s;
    s.image = r.physical();
    s.out = kProgress + markers(data.size(), damaged) + created(name, data.size());
    s.files[name] = data;
    return s;
}

// A recording of 700 bytes stored as name that comes back under that name,
// the name shown on the console as shown.
Scenario recovered_shown_as(const std::string& name, const std::string& shown, std::uint32_t seed) {
    const Bytes data = random_bytes(700, seed);
    Scenario s = recovered(data, name, Recording::of(data, name));
    // The file on disk keeps the raw bytes of the name while the console shows another spelling,
    // so just the output is replaced and s.files stays keyed by `name`.
    s.out = kProgress + markers(data.size()) + created(shown, data.size());
    return s;
}

Scenario clean_file(std::size_t length, std::uint32_t seed = 1) {
    const Bytes data = random_bytes(length, seed);
    return recovered(data, "FILE.BIN", Recording::of(data, "FILE.BIN"));
}

// Expected output and file both come from stored fixtures instead of this code's own encoder and
// marker rules, so an error shared by encoder and decoder would still show up here.
Scenario fixture_image(const char* image, const char* text, const char* stdout_file, const char* name) {
    Scenario s;
    s.image = read_file(fixture(image));
    const Bytes out = read_file(fixture(stdout_file));
    s.out.assign(out.begin(), out.end());
    s.files[name] = read_file(fixture(text));
    return s;
}

// A recording whose block 0 carries `header` (20 bytes) and valid check symbols.
Scenario with_header(const Bytes& header, const Bytes& data) {
    Recording r = Recording::of(data, "X");
    std::copy(header.begin(), header.end(), r.block(0));
    // The check symbols are computed again after the header is swapped. Without this the decoder
    // would see up to 20 wrong symbols in block 0, and the run would end as beyond correction
    // before the header's contents were looked at.
    fd::rs_encode(r.block(0));
    Scenario s;
    s.image = r.physical();
    return s;
}

// Lays out the 20-byte header: the length in 4 bytes, then a 16-byte name field padded with zeros.
// name_field must not exceed 16 bytes, since the copy has no bound of its own; exactly 16 leaves
// no room for a terminating NUL, which one case relies on.
Bytes header_bytes(std::int32_t length, const std::string& name_field) {
    Bytes h(20, 0);
    std::uint32_t u;
    std::memcpy(&u, &length, 4);
    // Stored lowest byte first whatever the host's byte order: 700 is 0x2BC and becomes BC 02 00
    // 00. Going through an unsigned value keeps the bit pattern of a negative length, so -1
    // becomes four FF bytes.
    for (int i = 0; i < 4; i++) h[i] = static_cast<unsigned char>(u >> (8 * i));
    std::copy(name_field.begin(), name_field.end(), h.begin() + 4);
    return h;
}

// The file system takes `limit` bytes of datanew; block `lost` is beyond
// correction, and its payload and that of the blocks before it do not fit.
Scenario disk_full_before_lost_block(int lost, long limit) {
    const Bytes data = random_bytes(300000, 9);
    Recording r = Recording::of(data, "BIG.BIN");
    std::mt19937 rng(lost);
    // Twelve wrong symbols need 2 * 12 = 24 check symbols and a block has 23, so this is the
    // smallest number of errors beyond correction.
    r.corrupt_block(lost, 12, rng);
    Scenario s;
    s.image = r.physical();
    // The limit must be less than the payload before the lost block. For block 300 that is 212 +
    // 299 * 232 = 69580 bytes, so a limit of 69000 leaves 580 bytes that do not fit.
    s.options.file_size_limit = limit;
    // Block 0's dot is the one marker expected for certain; how many follow depends on when the
    // failed write comes to light, hence the prefix comparison.
    s.out = kProgress + ".";
    s.out_is_prefix = true;
    // The write error is expected here and not the message about impairment: datanew does not even
    // hold the blocks that could be decoded, and the user has to learn that.
    s.err = "Couldn't write datanew (File too large); the file is not complete.\n";
    s.others.insert("datanew");
    s.datanew_prefix_of = data;
    return s;
}

Scenario no_recording(std::int32_t length, const std::string& name_field) {
    Scenario s = with_header(header_bytes(length, name_field), random_bytes(1000, 4));
    // Block 0 is a valid codeword and gets its dot before its contents are rejected. The run
    // leaves an empty datanew behind, which a later run can reuse.
    s.out = kProgress + ".";
    s.err = "The diskette holds no valid recording; nothing was written.\n";
    s.files["datanew"] = {};
    return s;
}

Scenario bad_name(const std::string& name, const std::string& shown) {
    const Bytes data = random_bytes(700, 5);
    // The recording was made from the same 700 bytes, so the replaced header still tells the true
    // length and only the name is unacceptable. The data therefore comes back whole and stays in
    // datanew.
    Scenario s = with_header(header_bytes(700, name), data);
    s.out = kProgress + ".";
    s.err = "The stored name '" + shown + "' is not a plain file name; the recovered file is in datanew.\n";
    s.files["datanew"] = data;
    return s;
}

// Block `block` beyond correction; with corrected_every > 0 every such
// block before it also carries a few errors that are corrected.
Scenario beyond_correction_in(int block, std::size_t length = 5000, int corrected_every = 0) {
    const Bytes data = random_bytes(length, 6);
    Recording r = Recording::of(data, "F");
    // Seeding with the block number makes the damage the same on every run of the case.
    std::mt19937 rng(block);
    std::set<int> corrected;
    // Five errors are well within the 11 a block can correct. With corrected_every 7 the blocks 1,
    // 8, 15 and so on below `block` are hit, and each should print an E.
    for (int k = 1; corrected_every > 0 && k < block; k += corrected_every) {
        r.corrupt_block(k, 5, rng);
        corrected.insert(k);
    }
    r.corrupt_block(block, 12, rng);
    Scenario s;
    s.image = r.physical();
    // the markers of the blocks before the failing one
    const std::size_t kept = block == 0 ? 0 : 212 + 232 * static_cast<std::size_t>(block - 1);
    // `kept` bytes fill exactly `block` blocks: for block 5 it is 212 + 4 * 232 = 1140, which
    // markers() counts as 5. Block 0 needs its own case because markers(0) would still print a dot
    // for an empty file, while a failing block prints none.
    s.out = kProgress + (block == 0 ? "" : markers(kept, corrected));
    s.err = "File impaired beyond correction\n";
    // The payload decoded before the failing block is kept, so datanew ends at a block boundary.
    // The data must be at least `kept` bytes long for this range to be valid.
    s.files["datanew"] = Bytes(data.begin(), data.begin() + static_cast<long>(kept));
    return s;
}

// The stored name is already taken when the run wants to rename datanew. Neither a file nor a
// directory of that name may be replaced, and both are reported with the same error text.
Scenario rename_refused(bool as_directory) {
    const Bytes data = random_bytes(3000, 7);
    Scenario s;
    s.image = Recording::of(data, "OLD.TXT").physical();
    s.prepare = [as_directory](const TempDir& d) {
        if (as_directory)
            mkdir((d / "OLD.TXT").c_str(), 0755);
        else
            write_file(d / "OLD.TXT", Bytes{'k', 'e', 'e', 'p'});
    };
    s.out = kProgress + markers(data.size());
    s.err = "Couldn't rename datanew to 'OLD.TXT' (File exists); the recovered file is in datanew.\n";
    s.files["datanew"] = data;
    // A directory has no bytes to compare, so it is listed among the others by name. The existing
    // file is listed with its contents, which shows that the run left them alone.
    if (as_directory)
        s.others.insert("OLD.TXT");
    else
        s.files["OLD.TXT"] = Bytes{'k', 'e', 'e', 'p'};
    return s;
}

Scenario datanew_in_the_way(const std::string& kind) {
    Scenario s = clean_file(1000);
    s.files.clear();
    // No progress is expected: datanew is examined before the diskette is read, so a long read is
    // not wasted on a run that cannot store its result.
    s.out = "";
    s.err = "A file named datanew is in the way; move it away and run again.\n";
    s.prepare = [kind](const TempDir& d) {
        if (kind == "data") write_file(d / "datanew", Bytes{'o', 'l', 'd'});
        if (kind == "link") {
            write_file(d / "target", Bytes{'t'});
            symlink("target", (d / "datanew").c_str());
        }
        // Were the program to write through this link, a file called nowhere would appear, and the
        // comparison of directory entries in expect_outcome would fail.
        if (kind == "dangling link") symlink("nowhere", (d / "datanew").c_str());
    };
    if (kind == "data") s.files["datanew"] = Bytes{'o', 'l', 'd'};
    // The link's target must keep its byte, which shows that datanew was not opened for writing
    // through the link.
    if (kind == "link") s.files["target"] = Bytes{'t'};
    if (kind != "data") s.others.insert("datanew");
    return s;
}

std::string wrong_size(long size) {
    return "The image is " + std::to_string(size) +
           " bytes, not 1474560: a copy that left out unreadable blocks shifts everything after them, so the file may "
           "come back wrong.\n";
}

// For runs that end at their arguments or at opening the device. With files and others left empty,
// the directory must also be empty afterwards.
Scenario only_messages(std::vector<std::string> args, const std::string& out, const std::string& err) {
    Scenario s;
    s.args = std::move(args);
    s.out = out;
    s.err = err;
    return s;
}



}  // namespace

const std::vector<CliCase>& recovery_cases() {
    static const std::vector<CliCase> cases = {
    {"independent_clean_recording", [] { return fixture_image("hello.img", "hello.txt", "hello.stdout", "HELLO.TXT"); }},
    {"independent_damaged_recording",
     [] { return fixture_image("sample-damaged.img", "sample.bin", "sample-damaged.stdout", "SAMPLE.BIN"); }},
    {"empty_file", [] { return clean_file(0); }},
    {"first_block_only", [] { return clean_file(212); }},
    {"one_byte_in_block_one", [] { return clean_file(213); }},
    {"clean_markers_every_80_blocks", [] { return clean_file(212 + 160 * 232); }},
    {"largest_file", [] { return clean_file(fd::MAX_FILE_LENGTH); }},
    {"corrected_block_80_prints_only_E",
     [] {
         // 212 + 160 * 232 bytes make 161 blocks, so block 80 falls on a place where a dot would
         // be due.
         const Bytes data = random_bytes(212 + 160 * 232, 2);
         Recording r = Recording::of(data, "FILE.BIN");
         std::mt19937 rng(80);
         r.corrupt_block(80, 3, rng);
         return recovered(data, "FILE.BIN", r, {80});
     }},
    {"eleven_destroyed_chunks",
     [] {
         const Bytes data = random_bytes(50000, 3);
         Recording r = Recording::of(data, "ROWS.BIN");
         // Copied before any chunk is destroyed, since destroy_chunk changes r.logical in place. A
         // byte that already was 0xFF is not damaged by the fill, so the markers come from
         // comparing the two images and not from the chunk numbers.
         const Bytes clean = r.logical;
         for (int n : {0, 17, 40, 99, 150, 151, 200, 255, 256, 300, 359}) r.destroy_chunk(n, 0xFF);
         return recovered(data, "ROWS.BIN", r, damaged_blocks(clean, r.logical));
     }},
    {"damage_in_byte_255_and_after_the_last_block",
     [] {
         const Bytes data = random_bytes(1000, 8);
         Recording r = Recording::of(data, "FILE.BIN");
         std::mt19937 rng(1);
         // Fills the byte of each slot that belongs to no codeword, including those of the blocks
         // in use; neither the markers nor the file may change.
         for (int k = 0; k < fd::BLOCK_COUNT; k++) r.logical[256 * k + 255] = 0x77;
         // 1000 bytes occupy blocks 0 to 4. Blocks 6, 13, 20 and so on get 30 errors, far beyond
         // correction, so the run succeeds only if it does not judge blocks after the file's end.
         for (int k = 6; k < fd::BLOCK_COUNT; k += 7) r.corrupt_block(k, 30, rng);
         return recovered(data, "FILE.BIN", r);
     }},
    {"block_0_beyond_correction", [] { return beyond_correction_in(0); }},
    {"later_block_beyond_correction", [] { return beyond_correction_in(5); }},
    {"late_block_beyond_correction_after_corrected_ones",
     [] { return beyond_correction_in(5000, fd::MAX_FILE_LENGTH, 7); }},
    {"length_negative", [] { return no_recording(-1, "X"); }},
    {"length_past_the_largest_file", [] { return no_recording(fd::MAX_FILE_LENGTH + 1, "X"); }},
    {"length_0x7fffffff", [] { return no_recording(0x7FFFFFFF, "X"); }},
    {"name_without_nul", [] { return no_recording(10, std::string(16, 'N')); }},
    // an empty name is what a header of zeros holds: no recording
    {"name_empty", [] { return no_recording(700, ""); }},
    // a copy of a diskette nothing could be read from: all zeros, every block a codeword
    {"all_zero_image",
     [] {
         Scenario s = no_recording(0, "");
         // The expectations of no_recording are kept and just its image is replaced.
         s.image = Bytes(fd::IMAGE_SIZE, 0);
         return s;
     }},
    {"name_dotdot", [] { return bad_name("..", ".."); }},
    {"name_with_slash", [] { return bad_name("a/b", "a/b"); }},
    {"name_with_backslash", [] { return bad_name("..\\x", "..\\x"); }},
    {"name_with_drive", [] { return bad_name("C:x", "C:x"); }},
    {"name_device", [] { return bad_name("CON", "CON"); }},
    {"name_device_with_extension", [] { return bad_name("nul.txt", "nul.txt"); }},
    {"name_device_lower_case", [] { return bad_name("lpt9", "lpt9"); }},
    {"name_trailing_dot", [] { return bad_name("x.", "x."); }},
    {"name_trailing_space", [] { return bad_name("x ", "x "); }},
    {"name_with_escape_byte", [] { return bad_name("a\x1b[2J", "a\\x1B[2J"); }},
    {"name_console_input", [] { return bad_name("CONIN$", "CONIN$"); }},
    {"name_console_output_with_extension", [] { return bad_name("conout$.txt", "conout$.txt"); }},
    // a UTF-8 C1 control (C2 9B, a terminal's CSI) is a plain name's byte but
    // reaches the console escaped; the POSIX file system holds the bytes as
    // they are
    {"name_with_utf8_c1_control", [] { return recovered_shown_as("a\xC2\x9B" "2J", "a\\xC2\\x9B2J", 9); }, true},
    // a byte 0x9B alone is CSI on an ISO 8859 terminal: on POSIX the name
    // reaches the console escaped (the Windows program keeps it, a letter of
    // its code page)
    {"name_with_c1_byte", [] { return recovered_shown_as("\x9B" "2J", "\\x9B2J", 11); }, true},
    {"name_port_with_superscript_digit", [] { return bad_name("LPT\xB2.TXT", "LPT\xB2.TXT"); }},
    // Windows keeps these out of file names; POSIX holds them (the Windows
    // program refuses them as not plain, see the Wine tests)
    {"name_with_characters_windows_keeps_out",
     [] {
         const Bytes data = random_bytes(700, 10);
         return recovered(data, "<a>\"|?*", Recording::of(data, "<a>\"|?*"));
     },
     true},
    {"target_exists_as_file", [] { return rename_refused(false); }},
    {"target_exists_as_directory", [] { return rename_refused(true); }},
    {"datanew_holds_data", [] { return datanew_in_the_way("data"); }},
    {"datanew_is_a_link", [] { return datanew_in_the_way("link"); }},
    {"datanew_is_a_dangling_link", [] { return datanew_in_the_way("dangling link"); }, true},
    {"empty_datanew_is_reused",
     [] {
         Scenario s = clean_file(500);
         // The expected files do not include datanew, so the run must take over the empty file and
         // rename it, not leave it beside the result.
         s.prepare = [](const TempDir& d) { write_file(d / "datanew", {}); };
         return s;
     }},
    {"disk_full",
     [] {
         const Bytes data = random_bytes(300000, 9);
         Scenario s = recovered(data, "BIG.BIN", Recording::of(data, "BIG.BIN"));
         s.options.file_size_limit = 65536;
         s.out = kProgress + ".";
         s.out_is_prefix = true;
         s.err = "Couldn't write datanew (File too large); the file is not complete.\n";
         // What reaches the disk is of unknown length, so datanew moves to the entries checked by
         // name and its contents are checked as a prefix of the data.
         s.files.clear();
         s.others.insert("datanew");
         s.datanew_prefix_of = data;
         return s;
     }, true},
    // datanew cannot hold the payload before the block beyond correction,
    // and the run says so: the limit long before block 1000, or in the last
    // 4 KiB before block 300, the part a write of the whole leaves to the
    // stream's buffer until it is closed
    {"disk_full_before_a_block_beyond_correction", [] { return disk_full_before_lost_block(1000, 65536); }, true},
    {"disk_full_just_before_a_block_beyond_correction", [] { return disk_full_before_lost_block(300, 69000); }, true},
    {"datanew_cannot_be_created",
     [] {
         Scenario s = clean_file(500);
         s.files.clear();
         // Root passes the permission checks on directories and files, so these cases run as an
         // unprivileged user.
         s.options.as_nobody = true;
         s.prepare = [](const TempDir& d) { chmod(d.path().c_str(), 0555); };
         s.out = "";  // found before the diskette is read
         s.err = "Couldn't create datanew: Permission denied\n";
         return s;
     }, true},
    {"directory_not_searchable",
     [] {
         Scenario s = clean_file(500);
         s.files.clear();
         s.options.as_nobody = true;
         // readable and writable, not searchable: no name in it can be looked at
         s.options.cwd_mode_once_inside = 0666;
         s.out = "";
         s.err = "Couldn't look for datanew in the current directory (Permission denied); nothing was read.\n";
         return s;
     }, true},
    {"empty_datanew_this_user_may_not_write",
     [] {
         Scenario s = clean_file(500);
         s.files.clear();
         s.options.as_nobody = true;
         s.prepare = [](const TempDir& d) {
             // The directory itself is open to everyone, so the refusal can come only from the
             // mode of datanew. The file is written before its own mode is set to read-only.
             chmod(d.path().c_str(), 0777);
             write_file(d / "datanew", {});
             chmod((d / "datanew").c_str(), 0444);
         };
         s.out = "";
         s.err = "A file named datanew is in the way; move it away and run again.\n";
         s.files["datanew"] = {};
         return s;
     }, true},
    {"working_buffers_unavailable",
     [] {
         Scenario s = clean_file(500);
         s.files.clear();
         // room for the program and its libraries, not for the image buffers
         s.options.address_space_limit = 5000 * 1024;
         s.out = "";
         s.err = "Couldn't allocate enough buffers for a 1.44MB diskette";
         return s;
     }, true},
    {"short_image_reports_missing_chunks",
     [] {
         const Bytes data = random_bytes(20000, 10);
         Recording r = Recording::of(data, "SHORT.BIN");
         Scenario s = recovered(data, "SHORT.BIN", r);
         // The new size is 1474560 - 12288 + 100 = 1462372. Chunk 357 begins at 357 * 4096 =
         // 1462272, so 100 of its bytes are present and chunks 358 and 359 are missing entirely.
         s.image.resize(s.image.size() - 3 * 4096 + 100);  // chunk 357 reads short
         // The image has already been taken, so this affects only the expected markers. Chunk 357
         // counts as zero throughout: the 100 bytes that were read are not used. The messages name
         // the first sector of each chunk, 8 * 357 = 2856 and so on.
         for (int n : {357, 358, 359}) r.destroy_chunk(n, 0);
         s.out = kProgress + markers(data.size(), damaged_blocks(Recording::of(data, "SHORT.BIN").logical, r.logical)) +
                 created("SHORT.BIN", data.size());
         s.err = "Defective sector: 2856\nDefective sector: 2864\nDefective sector: 2872\n" + wrong_size(1462372);
         return s;
     }, true},
    // bytes past the diskette's end are not read, but the image is suspect
    {"long_image_is_suspect",
     [] {
         Scenario s = clean_file(5000, 11);
         s.image.resize(s.image.size() + 512, 0xF6);
         // 1474560 + 512 = 1475072; the file is still expected back whole.
         s.err = wrong_size(1475072);
         return s;
     }, true},
    {"missing_device",
     [] { return only_messages({"/nonexistent/fd0"}, "", "Couldn't open disk drive /nonexistent/fd0"); }, true},
    {"help",
     [] {
         return only_messages({"--help"}, usage_text("/dev/fd0"), "");
     }, true},
    // the version project() holds, wherever on the line the option stands
    {"version", [] { return only_messages({"--version"}, "fdrecover " FDRECOVER_VERSION "\n", ""); }},
    {"version_after_a_device", [] { return only_messages({"disk.img", "--version"}, "fdrecover " FDRECOVER_VERSION "\n", ""); }},
    {"unknown_option",
     [] { return only_messages({"--frobnicate"}, "", "fdrecover: unexpected argument '--frobnicate'; try 'fdrecover --help'.\n"); }},
    {"mapfile_without_its_name",
     [] { return only_messages({"disk.img", "--mapfile"}, "", "fdrecover: unexpected argument '--mapfile'; try 'fdrecover --help'.\n"); }},
    {"mapfile_given_twice",
     [] { return only_messages({"--mapfile", "a.map", "--mapfile", "b.map"}, "", "fdrecover: unexpected argument '--mapfile'; try 'fdrecover --help'.\n"); }},
    {"retries_without_a_count",
     [] { return only_messages({"disk.img", "--retries"}, "", "fdrecover: unexpected argument '--retries'; try 'fdrecover --help'.\n"); }},
    {"retries_not_a_count",
     [] { return only_messages({"--retries", "-1", "disk.img"}, "", "fdrecover: unexpected argument '--retries'; try 'fdrecover --help'.\n"); }},
    {"retries_given_twice",
     [] { return only_messages({"--retries", "1", "--retries", "2"}, "", "fdrecover: unexpected argument '--retries'; try 'fdrecover --help'.\n"); }},
    {"gentle_given_twice",
     [] { return only_messages({"--gentle", "--gentle"}, "", "fdrecover: unexpected argument '--gentle'; try 'fdrecover --help'.\n"); }},
};
    return cases;
}

std::string salvage_summary(int read, int tried) {
    return "Read " + std::to_string(read) + " of the " + std::to_string(tried) +
           " unreadable sectors again, one at a time.\n";
}

// Every block of the file is assumed to decode, so the caller must choose `bad` so that none has
// more than 23 symbols in those chunks; this is not checked here.
Scenario with_failed_chunks(const std::set<int>& bad, std::uint32_t seed, int extra_errors, int reach,
                            std::size_t length, bool through_mapfile) {
    const Bytes data = random_bytes(length, seed);
    Recording r = Recording::of(data, "RESCUE.BIN");
    const Bytes clean = r.logical;
    std::mt19937 rng(seed);
    // Counts how many of block k's 255 symbols lie in failed chunks. The decoder knows their
    // positions, so each costs one check symbol where an error at an unknown place costs two.
    const auto erasures_of = [&bad](int k) {
        int erasures = 0;
        for (int t = 0; t < 255; t++) erasures += static_cast<int>(bad.count(fd::chunk_of(k, t)));
        return erasures;
    };
    // wrong symbols in chunks that read fine, as many as each block can take
    // beside its symbols in the failed chunks: 2 * errors + erasures <= reach
    std::vector<int> errors_in(fd::BLOCK_COUNT, 0);
    for (int k = 0; k < fd::BLOCK_COUNT && extra_errors > 0; k++) {
        // With reach 23, 6 erasures and 10 extra errors asked for, the block gets min(10, 17 / 2)
        // = 8, which uses 2 * 8 + 6 = 22. A block whose erasures already exceed the reach gets
        // none, which the max with 0 ensures.
        errors_in[k] = std::max(0, std::min(extra_errors, (reach - erasures_of(k)) / 2));
        std::set<int> chosen;
        while (static_cast<int>(chosen.size()) < errors_in[k]) {
            const int t = static_cast<int>(rng() % 255);
            // Positions in failed chunks are passed over because an error there would be hidden by
            // the erasure, and the set rejects a position drawn twice. The block thus ends with
            // exactly errors_in[k] separate errors.
            if (bad.count(fd::chunk_of(k, t)) == 0 && chosen.insert(t).second) r.corrupt(256 * k + t, rng);
        }
    }
    Scenario s;
    // Taken after the errors and before the chunks are destroyed: the program must meet the wrong
    // symbols in the image, while the failed chunks are simulated by the disk that serves it.
    s.image = r.physical();
    // a failed read leaves the chunk as the zero-filled staging memory held it
    for (int n : bad) r.destroy_chunk(n, 0);
    // a block is verified while it leaves 4 check symbols to spare, its
    // symbols in the failed chunks counted as erasures however it decoded
    // (some of them may hold the right byte by chance, and a block with no
    // more than 11 wrong symbols decodes on its own)
    int unverified = 0;
    // Only blocks that hold part of the file count towards the message, though errors were placed
    // in all of them. 60000 bytes make 1 + 60019 / 232 = 259 blocks.
    const int blocks = 1 + static_cast<int>((data.size() - 212 + 231) / 232);
    for (int k = 0; k < blocks; k++) {
        // 19 is the 23 check symbols less the 4 to spare. 17 erasures and one error come to 19 and
        // are verified; 18 and one error come to 20 and are not.
        if (erasures_of(k) + 2 * errors_in[k] > 19) unverified++;
    }
    s.out = kProgress + markers(data.size(), damaged_blocks(clean, r.logical));
    for (int n : bad) s.err += "Defective sector: " + std::to_string(8 * n) + "\n";
    if (unverified == 0) {
        s.out += created("RESCUE.BIN", data.size());
        s.files["RESCUE.BIN"] = data;
    } else {
        // Each chunk has 8 sectors and none reads on the second attempt, so three failed chunks
        // give "Read 0 of the 24".
        if (!through_mapfile) s.err += salvage_summary(0, 8 * static_cast<int>(bad.size()));
        s.err += "Blocks rebuilt from unreadable chunks could not be verified (" + std::to_string(unverified) +
                 " of them, too few check symbols to spare); the file may be wrong and is left in datanew.\n";
        // The bytes are expected to be right even so; the run merely cannot vouch for them and so
        // withholds the stored name.
        s.files["datanew"] = data;
    }
    return s;
}

// A sector drawn twice does not enlarge the set, so the result has exactly n different sectors. n
// must not exceed SECTOR_COUNT, or the loop would not end.
std::set<int> scattered_sectors(int n, std::mt19937& rng) {
    std::set<int> sectors;
    while (static_cast<int>(sectors.size()) < n) sectors.insert(static_cast<int>(rng() % fd::SECTOR_COUNT));
    return sectors;
}

std::set<int> radial_scratch(int first, int tracks, int in_track) {
    std::set<int> sectors;
    for (int t = first; t < first + tracks; t++) sectors.insert(fd::sector_at(t / fd::HEADS, t % fd::HEADS, in_track));
    return sectors;
}

// A track listed twice adds nothing, since the sectors are gathered in a set.
std::set<int> whole_tracks(const std::vector<int>& tracks) {
    std::set<int> sectors;
    for (int t : tracks) {
        for (int s = 0; s < fd::SECTORS_PER_TRACK; s++) sectors.insert(fd::sector_at(t / fd::HEADS, t % fd::HEADS, s));
    }
    return sectors;
}

// Runs the reading sequence itself on a simulated drive, so expectations about the salvage follow
// from the library code and need no second model of which sectors it chooses to read.
SalvagedReading read_as_salvaged(const Bytes& image, const std::set<int>& lost, const std::set<int>& failed,
                                 const std::set<int>& fail_again, int retries, fd::AtLostBlock at_lost) {
    SectorDevice device(image);
    for (int chunk : failed) {
        for (int i = 0; i < fd::SECTORS_PER_CHUNK; i++) device.fails_first[fd::first_sector_of_chunk(chunk) + i] = 1;
    }
    for (int chunk : fail_again) device.chunk_fails_first[chunk] = 2;
    // Set last so that it overrides the single failure given above to each sector of a failed
    // chunk; in the other order a lost sector would read on its second try.
    for (int sector : lost) device.fails_first[sector] = NEVER_READS;
    fd::gf_init();
    SalvagedReading r;
    // Both buffers start as zeros, and so do the sectors that are never read successfully.
    r.physical = Bytes(fd::IMAGE_SIZE);
    Bytes logical(fd::IMAGE_SIZE);
    fd::UnreadableMap map;
    fd::ReadingListener quiet;
    fd::NoWalkVisitor visitor;
    fd::ReadingOptions options;
    options.retries = retries;
    const fd::Reading reading =
        fd::read_recording(device, r.physical.data(), logical.data(), map, quiet, visitor, at_lost, options);
    r.ran = reading.salvage.ran;
    r.unverified = reading.walk.unverified;
    // All four conditions are needed: losing the header or finding no recording is reported apart
    // from the count of lost blocks, and a block may decode and still be unverified.
    r.recovered = !reading.walk.header_lost && !reading.walk.no_recording && reading.walk.lost == 0 && r.unverified == 0;
    r.read = reading.salvage.sectors_read;
    r.tried = reading.salvage.sectors_tried;
    return r;
}

// The file is expected back complete in all three modes, so the damage has to stay within what the
// decoder can correct and verify. The modes differ in which bytes count as missing and in the
// messages.
Scenario with_lost_sectors(const std::set<int>& lost, std::uint32_t seed, std::size_t length, LostAs as,
                           const std::set<int>& also_failed, bool direct_reads) {
    const Bytes data = random_bytes(length, seed);
    const Recording r = Recording::of(data, "SECTORS.BIN");
    Scenario s;
    s.image = r.physical();
    // s.image stays intact, because the device or the mapfile withholds the sectors during the
    // run; `seen` models what the program ends up with and serves to compute the markers.
    Bytes seen = s.image;
    std::set<int> failed = also_failed;
    for (int sector : lost) {
        std::fill_n(seen.begin() + fd::SECTOR_SIZE * sector, fd::SECTOR_SIZE, 0);
        // Reads fail by the chunk, so one lost sector makes its whole chunk a reported failure,
        // and several lost sectors in one chunk are reported once.
        failed.insert(fd::chunk_of_sector(sector));
    }
    if (as == LostAs::failed_chunks) {
        for (int chunk : failed) std::fill_n(seen.begin() + fd::CHUNK_SIZE * chunk, fd::CHUNK_SIZE, 0);
    }
    // the salvage reads only what the file needs: what it leaves unread
    // is as the capture left it
    SalvagedReading salvaged;
    if (as == LostAs::salvaged) {
        // Without direct reads the capture already uses up both failures of the also_failed
        // chunks, so none is left for the salvage to meet and the set is passed empty.
        salvaged = read_as_salvaged(s.image, lost, failed, direct_reads ? also_failed : std::set<int>{});
        seen = salvaged.physical;
    }
    Recording as_read;
    as_read.logical = Bytes(fd::IMAGE_SIZE);
    // The bytes were zeroed in diskette order and have to be put back in block order before they
    // can be compared block by block.
    fd::deinterleave_image(seen.data(), as_read.logical.data());
    s.out = kProgress + markers(data.size(), damaged_blocks(r.logical, as_read.logical)) + created("SECTORS.BIN", data.size());
    for (int chunk : failed) s.err += "Defective sector: " + std::to_string(fd::first_sector_of_chunk(chunk)) + "\n";
    // `ran` keeps its default of false in the other two modes, so they expect no summary; nor does
    // a salvage that was not needed.
    if (salvaged.ran) s.err += salvage_summary(salvaged.read, salvaged.tried);
    s.files["SECTORS.BIN"] = data;
    return s;
}

std::set<int> chunks_read_on_a_later_try() {
    std::set<int> chunks;
    // Gives 5, 17, 29 and so on up to 12 * 29 + 5 = 353, which is within the 360 chunks.
    for (int n = 0; n < 30; n++) chunks.insert(12 * n + 5);
    return chunks;
}

void expect_outcome_through_mapfile(const std::string& program, Scenario s, const std::string& mapfile) {
    // The image and the mapfile get a directory of their own, because expect_outcome compares the
    // complete listing of the working directory and would find them there.
    TempDir images;
    write_file(images / "disk.img", s.image);
    write_file(images / "disk.map", Bytes(mapfile.begin(), mapfile.end()));
    TempDir work;
    s.options.cwd = work.path();
    expect_outcome(s, run_program({program, images / "disk.img", "--mapfile", images / "disk.map"}, s.options), work);
}

// Each call adds to exactly one counter, so the three together equal the number of runs checked.
// It looks at the files as they are now, so call it when no run can still change the directory.
void expect_run_kept_its_file(const RunResult& r, const Bytes& data, const TempDir& work, const std::string& name,
                              RunTally& tally) {
    const auto holds = [&data](const std::string& path) { return file_exists(path) && read_file(path) == data; };
    EXPECT_EQ(r.exit_status, 0);
    if (r.out.find("\nCreated file '" + name + "' (") != std::string::npos) {
        tally.created++;
        EXPECT_TRUE(holds(work / name)) << "a wrong file under the stored name";
    } else if (r.err.find("the recovered file is in datanew.\n") != std::string::npos) {
        tally.kept++;
        EXPECT_TRUE(holds(work / "datanew")) << "the file said to be in datanew is not there";
    } else {
        tally.in_the_way++;
        // A run that ends in any other way is counted here too, but fails on this comparison.
        EXPECT_EQ(r.err, "A file named datanew is in the way; move it away and run again.\n");
    }
}

int logged_reads(const std::string& log) {
    if (!file_exists(log)) return 0;
    const Bytes text = read_file(log);
    const std::string line = "read\n";
    int n = 0;
    // After a match the search resumes one byte further on; as the pattern cannot overlap itself,
    // no read is counted twice.
    for (auto at = text.begin(); (at = std::search(at, text.end(), line.begin(), line.end())) != text.end(); at++) n++;
    return n;
}

void expect_outcome(const Scenario& s, const RunResult& r, const TempDir& work) {
    EXPECT_EQ(r.signal, 0);
    // The program exits with 0 even when it could not recover the file, so failure shows in the
    // error text and the files, not in the status.
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, s.err);
    if (s.out_is_prefix) {
        EXPECT_EQ(r.out.substr(0, s.out.size()), s.out);
        EXPECT_EQ(r.out.find("Created"), std::string::npos);
        const Bytes partial = read_file(work / "datanew");
        EXPECT_LT(partial.size(), s.datanew_prefix_of.size());
        // Compares as many bytes as datanew holds, so a partial file of any length passes if it
        // matches the start of the data.
        EXPECT_TRUE(std::equal(partial.begin(), partial.end(), s.datanew_prefix_of.begin()));
    } else {
        EXPECT_EQ(r.out, s.out);
    }
    std::set<std::string> expected = s.others;
    for (const auto& f : s.files) expected.insert(f.first);
    // The set yields the names in sorted order without repeats, so entries() has to be sorted as
    // well. An unexpected leftover fails here just as a missing file does.
    EXPECT_EQ(work.entries(), std::vector<std::string>(expected.begin(), expected.end()));
    // Comparing inside EXPECT_TRUE makes a mismatch print the file's name and not its bytes, which
    // can run to more than a megabyte.
    for (const auto& f : s.files) EXPECT_TRUE(read_file(work / f.first) == f.second) << f.first;
}

}  // namespace fdtest
