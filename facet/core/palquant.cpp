// Palette quantiser: a five-level 16-way tree of colour cells, split into boxes by variance.
#include "facet/core/palquant.h"

#include <array>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/core/bamemory.h"

// One cell of the colour grid, held in a level-five node. weight and sums grow with every colour
// added to the cell, and index is the palette entry that MakePalette gives the cell.
struct PalQuantLeaf {
  float weight;
  float sums[4];  // weight x channel / 255 for red, green, blue, alpha
  float squares;
  uint8_t index;  // 255 until a palette is made
};

// Which member is live follows from depth alone: nodes at levels 0 to 4 use children, and nodes at
// level 5 use leaf.
union PalQuantNode {
  PalQuantNode* children[16];
  PalQuantLeaf leaf;
};

namespace {

// One level per top bit of each 8-bit channel, so each channel spans 32 cells.
constexpr int32_t LEVELS = 5;
constexpr int32_t MAX_ENTRIES = 256;

// Entry x has bit (16 - 4 i) for each set bit i of x: the channel's bits spread one per nibble,
// the root's step in the lowest nibble.
constexpr std::array<uint32_t, 32> spread = [] {
  std::array<uint32_t, 32> table{};
  for (uint32_t x = 0; x < 32; ++x) {
    for (uint32_t i = 0; i < 5; ++i) {
      if (x & (1u << i)) table[x] |= 1u << (16 - 4 * i);
    }
  }
  return table;
}();

// The five child indices of a colour's cell, the root's in the low nibble.
uint32_t pathOf(const uint8_t* c) {
  // Each channel's top five bits are spread one per nibble, at a bit of its own within the nibble:
  // red bit 3, green 2, blue 1, alpha 0. Red 0x80 with the other channels 0 gives path 0x8, which
  // is child 8 at the root and child 0 below it.
  return spread[c[0] >> 3] << 3 | spread[c[1] >> 3] << 2 | spread[c[2] >> 3] << 1 | spread[c[3] >> 3];
}

PalQuantNode* newNode(PalQuantiser* q, bool leaf) {
  auto* node = static_cast<PalQuantNode*>(badevice_FreeListAlloc(q->nodes));
  if (node == nullptr) return nullptr;
  std::memset(node, 0, sizeof *node);
  if (leaf) node->leaf.index = 255;
  return node;
}

struct Stats {
  float weight = 0.0f;
  float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float squares = 0.0f;
};

// Visits every leaf whose cell lies inside the box; `origin` is the node's first cell per
// channel, `size` its extent.
template <typename Visit>
void forLeavesIn(const PalQuantNode* node, const PalQuantBox& box, const int32_t origin[4], int32_t size,
                 Visit& visit) {
  for (int32_t c = 0; c < 4; ++c) {
    // Boxes are half-open, lower <= cell < upper; a node whose extent [origin, origin + size)
    // misses the box on any channel is skipped with its subtree.
    if (origin[c] + size <= box.lower[c] || origin[c] >= box.upper[c]) return;
  }
  // size halves from 32 at the root down to 1, which is a level-five leaf lying wholly inside the
  // box.
  if (size == 1) {
    visit(const_cast<PalQuantLeaf&>(node->leaf));
    return;
  }
  const int32_t half = size / 2;
  for (int32_t child = 0; child < 16; ++child) {
    if (node->children[child] == nullptr) continue;
    const int32_t at[4] = {origin[0] + ((child >> 3) & 1) * half, origin[1] + ((child >> 2) & 1) * half,
                           origin[2] + ((child >> 1) & 1) * half, origin[3] + (child & 1) * half};
    forLeavesIn(node->children[child], box, at, half, visit);
  }
}

template <typename Visit>
void forLeavesIn(const PalQuantiser* q, const PalQuantBox& box, Visit visit) {
  const int32_t origin[4] = {0, 0, 0, 0};
  forLeavesIn(q->root, box, origin, 32, visit);
}

Stats statsOf(const PalQuantiser* q, const PalQuantBox& box) {
  Stats s;
  forLeavesIn(q, box, [&s](const PalQuantLeaf& leaf) {
    s.weight += leaf.weight;
    for (int32_t c = 0; c < 4; ++c) s.sums[c] += leaf.sums[c];
    s.squares += leaf.squares;
  });
  return s;
}

float varianceOf(const Stats& s) {
  if (s.weight <= 0.0f) return 0.0f;
  float square = 0.0f;
  for (float sum : s.sums) square += sum * sum;
  // Squares minus the squared length of the summed channel vector over the weight; 0 for a box
  // with no weight.
  return s.squares - square / s.weight;
}

// The best place to cut the box along `channel`, and its score (0 when no place qualified).
float bestCut(const PalQuantiser* q, const PalQuantBox& box, int32_t channel, int32_t* cut) {
  const Stats total = statsOf(q, box);
  float best = 0.0f;
  float previous = 0.0f;
  // Each p tries the cut below = [lower, p). p = lower leaves the lower part empty and, like any
  // place with nothing on one side, fails the weight test.
  for (int32_t p = box.lower[channel]; p < box.upper[channel]; ++p) {
    PalQuantBox below = box;
    below.upper[channel] = static_cast<uint8_t>(p);
    const Stats s = statsOf(q, below);
    const float rest = total.weight - s.weight;
    if (!(s.weight > 0.0f) || !(rest > 0.0f)) continue;
    float above = 0.0f, under = 0.0f;
    for (int32_t c = 0; c < 4; ++c) {
      const float d = total.sums[c] - s.sums[c];
      above += d * d;
      under += s.sums[c] * s.sums[c];
    }
    // Squares are fixed for the box, so maximising S1 squared over W1 plus S2 squared over W2
    // minimises the summed varianceOf values of the two parts.
    const float score = above / rest + under / s.weight;
    if (score > best) {
      best = score;
      *cut = p;
    } else if (score < previous) {
      // Scanning stops at the first score below the previous one that is not a new best, so places
      // beyond such a fall are not tried.
      break;
    }
    previous = score;
  }
  return best;
}

void entryOf(uint8_t* entry, float weight, const float sums[4]) {
  for (int32_t c = 0; c < 4; ++c) {
    // The mean channel value in 0..1 is scaled by 255.9999 and truncated: weight 2 with a sum of 2
    // x 128 / 255 gives 128.49, stored as 128. No weight gives 0.
    entry[c] = weight > 0.0f ? static_cast<uint8_t>(255.9999f / weight * sums[c]) : 0;
  }
}

int32_t countLeaves(const PalQuantNode* node, int32_t level) {
  if (level == LEVELS) return 1;
  int32_t count = 0;
  for (const PalQuantNode* child : node->children) {
    if (child != nullptr) count += countLeaves(child, level + 1);
  }
  return count;
}

void numberLeaves(PalQuantNode* node, int32_t level, uint8_t* palette, int32_t* next) {
  if (level == LEVELS) {
    // Depth-first in child order, so entries follow path order and their count matches
    // countLeaves.
    node->leaf.index = static_cast<uint8_t>(*next);
    entryOf(palette + 4 * *next, node->leaf.weight, node->leaf.sums);
    ++*next;
    return;
  }
  for (PalQuantNode* child : node->children) {
    if (child != nullptr) numberLeaves(child, level + 1, palette, next);
  }
}

void freeNodes(PalQuantiser* q, PalQuantNode* node, int32_t level) {
  // Only interior nodes recurse, because a leaf's bytes are leaf data and not child pointers;
  // children are freed before their parent.
  if (level < LEVELS) {
    for (PalQuantNode* child : node->children) {
      if (child != nullptr) freeNodes(q, child, level + 1);
    }
  }
  badevice_FreeListFree(q->nodes, node);
}

void addColour(PalQuantiser* q, const uint8_t* c, float weight) {
  const uint32_t path = pathOf(c);
  PalQuantNode* node = q->root;
  for (int32_t level = 0; level < LEVELS; ++level) {
    PalQuantNode*& child = node->children[(path >> (4 * level)) & 15];
    if (child == nullptr) child = newNode(q, level == LEVELS - 1);
    // When a node cannot be allocated the colour is dropped, and the nodes already made on its
    // path stay.
    if (child == nullptr) return;
    node = child;
  }
  PalQuantLeaf& leaf = node->leaf;
  leaf.weight += weight;
  float square = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    const float v = weight * static_cast<float>(c[i]) / 255.0f;
    leaf.sums[i] += v;
    square += v * v;
  }
  leaf.squares += weight * square;
}

}  // namespace

