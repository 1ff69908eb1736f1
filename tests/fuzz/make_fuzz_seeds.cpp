// make_fuzz_seeds.cpp -- writes each harness's seed corpus into OUT/<harness>/: stream files laid
// out by strtool's writer, chunks made by its compressor, and small texts of the other formats
// (drive tables with paths, registry records, descriptions)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "strtool/compress.h"
#include "strtool/stream_writer.h"
#include "support/disc_images.h"
#include "support/support.h"

// Set once by main from its argument before any seed is written; every seed path is built under
// it.
static std::string out_dir;
// Set by any step that could not make its output; generation goes on with the other seeds, and
// main turns this into exit status 1.
static bool failed = false;

// Makes OUT/<harness>, ignoring errors there, then writes the bytes as the named file. A folder
// that could not be made shows up as a failed write, which is reported on stderr and recorded in
// failed rather than stopping the run.
static void seed(const char* harness, const std::string& name, const void* data, size_t size)
{
    std::string folder = out_dir + "/" + harness;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (!write_file(folder + "/" + name, data, size)) {
        fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
        failed = true;
    }
}

// Passes the string's bytes only, with no terminating zero.
static void seed(const char* harness, const std::string& name, const std::string& text)
{
    seed(harness, name, text.data(), text.size());
}

// ---- Stream files: for the loader and the whole engine ----

static std::vector<uint8_t> ramp(size_t samples, int start, bool sixteen)
{
    // Values rise by 7 from start and wrap at 16 bits. With sixteen each sample is two bytes, low
    // then high; otherwise it is one byte, the high one. Example: start 1000 gives 1000, 1007,
    // stored as E8 03 EF 03. The eight-bit stereo ramp from 100 over 300 samples reaches 2193, so
    // its bytes climb only from 0 to 8.
    std::vector<uint8_t> audio;
    for (size_t i = 0; i < samples; i++) {
        uint16_t v = static_cast<uint16_t>(start + static_cast<int>(i) * 7);
        if (sixteen)
            audio.push_back(static_cast<uint8_t>(v));
        // The high byte is always pushed, and sixteen only adds the low byte before it, so
        // sixteen-bit samples come out little-endian.
        audio.push_back(static_cast<uint8_t>(v >> 8));
    }
    return audio;
}

static std::vector<uint8_t> text_bytes()
{
    // The 44-character sentence repeated 40 times gives 1760 bytes, full of long repeats for the
    // compressor to match.
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "the sub-file of a seed, said over and over; ";
    return std::vector<uint8_t>(text.begin(), text.end());
}

static std::vector<uint8_t> pattern_bytes(size_t n)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; i++)
        bytes.push_back(static_cast<uint8_t>((i * 37 + (i >> 3)) & 255));
    return bytes;
}

// Each image goes under the same name to both fuzz_load and fuzz_stream. When the writer rejects
// the content, its message is reported, failed is set, and neither harness gets a seed.
static void stream_seed(const char* name, StreamContent content)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!write_stream_image(content, &image, &error)) {
        fprintf(stderr, "make_fuzz_seeds: %s: %s\n", name, error.c_str());
        failed = true;
        return;
    }
    seed("fuzz_load", name, image.data(), image.size());
    seed("fuzz_stream", name, image.data(), image.size());
}

