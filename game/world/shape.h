// A model: an engine clump read from a ".dff" file, up to ten hierarchical animations read from
// ".anm" files beside it ("boat.anm" for slot 0, "boat-01.anm" ... "boat-09.anm" for the
// sub-hierarchies), its bounds, an optional collision tree and the switches the object draw step
// reads. The shape is the node of the clump's frame.
//
// Loading: the clump chunk of the file; the bounds over every atomic's first morph target in the
// clump's space. With a base animation the clump's hierarchy (the first frame below the clump's
// that holds one) drives every atomic's skin with the animation current; further animations run
// on sub-hierarchies from node 500, 501 ... (slot 1, 2 ...), or all from node 502 with the
// shared-root switch (node index 0 where the id is missing). Only a model with a base animation
// gets its patch level callback (the global ShapePatchLevel) and its morph interpolators (n - 1 of
// one second between n >= 2 targets).
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "game/world/positionnode.h"
#include "toolbox/tbarray.h"

struct Animation;
struct AnimHierarchy;
struct Atomic;
struct Clump;
struct CollisionTree;
struct Frame;
struct Material;
struct NearestHitQuery;
struct RenderCamera;
struct Texture;

constexpr int32_t SHAPE_MAX_ANIMATIONS = 10;
// Node ids of the models' skeletons: slot n's sub-hierarchy hangs from 499 + n, or every slot's
// from the shared root.
constexpr int32_t SHAPE_FIRST_SUB_NODE = 500;
constexpr int32_t SHAPE_SHARED_SUB_NODE = 502;

// Shape flags.
enum ShapeFlags : uint32_t {
  SHAPE_FLAT_CARD = 1,     // exactly two triangles
  SHAPE_NEVER_CULLED = 2,  // drawn without the frustum test
  SHAPE_CLONE = 4,         // Clone: shares animations, hierarchies and collision tree with its source
  SHAPE_COPY = 8,          // CloneFrom: shares animations and collision tree
};

// Hierarchy flags the shapes give their hierarchies: update modelling and world matrices.
constexpr uint32_t SHAPE_HIERARCHY_FLAGS = 0x1000 | 0x2000;

// The shapes' patch tessellation level (the graphics options change it); 2 at start.
extern int32_t ShapePatchLevel;

class Shape : public PositionNode {
 public:
  // Node defaults, everything empty; then Load when a name is given.
  explicit Shape(const char* modelName = nullptr);
  ~Shape() override;
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  Frame* GetFrame() override;
  // radius = localRadius x the largest scale.
  void UpdateRadius() override;
  // True when the clump was read; a missing, truncated or clump-less file leaves the shape empty.
  virtual bool Load(const char* modelName);
  // Frees what the shape owns (a clone's or copy's shared parts stay with their source).
  virtual void Unload();
  // 0 when nothing was drawn: no clump, or the sphere outside the camera's frustum.
  virtual int32_t Render(const RenderCamera* camera);
  // Advances the slot's animation by `time` seconds, wrapping at the duration; nothing for a slot
  // at or beyond the count.
  virtual void SetAnimation(int32_t slot, float time);

  // A slot below 10 gets a new sub-hierarchy of the main one from node 502 (index 0 without it).
  bool CreateSubHierarchy(int32_t slot);
  void SetAnimSpeed(int32_t slot, float duration);
  // Blends slots a and b into `slot` at the blend time over the duration; true once it is reached.
  bool StepBlend(int32_t slot, int32_t a, int32_t b, float dt);
  void Blend(int32_t slot, int32_t a, int32_t b, float alpha);
  // fraction 0..1 of every morphing atomic's sequence of targets; only with the morph switch.
  void SetMorphTime(float fraction);
  // The world position of the frame bound to that node of the main hierarchy. A node the model
  // lacks (or a shape without hierarchy) gives the shape's own world position and is reported.
  Point3F* GetNodePosition(Point3F* out, int32_t nodeID);
  // Null when the id is absent.
  Frame* GetNodeFrame(int32_t nodeID);
  // (maximum - minimum) x scale per axis.
  Point3F* GetSize(Point3F* out);
  // The bounding-sphere centre through the node's matrix.
  Point3F* GetWorldCenter(Point3F* out);
  // Destroys the clump and forgets it.
  void ReleaseClump();
  // A new shape on a cloned clump sharing this one's animations, hierarchies and tree (flag 4).
  Shape* Clone();

