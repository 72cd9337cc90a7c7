// The model writer: ".dff" models built in code and written with the engine's
// own baclump_StreamWrite, their textures with rtbmp_ImageWrite and
// rtpng_ImageWrite. The engine must be open with the world's modules attached
// (ModelwriterEngine does that for the program; ModelwriterAttach between
// engine init and open for anyone else).
//
// The models:
// - "cube.dff": a textured, prelit cube of two materials (four faces textured
//   "crate", two untextured with alpha 200) on a turned root frame, a point
//   light on a child frame and a camera on another; "crate.bmp".
// - "twins.dff": two atomics sharing one geometry (a textured quad, "reed"), on
//   the root frame and a child frame; "reed.png".
// - "fin.dff": one atomic whose geometry has two morph targets.
// - "swell.dff": a quad whose far edge rises and falls over three morph
//   targets, run by three interpolators of one second each (0 -> 1, 1 -> 2,
//   2 -> 0) chained in a loop.
// - "grid.dff": one atomic on a 16 x 16 grid of rolling ground with its
//   collision tree.
// - "patches.dff": one atomic drawn from a patch mesh: a quad patch rising to a
//   dome ("crate") and a triangle patch off one of its edges ("reed"), textured,
//   with normals smoothed across the seam, written with the patch plugin's
//   rights and type 0.
// - "x.dff": the three-bone chain that the animation writer's "x.anm" and
//   "x-01.anm" move (node ids 499, 500 and 501), a bone box on each frame,
//   under a turned root frame; the first bone's frame holds the hierarchy.
// - "x-no500.dff": the same chain without node 500 (501 hangs from 499), on
//   which the game animates its first sub-hierarchy from node 0.
// - "x502.dff": the chain one node longer (node ids 499, 500, 501 and 502, each the child of the one
//   before), for the game's sub-hierarchies from node 502.
// - "band.dff": a wall facing -z on an unturned root, 2 x 3 metres, from y = 1 down to y = -2 in
//   4 x 12 quads, prelit white, with a second texture-coordinate set (zero), textured "crate": what
//   the game fades under the water.
// - "skinbox.dff": a box two metres long (24 vertices, a colour a face) skinned
//   with two weights a vertex on the three-bone chain of nodes 499, 500 and 501
//   that "x.anm" animates, drawn through the plain skin pipeline (rights 0x116,
//   type 1).
// - "skinpatches.dff": the patch model's mesh skinned on that chain, the chain
//   below its turned root frame as in "patches.dff": each control point on the
//   bones of the joints it lies between (by its x; two weights between joints,
//   one before the first and past the last), written with the patch plugin's
//   rights and type 0, so that the reader picks the skinned patch pipeline.
//
// The models with material effects (effectswriter.cpp), each a lit plate of
// two materials whose atomic is on the effect pipeline, textured "crate":
// - "sheen.dff": an environment map "sheen" of coefficient 0.5;
// - "dual.dff": a dual texture "moss" blended (5, 6) on one material, (2, 2)
//   on the other;
// - "bump.dff": a bump map from the height picture "ripple", coefficient 0.4;
// - "bumpenv.dff": that bump map under the environment map;
// with their pictures "crate.bmp", "ripple.bmp", "sheen.bmp" and "moss.bmp".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "tools/toolengine/toolengine.h"

struct BoundingBox;
struct Clump;
struct Frame;
struct Geometry;
struct Image;
struct MatrixWeights;
struct Sector;
struct Skin;
struct Stream;
struct Texture;
struct World;
struct WorldSector;
namespace modelwriter {
struct MeshBuild;
}

// Attaches the world library as the game does (baworld_PluginAttach), then the
// plugins whose data the models carry, in the game's order (collision, morph,
// hierarchical animation, skin, patch). Between engine init and open; false
// when a registration failed.
bool ModelwriterAttach();
// The same with the material-effects plugin in its place (collision, material
// effects, morph, hierarchical animation, skin, patch), for the models with effects.
bool ModelwriterAttachWithEffects();

// The textures' pictures: "crate" 32 x 32 at 32 bits, "reed" 16 x 16 at 8 bits.
Image* ModelwriterCrateImage();
Image* ModelwriterReedImage();

