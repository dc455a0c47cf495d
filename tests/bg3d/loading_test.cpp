// The catalogues and stage files: what a load leaves, normalisation of the
// entries, materials and keys, loading twice, locales and refused stages.
#include <clocale>
#include <cstdlib>

#include "bg3d_fixture.h"
#include "engine/graphics/BXTexture.h"

namespace bg3dtest {
namespace {

// Builds the manager from the archive that WriteMap copies from the program folder's members. The
// expected counts come from the fixture constants, so they follow the catalogue data.
TEST_F(BG3DTest, CatalogsOfTheProgramFolder) {
  TBG3DManager& m = Manager();
  // One comment line is skipped: 61 meshes, numbered from the first record.
  ASSERT_EQ(m.Meshes.size(), size_t(vlfix::kMapMeshCount));
  EXPECT_EQ(m.Meshes[26].Name, "hull");
  EXPECT_EQ(m.Meshes[59].Name, "cloudsheet");
  EXPECT_EQ(m.Meshes[59].RenderMode, 2);
  EXPECT_FALSE(m.Meshes[59].Lit);
  EXPECT_TRUE(m.Meshes[26].Lit);
  // Every catalogue mesh must be loaded and hold triangles; a null mesh stops the loop with the
  // offending name.
  for (const MeshData& d : m.Meshes) {
    ASSERT_NE(d.Mesh, nullptr) << d.Name;
    EXPECT_GT(d.Mesh->TriangleCount, 0) << d.Name;
  }
  ASSERT_EQ(m.Billboards.size(), size_t(vlfix::kMapBillboardCount));
  EXPECT_EQ(m.Billboards[1].Name, "tree");
  EXPECT_EQ(m.Billboards[1].U, 64);
  EXPECT_EQ(m.Billboards[1].Height, 112);
  EXPECT_EQ(m.Billboards[1].RenderMode, 5);
  ASSERT_EQ(m.Effects.size(), 40u);
  // Effect types 512..551 map to Effects[t - 512]. Each catalogue count must match
  // SetPieceParamCount, which Entry also uses to size a stage entry's parameters.
  for (int t = 512; t <= 551; ++t) {
    const EffectData& e = m.Effects[size_t(t - 512)];
    EXPECT_EQ(e.ParamCount, SetPieceParamCount(t)) << t;
    EXPECT_EQ(e.ParamDefaults.size(), size_t(e.ParamCount)) << t;
  }
  // Every material starts at its defaults; no texture is loaded before a
  // stage needs it.
  ASSERT_EQ(m.Materials.size(), m.Meshes.size());
  // The defaults are diffuse, specular and ambient 1, emissive 0, power 10 and no scrolling.
  const TMeshMaterial& mat = m.Materials[0];
  EXPECT_EQ(std::vector<float>({mat.Diffuse, mat.Specular, mat.Ambient, mat.Emissive, mat.Power, mat.ScrollU,
                                mat.ScrollV}),
            std::vector<float>({1, 1, 1, 0, 10, 0, 0}));
  ASSERT_EQ(m.Textures.size(), size_t(vlfix::kMapTextureCount));
  for (const auto& t : m.Textures) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(m.DriftStep, 0.1f);
}

// The example line shows that a line starting with "//" is skipped, that CRLF endings are
// accepted, and that fields are comma-separated with surrounding spaces dropped.
TEST_F(BG3DTest, CatalogLinesAsWritten) {
  // The example line of the mesh list: texture 3, lit, render mode 0.
  const std::vector<TMeshLine> l = ReadMeshList("// a comment, x.qm, 1, 1, 1\r\nship, ship.qm, 3, 1, 0\r\n");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].Name, "ship");
  EXPECT_EQ(l[0].FileName, "ship.qm");
  EXPECT_EQ(l[0].TextureIndex, 3);
  EXPECT_TRUE(l[0].Lit);
  EXPECT_EQ(l[0].RenderMode, 0);
  // Lit only for 1; effect parameters as name and real pairs.
  EXPECT_FALSE(ReadMeshList("a, a.qm, -1, 2, 5")[0].Lit);
  // After the name and three integers, the fourth integer (2 here) is the number of
  // name-and-default pairs that follow.
  const std::vector<EffectData> e = ReadEffectList("beam, 4, 1, 7, 2, speed, 0.5, span, -3");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(e[0].Flag);
  EXPECT_EQ(e[0].Value, 7);
  EXPECT_EQ(e[0].ParamNames, std::vector<std::string>({"speed", "span"}));
  EXPECT_EQ(e[0].ParamDefaults, std::vector<float>({0.5f, -3.0f}));
  // The texture list has no comments: every line is a name.
  EXPECT_EQ(ReadTextureList("a.bmp\n//b.bmp\r\nc.bmp"), std::vector<std::string>({"a.bmp", "//b.bmp", "c.bmp"}));
}

