// Meshes and the frame tree of the 3D library.
#include "engine/graphics/QMlib9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "engine/base/ZRArc.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"

using namespace plat::gfx;

// QMLib: 不正なQMファイルです
const char kQMMsgBadFile[] = "QMLib: \x95s\x90\xb3\x82\xc8QM\x83t\x83@\x83""C\x83\x8b\x82\xc5\x82\xb7";
// QMLib: ストリームからの読み込み中にエラーが発生しました
const char kQMMsgReadError[] =
    "QMLib: \x83X\x83g\x83\x8a\x81[\x83\x80\x82\xa9\x82\xe7\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86\x82\xc9"
    "\x83G\x83\x89\x81[\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// QMLib : このハードウェアでは、最大 %d までしか頂点インデクスを振る事ができません
const char kQMMsgTooManyVertices[] =
    "QMLib : \x82\xb1\x82\xcc\x83n\x81[\x83h\x83""E\x83""F\x83""A\x82\xc5\x82\xcd\x81""A\x8d\xc5\x91\xe5 %d "
    "\x82\xdc\x82\xc5\x82\xb5\x82\xa9\x92\xb8\x93_\x83""C\x83\x93\x83""f\x83N\x83X\x82\xf0\x90U\x82\xe9\x8e\x96"
    "\x82\xaa\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";

namespace {
// " 内の、"
constexpr char kInArchive[] = " \x93\xe0\x82\xcc\x81""A";
// "が抽出できません"
constexpr char kCannotExtract[] = "\x82\xaa\x92\x8a\x8fo\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
// " が、開けません"
constexpr char kCannotOpen[] = " \x82\xaa\x81""A\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1";

// Logs the library's message with the plain reason behind it and throws.
[[noreturn]] void Refuse(EQMError::TKind kind, const std::string& message, const std::string& detail) {
  // The log line joins the library's message and the detail, while the exception carries kind,
  // message and detail separately so a caller can branch on the kind.
  BrennoxLog(message + " (" + detail + ")");
  throw EQMError(kind, message, detail);
}

// Whole-buffer access that also works while the device is away (the
// buffer's kept copy stands in for it then).
bool ReadVertexBytes(TBXVertexBuffer* vb, std::vector<uint8_t>& out) {
  if (!vb) return false;
  // Negative counts or strides are clamped to zero before multiplying. For example, 4 vertices of
  // stride 32 give 128 bytes.
  const size_t bytes = size_t(std::max(vb->Count, 0)) * size_t(std::max(vb->Stride, 0));
  // With a live device buffer the whole range is locked read-only, copied and unlocked. A failed
  // lock returns false and leaves out untouched.
  if (vb->Buffer) {
    void* p = vb->Lock(0, 0, LOCK_READONLY);
    if (!p) return false;
    out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + bytes);
    vb->Unlock();
    return true;
  }
  // The kept copy is used only if it holds at least the whole buffer. A shorter copy makes the
  // read fail rather than return part of a mesh.
  if (vb->Copy && vb->Copy->size() >= bytes) {
    out.assign(vb->Copy->begin(), vb->Copy->begin() + ptrdiff_t(bytes));
    return true;
  }
  return false;
}

// The caller must pass no more bytes than the buffer was created to hold, because the locked range
// is written without a size check.
bool WriteVertexBytes(TBXVertexBuffer* vb, const uint8_t* data, size_t bytes) {
  if (!vb) return false;
  if (vb->Buffer) {
    void* p = vb->Lock(0, 0, 0);
    if (!p) return false;
    if (bytes) std::memcpy(p, data, bytes);
    vb->Unlock();
    return true;
  }
  // No device right now: the buffer writes its kept copy back once the
  // device returns (managed pool only; a default-pool owner refills it).
  if (vb->Pool == POOL_DEFAULT) return false;
  // The kept copy is replaced by exactly the given bytes, whatever it held before.
  vb->Copy.emplace(data, data + bytes);
  return true;
}

// Indices are 16 bits each, so byte counts are twice the index count.
bool ReadIndices(TBXIndexBuffer* ib, std::vector<uint16_t>& out) {
  if (!ib) return false;
  const size_t n = size_t(std::max(ib->Count, 0));
  // out is resized before either source is checked, so it has Count entries even when the read
  // returns false.
  out.resize(n);
  if (ib->Buffer) {
    uint16_t* p = ib->Lock(0, 0, LOCK_READONLY);
    if (!p) return false;
    if (n) std::memcpy(out.data(), p, n * 2);
    ib->Unlock();
    return true;
  }
  if (ib->Copy && ib->Copy->size() >= n * 2) {
    if (n) std::memcpy(out.data(), ib->Copy->data(), n * 2);
    return true;
  }
  return false;
}

