/*
 * Writes the default data set's models and pictures from fixed tables. WriteModelSet picks an
 * engine, the running one or a model-writer engine made for the call, and runs WriteOnEngine. That
 * makes the textures folder, then writes fish, gear, skins beside the data set, lures, effects,
 * trees and plants in that order, stopping at the first false. Each writer takes the models folder
 * and an error string and returns false with a reason. Every picture goes through WritePicture,
 * which destroys the image it is handed.
 */
#include "tools/gamedata/modelset.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "game/sim/lure.h"
#include "platform/files.h"
#include "toolbox/tbdetmath.h"
#include "tools/gamedata/treebuild.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/transientwriter.h"

// clang-format off
const ModelSetFish kModelSetFish[MODEL_SET_FISH] = {
    {"LargeMouthBass.dff", "bass", "largemouthBass"},   {"largemouthBassBelly.dff", "bass", "largemouthBass"},
    {"smallmouth.dff", "bass", "smallmouth"},           {"spottedBass.dff", "bass", "spottedBass"},
    {"whitebass.dff", "striper", "whitebass"},          {"whiterockb.dff", "striper", "whiterockb"},
    {"stripedBass.dff", "striper", "stripedBass"},      {"rockbass.dff", "panfish", "rockbass"},
    {"lkewhite.dff", "whitefish", "lkewhite"},          {"mixtrout.dff", "trout", "laketrout-mix"},
    {"mixPikeMuskie.dff", "pike", "nthrnpke"},          {"mixperch.dff", "perch", "yellowperchmix"},
    {"mixcatfish.dff", "catfish", "bluecat"},           {"mixpanfish.dff", "panfish", "whitecrp-mix"},
};

