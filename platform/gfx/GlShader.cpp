/*
 * Builds GLSL 3.30 vertex and fragment source that reproduce fixed-function transform, lighting,
 * fog, the texture-stage cascade and the alpha test for one ProgramKey, and hashes the key so a
 * program can be looked up by it. Both generators call ActiveStages on the same key and test the
 * same fog and flat fields. As a result, the vTex, vFog and colour varyings that the vertex shader
 * writes match the ones the fragment shader declares. Small helpers turn stage arguments,
 * operations and comparisons into GLSL expressions. All numeric state is read from the shared
 * State block at draw time, so the generated text depends only on the key.
 */
#include "platform/gfx/GlShader.h"

#include <sstream>

#include "platform/gfx/Gfx.h"

namespace plat::gfx::gl {

size_t ProgramKeyHash::operator()(const ProgramKey& k) const {
  // FNV-1a over the fields (the struct has no padding worth hashing reliably,
  // so go field by field).
  uint64_t h = 1469598103934665603ull;
  // Mixes one byte into the state: xor it in, then multiply, with the product wrapping modulo
  // 2^64.
  auto mix = [&](uint8_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  // The list holds all twenty fields of ProgramKey, so keys that compare equal under the defaulted
  // operator== always hash equal; a new field must be added here as well.
  for (uint8_t v : {k.transformed, k.lighting, k.lights, k.hasNormal, k.hasDiffuse, k.hasSpecular, k.diffuseSrc,
                    k.ambientSrc, k.specularSrc, k.emissiveSrc, k.localViewer, k.normalize, k.specularEnable,
                    k.fogMode, k.fogTable, k.fogFromSpecular, k.rangeFog, k.alphaFunc, k.flat, k.texCoordSets})
    mix(v);
  // Stages are mixed in order, so the same settings at a different stage position give a different
  // hash.
  for (const StageKey& s : k.stages)
    for (uint8_t v : {s.colorOp, s.colorArg1, s.colorArg2, s.alphaOp, s.alphaArg1, s.alphaArg2, s.texCoord,
                      s.hasTexture})
      mix(v);
  // On a 32-bit size_t only the low half of the 64-bit state survives this cast.
  return size_t(h);
}

namespace {

// Members must line up one for one with UniformBlock in GlShader.h: same order, std140 layout, 64
// bytes per mat4 and 16 per vec4. Otherwise every later member is read at the wrong offset.
const char* kBlock = R"(
layout(std140) uniform State {
  mat4 worldView;
  mat4 proj;
  mat4 normalMat;
  vec4 vpA;
  vec4 vpB;
  vec4 matDiffuse;
  vec4 matAmbient;
  vec4 matSpecular;
  vec4 matEmissive;
  vec4 ambient;
  vec4 misc;
  vec4 lightDir[4];
  vec4 lightDiffuse[4];
  vec4 lightSpecular[4];
  vec4 lightAmbient[4];
  vec4 fog;
  vec4 fogColor;
  vec4 tfactor;
  vec4 alphaRef;
  vec4 bump[3];
  vec4 bumpL[3];
};
)";

// Bump stages produce no colour of their own; they only set the coordinate offset, and for the
// luminance form a scale, for the stage after them.
bool IsBump(uint8_t op) { return op == TOP_BUMPENVMAP || op == TOP_BUMPENVMAPLUMINANCE; }

// Number of stages that take part (the cascade ends at the first disabled stage).
int ActiveStages(const ProgramKey& k) {
  // A default StageKey has colorOp 0, so unset stages end the cascade like TOP_DISABLE. For
  // example, stages {MODULATE, DISABLE, MODULATE} give 1, and the third stage is never generated.
  int n = 0;
  while (n < kGlStages && k.stages[n].colorOp != TOP_DISABLE && k.stages[n].colorOp != 0) ++n;
  return n;
}

bool ReadsTexture(const StageKey& s) {
  // Only the low four bits select the argument, so the replicate and complement modifier bits do
  // not hide a texture read.
  auto uses = [](uint8_t a) { return (a & 0xF) == TA_TEXTURE; };
  if (IsBump(s.colorOp)) return true;
  // BLENDTEXTUREALPHA reads tex.a even when neither argument is the texture, so it counts as a
  // read.
  bool c = s.colorOp != TOP_DISABLE && (uses(s.colorArg1) || uses(s.colorArg2) || s.colorOp == TOP_BLENDTEXTUREALPHA);
  bool a = s.alphaOp != TOP_DISABLE && (uses(s.alphaArg1) || uses(s.alphaArg2) || s.alphaOp == TOP_BLENDTEXTUREALPHA);
  return c || a;
}

// The fog vector holds start, end and density in x, y and z. Linear example: start 10, end 110, d
// 60 gives (110 - 60) / 100 = 0.5. When start equals end, the linear form becomes a step at the
// end distance. Mode 2 is exp, and every other value, including 3, is exp2.
std::string FogFunction(const ProgramKey& k) {
  std::ostringstream o;
  o << "float fogFactor(float d) {\n";
  switch (k.fogMode) {
    case 1:
      o << "  float range = fog.y - fog.x;\n"
           "  if (abs(range) < 1e-20) return d < fog.y ? 1.0 : 0.0;\n"
           "  return clamp((fog.y - d) / range, 0.0, 1.0);\n";
      break;
    case 2:
      o << "  return clamp(exp(-fog.z * d), 0.0, 1.0);\n";
      break;
    default:
      o << "  float e = fog.z * d;\n  return clamp(exp(-e * e), 0.0, 1.0);\n";
      break;
  }
  o << "}\n";
  return o.str();
}

std::string Arg(uint8_t a, int stage) {
  std::string base;
  switch (a & 0xF) {
    case TA_DIFFUSE:
      base = "diffuse";
      break;
    case TA_CURRENT:
      // Stage 0 has no previous result, so "current" there reads the diffuse colour.
      base = stage == 0 ? "diffuse" : "prev";
      break;
    case TA_TEXTURE:
      base = "tex";
      break;
    case TA_TFACTOR:
      base = "tfactor";
      break;
    case TA_SPECULAR:
      base = "specular";
      break;
    default:
      // Argument values outside the five handled ones read as zero.
      base = "vec4(0.0)";
      break;
  }
  // Replicate is applied before complement, so with both bits the result is 1 minus the alpha, on
  // every channel.
  if (a & TA_ALPHAREPLICATE) base = "vec4((" + base + ").a)";
  if (a & TA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// Expression of one texture operation over swizzle sw (".rgb" or ".a").
std::string Op(uint8_t op, const std::string& a1, const std::string& a2, const std::string& sw) {
  // Each argument is bracketed before the swizzle is applied, so a complemented argument is
  // swizzled as a whole.
  const std::string x = "(" + a1 + ")" + sw, y = "(" + a2 + ")" + sw;
  switch (op) {
    case TOP_SELECTARG1:
      return x;
    case TOP_SELECTARG2:
      return y;
    case TOP_MODULATE:
      return x + " * " + y;
    case TOP_MODULATE2X:
      return "2.0 * " + x + " * " + y;
    case TOP_MODULATE4X:
      return "4.0 * " + x + " * " + y;
    case TOP_ADD:
      return x + " + " + y;
    case TOP_ADDSIGNED:
      return x + " + " + y + " - 0.5";
    case TOP_ADDSIGNED2X:
      return "2.0 * (" + x + " + " + y + " - 0.5)";
    case TOP_SUBTRACT:
      return x + " - " + y;
    case TOP_ADDSMOOTH:
      return x + " + " + y + " - " + x + " * " + y;
    case TOP_BLENDDIFFUSEALPHA:
      return "mix(" + y + ", " + x + ", diffuse.a)";
    case TOP_BLENDTEXTUREALPHA:
      return "mix(" + y + ", " + x + ", tex.a)";
    case TOP_BLENDFACTORALPHA:
      return "mix(" + y + ", " + x + ", tfactor.a)";
    case TOP_BLENDCURRENTALPHA:
      return "mix(" + y + ", " + x + ", prev.a)";
    // Maps each rgb channel from 0..1 to -0.5..0.5 and scales the dot by 4. For example, (1, 0.5,
    // 0.5) with itself gives 4 × 0.25 = 1. The scalar goes to alpha as it is, or is broadcast to
    // vec3 for colour.
    case TOP_DOTPRODUCT3:
      if (sw == ".a") return "4.0 * dot((" + a1 + ").rgb - 0.5, (" + a2 + ").rgb - 0.5)";
      return "vec3(4.0 * dot((" + a1 + ").rgb - 0.5, (" + a2 + ").rgb - 0.5))";
    default:
      return x + " * " + y;  // operations outside this set act as modulate
  }
}

// Returns null for CMP_NEVER and any value outside the six comparisons; FragmentSource then emits
// no test, apart from the discard-all case for CMP_NEVER.
const char* Compare(uint8_t f) {
  switch (f) {
    case CMP_LESS:
      return "<";
    case CMP_EQUAL:
      return "==";
    case CMP_LESSEQUAL:
      return "<=";
    case CMP_GREATER:
      return ">";
    case CMP_NOTEQUAL:
      return "!=";
    case CMP_GREATEREQUAL:
      return ">=";
    default:
      return nullptr;
  }
}

}  // namespace

std::string VertexSource(const ProgramKey& k, bool zeroToOne) {
  const int active = ActiveStages(k);
  std::ostringstream o;
  o << "#version 330 core\n" << kBlock;
  o << "layout(location = 0) in vec4 aPos;\n"
       "layout(location = 1) in vec3 aNormal;\n"
       "layout(location = 2) in vec4 aDiffuse;\n"
       "layout(location = 3) in vec4 aSpecular;\n";
  // All eight texture-coordinate inputs are declared whatever the vertex holds; a stage whose set
  // is absent writes zero coordinates instead of reading them.
  for (int i = 0; i < 8; ++i) o << "layout(location = " << (4 + i) << ") in vec4 aTex" << i << ";\n";
  // The same flat choice is made in FragmentSource, since the qualifier must agree on both sides
  // of each varying.
  const char* q = k.flat ? "flat " : "";
  o << q << "out vec4 vDiffuse;\n" << q << "out vec4 vSpecular;\n";
  for (int s = 0; s < active; ++s) o << "out vec2 vTex" << s << ";\n";
  if (k.fogMode || k.fogFromSpecular) o << "out float vFog;\n";
  // fogFactor goes into the vertex shader only for per-vertex fog. Table fog compiles it into the
  // fragment shader instead, and fog from specular needs neither.
  if (k.fogMode && !k.fogTable && !k.fogFromSpecular) o << FogFunction(k);
  o << "void main() {\n"
       "  vec4 diffuse = aDiffuse;\n"
       "  vec4 specular = aSpecular;\n";
  // Pretransformed vertices give pixel x and y plus rhw. With vpB.zw = 1/size, pixel 319.5 on a
  // 640-wide target gives (320 / 640) × 2 - 1 = 0. Multiplying xyz by w and setting gl_Position.w
  // = w makes the divide return the same NDC while interpolation stays perspective-weighted.
  if (k.transformed) {
    o << "  float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n"
         "  vec2 ndc = (aPos.xy + 0.5) * vpB.zw * 2.0 - 1.0;\n";
    o << "  gl_Position = vec4(ndc * w, " << (zeroToOne ? "aPos.z * w" : "(2.0 * aPos.z - 1.0) * w") << ", w);\n";
    if (k.fogFromSpecular)
      o << "  vFog = aSpecular.a;\n";
    else if (k.fogMode)
      o << "  vFog = w;\n";
  } else {
    // zc maps clip depth into MinZ..MaxZ: after the divide it is MinZ + (MaxZ - MinZ) × z/w. With
    // MinZ 0 and MaxZ 1, zc equals clip.z. For a -1..1 depth range it is rescaled with 2zc - w.
    o << "  vec4 eye = worldView * vec4(aPos.xyz, 1.0);\n"
         "  vec4 clip = proj * eye;\n"
         "  float zc = vpA.z * clip.w + vpA.w * clip.z;\n";
    o << "  gl_Position = vec4(vpA.x * clip.x + vpB.x * clip.w, vpA.y * clip.y + vpB.y * clip.w, "
      << (zeroToOne ? "zc" : "2.0 * zc - clip.w") << ", clip.w);\n";
    if (k.lighting) {
      // A colour source takes the vertex colour only when the vertex actually has that colour;
      // otherwise it falls back to the material value.
      auto src = [&](uint8_t s, const char* material) -> std::string {
        if (s == MCS_COLOR1 && k.hasDiffuse) return "aDiffuse";
        if (s == MCS_COLOR2 && k.hasSpecular) return "aSpecular";
        return material;
      };
      o << "  vec4 mDiffuse = " << src(k.diffuseSrc, "matDiffuse") << ";\n"
        << "  vec4 mAmbient = " << src(k.ambientSrc, "matAmbient") << ";\n"
        << "  vec4 mSpecular = " << src(k.specularSrc, "matSpecular") << ";\n"
        << "  vec4 mEmissive = " << src(k.emissiveSrc, "matEmissive") << ";\n";
      o << "  vec3 n = " << (k.hasNormal ? "mat3(normalMat) * aNormal" : "vec3(0.0)") << ";\n";
      // A zero-length normal stays zero rather than going through normalize.
      if (k.normalize && k.hasNormal) o << "  n = dot(n, n) > 0.0 ? normalize(n) : n;\n";
      o << "  vec3 viewDir = " << (k.localViewer ? "-normalize(eye.xyz)" : "vec3(0.0, 0.0, -1.0)") << ";\n";
      o << "  vec3 lAmbient = ambient.rgb;\n"
           "  vec3 lDiffuse = vec3(0.0);\n"
           "  vec3 lSpecular = vec3(0.0);\n";
      // The light count is baked in as the loop bound, so it must not exceed the four array
      // entries of the block. Each light's ambient term is added whatever the facing; diffuse and
      // specular are added only when the normal faces the light.
      o << "  for (int i = 0; i < " << int(k.lights) << "; ++i) {\n"
           "    vec3 l = lightDir[i].xyz;\n"
           "    float nl = dot(n, l);\n"
           "    lAmbient += lightAmbient[i].rgb;\n"
           "    if (nl > 0.0) {\n"
           "      lDiffuse += lightDiffuse[i].rgb * nl;\n";
      if (k.specularEnable)
        o << "      vec3 h = normalize(l + viewDir);\n"
             "      float nh = max(dot(n, h), 0.0);\n"
             "      if (misc.x > 0.0) lSpecular += lightSpecular[i].rgb * pow(nh, misc.x);\n";
      o << "    }\n  }\n";
      o << "  diffuse = vec4(mEmissive.rgb + mAmbient.rgb * lAmbient + mDiffuse.rgb * lDiffuse, mDiffuse.a);\n"
           "  specular = vec4(mSpecular.rgb * lSpecular, mSpecular.a);\n";
    }
    if (k.fogMode) {
      // Table fog passes the raw depth for per-pixel evaluation; vertex fog passes the finished
      // factor.
      o << "  float d = " << (k.rangeFog ? "length(eye.xyz)" : "eye.z") << ";\n";
      o << "  vFog = " << (k.fogTable ? "d" : "fogFactor(d)") << ";\n";
    }
  }
  o << "  vDiffuse = clamp(diffuse, 0.0, 1.0);\n"
       "  vSpecular = clamp(specular, 0.0, 1.0);\n";
  for (int s = 0; s < active; ++s) {
    // The low three bits pick one of the eight coordinate sets.
    int set = k.stages[s].texCoord & 7;
    if (set < k.texCoordSets)
      o << "  vTex" << s << " = aTex" << set << ".xy;\n";
    else
      o << "  vTex" << s << " = vec2(0.0);\n";
  }
  o << "}\n";
  return o.str();
}

std::string FragmentSource(const ProgramKey& k) {
  const int active = ActiveStages(k);
  std::ostringstream o;
  o << "#version 330 core\n" << kBlock;
  const char* q = k.flat ? "flat " : "";
  o << q << "in vec4 vDiffuse;\n" << q << "in vec4 vSpecular;\n";
  for (int s = 0; s < active; ++s) o << "in vec2 vTex" << s << ";\n";
  // A sampler is declared only for a stage that has a texture bound and reads it; other stages use
  // white in place of tex.
  for (int s = 0; s < active; ++s)
    if (k.stages[s].hasTexture && ReadsTexture(k.stages[s])) o << "uniform sampler2D uTex" << s << ";\n";
  if (k.fogMode || k.fogFromSpecular) o << "in float vFog;\n";
  if (k.fogMode && k.fogTable && !k.fogFromSpecular) o << FogFunction(k);
  o << "out vec4 oColor;\n"
       "void main() {\n"
       "  vec4 diffuse = vDiffuse;\n"
       "  vec4 specular = vSpecular;\n"
       "  vec4 current = diffuse;\n"
       "  vec2 bumpOffset = vec2(0.0);\n"
       "  float bumpLum = 1.0;\n";
  for (int s = 0; s < active; ++s) {
    const StageKey& st = k.stages[s];
    // A bump stage changes the stage after it: that stage's coordinates are offset, and for the
    // luminance form its colour is scaled.
    const bool prevBump = s > 0 && IsBump(k.stages[s - 1].colorOp);
    const bool prevLum = s > 0 && k.stages[s - 1].colorOp == TOP_BUMPENVMAPLUMINANCE;
    o << "  {\n    vec4 prev = current;\n";
    o << "    vec2 tc = vTex" << s << (prevBump ? " + bumpOffset" : "") << ";\n";
    if (st.hasTexture && ReadsTexture(st))
      o << "    vec4 tex = texture(uTex" << s << ", tc);\n";
    else
      o << "    vec4 tex = vec4(1.0);\n";
    if (IsBump(st.colorOp)) {
      if (st.hasTexture)
        o << "    vec2 duv = bumpL[" << s << "].z > 0.5 ? (tex.rg * 255.0 - 128.0) / 127.0 : tex.rg;\n";
      else
        o << "    vec2 duv = vec2(0.0);\n";
      // A 2×2 matrix stored as M00, M01, M10, M11 in x, y, z, w gives offset.x = M00·du + M10·dv
      // and offset.y = M01·du + M11·dv.
      o << "    bumpOffset = vec2(bump[" << s << "].x * duv.x + bump[" << s << "].z * duv.y, bump[" << s
        << "].y * duv.x + bump[" << s << "].w * duv.y);\n";
      if (st.colorOp == TOP_BUMPENVMAPLUMINANCE)
        o << "    bumpLum = clamp(tex.b * bumpL[" << s << "].x + bumpL[" << s << "].y, 0.0, 1.0);\n";
    } else {
      // A bump stage leaves current.rgb as the previous result. Every other operation is clamped
      // to 0..1, so ADDSIGNED results below zero clamp to zero.
      o << "    current.rgb = clamp(" << Op(st.colorOp, Arg(st.colorArg1, s), Arg(st.colorArg2, s), ".rgb")
        << ", 0.0, 1.0);\n";
      if (prevLum) o << "    current.rgb *= bumpLum;\n";
    }
    // With alpha disabled or bump, the previous stage's alpha passes through unchanged.
    if (st.alphaOp != TOP_DISABLE && st.alphaOp != 0 && !IsBump(st.alphaOp))
      o << "    current.a = clamp(" << Op(st.alphaOp, Arg(st.alphaArg1, s), Arg(st.alphaArg2, s), ".a")
        << ", 0.0, 1.0);\n";
    o << "  }\n";
  }
  o << "  vec4 c = current;\n";
  // Specular is added once, after the whole cascade.
  if (k.specularEnable) o << "  c.rgb = min(c.rgb + specular.rgb, vec3(1.0));\n";
  // A factor of 1 keeps the colour and 0 gives the full fog colour.
  if (k.fogFromSpecular)
    o << "  c.rgb = mix(fogColor.rgb, c.rgb, clamp(vFog, 0.0, 1.0));\n";
  else if (k.fogMode)
    o << "  c.rgb = mix(fogColor.rgb, c.rgb, " << (k.fogTable ? "fogFactor(vFog)" : "clamp(vFog, 0.0, 1.0)")
      << ");\n";
  if (k.alphaFunc == CMP_NEVER) {
    o << "  discard;\n";
  } else if (const char* cmp = Compare(k.alphaFunc)) {
    // The test runs on alpha rounded to 8 bits against a reference of 0..255. For example, alpha
    // 0.5 gives floor(128.0) = 128.
    o << "  float a8 = floor(c.a * 255.0 + 0.5);\n"
      << "  if (!(a8 " << cmp << " alphaRef.x)) discard;\n";
  }
  o << "  oColor = c;\n}\n";
  return o.str();
}

}  // namespace plat::gfx::gl
