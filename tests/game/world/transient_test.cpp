/*
 * Checks the transient effects. ReadFrameList turns a frame-list text into texture names of
 * bounded length, and TintPixel tints one pixel. TransientObjectManager steps its live effects,
 * keeps templates by model name and builds IFLTransientObject effects whose texture and morph
 * follow elapsed time. The fixture builds on ShapeTest: it writes animation files, one-colour 4 x
 * 4 pictures and frame lists into the test folder before an effect is created, so the effect's
 * model finds them when it loads. ScriptedEffect ends or deletes effects in the middle of the
 * manager's pass, and the last two tests load the model writer's effect set.
 */
#include "game/world/transient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpmorph.h"
#include "facet/tool/rtbmp.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"
#include "game/world/shape.h"
#include "game/world/shape_fixture.h"
#include "tools/modelwriter/transientwriter.h"

namespace transient_test {

// ---- frame lists and the tint, no engine needed ----

TEST(FrameListTest, LinesBecomeBoundedTextureNames) {
  // Each case pairs a text with the names expected back. Lines split on LF, and a CR before the LF
  // is dropped. Empty lines are skipped. A name is cut three characters past its first dot, at 31
  // characters, or at a zero byte. For example "a.b.c.d" has its first dot at index 1, so it keeps
  // "a." plus "b.c".
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"a long extension keeps three characters", "a.bmpx\n", {"a.bmp"}},
      {"no dot: the line whole", "splash01\n", {"splash01"}},
      {"empty lines skipped", "\n\na.bmp\n\n\nb.bmp\n", {"a.bmp", "b.bmp"}},
      {"CRLF reads as LF", "a.bmp\r\nb.png\r\n\r\n", {"a.bmp", "b.png"}},
      {"no line feed at the end", "a.bmp\nb.bmp", {"a.bmp", "b.bmp"}},
      {"the first dot counts", "a.b.c.d\n", {"a.b.c"}},
      {"a name too long is cut to 31", std::string(40, 'x') + ".bmp\n", {std::string(31, 'x')}},
      {"a zero byte ends the name", std::string("ab\0cd\n", 6), {"ab"}},
      {"a lone carriage return is an empty line", "\r\n", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFrameList(c.text.data(), c.text.size()), c.names) << c.name;
  }
  // The frame list's file name is the model's with the extension swapped for ifl; the folder and
  // the '@' are kept.
  EXPECT_EQ(FrameListFileName(".\\models\\splash02.dff"), ".\\models\\splash02.ifl");
  EXPECT_EQ(FrameListFileName("luresplash@.dff"), "luresplash@.ifl");
}

TEST(FrameListTest, HostileLinesStayInsideTheName) {
  // A 10000-character line, then 2000 bytes stepping by 37 modulo 256, so every byte value shows
  // up, with no line feed at the end.
  std::string text(10000, 'q');
  text += "\n";
  for (int i = 0; i < 2000; ++i) text += static_cast<char>((i * 37) & 0xFF);
  const std::vector<std::string> names = ReadFrameList(text.data(), text.size());
  ASSERT_FALSE(names.empty());
  // Whatever lines come back, each name must be strictly shorter than TRANSIENT_NAME_SIZE.
  for (const std::string& name : names) EXPECT_LT(name.size(), TRANSIENT_NAME_SIZE);
}