static void stream_seeds()
{
    // Mono, 16-bit, 8000 per second, compressed, two copies, with segments and subfiles. The later
    // contents copy this and change only some fields.
    StreamContent rules{};
    rules.channels = 1;
    rules.bits = 16;
    rules.rate = 8000;
    rules.stream_buffer_size = 1024;
    rules.chunk_size = 256;
    rules.compress = true;
    rules.copies = 2;
    for (int k = 0; k < 4; k++)
        rules.segments.push_back(SegmentContent{ramp(100 + 50 * k, (k + 1) * 1000, true), {}, {}});
    // These indexes rely on the four segments just pushed. Segment 3 keeps no lists.
    rules.segments[0].branches = {{5, 2}, {BRANCH_END, 0}};
    rules.segments[1].alternatives = {{10, 0}, {40, 2}};
    rules.segments[2].branches = {{BRANCH_RETURN, 0}};
    // Each subfile is a name and its bytes: the 1760-byte text and 701 pattern bytes.
    rules.subfiles = {{"text.txt", text_bytes()}, {"bytes.bin", pattern_bytes(701)}};
    stream_seed("rules.str", rules);

    // Copied from rules, so channels 1, bits 16 and rate 8000 carry over. The new segments have no
    // branch or alternative lists.
    StreamContent plain = rules;
    plain.stream_buffer_size = 2048;
    plain.segments = {SegmentContent{ramp(100, 1000, true), {}, {}}, SegmentContent{ramp(250, 4000, true), {}, {}}};
    plain.subfiles = {{"bytes.bin", pattern_bytes(701)}};
    plain.chunk_size = 128;
    plain.compress = false;
    plain.copies = 3;
    stream_seed("plain.str", plain);

    // Keeps plain's buffer size, chunk size 128, no compression and three copies. Its one segment
    // is 300 one-byte samples with a single branch entry, and it has no subfiles.
    StreamContent stereo = plain;
    stereo.channels = 2;
    stereo.bits = 8;
    stereo.rate = 22050;
    stereo.segments = {SegmentContent{ramp(300, 100, false), {{7, 0}}, {}}};
    stereo.subfiles = {};
    stream_seed("stereo8.str", stereo);

    // From rules, so it stays compressed and keeps both subfiles, but it has no segments and one
    // copy.
    StreamContent files_only = rules;
    files_only.segments = {};
    files_only.chunk_size = 512;
    files_only.copies = 1;
    stream_seed("files_only.str", files_only);
}

// ---- Chunks: three bytes of capacity, then the chunk ----

static void chunk_seed(const std::string& name, const std::vector<uint8_t>& chunk, size_t capacity)
{
    // The capacity goes little-endian into three bytes, and the third keeps only bit 16, so the
    // capacity wraps at 131072. For example, 2000 becomes D0 07 00. Every capacity used here is
    // below 3200.
    std::vector<uint8_t> input = {static_cast<uint8_t>(capacity), static_cast<uint8_t>(capacity >> 8),
                                  static_cast<uint8_t>((capacity >> 16) & 1)};
    input.insert(input.end(), chunk.begin(), chunk.end());
    seed("fuzz_decode", name, input.data(), input.size());
}

static void chunk_seeds()
{
    // Sizes are 1760, 2000, 3000 zeros, and 3000 ramp bytes (1500 two-byte samples).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> plains = {{"text", text_bytes()},
                                                                        {"pattern", pattern_bytes(2000)},
                                                                        {"zeros", std::vector<uint8_t>(3000, 0)},
                                                                        {"ramp", ramp(1500, 0, true)}};
    // Periods 1, 4, 7, 10, 13, 16 and 19 give seven inputs of 1200 bytes each. Period 1 is all 1s,
    // and period 4 repeats 1, 30, 59, 88.
    for (size_t period = 1; period <= 20; period += 3) {
        std::vector<uint8_t> periodic;
        for (size_t i = 0; i < 1200; i++)
            periodic.push_back(static_cast<uint8_t>((i % period) * 29 + 1));
        plains.push_back({"period" + std::to_string(period), periodic});
    }
    // The fixed start makes the noise the same on every run. Only the top byte of each state is
    // kept, giving 600 bytes that compress poorly.
    uint32_t lcg = 12345;
    std::vector<uint8_t> noise;
    for (int i = 0; i < 600; i++) {
        lcg = lcg * 1103515245 + 12345;
        noise.push_back(static_cast<uint8_t>(lcg >> 24));
    }
    plains.push_back({"noise", noise});

    for (const auto& [name, bytes] : plains) {
        // Twice the input plus 64 bytes leaves room even when the noise grows under compression. A
        // return of 0 is taken as failure.
        std::vector<uint8_t> chunk(bytes.size() * 2 + 64);
        size_t n = compress_chunk(bytes.data(), bytes.size(), chunk.data(), chunk.size());
        if (n == 0) {
            fprintf(stderr, "make_fuzz_seeds: cannot compress %s\n", name.c_str());
            failed = true;
            continue;
        }
        chunk.resize(n);
        // Each input gives three seeds: the exact capacity, one byte too little, and the chunk
        // missing its last byte with 100 bytes to spare.
        chunk_seed(name, chunk, bytes.size());
        chunk_seed(name + "-short", chunk, bytes.size() - 1);
        // Safe because n is at least 1 here. The spare capacity means only the truncation is under
        // test.
        std::vector<uint8_t> cut(chunk.begin(), chunk.end() - 1);
        chunk_seed(name + "-cut", cut, bytes.size() + 100);
    }
}

