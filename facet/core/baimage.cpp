// Images: records, pixels, masks, the search path, the format registry, gamma and image chunks.
#include "facet/core/baimage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"

namespace {

// At most EXTENSION_SIZE - 2 characters of a registered extension are copied after the dot, so
// every stored extension keeps a terminating NUL; baimage_FindFileName also reserves this many
// bytes past each candidate for the extension it appends.
constexpr size_t EXTENSION_SIZE = 20;  // "." + at most 18 characters + NUL
// The path and scratch buffers start at this size at module open, and ensureBuffer grows each to
// the exact size a later call needs.
constexpr size_t INITIAL_BUFFER = 256;
// An image chunk may ask for no more than this many pixel bytes: beyond any raster a device
// makes, and a hostile size must not take the machine's memory.
constexpr uint64_t MAX_CHUNK_PIXEL_BYTES = uint64_t{1} << 28;
// A side limit alone is not enough: a 32768-wide 32-bit image has a stride of 131072 bytes, so the
// byte limit below lets at most 2048 of its rows through.
constexpr int32_t MAX_CHUNK_SIDE = 32768;

// One registered extension in a newest-first singly linked list taken from the formats free list;
// the dotted extension is kept all-lower and all-upper, so a lookup matches either of those
// spellings but not a mixed one such as ".Xyz".
struct ImageFormat {
  char lower[EXTENSION_SIZE];
  char upper[EXTENSION_SIZE];
  ImageReadFunction read;
  ImageWriteFunction write;
  ImageFormat* next;
};

// Lives in the engine's per-module globals at moduleOffset; the images free list holds Image
// records sized by the registry, path is the ';'-separated search path, and scratch holds the
// candidate names searchPath builds.
struct ImageGlobals {
  FreeList* images;
  char* path;
  size_t pathSize;
  uint8_t gammaTable[256];
  uint8_t invGammaTable[256];
  float gammaVal;
  char* scratch;
  size_t scratchSize;
  FreeList* formats;
  ImageFormat* firstFormat;
};

// Set by baimage_ModuleOpen; globals() reads through it, so nothing that reaches globals() may run
// before the module opens.
int32_t moduleOffset = -1;
// The images free list takes its element size from this registry's sizeOfStruct at module open.
PluginRegistry imageRegistry = batkreg_Registry(sizeof(Image));

ImageGlobals* globals() { return badevice_Globals<ImageGlobals>(moduleOffset); }

// A gamma of 0 or a wild one would overflow the byte; clamp to the table's range.
uint8_t tableByte(float value) {
  // Rounds to nearest: 0.5 gives 128.0 and so 128, and 1.0 gives 255.5 and so 255; a NaN fails the
  // test below and gives 0.
  const float scaled = value * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// Bytes per pixel are the depth rounded up to whole bytes, so 4-bit images keep one pixel per
// byte; the row is then padded to a multiple of 4, e.g. width 5 at depth 8 gives 8. It is done in
// 64 bits so huge widths cannot wrap.
uint64_t strideFor(int32_t width, int32_t depth) {
  const uint64_t bytes = static_cast<uint64_t>((depth + 7) >> 3) * static_cast<uint64_t>(width);
  return (bytes + 3) & ~uint64_t{3};
}

// Four bytes per entry for 2^depth entries: 64 bytes at depth 4, 1024 at depth 8, none for any
// other depth.
uint32_t paletteBytes(int32_t depth) { return depth == 4 || depth == 8 ? 4u << depth : 0u; }

// Pixels and palette in one engine block; the owner bit set. Null with {1, NOMEM} when the
// sizes do not fit or the memory is not there.
uint8_t* allocateBlock(int32_t width, int32_t height, int32_t depth, int32_t* strideOut) {
  // Negative sizes are a parameter error, not a memory one.
  if (width < 0 || height < 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  const uint64_t stride = strideFor(width, depth);
  const uint64_t bytes = stride * static_cast<uint64_t>(height) + paletteBytes(depth);
  // The stride is stored as int32_t, so both it and the whole block must fit; e.g. 20000 × 30000
  // at depth 32 has stride 80000 but 2.4e9 bytes and fails here.
  if (stride > INT32_MAX || bytes > INT32_MAX) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  // A zero-width or zero-height image still gets a one-byte block, so a non-null result always
  // means success.
  auto* block = static_cast<uint8_t*>(bamemory_Malloc(bytes != 0 ? bytes : 1));
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  *strideOut = static_cast<int32_t>(stride);
  return block;
}

// Grows an engine buffer to at least `size` bytes.
char* ensureBuffer(char** buffer, size_t* capacity, size_t size) {
  // The capacity becomes exactly the size asked for, with no extra growth; on failure the old
  // buffer and capacity are left untouched.
  if (size <= *capacity && *buffer != nullptr) return *buffer;
  auto* grown = static_cast<char*>(bamemory_Realloc(*buffer, size));
  if (grown == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  *buffer = grown;
  *capacity = size;
  return grown;
}

// The extension of a file name: from the last "." after the last ':', '/' and '\\'; null
// without one.
const char* extensionOf(const char* name) {
  // The separators are searched in turn, each in what the previous one left, so base ends after
  // the last separator of any kind: "a:b/c.d" gives ".d", and "dir.x/img" gives null. The result
  // points into name and includes the dot.
  const char* base = name;
  for (char separator : {':', '/', '\\'}) {
    const char* found = std::strrchr(base, separator);
    if (found != nullptr) base = found + 1;
  }
  return std::strrchr(base, '.');
}

const ImageFormat* formatFor(const char* extension, bool reader) {
  for (const ImageFormat* f = globals()->firstFormat; f != nullptr; f = f->next) {
    // Matching is exact against either spelling; an entry that lacks the function asked for is
    // skipped.
    if (std::strcmp(f->lower, extension) != 0 && std::strcmp(f->upper, extension) != 0) continue;
    if (reader ? f->read != nullptr : f->write != nullptr) return f;
  }
  return nullptr;
}

bool fileExists(const char* name) {
  const FileFunctions& files = badevice_engineInstance->fileFuncs;
  // Without an exists callback no file is ever found, so reading and finding by name find nothing.
  return files.exists != nullptr && files.exists(name) != 0;
}

// Calls `visit` with each candidate of the search: the name alone when it is absolute or the
// path is empty, else each path element followed by the name. Stops at the first non-null answer.
template <typename Visit>
auto searchPath(const char* name, Visit visit) -> decltype(visit(name)) {
  ImageGlobals* g = globals();
  const char* path = g->path != nullptr ? g->path : "";
  // An absolute name skips the path, and an empty path tries the name alone.
  if (osintf_PathIsAbsolute(name) || path[0] == '\0') return visit(name);
  const size_t nameLength = std::strlen(name);
  const char* element = path;
  while (true) {
    // Elements are split at ';' and used as they stand, with no separator added: path "a/;b/" and
    // name "x" try "a/x" then "b/x", and an empty element tries the name alone.
    const char* end = std::strchr(element, ';');
    const size_t length = end != nullptr ? static_cast<size_t>(end - element) : std::strlen(element);
    // An allocation failure ends the search and looks the same as "not found" to the caller.
    if (ensureBuffer(&g->scratch, &g->scratchSize, length + nameLength + 1) == nullptr) return nullptr;
    std::memcpy(g->scratch, element, length);
    std::memcpy(g->scratch + length, name, nameLength + 1);
    // Each candidate lives in the shared scratch buffer and is overwritten by the next, so a
    // visitor must not keep the pointer or start another search.
    if (auto found = visit(g->scratch)) return found;
    if (end == nullptr) return nullptr;
    element = end + 1;
  }
}

// Works on count four-byte quads: the table maps the first three bytes and the fourth (alpha) is
// copied unchanged; each byte is read before it is written at the same index, so destination may
// be source.
void applyTable(const uint8_t* table, uint8_t* destination, const uint8_t* source, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    destination[4 * i] = table[source[4 * i]];
    destination[4 * i + 1] = table[source[4 * i + 1]];
    destination[4 * i + 2] = table[source[4 * i + 2]];
    destination[4 * i + 3] = source[4 * i + 3];
  }
}

// A palettised image's pixels turned into 32-bit ones in a new block of its own.
Image* widenTo32(Image* image) {
  int32_t stride = 0;
  uint8_t* block = allocateBlock(image->width, image->height, 32, &stride);
  // On failure the image is left as it was.
  if (block == nullptr) return nullptr;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* in = image->pixels + static_cast<size_t>(y) * image->stride;
    uint8_t* out = block + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < image->width; ++x) std::memcpy(out + 4 * x, image->palette + 4 * in[x], 4);
  }
  // The palette lived in the same block, so freeing the pixels releases it too; borrowed pixels
  // are only dropped.
  if (image->flags & IMAGE_OWNSPIXELS) bamemory_Free(image->pixels);
  image->pixels = block;
  image->palette = nullptr;
  image->depth = 32;
  image->stride = stride;
  image->flags |= IMAGE_OWNSPIXELS;
  return image;
}

bool palettised(const Image* image) { return image->depth == 4 || image->depth == 8; }

}  // namespace

