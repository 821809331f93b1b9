#pragma once
// HTTP GET client polled from the main loop.
//
// The client owns no thread: transfers advance only inside Poll(), which the
// engine calls once a frame, and every callback runs inside Poll() on the
// calling thread. Each request calls its `done` callback exactly once, unless
// it is cancelled first; a cancelled request never calls back. Callbacks may
// start and cancel requests (their own client's included); a request started
// from a callback is first advanced by the next Poll(). Poll() called again
// from inside a callback does nothing. Destroying the client from inside one
// of its own callbacks is not allowed.
//
// Only http and https are spoken, also after a redirect (at most 5 are
// followed). The timeout covers the whole request, from name look-up to the
// last byte of the body.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Never 0, so 0 can stand for "no request".
using RequestId = uint64_t;

// The body limit of a request that sets none of its own: far beyond a page
// or a record, so that a server that keeps sending cannot fill the memory or
// the disk.
constexpr uint64_t kDefaultMaxBodyBytes = 16ull << 20;

struct HttpTransfer;  // one request's transfer state, private to http.cpp

struct HttpRequest {
  std::string url{};
  // Sent as given. A name or value holding a line break fails the request.
  std::vector<std::pair<std::string, std::string>> headers{};
  // Whole-request limit. Zero, negative or non-finite values mean the
  // default: a request is never left without a limit.
  float timeoutSeconds = 10;
  // When set, the body goes to this file instead of `body`. It is written to
  // "<file>.part" and renamed over the file only when the transfer succeeded
  // with a 2xx status; otherwise the part file is removed and any existing
  // file is left as it was.
  std::optional<std::filesystem::path> outFile{};
  // The most body bytes taken. A body that passes it fails the request as
  // soon as it does (also when its announced length already says so): no
  // byte past the limit is kept in memory or written to the file.
  uint64_t maxBodyBytes = kDefaultMaxBodyBytes;
};

struct HttpResponse {
  // The transfer completed; says nothing about the status (a 404 is ok).
  bool ok = false;
  long status = 0;
  // Clear text when !ok, such as "timeout after 1 s: <url>", "larger than
  // the limit of 100 bytes: <url>" or the transport's own message; empty
  // when ok.
  std::string error{};
  // The body, unless it went to a file.
  std::string body{};
  // Headers of the final response (after redirects), in arrival order.
  std::vector<std::pair<std::string, std::string>> headers{};
  // Body bytes received, also when they went to a file.
  uint64_t bytesReceived = 0;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> Header(std::string_view name) const;
};

class HttpClient {
 public:
  using Callback = std::function<void(const HttpResponse&)>;
  // Body bytes so far and the announced total (0 when unknown).
  using Progress = std::function<void(uint64_t now, uint64_t total)>;

  HttpClient();
  // Cancels everything still pending; runs no callback.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET. Never calls back from here: even a request that cannot be
  // started reports its failure from the next Poll().
  RequestId Get(HttpRequest request, Callback done, Progress progress = {});
  // Drops the request without calling back; unknown or finished ids are ignored.
  void Cancel(RequestId id);
  // Non-blocking: advances the transfers, then reports progress and runs the
  // callbacks of the requests that ended.
  void Poll();
  // Requests whose callback has not run yet.
  size_t Pending() const { return transfers_.size(); }
  // For tests and tools: polls until nothing is pending or `maxSeconds` have
  // passed, waiting on the sockets in small steps. True when nothing is pending.
  bool WaitAndPoll(float maxSeconds);

 private:
  void Finish(HttpTransfer& t, int code);
  void Fail(std::unique_ptr<HttpTransfer> t, std::string error);
  void Discard(HttpTransfer& t);
  void ReportProgress();
  void RunCallbacks();

  void* multi_ = nullptr;  // CURLM*, kept out of the header
  RequestId nextId_ = 1;
  // Every request not yet called back, running or ended, by id (so progress
  // is reported in a stable order).
  std::map<RequestId, std::unique_ptr<HttpTransfer>> transfers_;
  // Ended requests in the order they ended, waiting for their callback.
  std::vector<RequestId> ended_;
  bool polling_ = false;
};

}  // namespace engine
