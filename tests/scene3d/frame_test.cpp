// Frame trees: ownership, re-parenting, transforms relative to other
// frames, orientation, LookAt and the world chain.
#include <memory>

#include "scene3d_fixture.h"

namespace q3d {
namespace {

// Short name for MatrixTranslation, used where matrices are built.
TMatrix4 Translation(float x, float y, float z) { return MatrixTranslation(x, y, z); }

// Deleting a frame deletes its whole subtree. Each deleted frame writes null through its
// ExternalRef, and the deleted frame leaves its parent's Children. Ancestors lists the chain from
// the root down: for c that is root, a, b.
TEST(Frame, ChildrenAreOwnedAndLeaveTheirParentWhenFreed) {
  auto* root = new TQMFrame(nullptr);
  auto* a = new TQMFrame(root);
  auto* b = new TQMFrame(a);
  auto* c = new TQMFrame(b);
  auto* sibling = new TQMFrame(root);
  TQMFrame *refA = a, *refB = b, *refC = c;
  // ExternalRef points at an outside pointer that deletion clears, so holders of refA, refB and
  // refC can see the frames are gone.
  a->ExternalRef = &refA;
  b->ExternalRef = &refB;
  c->ExternalRef = &refC;
  ASSERT_EQ(c->Ancestors.Count(), 3);
  EXPECT_EQ(c->Ancestors[0], root);
  EXPECT_EQ(c->Ancestors[2], b);

  // Only sibling remains under root afterwards.
  delete a;  // frees b and c with it
  EXPECT_EQ(refA, nullptr);
  EXPECT_EQ(refB, nullptr);
  EXPECT_EQ(refC, nullptr);
  ASSERT_EQ(root->Children.Count(), 1);
  EXPECT_EQ(root->Children[0], sibling);
  // Deleting root also deletes sibling, its remaining child.
  delete root;
}

TEST(Frame, DefaultsAtCreation) {
  TQMFrame f;
  EXPECT_TRUE(MatrixNear(f.LocalMatrix, MatrixIdentity()));
  EXPECT_TRUE(MatrixNear(f.ScaleMatrix, MatrixIdentity()));
  EXPECT_TRUE(f.UseScaleMatrix);
  EXPECT_EQ(f.HiddenMode, 0);
  EXPECT_TRUE(f.Lighting);
  EXPECT_TRUE(f.Specular);
  EXPECT_EQ(f.FillMode, 3);
  EXPECT_EQ(f.RenderMode, 0);
  EXPECT_FLOAT_EQ(f.Material.Diffuse.a, 1);
  EXPECT_FLOAT_EQ(f.Material.Emissive.r, 0);
  EXPECT_FLOAT_EQ(f.Material.Emissive.a, 1);
  EXPECT_FLOAT_EQ(f.Material.Power, 10);
  for (int i = 0; i < TQMFrame::kTextureSlots; ++i) EXPECT_EQ(f.GetTexture(i), nullptr);
  EXPECT_EQ(f.GetTexture(8), nullptr);
}

// SetPosition and GetPosition take the frame the coordinates are in. The parent sits at world z 5,
// so f at world (1,0,0) reads (1,0,-5) in the parent's space.
TEST(Frame, PositionRelativeToTheTopFrame) {
  TQMFrame top;
  auto* parent = new TQMFrame(&top);
  parent->SetPosition(&top, MakeVector3(0, 0, 5));
  auto* f = new TQMFrame(parent);
  f->SetPosition(&top, MakeVector3(1, 0, 0));
  EXPECT_TRUE(VecNear(f->GetPosition(parent), MakeVector3(1, 0, -5)));
  EXPECT_TRUE(VecNear(f->GetPosition(&top), MakeVector3(1, 0, 0)));

  // Under a turned parent the local position is expressed in its axes, and
  // the 3x3 part stays as it was.
  parent->SetTransform(parent, MatrixRotationY(1024));  // parent's z axis now points along +x
  // Relative to itself, the turn is applied in f's own space, and f's rotation is saved for the
  // check at the end.
  f->SetTransform(f, MatrixRotationZ(512));
  const TMatrix4 turn = f->LocalMatrix;
  // World (0,0,8) is 3 ahead of the parent along world z. The parent is turned a quarter about y,
  // so that offset reads (-3,0,0) in its axes.
  f->SetPosition(&top, MakeVector3(0, 0, 5 + 3));  // 3 ahead of the parent along world z
  EXPECT_TRUE(VecNear(f->GetPosition(&top), MakeVector3(0, 0, 8)));
  EXPECT_TRUE(VecNear(f->GetPosition(parent), MakeVector3(-3, 0, 0)));
  // M[0] to M[11] are the first three rows, which hold the rotation, so only the translation
  // changed.
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(f->LocalMatrix.M[i], turn.M[i]);
}

// SetParent keeps LocalMatrix, not the world place. f sat 1 to the right of a parent at x 10
// (world 11), and lands at world x 1 under top. It is appended after parent in top's Children. Its
// descendants' Ancestors are rebuilt.
TEST(Frame, SetParentKeepsTheLocalTransform) {
  TQMFrame top;
  auto* parent = new TQMFrame(&top);
  parent->SetPosition(&top, MakeVector3(10, 0, 0));
  auto* f = new TQMFrame(parent);
  auto* child = new TQMFrame(f);
  f->SetPosition(parent, MakeVector3(1, 0, 0));
  EXPECT_TRUE(VecNear(f->TransformToWorld(TVector3{}), MakeVector3(11, 0, 0)));
  ASSERT_TRUE(f->SetParent(&top));
  EXPECT_TRUE(VecNear(f->TransformToWorld(TVector3{}), MakeVector3(1, 0, 0)));
  EXPECT_EQ(parent->Children.Count(), 0);
  EXPECT_EQ(top.Children.IndexOf(f), 1);
  // Descendants learn their new ancestors.
  ASSERT_EQ(child->Ancestors.Count(), 2);
  EXPECT_EQ(child->Ancestors[0], &top);
  EXPECT_EQ(child->Ancestors[1], f);
  // A frame cannot move below itself.
  EXPECT_FALSE(f->SetParent(child));
  EXPECT_FALSE(f->SetParent(f));
  EXPECT_EQ(f->Parent, &top);
  EXPECT_EQ(child->Parent, f);
}

TEST(Frame, TransformsRelativeToSelfParentAndOthers) {
  TQMFrame top;
  auto* a = new TQMFrame(&top);
  auto* b = new TQMFrame(a);
  auto* other = new TQMFrame(&top);
  a->SetTransform(a, MatrixMultiply(MatrixRotationX(300), Translation(1, 2, 3)));
  other->SetTransform(other, MatrixMultiply(MatrixRotationZ(700), Translation(-4, 0, 2)));

  EXPECT_TRUE(MatrixNear(b->GetTransform(b), MatrixIdentity()));

  const TMatrix4 m = MatrixMultiply(MatrixRotationY(100), Translation(0.5f, 0, 1));
  // Relative to another frame, b's world is m applied first, then other's world matrix;
  // GetTransform(other) gives m back.
  b->SetTransform(other, m);
  // b's world is m applied in other's space.
  EXPECT_TRUE(MatrixNear(b->GetWorldMatrix(), MatrixMultiply(m, other->GetWorldMatrix())));
  EXPECT_TRUE(MatrixNear(b->GetTransform(other), m));
  // A null frame means the world.
  EXPECT_TRUE(MatrixNear(b->GetTransform(nullptr), b->GetWorldMatrix()));

  // Relative to the parent, m is written straight into LocalMatrix.
  b->SetTransform(a, m);
  EXPECT_TRUE(MatrixNear(b->LocalMatrix, m));
  EXPECT_TRUE(MatrixNear(b->GetTransform(a), m));

  // Relative to itself: applied in its own space, before what it had.
  b->SetTransform(b, MatrixRotationZ(1024));
  // Relative to itself, the new matrix goes before the old one: Rz times m.
  EXPECT_TRUE(MatrixNear(b->LocalMatrix, MatrixMultiply(MatrixRotationZ(1024), m)));

  // None: the world.
  b->SetTransform(nullptr, Translation(5, 5, 5));
  EXPECT_TRUE(VecNear(b->TransformToWorld(TVector3{}), MakeVector3(5, 5, 5)));
  // TransformFromWorld undoes the world matrix: world (5,5,6) is one unit along b's z from its
  // origin at (5,5,5).
  EXPECT_TRUE(VecNear(b->TransformFromWorld(MakeVector3(5, 5, 6)), MakeVector3(0, 0, 1)));

  // World rotation: the rotation parts only.
  TMatrix4 expected = b->GetWorldMatrix();
  // M[12] to M[14] hold the translation; zeroing them leaves the rotation and scale part.
  expected.M[12] = expected.M[13] = expected.M[14] = 0;
  EXPECT_TRUE(MatrixNear(b->GetWorldRotation(), expected));
  EXPECT_TRUE(MatrixNear(MatrixMultiply(b->GetWorldMatrix(), b->GetInverseWorld()), MatrixIdentity()));
}

TEST(Frame, OrientationKeepsTranslationAndWritesRowsUnchanged) {
  TQMFrame top;
  auto* parent = new TQMFrame(&top);
  parent->SetTransform(parent, MatrixRotationY(1024));
  auto* f = new TQMFrame(parent);
  f->SetPosition(parent, MakeVector3(1, 2, 3));
  // Relative to the parent: rows (right, up, direction), not normalised.
  f->SetOrientation(parent, MakeVector3(0, 0, 2), MakeVector3(0, 3, 0));
  EXPECT_TRUE(VecNear(MakeVector3(f->LocalMatrix.M[0], f->LocalMatrix.M[1], f->LocalMatrix.M[2]), MakeVector3(1, 0, 0)));
  EXPECT_FLOAT_EQ(f->LocalMatrix.M[5], 3);
  EXPECT_FLOAT_EQ(f->LocalMatrix.M[10], 2);
  EXPECT_TRUE(VecNear(f->GetPosition(parent), MakeVector3(1, 2, 3)));
  // Relative to the top frame: world axes as given, whatever the parent's turn.
  f->SetOrientation(&top, MakeVector3(0, 0, 1), MakeVector3(0, 1, 0));
  const TMatrix4 r = f->GetWorldRotation();
  // Relative to top, the world rotation matches the given axes even though the parent is turned a
  // quarter.
  EXPECT_TRUE(MatrixNear(r, MatrixIdentity()));
  EXPECT_TRUE(VecNear(f->GetPosition(parent), MakeVector3(1, 2, 3)));
}

// LookAt turns f's z axis toward a target point, keeping its position. From (1,0,0), the target
// (1,0,10) lies straight along world z, giving identity. The target (11,0,0) lies along +x, so z
// maps to x while y stays up.
TEST(Frame, LookAtTurnsTheZAxisToTheTarget) {
  TQMFrame top;
  auto* f = new TQMFrame(&top);
  f->SetPosition(&top, MakeVector3(1, 0, 0));
  f->LookAt(&top, MakeVector3(1, 0, 10), 0, &top);
  EXPECT_TRUE(MatrixNear(f->GetWorldRotation(), MatrixIdentity()));
  f->LookAt(&top, MakeVector3(11, 0, 0), 0, &top);
  const TMatrix4 r = f->GetWorldRotation();
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(0, 0, 1), r), MakeVector3(1, 0, 0)));
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(0, 1, 0), r), MakeVector3(0, 1, 0)));
  EXPECT_TRUE(VecNear(f->GetPosition(&top), MakeVector3(1, 0, 0)));
  // With a roll the up axis turns about the view direction.
  f->LookAt(&top, MakeVector3(1, 0, 10), 1024, &top);
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(0, 0, 1), f->GetWorldRotation()), MakeVector3(0, 0, 1)));
  // A roll of 1024 is a quarter turn about the view direction: z stays and y becomes -x.
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(0, 1, 0), f->GetWorldRotation()), MakeVector3(-1, 0, 0)));
}