// The engine reserves this many bytes of per-module globals for this module.
const int32_t baimage_GlobalsSize = sizeof(ImageGlobals);

void* baimage_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  ImageGlobals* g = globals();
  // Zeroing first lets the close call below, on a partial failure, see null for whatever was not
  // yet made.
  std::memset(g, 0, sizeof *g);
  g->images = bamemory_FreeListCreate(static_cast<uint32_t>(imageRegistry.sizeOfStruct), 20, alignof(Image));
  g->formats = bamemory_FreeListCreate(sizeof(ImageFormat), 3, alignof(ImageFormat));
  g->path = static_cast<char*>(bamemory_Malloc(INITIAL_BUFFER));
  g->scratch = static_cast<char*>(bamemory_Malloc(INITIAL_BUFFER));
  if (g->images == nullptr || g->formats == nullptr || g->path == nullptr || g->scratch == nullptr) {
    // Any failure undoes what was made and reports the open as failed.
    baimage_ModuleClose(instance, offset, 0);
    return nullptr;
  }
  // Sizes are set only once both buffers exist.
  g->pathSize = g->scratchSize = INITIAL_BUFFER;
  g->path[0] = '\0';
  // Gamma 1 makes each table map a byte to itself: 128 gives 128/255 × 255 + 0.5 = 128.5, which
  // truncates to 128.
  baimage_SetGamma(1.0f);
  return instance;
}

