// GLSL programs that stand in for the fixed-function pipeline. One program is
// generated for each combination of the states that change the code (vertex
// layout, lighting, fog, alpha test, the texture-stage cascade); everything
// numeric comes from one uniform block shared by all programs. Private to
// platform/gfx.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plat::gfx::gl {

constexpr int kGlStages = 3;  // texture stages evaluated
constexpr int kGlLights = 4;  // directional lights evaluated

struct StageKey {
  uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0;
  uint8_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
  uint8_t texCoord = 0;    // vertex texture-coordinate set
  uint8_t hasTexture = 0;  // a texture is bound
  bool operator==(const StageKey&) const = default;
};

struct ProgramKey {
  uint8_t transformed = 0;   // XYZRHW vertices
  uint8_t lighting = 0;
  uint8_t lights = 0;        // enabled directional lights (lighting only)
  uint8_t hasNormal = 0;
  uint8_t hasDiffuse = 0;
  uint8_t hasSpecular = 0;
  uint8_t diffuseSrc = 0, ambientSrc = 0, specularSrc = 0, emissiveSrc = 0;  // 0 material, 1 colour 1, 2 colour 2
  uint8_t localViewer = 0;
  uint8_t normalize = 0;
  uint8_t specularEnable = 0;
  uint8_t fogMode = 0;       // 0 off, 1 linear, 2 exp, 3 exp2
  uint8_t fogTable = 0;      // per pixel from depth (else per vertex)
  uint8_t fogFromSpecular = 0;  // transformed vertices with vertex fog: the specular alpha is the factor
  uint8_t rangeFog = 0;
  uint8_t alphaFunc = 0;     // 0 no test, else the comparison (2..7; 1 never)
  uint8_t flat = 0;
  uint8_t texCoordSets = 0;  // sets present in the vertex
  std::array<StageKey, kGlStages> stages{};
  bool operator==(const ProgramKey&) const = default;
};

struct ProgramKeyHash {
  size_t operator()(const ProgramKey& k) const;
};

// The uniform block (std140), filled by the device.
struct alignas(16) UniformBlock {
  float worldView[16];
  float proj[16];
  float normalMat[16];
  float vpA[4];  // x, y: clip scale; z: MinZ; w: MaxZ - MinZ
  float vpB[4];  // x, y: clip offset; z, w: 1 / target size
  float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4];
  float ambient[4];
  float misc[4];  // x: material power
  float lightDir[kGlLights][4];  // eye space, towards the light
  float lightDiffuse[kGlLights][4];
  float lightSpecular[kGlLights][4];
  float lightAmbient[kGlLights][4];
  float fog[4];  // start, end, density
  float fogColor[4];
  float tfactor[4];
  float alphaRef[4];  // x: reference 0..255
  float bump[kGlStages][4];   // M00, M01, M10, M11
  float bumpL[kGlStages][4];  // luminance scale, offset, signed texture
};

// Sources of the two shaders. zeroToOneDepth: clip space already 0..1 (clip control).
std::string VertexSource(const ProgramKey& k, bool zeroToOneDepth);
std::string FragmentSource(const ProgramKey& k);

}  // namespace plat::gfx::gl
