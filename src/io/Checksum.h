// checksum, compress and decompress.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup checksum_natives();

// The 24-bit CRC, the Internet checksum and the case-folding hash.
uint32_t crc24(const uint8_t* data, size_t length);
uint32_t internet_checksum(const uint8_t* data, size_t length);
uint32_t folded_hash(const uint8_t* data, size_t length);

} // namespace tovan