TEST(TintTest, BrightPixelsTurnWhiteOthersScaleByTheTint) {
  const struct {
    TransientTint tint;
    uint8_t in[4];
    uint8_t out[4];
  } cases[] = {
      // T = 130 / 255 (100 + 131 + 160 = 391); p = 100 / 255: 76.9, 100.8, 123.1.
      {{100, 131, 160}, {100, 100, 100, 7}, {76, 100, 123, 7}},
      // T = 110 / 255 (90 + 150 + 90 = 330); p = 60 / 255: 90 x 60 / 110 = 49.09, 150 x 60 / 110 = 81.8.
      {{90, 150, 90}, {30, 60, 90, 200}, {49, 81, 49, 200}},
      // Mean 216 = 0.847 x 255: not yet white.
      {{90, 150, 90}, {216, 216, 216, 0}, {176, 255, 176, 0}},
      // Mean 217 = 0.851 x 255: white, alpha kept.
      {{90, 150, 90}, {217, 217, 217, 33}, {255, 255, 255, 33}},
      {{10, 10, 10}, {255, 255, 255, 1}, {255, 255, 255, 1}},
      // T = 12 / 255 (25 + 0 + 11 = 36), p = 100 / 255: 208.3, 0, 91.7.
      {{25, 0, 11}, {100, 100, 100, 9}, {208, 0, 91, 9}},
      {{200, 0, 10}, {100, 100, 100, 9}, {255, 0, 14, 9}},
      {{90, 80, 70}, {0, 0, 0, 255}, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    uint8_t pixel[4];
    // TintPixel works in place, so each case tints a copy of its input.
    std::memcpy(pixel, c.in, 4);
    TintPixel(pixel, c.tint);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(pixel[k], c.out[k]) << "tint " << int(c.tint.red) << "," << int(c.tint.green) << ","
                                    << int(c.tint.blue) << " pixel " << int(c.in[0]) << " channel " << k;
    }
  }
}

// ---- effects on the engine ----

class TransientTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    // If ShapeTest's setup already failed, no files are written.
    if (HasFatalFailure()) return;
    WriteTurn("swell.anm", 1, 1.0f);  // gives the swell its morph interpolators
    WriteTurn("x.anm", 3, 1.0f);      // the chain's animation: one second
  }

  // A 4 x 4 picture of one colour in ./models/textures/.
  void WritePicture(const std::string& file, uint8_t red, uint8_t green, uint8_t blue) {
    // A 32-bit image; the unique_ptr destroys it even when an ASSERT below returns early.
    Image* image = baimage_Create(4, 4, 32);
    ASSERT_NE(image, nullptr);
    std::unique_ptr<Image, decltype(&baimage_Destroy)> owned(image, &baimage_Destroy);
    ASSERT_NE(baimage_AllocatePixels(image), nullptr);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        // Each pixel is four bytes at row * stride + 4 * column: red, green, blue, then an opaque
        // alpha.
        uint8_t* p = image->pixels + y * image->stride + 4 * x;
        p[0] = red;
        p[1] = green;
        p[2] = blue;
        p[3] = 255;
      }
    }
    // rtbmp_ImageWrite gives null when the picture can't be written.
    ASSERT_NE(rtbmp_ImageWrite(image, Path("models/textures/" + file).c_str()), nullptr) << file;
  }

  void WriteText(const std::string& name, const std::string& text) {
    // WriteBytes takes bytes, so the text is copied into a byte vector.
    WriteBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // Four frames "fa" ... "fd" for swell.dff.
  void WriteFourFrames() {
    WritePicture("fa.bmp", 200, 0, 0);
    WritePicture("fb.bmp", 0, 200, 0);
    WritePicture("fc.bmp", 0, 0, 200);
    WritePicture("fd.bmp", 90, 90, 90);
    // "fb.bmpx" with its CRLF and the blank line after it go through the reader's rules and still
    // give fb.bmp, so the list holds four frames, fa to fd.
    WriteText("swell.ifl", "fa.bmp\nfb.bmpx\r\n\nfc.bmp\nfd.bmp\n");
  }

  // Reads the first hierarchy's time; it needs a shape that has a first hierarchy.
  static float AnimationTime(TransientObject* effect) { return effect->shape->hierarchies[0]->currentTime; }
};

// Records its updates by id; ends, or deletes another effect, when asked.
struct Script {
  // Per-id counters for the five effects, indexed by ScriptedEffect::id.
  std::vector<int> updates = std::vector<int>(5, 0);
  std::vector<bool> deleted = std::vector<bool>(5, false);
  int ender = -1;           // ends itself on its update
  int killer = -1;          // deletes `victim` (-1: every live effect) on its update
  int victim = -1;
  // The effects in creation order, so `victim` picks one by id.
  std::vector<TransientObject*> effects;
};