// Each reader throws EBG3DError naming the list, the line and the column. Lines count from 1,
// including skipped comment lines. Columns count fields from 0: the texture index, the third
// field, is column 2.
TEST(BG3DCatalogs, DamagedLinesAreRefusedByName) {
  struct Case {
    const char* name;
    std::function<void()> read;
    const char* says;
  };
  const Case cases[] = {
      {"texture index not a number", [] { ReadMeshList("a, a.qm, x, 1, 0"); }, "meshlist.txt, line 1, column 2"},
      {"missing render mode", [] { ReadMeshList("// c\na, a.qm, 1, 1"); }, "line 2, column 4"},
      {"no mesh file", [] { ReadMeshList("a, , 1, 1, 0"); }, "names no mesh file"},
      {"billboard width a real", [] { ReadBillboardList("a, 0, 0, 1.5, 4, 0, 0"); }, "column 3"},
      {"parameter count past the line", [] { ReadEffectList("a, 0, 0, 0, 3, p, 1.0"); }, "does not hold"},
      {"negative parameter count", [] { ReadEffectList("a, 0, 0, 0, -1"); }, "negative"},
      {"parameter default not a number", [] { ReadEffectList("a, 0, 0, 0, 1, p, fast"); }, "column 6"},
      {"huge parameter count", [] { ReadEffectList("a, 0, 0, 0, 2147483647, p, 1"); }, "does not hold"},
  };
  // Only EBG3DError is caught, so any other exception type fails the test, as does a reader that
  // accepts the line.
  for (const Case& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EBG3DError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST_F(BG3DTest, MissingOrDamagedCatalogStopsTheManager) {
  // Without the billboard list, construction throws a runtime_error.
  WriteMap({{"billboardlist.txt", std::nullopt}});
  EXPECT_THROW(TBG3DManager m(*world), std::runtime_error);
  WriteMap({{"meshlist.txt", "hull, nothere.qm, 0, 1, 0\r\n"}});
  try {
    TBG3DManager m(*world);
    ADD_FAILURE() << "a mesh list naming a missing mesh was accepted";
  } catch (const EBG3DError& e) {
    // The message must name the missing mesh file so the broken catalogue line can be found.
    EXPECT_NE(std::string(e.what()).find("nothere.qm"), std::string::npos) << e.what();
  }
  // Here the named mesh exists but its content is refused by the mesh reader, which also surfaces
  // as EBG3DError.
  WriteMap({{"meshlist.txt", "hull, bad.qm, 0, 1, 0\r\n"}, {"bad.qm", "Quillon_Mesh00  \x05"}});
  EXPECT_THROW(TBG3DManager m(*world), EBG3DError);
}

// Entries: (type, start, end, hide) -> (start, end) after the load.
TEST_F(BG3DTest, EntryWindowsAreNormalised) {
  struct Case {
    int type, start, end, hide;
    int wantStart, wantEnd;
  };
  const Case cases[] = {
      {5, -1, 900, -1, -1, -1},    // starting before 0: never removed
      {5, 100, 500, 300, 100, 300},  // a hide frame ends it
      {5, 100, 500, -1, 100, 500},
      {5, -5, 500, 200, -5, 200},  // the hide frame wins over the forced -1
      {260 - 4 + 3, 700, 900, -1, 0, -1},  // billboard 259: from 0, never removed
      {260 - 3, 700, 900, 40, 0, 40},      // billboard 257 hidden at 40
      {256, 50, 60, 0, 0, 0},              // hidden from 0: never created
  };
  // Entries keep their order, so Placed[i] corresponds to cases[i].
  vlfix::StageSpec s = EmptyStage();
  for (const Case& c : cases) s.entries.push_back(Entry(c.type, c.start, c.end, c.hide));
  Load(s);
  ASSERT_EQ(Manager().Placed.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FrameData& e = Manager().Placed[i];
    EXPECT_EQ(e.StartFrame, cases[i].wantStart) << "entry " << i;
    EXPECT_EQ(e.EndFrame, cases[i].wantEnd) << "entry " << i;
    EXPECT_EQ(e.HideFrame, cases[i].hide) << "entry " << i;
    // A load only records entries; nothing is marked spawned or created until Update runs.
    EXPECT_FALSE(e.Spawned || e.Despawned || e.Object) << "entry " << i;
  }
  // The one hidden from 0 never appears; the others stand from their start.
  Manager().Update(0);
  EXPECT_EQ(Manager().Placed[6].Object, nullptr);
  EXPECT_TRUE(Manager().Placed[6].Spawned);
  EXPECT_NE(Manager().Placed[4].Object, nullptr);
}

// A stage with M materials overwrites Materials[0..M-1] in order and leaves the rest, so mesh 2
// keeps power 10.
TEST_F(BG3DTest, MaterialsOverwriteTheFirstMeshesOnly) {
  vlfix::StageSpec two = EmptyStage();
  two.materials = {{0.5f, 0.25f, 0.75f, 0.1f, 20, 0.01f, -0.02f}, {0.2f, 0.3f, 0.4f, 0.5f, 6, 0, 0}};
  Load(two);
  const auto& m = Manager().Materials;
  EXPECT_EQ(m[0].Diffuse, 0.5f);
  EXPECT_EQ(m[0].Specular, 0.25f);
  EXPECT_EQ(m[0].Ambient, 0.75f);
  EXPECT_EQ(m[0].Emissive, 0.1f);
  EXPECT_EQ(m[0].Power, 20.0f);
  EXPECT_EQ(m[0].ScrollU, 0.01f);
  EXPECT_EQ(m[0].ScrollV, -0.02f);
  EXPECT_EQ(m[1].Power, 6.0f);
  EXPECT_EQ(m[2].Power, 10.0f);
  // M = 0 keeps what the meshes have (here the previous stage's values).
  Load(EmptyStage());
  EXPECT_EQ(Manager().Materials[0].Diffuse, 0.5f);
  EXPECT_EQ(Manager().Materials[1].Power, 6.0f);
  EXPECT_EQ(Manager().Materials[2].Diffuse, 1.0f);
}

// The field of view is given in degrees and stored in radians. The twelve light values are
// diffuse, specular and ambient as RGB, then the direction, as the checked members show.
TEST_F(BG3DTest, FieldOfViewAndLightComeFromTheStage) {
  vlfix::StageSpec s = EmptyStage();
  s.fov = 45;
  s.light = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0, -1, 0};
  Load(s);
  EXPECT_NEAR(Scene().FieldOfView, 45 * 3.141592f / 180, 1e-5);
  const plat::gfx::Light& l = Scene().Light->Light;
  EXPECT_FLOAT_EQ(l.Diffuse.g, 0.8f);
  EXPECT_FLOAT_EQ(l.Specular.r, 0.6f);
  EXPECT_FLOAT_EQ(l.Ambient.b, 0.1f);
  EXPECT_NEAR(l.Direction.y, -1.0f, 1e-6);
}

// With no keys, the camera keeps its position and angles. With keys, the first key sets the
// position and angles, and an angle of 4100 is reduced modulo 4096 to 4.
TEST_F(BG3DTest, KeysPlaceTheCameraAtLoad) {
  Manager();
  Scene().SetCameraPosition(1, 2, 3);
  Scene().SetCameraAngles(10, 20, 30);
  Load(EmptyStage());  // K = 0: the camera stays
  EXPECT_EQ(Camera().X, 1);
  EXPECT_EQ(Camera().Z, 3);
  EXPECT_EQ(Scene().CameraAngleY, 20);
  vlfix::StageSpec s = EmptyStage();
  s.keys = {Key(0, 5, 6, 7, 1), Key(100, 50, 6, 7, 1), Key(200, 90, 0, 0, 1)};
  s.keys[0].angleX = 4100;
  s.keys[0].angleZ = 7;
  Load(s);
  EXPECT_EQ(Camera().X, 5);
  EXPECT_EQ(Camera().Y, 6);
  EXPECT_EQ(Camera().Z, 7);
  EXPECT_EQ(Scene().CameraAngleX, 4);
  EXPECT_EQ(Scene().CameraAngleZ, 7);
  EXPECT_EQ(Manager().CameraKeys.size(), 3u);
}

TEST_F(BG3DTest, LoadingTwiceEqualsLoadingOnce) {
  PieceLog log;
  // Registers the test piece for type 522 only; its destructor puts the previous maker back when
  // the test ends.
  ScopedTestPiece piece(522, 522, &log);
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(3), Entry(257), Entry(522)};
  s.keys = {Key(0, 1, 2, 3, 1)};
  Load(s);
  Manager().Update(1);
  // Texture 10 is loaded on demand by the first update; the second load must load it again.
  TBXTexture* first = Manager().Textures[10].get();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(Manager().Placed[0].Object, nullptr);
  world->KillAll();  // as a scene change does before the next load
  world->FreeDeadObjects();
  Load(s);
  // The first load's objects and textures went; the tables are those of one load.
  EXPECT_EQ(Manager().Placed.size(), 3u);
  EXPECT_EQ(Manager().CameraKeys.size(), 1u);
  for (const FrameData& e : Manager().Placed) {
    EXPECT_FALSE(e.Spawned);
    EXPECT_EQ(e.Object, nullptr);
  }
  EXPECT_NE(Manager().Textures[10], nullptr);  // reloaded for the new stage
  // The root frame keeps just its three fixed children, so nothing from the first load stayed
  // attached.
  EXPECT_EQ(Scene().RootFrame->Children.Count(), 3);  // layer, rig, overlay: no leftover objects
  Manager().Update(1);
  // One piece per load: the second load's piece is the only one alive.
  EXPECT_EQ(log.Made, 2);
  EXPECT_EQ(LiveCount("TTestPiece"), 1);
}