// The models as clumps; null when the engine refuses a step.
Clump* ModelwriterCube();
Clump* ModelwriterTwins();
Clump* ModelwriterFin();
Clump* ModelwriterSwell();
Clump* ModelwriterGrid();
Clump* ModelwriterPatches();
// The patch model skinned: the chain's frames below the root, the atomic on the root.
Clump* ModelwriterSkinnedPatches();
// The skinned box on a root frame turned about y; its hierarchy sits on the chain's first frame,
// a child of the root, and the atomic on the root (skinwriter.cpp).
Clump* ModelwriterSkinnedBox();
// The grid model of that many cells a side.
Clump* ModelwriterGridClump(int32_t cells);
// "x.dff" and "x-no500.dff".
Clump* ModelwriterChain();
Clump* ModelwriterChainWithout500();
Clump* ModelwriterChain502();
constexpr int32_t BAND_WALL_COLUMNS = 4;
constexpr int32_t BAND_WALL_ROWS = 12;
constexpr float BAND_WALL_HALF_WIDTH = 1.0f;
constexpr float BAND_WALL_TOP = 1.0f;
constexpr float BAND_WALL_BOTTOM = -2.0f;
Clump* ModelwriterBandWall();
// The chain's frames below `parent`, each the child of the one before, a metre
// apart along x: node ids 499, 500 and 501 (500 left out when asked), the first
// holding a hierarchy of those nodes (standard keyframes, flags 0: the loader
// sets its own). `bones` gets them in node order. False when a step failed;
// what was made hangs below `parent`.
bool ModelwriterChainFrames(Frame* parent, bool withNode500, std::vector<Frame*>& bones);
// The same for a chain of these node ids.
bool ModelwriterChainFramesOf(Frame* parent, const std::vector<int32_t>& ids, std::vector<Frame*>& bones);
// A skin of `numVertices` vertices on those bones (node i is bones[i]), with these weights and
// bone indices a vertex; each bone's skin-to-bone matrix takes the space of `owner` (the frame of
// the skinned atomic, above the chain) to the bone's as the frames stand now, so that the chain as
// built leaves every vertex in place. Null when the engine refuses it.
Skin* ModelwriterChainSkin(const Frame* owner, const std::vector<Frame*>& bones, int32_t numVertices,
                           const MatrixWeights* weights, const uint32_t* indices);
// A grid of cells x cells squares (two triangles each, half a metre across) over
// rolling ground, with its collision tree built; one reference, null when the
// engine refuses a step.
Geometry* ModelwriterGridGeometry(int32_t cells);

// The tree cards (treewriter.cpp): two quads crossed on the vertical axis, `width` across and
// `height` tall from y = 0, each textured from both sides with `textureName`, prelit white.
Clump* ModelwriterTreeCards(const char* textureName, float width, float height);
// A 32 x 64 picture of a tree of one of TREE_LOOKS looks (cone or round crown over a trunk),
// 32-bit, clear (alpha 0) around it.
constexpr int32_t TREE_LOOKS = 5;
Image* ModelwriterTreeImage(int32_t look);

struct ModelwriterModel {
  const char* file;  // "cube.dff"
  Clump* (*build)();
};
extern const ModelwriterModel modelwriterModels[10];
// The models of the game's own tests ("x502.dff", "band.dff"), also written by ModelwriterWriteAll.
extern const ModelwriterModel modelwriterGameModels[2];

// The effect models' pictures, 32-bit: "ripple" 32 x 32 heights in grey,
// "sheen" 32 x 32 sky over water, "moss" 16 x 16.
Image* ModelwriterRippleImage();
Image* ModelwriterSheenImage();
Image* ModelwriterMossImage();
// A texture of that name on a raster holding the 32-bit image (the image stays
// the caller's); null when the engine refuses a step.
Texture* ModelwriterTexture(const char* name, Image* image);
Clump* ModelwriterSheen();
Clump* ModelwriterDual();
Clump* ModelwriterBump();
Clump* ModelwriterBumpEnv();
extern const ModelwriterModel modelwriterEffectModels[4];
// The effect models and their pictures into the folder (the engine must be able
// to make rasters). False, with a reason in error, when one cannot be made or written.
bool ModelwriterWriteEffectModels(const std::string& folder, std::string& error);
// One model into the folder under its file name; false, with a reason in error.
bool ModelwriterWriteModel(const std::string& folder, const ModelwriterModel& model, std::string& error);

