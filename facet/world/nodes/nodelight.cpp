// "Light.csl": each light of the packet adds to the colour sums of the camera-space vertices,
// worked out in object space from the object-space positions and normals.
#include <cmath>

#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"
#include "facet/core/p2nodes.h"
#include "facet/world/balight.h"
#include "facet/world/nodes/steps_internal.h"
#include "facet/world/world.h"

namespace {

using namespace worldnodes;

// Slots of the clusters array below, in the same order.
enum { MESHSTATE, OBJVERTS, CAMVERTS, LIGHTS, VSTEPS };

// A light as the object sees it.
struct ObjectLight {
  uint8_t type;
  float red, green, blue;  // colour x coefficient x 255
  V3d position;
  V3d at;  // unit
  // In object space; a radius of 0 lights nothing, since d2 below 0 never holds.
  float radius;
  // A vertex lies in the cone when d·at divided by the distance falls below this value.
  float minusCosAngle;
};

// Adds to the running colour sums; nothing here clamps them.
void add(CamSpace3DVertex& v, const ObjectLight& light, float amount) {
  v.r += light.red * amount;
  v.g += light.green * amount;
  v.b += light.blue * amount;
}

V3d unit(V3d v) {
  const float length = std::sqrt(v3d_Dot(v, v));
  // A zero vector comes back unchanged instead of being divided by zero.
  return length > 0.0f ? v3d_Scale(v, 1.0f / length) : v;
}

ObjectLight objectLight(const Light* light, const MeshState& mesh, const Matrix* inverse, float lengthScale) {
  ObjectLight o{};
  o.type = light->object.subType;
  // Ambient lights take the mesh's ambient coefficient, every other type its diffuse one.
  const float k = 255.0f * (o.type == LIGHT_AMBIENT ? mesh.ambient : mesh.diffuse);
  // Grey lights share one product; the sums come out the same either way.
  o.red = light->color.red * k;
  o.green = (light->object.privateFlags & LIGHT_PRIVATE_GREY) ? o.red : light->color.green * k;
  o.blue = (light->object.privateFlags & LIGHT_PRIVATE_GREY) ? o.red : light->color.blue * k;
  // Distances are compared in object space, so the radius follows the inverse's scale: an object
  // scaled by 2 has an inverse right axis of length 0.5, turning a radius of 10 into 5.
  o.radius = light->radius * lengthScale;
  o.minusCosAngle = light->minusCosAngle;
  // Without a frame, position and at stay zero: a directional light then adds nothing and
  // positioned ones measure from the object's origin.
  if (light->object.frame == nullptr) return o;
  const Matrix* ltm = baframe_GetLTM(light->object.frame);
  o.position = ltm->pos;
  o.at = ltm->at;
  // Null when the object is in world space or its matrix did not invert; world coordinates are
  // then used as they are.
  if (inverse != nullptr) {
    bavector_TransformPoints(&o.position, &o.position, 1, inverse);
    bavector_TransformVectors(&o.at, &o.at, 1, inverse);
  }
  // Renormalised because the inverse may scale it.
  o.at = unit(o.at);
  return o;
}

// The light's share at one vertex of object-space position p and normal n.
float positionedTerm(const ObjectLight& light, V3d p, V3d n) {
  // d runs from the vertex to the light; the negated tests below also reject NaN.
  const V3d d = v3d_Sub(light.position, p);
  const float nDotD = v3d_Dot(n, d);
  const float d2 = v3d_Dot(d, d);
  if (!(nDotD > 0.0f) || !(d2 < light.radius * light.radius)) return 0.0f;
  const float distance = std::sqrt(d2);
  // Falls to zero at the radius; nDotD is not divided by the distance, so with n a unit vector
  // along d, distance 2 and radius 4 give (0.5 − 0.25) × 2 = 0.5.
  float term = (1.0f / distance - 1.0f / light.radius) * nDotD;
  if (light.type == LIGHT_POINT) return term;
  const float dDotA = v3d_Dot(d, light.at);
  const float edge = distance * light.minusCosAngle;
  if (!(dDotA < edge)) return 0.0f;  // outside the cone
  // f is 0 when d points straight against at and 1 at the cone edge, fading the term from full to
  // zero; a cone reaching all the way round makes edge + distance 0 and skips the fade.
  if (light.type == LIGHT_SOFTSPOT && edge + distance > 0.0f) {
    const float f = (dDotA + distance) / (edge + distance);
    term *= 1.0f - f * f;
  }
  return term;
}

void apply(const ObjectLight& light, const ObjSpace3DVertex* obj, CamSpace3DVertex* cam, const VertexSteps& steps) {
  switch (light.type) {
    case LIGHT_AMBIENT:
      steps.forEach([&](uint32_t i) { add(cam[i], light, 1.0f); });
      break;
    case LIGHT_DIRECTIONAL: {
      const V3d toLight = v3d_Scale(light.at, -1.0f);
      steps.forEach([&](uint32_t i) {
        const float nDotL = v3d_Dot(obj[i].normal, toLight);
        if (nDotL > 0.0f) add(cam[i], light, nDotL);
      });
      break;
    }
    case LIGHT_POINT:
    case LIGHT_SPOT:
    case LIGHT_SOFTSPOT:
      steps.forEach([&](uint32_t i) {
        const float term = positionedTerm(light, obj[i].position, obj[i].normal);
        if (term != 0.0f) add(cam[i], light, term);
      });
      break;
    // Any other light type adds nothing.
    default:
      break;
  }
}

int32_t lightBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  Cluster* stateCluster = p2core_ClusterLockRead(packet, MESHSTATE, self);
  Cluster* objCluster = p2core_ClusterLockRead(packet, OBJVERTS, self);
  Cluster* camCluster = p2core_ClusterLockWrite(packet, CAMVERTS, self);
  Cluster* lights = p2core_ClusterLockRead(packet, LIGHTS, self);
  // Lights and steps are optional; the camera-space vertices must already hold data to sum into.
  if (stateCluster == nullptr || objCluster == nullptr || camCluster == nullptr || camCluster->data == nullptr) {
    return 0;
  }
  const auto* mesh = static_cast<const MeshState*>(stateCluster->data);
  // With lighting skipped or no lights the packet passes on with its colours untouched.
  if (mesh->skipLighting == 0 && lights != nullptr && lights->numUsed > 0) {
    // Only as many vertices as all three hold: mesh 100, object 80 and camera 90 light 80.
    uint32_t count = mesh->numVertices;
    if (count > objCluster->numUsed) count = objCluster->numUsed;
    if (count > camCluster->numUsed) count = camCluster->numUsed;
    const VertexSteps steps(p2core_ClusterLockRead(packet, VSTEPS, self), count);
    Matrix inverse;
    const Matrix* toObject = nullptr;
    float lengthScale = 1.0f;
    // Lights are moved into object space once instead of moving every vertex; an identity matrix
    // needs no inverse.
    if (!(mesh->objToWorld.flags & MATRIX_IDENTITY)) {
      toObject = bamatrix_Invert(&inverse, &mesh->objToWorld);
      if (toObject != nullptr) lengthScale = std::sqrt(v3d_Dot(inverse.right, inverse.right));
    }
    const auto* obj = static_cast<const ObjSpace3DVertex*>(objCluster->data);
    auto* cam = static_cast<CamSpace3DVertex*>(camCluster->data);
    const auto* list = static_cast<Light* const*>(lights->data);
    for (uint32_t l = 0; l < lights->numUsed; ++l) {
      apply(objectLight(list[l], *mesh, toObject, lengthScale), obj, cam, steps);
    }
  }
  return p2core_PacketPassOn(self, 0, params);
}

const ClusterOfInterest clusters[] = {
    {&clusterMeshState, 0, 0}, {&clusterPxObjSpace3DVertices, 0, 0}, {&clusterPxCamSpace3DVertices, 0, 0},
    {&clusterLights, 0, 0},    {&clusterPxVSteps, 0, 0},
};
// Without lights the node only passes the packet on.
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_OPTIONAL,
                                 CLUSTER_OPTIONAL};
// Only the camera-space vertices leave changed.
const uint32_t outStates[] = {CLUSTER_UNCHANGED, CLUSTER_UNCHANGED, CLUSTER_VALID, CLUSTER_UNCHANGED,
                              CLUSTER_UNCHANGED};
const NodeOutput outputs[] = {{"Output", outStates, CLUSTER_UNCHANGED}};

}  // namespace

NodeDefinition nodeLight = {
    .name = "Light.csl",
    .nodeBody = lightBody,
    .numClustersOfInterest = 5,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = outputs,
};