// ---- Drive tables and paths: the table, a zero byte, one path per line ----

static void drive_seed(const std::string& name, const std::string& table, const std::string& paths)
{
    // The zero byte separates the table from the path list, so neither part may contain one.
    std::string input = table;
    input.push_back('\0');
    input += paths;
    seed("fuzz_drives", name, input);
}

static void drive_seeds()
{
    // The tables map letters to folders under this root. The path list mixes letter paths with
    // host paths under it.
    const std::string root = "/tmp/corvane-fuzz-drives";
    // One path per line, mixing: both letter cases, doubled and forward separators, '..' climbing
    // past the top, '.', a letter with no separator, a double-backslash prefix, relative names,
    // and host paths.
    const std::string paths =
        "c:\\games\\corv2\\CORV2.EXE\nC:\\GAMES\\\\corv2\\..\\..\\..\\..\\x\nd:\\cv1\\streams\\music.str\n"
        "d:cv1\\..\\..\\\nD:/CV1//STREAMS/./MUSIC.STR\n\\games\\..\\..\\work\n..\\..\\..\\..\\..\\..\\etc\n"
        ".\\notes.txt\nnotes.TXT\ne:\\\nf:\\cv1\\streams\\hangar.str\nz:\\tmp\\corvane-fuzz-drives\\c\\Work\n"
        "\\\\server\\share\nq:x\n" +
        root + "/c/Games/Corv2/corv2.exe\n" + root + "//d///CV1/Streams/\n" + root + "/cd/CV1\n/\n/tmp/../etc\n";
    // Spaces around '=' or none, lower- and upper-case letters, a section written with a colon,
    // and three drive types, one with a label.
    drive_seed("letters",
               "[c]\npath = " + root + "/c\ntype = fixed\n[d]\npath=" + root +
                   "/d\ntype=cdrom\nlabel=CORV_CD1\n[E:]\npath = " + root + "/e\ntype = removable\n",
               paths);
    // z maps to the root itself and C to a folder inside c; its type is in capitals.
    drive_seed("override_z", "[z]\npath = " + root + "\n[C]\npath = " + root + "/c/Games\ntype = RAMDISK\n", paths);
    // A comment line, a relative path, a two-letter section, d mapped to '/', a section without a
    // path, and one with an unknown key.
    drive_seed("faulty",
               "; a comment\n[c]\npath = relative/folder\n[dd]\npath = /\n[d]\ntype = floppy\npath=/\n"
               "[e]\nlabel = no path\n[f]\nsize = 3\n",
               paths);
    // d and e lie inside c's folder, e with a trailing slash, and f's path climbs with '..'.
    drive_seed("nested",
               "[c]\npath = " + root + "\n[d]\npath = " + root + "/c\n[e]\npath = " + root +
                   "/c/Work/\n[f]\npath = /nonexistent/../x\n",
               paths);
}

// ---- Registry records ----

static std::string utf16le(const std::string& text)
{
    // Two leading bytes, then each input byte followed by a zero byte. That widening is right for
    // the plain ASCII text given here.
    std::string out = "\xFF\xFE";
    for (unsigned char c : text) {
        out.push_back(static_cast<char>(c));
        out.push_back('\0');
    }
    return out;
}

