// Reading 16- and 32-bit unsigned integers stored in little- or big-endian
// byte order (file headers of sounds and images).
#pragma once

#include <cstdint>

namespace tovan {

inline uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
inline uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

} // namespace tovan
