// info.cpp -- strtool info: what a stream file holds, as text or as one JSON object
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "Streamer/chunk_copy.h"
#include "Streamer/stream_file.h"
#include "strtool/stored.h"
#include "strtool/tool.h"

using nlohmann::ordered_json;

// Whether each stored copy of each chunk reads whole and expands exactly, as the engine reads it.
static std::vector<std::vector<bool>> check_copies()
{
    // Every copy of every chunk is read through chunk_read_copy into one scratch buffer of
    // file_buffer_size bytes. Only the bool from each call is kept, so intact[i][p] describes the
    // copy found at packets[c.first_packet + p]. The stream file must be loaded before this is
    // called.
    const StreamHeader& h = *stream_file.header;
    std::vector<std::vector<bool>> intact(h.chunk_count);
    std::vector<uint8_t> plain(h.file_buffer_size);
    for (uint32_t i = 0; i < h.chunk_count; i++) {
        const Chunk& c = stream_file.chunks[i];
        // A chunk with zero packets gets an empty row, and strtool_info then reports it as having
        // no intact copy.
        for (uint32_t p = 0; p < c.packets; p++)
            intact[i].push_back(chunk_read_copy(c, c.first_packet + p, plain.data()));
    }
    return intact;
}

// The two marker keys print as words and any other key prints as its decimal number.
static std::string key_text(uint8_t key)
{
    if (key == BRANCH_END)
        return "end";
    if (key == BRANCH_RETURN)
        return "return";
    return std::to_string(key);
}

// The intact argument needs one row per chunk, each as long as that chunk's packet count, which is
// how check_copies builds it.
static void print_text(const char* path, const std::vector<std::vector<bool>>& intact)
{
    const StreamHeader& h = *stream_file.header;
    printf("%s: %u bytes\n", path, stream_file.length);
    printf("header: STRM version %u, %u channels, %u bits, %u Hz\n", h.version, h.channels, h.bits, h.rate);
    printf("  stream_buffer_size %u, dsp_param %u, file_buffer_size %u\n", h.stream_buffer_size, h.dsp_param,
           h.file_buffer_size);
    printf("  tables: %u segments at %u, %u alternatives at %u, %u branches at %u,\n", h.segment_count,
           h.segment_offset, h.alternative_count, h.alternative_offset, h.branch_count, h.branch_offset);
    printf("          %u sub-files at %u, %u chunks at %u, %u packets at %u\n", h.directory_count, h.directory_offset,
           h.chunk_count, h.chunk_offset, h.packet_count, h.packet_offset);

    // For 16 bits, 2 channels and 22050 Hz this is 2 * 2 * 22050 = 88200. A segment of 176400
    // bytes then prints as 2.000 s.
    uint32_t bytes_per_second = (h.bits / 8) * h.channels * h.rate;
    printf("segments (%u):\n", h.segment_count);
    for (uint32_t i = 0; i < h.segment_count; i++) {
        const Segment& s = stream_file.segments[i];
        uint32_t length = s.audio_end - s.audio_start;
        printf("  %4u  audio %u..%u (%u bytes, %.3f s)", i, s.audio_start, s.audio_end, length,
               double(length) / bytes_per_second);
        if (s.branches) {
            printf("  branches:");
            for (uint32_t b = 0; b < s.branches; b++) {
                // A segment's branches are a run of consecutive entries starting at first_branch.
                // The end and return markers print as words without a target; every other branch
                // prints as key->target.
                const Branch& r = stream_file.branches[s.first_branch + b];
                if (r.key == BRANCH_END || r.key == BRANCH_RETURN)
                    printf(" %s", key_text(r.key).c_str());
                else
                    printf(" %u->%u", r.key, target_of(r));
            }
        }
        if (s.alternatives) {
            printf("  alternatives:");
            for (uint32_t a = 0; a < s.alternatives; a++) {
                const Alternative& r = stream_file.alternatives[s.first_alternative + a];
                printf(" %u->%u", r.key, target_of(r));
            }
        }
        printf("\n");
    }

    std::map<uint32_t, std::string> names = stored_names();
    printf("directory (%u):\n", h.directory_count);
    for (uint32_t i = 0; i < h.directory_count; i++) {
        const DirEntry& e = stream_file.directory[i];
        // Hashes that stored_names knows gain a quoted name after the other fields. For unknown
        // hashes the three conditional strings are empty, so the line ends after the first chunk.
        auto name = names.find(e.hash);
        printf("  hash %08X  size %u  chunks %u from %u%s%s%s\n", e.hash, e.size, e.chunks, e.first_chunk,
               name == names.end() ? "" : "  \"", name == names.end() ? "" : name->second.c_str(),
               name == names.end() ? "" : "\"");
    }

    printf("chunks (%u):\n", h.chunk_count);
    for (uint32_t i = 0; i < h.chunk_count; i++) {
        const Chunk& c = stream_file.chunks[i];
        // Each copy of the chunk is shown by the value of its packets entry. A copy that
        // check_copies could not read and expand is marked damaged.
        printf("  %4u  %u..%u  %s %u bytes  copies at", i, c.start, c.end,
               chunk_is_compressed(c) ? "compressed" : "plain", chunk_stored_length(c));
        for (uint32_t p = 0; p < c.packets; p++)
            printf("%s %u%s", p ? "," : "", stream_file.packets[c.first_packet + p], intact[i][p] ? "" : " (damaged)");
        printf("\n");
    }
}

