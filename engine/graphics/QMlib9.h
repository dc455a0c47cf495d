// The 3D library's mesh and frame tree.
//
// TQMMesh: a static triangle mesh in one vertex buffer and one 16-bit index
// buffer (a triangle list), loaded from a ".qm" mesh file on disk or from a
// member of a packed archive, or filled by its owner through CreateBuffers.
//
// Mesh files (little-endian, offsets from the mesh's first byte):
//   +0   16 bytes  "Quillon_Mesh00  " or "Quillon_Mesh02  "
//   +16  uint16    vertex count
//   +18  uint16    index count
//   +20  uint32    vertex format code (version 02 only)
//   +24  uint32    vertex stride in bytes (version 02 only)
//   +256           vertex count x stride bytes of vertices, then
//                  index count x 2 bytes of indices (a triangle list)
// Version 00 always means format 0x1D2 (position, normal, diffuse, specular,
// one texture set) with a stride of 40.
//
// Everything in a mesh file is checked before it is used: the magic, the
// format and stride against each other, both counts against the bytes the
// stream really holds, and every index against the vertex count. A bad file
// is refused with EQMError (after one log line through the device
// component's log) and the mesh keeps what it had before; nothing is read
// outside the stream and the program is not ended.
//
// TQMFrame: a node of the 3D scene tree with a local transform relative to
// its parent, an optional mesh with texture, material and draw switches,
// and hooks through which the game layer takes part in culling and sorting.
// A frame owns its children: freeing a frame frees its whole subtree.
//
// Row vectors throughout: a point p of a frame reaches the world as
// p x LocalMatrix x parent's LocalMatrix x ... . Rotating in a frame's own
// space therefore means pre-multiplying LocalMatrix.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Stream.h"
#include "engine/base/VectorMath.h"
#include "platform/gfx/Gfx.h"

class TBrennox;
class TBXTexture;
class TBXVertexBuffer;
class TBXIndexBuffer;
class TQMScene;
class TQMFrame;

// ---------------------------------------------------------------------------
// Messages of the library (Shift-JIS).

// "QMLib: 不正なQMファイルです"
extern const char kQMMsgBadFile[];
// "QMLib: ストリームからの読み込み中にエラーが発生しました"
extern const char kQMMsgReadError[];
// "QMLib : このハードウェアでは、最大 %d までしか頂点インデクスを振る事ができません"
extern const char kQMMsgTooManyVertices[];
// "QMLib: " + archive + " 内の、" + member + "が抽出できません"
std::string QMMsgCannotExtract(const std::string& archive, const std::string& member);
// "QMLib: " + file + " が、開けません"
std::string QMMsgCannotOpen(const std::string& file);

// A mesh file or archive member that cannot be used.
class EQMError : public std::runtime_error {
 public:
  enum class TKind {
    BadMagic,       // neither magic
    BadHeader,      // counts, format or stride unusable
    ReadError,      // the vertex or index block is cut short, or a buffer failed
    BadIndex,       // an index names a vertex the mesh does not have
    ExtractFailed,  // the archive member cannot be extracted
    OpenFailed,     // the file cannot be opened
  };
  // message: the library's Shift-JIS text (as logged); detail: plain ASCII.
  EQMError(TKind kind, std::string message, std::string detail);
  TKind Kind() const { return kind_; }
  const std::string& Message() const { return message_; }
  const std::string& Detail() const { return detail_; }

 private:
  TKind kind_;
  std::string message_, detail_;
};

// ---------------------------------------------------------------------------

class TQMMesh {
 public:
  static constexpr uint32_t kStandardFVF = 0x1D2;
  static constexpr uint32_t kStandardStride = 40;
  static constexpr uint32_t kHeaderSize = 256;
  static constexpr char kMagic00[] = "Quillon_Mesh00  ";
  static constexpr char kMagic02[] = "Quillon_Mesh02  ";
  // Largest vertex stride a mesh file may declare.
  static constexpr uint32_t kMaxStride = 1024;

  // No buffers yet; reads MaxPrimitiveCount and MaxVertexIndex from the
  // device's capabilities.
  TQMMesh(TBrennox* Device, const std::string& VertexBufferName = {}, const std::string& IndexBufferName = {});
  ~TQMMesh();
  TQMMesh(const TQMMesh&) = delete;
  TQMMesh& operator=(const TQMMesh&) = delete;

