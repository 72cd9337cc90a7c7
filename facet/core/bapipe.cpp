/*
 * Builds and edits pipelines of nodes whose numbered outputs hold the position of the next node,
 * and turns an edited graph into the tables the pipeline runs with. A locked pipeline is the
 * editable one. Its superBlock holds node records, a fixed 32-entry output array per node position
 * and a sort record per position, and callers add, link, replace and delete nodes by position.
 * Unlocking checks the entry node and the inputs, then moves nodes so each one follows all its
 * inputs, with the entry at 0. It then works out which packet slot carries each cluster at each
 * node, lays out the unlocked tables in one new block and runs the node callbacks; locking runs
 * the terms and goes back to the editing layout. Because nodes are named by position, every move
 * renumbers outputs and the entry point, and node pointers kept across a lock or unlock point into
 * a freed block.
 */
#include "facet/core/bapipe.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/p2resort.h"

namespace {

// Outputs per node: the editing output arrays are this wide, and outputMask keeps one bit per
// output in a uint32_t, so 1u << o stays in range.
constexpr uint32_t MAX_OUTPUTS = 32;
// Clusters of interest per definition; chaseDependencies sizes its list of distinct clusters as
// node count times this, plus one.
constexpr uint32_t MAX_CLUSTERS = 32;

// Holds -1 until bapipe_PipelineModuleOpen stores the offset it is given.
int32_t moduleOffset = -1;

// One per node position in the editing block: numInputs is counted by bapipe_PipelineUnlock,
// visited by placeNodes, and numInputs also seeds each DepEntry's refCount. swapPositions and
// bapipe_RemoveNode move these records along with their nodes.
struct SortRecord {
  uint32_t numInputs;
  uint32_t visited;
};

// Records a core error; callers then return false or null, so the recorded code is the only report
// of why.
void fail(int32_t code) { baerr_Record(PLUGIN_ID_CORE, code); }

uint32_t maxNodes() { return p2core_GetMaxNodes(); }

// Rounds up to a multiple of 16: 1 becomes 16, 16 stays 16, 17 becomes 32, 0 stays 0.
size_t align16(size_t v) { return (v + 15) & ~size_t{15}; }

// One zeroed engine block handed out in 16-byte-aligned pieces, in order.
struct Carver {
  // Callers first sum align16 of every piece they will take and allocate that total, then take the
  // pieces; take advances without looking at the block size, so the sizes summed must match the
  // pieces taken, in any order.
  uint8_t* block = nullptr;
  size_t at = 0;

  bool allocate(size_t size) {
    block = static_cast<uint8_t*>(bamemory_Malloc(size));
    if (block == nullptr) {
      fail(BAERR_NOMEM);
      return false;
    }
    // Zeroed so that bytes never written stay zero: buildTables compares slot references no entry
    // sets against nullptr, and copyText leaves an empty string for a null name.
    std::memset(block, 0, size);
    return true;
  }
  void* take(size_t bytes) {
    void* piece = block + at;
    // The offset moves by the rounded size, so every piece starts a multiple of 16 bytes from the
    // block start; a 20-byte piece moves it by 32.
    at += align16(bytes);
    return piece;
  }
};

// Editing layout: node records, one 32-entry output array per node position,
// one sort record per node position.
size_t editingSize() {
  // Example with maxNodes 10: the node area rounded to 16, then 10 * 32 * 4 = 1280 bytes of output
  // arrays, then 10 sort records, back to back as editOutputs and editSort expect.
  return align16(maxNodes() * sizeof(PipelineNode)) + maxNodes() * MAX_OUTPUTS * sizeof(uint32_t) +
         maxNodes() * sizeof(SortRecord);
}

uint32_t* editOutputs(void* block, uint32_t index) {
  // Output arrays start right after the rounded node area; position i's array is the i-th run of
  // MAX_OUTPUTS entries.
  auto* base = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(block) + align16(maxNodes() * sizeof(PipelineNode)));
  return base + static_cast<size_t>(index) * MAX_OUTPUTS;
}

SortRecord* editSort(void* block, uint32_t index) {
  // Sort records begin where the array for position maxNodes would start, just past the last real
  // output array.
  auto* base = reinterpret_cast<SortRecord*>(editOutputs(block, maxNodes()));
  return base + index;
}

// Maps a node pointer to its position; null or any pointer outside the current nodes array gives
// PIPELINE_UNUSED, which callers treat as a rejected node.
uint32_t indexOf(const Pipeline* pipeline, const PipelineNode* node) {
  if (node == nullptr || node < pipeline->nodes || node >= pipeline->nodes + pipeline->numNodes) {
    return PIPELINE_UNUSED;
  }
  return static_cast<uint32_t>(node - pipeline->nodes);
}

// Moves the pipeline's nodes into a fresh editing block (the old block,
// locked or unlocked, is freed); false when out of memory.
bool layoutForEditing(Pipeline* pipeline) {
  const size_t size = editingSize();
  void* block = bamemory_Malloc(size);
  if (block == nullptr) {
    fail(BAERR_NOMEM);
    return false;
  }
  std::memset(block, 0, size);
  auto* nodes = static_cast<PipelineNode*>(block);
  // Every position up to maxNodes gets unused outputs, not only the current nodes, so array
  // entries past a node's numOutputs read as unused.
  for (uint32_t i = 0; i < maxNodes(); ++i) {
    uint32_t* outputs = editOutputs(block, i);
    for (uint32_t o = 0; o < MAX_OUTPUTS; ++o) outputs[o] = PIPELINE_UNUSED;
  }
  // Only the definition, outputs and init data carry over; private data and slot tables belong to
  // the unlocked block and stay zero here.
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    const PipelineNode& old = pipeline->nodes[i];
    PipelineNode& node = nodes[i];
    node.nodeDef = old.nodeDef;
    node.numOutputs = old.numOutputs;
    node.outputs = editOutputs(block, i);
    // Copies numOutputs entries; the rest of the 32-entry array keeps PIPELINE_UNUSED.
    if (old.outputs != nullptr) std::memcpy(node.outputs, old.outputs, old.numOutputs * sizeof(uint32_t));
    node.initializationData = old.initializationData;
    node.initializationDataSize = old.initializationDataSize;
  }
  // The old nodes array lives in the old block, so that block is freed only after every node has
  // been copied out.
  bamemory_Free(pipeline->superBlock);
  pipeline->superBlock = block;
  pipeline->superBlockSize = size;
  pipeline->nodes = nodes;
  // These pointed into the freed block; clearing them leaves no packet or input requirements until
  // the next unlock.
  pipeline->embeddedPacket = nullptr;
  pipeline->packetNumClusterSlots = 0;
  pipeline->numInputRequirements = 0;
  pipeline->inputRequirements = nullptr;
  pipeline->packetState = PACKET_NONE;
  return true;
}

// Counterpart of the increment in initialiseNodes: the definition's nodeTerm runs only when the
// last initialised node using it is released.
void releaseDefinition(NodeDefinition* definition) {
  if (--definition->inPipelines == 0 && definition->nodeTerm != nullptr) definition->nodeTerm(definition);
}

// Pipeline-node term and the definition's use count, for an initialised node.
void releaseNode(PipelineNode* node) {
  // The per-node term runs before the definition's count drops, so it still sees the definition
  // initialised.
  if (node->nodeDef->pipelineNodeTerm != nullptr) node->nodeDef->pipelineNodeTerm(node);
  releaseDefinition(node->nodeDef);
}

// True when a node at any position other than except uses the definition; passing PIPELINE_UNUSED
// checks every node.
bool definitionShared(const Pipeline* pipeline, const NodeDefinition* definition, uint32_t except) {
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    if (i != except && pipeline->nodes[i].nodeDef == definition) return true;
  }
  return false;
}