// This mirrors WriteVertexBytes, but n counts indices, not bytes. A default-pool buffer without a
// device is refused the same way.
bool WriteIndices(TBXIndexBuffer* ib, const uint16_t* data, size_t n) {
  if (!ib) return false;
  if (ib->Buffer) {
    uint16_t* p = ib->Lock(0, 0, 0);
    if (!p) return false;
    if (n) std::memcpy(p, data, n * 2);
    ib->Unlock();
    return true;
  }
  if (ib->Pool == POOL_DEFAULT) return false;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(data);
  ib->Copy.emplace(b, b + n * 2);
  return true;
}

// The translation is kept in elements 12, 13 and 14 of the 16, which is where GetPosition and
// SetPosition read and write it.
TVector3 Row3(const TMatrix4& M) { return MakeVector3(M.M[12], M.M[13], M.M[14]); }
void SetRow3(TMatrix4& M, const TVector3& v) {
  M.M[12] = v.X;
  M.M[13] = v.Y;
  M.M[14] = v.Z;
}

// A null frame stands for world space itself, which is how LookAt treats a null target or up
// frame.
TMatrix4 WorldOf(const TQMFrame* f) { return f ? f->GetWorldMatrix() : MatrixIdentity(); }

// Inverse of a world matrix: exact for any invertible matrix, the rigid
// form for a degenerate one (which has no true inverse).
TMatrix4 InverseOf(const TMatrix4& M) {
  TMatrix4 r;
  // MatrixInverse reports failure instead of returning a useless matrix, which triggers the rigid
  // fallback below.
  if (MatrixInverse(M, r)) return r;
  return MatrixInverseRigid(M);
}

}  // namespace

// The archive name comes before the member name, followed by the fixed suffix.
std::string QMMsgCannotExtract(const std::string& archive, const std::string& member) {
  return "QMLib: " + archive + kInArchive + member + kCannotExtract;
}

std::string QMMsgCannotOpen(const std::string& file) { return "QMLib: " + file + kCannotOpen; }

// what() carries only the plain detail. The library's message is kept apart for callers that show
// it.
EQMError::EQMError(TKind kind, std::string message, std::string detail)
    : std::runtime_error("mesh refused: " + detail), kind_(kind), message_(std::move(message)),
      detail_(std::move(detail)) {}

// ---------------------------------------------------------------------------
// TQMMesh

TQMMesh::TQMMesh(TBrennox* Device, const std::string& VertexBufferName, const std::string& IndexBufferName)
    : Device(Device), VertexBufferName(VertexBufferName), IndexBufferName(IndexBufferName) {
  // Without a device, the default caps supply the limits that CreateBuffers warns about and Draw
  // batches by.
  Caps caps = DefaultCaps();
  if (Device && Device->Direct3D) Device->Direct3D->GetDeviceCaps(Device->Adapter, Device->DeviceType, &caps);
  MaxPrimitiveCount = caps.MaxPrimitiveCount;
  MaxVertexIndex = caps.MaxVertexIndex;
}

TQMMesh::~TQMMesh() { FreeBuffers(); }

// The pointers are nulled so that a second call, including the one from the destructor, deletes
// nothing twice.
void TQMMesh::FreeBuffers() {
  delete VertexBuffer;
  VertexBuffer = nullptr;
  delete IndexBuffer;
  IndexBuffer = nullptr;
}

// Every accessor reports zero while no buffer exists.
int32_t TQMMesh::VertexCount() const { return VertexBuffer ? VertexBuffer->Count : 0; }
int32_t TQMMesh::IndexCount() const { return IndexBuffer ? IndexBuffer->Count : 0; }
uint32_t TQMMesh::Stride() const { return VertexBuffer ? uint32_t(VertexBuffer->Stride) : 0; }
uint32_t TQMMesh::VertexFormat() const { return VertexBuffer ? VertexBuffer->FVF : 0; }

// An empty archive name means the file is read from disk. Extraction and open failures become
// EQMError with their own kinds, while errors inside LoadFromStream propagate as they are.
void TQMMesh::LoadFromFile(const std::string& FileName, const std::string& ArchiveName) {
  std::unique_ptr<TMemoryStream> stream;
  if (!ArchiveName.empty()) {
    try {
      stream = ExtractFromArchive(ArchiveName, FileName);
    } catch (const std::exception& e) {
      Refuse(EQMError::TKind::ExtractFailed, QMMsgCannotExtract(ArchiveName, FileName), e.what());
    }
  } else {
    stream = std::make_unique<TMemoryStream>();
    try {
      stream->LoadFromFile(FileName);
    } catch (const std::exception& e) {
      Refuse(EQMError::TKind::OpenFailed, QMMsgCannotOpen(FileName), e.what());
    }
  }
  LoadFromStream(*stream);
}

