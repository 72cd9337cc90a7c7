// Mesh headers built from builders: triangle lists with the vertex-disjoint
// reorder, joined strips per material, materials with alpha last.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "facet/world/world_fixture.h"

namespace {

using MeshBuildTest = WorldTest;

struct Generator {
  const char* name;
  MeshStripCallBack build;
  bool keepParity;
};

const Generator kGenerators[] = {
    {"default", bameshop_DefaultStripBuild, true},
    {"no parity", bameshop_StripBuildNoParity, false},
    {"look-ahead", bameshop_StripBuildLookAhead, true},
    {"look-ahead, no parity", bameshop_StripBuildLookAheadNoParity, false},
    {"best start", bameshop_StripBuildBestStart, true},
    {"best start, no parity", bameshop_StripBuildBestStartNoParity, false},
};

// Builds with the generator and hands the header back; the builder is consumed.
MeshHeader* stripsOf(const Generator& generator, MeshBuilder* builder) {
  bameshop_SetStripCallBack(generator.build, nullptr);
  MeshHeader* header = bameshop_BuildMeshHeader(builder, 1);
  bameshop_SetStripCallBack(nullptr, nullptr);
  return header;
}

TEST_F(MeshBuildTest, SmallStripsOfEveryGenerator) {
  struct Case {
    const char* what;
    std::vector<Tri> triangles;
    std::vector<uint16_t> parity;    // the strip of the generators that keep winding
    std::vector<uint16_t> noParity;  // and of those that do not
  };
  const Case cases[] = {
      {"one triangle", {{0, 1, 2}}, {0, 1, 2}, {0, 1, 2}},
      {"a quad sharing edge 2-1", {{0, 1, 2}, {2, 1, 3}}, {3, 2, 1, 0}, {3, 2, 1, 0}},
      // The shared edge runs the same way in both, so they do not join.
      {"an edge shared the same way", {{0, 1, 2}, {1, 2, 3}}, {0, 1, 2, 1, 1, 2, 3}, {0, 1, 2, 1, 1, 2, 3}},
  };
  for (const Generator& generator : kGenerators) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(generator.name) + ": " + c.what);
      auto material = owned(bamateri_Create());
      auto header = owned(
          stripsOf(generator, builderOf(c.triangles, std::vector<Material*>(c.triangles.size(), material.get()))));
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(header->flags, MESHHEADER_TRISTRIP);
      ASSERT_EQ(header->numMeshes, 1);
      EXPECT_EQ(bamesh_Meshes(header.get())[0].material, material.get());
      EXPECT_EQ(indicesOf(bamesh_Meshes(header.get())[0]), generator.keepParity ? c.parity : c.noParity);
      EXPECT_EQ(header->totalIndicesInMesh, bamesh_Meshes(header.get())[0].numIndices);
    }
  }
}

TEST_F(MeshBuildTest, EmptyAndNullBuilders) {
  EXPECT_EQ(bameshop_BuildMeshHeader(nullptr, 0), nullptr);
  for (int32_t strips : {0, 1}) {
    auto header = owned(bameshop_BuildMeshHeader(bamesh_BuilderCreate(4), strips));
    EXPECT_EQ(header.get(), bamesh_EmptyHeader());
  }
}

