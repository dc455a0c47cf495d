// Vertex and index buffers: locks and their ranges, checked index access,
// and what survives a display-mode change or a Reset.
#include <cstring>
#include <numeric>

#include "brennox_fixture.h"
#include "brennox_messages.h"
#include "engine/graphics/BXBuffers.h"

using namespace bxtest;
using namespace plat::gfx;

namespace {

// Logging is on without detail, so the log holds only the failed checks that LastError searches.
class BufferTest : public BrennoxTest {
 protected:
  void SetUp() override {
    BrennoxTest::SetUp();
    MakeDevice({bxoDebugMessage});
  }
  // A windowed switch without depth buffer, used to make every registered buffer go through
  // release and rebuild.
  void Switch() { device->ToWindowMode(640, 480, {}, 0, SWAPEFFECT_DISCARD, 0, 0); }
  // The first TryRecover runs the lost, Reset and reset cycle on every registered buffer; the
  // second is expected to find nothing left to do.
  void LoseAndReset() {
    Null().cooperativeLevel = D3DERR_DEVICENOTRESET;
    EXPECT_TRUE(device->TryRecover());
    EXPECT_TRUE(device->TryRecover());
  }
  // The line that the last failed check wrote (empty when none).
  std::string LastError() {
    std::vector<std::string> lines = LogLines();
    // Walks from the end, so the newest error line wins.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->find("(Error Code") != std::string::npos) return *it;
    return {};
  }
};

TEST_F(BufferTest, WholeLockRecordsTheFullRange) {
  // Arguments: device, vertex count, stride, usage, FVF and pool; 96 sprite vertices of 40 bytes
  // make 3840 bytes.
  TBXVertexBuffer vb(device.get(), 96, 40, USAGE_DYNAMIC, SpriteFVF, POOL_DEFAULT);
  ASSERT_NE(vb.Buffer, nullptr);
  BufferDesc d{};
  vb.Buffer->GetDesc(&d);
  EXPECT_EQ(d.Size, 96u * 40u);
  EXPECT_EQ(d.FVF, SpriteFVF);
  EXPECT_EQ(d.Usage, USAGE_DYNAMIC);
  // A count of 0 locks the whole buffer, recorded as first 0 and last 95.
  void* whole = vb.Lock(0, 0, LOCK_DISCARD);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(vb.LockFirst, 0);
  EXPECT_EQ(vb.LockLast, 95);
  EXPECT_EQ(vb.Data, whole);
  // A range inside it starts 10 vertices further on.
  void* part = vb.Lock(10, 5, 0);
  // Vertex 10 at 40 bytes each starts 400 bytes into the buffer; the last locked vertex is 10 + 5
  // - 1 = 14.
  EXPECT_EQ(static_cast<uint8_t*>(part), static_cast<uint8_t*>(whole) + 400);
  EXPECT_EQ(vb.LockFirst, 10);
  EXPECT_EQ(vb.LockLast, 14);
  // The inner unlock restores the outer lock's pointer and range; only the last unlock clears
  // Data.
  vb.Unlock();
  EXPECT_EQ(vb.Data, whole);  // back to the outer lock
  EXPECT_EQ(vb.LockLast, 95);
  vb.Unlock();
  EXPECT_EQ(vb.Data, nullptr);
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(BufferTest, LockRangesOutsideTheBufferAreRefused) {
  TBXVertexBuffer vb(device.get(), 10, 16, 0, 0, POOL_MANAGED);
  TBXIndexBuffer ib(device.get(), 10, 0, POOL_MANAGED);
  // Refused: a negative first or count, 8 + 3 past 10 vertices, a first at or past the end even
  // with count 0, and a first near the int32_t limit whose end would not fit.
  const std::pair<int32_t, int32_t> bad[] = {{-1, 1}, {0, -1}, {8, 3}, {10, 0}, {11, 0}, {0x7FFFFFFF, 2}};
  for (auto [first, count] : bad) {
    ClearLog();
    EXPECT_EQ(vb.Lock(first, count, 0), nullptr) << first << "," << count;
    EXPECT_NE(LastError().find(sjis::kVBLockRange), std::string::npos);
    EXPECT_EQ(ib.Lock(first, count, 0), nullptr) << first << "," << count;
    EXPECT_NE(LastError().find(sjis::kIBLockRange), std::string::npos);
  }
  // The last vertex alone is the highest range that is accepted.
  EXPECT_NE(vb.Lock(9, 1, 0), nullptr);
  vb.Unlock();
  EXPECT_NE(ib.Lock(0, 10, 0), nullptr);
  ib.Unlock();
}

TEST_F(BufferTest, RangeLockGuardsSingleIndexAccess) {
  TBXIndexBuffer ib(device.get(), 32, 0, POOL_MANAGED);
  // A range lock of indices 10 to 14 sets RangeLocked while it lasts.
  uint16_t* p = ib.Lock(10, 5, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ib.RangeLocked, 1);
  // Ten bytes clear the five locked 16-bit indices.
  std::memset(p, 0, 10);
  // Index 12 maps to p[12 - 10], the third locked slot.
  ib.SetIndex(12, 7);
  EXPECT_EQ(p[2], 7);  // the third locked index
  EXPECT_EQ(ib.GetIndex(12), 7);
  ClearLog();
  // 15 is past the locked range, so the write is refused with error code 1 and nothing is written.
  ib.SetIndex(15, 9);
  EXPECT_NE(LastError().find(std::string(sjis::kIBWriteOutsideLock) + "(Error Code = UNKNOWN ERROR ... $00000001)"),
            std::string::npos);
  ib.SetIndex(9, 9);
  // A read outside the lock returns 0 and logs its own read error.
  EXPECT_EQ(ib.GetIndex(15), 0);
  EXPECT_NE(LastError().find(sjis::kIBReadOutsideLock), std::string::npos);
  EXPECT_EQ(ib.GetIndex(-1), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], i == 2 ? 7 : 0);  // nothing else written
  // After the unlock, index access goes to the buffer directly; only the write to 12 landed.
  ib.Unlock();
  EXPECT_EQ(ib.RangeLocked, 0);
  EXPECT_EQ(ib.GetIndex(12), 7);
  EXPECT_EQ(ib.GetIndex(9), 0);
  EXPECT_EQ(ib.GetIndex(15), 0);
}

TEST_F(BufferTest, IndexAccessOutsideALockChecksTheBuffer) {
  TBXIndexBuffer ib(device.get(), 8, 0, POOL_MANAGED);
  for (int i = 0; i < 8; ++i) ib.SetIndex(i, uint16_t(100 + i));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ib.GetIndex(i), 100 + i);
  EXPECT_FALSE(LogHas("Error Code"));
  struct Case {
    int32_t i;
    bool write;
    const char* text;
  };
  // The valid range is 0 to Count - 1; each bad access returns 0 or writes nothing and logs error
  // code 1.
  const Case cases[] = {
      {8, false, sjis::kIBReadOutside},  {-1, false, sjis::kIBReadOutside},  {1000, false, sjis::kIBReadOutside},
      {8, true, sjis::kIBWriteOutside},  {-1, true, sjis::kIBWriteOutside},  {-32768, true, sjis::kIBWriteOutside},
  };
  for (const Case& c : cases) {
    ClearLog();
    if (c.write)
      ib.SetIndex(c.i, 1);
    else
      EXPECT_EQ(ib.GetIndex(c.i), 0);
    EXPECT_NE(LastError().find(std::string(c.text) + "(Error Code = UNKNOWN ERROR ... $00000001)"),
              std::string::npos)
        << c.i;
  }
  // None of the refused writes changed the buffer.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ib.GetIndex(i), 100 + i);
}