void TQMMesh::LoadFromStream(TStream& Stream) {
  // The mesh may begin mid-stream, so all offsets are taken from the current position. A position
  // past the end leaves zero bytes available.
  const int64_t start = Stream.Position();
  const int64_t available = std::max<int64_t>(Stream.Size() - start, 0);

  // Header.
  uint8_t head[28] = {};
  // Up to 28 bytes are read at once. Only the 16-byte magic is required at first, because the
  // needed header length depends on the version it names.
  const size_t got = Stream.Read(head, sizeof head);
  if (got < 16)
    Refuse(EQMError::TKind::ReadError, kQMMsgReadError,
           "the mesh header ends after " + std::to_string(got) + " bytes");
  int version;
  // Version 0 has a 20-byte header with a fixed vertex layout. Version 2 adds a 32-bit format and
  // a 32-bit stride at offsets 20 and 24.
  if (std::memcmp(head, kMagic00, 16) == 0)
    version = 0;
  else if (std::memcmp(head, kMagic02, 16) == 0)
    version = 2;
  else
    Refuse(EQMError::TKind::BadMagic, kQMMsgBadFile, "no mesh magic at the start");
  const size_t headerNeeded = version == 0 ? 20 : 28;
  if (got < headerNeeded)
    Refuse(EQMError::TKind::ReadError, kQMMsgReadError,
           "the mesh header ends after " + std::to_string(got) + " bytes");
  // Header fields are little-endian. For example, bytes 0x34 0x12 at offset 16 give 0x1234, which
  // is 4660 vertices.
  auto u16 = [&](int at) { return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8; };
  auto u32 = [&](int at) {
    return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 |
           uint32_t(head[at + 3]) << 24;
  };
  // Both counts are 16-bit, so every index the file can name fits the 16-bit index buffer.
  const uint32_t vertexCount = u16(16);
  const uint32_t indexCount = u16(18);
  uint32_t format = kStandardFVF, stride = kStandardStride;
  if (version == 2) {
    format = u32(20);
    stride = u32(24);
  }

  // The header must describe something drawable.
  if (vertexCount == 0) Refuse(EQMError::TKind::BadHeader, kQMMsgBadFile, "vertex count 0");
  if (indexCount == 0) Refuse(EQMError::TKind::BadHeader, kQMMsgBadFile, "index count 0");
  // Masking with 0xE isolates the position kind. A format with no position, or with
  // pre-transformed positions, is refused.
  const uint32_t position = format & 0xE;
  if (position == 0 || position == FVF_XYZRHW)
    Refuse(EQMError::TKind::BadHeader, kQMMsgBadFile,
           BrennoxFormat("vertex format $%X has no untransformed position", format));
  // The stride must cover the declared format and the 12 bytes of position that ComputeBounds
  // reads, and must stay within kMaxStride.
  const uint32_t needed = FvfStride(format);
  if (stride > kMaxStride || stride < needed || stride < 12)
    Refuse(EQMError::TKind::BadHeader, kQMMsgBadFile,
           BrennoxFormat("vertex stride %u does not fit format $%X (%u bytes)", stride, format, needed));

  // Both blocks must lie inside the stream.
  const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
  const uint64_t indexBytes = uint64_t(indexCount) * 2;
  // The products are 64-bit so that large counts times large strides cannot wrap. The two checks
  // are separate so the message can tell which block is short.
  if (uint64_t(available) < kHeaderSize + vertexBytes)
    Refuse(EQMError::TKind::ReadError, kQMMsgReadError,
           BrennoxFormat("%u vertices of %u bytes need %llu bytes, the mesh has %lld", vertexCount, stride,
                         (unsigned long long)(kHeaderSize + vertexBytes), (long long)available));
  if (uint64_t(available) < kHeaderSize + vertexBytes + indexBytes)
    Refuse(EQMError::TKind::ReadError, kQMMsgReadError,
           BrennoxFormat("%u indices need %llu bytes after the vertices, the mesh has %lld", indexCount,
                         (unsigned long long)indexBytes, (long long)(available - int64_t(kHeaderSize + vertexBytes))));

  std::vector<uint8_t> vertices(static_cast<size_t>(vertexBytes));
  std::vector<uint16_t> indices(indexCount);
  // The header read may have consumed more bytes than the header holds, so the stream is
  // repositioned before the vertex block is read.
  Stream.Seek(start + int64_t(kHeaderSize), TSeekOrigin::Beginning);
  if (Stream.Read(vertices.data(), vertices.size()) != vertices.size())
    Refuse(EQMError::TKind::ReadError, kQMMsgReadError, "the vertex block could not be read");
  std::vector<uint8_t> rawIndices(static_cast<size_t>(indexBytes));
  if (Stream.Read(rawIndices.data(), rawIndices.size()) != rawIndices.size())
    Refuse(EQMError::TKind::ReadError, kQMMsgReadError, "the index block could not be read");
  // Every index is decoded and checked before any buffer is touched. A single index at or past the
  // vertex count refuses the whole mesh and leaves the old buffers in place.
  for (uint32_t i = 0; i < indexCount; ++i) {
    indices[i] = uint16_t(rawIndices[2 * i] | rawIndices[2 * i + 1] << 8);
    if (indices[i] >= vertexCount)
      Refuse(EQMError::TKind::BadIndex, kQMMsgBadFile,
             BrennoxFormat("index %u is %u, the mesh has %u vertices", i, unsigned(indices[i]), vertexCount));
  }

  // The new buffers replace the old ones only once they hold the mesh.
  TBXVertexBuffer* oldVB = VertexBuffer;
  TBXIndexBuffer* oldIB = IndexBuffer;
  const int32_t oldTriangles = TriangleCount;
  // The pointers are nulled first because CreateBuffers calls FreeBuffers, which would otherwise
  // delete the buffers that a failure must restore.
  VertexBuffer = nullptr;
  IndexBuffer = nullptr;
  // The managed pool lets the fill succeed through the kept copy even while the device is away.
  CreateBuffers(int32_t(vertexCount), int32_t(indexCount), format, stride, POOL_MANAGED);
  // On failure the new buffers are freed and the old ones are restored, together with the triangle
  // count that CreateBuffers overwrote.
  if (!FillVertices(vertices.data(), vertices.size()) || !FillIndices(indices.data(), indices.size())) {
    FreeBuffers();
    VertexBuffer = oldVB;
    IndexBuffer = oldIB;
    TriangleCount = oldTriangles;
    Refuse(EQMError::TKind::ReadError, kQMMsgReadError, "the mesh buffers could not be filled");
  }
  // The old buffers are deleted only after the new ones hold the mesh.
  delete oldVB;
  delete oldIB;
  // The bounds are recomputed from the new vertex bytes.
  ComputeBounds();
}

