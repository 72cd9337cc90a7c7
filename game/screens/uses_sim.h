// What the control bars, the overlays, the catch dialog, the livewell and the tournament use of
// the angling simulation, with where it lives.
//   Boat (OnControl: 136 and 139 throttle steps, 137 and 138 steering; the main-motor flag, the
//     throttle, the remembered control, the heading)                                game/sim/boat.h
//   Pole: the retrieve value, the level, the line tension, the hooked fish, the drag
//                                                                                   game/sim/pole.h
//   Fisherman: the recall request                                              game/sim/fisherman.h
//   Lure, CreateLure: the lure's state and attached object                          game/sim/lure.h
//   Fish, FishPopulation, ThePopulation: the fish list       game/sim/fish.h, game/sim/fishpopulation.h
//   the species: GetSpecies, GetSpeciesName, GetSpeciesFactor, CreateSpeciesShape  game/sim/species.h
#pragma once

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