class ScriptedEffect : public TransientObject {
 public:
  // The base constructor with a manager puts the effect on the manager's live list, as the count
  // of five checked after creation shows.
  ScriptedEffect(int id_, Script* script_, TransientObjectManager* manager)
      : TransientObject("cube.dff", manager), id(id_), script(script_) {}
  // Marks the id, so the test sees exactly which effects the manager deleted.
  ~ScriptedEffect() override { script->deleted[static_cast<size_t>(id)] = true; }
  void Update(float) override {
    // script and id are copied into locals first, because DeleteObject can delete this very
    // effect; after that only s and me may be read.
    Script* s = script;
    const auto me = static_cast<size_t>(id);
    ++s->updates[me];
    if (id == s->killer) {
      // A null argument asks the manager to delete every live effect.
      manager->DeleteObject(s->victim < 0 ? nullptr : s->effects[static_cast<size_t>(s->victim)]);
      // Having deleted itself, the effect must not go on to End().
      if (s->deleted[me]) return;  // among them
    }
    if (id == s->ender) End();
  }
  int id;
  Script* script;
};

TEST_F(TransientTest, EffectsEndingDuringTheUpdateLeaveTheOthersUpdatedOnce) {
  const struct {
    const char* name;
    int ender, killer, victim;
    std::vector<int> updates;  // of the five, in this pass
    std::vector<int> left;     // live afterwards, in order
  } cases[] = {
      {"the middle one ends", 2, -1, -1, {1, 1, 1, 1, 1}, {0, 1, 3, 4}},
      {"the first one ends", 0, -1, -1, {1, 1, 1, 1, 1}, {1, 2, 3, 4}},
      {"the last one ends", 4, -1, -1, {1, 1, 1, 1, 1}, {0, 1, 2, 3}},
      {"one deletes a later one", -1, 1, 3, {1, 1, 1, 0, 1}, {0, 1, 2, 4}},
      {"one deletes an earlier one", -1, 3, 0, {1, 1, 1, 1, 1}, {1, 2, 3, 4}},
      {"one deletes them all", -1, 2, -1, {1, 1, 1, 0, 0}, {}},
  };
  // Each case builds a fresh manager with five effects and runs one pass. Example: killer 1 with
  // victim 3 deletes effect 3 before its turn, so updates[3] stays 0 and the live list keeps 0, 1,
  // 2, 4 in order.
  for (const auto& c : cases) {
    Script script;  // outlives the manager, which deletes what is left
    TransientObjectManager manager;
    script.ender = c.ender;
    script.killer = c.killer;
    script.victim = c.victim;
    for (int id = 0; id < 5; ++id) script.effects.push_back(new ScriptedEffect(id, &script, &manager));
    // The effects joined the live list in their constructors.
    ASSERT_EQ(manager.live.count, 5) << c.name;
    manager.Update(0.02f);
    EXPECT_EQ(script.updates, c.updates) << c.name;
    std::vector<int> left;
    // Ending or deletion mid-pass must close the gap in the live list, not leave a null in it.
    for (int32_t i = 0; i < manager.live.count; ++i) {
      ASSERT_NE(manager.live.data[i], nullptr) << c.name << ": a hole left in the live list";
      left.push_back(static_cast<ScriptedEffect*>(manager.live.data[i])->id);
    }
    EXPECT_EQ(left, c.left) << c.name;
    // An effect has been destroyed exactly when it is no longer live.
    for (int id = 0; id < 5; ++id) {
      const bool live = std::find(c.left.begin(), c.left.end(), id) != c.left.end();
      EXPECT_EQ(script.deleted[static_cast<size_t>(id)], !live) << c.name << ": effect " << id;
    }
    // The next pass steps the survivors again, once each.
    script.ender = script.killer = -1;
    manager.Update(0.02f);
    for (int id : c.left) EXPECT_EQ(script.updates[static_cast<size_t>(id)], c.updates[static_cast<size_t>(id)] + 1);
  }
}

