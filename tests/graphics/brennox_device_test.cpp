// The device component on the null backend: start-up, mode switches, the
// resource registry and its callbacks, lost devices and recovery.
#include <algorithm>
#include <string>
#include <vector>

#include "brennox_fixture.h"
#include "brennox_messages.h"
#include "platform/app/Window.h"
#include "platform/base/Time.h"

using namespace bxtest;
using namespace plat::gfx;

namespace {

// Polymorphic base for the resource owner; RegistryIdsAreNeverReused expects the registry's
// OwnerClass to name the derived TRecorded, not this base.
struct Owner {
  virtual ~Owner() = default;
};
// The concrete owner passed to every registration in this file; its qualified name, anonymous
// namespace included, is what the registry stores as OwnerClass.
struct TRecorded : Owner {};

// Adds to the shared fixture a recorder that turns registry callbacks into strings in firing
// order, and a lookup of the calls the null backend saw.
class BrennoxDeviceTest : public BrennoxTest {
 protected:
  // Registers an entry whose callbacks append "<what> <tag>" to events;
  // the callbacks named in skip stay unassigned.
  int32_t Record(const std::string& tag, const std::string& skip = "") {
    // Builds one callback per slot; a slot whose word appears in skip gets an empty TBXNotify, so
    // the registry sees it as unassigned. Example: skip "release rebuild" leaves release and
    // rebuild empty while lost and reset still record.
    auto cb = [this, tag, skip](const char* what) -> TBXNotify {
      // Substring test: with the default empty skip, find never matches, so all four slots get
      // callbacks.
      if (skip.find(what) != std::string::npos) return {};
      // what points at a string literal with static storage duration, so the pointer is still
      // valid when the device fires the callback long after Record returns.
      return [this, tag, what] { events.push_back(std::string(what) + " " + tag); };
    };
    // Slot order is release, rebuild, lost, reset; the returned value is the registry ID the test
    // later passes to UnregisterResource.
    return device->RegisterResource(&owner, tag, cb("release"), cb("rebuild"), cb("lost"), cb("reset"));
  }
  // Scans every recorded backend call and keeps overwriting found, so the result is the most
  // recent call with that name, or nullptr when there was none.
  const NullCall* LastCall(const std::string& name) const {
    const NullCall* found = nullptr;
    for (const NullCall& c : Null().calls)
      if (c.name == name) found = &c;
    return found;
  }

