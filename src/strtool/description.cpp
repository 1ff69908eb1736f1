// description.cpp -- the stream description: header settings, segments with their rules and WAV
// audio, sub-files by name
//
// {"channels":2,"bits":16,"rate":22050,"stream_buffer_size":65536,"dsp_param":0,
//  "segments":[{"audio":"a.wav","branches":[[5,4],["end",0]],"alternatives":[[10,3]]}],
//  "subfiles":{"NAME":"path"},"chunk_size":32768,"compress":true,"copies":2}
#include "strtool/description.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Streamer/stream_file.h"
#include "platform/host_folder.h"
#include "strtool/tool.h"

using nlohmann::json;

// An optional unsigned setting within min..max; absent keeps *value.
static bool get_number(const json& object, const char* key, uint64_t min, uint64_t max, uint64_t* value,
                       std::string* error)
{
    // An absent key leaves the caller's default in *value and succeeds; a present one must be an
    // unsigned JSON integer, so negative numbers, fractions such as 2.0 and strings are all
    // refused, and "channels":3 fails against 1..2.
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_number_unsigned() || it->get<uint64_t>() < min || it->get<uint64_t>() > max)
        return tool_fail(error, "\"%s\" must be a whole number within %llu..%llu", key, (unsigned long long)min,
                         (unsigned long long)max);
    *value = it->get<uint64_t>();
    return true;
}

// Succeeds on an empty object and on any object whose every key appears in keys; the first unknown
// key found stops the check and names its place, for example "segment 2: unknown key".
static bool only_keys(const json& object, std::initializer_list<const char*> keys, const char* where,
                      std::string* error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* key : keys)
            known = known || it.key() == key;
        if (!known)
            return tool_fail(error, "%s: unknown key \"%s\"", where, it.key().c_str());
    }
    return true;
}

// A sound file is read whole like every other input, then decoded from memory.
struct SoundBytes {
    // The whole sound file as read from disk, which the callbacks below serve to libsndfile.
    std::vector<uint8_t> bytes;
    // Current read position in bytes, kept within 0..bytes.size() by sound_seek.
    sf_count_t at = 0;
};

// A segment holds at most STREAM_BUFFER_LIMIT bytes of 16-bit audio; its file may store wider
// samples, plus a header and other chunks.
static constexpr size_t SOUND_FILE_LIMIT = 4 * size_t(STREAM_BUFFER_LIMIT) + (1u << 20);

// These five callbacks form the SF_VIRTUAL_IO table in read_audio, so libsndfile decodes the
// buffered bytes as if they were a file.
static sf_count_t sound_size(void* user)
{
    return sf_count_t(static_cast<SoundBytes*>(user)->bytes.size());
}

static sf_count_t sound_seek(sf_count_t offset, int whence, void* user)
{
    SoundBytes* file = static_cast<SoundBytes*>(user);
    // SEEK_SET counts from 0, SEEK_CUR from the current position, and SEEK_END from the size.
    sf_count_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? sf_count_t(file->bytes.size()) : 0;
    // A seek outside the buffer fails and leaves the position unchanged: with 100 bytes at
    // position 40, SEEK_CUR by -50 would reach -10 and returns -1.
    if (base + offset < 0 || base + offset > sf_count_t(file->bytes.size()))
        return -1;
    file->at = base + offset;
    return file->at;
}

static sf_count_t sound_read(void* to, sf_count_t count, void* user)
{
    SoundBytes* file = static_cast<SoundBytes*>(user);
    // Clamped to what remains, so a read at the end returns 0 and copies nothing.
    sf_count_t n = std::min(count, sf_count_t(file->bytes.size()) - file->at);
    if (n <= 0)
        return 0;
    memcpy(to, file->bytes.data() + file->at, size_t(n));
    file->at += n;
    return n;
}

// The sound is opened with SFM_READ only; any write reports that nothing was written.
static sf_count_t sound_write(const void*, sf_count_t, void*)
{
    return 0;
}

static sf_count_t sound_tell(void* user)
{
    return static_cast<SoundBytes*>(user)->at;
}

