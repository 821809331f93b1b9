#include "engine/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>

namespace engine {

namespace fs = std::filesystem;

struct HttpTransfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  bool inMulti = false;
  curl_slist* headerList = nullptr;
  HttpRequest request;
  HttpClient::Callback done;
  HttpClient::Progress progress;
  HttpResponse response;
  float timeoutSeconds = 0;

  std::FILE* file = nullptr;
  fs::path partPath;
  bool writeFailed = false;
  bool tooLarge = false;  // the body passed request.maxBodyBytes

  bool ended = false;
  uint64_t total = 0;  // announced body size, kept once the handle is gone
  uint64_t reportedNow = 0, reportedTotal = 0;

  char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

constexpr float kDefaultTimeoutSeconds = 10;
// Far beyond any real request, and still fits the millisecond option.
constexpr float kMaxTimeoutSeconds = 24 * 60 * 60;

CURLM* Multi(void* m) { return static_cast<CURLM*>(m); }

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

float EffectiveTimeout(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return kDefaultTimeoutSeconds;
  return std::min(seconds, kMaxTimeoutSeconds);
}

std::string FormatSeconds(float seconds) {
  std::ostringstream out;
  out << seconds;
  return out.str();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// curl callbacks are C code: nothing may be thrown through them, so a
// failure (out of memory) aborts the transfer instead.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<HttpTransfer*>(user);
  size_t bytes = size * count;
  // bytesReceived never passes the limit, so the difference cannot wrap.
  if (bytes > t.request.maxBodyBytes - t.response.bytesReceived) {
    t.tooLarge = true;
    return 0;
  }
  try {
    if (t.file) {
      if (std::fwrite(data, 1, bytes, t.file) != bytes) {
        t.writeFailed = true;
        return 0;
      }
    } else {
      t.response.body.append(data, bytes);
    }
  } catch (...) {
    t.writeFailed = true;
    return 0;
  }
  t.response.bytesReceived += bytes;
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<HttpTransfer*>(user);
  size_t bytes = size * count;
  std::string_view line(data, bytes);
  try {
    auto& headers = t.response.headers;
    if (line.substr(0, 5) == "HTTP/") {
      // A new response begins (after a redirect or an interim 100): only the
      // final response's headers are kept.
      headers.clear();
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // An obsolete folded continuation of the previous header.
      std::string_view more = Trim(line);
      if (!headers.empty() && !more.empty()) {
        headers.back().second.append(" ").append(more);
      }
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                           std::string(Trim(line.substr(colon + 1))));
    }
  } catch (...) {
    return 0;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpClient::HttpClient() {
  GlobalInit();
  multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
  for (auto& [id, t] : transfers_) Discard(*t);
  transfers_.clear();
  if (multi_) curl_multi_cleanup(Multi(multi_));
}

void HttpClient::Discard(HttpTransfer& t) {
  if (t.easy) {
    if (t.inMulti) curl_multi_remove_handle(Multi(multi_), t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    t.inMulti = false;
  }
  if (t.headerList) {
    curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
  }
  if (t.file) {
    std::fclose(t.file);
    t.file = nullptr;
  }
  if (!t.partPath.empty()) {
    std::error_code ec;
    fs::remove(t.partPath, ec);
    t.partPath.clear();
  }
}

void HttpClient::Fail(std::unique_ptr<HttpTransfer> t, std::string error) {
  Discard(*t);
  t->response.ok = false;
  t->response.error = std::move(error);
  t->ended = true;
  RequestId id = t->id;
  ended_.push_back(id);
  transfers_.emplace(id, std::move(t));
}

RequestId HttpClient::Get(HttpRequest request, Callback done, Progress progress) {
  auto t = std::make_unique<HttpTransfer>();
  t->id = nextId_++;
  t->request = std::move(request);
  t->done = std::move(done);
  t->progress = std::move(progress);
  t->timeoutSeconds = EffectiveTimeout(t->request.timeoutSeconds);
  RequestId id = t->id;
  const std::string& url = t->request.url;

  if (!multi_) {
    Fail(std::move(t), "HTTP client could not start: " + url);
    return id;
  }
  for (const auto& [name, value] : t->request.headers) {
    // A line break would smuggle extra headers (or a second request) in.
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
        name.find(':') != std::string::npos) {
      std::string error = "invalid request header \"" + name + "\": " + url;
      Fail(std::move(t), std::move(error));
      return id;
    }
    // "Name;" is how an empty value is sent; "Name:" would drop the header.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(t->headerList, line.c_str());
    if (!grown) {
      Fail(std::move(t), "out of memory: " + url);
      return id;
    }
    t->headerList = grown;
  }

  t->easy = curl_easy_init();
  if (!t->easy) {
    Fail(std::move(t), "HTTP client could not start: " + url);
    return id;
  }
  CURL* e = t->easy;
  long timeoutMs = std::max(1L, std::lround(t->timeoutSeconds * 1000.f));
  bool set = curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
             // No signals: they would reach the whole process, which owns its
             // own handlers.
             curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_PRIVATE, t.get()) == CURLE_OK &&
             // A body announced as larger is refused before it is read (0
             // would mean no limit to curl: the write callback keeps that one).
             (t->request.maxBodyBytes == 0 ||
              curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(std::min<uint64_t>(
                                   t->request.maxBodyBytes, static_cast<uint64_t>(INT64_MAX)))) == CURLE_OK) &&
             (!t->headerList ||
              curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList) == CURLE_OK);
  if (!set) {
    Fail(std::move(t), "HTTP client could not set up the request: " + url);
    return id;
  }

  if (t->request.outFile) {
    fs::path part = *t->request.outFile;
    part += ".part";
    t->file = std::fopen(part.c_str(), "wb");
    if (!t->file) {
      std::string error = "cannot write " + part.string() + ": " + std::strerror(errno);
      Fail(std::move(t), std::move(error));
      return id;
    }
    t->partPath = std::move(part);
  }

  if (curl_multi_add_handle(Multi(multi_), e) != CURLM_OK) {
    Fail(std::move(t), "HTTP client could not start: " + url);
    return id;
  }
  t->inMulti = true;
  transfers_.emplace(id, std::move(t));
  return id;
}