void* baimage_ModuleClose(void* instance, int32_t, int32_t) {
  ImageGlobals* g = globals();
  bamemory_Free(g->path);
  bamemory_Free(g->scratch);
  g->path = g->scratch = nullptr;
  g->pathSize = g->scratchSize = 0;
  // Format records go back to their free list one by one before the list itself is destroyed.
  for (ImageFormat* f = g->firstFormat; f != nullptr;) {
    ImageFormat* next = f->next;
    badevice_FreeListFree(g->formats, f);
    f = next;
  }
  g->firstFormat = nullptr;
  if (g->formats != nullptr) bamemory_FreeListDestroy(g->formats);
  if (g->images != nullptr) bamemory_FreeListDestroy(g->images);
  g->formats = g->images = nullptr;
  return instance;
}

Image* baimage_Create(int32_t width, int32_t height, int32_t depth) {
  // The record starts with no pixels or palette; its sizes and depth are stored unchecked and are
  // only checked when pixels are allocated.
  auto* image = static_cast<Image*>(badevice_FreeListAlloc(globals()->images));
  if (image == nullptr) return nullptr;
  *image = Image{0, width, height, depth, 0, nullptr, nullptr};
  // If a plugin fails to initialise, the record is returned to the free list and the call fails.
  if (batkreg_InitObject(&imageRegistry, image) == nullptr) {
    badevice_FreeListFree(globals()->images, image);
    return nullptr;
  }
  return image;
}

int32_t baimage_Destroy(Image* image) {
  // Plugin data is torn down before the pixels are freed; the call always reports success.
  batkreg_DeInitObject(&imageRegistry, image);
  baimage_FreePixels(image);
  badevice_FreeListFree(globals()->images, image);
  return 1;
}

Image* baimage_AllocatePixels(Image* image) {
  int32_t stride = 0;
  // Pixels already held are not freed here, so this is for a record without pixels, or one after
  // baimage_FreePixels.
  uint8_t* block = allocateBlock(image->width, image->height, image->depth, &stride);
  if (block == nullptr) return nullptr;
  image->stride = stride;
  image->pixels = block;
  // The palette sits just after the last row: a 10 × 4 8-bit image has stride 12, so its palette
  // starts at byte 48 of a 1072-byte block.
  image->palette = palettised(image) ? block + static_cast<size_t>(stride) * image->height : nullptr;
  image->flags |= IMAGE_OWNSPIXELS;
  return image;
}

Image* baimage_FreePixels(Image* image) {
  if (image->flags & IMAGE_OWNSPIXELS) bamemory_Free(image->pixels);
  image->pixels = nullptr;
  image->palette = nullptr;
  image->flags &= ~IMAGE_OWNSPIXELS;
  return image;
}

