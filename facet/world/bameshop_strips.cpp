// Triangle strips: per material group, strips grow from the least connected
// triangle across edges shared with opposite winding, turning corners with swap
// indices; then all strips of the group join into one through repeated indices.
#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/world/bamateri.h"
#include "facet/world/bameshop.h"
#include "facet/world/bameshop_internal.h"

namespace {

using meshop::Scratch;

struct Edge;

// One triangle of the group being stripped. degree counts its matched neighbours that are not yet
// used, from 0 to 3, and selects its bucket in buckets_.
struct Node {
  uint16_t v[3];
  Edge* edges[3];  // edge k joins v[k] and v[(k + 1) % 3]
  Node* next;      // links in the bucket of its degree
  Node* prev;
  // used marks a triangle placed in a real strip. tentative marks one taken during a trial growth;
  // endTentative clears it through taken_.
  uint8_t used;
  uint8_t tentative;
  uint8_t degree;  // neighbours not yet used
};

// Shared by at most two triangles. A third triangle on the same two vertices finds no matching
// record and gets an edge of its own.
struct Edge {
  uint16_t v[2];  // as first seen
  Node* first;
  Node* second;   // null until a triangle with the opposite winding shares it
  Edge* nextSame;  // earlier unmatched records of the same direction
};

// A finished strip before joining; its indices lie in pool_ from start.
struct StripRef {
  uint32_t start;  // in the group's index pool
  uint32_t length;
};

// Working state for the groups of one build, sized for the largest group.
class Stripper {
 public:
  // Every array is sized for the largest group, so one Stripper serves all groups of a build; a
  // failed allocation shows up in ok().
  Stripper(uint32_t largest, bool keepParity)
      : keepParity_(keepParity),
        nodes_(largest),
        edges_(3 * largest),
        hashSize_(tableSize(largest)),
        hashKeys_(hashSize_),
        hashHeads_(hashSize_),
        hashUsed_(hashSize_),
        forward_(2 * largest + 4),
        backward_(2 * largest + 4),
        scratch_(2 * largest + 4),
        taken_(largest),
        pool_(4 * largest + 8),
        strips_(largest),
        byFirst_(largest),
        link_(largest + 1),
        slotOf_(largest),
        alive_(largest) {}

  // False when any scratch array could not be allocated; buildStrips calls build only when this
  // holds.
  bool ok() const {
    return nodes_ && edges_ && hashKeys_ && hashHeads_ && hashUsed_ && forward_ && backward_ && scratch_ && taken_ &&
           pool_ && strips_ && byFirst_ && link_ && slotOf_ && alive_;
  }

  // Heuristic picks the forward edge from the free neighbours. LookAhead tries all three rotations
  // of that triangle. BestStart scores every rotation of every remaining triangle.
  enum class Start { Heuristic, LookAhead, BestStart };

  // The joined strip of one group, from the engine allocator; null when memory runs out.
  uint16_t* build(MeshBuilderEntry* const* triangles, uint32_t n, Start start, uint32_t* length);

 private:
  // Smallest power of two, from 16 up, that is at least six times the triangle count, so the at
  // most 3n edge keys fill at most half of it; e.g. 3 triangles need 18 and get 32.
  static uint32_t tableSize(uint32_t largest) {
    uint32_t size = 16;
    while (size < 6 * largest) size <<= 1;
    return size;
  }

  void connect(uint32_t n);
  Edge* findUnmatched(uint16_t a, uint16_t b, bool remove);
  void addUnmatched(Edge* edge);

  // Pushes at the head of the current degree's bucket; take changes degree only while the node is
  // out of its bucket.
  void bucketPush(Node* node) {
    node->prev = nullptr;
    node->next = buckets_[node->degree];
    if (node->next != nullptr) node->next->prev = node;
    buckets_[node->degree] = node;
  }
  // The bucket is found through degree, so degree must still hold the value the node was pushed
  // with.
  void bucketRemove(Node* node) {
    if (node->prev != nullptr) {
      node->prev->next = node->next;
    } else {
      buckets_[node->degree] = node->next;
    }
    if (node->next != nullptr) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
  }

