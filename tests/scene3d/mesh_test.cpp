// Mesh files of both versions, from streams, files and archive members;
// bounds, welding, triangle reordering, batched drawing, and the refusal of
// damaged files.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "engine/graphics/BXBuffers.h"
#include "scene3d_fixture.h"
#include "tools/fixtures/Archive.h"

namespace q3d {
namespace {

using vlfix::MeshFile;
using vlfix::MeshVertex;

// Each test gets a fresh device. The helpers read a mesh's buffers back through read-only locks so
// their bytes can be compared.
class MeshTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    MakeDevice();
  }

  // Offsets 0 and size 0 lock the whole buffer. Count times Stride bytes are copied out; a failed
  // lock gives an empty vector.
  std::vector<uint8_t> VertexData(TQMMesh& m) {
    std::vector<uint8_t> out;
    void* p = m.VertexBuffer->Lock(0, 0, plat::gfx::LOCK_READONLY);
    EXPECT_NE(p, nullptr);
    if (!p) return out;
    out.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(m.VertexBuffer->Count) * m.Stride());
    m.VertexBuffer->Unlock();
    return out;
  }
  std::vector<uint16_t> Indices(TQMMesh& m) {
    // The copy holds IndexCount 16-bit indices, 2 bytes each.
    std::vector<uint16_t> out(size_t(m.IndexCount()));
    uint16_t* p = m.IndexBuffer->Lock(0, 0, plat::gfx::LOCK_READONLY);
    EXPECT_NE(p, nullptr);
    if (p && !out.empty()) std::memcpy(out.data(), p, out.size() * 2);
    m.IndexBuffer->Unlock();
    return out;
  }
};

// One triangle in four layouts: version 00, version 02, version 02 with a 48-byte stride, and
// version 02 with a 16-byte position-and-colour format. The loaded mesh must report each layout
// and hold the file's bytes unchanged.
TEST_F(MeshTest, LoadsBothVersionsWithTheirLayout) {
  struct Case {
    const char* name;
    MeshFile file;
    uint32_t fvf, stride;
  };
  MeshFile wide = vlfix::TriangleMesh(2);
  wide.stride = 48;  // 8 bytes of padding behind every vertex
  MeshFile other = vlfix::TriangleMesh(2);
  other.fvf = plat::gfx::FVF_XYZ | plat::gfx::FVF_DIFFUSE;  // 16 bytes
  other.stride = 16;
  // Each 16-byte vertex is the first 12 bytes of its full encoding (the position) followed by its
  // diffuse colour as 4 bytes.
  other.rawVertices = vlfix::Bytes();
  for (const MeshVertex& v : other.vertices) {
    vlfix::Bytes one = vlfix::VertexBytes({v});
    one.resize(12);
    vlfix::AppendU32(one, v.diffuse);
    vlfix::AppendBytes(*other.rawVertices, one);
  }
  const Case cases[] = {
      {"version 00", vlfix::TriangleMesh(0), 0x1D2, 40},
      {"version 02", vlfix::TriangleMesh(2), 0x1D2, 40},
      {"version 02, wider stride", wide, 0x1D2, 48},
      {"version 02, other format", other, other.fvf, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = LoadMesh(c.file);
    EXPECT_EQ(mesh->VertexCount(), 3);
    EXPECT_EQ(mesh->IndexCount(), 3);
    EXPECT_EQ(mesh->TriangleCount, 1);
    EXPECT_EQ(mesh->Stride(), c.stride);
    EXPECT_EQ(mesh->VertexFormat(), c.fvf);
    EXPECT_EQ(mesh->VertexBuffer->Pool, uint32_t(plat::gfx::POOL_MANAGED));
    // The bytes land in the buffers unchanged.
    vlfix::Bytes bytes = vlfix::EncodeMesh(c.file);
    // The vertex block starts 256 bytes into the encoded file and runs 3 strides.
    std::vector<uint8_t> expected(bytes.begin() + 256, bytes.begin() + 256 + 3 * c.stride);
    EXPECT_EQ(VertexData(*mesh), expected);
    EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 2}));
    // Bounds from the three positions (0,1,0), (1,-1,0), (-1,-1,0).
    EXPECT_TRUE(VecNear(mesh->BoxMin, MakeVector3(-1, -1, 0)));
    EXPECT_TRUE(VecNear(mesh->BoxMax, MakeVector3(1, 1, 0)));
    EXPECT_TRUE(VecNear(mesh->Centre, MakeVector3(0, 0, 0)));
    // The box runs from (-1,-1,0) to (1,1,0). Its diagonal is sqrt(4+4) = sqrt(8), so the radius
    // is half of that, about 1.414.
    EXPECT_NEAR(mesh->Radius, std::sqrt(8.0f) / 2, 1e-5);
  }
}

