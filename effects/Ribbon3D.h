// TPolyLine: a textured ribbon through a polyline of 3D points whose flat
// side is turned to the camera every frame. Beams, smoke trails and missile
// trails of the 3D set pieces are made of it. It is a plain class owned by
// the set piece that made it: the mesh and its frame go with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/VectorMath.h"
#include "engine/graphics/QMScene.h"

class TQMMesh;
class TBXTexture;

class TPolyLine {
 public:
  // A ribbon of SegmentCount (at least 1) segments, HalfWidth to each side
  // of its centre line, under Parent's frame (or the scene root). Its frame
  // is never culled by cached bounds and never scaled.
  TPolyLine(TSceneManager* SceneManager, TFrameManager* Parent, int32_t SegmentCount, float HalfWidth,
            TBXTexture* Texture, const TQMUVRect& UVRect, int32_t RenderMode);
  ~TPolyLine();
  TPolyLine(const TPolyLine&) = delete;
  TPolyLine& operator=(const TPolyLine&) = delete;

  // Point Index (0..SegmentCount) in the ribbon frame's space; other indexes
  // are ignored.
  void SetPoint(int32_t Index, const TVector3& Point);
  void SetWidth(float HalfWidth_) { HalfWidth = HalfWidth_; }
  void SetTaper(float Taper_) { Taper = Taper_; }
  // Rewrites the vertex positions so the ribbon faces the camera.
  void Update();

  TSceneManager* SceneManager = nullptr;
  int32_t SegmentCount = 1;
  std::vector<TVector3> Points;
  float HalfWidth = 0;
  TQMUVRect UVRect;
  float Taper = 1.0f;
  std::unique_ptr<TQMMesh> Mesh;
  std::unique_ptr<TFrameManager> Object;

 private:
  void BuildMesh();
};
