// The lure catalogue: 26 lures and 10 companion soft baits in one array, the companion table
// starting at the main table's last row (companion row 0, "no companion").
//
// Colour codes are indices of the 30-colour palette (lurecustom.cpp). A fish counts a code in the
// lure's favour while it lies between 0 and the day's activity level (0 to 5 on the brightest days,
// up to 29 on the darkest), so the palette runs from the naturals that work in bright light (0-5:
// silver, white, shad, watermelon, green pumpkin, pumpkin) through the loud colours of a grey day
// (6-17) to the dark ones that only work at dusk or in the murk (18-29). Every lure gets:
//   variant 0: a natural that works on every day (codes 0-5);
//   variant 1: a loud colour for a grey day (codes 6-17);
//   variant 2: a dark colour for the dimmest days (codes 18-29);
//   variants 3-6: the custom colours; unpainted they show the white template (codes 1 and 2), and a
//   painted image gives them the two dominant palette colours of the paint.
// Stock images are "<texture><variant>.bmp" under the models' textures; a custom image is
// "<custom name> Custom <n><letter>.bmp" in the working folder, its template "<custom name><letter>.bmp"
// (else "<texture>.png").
#include <cstring>

#include "game/sim/lure.h"

namespace {

// The stock images of one texture, and of two.
#define LURE_FILES1(t) {{t "0.bmp"}, {t "1.bmp"}, {t "2.bmp"}}
#define LURE_FILES2(t, u) {{t "0.bmp", u "0.bmp"}, {t "1.bmp", u "1.bmp"}, {t "2.bmp", u "2.bmp"}}
// Codes of the custom variants before painting: the white template.
#define LURE_CUSTOM_A 1, 1, 1, 1
#define LURE_CUSTOM_B 2, 2, 2, 2

// name, animation type, marks, frames, length, id, companion, model, colour A, colour B, custom mask,
// custom name, texture count, texture names, files.
const LureRecord kCatalogue[] = {
    // 0-4 topwater
    {"Topwater Popper", 4, {5, 25, 30}, 40, 3.0f, 5, 0, "toppop.dff", {0, 7, 29, LURE_CUSTOM_A},
     {1, 11, 22, LURE_CUSTOM_B}, 0x1, "Topwater Popper", 1, {"toppop"}, LURE_FILES1("toppop")},
    {"Topwater Minnow", 4, {5, 25, 30}, 72, 3.0f, 6, 0, "topmnw.dff", {0, 13, 27, LURE_CUSTOM_A},
     {2, 16, 29, LURE_CUSTOM_B}, 0x1, "Topwater Minnow", 1, {"topmnw"}, LURE_FILES1("topmnw")},
    {"Topwater Frog", 1, {0, 0, 0}, 0, 3.0f, 9, 0, "topfrg.dff", {3, 16, 29, 3, 3, 3, 3},
     {1, 8, 25, 1, 1, 1, 1}, 0, nullptr, 1, {"topfrg"}, LURE_FILES1("topfrg")},
    {"Topwater Walking", 4, {5, 25, 30}, 50, 3.0f, 7, 0, "topwlk.dff", {1, 7, 29, LURE_CUSTOM_A},
     {2, 9, 21, LURE_CUSTOM_B}, 0x1, "Topwater Walking", 1, {"topwlk"}, LURE_FILES1("topwlk")},
    {"Buzzbait", 4, {11, 20, 31}, 40, 3.0f, 10, 0, "topbuz.dff", {1, 7, 29, 1, 1, 1, 1},
     {0, 13, 22, 0, 0, 0, 0}, 0, nullptr, 2, {"topbuz", "topbuzblade"},
     LURE_FILES2("topbuz", "topbuzblade")},
    // 5-7 crank
    {"Crank Lipless", 1, {0, 0, 0}, 0, 3.0f, 4, 0, "crankkl.dff", {0, 9, 25, LURE_CUSTOM_A},
     {2, 13, 19, LURE_CUSTOM_B}, 0x3, "Crank Lipless", 2, {"crankklback", "crankklbelly"},
     LURE_FILES2("crankklback", "crankklbelly")},
    {"Crank Shallow Diver", 4, {5, 25, 30}, 48, 3.0f, 0, 0, "cranksd.dff", {5, 9, 10, LURE_CUSTOM_A},
     {4, 7, 29, LURE_CUSTOM_B}, 0x1, "Crank Shallow Diver", 2, {"cranksd", "cranksdlip"},
     LURE_FILES2("cranksd", "cranksdlip")},
    {"Crank Deep Diver", 4, {5, 25, 30}, 50, 3.0f, 2, 0, "crankdd.dff", {2, 7, 21, LURE_CUSTOM_A},
     {0, 9, 27, LURE_CUSTOM_B}, 0x1, "Crank Deep Diver", 2, {"crankdd", "crankddlip"},
     LURE_FILES2("crankdd", "crankddlip")},
    // 8-12 spinner
    {"Inline Spinner", 4, {5, 17, 22}, 36, 3.0f, 34, 0, "spninline010203.dff", {0, 13, 29, 0, 0, 0, 0},
     {1, 11, 23, 1, 1, 1, 1}, 0, nullptr, 2, {"spninline", "spnblade"}, LURE_FILES2("spninline", "spnblade")},
    {"Colorado Spinnerbait", 4, {10, 20, 25}, 40, 3.0f, 30, 0, "spncol.dff", {1, 7, 29, 1, 1, 1, 1},
     {0, 13, 27, 0, 0, 0, 0}, 0, nullptr, 2, {"spncol", "spnblade"}, LURE_FILES2("spncol", "spnblade")},
    {"Tandem Spinnerbait", 4, {10, 20, 25}, 40, 3.0f, 32, 0, "spntan.dff", {1, 7, 27, 1, 1, 1, 1},
     {0, 13, 29, 0, 0, 0, 0}, 0, nullptr, 2, {"spntan", "spnblade"}, LURE_FILES2("spntan", "spnblade")},
    {"Tandem Spinnerbait and Worm", 4, {10, 20, 25}, 40, 3.0f, 32, 1, "spntan.dff", {1, 8, 22, 1, 1, 1, 1},
     {3, 11, 29, 3, 3, 3, 3}, 0, nullptr, 2, {"spntan", "spnblade"}, LURE_FILES2("spntan", "spnblade")},
    {"Tail Spinner", 4, {5, 16, 26}, 36, 3.0f, 35, 0, "spntail0203040810.dff", {0, 13, 25, 0, 0, 0, 0},
     {2, 9, 19, 2, 2, 2, 2}, 0, nullptr, 2, {"spntail", "spnblade"}, LURE_FILES2("spntail", "spnblade")},
    // 13-15 jig
    {"Jig", 4, {5, 20, 30}, 40, 3.0f, 12, 0, "jig.dff", {4, 10, 29, 4, 4, 4, 4}, {5, 11, 27, 5, 5, 5, 5}, 0,
     nullptr, 2, {"jig", "jigskirt"}, LURE_FILES2("jig", "jigskirt")},
    {"Jig and Pig", 4, {5, 20, 30}, 40, 3.0f, 12, 8, "jig.dff", {4, 10, 29, 4, 4, 4, 4}, {5, 14, 27, 5, 5, 5, 5},
     0, nullptr, 2, {"jig", "jigskirt"}, LURE_FILES2("jig", "jigskirt")},
    {"Jig and Worm", 4, {5, 20, 30}, 40, 3.0f, 12, 2, "jig.dff", {3, 15, 22, 3, 3, 3, 3}, {4, 10, 29, 4, 4, 4, 4},
     0, nullptr, 2, {"jig", "jigskirt"}, LURE_FILES2("jig", "jigskirt")},
    // 16-18 spoon
    {"Jigging Spoon", 4, {19, 69, 90}, 127, 3.0f, 26, 0, "spojig.dff", {0, 13, 20, 0, 0, 0, 0},
     {2, 7, 28, 2, 2, 2, 2}, 0, nullptr, 1, {"spojig"}, LURE_FILES1("spojig")},
    {"Spoon Casting", 4, {19, 69, 90}, 127, 3.0f, 29, 0, "spocast.dff", {0, 13, 14, LURE_CUSTOM_A},
     {1, 11, 29, LURE_CUSTOM_B}, 0x1, "Spoon Casting", 1, {"spocast"}, LURE_FILES1("spocast")},
    {"Weedless Spoon", 4, {18, 36, 54}, 72, 3.0f, 28, 0, "sposkt.dff", {0, 13, 17, 0, 0, 0, 0},
     {4, 16, 29, 4, 4, 4, 4}, 0, nullptr, 1, {"sposkt"}, LURE_FILES1("sposkt")},
    // 19-25 soft-bait rigs: the companion carries the colours; these are the hooks' and weights'.
    {"Weightless Jerk Bait", 4, {0, 25, 25}, 45, 0.75f, 41, 4, "hook.dff", {28, 28, 28, 28, 28, 28, 28},
     {0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 1, {"hook"}, LURE_FILES1("hook")},
    {"Split Shot Rig", 4, {28, 61, 92}, 127, 0.38f, 40, 3, "spitshot.dff", {0, 0, 0, 0, 0, 0, 0},
     {28, 28, 28, 28, 28, 28, 28}, 0, nullptr, 1, {"spitshot"}, LURE_FILES1("spitshot")},
    {"Carolina Rig Lizard", 4, {5, 25, 30}, 100, 1.25f, 38, 5, "carolina.dff", {28, 28, 28, 28, 28, 28, 28},
     {0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 1, {"carolina"}, LURE_FILES1("carolina")},
    {"Texas Rig Worm", 4, {28, 61, 92}, 127, 1.0f, 37, 9, "texas.dff", {28, 28, 28, 28, 28, 28, 28},
     {0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 1, {"texas"}, LURE_FILES1("texas")},
    {"Jighead Grub", 4, {10, 30, 35}, 100, 1.0f, 39, 6, "jighead.dff", {0, 0, 0, 0, 0, 0, 0},
     {28, 28, 28, 28, 28, 28, 28}, 0, nullptr, 1, {"jighead"}, LURE_FILES1("jighead")},
    {"Wacky Worm", 4, {5, 25, 70}, 100, 0.75f, 42, 7, "hook.dff", {28, 28, 28, 28, 28, 28, 28},
     {0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 1, {"hook"}, LURE_FILES1("hook")},
    // 25: also the companion table's row 0.
    {"Carolina Rig Worm", 4, {28, 61, 92}, 127, 1.0f, 38, 10, "carolina.dff", {28, 28, 28, 28, 28, 28, 28},
     {0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 1, {"carolina"}, LURE_FILES1("carolina")},
    // Companions 1-10: their ids are their rows; only companion 1 has its own animation.
    {"Flat Worm", 4, {28, 61, 92}, 127, 6.0f, 1, 0, "sbfltwrm.dff", {3, 7, 22, 3, 3, 3, 3},
     {4, 9, 29, 4, 4, 4, 4}, 0, nullptr, 1, {"sbfltwrm"}, LURE_FILES1("sbfltwrm")},
    {"Flat Worm", 0, {0, 0, 0}, 0, 6.0f, 2, 0, "sbfltwrm.dff", {4, 16, 24, 4, 4, 4, 4},
     {3, 8, 29, 3, 3, 3, 3}, 0, nullptr, 1, {"sbfltwrm"}, LURE_FILES1("sbfltwrm")},
    {"Finesse Worm", 0, {0, 0, 0}, 0, 6.0f, 3, 0, "sbfnswrm.dff", {3, 12, 21, LURE_CUSTOM_A},
     {2, 16, 29, LURE_CUSTOM_B}, 0x1, "Softbait Finesse Worm", 1, {"sbfnswrm"}, LURE_FILES1("sbfnswrm")},
    {"Jerk Bait", 0, {0, 0, 0}, 0, 6.0f, 4, 0, "sbjerk.dff", {0, 7, 27, LURE_CUSTOM_A},
     {1, 12, 25, LURE_CUSTOM_B}, 0x1, "Softbait Jerk Bait", 1, {"sbjerk"}, LURE_FILES1("sbjerk")},
    {"Lizard", 0, {0, 0, 0}, 0, 6.0f, 5, 0, "sblzd.dff", {4, 10, 29, LURE_CUSTOM_A},
     {5, 16, 19, LURE_CUSTOM_B}, 0x1, "Softbait Lizard", 1, {"sblzd"}, LURE_FILES1("sblzd")},
    {"Grub", 0, {0, 0, 0}, 0, 3.0f, 6, 0, "sbgrub.dff", {2, 7, 22, LURE_CUSTOM_A},
     {1, 13, 29, LURE_CUSTOM_B}, 0x1, "Softbait Grub", 1, {"sbgrub"}, LURE_FILES1("sbgrub")},
    {"Wacky Worm", 0, {0, 0, 0}, 0, 5.0f, 7, 0, "sbfltwrmwacky.dff", {3, 12, 24, LURE_CUSTOM_A},
     {5, 16, 29, LURE_CUSTOM_B}, 0x1, "Softbait Wacky Worm", 1, {"sbfltwrmwacky"}, LURE_FILES1("sbfltwrmwacky")},
    {"Pork Trailer", 0, {0, 0, 0}, 0, 6.0f, 8, 0, "sbpig.dff", {5, 10, 29, 5, 5, 5, 5},
     {4, 11, 27, 4, 4, 4, 4}, 0, nullptr, 1, {"sbpig"}, LURE_FILES1("sbpig")},
    {"Texas Worm", 0, {0, 0, 0}, 0, 6.0f, 9, 0, "sbcrlwrm.dff", {4, 12, 29, LURE_CUSTOM_A},
     {3, 11, 20, LURE_CUSTOM_B}, 0x1, "Softbait Texas Worm", 1, {"sbcrlwrm"}, LURE_FILES1("sbcrlwrm")},
    {"Carolina Worm", 0, {0, 0, 0}, 0, 6.0f, 10, 0, "sbcrlwrm.dff", {3, 16, 22, LURE_CUSTOM_A},
     {5, 7, 29, LURE_CUSTOM_B}, 0x1, "Softbait Carolina Worm", 1, {"sbcrlwrm"}, LURE_FILES1("sbcrlwrm")},
};

#undef LURE_FILES1
#undef LURE_FILES2
#undef LURE_CUSTOM_A
#undef LURE_CUSTOM_B

constexpr size_t kCatalogueRows = sizeof(kCatalogue) / sizeof(kCatalogue[0]);
constexpr size_t kCatalogueMainRows = LURE_COUNT;
static_assert(kCatalogueRows == kCatalogueMainRows + LURE_COMPANION_COUNT - 1, "the companion table starts at the last lure");

// The working copy: custom variants are named and coloured at run time.
LureRecord catalogue[kCatalogueRows];
bool catalogueReady = false;

LureRecord* LureCatalogueRows() {
  if (!catalogueReady) ResetLureCatalogue();
  return catalogue;
}

// Rig type and its id by main row, for rows 19-25.
struct LureRigRow {
  int32_t rig;
  int32_t id;
};
constexpr LureRigRow kLureRigs[] = {{1, 25}, {2, 15}, {3, 23}, {4, 14}, {5, 20}, {6, 42}, {3, 14}};
constexpr int32_t kFirstRigRow = 19;

}  // namespace

void ResetLureCatalogue() {
  std::memcpy(static_cast<void*>(catalogue), kCatalogue, sizeof(kCatalogue));
  catalogueReady = true;
}

LureRecord* LureTable() { return LureCatalogueRows(); }
size_t LureTableSize() { return kCatalogueMainRows; }
LureRecord* LureCompanionTable() { return LureCatalogueRows() + (kCatalogueMainRows - 1); }
size_t LureCompanionTableSize() { return kCatalogueRows - (kCatalogueMainRows - 1); }

LureRecord& GetLureRecord(int32_t index) {
  const int32_t row = ((index % LURE_COUNT) + LURE_COUNT) % LURE_COUNT;
  return LureTable()[row];
}

LureRecord* GetCompanionRecord(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= LureCompanionTableSize()) return nullptr;
  return LureCompanionTable() + index;
}

LureClass LureClassOf(int32_t index) {
  const int32_t row = ((index % LURE_COUNT) + LURE_COUNT) % LURE_COUNT;
  if (row <= 4) return LURE_TOPWATER;
  if (row <= 7) return LURE_CRANK;
  if (row <= 12) return LURE_SPINNER;
  if (row <= 15) return LURE_JIG;
  if (row <= 18) return LURE_SPOON;
  return LURE_SOFT_BAIT_RIG;
}

int32_t LureRigOf(int32_t index) {
  const int32_t row = ((index % LURE_COUNT) + LURE_COUNT) % LURE_COUNT;
  if (row < kFirstRigRow || GetLureRecord(row).companion == 0) return 0;
  return kLureRigs[row - kFirstRigRow].rig;
}

int32_t LureRigIdOf(int32_t index) {
  const int32_t row = ((index % LURE_COUNT) + LURE_COUNT) % LURE_COUNT;
  if (LureRigOf(row) == 0) return GetLureRecord(row).lureId;
  return kLureRigs[row - kFirstRigRow].id;
}

float LureLeaderOf(int32_t rigType) {
  if (rigType == 2) return 0.15243903f;
  if (rigType == 3) return 0.30487806f;
  return 0.0f;
}