// The mesh is framed by 100 bytes before and 50 after, and reading starts at position 100. The box
// of half size 2 has vertex 0 moved to x 7, so the bounds run from -2 to 7 in x with the centre at
// (7-2)/2 = 2.5.
TEST_F(MeshTest, ReadsFromTheStreamPositionAndLeavesTrailingData) {
  MeshFile box = vlfix::BoxMesh(2.0f);
  box.vertices[0].x = 7;  // bounds that show the right bytes were read
  vlfix::Bytes data(100, 0xAB);
  vlfix::AppendBytes(data, vlfix::EncodeMesh(box));
  vlfix::AppendBytes(data, vlfix::Bytes(50, 0xCD));
  TMemoryStream s(data);
  s.SetPosition(100);
  TQMMesh mesh(device.get());
  mesh.LoadFromStream(s);
  EXPECT_EQ(mesh.VertexCount(), 24);
  EXPECT_EQ(mesh.TriangleCount, 12);
  EXPECT_TRUE(VecNear(mesh.BoxMin, MakeVector3(-2, -2, -2)));
  EXPECT_TRUE(VecNear(mesh.BoxMax, MakeVector3(7, 2, 2)));
  EXPECT_TRUE(VecNear(mesh.Centre, MakeVector3(2.5f, 0, 0)));
}

// The archive stores "Models/Square.QM" in "Meshes.BIN", yet asking for "models/square.qm" in
// "meshes.bin" finds it: names are matched without regard to case. SquareMesh(4) gives corners at
// ±2.
TEST_F(MeshTest, LoadsFromFilesAndArchiveMembers) {
  const vlfix::Bytes square = vlfix::EncodeMesh(vlfix::SquareMesh(4.0f, 0xFF102030, 2));
  vlfix::WriteFileBytes(dir_->File("square.qm"), square);
  vlfix::ArchiveWriter(true).Add("other.bin", vlfix::Bytes(10, 1)).Add("Models/Square.QM", square).Write(
      dir_->File("Meshes.BIN"));

  TQMMesh fromFile(device.get());
  fromFile.LoadFromFile(dir_->File("square.qm"));
  EXPECT_EQ(fromFile.VertexCount(), 4);
  EXPECT_EQ(fromFile.TriangleCount, 2);

  TQMMesh fromArchive(device.get());
  fromArchive.LoadFromFile("models/square.qm", dir_->File("meshes.bin"));
  EXPECT_EQ(fromArchive.VertexCount(), 4);
  EXPECT_EQ(VertexData(fromArchive), VertexData(fromFile));
  EXPECT_TRUE(VecNear(fromArchive.BoxMax, MakeVector3(2, 2, 0)));
}

// A missing member gives ExtractFailed and a missing file gives OpenFailed. Each failure is thrown
// and also logged, and the mesh that never loaded keeps a null vertex buffer.
TEST_F(MeshTest, MissingFileOrMemberIsRefusedWithItsMessage) {
  vlfix::ArchiveWriter().Add("a.qm", vlfix::EncodeMesh(vlfix::TriangleMesh())).Write(dir_->File("m.bin"));
  TQMMesh mesh(device.get());
  try {
    mesh.LoadFromFile("b.qm", dir_->File("m.bin"));
    FAIL() << "a missing member loaded";
  } catch (const EQMError& e) {
    EXPECT_EQ(e.Kind(), EQMError::TKind::ExtractFailed);
    EXPECT_EQ(e.Message(), QMMsgCannotExtract(dir_->File("m.bin"), "b.qm"));
  }
  EXPECT_TRUE(LogHas(QMMsgCannotExtract(dir_->File("m.bin"), "b.qm")));
  try {
    mesh.LoadFromFile(dir_->File("none.qm"));
    FAIL() << "a missing file loaded";
  } catch (const EQMError& e) {
    EXPECT_EQ(e.Kind(), EQMError::TKind::OpenFailed);
  }
  EXPECT_TRUE(LogHas(QMMsgCannotOpen(dir_->File("none.qm"))));
  EXPECT_EQ(mesh.VertexBuffer, nullptr);
}