  // During a trial, a triangle taken by that trial counts as not free either.
  bool isFree(const Node* node) const {
    return node != nullptr && !node->used && !(tentativeMode_ && node->tentative);
  }
  // Grown from a taken triangle, that side is no longer free, so this yields the triangle beyond
  // the edge, if it is free.
  Node* across(const Edge* edge) const {
    if (edge == nullptr) return nullptr;
    if (isFree(edge->first)) return edge->first;
    if (isFree(edge->second)) return edge->second;
    return nullptr;
  }
  void take(Node* node);
  void endTentative();

  uint32_t grow(uint16_t* strip, uint32_t* length, Edge* edge);
  // Takes t and grows the strip (t's vertices from r) across edge r + 1.
  uint32_t growForward(Node* t, int r, uint16_t* strip, uint32_t* length);
  uint32_t attempt(Node* t, int r);
  int32_t forwardScore(Node* t, int r);
  int heuristicStart(const Node* t) const;

  uint32_t join(uint32_t numStrips, uint16_t* out);
  uint32_t firstAliveSlot(uint32_t slot);
  // The list position of the first remaining strip that starts with `vertex`, or numStrips.
  uint32_t findStartingWith(uint16_t vertex, uint32_t numStrips);

  bool keepParity_;
  Scratch<Node> nodes_;
  Scratch<Edge> edges_;
  uint32_t numEdges_ = 0;
  uint32_t hashSize_;
  Scratch<uint32_t> hashKeys_;
  Scratch<Edge*> hashHeads_;
  Scratch<uint8_t> hashUsed_;
  uint32_t hashMask_ = 0;
  uint32_t hashShift_ = 28;  // the product's top bits pick the slot
  Node* buckets_[4] = {};
  bool tentativeMode_ = false;
  Scratch<uint16_t> forward_;
  Scratch<uint16_t> backward_;
  Scratch<uint16_t> scratch_;
  uint32_t forwardLength_ = 0;
  uint32_t backwardLength_ = 0;
  Scratch<Node*> taken_;
  uint32_t numTaken_ = 0;
  Scratch<uint16_t> pool_;
  Scratch<StripRef> strips_;
  // Strips by list position (the newest first); byFirst_ sorts the positions by
  // first index, link_ skips the slots of strips already joined.
  Scratch<uint32_t> byFirst_;
  Scratch<uint32_t> link_;
  Scratch<uint32_t> slotOf_;
  Scratch<uint8_t> alive_;
};

// Probes linearly from the Fibonacci-hash slot for the directed key (a, b) and returns the newest
// unmatched record; with remove it pops that record off its chain. A slot whose chain has emptied
// keeps its key and yields null.
Edge* Stripper::findUnmatched(uint16_t a, uint16_t b, bool remove) {
  const uint32_t key = static_cast<uint32_t>(a) << 16 | b;
  uint32_t slot = (key * 2654435761u) >> hashShift_;
  while (hashUsed_[slot]) {
    if (hashKeys_[slot] == key) {
      Edge* edge = hashHeads_[slot];
      if (edge != nullptr && remove) hashHeads_[slot] = edge->nextSame;
      return edge;
    }
    slot = (slot + 1) & hashMask_;
  }
  return nullptr;
}

// Claims an empty slot for a new key. Slots are never released within a group, so probe sequences
// stay intact.
void Stripper::addUnmatched(Edge* edge) {
  const uint32_t key = static_cast<uint32_t>(edge->v[0]) << 16 | edge->v[1];
  uint32_t slot = (key * 2654435761u) >> hashShift_;
  while (hashUsed_[slot] && hashKeys_[slot] != key) slot = (slot + 1) & hashMask_;
  if (!hashUsed_[slot]) {
    hashUsed_[slot] = 1;
    hashKeys_[slot] = key;
    hashHeads_[slot] = nullptr;
  }
  edge->nextSame = hashHeads_[slot];
  hashHeads_[slot] = edge;
}

// An edge (x, y) joins the newest unmatched record (y, x): the same one a search
// of the group's edge list from its head would find.
void Stripper::connect(uint32_t n) {
  // Resizes the table for this group's n, which is at most hashSize_. Each doubling lowers the
  // shift by one, so the slot stays the product's top log2(size) bits; e.g. size 32 uses shift 27.
  uint32_t size = 16;
  hashShift_ = 28;
  while (size < 6 * n) {
    size <<= 1;
    --hashShift_;
  }
  hashMask_ = size - 1;
  // Only the slots this group uses are cleared.
  std::memset(hashUsed_.get(), 0, size);
  numEdges_ = 0;
  for (uint32_t i = 0; i < n; ++i) {
    Node* node = &nodes_[i];
    for (int k = 0; k < 3; ++k) {
      const uint16_t x = node->v[k];
      const uint16_t y = node->v[(k + 1) % 3];
      // A neighbour runs along the shared edge the other way (y to x). Consuming its record keeps
      // each edge to two triangles.
      Edge* edge = findUnmatched(y, x, true);
      if (edge != nullptr) {
        edge->second = node;
        ++edge->first->degree;
        ++node->degree;
      } else {
        edge = &edges_[numEdges_++];
        *edge = {{x, y}, node, nullptr, nullptr};
        addUnmatched(edge);
      }
      node->edges[k] = edge;
    }
  }
}

// In a trial this only marks the node and records it for endTentative. Otherwise it places the
// node for good, removes it from its bucket and moves each unused neighbour one bucket down, since
// degree counts unused neighbours only.
void Stripper::take(Node* node) {
  if (tentativeMode_) {
    node->tentative = 1;
    taken_[numTaken_++] = node;
    return;
  }
  node->used = 1;
  bucketRemove(node);
  for (Edge* edge : node->edges) {
    Node* neighbour = nullptr;
    // The neighbour is whichever side is neither this node nor used; an unmatched edge has none.
    if (edge->first != node && edge->first != nullptr && !edge->first->used) {
      neighbour = edge->first;
    } else if (edge->second != nullptr && !edge->second->used) {
      neighbour = edge->second;
    }
    if (neighbour == nullptr) continue;
    bucketRemove(neighbour);
    --neighbour->degree;
    bucketPush(neighbour);
  }
}

void Stripper::endTentative() {
  for (uint32_t i = 0; i < numTaken_; ++i) taken_[i]->tentative = 0;
  numTaken_ = 0;
}

// Extends a strip whose last two indices lie on edge, one triangle per step, and returns how many
// triangles it took. c is the vertex of u that is not on the shared edge.
uint32_t Stripper::grow(uint16_t* strip, uint32_t* length, Edge* edge) {
  uint32_t added = 0;
  uint32_t len = *length;
  while (edge != nullptr) {
    Node* u = across(edge);
    if (u == nullptr) break;
    ++added;
    take(u);
    const uint16_t a = strip[len - 2];
    const uint16_t b = strip[len - 1];
    uint16_t c = u->v[0];
    for (uint16_t vertex : u->v) {
      if (vertex != a && vertex != b) c = vertex;
    }
    Edge* next = nullptr;
    for (Edge* e : u->edges) {
      if ((e->v[0] == b && e->v[1] == c) || (e->v[0] == c && e->v[1] == b)) {
        next = e;
        break;
      }
    }
    // Going straight on across (b, c) only needs c appended; the strip then ends on (b, c).
    if (next != nullptr && across(next) != nullptr) {
      strip[len++] = c;
      edge = next;
      continue;
    }
    Edge* other = nullptr;
    for (Edge* e : u->edges) {
      if (e != edge && e != next) {
        other = e;
        break;
      }
    }
    // Otherwise, to reach a free triangle across (a, c), appending a then c adds the degenerate
    // (a, b, a) and ends the strip on (a, c). This turn is only made when the length is even.
    if (other != nullptr && across(other) != nullptr && len % 2 == 0) {
      strip[len++] = a;  // a swap turns the corner
      strip[len++] = c;
      edge = other;
      continue;
    }
    // No free triangle lies ahead, so u ends this part.
    strip[len++] = c;
    break;
  }
  *length = len;
  return added;
}

// Forward across edge r + 1 of t, then backward across edge r when a free
// triangle lies there. Returns the triangles placed.
uint32_t Stripper::attempt(Node* t, int r) {
  uint16_t* f = forward_.get();
  forwardLength_ = 3;
  uint32_t count = 1 + growForward(t, r, f, &forwardLength_);
  backwardLength_ = 0;
  // Edge r joins f[0] and f[1], so the backward part starts from those two reversed.
  if (across(t->edges[r]) != nullptr) {
    uint16_t* b = backward_.get();
    b[0] = f[1];
    b[1] = f[0];
    backwardLength_ = 2;
    count += grow(b, &backwardLength_, t->edges[r]);
    // The forward part must start on an even position of the whole strip.
    if (backwardLength_ % 2 == 1) {
      // E.g. backward v1 v0 x (length 3) becomes v1 v0 x v0, and the pool then holds v0 x v0 v1
      // v2, with t's first index at position 2.
      b[backwardLength_] = b[backwardLength_ - 2];
      ++backwardLength_;
    }
  }
  return count;
}

// The strip's last two indices, v[r + 1] and v[r + 2], lie on edge r + 1.
uint32_t Stripper::growForward(Node* t, int r, uint16_t* strip, uint32_t* length) {
  take(t);
  strip[0] = t->v[r];
  strip[1] = t->v[(r + 1) % 3];
  strip[2] = t->v[(r + 2) % 3];
  *length = 3;
  return grow(strip, length, t->edges[(r + 1) % 3]);
}

// Grows only the forward part as a trial and then undoes it. A plain strip of k triangles has k +
// 2 indices and scores k - 2; each swap costs one more, and a lone triangle scores -1.
int32_t Stripper::forwardScore(Node* t, int r) {
  uint32_t len = 0;
  const uint32_t grown = growForward(t, r, scratch_.get(), &len);
  endTentative();
  return 2 * static_cast<int32_t>(grown + 1) - static_cast<int32_t>(len);
}

// Chooses r so that the forward part crosses a free edge (r + 1) and, when a second edge is free,
// the backward part crosses it as edge r. With all three edges free, or none, r is 1.
int Stripper::heuristicStart(const Node* t) const {
  // t itself is not taken yet: only the triangle on the edge's other side counts.
  const auto neighbour = [&](const Edge* edge) {
    const Node* other = edge->first == t ? edge->second : edge->first;
    return isFree(other);
  };
  const bool n0 = neighbour(t->edges[0]);
  const bool n1 = neighbour(t->edges[1]);
  const bool n2 = neighbour(t->edges[2]);
  if (n2 && n1) return 1;
  if (n0 && n2) return 2;
  if (n1 && n0) return 0;
  if (n0) return 2;
  if (n1) return 0;
  return 1;
}

// Rebuilds nodes, edges and buckets for this group, places strips until every triangle is used,
// then joins the strips.
uint16_t* Stripper::build(MeshBuilderEntry* const* triangles, uint32_t n, Start start, uint32_t* length) {
  for (uint32_t i = 0; i < n; ++i) {
    Node& node = nodes_[i];
    std::memcpy(node.v, triangles[i]->vertIndex, sizeof(node.v));
    node.used = node.tentative = node.degree = 0;
    node.next = node.prev = nullptr;
  }
  connect(n);
  for (Node*& bucket : buckets_) bucket = nullptr;
  for (uint32_t i = 0; i < n; ++i) bucketPush(&nodes_[i]);

  uint32_t numStrips = 0;
  uint32_t poolUsed = 0;
  uint32_t placed = 0;
  while (placed < n) {
    tentativeMode_ = false;
    // A triangle with no unused neighbour becomes a strip of its own three indices.
    if (buckets_[0] != nullptr) {
      Node* t = buckets_[0];
      take(t);
      std::memcpy(&pool_[poolUsed], t->v, sizeof(t->v));
      strips_[numStrips++] = {poolUsed, 3};
      poolUsed += 3;
      ++placed;
      continue;
    }
    // Otherwise the head of the lowest non-empty bucket, the least connected remaining triangle,
    // starts the next strip.
    Node* t = buckets_[1] != nullptr ? buckets_[1] : buckets_[2] != nullptr ? buckets_[2] : buckets_[3];
    int r = 0;
    // Trials take nodes only tentatively, so each score sees the real state. A score must be
    // strictly higher to win, so ties keep the earliest candidate by degree, bucket order and
    // rotation.
    if (start == Start::BestStart) {
      tentativeMode_ = true;
      bool found = false;
      int32_t bestScore = 0;
      for (int d = 1; d <= 3; ++d) {
        for (Node* candidate = buckets_[d]; candidate != nullptr; candidate = candidate->next) {
          for (int k = 0; k < 3; ++k) {
            const int32_t score = forwardScore(candidate, k);
            if (!found || score > bestScore) {
              found = true;
              bestScore = score;
              t = candidate;
              r = k;
            }
          }
        }
      }
      tentativeMode_ = false;
    } else {
      r = heuristicStart(t);
      // Tries the heuristic rotation first, then the next two. A strictly higher count is needed
      // to win, so ties keep the heuristic choice.
      if (start == Start::LookAhead) {
        tentativeMode_ = true;
        uint32_t best = 0;
        int bestR = r;
        for (int k = 0; k < 3; ++k) {
          const int candidate = (r + k) % 3;
          const uint32_t count = attempt(t, candidate);
          endTentative();
          if (count > best) {
            best = count;
            bestR = candidate;
          }
        }
        r = bestR;
        tentativeMode_ = false;
      }
    }
    // The real growth, with tentativeMode_ off, marks its triangles used.
    placed += attempt(t, r);
    // The backward part, reversed without its first two indices, then the forward part.
    const uint32_t begin = poolUsed;
    // E.g. backward v1 v0 x y and forward v0 v1 v2 give y x v0 v1 v2.
    for (uint32_t i = backwardLength_; i > 2; --i) pool_[poolUsed++] = backward_[i - 1];
    std::memcpy(&pool_[poolUsed], forward_.get(), sizeof(uint16_t) * forwardLength_);
    poolUsed += forwardLength_;
    strips_[numStrips++] = {begin, poolUsed - begin};
  }

  uint32_t room = 0;
  // Each joint adds at most three indices, so six per strip leaves room.
  for (uint32_t i = 0; i < numStrips; ++i) room += strips_[i].length + 6;
  auto* joined = static_cast<uint16_t*>(bamemory_Malloc(sizeof(uint16_t) * room));
  if (joined == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, sizeof(uint16_t) * room));
    return nullptr;
  }
  *length = join(numStrips, joined);
  return joined;
}

