/*
 * Answers GET requests from bodies kept in memory and logs what was asked. The listening thread
 * and the test's own calls share the map and the log, so both sides take the same mutex.
 */
#include "support/loopback_server.h"

#if defined(GAME_HAVE_HTTPLIB)
#include <chrono>

namespace testing_support {

LoopbackServer::LoopbackServer() {
  server_.set_keep_alive_timeout(1);
  server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string query;
    for (auto& [k, v] : req.params) query += (query.empty() ? "?" : "&") + k + "=" + v;
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the lookup, so requests that end in 404 are listed too.
    requests_.push_back(req.path + query);
    auto it = files_.find(req.path);
    if (it == files_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "application/octet-stream");
  });
}

LoopbackServer::~LoopbackServer() {
  // stop() makes the listening thread return; without it join() would wait for ever.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::Serve(const std::string& path, std::string body, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = {status, std::move(body)};
}

void LoopbackServer::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(path);
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool LoopbackServer::Start() {
  // Bound before the thread starts, so the port is known to url() as soon as Start returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits up to five seconds for the thread to accept connections.
  while (!server_.is_running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return server_.is_running();
}

std::string LoopbackServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace testing_support
#endif