TEST_F(MeshTest, DamagedFilesAreRefusedAndTheMeshKeepsItsContent) {
  using K = EQMError::TKind;
  auto v02 = [](auto change) {
    MeshFile m = vlfix::TriangleMesh(2);
    change(m);
    return m;
  };
  auto v00 = [](auto change) {
    MeshFile m = vlfix::TriangleMesh(0);
    change(m);
    return m;
  };
  struct Case {
    const char* name;
    MeshFile file;
    K kind;
  };
  // Cut points in bytes: 0 is empty, 18 falls inside the counts, and 26 falls inside the version
  // 02 stride. 256+120+5 stops one byte short of the third 2-byte index after three 40-byte
  // vertices. 256+100 stops inside the 120-byte vertex block. Index 3 or 65535 is at or past the 3
  // vertices.
  const Case cases[] = {
      {"magic ends in two zero bytes", v00([](MeshFile& m) { m.magic = std::string("Quillon_Mesh00\0\0", 16); }),
       K::BadMagic},
      {"unknown version", v00([](MeshFile& m) { m.magic = "Quillon_Mesh01  "; }), K::BadMagic},
      {"lower-case magic", v00([](MeshFile& m) { m.magic = "quillon_mesh00  "; }), K::BadMagic},
      {"empty", v00([](MeshFile& m) { m.truncateTo = 0; }), K::ReadError},
      {"header cut inside the counts", v00([](MeshFile& m) { m.truncateTo = 18; }), K::ReadError},
      {"version 02 header cut inside the stride", v02([](MeshFile& m) { m.truncateTo = 26; }), K::ReadError},
      {"no vertices", v00([](MeshFile& m) { m.vertexCountField = 0; }), K::BadHeader},
      {"no indices", v00([](MeshFile& m) { m.indexCountField = 0; }), K::BadHeader},
      {"stride shorter than the format", v02([](MeshFile& m) { m.stride = 8; }), K::BadHeader},
      {"stride 0", v02([](MeshFile& m) { m.stride = 0; }), K::BadHeader},
      {"huge stride", v02([](MeshFile& m) { m.stride = 0x7FFFFFF0; }), K::BadHeader},
      {"pre-transformed format", v02([](MeshFile& m) { m.fvf = 0x1C4; }), K::BadHeader},
      {"format without position", v02([](MeshFile& m) { m.fvf = 0; }), K::BadHeader},
      {"vertex count beyond the data", v00([](MeshFile& m) { m.vertexCountField = 60000; }), K::ReadError},
      {"index count beyond the data", v00([](MeshFile& m) { m.indexCountField = 300; }), K::ReadError},
      {"last index cut short", v00([](MeshFile& m) { m.truncateTo = 256 + 120 + 5; }), K::ReadError},
      {"vertex block cut short", v02([](MeshFile& m) { m.truncateTo = 256 + 100; }), K::ReadError},
      {"index equal to the vertex count", v00([](MeshFile& m) { m.indices = {0, 1, 3}; }), K::BadIndex},
      {"index 65535", v00([](MeshFile& m) { m.indices = {0xFFFF, 1, 2}; }), K::BadIndex},
      {"bad index after many good ones", v00([](MeshFile& m) {
         // 99 good triangles first, so the bad index 4 comes only in the last triangle.
         m.indices.clear();
         for (int i = 0; i < 99; ++i) m.indices.insert(m.indices.end(), {0, 1, 2});
         m.indices.insert(m.indices.end(), {2, 1, 4});
       }),
       K::BadIndex},
  };
  // The mesh first holds a box of 24 vertices and 12 triangles. After every refused file it must
  // still hold exactly those bytes.
  TQMMesh mesh(device.get());
  TMemoryStream good(vlfix::EncodeMesh(vlfix::BoxMesh()));
  mesh.LoadFromStream(good);
  const std::vector<uint8_t> before = VertexData(mesh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s(vlfix::EncodeMesh(c.file));
    try {
      mesh.LoadFromStream(s);
      ADD_FAILURE() << "loaded";
    } catch (const EQMError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << e.what();
      EXPECT_FALSE(e.Detail().empty());
      // The message depends only on the kind: ReadError has its own text, and every other kind
      // shares the bad-file text.
      const char* expected = c.kind == K::ReadError ? kQMMsgReadError : kQMMsgBadFile;
      EXPECT_EQ(e.Message(), expected);
      EXPECT_TRUE(LogHas(expected));
    }
    EXPECT_EQ(mesh.VertexCount(), 24);
    EXPECT_EQ(mesh.TriangleCount, 12);
    EXPECT_EQ(VertexData(mesh), before);
  }
}