// Only definitions built by copyDefinition set editable; such a copy is freed once no initialised
// node counts it and no other position refers to it. The copy is the first piece of its block, so
// one free releases it all.
void freeEditableIfUnused(const Pipeline* pipeline, NodeDefinition* definition, uint32_t except) {
  if (definition->editable && definition->inPipelines == 0 && !definitionShared(pipeline, definition, except)) {
    bamemory_Free(definition);
  }
}

// Swaps two node positions of a locked pipeline, outputs renumbered.
void swapPositions(Pipeline* pipeline, uint32_t a, uint32_t b) {
  if (a == b) return;
  void* block = pipeline->superBlock;
  PipelineNode* nodes = pipeline->nodes;
  // Node records trade places but each position keeps its own output array, so the outputs
  // pointers are set back to the position, and the array contents and sort records are swapped
  // along with the nodes.
  PipelineNode t = nodes[a];
  nodes[a] = nodes[b];
  nodes[b] = t;
  nodes[a].outputs = editOutputs(block, a);
  nodes[b].outputs = editOutputs(block, b);
  // Whole 32-entry arrays are swapped, unused tail included.
  uint32_t outputs[MAX_OUTPUTS];
  std::memcpy(outputs, editOutputs(block, a), sizeof(outputs));
  std::memcpy(editOutputs(block, a), editOutputs(block, b), sizeof(outputs));
  std::memcpy(editOutputs(block, b), outputs, sizeof(outputs));
  const SortRecord s = *editSort(block, a);
  *editSort(block, a) = *editSort(block, b);
  *editSort(block, b) = s;
  // Every output naming a or b is renumbered to follow its node. Example: with node 3 feeding 5,
  // swapping 5 and 1 makes node 3's output read 1. A node that was itself a or b has already moved
  // and is renumbered the same way.
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    for (uint32_t o = 0; o < nodes[i].numOutputs; ++o) {
      uint32_t& target = nodes[i].outputs[o];
      if (target == a) {
        target = b;
      } else if (target == b) {
        target = a;
      }
    }
  }
  // The entry point is renumbered like an output.
  if (pipeline->entryPoint == a) {
    pipeline->entryPoint = b;
  } else if (pipeline->entryPoint == b) {
    pipeline->entryPoint = a;
  }
}

bool makeNode(Pipeline* pipeline, NodeDefinition* definition) {
  // More than 32 outputs would not fit the editing array or the bits of outputMask.
  if (definition->numOutputs > MAX_OUTPUTS) {
    fail(PIPEERR_TOOMANYOUTPUTS);
    return false;
  }
  if (definition->numClustersOfInterest > MAX_CLUSTERS) {
    fail(PIPEERR_TOOMANYCLUSTERS);
    return false;
  }
  // A node must have fewer outputs than the node limit.
  if (definition->numOutputs >= maxNodes()) {
    fail(PIPEERR_NODELIMIT);
    return false;
  }
  // The new node takes the next free position; callers check there is room, as addDefinitions does
  // before its first call.
  const uint32_t index = pipeline->numNodes;
  PipelineNode& node = pipeline->nodes[index];
  // Zeroing leaves init data, private data and slot tables empty.
  std::memset(&node, 0, sizeof(node));
  node.nodeDef = definition;
  node.numOutputs = definition->numOutputs;
  node.outputs = editOutputs(pipeline->superBlock, index);
  // Reset because bapipe_RemoveNode copies arrays down but leaves the old targets in the array
  // past the last node, which this position may now reuse.
  for (uint32_t o = 0; o < MAX_OUTPUTS; ++o) node.outputs[o] = PIPELINE_UNUSED;
  *editSort(pipeline->superBlock, index) = {0, 0};
  ++pipeline->numNodes;
  return true;
}

// A pipeline that may be edited now; reports why not.
bool editable(const Pipeline* pipeline) {
  if (pipeline == nullptr) {
    fail(BAERR_INVALIDPARAM);
    return false;
  }
  if (!pipeline->locked) {
    fail(PIPEERR_NOTLOCKED);
    return false;
  }
  return true;
}

// Adds count nodes at the end and chains them, each node's output 0 feeding the next; firstIndex
// gets the first new position. Any failure removes every node made here and returns null.
Pipeline* addDefinitions(Pipeline* pipeline, uint32_t* firstIndex, NodeDefinition* const* definitions,
                         uint32_t count) {
  if (!editable(pipeline)) return nullptr;
  // An empty list fails without recording an error.
  if (count == 0) return nullptr;
  if (pipeline->numNodes + count > maxNodes()) {
    fail(PIPEERR_NODELIMIT);
    return nullptr;
  }
  const uint32_t first = pipeline->numNodes;
  uint32_t made = 0;
  for (; made < count; ++made) {
    if (!makeNode(pipeline, definitions[made])) break;
    if (made > 0) {
      PipelineNode& previous = pipeline->nodes[first + made - 1];
      // The node made just before has all outputs unused, so this fails only for a definition
      // without outputs; the node just made is removed first and the earlier ones below.
      if (previous.numOutputs == 0 || previous.outputs[0] != PIPELINE_UNUSED) {
        bapipe_RemoveNode(pipeline, first + made);
        break;
      }
      previous.outputs[0] = first + made;
    }
  }
  // made counts the nodes still present; they are removed from the last back, so each removal
  // leaves the lower positions where they were.
  if (made < count) {
    while (made-- > 0) bapipe_RemoveNode(pipeline, first + made);
    return nullptr;
  }
  if (firstIndex != nullptr) *firstIndex = first;
  return pipeline;
}

// --- Dependency chasing -------------------------------------------------

struct Chain;

// One cluster at one node: it is present there, it is needed in some way, and it gets a slot.
struct DepEntry {
  const ClusterDefinition* clusterDef;
  uint32_t requirement;  // 0 made here, 1 required, 2 optional
  // Starts at the node's input count; each input whose output invalidates an optional cluster
  // takes one away, and at zero the entry is removed.
  int32_t refCount;
  // The group of entries that must share one slot; set by chaseChains.
  Chain* chain;
  DepEntry* nextInChain;
  uint32_t node;
  // Bit o is set when the cluster leaves this node along output o, unchanged or made valid.
  uint32_t outputMask;
  // PIPELINE_UNUSED until assignSlots.
  uint32_t slot;
};

struct DepRecord {
  uint32_t count;
  // Bit s is set once any entry at this node holds slot s, so another group present here picks a
  // different slot.
  uint32_t usedSlots;
  DepEntry* entries;  // capacity: the number of distinct clusters
};

struct Chain {
  // Head of the list of entries, linked through nextInChain.
  DepEntry* first;
  // Parent in a union of chains; a chain with null here is a root, and all chains under one root
  // get the same slot.
  Chain* mergedInto;
};

// Scratch state of one dependency chase; records and chains are indexed by node position in the
// order placeNodes left.
struct Chaser {
  Pipeline* pipeline;
  uint32_t numDefs;
  DepRecord* records;
  Chain* chains;
  uint32_t numChains;
  // The editing block's sort records, read for the input counts.
  const SortRecord* sort;
};

// Finds the cluster among the definition's clusters of interest and returns that output's state
// for it; a cluster not listed gets the output's allOtherClusters.
uint32_t stateFor(const NodeDefinition* definition, uint32_t output, const ClusterDefinition* cluster) {
  const NodeOutput& out = definition->outputs[output];
  for (uint32_t k = 0; k < definition->numClustersOfInterest; ++k) {
    if (definition->clustersOfInterest[k].clusterDef == cluster) return out.outputClusters[k];
  }
  return out.allOtherClusters;
}

// A record holds at most one entry per cluster, because every add follows a miss here.
DepEntry* findEntry(DepRecord& record, const ClusterDefinition* cluster) {
  for (uint32_t i = 0; i < record.count; ++i) {
    if (record.entries[i].clusterDef == cluster) return &record.entries[i];
  }
  return nullptr;
}