  // Lives as long as the fixture, so the address handed to RegisterResource stays valid for every
  // entry the test makes.
  TRecorded owner;
  // Tests compare the whole vector, so both the order and the count of callbacks are checked.
  std::vector<std::string> events;
};

TEST_F(BrennoxDeviceTest, StartupMakesAWindowedDeviceWithoutDepthBuffer) {
  TBrennox& b = MakeDevice();
  ASSERT_TRUE(b.HasDevice());
  EXPECT_TRUE(b.Ready());
  EXPECT_TRUE(b.Windowed);
  EXPECT_EQ(b.BackBufferWidth, 640u);  // no window: 640 x 480
  EXPECT_EQ(b.BackBufferHeight, 480u);
  EXPECT_EQ(b.BackBufferFormat, Null().desktop.Format);
  EXPECT_EQ(b.BackBufferCount, 1);  // 0 asked, the device makes it 1
  ASSERT_EQ(b.BackBuffers.size(), 1u);
  // Index 0 is the one back buffer; 1 is past the end and -1 before the start, and both give
  // nullptr rather than touching BackBuffers.
  EXPECT_EQ(b.GetBackBuffer(0), b.BackBuffers[0]);
  EXPECT_EQ(b.GetBackBuffer(1), nullptr);
  EXPECT_EQ(b.GetBackBuffer(-1), nullptr);
  EXPECT_EQ(b.DepthStencil, nullptr);
  EXPECT_FALSE(b.PresentParams.EnableAutoDepthStencil);
  EXPECT_EQ(b.PresentParams.SwapEffect, SWAPEFFECT_DISCARD);
  EXPECT_EQ(b.PresentParams.PresentationInterval, 0u);
  EXPECT_EQ(b.DeviceType, DEVTYPE_HAL);
  // Start-up registers nothing in the resource registry, so the first ID a test gets is 0.
  EXPECT_EQ(b.NextResourceID, 0);

  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  // Start-up opens with an empty line at indent 0; each nesting level adds two spaces after the "|
  // ".
  EXPECT_EQ(lines[0], "#00001 | ");
  EXPECT_EQ(lines[1], std::string("#00002 | ") + sjis::kStartupBegin);
  EXPECT_EQ(lines[2], std::string("#00003 |   ") + sjis::kCreateD3D);
  EXPECT_TRUE(LogHas(sjis::kNoDepth));
  EXPECT_TRUE(LogHas("Driver : null"));
  EXPECT_TRUE(LogHas("VendorID : 00000000, DeviceID : 00000000, SubSysID : 00000000, Revision : 00000000"));
  EXPECT_FALSE(LogHas("Error Code"));
  // Every indent made during start-up is matched by an outdent, so the shared indent is back at
  // zero.
  EXPECT_EQ(BrennoxLogState().LogIndent, 0);
}

TEST_F(BrennoxDeviceTest, StartupLogWalksTheFirstWindowSwitchInOrder) {
  MakeDevice();
  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 10u);
  // The first switch releases a device that does not exist yet: the release
  // section still shows every step, with nothing to release.
  EXPECT_EQ(lines[3], std::string("#00004 |   ") + sjis::kStartWindowInit);
  // Blank lines at the current indent separate the log sections; the switch nests one level deeper
  // than the window initialisation.
  EXPECT_EQ(lines[4], "#00005 |   ");
  EXPECT_EQ(lines[5], std::string("#00006 |   ") + sjis::kToWindowBegin);
  EXPECT_EQ(lines[6], "#00007 |     ");
  EXPECT_EQ(lines[7], std::string("#00008 |     ") + sjis::kReleaseDeviceBegin);
  // Three levels deep, so six spaces: release-all sits inside release-device, inside the window
  // switch.
  EXPECT_EQ(lines[8], std::string("#00009 |       ") + sjis::kReleaseAll);
  EXPECT_EQ(lines[9], std::string("#00010 |     ") + sjis::kReleaseDeviceEnd);
}

TEST_F(BrennoxDeviceTest, ResetLogBracketsTheCallbacks) {
  TBrennox& b = MakeDevice();
  // Logs through BrennoxLogDetail, so these lines appear only because MakeDevice turned on
  // detailed logging.
  int32_t a = b.RegisterResource(&owner, "A", {}, {}, [] { BrennoxLogDetail("lost A"); },
                                 [] { BrennoxLogDetail("reset A"); });
  // Empties the file and zeroes the counter, so the Reset's lines are numbered from #00001.
  ClearLog();
  ASSERT_TRUE(b.ResetDevice());
  std::vector<std::string> lines = LogLines();
  std::vector<std::string> want{"#00001 | ", std::string("#00002 | ") + sjis::kResetBegin, "#00003 |   lost A",
                                "#00004 |   reset A", std::string("#00005 | ") + sjis::kResetEnd, "#00006 | "};
  // Exact equality: the callbacks' lines sit one level inside the begin and end markers, and the
  // Reset writes nothing else.
  EXPECT_EQ(lines, want);
  // Unregistered before TearDown destroys the device, so the entry is not treated as forgotten
  // (see DestroyReleasesTheDeviceAndDetachesForgottenResources).
  b.UnregisterResource(a);
}