bool TQMMesh::FillVertices(const uint8_t* data, size_t bytes) { return WriteVertexBytes(VertexBuffer, data, bytes); }

bool TQMMesh::FillIndices(const uint16_t* data, size_t count) { return WriteIndices(IndexBuffer, data, count); }

void TQMMesh::CreateBuffers(int32_t VertexCount, int32_t IndexCount, uint32_t VertexFormat, uint32_t Stride,
                            uint32_t Pool) {
  // Surplus indices are dropped, so 10 indices give 3 triangles. Too many vertices is only logged,
  // and the buffers are still created.
  TriangleCount = std::max(IndexCount, 0) / 3;
  if (VertexCount > 0 && uint32_t(VertexCount) > MaxVertexIndex)
    BrennoxLog(BrennoxFormat(kQMMsgTooManyVertices, int(MaxVertexIndex)));
  // Any earlier buffers are deleted here, which is why LoadFromStream detaches its old ones first.
  FreeBuffers();
  VertexBuffer = new TBXVertexBuffer(Device, VertexCount, int32_t(Stride), 0, VertexFormat, Pool, VertexBufferName);
  IndexBuffer = new TBXIndexBuffer(Device, IndexCount, 0, Pool, IndexBufferName);
}

void TQMMesh::Weld() {
  std::vector<uint8_t> bytes;
  // Vertices count as equal only if all stride bytes match, normals and texture coordinates
  // included.
  if (!VertexBuffer || !ReadVertexBytes(VertexBuffer, bytes)) return;
  const int32_t n = VertexBuffer->Count;
  const size_t stride = size_t(VertexBuffer->Stride);
  if (n <= 1 || stride == 0) return;

  // Map[i]: the slot vertex i ends in. The first vertex with the same bytes
  // decides (a hash of the bytes finds it without comparing against every
  // earlier vertex).
  std::vector<int32_t> map(static_cast<size_t>(n), 0);
  // The keys view into bytes, which must stay alive and unchanged for as long as the map is used.
  std::unordered_map<std::string_view, int32_t> first;
  first.reserve(size_t(n));
  int32_t duplicates = 0;
  for (int32_t i = 0; i < n; ++i) {
    std::string_view key(reinterpret_cast<const char*>(bytes.data() + size_t(i) * stride), stride);
    auto [it, inserted] = first.try_emplace(key, i);
    if (inserted) {
      // A new vertex takes the next compacted slot. For example, vertices A B A C map to 0 1 0 2,
      // with one duplicate and three vertices kept.
      map[size_t(i)] = i - duplicates;
    } else {
      map[size_t(i)] = map[size_t(it->second)];
      ++duplicates;
    }
  }
  if (duplicates == 0) return;

  const int32_t kept = n - duplicates;
  std::vector<uint8_t> packed(static_cast<size_t>(kept) * stride);
  // Each vertex is copied to its slot. A duplicate overwrites its slot with identical bytes, so
  // the result is the same as copying only first occurrences.
  for (int32_t i = 0; i < n; ++i)
    std::memcpy(packed.data() + size_t(map[size_t(i)]) * stride, bytes.data() + size_t(i) * stride, stride);
  // The buffer is resized to the kept count before the packed bytes are written.
  VertexBuffer->Recreate(kept);
  WriteVertexBytes(VertexBuffer, packed.data(), packed.size());

  std::vector<uint16_t> indices;
  if (!IndexBuffer || !ReadIndices(IndexBuffer, indices)) return;
  // An index past the old vertex count is left as it is, because the map has no entry for it.
  for (uint16_t& k : indices)
    if (k < n) k = uint16_t(map[k]);
  WriteIndices(IndexBuffer, indices.data(), indices.size());
}

