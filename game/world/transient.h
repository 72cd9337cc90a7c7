// Short-lived effects: splashes, ripples, wakes, mud, bubbles and the strike indicators.
//
// A TransientObject plays its model's main animation once and then ends, or loops. An
// IFLTransientObject also walks a frame list: a ".ifl" text file beside the model ("splash02.dff"
// -> "splash02.ifl") names one texture a line; the frames replace each other on the model's
// material while its morph targets blend over the effect's duration.
//
// The lake scene owns one TransientObjectManager. It keeps the live effects (stepped and drawn
// each frame; an effect that ends is deleted by the manager, even in the middle of its Update
// pass) and the templates: the lake's effect models, loaded once so that their frame textures stay
// in the current dictionary for the effects made later. The manager also carries the tint that
// frame-list templates made with tinting on apply to their pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/world/object.h"
#include "toolbox/tbarray.h"

struct Image;
struct Texture;
class TransientObjectManager;

// Room for a frame's texture name, terminator included.
constexpr size_t TRANSIENT_NAME_SIZE = 32;

class TransientObject : public Object {
 public:
  // Loads the model when a name is given; registers with the manager when there is one and the
  // model loaded (a template while the manager builds templates, else a live effect).
  TransientObject(const char* modelName, TransientObjectManager* manager);
  ~TransientObject() override;

  // Runs the main animation on; at its end restarts (loop) or ends the effect. A model without
  // an animation has no end: its creator deletes it.
  void Update(float dt) override;

  TransientObjectManager* manager = nullptr;
  bool loop = false;

 protected:
  // Deletes the effect through its manager, or itself without one. Nothing may touch `this` after.
  void End();
};

class IFLTransientObject : public TransientObject {
 public:
  // duration: seconds for the whole frame list.
  IFLTransientObject(const char* modelName, float duration, TransientObjectManager* manager);
  ~IFLTransientObject() override;

  // elapsed += dt; at most one frame advance a call; past the last frame restarts (loop) or ends;
  // the morph time follows elapsed / duration. Nothing without frames or duration.
  void Update(float dt) override;

  TBArray<Texture*> frames{0, 5};  // one reference each
  float duration = 0.0f;
  float frameTime = 0.0f;  // duration / number of frames
  float elapsed = 0.0f;
  int32_t currentFrame = 0;
  char currentTexture[TRANSIENT_NAME_SIZE] = {};

 private:
  void LoadFrames(const char* modelName);
  void ApplyFrame(int32_t frame);
};

// The effect tint (red, green, blue), from the lake's lighting.
struct TransientTint {
  uint8_t red = 128;
  uint8_t green = 128;
  uint8_t blue = 128;
};

class TransientObjectManager {
 public:
  TransientObjectManager() = default;
  // Deletes every live effect and every template.
  ~TransientObjectManager();
  TransientObjectManager(const TransientObjectManager&) = delete;
  TransientObjectManager& operator=(const TransientObjectManager&) = delete;

  // A new effect with this manager; with asTemplate it becomes a template (never stepped or
  // drawn). Null, with nothing kept, when the model does not load.
  TransientObject* CreateObject(const char* modelName, bool asTemplate, bool loop);
  IFLTransientObject* CreateIFLObject(const char* modelName, float duration, bool asTemplate, bool loop);
  // Deletes a live effect and drops it from the live list; null deletes every live effect. An
  // effect that is not live is left alone.
  void DeleteObject(TransientObject* effect);

  // Update(dt) of every live effect once; effects that end (or are deleted) meanwhile drop out
  // without any other missing its step. Effects made during the pass wait for the next one.
  void Update(float dt);
  // Render(camera) of every live effect.
  void Render(Camera* camera);

  // The tint the frame lists of templates made while tinting is on apply to their pictures.
  void SetTint(uint8_t red, uint8_t green, uint8_t blue) { tint = {red, green, blue}; }
  void SetTinting(bool on) { tinting = on; }

  // Called by the effects' constructors.
  void Register(TransientObject* effect);

  TBArray<TransientObject*> live{0, 5};
  TBArray<TransientObject*> templates{0, 5};
  std::vector<std::string> templateNames;  // the file-name part of each template's model
  bool buildingTemplate = false;           // set only while a template is constructed
  const char* pendingName = nullptr;
  TransientTint tint;
  bool tinting = false;
  // The strike indicator while it shows (the fish code's); DeleteObject forgets it with it.
  TransientObject* strikeIndicator = nullptr;

 private:
  bool updating = false;  // inside Update: deleted slots are cleared, then compacted
};

// The tint rule on 32-bit pixels (red, green, blue, alpha): T = mean of the tint / 255, p = mean
// of the pixel / 255; p >= 0.85 gives white, else each colour min(255, trunc(tint channel x p / T)).
// Alpha stays.
void TintPixel(uint8_t* rgba, const TransientTint& tint);
// Every pixel of a 32-bit image; other depths are left alone.
void TintImage(Image* image, const TransientTint& tint);

// A frame-list line as a texture name: empty lines give false; a line with a "." keeps at most
// three characters after the first "."; a carriage return at its end is dropped; the name is cut
// to fit TRANSIENT_NAME_SIZE.
bool FrameListName(const char* line, size_t length, char (&name)[TRANSIENT_NAME_SIZE]);
// The names of a frame list's text, lines ending at a line feed.
std::vector<std::string> ReadFrameList(const char* text, size_t size);
// "a\b\splash02.dff" -> "a\b\splash02.ifl" (the name cut at its last ".", ".ifl" appended).
std::string FrameListFileName(const char* modelName);
