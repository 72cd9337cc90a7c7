// The lake builder's effect models: the model writer's effect set (transientwriter.h) with their
// frame lists and pictures, in the model folder the lake scene loads them from.
#pragma once

#include <string>

struct LakeBuildParams;

// Into params.modelFolder, or "<folder>/models"; on the running engine, else on a model-writer
// engine. False with a reason.
bool BuildEffectModels(const std::string& folder, const LakeBuildParams& params, std::string& error);
