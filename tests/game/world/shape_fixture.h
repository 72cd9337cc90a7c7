// The engine as the game starts it, with a scratch folder made the current folder: the model
// writer's models and the animation writer's chain animations written into it (and
// "./models/textures/" made), so that shapes load them by their plain names. The band, the lake,
// the lists and the image path are put back after each test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/world/object.h"
#include "game/world/overlay_fixture.h"
#include "game/world/shape.h"

class ShapeTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The scratch folder's POSIX path of a name.
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  // Writes the turning animation of that many nodes under the name; fails the test when it cannot.
  void WriteTurn(const std::string& name, int32_t numNodes, float duration = 1.0f);
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> ReadBytes(const std::string& name);
  // Copies a file of the folder under another name.
  void Copy(const std::string& from, const std::string& to);

  std::string folder;
  std::string savedFolder;
};

// Owns a shape or an object: deleted at the end of the test, before the engine stops.
using OwnedShape = std::unique_ptr<Shape>;
using OwnedObject = std::unique_ptr<Object>;
