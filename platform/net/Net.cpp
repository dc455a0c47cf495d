/*
 * Runs each HTTP request on its own thread through libcurl, inside a multi handle so a cancel can
 * wake its wait. Finished replies wait in a queue shared by the process until DeliverPending, on
 * the caller's thread, hands them to their callbacks and joins the finished threads. One mutex
 * guards the workers, the queue and the count of requests not yet delivered. CancelAll flags and
 * wakes every worker, joins them and drops queued replies without calling their callbacks.
 */
#include "platform/net/Net.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace plat::net {
namespace {

// Finished is set only after the reply was queued or skipped, so a thread that DeliverPending
// finds finished joins without a long wait.
struct Worker {
  uint64_t Id = 0;
  std::thread Thread;
  std::atomic<bool> Cancel{false};
  std::atomic<bool> Finished{false};
  // The worker's multi handle while it runs (for the wake-up on cancel).
  std::mutex HandleLock;
  CURLM* Multi = nullptr;
};

struct Done {
  uint64_t Id = 0;
  Callback Call;
  Reply Result;
};

struct Manager {
  std::mutex Lock;
  std::list<std::unique_ptr<Worker>> Workers;
  std::deque<Done> Queue;
  uint64_t NextId = 1;
  size_t Outstanding = 0;  // started and not delivered or dropped
};

Manager& M() {
  static Manager m;
  return m;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::vector<uint8_t>* Out = nullptr;
  size_t Cap = 0;
  bool Over = false;
};

// Appends each chunk unless the total would pass Cap; with Cap 1000, 900 bytes stored and a
// 200-byte chunk, 1100 > 1000, so Over is set and returning 0 makes curl end the transfer.
size_t WriteCb(char* p, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  const size_t bytes = size * n;
  if (s->Out->size() + bytes > s->Cap) {
    s->Over = true;
    return 0;  // ends the transfer with a write error
  }
  s->Out->insert(s->Out->end(), reinterpret_cast<uint8_t*>(p), reinterpret_cast<uint8_t*>(p) + bytes);
  return bytes;
}

Reply Perform(Worker& w, Method method, const std::string& url, const std::vector<uint8_t>& body,
              const Options& opt) {
  Reply r;
  CURL* c = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!c || !multi) {
    if (c) curl_easy_cleanup(c);
    if (multi) curl_multi_cleanup(multi);
    r.Error = "the HTTP client could not be made";
    return r;
  }
  // MaxReplyBytes limits the reply twice: here for the bytes as they arrive, and through
  // CURLOPT_MAXFILESIZE_LARGE for a size the server declares up front.
  Sink sink{&r.Body, opt.MaxReplyBytes, false};
  curl_slist* headers = nullptr;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, opt.MaxRedirects);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, opt.ConnectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, opt.TotalTimeoutMs);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteCb);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(opt.MaxReplyBytes));
  if (method == Method::Post) {
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    // The size is set explicitly, so an empty body needs only a valid pointer; Body is the
    // thread's own copy and outlives the transfer.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
    // 307 and 308 keep the method anyway; 301 and 302 keep it too. A 303
    // turns it into a GET, as HTTP says.
    curl_easy_setopt(c, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_multi_add_handle(multi, c);
  {
    std::lock_guard<std::mutex> g(w.HandleLock);
    // Publishing the multi handle under HandleLock lets CancelAll wake it only while it exists; it
    // is cleared before curl_multi_cleanup so a wake-up never reaches a freed handle.
    w.Multi = multi;
  }
  CURLcode result = CURLE_OK;
  bool done = false;
  // Each pass waits at most 200 ms, so a cancel is seen within that time even if the wake-up comes
  // before the wait.
  while (!done && !w.Cancel.load()) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    curl_multi_poll(multi, nullptr, 0, 200, nullptr);
  }
  {
    std::lock_guard<std::mutex> g(w.HandleLock);
    w.Multi = nullptr;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  r.Status = status;
  curl_multi_remove_handle(multi, c);
  curl_easy_cleanup(c);
  curl_multi_cleanup(multi);
  if (headers) curl_slist_free_all(headers);
  // The first matching reason wins: a cancel, then the size cap (whose write error would otherwise
  // show as curl's), then curl's error, then a status outside 200 to 299.
  if (w.Cancel.load()) {
    r.Error = "cancelled";
  } else if (sink.Over) {
    r.Error = "the reply is larger than " + std::to_string(opt.MaxReplyBytes) + " bytes";
  } else if (result != CURLE_OK) {
    r.Error = curl_easy_strerror(result);
  } else if (status < 200 || status > 299) {
    r.Error = "HTTP status " + std::to_string(status);
  } else {
    r.Ok = true;
  }
  if (!r.Ok) r.Body.clear();
  return r;
}

}  // namespace