void HttpClient::Cancel(RequestId id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  // Taken out of the map first: an ended request's id may still sit in
  // ended_, and is skipped there once it is gone.
  std::unique_ptr<HttpTransfer> t = std::move(it->second);
  transfers_.erase(it);
  Discard(*t);
}

void HttpClient::Finish(HttpTransfer& t, int result) {
  auto code = static_cast<CURLcode>(result);
  HttpResponse& r = t.response;
  const std::string& url = t.request.url;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0) {
    t.total = static_cast<uint64_t>(length);
  }
  if (t.file) {
    // Buffered bytes can still fail to reach the disk here.
    if (std::fclose(t.file) != 0) t.writeFailed = true;
    t.file = nullptr;
  }

  if (code == CURLE_FILESIZE_EXCEEDED) t.tooLarge = true;
  r.ok = code == CURLE_OK && !t.writeFailed && !t.tooLarge;
  if (t.tooLarge) {
    r.error = "larger than the limit of " + std::to_string(t.request.maxBodyBytes) + " bytes: " + url;
    r.body.clear();
    r.body.shrink_to_fit();
  } else if (t.writeFailed) {
    r.error = t.partPath.empty() ? "out of memory: " + url
                                 : "cannot write " + t.partPath.string() + ": " + url;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r.error = "timeout after " + FormatSeconds(t.timeoutSeconds) + " s: " + url;
  } else if (code != CURLE_OK) {
    r.error = (t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(code)) + ": " +
              url;
  }

  if (r.ok && t.request.outFile && r.status >= 200 && r.status < 300) {
    std::error_code ec;
    fs::rename(t.partPath, *t.request.outFile, ec);
    if (ec) {
      r.ok = false;
      r.error = "cannot store " + t.request.outFile->string() + ": " + ec.message();
    } else {
      t.partPath.clear();  // nothing left to remove
    }
  }
  // Removes the handle, and the part file unless it was renamed.
  Discard(t);
  t.ended = true;
  ended_.push_back(t.id);
}

void HttpClient::Poll() {
  if (polling_) return;
  polling_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{polling_};

  // Without a multi handle every request has already failed in Get.
  if (multi_) {
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // The message dies with its handle: copy what is needed first.
      CURL* easy = msg->easy_handle;
      CURLcode result = msg->data.result;
      HttpTransfer* t = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      if (t) Finish(*t, result);
    }
  }
  ReportProgress();
  RunCallbacks();
}

void HttpClient::ReportProgress() {
  std::vector<std::tuple<RequestId, uint64_t, uint64_t>> changes;
  for (auto& [id, t] : transfers_) {
    if (!t->progress) continue;
    uint64_t total = t->total;
    curl_off_t length = -1;
    if (t->easy &&
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      total = static_cast<uint64_t>(length);
    }
    uint64_t now = t->response.bytesReceived;
    if (now != t->reportedNow || total != t->reportedTotal) changes.emplace_back(id, now, total);
  }
  // Progress callbacks may cancel or start requests: look each one up again
  // and call a copy, since the request may be dropped while its callback runs.
  for (auto [id, now, total] : changes) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;
    it->second->reportedNow = now;
    it->second->reportedTotal = total;
    Progress progress = it->second->progress;
    progress(now, total);
  }
}

void HttpClient::RunCallbacks() {
  // Requests that end from inside a callback wait for the next Poll, so a
  // callback that starts a failing request cannot keep this loop going.
  std::vector<RequestId> batch;
  batch.swap(ended_);
  size_t next = 0;
  struct Requeue {
    std::vector<RequestId>& batch;
    size_t& next;
    std::vector<RequestId>& ended;
    // A callback that throws leaves Poll; the rest run from the next one.
    ~Requeue() {
      if (next < batch.size()) ended.insert(ended.begin(), batch.begin() + next, batch.end());
    }
  } requeue{batch, next, ended_};
  while (next < batch.size()) {
    RequestId id = batch[next++];
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;  // cancelled meanwhile
    std::unique_ptr<HttpTransfer> t = std::move(it->second);
    transfers_.erase(it);
    if (t->done) t->done(t->response);
  }
}

bool HttpClient::WaitAndPoll(float maxSeconds) {
  using Clock = std::chrono::steady_clock;
  if (!(maxSeconds > 0)) maxSeconds = 0;
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<float>(
                                         std::min(maxSeconds, kMaxTimeoutSeconds)));
  for (;;) {
    Poll();
    if (Pending() == 0) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    int waitMs = static_cast<int>(std::clamp<long long>(left, 1, 10));
    if (!multi_ || curl_multi_poll(Multi(multi_), nullptr, 0, waitMs, nullptr) != CURLM_OK) {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
  }
}

}  // namespace engine