// The JSON holds the header and every table raw, in the order the keys are inserted, because
// ordered_json keeps insertion order. Unlike the text form, it has no durations, names or damage
// marks. Marker branches appear as plain numeric keys with whatever target_of returns.
static void print_json()
{
    const StreamHeader& h = *stream_file.header;
    ordered_json out;
    out["id"] = "STRM";
    out["version"] = h.version;
    out["channels"] = h.channels;
    out["bits"] = h.bits;
    out["rate"] = h.rate;
    out["stream_buffer_size"] = h.stream_buffer_size;
    out["dsp_param"] = h.dsp_param;
    out["segment_offset"] = h.segment_offset;
    out["segment_count"] = h.segment_count;
    out["alternative_offset"] = h.alternative_offset;
    out["alternative_count"] = h.alternative_count;
    out["branch_offset"] = h.branch_offset;
    out["branch_count"] = h.branch_count;
    out["file_buffer_size"] = h.file_buffer_size;
    out["directory_offset"] = h.directory_offset;
    out["directory_count"] = h.directory_count;
    out["chunk_offset"] = h.chunk_offset;
    out["chunk_count"] = h.chunk_count;
    out["packet_offset"] = h.packet_offset;
    out["packet_count"] = h.packet_count;

    // The list is reset with ordered_json::array() before each table, so an empty table dumps as
    // [] rather than null. Assigning it into out copies it, which is why the same variable can be
    // reused.
    ordered_json list = ordered_json::array();
    for (uint32_t i = 0; i < h.segment_count; i++) {
        const Segment& s = stream_file.segments[i];
        list.push_back({{"audio_start", s.audio_start},
                        {"audio_end", s.audio_end},
                        {"branches", s.branches},
                        {"first_branch", s.first_branch},
                        {"alternatives", s.alternatives},
                        {"first_alternative", s.first_alternative}});
    }
    out["segments"] = list;
    list = ordered_json::array();
    for (uint32_t i = 0; i < h.alternative_count; i++)
        list.push_back({{"key", stream_file.alternatives[i].key}, {"target", target_of(stream_file.alternatives[i])}});
    out["alternatives"] = list;
    list = ordered_json::array();
    for (uint32_t i = 0; i < h.branch_count; i++)
        list.push_back({{"key", stream_file.branches[i].key}, {"target", target_of(stream_file.branches[i])}});
    out["branches"] = list;
    list = ordered_json::array();
    for (uint32_t i = 0; i < h.directory_count; i++) {
        const DirEntry& e = stream_file.directory[i];
        list.push_back({{"hash", e.hash}, {"size", e.size}, {"chunks", e.chunks}, {"first_chunk", e.first_chunk}});
    }
    out["directory"] = list;
    list = ordered_json::array();
    for (uint32_t i = 0; i < h.chunk_count; i++) {
        const Chunk& c = stream_file.chunks[i];
        list.push_back({{"stored_size", c.stored_size},
                        {"start", c.start},
                        {"end", c.end},
                        {"packets", c.packets},
                        {"first_packet", c.first_packet}});
    }
    out["chunks"] = list;
    list = ordered_json::array();
    for (uint32_t i = 0; i < h.packet_count; i++)
        list.push_back(stream_file.packets[i]);
    out["packets"] = list;
    // dump(2) indents by two spaces, and the whole report is one object on stdout.
    printf("%s\n", out.dump(2).c_str());
}

// The path is turned into the engine's form in a 4096-byte buffer, then the file is loaded,
// checked, printed and unloaded. A chunk with no intact copy still fails the command, but only
// after the report has been printed.
bool strtool_info(const char* path, bool as_json, std::string* error)
{
    char dos[4096];
    if (!tool_engine_path(path, dos, sizeof dos, error))
        return false;
    // On refusal nothing has been loaded, so the function returns without unloading.
    if (load_stream_file(dos) != 0) {
        *error = std::string(path) + ": refused by the loader";
        return false;
    }
    // The check runs in both modes. In JSON mode its results never appear in the output, but they
    // still decide the return value.
    std::vector<std::vector<bool>> intact = check_copies();
    if (as_json)
        print_json();
    else
        print_text(path, intact);
    // Unloading before the final scan is fine because intact is a local vector that does not refer
    // to the loaded file.
    unload_stream_file();
    // A chunk whose every copy is damaged reads as zeros in the engine.
    for (size_t i = 0; i < intact.size(); i++)
        if (std::find(intact[i].begin(), intact[i].end(), true) == intact[i].end())
            return tool_fail(error, "%s: chunk %zu has no intact copy", path, i);
    return true;
}
