// Playing PCM sample data through the host's sound output, asynchronously.
// One sound plays at a time: a new one stops the one before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovan {

// Starts playing a copy of the samples and returns at once; false when the
// format cannot be played (no output device is not a failure the caller
// sees: the sound is simply not heard).
bool sound_play(const uint8_t* samples, size_t n, int64_t rate, int64_t channels, int64_t bits);
// Stops the sound being played, if any, and waits until it has stopped.
void sound_stop();

} // namespace tovan
