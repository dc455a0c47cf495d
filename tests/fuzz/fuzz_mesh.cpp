// The ".qm" mesh reader on arbitrary bytes (as they are, and with a valid
// magic of either version forced onto them), on the null device. A mesh
// that loads must be whole: every index names one of its vertices, welding
// keeps that true, and drawing it never reads outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/Stream.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMlib9.h"
#include "platform/gfx/Gfx.h"

namespace {

TBrennox* Device() {
  static TBrennox* device = [] {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::gfx::Null().recordCalls = false;
    plat::gfx::Null().caps.MaxPrimitiveCount = 97;  // several batches for larger meshes
    auto* d = new TBrennox(nullptr);
    d->DebugOption = {};
    d->Loaded();
    return d;
  }();
  return device;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckIndices(TQMMesh& mesh) {
  uint16_t* p = mesh.IndexBuffer->Lock(0, 0, plat::gfx::LOCK_READONLY);
  Check(p != nullptr);
  for (int32_t i = 0; i < mesh.IndexCount(); ++i) Check(p[i] < mesh.VertexCount());
  mesh.IndexBuffer->Unlock();
}

void Exercise(const std::vector<uint8_t>& bytes, int64_t start) {
  TQMMesh mesh(Device());
  TMemoryStream s(bytes);
  s.SetPosition(start);
  try {
    mesh.LoadFromStream(s);
  } catch (const EQMError&) {
    Check(mesh.VertexBuffer == nullptr && mesh.IndexBuffer == nullptr);
    return;
  }
  Check(mesh.VertexBuffer && mesh.IndexBuffer);
  Check(mesh.VertexCount() > 0 && mesh.IndexCount() > 0);
  Check(int64_t(TQMMesh::kHeaderSize) + int64_t(mesh.VertexCount()) * mesh.Stride() + 2 * int64_t(mesh.IndexCount()) <=
        int64_t(bytes.size()) - start);
  Check(mesh.TriangleCount == mesh.IndexCount() / 3);
  CheckIndices(mesh);

  plat::gfx::Device* d = Device()->Device;
  d->BeginScene();
  mesh.Draw();
  mesh.Weld();
  CheckIndices(mesh);
  mesh.ReorderTriangles();
  CheckIndices(mesh);
  mesh.ComputeBounds();
  mesh.Draw();
  d->EndScene();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  Exercise(bytes, 0);
  if (size > 5) Exercise(bytes, 5);

  // The same bytes behind a valid magic: the first byte picks the version.
  if (size >= 1) {
    std::vector<uint8_t> forced(bytes);
    if (forced.size() < 16) forced.resize(16, 0);
    const char* magic = (data[0] & 1) ? TQMMesh::kMagic02 : TQMMesh::kMagic00;
    std::memcpy(forced.data(), magic, 16);
    Exercise(forced, 0);
  }

  // A mesh whose header fits the bytes that follow it (counts, format and
  // stride picked by the first bytes; indices may still run past the
  // vertices), so the loaded paths get exercised too.
  if (size >= 4) {
    const bool v02 = data[0] & 1;
    const uint32_t vertices = 1 + data[1] % 40;
    const uint32_t indices = 1 + data[2] % 120;
    uint32_t fvf = 0x1D2, stride = 40;
    if (v02 && (data[3] & 1)) {
      fvf = 0x42;  // position and diffuse
      stride = 16 + (data[3] & 6);
    }
    std::vector<uint8_t> mesh(TQMMesh::kHeaderSize, 0);
    std::memcpy(mesh.data(), v02 ? TQMMesh::kMagic02 : TQMMesh::kMagic00, 16);
    mesh[16] = uint8_t(vertices);
    mesh[18] = uint8_t(indices);
    if (v02) {
      std::memcpy(&mesh[20], &fvf, 4);
      std::memcpy(&mesh[24], &stride, 4);
    }
    size_t at = 4;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : uint8_t(at++ * 31); };
    for (uint32_t i = 0; i < vertices * stride; ++i) mesh.push_back(next() & 0x0F);  // few distinct bytes: welds
    for (uint32_t i = 0; i < indices; ++i) {
      const uint8_t b = next();
      const uint16_t index = uint16_t(b % (vertices + (b >> 7)));  // now and then one past the end
      mesh.push_back(uint8_t(index));
      mesh.push_back(uint8_t(index >> 8));
    }
    Exercise(mesh, 0);
  }
  return 0;
}
