/*
 * Reads PNG files into engine images and writes images out as PNG files through libpng. The
 * callbacks below send libpng's memory, stream I/O, errors and warnings through the engine. Each
 * public entry opens a stream, creates the libpng structs with those callbacks, and passes a
 * zeroed Work record to a helper that holds the setjmp. Whether the helper returns normally or by
 * long jump, the entry then destroys the structs, frees the row table and closes the stream, using
 * what Work holds. Reading picks depth 4, 8 or 32 from the file's colour type, sets matching
 * transforms and decodes rows straight into the image's pixels; writing emits a palette file for
 * depths 4 and 8 and RGBA for 32.
 */
#include "facet/tool/rtpng.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"

// libpng's callbacks: the engine's memory and streams, and errors that leave
// through the long jump set in each operation. Between that setjmp and the
// library's calls no object with a destructor lives: the jump would skip it.

namespace {

// Records an error code under the toolkit's plugin id in the engine's error record.
void report(int32_t code) { baerr_Record(RTPNG_PLUGIN_ID, code); }

// Allocation callbacks passed to png_create_*_struct_2, so the library's own allocations come from
// the engine allocator.
png_voidp rtpng_Malloc(png_structp, png_alloc_size_t size) { return bamemory_Malloc(size); }

void rtpng_Free(png_structp, png_voidp block) { bamemory_Free(block); }

// Read callback; the stream is the io pointer set by png_set_read_fn. It never returns on failure:
// png_error reaches rtpng_Error, which long-jumps out.
void rtpng_StreamRead(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<Stream*>(png_get_io_ptr(png));
  // A missing stream fails too; png_error with a null message still reaches rtpng_Error, which
  // then prints nothing.
  if (stream == nullptr) png_error(png, nullptr);
  // The length test keeps the cast to uint32_t from truncating, and any count short of length is
  // treated as an early end of file.
  if (length > UINT32_MAX || bastream_Read(stream, data, static_cast<uint32_t>(length)) != length) {
    png_error(png, "file ends early");
  }
}

// Write callback with the same shape as the read callback; a null result from bastream_Write fails
// the write by long jump.
void rtpng_StreamWrite(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<Stream*>(png_get_io_ptr(png));
  if (stream == nullptr) png_error(png, nullptr);
  if (length > UINT32_MAX || bastream_Write(stream, data, static_cast<uint32_t>(length)) == nullptr) {
    png_error(png, "write failed");
  }
}

// Nothing to flush here; the stream is closed by rtpng_ImageWrite once libpng has finished.
void rtpng_StreamFlush(png_structp) {}

// The library's messages go where the engine's own go: standard error under TIDEWAKE_DEBUG.
void debugMessage(png_const_charp message) {
  // A null message, as from a missing stream, prints nothing.
  if (message != nullptr && std::getenv("TIDEWAKE_DEBUG") != nullptr) std::fprintf(stderr, "libpng: %s\n", message);
}

// libpng requires the error callback not to return, so after printing it long-jumps to the setjmp
// in readWithLibrary or writeWithLibrary.
void rtpng_Error(png_structp png, png_const_charp message) {
  debugMessage(message);
  png_longjmp(png, 1);
}

// Warnings are printed under the same rule and otherwise ignored, so decoding goes on.
void rtpng_Warning(png_structp, png_const_charp message) { debugMessage(message); }

// Image depth and the transforms that make the library's rows fit it; 0 for none.
int32_t depthFor(png_structp png, int colourType, int bitDepth) {
  // Example: a 16-bit RGB file is cut to 8 bits by png_set_strip_16 before this call, and the
  // filler then appends 0xFF to each pixel, which gives 4 bytes a pixel and depth 32.
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
      // Grey levels only: a tRNS chunk must not become an alpha channel.
      if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      return 8;
    case PNG_COLOR_TYPE_PALETTE:
      // Palette files of 1, 2 or 4 bits are unpacked to one byte per index and give a 4-bit image,
      // whose 16 entries cover every index such files can hold.
      if (bitDepth < 8) {
        png_set_packing(png);
        return 4;
      }
      return 8;
    case PNG_COLOR_TYPE_RGB:
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      return 32;
    // Grey with alpha is widened to RGBA, so it shares the 32-bit layout of colour files.
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      return 32;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 32;
    // Any other colour type gives 0, which readWithLibrary refuses with BAERR_BADDEPTH.
    default:
      return 0;
  }
}

