// The online ranking: the server's address, the request threads that carry
// one request each to the screen that asked, and the readers of the replies.
//
// Requests (all below RankingBaseUrl()):
//   POST "rankingup.cgi"    the upload body of a finished run  -> upload reply
//   POST "returnscore.cgi"  int32 episode 0..4                -> list reply
//   POST "returntime.cgi"   int32 episode 0..4                -> list reply
//   GET  "data/" + ReplayId                                   -> replay stream
//
// Upload reply: int32 status (0 accepted), int32 score place, int32 time
// place (0-based rows, negative = not placed), int32 L1, L1 bytes of score
// list, int32 L2, L2 bytes of time list. A list is RankingRecords back to
// back; a record is begun at every position below the list's end and filled
// field by field, so a short last record keeps 0 in its missing fields.
//
// A request holds its screen by weak handle: a reply whose screen is gone is
// dropped. Replies reach the screen's OnResponse on the main thread between
// two passes of the main loop; any failure arrives as an empty reply, and
// RankingReplyFailed() tells the screen, inside OnResponse, that it was one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/ScoreRecord.h"

class TStream;

// The path of the ranking on its server; its last segment carries the
// version 28 of the score and replay files.
inline constexpr const char* RankingBasePath = "/arcade/varnolith/ranking/v028/";
// The built-in server address (the host is ours, the path the fixed one).
inline constexpr const char* RankingBaseUrlBuiltIn = "http://ranking.varnolith.example/arcade/varnolith/ranking/v028/";
// The environment variable that replaces the address.
inline constexpr const char* RankingUrlVariable = "VARNOLITH_RANKING_URL";
// Time-outs in ms that replace the connect (10 s) and overall (30 s) limits.
inline constexpr const char* RankingConnectTimeoutVariable = "VARNOLITH_RANKING_CONNECT_TIMEOUT_MS";
inline constexpr const char* RankingTimeoutVariable = "VARNOLITH_RANKING_TIMEOUT_MS";

// The server's base address: VARNOLITH_RANKING_URL when set and not empty,
// else the built-in one. An address that names no path ("http://host:8028",
// or with a lone final "/") gets RankingBasePath; one with a path is used as
// it stands, a missing final "/" added.
std::string RankingBaseUrl();

// The ranking records of a list of Size bytes at Data (see above).
std::vector<RankingRecord> ReadRankingList(const uint8_t* Data, size_t Size);
// A record of a server list placed at most 100 (the ranking proper); the
// lists may carry records placed lower too.
inline bool IsRanked(const RankingRecord& R) { return R.Rank <= 100; }
// Records whose place is at most 100, wherever they stand in the list.
int CountRanked(const std::vector<RankingRecord>& List);
// The Index-th of those records (0-based, in list order), or null.
const RankingRecord* NthRanked(const std::vector<RankingRecord>& List, int Index);

struct TUploadReply {
  bool Accepted = false;  // 4 bytes or more and status 0
  int32_t Status = -1;
  int32_t ScorePlace = -1, TimePlace = -1;
  std::vector<RankingRecord> ScoreList, TimeList;
};
// Reads an upload reply. A reply shorter than 4 bytes or with a status other
// than 0 is not accepted. A field the reply does not hold completely counts
// as missing (places -1, lengths 0); a negative length counts as 0; lists
// end at the end of the reply.
TUploadReply ReadUploadReply(const uint8_t* Data, size_t Size);

// The whole content of a stream, from its start.
std::vector<uint8_t> StreamBytes(TStream& S);

// Inside an OnResponse called by a request: true when the request failed
// (the reply is then empty), false for a reply the server sent.
bool RankingReplyFailed();

// One request in flight. Made by a screen and never referenced by it again:
// it frees itself after its delivery (or when shut-down cancels it).
class TRankingRequest {
 public:
  virtual ~TRankingRequest() = default;
  // Calls the owner's OnResponse with the reply (when the owner still exists).
  void DeliverResponse();

  TObjectRef<> Owner;
  std::string Url;
  std::vector<uint8_t> Body;  // POST only: the thread's own copy
  std::vector<uint8_t> Response;
  bool Failed = false;

 protected:
  TRankingRequest(TOBJ* Owner, std::string Url);
  void Start(bool Post);
};

// POST of Body to Url; the body is copied before the worker starts, so the
// caller may change or free it at once.
class TPostThread : public TRankingRequest {
 public:
  static void Create(TOBJ* Owner, TStream& Body, const std::string& Url);
  static void Create(TOBJ* Owner, const std::vector<uint8_t>& Body, const std::string& Url);

 private:
  using TRankingRequest::TRankingRequest;
};

// GET of Url.
class TGetThread : public TRankingRequest {
 public:
  static void Create(TOBJ* Owner, const std::string& Url);

 private:
  using TRankingRequest::TRankingRequest;
};

// Hands the finished requests' replies to their screens (the main loop calls
// it between passes). Returns how many were delivered.
int DeliverRankingReplies();
// Requests started and not yet delivered.
size_t RankingRequestsPending();
// Shut-down: stops every running request at once and drops their replies.
void CancelRankingRequests();
