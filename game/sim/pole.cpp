#include "game/sim/pole.h"

#include "game/world/player.h"

const char* const kPoleModels[POLE_MODELS] = {"models\\FishingPole.dff", "models\\FishingPoleTop.dff",
                                              "models\\FishingPoleTop.dff"};

float PoleFrameTime = 0.0f;

PoleInfo& CurrentPoleInfo() { return ThePlayer.currentRod; }

Pole::Pole(const char*) : Object(nullptr), PoleInfo(CurrentPoleInfo()) {}

Pole::~Pole() = default;

void Pole::Reset() {}
void Pole::OrientFromPoints(Point3F&, const Point3F&, const Point3F&, const Point3F&) {}
void Pole::Update(float) {}
void Pole::Render(Camera* camera) { Object::Render(camera); }
void Pole::UpdateSlack() {}
void Pole::UpdateLineOut() {}
void Pole::UpdateLineTension() {}
void Pole::UpdateStrain(float) {}
void Pole::UpdateAim(float) {}
void Pole::PlaceInHands() {}
void Pole::Bend() {}
void Pole::ReadNodes() {}
float Pole::GripOffset(int32_t, int32_t) { return 0.0f; }
float Pole::GetLineGive() const { return 0.0f; }