TEST_F(TransientTest, APlainEffectRunsItsAnimationThenEndsOrRestarts) {
  TransientObjectManager manager;
  // Both use x.dff with its one-second animation; the third argument is the loop flag, as the
  // templates test's bubbles->loop shows.
  TransientObject* once = manager.CreateObject("x.dff", false, false);
  TransientObject* looping = manager.CreateObject("x.dff", false, true);
  ASSERT_NE(once, nullptr);
  ASSERT_NE(looping, nullptr);
  ASSERT_NE(once->shape->hierarchies[0], nullptr);
  ASSERT_NE(looping->shape->hierarchies[0], nullptr);
  ASSERT_EQ(manager.live.count, 2);
  EXPECT_FLOAT_EQ(AnimationTime(once), 0.0f);
  // 0.4 + 0.4 = 0.8 s, still inside the animation for both effects.
  manager.Update(0.4f);
  manager.Update(0.4f);
  EXPECT_NEAR(AnimationTime(once), 0.8f, 1e-6);
  EXPECT_NEAR(AnimationTime(looping), 0.8f, 1e-6);
  manager.Update(0.4f);  // past the 1 s animation
  ASSERT_EQ(manager.live.count, 1) << "the one-shot effect ended";
  EXPECT_EQ(manager.live.data[0], looping);
  // At 1.2 s the looping effect starts over at 0, not at the 0.2 s left over.
  EXPECT_FLOAT_EQ(AnimationTime(looping), 0.0f) << "the looping one restarted";
  manager.Update(0.3f);
  EXPECT_NEAR(AnimationTime(looping), 0.3f, 1e-6);

  // Without a manager, an effect that ends deletes itself (the sanitizer sees a leak otherwise).
  auto* alone = new TransientObject("x.dff", nullptr);
  // 2 s runs past the 1 s animation, so the effect ends and deletes itself; no delete follows.
  alone->Update(2.0f);
}

TEST_F(TransientTest, AFrameListWalksItsFramesByElapsedTimeAndLoops) {
  WriteFourFrames();
  TransientObjectManager manager;
  // Four frames over 1 s give each frame 0.25 s.
  IFLTransientObject* effect = manager.CreateIFLObject("swell.dff", 1.0f, false, true);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->frames.count, 4);
  EXPECT_FLOAT_EQ(effect->frameTime, 0.25f);
  EXPECT_STREQ(effect->currentTexture, "fa");
  TBArray<Material*> materials;
  // The model has one material, whose texture name follows the current frame.
  ASSERT_EQ(effect->shape->CollectMaterials(materials), 1);
  ASSERT_NE(materials.data[0]->texture, nullptr);
  EXPECT_STREQ(materials.data[0]->texture->name, "fa");
  Atomic* atomic = nullptr;
  baclump_ForAllAtomics(
      effect->shape->clump, [](Atomic* a, void* data) { return *static_cast<Atomic**>(data) = a; }, &atomic);
  ASSERT_NE(atomic, nullptr);

  const struct {
    float dt;
    int32_t frame;
    const char* texture;
    float elapsed;
  } steps[] = {
      {0.01f, 1, "fb", 0.01f},  // elapsed passes 0
      {0.1f, 1, "fb", 0.11f},
      {0.15f, 2, "fc", 0.26f},  // passes 0.25
      {0.25f, 3, "fd", 0.51f},  // passes 0.5
      {0.2f, 3, "fd", 0.71f},
      {0.05f, 0, "fa", 0.0f},   // passes 0.75: back to the first frame, elapsed reset
      {0.02f, 1, "fb", 0.02f},
  };
  // Each step adds dt to elapsed; crossing a multiple of 0.25 moves to the next frame. 0.71 + 0.05
  // = 0.76 passes 0.75, so the effect goes back to frame 0 and elapsed resets to 0 rather than
  // keeping 0.01.
  for (const auto& s : steps) {
    effect->Update(s.dt);
    EXPECT_EQ(effect->currentFrame, s.frame) << "elapsed " << s.elapsed;
    EXPECT_NEAR(effect->elapsed, s.elapsed, 1e-5) << "frame " << s.frame;
    EXPECT_STREQ(effect->currentTexture, s.texture);
    EXPECT_STREQ(materials.data[0]->texture->name, s.texture) << "elapsed " << s.elapsed;
    // Morph time elapsed / duration over the three targets: interpolator and position of 2 x that.
    const float x = 2.0f * s.elapsed;
    // 1e-7 is subtracted before truncating, and the result is kept at least 0, so an exact integer
    // x stays on the previous interpolator at position 1. Elapsed 0.5 gives x 1.0, index 0,
    // position 1.0; elapsed 0.51 gives x 1.02, index 1, position 0.02.
    const auto index = static_cast<int32_t>(static_cast<double>(x) - 1e-7 < 0 ? 0 : static_cast<double>(x) - 1e-7);
    EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(atomic), index) << "elapsed " << s.elapsed;
    EXPECT_NEAR(atomic->interpolator.position, x - static_cast<float>(index), 1e-5) << "elapsed " << s.elapsed;
  }
  EXPECT_EQ(manager.live.count, 1);
}