// The reference device is chosen when asked for or when no hardware exists; hardware vertex
// processing is chosen only with the HAL device, no request for software and the
// transform-and-lighting cap present. Example: "no hardware T&L" stays HAL but gets software
// vertex processing.
TEST_F(BrennoxDeviceTest, DeviceTypeAndVertexProcessingFollowSettingsAndCaps) {
  struct Case {
    const char* name;
    bool useRef, softwareVP, hardware, hwTnL;
    DevType type;
    uint32_t flags;
  };
  const Case cases[] = {
      {"hardware T&L", false, false, true, true, DEVTYPE_HAL, CREATE_HARDWARE_VERTEXPROCESSING},
      {"software vertex processing asked", false, true, true, true, DEVTYPE_HAL, CREATE_SOFTWARE_VERTEXPROCESSING},
      {"no hardware T&L", false, false, true, false, DEVTYPE_HAL, CREATE_SOFTWARE_VERTEXPROCESSING},
      {"reference device asked", true, false, true, true, DEVTYPE_REF, CREATE_SOFTWARE_VERTEXPROCESSING},
      {"no hardware", false, false, false, true, DEVTYPE_REF, CREATE_SOFTWARE_VERTEXPROCESSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's device is destroyed before the control block is cleared, so each case
    // starts with no device and fresh backend settings.
    device.reset();
    ResetNullControl();
    Null().hardwareAvailable = c.hardware;
    // Clears only the transform-and-lighting bit from the default caps, leaving the other device
    // caps as they were.
    if (!c.hwTnL) Null().caps.DevCaps &= ~DEVCAPS_HWTRANSFORMANDLIGHT;
    device = std::make_unique<TBrennox>(nullptr);
    // Empty options turn logging off for these cases.
    device->DebugOption = {};
    device->UseREFDevice = c.useRef;
    device->UseSoftwareVertexProcessing = c.softwareVP;
    device->Loaded();
    ASSERT_TRUE(device->HasDevice());
    EXPECT_EQ(device->DeviceType, c.type);
    const NullCall* call = LastCall("CreateDevice");
    ASSERT_NE(call, nullptr);
    // In the recorded CreateDevice arguments, index 1 holds the device type and index 2 the
    // behaviour flags.
    EXPECT_EQ(call->args[1], c.type);
    EXPECT_EQ(call->args[2], c.flags);
  }
}

// IDs come from NextResourceID and only grow: A=0, B=1, A is removed, C still gets 2, and the
// counter stands at 3.
TEST_F(BrennoxDeviceTest, RegistryIdsAreNeverReused) {
  TBrennox& b = MakeDevice();
  int32_t a = Record("A");
  int32_t bId = Record("B");
  b.UnregisterResource(a);
  int32_t c = Record("C");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(bId, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(b.NextResourceID, 3);
  // Resources() keeps the surviving entries in registration order with no gap where A was.
  ASSERT_EQ(b.Resources().size(), 2u);
  EXPECT_EQ(b.Resources()[0].Name, "B");
  EXPECT_EQ(b.Resources()[1].Name, "C");
  EXPECT_EQ(b.Resources()[0].OwnerClass, "(anonymous namespace)::TRecorded");

  // An ID that is not registered is reported and changes nothing.
  b.UnregisterResource(5);
  // Unknown IDs are reported like error code 1, which prints as the unknown-code text.
  EXPECT_TRUE(LogHas(std::string(sjis::kUnregisterUnknown5) + "(Error Code = UNKNOWN ERROR ... $00000001)"));
  EXPECT_EQ(b.Resources().size(), 2u);
  b.UnregisterResource(bId);
  b.UnregisterResource(c);
}

TEST_F(BrennoxDeviceTest, ResetBracketsTheResetWithLostAndResetInRegistrationOrder) {
  TBrennox& b = MakeDevice();
  // Callbacks note how many Resets the device has seen when they run.
  auto mark = [this](const std::string& what) -> TBXNotify {
    return [this, what] { events.push_back(what + "@" + std::to_string(CallCount("Reset"))); };
  };
  int32_t a = b.RegisterResource(&owner, "A", mark("release A"), mark("rebuild A"), mark("lost A"), mark("reset A"));
  // B has no OnLost, so it is skipped in the lost phase but still gets its OnReset.
  int32_t n = b.RegisterResource(&owner, "B", {}, {}, {}, mark("reset B"));  // no OnLost
  int32_t c = b.RegisterResource(&owner, "C", {}, {}, mark("lost C"), mark("reset C"));
  ASSERT_TRUE(b.ResetDevice());
  // All OnLost callbacks run before the Reset and all OnReset callbacks after it, each phase in
  // registration order.
  EXPECT_EQ(events, (std::vector<std::string>{"lost A@0", "lost C@0", "reset A@1", "reset B@1", "reset C@1"}));
  EXPECT_EQ(b.BackBuffers.size(), 1u);
  // The back buffer is fetched again after the Reset, so the list is not left empty.
  EXPECT_NE(b.BackBuffers[0], nullptr);
  for (int32_t id : {a, n, c}) b.UnregisterResource(id);
}

TEST_F(BrennoxDeviceTest, ModeSwitchReleasesAllThenRebuildsAll) {
  TBrennox& b = MakeDevice();
  int32_t a = Record("A");
  // B keeps only lost and reset, so a mode switch, which uses release and rebuild, passes it by.
  int32_t n = Record("B", "release rebuild");
  int32_t c = Record("C");
  // The requested 800x600 R5G6B5 mode at 60 Hz is listed, so the full-screen switch can find it.
  Null().modes = {{800, 600, 60, FMT_X8R8G8B8}, {800, 600, 60, FMT_R5G6B5}};
  b.ToFullScreen(800, 600, FMT_R5G6B5, FormatsDepth, 60, PRESENT_INTERVAL_ONE, SWAPEFFECT_DISCARD, 0, 0);
  // A switch releases every entry first and only then rebuilds them, both in registration order.
  EXPECT_EQ(events, (std::vector<std::string>{"release A", "release C", "rebuild A", "rebuild C"}));
  ASSERT_TRUE(b.HasDevice());
  EXPECT_FALSE(b.Windowed);
  EXPECT_EQ(b.BackBufferWidth, 800u);
  EXPECT_EQ(b.BackBufferFormat, FMT_R5G6B5);
  EXPECT_EQ(b.PresentParams.FullScreenRefreshRateInHz, 60u);
  EXPECT_EQ(b.PresentParams.PresentationInterval, PRESENT_INTERVAL_ONE);
  // D32 heads FormatsDepth and the backend accepts it here, so it becomes the depth format.
  EXPECT_EQ(b.PresentParams.AutoDepthStencilFormat, FMT_D32);
  EXPECT_NE(b.DepthStencil, nullptr);

  events.clear();
  b.ToWindowMode(1024, 768, FormatsDepth, 0, SWAPEFFECT_DISCARD, 0, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"release A", "release C", "rebuild A", "rebuild C"}));
  EXPECT_TRUE(b.Windowed);
  EXPECT_EQ(b.BackBufferWidth, 1024u);
  EXPECT_EQ(b.BackBufferHeight, 768u);
  // The requested size is used, but the format comes from the desktop, unlike the full-screen
  // switch, which took the requested R5G6B5.
  EXPECT_EQ(b.BackBufferFormat, Null().desktop.Format);  // a window takes the desktop's format
  // A window has no refresh rate of its own, so the value goes back to 0.
  EXPECT_EQ(b.PresentParams.FullScreenRefreshRateInHz, 0u);
  // The old device is released before the new one is created, so only one device is alive after
  // two switches.
  EXPECT_EQ(Null().liveDevices, 1);
  for (int32_t id : {a, n, c}) b.UnregisterResource(id);
}