  // With ArchiveName: the member FileName of that archive; otherwise the
  // file itself. Throws EQMError.
  void LoadFromFile(const std::string& FileName, const std::string& ArchiveName = {});
  // One mesh from the stream's current position. Throws EQMError; the mesh
  // is unchanged then.
  void LoadFromStream(TStream& Stream);
  // Sets TriangleCount, frees old buffers and creates new ones (pool 1
  // managed, 0 default).
  void CreateBuffers(int32_t VertexCount, int32_t IndexCount, uint32_t VertexFormat, uint32_t Stride, uint32_t Pool);
  // Merges byte-identical vertices and renumbers the indices.
  void Weld();
  // Greedy reordering of the triangles for the post-transform vertex cache
  // (window of 16 indices); triangle 0 stays first.
  void ReorderTriangles();
  // BoxMin, BoxMax, Centre, Radius from the first three floats of every vertex.
  void ComputeBounds();
  // Draws the whole mesh with the current device state, in batches of at
  // most MaxPrimitiveCount triangles.
  void Draw();

  int32_t VertexCount() const;
  int32_t IndexCount() const;
  uint32_t Stride() const;
  uint32_t VertexFormat() const;

  TBrennox* Device = nullptr;
  TBXVertexBuffer* VertexBuffer = nullptr;  // owned
  TBXIndexBuffer* IndexBuffer = nullptr;    // owned
  std::string VertexBufferName, IndexBufferName;
  int32_t TriangleCount = 0;
  TVector3 BoxMin, BoxMax, Centre;
  float Radius = 0;
  uint32_t MaxPrimitiveCount = 0;
  uint32_t MaxVertexIndex = 0;

 private:
  void FreeBuffers();
  // Writes bytes into a freshly made buffer (or keeps them for the device's
  // return when there is no device right now). False when it could not.
  bool FillVertices(const uint8_t* data, size_t bytes);
  bool FillIndices(const uint16_t* data, size_t count);
};

// ---------------------------------------------------------------------------

