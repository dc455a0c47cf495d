// How textures come back after a display-mode change (device re-created)
// and after a Reset of a lost device, by the kind of their source.
#include <cstring>

#include "brennox_fixture.h"
#include "brennox_messages.h"
#include "engine/graphics/BXTexture.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Bytes.h"

using namespace bxtest;
using namespace plat::gfx;
using vlfix::Bytes;
using vlfix::Image;

namespace {

// Each test starts with a device made with bxoDebugMessage. Switch goes to a 640x480 window mode,
// after which textures are rebuilt by the kind of their source. LoseAndReset drives recovery
// through a Reset.
class TextureRestoreTest : public BrennoxTest {
 protected:
  void SetUp() override {
    BrennoxTest::SetUp();
    MakeDevice({bxoDebugMessage});
  }
  void Switch() { device->ToWindowMode(640, 480, FormatsDepth, 0, SWAPEFFECT_DISCARD, 0, 0); }
  void LoseAndReset() {
    // The null device reports a lost device that awaits a Reset; both TryRecover calls must
    // succeed.
    Null().cooperativeLevel = D3DERR_DEVICENOTRESET;
    EXPECT_TRUE(device->TryRecover());
    EXPECT_TRUE(device->TryRecover());
  }
  // Reads a texture back by saving it as a BMP and decoding it, so every content check goes
  // through SaveToStream.
  static Image Content(TBXTexture& t) {
    TMemoryStream out;
    t.SaveToStream(out);
    return vlfix::DecodeBmp(out.Bytes());
  }
  // Locks the single texel without LOCK_READONLY and writes 4 raw bytes, which fits a 32-bit
  // format. The tests show such a writing lock turns an archive texture into a memory one.
  static void Poke(TBXTexture& t, int x, int y, uint32_t argb) {
    int32_t pitch;
    void* bits;
    Rect r{x, y, x + 1, y + 1};
    ASSERT_TRUE(t.LockRect(0, &r, 0, pitch, bits));
    std::memcpy(bits, &argb, 4);
    t.Unlock();
  }
  // Writes the bitmap into the test's directory and returns its path; writing the same name again
  // replaces the file.
  std::string WriteBmp(const std::string& name, const Image& img) {
    std::string path = dir_->File(name);
    vlfix::WriteFileBytes(path, vlfix::EncodeBmp(img));
    return path;
  }
};

TEST_F(TextureRestoreTest, StreamTextureComesBackFromItsBackup) {
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  Image img = vlfix::NoiseImage(6, 4, 5);
  TMemoryStream s(vlfix::EncodeBmp(img));
  t.LoadFromStream(s);
  // Kept to show that the switch made a new device texture.
  Texture* before = t.Texture;
  Switch();
  ASSERT_NE(t.Texture, nullptr);
  EXPECT_NE(t.Texture, before);
  EXPECT_EQ(Content(t), img);
  EXPECT_EQ(t.Backup, nullptr);  // dropped once the texture is back
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceMemory);
  // Rebuilding is back to 0 once the switch is over.
  EXPECT_EQ(t.Rebuilding, 0);
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(TextureRestoreTest, FileTextureIsReadAgainFromItsFile) {
  std::string path = WriteBmp("pic.bmp", vlfix::GradientImage(4, 4, 1));
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  t.LoadFromFile(path);
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceFile);
  EXPECT_EQ(t.FileName, path);
  // The file is replaced after loading; the switch shows the texture is read again from the file's
  // current bytes.
  Image changed = vlfix::GradientImage(4, 4, 2);
  WriteBmp("pic.bmp", changed);
  Switch();
  EXPECT_EQ(Content(t), changed);
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceFile);
  EXPECT_EQ(t.Backup, nullptr);
}

TEST_F(TextureRestoreTest, ArchiveTextureIsReadAgainUnlessItWasWrittenTo) {
  std::string arc = dir_->File("Ich.BIN");
  Image img = vlfix::GradientImage(8, 8, 3);
  vlfix::ArchiveWriter(true).Add("tex.bmp", vlfix::EncodeBmp(img)).Write(arc);
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  t.LoadFromFile("TEX.bmp", arc);  // member names ignore case
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceArchive);
  EXPECT_EQ(t.ArchiveName, arc);
  // ArchiveID keeps the name as it was given, in its own case.
  EXPECT_EQ(t.ArchiveID, "TEX.bmp");
  EXPECT_EQ(Content(t), img);
  Switch();
  EXPECT_EQ(Content(t), img);
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceArchive);

  // Written to: a copy of the content, not the archive, comes back.
  Poke(t, 2, 3, 0x12345678);
  // One writing lock turns the source into memory, so the poked texel survives in a copy.
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceMemory);
  img.At(2, 3) = 0x12345678;
  // The archive is rewritten with another image; the switch still brings back the poked content.
  vlfix::ArchiveWriter(false).Add("tex.bmp", vlfix::EncodeBmp(vlfix::GradientImage(8, 8, 9))).Write(arc);
  Switch();
  EXPECT_EQ(Content(t), img);
  EXPECT_EQ(t.Backup, nullptr);
}

