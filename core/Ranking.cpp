/*
 * Carries ranking requests and reads their replies. TPostThread and TGetThread make a request that
 * owns itself through the network callback. When the reply is delivered, DeliverResponse hands it
 * as a memory stream to the owning screen's OnResponse and sets gDeliveryFailed for that call. The
 * readers take little-endian int32 fields and record lists, and bound every read by the reply's
 * size.
 */
#include "core/Ranking.h"

#include <cstdlib>
#include <memory>

#include "engine/base/Stream.h"
#include "platform/net/Net.h"

namespace {

// Failure flag of the reply being delivered; it has meaning only during an OnResponse call made by
// DeliverResponse.
bool gDeliveryFailed = false;

bool TakeI32(const uint8_t* p, size_t size, uint64_t offset, int32_t& out) {
  // Offset is checked against size first so that size - offset cannot wrap; size 10 with offset 8
  // leaves 2 bytes and fails.
  if (offset > size || size - offset < 4) return false;
  const uint8_t* q = p + offset;
  out = int32_t(uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24);
  return true;
}

long EnvMs(const char* Name, long Fallback) {
  const char* v = std::getenv(Name);
  if (!v || !*v) return Fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  // Only a whole positive decimal number is taken; "500ms", "0" and "-5" all keep the fallback.
  return (end && *end == 0 && n > 0) ? n : Fallback;
}

plat::net::Options RequestOptions() {
  plat::net::Options o = plat::net::DefaultOptions();
  o.ConnectTimeoutMs = EnvMs(RankingConnectTimeoutVariable, o.ConnectTimeoutMs);
  o.TotalTimeoutMs = EnvMs(RankingTimeoutVariable, o.TotalTimeoutMs);
  return o;
}

}  // namespace

std::string RankingBaseUrl() {
  const char* v = std::getenv(RankingUrlVariable);
  if (!v || !*v) return RankingBaseUrlBuiltIn;
  std::string s = v;
  // The path begins at the first "/" after the scheme's "//" (or from the
  // start for an address written without a scheme).
  const size_t scheme = s.find("://");
  const size_t path = s.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (path == std::string::npos || path + 1 == s.size()) return s.substr(0, path) + RankingBasePath;
  if (s.back() != '/') s += '/';
  return s;
}

std::vector<RankingRecord> ReadRankingList(const uint8_t* Data, size_t Size) {
  std::vector<RankingRecord> list;
  if (!Data) return list;
  for (size_t pos = 0; pos < Size; pos += RankingRecordSize) {
    RankingRecord r;  // every field 0
    DecodeRankingRecord(Data + pos, Size - pos, r);
    list.push_back(r);
  }
  return list;
}

int CountRanked(const std::vector<RankingRecord>& List) {
  int n = 0;
  for (const RankingRecord& r : List)
    if (IsRanked(r)) n += 1;
  return n;
}

const RankingRecord* NthRanked(const std::vector<RankingRecord>& List, int Index) {
  if (Index < 0) return nullptr;
  for (const RankingRecord& r : List)
    if (IsRanked(r) && Index-- == 0) return &r;
  return nullptr;
}

TUploadReply ReadUploadReply(const uint8_t* Data, size_t Size) {
  TUploadReply u;
  if (!Data || !TakeI32(Data, Size, 0, u.Status) || u.Status != 0) return u;
  u.Accepted = true;
  if (!TakeI32(Data, Size, 4, u.ScorePlace)) u.ScorePlace = -1;
  if (!TakeI32(Data, Size, 8, u.TimePlace)) u.TimePlace = -1;
  // Reads one length-prefixed list and returns where the next would begin. That offset comes from
  // the declared length even when the reply ends sooner, so a cut score list leaves the time list
  // empty.
  auto list = [&](uint64_t LengthAt, std::vector<RankingRecord>& Out) -> uint64_t {
    int32_t len = 0;
    if (!TakeI32(Data, Size, LengthAt, len) || len < 0) len = 0;
    const uint64_t start = LengthAt + 4;
    const uint64_t end = start + uint64_t(len);
    // The uint64_t sums cannot wrap. With Size 20 and a length of 100 at offset 12, only bytes 16
    // to 20 are read.
    if (start < Size) {
      const uint64_t stop = end < Size ? end : Size;
      Out = ReadRankingList(Data + start, size_t(stop - start));
    }
    return end;
  };
  const uint64_t afterScores = list(12, u.ScoreList);
  list(afterScores, u.TimeList);
  return u;
}

std::vector<uint8_t> StreamBytes(TStream& S) {
  std::vector<uint8_t> out;
  const int64_t n = S.Size();
  if (n <= 0) return out;
  out.resize(size_t(n));
  // The caller's stream position is put back afterwards; out shrinks to the count Read actually
  // returned.
  const int64_t keep = S.Position();
  S.SetPosition(0);
  out.resize(S.Read(out.data(), out.size()));
  S.SetPosition(keep);
  return out;
}

bool RankingReplyFailed() { return gDeliveryFailed; }

TRankingRequest::TRankingRequest(TOBJ* Owner_, std::string Url_) : Owner(Owner_), Url(std::move(Url_)) {}

void TRankingRequest::DeliverResponse() {
  TOBJ* o = Owner.Get();
  if (!o || o->Dead) return;  // the screen is gone: nobody waits for this reply
  TMemoryStream s(Response);
  // The flag is set only around the OnResponse call and then restored, so outside that call
  // RankingReplyFailed keeps its earlier value.
  const bool keep = gDeliveryFailed;
  gDeliveryFailed = Failed;
  o->OnResponse(&s);
  gDeliveryFailed = keep;
}

void TRankingRequest::Start(bool Post) {
  // The request owns itself until its delivery (or a cancel drops it).
  std::shared_ptr<TRankingRequest> self(this);
  plat::net::StartRequest(Post ? plat::net::Method::Post : plat::net::Method::Get, Url, Body,
                          [self](plat::net::Reply&& r) {
                            self->Failed = !r.Ok;
                            self->Response = std::move(r.Body);
                            self->DeliverResponse();
                          },
                          RequestOptions());
}

void TPostThread::Create(TOBJ* Owner, TStream& Body, const std::string& Url) {
  Create(Owner, StreamBytes(Body), Url);
}

void TPostThread::Create(TOBJ* Owner, const std::vector<uint8_t>& Body, const std::string& Url) {
  auto* t = new TPostThread(Owner, Url);
  t->Body = Body;
  t->Start(true);
}

void TGetThread::Create(TOBJ* Owner, const std::string& Url) {
  auto* t = new TGetThread(Owner, Url);
  t->Start(false);
}

int DeliverRankingReplies() { return plat::net::DeliverPending(); }
size_t RankingRequestsPending() { return plat::net::PendingCount(); }
void CancelRankingRequests() { plat::net::CancelAll(); }
