// The default data set's models, from the model and animation writers, loose under "<folder>/models"
// with their pictures under "<folder>/models/textures", where the game's shapes read them:
// - a fish body for every model the species tables name and the fallback "LargeMouthBass.dff"
//   (which serves "largemouthBass.dff" too: names are found case-blind), each shaped by its group,
//   wearing its own texture or its family's, with the three swimming animations; the pictures of the
//   family textures and of every species variant that differs from its family's;
// - the boat "R61.dff" with its motors' animations, the figures with their six animations, the rods
//   with their bend, the reels, the hook and the marker buoy; the figures' skins and the reels'
//   sheets, also beside the program, where the game looks for the default image a custom one must
//   match;
// - every lure and companion model of the catalogue with its tie, its running animation where a row
//   animates it, and for each texture it wears the white template "<texture>.png" and the stock
//   colours "<texture>0.bmp" to "<texture>2.bmp" (the first row's colour codes, back over belly);
// - the transient effects with their frame lists, the tree sets and the scattered plants.
#pragma once

#include <cstdint>
#include <string>

#include "tools/modelwriter/modelwriter.h"

// A fish model of the set: its file, its body's shape (modelwriterFishShapes) and the texture it wears.
struct ModelSetFish {
  const char* file;
  const char* shape;
  const char* texture;
};
constexpr int32_t MODEL_SET_FISH = 14;
extern const ModelSetFish kModelSetFish[MODEL_SET_FISH];

// A fish picture of the set: "<name>.png" (the name without extension) and how it looks.
struct ModelSetFishPicture {
  const char* name;
  ModelwriterFishLook look;
};
constexpr int32_t MODEL_SET_FISH_PICTURES = 33;
extern const ModelSetFishPicture kModelSetFishPictures[MODEL_SET_FISH_PICTURES];

// A lure model of the catalogue and its kind.
struct ModelSetLure {
  const char* model;
  ModelwriterLureKind kind;
};
constexpr int32_t MODEL_SET_LURES = 29;
extern const ModelSetLure kModelSetLures[MODEL_SET_LURES];

// The scattered plants: crossed cards of a look, the lily pad, or a tuft of weed stalks (radius and
// height).
constexpr int32_t MODEL_SET_LILY_PAD = -1;
constexpr int32_t MODEL_SET_WEED_STALKS = -2;
struct ModelSetPlant {
  const char* file;
  int32_t look;  // ModelwriterPlantLook, MODEL_SET_LILY_PAD or MODEL_SET_WEED_STALKS
  float width, height;
};
constexpr int32_t MODEL_SET_PLANTS = 7;
extern const ModelSetPlant kModelSetPlants[MODEL_SET_PLANTS];

// The default images of the figures' skins and the reels' sheets ("Fisherman.bmp" ...).
constexpr int32_t MODEL_SET_SKINS = 5;
extern const char* const kModelSetSkins[MODEL_SET_SKINS];

// Writes the set into `folder`; on the running engine, else on a model-writer engine. False with
// a reason.
bool WriteModelSet(const std::string& folder, std::string& error);

// Parts of the set, the one writer of these models wherever they are needed (the lake builder
// writes them into its lakes' model folder too). Each into the model folder `models`, with its
// pictures under "<models>/textures", on a running engine; false with a reason.
// The boat with its motors' animations, the figures with their six animations, the rods with their
// bend, the reels and the marker buoy; the figures' skins and the reels' sheets.
bool WriteModelSetGear(const std::string& models, std::string& error);
// Every lure and companion model of the catalogue, the hook among them, with their pictures.
bool WriteModelSetLures(const std::string& models, std::string& error);
// The scattered plants (kModelSetPlants) with their pictures.
bool WriteModelSetPlants(const std::string& models, std::string& error);
