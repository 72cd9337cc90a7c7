// The inner loops of 2D drawing: fills, block copies (with format conversion and blending) and
// lines for every pixel size and drawing mode. Callers clip and compute addresses; nothing here
// tests bounds. Each dispatcher picks a routine from a 32-entry table indexed by the mode and
// returns false, drawing nothing, for a combination that has no routine.
#pragma once

#include <array>
#include <cstdint>

// Mode bits, built from the buffer flags (TBBuffer::GetMode).
enum : int32_t {
  TBMODE_KEY = 1,         // source pixels of value 0 are not drawn
  TBMODE_REMAP = 2,       // 8-bit values pass through TBByteRemap
  TBMODE_ONLY_ZERO = 4,   // only target pixels of value 0 are written (implies the key)
  TBMODE_CHECKER = 8,     // only pixels whose phase is 1 are written
  TBMODE_BIT16 = 16,
};

// Fill: (first pixel, row skip, width, height, pixel value, phase).
using TBFillRoutine = void (*)(uint8_t*, int32_t, int32_t, int32_t, uint32_t, int32_t);
// Copy: (target, source, width, height, source skip, target skip, extra, phase). The extra word is
// the mirror flag for same-depth copies and the conversion table for converting copies.
using TBCopyRoutine = void (*)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, uintptr_t,
                               int32_t);
// Line: (pixels, pitch, x1, y1, x2, y2, pixel value, phase).
using TBLineRoutine = void (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t);

// The byte remap table used with TBMODE_REMAP (the identity).
extern const uint8_t TBByteRemap[256];

// The routine tables: fills and lines by target bytes (index 0 = 4 bytes ... 3 = 1 byte).
using TBFillTable = std::array<TBFillRoutine, 32>;
using TBCopyTable = std::array<TBCopyRoutine, 32>;
using TBLineTable = std::array<TBLineRoutine, 32>;
extern const std::array<TBFillTable, 4> TBFillTables;
extern const std::array<TBLineTable, 4> TBLineTables;
// Copies: 1-to-1, 2-to-2, 4-to-4 (mirror flag in the extra word) and the 4-to-4 blending table;
// the converting ones come in plain and mirrored tables.
extern const TBCopyTable TBCopy11, TBCopy22, TBCopy44, TBCopy44Blend;
extern const TBCopyTable TBCopy12, TBCopy12Mirror, TBCopy14, TBCopy14Mirror, TBCopy24, TBCopy24Mirror;

bool TBFillDispatch(int32_t mode, uint8_t* address, int32_t bytes, int32_t pitch, int32_t width,
                    int32_t height, uint32_t value, int32_t phase);
bool TBLineDispatch(int32_t mode, uint8_t* pixels, int32_t bytes, int32_t pitch, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, uint32_t value, int32_t phase);
// key = source bytes x 16 + target bytes. `extra`: the 256 16-bit pixels (0x12), 256 32-bit
// colours (0x14) or the 65,536-entry expansion table (0x24); ignored for the other keys.
bool TBCopyDispatch(int32_t key, bool blend, int32_t mode, uint8_t* target, const uint8_t* source,
                    int32_t width, int32_t height, int32_t sourceSkip, int32_t targetSkip, const void* extra,
                    int32_t mirror, int32_t phase);