void TQMMesh::ReorderTriangles() {
  if (TriangleCount <= 0 || !IndexBuffer) return;
  std::vector<uint16_t> work;
  if (!ReadIndices(IndexBuffer, work)) return;
  // The triangle count is capped by the indices actually read. With fewer than two triangles there
  // is nothing to reorder.
  const int32_t triangles = std::min<int32_t>(TriangleCount, int32_t(work.size() / 3));
  if (triangles < 2) return;
  // For slot c, every later triangle is scored by how many of its corners
  // occur among the up to 16 indices before position 3c; the first one with
  // 3 wins at once, else the first with 2, else the first with 1. Only
  // triangles that touch a vertex of the window can score, so the search
  // runs over those (found through the triangles of each vertex) and takes
  // the highest score at the lowest slot, which picks the same triangle.
  const uint16_t top = *std::max_element(work.begin(), work.begin() + 3 * ptrdiff_t(triangles));
  std::vector<std::vector<int32_t>> trianglesOf(size_t(top) + 1);
  for (int32_t t = 0; t < triangles; ++t)
    for (int k = 0; k < 3; ++k) {
      auto& list = trianglesOf[work[size_t(3 * t + k)]];
      // A triangle that repeats a corner is listed only once for that vertex, because its corners
      // are pushed one after another.
      if (list.empty() || list.back() != t) list.push_back(t);
    }
  // trianglesOf keeps original triangle numbers while work is permuted. slotOf maps a triangle to
  // its current slot, and atSlot maps a slot back to its triangle.
  std::vector<int32_t> slotOf(static_cast<size_t>(triangles)), atSlot(static_cast<size_t>(triangles));
  for (int32_t t = 0; t < triangles; ++t) slotOf[size_t(t)] = atSlot[size_t(t)] = t;
  // seen is stamped with c, so a triangle reached through several window vertices is scored only
  // once per step.
  std::vector<int32_t> seen(static_cast<size_t>(triangles), -1);

  for (int32_t c = 1; c < triangles; ++c) {
    const int32_t windowEnd = 3 * c;  // exclusive
    // The window is 16 indices, not whole triangles. For c = 10 it spans positions 14 to 29,
    // starting partway through a triangle.
    const int32_t windowBegin = std::max(0, windowEnd - 16);
    auto inWindow = [&](uint16_t v) {
      for (int32_t p = windowEnd - 1; p >= windowBegin; --p)
        if (work[size_t(p)] == v) return true;
      return false;
    };
    int32_t bestSlot = -1, bestHits = 0;
    for (int32_t p = windowBegin; p < windowEnd; ++p) {
      for (int32_t t : trianglesOf[work[size_t(p)]]) {
        const int32_t slot = slotOf[size_t(t)];
        if (slot <= c || seen[size_t(t)] == c) continue;
        seen[size_t(t)] = c;
        int hits = 0;
        for (int k = 0; k < 3; ++k)
          if (inWindow(work[size_t(3 * slot + k)])) ++hits;
        // Ties in hits are broken by the lower slot. Zero hits never become a candidate.
        if (hits > bestHits || (hits == bestHits && hits > 0 && slot < bestSlot)) {
          bestHits = hits;
          bestSlot = slot;
        }
      }
    }
    // When no later triangle touches the window, slot c keeps its triangle.
    if (bestSlot < 0) continue;
    for (int k = 0; k < 3; ++k) std::swap(work[size_t(3 * c + k)], work[size_t(3 * bestSlot + k)]);
    // Both maps are updated, so later lookups through trianglesOf still find each triangle's
    // current slot.
    const int32_t moved = atSlot[size_t(bestSlot)], displaced = atSlot[size_t(c)];
    std::swap(atSlot[size_t(c)], atSlot[size_t(bestSlot)]);
    slotOf[size_t(moved)] = c;
    slotOf[size_t(displaced)] = bestSlot;
  }
  // Only the first three times the triangle count of indices is permuted. Any surplus is written
  // back unchanged.
  WriteIndices(IndexBuffer, work.data(), work.size());
}