// The device allows vertex index 2 at most, yet the triangle still loads with its 3 vertices; the
// limit only appears in the log.
TEST_F(MeshTest, TooManyVerticesForTheHardwareOnlyLogs) {
  device.reset();
  plat::gfx::Null().caps.MaxVertexIndex = 2;
  MakeDevice();
  auto mesh = LoadMesh(vlfix::TriangleMesh());
  EXPECT_EQ(mesh->MaxVertexIndex, 2u);
  EXPECT_EQ(mesh->VertexCount(), 3);
  EXPECT_TRUE(LogHas(BrennoxFormat(kQMMsgTooManyVertices, 2)));
}

// With 100 primitives per call, Draw issues one call per block of up to 100 triangles, starting at
// index 3t. 3000 indices make 1000 triangles in 10 calls. 3003 make 1001, so the last call draws
// 1. 7 indices make 2 triangles with one index left over, and 2 indices make none.
TEST_F(MeshTest, DrawsInBatchesUnderThePrimitiveLimit) {
  device.reset();
  plat::gfx::Null().caps.MaxPrimitiveCount = 100;
  MakeDevice();
  struct Case {
    int indexCount;
    std::vector<std::pair<uint64_t, uint64_t>> draws;  // (first index, triangles)
  };
  auto batches = [](int triangles) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (int t = 0; t < triangles; t += 100) out.push_back({uint64_t(3 * t), uint64_t(std::min(100, triangles - t))});
    return out;
  };
  const Case cases[] = {
      {3000, batches(1000)},  // exactly 10 calls
      {3003, batches(1001)},  // the 1001st triangle gets a call of its own
      {7, {{0, 2}}},          // a remainder of one index is never drawn
      {2, {}},                // no whole triangle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indexCount);
    MeshFile f = vlfix::TriangleMesh();
    f.indices.clear();
    // Indices cycle 0, 1, 2, so every call touches exactly three vertices, which a[3] checks.
    for (int i = 0; i < c.indexCount; ++i) f.indices.push_back(uint16_t(i % 3));
    auto mesh = LoadMesh(f);
    EXPECT_EQ(mesh->TriangleCount, c.indexCount / 3);
    ASSERT_EQ(Dev()->BeginScene(), plat::gfx::D3D_OK);
    ClearCalls();
    mesh->Draw();
    Dev()->EndScene();
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (size_t i : Find("DrawIndexedPrimitive")) {
      const auto& a = Calls()[i].args;  // type, base, min, count, start, primitives
      EXPECT_EQ(a[0], uint64_t(plat::gfx::PT_TRIANGLELIST));
      EXPECT_EQ(a[3], 3u);
      got.push_back({a[4], a[5]});
    }
    EXPECT_EQ(got, c.draws);
    // The stream is set up once, before the first call.
    EXPECT_EQ(Count("SetFVF"), 1);
    EXPECT_EQ(Count("SetIndices"), 1);
    EXPECT_EQ(Count("SetStreamSource"), 1);
  }
}

// Vertex 2 is made byte for byte equal to vertex 0. Weld keeps the first of equal vertices,
// renumbers the survivors in their old order (0, 1, 3 become 0, 1, 2), and rewrites the indices.
TEST_F(MeshTest, WeldMergesByteIdenticalVertices) {
  MeshFile f = vlfix::SquareMesh();
  f.vertices[2] = f.vertices[0];
  f.indices = {0, 1, 2, 3};
  auto mesh = LoadMesh(f);
  mesh->Weld();
  EXPECT_EQ(mesh->VertexCount(), 3);
  EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 0, 2}));
  EXPECT_EQ(VertexData(*mesh), vlfix::VertexBytes({f.vertices[0], f.vertices[1], f.vertices[3]}));

  // A vertex that differs in one byte only (the specular colour) stays.
  MeshFile g = vlfix::SquareMesh();
  g.vertices[2] = g.vertices[0];
  // One differing byte is enough to keep a vertex apart.
  g.vertices[2].specular = 1;
  auto kept = LoadMesh(g);
  kept->Weld();
  EXPECT_EQ(kept->VertexCount(), 4);
}