// A target straight above makes the view direction parallel to world up. The result still has no
// NaN: z maps to y, x to z, y to x.
TEST(Frame, LookAtStraightUpFallsBackToTheUpFramesZAxis) {
  TQMFrame top;
  auto* f = new TQMFrame(&top);
  f->LookAt(&top, MakeVector3(0, 10, 0), 0, &top);
  const TMatrix4 r = f->GetWorldRotation();
  for (float v : r.M) EXPECT_FALSE(std::isnan(v));
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(0, 0, 1), r), MakeVector3(0, 1, 0)));
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(1, 0, 0), r), MakeVector3(0, 0, 1)));
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(0, 1, 0), r), MakeVector3(1, 0, 0)));
}

// SetMaterialTree writes the material into a and every frame below it, but not into a's parent.
TEST(Frame, MaterialTreeReachesEveryFrameBelow) {
  TQMFrame top;
  auto* a = new TQMFrame(&top);
  auto* b = new TQMFrame(a);
  plat::gfx::Material m = TQMFrame::DefaultMaterial();
  m.Diffuse = {0.25f, 0.5f, 0.75f, 1};
  a->SetMaterialTree(m);
  EXPECT_FLOAT_EQ(b->Material.Diffuse.g, 0.5f);
  EXPECT_FLOAT_EQ(a->Material.Diffuse.b, 0.75f);
  EXPECT_FLOAT_EQ(top.Material.Diffuse.r, 1);
}