// Borrowed pixels are not reallocated: only the sizes change, while stride and pointer stay, so
// the caller must supply memory that matches.
Image* baimage_Resize(Image* image, int32_t width, int32_t height) {
  if (!(image->flags & IMAGE_OWNSPIXELS)) {
    image->width = width;
    image->height = height;
    return image;
  }
  int32_t stride = 0;
  uint8_t* block = allocateBlock(width, height, image->depth, &stride);
  if (block == nullptr) return nullptr;
  uint8_t* palette = palettised(image) ? block + static_cast<size_t>(stride) * height : nullptr;
  // The palette is carried over to the new block, since the old one goes with the old pixels.
  if (palette != nullptr && image->palette != nullptr) std::memcpy(palette, image->palette, paletteBytes(image->depth));
  // Only the overlapping top-left area is copied: 4 × 4 to 2 × 6 at depth 32 copies 4 rows of 8
  // bytes each, and the new rows are not filled.
  const int32_t rows = height < image->height ? height : image->height;
  const int32_t columns = width < image->width ? width : image->width;
  const size_t copied = static_cast<size_t>((image->depth + 7) >> 3) * static_cast<size_t>(columns);
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(block + static_cast<size_t>(y) * stride, image->pixels + static_cast<size_t>(y) * image->stride,
                copied);
  }
  bamemory_Free(image->pixels);
  image->pixels = block;
  image->palette = palette;
  image->width = width;
  image->height = height;
  image->stride = stride;
  return image;
}

Image* baimage_Copy(Image* destination, const Image* source) {
  if (destination->width != source->width || destination->height != source->height) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_SIZEMISMATCH);
    return nullptr;
  }
  if (destination->pixels == nullptr || source->pixels == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  const int32_t width = source->width;
  const bool sameDepth = destination->depth == source->depth;
  const bool widen4to8 = source->depth == 4 && destination->depth == 8;
  const bool toTrue = palettised(source) && destination->depth == 32;
  // Three conversions are taken: the same depth, 4 to 8 bits, and any palette to 32 bits.
  if (!sameDepth && !widen4to8 && !toTrue) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_BADDEPTH);
    return nullptr;
  }
  // For 4 to 8 bits both depths use one byte per pixel, so rows copy straight.
  const size_t rowBytes = static_cast<size_t>((source->depth + 7) >> 3) * width;
  for (int32_t y = 0; y < source->height; ++y) {
    const uint8_t* in = source->pixels + static_cast<size_t>(y) * source->stride;
    uint8_t* out = destination->pixels + static_cast<size_t>(y) * destination->stride;
    if (toTrue) {
      for (int32_t x = 0; x < width; ++x) std::memcpy(out + 4 * x, source->palette + 4 * in[x], 4);
    } else {
      std::memcpy(out, in, rowBytes);
    }
  }
  // The palette is copied only when both images keep one; from 4 to 8 bits only the first 64 bytes
  // are written and the other entries stay as they were.
  if ((sameDepth || widen4to8) && source->palette != nullptr && destination->palette != nullptr) {
    std::memcpy(destination->palette, source->palette, paletteBytes(source->depth));
  }
  // The gamma-corrected flag follows the source.
  destination->flags = (destination->flags & ~IMAGE_GAMMACORRECTED) | (source->flags & IMAGE_GAMMACORRECTED);
  return destination;
}

Image* baimage_MakeMask(Image* image) {
  // Alpha becomes the brightest of red, green and blue, so (200, 50, 30) gets alpha 200.
  auto mask = [](uint8_t* c) { c[3] = c[0] > c[1] ? (c[0] > c[2] ? c[0] : c[2]) : (c[1] > c[2] ? c[1] : c[2]); };
  // Palettes get all 2^depth entries masked; other depths, or missing pixels, are left alone
  // without an error.
  if (palettised(image) && image->palette != nullptr) {
    for (int32_t i = 0; i < (1 << image->depth); ++i) mask(image->palette + 4 * i);
  } else if (image->depth == 32 && image->pixels != nullptr) {
    for (int32_t y = 0; y < image->height; ++y) {
      uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
      for (int32_t x = 0; x < image->width; ++x) mask(row + 4 * x);
    }
  }
  return image;
}