TEST_F(TransientTest, AFrameListThatDoesNotLoopEndsAfterItsLastFrame) {
  WriteFourFrames();
  TransientObjectManager manager;
  ASSERT_NE(manager.CreateIFLObject("swell.dff", 1.0f, false, false), nullptr);
  for (int i = 0; i < 4; ++i) {
    // Elapsed reaches 0.26, 0.52 and 0.78 with the effect still live; at 1.04, past the 1 s
    // duration, it ends.
    manager.Update(0.26f);
    EXPECT_EQ(manager.live.count, i < 3 ? 1 : 0) << "update " << i;
  }
}

// No swell.ifl is written, so the effect has no frames.
TEST_F(TransientTest, AnEffectWithoutItsFrameListNeverEndsByItself) {
  TransientObjectManager manager;
  IFLTransientObject* effect = manager.CreateIFLObject("swell.dff", 1.0f, false, false);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->frames.count, 0);
  // Fifty updates of 0.1 s make 5 s, yet the frame and elapsed time never move and the effect
  // stays until DeleteObject.
  for (int i = 0; i < 50; ++i) manager.Update(0.1f);
  ASSERT_EQ(manager.live.count, 1);
  EXPECT_EQ(effect->currentFrame, 0);
  EXPECT_FLOAT_EQ(effect->elapsed, 0.0f);
  manager.DeleteObject(effect);
  EXPECT_EQ(manager.live.count, 0);
}

// Covers all four create paths, plain or template and plain or frame list; a failed template load
// must also clear buildingTemplate.
TEST_F(TransientTest, AMissingModelGivesNullAndLeavesBothListsEmpty) {
  TransientObjectManager manager;
  EXPECT_EQ(manager.CreateObject("missing.dff", false, false), nullptr);
  EXPECT_EQ(manager.CreateObject("missing.dff", true, false), nullptr);
  EXPECT_EQ(manager.CreateIFLObject("missing.dff", 1.0f, false, true), nullptr);
  EXPECT_EQ(manager.CreateIFLObject("missing.dff", 1.0f, true, false), nullptr);
  EXPECT_EQ(manager.live.count, 0);
  EXPECT_EQ(manager.templates.count, 0);
  EXPECT_TRUE(manager.templateNames.empty());
  EXPECT_FALSE(manager.buildingTemplate);
}