// back, belly, marks, pattern
const ModelSetFishPicture kModelSetFishPictures[MODEL_SET_FISH_PICTURES] = {
    // The models' own textures.
    {"largemouthBass", {{60, 90, 40, 255}, {225, 225, 190, 255}, {35, 50, 25, 255}, FISH_MARKS_STRIPE}},
    {"smallmouth", {{120, 100, 50, 255}, {220, 205, 160, 255}, {80, 60, 30, 255}, FISH_MARKS_BARS}},
    {"spottedBass", {{80, 100, 50, 255}, {230, 225, 195, 255}, {40, 55, 30, 255}, FISH_MARKS_STRIPE}},
    {"whitebass", {{120, 130, 140, 255}, {240, 240, 240, 255}, {70, 75, 85, 255}, FISH_MARKS_STRIPES}},
    {"whiterockb", {{90, 105, 120, 255}, {235, 235, 235, 255}, {40, 45, 55, 255}, FISH_MARKS_STRIPES}},
    {"stripedBass", {{80, 100, 110, 255}, {235, 235, 230, 255}, {30, 35, 40, 255}, FISH_MARKS_STRIPES}},
    {"rockbass", {{110, 90, 50, 255}, {200, 180, 120, 255}, {50, 40, 20, 255}, FISH_MARKS_SPOTS}},
    {"lkewhite", {{130, 140, 140, 255}, {240, 240, 235, 255}, {110, 120, 120, 255}, FISH_MARKS_PLAIN}},
    // The family textures of the shared models.
    {"laketrout-mix", {{70, 85, 70, 255}, {225, 220, 200, 255}, {210, 215, 190, 255}, FISH_MARKS_PALE_SPOTS}},
    {"nthrnpke", {{60, 85, 45, 255}, {225, 225, 180, 255}, {200, 210, 150, 255}, FISH_MARKS_PALE_SPOTS}},
    {"yellowperchmix", {{110, 120, 40, 255}, {235, 225, 170, 255}, {50, 60, 20, 255}, FISH_MARKS_BARS}},
    {"bluecat", {{90, 110, 130, 255}, {235, 235, 235, 255}, {70, 90, 110, 255}, FISH_MARKS_PLAIN}},
    {"whitecrp-mix", {{130, 140, 110, 255}, {235, 235, 220, 255}, {60, 70, 50, 255}, FISH_MARKS_SPOTS}},
    // The species' variants that differ from their family's texture.
    {"BlackCrappie-mix", {{70, 80, 60, 255}, {210, 215, 200, 255}, {25, 30, 20, 255}, FISH_MARKS_SPOTS}},
    {"BLUEGILL-mix", {{60, 80, 90, 255}, {230, 170, 70, 255}, {30, 40, 60, 255}, FISH_MARKS_BARS}},
    {"GREENSUN-mix", {{60, 100, 70, 255}, {220, 200, 120, 255}, {40, 70, 60, 255}, FISH_MARKS_SPOTS}},
    {"pumpkin-mix", {{100, 110, 60, 255}, {240, 160, 50, 255}, {200, 120, 40, 255}, FISH_MARKS_SPOTS}},
    {"redbreast-mix", {{90, 100, 60, 255}, {230, 110, 50, 255}, {60, 70, 40, 255}, FISH_MARKS_BARS}},
    {"REDEAR-mix", {{100, 110, 70, 255}, {225, 200, 130, 255}, {150, 60, 40, 255}, FISH_MARKS_SPOTS}},
    {"WhitePerchMix", {{120, 130, 130, 255}, {235, 235, 230, 255}, {100, 110, 110, 255}, FISH_MARKS_PLAIN}},
    {"WalleyeMix", {{120, 110, 50, 255}, {230, 225, 200, 255}, {60, 55, 25, 255}, FISH_MARKS_BLOTCHES}},
    {"SaugerMix", {{110, 100, 70, 255}, {225, 220, 200, 255}, {50, 45, 30, 255}, FISH_MARKS_BLOTCHES}},
    {"SacrmntoPerchMix", {{70, 70, 60, 255}, {200, 200, 190, 255}, {30, 30, 25, 255}, FISH_MARKS_BARS}},
    {"atsalmon-mix", {{80, 100, 120, 255}, {240, 240, 240, 255}, {30, 40, 50, 255}, FISH_MARKS_SPOTS}},
    {"brwntrt-mix", {{120, 100, 50, 255}, {230, 210, 140, 255}, {60, 40, 20, 255}, FISH_MARKS_SPOTS}},
    {"RainbowT-mix", {{70, 100, 80, 255}, {235, 220, 220, 255}, {40, 50, 40, 255}, FISH_MARKS_SPOTS}},
    {"Mix-chainpck", {{70, 90, 50, 255}, {220, 220, 170, 255}, {40, 50, 25, 255}, FISH_MARKS_CHAIN}},
    {"Mix-Muskie", {{110, 120, 90, 255}, {230, 225, 200, 255}, {70, 75, 50, 255}, FISH_MARKS_BLOTCHES}},
    {"Mix-tigermsk", {{120, 130, 90, 255}, {230, 230, 200, 255}, {50, 60, 35, 255}, FISH_MARKS_BARS}},
    {"brwnbull-Mix", {{80, 65, 40, 255}, {210, 200, 160, 255}, {50, 40, 25, 255}, FISH_MARKS_BLOTCHES}},
    {"channelcatMix", {{110, 120, 130, 255}, {240, 240, 240, 255}, {40, 45, 55, 255}, FISH_MARKS_SPOTS}},
    {"flatheadMix", {{140, 120, 60, 255}, {230, 220, 170, 255}, {80, 60, 30, 255}, FISH_MARKS_BLOTCHES}},
    {"whitecatMix", {{150, 155, 160, 255}, {245, 245, 245, 255}, {120, 125, 130, 255}, FISH_MARKS_PLAIN}},
};

// LureOfModel looks models up here by exact, case-sensitive name, so every model the catalogue
// names must appear or WriteLures fails. Several models share a kind, as the three spoons do.
const ModelSetLure kModelSetLures[MODEL_SET_LURES] = {
    {"toppop.dff", LURE_KIND_POPPER},       {"topmnw.dff", LURE_KIND_MINNOW},
    {"topfrg.dff", LURE_KIND_FROG},         {"topwlk.dff", LURE_KIND_WALKER},
    {"topbuz.dff", LURE_KIND_BUZZBAIT},     {"crankkl.dff", LURE_KIND_LIPLESS},
    {"cranksd.dff", LURE_KIND_CRANK},       {"crankdd.dff", LURE_KIND_CRANK_DEEP},
    {"spninline010203.dff", LURE_KIND_INLINE_SPINNER}, {"spncol.dff", LURE_KIND_SPINNERBAIT},
    {"spntan.dff", LURE_KIND_TANDEM},       {"spntail0203040810.dff", LURE_KIND_TAIL_SPINNER},
    {"jig.dff", LURE_KIND_JIG},             {"spojig.dff", LURE_KIND_SPOON},
    {"spocast.dff", LURE_KIND_SPOON},       {"sposkt.dff", LURE_KIND_SPOON},
    {"hook.dff", LURE_KIND_HOOK},           {"spitshot.dff", LURE_KIND_SPLIT_SHOT},
    {"carolina.dff", LURE_KIND_CAROLINA},   {"texas.dff", LURE_KIND_TEXAS},
    {"jighead.dff", LURE_KIND_JIGHEAD},     {"sbfltwrm.dff", LURE_KIND_FLAT_WORM},
    {"sbfnswrm.dff", LURE_KIND_WORM},       {"sbjerk.dff", LURE_KIND_SOFT_JERK},
    {"sblzd.dff", LURE_KIND_LIZARD},        {"sbgrub.dff", LURE_KIND_GRUB},
    {"sbfltwrmwacky.dff", LURE_KIND_FLAT_WORM}, {"sbpig.dff", LURE_KIND_PORK},
    {"sbcrlwrm.dff", LURE_KIND_CURL_WORM},
};

