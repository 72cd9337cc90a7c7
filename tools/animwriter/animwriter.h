// The animation writer: ".anm" files for the test models, written with the
// engine's own rphanim_AnimationWrite. The engine must be open with the
// hierarchical-animation plugin attached (AnimwriterEngine does that for the
// program).
//
// The models share a three-bone chain: node ids 499, 500 and 501, each the
// child of the one before. "x.anm" animates the whole chain for one second;
// "x-01.anm" animates the chain from node 500 on (the game's first
// sub-hierarchy) for two seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "facet/plugin/rphanim.h"
#include "tools/toolengine/toolengine.h"

constexpr int32_t ANIMWRITER_CHAIN_NODES = 3;
extern const int32_t animwriterChainIDs[ANIMWRITER_CHAIN_NODES];
extern const uint32_t animwriterChainFlags[ANIMWRITER_CHAIN_NODES];

// A rotation of `degrees` about a unit axis.
Quat AnimwriterRotation(V3d axis, float degrees);

// An animation of the standard scheme holding these keyframes; null when the
// engine refuses it.
Animation* AnimwriterAnimation(const std::vector<StdKeyFrame>& keyFrames, float duration);

// The chain's animations: three nodes and seven keyframes; two nodes (500
// and 501) and four keyframes.
Animation* AnimwriterChainAnimation();
Animation* AnimwriterChainTailAnimation();

// `numNodes` nodes of a chain (node i a metre along x from its parent but the first), each turning
// a quarter about z over `duration` seconds: two keyframes a node. For the game's extra slots
// ("x502-01.anm" ...), whose sub-hierarchies have their own node counts.
Animation* AnimwriterTurnAnimation(int32_t numNodes, float duration);
// Writes it as folder/name; false, with a reason in error.
bool AnimwriterWriteTurn(const std::string& folder, const std::string& name, int32_t numNodes, float duration,
                         std::string& error);

// The fish's animations on its chain of four nodes (502 root, 503, 504, 505, each along -z from the
// one before at the given joint offsets): slot 0 the slow swim (the bend, second bend and tail
// swing 10 degrees each way about y over a second), slot 1 the fast swim (25 degrees over 0.4 s),
// slot 2 the turn (every joint but the root bends 20 degrees one way and back over a second).
constexpr int32_t ANIMWRITER_FISH_NODES = 4;
Animation* AnimwriterFishAnimation(int32_t slot, const float (&jointOffsets)[ANIMWRITER_FISH_NODES]);
// Writes "<base>.anm", "<base>-01.anm" and "<base>-02.anm" into the folder for the model writer's
// fish; false, with a reason in error.
bool AnimwriterWriteFish(const std::string& folder, const std::string& base, std::string& error);

// Writes "x.anm" and "x-01.anm" into the folder. False, with a reason in
// error, when either cannot be made or written.
bool AnimwriterWriteChain(const std::string& folder, std::string& error);

// A started engine over a driver that draws nothing, with the plugin attached.
struct AnimwriterEngine : ToolEngine {
  AnimwriterEngine();
};