static void registry_seeds()
{
    // One key with string, dword, hex and default values and CRLF line ends. It is shared by the
    // next two seeds, so both formats carry the same data.
    const std::string record =
        "[HKEY_LOCAL_MACHINE\\Software\\Brenlow\\CV: Mivosa Saga]\r\n"
        "\"Installed To:\"=\"C:\\\\Brenlow\\\\CV\"\r\n\"Installed From:\"=\"D:\\\\\"\r\n"
        "\"Corv 1 Installed\"=dword:00000001\r\n\"Corv 2 Installed\"=dword:1\r\n\"Corv 3 Installed\"=dword:0\r\n"
        "\"Cheater\"=hex:00,00,00,00\r\n@=\"default \\\"quoted\\\"\"\r\n";
    seed("fuzz_registry", "regedit4", "REGEDIT4\r\n\r\n" + record);
    // The same header, blank line and record as regedit4, with every byte widened.
    seed("fuzz_registry", "version5", utf16le("Windows Registry Editor Version 5.00\r\n\r\n" + record));
    // Three bytes precede the header. It uses LF ends, a hex value continued with a backslash, a
    // value deletion, a key deletion, a key in other case, a value set twice, a nine-digit dword
    // and an unclosed key line at the end.
    seed("fuzz_registry", "edits",
         "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\brenlow]\n"
         "\"x\"=hex(2):43,00,3a,00,\\\n  5c,00,00,00\n\"Cheater\"=-\n; comment\n[-HKEY_LOCAL_MACHINE\\Software]\n"
         "[hkey_local_machine\\software\\BRENLOW\\cv: mivosa saga]\n\"Installed To:\"=\"E:\\\\\"\n"
         "\"Installed To:\"=\"F:\\\\\"\n\"Cheater\"=dword:fffffffff\n[HKEY_LOCAL_MACHINE\\Software\\Brenlow\n");
    // Wine's own registry file, as a prefix's system.reg holds it.
    seed("fuzz_registry", "wine_system",
         "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
         "[Software\\\\Brenlow\\\\CV: Mivosa Saga] 1797431558\n#time=1dd8d7698732d98\n"
         "\"Installed To:\"=\"C:\\\\CORVANE\\\\\"\n\"Corv 2 Installed\"=dword:0000001f\n@=\"default\"\n"
         "\"Path\"=str(2):\"%SystemRoot%\\\\x\"\n\"List\"=str(7):\"a\\0b\\0\"\n"
         "\"Bin\"=hex:01,02,03,\\\n  04,05\n\"Hexed text\"=hex(1):41,00,42,00,00,00\n\"Odd\"=hex(2):41,00,42\n\n"
         "[Software\\\\Wow6432Node\\\\Brenlow\\\\CV: Mivosa Saga] 1797431558\n\"Installed To:\"=\"D:\\\\32\"\n\n"
         "[Software\\\\Wine\\\\Drives] 1797431558\n\"d:\"=\"cdrom\"\n\"e:\"=\"network\"\n"
         "\"na\\x00efve\\u00e9\"=\"\\x263a\"\n");
}

// ---- Descriptions, naming the files the harness lays out beside them ----

static void description_seeds()
{
    // Describes the same content as the rules stream, with the four segments' audio named a0 to a3
    // and the subfiles named by file.
    seed("fuzz_description", "rules.json",
         "{\"channels\":1,\"bits\":16,\"rate\":8000,\"stream_buffer_size\":1024,\n"
         " \"segments\":[{\"audio\":\"a0.wav\",\"branches\":[[5,2],[\"end\",0]]},"
         "{\"audio\":\"a1.wav\",\"alternatives\":[[10,0],[40,2]]},\n"
         "  {\"audio\":\"a2.wav\",\"branches\":[[\"return\",0]]},{\"audio\":\"a3.wav\"}],\n"
         " \"subfiles\":{\"text.txt\":\"text.txt\",\"bytes.bin\":\"bytes.bin\"},\"chunk_size\":256,\"compress\":true,"
         "\"copies\":2}\n");
    // Differs from the plain stream: bits 8, only two segments, and an extra dsp_param key.
    seed("fuzz_description", "plain.json",
         "{\"channels\":1,\"bits\":8,\"rate\":8000,\"stream_buffer_size\":2048,\"dsp_param\":3,\n"
         " \"segments\":[{\"audio\":\"a0.wav\"},{\"audio\":\"a3.wav\"}],\n"
         " \"subfiles\":{\"bytes.bin\":\"bytes.bin\"},\"chunk_size\":128,\"compress\":false,\"copies\":3}\n");
    // Omits bits, buffer size, chunk size and copies.
    seed("fuzz_description", "stereo.json",
         "{\"channels\":2,\"rate\":22050,\"segments\":[{\"audio\":\"stereo.wav\",\"branches\":[[7,0]]}]}\n");
    // Two subfile names that differ only in case, chunk size 1, and no trailing newline.
    seed("fuzz_description", "files.json",
         "{\"subfiles\":{\"TEXT\":\"text.txt\",\"text\":\"text.txt\"},\"chunk_size\":1}");
}

