// The engine the file writers run: started over a driver that draws nothing and
// accepts every request, with the writer's plugins attached between init and open; it reads BMP
// and PNG pictures as the game does.
#pragma once

struct ToolEngine {
  // attach registers the writer's modules and plugins; false fails the start.
  explicit ToolEngine(bool (*attach)());
  ~ToolEngine();
  ToolEngine(const ToolEngine&) = delete;
  ToolEngine& operator=(const ToolEngine&) = delete;
  bool ok = false;
};
