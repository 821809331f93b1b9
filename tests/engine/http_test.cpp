/*
 * Runs HttpClient against a real httplib server on the loopback interface, covering replies,
 * timeouts, redirects, cancelling, downloads and body limits. The fixture starts the server on its
 * own thread, and the tests queue requests with Get and collect the results by polling the client.
 * Handlers that stall share a mutex, a condition variable and a flag with tear-down, which must
 * set the flag before it stops the server. Without GAME_HAVE_HTTPLIB the whole suite shrinks to
 * one skipped test.
 */
#include "engine/http.h"

#include <gtest/gtest.h>

#if defined(GAME_HAVE_HTTPLIB)

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A port on 127.0.0.1 that nothing listens on.
int UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero here, which makes bind pick a free one; getsockname then reads back which
  // port that was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The address holds the port in network byte order, so it is converted before use in a URL.
  return ntohs(addr.sin_port);
}

// A loopback server on a random port. Handlers that stall wait for the
// fixture's release (or at most a few seconds), so tear-down stays quick.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    big_.resize(256 * 1024);
    // The alphabet repeats every 26 bytes, which does not divide a power of two, so a lost or
    // repeated block of such a size shifts the letters and shows up in a comparison.
    for (size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>('a' + i % 26);

    // An idle kept-alive connection ends after one second instead of holding a server worker and
    // slowing the stop.
    server_.set_keep_alive_timeout(1);
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Reply", "yes");
      res.set_content("hello world", "text/plain");
    });
    server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // A header that was not sent gives an empty string, so a request with just X-Token "chained"
      // is answered "chained|".
      res.set_content(req.get_header_value("X-Token") + "|" + req.get_header_value("X-Other"),
                      "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    server_.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(big_, "application/octet-stream");
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      WaitForRelease();
      res.set_content("late", "text/plain");
    });
    // Sends part of a body, then goes silent.
    server_.Get("/partial", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
        // The provider is called again with the number of bytes sent so far. The first call has
        // offset 0 and writes 22 bytes; the next has offset 22 and waits.
        if (offset == 0) return sink.write("first part of the body", 22);
        WaitForRelease();
        sink.done();
        return true;
      });
    });
    // A body of unannounced length (chunked), far larger than any limit below.
    server_.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        // The stream ends by itself after 4 MiB, which is 64 chunks of 64 KiB, so a client that
        // fails to cut it off still finishes and the test reports a failure instead of hanging.
        if (offset >= (4u << 20)) {
          sink.done();
          return true;
        }
        std::string chunk(64 * 1024, 'x');
        // A failed write returns false, which ends the response once the client has closed the
        // connection.
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // /redirect/n takes n + 1 redirects to reach /hello.
    server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // For example, /redirect/1 leads to /redirect/0 and that to /hello, two redirects in all.
      int left = std::stoi(req.matches[1]);
      res.set_redirect(left == 0 ? "/hello" : "/redirect/" + std::to_string(left - 1));
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });

    // Binding comes before the thread starts, so port_ is known here and no longer changes while
    // handlers run.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The listening thread needs a moment to come up. The wait has a deadline, so a server that
    // fails to start fails the test rather than blocking it.
    auto until = Clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server_.is_running());

    // The process id and the test name keep test processes that run side by side out of each
    // other's files.
    dir_ = fs::temp_directory_path() /
           ("http_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }

  void TearDown() override {
    {
      // The flag changes under the lock, so a handler that has just checked it and is about to
      // wait cannot miss the notification. This must come before the stop and the join, which
      // would otherwise have to wait for stalled handlers to time out.
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    // The thread was never started if SetUp gave up after failing to bind, and joining it then
    // would throw.
    if (thread_.joinable()) thread_.join();
    // With an error code, a failed removal does not throw out of tear-down.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void WaitForRelease() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wake-ups and a release that came before the wait began. After
    // five seconds the handler goes on regardless.
    cv_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Runs one request to its end and returns its single response.
  HttpResponse Fetch(HttpRequest request, float maxSeconds = 5) {
    // A client of its own for each call means WaitAndPoll's result concerns this request alone. It
    // returns true when nothing is pending any more.
    HttpClient client;
    std::vector<HttpResponse> got;
    client.Get(std::move(request), [&](const HttpResponse& r) { got.push_back(r); });
    EXPECT_TRUE(client.WaitAndPoll(maxSeconds));
    EXPECT_EQ(got.size(), 1u);
    // A missing callback has already failed the expectation above; the empty response just avoids
    // reading the front of an empty vector.
    return got.empty() ? HttpResponse{} : got.front();
  }

  // Gives bare file names in whatever order the directory yields them. The tests compare against
  // at most one name, so the order does not matter to them.
  std::vector<fs::path> FilesInDir() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename());
    return files;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string big_;
  fs::path dir_;
  // Guards released_, which tear-down sets on the test thread and handlers read on the server's
  // threads.
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

TEST_F(HttpClientTest, GetReturnsStatusBodyAndHeaders) {
  HttpResponse r = Fetch({Url("/hello")});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.body, "hello world");
  EXPECT_EQ(r.bytesReceived, 11u);
  EXPECT_EQ(r.Header("X-Reply"), "yes");
  // Header names match regardless of case, and a header that is absent gives nullopt rather than
  // an empty string.
  EXPECT_EQ(r.Header("x-REPLY"), "yes");
  EXPECT_EQ(r.Header("content-length"), "11");
  EXPECT_EQ(r.Header("X-Absent"), std::nullopt);

  HttpResponse echo =
      Fetch({Url("/echo"), {{"X-Token", "abc 123"}, {"X-Other", "two"}}});
  EXPECT_EQ(echo.body, "abc 123|two");
}

// A 404 is a complete exchange: ok stays true and error empty, and the caller has to look at
// status.
TEST_F(HttpClientTest, ErrorStatusIsATransportSuccess) {
  HttpResponse r = Fetch({Url("/missing")});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.body, "nope");
}