// Stage reals must parse with "." even when the C locale uses ",". The test builds a German locale
// with localedef into a temporary LOCPATH and skips if that fails.
TEST_F(BG3DTest, RealsReadWithAPointUnderACommaLocale) {
  // A locale whose decimal separator is ",", built for the test.
  vlfix::TempDir locales("vl-locale");
  const std::string cmd = "localedef -i de_DE -f UTF-8 " + locales.Path() + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no localedef to build a comma locale";
  const char* oldPath = std::getenv("LOCPATH");
  const std::string keepPath = oldPath ? oldPath : "";
  setenv("LOCPATH", locales.Path().c_str(), 1);
  const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(3)};
  s.entries[0].x = 0.5f;
  s.materials = {{0.5f, 1, 1, 0, 10, 0.25f, 0}};
  std::string error;
  // The exception is caught into a string so the locale and LOCPATH are restored before any
  // assertion can stop the test.
  try {
    Load(s);
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::setlocale(LC_ALL, oldLocale.c_str());
  if (oldPath) setenv("LOCPATH", keepPath.c_str(), 1);
  else unsetenv("LOCPATH");
  ASSERT_EQ(error, "");
  EXPECT_EQ(Manager().Placed[0].X, 0.5f);
  EXPECT_EQ(Manager().Materials[0].ScrollU, 0.25f);
  // "0,5" is not a real of the stage files.
  vlfix::StageSpec bad = EmptyStage();
  std::vector<std::string> lines = vlfix::StageLines(bad);
  // The third stage line holds a real; with a comma it is refused even under this locale.
  lines[2] = "0,5";
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  EXPECT_THROW(Manager().ApplyStage(text, "comma.stg"), EBG3DError);
}

