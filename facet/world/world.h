// What the engine core and the game call in the world layer. Attach runs
// after engine init and before engine open; it registers the world's engine
// plugins and its plugin data on the core registries.
#pragma once

#include <cstdint>

#include "facet/core/baresour.h"
#include "facet/core/p2core.h"
#include "facet/driver/d3d8/d3d8device.h"

// Returns 1 on success, 0 when a registration failed.
int32_t baworld_PluginAttach();

// The world's portable pipeline nodes (nodes/): the instance nodes leave one packet per mesh,
// the enumerate-lights nodes list the lights that reach the object, and the material scatter
// sends each packet through its material's pipeline, where "Light.csl" and "PostLight.csl"
// light the transformed vertices.
extern NodeDefinition nodeWorldSectorInstance;          // "WorldSectorInstance.csl"
extern NodeDefinition nodeWorldSectorEnumerateLights;   // "WorldSectorEnumerateLights.csl"
extern NodeDefinition nodeAtomicInstance;               // "AtomicInstance.csl"
extern NodeDefinition nodeAtomicEnumerateLights;        // "AtomicEnumerateLights.csl"
extern NodeDefinition nodeMaterialScatter;              // "MaterialScatter.csl"
extern NodeDefinition nodeLight;                        // "Light.csl"
extern NodeDefinition nodePostLight;                    // "PostLight.csl"

// The Direct3D 8 all-in-one nodes (d3d8pipe.h).
extern NodeDefinition nodeD3D8AtomicAllInOne;          // "nodeD3D8AtomicAllInOne.csl"
extern NodeDefinition nodeD3D8WorldSectorAllInOne;     // "nodeD3D8WorldSectorAllInOne.csl"

// The world's lighting cluster: Light pointers.
extern ClusterDefinition clusterLights;  // "Lights.csl"

// The driver's ambient light colour (AmbientLightColour), written by the world's lighting, is
// declared with the driver's wrappers.

// Destroy notify of the arena entries that keep prepared data (the portable nodes' instance
// entries among them); the arena clears the owner's slot after it, and the owner rebuilds when
// it finds it clear.
void ArenaDestroyNotify(ResEntry* entry);

// The body the stand-in nodes share: take the packet (or make it) and end it.
int32_t baworld_NodeBody(PipelineNode* self, const PipelineExecuteParams* params);
// Pipeline-node init over zeroed private data.
int32_t baworld_PipelineNodeInit(PipelineNode* self);