TEST_F(BufferTest, IndexAccessNestsInsideAWholeLock) {
  // The mesh code locks the whole buffer and then reads and writes indices.
  TBXIndexBuffer ib(device.get(), 6, 0, POOL_MANAGED);
  uint16_t* all = ib.Lock(0, 0, 0);
  ASSERT_NE(all, nullptr);
  // A whole lock does not count as a range lock.
  EXPECT_EQ(ib.RangeLocked, 0);
  for (int i = 0; i < 6; ++i) all[i] = uint16_t(i * 3);
  // Inside the whole lock, index access uses the outer lock's memory: 4 * 3 = 12.
  EXPECT_EQ(ib.GetIndex(4), 12);
  ib.SetIndex(5, 99);
  EXPECT_EQ(all[5], 99);
  // The inner access leaves the outer lock's pointer and range as they were.
  EXPECT_EQ(ib.Data, all);  // the inner locks came and went
  EXPECT_EQ(ib.RangeLocked, 0);
  EXPECT_EQ(ib.LockLast, 5);
  ib.Unlock();
  EXPECT_EQ(ib.GetIndex(5), 99);
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(BufferTest, ManagedContentSurvivesAModeChangeDynamicComesBackEmpty) {
  TBXVertexBuffer managed(device.get(), 4, 8, 0, 0, POOL_MANAGED);
  TBXVertexBuffer dynamic(device.get(), 4, 8, USAGE_DYNAMIC, 0, POOL_DEFAULT);
  TBXIndexBuffer indices(device.get(), 6, 0, POOL_MANAGED);
  uint8_t pattern[32];
  // 32 bytes, valued 1 to 32, fill the 4 vertices of 8 bytes each.
  std::iota(pattern, pattern + 32, 1);
  std::memcpy(managed.Lock(0, 0, 0), pattern, 32);
  managed.Unlock();
  std::memcpy(dynamic.Lock(0, 0, 0), pattern, 32);
  dynamic.Unlock();
  for (int i = 0; i < 6; ++i) indices.SetIndex(i, uint16_t(i + 40));

  Switch();
  ASSERT_NE(managed.Buffer, nullptr);
  ASSERT_NE(dynamic.Buffer, nullptr);
  // Managed content is restored from the kept copy after the switch.
  EXPECT_EQ(std::memcmp(managed.Lock(0, 0, LOCK_READONLY), pattern, 32), 0);
  managed.Unlock();
  const uint8_t* d = static_cast<const uint8_t*>(dynamic.Lock(0, 0, LOCK_READONLY));
  // The dynamic buffer comes back without its old content.
  EXPECT_NE(std::memcmp(d, pattern, 32), 0);
  dynamic.Unlock();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(indices.GetIndex(i), i + 40);
  // The managed copy stays allocated after the switch; a dynamic buffer never gets one.
  EXPECT_TRUE(managed.Copy.has_value());  // the copy stays allocated
  EXPECT_FALSE(dynamic.Copy.has_value());
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(BufferTest, ResetKeepsManagedBuffersAndRemakesDefaultOnes) {
  TBXVertexBuffer managed(device.get(), 4, 8, 0, 0, POOL_MANAGED);
  TBXIndexBuffer dynamic(device.get(), 4, USAGE_DYNAMIC, POOL_DEFAULT);
  VertexBuffer* before = managed.Buffer;
  std::memset(managed.Lock(0, 0, 0), 0x5A, 32);
  managed.Unlock();
  LoseAndReset();
  // The Reset keeps the managed buffer object itself, not a new one with copied data.
  EXPECT_EQ(managed.Buffer, before);
  // Vertex 3 starts at byte 24, so [7] is byte 31, the last one written.
  EXPECT_EQ(static_cast<uint8_t*>(managed.Lock(3, 1, LOCK_READONLY))[7], 0x5A);
  managed.Unlock();
  ASSERT_NE(dynamic.Buffer, nullptr);
  EXPECT_EQ(dynamic.Count, 4);
  // The Reset made no copy; only a mode switch does.
  EXPECT_FALSE(managed.Copy.has_value());
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(BufferTest, RecreateDropsTheCopyOnlyForANewCount) {
  TBXVertexBuffer vb(device.get(), 4, 8, 0, 0, POOL_MANAGED);
  std::memset(vb.Lock(0, 0, 0), 7, 32);
  vb.Unlock();
  Switch();
  ASSERT_TRUE(vb.Copy.has_value());
  // The same count keeps the copy, so its content can still be restored.
  EXPECT_EQ(vb.Recreate(4), D3D_OK);
  EXPECT_TRUE(vb.Copy.has_value());
  EXPECT_EQ(vb.Recreate(6), D3D_OK);
  EXPECT_FALSE(vb.Copy.has_value());
  EXPECT_EQ(vb.Count, 6);
  BufferDesc d{};
  vb.Buffer->GetDesc(&d);
  // A new count drops the copy and sizes the buffer to 6 * 8 = 48 bytes.
  EXPECT_EQ(d.Size, 48u);

  TBXIndexBuffer ib(device.get(), 4, 0, POOL_MANAGED);
  ib.SetIndex(0, 1);
  Switch();
  ASSERT_TRUE(ib.Copy.has_value());
  ib.Recreate(4);
  EXPECT_TRUE(ib.Copy.has_value());
  ib.Recreate(2);
  EXPECT_FALSE(ib.Copy.has_value());
  ClearLog();
  // A negative count is refused with 1, and the buffer and count stay as they were.
  EXPECT_EQ(ib.Recreate(-1), 1);  // refused, the buffer stays
  EXPECT_EQ(ib.Count, 2);
  EXPECT_NE(ib.Buffer, nullptr);
}

TEST_F(BufferTest, BuffersWithoutADeviceWaitForIt) {
  Null().failCreateDevice = 1;
  Switch();
  ASSERT_FALSE(device->HasDevice());
  TBXVertexBuffer vb(device.get(), 4, 8, 0, 0, POOL_MANAGED);
  TBXIndexBuffer ib(device.get(), 4, USAGE_DYNAMIC, POOL_DEFAULT);
  // No buffer exists until a device does.
  EXPECT_EQ(vb.Buffer, nullptr);
  ClearLog();
  // The lock fails and is logged; the following Unlock is accepted with nothing locked.
  EXPECT_EQ(vb.Lock(0, 0, 0), nullptr);
  EXPECT_NE(LastError().find(sjis::kVBLockFailed), std::string::npos);
  vb.Unlock();
  EXPECT_EQ(ib.GetIndex(1), 0);
  ib.SetIndex(1, 5);
  EXPECT_TRUE(device->TryRecover());
  ASSERT_TRUE(device->HasDevice());
  // The retry's rebuild creates the waiting buffers.
  ASSERT_NE(vb.Buffer, nullptr);
  ASSERT_NE(ib.Buffer, nullptr);
  // Written again, since the earlier write had no buffer to land in.
  ib.SetIndex(1, 5);
  EXPECT_EQ(ib.GetIndex(1), 5);
}

TEST_F(BufferTest, BuffersRegisterAndOutliveTheDeviceSafely) {
  auto vb = std::make_unique<TBXVertexBuffer>(device.get(), 4, 8, 0, 0, POOL_MANAGED);
  {
    TBXIndexBuffer ib(device.get(), 4, 0, POOL_MANAGED);
    // Each buffer registers on construction, so consecutive constructions get consecutive IDs.
    EXPECT_EQ(ib.ID, vb->ID + 1);
    EXPECT_EQ(device->Resources().size(), 2u);
    EXPECT_EQ(device->Resources()[1].OwnerClass, "TBXIndexBuffer");
  }
  // Leaving scope unregisters the index buffer.
  EXPECT_EQ(device->Resources().size(), 1u);
  device.reset();
  // Destroying the device detaches the buffer and clears its device and buffer pointers, so its
  // own destructor later runs without a device.
  EXPECT_EQ(vb->Device, nullptr);
  EXPECT_EQ(vb->Buffer, nullptr);
  EXPECT_EQ(Null().liveDevices, 0);
  vb.reset();
}

}  // namespace