// Reads a sound file as 16-bit frames and stores them in the header's format: 16-bit
// little-endian, or 8-bit signed (the high byte of each sample).
static bool read_audio(const std::string& path, const StreamContent& content, std::vector<uint8_t>* audio,
                       std::vector<std::string>* inputs, std::string* error)
{
    SoundBytes file;
    if (!tool_read_input(path.c_str(), SOUND_FILE_LIMIT, &file.bytes, error))
        return false;
    // The path is recorded as soon as its bytes are read, before decoding decides whether it is
    // usable.
    inputs->push_back(path);
    SF_VIRTUAL_IO io = {sound_size, sound_seek, sound_read, sound_write, sound_tell};
    SF_INFO info{};
    // file is passed as the callbacks' user pointer, so it must outlive sound; every path below
    // closes sound before returning.
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound)
        return tool_fail(error, "%s: %s", path.c_str(), sf_strerror(nullptr));
    if (info.channels != content.channels || info.samplerate != content.rate) {
        sf_close(sound);
        return tool_fail(error, "%s: %d channels at %d Hz, the description says %u channels at %u Hz", path.c_str(),
                         info.channels, info.samplerate, content.channels, content.rate);
    }
    // Every segment must fit a ring of at most STREAM_BUFFER_LIMIT bytes anyway.
    if (info.frames <= 0 || uint64_t(info.frames) * info.channels * 2 > STREAM_BUFFER_LIMIT) {
        sf_close(sound);
        return tool_fail(error, "%s: %lld frames; a segment needs at least one and fits a ring of %u bytes",
                         path.c_str(), (long long)info.frames, STREAM_BUFFER_LIMIT);
    }
    // Interleaved samples, frames times channels of them.
    std::vector<short> samples(size_t(info.frames) * info.channels);
    // libsndfile converts whatever sample format the file stores to 16-bit here; a short count is
    // refused below.
    sf_count_t frames = sf_readf_short(sound, samples.data(), info.frames);
    sf_close(sound);
    if (frames != info.frames)
        return tool_fail(error, "%s: cannot read all of its %lld frames", path.c_str(), (long long)info.frames);
    audio->clear();
    // One byte per sample at 8 bits and two at 16, so 1000 samples reserve 1000 or 2000 bytes.
    audio->reserve(samples.size() * content.bits / 8);
    for (short sample : samples) {
        // Sample -2 is 0xFFFE. At 16 bits it is stored as FE then FF, low byte first. At 8 bits
        // only FF, the high byte, is kept.
        uint16_t bits = uint16_t(sample);
        if (content.bits == 16)
            audio->push_back(uint8_t(bits & 0xFF));
        audio->push_back(uint8_t(bits >> 8));
    }
    return true;
}

// Descriptions are small; sub-files are limited by the format's 32-bit signed offsets.
static constexpr size_t DESCRIPTION_LIMIT = 16u << 20;
static constexpr size_t SUBFILE_LIMIT = INT32_MAX;

// Rules are [key, target] pairs; branch keys may also be the words "end" and "return".
static bool read_rule(const json& rule, bool words, size_t segment, uint8_t* key, uint32_t* target, std::string* error)
{
    const char* what = words ? "branch" : "alternative";
    // The target is only bounded to 32 bits here; it is not compared with the number of segments.
    if (!rule.is_array() || rule.size() != 2 || !rule[1].is_number_unsigned() || rule[1].get<uint64_t>() > UINT32_MAX)
        return tool_fail(error, "segment %zu: a %s must be [key, target segment]", segment, what);
    *target = uint32_t(rule[1].get<uint64_t>());
    // Only branches accept words; a string key in an alternative falls through and fails the
    // numeric check.
    if (words && rule[0].is_string()) {
        std::string word = rule[0].get<std::string>();
        if (word != "end" && word != "return")
            return tool_fail(error, "segment %zu: branch key \"%s\" is neither a number nor \"end\" or \"return\"",
                             segment, word.c_str());
        *key = word == "end" ? BRANCH_END : BRANCH_RETURN;
        return true;
    }
    // A branch request is a signed byte, and 64 and 65 are the end and return markers: a branch
    // key that could never be requested, or that would silently become a marker, is refused.
    uint64_t limit = words ? 127 : 255;
    if (!rule[0].is_number_unsigned() || rule[0].get<uint64_t>() > limit)
        return tool_fail(error, "segment %zu: %s key must be 0..%llu", segment, what, (unsigned long long)limit);
    *key = uint8_t(rule[0].get<uint64_t>());
    if (words && (*key == BRANCH_END || *key == BRANCH_RETURN))
        return tool_fail(error, "segment %zu: branch key %u is reserved; write \"%s\"", segment, *key,
                         *key == BRANCH_END ? "end" : "return");
    return true;
}