int32_t palquant_Init(PalQuantiser* q) {
  q->boxes = static_cast<PalQuantBox*>(bamemory_Calloc(MAX_ENTRIES, sizeof(PalQuantBox)));
  q->variances = static_cast<float*>(bamemory_Calloc(MAX_ENTRIES, sizeof(float)));
  q->nodes = bamemory_FreeListCreate(sizeof(PalQuantNode), 64, alignof(PalQuantNode));
  // All four fields are set before the check, so Term sees each one as an allocation or null.
  q->root = q->nodes != nullptr ? newNode(q, false) : nullptr;
  if (q->boxes == nullptr || q->variances == nullptr || q->root == nullptr) {
    palquant_Term(q);
    return 0;
  }
  return 1;
}

void palquant_AddImage(PalQuantiser* q, const Image* image, float weight) {
  const bool indexed = image->depth == 4 || image->depth == 8;
  if ((!indexed && image->depth != 32) || image->pixels == nullptr || (indexed && image->palette == nullptr)) return;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
    for (int32_t x = 0; x < image->width; ++x) {
      // An indexed pixel is one byte masked to its depth, 15 for depth 4 and 255 for depth 8, then
      // read as a 4-byte palette entry.
      addColour(q, indexed ? image->palette + 4 * (row[x] & ((1 << image->depth) - 1)) : row + 4 * x, weight);
    }
  }
}