void TQMMesh::ComputeBounds() {
  // Bounds are reset first, so a mesh whose bytes cannot be read reports a zero box and a zero
  // radius.
  BoxMin = BoxMax = Centre = TVector3{};
  Radius = 0;
  std::vector<uint8_t> bytes;
  if (!VertexBuffer || !ReadVertexBytes(VertexBuffer, bytes)) return;
  const size_t stride = size_t(VertexBuffer->Stride);
  const int32_t n = VertexBuffer->Count;
  if (n <= 0 || stride < 12) return;
  for (int32_t i = 0; i < n; ++i) {
    float p[3];
    // Position is the first 12 bytes of each vertex, read as three floats. memcpy avoids relying
    // on the alignment of a strided vertex.
    std::memcpy(p, bytes.data() + size_t(i) * stride, 12);
    if (i == 0) {
      BoxMin = BoxMax = MakeVector3(p[0], p[1], p[2]);
      continue;
    }
    BoxMin.X = std::min(BoxMin.X, p[0]);
    BoxMin.Y = std::min(BoxMin.Y, p[1]);
    BoxMin.Z = std::min(BoxMin.Z, p[2]);
    BoxMax.X = std::max(BoxMax.X, p[0]);
    BoxMax.Y = std::max(BoxMax.Y, p[1]);
    BoxMax.Z = std::max(BoxMax.Z, p[2]);
  }
  // The sphere encloses the box. For example, a box from (0,0,0) to (2,2,1) gives centre (1,1,0.5)
  // and radius 1.5, half the diagonal of 3.
  Centre = Vec3Scale(Vec3Add(BoxMin, BoxMax), 0.5f);
  Radius = Vec3Length(Vec3Sub(BoxMax, BoxMin)) * 0.5f;
}

void TQMMesh::Draw() {
  // Drawing needs device buffers. Kept copies alone draw nothing.
  if (!VertexBuffer || !IndexBuffer || !VertexBuffer->Buffer || !IndexBuffer->Buffer) return;
  // The buffers forget the device component when it goes first.
  TBrennox* owner = VertexBuffer->Device;
  if (!owner || !owner->Device) return;
  plat::gfx::Device* d = owner->Device;
  d->SetFVF(VertexBuffer->FVF);
  d->SetIndices(IndexBuffer->Buffer);
  d->SetStreamSource(0, VertexBuffer->Buffer, 0, uint32_t(VertexBuffer->Stride));
  const int64_t count = IndexBuffer->Count;
  // A device that reports no primitive limit at all still gets one
  // triangle per call rather than an endless loop.
  const int64_t limit = std::max<int64_t>(MaxPrimitiveCount, 1);
  int64_t start = 0;
  // Triangles are drawn in batches of at most the device limit. For example, 300 indices with a
  // limit of 64 draw 64 triangles and then 36. One or two leftover indices are never drawn.
  while (start < count - 2) {
    const int64_t n = std::min<int64_t>((count - start) / 3, limit);
    d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, uint32_t(VertexBuffer->Count), uint32_t(start), uint32_t(n));
    start += 3 * n;
  }
}

// ---------------------------------------------------------------------------
// TQMFrameList

