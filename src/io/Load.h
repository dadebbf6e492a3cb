// load and save, and reading script files.
#pragma once

#include <string>

#include "natives/Native.h"
#include "text/Scanner.h"

namespace tovan {

// Reads a script file at a host path into a block (header removed and, when
// asked, returned); raises cannot-open when the file cannot be read.
LoadResult read_script_file(const std::string& path);

// Decoders the image and sound layers install; each returns false when the
// bytes are not of its kind.
using ByteDecoder = bool (*)(const std::string& bytes, Cell* out);
void install_image_decoder(ByteDecoder decoder);
void install_sound_decoder(ByteDecoder decoder);
// The file formats save writes images in.
enum class ImageFileFormat { Png, Bmp };
// The file bytes of an image value in the format; false when there is no image.
using ImageEncoder = bool (*)(const Cell& image, ImageFileFormat format, std::string* bytes);
void install_image_encoder(ImageEncoder encoder);

// Lets `do` read script files through the local path rules.
void install_script_reader();

NativeGroup load_natives();

} // namespace tovan