// The record's capacity is one entry per distinct cluster, which is enough because callers add a
// cluster only after findEntry missed it.
DepEntry* addEntry(Chaser& c, uint32_t node, const ClusterDefinition* cluster, uint32_t requirement) {
  DepRecord& record = c.records[node];
  DepEntry& entry = record.entries[record.count++];
  entry = {cluster, requirement, static_cast<int32_t>(c.sort[node].numInputs), nullptr, nullptr, node, 0,
           PIPELINE_UNUSED};
  return &entry;
}

void removeEntry(DepRecord& record, DepEntry* entry) {
  // Later entries shift down one place, so a caller looping over entries must not advance its
  // index past a removed one.
  const auto index = static_cast<uint32_t>(entry - record.entries);
  std::memmove(entry, entry + 1, (record.count - index - 1) * sizeof(DepEntry));
  --record.count;
}

// An optional cluster that one path no longer brings: the node loses one
// reference, and when none is left so do the nodes it passed it on to.
void dropReference(Chaser& c, uint32_t node, const ClusterDefinition* cluster) {
  DepEntry* entry = findEntry(c.records[node], cluster);
  // Missing or required entries stay as they are.
  if (entry == nullptr || entry->requirement == CLUSTER_REQUIRED) return;
  // Example: a node with 2 inputs starts at 2; the first invalidating input leaves 1 and the entry
  // stays, the second removes it.
  if (--entry->refCount > 0) return;
  removeEntry(c.records[node], entry);
  const PipelineNode& n = c.pipeline->nodes[node];
  // Once gone here the cluster no longer flows on, so nodes this node fed unchanged lose a
  // reference too, recursively.
  for (uint32_t o = 0; o < n.numOutputs; ++o) {
    const uint32_t target = n.outputs[o];
    if (target != PIPELINE_UNUSED && stateFor(n.nodeDef, o, cluster) == CLUSTER_UNCHANGED) {
      dropReference(c, target, cluster);
    }
  }
}

// Runs from the last position to the first; after placeNodes every output names a higher position,
// so downstream records are complete before a node is done. A cluster needed downstream and passed
// unchanged becomes needed here too, keeping the stronger requirement. A cluster an output
// invalidates fails the unlock if it is required, or drops one reference if it is optional. Then
// the node's own required and optional inputs are added.
bool chaseRequirements(Chaser& c) {
  Pipeline* p = c.pipeline;
  for (uint32_t n = p->numNodes; n-- > 0;) {
    const PipelineNode& node = p->nodes[n];
    const NodeDefinition* def = node.nodeDef;
    for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) {
      const ClusterDefinition* cluster = def->clustersOfInterest[k].clusterDef;
      // Null or repeated clusters of interest are rejected before anything depends on them.
      if (cluster == nullptr) {
        fail(PIPEERR_NULLCLUSTER);
        return false;
      }
      for (uint32_t m = 0; m < k; ++m) {
        if (def->clustersOfInterest[m].clusterDef == cluster) {
          fail(PIPEERR_DUPLICATECLUSTER);
          return false;
        }
      }
    }
    for (uint32_t o = 0; o < node.numOutputs; ++o) {
      const uint32_t j = node.outputs[o];
      if (j == PIPELINE_UNUSED) continue;
      DepRecord& downstream = c.records[j];
      for (uint32_t e = 0; e < downstream.count;) {
        // Taken as a copy, since dropReference may shift the entries under e.
        DepEntry r = downstream.entries[e];
        const uint32_t state = stateFor(def, o, r.clusterDef);
        // Unchanged: the cluster must reach this node in order to reach j.
        if (state == CLUSTER_UNCHANGED) {
          DepEntry* mine = findEntry(c.records[n], r.clusterDef);
          if (mine == nullptr) {
            addEntry(c, n, r.clusterDef, r.requirement);
          } else if (r.requirement == CLUSTER_REQUIRED) {
            mine->requirement = CLUSTER_REQUIRED;
          }
        } else if (state == CLUSTER_INVALID) {
          if (r.requirement == CLUSTER_REQUIRED) {
            fail(PIPEERR_INVALIDATED);
            return false;
          }
          const uint32_t before = downstream.count;
          dropReference(c, j, r.clusterDef);
          if (downstream.count < before) continue;  // the entry at e is gone
        }
        ++e;
      }
    }
    for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) {
      // A definition without inputRequirements is treated as needing nothing; only required and
      // optional values add entries.
      const uint32_t requirement = def->inputRequirements != nullptr ? def->inputRequirements[k] : 0;
      if (requirement != CLUSTER_REQUIRED && requirement != CLUSTER_OPTIONAL) continue;
      const ClusterDefinition* cluster = def->clustersOfInterest[k].clusterDef;
      DepEntry* mine = findEntry(c.records[n], cluster);
      if (mine == nullptr) {
        addEntry(c, n, cluster, requirement);
      } else if (requirement == CLUSTER_REQUIRED) {
        mine->requirement = CLUSTER_REQUIRED;
      }
    }
  }
  return true;
}

// Forward pass, first position to last. It marks which outputs carry each cluster, and adds
// entries at nodes that force a cluster present or that make valid a cluster some node downstream
// holds.
void chaseContinuations(Chaser& c) {
  Pipeline* p = c.pipeline;
  for (uint32_t n = 0; n < p->numNodes; ++n) {
    const PipelineNode& node = p->nodes[n];
    const NodeDefinition* def = node.nodeDef;
    for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) {
      const ClusterDefinition* cluster = def->clustersOfInterest[k].clusterDef;
      // forcePresent clusters get an entry even when nothing needs them, so the node is given a
      // slot for them.
      if (def->clustersOfInterest[k].forcePresent && findEntry(c.records[n], cluster) == nullptr) {
        addEntry(c, n, cluster, CLUSTER_IGNORE);
      }
    }
    for (uint32_t o = 0; o < node.numOutputs; ++o) {
      const uint32_t j = node.outputs[o];
      if (j == PIPELINE_UNUSED) continue;
      const DepRecord& downstream = c.records[j];
      for (uint32_t e = 0; e < downstream.count; ++e) {
        const ClusterDefinition* cluster = downstream.entries[e].clusterDef;
        const uint32_t state = stateFor(def, o, cluster);
        DepEntry* mine = findEntry(c.records[n], cluster);
        // A cluster this output sets valid starts here, so the node gets an entry for it if it has
        // none.
        if (state == CLUSTER_VALID && mine == nullptr) mine = addEntry(c, n, cluster, CLUSTER_IGNORE);
        // Both unchanged and valid mean the cluster leaves along output o.
        if (state != CLUSTER_INVALID && mine != nullptr) mine->outputMask |= 1u << o;
      }
    }
  }
}

Chain* rootOf(Chain* chain) {
  while (chain->mergedInto != nullptr) chain = chain->mergedInto;
  return chain;
}

void joinChain(DepEntry* entry, Chain* chain) {
  entry->chain = chain;
  entry->nextInChain = chain->first;
  chain->first = entry;
}

// Every entry without a chain opens a new one. Then each required or optional entry downstream
// that receives the cluster along a marked output joins this node's chain, or, if another input
// already gave it a chain, the two groups are merged. Downstream entries made with CLUSTER_IGNORE
// keep chains of their own, so they may take a different slot.
void chaseChains(Chaser& c) {
  Pipeline* p = c.pipeline;
  for (uint32_t n = 0; n < p->numNodes; ++n) {
    DepRecord& record = c.records[n];
    for (uint32_t e = 0; e < record.count; ++e) {
      if (record.entries[e].chain != nullptr) continue;
      // At most one chain per entry, within the node count times perNode chains allocated.
      Chain* chain = &c.chains[c.numChains++];
      *chain = {nullptr, nullptr};
      joinChain(&record.entries[e], chain);
    }
    const PipelineNode& node = p->nodes[n];
    for (uint32_t o = 0; o < node.numOutputs; ++o) {
      const uint32_t j = node.outputs[o];
      if (j == PIPELINE_UNUSED) continue;
      DepRecord& downstream = c.records[j];
      for (uint32_t e = 0; e < downstream.count; ++e) {
        DepEntry* f = &downstream.entries[e];
        if (f->requirement != CLUSTER_REQUIRED && f->requirement != CLUSTER_OPTIONAL) continue;
        DepEntry* mine = findEntry(record, f->clusterDef);
        if (mine == nullptr || !(mine->outputMask & (1u << o))) continue;
        if (f->chain == nullptr) {
          joinChain(f, mine->chain);
        } else {
          Chain* a = rootOf(f->chain);
          Chain* b = rootOf(mine->chain);
          if (a != b) a->mergedInto = b;
        }
      }
    }
  }
}