// What `write` puts into a memory stream; empty when it fails.
std::vector<uint8_t> ModelwriterStreamBytes(const std::function<bool(Stream*)>& write);
// The clump chunk as baclump_StreamWrite writes it; empty when it fails.
std::vector<uint8_t> ModelwriterClumpBytes(const Clump* clump);

// Worlds as the import toolkit leaves them, every record and array from the engine
// allocator. An atomic sector of `numVertices` vertices (a ribbon across `tight`
// with normals, prelit colours and the texture sets) and `numTriangles` triangles
// of materials 0 and 1 alternately; `seed` sets the values apart. Its plugins are
// constructed.
WorldSector* ModelwriterSector(const BoundingBox& tight, uint16_t numVertices, uint16_t numTriangles,
                               int32_t numTexCoordSets, int32_t seed);
// A plane sector cutting axis `axis` (0 x, 1 y, 2 z).
Sector* ModelwriterPlane(int32_t axis, float value, Sector* left, Sector* right, float leftValue, float rightValue);
// A world of that tree (the created world's own sector gives way), `numMaterials`
// materials of their own colours, sector boxes set and meshes built; null when the
// meshes could not be built (the world destroyed).
World* ModelwriterWorld(Sector* root, const BoundingBox& bounds, uint32_t flags, int32_t numTexCoordSets,
                        int32_t numMaterials);
// "The pond": three sectors of ribbons under two planes with overlapping cells, one
// with an auxiliary tree, two materials; world flags as given (texture sets from
// 0x04 and 0x80).
World* ModelwriterPond(uint32_t flags);
// The viewer's pictures (viewerwriter.cpp): a cube of positions only and an opaque bright
// material, without the light flag, on a turned root frame; a lit board of an opaque material
// with a pane of the alpha-200 material half a metre before it, out past its left edge; and "the
// shore", four sectors of rolling ground of 8 x 8 one-metre cells (x = 0 splits, then z = 0 on
// each side), lit, with normals, one material each: grass, sand, reeds, mud.
Clump* ModelwriterUnlitCube();
Clump* ModelwriterPane();
World* ModelwriterShore();
// Gives every sector of the world a collision tree over its triangles; false
// when one could not be built.
bool ModelwriterAddSectorCollision(World* world);
// The world chunk as babinwor_StreamWrite writes it; empty when it fails.
std::vector<uint8_t> ModelwriterWorldBytes(const World* world);
// Writes every model and texture into the folder. False, with a reason in error,
// when one cannot be made or written.
bool ModelwriterWriteAll(const std::string& folder, std::string& error);

// One line per chunk of a model file, indented by depth: "type size". Chunks
// that hold chunks are opened; false when a chunk overruns the one around it or
// the top-level chunks do not add up to the bytes.
bool ModelwriterDump(const uint8_t* bytes, size_t size, std::vector<std::string>& lines);

// A started engine over a driver that draws nothing, with the world and the
// plugins of every model attached (ModelwriterAttachWithEffects).
struct ModelwriterEngine : ToolEngine {
  ModelwriterEngine();
};