// ---- Disc images: each kind of names, and the raw sectors of both data modes ----

static void image_seeds()
{
    // A missing tool only skips these seeds; it does not set failed.
    if (!disc_tool_present()) {
        fprintf(stderr, "make_fuzz_seeds: no xorriso, so no disc image seeds\n");
        return;
    }
    // The tree holds one 9000-byte pattern file and a 7-byte readme.
    std::string dir = make_temp_dir("fuzz-seeds");
    make_path(dir + "/tree/cv1/streams");
    std::vector<uint8_t> hangar = pattern_bytes(9000);
    write_file(dir + "/tree/cv1/streams/hangar.str", hangar.data(), hangar.size());
    write_file(dir + "/tree/cv1/readme.txt", "readme\n", 7);
    // One ISO per name style, each built from the same tree.
    const struct {
        const char* name;
        DiscNames names;
    } kinds[] = {{"iso", DISC_ISO_NAMES}, {"joliet", DISC_JOLIET}, {"rock", DISC_ROCK_RIDGE}};
    for (const auto& kind : kinds) {
        std::string iso = dir + "/" + kind.name + ".iso";
        // The first failure returns at once, so the later kinds are not made.
        if (!disc_make_iso(dir + "/tree", "CORVANE1", kind.names, iso)) {
            fprintf(stderr, "make_fuzz_seeds: xorriso failed\n");
            failed = true;
            return;
        }
        std::string data = slurp(iso);
        // A leading 0 byte, then the whole ISO. The raw seeds below lead with 1 or 2 instead.
        seed("fuzz_image", kind.name, std::string(1, '\0') + data);
        for (int mode : {1, 2}) {
            // Both modes reuse one bin and cue path, overwritten on each pass.
            std::string bin = dir + "/image.bin";
            if (!disc_make_bin_cue(iso, mode == 2, bin, dir + "/image.cue")) {
                failed = true;
                return;
            }
            // The data track alone: the harness's cue sheet names no audio track.
            std::string raw = slurp(bin).substr(0, data.size() / 2048 * 2352);
            // The mode byte, then the data sectors only. For example, an ISO of 40 sectors (81920
            // bytes) keeps 94080 raw bytes and drops the 150 silent sectors.
            seed("fuzz_image", std::string(kind.name) + "-mode" + std::to_string(mode),
                 std::string(1, static_cast<char>(mode)) + raw);
        }
    }
}

int main(int argc, char** argv)
{
    // Exactly one argument; a wrong count exits with 2 before anything is removed.
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR\n");
        return 2;
    }
    out_dir = argv[1];
    // Seeds of an earlier build that are no longer made go too.
    std::error_code ignored;
    // Everything under OUT_DIR goes, not just seeds; an error here is ignored, and seed remakes
    // each folder.
    std::filesystem::remove_all(out_dir, ignored);
    // Each step writes only its own harness folders and shares just out_dir and failed, so their
    // order does not matter.
    stream_seeds();
    chunk_seeds();
    drive_seeds();
    registry_seeds();
    description_seeds();
    image_seeds();
    return failed ? 1 : 0;
}
