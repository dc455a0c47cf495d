// The device component: owns the graphics device of the program's one
// window, switches between windowed and full-screen modes, resets a lost
// device, keeps the registry of device-dependent resources (textures,
// buffers, meshes, scenes, the sprite manager's targets) and writes the
// graphics debug log "Brennox_DebugLog.txt" beside the executable.
//
// Recovery: a device that cannot be created (or a Reset that fails) leaves
// the component without a usable device instead of pretending success.
// Every device call made through the component, a texture or a buffer is
// then a no-op, and the registered resources keep what they need to come
// back (texture backups, buffer copies). The main loop calls TryRecover()
// once per pass before it steps or draws:
//
//   bool wasReady = Brennox1->Ready();
//   if (!Brennox1->TryRecover()) return;  // lost, or no device (yet)
//   if (!wasReady) { /* just reset or re-created: restore, draw next pass */ }
//
// TryRecover() returns true when the device is ready for drawing once it
// returns. It does nothing while the device is lost, resets it once it can
// be reset, and re-runs a failed device creation (the last mode switch, with
// the same settings) at most every RecoverIntervalMs. A failed Reset keeps
// the resources released and is tried again on a later call. The next mode
// switch also starts afresh. Code that talks to `Device` directly tests
// HasDevice() (or Ready()) first.
//
// Halting: with bxoHaltOnError set, a failed check writes its log line and
// ends the program with std::exit(EXIT_FAILURE).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/gfx/Gfx.h"

namespace plat::app {
class Window;
}

// ---------------------------------------------------------------------------
// Debug options (a Pascal-style set of three members).

enum TBXDebugOption : uint8_t { bxoHaltOnError = 0, bxoDebugMessage = 1, bxoDetailedLog = 2 };

class TBXDebugOptions {
 public:
  constexpr TBXDebugOptions() = default;
  constexpr TBXDebugOptions(std::initializer_list<TBXDebugOption> members) {
    for (TBXDebugOption m : members) bits_ |= uint8_t(1u << m);
  }
  static constexpr TBXDebugOptions FromBits(uint8_t bits) {
    TBXDebugOptions o;
    o.bits_ = bits & 7;
    return o;
  }
  static constexpr TBXDebugOptions All() { return FromBits(7); }
  constexpr bool Has(TBXDebugOption m) const { return (bits_ >> m) & 1; }
  constexpr uint8_t Bits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TBXDebugOptions&) const = default;

 private:
  uint8_t bits_ = 0;
};

// ---------------------------------------------------------------------------
// Preferred formats and the sprite vertex format.

using TBXFormatList = std::vector<plat::gfx::Format>;

inline const TBXFormatList FormatsOpaque{plat::gfx::FMT_X8R8G8B8, plat::gfx::FMT_R8G8B8, plat::gfx::FMT_R5G6B5,
                                         plat::gfx::FMT_X1R5G5B5};
inline const TBXFormatList FormatsAlpha{plat::gfx::FMT_A8R8G8B8, plat::gfx::FMT_A4R4G4B4, plat::gfx::FMT_A1R5G5B5};
inline const TBXFormatList FormatsDepth{plat::gfx::FMT_D32, plat::gfx::FMT_D24X8, plat::gfx::FMT_D16_LOCKABLE,
                                        plat::gfx::FMT_D16};

// Pre-transformed position, diffuse, specular, two texture-coordinate sets
// (the 40-byte sprite vertex).
constexpr uint32_t SpriteFVF = 0x2C4;

// ---------------------------------------------------------------------------
// Log and checks (shared by every engine unit that logs graphics work).

// Unit-wide log state. LogIndent is the nesting level (two blanks each),
// LogLineCount the lines written this run.
struct TBrennoxLogState {
  bool LogEnabled = false;
  bool LogDetailed = false;
  bool HaltOnError = false;
  int LogIndent = 0;
  int LogLineCount = 0;
};
TBrennoxLogState& BrennoxLogState();