// The lake objects' models (objectwriter.cpp), lit by their material colour:
// a panel of exactly `triangles` triangles, a strip of quads `width` long along x from -width / 2,
// lying flat at y = height and `depth` deep in z (depth > 0), or standing from y = 0 to `height`
// in the plane z = 0 (depth 0).
Clump* ModelwriterPanel(int32_t triangles, float width, float height, float depth, RGBA colour);
// A flat grid of across x along quads, `width` along x and `depth` along z, centred, at y = height.
Clump* ModelwriterDeck(int32_t across, int32_t along, float width, float height, float depth, RGBA colour);
// The structure on a lake's bottom as a closed solid standing from y = 0 in `colour`, lighter on
// top: a stump 1.45 tall flaring into its roots, a boulder 2.5 across and 1.6 high, or a log 9
// long along x lying on the ground with two broken branches.
enum ModelwriterStructureKind : int32_t { STRUCTURE_STUMP = 0, STRUCTURE_BOULDER, STRUCTURE_LOG };
Clump* ModelwriterStructure(ModelwriterStructureKind kind, RGBA colour);
// The current angler's models (anglerwriter.cpp, from the closed solids of gearwriter.cpp):
// "R61.dff" (the boat's hull with its collision tree), "cursor01@.dff" (the marker buoy),
// "Fisherman.dff" and "Fisherwoman.dff" (the figures with the skeleton chain 502, 101 the reel
// hand, 103 the rod's point, 102 the side point), "FishingPole.dff" and "FishingPoleTop.dff" (the
// rod, 2.4 long along z, centred, with the bend nodes 107 at its butt to 100 at its tip),
// "SpinReel.dff", "CastReel.dff" and "hook.dff".
constexpr int32_t MODELWRITER_ANGLER_MODELS = 9;
extern const ModelwriterModel modelwriterAnglerModels[MODELWRITER_ANGLER_MODELS];
constexpr int32_t MODELWRITER_ANGLER_NODES = 4;
extern const int32_t modelwriterAnglerNodeIDs[MODELWRITER_ANGLER_NODES];
constexpr int32_t MODELWRITER_ROD_NODES = 8;
extern const int32_t modelwriterRodNodeIDs[MODELWRITER_ROD_NODES];
constexpr float MODELWRITER_ROD_LENGTH = 2.4f;
constexpr float MODELWRITER_ROD_BEND_DURATION = 1.0f;
// The figures' animation slots: 0 idle, 1 long cast, 2 middle cast, 3 short cast, 4 retrieve,
// 5 seated; their lengths in seconds.
constexpr int32_t MODELWRITER_ANGLER_SLOTS = 6;
constexpr int32_t FISHERMAN_WRITER_SEATED = 5;
extern const float modelwriterAnglerDurations[MODELWRITER_ANGLER_SLOTS];
// "Fisherman.anm" and "Fisherman-01.anm" .. "-05.anm", the same of "Fisherwoman", and the rods' bend
// "FishingPole.anm" and "FishingPoleTop.anm" into the folder; false, with a reason in error.
bool ModelwriterWriteAnglerAnimations(const std::string& folder, std::string& error);
// The boat with its motors (anglerwriter.cpp): the hull of "R61.dff" with its collision tree (4.5
// long, 1.8 wide, the deck 0.4 above the water, the box of ModelwriterHull) and the motors' parts
// on the nodes 499 .. 505 under the root, each turning about its node: 499 the motors' root, 500 an
// empty node, 501 the big motor's clamp on the transom (its steering) with its propeller 502, 503
// the trolling motor's foot pedal, 504 the trolling motor's mount at the bow (its change from
// stowed to down in the water, and its head's turning) with its propeller 505; each part-carrying
// node holds its parts on a node 100 above it (601 .. 605). "R61.anm" and "R61-01.anm" ..
// "R61-06.anm" fill animation slots 0 to 6, slot n turning the sub-tree from node 499 + n (2 the
// big motor's steering, 3 its propeller, 4 the pedal, 5 the motor change, 6 the trolling motor's
// propeller).
Clump* ModelwriterBoat();
// The boat's animations into the folder; false, with a reason in error. The motor change lasts
// 31 frames at 30 a second.
bool ModelwriterWriteBoatAnimations(const std::string& folder, std::string& error);
extern const ModelwriterModel modelwriterBoatModel;

// The gear as closed solids (gearwriter.cpp), prelit and lit: the boat's hull (4.5 long along z,
// bow toward +z, 1.8 wide, its deck 0.4 above the water) with its console, seats and motors, with
// its collision tree when asked; the rod (MODELWRITER_ROD_LENGTH along z, centred, the butt toward
// -z); the reels, textured "SpinSheet" or "CastSheet" and "PoleBase"; the hook (1.8 cm along z);
// the marker buoy (0.7 tall from y = 0); the figures (1.8 and 1.7 tall from y = 0, facing +z) textured
// "Fisherman" or "Fisherwoman". The figures' skins are 64 x 64 and the sheets 32 x 32, 32-bit.
Clump* ModelwriterHull(bool collision);
// The hull's parts as ModelwriterHull builds them, into the build, with or without the motors'
// housings; the motors' material, and the housings of the big motor (on the transom) and of the
// trolling motor (at the bow) in it.
void ModelwriterHullBuild(modelwriter::MeshBuild& build, bool motors);
int32_t ModelwriterMotorMaterial(modelwriter::MeshBuild& build);
void ModelwriterBigMotorBuild(modelwriter::MeshBuild& build, int32_t motor);
void ModelwriterTrollingMotorBuild(modelwriter::MeshBuild& build, int32_t motor);
Clump* ModelwriterRodShape();
Clump* ModelwriterReelShape(bool casting);
Clump* ModelwriterHookShape();
Clump* ModelwriterBuoyShape();
Clump* ModelwriterFigureShape(bool woman);
Image* ModelwriterSkinImage(bool woman);
enum ModelwriterGearSheet : int32_t { GEAR_SHEET_SPIN = 0, GEAR_SHEET_CAST = 1, GEAR_SHEET_POLE_BASE = 2 };
Image* ModelwriterGearSheetImage(ModelwriterGearSheet sheet);