// A list of frame references (not owning by itself).
class TQMFrameList {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  TQMFrame* operator[](int32_t i) const { return items_[size_t(i)]; }
  TQMFrame* Items(int32_t i) const { return items_[size_t(i)]; }
  void Add(TQMFrame* f) { items_.push_back(f); }
  // Removes the first occurrence; false when absent.
  bool Remove(TQMFrame* f);
  int32_t IndexOf(const TQMFrame* f) const;
  void Clear() { items_.clear(); }
  // Clear, then append every frame of the other list.
  void Assign(const TQMFrameList& other) { items_ = other.items_; }
  bool Empty() const { return items_.empty(); }
  TQMFrame* Last() const { return items_.back(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<TQMFrame*> items_;
};

// Callbacks through which the game layer takes part in drawing a frame.
// Draws instead of the mesh.
using TQMDrawEvent = std::function<void(TQMFrame* Frame, TQMScene* Scene, TBrennox* Device)>;
// Depth of the frame for the sorted queue (larger is drawn first).
using TQMDepthEvent = std::function<void(TQMFrame* Frame, TQMScene* Scene, float& Depth)>;
// Replaces the scene's own hidden and frustum tests: Skip 0 draw, 1 skip the
// frame and its subtree, 2 skip the frame but visit its children.
using TQMVisibilityEvent = std::function<void(TQMFrame* Frame, TQMScene* Scene, int32_t& Skip, TBrennox* Device)>;

class TQMFrame {
 public:
  static constexpr int kTextureSlots = 8;

  // All defaults; with a parent, the frame is appended to its children.
  explicit TQMFrame(TQMFrame* Parent = nullptr);
  // Frees every child (and so the whole subtree) and leaves the parent.
  ~TQMFrame();
  TQMFrame(const TQMFrame&) = delete;
  TQMFrame& operator=(const TQMFrame&) = delete;

  // Moves the frame (with its subtree) under NewParent, keeping LocalMatrix.
  // A move under the frame itself or one of its descendants is refused
  // (false), since it would cut the subtree off into a cycle.
  bool SetParent(TQMFrame* NewParent);

  // LocalMatrix x the local matrices of the ancestors from the parent
  // upward, leaving out the top frame's own matrix.
  TMatrix4 GetWorldMatrix() const;
  // The same product over the rotation parts only.
  TMatrix4 GetWorldRotation() const;
  // MatrixInverseRigid of the world matrix (the view of a camera).
  TMatrix4 GetInverseWorld() const;

  // Makes M the frame's transform relative to Reference (the frame itself:
  // applied in its own space; its parent: the local matrix; another frame
  // or none: through the world).
  void SetTransform(const TQMFrame* Reference, const TMatrix4& M);
  TMatrix4 GetTransform(const TQMFrame* Reference) const;
  // Moves the origin to P in Reference's space; the 3x3 part stays.
  void SetPosition(const TQMFrame* Reference, const TVector3& P);
  TVector3 GetPosition(const TQMFrame* Reference) const;
  // Rows 0..2 := normalize(Up x Direction), Up, Direction, in Reference's
  // space; the translation stays.
  void SetOrientation(const TQMFrame* Reference, const TVector3& Direction, const TVector3& Up);
  TVector3 TransformToWorld(const TVector3& P) const;
  TVector3 TransformFromWorld(const TVector3& P) const;
  // Turns the frame's z axis towards TargetPoint (in TargetFrame's space;
  // none: the world) with UpFrame's y axis as up, then rolls about z.
  void LookAt(const TQMFrame* TargetFrame, const TVector3& TargetPoint, int32_t Roll, const TQMFrame* UpFrame);

  void SetTexture(int32_t Slot, TBXTexture* Texture);
  void SetTexture(TBXTexture* Texture) { SetTexture(0, Texture); }
  TBXTexture* GetTexture(int32_t Slot = 0) const;
  // Copies the material into this frame and every frame below it.
  void SetMaterialTree(const plat::gfx::Material& M);

  // Brings WorldMatrix and DrawMatrix of this frame and its ancestors up to
  // date for a frame the current traversal did not reach.
  void UpdateWorldChain();
  // DrawMatrix from WorldMatrix and the scale matrix.
  void ComputeDrawMatrix();

  TMatrix4 LocalMatrix = MatrixIdentity();
  TMatrix4 ScaleMatrix = MatrixIdentity();
  bool UseScaleMatrix = true;
  TQMFrame* Parent = nullptr;
  TQMFrameList Ancestors;  // top frame first, parent last
  TQMFrameList Children;   // owned
  uint8_t HiddenMode = 0;  // 0 drawn, 1 subtree skipped, 2 frame skipped but children drawn
  bool Drawn = false;
  bool WorldValid = false;
  TMatrix4 WorldMatrix = MatrixIdentity();
  TMatrix4 DrawMatrix = MatrixIdentity();
  TQMMesh* Mesh = nullptr;  // not owned
  std::array<TBXTexture*, kTextureSlots> Textures{};
  plat::gfx::Material Material = DefaultMaterial();
  int32_t RenderMode = 0;
  bool Lighting = true;
  bool Specular = true;
  int32_t TextureWrap = 0;
  int32_t FillMode = 3;
  TQMDrawEvent OnDraw;
  TQMDepthEvent OnDepth;
  TQMVisibilityEvent OnVisibility;

  // Serial of the last scene traversal that computed WorldMatrix (0: none).
  uint64_t TraversalStamp = 0;
  // When set, the pointer it names is cleared as this frame is freed, so an
  // owner whose frame went with an ancestor's subtree learns of it.
  TQMFrame** ExternalRef = nullptr;

  static plat::gfx::Material DefaultMaterial();

 private:
  void RebuildAncestors();
  bool IsSelfOrDescendant(const TQMFrame* f) const;
};

// ---------------------------------------------------------------------------
// Conversions between the library's matrices and the device's.

plat::gfx::Matrix ToDeviceMatrix(const TMatrix4& M);
TMatrix4 FromDeviceMatrix(const plat::gfx::Matrix& M);
// Largest factor by which M's 3x3 part can stretch a length (an upper bound
// that is exact for diagonal matrices; never negative). Culling radii use it
// so that scaled-down and mirrored meshes keep correct bounds.
float MaxScaleFactor(const TMatrix4& M);
