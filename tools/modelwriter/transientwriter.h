// The lake's short-lived effect models: flat squares lying on the water (splashes, the lure's
// drag and splash, ripples, mud) whose one untextured material takes the frames of a two-line
// ".ifl" frame list beside the model, and the bubbles, a square textured "bubble". Each square has
// two morph targets, the second grown to twice the size, joined by one interpolator of a second.
#pragma once

#include <cstdint>
#include <string>

struct Clump;
struct Image;

struct ModelwriterEffectModel {
  const char* file;       // "splash02.dff"
  const char* frames[2];  // the frame list's pictures, without extension; null: no frame list
  uint8_t colour[3];      // the pictures' colour
  float size;             // the square's side in metres
};
constexpr int32_t MODELWRITER_EFFECT_MODELS = 6;
extern const ModelwriterEffectModel modelwriterEffectSet[MODELWRITER_EFFECT_MODELS];

// The square of that side on y = 0, facing up, with its two morph targets; textured `textureName`
// when one is given, else untextured white. Null when the engine refuses a step.
Clump* ModelwriterEffectSquare(float size, const char* textureName);
// A 16 x 16 32-bit picture of a ring in the colour, wider with `frame`, clear around it.
Image* ModelwriterEffectFrame(int32_t frame, const uint8_t colour[3]);
// The model's frame list: its pictures' file names, one a line ending in CR LF; empty without one.
std::string ModelwriterEffectFrameList(const ModelwriterEffectModel& model);
// The strike effects: "strike0.dff", the indicator shown from a take until the hook-set window
// ends, and "strike1.dff" to "strike3.dff", the hook set's weak, middling and strong strike. Each is
// an upright exclamation mark of unlit, pre-lit squares in the xy plane facing -z (toward a camera
// whose rotation it takes), 0.75 units high about its origin.
struct ModelwriterStrikeModel {
  const char* file;
  uint8_t colour[3];
};
constexpr int32_t MODELWRITER_STRIKE_MODELS = 4;
extern const ModelwriterStrikeModel modelwriterStrikeSet[MODELWRITER_STRIKE_MODELS];
// The exclamation mark in the colour; null when the engine refuses a step.
Clump* ModelwriterStrikeMark(const uint8_t colour[3]);

// Every effect model into `modelFolder` (the strike effects too), its frame list beside it and its
// pictures (".png", which keep the clear around the ring) into "<modelFolder>/textures". The engine
// must be started with the world and morph plugins attached.
bool ModelwriterWriteEffectSet(const std::string& modelFolder, std::string& error);