// Damaged stages are refused whole: the loaded stage stays as it was.
TEST_F(BG3DTest, MalformedStagesAreRefused) {
  const vlfix::StageSpec good = [] {
    vlfix::StageSpec s = EmptyStage();
    s.materials = {{1, 1, 1, 0, 10, 0, 0}};
    s.entries = {Entry(3, 0, 100), Entry(512, 10)};
    s.keys = {Key(0, 0, 0, 0, 1), Key(100, 10, 0, 0, 1)};
    return s;
  }();
  // Line numbers of the good stage: 14 M, 15..21 the material, 22 T,
  // 23 the first entry's type, 37 its P, 38 the second type, 52 its P.
  const std::vector<std::string> base = vlfix::StageLines(good);
  // These asserts pin the stage layout so the damage cases below hit the intended lines: 1
  // material, 2 entries, type 512 and its parameter count of 5.
  ASSERT_EQ(base[14], "1");
  ASSERT_EQ(base[22], "2");
  ASSERT_EQ(base[38], "512");
  ASSERT_EQ(base[52], "5");
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    const char* says;
  };
  const Case cases[] = {
      {"empty", [](auto& l) { l.clear(); }, "ends"},
      {"short", [](auto& l) { l.resize(l.size() - 1); }, "needs"},
      {"cut inside the entries", [](auto& l) { l.resize(30); }, "needs"},
      {"non-number", [](auto& l) { l[5] = "bright"; }, "line 6"},
      {"integer with a fraction", [](auto& l) { l[1] = "60.5"; }, "not an integer"},
      {"real as nan", [](auto& l) { l[2] = "nan"; }, "not a number"},
      {"real beyond a single", [](auto& l) { l[2] = "1e40"; }, "not a number"},
      {"trailing text", [](auto& l) { l[24] = "5 frames"; }, "line 25"},
      {"M too large", [](auto& l) { l[14] = "62"; }, "material count"},
      {"M negative", [](auto& l) { l[14] = "-1"; }, "negative"},
      {"T past the lines", [](auto& l) { l[22] = "4"; }, "needs"},
      {"T huge", [](auto& l) { l[22] = "2147483647"; }, "needs"},
      {"type -1", [](auto& l) { l[23] = "-1"; }, "type -1"},
      {"type 552", [](auto& l) { l[38] = "552"; }, "type 552"},
      {"type past the meshes", [](auto& l) { l[23] = "61"; }, "type 61"},
      {"type past the billboards", [](auto& l) { l[23] = "260"; }, "type 260"},
      {"too few parameters",
       [](auto& l) {
         // Lowering P to 4 and dropping one value keeps the later lines aligned, so the only fault
         // left is that type 512 takes 5 parameters.
         l[52] = "4";
         l.erase(l.begin() + 53);
       },
       "takes 5"},
      {"P past the lines", [](auto& l) { l[52] = "90"; }, "needs"},
      {"K past the lines", [](auto& l) { l[58] = "3"; }, "needs"},
  };
  Load(good);
  for (const Case& c : cases) {
    std::vector<std::string> lines = base;
    c.damage(lines);
    std::string text;
    // The lines are joined with CRLF endings, which the reader accepts as it does LF.
    for (const std::string& l : lines) text += l + "\r\n";
    try {
      Manager().ApplyStage(text, "bad.stg");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EBG3DError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
      // rfind with position 0 checks that the message starts with the stage's file name.
      EXPECT_EQ(std::string(e.what()).rfind("bad.stg", 0), 0u) << c.name << ": " << e.what();
    }
    // After each refusal the good stage's two entries and two keys are still loaded, so a damaged
    // stage never partly replaces the loaded one.
    ASSERT_EQ(Manager().Placed.size(), 2u) << c.name << ": the loaded stage was replaced";
    EXPECT_EQ(Manager().CameraKeys.size(), 2u) << c.name;
  }
  // A set piece whose catalogue mesh is missing is refused too.
  const TStageLimits fewMeshes{20, 4, 40};
  vlfix::StageSpec hull = EmptyStage();
  hull.entries = {Entry(516)};
  EXPECT_THROW(ReadStage(vlfix::StageText(hull), fewMeshes, "hull.stg"), EBG3DError);
  const TStageLimits fewEffects{61, 4, 4};
  EXPECT_THROW(ReadStage(vlfix::StageText(hull), fewEffects, "hull.stg"), EBG3DError);
  EXPECT_NO_THROW(ReadStage(vlfix::StageText(hull), Manager().Limits(), "hull.stg"));
}