// A look indexes kPlantTextures (0 to 3) unless it is one of the two negative markers. The lily
// pads' height is never read, since ModelwriterLilyPad takes the width alone.
const ModelSetPlant kModelSetPlants[MODEL_SET_PLANTS] = {
    {"Plant-1.dff", PLANT_LOOK_WEED, 1.2f, 1.5f},      {"Plant-1a.dff", MODEL_SET_WEED_STALKS, 1.5f, 1.6f},
    {"uwhairgrass01@.dff", PLANT_LOOK_HAIRGRASS, 0.8f, 0.6f}, {"uwnymphoida01@.dff", MODEL_SET_LILY_PAD, 0.5f, 0.0f},
    {"reed01@.dff", PLANT_LOOK_REEDS, 0.6f, 2.5f},     {"grass01@.dff", PLANT_LOOK_GRASS, 0.8f, 0.6f},
    {"lilypad01@.dff", MODEL_SET_LILY_PAD, 0.4f, 0.0f},
};
// clang-format on

const char* const kModelSetSkins[MODEL_SET_SKINS] = {"Fisherman.bmp", "Fisherwoman.bmp", "SpinSheet.bmp",
                                                     "CastSheet.bmp", "PoleBase.bmp"};

namespace {

// The hook's true length: the fishing line draws it unscaled.
constexpr float kHookScale = 0.02f;
// A row of 45 frames runs 45 / 30 = 1.5 seconds.
constexpr float kLureFramesASecond = 30.0f;

// Indexed by ModelwriterPlantLook, each name serves as the cards' texture, the picture's file name
// and the hash seed of its picture.
const char* const kPlantTextures[4] = {"plantweed", "plantreeds", "plantgrass", "planthairgrass"};

// Creates each folder of the path, outermost first. Appending "/x" makes the last part end in '/'
// too, so "out/models/textures" gives "out", "out/models" and "out/models/textures". Starting at
// index 1 skips a leading '/'. CreateDirectoryA's result is not checked, so existing folders pass
// unnoticed.
void MakeModelFolders(const std::string& folder) {
  const std::string made = folder + "/x";
  for (size_t i = 1; i < made.size(); ++i)
    if (made[i] == '/') CreateDirectoryA(made.substr(0, i).c_str(), nullptr);
}

// The image into the path as PNG or BMP by its extension, then destroyed.
bool WritePicture(Image* image, const std::string& path, std::string& error) {
  // Only a lower-case ".png" ending with at least one character before it picks PNG; every other
  // path is written as BMP.
  const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  const bool written =
      image != nullptr && (png ? rtpng_ImageWrite(image, path.c_str()) : rtbmp_ImageWrite(image, path.c_str())) != nullptr;
  // The image is destroyed whether the write worked or not. A null image is reported as a write
  // failure.
  if (image != nullptr) baimage_Destroy(image);
  if (!written) error = "cannot write " + path;
  return written;
}

// Linear search by exact name; null when no shape has it.
const ModelwriterFishShape* FishShapeNamed(const char* name) {
  for (const ModelwriterFishShape& shape : modelwriterFishShapes)
    if (std::strcmp(shape.name, name) == 0) return &shape;
  return nullptr;
}

// Every fish model must name an existing shape, otherwise the set stops and names the missing
// shape. Each table picture is then written as "<name>.png", seeded with its name's hash.
bool WriteFishSet(const std::string& models, std::string& error) {
  for (const ModelSetFish& fish : kModelSetFish) {
    const ModelwriterFishShape* shape = FishShapeNamed(fish.shape);
    if (shape == nullptr) return error = std::string("no fish shape ") + fish.shape, false;
    if (!ModelwriterWriteFishOfShape(models, fish.file, *shape, fish.texture, error)) return false;
  }
  for (const ModelSetFishPicture& picture : kModelSetFishPictures) {
    if (!WritePicture(ModelwriterFishLookImage(picture.look, detmath::NameHash32(picture.name)),
                      models + "/textures/" + picture.name + ".png", error))
      return false;
  }
  return true;
}

// The default images: the clumps read them from the texture folder, the game finds them beside
// itself when it checks a custom image against them.
bool WriteSkins(const std::string& where, std::string& error) {
  // The file names are appended to `where` directly, so callers pass a folder ending in '/'. The
  // images follow kModelSetSkins order, and the first failure skips the rest.
  return WritePicture(ModelwriterSkinImage(false), where + kModelSetSkins[0], error) &&
         WritePicture(ModelwriterSkinImage(true), where + kModelSetSkins[1], error) &&
         WritePicture(ModelwriterGearSheetImage(GEAR_SHEET_SPIN), where + kModelSetSkins[2], error) &&
         WritePicture(ModelwriterGearSheetImage(GEAR_SHEET_CAST), where + kModelSetSkins[3], error) &&
         WritePicture(ModelwriterGearSheetImage(GEAR_SHEET_POLE_BASE), where + kModelSetSkins[4], error);
}

// Exact, case-sensitive match on the catalogue's model name; null when the table lacks it.
const ModelSetLure* LureOfModel(const char* model) {
  for (const ModelSetLure& lure : kModelSetLures)
    if (std::strcmp(lure.model, model) == 0) return &lure;
  return nullptr;
}

// All main catalogue rows come first, then the companion rows from the second on. WriteLures takes
// a model's and a texture's first row in this order.
std::vector<const LureRecord*> CatalogueRows() {
  std::vector<const LureRecord*> rows;
  for (size_t i = 0; i < LureTableSize(); ++i) rows.push_back(&LureTable()[i]);
  for (size_t i = 1; i < LureCompanionTableSize(); ++i) rows.push_back(&LureCompanionTable()[i]);
  return rows;
}

// Out-of-range codes are clamped: -3 takes entry 0, and a code past the end takes the last entry.
// Alpha is always 255.
RGBA PaletteColour(int32_t code) {
  const uint8_t* c = LurePalette[std::clamp(code, 0, LURE_PALETTE_SIZE - 1)];
  return {c[0], c[1], c[2], 255};
}

// Each model is written once, at its first row, and each texture once, at the first row that wears
// it. Later rows' colour codes for an already written texture are not used.
bool WriteLures(const std::string& models, std::string& error) {
  const std::vector<const LureRecord*> rows = CatalogueRows();
  std::vector<std::string> modelsDone, texturesDone;
  for (const LureRecord* row : rows) {
    if (std::find(modelsDone.begin(), modelsDone.end(), row->model) == modelsDone.end()) {
      modelsDone.emplace_back(row->model);
      const ModelSetLure* lure = LureOfModel(row->model);
      if (lure == nullptr) return error = std::string("no lure kind for ") + row->model, false;
      // Running when any row of the model animates it, as long as that row's frames; else still for
      // a second, so that the tie's node is found.
      float duration = 1.0f;
      bool running = false;
      for (const LureRecord* other : rows) {
        if (std::strcmp(other->model, row->model) != 0 || other->animationType == LURE_ANIMATION_NONE) continue;
        // Only the first animating row of the model sets the duration. Such a row with no frame
        // count still runs for one second.
        duration = other->frameCount > 0 ? static_cast<float>(other->frameCount) / kLureFramesASecond : 1.0f;
        running = true;
        break;
      }
      // A second texture is passed only when the row lists more than one.
      const char* second = row->textureCount > 1 ? row->textureNames[1] : nullptr;
      // Only the hook is written at kHookScale; every other lure keeps scale 1.
      const float scale = lure->kind == LURE_KIND_HOOK ? kHookScale : 1.0f;
      if (!ModelwriterWriteLureOf(models, row->model, lure->kind, row->textureNames[0], second, scale, duration, running,
                                  error))
        return false;
    }
    // Each texture's white template and its three stock colours, from the first row that wears it.
    for (int32_t t = 0; t < std::min(row->textureCount, LURE_MAX_TEXTURES); ++t) {
      const char* name = row->textureNames[t];
      if (name == nullptr || std::find(texturesDone.begin(), texturesDone.end(), name) != texturesDone.end()) continue;
      texturesDone.emplace_back(name);
      const std::string base = models + "/textures/" + name;
      // The template is seeded with the texture name's hash and written as "<texture>.png".
      if (!WritePicture(ModelwriterLureImage({250, 250, 250, 255}, {225, 225, 225, 255}, detmath::NameHash32(name)), base + ".png",
                        error))
        return false;
      // Variant v takes back colourA[v] and belly colourB[v], seed hash + v, and the file
      // "<texture>v.bmp", so variants 0, 1 and 2 differ in seed as well as colour.
      for (int32_t v = 0; v < LURE_STOCK_VARIANTS; ++v) {
        const RGBA back = PaletteColour(row->colourA[v]), belly = PaletteColour(row->colourB[v]);
        if (!WritePicture(ModelwriterLureImage(back, belly, detmath::NameHash32(name) + static_cast<uint32_t>(v)),
                          base + std::to_string(v) + ".bmp", error))
          return false;
      }
    }
  }
  return true;
}

bool WritePlants(const std::string& models, std::string& error) {
  for (const ModelSetPlant& plant : kModelSetPlants) {
    // The lily pad takes the width alone, and the weed stalks are seeded with the file name's
    // hash. Any other look makes crossed cards wearing that look's texture.
    Clump* clump = plant.look == MODEL_SET_LILY_PAD       ? ModelwriterLilyPad(plant.width)
                   : plant.look == MODEL_SET_WEED_STALKS ? ModelwriterWeedStalks(plant.width, plant.height,
                                                                                 detmath::NameHash32(plant.file))
                                                         : ModelwriterTreeCards(kPlantTextures[plant.look], plant.width, plant.height);
    if (!modelwriter::WriteClumpFile(clump, models + "/" + plant.file, error)) return false;
  }
  // All four plant pictures are written, whichever looks the table uses.
  for (int32_t look = 0; look < 4; ++look) {
    if (!WritePicture(ModelwriterPlantImage(static_cast<ModelwriterPlantLook>(look), detmath::NameHash32(kPlantTextures[look])),
                      models + "/textures/" + kPlantTextures[look] + ".png", error))
      return false;
  }
  return true;
}

bool WriteOnEngine(const std::string& folder, std::string& error) {
  const std::string models = folder + "/models";
  // The textures folder must exist before any writer below puts pictures there. The skins are
  // written twice: inside WriteModelSetGear under models/textures, and beside the data set here.
  MakeModelFolders(models + "/textures");
  return WriteFishSet(models, error) && WriteModelSetGear(models, error) && WriteSkins(folder + "/", error) &&
         WriteModelSetLures(models, error) && ModelwriterWriteEffectSet(models, error) && WriteTreeSet(models, error) &&
         WriteModelSetPlants(models, error);
}

}  // namespace

