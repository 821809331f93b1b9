#pragma once
// Updating content packages from a server.
//
// Remote layout under the download base address B (which ends with "/"):
//   B + "<package>/manifest.json"   the package's manifest, same form as a local one
//   B + "<package>/<file path>"     its files
// A package is changed when its remote manifest lists a file (address and
// SHA-256) that the mounted package of that name does not have, or drops one.
// Downloading fetches only the files whose bytes are not on the device yet
// (the others are copied from the mounted package), into a staging folder,
// and checks every file against its size and SHA-256. Only when every file of
// every package asked for checked out are the packages installed (under the
// install folder, replacing an earlier update) and mounted in place of the
// packages of the same names. A failure leaves the device as it was.
//
// Everything runs on the main thread: requests advance in the HTTP client's
// Poll and the callbacks run from there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/content.h"
#include "engine/http.h"

namespace engine {

class ContentUpdater {
 public:
  using Done = std::function<void(bool ok, const std::string& error)>;

  ContentUpdater(ContentManager& content, HttpClient& http, std::filesystem::path installRoot);
  ~ContentUpdater();
  ContentUpdater(const ContentUpdater&) = delete;
  ContentUpdater& operator=(const ContentUpdater&) = delete;

  // Mounts the updates installed by an earlier run, after the packages
  // mounted already; one that does not read is skipped with a log line.
  void MountInstalled();

  // "http://host/path/"; only http and https. False (and unchanged) otherwise.
  bool SetDownloadBase(std::string base);
  const std::string& downloadBase() const { return base_; }
  // Time limit of each request, in seconds (<= 0: the client's default).
  void SetTimeout(float seconds) { timeout_ = seconds; }

  // Fetches the remote manifests of the named packages.
  void UpdateVersions(std::vector<std::string> names, Done done);
  // After UpdateVersions: the named packages that changed, and the bytes
  // that downloading them would fetch.
  std::vector<std::string> ChangedPackages() const;
  uint64_t DownloadSize(const std::vector<std::string>& names) const;

  // Downloads, checks and installs the named changed packages.
  void Download(std::vector<std::string> names, Done done);
  bool busy() const { return busy_; }
  uint64_t bytesDone() const;
  uint64_t bytesTotal() const { return total_; }

  // A byte count as people read it: "512B", "1.50KB", "12.3MB", "102GB".
  static std::string SizeText(uint64_t bytes);

 private:
  struct Job {
    std::string package;
    PackageFile file;  // path: where it goes in the staging folder
    std::string url;
    uint64_t received = 0;
    RequestId request = 0;
    bool done = false;
  };
  const Package* Mounted(const std::string& name) const;
  std::vector<const PackageFile*> Missing(const Package& remote) const;
  std::filesystem::path Staging(const std::string& name) const;
  void StartMore();
  void FileDone(size_t index, const HttpResponse& response);
  void Finish(bool ok, const std::string& error);
  bool Install(std::string& error);
  void CancelAll();

  ContentManager& content_;
  HttpClient& http_;
  std::filesystem::path root_;
  std::string base_;
  float timeout_ = 0;
  std::map<std::string, Package> remote_;        // by package name, files in their staging folder
  std::map<std::string, std::string> manifests_;  // remote manifest text by package name
  std::vector<RequestId> versionRequests_;
  // The download under way.
  bool busy_ = false;
  std::vector<std::string> packages_;
  std::vector<Job> jobs_;
  size_t next_ = 0;
  int running_ = 0;
  uint64_t total_ = 0;
  uint64_t finished_ = 0;
  Done done_;
};

}  // namespace engine
