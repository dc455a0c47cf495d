// Fuzz target for the episode-1 file: any bytes are read or refused with
// EStage1Error, never past the data; a file that is taken keeps every index
// inside its table, writes back to the same table bytes, and its events run
// to the end within one step per row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Stage1File.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

TOBJList& World() {
  static TOBJList* w = [] {
    SetObjectFactoryLog([](const std::string&) {});
    SetStage1Log([](const std::string&) {});
    return new TOBJList(nullptr);
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStage1Data d;
  TStage1Status status;
  try {
    status = ReadStage1Bytes(std::span<const uint8_t>(data, size), d);
  } catch (const EStage1Error&) {
    return 0;
  }
  if (status != TStage1Status::Loaded) return 0;
  const TStage1Events& t = d.Events;
  Require(t.Next >= 0 && t.Next <= 256 && t.Last >= -1 && t.Last <= 255);
  size_t total = 1;
  for (const auto& p : d.Pictures) {
    Require(p.size() >= 26 && p[0] == 'B' && p[1] == 'M');
    total += p.size();
  }
  Require(total + 364 * 8 + Stage1EventTableSize <= size);
  std::vector<uint8_t> table = EncodeStage1Events(t);
  Require(DecodeStage1Events(table) == t);

  TOBJList& world = World();
  TStage1Events run = t;
  int steps = 0;
  while (run.Next <= run.Last) {
    RunStage1Events(world, run, INT32_MAX);
    Require(++steps <= 256);
  }
  Require(RunStage1Events(world, run, INT32_MAX) == nullptr);
  world.KillAll();
  world.FreeDeadObjects();
  return 0;
}