static bool read_segment(const json& s, size_t index, const char* description_path, StreamContent* content,
                         std::vector<std::string>* inputs, std::string* error)
{
    // Large enough for "segment " followed by any size_t index.
    char where[32];
    snprintf(where, sizeof where, "segment %zu", index);
    if (!s.is_object())
        return tool_fail(error, "%s must be an object", where);
    if (!only_keys(s, {"audio", "branches", "alternatives"}, where, error))
        return false;
    auto audio = s.find("audio");
    if (audio == s.end() || !audio->is_string())
        return tool_fail(error, "%s: \"audio\" must name a sound file", where);
    SegmentContent segment;
    // The audio name is resolved relative to the description's folder, as the header says.
    if (!read_audio(host_path_beside(description_path, audio->get<std::string>()), *content, &segment.audio, inputs,
                    error))
        return false;
    // Both lists are optional, and each keeps its rules in the order they are written.
    for (const char* list : {"branches", "alternatives"}) {
        auto rules = s.find(list);
        if (rules == s.end())
            continue;
        if (!rules->is_array())
            return tool_fail(error, "%s: \"%s\" must be a list", where, list);
        for (const json& rule : *rules) {
            // The first letter tells "branches" from "alternatives".
            bool branch = list[0] == 'b';
            uint8_t key = 0;
            uint32_t target = 0;
            if (!read_rule(rule, branch, index, &key, &target, error))
                return false;
            if (branch)
                segment.branches.push_back(Branch{key, target});
            else
                segment.alternatives.push_back(Alternative{key, target});
        }
    }
    // The segment is appended only after its audio and all its rules were read, so its index in
    // content->segments equals its index in the JSON list.
    content->segments.push_back(std::move(segment));
    return true;
}

bool read_description(const char* path, StreamContent* content, std::vector<std::string>* inputs, std::string* error)
{
    std::vector<uint8_t> text;
    if (!tool_read_input(path, DESCRIPTION_LIMIT, &text, error))
        return false;
    // This replaces whatever inputs held, leaving the description as its first entry.
    inputs->assign(1, path);
    // The parse runs without exceptions: malformed text yields a discarded value, which is refused
    // just below.
    json d = json::parse(text.begin(), text.end(), nullptr, false);
    if (d.is_discarded() || !d.is_object())
        return tool_fail(error, "%s: not a JSON object", path);
    if (!only_keys(d,
                   {"channels", "bits", "rate", "stream_buffer_size", "dsp_param", "segments", "subfiles", "chunk_size",
                    "compress", "copies"},
                   "description", error))
        return false;

    // Defaults used for every setting the description leaves out.
    uint64_t channels = 2, bits = 16, rate = 22050, ring = 65536, dsp_param = 0, chunk_size = 32768, copies = 1;
    // The checks stop at the first failing setting, whose message then stands alone in error.
    if (!get_number(d, "channels", 1, 2, &channels, error) || !get_number(d, "bits", 8, 16, &bits, error) ||
        !get_number(d, "rate", 1, 65535, &rate, error) ||
        !get_number(d, "stream_buffer_size", 1, UINT32_MAX, &ring, error) ||
        !get_number(d, "dsp_param", 0, UINT32_MAX, &dsp_param, error) ||
        !get_number(d, "chunk_size", 1, UINT32_MAX, &chunk_size, error) ||
        !get_number(d, "copies", 1, 255, &copies, error))
        return false;
    // 8..16 admits values such as 12, which only this check refuses.
    if (bits != 8 && bits != 16)
        return tool_fail(error, "\"bits\" must be 8 or 16");
    *content = StreamContent{};
    content->channels = uint8_t(channels);
    content->bits = uint8_t(bits);
    // The range check above keeps rate within 16 bits, so this narrowing loses nothing; the same
    // holds for the other settings.
    content->rate = uint16_t(rate);
    content->stream_buffer_size = uint32_t(ring);
    content->dsp_param = uint32_t(dsp_param);
    content->chunk_size = uint32_t(chunk_size);
    content->copies = uint32_t(copies);
    // Compression is on unless "compress" is given as false.
    content->compress = true;
    auto compress = d.find("compress");
    if (compress != d.end()) {
        if (!compress->is_boolean())
            return tool_fail(error, "\"compress\" must be true or false");
        content->compress = compress->get<bool>();
    }

    auto segments = d.find("segments");
    if (segments != d.end()) {
        if (!segments->is_array())
            return tool_fail(error, "\"segments\" must be a list");
        // Segments are read in list order, each with its index for messages; the first failing
        // segment ends the read.
        for (size_t i = 0; i < segments->size(); i++)
            if (!read_segment((*segments)[i], i, path, content, inputs, error))
                return false;
    }
    auto subfiles = d.find("subfiles");
    if (subfiles != d.end()) {
        if (!subfiles->is_object())
            return tool_fail(error, "\"subfiles\" must map names to paths");
        // Sub-files are added in the order the JSON object iterates, which for nlohmann::json's
        // default object type is sorted by name.
        for (auto it = subfiles->begin(); it != subfiles->end(); ++it) {
            if (!it->is_string())
                return tool_fail(error, "sub-file \"%s\" must name a file", it.key().c_str());
            SubFileContent file{it.key(), {}};
            std::string file_path = host_path_beside(path, it->get<std::string>());
            // Each sub-file is read whole, up to SUBFILE_LIMIT bytes, from a path beside the
            // description.
            if (!tool_read_input(file_path.c_str(), SUBFILE_LIMIT, &file.bytes, error))
                return false;
            inputs->push_back(file_path);
            content->subfiles.push_back(std::move(file));
        }
    }
    return true;
}
