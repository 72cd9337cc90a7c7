// Palette quantiser: reduces the colours of one or more images to at most 256 RGBA entries and
// maps their pixels to those entries. Colours collect in a 16-way tree over the top five bits of
// red, green, blue and alpha; with more cells than entries, boxes of that grid are split by
// variance until there are as many boxes as entries.
#pragma once

#include <cstdint>

struct FreeList;
struct Image;
union PalQuantNode;

struct PalQuantBox {
  uint8_t lower[4];  // red, green, blue, alpha in 5-bit grid units; lower <= cell < upper
  uint8_t upper[4];
};

struct PalQuantiser {
  PalQuantBox* boxes;  // 256
  float* variances;    // 256
  PalQuantNode* root;
  FreeList* nodes;
};

// Empty tree, boxes and variances from the engine's calloc. 1, or 0 without memory.
int32_t palquant_Init(PalQuantiser* quantiser);
// Every pixel of a 4-, 8- (through its palette) or 32-bit image, with `weight`.
void palquant_AddImage(PalQuantiser* quantiser, const Image* image, float weight);
// Writes `count` entries; the number of distinct cells when that is at most `count`, else `count`.
int32_t palquant_MakePalette(uint8_t* palette, int32_t count, PalQuantiser* quantiser);
// The palette index of each pixel of `source`: one per byte, or two per byte (even x in the low
// nibble) for depth 4 with `packed`. A colour that was never added maps to 0.
void palquant_MatchImage(uint8_t* pixels, int32_t stride, int32_t depth, int32_t packed, const PalQuantiser* quantiser,
                         const Image* source);
void palquant_Term(PalQuantiser* quantiser);