TEST_F(BrennoxDeviceTest, DisplayModesMatchExactly) {
  TBrennox& b = MakeDevice();
  // Only these three modes exist; a mode is available only when width, height, refresh rate and
  // format all match one entry.
  Null().modes = {{640, 480, 75, FMT_X8R8G8B8}, {800, 600, 60, FMT_X8R8G8B8}, {640, 480, 60, FMT_R5G6B5}};
  struct Case {
    uint32_t w, h, hz;
    Format f;
    bool available;
  };
  const Case cases[] = {
      {640, 480, 60, FMT_X8R8G8B8, false},  // listed at 75 Hz only
      {640, 480, 75, FMT_X8R8G8B8, true},   {800, 600, 60, FMT_X8R8G8B8, true},
      {800, 600, 60, FMT_R5G6B5, false},    {640, 480, 60, FMT_R5G6B5, true},
      {640, 400, 60, FMT_R5G6B5, false},    {1024, 768, 60, FMT_X8R8G8B8, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(b.IsDisplayModeAvailable(0, c.w, c.h, c.hz, c.f), c.available) << c.w << "x" << c.h << "@" << c.hz;
  // Adapter 1 is refused here even for a listed mode.
  EXPECT_FALSE(b.IsDisplayModeAvailable(1, 800, 600, 60, FMT_X8R8G8B8));
  Null().desktop = {1280, 1024, 75, FMT_X8R8G8B8};
  // GetDisplayMode reads the desktop as it is now, not as it was at start-up, since the desktop
  // was changed after MakeDevice.
  EXPECT_EQ(b.GetDisplayMode(0), (DisplayMode{1280, 1024, 75, FMT_X8R8G8B8}));
}

// The order of the requested list decides, not the adapter's order. Example: with D16, D24X8 and
// D16_LOCKABLE accepted, D32 is skipped and D24X8, the first accepted entry of FormatsDepth, wins.
TEST_F(BrennoxDeviceTest, DepthFormatIsTheFirstOfTheListThatTheAdapterTakes) {
  struct Case {
    std::vector<Format> accepted;
    Format expected;
  };
  const Case cases[] = {
      {{FMT_D16, FMT_D24X8, FMT_D16_LOCKABLE, FMT_D32}, FMT_D32},
      {{FMT_D16, FMT_D24X8, FMT_D16_LOCKABLE}, FMT_D24X8},
      {{FMT_D16, FMT_D16_LOCKABLE}, FMT_D16_LOCKABLE},
      {{FMT_D16}, FMT_D16},
      {{FMT_D24S8}, FMT_UNKNOWN},
  };
  TBrennox& b = MakeDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(GetFormatName(c.expected));
    Null().depthFormats = c.accepted;
    // Emptied per case so LogHas sees only this switch's lines.
    ClearLog();
    b.ToWindowMode(640, 480, FormatsDepth, 0, SWAPEFFECT_DISCARD, 0, 0);
    ASSERT_TRUE(b.HasDevice());  // no usable format: a device without depth buffer
    EXPECT_EQ(b.PresentParams.AutoDepthStencilFormat, c.expected);
    EXPECT_EQ(b.PresentParams.EnableAutoDepthStencil, c.expected != FMT_UNKNOWN);
    EXPECT_EQ(b.DepthStencil != nullptr, c.expected != FMT_UNKNOWN);
    EXPECT_EQ(LogHas(sjis::kNoDepth), c.expected == FMT_UNKNOWN);
  }
  // An empty list asks for no depth buffer at all.
  Null().depthFormats = {FMT_D32};
  // An empty list asks for no depth buffer, even though the adapter would accept D32.
  b.ToWindowMode(640, 480, {}, 0, SWAPEFFECT_DISCARD, 0, 0);
  EXPECT_FALSE(b.PresentParams.EnableAutoDepthStencil);
  EXPECT_EQ(b.DepthStencil, nullptr);
}

TEST_F(BrennoxDeviceTest, FailedStartupLeavesNoDeviceAndRecovers) {
  // The count of coming CreateDevice calls that fail; here only the one made at start-up.
  Null().failCreateDevice = 1;
  TBrennox& b = MakeDevice();
  EXPECT_FALSE(b.HasDevice());
  EXPECT_FALSE(b.Ready());
  EXPECT_TRUE(b.BackBuffers.empty());
  EXPECT_TRUE(LogHas(std::string(sjis::kCreateDeviceFailed) + "(Error Code = D3DERR_NOTAVAILABLE)"));
  int32_t a = Record("A");
  // Registering without a device fires no callback; the entry waits for a device to be created.
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(b.ResetDevice());  // nothing to reset

  // The next pass creates the device and rebuilds.
  EXPECT_TRUE(b.TryRecover());
  ASSERT_TRUE(b.HasDevice());
  EXPECT_EQ(b.BackBufferWidth, 640u);
  EXPECT_EQ(events, (std::vector<std::string>{"rebuild A"}));  // nothing was there to release
  // Once a device is ready, TryRecover has nothing to do and returns true.
  EXPECT_TRUE(b.TryRecover());
  b.UnregisterResource(a);
}

TEST_F(BrennoxDeviceTest, FailedSwitchRetriesTheSameSwitch) {
  TBrennox& b = MakeDevice();
  int32_t a = Record("A");
  Null().modes = {{800, 600, 60, FMT_X8R8G8B8}};
  // Two failures: the switch's own CreateDevice and the first retry, so only the second TryRecover
  // succeeds.
  Null().failCreateDevice = 2;
  b.ToFullScreen(800, 600, FMT_X8R8G8B8, FormatsDepth, 60, 1, SWAPEFFECT_DISCARD, 0, 0);
  EXPECT_FALSE(b.HasDevice());
  // The release ran once, when the switch dropped the old device; no rebuild, since no new device
  // appeared.
  EXPECT_EQ(events, (std::vector<std::string>{"release A"}));  // no rebuild on nothing
  EXPECT_FALSE(b.TryRecover());
  EXPECT_FALSE(b.HasDevice());
  EXPECT_TRUE(b.TryRecover());
  ASSERT_TRUE(b.HasDevice());
  // The retry repeats the failed full-screen switch with its parameters, not a windowed default.
  EXPECT_FALSE(b.Windowed);
  EXPECT_EQ(b.BackBufferWidth, 800u);
  EXPECT_EQ(events.back(), "rebuild A");
  EXPECT_EQ(std::count(events.begin(), events.end(), "rebuild A"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "release A"), 1);  // not again on nothing
  EXPECT_TRUE(b.TryRecover());
  b.UnregisterResource(a);
}

TEST_F(BrennoxDeviceTest, RecoveryAttemptsArePaced) {
  uint32_t now = 1000;
  // The first function supplies the current time, the second advances it on a sleep, so time moves
  // only when the test changes now.
  plat::time::SetClockForTesting([&] { return now; }, [&](uint32_t ms) { now += ms; });
  TBrennox& b = MakeDevice();
  b.RecoverIntervalMs = 500;
  // Enough failures that every attempt fails until the count is cleared.
  Null().failCreateDevice = 100;
  b.ToWindowMode(640, 480, {}, 0, SWAPEFFECT_DISCARD, 0, 0);
  int before = CallCount("CreateDevice");
  // The switch's own failed attempt does not delay the first retry; it tries at once.
  b.TryRecover();
  EXPECT_EQ(CallCount("CreateDevice"), before + 1);
  now += 100;
  // 100 ms after the last attempt is under the 500 ms interval, so no CreateDevice is made.
  b.TryRecover();
  EXPECT_EQ(CallCount("CreateDevice"), before + 1);
  now += 400;
  Null().failCreateDevice = 0;
  // 500 ms after the last attempt is enough for another try, which now succeeds.
  b.TryRecover();
  EXPECT_EQ(CallCount("CreateDevice"), before + 2);
  EXPECT_TRUE(b.HasDevice());
  // Restores the normal clock so later tests are not driven by this one's now.
  plat::time::SetClockForTesting({}, {});
}

TEST_F(BrennoxDeviceTest, LostDeviceWaitsThenResets) {
  TBrennox& b = MakeDevice();
  int32_t a = Record("A");
  EXPECT_TRUE(b.Ready());
  // While the device is lost, TryRecover does nothing but report failure: no Reset and no
  // callbacks.
  Null().cooperativeLevel = D3DERR_DEVICELOST;
  EXPECT_FALSE(b.TryRecover());
  EXPECT_FALSE(b.TryRecover());
  EXPECT_FALSE(b.Ready());
  EXPECT_EQ(CallCount("Reset"), 0);
  EXPECT_TRUE(events.empty());

  // Once the device can be reset, one TryRecover runs OnLost, the Reset and OnReset, and returns
  // true.
  Null().cooperativeLevel = D3DERR_DEVICENOTRESET;
  EXPECT_TRUE(b.TryRecover());  // reset: ready again
  EXPECT_TRUE(b.Ready());
  EXPECT_EQ(CallCount("Reset"), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"lost A", "reset A"}));
  EXPECT_TRUE(b.TryRecover());
  b.UnregisterResource(a);
}