// Gives each root group the lowest slot free at all nodes of the group. Example: if those nodes
// already use slots 0 and 2 (mask 0b101), the group takes slot 1. numSlots becomes one more than
// the highest slot given, or 0 with no groups.
bool assignSlots(Chaser& c, uint32_t* numSlots) {
  uint32_t highest = 0;
  bool any = false;
  for (uint32_t g = 0; g < c.numChains; ++g) {
    Chain* group = &c.chains[g];
    if (group->mergedInto != nullptr) continue;
    uint32_t used = 0;
    for (uint32_t m = 0; m < c.numChains; ++m) {
      if (rootOf(&c.chains[m]) != group) continue;
      for (DepEntry* e = c.chains[m].first; e != nullptr; e = e->nextInChain) used |= c.records[e->node].usedSlots;
    }
    // With all 32 slots taken at these nodes there is nowhere to put the group.
    if (used == 0xFFFFFFFFu) {
      fail(PIPEERR_SCRATCH);
      return false;
    }
    uint32_t slot = 0;
    while (used & (1u << slot)) ++slot;
    for (uint32_t m = 0; m < c.numChains; ++m) {
      if (rootOf(&c.chains[m]) != group) continue;
      for (DepEntry* e = c.chains[m].first; e != nullptr; e = e->nextInChain) {
        e->slot = slot;
        c.records[e->node].usedSlots |= 1u << slot;
      }
    }
    if (slot > highest) highest = slot;
    any = true;
  }
  *numSlots = any ? highest + 1 : 0;
  return true;
}

// Lays the unlocked tables out in one new block; the editing block stays
// untouched until this succeeds.
bool buildTables(Chaser& c, uint32_t numSlots, const ClusterDefinition* const* defs) {
  Pipeline* p = c.pipeline;
  const uint32_t n = p->numNodes;
  // The sizes summed here must match the pieces taken below, though they are taken in a different
  // order.
  size_t size = align16(n * sizeof(PipelineNode));
  for (uint32_t i = 0; i < n; ++i) {
    const NodeDefinition* def = p->nodes[i].nodeDef;
    size += align16(p->nodes[i].numOutputs * sizeof(uint32_t));
    size += align16(numSlots * sizeof(PipelineCluster*));
    size += align16((numSlots + 1) * sizeof(uint32_t));
    size += align16(def->numClustersOfInterest * sizeof(uint32_t));
    size += align16(def->pipelineNodePrivateDataSize);
  }
  size += align16(c.numDefs * sizeof(PipelineCluster));
  // Requirements come only from position 0, the entry node after Unlock's reordering: the clusters
  // an incoming packet must or may bring.
  size += align16(c.records[0].count * sizeof(InputRequirement));
  size += align16(packet_Size(numSlots));
  Carver carver;
  if (!carver.allocate(size)) return false;
  uint8_t* block = carver.block;
  const auto take = [&carver](size_t bytes) { return carver.take(bytes); };
  auto* nodes = static_cast<PipelineNode*>(take(n * sizeof(PipelineNode)));
  auto* clusters = static_cast<PipelineCluster*>(take(c.numDefs * sizeof(PipelineCluster)));
  // One PipelineCluster per distinct cluster definition, starting from its defaultAttributes;
  // nodes sharing a cluster point at the same record.
  for (uint32_t d = 0; d < c.numDefs; ++d) clusters[d] = {defs[d], defs[d]->defaultAttributes};
  const auto clusterFor = [&](const ClusterDefinition* def) -> PipelineCluster* {
    for (uint32_t d = 0; d < c.numDefs; ++d) {
      if (clusters[d].clusterDef == def) return &clusters[d];
    }
    return nullptr;
  };
  for (uint32_t i = 0; i < n; ++i) {
    const PipelineNode& old = p->nodes[i];
    PipelineNode& node = nodes[i];
    const NodeDefinition* def = old.nodeDef;
    node.nodeDef = old.nodeDef;
    node.numOutputs = old.numOutputs;
    node.initializationData = old.initializationData;
    node.initializationDataSize = old.initializationDataSize;
    node.outputs = static_cast<uint32_t*>(take(old.numOutputs * sizeof(uint32_t)));
    std::memcpy(node.outputs, old.outputs, old.numOutputs * sizeof(uint32_t));
    node.slotClusterRefs = static_cast<PipelineCluster**>(take(numSlots * sizeof(PipelineCluster*)));
    node.slotsContinue = static_cast<uint32_t*>(take((numSlots + 1) * sizeof(uint32_t)));
    node.inputToClusterSlot = static_cast<uint32_t*>(take(def->numClustersOfInterest * sizeof(uint32_t)));
    node.privateData = def->pipelineNodePrivateDataSize != 0 ? take(def->pipelineNodePrivateDataSize) : nullptr;
    const DepRecord& record = c.records[i];
    // slotsContinue[0] is the AND of every entry's outputMask, the outputs along which all of this
    // node's clusters go on. Example: masks 0b11 and 0b01 give 0b01, and a node with no entries
    // keeps all bits set. slotsContinue[1 + s] holds the mask for slot s.
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t e = 0; e < record.count; ++e) {
      const DepEntry& entry = record.entries[e];
      node.slotClusterRefs[entry.slot] = clusterFor(entry.clusterDef);
      node.slotsContinue[1 + entry.slot] = entry.outputMask;
      all &= entry.outputMask;
    }
    node.slotsContinue[0] = all;
    // Each cluster of interest maps to the slot holding it at this node, or PIPELINE_UNUSED when
    // the node has no entry for it.
    for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) {
      node.inputToClusterSlot[k] = PIPELINE_UNUSED;
      for (uint32_t s = 0; s < numSlots; ++s) {
        if (node.slotClusterRefs[s] != nullptr &&
            node.slotClusterRefs[s]->clusterDef == def->clustersOfInterest[k].clusterDef) {
          node.inputToClusterSlot[k] = s;
          break;
        }
      }
    }
  }
  auto* requirements = static_cast<InputRequirement*>(take(c.records[0].count * sizeof(InputRequirement)));
  uint32_t numRequirements = 0;
  for (uint32_t e = 0; e < c.records[0].count; ++e) {
    const DepEntry& entry = c.records[0].entries[e];
    if (entry.requirement == CLUSTER_REQUIRED || entry.requirement == CLUSTER_OPTIONAL) {
      requirements[numRequirements++] = {entry.clusterDef, entry.requirement, entry.slot};
    }
  }
  // Sorted with key offset 0, the first member, which the initialiser above fills with the cluster
  // definition pointer.
  p2resort_SortAddresses(requirements, numRequirements, sizeof(InputRequirement), 0);
  // The packet sits in the same block and is sized for numSlots clusters.
  auto* packet = static_cast<Packet*>(take(packet_Size(numSlots)));
  packet->numClusters = static_cast<uint16_t>(numSlots);
  packet->pipeline = p;

  // Only now is the editing block freed; any failure before this leaves the pipeline locked with
  // its edits intact.
  bamemory_Free(p->superBlock);
  p->superBlock = block;
  p->superBlockSize = size;
  p->nodes = nodes;
  p->packetNumClusterSlots = numSlots;
  p->embeddedPacket = packet;
  p->packetState = PACKET_NONE;
  p->numInputRequirements = numRequirements;
  p->inputRequirements = numRequirements != 0 ? requirements : nullptr;
  return true;
}