Image* baimage_ApplyMask(Image* image, const Image* mask) {
  if (image->width != mask->width || image->height != mask->height) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_SIZEMISMATCH);
    return nullptr;
  }
  const bool imageDepthOk = palettised(image) || image->depth == 32;
  const bool maskDepthOk = palettised(mask) || mask->depth == 32;
  if (!imageDepthOk || !maskDepthOk) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_BADDEPTH);
    return nullptr;
  }
  if (image->pixels == nullptr || mask->pixels == nullptr || (palettised(mask) && mask->palette == nullptr) ||
      (palettised(image) && image->palette == nullptr)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // A palette cannot hold per-pixel alpha, so a palettised image is first widened to 32 bits; if
  // that fails the image is unchanged.
  if (palettised(image) && widenTo32(image) == nullptr) return nullptr;
  for (int32_t y = 0; y < image->height; ++y) {
    uint8_t* out = image->pixels + static_cast<size_t>(y) * image->stride;
    const uint8_t* in = mask->pixels + static_cast<size_t>(y) * mask->stride;
    for (int32_t x = 0; x < image->width; ++x) {
      // Only the alpha byte is written, taken from the mask's palette entry or from its own pixel.
      out[4 * x + 3] = palettised(mask) ? mask->palette[4 * in[x] + 3] : in[4 * x + 3];
    }
  }
  return image;
}

const char* baimage_SetPath(const char* path) {
  ImageGlobals* g = globals();
  // Null clears the path.
  if (path == nullptr) path = "";
  const size_t length = std::strlen(path) + 1;
  // On failure the old path is kept; the returned buffer stays valid until the next successful
  // set.
  if (ensureBuffer(&g->path, &g->pathSize, length) == nullptr) return nullptr;
  std::memcpy(g->path, path, length);
  return g->path;
}

const char* baimage_GetPath() { return globals()->path; }