// Where the log goes: "<program folder>/Brennox_DebugLog.txt" unless a path
// was set here (tests point it into their own temporary folder; an empty
// path returns to the default).
void BrennoxSetLogPath(const std::string& path);
std::string BrennoxLogPath();

// A result of 0 passes silently. Anything else (a failed result, the
// remaining count of a Release, or 1 for the caller's own errors) writes
// Message + "(Error Code = <name>)" to the log and, with HaltOnError, ends
// the program. Returns result either way.
int32_t BrennoxCheck(int32_t result, const std::string& message);
// One log line when LogEnabled: "#%.5d | <indent><message>". The first line
// of a run truncates the file. A log that cannot be written is not fatal.
void BrennoxWriteLog(const std::string& message);
// The same as BrennoxWriteLog (the mesh and scene library call it so).
void BrennoxLog(const std::string& message);
// Only when LogDetailed is also set; the progress lines use it.
void BrennoxLogDetail(const std::string& message);
// Raise and lower the indentation of the following lines.
void BrennoxLogIndent();
void BrennoxLogOutdent();

// printf-style formatting into a std::string (C locale numbers).
std::string BrennoxFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Names: "D3D_OK", "D3DERR_..." (several with one trailing blank), or
// "UNKNOWN ERROR ... $%.8x".
std::string GetD3DErrorName(int32_t code);
// "A8R8G8B8", "D24X8", "DXT1" ...; "UNKNOWN" for anything else.
std::string GetFormatName(uint32_t format);

// Class name of an object for the log (demangled; "TBXTexture").
std::string BrennoxClassName(const std::type_info& type);

// ---------------------------------------------------------------------------
// The resource registry.

using TBXNotify = std::function<void()>;

struct TBXResourceDesc {
  int32_t ID = 0;
  std::string Name;
  const void* Owner = nullptr;  // the resource object (not owned)
  std::string OwnerClass;       // its class name, for the log
  TBXNotify OnRelease;          // before the device is released
  TBXNotify OnRebuild;          // after a new device was created
  TBXNotify OnLost;             // before a Reset (default-pool objects)
  TBXNotify OnReset;            // after a Reset
  // Called instead of OnRelease when the component is destroyed while the
  // resource is still registered: release every device object and forget
  // the component (its destructor must not unregister any more).
  TBXNotify OnDetach;
};

// ---------------------------------------------------------------------------

class TBrennox {
 public:
  // DebugOption := all three options, no reference device, hardware vertex
  // processing allowed. No device yet: call Loaded() once the window's
  // settings are in place.
  explicit TBrennox(plat::app::Window* Owner);
  // Frees what is left in the registry (see RegisterResource), releases the
  // device and the factory.
  ~TBrennox();
  TBrennox(const TBrennox&) = delete;
  TBrennox& operator=(const TBrennox&) = delete;

  // Creates the factory, the registry and a first windowed device of the
  // window's client size (no depth buffer). A null window gives 640 x 480.
  void Loaded();

  void ToWindowMode(int32_t Width, int32_t Height, const TBXFormatList& DepthFormats, uint32_t PresentationInterval,
                    uint32_t SwapEffect, uint32_t MultiSampleType, uint32_t Adapter);
  void ToFullScreen(int32_t Width, int32_t Height, plat::gfx::Format Format, const TBXFormatList& DepthFormats,
                    uint32_t RefreshRate, uint32_t PresentationInterval, uint32_t SwapEffect, uint32_t MultiSampleType,
                    uint32_t Adapter);

  // True when the adapter's mode list for Format holds exactly this mode.
  bool IsDisplayModeAvailable(uint32_t Adapter, uint32_t Width, uint32_t Height, uint32_t RefreshRate,
                              plat::gfx::Format Format);
  // The adapter's current (desktop) mode; zeros without a factory.
  plat::gfx::DisplayMode GetDisplayMode(uint32_t Adapter);
  // Back buffer Index of swap chain 0 (no reference added); null when out of range.
  plat::gfx::Surface* GetBackBuffer(int32_t Index) const;

  // Brackets a Reset with OnLost / OnReset of every resource. True on
  // success; on failure the resources stay released and the device is left
  // for TryRecover().
  bool ResetDevice();

