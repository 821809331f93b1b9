#pragma once
// A file server on 127.0.0.1 for tests: routes are added to server() before
// Start(); the server stops when the object goes.
#if defined(GAME_HAVE_HTTPLIB)
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }
  // Serves body under path (exact match) with status 200, replacing any
  // earlier body at that path. Can be called before or after Start().
  void Serve(const std::string& path, std::string body, int status = 200);
  void Remove(const std::string& path);
  // Every path asked so far (with its query), in order.
  std::vector<std::string> Requests() const;

  bool Start();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string url() const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> files_;
  std::vector<std::string> requests_;
};

}  // namespace testing_support
#endif
