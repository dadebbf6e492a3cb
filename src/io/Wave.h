// WAVE data: the RIFF chunk walk that finds the sample format and bytes, and
// the sound object built from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Cell.h"

namespace tovan {

struct WaveInfo {
    int64_t channels = 0;
    int64_t rate = 0;
    int64_t bits = 16;
    size_t data_offset = 0; // of the sample bytes in the decoded data
    size_t data_size = 0;
    bool has_data = false;
};

// False unless the bytes are RIFF/WAVE with sample data, a positive rate and
// at least one channel.
bool decode_wave(const uint8_t* bytes, size_t n, WaveInfo* out);

// A sound object (type, rate, channels, bits, volume, data) whose context's
// parent is the current context; none when the bytes are not WAVE data.
Cell wave_to_sound(const uint8_t* bytes, size_t n);

// Makes load turn WAVE files and binaries into sound objects.
void install_wave_loader();

} // namespace tovan