// The fish (fishwriter.cpp), built to the game's fish-model convention: a body a metre long, nose
// toward +z, skinned on a chain of nodes 502 (the root), 503 (the bend), 504 (the second bend) and
// 505 (the tail), each the child of the one before, at the joints below along z, each vertex on the
// bone it lies on and handed over to the next one near a joint, so that the swims bend the body;
// one material textured `textureName` (none when null), prelit dark back to pale belly, the eyes and
// a catfish's barbels on the dark eye of the fish pictures.
constexpr int32_t MODELWRITER_FISH_NODES = 4;
extern const int32_t modelwriterFishNodeIDs[MODELWRITER_FISH_NODES];
extern const float modelwriterFishJoints[MODELWRITER_FISH_NODES];  // z of each joint in the model
Clump* ModelwriterFish(const char* textureName);
// The body's shape by species group: five rings from the nose back (z, half width, half height)
// eased into a smooth body with a rounded snout; the tail fin's half height; how far the back's
// ridge rose over the middle rings on the plain spindle the shapes were first (it still sets the
// model's box, which the game sizes a fish by: the whole fish fits that box exactly, the nose at
// z 0.5 and the tail fin's tips at -0.6); how deep the tail is forked (0 square, 1 to the root);
// the fins on the back and the belly; a catfish's barbels' length (0 none). Every fish has a pair
// of pectoral fins and an eye on each side. The shapes: "bass" (ModelwriterFish's), "pike",
// "panfish", "catfish", "trout", "perch", "striper" and "whitefish"; the bones and joints are the
// same in every one.
constexpr int32_t MODELWRITER_FISH_RINGS = 5;
constexpr int32_t MODELWRITER_FISH_FINS = 4;
struct ModelwriterFishRing {
  float z, halfWidth, halfHeight;
};
enum ModelwriterFishFinSide : int32_t { FISH_FIN_BACK = 0, FISH_FIN_BELLY };
// A fin upright on the back or the belly with its base from z `from` back to `to`; none when its
// height is 0.
struct ModelwriterFishFin {
  ModelwriterFishFinSide side;
  float from, to, height;
};
struct ModelwriterFishShape {
  const char* name;
  ModelwriterFishRing rings[MODELWRITER_FISH_RINGS];
  float tailHalfHeight;
  float dorsal;
  float fork;
  ModelwriterFishFin fins[MODELWRITER_FISH_FINS];
  float barbel;
};
constexpr int32_t MODELWRITER_FISH_SHAPES = 8;
extern const ModelwriterFishShape modelwriterFishShapes[MODELWRITER_FISH_SHAPES];
Clump* ModelwriterFishOfShape(const ModelwriterFishShape& shape, const char* textureName);
// A 16 x 16 picture from the back's colour to the belly's, barred.
Image* ModelwriterFishImage(RGBA back, RGBA belly);
// The fish as folder/file and its three animations beside it (the animation writer's
// AnimwriterWriteFish under the file's name without extension). False, with a reason in error.
bool ModelwriterWriteFish(const std::string& folder, const std::string& file, const char* textureName,
                          std::string& error);
// The picture as a PNG file.
bool ModelwriterWriteFishPicture(const std::string& path, RGBA back, RGBA belly);
// The fish of that shape as folder/file with its three animations.
bool ModelwriterWriteFishOfShape(const std::string& folder, const std::string& file, const ModelwriterFishShape& shape,
                                 const char* textureName, std::string& error);