// With normals and texture coordinates zeroed, only position and colour remain, so the 24 face
// vertices collapse to 8 corners.
TEST_F(MeshTest, WeldOfABoxKeepsEveryTrianglesCorners) {
  // Six faces of one colour and no normals: the 24 vertices come down to
  // the 8 corners; every triangle still has the same three positions.
  MeshFile f = vlfix::BoxMesh();
  for (MeshVertex& v : f.vertices) v.nx = v.ny = v.nz = v.u = v.v = 0;
  auto mesh = LoadMesh(f);
  const std::vector<uint8_t> before = VertexData(*mesh);
  const std::vector<uint16_t> beforeIdx = Indices(*mesh);
  mesh->Weld();
  EXPECT_EQ(mesh->VertexCount(), 8);
  const std::vector<uint8_t> after = VertexData(*mesh);
  const std::vector<uint16_t> afterIdx = Indices(*mesh);
  ASSERT_EQ(afterIdx.size(), beforeIdx.size());
  for (size_t i = 0; i < afterIdx.size(); ++i) {
    ASSERT_LT(afterIdx[i], 8);
    // Each index is checked against its old one by comparing the 40 bytes of the vertex each
    // refers to.
    EXPECT_EQ(0, std::memcmp(&after[size_t(afterIdx[i]) * 40], &before[size_t(beforeIdx[i]) * 40], 40));
  }
}

// Only triangles after a slot are searched, scored by how many corners appear in the window of up
// to 16 indices before it.
TEST_F(MeshTest, ReorderingPrefersTrianglesSharingCornersWithTheWindow) {
  MeshFile f = vlfix::GridMesh(2);
  f.indices = {0, 1, 2, 5, 6, 7, 8, 7, 6, 2, 1, 3, 4, 1, 0};
  auto mesh = LoadMesh(f);
  mesh->ReorderTriangles();
  // Slot 1: (2,1,3) shares two corners with (0,1,2) and beats (4,1,0),
  // which shares two as well but comes later. Slot 2: (4,1,0) shares two
  // with the window 0 1 2 2 1 3. Then (5,6,7) and (8,7,6) keep their order.
  EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 1, 0, 5, 6, 7, 8, 7, 6}));
}

// Triangle 0 is left in place and the rest shuffled. Reordering must keep the first triangle
// first, keep the trailing single index, and output the same triangles the same number of times.
TEST_F(MeshTest, ReorderingKeepsEveryTriangleOnceAndTriangleZeroFirst) {
  MeshFile f = vlfix::GridMesh(12);
  // Shuffle whole triangles.
  std::vector<std::array<uint16_t, 3>> tris;
  for (size_t i = 0; i < f.indices.size(); i += 3) tris.push_back({f.indices[i], f.indices[i + 1], f.indices[i + 2]});
  // A fixed seed makes the shuffle the same on every run.
  std::mt19937 rng(7);
  std::shuffle(tris.begin() + 1, tris.end(), rng);
  f.indices.clear();
  for (auto& t : tris) f.indices.insert(f.indices.end(), t.begin(), t.end());
  f.indices.push_back(5);  // a stray index past the last whole triangle stays where it is
  auto mesh = LoadMesh(f);
  mesh->ReorderTriangles();
  const std::vector<uint16_t> out = Indices(*mesh);
  ASSERT_EQ(out.size(), f.indices.size());
  EXPECT_EQ(out.back(), 5);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 3, f.indices.begin()));
  std::map<std::array<uint16_t, 3>, int> want, got;
  for (size_t i = 0; i + 2 < f.indices.size(); i += 3) ++want[{f.indices[i], f.indices[i + 1], f.indices[i + 2]}];
  for (size_t i = 0; i + 2 < out.size(); i += 3) ++got[{out[i], out[i + 1], out[i + 2]}];
  EXPECT_EQ(got, want);
}

