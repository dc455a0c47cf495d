// HTTP requests for the online ranking: GET, and POST of raw bytes.
//
// Each request runs on a worker thread of its own. Redirects are followed
// (at most five, http and https only; a POST stays a POST with its body on
// 301, 302, 307 and 308). A connect time-out, an overall time-out and a cap
// on the reply's size (checked while the bytes arrive, whatever the server
// announces) end a transfer that takes too long or grows too large. An HTTP
// error status, a failed transfer or a reply over the cap is a failure.
//
// Replies are queued; the main loop hands them out with DeliverPending()
// between two passes, so a reply never reaches the game inside a world step.
// CancelAll() (shut-down) stops every running transfer at once, waits for the
// workers and drops what was not yet delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::net {

struct Options {
  long ConnectTimeoutMs = 10000;
  long TotalTimeoutMs = 30000;
  size_t MaxReplyBytes = size_t(1) << 20;
  long MaxRedirects = 5;
};

// The options new requests take (tests shorten the time-outs).
Options& DefaultOptions();

struct Reply {
  bool Ok = false;          // the transfer completed with a 2xx status within the limits
  long Status = 0;          // the last HTTP status (0 when none arrived)
  std::vector<uint8_t> Body;  // empty on any failure
  std::string Error;        // why it failed (empty when Ok)
};

using Callback = std::function<void(Reply&&)>;

enum class Method { Get, Post };

// Starts a request on its own worker thread; Body (POST only) is copied
// before the worker starts. Done runs on the thread that calls
// DeliverPending(), exactly once, unless CancelAll() comes first.
// Returns the request's number (1, 2, ...).
uint64_t StartRequest(Method M, const std::string& Url, const std::vector<uint8_t>& Body, Callback Done,
                      const Options& Opt = DefaultOptions());

// Runs the callbacks of every finished request (in the order they finished)
// and reaps finished workers. Returns how many callbacks ran.
int DeliverPending();

// Requests started and not yet delivered (running or queued).
size_t PendingCount();

// Aborts every running transfer, joins the workers and drops queued replies
// without running their callbacks.
void CancelAll();

}  // namespace plat::net
