// Fuzz target for the 3D background's catalogue and stage readers. The first
// byte picks the reader (0 mesh list, 1 billboard list, 2 effect list,
// 3 texture list, 4 a stage against the program folder's catalogue sizes,
// 5 a stage against sizes taken from the next three bytes); the rest is the
// text. Any text is read or refused with EBG3DError; a stage that is taken
// refers only to what the catalogues hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "effects/BG3D.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckStage(std::string_view text, const TStageLimits& limits) {
  TStageData s;
  try {
    s = ReadStage(text, limits, "fuzz.stg");
  } catch (const EBG3DError&) {
    return;
  }
  Require(s.Materials.size() <= size_t(limits.MeshCount));
  for (const FrameData& e : s.Placed) {
    const bool mesh = e.Type >= 0 && e.Type < limits.MeshCount;
    const bool billboard = e.Type >= 256 && e.Type <= 511 && e.Type - 256 < limits.BillboardCount;
    const bool piece = e.Type >= 512 && e.Type <= 551 && e.Type - 512 < limits.EffectCount;
    Require(mesh || billboard || piece);
    Require(e.Params.size() == size_t(e.ParamCount));
    if (piece) {
      Require(e.ParamCount >= SetPieceParamCount(e.Type));
      for (int32_t m : SetPieceMeshes(e.Type)) Require(m < limits.MeshCount);
    }
    if (billboard) Require(e.StartFrame == 0);
    if (e.HideFrame >= 0) Require(e.EndFrame == e.HideFrame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 6;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (kind) {
      case 0:
        for (const TMeshLine& m : ReadMeshList(text)) Require(!m.FileName.empty());
        break;
      case 1:
        ReadBillboardList(text);
        break;
      case 2:
        for (const EffectData& e : ReadEffectList(text)) {
          Require(e.ParamCount >= 0);
          Require(e.ParamNames.size() == size_t(e.ParamCount) && e.ParamDefaults.size() == size_t(e.ParamCount));
        }
        break;
      case 3:
        ReadTextureList(text);
        break;
      case 4:
        CheckStage(text, TStageLimits{61, 4, 40});
        break;
      default:
        if (text.size() < 3) return 0;
        CheckStage(text.substr(3), TStageLimits{uint8_t(text[0]), uint8_t(text[1]), uint8_t(text[2]) % 41});
        break;
    }
  } catch (const EBG3DError&) {
  }
  return 0;
}