// Every entry grey (i, i, i, 255), then the file's PLTE colours and, for palette files,
// its tRNS alphas, each at most as many as the image has entries.
void buildPalette(png_structp png, png_infop info, Image* image, int colourType) {
  // Depth is 4 or 8 here, so 16 or 256 entries of 4 bytes each are filled.
  const int entries = 1 << image->depth;
  for (int i = 0; i < entries; ++i) {
    uint8_t* e = image->palette + 4 * i;
    // For grey files the ramp is the whole palette; for palette files it remains wherever the PLTE
    // does not reach. Example: a 2-bit file with 4 PLTE colours read as a 4-bit image keeps grey
    // in entries 4 to 15.
    e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
    e[3] = 255;
  }
  png_colorp plte = nullptr;
  int numPlte = 0;
  if (png_get_valid(png, info, PNG_INFO_PLTE) && png_get_PLTE(png, info, &plte, &numPlte)) {
    // PLTE colours beyond the image's entries are dropped, so a 4-bit image keeps only the first
    // 16.
    for (int i = 0; i < numPlte && i < entries; ++i) {
      image->palette[4 * i + 0] = plte[i].red;
      image->palette[4 * i + 1] = plte[i].green;
      image->palette[4 * i + 2] = plte[i].blue;
    }
  }
  png_bytep alphas = nullptr;
  int numTrans = 0;
  // A grey file's tRNS holds one grey key, not an alpha per entry, so alphas are taken only for
  // palette files.
  if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) &&
      png_get_tRNS(png, info, &alphas, &numTrans, nullptr)) {
    for (int i = 0; i < numTrans && i < entries; ++i) image->palette[4 * i + 3] = alphas[i];
  }
}

// What the long jump must undo, kept where it survives the jump.
struct Work {
  // Both are created by the public entry before the helper runs and destroyed there afterwards.
  png_structp png;
  png_infop info;
  // Stored by readWithLibrary as soon as it is created; the entry destroys it when the read
  // returns null.
  Image* image;
  // Row pointer table from rowTable, freed by the entry after the helper returns.
  png_bytepp rows;
};

// Builds one pointer per row into the image's pixel block, stride bytes apart, for png_read_image
// and png_write_image. Example: height 3 and stride 64 give pixels+0, +64 and +128.
png_bytepp rowTable(Image* image) {
  auto* rows = static_cast<png_bytepp>(bamemory_Malloc(sizeof(png_bytep) * static_cast<size_t>(image->height)));
  if (rows == nullptr) {
    report(BAERR_NOMEM);
    return nullptr;
  }
  for (int32_t y = 0; y < image->height; ++y) rows[y] = image->pixels + static_cast<size_t>(y) * image->stride;
  return rows;
}

// The setjmp lives here; `work` is the caller's, so nothing this frame changes after it is read
// after the jump.
Image* readWithLibrary(Work* work, Stream* stream) {
  png_structp png = work->png;
  png_infop info = work->info;
  // Nonzero only after rtpng_Error long-jumps back; the read then fails with BAERR_READ, and the
  // caller frees what work records.
  if (setjmp(png_jmpbuf(png))) {
    report(BAERR_READ);
    return nullptr;
  }
  png_set_read_fn(png, stream, rtpng_StreamRead);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  // 16-bit channels are cut to 8 before depthFor adds its transforms, so every depth counts 8-bit
  // samples.
  png_set_strip_16(png);
  const int32_t depth = depthFor(png, colourType, bitDepth);
  // Sizes above INT32_MAX are refused because baimage_Create takes signed sizes.
  if (depth == 0 || width > INT32_MAX || height > INT32_MAX) {
    report(BAERR_BADDEPTH);
    return nullptr;
  }
  // With interlace handling set, png_read_image deinterlaces. png_read_update_info then applies
  // every transform to info, so the row size below reflects them.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // The image goes into work before its pixels are allocated, so any later failure leaves it for
  // the entry to destroy.
  work->image = baimage_Create(static_cast<int32_t>(width), static_cast<int32_t>(height), depth);
  if (work->image == nullptr || baimage_AllocatePixels(work->image) == nullptr) return nullptr;
  Image* image = work->image;
  // The transforms must leave rows the image's size: one byte per index, four per colour.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(image->width) * (depth == 32 ? 4 : 1)) {
    report(BAERR_BADDEPTH);
    return nullptr;
  }
  work->rows = rowTable(image);
  if (work->rows == nullptr) return nullptr;
  // Only 4- and 8-bit images have a palette, and it is filled before the pixels are read.
  if (depth != 32) buildPalette(png, info, image, colourType);
  // Rows land directly in the image's pixels through the row table; an error partway through
  // long-jumps to the setjmp above.
  png_read_image(png, work->rows);
  // A null info makes libpng read the chunks after the image data without storing them.
  png_read_end(png, nullptr);
  return image;
}