// Returns the first slot at or after slot whose strip is not yet joined, or numStrips. A removed
// slot links to the next one, and the walk points the path it followed at the root.
uint32_t Stripper::firstAliveSlot(uint32_t slot) {
  uint32_t root = slot;
  while (link_[root] != root) root = link_[root];
  while (link_[slot] != root) {
    const uint32_t next = link_[slot];
    link_[slot] = root;
    slot = next;
  }
  return root;
}

// Since ties in byFirst_ sort by position, the first live slot at the lower bound holds the newest
// remaining strip that starts with vertex.
uint32_t Stripper::findStartingWith(uint16_t vertex, uint32_t numStrips) {
  const auto firstOf = [&](uint32_t position) { return pool_[strips_[numStrips - 1 - position].start]; };
  uint32_t low = 0;
  uint32_t high = numStrips;
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (firstOf(byFirst_[middle]) < vertex) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const uint32_t slot = firstAliveSlot(low);
  if (slot < numStrips && firstOf(byFirst_[slot]) == vertex) return byFirst_[slot];
  return numStrips;
}

// Joins the strips in list order (the newest first) into one. Each joint
// repeats indices so that it adds only degenerate triangles; with keepParity
// every strip starts on an even position and keeps its triangles' winding.
uint32_t Stripper::join(uint32_t numStrips, uint16_t* out) {
  // Position p is strips_[numStrips - 1 - p], so position 0 is the strip built last.
  const auto strip = [&](uint32_t position) -> const StripRef& { return strips_[numStrips - 1 - position]; };
  for (uint32_t p = 0; p < numStrips; ++p) {
    byFirst_[p] = p;
    alive_[p] = 1;
  }
  std::sort(byFirst_.get(), byFirst_.get() + numStrips, [&](uint32_t a, uint32_t b) {
    const uint16_t firstA = pool_[strip(a).start];
    const uint16_t firstB = pool_[strip(b).start];
    return firstA != firstB ? firstA < firstB : a < b;
  });
  // The extra slot numStrips stays its own root and ends every walk.
  for (uint32_t slot = 0; slot <= numStrips; ++slot) link_[slot] = slot;
  for (uint32_t slot = 0; slot < numStrips; ++slot) slotOf_[byFirst_[slot]] = slot;
  const auto remove = [&](uint32_t position) {
    alive_[position] = 0;
    link_[slotOf_[position]] = slotOf_[position] + 1;
  };

  uint32_t length = 0;
  const auto append = [&](uint32_t position) {
    const StripRef& s = strip(position);
    std::memcpy(out + length, &pool_[s.start], sizeof(uint16_t) * s.length);
    length += s.length;
    remove(position);
  };
  append(0);
  uint32_t cursor = 0;
  // Prefers a strip starting with the last index, then one starting with the second last, else the
  // first remaining strip in list order.
  for (uint32_t left = numStrips - 1; left > 0; --left) {
    const uint32_t L = length;
    const bool odd = L % 2 == 1;
    const uint16_t last = out[L - 1];
    const uint16_t secondLast = out[L - 2];
    uint32_t next = findStartingWith(last, numStrips);
    if (next < numStrips) {
      // The shared index makes the joint degenerate. With keepParity an odd length gets that index
      // once more; e.g. 5 becomes 6, so the next strip starts on an even position.
      if (odd && keepParity_) out[length++] = last;
    } else if ((next = findStartingWith(secondLast, numStrips)) < numStrips) {
      // With keepParity an even length gets secondLast twice, so the strip starts at L + 2; an odd
      // one gets it once and starts at L + 1.
      out[length++] = secondLast;
      if (!odd && keepParity_) out[length++] = secondLast;
    } else {
      while (!alive_[cursor]) ++cursor;
      next = cursor;
      const uint16_t first = pool_[strip(next).start];
      // last and first bridge the two strips with degenerate triangles. With keepParity an odd
      // length repeats first, so the strip starts at L + 3.
      out[length++] = last;
      out[length++] = first;
      if (odd && keepParity_) out[length++] = first;
    }
    append(next);
  }
  return length;
}