// Runs the four passes on scratch memory sized from the pipeline, then frees the scratch whatever
// the outcome.
bool chaseDependencies(Pipeline* p) {
  // The distinct cluster definitions of the pipeline.
  const uint32_t n = p->numNodes;
  // Each node lists at most MAX_CLUSTERS clusters, so n * MAX_CLUSTERS bounds the distinct ones.
  auto* defs = static_cast<const ClusterDefinition**>(bamemory_Malloc(sizeof(void*) * (n * MAX_CLUSTERS + 1)));
  if (defs == nullptr) {
    fail(BAERR_NOMEM);
    return false;
  }
  uint32_t numDefs = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const NodeDefinition* def = p->nodes[i].nodeDef;
    for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) {
      const ClusterDefinition* cluster = def->clustersOfInterest[k].clusterDef;
      bool seen = false;
      for (uint32_t d = 0; d < numDefs && !seen; ++d) seen = defs[d] == cluster;
      // Null clusters are skipped here and rejected later by chaseRequirements.
      if (!seen && cluster != nullptr) defs[numDefs++] = cluster;
    }
  }
  // Each node's record holds at most one entry per distinct cluster; the minimum of one keeps the
  // sizes nonzero when no node lists a cluster.
  const size_t perNode = numDefs > 0 ? numDefs : 1;
  auto* records = static_cast<DepRecord*>(bamemory_Malloc(sizeof(DepRecord) * n));
  auto* entries = static_cast<DepEntry*>(bamemory_Malloc(sizeof(DepEntry) * n * perNode));
  auto* chains = static_cast<Chain*>(bamemory_Malloc(sizeof(Chain) * n * perNode));
  bool ok = records != nullptr && entries != nullptr && chains != nullptr;
  if (!ok) fail(PIPEERR_SCRATCH);
  if (ok) {
    // Each record gets its own run of perNode entries in the shared array.
    for (uint32_t i = 0; i < n; ++i) records[i] = {0, 0, entries + i * perNode};
    Chaser c = {p, numDefs, records, chains, 0, editSort(p->superBlock, 0)};
    uint32_t numSlots = 0;
    ok = chaseRequirements(c);
    if (ok) {
      chaseContinuations(c);
      chaseChains(c);
      ok = assignSlots(c, &numSlots) && buildTables(c, numSlots, defs);
    }
  }
  bamemory_Free(chains);
  bamemory_Free(entries);
  bamemory_Free(records);
  bamemory_Free(defs);
  return ok;
}

// Expects the entry node at position 0 with no inputs, and input counts already in the sort
// records. Walking depth first from the entry, a node reached from all its inputs is swapped into
// the next free position. Example: 0 feeds 2 and 1, and 2 feeds 1. Node 2 takes position 1, the
// old node 1 moves to position 2, and it stays there once its second input is seen.
bool placeNodes(Pipeline* p) {
  SortRecord* sort = editSort(p->superBlock, 0);
  uint32_t placed = 1;
  // Depth first from the entry node: a node is placed once all its inputs were seen.
  uint32_t stack[256];
  uint32_t outputCursor[256];
  uint32_t top = 0;
  stack[top] = 0;
  outputCursor[top++] = 0;
  while (top > 0) {
    // Positions on the stack are all below placed, and a swap touches only target and placed, so
    // stacked nodes never move.
    const uint32_t pos = stack[top - 1];
    PipelineNode& node = p->nodes[pos];
    if (outputCursor[top - 1] >= node.numOutputs) {
      --top;
      continue;
    }
    const uint32_t target = node.outputs[outputCursor[top - 1]++];
    if (target == PIPELINE_UNUSED) continue;
    if (++sort[target].visited == sort[target].numInputs) {
      swapPositions(p, target, placed);
      if (top < 256) {
        stack[top] = placed;
        outputCursor[top++] = 0;
      }
      ++placed;
    }
  }
  // A node in a cycle is never reached from all its inputs, since one of them waits on it; its
  // count stays short and Unlock reports a cycle.
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    if (sort[i].visited != sort[i].numInputs) return false;
  }
  return true;
}

// Runs the init callbacks from the last node to the first; on failure every
// node initialised so far is released again.
bool initialiseNodes(Pipeline* p) {
  // Nodes from done to the end are initialised; done falls by one as each node succeeds.
  uint32_t done = p->numNodes;
  bool ok = true;
  while (done > 0) {
    PipelineNode* node = &p->nodes[done - 1];
    NodeDefinition* def = node->nodeDef;
    // Only the first node to use a definition runs nodeInit; if that fails the count goes back.
    if (def->inPipelines++ == 0 && def->nodeInit != nullptr && !def->nodeInit(def)) {
      --def->inPipelines;
      ok = false;
      break;
    }
    // A failed node init gives back the definition use it just took, which may run nodeTerm.
    if (def->pipelineNodeInit != nullptr && !def->pipelineNodeInit(node)) {
      releaseDefinition(def);
      ok = false;
      break;
    }
    --done;
  }
  if (ok) {
    // Config callbacks run only after every node is initialised, again from last to first, and are
    // given the pipeline.
    for (uint32_t i = p->numNodes; i-- > 0;) {
      PipelineNode* node = &p->nodes[i];
      if (node->nodeDef->pipelineNodeConfig != nullptr && !node->nodeDef->pipelineNodeConfig(node, p)) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    // After a config failure done is 0, so every node is released.
    for (uint32_t i = done; i < p->numNodes; ++i) releaseNode(&p->nodes[i]);
  }
  return ok;
}

}  // namespace


int32_t bapipe_ModuleOffset() { return moduleOffset; }

// Stores the offset for bapipe_ModuleOffset and returns the instance only when the core module
// opens; the third argument is unused.
void* bapipe_PipelineModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  return p2core_ModuleOpen() ? instance : nullptr;
}

void* bapipe_PipelineModuleClose(void* instance, int32_t, int32_t) {
  p2core_ModuleClose();
  return instance;
}

// Frees the node's init data in both modes. Unlocked, the node's terms run and only the count
// drops; no record moves.
void bapipe_RemoveNode(Pipeline* pipeline, uint32_t index) {
  PipelineNode* node = &pipeline->nodes[index];
  bamemory_Free(node->initializationData);
  node->initializationData = nullptr;
  NodeDefinition* def = node->nodeDef;
  if (!pipeline->locked) {
    releaseNode(node);
    freeEditableIfUnused(pipeline, def, index);
    --pipeline->numNodes;
    return;
  }
  // Locked: later nodes move down one position, each position keeping its own output array, whose
  // contents and sort record are copied down with the node.
  freeEditableIfUnused(pipeline, def, index);
  void* block = pipeline->superBlock;
  for (uint32_t i = index; i + 1 < pipeline->numNodes; ++i) {
    pipeline->nodes[i] = pipeline->nodes[i + 1];
    pipeline->nodes[i].outputs = editOutputs(block, i);
    std::memcpy(editOutputs(block, i), editOutputs(block, i + 1), MAX_OUTPUTS * sizeof(uint32_t));
    *editSort(block, i) = *editSort(block, i + 1);
  }
  --pipeline->numNodes;
  // Outputs that named the removed node become unused and higher targets drop by one. Example:
  // removing 2 of 5 turns target 2 into PIPELINE_UNUSED and 4 into 3, and leaves 1.
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    for (uint32_t o = 0; o < pipeline->nodes[i].numOutputs; ++o) {
      uint32_t& target = pipeline->nodes[i].outputs[o];
      if (target == index) {
        target = PIPELINE_UNUSED;
      } else if (target != PIPELINE_UNUSED && target > index) {
        --target;
      }
    }
  }
  if (pipeline->entryPoint > index) --pipeline->entryPoint;
}