int32_t baimage_RegisterImageFormat(const char* extension, ImageReadFunction read, ImageWriteFunction write) {
  ImageGlobals* g = globals();
  if (extension == nullptr) return 0;
  char lower[EXTENSION_SIZE] = ".";
  char upper[EXTENSION_SIZE] = ".";
  // The extension is given without its dot; longer ones are cut to 18 characters, and only ASCII
  // letters change case, so "Abc" becomes ".abc" and ".ABC".
  for (size_t i = 0; i < EXTENSION_SIZE - 2 && extension[i] != '\0'; ++i) {
    const char c = extension[i];
    lower[i + 1] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    upper[i + 1] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // A known extension is matched by its lower-case form and has both functions replaced, null ones
  // included, so a null can switch off reading or writing.
  for (ImageFormat* f = g->firstFormat; f != nullptr; f = f->next) {
    if (std::strcmp(f->lower, lower) == 0) {
      f->read = read;
      f->write = write;
      return 1;
    }
  }
  auto* format = static_cast<ImageFormat*>(badevice_FreeListAlloc(g->formats));
  if (format == nullptr) return 0;
  std::memcpy(format->lower, lower, EXTENSION_SIZE);
  std::memcpy(format->upper, upper, EXTENSION_SIZE);
  format->read = read;
  format->write = write;
  // New formats go to the head, so the newest registration is tried first.
  format->next = g->firstFormat;
  g->firstFormat = format;
  return 1;
}

Image* baimage_Read(const char* name) {
  if (name == nullptr) return nullptr;
  const char* extension = extensionOf(name);
  // The format is chosen from the extension before any search, so a name whose extension has no
  // reader never touches the file system.
  if (extension == nullptr) return nullptr;
  const ImageFormat* format = formatFor(extension, true);
  if (format == nullptr) return nullptr;
  return searchPath(name, [format](const char* candidate) -> Image* {
    // A file that exists but fails to read gives null, and the search moves on to the next path
    // element.
    return fileExists(candidate) ? format->read(candidate) : nullptr;
  });
}

// The name is given without an extension; each candidate is tried with each registered extension,
// lower case then upper, newest format first.
const char* baimage_FindFileName(const char* name) {
  if (name == nullptr) return nullptr;
  char* trial = nullptr;
  size_t trialSize = 0;
  const char* found = searchPath(name, [&](const char* candidate) -> const char* {
    const size_t length = std::strlen(candidate);
    if (ensureBuffer(&trial, &trialSize, length + EXTENSION_SIZE) == nullptr) return nullptr;
    std::memcpy(trial, candidate, length);
    for (const ImageFormat* f = globals()->firstFormat; f != nullptr; f = f->next) {
      for (const char* extension : {f->lower, f->upper}) {
        std::memcpy(trial + length, extension, std::strlen(extension) + 1);
        // The result is the extension string inside the format record, not the full file name.
        if (fileExists(trial)) return extension;
      }
    }
    return nullptr;
  });
  // The trial buffer belongs to this call alone, so the scratch buffer that searchPath fills is
  // never reused here.
  bamemory_Free(trial);
  return found;
}

Image* baimage_ReadMasked(const char* name, const char* maskName) {
  Image* image = baimage_Read(name);
  // No mask name means the image alone is returned.
  if (image == nullptr || maskName == nullptr || maskName[0] == '\0') return image;
  Image* mask = baimage_Read(maskName);
  // The mask image's brightness becomes its alpha, which is then set as the image's alpha.
  Image* result = mask != nullptr ? baimage_ApplyMask(image, baimage_MakeMask(mask)) : nullptr;
  if (mask != nullptr) baimage_Destroy(mask);
  // If the mask cannot be read or applied, the image is destroyed too and the call fails; the mask
  // is always destroyed.
  if (result == nullptr) baimage_Destroy(image);
  return result;
}

Image* baimage_Write(Image* image, const char* name) {
  if (name == nullptr) return nullptr;
  // Unlike reading, the extension is the last '.' anywhere in the name and no path is searched;
  // the name is passed to the writer as given.
  const char* extension = std::strrchr(name, '.');
  if (extension == nullptr) return nullptr;
  const ImageFormat* format = formatFor(extension, false);
  return format != nullptr ? format->write(image, name) : nullptr;
}

uint32_t baimage_RGBAToPixel(const RGBA* colour, int32_t format) {
  uint32_t pixel = 0;
  const StandardFunction pack = badevice_engineInstance->stdFunc.fn[STD_RGBTOPIXEL];
  // Zero comes back when the engine has no packing function.
  if (pack != nullptr) pack(&pixel, const_cast<RGBA*>(colour), format);
  return pixel;
}

RGBA* baimage_PixelToRGBA(RGBA* colour, uint32_t pixel, int32_t format) {
  const StandardFunction unpack = badevice_engineInstance->stdFunc.fn[STD_PIXELTORGB];
  // Null when there is no unpacking function or it reports failure.
  return unpack != nullptr && unpack(colour, &pixel, format) ? colour : nullptr;
}

int32_t baimage_SetGamma(float gamma) {
  ImageGlobals* g = globals();
  g->gammaVal = gamma;
  // Entry 0 is fixed at 0, so the power of zero is never taken.
  g->gammaTable[0] = 0;
  g->invGammaTable[0] = 0;
  for (int32_t i = 1; i < 256; ++i) {
    // The factor is 1/255. With gamma 2.2, entry 128 is 0.502^(1/2.2) × 255 + 0.5 ≈ 186.9, giving
    // 186, and its inverse is 0.502^2.2 × 255 + 0.5 ≈ 56.5, giving 56.
    const float x = static_cast<float>(i) * 0.003921569f;
    g->gammaTable[i] = tableByte(std::pow(x, 1.0f / gamma));
    g->invGammaTable[i] = tableByte(std::pow(x, gamma));
  }
  return 1;
}

float baimage_GetGamma() { return globals()->gammaVal; }

uint8_t baimage_GammaTableEntry(int32_t index, int32_t inverse) {
  // The index is masked, so 256 reads entry 0 and -1 reads entry 255.
  return inverse ? globals()->invGammaTable[index & 255] : globals()->gammaTable[index & 255];
}

// The flag is set but never checked, so a second call corrects the image again.
Image* baimage_GammaCorrect(Image* image) {
  const uint8_t* table = globals()->gammaTable;
  if (palettised(image)) {
    if (image->palette == nullptr) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
      return nullptr;
    }
    // For palettised images only the palette's entries are corrected.
    applyTable(table, image->palette, image->palette, 1 << image->depth);
  } else if (image->depth == 32) {
    if (image->pixels == nullptr) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
      return nullptr;
    }
    for (int32_t y = 0; y < image->height; ++y) {
      uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
      applyTable(table, row, row, image->width);
    }
  } else {
    baerr_Record(PLUGIN_ID_CORE, BAERR_GAMMADEPTH);
    return nullptr;
  }
  image->flags |= IMAGE_GAMMACORRECTED;
  return image;
}

RGBA* baimage_GammaCorrectColour(RGBA* colour) {
  // One quad starting at red is mapped; alpha is left as it is.
  applyTable(globals()->gammaTable, &colour->red, &colour->red, 1);
  return colour;
}