// A started engine is reused. Otherwise a local ModelwriterEngine serves the whole write, and it
// lives until the function returns.
bool WriteModelSet(const std::string& folder, std::string& error) {
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED)
    return WriteOnEngine(folder, error);
  ModelwriterEngine engine;
  if (!engine.ok) return error = "cannot start an engine for the model set", false;
  return WriteOnEngine(folder, error);
}

// The function makes the textures folder itself, so it can run outside WriteOnEngine. Its skins go
// into the models' textures folder, joined with a trailing '/'.
bool WriteModelSetGear(const std::string& models, std::string& error) {
  MakeModelFolders(models + "/textures");
  for (const ModelwriterModel& model : modelwriterAnglerModels) {
    // The boat with its motors' chain, and the hook as the catalogue's lure, are written below.
    if (std::strcmp(model.file, "R61.dff") == 0 || std::strcmp(model.file, "hook.dff") == 0) continue;
    if (!ModelwriterWriteModel(models, model, error)) return false;
  }
  return ModelwriterWriteModel(models, modelwriterBoatModel, error) && ModelwriterWriteBoatAnimations(models, error) &&
         ModelwriterWriteAnglerAnimations(models, error) && WriteSkins(models + "/textures/", error);
}

// Like the gear writer, it makes the textures folder first, so it can be called alone.
bool WriteModelSetLures(const std::string& models, std::string& error) {
  MakeModelFolders(models + "/textures");
  return WriteLures(models, error);
}

// Makes the textures folder first, so it can be called alone.
bool WriteModelSetPlants(const std::string& models, std::string& error) {
  MakeModelFolders(models + "/textures");
  return WritePlants(models, error);
}