// Locking an unlocked pipeline releases every node and moves the nodes into the editing layout;
// locking a locked one changes nothing.
Pipeline* bapipe_PipelineLock(Pipeline* pipeline) {
  if (pipeline == nullptr) {
    fail(BAERR_INVALIDPARAM);
    return nullptr;
  }
  if (pipeline->locked) return pipeline;
  // With no block, no node is released before the layout.
  if (pipeline->superBlock == nullptr) {
    if (!layoutForEditing(pipeline)) return nullptr;
    pipeline->locked = 1;
    return pipeline;
  }
  // Node terms run while the private data is still there.
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) releaseNode(&pipeline->nodes[i]);
  if (!layoutForEditing(pipeline)) {
    // On failure the use counts are raised again and the unlocked block stays in place.
    for (uint32_t i = 0; i < pipeline->numNodes; ++i) ++pipeline->nodes[i].nodeDef->inPipelines;
    return nullptr;
  }
  pipeline->locked = 1;
  return pipeline;
}

// Validates and orders the graph, computes the slot tables, then initialises the nodes. Node
// positions change, so indices and node pointers taken while locked do not carry over.
Pipeline* bapipe_PipelineUnlock(Pipeline* pipeline) {
  if (!editable(pipeline)) return nullptr;
  // An empty pipeline just becomes unlocked, without tables.
  if (pipeline->numNodes == 0) {
    pipeline->locked = 0;
    return pipeline;
  }
  if (pipeline->entryPoint >= pipeline->numNodes || pipeline->nodes[pipeline->entryPoint].nodeDef == nullptr) {
    fail(PIPEERR_BADENTRY);
    return nullptr;
  }
  SortRecord* sort = editSort(pipeline->superBlock, 0);
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) sort[i] = {0, 0};
  // Counts inputs per node; targets out of range are not counted.
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    const PipelineNode& node = pipeline->nodes[i];
    for (uint32_t o = 0; o < node.numOutputs; ++o) {
      if (node.outputs[o] != PIPELINE_UNUSED && node.outputs[o] < pipeline->numNodes) ++sort[node.outputs[o]].numInputs;
    }
  }
  // The entry node must have no inputs, and every other node must have at least one.
  if (sort[pipeline->entryPoint].numInputs != 0) {
    fail(PIPEERR_BADENTRY);
    return nullptr;
  }
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    if (i != pipeline->entryPoint && sort[i].numInputs == 0) {
      fail(PIPEERR_NOINPUT);
      return nullptr;
    }
  }
  // The entry moves to position 0, where placeNodes and the slot passes start.
  swapPositions(pipeline, pipeline->entryPoint, 0);
  pipeline->entryPoint = 0;
  if (!placeNodes(pipeline)) {
    fail(PIPEERR_CYCLE);
    return nullptr;
  }
  // On failure here the pipeline stays locked with its editing block.
  if (!chaseDependencies(pipeline)) return nullptr;
  // Cleared before the callbacks, so they run on an unlocked pipeline with its new tables.
  pipeline->locked = 0;
  if (!initialiseNodes(pipeline)) {
    // On init failure the nodes return to the editing layout and the pipeline is locked again.
    layoutForEditing(pipeline);
    pipeline->locked = 1;
    return nullptr;
  }
  return pipeline;
}

// Takes a null-terminated list of definitions and adds them as one chained fragment. Up to 65 are
// kept. A longer list fails with PIPEERR_NODELIMIT on a locked pipeline; otherwise it is cut to
// 65, and addDefinitions reports the pipeline as not editable.
Pipeline* bapipe_PipelineAddFragment(Pipeline* pipeline, uint32_t* firstIndex, NodeDefinition* first, ...) {
  NodeDefinition* definitions[65];
  uint32_t count = 0;
  va_list args;
  va_start(args, first);
  for (NodeDefinition* def = first; def != nullptr; def = va_arg(args, NodeDefinition*)) {
    if (count < 65) definitions[count] = def;
    ++count;
  }
  va_end(args);
  if (count > 65) {
    if (pipeline != nullptr && pipeline->locked) {
      fail(PIPEERR_NODELIMIT);
      return nullptr;
    }
    count = 65;
  }
  return addDefinitions(pipeline, firstIndex, definitions, count);
}

// Searches from the node after start, or from 0 without one; a start outside the pipeline finds
// nothing. remaining gets numNodes minus the found position: with 5 nodes and a match at 3 it is
// 2. It is -1 when nothing matches.
PipelineNode* bapipe_PipelineFindNamedNode(Pipeline* pipeline, const char* name, PipelineNode* start,
                                           int32_t* remaining) {
  uint32_t from = 0;
  if (start != nullptr) {
    const uint32_t index = indexOf(pipeline, start);
    from = index == PIPELINE_UNUSED ? pipeline->numNodes : index + 1;
  }
  for (uint32_t i = from; i < pipeline->numNodes; ++i) {
    const NodeDefinition* def = pipeline->nodes[i].nodeDef;
    if (def != nullptr && def->name != nullptr && badevice_engineInstance->stringFuncs.strcmp(def->name, name) == 0) {
      if (remaining != nullptr) *remaining = static_cast<int32_t>(pipeline->numNodes - i);
      return &pipeline->nodes[i];
    }
  }
  if (remaining != nullptr) *remaining = -1;
  return nullptr;
}

PipelineNode* bapipe_PipelineGetNode(Pipeline* pipeline, uint32_t index) {
  return index < pipeline->numNodes ? &pipeline->nodes[index] : nullptr;
}

// Looks only at outputs that both the node and its definition have; the returned pointer is the
// slot that ConnectOutput and DisconnectOutput take.
uint32_t* bapipe_PipelineNodeFindOutputByName(PipelineNode* node, const char* name) {
  const NodeDefinition* def = node->nodeDef;
  if (def == nullptr) return nullptr;
  for (uint32_t o = 0; o < node->numOutputs && o < def->numOutputs; ++o) {
    if (def->outputs[o].name != nullptr && badevice_engineInstance->stringFuncs.strcmp(def->outputs[o].name, name) == 0) {
      return &node->outputs[o];
    }
  }
  return nullptr;
}

uint32_t* bapipe_PipelineNodeFindOutputByIndex(PipelineNode* node, uint32_t index) {
  return node->nodeDef != nullptr && index < node->numOutputs ? &node->outputs[index] : nullptr;
}

// The node itself stands for its input, so it can be passed as a connection target.
PipelineNode* bapipe_PipelineNodeFindInput(PipelineNode* node) { return node->nodeDef != nullptr ? node : nullptr; }

// Needs a locked pipeline, a target inside it and an output still unused; the output is set to the
// target's position.
Pipeline* bapipe_PipelineConnectOutput(Pipeline* pipeline, uint32_t* output, PipelineNode* target) {
  const uint32_t index = indexOf(pipeline, target);
  if (!pipeline->locked || output == nullptr || index == PIPELINE_UNUSED || *output != PIPELINE_UNUSED) return nullptr;
  *output = index;
  return pipeline;
}

// Clears the output only when it names exactly this target.
Pipeline* bapipe_PipelineDisconnectOutput(Pipeline* pipeline, uint32_t* output, PipelineNode* target) {
  const uint32_t index = indexOf(pipeline, target);
  if (!pipeline->locked || output == nullptr || index == PIPELINE_UNUSED || *output != index) return nullptr;
  *output = PIPELINE_UNUSED;
  return pipeline;
}

// The entry may be set only while locked; Unlock checks that it has no inputs.
Pipeline* bapipe_PipelineSetEntryNode(Pipeline* pipeline, PipelineNode* node) {
  const uint32_t index = indexOf(pipeline, node);
  if (!pipeline->locked || index == PIPELINE_UNUSED) return nullptr;
  pipeline->entryPoint = index;
  return pipeline;
}

PipelineNode* bapipe_PipelineGetEntryNode(Pipeline* pipeline) {
  return pipeline->entryPoint < pipeline->numNodes ? &pipeline->nodes[pipeline->entryPoint] : nullptr;
}