// Writes the image to the stream under the same setjmp scheme as readWithLibrary: a long jump
// reports BAERR_WRITE and returns null, and the caller frees work's row table.
Image* writeWithLibrary(Work* work, Stream* stream, Image* image) {
  png_structp png = work->png;
  png_infop info = work->info;
  if (setjmp(png_jmpbuf(png))) {
    report(BAERR_WRITE);
    return nullptr;
  }
  png_set_write_fn(png, stream, rtpng_StreamWrite, rtpng_StreamFlush);
  // The entry has limited depth to 4, 8 or 32. Depth 4 or 8 becomes the bit depth of a palette
  // file, and 32 becomes 8-bit RGBA.
  const bool palettised = image->depth != 32;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height),
               palettised ? image->depth : 8, palettised ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 256 entries hold the largest palette, which is 1 << 8.
  png_color colours[256];
  png_byte alphas[256];
  if (palettised) {
    const int entries = 1 << image->depth;
    for (int i = 0; i < entries; ++i) {
      const uint8_t* e = image->palette + 4 * i;
      colours[i] = {e[0], e[1], e[2]};
      alphas[i] = e[3];
    }
    png_set_PLTE(png, info, colours, entries);
    // Each entry's alpha is written, even when it is 255, so the tRNS has as many entries as the
    // PLTE.
    png_set_tRNS(png, info, alphas, entries, nullptr);
  }
  png_write_info(png, info);
  // Rows hold one byte per index, so packing makes libpng join two 4-bit indices into each byte it
  // writes.
  png_set_packing(png);
  work->rows = rowTable(image);
  if (work->rows == nullptr) return nullptr;
  png_write_image(png, work->rows);
  png_write_end(png, info);
  return image;
}

}  // namespace

// Opens the file and decodes it through readWithLibrary. Once the open succeeds, libpng's structs,
// the row table and the stream are released on each path. Returns the caller's new image, or null
// with a report.
Image* rtpng_ImageRead(const char* name) {
  if (name == nullptr) {
    report(BAERR_INVALIDPARAM);
    return nullptr;
  }
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_READ, name);
  if (stream == nullptr) return nullptr;
  // Work starts zeroed, so cleanup can test each member whether or not it was reached.
  Work work = {};
  work.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, rtpng_Error, rtpng_Warning, nullptr,
                                      rtpng_Malloc, rtpng_Free);
  if (work.png != nullptr) work.info = png_create_info_struct(work.png);
  // The helper runs only when both libpng structs exist.
  Image* image = work.info != nullptr ? readWithLibrary(&work, stream) : nullptr;
  // A null png or info means creation failed, which is reported as out of memory.
  if (work.png == nullptr || work.info == nullptr) report(BAERR_NOMEM);
  // info is passed only when it was created, so the destroy frees just what exists.
  if (work.png != nullptr) png_destroy_read_struct(&work.png, work.info != nullptr ? &work.info : nullptr, nullptr);
  bamemory_Free(work.rows);
  // An image created but not returned, because a step after baimage_Create failed, is destroyed
  // here.
  if (image == nullptr && work.image != nullptr) baimage_Destroy(work.image);
  bastream_Close(stream, nullptr);
  return image;
}

// Arguments and depth are checked before the file is opened, so an unsupported depth never creates
// the file.
Image* rtpng_ImageWrite(Image* image, const char* name) {
  if (image == nullptr || name == nullptr) {
    report(BAERR_INVALIDPARAM);
    return nullptr;
  }
  if (image->depth != 4 && image->depth != 8 && image->depth != 32) {
    report(BAERR_BADDEPTH);
    return nullptr;
  }
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_WRITE, name);
  if (stream == nullptr) return nullptr;
  Work work = {};
  work.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, rtpng_Error, rtpng_Warning, nullptr,
                                       rtpng_Malloc, rtpng_Free);
  if (work.png != nullptr) work.info = png_create_info_struct(work.png);
  Image* written = work.info != nullptr ? writeWithLibrary(&work, stream, image) : nullptr;
  if (work.png == nullptr || work.info == nullptr) report(BAERR_NOMEM);
  if (work.png != nullptr) png_destroy_write_struct(&work.png, work.info != nullptr ? &work.info : nullptr);
  bamemory_Free(work.rows);
  // The stream is closed after each write attempt, and a failed close fails the whole write.
  const bool closed = bastream_Close(stream, nullptr) != 0;
  // On success the image passed in is returned. Any failure adds BAERR_WRITE to whatever
  // writeWithLibrary reported.
  if (written == nullptr || !closed) {
    report(BAERR_WRITE);
    return nullptr;
  }
  return image;
}