TEST_F(BG3DTest, OnlyTheThirdEpisodeAndTheTitleHaveStageFiles) {
  // Scene index 2 is the third episode, whose stage file holds ten camera keys.
  Manager().LoadStage(2);
  EXPECT_EQ(Manager().Placed.size(), vlfix::Stage3Spec().entries.size());
  EXPECT_EQ(Manager().CameraKeys.size(), 10u);
  // Every set-piece type stands at a distance of its own.
  std::set<int> types, starts;
  for (const FrameData& e : Manager().Placed)
    if (e.Type >= 512) {
      types.insert(e.Type);
      starts.insert(e.StartFrame);
    }
  // All 40 set-piece types appear once each, and no two share a start frame.
  EXPECT_EQ(types.size(), 40u);
  EXPECT_EQ(starts.size(), 40u);
  for (int scene : {1, 3, 4}) {
    Manager().LoadStage(scene);
    // Scenes without a stage file clear the entries and keys rather than keeping the last stage.
    EXPECT_TRUE(Manager().Placed.empty()) << scene;
    EXPECT_TRUE(Manager().CameraKeys.empty()) << scene;
  }
  Manager().LoadStage(SceneMenu);
  EXPECT_EQ(Manager().Placed.size(), vlfix::Stage100Spec().entries.size());
  // Without stage100.stg in the archive, loading the title scene throws.
  WriteMap({{"stage100.stg", std::nullopt}});
  EXPECT_THROW(Manager().LoadStage(SceneMenu), std::runtime_error);
}

}  // namespace
}  // namespace bg3dtest