TEST_F(BrennoxDeviceTest, FailedResetKeepsResourcesReleasedUntilAResetWorks) {
  TBrennox& b = MakeDevice();
  int32_t a = Record("A");
  Null().cooperativeLevel = D3DERR_DEVICENOTRESET;
  // Only the next Reset fails.
  Null().failReset = 1;
  EXPECT_FALSE(b.TryRecover());
  // OnLost has run but OnReset has not; the device object still exists, yet it is not ready and
  // holds no back buffer.
  EXPECT_EQ(events, (std::vector<std::string>{"lost A"}));  // no OnReset on a failed Reset
  EXPECT_TRUE(b.HasDevice());
  EXPECT_FALSE(b.Ready());
  EXPECT_TRUE(b.BackBuffers.empty());
  EXPECT_TRUE(LogHas(std::string(sjis::kResetFailed) + "(Error Code = D3DERR_DEVICELOST)"));

  EXPECT_TRUE(b.TryRecover());
  // The second attempt resets without calling OnLost again, since the entries were already
  // released.
  EXPECT_EQ(events, (std::vector<std::string>{"lost A", "reset A"}));  // OnLost ran once
  EXPECT_TRUE(b.Ready());
  EXPECT_EQ(b.BackBuffers.size(), 1u);
  EXPECT_TRUE(b.TryRecover());
  b.UnregisterResource(a);
}