TEST_F(MeshBuildTest, AlphaMaterialsComeAfterOpaqueOnesInListsAndStrips) {
  // Triangles alternate over two materials of alpha 200 and three opaque ones.
  const Owned<Material> owners[] = {owned(materialWithAlpha(200)), owned(materialWithAlpha(255)),
                                    owned(materialWithAlpha(200)), owned(materialWithAlpha(255)),
                                    owned(materialWithAlpha(255))};
  std::vector<Material*> palette;
  for (const Owned<Material>& material : owners) palette.push_back(material.get());
  std::vector<Tri> triangles;
  std::vector<Material*> materials;
  for (uint16_t i = 0; i < 20; ++i) {
    triangles.push_back({static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1), static_cast<uint16_t>(3 * i + 2)});
    materials.push_back(palette[i % palette.size()]);
  }
  for (int32_t strips : {0, 1}) {
    SCOPED_TRACE(strips ? "strips" : "lists");
    auto header = owned(bameshop_BuildMeshHeader(builderOf(triangles, materials), strips));
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->numMeshes, palette.size());
    std::vector<uint8_t> alphas;
    std::vector<Material*> seen;
    for (uint32_t m = 0; m < header->numMeshes; ++m) {
      const Mesh& mesh = bamesh_Meshes(header.get())[m];
      alphas.push_back(mesh.material->color.alpha);
      seen.push_back(mesh.material);
      // Each mesh holds exactly its own material's four triangles.
      std::vector<Tri> got = strips ? stripTriangles(mesh) : std::vector<Tri>();
      if (!strips) {
        for (uint32_t i = 0; i < mesh.numIndices; i += 3) got.push_back({mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
      }
      std::vector<Tri> expected;
      for (size_t i = 0; i < triangles.size(); ++i) {
        if (materials[i] == mesh.material) expected.push_back(triangles[i]);
      }
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(alphas, (std::vector<uint8_t>{255, 255, 255, 200, 200}));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "a material in two meshes";
  }
}

TEST_F(MeshBuildTest, TriangleListsReorderIntoVertexDisjointPasses) {
  struct Case {
    std::vector<Tri> in;
    std::vector<uint16_t> out;
  };
  const Case cases[] = {
      {{{0, 1, 2}, {2, 3, 4}, {5, 6, 7}}, {0, 1, 2, 5, 6, 7, 2, 3, 4}},
      {{{0, 1, 2}, {2, 1, 3}, {3, 1, 4}}, {0, 1, 2, 2, 1, 3, 3, 1, 4}},
      {{{0, 1, 2}, {1, 3, 4}, {5, 6, 7}, {4, 8, 9}}, {0, 1, 2, 5, 6, 7, 4, 8, 9, 1, 3, 4}},
      // A triangle of repeated indices, and one of the highest index three times, are placed too.
      {{{9, 9, 8}, {0xFFFF, 0xFFFF, 0xFFFF}, {8, 7, 6}}, {9, 9, 8, 0xFFFF, 0xFFFF, 0xFFFF, 8, 7, 6}},
  };
  for (const Case& c : cases) {
    auto header = owned(bameshop_BuildMeshHeader(builderOf(c.in), 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->flags, MESHHEADER_TRILIST);
    ASSERT_EQ(header->numMeshes, 1);
    EXPECT_EQ(header->totalIndicesInMesh, 3 * c.in.size());
    EXPECT_EQ(indicesOf(bamesh_Meshes(header.get())[0]), c.out);
  }
}

TEST_F(MeshBuildTest, SerialNumbersCountOnFromOne) {
  const uint16_t first = bamesh_GetNextSerialNumber();
  EXPECT_EQ(first, 1);
  auto a = owned(bameshop_BuildMeshHeader(builderOf({{0, 1, 2}}), 0));
  auto b = owned(bameshop_BuildMeshHeader(builderOf({{0, 1, 2}}), 1));
  EXPECT_EQ(a->serialNum, 2);
  EXPECT_EQ(b->serialNum, 3);
}

TEST_F(MeshBuildTest, OneStripPerTriangleKeepsBuilderOrder) {
  auto a = owned(materialWithAlpha(10));
  auto b = owned(materialWithAlpha(255));
  auto builder = owned(builderOf({{4, 5, 6}, {1, 2, 3}}, {a.get(), b.get()}));
  auto header = owned(bameshop_BuildOneStripPerTriangle(builder.get()));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->flags, MESHHEADER_TRISTRIP);
  EXPECT_EQ(header->serialNum, 0);
  EXPECT_EQ(header->totalIndicesInMesh, 6u);
  ASSERT_EQ(header->numMeshes, 2);
  EXPECT_EQ(indicesOf(bamesh_Meshes(header.get())[0]), (std::vector<uint16_t>{4, 5, 6}));
  EXPECT_EQ(bamesh_Meshes(header.get())[0].material, a.get());
  EXPECT_EQ(indicesOf(bamesh_Meshes(header.get())[1]), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(bamesh_Meshes(header.get())[1].material, b.get());
}

TEST_F(MeshBuildTest, TheStripCallBackIsReplaceable) {
  MeshStripCallBack callback = nullptr;
  void* data = &callback;
  bameshop_GetStripCallBack(&callback, &data);
  EXPECT_EQ(callback, bameshop_DefaultStripBuild);
  EXPECT_EQ(data, nullptr);
  int word = 0;
  bameshop_SetStripCallBack(bameshop_StripBuildLookAhead, &word);
  bameshop_GetStripCallBack(&callback, &data);
  EXPECT_EQ(callback, bameshop_StripBuildLookAhead);
  EXPECT_EQ(data, &word);
  bameshop_SetStripCallBack(nullptr, &word);
  bameshop_GetStripCallBack(&callback, &data);
  EXPECT_EQ(callback, bameshop_DefaultStripBuild);
  EXPECT_EQ(data, nullptr);
}

// Random meshes over a grid of vertices: quads split either way, some turned
// over, some repeated, and a few free triangles, over three materials.
std::vector<Tri> randomMesh(std::mt19937& random, int32_t size) {
  std::vector<Tri> triangles;
  const auto at = [&](int32_t x, int32_t y) { return static_cast<uint16_t>(y * (size + 1) + x); };
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      if (random() % 5 == 0) continue;
      Tri a = {at(x, y), at(x + 1, y), at(x, y + 1)};
      Tri b = {at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)};
      if (random() % 2) {
        a = {at(x, y), at(x + 1, y), at(x + 1, y + 1)};
        b = {at(x, y), at(x + 1, y + 1), at(x, y + 1)};
      }
      if (random() % 7 == 0) std::swap(a[0], a[1]);
      triangles.push_back(a);
      triangles.push_back(b);
      if (random() % 11 == 0) triangles.push_back(b);
    }
  }
  for (int32_t i = 0; i < 3; ++i) {
    triangles.push_back({static_cast<uint16_t>(1000 + 3 * i), static_cast<uint16_t>(1001 + 3 * i),
                         static_cast<uint16_t>(1002 + 3 * i)});
  }
  std::shuffle(triangles.begin(), triangles.end(), random);
  return triangles;
}

