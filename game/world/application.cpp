/*
 * Defines the application pointer that the lake world and front end read.
 */
#include "game/world/application.h"

Application* TheApplication = nullptr;