TEST_F(BrennoxDeviceTest, MissingFactoryIsReportedAndRetried) {
  // The factory creation fails, so no device can even be tried for.
  Null().failCreateDirect3D = true;
  TBrennox& b = MakeDevice();
  EXPECT_EQ(b.Direct3D, nullptr);
  EXPECT_FALSE(b.HasDevice());
  EXPECT_TRUE(LogHas(std::string(sjis::kCreateD3DFailed) + "(Error Code = UNKNOWN ERROR ... $00000001)"));
  // The failure path still closes every indent it opened.
  EXPECT_EQ(BrennoxLogState().LogIndent, 0);
  EXPECT_FALSE(b.IsDisplayModeAvailable(0, 640, 480, 60, FMT_X8R8G8B8));
  // Nothing is created, but the requested switch is kept, and the later retry uses its 320 width.
  b.ToWindowMode(320, 240, FormatsDepth, 0, SWAPEFFECT_DISCARD, 0, 0);  // nothing to do it with
  EXPECT_FALSE(b.HasDevice());

  Null().failCreateDirect3D = false;
  // The retry creates the factory first and then the device for the pending switch.
  EXPECT_TRUE(b.TryRecover());
  ASSERT_NE(b.Direct3D, nullptr);
  ASSERT_TRUE(b.HasDevice());
  EXPECT_EQ(b.BackBufferWidth, 320u);  // the last switch asked for
}

