// JPEG files through libjpeg-turbo: grey and colour files come out as RGBA,
// CMYK and YCCK files through their (inverted, as stored) ink values. A file
// cut short counts as damaged rather than as a picture with a grey bottom.
#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "gfx/ImageDecoders.h"

namespace tovan {

namespace {

// Progressive files may hold many scans, each a pass over the whole image;
// real files use about a dozen, hostile ones thousands.
constexpr int max_jpeg_scans = 500;

// Working memory for the coefficients of progressive files and the like.
constexpr long max_jpeg_memory = 1L << 30;

struct JpegErrors {
    jpeg_error_mgr manager; // first, so libjpeg's pointer is ours too
    jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings are dropped, except the one for a file that ends too early.
void on_jpeg_message(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_jpeg_error(cinfo);
}

void on_jpeg_output(j_common_ptr) {}

void limit_scans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > max_jpeg_scans) {
        on_jpeg_error(cinfo);
    }
}

// The two steps below are the only frames a libjpeg error jumps to. They
// hold nothing with a destructor, so the jump skips only C frames.

// Reads the header and asks for four bytes per pixel; false on any error.
bool read_header_step(jpeg_decompress_struct* cinfo, JpegErrors* errors,
                      jpeg_progress_mgr* progress, const uint8_t* bytes, size_t length) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->progress = progress;
    cinfo->mem->max_memory_to_use = max_jpeg_memory;
    jpeg_mem_src(cinfo, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    bool inks = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(cinfo);
    return cinfo->output_components == 4;
}

// Decodes every scanline into `pixels` (width x height x 4 bytes); false on
// any error or when the output size is not the one the header gave.
bool read_rows_step(jpeg_decompress_struct* cinfo, JpegErrors* errors, uint8_t* pixels,
                    JDIMENSION width, JDIMENSION height) {
    if (setjmp(errors->jump)) return false;
    if (!jpeg_start_decompress(cinfo)) return false;
    if (cinfo->output_width != width || cinfo->output_height != height ||
        cinfo->output_components != 4) {
        return false;
    }
    while (cinfo->output_scanline < height) {
        JSAMPROW row = pixels + size_t(cinfo->output_scanline) * width * 4;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
    }
    return true;
}

// Frees libjpeg's state on every exit (also when creating it failed).
struct JpegReadState {
    jpeg_decompress_struct cinfo{};
    ~JpegReadState() { jpeg_destroy_decompress(&cinfo); }
};

// x * y / 255, rounded.
uint8_t scale_by(uint8_t x, uint8_t y) {
    unsigned t = unsigned(x) * y + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Ink files store the complement of each ink, so the stored cyan scaled by
// the stored black is the red that shows, and so on.
void inks_to_rgba(ImageRec* image) {
    uint8_t* p = image->pixels;
    uint8_t* end = p + size_t(image->width) * image->height * 4;
    for (; p < end; p += 4) {
        uint8_t black = p[3];
        p[0] = scale_by(p[0], black);
        p[1] = scale_by(p[1], black);
        p[2] = scale_by(p[2], black);
        p[3] = 255;
    }
}

} // namespace

ImageRec* decode_jpeg(const uint8_t* bytes, size_t length, int64_t max_pixels) {
    if (length < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return nullptr;
    JpegErrors errors;
    JpegReadState state;
    state.cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    errors.manager.emit_message = on_jpeg_message;
    errors.manager.output_message = on_jpeg_output;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limit_scans;
    if (!read_header_step(&state.cinfo, &errors, &progress, bytes, length)) return nullptr;
    JDIMENSION width = state.cinfo.output_width, height = state.cinfo.output_height;
    ImageRec* image = decoded_image_new(width, height, max_pixels);
    if (!image) return nullptr;
    if (!read_rows_step(&state.cinfo, &errors, image->pixels, width, height)) return nullptr;
    if (state.cinfo.out_color_space == JCS_CMYK) inks_to_rgba(image);
    return image;
}

} // namespace tovan
