// Message digests and keyed hashes over byte runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovan {

void md5_digest(const uint8_t* data, size_t length, uint8_t out[16]);
void sha1_digest(const uint8_t* data, size_t length, uint8_t out[20]);

enum class DigestKind { Md5, Sha1 };

// HMAC with a 64-byte block; `out` receives 16 or 20 bytes; returns the size.
size_t hmac_digest(DigestKind kind, const uint8_t* key, size_t key_length, const uint8_t* message,
                   size_t message_length, uint8_t out[20]);

} // namespace tovan