Pipeline* bapipe_PipelineDeleteNode(Pipeline* pipeline, PipelineNode* node) {
  const uint32_t index = indexOf(pipeline, node);
  if (!pipeline->locked || index == PIPELINE_UNUSED) return nullptr;
  bapipe_RemoveNode(pipeline, index);
  return pipeline;
}

Pipeline* bapipe_PipelineReplaceNodeDefinition(Pipeline* pipeline, PipelineNode* node, NodeDefinition* definition) {
  // Like adding a fragment, replacing needs an editable pipeline and says why not.
  if (!editable(pipeline)) return nullptr;
  uint32_t old = indexOf(pipeline, node);
  if (old == PIPELINE_UNUSED) return nullptr;
  uint32_t fresh = 0;
  // The new node goes at the end and takes over outputs up to the shorter of the two counts, plus
  // every input and the entry point of the old node. Removing the old node then shifts the new one
  // down a position.
  if (addDefinitions(pipeline, &fresh, &definition, 1) == nullptr) return nullptr;
  PipelineNode& from = pipeline->nodes[old];
  PipelineNode& to = pipeline->nodes[fresh];
  for (uint32_t o = 0; o < from.numOutputs && o < to.numOutputs; ++o) to.outputs[o] = from.outputs[o];
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    for (uint32_t o = 0; o < pipeline->nodes[i].numOutputs; ++o) {
      if (pipeline->nodes[i].outputs[o] == old) pipeline->nodes[i].outputs[o] = fresh;
    }
  }
  if (pipeline->entryPoint == old) pipeline->entryPoint = fresh;
  bapipe_RemoveNode(pipeline, old);
  return pipeline;
}

namespace {

// A private copy of a definition in one block, with one cluster of interest
// added (replace == nullptr) or replaced.
NodeDefinition* copyDefinition(const NodeDefinition* def, const ClusterDefinition* replace,
                               const ClusterDefinition* cluster) {
  // Adding puts the new cluster last; replacing keeps the count.
  const uint32_t numClusters = def->numClustersOfInterest + (replace == nullptr ? 1 : 0);
  const size_t nameLength = def->name != nullptr ? std::strlen(def->name) + 1 : 1;
  // Sizes of every piece taken below, names included; a null name still takes one byte.
  size_t size = align16(sizeof(NodeDefinition)) + align16(numClusters * sizeof(ClusterOfInterest)) +
                align16(numClusters * sizeof(uint32_t)) + align16(def->numOutputs * sizeof(NodeOutput)) +
                align16(def->numOutputs * numClusters * sizeof(uint32_t)) + align16(nameLength);
  for (uint32_t o = 0; o < def->numOutputs; ++o) {
    size += align16(def->outputs[o].name != nullptr ? std::strlen(def->outputs[o].name) + 1 : 1);
  }
  Carver carver;
  if (!carver.allocate(size)) return nullptr;
  const auto take = [&carver](size_t bytes) { return carver.take(bytes); };
  const auto copyText = [&](const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) + 1 : 1;
    auto* out = static_cast<char*>(take(length));
    if (text != nullptr) std::memcpy(out, text, length);
    return out;
  };
  // The definition is the first piece, at the block's start, so freeing the definition frees the
  // whole block.
  auto* copy = static_cast<NodeDefinition*>(take(sizeof(NodeDefinition)));
  *copy = *def;
  auto* clusters = static_cast<ClusterOfInterest*>(take(numClusters * sizeof(ClusterOfInterest)));
  auto* requirements = static_cast<uint32_t*>(take(numClusters * sizeof(uint32_t)));
  auto* outputs = static_cast<NodeOutput*>(take(def->numOutputs * sizeof(NodeOutput)));
  auto* states = static_cast<uint32_t*>(take(def->numOutputs * numClusters * sizeof(uint32_t)));
  for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) {
    clusters[k] = def->clustersOfInterest[k];
    requirements[k] = def->inputRequirements != nullptr ? def->inputRequirements[k] : 0;
    // A replaced cluster keeps its position, so each output's state for it carries over unchanged.
    if (replace != nullptr && clusters[k].clusterDef == replace) clusters[k].clusterDef = cluster;
  }
  if (replace == nullptr) {
    // The added cluster is optional and its other fields are zero.
    clusters[numClusters - 1] = {cluster, 0, 0};
    requirements[numClusters - 1] = CLUSTER_OPTIONAL;
  }
  for (uint32_t o = 0; o < def->numOutputs; ++o) {
    uint32_t* row = states + o * numClusters;
    for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) row[k] = def->outputs[o].outputClusters[k];
    // Each output gives the added cluster its allOtherClusters, the state the cluster had before
    // being listed, so the outputs treat it as before.
    if (replace == nullptr) row[numClusters - 1] = def->outputs[o].allOtherClusters;
    // Names are copied into the block; a null name becomes a zeroed byte, an empty string.
    outputs[o] = {copyText(def->outputs[o].name), row, def->outputs[o].allOtherClusters};
  }
  copy->name = copyText(def->name);
  copy->numClustersOfInterest = numClusters;
  copy->clustersOfInterest = clusters;
  copy->inputRequirements = requirements;
  copy->outputs = outputs;
  // Marks the copy for freeEditableIfUnused, with no initialised node counting it yet.
  copy->editable = 1;
  copy->inPipelines = 0;
  return copy;
}

bool listsCluster(const NodeDefinition* def, const ClusterDefinition* cluster) {
  for (uint32_t k = 0; k < def->numClustersOfInterest; ++k) {
    if (def->clustersOfInterest[k].clusterDef == cluster) return true;
  }
  return false;
}

// A null copy means allocation failed, and the node keeps its definition. Otherwise the old
// definition is freed if it was an editable copy no node uses now.
Pipeline* giveDefinition(Pipeline* pipeline, uint32_t index, NodeDefinition* copy) {
  if (copy == nullptr) return nullptr;
  NodeDefinition* old = pipeline->nodes[index].nodeDef;
  pipeline->nodes[index].nodeDef = copy;
  freeEditableIfUnused(pipeline, old, PIPELINE_UNUSED);
  return pipeline;
}

}  // namespace

// Locked only; a null cluster, one already listed and a definition already at MAX_CLUSTERS are
// rejected. The node gets a private copy of its definition with the cluster added as optional.
Pipeline* bapipe_PipelineNodeRequestCluster(Pipeline* pipeline, PipelineNode* node, const ClusterDefinition* cluster) {
  const uint32_t index = indexOf(pipeline, node);
  if (!pipeline->locked || index == PIPELINE_UNUSED || cluster == nullptr || listsCluster(node->nodeDef, cluster) ||
      node->nodeDef->numClustersOfInterest >= MAX_CLUSTERS) {
    return nullptr;
  }
  return giveDefinition(pipeline, index, copyDefinition(node->nodeDef, nullptr, cluster));
}

// The node gets a copy with oldCluster swapped for newCluster; a newCluster the definition already
// lists leaves a duplicate that Unlock rejects with PIPEERR_DUPLICATECLUSTER.
Pipeline* bapipe_PipelineNodeReplaceCluster(Pipeline* pipeline, PipelineNode* node, const ClusterDefinition* oldCluster,
                                            const ClusterDefinition* newCluster) {
  const uint32_t index = indexOf(pipeline, node);
  if (!pipeline->locked || index == PIPELINE_UNUSED || !listsCluster(node->nodeDef, oldCluster)) return nullptr;
  return giveDefinition(pipeline, index, copyDefinition(node->nodeDef, oldCluster, newCluster));
}