// A species' markings on its flank (u from the nose to the tail, v from the back to the belly).
enum ModelwriterFishMarks : int32_t {
  FISH_MARKS_PLAIN = 0,
  FISH_MARKS_BARS,      // dark bars down the flank (perch, sunfish)
  FISH_MARKS_STRIPE,    // one dark band from gill to tail (largemouth)
  FISH_MARKS_STRIPES,   // thin dark lines along the flank (striped and white bass)
  FISH_MARKS_SPOTS,     // dark spots over the back and flank (trout, crappie)
  FISH_MARKS_PALE_SPOTS,  // pale spots on a dark flank (pike, lake trout)
  FISH_MARKS_CHAIN,     // a dark net over the flank (pickerel)
  FISH_MARKS_BLOTCHES,  // dark blotches (muskie, tiger muskie, bullhead)
};
struct ModelwriterFishLook {
  RGBA back, belly, marks;
  ModelwriterFishMarks pattern;
};
// A 64 x 32 32-bit picture of the look; `seed` places the spots and blotches.
Image* ModelwriterFishLookImage(const ModelwriterFishLook& look, uint32_t seed);

// The lures' nodes: the line's tie (at the nose) under the body's root.
constexpr int32_t MODELWRITER_LURE_TIE_NODE = 100;
// The catalogue's lures by kind (lurewriter.cpp), closed solids about a metre long along z (nose
// toward +z at MODELWRITER_LURE_NOSE), with the tie (node 100) at the nose under the body's root
// (node 101). The body wears `mainTexture`; the second part (a lip, a blade, a skirt, the belly, the
// hooks of a plug) wears `secondTexture`, else the main one. `scale` sizes the whole (the hook,
// which the fishing line also draws unscaled, is made at its true size).
constexpr float MODELWRITER_LURE_NOSE = 0.5f;
enum ModelwriterLureKind : int32_t {
  LURE_KIND_POPPER = 0,
  LURE_KIND_MINNOW,
  LURE_KIND_FROG,
  LURE_KIND_WALKER,
  LURE_KIND_BUZZBAIT,
  LURE_KIND_LIPLESS,
  LURE_KIND_CRANK,
  LURE_KIND_CRANK_DEEP,
  LURE_KIND_INLINE_SPINNER,
  LURE_KIND_SPINNERBAIT,
  LURE_KIND_TANDEM,
  LURE_KIND_TAIL_SPINNER,
  LURE_KIND_JIG,
  LURE_KIND_SPOON,
  LURE_KIND_WORM,
  LURE_KIND_FLAT_WORM,
  LURE_KIND_CURL_WORM,
  LURE_KIND_SOFT_JERK,
  LURE_KIND_LIZARD,
  LURE_KIND_GRUB,
  LURE_KIND_PORK,
  LURE_KIND_HOOK,
  LURE_KIND_SPLIT_SHOT,
  LURE_KIND_CAROLINA,
  LURE_KIND_TEXAS,
  LURE_KIND_JIGHEAD,
};
Clump* ModelwriterLureOf(ModelwriterLureKind kind, const char* mainTexture, const char* secondTexture, float scale = 1.0f);
// The lure as folder/file; with a duration, an animation of that many seconds beside it (the
// file's name with ".anm"): running, the body rolls and swings about its root, at rest at both ends;
// else it holds still (which keeps the tie's node reachable on a lure that does not swim). False,
// with a reason in error.
bool ModelwriterWriteLureOf(const std::string& folder, const std::string& file, ModelwriterLureKind kind,
                            const char* mainTexture, const char* secondTexture, float scale, float duration,
                            bool running, std::string& error);
// A 32 x 32 32-bit lure picture: the back's colour over the belly's, scaled, an eye at the nose's
// end (u 1); `seed` sets the grain.
Image* ModelwriterLureImage(RGBA back, RGBA belly, uint32_t seed);

// The scattered plants (plantwriter.cpp): a 32 x 64 32-bit picture of a plant, its foot on the
// bottom row, clear (alpha 0) around it, for ModelwriterTreeCards; and the lily pad, a thin closed
// disc of that radius on y = 0 with a flower on it.
enum ModelwriterPlantLook : int32_t { PLANT_LOOK_WEED = 0, PLANT_LOOK_REEDS, PLANT_LOOK_GRASS, PLANT_LOOK_HAIRGRASS };
Image* ModelwriterPlantImage(ModelwriterPlantLook look, uint32_t seed);
Clump* ModelwriterLilyPad(float radius);
// A tuft of fourteen stalks standing from the ground within `radius`, up to `height` tall: two crossed
// blades each, both faces, narrowing and leaning towards the tip, brown at the foot and green at
// the tip in the vertices' own colours; `seed` places them.
Clump* ModelwriterWeedStalks(float radius, float height, uint32_t seed);
