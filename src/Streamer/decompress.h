// decompress.h -- expands one compressed sub-file chunk
#pragma once

#include <cstddef>
#include <cstdint>

// Expands one compressed chunk. Reads no byte past src_len, writes none past dst_capacity,
// never copies from before dst. *produced = bytes written. Returns false when the chunk
// broke one of those limits (the output up to *produced is what could be decoded) or ended
// without an end command; a null src counts as an empty one. Decoding stops at the end
// command alone: the caller compares *produced with the length the chunk should expand to.
// Bytes of dst past *produced (within dst_capacity) may be overwritten: it moves data in wide units.
bool decompress_chunk(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_capacity, size_t* produced);