int32_t palquant_MakePalette(uint8_t* palette, int32_t count, PalQuantiser* q) {
  if (count > MAX_ENTRIES) count = MAX_ENTRIES;
  if (count <= 0) return 0;
  const int32_t cells = countLeaves(q->root, 0);
  // With no more cells than entries, each cell becomes its own entry and the rest of the palette
  // is zeroed.
  if (cells <= count) {
    int32_t next = 0;
    numberLeaves(q->root, 0, palette, &next);
    std::memset(palette + 4 * cells, 0, static_cast<size_t>(4 * (count - cells)));
    return cells;
  }
  // Zeroed boxes are empty (lower = upper = 0), so any of the count boxes that was never split off
  // holds no leaves and gives a zero entry in the final loop.
  std::memset(q->boxes, 0, MAX_ENTRIES * sizeof(PalQuantBox));
  std::memset(q->variances, 0, MAX_ENTRIES * sizeof(float));
  q->boxes[0] = PalQuantBox{{0, 0, 0, 0}, {32, 32, 32, 32}};
  q->variances[0] = varianceOf(statsOf(q, q->boxes[0]));
  int32_t boxes = 1;
  while (boxes < count) {
    int32_t picked = -1;
    for (int32_t i = 0; i < boxes; ++i) {
      if (q->variances[i] > 0.0f && (picked < 0 || q->variances[i] > q->variances[picked])) picked = i;
    }
    // Every box has zero variance, so splitting stops with fewer than count boxes.
    if (picked < 0) break;
    float bestScore = 0.0f;
    int32_t bestChannel = -1, bestPlace = 0;
    for (int32_t channel = 0; channel < 4; ++channel) {
      int32_t place = 0;
      const float score = bestCut(q, q->boxes[picked], channel, &place);
      if (score > bestScore) {
        bestScore = score;
        bestChannel = channel;
        bestPlace = place;
      }
    }
    if (bestChannel < 0) {
      // No channel gave a positive score, so the box's variance is zeroed to keep it from being
      // picked again.
      q->variances[picked] = 0.0f;
      continue;
    }
    // The new box takes [place, upper) on the chosen channel and the picked box keeps [lower,
    // place), so the boxes still tile the grid.
    q->boxes[boxes] = q->boxes[picked];
    q->boxes[boxes].lower[bestChannel] = static_cast<uint8_t>(bestPlace);
    q->boxes[picked].upper[bestChannel] = static_cast<uint8_t>(bestPlace);
    q->variances[picked] = varianceOf(statsOf(q, q->boxes[picked]));
    q->variances[boxes] = varianceOf(statsOf(q, q->boxes[boxes]));
    ++boxes;
  }
  for (int32_t i = 0; i < count; ++i) {
    Stats s;
    // Each leaf lies in exactly one box and takes that box's index; the entry is the weighted mean
    // colour of the box.
    forLeavesIn(q, q->boxes[i], [&s, i](PalQuantLeaf& leaf) {
      leaf.index = static_cast<uint8_t>(i);
      s.weight += leaf.weight;
      for (int32_t c = 0; c < 4; ++c) s.sums[c] += leaf.sums[c];
    });
    entryOf(palette + 4 * i, s.weight, s.sums);
  }
  return count;
}

void palquant_MatchImage(uint8_t* pixels, int32_t stride, int32_t depth, int32_t packed, const PalQuantiser* q,
                         const Image* source) {
  const bool indexed = source->depth == 4 || source->depth == 8;
  if ((!indexed && source->depth != 32) || source->pixels == nullptr || (indexed && source->palette == nullptr)) return;
  const bool nibbles = depth == 4 && packed != 0;
  for (int32_t y = 0; y < source->height; ++y) {
    const uint8_t* row = source->pixels + static_cast<size_t>(y) * source->stride;
    uint8_t* out = pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < source->width; ++x) {
      const uint8_t* c = indexed ? source->palette + 4 * (row[x] & ((1 << source->depth) - 1)) : row + 4 * x;
      const uint32_t path = pathOf(c);
      const PalQuantNode* node = q->root;
      for (int32_t level = 0; level < LEVELS && node != nullptr; ++level) {
        node = node->children[(path >> (4 * level)) & 15];
      }
      // A path that ends early, meaning the colour was never added, gives 0; a leaf added after
      // the palette was made still holds 255.
      const uint8_t index = node != nullptr ? node->leaf.index : 0;
      if (!nibbles) {
        out[x] = index;
      } else if ((x & 1) == 0) {
        out[x >> 1] = static_cast<uint8_t>((out[x >> 1] & 0xF0) | (index & 0x0F));
      } else {
        out[x >> 1] = static_cast<uint8_t>((out[x >> 1] & 0x0F) | (index << 4));
      }
    }
  }
}

void palquant_Term(PalQuantiser* q) {
  if (q->root != nullptr) freeNodes(q, q->root, 0);
  if (q->nodes != nullptr) bamemory_FreeListDestroy(q->nodes);
  bamemory_Free(q->boxes);
  bamemory_Free(q->variances);
  *q = PalQuantiser{};
}
