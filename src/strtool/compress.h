// compress.h -- strtool's chunk compressor, the counterpart of decompress_chunk
#pragma once

#include <cstddef>
#include <cstdint>

// Compresses src into dst; returns the compressed length, or 0 when it would not fit in dst_capacity.
size_t compress_chunk(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_capacity);