// The reordering exactly as described: every later triangle scored against
// the window, the first with 3 corners at once, else the first with 2, else
// the first with 1.
std::vector<uint16_t> ReferenceReorder(std::vector<uint16_t> work, int32_t triangles) {
  // For slot c the window is indices [max(0, 3c-16), 3c): at c = 10 that is indices 14 to 29. The
  // triangle already at slot c is never scored, so any later triangle sharing a corner replaces
  // it.
  for (int32_t c = 1; c < triangles; ++c) {
    const int32_t end = 3 * c, begin = std::max(0, end - 16);
    auto in = [&](uint16_t v) { return std::find(work.begin() + begin, work.begin() + end, v) != work.begin() + end; };
    int32_t chosen = -1, two = -1, one = -1;
    for (int32_t e = c + 1; e < triangles; ++e) {
      // A corner repeated in the candidate counts each time it is found, so a degenerate triangle
      // (1,1,1) with 1 in the window scores 3.
      const int hits = int(in(work[3 * e])) + int(in(work[3 * e + 1])) + int(in(work[3 * e + 2]));
      if (hits == 3) {
        chosen = e;
        break;
      }
      if (hits == 2 && two < 0) two = e;
      if (hits == 1 && one < 0) one = e;
    }
    // A score of 3 stops the search at once; otherwise the first 2 wins, else the first 1. If
    // nothing scores, the slot is left as it is.
    if (chosen < 0) chosen = two >= 0 ? two : one;
    // Whole triangles swap places, so the displaced one moves to where the chosen one was.
    if (chosen >= 0)
      for (int k = 0; k < 3; ++k) std::swap(work[size_t(3 * c + k)], work[size_t(3 * chosen + k)]);
  }
  return work;
}

// Forty random meshes of 3 to 62 vertices and 1 to 150 triangles are each compared with the
// reference search above.
TEST_F(MeshTest, ReorderingMatchesTheDescribedSearch) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int vertices = 3 + int(rng() % 60);
    const int triangles = 1 + int(rng() % 150);
    MeshFile f = vlfix::TriangleMesh();
    f.vertices.assign(size_t(vertices), MeshVertex{});
    for (int i = 0; i < vertices; ++i) f.vertices[size_t(i)].x = float(i);
    f.indices.clear();
    // Mostly local triangles (neighbours share corners), some degenerate.
    for (int t = 0; t < triangles; ++t) {
      const int base = int(rng() % uint32_t(vertices));
      for (int k = 0; k < 3; ++k)
        f.indices.push_back(uint16_t((base + int(rng() % 4)) % vertices));
    }
    auto mesh = LoadMesh(f);
    mesh->ReorderTriangles();
    EXPECT_EQ(Indices(*mesh), ReferenceReorder(f.indices, triangles));
  }
}

TEST_F(MeshTest, CreateBuffersForOwnersThatFillMeshesThemselves) {
  TQMMesh mesh(device.get());
  // Arguments are vertex count, index count, format, stride and pool. 7 indices give 2 whole
  // triangles.
  mesh.CreateBuffers(4, 7, 0x1D2, 40, plat::gfx::POOL_DEFAULT);
  EXPECT_EQ(mesh.TriangleCount, 2);
  EXPECT_EQ(mesh.VertexBuffer->Pool, uint32_t(plat::gfx::POOL_DEFAULT));
  EXPECT_EQ(mesh.VertexCount(), 4);
  EXPECT_EQ(mesh.IndexCount(), 7);
  // A second call replaces the buffers.
  mesh.CreateBuffers(3, 3, 0x1D2, 40, plat::gfx::POOL_MANAGED);
  EXPECT_EQ(mesh.TriangleCount, 1);
  EXPECT_EQ(mesh.VertexCount(), 3);
}

// The managed buffer is checked after the switch to window mode: its buffer is still there with
// the same vertex bytes and the box's 36 indices.
TEST_F(MeshTest, LoadedMeshSurvivesADisplayModeChange) {
  auto mesh = LoadMesh(vlfix::BoxMesh(3.0f, 0xFF336699));
  const std::vector<uint8_t> before = VertexData(*mesh);
  device->ToWindowMode(800, 600, FormatsDepth, 0, 1, 0, 0);
  ASSERT_NE(mesh->VertexBuffer->Buffer, nullptr);
  EXPECT_EQ(VertexData(*mesh), before);
  EXPECT_EQ(Indices(*mesh).size(), 36u);
}

}  // namespace
}  // namespace q3d