TEST_F(MeshBuildTest, EveryGeneratorsStripsGiveBackExactlyTheirTriangles) {
  std::mt19937 random(20261213);
  const Owned<Material> owners[3] = {owned(materialWithAlpha(255)), owned(materialWithAlpha(255)),
                                     owned(materialWithAlpha(128))};
  Material* palette[3] = {owners[0].get(), owners[1].get(), owners[2].get()};
  for (int32_t round = 0; round < 12; ++round) {
    const std::vector<Tri> triangles = randomMesh(random, 2 + round);
    std::vector<Material*> materials;
    for (size_t i = 0; i < triangles.size(); ++i) materials.push_back(palette[random() % 3]);
    for (const Generator& generator : kGenerators) {
      SCOPED_TRACE(std::string(generator.name) + ", round " + std::to_string(round));
      auto header = owned(stripsOf(generator, builderOf(triangles, materials)));
      ASSERT_NE(header, nullptr);
      uint32_t total = 0;
      for (uint32_t m = 0; m < header->numMeshes; ++m) {
        const Mesh& mesh = bamesh_Meshes(header.get())[m];
        total += mesh.numIndices;
        std::vector<Tri> got = stripTriangles(mesh);
        std::vector<Tri> expected;
        for (size_t i = 0; i < triangles.size(); ++i) {
          if (materials[i] == mesh.material) expected.push_back(triangles[i]);
        }
        // With keepParity each triangle keeps its own winding; without, only its corners.
        for (Tri& t : got) t = generator.keepParity ? rotated(t) : sortedCorners(t);
        for (Tri& t : expected) t = generator.keepParity ? rotated(t) : sortedCorners(t);
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << "material " << m;
      }
      EXPECT_EQ(total, header->totalIndicesInMesh);
    }
  }
}

using MeshBuildMemoryTest = OutOfMemoryWorldTest;

TEST_F(MeshBuildMemoryTest, AFailedBuildLeavesTheBuilderToTheCaller) {
  std::mt19937 random(7);
  const std::vector<Tri> triangles = randomMesh(random, 6);
  for (int32_t strips : {0, 1}) {
    for (const Generator& generator : kGenerators) {
      if (!strips && &generator != &kGenerators[0]) break;
      SCOPED_TRACE(std::string(strips ? generator.name : "lists"));
      bameshop_SetStripCallBack(generator.build, nullptr);
      // Fail each allocation in turn until the build gets through.
      for (int successes = 0;; ++successes) {
        auto builder = owned(builderOf(triangles));
        ASSERT_NE(builder, nullptr);
        FailAllocationAfter(successes);
        auto header = owned(bameshop_BuildMeshHeader(builder.get(), strips));
        FailAllocationAfter(-1);
        if (header != nullptr) {
          builder.release();  // a build that gets through destroys its builder
          header.reset();
          break;
        }
        EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
        EXPECT_EQ(builder->numTriangles, triangles.size());
        builder.reset();
        ASSERT_LT(successes, 100) << "the build never got through";
      }
      bameshop_SetStripCallBack(nullptr, nullptr);
    }
  }
}

}  // namespace
