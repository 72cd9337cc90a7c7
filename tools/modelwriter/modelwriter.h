// The model writer: ".dff" models built in code and written with the engine's
// own baclump_StreamWrite, their textures with rtbmp_ImageWrite and
// rtpng_ImageWrite. The engine must be open with the world's modules attached
// (ModelwriterEngine does that for the program; ModelwriterAttach between
// engine init and open for anyone else).
//
// The models:
// - "cube.dff": a textured, prelit cube of two materials (four faces textured
//   "crate", two untextured with alpha 200) on a turned root frame, a point
//   light on a child frame and a camera on another; "crate.bmp".
// - "twins.dff": two atomics sharing one geometry (a textured quad, "reed"), on
//   the root frame and a child frame; "reed.png".
// - "fin.dff": one atomic whose geometry has two morph targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/toolengine/toolengine.h"

struct Clump;
struct Image;

// Registers the world's modules (materials, meshes, geometry, atomics and clumps,
// lights), the geometries' mesh sub-chunk, the clump tie and the atomic rights
// sub-chunk. Between engine init and open; false when a registration failed.
bool ModelwriterAttach();

// The textures' pictures: "crate" 32 x 32 at 32 bits, "reed" 16 x 16 at 8 bits.
Image* ModelwriterCrateImage();
Image* ModelwriterReedImage();

// The models as clumps; null when the engine refuses a step.
Clump* ModelwriterCube();
Clump* ModelwriterTwins();
Clump* ModelwriterFin();

struct ModelwriterModel {
  const char* file;  // "cube.dff"
  Clump* (*build)();
};
extern const ModelwriterModel modelwriterModels[3];

// The clump chunk as baclump_StreamWrite writes it; empty when it fails.
std::vector<uint8_t> ModelwriterClumpBytes(const Clump* clump);
// Writes every model and texture into the folder. False, with a reason in error,
// when one cannot be made or written.
bool ModelwriterWriteAll(const std::string& folder, std::string& error);

// One line per chunk of a model file, indented by depth: "type size". Chunks
// that hold chunks are opened; false when a chunk overruns the one around it or
// the top-level chunks do not add up to the bytes.
bool ModelwriterDump(const uint8_t* bytes, size_t size, std::vector<std::string>& lines);

// A started engine over a driver that draws nothing, with the world attached.
struct ModelwriterEngine : ToolEngine {
  ModelwriterEngine();
};
