#include "game/world/scene.h"

Scene* CurrentScene = nullptr;

Scene::Scene() {
  if (CurrentScene == nullptr) CurrentScene = this;
}

Scene::~Scene() {
  if (CurrentScene == this) CurrentScene = nullptr;
}

void Scene::Update(float) {}

void Scene::Render() {}
