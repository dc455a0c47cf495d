// The device component, its log and its name tables.
#include "engine/graphics/Brennox9.h"

#include "engine/base/Format.h"

#include <cxxabi.h>

#include <algorithm>
#include <cfenv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"
#include "platform/base/Time.h"

using namespace plat::gfx;

namespace {

// Log and check texts (Shift-JIS).
namespace msg {
  // Brennoxリソース(%s)を登録します ID は %d(%s) です
  constexpr char kRegister[] = "Brennox\x83\x8a\x83\x5c\x81\x5b\x83\x58(%s)\x82\xf0\x93\x6f\x98\x5e\x82\xb5\x82\xdc\x82\xb7 ID \x82\xcd %d(%s) \x82\xc5\x82\xb7";
  // Brennoxリソース(%s) : ID %d(%s) を登録解除します
  constexpr char kUnregister[] = "Brennox\x83\x8a\x83\x5c\x81\x5b\x83\x58(%s) : ID %d(%s) \x82\xf0\x93\x6f\x98\x5e\x89\xf0\x8f\x9c\x82\xb5\x82\xdc\x82\xb7";
  // リストに入ってないBrennoxリソース(ID:%d)が、UnregisterResource手続きに渡されました
  constexpr char kUnregisterUnknown[] = "\x83\x8a\x83\x58\x83\x67\x82\xc9\x93\xfc\x82\xc1\x82\xc4\x82\xc8\x82\xa2" "Brennox\x83\x8a\x83\x5c\x81\x5b\x83\x58(ID:%d)\x82\xaa\x81\x41UnregisterResource\x8e\xe8\x91\xb1\x82\xab\x82\xc9\x93\x6e\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd";
  // 全てのBrennoxリソースを解放します
  constexpr char kReleaseAll[] = "\x91\x53\x82\xc4\x82\xcc" "Brennox\x83\x8a\x83\x5c\x81\x5b\x83\x58\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7";
  // 全てのBrennoxリソースを再構築します
  constexpr char kRebuildAll[] = "\x91\x53\x82\xc4\x82\xcc" "Brennox\x83\x8a\x83\x5c\x81\x5b\x83\x58\x82\xf0\x8d\xc4\x8d\x5c\x92\x7a\x82\xb5\x82\xdc\x82\xb7";
  // ■■■起動時の初期化をします■■■
  constexpr char kStartupBegin[] = "\x81\xa1\x81\xa1\x81\xa1\x8b\x4e\x93\xae\x8e\x9e\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x81\xa1\x81\xa1\x81\xa1";
  // Direct3Dを生成します
  constexpr char kCreateD3D[] = "Direct3D\x82\xf0\x90\xb6\x90\xac\x82\xb5\x82\xdc\x82\xb7";
  // Direct3Dオプジェクトすら生成できません、論外
  constexpr char kCreateD3DFailed[] = "Direct3D\x83\x49\x83\x76\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xb7\x82\xe7\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x41\x98\x5f\x8a\x4f";
  // ウィンドウのクライアント領域のサイズに合わせて初期化を開始します
  constexpr char kStartWindowInit[] = "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xcc\x83\x4e\x83\x89\x83\x43\x83\x41\x83\x93\x83\x67\x97\xcc\x88\xe6\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xc9\x8d\x87\x82\xed\x82\xb9\x82\xc4\x8f\x89\x8a\xfa\x89\xbb\x82\xf0\x8a\x4a\x8e\x6e\x82\xb5\x82\xdc\x82\xb7";
  // ■■■Brennox 起動しました■■■
  constexpr char kStartupEnd[] = "\x81\xa1\x81\xa1\x81\xa1" "Brennox \x8b\x4e\x93\xae\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
  // ■■■Windowモードへ移行します■■■
  constexpr char kToWindowBegin[] = "\x81\xa1\x81\xa1\x81\xa1Window\x83\x82\x81\x5b\x83\x68\x82\xd6\x88\xda\x8d\x73\x82\xb5\x82\xdc\x82\xb7\x81\xa1\x81\xa1\x81\xa1";
  // ■■■Windowモードへ移行しました■■■
  constexpr char kToWindowEnd[] = "\x81\xa1\x81\xa1\x81\xa1Window\x83\x82\x81\x5b\x83\x68\x82\xd6\x88\xda\x8d\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
  // ■■■フルスクリーンモードへ移行します■■■
  constexpr char kToFullBegin[] = "\x81\xa1\x81\xa1\x81\xa1\x83\x74\x83\x8b\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x82\x81\x5b\x83\x68\x82\xd6\x88\xda\x8d\x73\x82\xb5\x82\xdc\x82\xb7\x81\xa1\x81\xa1\x81\xa1";
  // ■■■フルスクリーンモードへ移行しました■■■
  constexpr char kToFullEnd[] = "\x81\xa1\x81\xa1\x81\xa1\x83\x74\x83\x8b\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x82\x81\x5b\x83\x68\x82\xd6\x88\xda\x8d\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
  // ■■■画面モードを初期化します■■■
  constexpr char kInitDisplayBegin[] = "\x81\xa1\x81\xa1\x81\xa1\x89\xe6\x96\xca\x83\x82\x81\x5b\x83\x68\x82\xf0\x8f\x89\x8a\xfa\x89\xbb\x82\xb5\x82\xdc\x82\xb7\x81\xa1\x81\xa1\x81\xa1";
  // ■■■画面モードを初期化しました■■■
  constexpr char kInitDisplayEnd[] = "\x81\xa1\x81\xa1\x81\xa1\x89\xe6\x96\xca\x83\x82\x81\x5b\x83\x68\x82\xf0\x8f\x89\x8a\xfa\x89\xbb\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
  // ウィンドウモード %dx%dで初期化します
  constexpr char kInitWindowed[] = "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x83\x82\x81\x5b\x83\x68 %dx%d\x82\xc5\x8f\x89\x8a\xfa\x89\xbb\x82\xb5\x82\xdc\x82\xb7";
  // フルスクリーンモード %dx%d %dHz %s で初期化します
  constexpr char kInitFullScreen[] = "\x83\x74\x83\x8b\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x82\x81\x5b\x83\x68 %dx%d %dHz %s \x82\xc5\x8f\x89\x8a\xfa\x89\xbb\x82\xb5\x82\xdc\x82\xb7";
  // ハードウェアアクセラレーションを利用します
  constexpr char kUseHardware[] = "\x83\x6e\x81\x5b\x83\x68\x83\x45\x83\x46\x83\x41\x83\x41\x83\x4e\x83\x5a\x83\x89\x83\x8c\x81\x5b\x83\x56\x83\x87\x83\x93\x82\xf0\x97\x98\x97\x70\x82\xb5\x82\xdc\x82\xb7";
  // デプスステンシルサーフェスのフォーマット...
  constexpr char kDepthFormat[] = "\x83\x66\x83\x76\x83\x58\x83\x58\x83\x65\x83\x93\x83\x56\x83\x8b\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xcc\x83\x74\x83\x48\x81\x5b\x83\x7d\x83\x62\x83\x67...";
  // ハードウェアT&Lを利用します
  constexpr char kUseHardwareTL[] = "\x83\x6e\x81\x5b\x83\x68\x83\x45\x83\x46\x83\x41T&L\x82\xf0\x97\x98\x97\x70\x82\xb5\x82\xdc\x82\xb7";
  // ソフトウェアT&Lを利用します
  constexpr char kUseSoftwareTL[] = "\x83\x5c\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41T&L\x82\xf0\x97\x98\x97\x70\x82\xb5\x82\xdc\x82\xb7";
  // ソフトウェアエミュレーションを利用します
  constexpr char kUseReference[] = "\x83\x5c\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41\x83\x47\x83\x7e\x83\x85\x83\x8c\x81\x5b\x83\x56\x83\x87\x83\x93\x82\xf0\x97\x98\x97\x70\x82\xb5\x82\xdc\x82\xb7";
  // 希望のデプスステンシルサーフェスのフォーマットが見つかりませんでした
  constexpr char kNoDepthFormat[] = "\x8a\xf3\x96\x5d\x82\xcc\x83\x66\x83\x76\x83\x58\x83\x58\x83\x65\x83\x93\x83\x56\x83\x8b\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xcc\x83\x74\x83\x48\x81\x5b\x83\x7d\x83\x62\x83\x67\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
  // 新しいデバイスの生成の前に、全ての関連オブジェクトを解放します
  constexpr char kReleaseBeforeCreate[] = "\x90\x56\x82\xb5\x82\xa2\x83\x66\x83\x6f\x83\x43\x83\x58\x82\xcc\x90\xb6\x90\xac\x82\xcc\x91\x4f\x82\xc9\x81\x41\x91\x53\x82\xc4\x82\xcc\x8a\xd6\x98\x41\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7";
  // Direct3DDeviceオブジェクトの生成を行います
  constexpr char kCreateDevice[] = "Direct3DDevice\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x90\xb6\x90\xac\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7";
  // Direct3DDeviceオブジェクトの生成に失敗しました
  constexpr char kCreateDeviceFailed[] = "Direct3DDevice\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x90\xb6\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // ■■■Direct3Dデバイスを解放します■■■
  constexpr char kReleaseDeviceBegin[] = "\x81\xa1\x81\xa1\x81\xa1" "Direct3D\x83\x66\x83\x6f\x83\x43\x83\x58\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7\x81\xa1\x81\xa1\x81\xa1";
  // ■■■Direct3Dデバイスを解放しました■■■
  constexpr char kReleaseDeviceEnd[] = "\x81\xa1\x81\xa1\x81\xa1" "Direct3D\x83\x66\x83\x6f\x83\x43\x83\x58\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
  // デプスステンシルサーフェスを解放します
  constexpr char kReleaseDepth[] = "\x83\x66\x83\x76\x83\x58\x83\x58\x83\x65\x83\x93\x83\x56\x83\x8b\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7";
  // デプスステンシルサーフェスの解放に失敗しました
  constexpr char kReleaseDepthFailed[] = "\x83\x66\x83\x76\x83\x58\x83\x58\x83\x65\x83\x93\x83\x56\x83\x8b\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // バックバッファを解放します
  constexpr char kReleaseBackBuffers[] = "\x83\x6f\x83\x62\x83\x4e\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7";
  // バックバッファ #
  constexpr char kReleaseBackBufferFailed1[] = "\x83\x6f\x83\x62\x83\x4e\x83\x6f\x83\x62\x83\x74\x83\x40 #";
  // 　の解放に失敗しました
  constexpr char kReleaseBackBufferFailed2[] = "\x81\x40\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // Direct3DDeviceオブジェクトの解放を行います
  constexpr char kReleaseDeviceObj[] = "Direct3DDevice\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x89\xf0\x95\xfa\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7";
  // Direct3DDeviceオブジェクトの解放に失敗しました
  constexpr char kReleaseDeviceObjFailed[] = "Direct3DDevice\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // ■■■Direct3DDeviceをリセットします■■■
  constexpr char kResetBegin[] = "\x81\xa1\x81\xa1\x81\xa1" "Direct3DDevice\x82\xf0\x83\x8a\x83\x5a\x83\x62\x83\x67\x82\xb5\x82\xdc\x82\xb7\x81\xa1\x81\xa1\x81\xa1";
  // リセットに失敗しました
  constexpr char kResetFailed[] = "\x83\x8a\x83\x5a\x83\x62\x83\x67\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // ■■■Direct3DDeviceをリセットしました■■■
  constexpr char kResetEnd[] = "\x81\xa1\x81\xa1\x81\xa1" "Direct3DDevice\x82\xf0\x83\x8a\x83\x5a\x83\x62\x83\x67\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
  // ■■■お別れの時がやってまいりました■■■
  constexpr char kDestroyBegin[] = "\x81\xa1\x81\xa1\x81\xa1\x82\xa8\x95\xca\x82\xea\x82\xcc\x8e\x9e\x82\xaa\x82\xe2\x82\xc1\x82\xc4\x82\xdc\x82\xa2\x82\xe8\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
  // ID %d(%s) のBrennoxリソースは、明示的に解放されていません
  constexpr char kNotFreed[] = "ID %d(%s) \x82\xcc" "Brennox\x83\x8a\x83\x5c\x81\x5b\x83\x58\x82\xcd\x81\x41\x96\xbe\x8e\xa6\x93\x49\x82\xc9\x89\xf0\x95\xfa\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
  // Brennoxオブジェクトの解放に伴い、全ての関連オブジェクトを解放します
  constexpr char kDestroyRelease[] = "Brennox\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x94\xba\x82\xa2\x81\x41\x91\x53\x82\xc4\x82\xcc\x8a\xd6\x98\x41\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7";
  // Direct3Dオブジェクトの解放を行います
  constexpr char kReleaseD3D[] = "Direct3D\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x89\xf0\x95\xfa\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7";
  // Direct3Dオブジェクトの解放に失敗しました
  constexpr char kReleaseD3DFailed[] = "Direct3D\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // ■■■それではごきげんよう■■■
  constexpr char kDestroyEnd[] = "\x81\xa1\x81\xa1\x81\xa1\x82\xbb\x82\xea\x82\xc5\x82\xcd\x82\xb2\x82\xab\x82\xb0\x82\xf1\x82\xe6\x82\xa4\x81\xa1\x81\xa1\x81\xa1";
  // リセットできなかったため、デバイスが復帰可能になるまで描画を止めます
  constexpr char kResetRetryLater[] = "\x83\x8a\x83\x5a\x83\x62\x83\x67\x82\xc5\x82\xab\x82\xc8\x82\xa9\x82\xc1\x82\xbd\x82\xbd\x82\xdf\x81\x41\x83\x66\x83\x6f\x83\x43\x83\x58\x82\xaa\x95\x9c\x8b\x41\x89\xc2\x94\x5c\x82\xc9\x82\xc8\x82\xe9\x82\xdc\x82\xc5\x95\x60\x89\xe6\x82\xf0\x8e\x7e\x82\xdf\x82\xdc\x82\xb7";
  // Direct3DDeviceオブジェクトがありません。次の機会に生成をやり直します
  constexpr char kNoDeviceRetry[] = "Direct3DDevice\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\x8e\x9f\x82\xcc\x8b\x40\x89\xef\x82\xc9\x90\xb6\x90\xac\x82\xf0\x82\xe2\x82\xe8\x92\xbc\x82\xb5\x82\xdc\x82\xb7";
  // ■■■Direct3DDeviceの復旧を試みます■■■
  constexpr char kRecoverBegin[] = "\x81\xa1\x81\xa1\x81\xa1" "Direct3DDevice\x82\xcc\x95\x9c\x8b\x8c\x82\xf0\x8e\x8e\x82\xdd\x82\xdc\x82\xb7\x81\xa1\x81\xa1\x81\xa1";
  // ■■■Direct3DDeviceの復旧を終えました■■■
  constexpr char kRecoverEnd[] = "\x81\xa1\x81\xa1\x81\xa1" "Direct3DDevice\x82\xcc\x95\x9c\x8b\x8c\x82\xf0\x8f\x49\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81\xa1\x81\xa1\x81\xa1";
}  // namespace msg

// A function-local static, so the override exists before any logging call uses it; an empty string
// means the default path in the program folder is used.
std::string& LogPathOverride() {
  static std::string path;
  return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Log

TBrennoxLogState& BrennoxLogState() {
  // One log state is shared by every caller: SetDebugOption writes its flags, and the writer reads
  // them for each line.
  static TBrennoxLogState state;
  return state;
}

// Takes effect on the next written line, because BrennoxWriteLog asks BrennoxLogPath for the path
// each time it opens the file.
void BrennoxSetLogPath(const std::string& path) { LogPathOverride() = path; }

std::string BrennoxLogPath() {
  // A path set with BrennoxSetLogPath wins over the program-folder default.
  if (!LogPathOverride().empty()) return LogPathOverride();
  return plat::fs::ProgramFolder() + "/Brennox_DebugLog.txt";
}

// printf-style formatting into a std::string through FormatStringV; the arguments must match fmt,
// as they must for printf.
std::string BrennoxFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = FormatStringV(fmt, ap);
  va_end(ap);
  return out;
}

// Opens the file, writes one line and closes it again for every message, so lines already written
// stay in the file whenever the program stops. With logging disabled, nothing is written.
void BrennoxWriteLog(const std::string& message) {
  TBrennoxLogState& st = BrennoxLogState();
  if (!st.LogEnabled) return;
  const std::string path = BrennoxLogPath();
  // The first line of a run truncates the file ("wb") and later lines append. LogLineCount only
  // rises after a successful open, so after a failed open the next attempt still truncates.
  std::FILE* f = std::fopen(path.c_str(), st.LogLineCount == 0 ? "wb" : "ab");
  if (!f) {
    // A log that cannot be opened must not take the game down with it; say
    // so once and keep trying on later lines.
    static bool warned = false;
    if (!warned) {
      warned = true;
      std::fprintf(stderr, "graphics debug log: cannot open %s\n", path.c_str());
    }
    return;
  }
  ++st.LogLineCount;
  // Two spaces per indent level, and the max keeps a negative count at zero. Example: LogIndent 2
  // puts four spaces before the text.
  std::string indent(size_t(std::max(st.LogIndent, 0)) * 2, ' ');
  // The log is read by a person: the component's Shift-JIS messages are
  // written as UTF-8.
  std::fprintf(f, "#%.5d | %s%s\n", st.LogLineCount, indent.c_str(), plat::text::ShiftJisToUtf8(message).c_str());
  std::fclose(f);
}

// Written whenever logging is enabled, unlike BrennoxLogDetail.
void BrennoxLog(const std::string& message) { BrennoxWriteLog(message); }

void BrennoxLogDetail(const std::string& message) {
  // A detail line needs both this flag and the enabled flag that BrennoxWriteLog checks.
  if (BrennoxLogState().LogDetailed) BrennoxWriteLog(message);
}

void BrennoxLogIndent() { ++BrennoxLogState().LogIndent; }
void BrennoxLogOutdent() {
  TBrennoxLogState& st = BrennoxLogState();
  // Stops at zero, so an outdent without a matching indent leaves the indentation unchanged.
  if (st.LogIndent > 0) --st.LogIndent;
}

// Zero passes silently and is returned. Any other value logs the message with the code's name,
// even without detailed logging, and ends the process when HaltOnError is set. Example:
// BrennoxCheck(1, m) writes m followed by "(Error Code = UNKNOWN ERROR ... $00000001)".
int32_t BrennoxCheck(int32_t result, const std::string& message) {
  if (result == 0) return result;
  BrennoxWriteLog(message + "(Error Code = " + GetD3DErrorName(result) + ")");
  if (BrennoxLogState().HaltOnError) std::exit(EXIT_FAILURE);
  return result;
}

// ---------------------------------------------------------------------------
// Name tables

std::string GetD3DErrorName(int32_t code) {
  // The code is compared as unsigned so that values with the top bit set match the hex case
  // labels; a code not in the table is printed as eight hex digits.
  switch (uint32_t(code)) {
    case 0: return "D3D_OK";
    case 0x8876017Cu: return "D3DERR_OUTOFVIDEOMEMORY";
    case 0x88760818u: return "D3DERR_WRONGTEXTUREFORMAT";
    case 0x88760819u: return "D3DERR_UNSUPPORTEDCOLOROPERATION ";
    case 0x8876081Au: return "D3DERR_UNSUPPORTEDCOLORARG ";
    case 0x8876081Bu: return "D3DERR_UNSUPPORTEDALPHAOPERATION ";
    case 0x8876081Cu: return "D3DERR_UNSUPPORTEDALPHAARG ";
    case 0x8876081Du: return "D3DERR_TOOMANYOPERATIONS ";
    case 0x8876081Eu: return "D3DERR_CONFLICTINGTEXTUREFILTER";
    case 0x8876081Fu: return "D3DERR_UNSUPPORTEDFACTORVALUE";
    case 0x88760821u: return "D3DERR_CONFLICTINGRENDERSTATE";
    case 0x88760822u: return "D3DERR_UNSUPPORTEDTEXTUREFILTER";
    case 0x88760826u: return "D3DERR_CONFLICTINGTEXTUREPALETTE ";
    case 0x88760827u: return "D3DERR_DRIVERINTERNALERROR ";
    case 0x88760866u: return "D3DERR_NOTFOUND";
    case 0x88760867u: return "D3DERR_MOREDATA";
    case 0x88760868u: return "D3DERR_DEVICELOST";
    case 0x88760869u: return "D3DERR_DEVICENOTRESET";
    case 0x8876086Au: return "D3DERR_NOTAVAILABLE";
    case 0x8876086Bu: return "D3DERR_INVALIDDEVICE ";
    case 0x8876086Cu: return "D3DERR_INVALIDCALL ";
    case 0x8876086Du: return "D3DERR_DRIVERINVALIDCALL ";
    default: return BrennoxFormat("UNKNOWN ERROR ... $%.8x", uint32_t(code));
  }
}

std::string GetFormatName(uint32_t format) {
  // Used only for log text; a format not listed yields "UNKNOWN".
  switch (format) {
    case FMT_R8G8B8: return "R8G8B8";
    case FMT_A8R8G8B8: return "A8R8G8B8";
    case FMT_X8R8G8B8: return "X8R8G8B8";
    case FMT_R5G6B5: return "R5G6B5";
    case FMT_X1R5G5B5: return "X1R5G5B5";
    case FMT_A1R5G5B5: return "A1R5G5B5";
    case FMT_A4R4G4B4: return "A4R4G4B4";
    case FMT_R3G3B2: return "R3G3B2";
    case FMT_A8: return "A8";
    case FMT_A8R3G3B2: return "A8R3G3B2";
    case FMT_X4R4G4B4: return "X4R4G4B4";
    case FMT_A8P8: return "A8P8";
    case FMT_P8: return "P8";
    case FMT_L8: return "L8";
    case FMT_A8L8: return "A8L8";
    case FMT_A4L4: return "A4L4";
    case FMT_V8U8: return "V8U8";
    case FMT_L6V5U5: return "L6V5U5";
    case FMT_X8L8V8U8: return "X8L8V8U8";
    case FMT_Q8W8V8U8: return "Q8W8V8U8";
    case FMT_V16U16: return "V16U16";
    case FMT_D16_LOCKABLE: return "D16_LOCKABLE";
    case FMT_D32: return "D32";
    case FMT_D15S1: return "D15S1";
    case FMT_D24S8: return "D24S8";
    case FMT_D24X8: return "D24X8";
    case FMT_D24X4S4: return "D24X4S4";
    case FMT_D16: return "D16";
    case FMT_VERTEXDATA: return "VERTEXDATA";
    case FMT_INDEX16: return "INDEX16";
    case FMT_INDEX32: return "INDEX32";
    case FMT_DXT1: return "DXT1";
    case FMT_DXT2: return "DXT2";
    case FMT_DXT3: return "DXT3";
    case FMT_DXT4: return "DXT4";
    case FMT_DXT5: return "DXT5";
    case FMT_YUY2: return "YUY2";
    case FMT_UYVY: return "UYVY";
    default: return "UNKNOWN";
  }
}

std::string BrennoxClassName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter; status 0 means
  // the demangling succeeded.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // On any failure the raw name from type_info is returned instead. Example: the mangled "i"
  // becomes "int".
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// ---------------------------------------------------------------------------
// The component

namespace {

// Every floating-point exception masked, rounding to nearest, for the whole
// run. On x86-64 Linux the exceptions are masked from the start already, so
// this only makes sure nothing unmasked them; the 64-bit precision of the
// x87 word has no counterpart for SSE arithmetic, where float and double
// keep their own precision.
void MaskFloatingPointExceptions() {
#if defined(__GLIBC__)
  // fedisableexcept is a glibc extension, so with other C libraries only the rounding mode is set.
  fedisableexcept(FE_ALL_EXCEPT);
#endif
  std::fesetround(FE_TONEAREST);
}

}  // namespace

TBrennox::TBrennox(plat::app::Window* Owner) : Control(Owner) {}

// Does its startup once; later calls return at once, because FLoaded stays set.
void TBrennox::Loaded() {
  if (FLoaded) return;
  FLoaded = true;
  Device = nullptr;
  BackBuffers.clear();
  DepthStencil = nullptr;
  BackBufferCount = 0;
  // Applied before the first log line, so the enabled, detailed and halt flags already hold for
  // the startup messages.
  SetDebugOption(DebugOption);
  MaskFloatingPointExceptions();
  // The registry exists from construction (a resource registered before
  // this point keeps its entry and its ID).

  BrennoxLogDetail("");
  BrennoxLogDetail(msg::kStartupBegin);
  BrennoxLogIndent();
  BrennoxLogDetail(msg::kCreateD3D);
  // If the factory cannot be made, no device is attempted and a retry is queued instead.
  Direct3D = Direct3DCreate9(31);
  if (!Direct3D) {
    BrennoxCheck(1, msg::kCreateD3DFailed);
    BrennoxLogOutdent();
    // Nothing to draw with; TryRecover() makes the factory and then the
    // first device again.
    FRetry = [this] {
      int w = Control ? Control->ClientWidth() : 640;
      int h = Control ? Control->ClientHeight() : 480;
      ToWindowMode(w, h, {}, PRESENT_INTERVAL_DEFAULT, SWAPEFFECT_DISCARD, 0, 0);
    };
    // Returns before kStartupEnd is logged; the outdent above keeps later log lines at their
    // level.
    return;
  }
  BrennoxLogDetail(msg::kStartWindowInit);
  // The same size rule as the retry: the window's client area, or 640x480 without a window.
  int w = Control ? Control->ClientWidth() : 640;
  int h = Control ? Control->ClientHeight() : 480;
  ToWindowMode(w, h, {}, PRESENT_INTERVAL_DEFAULT, SWAPEFFECT_DISCARD, 0, 0);
  BrennoxLogOutdent();
  BrennoxLogDetail(msg::kStartupEnd);
  BrennoxLogDetail("");
}

TBrennox::~TBrennox() {
  BrennoxLogDetail("");
  BrennoxLogDetail(msg::kDestroyBegin);
  BrennoxLogIndent();
  // Owners free their resources before the component goes; what is still
  // here was forgotten. The component does not own those objects, so it
  // releases their device objects and detaches them instead of deleting them.
  while (!FResources.empty()) {
    // Each entry is moved out and erased before its callback runs, so the loop advances even when
    // the callback does not unregister. The moved entry keeps the callback alive while it runs.
    TBXResourceDesc e = std::move(FResources.front());
    FResources.erase(FResources.begin());
    BrennoxWriteLog(BrennoxFormat(msg::kNotFreed, e.ID, e.Name.c_str()));
    // OnDetach is used when it was registered; a resource that gave only OnRelease still frees its
    // device objects.
    if (e.OnDetach)
      e.OnDetach();
    else if (e.OnRelease)
      e.OnRelease();
  }
  BrennoxLogDetail(msg::kDestroyRelease);
  // The resource list is empty by now, so the pass ReleaseDevice makes over the resources calls
  // nothing.
  ReleaseDevice();
  // The factory is released after the device that was made from it.
  if (Direct3D) {
    BrennoxLogDetail(msg::kReleaseD3D);
    BrennoxCheck(int32_t(Direct3D->Release()), msg::kReleaseD3DFailed);
    Direct3D = nullptr;
  }
  BrennoxLogOutdent();
  BrennoxLogDetail(msg::kDestroyEnd);
  BrennoxLogDetail("");
}

void TBrennox::SetDebugOption(TBXDebugOptions Options) {
  // Each option bit maps onto one flag of the shared log state; any other option is only kept in
  // DebugOption.
  DebugOption = Options;
  TBrennoxLogState& st = BrennoxLogState();
  st.HaltOnError = Options.Has(bxoHaltOnError);
  st.LogEnabled = Options.Has(bxoDebugMessage);
  st.LogDetailed = Options.Has(bxoDetailedLog);
}

void TBrennox::ToWindowMode(int32_t Width, int32_t Height, const TBXFormatList& DepthFormats,
                            uint32_t PresentationInterval, uint32_t SwapEffect, uint32_t MultiSampleType,
                            uint32_t Adapter) {
  BrennoxLogDetail("");
  BrennoxLogDetail(msg::kToWindowBegin);
  BrennoxLogIndent();
  // Cleared first, which drops any pending retry; it is set again below only when this attempt
  // leaves no device.
  FRetry = nullptr;
  // Windowed mode releases the old device here, before the mode query and creation.
  ReleaseDevice();
  // Starts from the adapter's current mode, so the back buffer keeps the desktop's format; only
  // the width and height are replaced.
  DisplayMode mode = GetDisplayMode(Adapter);
  mode.Width = uint32_t(Width);
  mode.Height = uint32_t(Height);
  InitDisplay(Adapter, true, mode, MultiSampleType, DepthFormats, SwapEffect, PresentationInterval);
  // The window's position is read before the resize and set again after it, so changing the client
  // size does not move the window.
  if (Control) {
    int x = 0, y = 0;
    Control->GetPosition(x, y);
    Control->SetClientSize(Width, Height);
    Control->SetPosition(x, y);
    Control->Show();
  }
  // A failed creation queues this same call, with the same arguments, for TryRecover to replay.
  if (!Device) {
    TBXFormatList depth = DepthFormats;
    FRetry = [=, this] {
      ToWindowMode(Width, Height, depth, PresentationInterval, SwapEffect, MultiSampleType, Adapter);
    };
  }
  BrennoxLogOutdent();
  BrennoxLogDetail(msg::kToWindowEnd);
  BrennoxLogDetail("");
}

void TBrennox::ToFullScreen(int32_t Width, int32_t Height, Format Format, const TBXFormatList& DepthFormats,
                            uint32_t RefreshRate, uint32_t PresentationInterval, uint32_t SwapEffect,
                            uint32_t MultiSampleType, uint32_t Adapter) {
  BrennoxLogDetail("");
  BrennoxLogDetail(msg::kToFullBegin);
  BrennoxLogIndent();
  FRetry = nullptr;
  // Unlike windowed mode, the format and the refresh rate come from the caller.
  DisplayMode mode{uint32_t(Width), uint32_t(Height), RefreshRate, Format};
  // The old device is released inside CreateDevice.
  InitDisplay(Adapter, false, mode, MultiSampleType, DepthFormats, SwapEffect, PresentationInterval);
  // The same retry rule as in ToWindowMode.
  if (!Device) {
    TBXFormatList depth = DepthFormats;
    FRetry = [=, this] {
      ToFullScreen(Width, Height, Format, depth, RefreshRate, PresentationInterval, SwapEffect, MultiSampleType,
                   Adapter);
    };
  }
  BrennoxLogOutdent();
  BrennoxLogDetail(msg::kToFullEnd);
  BrennoxLogDetail("");
}

// True only for an exact match of size, refresh rate and format among the adapter's modes of that
// format. Modes whose enumeration fails are skipped, and without a factory the answer is false.
bool TBrennox::IsDisplayModeAvailable(uint32_t Adapter, uint32_t Width, uint32_t Height, uint32_t RefreshRate,
                                      Format Format) {
  if (!Direct3D) return false;
  uint32_t n = Direct3D->GetAdapterModeCount(Adapter, Format);
  for (uint32_t i = 0; i < n; ++i) {
    DisplayMode m{};
    if (Failed(Direct3D->EnumAdapterModes(Adapter, Format, i, &m))) continue;
    if (m.Width == Width && m.Height == Height && m.RefreshRate == RefreshRate && m.Format == Format) return true;
  }
  return false;
}

// All fields are zero when there is no factory.
DisplayMode TBrennox::GetDisplayMode(uint32_t Adapter) {
  DisplayMode m{};
  if (Direct3D) Direct3D->GetAdapterDisplayMode(Adapter, &m);
  return m;
}

// Null for an index outside the list, and also for a slot whose back buffer could not be fetched,
// because FetchSurfaces keeps such slots as null.
Surface* TBrennox::GetBackBuffer(int32_t Index) const {
  if (Index < 0 || size_t(Index) >= BackBuffers.size()) return nullptr;
  return BackBuffers[size_t(Index)];
}

// Fills the presentation parameters from the mode, logs the adapter details and picks the device
// type and vertex processing, then hands everything to CreateDevice; the outcome shows in Device.
void TBrennox::InitDisplay(uint32_t Adapter, bool Windowed, const DisplayMode& Mode, uint32_t MultiSampleType,
                           const TBXFormatList& DepthFormats, uint32_t SwapEffect, uint32_t PresentationInterval) {
  BrennoxLogDetail("");
  BrennoxLogDetail(msg::kInitDisplayBegin);
  BrennoxLogIndent();

  PresentParameters pp{};
  pp.BackBufferWidth = Mode.Width;
  pp.BackBufferHeight = Mode.Height;
  pp.BackBufferFormat = Mode.Format;
  pp.BackBufferCount = 0;
  pp.MultiSampleType = MultiSampleType;
  pp.MultiSampleQuality = 0;
  pp.SwapEffect = plat::gfx::SwapEffect(SwapEffect);
  pp.DeviceWindow = Control;
  pp.Windowed = Windowed;
  // An automatic depth buffer is asked for only when depth formats are listed;
  // FindDepthStencilFormat may still turn it off.
  pp.EnableAutoDepthStencil = !DepthFormats.empty();
  pp.AutoDepthStencilFormat = FMT_UNKNOWN;
  pp.Flags = 0;
  // Windowed presentation takes no refresh rate, so 0 is passed for it.
  pp.FullScreenRefreshRateInHz = Windowed ? 0 : Mode.RefreshRate;
  pp.PresentationInterval = PresentationInterval;

  // Without a factory, the failure is logged and no creation is attempted.
  if (!Direct3D) {
    BrennoxCheck(1, msg::kCreateD3DFailed);
  } else {
    AdapterIdentifier id{};
    if (Succeeded(Direct3D->GetAdapterIdentifier(Adapter, &id))) {
      BrennoxLogDetail("Driver : " + id.Driver);
      BrennoxLogDetail("Description : " + id.Description);
      BrennoxLogDetail(BrennoxFormat("VendorID : %.8x, DeviceID : %.8x, SubSysID : %.8x, Revision : %.8x", id.VendorId,
                                     id.DeviceId, id.SubSysId, id.Revision));
    }
    if (Windowed)
      BrennoxLogDetail(BrennoxFormat(msg::kInitWindowed, int(Mode.Width), int(Mode.Height)));
    else
      BrennoxLogDetail(BrennoxFormat(msg::kInitFullScreen, int(Mode.Width), int(Mode.Height), int(Mode.RefreshRate),
                                     GetFormatName(Mode.Format).c_str()));

    Caps caps{};
    // The hardware device is used when its caps can be read and UseREFDevice is not set; otherwise
    // the reference device is used, always with software vertex processing.
    if (Succeeded(Direct3D->GetDeviceCaps(Adapter, DEVTYPE_HAL, &caps)) && !UseREFDevice) {
      BrennoxLogDetail(msg::kUseHardware);
      Format depth = FindDepthStencilFormat(Adapter, DEVTYPE_HAL, pp, DepthFormats);
      BrennoxLogDetail(std::string(msg::kDepthFormat) + GetFormatName(depth));
      // Hardware vertex processing needs both the T&L cap and UseSoftwareVertexProcessing left
      // unset.
      if ((caps.DevCaps & DEVCAPS_HWTRANSFORMANDLIGHT) && !UseSoftwareVertexProcessing) {
        BrennoxLogDetail(msg::kUseHardwareTL);
        CreateDevice(Adapter, DEVTYPE_HAL, pp, CREATE_HARDWARE_VERTEXPROCESSING, Control);
      } else {
        BrennoxLogDetail(msg::kUseSoftwareTL);
        CreateDevice(Adapter, DEVTYPE_HAL, pp, CREATE_SOFTWARE_VERTEXPROCESSING, Control);
      }
    } else {
      BrennoxLogDetail(msg::kUseReference);
      Format depth = FindDepthStencilFormat(Adapter, DEVTYPE_REF, pp, DepthFormats);
      BrennoxLogDetail(std::string(msg::kDepthFormat) + GetFormatName(depth));
      CreateDevice(Adapter, DEVTYPE_REF, pp, CREATE_SOFTWARE_VERTEXPROCESSING, Control);
    }
  }

  BrennoxLogOutdent();
  BrennoxLogDetail(msg::kInitDisplayEnd);
  BrennoxLogDetail("");
}

// Tries the listed formats in order and takes the first one the adapter accepts with the
// back-buffer format, writing it into Params. Example: with the list {D24S8, D16} and D24S8
// refused, the result is D16.
Format TBrennox::FindDepthStencilFormat(uint32_t Adapter, DevType DeviceType, PresentParameters& Params,
                                        const TBXFormatList& DepthFormats) {
  if (Params.EnableAutoDepthStencil && Direct3D) {
    for (Format f : DepthFormats) {
      if (Succeeded(Direct3D->CheckDepthStencilMatch(Adapter, DeviceType,
                                                     Params.BackBufferFormat, Params.BackBufferFormat, f))) {
        Params.AutoDepthStencilFormat = f;
        return f;
      }
    }
  }
  // Also reached when no formats were listed or there is no factory, so this line is logged in
  // those cases too.
  BrennoxLogDetail(msg::kNoDepthFormat);
  // Asking for an automatic depth buffer of an unknown format fails the
  // creation; without a usable format the device goes without one.
  Params.EnableAutoDepthStencil = false;
  Params.AutoDepthStencilFormat = FMT_UNKNOWN;
  return FMT_UNKNOWN;
}

// Replaces any existing device. On success it stores the final parameters and rebuilds every
// registered resource; on failure it leaves Device null and returns false.
bool TBrennox::CreateDevice(uint32_t Adapter, DevType DeviceType, PresentParameters& Params, uint32_t BehaviourFlags,
                            plat::app::Window* FocusWindow) {
  if (Device) {
    BrennoxLogDetail(msg::kReleaseBeforeCreate);
    ReleaseDevice();
  }
  BrennoxLogDetail(msg::kCreateDevice);
  plat::gfx::Device* dev = nullptr;
  HRESULT hr = Direct3D->CreateDevice(Adapter, DeviceType, FocusWindow, BehaviourFlags, &Params, &dev);
  // Logs the failure, and may halt, before the result is inspected.
  BrennoxCheck(hr, msg::kCreateDeviceFailed);
  if (Failed(hr) || !dev) {
    // No device: the registered resources stay released (with their
    // backups) until a later creation succeeds.
    if (dev) dev->Release();
    Device = nullptr;
    BrennoxWriteLog(msg::kNoDeviceRetry);
    return false;
  }
  Device = dev;
  // A new device starts with no pending reset and nothing lost.
  FResetPending = false;
  FResourcesLost = false;
  FDeviceLost = false;
  // Taken from the parameters as they stand after the creation call; FetchSurfaces uses it to size
  // the list.
  BackBufferCount = int32_t(Params.BackBufferCount);
  FetchSurfaces();
  // Kept for ResetDevice, which resets the device with these same parameters.
  PresentParams = Params;
  this->Adapter = Adapter;
  this->DeviceType = DeviceType;
  Windowed = Params.Windowed;
  BackBufferWidth = Params.BackBufferWidth;
  BackBufferHeight = Params.BackBufferHeight;
  BackBufferFormat = Params.BackBufferFormat;
  // Done last, so resources that rebuild themselves see the new device and its surfaces.
  RebuildAllResources();
  return true;
}

// Keeps one slot per back buffer even when fetching fails, so the indices given to GetBackBuffer
// stay aligned with the device's buffers.
void TBrennox::FetchSurfaces() {
  BackBuffers.clear();
  for (int32_t i = 0; i < BackBufferCount; ++i) {
    Surface* s = nullptr;
    if (Failed(Device->GetBackBuffer(0, uint32_t(i), &s))) s = nullptr;
    BackBuffers.push_back(s);
  }
  DepthStencil = nullptr;
  Surface* ds = nullptr;
  // Stays null when the device reports no depth surface.
  if (Succeeded(Device->GetDepthStencilSurface(&ds))) DepthStencil = ds;
}

// Releases the fetched surfaces without logging; it is used around Reset, where the device itself
// stays.
void TBrennox::DropSurfaces() {
  for (Surface* s : BackBuffers)
    if (s) s->Release();
  BackBuffers.clear();
  if (DepthStencil) DepthStencil->Release();
  DepthStencil = nullptr;
}

// Tears things down in dependent order: the registered resources, the depth surface, the back
// buffers, then the device. All three state flags are cleared, so a later creation starts clean.
void TBrennox::ReleaseDevice() {
  BrennoxLogDetail("");
  BrennoxLogDetail(msg::kReleaseDeviceBegin);
  BrennoxLogIndent();
  // Without a device (none yet, or a creation failed before) the resources
  // are released already; a second OnRelease pass would have nothing to
  // work on, but the log shows the step all the same.
  if (Device)
    ReleaseAllResources();
  else
    BrennoxLogDetail(msg::kReleaseAll);
  if (DepthStencil) {
    BrennoxLogDetail(msg::kReleaseDepth);
    BrennoxCheck(int32_t(DepthStencil->Release()), msg::kReleaseDepthFailed);
    DepthStencil = nullptr;
  }
  if (!BackBuffers.empty()) {
    BrennoxLogDetail(msg::kReleaseBackBuffers);
    for (size_t i = 0; i < BackBuffers.size(); ++i) {
      if (!BackBuffers[i]) continue;
      BrennoxCheck(int32_t(BackBuffers[i]->Release()),
                   std::string(msg::kReleaseBackBufferFailed1) + std::to_string(i) + msg::kReleaseBackBufferFailed2);
    }
    // The list is emptied after the pass, so GetBackBuffer returns null until FetchSurfaces runs
    // again.
    BackBuffers.clear();
  }
  if (Device) {
    BrennoxLogDetail(msg::kReleaseDeviceObj);
    BrennoxCheck(int32_t(Device->Release()), msg::kReleaseDeviceObjFailed);
    Device = nullptr;
  }
  FResetPending = false;
  FResourcesLost = false;
  FDeviceLost = false;
  BrennoxLogOutdent();
  BrennoxLogDetail(msg::kReleaseDeviceEnd);
  BrennoxLogDetail("");
}

bool TBrennox::ResetDevice() {
  // Without a device there is nothing to reset; TryRecover's creation path covers that case.
  if (!Device) return false;
  BrennoxLogDetail("");
  BrennoxLogDetail(msg::kResetBegin);
  BrennoxLogIndent();
  // After a failed Reset the resources are still released: OnLost runs once.
  if (!FResourcesLost) {
    CallEach(&TBXResourceDesc::OnLost);
    FResourcesLost = true;
  }
  // The held back-buffer and depth surfaces are let go before Reset, which expects no outstanding
  // references to them; FetchSurfaces takes them again after a success.
  DropSurfaces();
  HRESULT hr = Device->Reset(&PresentParams);
  // Any nonzero result counts as failure here, and with HaltOnError set the process ends inside
  // BrennoxCheck.
  if (BrennoxCheck(hr, msg::kResetFailed) != 0) {
    // Nothing may draw on a device that did not come back: keep the
    // resources released and try again once the device can be reset.
    FResetPending = true;
    BrennoxWriteLog(msg::kResetRetryLater);
    BrennoxLogOutdent();
    return false;
  }
  FResetPending = false;
  FDeviceLost = false;
  // The surfaces are fetched before OnReset, so resources that restore themselves can use the back
  // buffers.
  FetchSurfaces();
  CallEach(&TBXResourceDesc::OnReset);
  FResourcesLost = false;
  BrennoxLogOutdent();
  BrennoxLogDetail(msg::kResetEnd);
  BrennoxLogDetail("");
  return true;
}

// Meant to be called repeatedly; it returns true only when a usable device is ready. Without a
// device it replays the queued creation, first at once and then at most once per RecoverIntervalMs
// until a try succeeds; with a device it waits while the device is lost and resets it once it can
// be.
bool TBrennox::TryRecover() {
  if (!FLoaded) return false;
  if (!Device) {
    if (!FRetry) return false;
    uint32_t now = plat::time::NowMs();
    // Unsigned subtraction stays right across a wrap of the millisecond clock. Example: a last try
    // at 0xFFFFFF00 and now at 0x100 give 512.
    if (FRetried && now - FLastRetryMs < RecoverIntervalMs) return false;
    FRetried = true;
    FLastRetryMs = now;
    // A factory that failed at startup is made again first; if that fails, the throttle above
    // already counts this try.
    if (!Direct3D) {
      Direct3D = Direct3DCreate9(31);
      if (!Direct3D) return false;
    }
    // The retry clears FRetry and may assign it again, since ToWindowMode and ToFullScreen do
    // both, which would destroy the running closure; this copy keeps it alive for the call.
    auto retry = FRetry;  // the retry replaces FRetry when it fails again
    BrennoxLogDetail("");
    BrennoxLogDetail(msg::kRecoverBegin);
    BrennoxLogIndent();
    retry();
    BrennoxLogOutdent();
    BrennoxLogDetail(msg::kRecoverEnd);
    BrennoxLogDetail("");
    if (!Device) return false;
    // Success clears the throttle, so the next loss of the device is retried without waiting.
    FRetried = false;
    // A fresh device counts as ready only when its cooperative level is D3D_OK.
    return Device->TestCooperativeLevel() == D3D_OK;
  }
  HRESULT coop = Device->TestCooperativeLevel();
  // While the device is lost, nothing can be done but wait; the next call checks again.
  if (coop == D3DERR_DEVICELOST) {
    FDeviceLost = true;
    return false;
  }
  // A device that is ready for reset, or one whose last reset failed, is reset now.
  if (coop == D3DERR_DEVICENOTRESET || FResetPending) {
    FDeviceLost = true;
    return ResetDevice();
  }
  // Any other success code means ready; any other failure code returns false without action.
  return Succeeded(coop);
}

// Gives each resource the next ID, which this component never hands out again, and appends the
// entry, so callbacks run in registration order. Empty callbacks are allowed, and CallEach skips
// them.
int32_t TBrennox::RegisterResourceNamed(const void* Owner, const std::string& OwnerClass, const std::string& Name,
                                        TBXNotify OnRelease, TBXNotify OnRebuild, TBXNotify OnLost, TBXNotify OnReset,
                                        TBXNotify OnDetach) {
  TBXResourceDesc e;
  e.ID = NextResourceID++;
  e.Name = Name;
  e.Owner = Owner;
  e.OwnerClass = OwnerClass;
  e.OnRelease = std::move(OnRelease);
  e.OnRebuild = std::move(OnRebuild);
  e.OnLost = std::move(OnLost);
  e.OnReset = std::move(OnReset);
  e.OnDetach = std::move(OnDetach);
  BrennoxLogDetail(BrennoxFormat(msg::kRegister, e.OwnerClass.c_str(), e.ID, e.Name.c_str()));
  int32_t id = e.ID;
  FResources.push_back(std::move(e));
  return id;
}

void TBrennox::UnregisterResource(int32_t ID) {
  for (auto it = FResources.begin(); it != FResources.end(); ++it) {
    if (it->ID != ID) continue;
    BrennoxLogDetail(BrennoxFormat(msg::kUnregister, it->OwnerClass.c_str(), it->ID, it->Name.c_str()));
    FResources.erase(it);
    return;
  }
  // An unknown ID, including one that was already unregistered, is logged as a failed check and
  // halts the process when HaltOnError is set.
  BrennoxCheck(1, BrennoxFormat(msg::kUnregisterUnknown, ID));
}

// Runs one chosen callback on every resource that was registered when the walk started, in list
// order; resources registered during the walk are not called.
void TBrennox::CallEach(TBXNotify TBXResourceDesc::*Callback) {
  // A callback may register or unregister resources: walk a snapshot of
  // the IDs and skip entries that went away meanwhile.
  std::vector<int32_t> ids;
  ids.reserve(FResources.size());
  for (const TBXResourceDesc& e : FResources) ids.push_back(e.ID);
  for (int32_t id : ids) {
    TBXNotify fn;
    // A linear search for each ID, so the walk is quadratic in the number of resources.
    for (const TBXResourceDesc& e : FResources)
      if (e.ID == id) {
        // The callback is copied out before it runs, so a callback that unregisters its own entry
        // does not destroy the function being called.
        fn = e.*Callback;
        break;
      }
    if (fn) fn();
  }
}

// Logged and run even when no resources are registered.
void TBrennox::ReleaseAllResources() {
  BrennoxLogDetail(msg::kReleaseAll);
  CallEach(&TBXResourceDesc::OnRelease);
}

// CreateDevice calls this once a new device and its surfaces are in place.
void TBrennox::RebuildAllResources() {
  BrennoxLogDetail(msg::kRebuildAll);
  CallEach(&TBXResourceDesc::OnRebuild);
}