TEST_F(TransientTest, TemplatesAreKeptByNameNeverSteppedAndShareTheirFrames) {
  WriteFourFrames();
  // A fresh dictionary is made current, so the frames land in it and the lookup below finds them
  // there.
  TexDictionary* dictionary = batextur_DictionaryCreate();
  ASSERT_NE(dictionary, nullptr);
  TexDictionary* previous = batextur_SetCurrentDictionary(dictionary);
  {
    TransientObjectManager manager;
    // Template names drop a leading ".\\" or "./", so both are kept as "swell.dff", and neither
    // joins the live list.
    IFLTransientObject* splash = manager.CreateIFLObject(".\\swell.dff", 1.0f, true, false);
    TransientObject* bubbles = manager.CreateObject("./swell.dff", true, true);
    ASSERT_NE(splash, nullptr);
    ASSERT_NE(bubbles, nullptr);
    EXPECT_EQ(manager.live.count, 0);
    ASSERT_EQ(manager.templates.count, 2);
    EXPECT_EQ(manager.templates.data[0], splash);
    EXPECT_EQ(manager.templateNames, (std::vector<std::string>{"swell.dff", "swell.dff"}));
    EXPECT_TRUE(bubbles->loop);
    // Five seconds of update leave a template on frame 0.
    manager.Update(5.0f);
    EXPECT_EQ(splash->currentFrame, 0) << "templates are not stepped";
    ASSERT_EQ(splash->frames.count, 4);
    EXPECT_EQ(batextur_DictionaryFindNamedTexture(dictionary, "fc"), splash->frames.data[2]);

    // A later effect of the model finds the frames by name instead of reading them again.
    IFLTransientObject* later = manager.CreateIFLObject("swell.dff", 1.0f, false, false);
    ASSERT_NE(later, nullptr);
    ASSERT_EQ(later->frames.count, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(later->frames.data[i], splash->frames.data[i]) << i;
    EXPECT_EQ(manager.live.count, 1);
  }
  batextur_SetCurrentDictionary(previous);
  batextur_DictionaryDestroy(dictionary);
}

TEST_F(TransientTest, TintedFrameListsTintTheirPictures) {
  WritePicture("ta.bmp", 60, 30, 90);    // mean 60: tinted
  WritePicture("tb.bmp", 240, 230, 250);  // mean 240: white
  WriteText("swell.ifl", "ta.bmp\ntb.bmp\n");
  TransientObjectManager manager;
  // Tinting is on only around the create, so only this effect's frames are tinted.
  manager.SetTint(90, 150, 90);
  manager.SetTinting(true);
  IFLTransientObject* effect = manager.CreateIFLObject("swell.dff", 1.0f, true, false);
  manager.SetTinting(false);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->frames.count, 2);
  const struct {
    int32_t frame;
    uint8_t rgb[3];
  } cases[] = {{0, {49, 81, 49}}, {1, {255, 255, 255}}};
  for (const auto& c : cases) {
    Texture* texture = effect->frames.data[c.frame];
    // The low byte holds the filter, bits 8 to 11 and 12 to 15 the two addressing modes, and both
    // are clamped.
    EXPECT_EQ(texture->filterAddressing & 0xFFu, FILTER_MIPLINEAR);
    EXPECT_EQ((texture->filterAddressing >> 8) & 0xFu, ADDRESS_CLAMP);
    EXPECT_EQ((texture->filterAddressing >> 12) & 0xFu, ADDRESS_CLAMP);
    ASSERT_NE(texture->raster, nullptr);
    Image* image = baimage_Create(texture->raster->width, texture->raster->height, 32);
    ASSERT_NE(image, nullptr);
    std::unique_ptr<Image, decltype(&baimage_Destroy)> owned(image, &baimage_Destroy);
    ASSERT_NE(baimage_AllocatePixels(image), nullptr);
    // The raster is read back into an image, and the first pixel is compared within 1 to allow for
    // rounding.
    ASSERT_NE(baimras_ImageSetFromRaster(image, texture->raster), nullptr);
    const uint8_t* p = image->pixels;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.rgb[k], 1) << "frame " << c.frame << " channel " << k;
  }
}

// A 10000-character line, 4000 stepped bytes, 300 dots and lone CRs surround one good line. At
// least that line must give a frame, and ten 0.3 s updates of the looping effect then run over 3
// s.
TEST_F(TransientTest, HostileFrameListsLoadQuietly) {
  WritePicture("fa.bmp", 200, 0, 0);
  std::string text(10000, 'z');
  text += "\nfa.bmp\n";
  for (int i = 0; i < 4000; ++i) text += static_cast<char>((i * 97 + 13) & 0xFF);
  text += "\n" + std::string(300, '.') + "\n\r\r\r\n";
  WriteText("swell.ifl", text);
  TransientObjectManager manager;
  IFLTransientObject* effect = manager.CreateIFLObject("swell.dff", 1.0f, false, true);
  ASSERT_NE(effect, nullptr);
  EXPECT_GE(effect->frames.count, 1) << "the one readable line still gives its frame";
  for (int i = 0; i < 10; ++i) manager.Update(0.3f);
}

