/*
 * Reads the sample format and sample bytes out of WAVE data and wraps them in a sound object.
 * install_wave_loader registers load_wave as the sound decoder; it calls wave_to_sound, which has
 * decode_wave fill a WaveInfo and builds the object from that. A failure passes up as false, then
 * none, then false again, and load_wave leaves its out cell untouched.
 */
#include "io/Wave.h"

#include <cstring>
#include <string>

#include "core/ByteOrder.h"
#include "core/Context.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "io/Load.h"

namespace tovan {

namespace {

bool load_wave(const std::string& bytes, Cell* out) {
    Cell sound = wave_to_sound(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (sound.type == Type::None) return false;
    *out = sound;
    return true;
}

} // namespace

bool decode_wave(const uint8_t* bytes, size_t n, WaveInfo* out) {
    *out = WaveInfo{};
    if (n < 20 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return false;
    }
    size_t at = 12;
    while (n - at >= 8) {
        const uint8_t* id = bytes + at;
        size_t size = le32(bytes + at + 4);
        size_t body = at + 8;
        // A chunk that claims more bytes than remain is cut to what is there, so a truncated file
        // still yields its samples.
        if (size > n - body) size = n - body;
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
            out->channels = le16(bytes + body + 2);
            out->rate = le32(bytes + body + 4);
            out->bits = le16(bytes + body + 14);
        } else if (std::memcmp(id, "data", 4) == 0) {
            out->data_offset = body;
            out->data_size = size;
            out->has_data = true;
        }
        // Chunks are padded to an even size.
        size_t next = body + size + (size & 1);
        // Stopping here keeps at no greater than n, so the unsigned n - at in the loop test cannot
        // wrap.
        if (next > n) break;
        at = next;
    }
    // Format and data chunks may come in either order, so both are judged after the walk.
    return out->has_data && out->rate > 0 && out->channels != 0;
}

Cell wave_to_sound(const uint8_t* bytes, size_t n) {
    WaveInfo info;
    if (!decode_wave(bytes, n, &info)) return make_none();
    Context* ctx = context_new(g_eval.current, 6);
    context_add(ctx, intern("type"), make_word(Type::Word, intern("sound")));
    context_add(ctx, intern("rate"), make_integer(info.rate));
    context_add(ctx, intern("channels"), make_integer(info.channels));
    context_add(ctx, intern("bits"), make_integer(info.bits));
    context_add(ctx, intern("volume"), make_decimal(0.5));
    context_add(ctx, intern("data"), make_binary(bytes + info.data_offset, info.data_size));
    return make_object(ctx);
}

void install_wave_loader() { install_sound_decoder(load_wave); }

} // namespace tovan
