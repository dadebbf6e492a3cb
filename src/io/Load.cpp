// load and save. Loading text keeps a single value as itself and several
// values as a block; files and binaries are tried as images and sounds first
// once those layers have installed their decoders.
#include "io/Load.h"

#include <cstring>

#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Eval.h"
#include "io/External.h"
#include "io/Files.h"
#include "io/NetClients.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "text/Molder.h"

namespace tovan {

namespace {

ByteDecoder image_decoder = nullptr;
ByteDecoder sound_decoder = nullptr;
ImageEncoder image_encoder = nullptr;

constexpr int64_t max_sound_bytes = 64ll * 1024 * 1024;

// The bytes of a file to its end: cannot-open when it cannot be read,
// no-memory when it holds more than a series can.
std::string read_whole_file(const std::string& path) {
    std::string bytes;
    ReadStatus status = read_file(path, &bytes, -1, max_series_bytes);
    if (status == ReadStatus::TooLarge) raise_error("no-memory");
    if (status != ReadStatus::Ok) raise_error("cannot-open", path);
    return bytes;
}

// A block of exactly one value gives that value.
Cell single_value(const Cell& block) {
    if (block.series->length == 1) return *block.series->at(0);
    return block;
}

// A name longer than the suffix that ends in it, in any case (the suffix
// given in lower case, with its dot).
bool names_suffix(const std::string& name, const char* suffix) {
    size_t n = name.size(), k = std::strlen(suffix);
    if (n <= k) return false;
    for (size_t i = 0; i < k; i++) {
        if (fold_char(name[n - k + i]) != suffix[i]) return false;
    }
    return true;
}

bool names_png(const std::string& name) { return names_suffix(name, ".png"); }

bool is_wave(const std::string& bytes) {
    return bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
}

// Image, then sound, then script text.
Cell load_bytes(const std::string& bytes) {
    Cell decoded;
    if (image_decoder && image_decoder(bytes, &decoded)) return decoded;
    if (sound_decoder && is_wave(bytes) && static_cast<int64_t>(bytes.size()) <= max_sound_bytes &&
        sound_decoder(bytes, &decoded)) {
        return decoded;
    }
    return single_value(load_block(bytes.data(), bytes.size()));
}

void native_load(Cell& out, Cell* args, int count) {
    const Cell& v = args[0];
    if (refinement_used(args, count, 6) && (v.type == Type::String || v.type == Type::File)) {
        out = open_library(text_from_index(v));
        return;
    }
    switch (v.type) {
    case Type::Url: {
        // Only HTTP and HTTPS are fetched; the body loads like file bytes.
        Cell body = http_get(text_from_index(v));
        if (body.type != Type::String) {
            out = make_none();
            return;
        }
        out = load_bytes(text_from_index(body));
        return;
    }
    case Type::String: {
        std::string text = text_from_index(v);
        out = single_value(load_block(text.data(), text.size()));
        return;
    }
    case Type::Binary: {
        std::string bytes(reinterpret_cast<const char*>(v.series->bytes()), static_cast<size_t>(v.series->length));
        out = load_bytes(bytes);
        return;
    }
    case Type::File: {
        std::string path = local_path(v);
        PathStatus status = path_status(path);
        if (status.kind == PathKind::Directory) {
            if (names_directory(path)) {
                out = directory_listing(path);
                return;
            }
            raise_error("cannot-open", absolute_path(path));
        }
        out = load_bytes(read_whole_file(path));
        return;
    }
    default:
        out = v;
        return;
    }
}

// Writes the value as save does; a block's values are molded one after
// another with single spaces, without brackets.
void write_saved(FileWriter& f, const Cell& value) {
    if (value.type == Type::String) {
        std::string text = text_from_index(value);
        f.write(text.data(), text.size());
        return;
    }
    if (value.type == Type::Block) {
        for (int64_t i = value.index; i < value.series->length; i++) {
            std::string text = mold_text(*value.series->at(i));
            if (i > value.index) f.write(" ", 1);
            f.write(text.data(), text.size());
        }
        return;
    }
    std::string text = mold_text(value);
    f.write(text.data(), text.size());
}

// The file argument, or none when the file could not be written whole (its
// old content then stays as it was).
void native_save(Cell& out, Cell* args, int count) {
    const Cell& target = args[0];
    const Cell& value = args[1];
    std::string path = text_from_index(target);
    bool png = false, bmp = false;
    if (value.type == Type::Image && value.image) {
        // An image goes to a file named for an image format as that format's
        // data, never as its source text.
        png = refinement_used(args, count, 2) || names_png(path);
        bmp = !png && names_suffix(path, ".bmp");
        if ((png || bmp) && !image_encoder) raise_error("native-not-implemented", "save image!");
        if (!png && !bmp) {
            for (const char* other : {".jpg", ".jpeg", ".gif"}) {
                if (names_suffix(path, other)) raise_error("invalid-arg", "save of an image to " + path + ": only PNG and BMP files are written");
            }
        }
    }
    std::string image_bytes;
    if ((png || bmp) && !image_encoder(value, png ? ImageFileFormat::Png : ImageFileFormat::Bmp, &image_bytes)) {
        out = make_none();
        return;
    }
    FileWriter f;
    if (!f.open(path, WriteMode::Replace)) {
        out = make_none();
        return;
    }
    if (png || bmp) f.write(image_bytes.data(), image_bytes.size());
    else write_saved(f, value);
    out = f.finish() ? target : make_none();
}

bool read_for_do(const Cell& file, Cell* block) {
    *block = read_script_file(local_path(file)).block;
    return true;
}

const NativeBinding bindings[] = {
    {"load", native_load},
    {"save", native_save},
};

} // namespace

LoadResult read_script_file(const std::string& path) {
    if (path_status(path).kind == PathKind::Directory) raise_error("cannot-open", path);
    std::string bytes = read_whole_file(path);
    return load_text(bytes.data(), bytes.size());
}

void install_image_decoder(ByteDecoder decoder) { image_decoder = decoder; }
void install_sound_decoder(ByteDecoder decoder) { sound_decoder = decoder; }
void install_image_encoder(ImageEncoder encoder) { image_encoder = encoder; }
void install_script_reader() { set_script_reader(read_for_do); }

NativeGroup load_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
