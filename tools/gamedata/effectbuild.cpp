/*
 * Writes the model writer's effect set into the model folder after making its "textures"
 * subfolder. It uses the running engine when one has started, and otherwise a model-writer engine
 * that lives for the call.
 */
#include "tools/gamedata/effectbuild.h"

#include "facet/core/badevice.h"
#include "platform/files.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/modelwriter/modelwriter.h"
#include "tools/modelwriter/transientwriter.h"

namespace {

void MakeEffectFolder(const std::string& folder) {
  // The added "/x" lets the loop reach the last part: "m/models/textures" makes "m", then
  // "m/models", then "m/models/textures".
  const std::string made = folder + "/x";
  for (size_t i = 1; i < made.size(); ++i)
    if (made[i] == '/') CreateDirectoryA(made.substr(0, i).c_str(), nullptr);
}

}  // namespace

bool BuildEffectModels(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  const std::string models = params.modelFolder.empty() ? folder + "/models" : params.modelFolder;
  MakeEffectFolder(models + "/textures");
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED)
    return ModelwriterWriteEffectSet(models, error);
  ModelwriterEngine engine;
  if (!engine.ok) return error = "cannot start an engine for the effect models", false;
  return ModelwriterWriteEffectSet(models, error);
}
