// The 3D stage background manager: catalogues, stage files, camera path,
// spawning and the per-frame scroll and billboards.
#include "effects/BG3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include "core/Main.h"
#include "core/PersonText.h"
#include "engine/base/Numeric.h"
#include "engine/base/Stream.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/QMlib9.h"

namespace {

// ---------------------------------------------------------------------------
// Numbers

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // Only spaces and tabs are stripped, at both ends: " \t12 " becomes "12".
  return s;
}

// A decimal integer (optional sign), nothing else around it but blanks.
bool ParseInt(std::string_view s, int32_t& v) {
  s = Trimmed(s);
  // std::from_chars takes no leading '+', so one is dropped here. "+-5" keeps its '+' so that it
  // fails instead of reading -5, and a lone "+" stays and fails too.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // The whole field must be consumed: for "12x", ptr stops at 'x' and parsing fails. Values
  // outside int32_t set ec to out of range.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A real with "." as the decimal separator whatever the locale; infinities,
// NaN and values beyond a Single are refused.
bool ParseReal(std::string_view s, float& v) {
  s = Trimmed(s);
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  if (s.empty()) return false;
  float out = 0;
  // from_chars is independent of the locale, and general format takes both fixed and scientific
  // forms.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  // from_chars does accept "inf" and "nan"; the isfinite check refuses them. Values beyond float
  // range already fail through ec.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(out)) return false;
  v = out;
  return true;
}

std::string Quoted(std::string_view s) {
  constexpr size_t kShown = 40;
  // The field is cut at 40 characters and an ellipsis goes inside the quotes, so a 50-character
  // field shows its first 40 followed by ...".
  std::string q = "\"" + std::string(s.substr(0, kShown)) + (s.size() > kShown ? "...\"" : "\"");
  return q;
}

// ---------------------------------------------------------------------------
// Catalogue lines

bool IsComment(std::string_view line) { return line.size() >= 2 && line[0] == '/' && line[1] == '/'; }

// Wraps one catalogue line together with the file name and its zero-based line number. Text reads
// a field through GetCSVField, and Int and Real throw EBG3DError naming the file, the one-based
// line and the column. It holds a view and a reference, so the line text and the name must outlive
// it; the readers build one per loop pass.
class TCatalogLine {
 public:
  TCatalogLine(std::string_view Line, const std::string& Name, size_t Number)
      : FLine(Line), FName(Name), FNumber(Number) {}
  std::string Text(int32_t Column) const { return GetCSVField(FLine, Column); }
  int32_t Int(int32_t Column) const {
    const std::string f = Text(Column);
    int32_t v = 0;
    // Fail never returns, so v is returned only when it parsed.
    if (!ParseInt(f, v)) Fail(Column, "is not an integer: " + Quoted(f));
    return v;
  }
  float Real(int32_t Column) const {
    const std::string f = Text(Column);
    float v = 0;
    if (!ParseReal(f, v)) Fail(Column, "is not a number: " + Quoted(f));
    return v;
  }
  // Upper bound of the fields on the line (escaped commas counted too).
  size_t MaxFields() const { return size_t(std::count(FLine.begin(), FLine.end(), ',')) + 1; }
  [[noreturn]] void Fail(int32_t Column, const std::string& What) const {
    // The stored line number is zero-based, so 1 is added for the message.
    throw EBG3DError(FName + ", line " + std::to_string(FNumber + 1) + ", column " + std::to_string(Column) + " " +
                     What);
  }

 private:
  std::string_view FLine;
  const std::string& FName;
  size_t FNumber;
};

// ---------------------------------------------------------------------------
// Stage lines

class TStageReader {
 public:
  // Splits the text into lines once. Each Int or Real then consumes the next line, so the stage
  // format is one value per line in a fixed order. FName is a reference and must outlive the
  // reader.
  TStageReader(std::string_view Text, const std::string& Name) : FLines(SplitLines(Text)), FName(Name) {}
  // The number of lines not yet consumed.
  size_t Left() const { return FLines.size() - FPos; }
  int32_t Int(const char* What) {
    const std::string_view s = Next(What);
    int32_t v = 0;
    // FPos - 1 is the line just read, because Next has already advanced past it.
    if (!ParseInt(s, v)) Fail(FPos - 1, std::string(What) + " is not an integer: " + Quoted(s));
    return v;
  }
  float Real(const char* What) {
    const std::string_view s = Next(What);
    float v = 0;
    if (!ParseReal(s, v)) Fail(FPos - 1, std::string(What) + " is not a number: " + Quoted(s));
    return v;
  }
  // A count whose groups of PerItem lines must fit into the lines left.
  int32_t Count(const char* What, size_t PerItem) {
    const int32_t n = Int(What);
    if (n < 0) Fail(FPos - 1, std::string(What) + " is negative (" + std::to_string(n) + ")");
    // Dividing instead of multiplying keeps the test from overflowing. With 10 lines left and 7
    // per item, n = 2 fails because 2 > 10 / 7 = 1. Items with extra lines, such as entries with
    // parameters, are only bounded from below. A PerItem of 0 skips the test.
    if (PerItem > 0 && size_t(n) > Left() / PerItem)
      Fail(FPos - 1, std::string(What) + " " + std::to_string(n) + " needs " + std::to_string(uint64_t(n) * PerItem) +
                         " more lines, the file has " + std::to_string(Left()));
    return n;
  }
  [[noreturn]] void Fail(size_t Line, const std::string& What) const {
    throw EBG3DError(FName + ", line " + std::to_string(Line + 1) + ": " + What);
  }
  size_t Pos() const { return FPos; }

 private:
  std::string_view Next(const char* What) {
    // Running out of lines throws with the name of the value that was expected. On success the
    // line is returned and FPos moves past it.
    if (FPos >= FLines.size())
      throw EBG3DError(FName + ": the file ends at line " + std::to_string(FLines.size()) + " where " + What +
                       " should follow");
    return FLines[FPos++];
  }
  std::vector<std::string_view> FLines;
  const std::string& FName;
  size_t FPos = 0;
};

// ---------------------------------------------------------------------------
// The set-piece types: parameters handed over and catalogue meshes used.

struct TSetPieceType {
  // The fewest parameters an entry of this type must carry.
  int32_t Params;
  // The catalogue mesh indices that the set piece uses; a stage is refused if any of them lies
  // beyond the catalogue.
  std::vector<int32_t> Meshes;
};

const TSetPieceType& SetPieceType(int32_t Type) {
  // Built once on the first call and indexed by Type - kSetPieceTypeFirst. Types in range that are
  // never set keep {0, {}}.
  static const std::vector<TSetPieceType> kTypes = [] {
    std::vector<TSetPieceType> t(size_t(kSetPieceTypeLast - kSetPieceTypeFirst + 1), TSetPieceType{0, {}});
    auto set = [&t](int32_t type, int32_t params, std::vector<int32_t> meshes = {}) {
      t[size_t(type - kSetPieceTypeFirst)] = TSetPieceType{params, std::move(meshes)};
    };
    for (int32_t ty = 512; ty <= 515; ++ty) set(ty, 5);  // battleship beams
    set(516, 3, {26});                                   // sliding battleship
    for (int32_t ty : {517, 518, 519, 545, 546, 547}) set(ty, 5);  // boards
    for (int32_t ty : {520, 521, 548}) set(ty, 5);                 // missile launchers
    set(522, 4);                                                   // smoke ribbon
    set(523, 4);                                                   // fire
    set(524, 3);                                                   // straight beams
    set(525, 3);
    set(526, 3, {38});  // spinning meshes
    set(527, 3, {39});
    set(528, 3, {41});  // shutter
    // Type 529 uses mesh 44 and type 536 uses mesh 51.
    for (int32_t ty = 529; ty <= 536; ++ty) set(ty, 4, {ty - 485});  // terrain blocks 44..51
    set(537, 7, {53});                                               // elevator
    set(538, 6, {56});                                               // buildings
    set(539, 6);                                                     // building smoke
    set(540, 5, {59});                                               // cloud sheet
    set(541, 6, {60});
    set(542, 7);  // beam controls
    set(543, 7);
    set(544, 8);  // homing lasers
    set(549, 7, {37});  // sliding meshes
    set(550, 7, {38});
    set(551, 7, {39});
    return t;
  }();
  static const TSetPieceType kNone{0, {}};
  // Types outside the set-piece range get the shared empty entry, with no parameters and no
  // meshes.
  if (Type < kSetPieceTypeFirst || Type > kSetPieceTypeLast) return kNone;
  return kTypes[size_t(Type - kSetPieceTypeFirst)];
}

// Mesh types are 0 to MeshCount - 1. A negative type is refused before the cast to size_t.
bool IsMeshType(int32_t Type, size_t MeshCount) { return Type >= 0 && size_t(Type) < MeshCount; }
bool IsBillboardType(int32_t Type) { return Type >= kBillboardTypeFirst && Type <= kBillboardTypeLast; }
bool IsSetPieceType(int32_t Type) { return Type >= kSetPieceTypeFirst && Type <= kSetPieceTypeLast; }

std::string MemberText(TZRArchive& Archive, const std::string& Member) {
  const std::vector<uint8_t> bytes = Archive.ExtractBytes(Member);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// Readers

std::vector<std::string_view> SplitLines(std::string_view Text) {
  // Lines end at "\r", "\n" or "\r\n", each counted once, so "a\r\nb" gives "a" and "b", while
  // "a\n\rb" gives "a", "" and "b". A final terminator adds no empty line, and empty text gives no
  // lines. The views point into Text, which must outlive them.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.push_back(Text.substr(start, i - start));
    // Skips the "\n" of a "\r\n" pair so that it does not end a second, empty line.
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Keeps a last line that has no terminator.
  if (start < Text.size()) lines.push_back(Text.substr(start));
  return lines;
}

std::vector<TMeshLine> ReadMeshList(std::string_view Text, const std::string& Name) {
  std::vector<TMeshLine> out;
  const std::vector<std::string_view> lines = SplitLines(Text);
  for (size_t n = 0; n < lines.size(); ++n) {
    // Only lines whose first two characters are "//" are skipped. n still counts them, so errors
    // report the real line of the file.
    if (IsComment(lines[n])) continue;
    const TCatalogLine l(lines[n], Name, n);
    TMeshLine m;
    m.Name = l.Text(0);
    m.FileName = l.Text(1);
    m.TextureIndex = l.Int(2);
    // Only the value 1 turns lighting on; any other integer means unlit.
    m.Lit = l.Int(3) == 1;
    m.RenderMode = l.Int(4);
    // An empty file-name field is refused here, before any mesh is loaded.
    if (m.FileName.empty()) l.Fail(1, "names no mesh file");
    // Types from 256 on are billboards and set pieces.
    if (out.size() >= size_t(kBillboardTypeFirst))
      l.Fail(0, "is mesh " + std::to_string(out.size()) + ": a stage can place meshes 0 to 255 only");
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<BBData> ReadBillboardList(std::string_view Text, const std::string& Name) {
  std::vector<BBData> out;
  const std::vector<std::string_view> lines = SplitLines(Text);
  for (size_t n = 0; n < lines.size(); ++n) {
    if (IsComment(lines[n])) continue;
    const TCatalogLine l(lines[n], Name, n);
    BBData b;
    b.Name = l.Text(0);
    b.U = l.Int(1);
    b.V = l.Int(2);
    b.Width = l.Int(3);
    b.Height = l.Int(4);
    b.TextureIndex = l.Int(5);
    b.RenderMode = l.Int(6);
    out.push_back(std::move(b));
  }
  return out;
}

std::vector<EffectData> ReadEffectList(std::string_view Text, const std::string& Name) {
  std::vector<EffectData> out;
  const std::vector<std::string_view> lines = SplitLines(Text);
  for (size_t n = 0; n < lines.size(); ++n) {
    if (IsComment(lines[n])) continue;
    const TCatalogLine l(lines[n], Name, n);
    EffectData e;
    e.Name = l.Text(0);
    e.TextureIndex = l.Int(1);
    e.Flag = l.Int(2) == 1;
    e.Value = l.Int(3);
    e.ParamCount = l.Int(4);
    if (e.ParamCount < 0) l.Fail(4, "is a negative parameter count");
    // MaxFields - 5 fields are left after the five fixed ones, and each parameter takes two. A
    // line with 9 commas has at most 10 fields, so it can hold at most (10 - 5) / 2 = 2
    // parameters.
    if (size_t(e.ParamCount) > (l.MaxFields() - 5) / 2)
      l.Fail(4, "names " + std::to_string(e.ParamCount) + " parameters the line does not hold");
    for (int32_t p = 0; p < e.ParamCount; ++p) {
      // Parameter p has its name in column 5 + 2p and its default in 6 + 2p: p = 1 reads columns 7
      // and 8.
      e.ParamNames.push_back(l.Text(5 + 2 * p));
      e.ParamDefaults.push_back(l.Real(6 + 2 * p));
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Every line becomes a name, empty ones included, so a line's position in the list is its texture
// index.
std::vector<std::string> ReadTextureList(std::string_view Text) {
  std::vector<std::string> out;
  for (std::string_view l : SplitLines(Text)) out.emplace_back(l);
  return out;
}

TStageData ReadStage(std::string_view Text, const TStageLimits& Limits, const std::string& Name) {
  TStageReader r(Text, Name);
  TStageData s;
  // The first value must be an integer but is discarded. The field of view follows, then three
  // reals each for the diffuse, specular, ambient and direction of the light.
  r.Int("the first value");
  s.FieldOfView = r.Int("the field of view");
  for (float* rgb : {s.Diffuse, s.Specular, s.Ambient, s.Direction})
    for (int c = 0; c < 3; ++c) rgb[c] = r.Real("a light value");

  // Each material takes 7 lines. Material i belongs to catalogue mesh i, so there can be no more
  // materials than meshes.
  const int32_t m = r.Count("the material count", 7);
  if (m > Limits.MeshCount)
    r.Fail(r.Pos() - 1, "the material count " + std::to_string(m) + " is above the " +
                            std::to_string(Limits.MeshCount) + " catalogue meshes");
  s.Materials.resize(size_t(m));
  for (TMeshMaterial& mat : s.Materials) {
    mat.Diffuse = r.Real("a material's diffuse");
    mat.Specular = r.Real("a material's specular");
    mat.Ambient = r.Real("a material's ambient");
    mat.Emissive = r.Real("a material's emissive");
    mat.Power = r.Real("a material's power");
    mat.ScrollU = r.Real("a material's u scroll");
    mat.ScrollV = r.Real("a material's v scroll");
  }

  // Each entry takes 15 fixed lines (type, three frames, flag, position, angles, scale, parameter
  // count) plus one line per parameter.
  const int32_t t = r.Count("the entry count", 15);
  s.Placed.reserve(size_t(t));
  for (int32_t i = 0; i < t; ++i) {
    const size_t at = r.Pos();
    FrameData e;
    e.Type = r.Int("an entry's type");
    const bool mesh = IsMeshType(e.Type, size_t(Limits.MeshCount));
    // A billboard type is 256 + b with b below the billboard catalogue's size. Mesh types are
    // tested first, so billboard and mesh never both hold.
    const bool billboard = !mesh && IsBillboardType(e.Type) && e.Type - kBillboardTypeFirst < Limits.BillboardCount;
    const bool piece = IsSetPieceType(e.Type) && e.Type - kSetPieceTypeFirst < Limits.EffectCount;
    if (!mesh && !billboard && !piece)
      r.Fail(at, "entry " + std::to_string(i) + " has type " + std::to_string(e.Type) +
                     ", which no catalogue holds (meshes 0.." + std::to_string(Limits.MeshCount - 1) +
                     ", billboards 256.." + std::to_string(kBillboardTypeFirst + Limits.BillboardCount - 1) +
                     ", set pieces 512.." + std::to_string(kSetPieceTypeFirst + std::min(Limits.EffectCount, 40) - 1) +
                     ")");
    if (piece)
      for (int32_t need : SetPieceType(e.Type).Meshes)
        if (need >= Limits.MeshCount)
          r.Fail(at, "entry " + std::to_string(i) + " (type " + std::to_string(e.Type) + ") needs catalogue mesh " +
                         std::to_string(need) + ", the catalogue has " + std::to_string(Limits.MeshCount));
    const int32_t start = r.Int("an entry's start frame");
    const int32_t end = r.Int("an entry's end frame");
    const int32_t hide = r.Int("an entry's hide frame");
    // Only the value 1 makes an entry camera-relative.
    e.CameraRelative = r.Int("an entry's camera-relative flag") == 1;
    e.X = r.Real("an entry's x");
    e.Y = r.Real("an entry's y");
    e.Z = r.Real("an entry's z");
    e.AngleX = r.Int("an entry's x angle");
    e.AngleY = r.Int("an entry's y angle");
    e.AngleZ = r.Int("an entry's z angle");
    e.ScaleX = r.Real("an entry's x scale");
    e.ScaleY = r.Real("an entry's y scale");
    e.ScaleZ = r.Real("an entry's z scale");
    e.ParamCount = r.Count("an entry's parameter count", 1);
    // Fewer parameters than the set piece takes are refused. More are read, but only the first
    // SetPieceParamCount are passed on when the piece spawns.
    if (piece && e.ParamCount < SetPieceParamCount(e.Type))
      r.Fail(r.Pos() - 1, "entry " + std::to_string(i) + " (type " + std::to_string(e.Type) + ") has " +
                              std::to_string(e.ParamCount) + " parameters, its set piece takes " +
                              std::to_string(SetPieceParamCount(e.Type)));
    e.Params.resize(size_t(e.ParamCount));
    for (float& p : e.Params) p = r.Real("an entry's parameter");

    // The window of the entry: a billboard stands from frame 0 on, an entry
    // that starts before 0 is never removed, and a hide frame ends the entry.
    e.StartFrame = billboard ? 0 : start;
    e.EndFrame = end;
    // Start 100, end 300, hide 250 gives frames 100 to 250. A billboard with start 40, end 300 and
    // no hide gives 0 and -1. Start -5, end 300, hide 200 first sets the end to -1, and the hide
    // frame then makes it 200.
    if (e.StartFrame < 0 || billboard) e.EndFrame = -1;
    e.HideFrame = hide;
    if (e.HideFrame >= 0) e.EndFrame = e.HideFrame;
    e.Spawned = e.Despawned = e.DrawnOnce = false;
    s.Placed.push_back(std::move(e));
  }

  // Each camera key takes 9 lines: frame, position, three angles, speed and the spline flag (only
  // 1 turns the spline on).
  const int32_t k = r.Count("the camera key count", 9);
  s.Keys.resize(size_t(k));
  for (TCameraKey& key : s.Keys) {
    key.Frame = r.Int("a key's frame");
    key.X = r.Real("a key's x");
    key.Y = r.Real("a key's y");
    key.Z = r.Real("a key's z");
    key.AngleX = r.Int("a key's x angle");
    key.AngleY = r.Int("a key's y angle");
    key.AngleZ = r.Int("a key's z angle");
    key.Speed = r.Real("a key's speed");
    key.Spline = r.Int("a key's spline flag") == 1;
  }
  return s;
}

int32_t SetPieceParamCount(int32_t Type) { return SetPieceType(Type).Params; }

// Returns a copy of the table's mesh list.
std::vector<int32_t> SetPieceMeshes(int32_t Type) { return SetPieceType(Type).Meshes; }

// A uniform Catmull-Rom curve between P1 at T = 0 and P2 at T = 1, computed in double. At T = 0
// the weights are 0, 1, 0, 0; at T = 1 they are 0, 0, 1, 0. Values of T outside 0..1 extrapolate
// past P1 or P2.
float CatmullRom(float T, float P0, float P1, float P2, float P3) {
  const double t = T, t2 = t * t, t3 = t2 * t;
  const double w0 = -0.5 * t3 + 1.0 * t2 - 0.5 * t;
  const double w1 = 1.5 * t3 - 2.5 * t2 + 1.0;
  const double w2 = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
  const double w3 = 0.5 * t3 - 0.5 * t2;
  return static_cast<float>(double(P0) * w0 + double(P1) * w1 + double(P2) * w2 + double(P3) * w3);
}

// ---------------------------------------------------------------------------
// The manager

TBG3DManager::TBG3DManager(TOBJList& World) : FWorld(World) {
  CameraOffset = MakeVector3(0, 0, 0);
  // Both loaders throw EBG3DError on bad data, and the manager is then never built.
  LoadCatalogs();
  LoadTextureList();
}

TBG3DManager::~TBG3DManager() {
  // The world has freed its objects by now; the set pieces are not touched.
  FState.clear();
  Placed.clear();
  Textures.clear();
  // Meshes holds raw pointers into FMeshes, so they are dropped before FMeshes frees the meshes.
  for (MeshData& m : Meshes) m.Mesh = nullptr;
  FMeshes.clear();
}

void TBG3DManager::LoadCatalogs() {
  // All three lists are parsed and every mesh is loaded into locals first. The current stage and
  // catalogues are replaced only after everything has succeeded, so a throw leaves the manager as
  // it was.
  TZRArchive archive(kMapArchive);
  std::vector<TMeshLine> lines = ReadMeshList(MemberText(archive, "meshlist.txt"));
  std::vector<BBData> billboards = ReadBillboardList(MemberText(archive, "billboardlist.txt"));
  std::vector<EffectData> effects = ReadEffectList(MemberText(archive, "effectlist.txt"));

  std::vector<std::unique_ptr<TQMMesh>> meshes;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto mesh = std::make_unique<TQMMesh>(FWorld.Device, lines[i].FileName + ".vb", lines[i].FileName + ".ib");
    try {
      std::unique_ptr<TMemoryStream> s = archive.Extract(lines[i].FileName);
      mesh->LoadFromStream(*s);
    } catch (const std::exception& e) {
      // The load error is rethrown with the mesh index and file name in front of it.
      throw EBG3DError("meshlist.txt, mesh " + std::to_string(i) + ": " + lines[i].FileName + ": " + ErrorText(e));
    }
    mesh->Weld();
    mesh->ReorderTriangles();
    meshes.push_back(std::move(mesh));
  }

  // Every placed object refers to the old meshes: the stage goes first.
  Clear();
  Meshes.clear();
  FMeshes = std::move(meshes);
  // One default material per mesh; a stage overwrites only its first m entries.
  Materials.assign(FMeshes.size(), TMeshMaterial{});
  for (size_t i = 0; i < lines.size(); ++i) {
    MeshData m;
    m.Name = std::move(lines[i].Name);
    m.FileName = std::move(lines[i].FileName);
    m.TextureIndex = lines[i].TextureIndex;
    // A non-owning pointer; FMeshes owns the mesh.
    m.Mesh = FMeshes[i].get();
    m.Lit = lines[i].Lit;
    m.RenderMode = lines[i].RenderMode;
    Meshes.push_back(std::move(m));
  }
  Billboards = std::move(billboards);
  Effects = std::move(effects);
}

void TBG3DManager::LoadTextureList() {
  // The list is read before Clear, so a failing extraction leaves the current stage in place.
  std::vector<std::string> names = ReadTextureList(
      [] {
        std::unique_ptr<TMemoryStream> s = ExtractFromArchive(kMapArchive, "texturelist.txt");
        return std::string(reinterpret_cast<const char*>(s->Memory()), size_t(s->Size()));
      }());
  // Set pieces and objects may hold the old textures: the stage goes first.
  Clear();
  TextureNames = std::move(names);
  Textures.clear();
  // One empty slot per name. EnsureTexture loads each texture on the first stage that places a
  // type using it.
  Textures.resize(TextureNames.size());
}

TStageLimits TBG3DManager::Limits() const {
  return TStageLimits{int32_t(Meshes.size()), int32_t(Billboards.size()), int32_t(Effects.size())};
}

void TBG3DManager::LoadStage(int Scene) {
  // Only scene 2 and the menu scene have a stage file; any other scene just empties the
  // background. Scene 2 reads "stage3.stg".
  if (Scene != 2 && Scene != SceneMenu) {
    Clear();
    return;
  }
  const std::string member = "stage" + std::to_string(Scene + 1) + ".stg";
  std::unique_ptr<TMemoryStream> s = ExtractFromArchive(kMapArchive, member);
  ApplyStage(std::string_view(reinterpret_cast<const char*>(s->Memory()), size_t(s->Size())), member);
}

void TBG3DManager::ApplyStage(std::string_view Text, const std::string& Name) {
  // The stage is parsed and checked against the current catalogues before Clear, so a bad file
  // throws and the running stage stays.
  TStageData stage = ReadStage(Text, Limits(), Name);
  Clear();
  if (TSceneManager* sm = FWorld.SceneManager.get()) {
    sm->SetFieldOfView(stage.FieldOfView);
    if (TQMLight* light = sm->Light) {
      light->BeginUpdate();
      light->SetDiffuse(stage.Diffuse[0], stage.Diffuse[1], stage.Diffuse[2]);
      light->SetSpecular(stage.Specular[0], stage.Specular[1], stage.Specular[2]);
      light->SetAmbient(stage.Ambient[0], stage.Ambient[1], stage.Ambient[2]);
      light->SetDirection(MakeVector3(stage.Direction[0], stage.Direction[1], stage.Direction[2]));
      light->EndUpdate();
    }
  }
  // m was checked against the mesh count, so the copy fits. Meshes past m keep whatever materials
  // they held before, because Clear never resets Materials.
  std::copy(stage.Materials.begin(), stage.Materials.end(), Materials.begin());
  Placed = std::move(stage.Placed);
  FState.clear();
  // FState runs parallel to Placed; every index into one is used with the other.
  FState.resize(Placed.size());
  // Textures for every placed type are loaded before any entry spawns. Types that share a texture
  // index load it only once.
  for (const FrameData& e : Placed) EnsureTexture(e.Type);
  CameraKeys = std::move(stage.Keys);
  ApplyFirstKey();
}

// Maps a type to its catalogue's texture index, or to -1 when no catalogue entry holds the type.
int32_t TBG3DManager::TextureIndexOfType(int32_t Type) const {
  if (IsMeshType(Type, Meshes.size())) return Meshes[size_t(Type)].TextureIndex;
  if (IsBillboardType(Type)) {
    const size_t b = size_t(Type - kBillboardTypeFirst);
    return b < Billboards.size() ? Billboards[b].TextureIndex : -1;
  }
  if (IsSetPieceType(Type)) {
    const size_t e = size_t(Type - kSetPieceTypeFirst);
    return e < Effects.size() ? Effects[e].TextureIndex : -1;
  }
  return -1;
}

void TBG3DManager::EnsureTexture(int32_t Type) {
  const int32_t i = TextureIndexOfType(Type);
  // Nothing is done when there is no index, the index is outside the list, the texture is already
  // loaded, or there is no device.
  if (i < 0 || size_t(i) >= Textures.size() || Textures[size_t(i)] || !FWorld.Device) return;
  auto tex = std::make_unique<TBXTexture>(FWorld.Device, FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 1,
                                          TextureNames[size_t(i)]);
  // A member that cannot be read is logged by the texture and stays empty.
  tex->LoadFromFile(TextureNames[size_t(i)], kMapArchive);
  Textures[size_t(i)] = std::move(tex);
}

TBXTexture* TBG3DManager::TextureOfType(int32_t Type) const {
  const int32_t i = TextureIndexOfType(Type);
  return i >= 0 && size_t(i) < Textures.size() ? Textures[size_t(i)].get() : nullptr;
}

void TBG3DManager::ApplyFirstKey() {
  TSceneManager* sm = FWorld.SceneManager.get();
  if (CameraKeys.empty() || !sm) return;
  const TCameraKey& k = CameraKeys[0];
  sm->SetCameraAngles(k.AngleX, k.AngleY, k.AngleZ);
  sm->SetCameraPosition(k.X, k.Y, k.Z);
}

// Only meshes and billboards, whose frame managers the manager owns, are freed here. Set pieces
// belong to the world and are left alone.
void TBG3DManager::FreeEntryObject(size_t Index) {
  if (Index >= FState.size()) return;
  if (FState[Index].Owned) {
    FState[Index].Owned.reset();
    Placed[Index].Object = nullptr;
  }
}

// Index must be below FState.size(), since it is not checked. For a live piece, Object is
// refreshed to the piece's root on every call.
TSetPiece* TBG3DManager::LivePiece(size_t Index) {
  TEntryState& st = FState[Index];
  TSetPiece* p = st.Piece.Get();
  if (p && !p->Dead) {
    Placed[Index].Object = p->Root();
    return p;
  }
  // Ended by itself or by the world: neither it nor its root is touched again.
  st.Piece.Reset();
  Placed[Index].Object = nullptr;
  return nullptr;
}

TSetPiece* TBG3DManager::SetPieceOf(size_t Index) const {
  if (Index >= FState.size()) return nullptr;
  TSetPiece* p = FState[Index].Piece.Get();
  return p && !p->Dead ? p : nullptr;
}

// Per entry, the owned object is freed and any live set piece is hidden and killed. Only after
// that are the textures released and all lists emptied.
void TBG3DManager::Clear() {
  for (size_t i = 0; i < FState.size(); ++i) {
    FreeEntryObject(i);
    // A set piece still in the world would draw with the textures freed
    // below: it ends here, hidden at once.
    if (TSetPiece* p = LivePiece(i)) {
      if (TFrameManager* root = p->Root(); root && root->Frame) root->Frame->HiddenMode = 1;
      p->Kill();
    }
  }
  for (auto& t : Textures) t.reset();
  Placed.clear();
  FState.clear();
  CameraKeys.clear();
}

// Rewinds the stage to frame 0 without reloading it or its textures. Owned objects are freed, and
// set pieces are only forgotten, not killed, so they live on as world objects while every entry
// may spawn again.
void TBG3DManager::Reset() {
  for (size_t i = 0; i < Placed.size(); ++i) {
    FreeEntryObject(i);
    FState[i].Piece.Reset();
    FrameData& e = Placed[i];
    if (IsSetPieceType(e.Type)) e.Object = nullptr;
    e.Spawned = e.Despawned = e.DrawnOnce = false;
  }
}

void TBG3DManager::SetCameraOffset(float X, float Y, float Z) { CameraOffset = MakeVector3(X, Y, Z); }

// ---------------------------------------------------------------------------
// Every frame

void TBG3DManager::Update(int32_t Frame) {
  // Without camera keys, only x drifts: x = round(Frame / 5) × DriftStep, so frame 12 gives 2 ×
  // DriftStep, and y and z stay.
  if (CameraKeys.empty()) {
    if (TSceneManager* sm = FWorld.SceneManager.get()) {
      const TVector3 c = sm->GetCameraPosition();
      sm->SetCameraPosition(float(RoundToInt(double(Frame) / 5.0)) * DriftStep, c.Y, c.Z);
    }
  } else {
    UpdateCameraPath(Frame);
  }
  for (size_t i = 0; i < Placed.size(); ++i) {
    FrameData& e = Placed[i];
    // Each entry is looked at once, on the first frame at or after its start. If that frame is
    // already at or past its end, it is marked spawned without an object: start 100 with end 50
    // never appears.
    if (Frame >= e.StartFrame && !e.Spawned) {
      if (e.EndFrame < 0 || Frame < e.EndFrame) SpawnEntry(i);
      e.Spawned = true;
    }
    // Refreshes Object for set pieces and drops the ones that have died.
    if (IsSetPieceType(e.Type)) LivePiece(i);
    if (e.Object && e.Object->Frame) {
      TQMFrame* f = e.Object->Frame;
      // With a hide frame, the frame is shown before it and hidden from it on. The first test
      // brings back a frame hidden earlier.
      if (e.HideFrame > 0 && Frame < e.HideFrame && f->HiddenMode == 1) f->HiddenMode = 0;
      if (e.HideFrame > 0 && Frame >= e.HideFrame && f->HiddenMode == 0) f->HiddenMode = 1;
    }
    // Only a positive end frame removes an entry, so entries with an end of -1 or 0 stay.
    if (e.EndFrame > 0 && Frame >= e.EndFrame && e.Spawned && !e.Despawned) {
      // A set piece lives on as a world object.
      if (!IsSetPieceType(e.Type)) FreeEntryObject(i);
      e.Despawned = true;
    }
  }
}

// Finds the first key whose frame is not before Frame and interpolates from the key before it.
// With keys at 0, 100 and 200 and frame 150, prev is 100, cur is 200 and f is 0.5. Before the
// second key or after the last, the camera is left as it is.
void TBG3DManager::UpdateCameraPath(int32_t Frame) {
  TSceneManager* sm = FWorld.SceneManager.get();
  if (!sm || Frame < 1) return;
  size_t i = 0;
  while (i < CameraKeys.size() && CameraKeys[i].Frame < Frame) ++i;
  if (i == CameraKeys.size() || i == 0) return;
  const TCameraKey& prev = CameraKeys[i - 1];
  const TCameraKey& cur = CameraKeys[i];
  // 64-bit to avoid overflow. Equal or descending key frames give no span, and the camera is left
  // untouched.
  const int64_t span = int64_t(cur.Frame) - int64_t(prev.Frame);
  if (span <= 0) return;
  const int64_t elapsed = int64_t(Frame) - int64_t(prev.Frame);
  const float f = float(double(elapsed) / double(span));

  const int32_t turn[3] = {AngleDiff(prev.AngleX, cur.AngleX), AngleDiff(prev.AngleY, cur.AngleY),
                           AngleDiff(prev.AngleZ, cur.AngleZ)};
  const float dx = cur.X - prev.X, dy = cur.Y - prev.Y, dz = cur.Z - prev.Z;
  const float chord = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float speedNow = f * cur.Speed + (1.0f - f) * prev.Speed;
  // Speed ramps from prev.Speed to cur.Speed over the segment's time, and dist is the area under
  // that ramp divided by 5. Elapsed 50 with speeds 2 and 4 gives speedNow 3 and dist 50 × (2 + 3)
  // / 5 / 2 = 25.
  const float dist = float(double(elapsed) * double(prev.Speed + speedNow) / 5.0 / 2.0);
  // Two keys at one place give no direction to go: the camera stays at the
  // segment's first key.
  const bool noChord = !(chord > 0.0f) || !std::isfinite(dist / chord);

  if (noChord) {
    sm->SetCameraPosition(prev.X, prev.Y, prev.Z);
  } else if (cur.Spline) {
    // At either end of the path, the missing neighbour is the end key itself.
    const TCameraKey& p0 = i >= 2 ? CameraKeys[i - 2] : prev;
    const TCameraKey& p3 = i + 1 < CameraKeys.size() ? CameraKeys[i + 1] : cur;
    // t is the fraction of the chord covered, not of the time, and is not clamped, so once dist
    // exceeds the chord the curve runs past cur.
    const float t = dist / chord;
    sm->SetCameraPosition(CatmullRom(t, p0.X, prev.X, cur.X, p3.X), CatmullRom(t, p0.Y, prev.Y, cur.Y, p3.Y),
                          CatmullRom(t, p0.Z, prev.Z, cur.Z, p3.Z));
  } else {
    sm->SetCameraPosition(prev.X, prev.Y, prev.Z);
    // Straight segments start at prev and move along the chord by dist.
    const float k = dist / chord;
    sm->MoveCamera(dx * k, dy * k, dz * k);
  }
  // The offset is added after both the spline and the straight placement.
  sm->MoveCamera(CameraOffset.X, CameraOffset.Y, CameraOffset.Z);

  int32_t angle[3] = {prev.AngleX, prev.AngleY, prev.AngleZ};
  // Speeds count as even when they differ by less than 0.001: 2.0 and 2.0005 give 0.5, which
  // truncates to 0.
  if (Trunc((double(prev.Speed) - double(cur.Speed)) * 1000.0) == 0) {
    // Even speeds: the turn eases in and out over the segment's time.
    const int32_t k = RoundToInt(double(f) * 2048.0) & kAngleMask;
    for (int a = 0; a < 3; ++a)
      angle[a] += RoundToInt(double(turn[a]) / 2.0 - double(turn[a]) * double(CosTable[k]) / 2.0);
  } else if (!noChord) {
    // Otherwise the turn follows the distance covered.
    for (int a = 0; a < 3; ++a) angle[a] += RoundToInt(double(turn[a]) * double(dist) / double(chord));
  }
  sm->SetCameraAngles(angle[0], angle[1], angle[2]);
}

// Meshes and billboards get a frame manager the manager owns and are placed at the end. A set
// piece is built by its registered maker, placed, and added to the world. Any other type does
// nothing.
void TBG3DManager::SpawnEntry(size_t Index) {
  TSceneManager* sm = FWorld.SceneManager.get();
  if (!sm || Index >= Placed.size()) return;
  FrameData& e = Placed[Index];
  TEntryState& st = FState[Index];
  if (IsMeshType(e.Type, Meshes.size())) {
    const MeshData& m = Meshes[size_t(e.Type)];
    st.Owned = std::make_unique<TFrameManager>(sm, nullptr, m.Mesh, TextureOfType(e.Type), m.RenderMode, m.Lit,
                                               m.Lit, false);
    // A mesh entry's type is its mesh index, so it also indexes the material.
    if (st.Owned->Frame) st.Owned->Frame->SetMaterialTree(MaterialOf(Materials[size_t(e.Type)]));
    e.Object = st.Owned.get();
  } else if (IsBillboardType(e.Type)) {
    st.Owned = std::make_unique<TFrameManager>(sm, nullptr, nullptr, TextureOfType(e.Type), 0, false, false, false);
    e.Object = st.Owned.get();
    e.StartFrame = 0;
  } else if (IsSetPieceType(e.Type)) {
    const TSetPieceMaker* maker = FindSetPiece(e.Type);
    if (!maker || !*maker) {
      // insert reports a new element only the first time, so each missing maker is printed once.
      if (FMissingMakers.insert(e.Type).second)
        std::fprintf(stderr, "3D background: no set piece of type %d is built; its entries are left out\n",
                     int(e.Type));
      return;
    }
    TSetPieceSource src;
    src.Type = e.Type;
    src.Texture = TextureOfType(e.Type);
    // These callbacks capture this, so they are valid only while the manager lives. An index
    // outside the catalogue gives a null mesh, a default material or render mode 0.
    src.Mesh = [this](int32_t n) -> TQMMesh* {
      return n >= 0 && size_t(n) < Meshes.size() ? Meshes[size_t(n)].Mesh : nullptr;
    };
    src.Material = [this](int32_t n) -> const TMeshMaterial* {
      static const TMeshMaterial kDefault{};
      return n >= 0 && size_t(n) < Materials.size() ? &Materials[size_t(n)] : &kDefault;
    };
    src.RenderMode = [this](int32_t n) -> int32_t {
      return n >= 0 && size_t(n) < Meshes.size() ? Meshes[size_t(n)].RenderMode : 0;
    };
    // Only the first SetPieceParamCount values are passed; extra ones in the stage are ignored.
    const size_t n = std::min(e.Params.size(), size_t(SetPieceParamCount(e.Type)));
    src.Params = std::span<const float>(e.Params.data(), n);
    TSetPiece* piece = (*maker)(FWorld, src);
    if (!piece) return;
    // The piece is recorded before its parameters are applied, because ApplyEffectParams finds it
    // through SetPieceOf.
    st.Piece = piece;
    ApplyEffectParams(Index);
    e.Object = piece->Root();
    Place(Index);
    FWorld.Add(piece);
    return;
  } else {
    return;
  }
  Place(Index);
}

void TBG3DManager::ApplyEffectParams(size_t Index) {
  if (Index >= Placed.size()) return;
  TSetPiece* p = SetPieceOf(Index);
  if (!p) return;
  const FrameData& e = Placed[Index];
  // Passes at most the type's parameter count, as SpawnEntry does.
  const size_t n = std::min(e.Params.size(), size_t(SetPieceParamCount(e.Type)));
  p->SetParams(std::span<const float>(e.Params.data(), n));
}

void TBG3DManager::Place(size_t Index) {
  FrameData& e = Placed[Index];
  TFrameManager* o = e.Object;
  TSceneManager* sm = FWorld.SceneManager.get();
  if (!o || !sm) return;
  // Scale and angles go first, then the position, either absolute or offset from the camera.
  o->SetScale(e.ScaleX, e.ScaleY, e.ScaleZ);
  o->SetAngles(e.AngleX, e.AngleY, e.AngleZ);
  if (e.CameraRelative && o->Frame) {
    // Under the rig, which never turns: the offset stays whatever the view.
    o->Frame->SetParent(sm->CameraRig);
    const TVector3 c = sm->GetCameraPosition();
    o->SetPosition(c.X + e.X, c.Y + e.Y, c.Z + e.Z);
  } else {
    o->SetPosition(e.X, e.Y, e.Z);
  }
}

void TBG3DManager::ApplyMeshScroll() {
  // Rebuilt on each call, so at most one placed object per mesh type is scrolled per call: the
  // first one that has an object.
  FScrolled.assign(Meshes.size(), 0);
  for (const FrameData& e : Placed) {
    if (!IsMeshType(e.Type, Meshes.size()) || !e.Object || FScrolled[size_t(e.Type)]) continue;
    FScrolled[size_t(e.Type)] = 1;
    const TMeshMaterial& m = Materials[size_t(e.Type)];
    if (m.ScrollU != 0.0f || m.ScrollV != 0.0f) e.Object->ScrollUV(m.ScrollU, m.ScrollV);
  }
}

void TBG3DManager::DrawBillboards() {
  TSceneManager* sm = FWorld.SceneManager.get();
  if (!sm) return;
  for (const FrameData& e : Placed) {
    // Only billboards that have spawned, have not been removed, and whose frame is not hidden are
    // drawn.
    if (!IsBillboardType(e.Type) || !e.Object || !e.Object->Frame || e.Object->Frame->HiddenMode != 0 ||
        !e.Spawned || e.Despawned)
      continue;
    const size_t b = size_t(e.Type - kBillboardTypeFirst);
    if (b >= Billboards.size()) continue;
    const BBData& bb = Billboards[b];
    TBXTexture* t = TextureOfType(e.Type);
    // Without a picture there is nothing to cut the rectangle from.
    if (!t || t->Width == 0 || t->Height == 0) continue;
    const float w = float(t->Width), h = float(t->Height);
    // The pixel rectangle becomes texture coordinates: U 64 and width 32 on a 256-wide texture
    // gives 0.25 to 0.375.
    const TQMUVRect uv{float(bb.U) / w, float(bb.V) / h, (float(bb.U) + float(bb.Width)) / w,
                       (float(bb.V) + float(bb.Height)) / h};
    // The drawn size is the entry's scale times the rectangle, rounded: scale 1.5 on a 32-wide
    // rectangle gives 48.
    const int32_t width = RoundToInt(e.Object->ScaleX * float(bb.Width));
    const int32_t height = RoundToInt(e.Object->ScaleY * float(bb.Height));
    sm->AddBillboard(e.Object->Frame, uv, 0, 0, 0, float(width), float(height), 255, t, bb.RenderMode, true, false);
  }
}

// ---------------------------------------------------------------------------
// The world makes its manager at the first scene load. A world without a
// device (and so without a 3D scene) has none.

namespace {
// Runs during static initialisation and only registers the maker. A world without a scene manager
// gets a null manager.
const bool kBackgroundRegistered = [] {
  SetBackground3DMaker([](TOBJList& World) -> std::unique_ptr<TBG3DManagerBase> {
    if (!World.SceneManager) return nullptr;
    return std::make_unique<TBG3DManager>(World);
  });
  return true;
}();
}  // namespace