// Sorts the triangles by material, strips each group into a temporary joined strip, then copies
// them all into one tristrip header with one mesh per group. Any failure returns null; the
// temporaries and the sorted array are freed on every path.
MeshHeader* buildStrips(MeshBuilder* builder, Stripper::Start start, bool keepParity) {
  const uint32_t count = builder->numTriangles;
  MeshBuilderEntry** sorted = meshop::sortedEntries(builder);
  if (sorted == nullptr) return nullptr;
  const uint32_t numGroups = meshop::countGroups(sorted, count);
  Scratch<meshop::Group> groups(numGroups);
  Scratch<Mesh> meshes(numGroups);
  MeshHeader* header = nullptr;
  uint32_t built = 0;
  if (groups && meshes) {
    meshop::fillGroups(sorted, count, groups.get());
    uint32_t largest = 0;
    for (uint32_t g = 0; g < numGroups; ++g) largest = std::max(largest, groups[g].count);
    Stripper stripper(largest, keepParity);
    if (stripper.ok()) {
      // Stops at the first group whose joined strip cannot be allocated; built then counts the
      // temporaries to free.
      for (; built < numGroups; ++built) {
        const meshop::Group& group = groups[built];
        uint32_t length = 0;
        uint16_t* joined = stripper.build(sorted + group.first, group.count, start, &length);
        if (joined == nullptr) break;
        meshes[built] = {joined, length, group.material};
      }
    } else {
      baerr_Record(PLUGIN_ID_WORLD, BAERR_NOMEM);
    }
  } else {
    baerr_Record(PLUGIN_ID_WORLD, BAERR_NOMEM);
  }
  // Holds only when every group was built; otherwise header stays null.
  if (built == numGroups) {
    uint32_t total = 0;
    for (uint32_t g = 0; g < numGroups; ++g) total += meshes[g].numIndices;
    header = bamesh_HeaderAllocate(MESHHEADER_TRISTRIP, numGroups, total, 0);
    if (header != nullptr) {
      header->serialNum = bamesh_GetNextSerialNumber();
      Mesh* out = bamesh_Meshes(header);
      uint16_t* next = bamesh_HeaderIndices(header, numGroups);
      for (uint32_t g = 0; g < numGroups; ++g) {
        std::memcpy(next, meshes[g].indices, sizeof(uint16_t) * meshes[g].numIndices);
        out[g] = {next, meshes[g].numIndices, meshes[g].material};
        next += meshes[g].numIndices;
      }
    }
  }
  for (uint32_t g = 0; g < built; ++g) bamemory_Free(meshes[g].indices);
  bamemory_Free(sorted);
  return header;
}

}  // namespace

