// stored.cpp -- chunk copies and the names list, read straight from the loaded stream file
#include "strtool/stored.h"

#include <cstring>

#include "Streamer/decompress.h"
#include "Streamer/stream_file.h"
#include "strtool/stream_writer.h"

StoredCopy stored_read_copy(const Chunk& chunk, uint32_t copy, std::vector<uint8_t>* plain)
{
    std::vector<uint8_t> stored(chunk_stored_length(chunk));
    if (file_seek(stream_file.file, int32_t(stream_file.packets[chunk.first_packet + copy])) != 0 ||
        file_read(stream_file.file, stored.data(), stored.size()) != stored.size())
        return STORED_UNREADABLE;
    size_t length = chunk.end - chunk.start, produced = 0;
    if (!chunk_is_compressed(chunk)) {
        *plain = std::move(stored);
        return STORED_SOUND;
    }
    plain->assign(length, 0);
    if (!decompress_chunk(stored.data(), stored.size(), plain->data(), length, &produced) || produced != length)
        return STORED_UNEXPANDABLE;
    return STORED_SOUND;
}

bool stored_read_subfile(const DirEntry& entry, std::vector<uint8_t>* bytes)
{
    bytes->assign(entry.size, 0);
    std::vector<uint8_t> plain;
    for (uint32_t i = 0; i < entry.chunks; i++) {
        const Chunk& c = stream_file.chunks[entry.first_chunk + i];
        if (stored_read_copy(c, 0, &plain) != STORED_SOUND)
            return false;
        memcpy(bytes->data() + c.start, plain.data(), plain.size());
    }
    return true;
}

std::map<uint32_t, std::string> stored_names()
{
    std::map<uint32_t, std::string> names;
    const StreamHeader& h = *stream_file.header;
    std::vector<uint8_t> list;
    for (uint32_t i = 0; i < h.directory_count; i++)
        if (stream_file.directory[i].hash == name_hash(SUBFILE_NAMES) &&
            stored_read_subfile(stream_file.directory[i], &list)) {
            names[name_hash(SUBFILE_NAMES)] = SUBFILE_NAMES;
            std::string name;
            for (uint8_t byte : list) {
                if (byte != '\n') {
                    name += char(byte);
                    continue;
                }
                names[name_hash(name.c_str())] = name;
                name.clear();
            }
        }
    return names;
}
