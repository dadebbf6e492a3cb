// GIF files through giflib: the first frame, drawn at its place on a canvas
// of the logical screen's size. The canvas starts fully transparent; the
// palette entry a graphics control extension names stays transparent, and
// so does an index beyond the palette.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/ImageDecoders.h"

namespace tovan {

namespace {

struct MemoryInput {
    const uint8_t* bytes;
    size_t length;
    size_t position;
};

// giflib treats a short count as a read error.
int read_from_memory(GifFileType* gif, GifByteType* out, int count) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(std::max(count, 0)), in->length - in->position);
    std::memcpy(out, in->bytes + in->position, n);
    in->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Stored rows of an interlaced frame come in four passes.
struct InterlacePass {
    int start;
    int step;
};
constexpr InterlacePass interlace_passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// Decodes the frame whose descriptor was just read onto `image`; false on a
// damaged frame or one without a palette. Rows and columns outside the
// canvas are decoded but not drawn.
bool draw_frame(GifFileType* gif, ImageRec* image, int transparent, int64_t max_pixels) {
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* palette = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!palette || !palette->Colors) return false;
    int64_t frame_width = frame.Width, frame_height = frame.Height;
    if (frame_width < 1 || frame_height < 1) return true;
    // The work of decoding grows with the frame, which may exceed the canvas.
    if (frame_width * frame_height > max_pixels) return false;
    std::vector<GifPixelType> line(static_cast<size_t>(frame_width));
    auto draw_row = [&](int64_t row) {
        int64_t y = frame.Top + row;
        if (y >= image->height) return;
        uint8_t* out = image->pixels + size_t(y) * image->width * 4;
        for (int64_t x = 0; x < frame_width; x++) {
            int64_t cx = frame.Left + x;
            int index = line[size_t(x)];
            if (cx >= image->width || index == transparent || index >= palette->ColorCount)
                continue;
            const GifColorType& c = palette->Colors[index];
            uint8_t* p = out + cx * 4;
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    };
    int line_length = static_cast<int>(frame_width);
    if (frame.Interlace) {
        for (const InterlacePass& pass : interlace_passes) {
            for (int64_t row = pass.start; row < frame_height; row += pass.step) {
                if (DGifGetLine(gif, line.data(), line_length) == GIF_ERROR) return false;
                draw_row(row);
            }
        }
    } else {
        for (int64_t row = 0; row < frame_height; row++) {
            if (DGifGetLine(gif, line.data(), line_length) == GIF_ERROR) return false;
            draw_row(row);
        }
    }
    return true;
}

// Skips the data blocks of an extension, keeping the transparent index of a
// graphics control extension.
bool read_extension(GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            *transparent = control.TransparentColor;
        }
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

} // namespace

ImageRec* decode_gif(const uint8_t* bytes, size_t length, int64_t max_pixels) {
    if (length < 6 || std::memcmp(bytes, "GIF8", 4) != 0) return nullptr;
    MemoryInput input{bytes, length, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, read_from_memory, &error);
    if (!gif) return nullptr;
    GifCloser closer{gif};
    ImageRec* image = decoded_image_new(gif->SWidth, gif->SHeight, max_pixels);
    if (!image) return nullptr;
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return nullptr;
        switch (record) {
        case EXTENSION_RECORD_TYPE:
            if (!read_extension(gif, &transparent)) return nullptr;
            break;
        case IMAGE_DESC_RECORD_TYPE:
            if (DGifGetImageDesc(gif) == GIF_ERROR) return nullptr;
            return draw_frame(gif, image, transparent, max_pixels) ? image : nullptr;
        default: // the trailer before any frame, or a record giflib does not know
            return nullptr;
        }
    }
}

} // namespace tovan