  // The engine wrapper's copy: a cloned clump with its own hierarchy, sharing the animations and
  // the collision tree (flag 8). Sub-hierarchies as at load.
  bool CloneFrom(const Shape& source);
  // Puts the texture (from the current dictionary, else read from "./models/textures/") on every
  // material whose texture is `oldName` without its extension; the number of materials changed.
  int32_t ReplaceTexture(const char* textureName, const char* oldName);
  // Copies the image's colours (not its alpha) into the named texture of the current dictionary.
  int32_t LoadTextureImage(const char* imageFile, const char* textureName);
  // Gives every material an environment map of the texture read from "./models/textures/".
  bool ApplyEnvironmentMap(const char* textureName, Frame* frame, float coefficient, bool atomicEffects);
  // Every atomic's materials (a patch mesh's, else the geometry's); their number.
  int32_t CollectMaterials(TBArray<Material*>& materials);

  // The collision tree over the model's triangles (collision.cpp); null without triangles.
  CollisionTree* BuildCollisionTree();
  void FreeCollisionTree();
  // True when this shape's model and the other's touch, the contact point in world coordinates;
  // this shape's tree must exist, the other's is built or rebuilt (after a scale change) on demand.
  bool Collide(Shape* other, Point3F* contact);
  // True when the segment meets a triangle; the nearest hit's fraction goes into the query.
  bool FindNearestHit(NearestHitQuery* query);

  Clump* clump = nullptr;  // owned
  Point3F center{};        // bounding-sphere centre in the clump's space
  float localRadius = 0.0f;
  float radius = 0.0f;
  CollisionTree* collisionTree = nullptr;  // owned unless a clone or copy shares its source's
  Animation* animations[SHAPE_MAX_ANIMATIONS] = {};
  int32_t animationCount = 0;
  AnimHierarchy* hierarchies[SHAPE_MAX_ANIMATIONS] = {};
  bool morphing = false;  // some atomic has two or more morph targets
  float blendDurations[SHAPE_MAX_ANIMATIONS] = {};
  float blendTimes[SHAPE_MAX_ANIMATIONS] = {};
  float box[6] = {};  // maximum x, y, z then minimum x, y, z, in the clump's space
  int32_t triangleCount = 0;
  int32_t (*renderFunction)(Shape* shape) = nullptr;  // replaces the clump draw when set
  uint32_t flags = 0;
  bool sharedRoot = false;  // sub-hierarchies from node 502

 private:
  void ComputeBounds();
  bool LoadAnimations(const char* modelName);
  void AttachSubHierarchies();
  void PrepareMorphs();
  void PreparePatches();
};

// Per-atomic operations of the shapes' texture work.
// Appends the atomic's materials (its patch mesh's when it has one, else its geometry's).
void CollectAtomicMaterials(Atomic* atomic, TBArray<Material*>& materials);
// Puts `texture` on the materials whose texture is named `name` (case-blind), the material
// effects' bump and dual slots included; the number of materials changed.
int32_t ReplaceAtomicTexture(Atomic* atomic, const char* name, Texture* texture);
// Skinned: skin type 2 on, 1 off; otherwise the material-effects pipeline on, the default off.
void SetAtomicEffects(Atomic* atomic, bool on);
// The first hierarchy held by a frame below `frame`, depth first.
AnimHierarchy* FindHierarchyBelow(Frame* frame);