// A non-zero lookAhead tries three rotations of each start triangle. A non-zero keepParity pads
// the joints so that every strip starts on an even position.
MeshHeader* bameshop_BuildStrips(MeshBuilder* builder, int32_t lookAhead, int32_t keepParity) {
  return buildStrips(builder, lookAhead ? Stripper::Start::LookAhead : Stripper::Start::Heuristic, keepParity != 0);
}

MeshHeader* bameshop_BuildStripsBestStart(MeshBuilder* builder, int32_t keepParity) {
  return buildStrips(builder, Stripper::Start::BestStart, keepParity != 0);
}

// The default generator uses heuristic starts and keeps parity.
MeshHeader* bameshop_DefaultStripBuild(MeshBuilder* builder, void*) { return bameshop_BuildStrips(builder, 0, 1); }
MeshHeader* bameshop_StripBuildNoParity(MeshBuilder* builder, void*) { return bameshop_BuildStrips(builder, 0, 0); }
MeshHeader* bameshop_StripBuildLookAhead(MeshBuilder* builder, void*) { return bameshop_BuildStrips(builder, 1, 1); }
MeshHeader* bameshop_StripBuildLookAheadNoParity(MeshBuilder* builder, void*) {
  return bameshop_BuildStrips(builder, 1, 0);
}
MeshHeader* bameshop_StripBuildBestStart(MeshBuilder* builder, void*) {
  return bameshop_BuildStripsBestStart(builder, 1);
}
MeshHeader* bameshop_StripBuildBestStartNoParity(MeshBuilder* builder, void*) {
  return bameshop_BuildStripsBestStart(builder, 0);
}

// Needs no connectivity: mesh i points at its own three indices in the header's pool and carries
// triangle i's material. It returns null only when the header cannot be allocated.
MeshHeader* bameshop_BuildOneStripPerTriangle(MeshBuilder* builder) {
  const uint32_t count = builder->numTriangles;
  MeshHeader* header = bamesh_HeaderAllocate(MESHHEADER_TRISTRIP, count, 3 * count, 0);
  if (header == nullptr) return nullptr;
  Mesh* meshes = bamesh_Meshes(header);
  std::memset(meshes, 0xCD, sizeof(Mesh) * count + sizeof(uint16_t) * 3 * count);
  uint16_t* next = bamesh_HeaderIndices(header, count);
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(next, builder->triangles[i].vertIndex, 3 * sizeof(uint16_t));
    meshes[i] = {next, 3, builder->triangles[i].material};
    next += 3;
  }
  return header;
}