TEST_F(TransientTest, TheWritersEffectSetLoadsAsTheLakeSceneLoadsIt) {
  std::string error;
  // Writes the whole effect set into the test folder's models directory.
  ASSERT_TRUE(ModelwriterWriteEffectSet(Path("models"), error)) << error;
  TransientObjectManager manager;
  manager.SetTint(90, 150, 160);
  const struct {
    const char* model;
    bool frameList;
    bool tinted;
  } cases[] = {
      {".\\models\\splash02.dff", true, true},  {".\\models\\drag05@.dff", true, true},
      {".\\models\\luresplash@.dff", true, true}, {".\\models\\ripple.dff", true, true},
      {".\\models\\mud01.dff", true, false},    {".\\models\\bubbles.dff", false, false},
  };
  // Each frame list holds two frames, so over 1 s each frame lasts 0.5 s. Tinting is switched per
  // model so mud01 loads untinted.
  for (const auto& c : cases) {
    manager.SetTinting(c.tinted);
    TransientObject* effect = c.frameList ? manager.CreateIFLObject(c.model, 1.0f, true, false)
                                          : manager.CreateObject(c.model, true, true);
    manager.SetTinting(false);
    ASSERT_NE(effect, nullptr) << c.model;
    if (c.frameList) {
      auto* ifl = static_cast<IFLTransientObject*>(effect);
      EXPECT_EQ(ifl->frames.count, 2) << c.model;
      EXPECT_FLOAT_EQ(ifl->frameTime, 0.5f) << c.model;
      EXPECT_NE(ifl->currentTexture[0], '\0') << c.model;
    }
  }
  EXPECT_EQ(manager.templates.count, 6);
  // Template names drop the ".\\models\\" folder and keep creation order.
  EXPECT_EQ(manager.templateNames,
            (std::vector<std::string>{"splash02.dff", "drag05@.dff", "luresplash@.dff", "ripple.dff", "mud01.dff",
                                      "bubbles.dff"}));
  EXPECT_EQ(manager.live.count, 0);
}

// The writer's frame pictures keep what it draws: a ring, clear around it. Read as the effect reads
// them (the frame list's names, through the engine's image formats), the corners are clear and the
// ring all but opaque; a picture without alpha would lay the whole square on the water.
TEST_F(TransientTest, TheWritersEffectFramesAreClearAroundTheirRing) {
  std::string error;
  ASSERT_TRUE(ModelwriterWriteEffectSet(Path("models"), error)) << error;
  int frames = 0;
  for (const ModelwriterEffectModel& model : modelwriterEffectSet) {
    // Models without frames have no frame list to read.
    if (model.frames[0] == nullptr) continue;
    for (const std::string& line : ReadFrameList(ModelwriterEffectFrameList(model).data(),
                                                 ModelwriterEffectFrameList(model).size())) {
      SCOPED_TRACE(line);
      // Each picture is read by its frame-list name through the engine's image reader, as the
      // effect would read it.
      std::unique_ptr<Image, decltype(&baimage_Destroy)> image(baimage_Read(("./models/textures/" + line).c_str()),
                                                               &baimage_Destroy);
      ASSERT_NE(image, nullptr);
      ASSERT_EQ(image->depth, 32);
      // The alpha byte of pixel (x, y) in a 32-bit image.
      const auto alpha = [&](int32_t x, int32_t y) { return image->pixels[y * image->stride + 4 * x + 3]; };
      const int32_t w = image->width, h = image->height;
      EXPECT_EQ(alpha(0, 0), 0);
      EXPECT_EQ(alpha(w - 1, h - 1), 0);
      uint8_t most = 0;
      // The strongest alpha along the middle row must show the ring.
      for (int32_t x = 0; x < w; ++x) most = std::max(most, alpha(x, h / 2));
      EXPECT_GE(most, 192) << "no ring across the middle";
      ++frames;
    }
  }
  // Ten pictures in total across the set's frame lists.
  EXPECT_EQ(frames, 10);
}

}  // namespace transient_test
