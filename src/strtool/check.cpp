// check.cpp -- strtool check: the loader's checks, every stored copy of every chunk against the
// others, and every named sub-file read whole through the engine against the stored bytes
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Streamer/stream_file.h"
#include "Streamer/streamer.h"
#include "strtool/stored.h"
#include "strtool/tool.h"

// A sub-file as its stored copies give it.
struct CheckedFile {
    std::string label;  // "\"name\"", or "hash XXXXXXXX" when the file records no name
    std::string name;   // empty when unknown
    std::vector<uint8_t> bytes;
    bool whole;  // every chunk has a sound copy
};

static void check_fault(std::vector<std::string>* faults, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// vsnprintf cuts a message longer than 511 characters.
static void check_fault(std::vector<std::string>* faults, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    faults->push_back(text);
}

// Every copy of one chunk, decoded. The copies that agree with most others give the chunk's
// bytes (the first copy's group on a tie); every other copy is a fault.
static bool check_chunk(const CheckedFile& file, uint32_t index, const Chunk& c, std::vector<uint8_t>* plain,
                        std::vector<std::string>* faults)
{
    // There is one copy per packet of the chunk. A copy that stored_read_copy rejects is marked
    // unsound and reported with its packet's position in the file.
    std::vector<std::vector<uint8_t>> copies(c.packets);
    std::vector<bool> sound(c.packets);
    for (uint32_t p = 0; p < c.packets; p++) {
        sound[p] = stored_read_copy(c, p, &copies[p]);
        if (!sound[p])
            check_fault(faults,
                        "sub-file %s, chunk %u, copy %u at %u: damaged (not read whole, or not expanding to "
                        "its bytes)",
                        file.label.c_str(), index, p, stream_file.packets[c.first_packet + p]);
    }
    // Each sound copy gets one vote from every sound copy with equal bytes, itself included. For
    // copies A, A, B the votes are 2, 2, 1: copy 0 is best, and copy 1 equals it, so it is no tie.
    // For copies A, B the votes are 1, 1 with different bytes, so tied becomes 1 and the chunk is
    // refused.
    int best = -1, best_votes = 0, tied = -1;
    for (uint32_t p = 0; p < c.packets; p++) {
        int votes = 0;
        // The loop runs only when copy p is sound, so a damaged copy gets 0 votes and can never
        // become best.
        for (uint32_t q = 0; q < c.packets && sound[p]; q++)
            votes += sound[q] && copies[q] == copies[p];
        if (votes > best_votes)
            best = int(p), best_votes = votes, tied = -1;
        else if (votes == best_votes && votes > 0 && copies[p] != copies[best] && tied < 0)
            tied = int(p);
    }
    // best stays -1 only when every copy is unsound, because a sound copy always votes for itself.
    if (best < 0) {
        check_fault(faults, "sub-file %s, chunk %u: no copy is sound", file.label.c_str(), index);
        return false;
    }
    // Without a majority nothing tells the good copy from the damaged one.
    if (tied >= 0) {
        check_fault(faults, "sub-file %s, chunk %u: copies %d and %d hold different bytes", file.label.c_str(), index,
                    best, tied);
        return false;
    }
    // Each sound copy that lost the vote is reported on its own; unsound copies were reported
    // above.
    for (uint32_t p = 0; p < c.packets; p++)
        if (sound[p] && copies[p] != copies[best])
            check_fault(faults, "sub-file %s, chunk %u, copy %u at %u: differs from copy %d", file.label.c_str(), index,
                        p, stream_file.packets[c.first_packet + p], best);
    *plain = copies[best];
    return true;
}

static std::vector<CheckedFile> check_copies(std::vector<std::string>* faults)
{
    // A sub-file is labelled by its name when stored_names knows its hash, otherwise by the hash
    // in eight hex digits.
    std::map<uint32_t, std::string> names = stored_names();
    std::vector<CheckedFile> files;
    for (uint32_t i = 0; i < stream_file.header->directory_count; i++) {
        const DirEntry& e = stream_file.directory[i];
        CheckedFile file;
        auto name = names.find(e.hash);
        if (name != names.end()) {
            file.name = name->second;
            file.label = "\"" + file.name + "\"";
        } else {
            char hash[16];
            snprintf(hash, sizeof hash, "hash %08X", e.hash);
            file.label = hash;
        }
        // The bytes are zero-filled to the directory size, and each good chunk is copied in at its
        // start offset. A refused chunk leaves zeros and clears whole.
        file.bytes.assign(e.size, 0);
        file.whole = true;
        std::vector<uint8_t> plain;
        for (uint32_t k = 0; k < e.chunks; k++) {
            const Chunk& c = stream_file.chunks[e.first_chunk + k];
            if (check_chunk(file, e.first_chunk + k, c, &plain, faults))
                memcpy(file.bytes.data() + c.start, plain.data(), plain.size());
            else
                file.whole = false;
        }
        files.push_back(std::move(file));
    }
    return files;
}

// Every segment's audio must read whole, as the engine reads it while the music plays.
static void check_audio(std::vector<std::string>* faults)
{
    // Segments that share the same audio range are read only once.
    std::set<std::pair<uint32_t, uint32_t>> read;
    std::vector<uint8_t> piece(1u << 16);
    for (uint32_t i = 0; i < stream_file.header->segment_count; i++) {
        const Segment& s = stream_file.segments[i];
        if (!read.insert({s.audio_start, s.audio_end}).second)
            continue;
        // The audio is read in 64 KiB pieces. A failed seek counts as 0 bytes read, so the byte
        // reported is the first one that could not be read. Reading of this segment stops at its
        // first failure.
        for (uint32_t at = s.audio_start; at < s.audio_end;) {
            uint32_t n = std::min<uint32_t>(uint32_t(piece.size()), s.audio_end - at);
            size_t got =
                file_seek(stream_file.file, int32_t(at)) == 0 ? file_read(stream_file.file, piece.data(), n) : 0;
            if (got != n) {
                check_fault(faults, "cannot be read at byte %u (the audio of segment %u)", at + uint32_t(got), i);
                break;
            }
            at += n;
        }
    }
}

// The engine must deliver each named sub-file whole and as stored, whichever copies it meets.
static void check_engine_reads(const char* path, const std::vector<CheckedFile>& files,
                               std::vector<std::string>* faults)
{
    std::string error;
    // If the engine does not start, that error is the only fault this step adds, and no sub-file
    // is read.
    if (!tool_engine_start(path, &error)) {
        faults->push_back(error);
        return;
    }
    for (const CheckedFile& file : files) {
        if (file.name.empty()) {
            printf("%s: no name recorded; read from its copies only\n", file.label.c_str());
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!tool_read_subfile(file.name.c_str(), &bytes, &error)) {
            faults->push_back(error);
            continue;
        }
        // Sizes are compared first. A file with a refused chunk skips the byte comparison, because
        // its assembled bytes hold zeros where that chunk belongs.
        if (bytes.size() != file.bytes.size()) {
            check_fault(faults, "sub-file %s: the engine read %zu of its %zu bytes", file.label.c_str(), bytes.size(),
                        file.bytes.size());
            continue;
        }
        if (!file.whole)
            continue;  // its chunks' faults are reported already
        auto differ = std::mismatch(bytes.begin(), bytes.end(), file.bytes.begin());
        if (differ.first != bytes.end())
            check_fault(faults, "sub-file %s: the engine read other bytes from byte %zu on", file.label.c_str(),
                        size_t(differ.first - bytes.begin()));
    }
    tool_engine_stop();
}

bool strtool_check(const char* path, std::string* error)
{
    char dos[4096];
    if (!tool_engine_path(path, dos, sizeof dos, error))
        return false;
    // The failure count taken before loading tells a read error, reported with its first failing
    // byte, apart from a file the loader refuses.
    uint32_t failures_before = streamer_get_read_failure_count();
    if (load_stream_file(dos) != 0) {
        if (streamer_get_read_failure_count() != failures_before)
            return tool_fail(error, "%s cannot be read at byte %lld", path,
                             (long long)streamer_get_first_read_failure());
        return tool_fail(error, "%s: refused by the loader", path);
    }
    std::vector<std::string> faults;
    // The counts are taken while the file is loaded, because the summary is printed only after
    // unload_stream_file.
    uint32_t segments = stream_file.header->segment_count, chunks = stream_file.header->chunk_count,
             copies = stream_file.header->packet_count;
    check_audio(&faults);
    std::vector<CheckedFile> files = check_copies(&faults);
    // check_audio and check_copies read the loaded file directly; the engine reads afterwards are
    // started separately from path.
    unload_stream_file();
    check_engine_reads(path, files, &faults);
    // Every fault is printed first, then one error sums them up; for example, three faults give "3
    // faults found".
    for (const std::string& fault : faults)
        printf("%s: %s\n", path, fault.c_str());
    if (!faults.empty())
        return tool_fail(error, "%s: %zu fault%s found", path, faults.size(), faults.size() == 1 ? "" : "s");
    printf("%s: sound: %u segments, %zu sub-files, %u chunks in %u copies, each read through the engine\n", path,
           segments, files.size(), chunks, copies);
    return true;
}