bool TQMFrameList::Remove(TQMFrame* f) {
  // Only the first occurrence is removed.
  auto it = std::find(items_.begin(), items_.end(), f);
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

int32_t TQMFrameList::IndexOf(const TQMFrame* f) const {
  auto it = std::find(items_.begin(), items_.end(), f);
  return it == items_.end() ? -1 : int32_t(it - items_.begin());
}

// ---------------------------------------------------------------------------
// TQMFrame

plat::gfx::Material TQMFrame::DefaultMaterial() {
  // White diffuse, ambient and specular light with black emissive and power 10.
  plat::gfx::Material m{};
  m.Diffuse = {1, 1, 1, 1};
  m.Ambient = {1, 1, 1, 1};
  m.Specular = {1, 1, 1, 1};
  m.Emissive = {0, 0, 0, 1};
  m.Power = 10;
  return m;
}

// Ancestors runs from the topmost frame down to the parent, copied from the parent's own list, and
// the new frame joins the parent's children.
TQMFrame::TQMFrame(TQMFrame* Parent) : Parent(Parent) {
  if (Parent) {
    Ancestors.Assign(Parent->Ancestors);
    Ancestors.Add(Parent);
    Parent->Children.Add(this);
  }
}

TQMFrame::~TQMFrame() {
  // Each child leaves this list as it is freed.
  while (!Children.Empty()) delete Children.Last();
  if (Parent) Parent->Children.Remove(this);
  // A pointer registered from outside is cleared so that it does not outlive the frame.
  if (ExternalRef) *ExternalRef = nullptr;
}

bool TQMFrame::IsSelfOrDescendant(const TQMFrame* f) const {
  // The walk climbs from f through its parents, so this returns true when f is this frame or sits
  // anywhere below it.
  for (; f; f = f->Parent)
    if (f == this) return true;
  return false;
}

// The whole subtree is rebuilt, because each child's list starts with its parent's.
void TQMFrame::RebuildAncestors() {
  Ancestors.Clear();
  if (Parent) {
    Ancestors.Assign(Parent->Ancestors);
    Ancestors.Add(Parent);
  }
  for (TQMFrame* c : Children) c->RebuildAncestors();
}

bool TQMFrame::SetParent(TQMFrame* NewParent) {
  // A frame cannot become a child of itself or of its own descendant, which would make a cycle. A
  // null parent makes it a root. LocalMatrix is kept, so the frame's world placement follows the
  // new parent.
  if (NewParent && IsSelfOrDescendant(NewParent)) return false;
  if (Parent) Parent->Children.Remove(this);
  Parent = NewParent;
  if (Parent) Parent->Children.Add(this);
  RebuildAncestors();
  return true;
}

TMatrix4 TQMFrame::GetWorldMatrix() const {
  TMatrix4 m = LocalMatrix;
  // The local matrix comes first, then each ancestor's from the parent upward, so points are
  // transformed as row vectors.
  for (int32_t i = Ancestors.Count() - 1; i >= 1; --i) m = MatrixMultiply(m, Ancestors[i]->LocalMatrix);
  return m;
}

TMatrix4 TQMFrame::GetWorldRotation() const {
  TMatrix4 m = MatrixRotationPart(LocalMatrix);
  for (int32_t i = Ancestors.Count() - 1; i >= 1; --i) m = MatrixMultiplyRotation(m, Ancestors[i]->LocalMatrix);
  return m;
}

// This uses the rigid inverse directly rather than InverseOf.
TMatrix4 TQMFrame::GetInverseWorld() const { return MatrixInverseRigid(GetWorldMatrix()); }

// With itself as reference, M is applied in the frame's own space before the current local matrix.
// With the parent as reference, M replaces it. Otherwise M is taken into world space through the
// reference, with null meaning world, and then into the parent's space.
void TQMFrame::SetTransform(const TQMFrame* Reference, const TMatrix4& M) {
  if (Reference == this) {
    LocalMatrix = MatrixMultiply(M, LocalMatrix);
  } else if (Reference == Parent) {
    LocalMatrix = M;
  } else {
    TMatrix4 r = M;
    if (Reference) r = MatrixMultiply(r, Reference->GetWorldMatrix());
    if (Parent) r = MatrixMultiply(r, InverseOf(Parent->GetWorldMatrix()));
    LocalMatrix = r;
  }
}

// The result is the frame's matrix expressed relative to Reference. A null reference gives the
// world matrix.
TMatrix4 TQMFrame::GetTransform(const TQMFrame* Reference) const {
  if (Reference == this) return MatrixIdentity();
  if (Reference == Parent) return LocalMatrix;
  if (Reference) return MatrixMultiply(GetWorldMatrix(), InverseOf(Reference->GetWorldMatrix()));
  return GetWorldMatrix();
}

void TQMFrame::SetPosition(const TQMFrame* Reference, const TVector3& P) {
  if (Reference == Parent) {
    SetRow3(LocalMatrix, P);
    return;
  }
  const TMatrix4 old = LocalMatrix;
  TMatrix4 c = LocalMatrix;
  SetRow3(c, P);
  SetTransform(Reference, c);
  // The first 12 elements are restored, so only the translation changes while the orientation
  // stays as it was.
  for (int i = 0; i < 12; ++i) LocalMatrix.M[i] = old.M[i];
}

TVector3 TQMFrame::GetPosition(const TQMFrame* Reference) const {
  if (Reference == Parent) return Row3(LocalMatrix);
  return Row3(GetTransform(Reference));
}

void TQMFrame::SetOrientation(const TQMFrame* Reference, const TVector3& Direction, const TVector3& Up) {
  // The rows are right, up and direction. Up is used as passed, so the caller supplies an
  // orthogonal pair, as LookAt does.
  const TVector3 right = Vec3Normalize(Vec3Cross(Up, Direction));
  auto writeRows = [&](TMatrix4& m) {
    const TVector3 rows[3] = {right, Up, Direction};
    for (int r = 0; r < 3; ++r) {
      m.M[4 * r + 0] = rows[r].X;
      m.M[4 * r + 1] = rows[r].Y;
      m.M[4 * r + 2] = rows[r].Z;
      m.M[4 * r + 3] = 0;
    }
  };
  if (Reference == Parent) {
    writeRows(LocalMatrix);
    return;
  }
  const TVector3 oldT = Row3(LocalMatrix);
  TMatrix4 m = MatrixIdentity();
  writeRows(m);
  SetRow3(m, oldT);
  SetTransform(Reference, m);
  // The reference conversion can move the translation, so the old one is put back and only the
  // orientation changes.
  SetRow3(LocalMatrix, oldT);
}

TVector3 TQMFrame::TransformToWorld(const TVector3& P) const { return TransformPoint(P, GetWorldMatrix()); }

TVector3 TQMFrame::TransformFromWorld(const TVector3& P) const {
  return TransformPoint(P, InverseOf(GetWorldMatrix()));
}

void TQMFrame::LookAt(const TQMFrame* TargetFrame, const TVector3& TargetPoint, int32_t Roll,
                      const TQMFrame* UpFrame) {
  // The target and up frame are both expressed in this frame's own space, which is why the result
  // is applied with this frame as reference.
  const TMatrix4 toSelf = InverseOf(GetWorldMatrix());
  auto inSelf = [&](const TQMFrame* f, const TVector3& p) {
    return TransformPoint(p, MatrixMultiply(WorldOf(f), toSelf));
  };
  const TVector3 d = Vec3Normalize(inSelf(TargetFrame, TargetPoint));
  const TVector3 origin = inSelf(UpFrame, TVector3{});
  const TVector3 u = Vec3Normalize(Vec3Sub(inSelf(UpFrame, MakeVector3(0, 1, 0)), origin));
  TVector3 r = Vec3Cross(u, d);
  // When up is nearly parallel to the direction, the up frame's z axis is used in its place.
  if (Vec3Length(r) < 1e-4f) r = Vec3Sub(inSelf(UpFrame, MakeVector3(0, 0, 1)), origin);
  r = Vec3Normalize(r);
  // The up vector is rebuilt from the direction and right vectors so that the three rows are
  // orthonormal.
  const TVector3 newUp = Vec3Normalize(Vec3Cross(d, r));
  SetOrientation(this, d, newUp);
  // A nonzero roll is applied afterwards as a rotation about the frame's own z axis.
  if (Roll != 0) SetTransform(this, MatrixRotationZ(Roll));
}

void TQMFrame::SetTexture(int32_t Slot, TBXTexture* Texture) {
  // A slot out of range is ignored on set and gives null on get.
  if (Slot >= 0 && Slot < kTextureSlots) Textures[size_t(Slot)] = Texture;
}

TBXTexture* TQMFrame::GetTexture(int32_t Slot) const {
  return Slot >= 0 && Slot < kTextureSlots ? Textures[size_t(Slot)] : nullptr;
}

void TQMFrame::SetMaterialTree(const plat::gfx::Material& M) {
  Material = M;
  // The material is copied down the whole subtree.
  for (TQMFrame* c : Children) c->SetMaterialTree(M);
}

void TQMFrame::ComputeDrawMatrix() {
  // The scale is applied before the world matrix, so it acts in the frame's own axes.
  DrawMatrix = UseScaleMatrix ? MatrixMultiply(ScaleMatrix, WorldMatrix) : WorldMatrix;
}

void TQMFrame::UpdateWorldChain() {
  // The whole chain is recomputed from the top: a frame the traversal did
  // not reach may hang below others it did not reach either, and the chain
  // is short.
  TMatrix4 w = MatrixIdentity();
  for (TQMFrame* a : Ancestors) {
    // Each world matrix is the frame's local matrix times its parent's world matrix, computed from
    // the topmost ancestor down.
    a->WorldMatrix = MatrixMultiply(a->LocalMatrix, w);
    a->ComputeDrawMatrix();
    a->WorldValid = true;
    w = a->WorldMatrix;
  }
  WorldMatrix = MatrixMultiply(LocalMatrix, w);
  ComputeDrawMatrix();
  WorldValid = true;
}

// ---------------------------------------------------------------------------

plat::gfx::Matrix ToDeviceMatrix(const TMatrix4& M) {
  plat::gfx::Matrix d;
  // Both types hold 16 floats in the same element order, so a plain copy converts between them.
  std::memcpy(&d.m[0][0], M.M, sizeof M.M);
  return d;
}

TMatrix4 FromDeviceMatrix(const plat::gfx::Matrix& M) {
  TMatrix4 r;
  std::memcpy(r.M, &M.m[0][0], sizeof r.M);
  return r;
}

float MaxScaleFactor(const TMatrix4& M) {
  float frobenius = 0, rowMax = 0, colMax = 0;
  for (int r = 0; r < 3; ++r) {
    float row = 0, col = 0;
    for (int c = 0; c < 3; ++c) {
      // Only the upper 3×3 block is used, so translation does not count as scale.
      frobenius += M(r, c) * M(r, c);
      row += std::fabs(M(r, c));
      col += std::fabs(M(c, r));
    }
    rowMax = std::max(rowMax, row);
    colMax = std::max(colMax, col);
  }
  // The spectral norm lies below both bounds; the second is exact for a
  // diagonal matrix.
  const float bound = std::min(std::sqrt(frobenius), std::sqrt(rowMax * colMax));
  // A non-finite bound, from an infinite or NaN element, gives 0.
  return std::isfinite(bound) ? bound : 0.0f;
}