void baimage_ApplyGammaTable(uint8_t* destination, const uint8_t* source, int32_t count) {
  applyTable(globals()->gammaTable, destination, source, count);
}

void baimage_ApplyInverseGammaTable(uint8_t* destination, const uint8_t* source, int32_t count) {
  applyTable(globals()->invGammaTable, destination, source, count);
}

uint32_t baimage_StreamGetSize(const Image* image) {
  // The chunk body is the struct header, the four 32-bit fields, the padded rows and the palette:
  // 10 × 4 at depth 8 gives 48 + CHUNK_HEADER_SIZE + 16 + 1024.
  return static_cast<uint32_t>(image->stride) * static_cast<uint32_t>(image->height) + CHUNK_HEADER_SIZE + 16 +
         paletteBytes(image->depth);
}

const Image* baimage_StreamWrite(const Image* image, Stream* stream) {
  if (image->pixels == nullptr || (palettised(image) && image->palette == nullptr)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // The stride is stored so a reader with a different stride can still pull the rows apart.
  const int32_t header[4] = {image->width, image->height, image->depth, image->stride};
  // Order: image chunk header, struct chunk header, the four fields, the rows with their padding,
  // then any palette.
  if (babinary_WriteChunkHeader(stream, CHUNK_IMAGE, baimage_StreamGetSize(image), LIBRARY_VERSION, LIBRARY_BUILD) ==
          nullptr ||
      babinary_WriteChunkHeader(stream, CHUNK_STRUCT, sizeof header, LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      babinary_StreamWriteInt32(stream, header, sizeof header) == nullptr ||
      bastream_Write(stream, image->pixels, static_cast<uint32_t>(image->stride) * image->height) == nullptr) {
    return nullptr;
  }
  if (palettised(image) && bastream_Write(stream, image->palette, paletteBytes(image->depth)) == nullptr) {
    return nullptr;
  }
  return image;
}

Image* baimage_StreamRead(Stream* stream) {
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) return nullptr;
  int32_t header[4] = {};
  if (length < sizeof header || babinary_StreamReadInt32(stream, header, sizeof header) == nullptr) return nullptr;
  // Struct bytes past the four fields are skipped, so a longer header still reads.
  if (!bastream_Skip(stream, length - sizeof header)) return nullptr;
  const int32_t width = header[0], height = header[1], depth = header[2], storedStride = header[3];
  // Only the depths the record knows; a palette below 4 bits would have nowhere to go.
  const bool depthOk = depth == 4 || depth == 8 || depth == 32;
  // The stored stride and the stride this build would use are both checked against the byte limit,
  // since the rows are read by one and stored by the other.
  if (!depthOk || width <= 0 || height <= 0 || width > MAX_CHUNK_SIDE || height > MAX_CHUNK_SIDE ||
      storedStride < 0 || static_cast<uint64_t>(storedStride) * static_cast<uint64_t>(height) > MAX_CHUNK_PIXEL_BYTES ||
      strideFor(width, depth) * static_cast<uint64_t>(height) > MAX_CHUNK_PIXEL_BYTES) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  Image* image = baimage_Create(width, height, depth);
  if (image == nullptr) return nullptr;
  if (baimage_AllocatePixels(image) == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  bool read = true;
  if (storedStride == image->stride) {
    const uint32_t bytes = static_cast<uint32_t>(image->stride) * static_cast<uint32_t>(height);
    read = bastream_Read(stream, image->pixels, bytes) == bytes;
  } else {
    // With different strides each row keeps the shorter width and skips the rest of the stored
    // one: stored 16 and local 12 reads 12 and skips 4.
    const uint32_t kept = static_cast<uint32_t>(storedStride < image->stride ? storedStride : image->stride);
    for (int32_t y = 0; read && y < height; ++y) {
      read = bastream_Read(stream, image->pixels + static_cast<size_t>(y) * image->stride, kept) == kept &&
             bastream_Skip(stream, static_cast<uint32_t>(storedStride) - kept) != nullptr;
    }
  }
  // The palette follows the pixels in the stream.
  if (read && palettised(image)) {
    read = bastream_Read(stream, image->palette, paletteBytes(depth)) == paletteBytes(depth);
  }
  // Any short read destroys the half-built image.
  if (!read) {
    baimage_Destroy(image);
    return nullptr;
  }
  return image;
}

Image* baresamp_ImageResample(Image* destination, const Image* source) {
  if (destination->depth != 32 || source->depth != 32 || destination->pixels == nullptr ||
      source->pixels == nullptr || destination->width <= 0 || destination->height <= 0 || source->width <= 0 ||
      source->height <= 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // A box filter over 32-bit images; the gamma-corrected flag follows the source.
  destination->flags = (destination->flags & ~IMAGE_GAMMACORRECTED) | (source->flags & IMAGE_GAMMACORRECTED);
  // Steps in 16.16 fixed point: destination pixel i covers source x from i xs to i xs + xs - 1.
  auto step = [](int32_t from, int32_t to) {
    // Shrinking 5 to 2 gives 2.5 × 65536 = 163840, so pixel 0 takes source columns 0 and 1 fully
    // and column 2 at half weight.
    const auto s = static_cast<int64_t>(static_cast<float>(from) / static_cast<float>(to) * 65536.0f);
    // A step of at least 1 keeps every destination pixel's box from having zero width.
    return s > 0 ? s : int64_t{1};
  };
  const int64_t xs = step(source->width, destination->width);
  const int64_t ys = step(source->height, destination->height);
  const int64_t sourceRight = static_cast<int64_t>(source->width) << 16;
  const int64_t sourceBottom = static_cast<int64_t>(source->height) << 16;
  for (int32_t j = 0; j < destination->height; ++j) {
    const int64_t y0 = j * ys;
    // The box is clamped to the source edge, since the float step can round past it.
    const int64_t y1 = y0 + ys < sourceBottom ? y0 + ys : sourceBottom;
    uint8_t* out = destination->pixels + static_cast<size_t>(j) * destination->stride;
    for (int32_t i = 0; i < destination->width; ++i) {
      const int64_t x0 = i * xs;
      const int64_t x1 = x0 + xs < sourceRight ? x0 + xs : sourceRight;
      float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      float total = 0.0f;
      for (int64_t row = y0 >> 16; (row << 16) < y1; ++row) {
        const int64_t top = y0 > (row << 16) ? y0 : (row << 16);
        const int64_t bottom = y1 < ((row + 1) << 16) ? y1 : ((row + 1) << 16);
        const float wy = static_cast<float>(bottom - top) / 65536.0f;
        const uint8_t* in = source->pixels + static_cast<size_t>(row) * source->stride;
        for (int64_t column = x0 >> 16; (column << 16) < x1; ++column) {
          const int64_t left = x0 > (column << 16) ? x0 : (column << 16);
          const int64_t right = x1 < ((column + 1) << 16) ? x1 : ((column + 1) << 16);
          const float w = wy * static_cast<float>(right - left) / 65536.0f;
          // Each channel, alpha included and not premultiplied, is scaled to 0..1 and weighted by
          // the covered area.
          for (int c = 0; c < 4; ++c) sum[c] += static_cast<float>(in[4 * column + c]) * 0.003921569f * w;
          total += w;
        }
      }
      for (int c = 0; c < 4; ++c) {
        // Dividing by the total weight averages partial coverage; a box with no weight gives 0.
        const float value = total > 0.0f ? sum[c] / total * 255.0f + 0.5f : 0.0f;
        out[4 * i + c] = value >= 255.0f ? 255 : static_cast<uint8_t>(value);
      }
    }
  }
  return destination;
}

Image* baresamp_MakeResampledImage(const Image* image, int32_t width, int32_t height) {
  Image* wide = nullptr;
  // A non-32-bit source is first copied into a temporary 32-bit image; depths the copy does not
  // take make the call fail.
  if (image->depth != 32) {
    wide = baimage_Create(image->width, image->height, 32);
    if (wide == nullptr || baimage_AllocatePixels(wide) == nullptr || baimage_Copy(wide, image) == nullptr) {
      if (wide != nullptr) baimage_Destroy(wide);
      return nullptr;
    }
  }
  Image* result = baimage_Create(width, height, 32);
  const bool made = result != nullptr && baimage_AllocatePixels(result) != nullptr &&
                    baresamp_ImageResample(result, wide != nullptr ? wide : image) != nullptr;
  // The temporary is always destroyed, and the result is always 32 bits deep or null.
  if (wide != nullptr) baimage_Destroy(wide);
  if (!made && result != nullptr) {
    baimage_Destroy(result);
    result = nullptr;
  }
  return result;
}

int32_t baimage_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  // The image free list takes its element size from this registry at module open, so plugin data
  // registered later does not fit in its records.
  return batkreg_AddPlugin(&imageRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

// The offset of the plugin's data within each Image record.
int32_t baimage_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&imageRegistry, pluginID); }
