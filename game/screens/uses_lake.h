// What the screens, the tournament and career rules and online play use of the game shell and
// the lake world, one line an entry, with where it lives. The lake reaches the screens back only
// through its table (game/world/screens.h).
//
// Loops and scenes
//   ProgramLoop (Frame, Update, Render, DrawOverlays), TheApplication->loop, the quit flag
//                                                     game/world/programloop.h, application.h
//   Scene, CurrentScene, SceneKind (lake or small), the new-day request          game/world/scene.h
//   LakeScene (EndTrip, ChangeWeather, SetDetailLevel, the menu flag)        game/world/lakescene.h
//   SmallScene: under the menus and the loading screen                      game/world/smallscene.h
//   ResetMusicCues; the sound groups                                         game/world/gamesound.h
// The angler and the trip
//   Player, ThePlayer (name, folder, profiles, the settings and ApplySettings, the trip set-up's
//     choices, the lake objects)                                                game/world/player.h
//   the game pads (TheApplication->gamePads)           game/world/application.h, game/world/gamepad.h
//   TripConditions, TheTripConditions (SetLake, Randomize, ChooseConditions)
//                                                                        game/world/tripconditions.h
//   Lake, TheLake (GetTimeOfDay as hour x 100 + minute, GetHoursElapsed, SetElapsedTime,
//     UpdateClock, weather, water clarity and temperature), GetWaterDepth, LakeFishStats
//                                                                                 game/world/lake.h
// The lake's objects
//   Object, Structure, the collision and attraction walks, ObjectWaterLevel     game/world/object.h
//   FixedObjectManager's cache: the fixed objects made                    game/world/fixedobjects.h
// Drawing, models and sounds
//   FacetBuffer (CreateTextures, DestroyTextures, SetPriority)            game/world/facetbuffer.h
//   Lights (EnableDirectional, EnableAmbient)                                   game/world/lights.h
//   Shape (CloneFrom, ReleaseClump)                                              game/world/shape.h
//   the game's sound object: TBSound::Instance                      game/screens/uses_toolbox.h
//   CatchRecord: a kept fish as saved games hold it                            game/world/player.h
// (The loading screen's file-open notification is the Toolbox's: TBFileOpenedNotify,
// toolbox/tbfile.h, which the start-up points at LoadingFileOpened.)
#pragma once

#include "game/world/application.h"
#include "game/world/facetbuffer.h"
#include "game/world/fixedobjects.h"
#include "game/world/gamepad.h"
#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/lights.h"
#include "game/world/object.h"
#include "game/world/player.h"
#include "game/world/programloop.h"
#include "game/world/scene.h"
#include "game/world/shape.h"
#include "game/world/smallscene.h"
#include "game/world/tripconditions.h"