Options& DefaultOptions() {
  static Options o;
  return o;
}

uint64_t StartRequest(Method Meth, const std::string& Url, const std::vector<uint8_t>& Body, Callback DoneCb,
                      const Options& Opt) {
  GlobalInit();
  Manager& m = M();
  auto w = std::make_unique<Worker>();
  Worker* wp = w.get();
  std::lock_guard<std::mutex> g(m.Lock);
  wp->Id = m.NextId++;
  m.Outstanding += 1;
  // The worker owns copies of everything it reads.
  wp->Thread = std::thread([wp, Meth, Url, Body, DoneCb = std::move(DoneCb), Opt]() mutable {
    Reply r = Perform(*wp, Meth, Url, Body, Opt);
    {
      std::lock_guard<std::mutex> g2(M().Lock);
      // A cancelled request queues nothing; CancelAll resets Outstanding itself.
      if (!wp->Cancel.load()) M().Queue.push_back(Done{wp->Id, std::move(DoneCb), std::move(r)});
    }
    wp->Finished.store(true);
  });
  m.Workers.push_back(std::move(w));
  return wp->Id;
}

int DeliverPending() {
  Manager& m = M();
  std::deque<Done> ready;
  std::list<std::unique_ptr<Worker>> finished;
  {
    std::lock_guard<std::mutex> g(m.Lock);
    // Taking the whole queue and calling the callbacks after the lock is released lets a callback
    // start new requests without deadlocking on m.Lock.
    ready.swap(m.Queue);
    for (auto it = m.Workers.begin(); it != m.Workers.end();) {
      if ((*it)->Finished.load()) {
        finished.push_back(std::move(*it));
        it = m.Workers.erase(it);
      } else {
        ++it;
      }
    }
    // The min keeps the count from wrapping below zero when CancelAll already reset it.
    m.Outstanding -= std::min(m.Outstanding, ready.size());
  }
  for (auto& w : finished)
    if (w->Thread.joinable()) w->Thread.join();
  int n = 0;
  for (Done& d : ready) {
    if (d.Call) d.Call(std::move(d.Result));
    n += 1;
  }
  return n;
}

size_t PendingCount() {
  std::lock_guard<std::mutex> g(M().Lock);
  return M().Outstanding;
}

void CancelAll() {
  Manager& m = M();
  std::list<std::unique_ptr<Worker>> all;
  {
    std::lock_guard<std::mutex> g(m.Lock);
    all.swap(m.Workers);
    for (auto& w : all) {
      w->Cancel.store(true);
      std::lock_guard<std::mutex> h(w->HandleLock);
      if (w->Multi) curl_multi_wakeup(w->Multi);
    }
  }
  // Joins happen outside m.Lock because a worker still needs that lock to finish.
  for (auto& w : all)
    if (w->Thread.joinable()) w->Thread.join();
  std::deque<Done> dropped;
  {
    std::lock_guard<std::mutex> g(m.Lock);
    dropped.swap(m.Queue);
    m.Outstanding = 0;
  }
  // The callbacks (and what they hold) go here, outside the lock.
}

}  // namespace plat::net