// a is flagged valid without its world ever being computed. b's chain still gives b's origin at
// (1,3,0), which is a's 3 up plus b's 1 across. DrawMatrix applies the scale before the world, so
// (1,0,0) scaled by 2 lands at (3,3,0).
TEST(Frame, WorldChainOfAFrameTheTraversalDidNotReach) {
  TQMFrame top;
  auto* a = new TQMFrame(&top);
  auto* b = new TQMFrame(a);
  a->SetPosition(&top, MakeVector3(0, 3, 0));
  b->SetPosition(a, MakeVector3(1, 0, 0));
  b->ScaleMatrix = MatrixScaling(2, 2, 2);
  a->WorldValid = true;  // stale from an earlier traversal
  b->UpdateWorldChain();
  EXPECT_TRUE(b->WorldValid);
  EXPECT_TRUE(VecNear(TransformPoint(TVector3{}, b->WorldMatrix), MakeVector3(1, 3, 0)));
  EXPECT_TRUE(VecNear(TransformPoint(MakeVector3(1, 0, 0), b->DrawMatrix), MakeVector3(3, 3, 0)));
  b->UseScaleMatrix = false;
  b->UpdateWorldChain();
  // With UseScaleMatrix off, the draw matrix is the world matrix itself.
  EXPECT_TRUE(MatrixNear(b->DrawMatrix, b->WorldMatrix));
}

// Lengths are taken without sign, so mirrored axes count at their size, and an all-zero matrix
// gives 0. For a turned matrix the result may exceed the true stretch of 4, up to 7.2 here, but
// never falls below it.
TEST(Frame, MaxScaleFactorCoversShrunkAndMirroredFrames) {
  EXPECT_FLOAT_EQ(MaxScaleFactor(MatrixScaling(0.5f, 0.5f, 0.5f)), 0.5f);
  EXPECT_FLOAT_EQ(MaxScaleFactor(MatrixScaling(-2, 1, 1)), 2.0f);
  EXPECT_FLOAT_EQ(MaxScaleFactor(MatrixScaling(-1, -1, -3)), 3.0f);
  EXPECT_FLOAT_EQ(MaxScaleFactor(MatrixScaling(0, 0, 0)), 0.0f);
  // Turned and stretched: never below the true stretch of 4.
  const TMatrix4 m = MatrixMultiply(MatrixScaling(4, 1, 1), MatrixRotationY(300));
  EXPECT_GE(MaxScaleFactor(m), 4.0f - 1e-4f);
  EXPECT_LE(MaxScaleFactor(m), 4.0f * 1.8f);
}

}  // namespace
}  // namespace q3d
