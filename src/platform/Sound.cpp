// Sound output through ALSA. Playing runs on a worker thread that writes the
// samples in small pieces and looks at a stop flag between them.
#include "platform/Sound.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tovan {

namespace {

struct Player {
    std::mutex lock;
    std::thread worker;
    std::atomic<bool> stop{false};
};

Player& player() {
    static Player* p = new Player; // lives until exit; its thread is joined or detached there
    return *p;
}

// ALSA reports a missing device on standard error; a sound that cannot be
// heard is not the script's concern.
void quiet_errors(const char*, int, const char*, int, const char*, ...) {}

bool format_of(int64_t bits, snd_pcm_format_t* out) {
    switch (bits) {
    case 8: *out = SND_PCM_FORMAT_U8; return true;
    case 16: *out = SND_PCM_FORMAT_S16_LE; return true;
    case 24: *out = SND_PCM_FORMAT_S24_3LE; return true;
    case 32: *out = SND_PCM_FORMAT_S32_LE; return true;
    default: return false;
    }
}

void play(std::vector<uint8_t> samples, snd_pcm_format_t format, unsigned rate, unsigned channels,
          size_t frame_bytes, std::atomic<bool>* stop) {
    snd_lib_error_set_handler(quiet_errors);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return;
    }
    size_t frames = samples.size() / frame_bytes;
    size_t done = 0;
    const size_t piece = rate / 20 + 1; // about 50 ms
    while (done < frames && !stop->load()) {
        size_t want = frames - done < piece ? frames - done : piece;
        snd_pcm_sframes_t wrote = snd_pcm_writei(pcm, samples.data() + done * frame_bytes, want);
        if (wrote < 0) wrote = snd_pcm_recover(pcm, static_cast<int>(wrote), 1);
        if (wrote < 0) break;
        done += static_cast<size_t>(wrote);
    }
    if (stop->load()) {
        snd_pcm_drop(pcm);
    } else {
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
}

void stop_locked(Player& p) {
    if (p.worker.joinable()) {
        p.stop = true;
        p.worker.join();
    }
    p.stop = false;
}

} // namespace

bool sound_play(const uint8_t* samples, size_t n, int64_t rate, int64_t channels, int64_t bits) {
    snd_pcm_format_t format;
    if (!format_of(bits, &format) || rate <= 0 || rate > 768000 || channels <= 0 || channels > 32) {
        return false;
    }
    size_t frame_bytes = static_cast<size_t>(channels * (bits / 8));
    Player& p = player();
    std::lock_guard<std::mutex> guard(p.lock);
    stop_locked(p);
    std::vector<uint8_t> copy(samples, samples + n);
    p.worker = std::thread(play, std::move(copy), format, static_cast<unsigned>(rate),
                           static_cast<unsigned>(channels), frame_bytes, &p.stop);
    return true;
}

void sound_stop() {
    Player& p = player();
    std::lock_guard<std::mutex> guard(p.lock);
    stop_locked(p);
}

} // namespace tovan