TEST_F(BrennoxDeviceTest, ReleaseCountsAreChecked) {
  TBrennox& b = MakeDevice();
  Surface* extra = b.GetBackBuffer(0);
  // A second reference means the device's own Release leaves a count of 1, which is reported like
  // error code 1.
  extra->AddRef();  // somebody keeps the back buffer
  ClearLog();
  b.ToWindowMode(640, 480, {}, 0, SWAPEFFECT_DISCARD, 0, 0);
  EXPECT_TRUE(LogHas(std::string(sjis::kBackBufferFailed) + "(Error Code = UNKNOWN ERROR ... $00000001)"));
  // Drops the extra reference taken above.
  extra->Release();
}

TEST_F(BrennoxDeviceTest, DestroyReleasesTheDeviceAndDetachesForgottenResources) {
  TBrennox& b = MakeDevice();
  bool detached = false, released = false;
  // The seventh argument is OnDetach, which the device calls for entries still registered when it
  // is destroyed.
  b.RegisterResource(&owner, "leftover", [&] { released = true; }, {}, {}, {}, [&] { detached = true; });
  device.reset();
  EXPECT_TRUE(detached);
  // For a forgotten entry only OnDetach runs; OnRelease does not.
  EXPECT_FALSE(released);  // OnDetach stands in for OnRelease
  EXPECT_TRUE(LogHas(sjis::kNotFreed0));
  EXPECT_EQ(Null().liveDevices, 0);
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(BrennoxDeviceTest, WindowModeSizesTheClientAreaToTheBackBuffer) {
  std::unique_ptr<plat::app::Window> window(plat::app::Window::Create("bx", 320, 240));
  // Skips the test where no window can be made.
  if (!window) GTEST_SKIP() << "no video driver";
  device = std::make_unique<TBrennox>(window.get());
  device->DebugOption = {};
  device->Loaded();
  ASSERT_TRUE(device->HasDevice());
  // Given a window, the first device sizes its back buffer to the client area, not to 640 x 480.
  EXPECT_EQ(device->BackBufferWidth, 320u);  // the first device takes the client size
  EXPECT_EQ(device->BackBufferHeight, 240u);
  int x0 = 0, y0 = 0;
  window->GetPosition(x0, y0);
  // The switch resizes the client area to the new back buffer while keeping the window visible and
  // in the same place.
  device->ToWindowMode(640, 480, FormatsDepth, 0, SWAPEFFECT_DISCARD, 0, 0);
  EXPECT_EQ(window->ClientWidth(), 640);
  EXPECT_EQ(window->ClientHeight(), 480);
  EXPECT_TRUE(window->Visible());
  int x = 0, y = 0;
  window->GetPosition(x, y);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);
  EXPECT_EQ(device->PresentParams.DeviceWindow, window.get());
  // window is a local that is destroyed at the end of the body, before TearDown would destroy the
  // device, so the device goes first here while its window still exists.
  device.reset();
}

}  // namespace