// Puts a new node between before (A) and after (B) of an unlocked pipeline. Without before, B must
// be the entry and the new node becomes the entry. Without after, A must have outputs and none in
// use, and its output 0 feeds the new node. With both, A's first output to B is routed through the
// new node. Any failure after the checks destroys the pipeline.
Pipeline* bapipe_PipelineInsertDefinition(Pipeline* pipeline, PipelineNode* before, PipelineNode* after,
                                          NodeDefinition* definition) {
  if (pipeline == nullptr || pipeline->locked || definition == nullptr) return nullptr;
  const uint32_t a = before != nullptr ? indexOf(pipeline, before) : PIPELINE_UNUSED;
  const uint32_t b = after != nullptr ? indexOf(pipeline, after) : PIPELINE_UNUSED;
  if ((before != nullptr && a == PIPELINE_UNUSED) || (after != nullptr && b == PIPELINE_UNUSED) ||
      (before == nullptr && after == nullptr)) {
    return nullptr;
  }
  uint32_t link = PIPELINE_UNUSED;  // A's output that leads to B
  if (before == nullptr) {
    if (b != 0) return nullptr;
  } else if (after == nullptr) {
    for (uint32_t o = 0; o < before->numOutputs; ++o) {
      if (before->outputs[o] != PIPELINE_UNUSED) return nullptr;
    }
    if (before->numOutputs == 0) return nullptr;
    link = 0;
  } else {
    for (uint32_t o = 0; o < before->numOutputs && link == PIPELINE_UNUSED; ++o) {
      if (before->outputs[o] == b) link = o;
    }
    if (link == PIPELINE_UNUSED) return nullptr;
  }
  // The clusters that flow between A and B, so the new node passes them on.
  const uint32_t slots = pipeline->packetNumClusterSlots;
  // Slot tables exist only while unlocked, so the clusters are gathered before locking; each of
  // the two nodes brings at most slots of them.
  auto* gathered = static_cast<const ClusterDefinition**>(bamemory_Malloc(sizeof(void*) * (2 * slots + 1)));
  if (gathered == nullptr) {
    fail(BAERR_NOMEM);
    return nullptr;
  }
  uint32_t numGathered = 0;
  for (const PipelineNode* n : {before, after}) {
    if (n == nullptr) continue;
    for (uint32_t s = 0; s < slots; ++s) {
      if (n->slotClusterRefs[s] == nullptr) continue;
      const ClusterDefinition* def = n->slotClusterRefs[s]->clusterDef;
      bool seen = false;
      for (uint32_t g = 0; g < numGathered && !seen; ++g) seen = gathered[g] == def;
      if (!seen) gathered[numGathered++] = def;
    }
  }
  // Locking keeps node order, so positions a and b still hold A and B; from here on before and
  // after point into the freed block and are not dereferenced.
  bool ok = bapipe_PipelineLock(pipeline) != nullptr;
  uint32_t fresh = 0;
  ok = ok && addDefinitions(pipeline, &fresh, &definition, 1) != nullptr;
  for (uint32_t g = 0; ok && g < numGathered; ++g) {
    if (!listsCluster(pipeline->nodes[fresh].nodeDef, gathered[g])) {
      // Each gathered cluster the new definition lacks is requested, so the node passes it through
      // as optional, with its outputs' allOtherClusters states.
      ok = bapipe_PipelineNodeRequestCluster(pipeline, &pipeline->nodes[fresh], gathered[g]) != nullptr;
    }
  }
  bamemory_Free(gathered);
  if (ok) {
    if (before == nullptr) {
      pipeline->entryPoint = fresh;
    } else {
      pipeline->nodes[a].outputs[link] = fresh;
    }
    if (b != PIPELINE_UNUSED) {
      // The new node's output 0 feeds B, so a definition without outputs fails here.
      ok = pipeline->nodes[fresh].numOutputs > 0;
      if (ok) pipeline->nodes[fresh].outputs[0] = b;
    }
  }
  // The pipeline is destroyed on any failure, so callers must not use it after a null return.
  if (!ok || bapipe_PipelineUnlock(pipeline) == nullptr) {
    p2core_PipelineDestroy(pipeline);
    return nullptr;
  }
  return pipeline;
}

// Copies an unlocked pipeline's plugin id and data, definitions, outputs and init data, then
// unlocks the copy, which initialises its nodes anew. On failure the copy is destroyed and the
// source is untouched.
Pipeline* bapipe_PipelineClone(Pipeline* pipeline) {
  if (pipeline == nullptr || pipeline->locked) return nullptr;
  Pipeline* copy = p2core_PipelineCreate();
  if (copy == nullptr) return nullptr;
  copy->pluginId = pipeline->pluginId;
  copy->pluginData = pipeline->pluginData;
  if (bapipe_PipelineLock(copy) == nullptr) {
    p2core_PipelineDestroy(copy);
    return nullptr;
  }
  for (uint32_t i = 0; i < pipeline->numNodes; ++i) {
    const PipelineNode& from = pipeline->nodes[i];
    // Nodes are added one at a time, unlinked, in the source's order, so positions match and
    // outputs copy over as they are.
    if (addDefinitions(copy, nullptr, &from.nodeDef, 1) == nullptr) {
      p2core_PipelineDestroy(copy);
      return nullptr;
    }
    PipelineNode& to = copy->nodes[i];
    std::memcpy(to.outputs, from.outputs, from.numOutputs * sizeof(uint32_t));
    if (from.initializationData != nullptr &&
        bapipe_PipelineNodeCreateInitData(&to, from.initializationDataSize) == nullptr) {
      p2core_PipelineDestroy(copy);
      return nullptr;
    }
    if (from.initializationData != nullptr) {
      std::memcpy(to.initializationData, from.initializationData, from.initializationDataSize);
    }
  }
  // An unlocked source has its entry at position 0, where Unlock put it.
  copy->entryPoint = 0;
  if (bapipe_PipelineUnlock(copy) == nullptr) {
    p2core_PipelineDestroy(copy);
    return nullptr;
  }
  return copy;
}

// Replaces any previous init data. A size of 0 still allocates one byte, so the result is non-null
// while the recorded size stays 0. On failure the size is 0 and null is returned.
void* bapipe_PipelineNodeCreateInitData(PipelineNode* node, uint32_t size) {
  bamemory_Free(node->initializationData);
  node->initializationData = bamemory_Malloc(size != 0 ? size : 1);
  node->initializationDataSize = node->initializationData != nullptr ? size : 0;
  if (node->initializationData == nullptr) fail(BAERR_NOMEM);
  return node->initializationData;
}

void* bapipe_PipelineNodeGetInitData(PipelineNode* node) { return node->initializationData; }

// Builds a linear pipeline in which each definition becomes a node whose output 0 feeds the next.
// With alsoOutput, that named output of the first node also feeds the second. This fails with
// fewer than two nodes, since indexOf rejects nodes[1], or when the name is output 0, which is
// already in use. On failure the pipeline is destroyed.
Pipeline* bapipe_PipelineCreateChain(int32_t pluginId, std::initializer_list<NodeDefinition*> definitions,
                                     const char* alsoOutput) {
  Pipeline* pipeline = p2core_PipelineCreate();
  if (pipeline == nullptr) return nullptr;
  pipeline->pluginId = pluginId;
  bool ok = bapipe_PipelineLock(pipeline) != nullptr;
  for (NodeDefinition* definition : definitions) {
    ok = ok && bapipe_PipelineAddFragment(pipeline, nullptr, definition, nullptr) != nullptr;
    // Each node is a fragment of its own: link the one before to it.
    if (ok && pipeline->numNodes > 1) {
      PipelineNode* previous = &pipeline->nodes[pipeline->numNodes - 2];
      ok = previous->numOutputs > 0 &&
           bapipe_PipelineConnectOutput(pipeline, &previous->outputs[0], &pipeline->nodes[pipeline->numNodes - 1]) !=
               nullptr;
    }
  }
  if (ok && alsoOutput != nullptr) {
    uint32_t* output = bapipe_PipelineNodeFindOutputByName(&pipeline->nodes[0], alsoOutput);
    ok = output != nullptr && bapipe_PipelineConnectOutput(pipeline, output, &pipeline->nodes[1]) != nullptr;
  }
  if (!ok || bapipe_PipelineUnlock(pipeline) == nullptr) {
    p2core_PipelineDestroy(pipeline);
    return nullptr;
  }
  return pipeline;
}
