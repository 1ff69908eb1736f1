// stored.cpp -- chunk copies and the names list, read straight from the loaded stream file
#include "strtool/stored.h"

#include "Streamer/chunk_copy.h"
#include "Streamer/stream_file.h"
#include "strtool/stream_writer.h"

// Copy numbers count from 0 within the chunk; the copy's packet is first_packet + copy. For
// example, copy 2 of a chunk whose first_packet is 6 reads packet 8.
bool stored_read_copy(const Chunk& chunk, uint32_t copy, std::vector<uint8_t>* plain)
{
    // The buffer is sized to the chunk's plain length (end - start) whatever the stored size is.
    plain->assign(chunk.end - chunk.start, 0);
    return chunk_read_copy(chunk, chunk.first_packet + copy, plain->data());
}

bool stored_read_subfile(const DirEntry& entry, std::vector<uint8_t>* bytes)
{
    // Each chunk fills the range that begins at its own start offset, so the chunks of one entry
    // together cover 0..size.
    bytes->assign(entry.size, 0);
    for (uint32_t i = 0; i < entry.chunks; i++) {
        const Chunk& c = stream_file.chunks[entry.first_chunk + i];
        uint32_t p = 0;
        // Copies are tried in order until one reads. p reaching c.packets means that no copy of
        // this chunk could be read.
        while (p < c.packets && !chunk_read_copy(c, c.first_packet + p, bytes->data() + c.start))
            p++;
        if (p == c.packets)
            return false;
    }
    return true;
}

std::vector<std::string> stored_parse_names(const std::vector<uint8_t>& list)
{
    std::vector<std::string> names;
    std::string name;
    // The loop runs one step past the end, so a last line without '\n' is still taken. For
    // example, "a\r\nb" gives "a" and "b".
    for (size_t i = 0; i <= list.size(); i++) {
        if (i < list.size() && list[i] != '\n') {
            name += static_cast<char>(list[i]);
            continue;
        }
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
        name.clear();
    }
    return names;
}

std::map<uint32_t, std::string> stored_names()
{
    std::map<uint32_t, std::string> names;
    const StreamHeader& h = *stream_file.header;
    std::vector<uint8_t> list;
    // Each directory entry with the hash of the names list is read. When none reads whole, the map
    // stays empty.
    for (uint32_t i = 0; i < h.directory_count; i++)
        if (stream_file.directory[i].hash == name_hash(SUBFILE_NAMES) &&
            stored_read_subfile(stream_file.directory[i], &list)) {
            // The list is entered under its own hash, so that it is named too.
            names[name_hash(SUBFILE_NAMES)] = SUBFILE_NAMES;
            for (const std::string& name : stored_parse_names(list))
                names[name_hash(name.c_str())] = name;
        }
    return names;
}