TEST_F(TextureRestoreTest, ReadOnlyLockKeepsTheSource) {
  std::string path = WriteBmp("pic.bmp", vlfix::GradientImage(4, 4, 1));
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  t.LoadFromFile(path);
  int32_t pitch;
  void* bits;
  ASSERT_TRUE(t.LockRect(0, nullptr, LOCK_READONLY, pitch, bits));
  t.Unlock();
  // A read-only lock does not count as a write, so the texture stays tied to its file.
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceFile);
}

TEST_F(TextureRestoreTest, MissingSourcesAreReportedAndKept) {
  std::string arc = dir_->File("a.BIN");
  vlfix::ArchiveWriter(false).AddText("other", "x").Write(arc);
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  t.LoadFromFile("tex.bmp", arc);
  // The archive holds only "other". The log line joins the member name, the archive path, the load
  // error and the error code.
  EXPECT_TRUE(LogHas(std::string("tex.bmp") + sjis::kAt + arc + sjis::kLoadError +
                     "(Error Code = UNKNOWN ERROR ... $00000001)"));
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceArchive);  // a rebuild tries again
  EXPECT_EQ(t.Texture, nullptr);

  std::string missing = dir_->File("none.bmp");
  t.LoadFromFile(missing);
  EXPECT_TRUE(LogHas(missing + sjis::kLoadError + "(Error Code"));
  // The source becomes the file even though it could not be read.
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceFile);

  // The file turns up: the next rebuild reads it.
  Image img = vlfix::GradientImage(3, 2, 4);
  WriteBmp("none.bmp", img);
  // The switch retries the recorded source, which now exists.
  Switch();
  EXPECT_EQ(Content(t), img);
}

TEST_F(TextureRestoreTest, ManagedTexturesSurviveAResetUntouched) {
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  Image img = vlfix::NoiseImage(4, 4, 2);
  TMemoryStream s(vlfix::EncodeBmp(img));
  t.LoadFromStream(s);
  Texture* before = t.Texture;
  // A managed texture keeps its device texture through a Reset: same pointer, same content, no
  // copy.
  LoseAndReset();
  EXPECT_EQ(t.Texture, before);
  EXPECT_EQ(Content(t), img);
  EXPECT_EQ(t.Backup, nullptr);
}

TEST_F(TextureRestoreTest, RenderTargetsAreMadeAnewByResetsAndSwitches) {
  // Render target in the default pool, with the back buffer's format as its only choice;
  // Restorable is 0 for it.
  TBXTexture rt(device.get(), TBXFormatList{device->BackBufferFormat}, USAGE_RENDERTARGET, POOL_DEFAULT, 0);
  EXPECT_EQ(rt.Restorable, 0);
  rt.SetSize(16, 8);
  ASSERT_NE(rt.Texture, nullptr);
  EXPECT_EQ(rt.Format, device->BackBufferFormat);

  // A Reset fails while default-pool textures live: OnLost must have let go.
  LoseAndReset();
  // After the Reset the render target is made again with the same usage, pool and width, and Reset
  // was called once.
  ASSERT_NE(rt.Texture, nullptr);
  SurfaceDesc d{};
  rt.Texture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Usage, USAGE_RENDERTARGET);
  EXPECT_EQ(d.Pool, POOL_DEFAULT);
  EXPECT_EQ(d.Width, 16u);
  EXPECT_EQ(CallCount("Reset"), 1);
  EXPECT_FALSE(LogHas("Error Code"));

  // The count is taken just before the switch, which makes one new texture: this render target.
  int creates = CallCount("CreateTexture");
  Switch();
  ASSERT_NE(rt.Texture, nullptr);
  EXPECT_EQ(CallCount("CreateTexture"), creates + 1);
  EXPECT_EQ(rt.Width, 16u);
  EXPECT_EQ(rt.Backup, nullptr);  // nothing of a render target is kept
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(TextureRestoreTest, BackupStaysUntilTheTextureIsBack) {
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  Image img = vlfix::NoiseImage(5, 5, 8);
  TMemoryStream s(vlfix::EncodeBmp(img));
  t.LoadFromStream(s);

  // The next two device creations fail: the one in Switch and the one in the first TryRecover.
  Null().failCreateDevice = 2;
  Switch();  // released, but no device to rebuild on
  EXPECT_FALSE(device->HasDevice());
  EXPECT_EQ(t.Texture, nullptr);
  ASSERT_NE(t.Backup, nullptr);
  EXPECT_FALSE(device->TryRecover());  // fails again: the release pass must not lose the copy
  EXPECT_FALSE(device->HasDevice());
  ASSERT_NE(t.Backup, nullptr);

  // Work on a texture without a device does nothing harmful.
  int32_t pitch;
  void* bits;
  // Without a device the lock fails, and the fill does nothing, as the later content check shows.
  EXPECT_FALSE(t.LockRect(0, nullptr, LOCK_READONLY, pitch, bits));
  t.FillRect(Rect{0, 0, 5, 5}, 0xFFFFFFFF, false);

  // The third attempt succeeds; the copy fills the new texture and is then dropped.
  EXPECT_TRUE(device->TryRecover());
  ASSERT_TRUE(device->HasDevice());
  EXPECT_EQ(Content(t), img);
  EXPECT_EQ(t.Backup, nullptr);
}