TEST_F(HttpClientTest, SilentServerTimesOutWithinBounds) {
  HttpRequest request{Url("/stall")};
  request.timeoutSeconds = 0.3f;
  auto start = Clock::now();
  HttpResponse r = Fetch(request);
  float took = std::chrono::duration<float>(Clock::now() - start).count();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "timeout after 0.3 s: " + Url("/stall"));
  // The lower bound leaves a little slack under the 0.3 s timeout. The upper one lies well below
  // the handler's five-second stall, so the request must have ended through the client's own
  // timeout and not through a late reply.
  EXPECT_GE(took, 0.25f);
  EXPECT_LT(took, 2.f);
}

TEST_F(HttpClientTest, RequestsThatCannotSucceedFailThroughTheCallback) {
  struct Case {
    const char* what;
    HttpRequest request;
  };
  // The port cases use loopback addresses, so nothing leaves the machine. /redirect/5 needs six
  // redirects, one more than are followed. The header cases put a line break in a value and a
  // colon in a name, either of which could smuggle in a second header if sent as written.
  const std::vector<Case> cases = {
      {"connection refused", {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/"}},
      {"file scheme", {"file:///etc/hostname"}},
      {"other scheme", {"ftp://127.0.0.1:" + std::to_string(port_) + "/"}},
      {"redirect to a file", {Url("/to-file")}},
      {"a sixth redirect", {Url("/redirect/5")}},
      {"header injection", {Url("/echo"), {{"X-Token", "a\r\nX-Other: b"}}}},
      {"malformed header name", {Url("/echo"), {{"X-Token: a", "b"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpClient client;
    int calls = 0;
    HttpResponse got;
    client.Get(c.request, [&](const HttpResponse& r) {
      ++calls;
      got = r;
    });
    EXPECT_EQ(calls, 0);  // never from inside Get
    EXPECT_TRUE(client.WaitAndPoll(5));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got.ok);
    // The error names the URL that was asked for, even when the failure happened at a redirect's
    // target.
    EXPECT_NE(got.error.find(c.request.url), std::string::npos) << got.error;
  }
}

TEST_F(HttpClientTest, FollowsRedirectsAndKeepsTheFinalHeaders) {
  // Five redirects, the most that are followed.
  HttpResponse r = Fetch({Url("/redirect/4")});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello world");
  EXPECT_EQ(r.Header("X-Reply"), "yes");
  // Headers of the replies in between are dropped; a Location left here would come from one of the
  // redirects.
  EXPECT_EQ(r.Header("Location"), std::nullopt);
}

TEST_F(HttpClientTest, CancelledRequestsNeverCallBack) {
  HttpClient client;
  int calls = 0;
  bool partFileSeen = false;
  fs::path out = dir_ / "cancelled.bin";
  HttpRequest download{Url("/partial")};
  download.outFile = out;
  // Declared ahead of the call because the progress callback captures it by reference and needs
  // the id that Get returns.
  RequestId partial = 0;
  // A download dropped from its own progress callback, once bytes are on disk.
  partial = client.Get(
      download, [&](const HttpResponse&) { ++calls; },
      [&](uint64_t now, uint64_t) {
        // A report of zero bytes says nothing about the disk yet, so the cancel waits for the
        // first bytes.
        if (now == 0) return;
        partFileSeen = fs::exists(dir_ / "cancelled.bin.part");
        client.Cancel(partial);
      });
  RequestId stalled = client.Get({Url("/stall")}, [&](const HttpResponse&) { ++calls; });
  EXPECT_NE(partial, stalled);
  EXPECT_EQ(client.Pending(), 2u);

  // Pending falls from 2 to 1 when the progress callback cancels the download. The short waits let
  // the loop notice that while the stalled request is still open.
  auto until = Clock::now() + std::chrono::seconds(5);
  while (client.Pending() == 2 && Clock::now() < until) client.WaitAndPoll(0.01f);
  EXPECT_EQ(client.Pending(), 1u);
  EXPECT_TRUE(partFileSeen);

  client.Cancel(stalled);
  client.Cancel(stalled);  // twice, and unknown ids, are harmless
  client.Cancel(0);
  EXPECT_EQ(client.Pending(), 0u);
  // Nothing is pending, but polling once more would bring out a callback that was still queued.
  EXPECT_TRUE(client.WaitAndPoll(0.2f));
  EXPECT_EQ(calls, 0);
  // Cancelling removes the .part file as well, and dropped.bin's counterpart under the final name
  // was never created.
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(HttpClientTest, CallbacksMayStartAndCancelRequests) {
  HttpClient client;
  std::vector<std::string> order;
  client.Get({Url("/hello")}, [&](const HttpResponse& r) {
    order.push_back("first:" + r.body);
    client.Get({Url("/echo"), {{"X-Token", "chained"}}},
               [&](const HttpResponse& r2) { order.push_back("second:" + r2.body); });
  });
  // One call covers both requests: the second is started inside the first one's callback, so the
  // wait must not end when the first is done.
  EXPECT_TRUE(client.WaitAndPoll(5));
  EXPECT_EQ(order, (std::vector<std::string>{"first:hello world", "second:chained|"}));

  // Both requests have ended before the first Poll (they fail while being
  // started), so the first callback cancels one whose callback is already
  // due: it must not run.
  int calls = 0;
  RequestId a = 0, b = 0;
  HttpRequest bad{Url("/echo"), {{"X-Token", "a\nb"}}};
  a = client.Get(bad, [&](const HttpResponse&) {
    ++calls;
    // Whichever callback runs first cancels the other, so the expected count of one does not
    // depend on the order of delivery.
    client.Cancel(b);
  });
  b = client.Get(bad, [&](const HttpResponse&) {
    ++calls;
    client.Cancel(a);
  });
  EXPECT_TRUE(client.WaitAndPoll(5));
  EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, DownloadsToAFileAndReportsProgress) {
  HttpClient client;
  fs::path out = dir_ / "big.bin";
  HttpRequest request{Url("/big")};
  request.outFile = out;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::optional<HttpResponse> got;
  client.Get(
      request, [&](const HttpResponse& r) { got = r; },
      [&](uint64_t now, uint64_t total) { progress.emplace_back(now, total); });
  EXPECT_TRUE(client.WaitAndPoll(5));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok);
  EXPECT_EQ(got->status, 200);
  // The bytes went to the file, so body stays empty and bytesReceived carries the size.
  EXPECT_EQ(got->body, "");
  EXPECT_EQ(got->bytesReceived, big_.size());
  EXPECT_EQ(ReadFile(out), big_);
  // The list also shows that no .part file stays behind after success.
  EXPECT_EQ(FilesInDir(), std::vector<fs::path>{"big.bin"});

  ASSERT_FALSE(progress.empty());
  // The server announces the length, so the last report gives 262144 bytes received out of 262144.
  EXPECT_EQ(progress.back(), std::make_pair(uint64_t{big_.size()}, uint64_t{big_.size()}));
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
}

// The old file must survive whatever goes wrong. The 404 case is the subtle one: the transfer
// itself is ok, yet its error page must not replace the saved file.
TEST_F(HttpClientTest, FailedDownloadsLeaveNoFileAndKeepTheOldOne) {
  fs::path kept = dir_ / "kept.json";
  std::ofstream(kept) << "old";

  struct Case {
    const char* what;
    std::string url;
    std::string file;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"error status over an old file", Url("/missing"), "kept.json", true},
      {"timeout after part of the body", Url("/partial"), "partial.bin", false},
      {"connection refused", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", "refused.bin",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpRequest request{c.url};
    request.outFile = dir_ / c.file;
    // Shorter than the /partial handler's stall, so that case ends in a timeout after the first 22
    // bytes.
    request.timeoutSeconds = 0.5f;
    HttpResponse r = Fetch(request);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(FilesInDir(), std::vector<fs::path>{"kept.json"});
  }
  EXPECT_EQ(ReadFile(kept), "old");

  // Missing parent directories are not created; the request fails with an error that says so.
  HttpRequest nowhere{Url("/hello")};
  nowhere.outFile = dir_ / "no-such-dir" / "file.bin";
  HttpResponse r = Fetch(nowhere);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
}

// A server that sends more than the request allows is cut off at the limit:
// no byte past it reaches the memory or the file.
TEST_F(HttpClientTest, BodiesStopAtTheirLimitInMemoryAndOnDisk) {
  // Far below both bodies: /big announces 262144 bytes up front, while /stream gives no length, so
  // its excess shows up only as bytes arrive.
  constexpr uint64_t kLimit = 1000;
  struct Case {
    const char* what;
    std::string path;
    bool toFile;
  };
  const std::vector<Case> cases = {
      {"announced length, in memory", "/big", false},
      {"announced length, to a file", "/big", true},
      {"unannounced length, in memory", "/stream", false},
      {"unannounced length, to a file", "/stream", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpClient client;
    HttpRequest request{Url(c.path)};
    request.maxBodyBytes = kLimit;
    if (c.toFile) request.outFile = dir_ / "body.bin";
    // The largest count reported so far, to catch a progress report past the limit even if the
    // final response looks right.
    uint64_t mostSeen = 0;
    std::optional<HttpResponse> got;
    client.Get(
        request, [&](const HttpResponse& r) { got = r; },
        [&](uint64_t now, uint64_t) { mostSeen = std::max(mostSeen, now); });
    EXPECT_TRUE(client.WaitAndPoll(5));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->ok);
    EXPECT_NE(got->error.find("larger than the limit of 1000 bytes"), std::string::npos) << got->error;
    EXPECT_LE(got->bytesReceived, kLimit);
    EXPECT_LE(mostSeen, kLimit);
    // The bytes received before the cut are not handed over as if they were a short but complete
    // body.
    EXPECT_TRUE(got->body.empty());
    EXPECT_TRUE(FilesInDir().empty()) << "the partial file is removed";
  }
  // A body of exactly the limit is whole.
  HttpRequest exact{Url("/big")};
  // The limit is inclusive: 262144 bytes pass with a limit of 262144.
  exact.maxBodyBytes = big_.size();
  HttpResponse r = Fetch(exact);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, big_);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsEverythingSilently) {
  // The counter outlives the client, so a callback run by the client's destructor would be counted
  // here.
  int calls = 0;
  fs::path out = dir_ / "dropped.bin";
  {
    HttpClient client;
    HttpRequest request{Url("/stall")};
    request.outFile = out;
    client.Get(request, [&](const HttpResponse&) { ++calls; });
    client.Get({Url("/hello")}, [&](const HttpResponse&) { ++calls; });
    // One poll gives the transfers a turn; the scope then ends and the client is destroyed without
    // its requests being waited for.
    client.Poll();
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(FilesInDir().empty());
}

}  // namespace
}  // namespace engine

#else

// The loopback server comes from the cpp-httplib library; without it these
// tests cannot run.
TEST(HttpClientTest, NeedsLoopbackServer) { GTEST_SKIP() << "built without cpp-httplib"; }

#endif