  // The main loop's entry, once per pass (see the top of this file): true
  // when the device can draw after the call.
  bool TryRecover();
  // A device exists (it may still be lost).
  bool HasDevice() const { return Device != nullptr; }
  // A device exists, TryRecover() last found it not lost, and no Reset is
  // outstanding.
  bool Ready() const { return Device != nullptr && !FResetPending && !FDeviceLost; }

  // Registers a resource; the ID counts up from 0 and is never reused.
  template <class T>
  int32_t RegisterResource(const T* Owner, const std::string& Name, TBXNotify OnRelease, TBXNotify OnRebuild,
                           TBXNotify OnLost, TBXNotify OnReset, TBXNotify OnDetach = {}) {
    return RegisterResourceNamed(Owner, BrennoxClassName(typeid(*Owner)), Name, std::move(OnRelease),
                                 std::move(OnRebuild), std::move(OnLost), std::move(OnReset), std::move(OnDetach));
  }
  int32_t RegisterResourceNamed(const void* Owner, const std::string& OwnerClass, const std::string& Name,
                                TBXNotify OnRelease, TBXNotify OnRebuild, TBXNotify OnLost, TBXNotify OnReset,
                                TBXNotify OnDetach = {});
  void UnregisterResource(int32_t ID);
  void ReleaseAllResources();
  void RebuildAllResources();
  const std::vector<TBXResourceDesc>& Resources() const { return FResources; }

  void SetDebugOption(TBXDebugOptions Options);

  // Settings (set them before Loaded()).
  TBXDebugOptions DebugOption = TBXDebugOptions::All();
  bool UseREFDevice = false;
  bool UseSoftwareVertexProcessing = false;

  // State (read it; the component changes it).
  plat::gfx::Direct3D* Direct3D = nullptr;
  plat::gfx::Device* Device = nullptr;
  std::vector<plat::gfx::Surface*> BackBuffers;
  plat::gfx::Surface* DepthStencil = nullptr;
  int32_t BackBufferCount = 0;
  bool Windowed = true;
  plat::gfx::Format BackBufferFormat = plat::gfx::FMT_UNKNOWN;
  uint32_t BackBufferWidth = 0;
  uint32_t BackBufferHeight = 0;
  plat::app::Window* Control = nullptr;
  plat::gfx::PresentParameters PresentParams{};
  uint32_t Adapter = 0;
  plat::gfx::DevType DeviceType = plat::gfx::DEVTYPE_HAL;
  int32_t NextResourceID = 0;
  // TryRecover() re-runs a failed device creation at most this often.
  uint32_t RecoverIntervalMs = 500;

 private:
  void InitDisplay(uint32_t Adapter, bool Windowed, const plat::gfx::DisplayMode& Mode, uint32_t MultiSampleType,
                   const TBXFormatList& DepthFormats, uint32_t SwapEffect, uint32_t PresentationInterval);
  bool CreateDevice(uint32_t Adapter, plat::gfx::DevType DeviceType, plat::gfx::PresentParameters& Params,
                    uint32_t BehaviourFlags, plat::app::Window* FocusWindow);
  void ReleaseDevice();
  plat::gfx::Format FindDepthStencilFormat(uint32_t Adapter, plat::gfx::DevType DeviceType,
                                           plat::gfx::PresentParameters& Params, const TBXFormatList& DepthFormats);
  void FetchSurfaces();
  void DropSurfaces();
  void CallEach(TBXNotify TBXResourceDesc::*Callback);

  std::vector<TBXResourceDesc> FResources;
  bool FLoaded = false;
  bool FResetPending = false;   // a Reset failed; the resources are still released
  bool FResourcesLost = false;  // OnLost ran and OnReset has not yet
  bool FDeviceLost = false;     // TryRecover() found the device lost or waiting for a Reset
  // Re-runs the last mode switch (or the start-up) that ended without a device.
  std::function<void()> FRetry;
  uint32_t FLastRetryMs = 0;
  bool FRetried = false;
};