TEST_F(TextureRestoreTest, TexturesLoadedWithoutADeviceAppearWhenItComes) {
  // The only device creation, the one in Switch, fails, so all four textures below are set up
  // without a device.
  Null().failCreateDevice = 1;
  Switch();
  ASSERT_FALSE(device->HasDevice());
  Image img = vlfix::NoiseImage(3, 3, 4);
  TBXTexture fromStream(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  TMemoryStream s(vlfix::EncodeBmp(img));
  fromStream.LoadFromStream(s);
  std::string path = WriteBmp("p.bmp", img);
  TBXTexture fromFile(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  fromFile.LoadFromFile(path);
  TBXTexture empty(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  empty.SetSize(4, 4);
  TBXTexture target(device.get(), FormatsAlpha, USAGE_RENDERTARGET, POOL_DEFAULT, 0);
  target.SetSize(8, 8);
  EXPECT_EQ(fromStream.Texture, nullptr);
  EXPECT_EQ(fromFile.Texture, nullptr);

  // Recovery builds each texture from its source: the stream one from its copy, the file one from
  // its path, and the sized ones empty.
  EXPECT_TRUE(device->TryRecover());
  ASSERT_TRUE(device->HasDevice());
  EXPECT_EQ(Content(fromStream), img);
  EXPECT_EQ(Content(fromFile), img);
  ASSERT_NE(empty.Texture, nullptr);
  EXPECT_EQ(Content(empty).At(3, 3), 0u);
  ASSERT_NE(target.Texture, nullptr);
  EXPECT_EQ(target.TexWidth, 8u);
}

TEST_F(TextureRestoreTest, UnloadedTextureRebuildsQuietly) {
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  Switch();
  // A texture that was never loaded has nothing to rebuild, so it stays without a device texture
  // and logs no error.
  EXPECT_EQ(t.Texture, nullptr);
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(TextureRestoreTest, TexturesRegisterAndUnregister) {
  int32_t firstId;
  {
    TBXTexture a(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
    TBXTexture b(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
    firstId = a.ID;
    // IDs are handed out in creation order, one apart.
    EXPECT_EQ(b.ID, a.ID + 1);
    ASSERT_EQ(device->Resources().size(), 2u);
    EXPECT_EQ(device->Resources()[0].OwnerClass, "TBXTexture");
  }
  // Destroying a texture removes it from the device's resource list.
  EXPECT_TRUE(device->Resources().empty());
  TBXTexture c(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  // IDs are not reused: the third texture gets firstId + 2 even though the first two are gone.
  EXPECT_EQ(c.ID, firstId + 2);
}

TEST_F(TextureRestoreTest, TextureOutlivingTheDeviceIsDetached) {
  auto t = std::make_unique<TBXTexture>(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0, "leftover");
  t->SetSize(4, 4);
  // Destroying the device while a texture lives logs kNotFreed0 and detaches the texture from both
  // the device and its device texture.
  device.reset();
  EXPECT_TRUE(LogHas(sjis::kNotFreed0));
  EXPECT_EQ(t->Device, nullptr);
  EXPECT_EQ(t->Texture, nullptr);
  EXPECT_EQ(Null().liveDevices, 0);
  t.reset();  // must not reach the component that is gone
}

}  // namespace

TEST_F(TextureRestoreTest, BackupOutlivesARebuildWhosePixelsCouldNotBeWritten) {
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  Image img = vlfix::NoiseImage(4, 3, 11);
  TMemoryStream s(vlfix::EncodeBmp(img));
  t.LoadFromStream(s);

  Null().failCreateDevice = 1;
  // The device creation in Switch fails, so the texture is released with a copy and nothing to
  // rebuild on.
  Switch();  // released with a copy, no device yet
  ASSERT_NE(t.Backup, nullptr);
  // The rebuild makes the texture but cannot lock it: neither the clearing
  // fill nor the bitmap reader gets through.
  Null().failLock = 2;
  // The rebuild's two locks both fail, one for each failLock count.
  EXPECT_TRUE(device->TryRecover());
  ASSERT_NE(t.Texture, nullptr);
  // The device texture exists, but the copy is kept because none of its pixels reached the
  // texture.
  ASSERT_NE(t.Backup, nullptr);

  // The next release must not replace the copy with the empty texture.
  Switch();
  // The second switch rebuilds from the kept copy and then drops it.
  EXPECT_EQ(Content(t), img);
  EXPECT_EQ(t.Backup, nullptr);
}
