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
// Every download is bounded: a remote manifest by kMaxManifestBytes, a file
// by the size its manifest gives. A transfer stops as soon as it passes its
// size; the partial file is removed and the error names the file.
//
// An installed update is tried before it is trusted. Before the new packages
// are put in place a marker, kTrialFile (the packages and their versions),
// is written durably beside them; then every asset of the new packages is
// loaded once. The game ends the trial with PassTrial once it has run on the
// new content, or SuspendTrial when it quits cleanly before that (the next
// start goes on with the trial). When the assets do not load, or a start
// finds the marker of a run that ended neither way (it died on the new
// content), the packages on trial are set aside: moved to
// "<package>.set-aside/<version>" beside their folder, never deleted, with
// the built-in packages mounted in their place and one log line. A remote
// package whose files are those of a set-aside copy is not taken again: it
// counts as changed only once the server offers other files.
//
// Everything runs on the main thread: requests advance in the HTTP client's
// Poll and the callbacks run from there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

  static constexpr uint64_t kMaxManifestBytes = 4u << 20;
  static constexpr const char* kTrialFile = "on-trial.json";

  // Mounts the updates installed by an earlier run, after the packages
  // mounted already; one that does not read is skipped with a log line.
  // Packages on trial when the last run died on them are set aside first.
  void MountInstalled();

  // A trial of installed packages is open.
  bool onTrial() const { return !trial_.empty(); }
  // The packages on trial and their versions.
  const std::map<std::string, std::string>& trialPackages() const { return trial_; }
  // The game ran on the new content: the update is trusted from now on.
  void PassTrial();
  // A clean quit before the trial was passed: the next start goes on with it.
  void SuspendTrial();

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
  // The last download was installed but failed its trial and was set aside
  // (which its own log line said).
  bool setAsideLast() const { return setAsideLast_; }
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
  bool Install(std::string& error, bool& setAside);
  void CancelAll();
  // The marker: written durably; false (logged) when it could not be.
  bool WriteTrial(bool running);
  // Moves the named installed packages aside, mounts the built-in packages
  // of those names again and logs one line with the reason.
  void SetAside(const std::map<std::string, std::string>& packages, const std::string& why);
  // The files of the set-aside copies of a package, one set per copy.
  std::vector<std::set<std::pair<std::string, std::string>>> SetAsideFiles(const std::string& name) const;
  // Remembers the root of a mounted package that is not an update.
  void NoteBuiltIn(const std::string& name);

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
  bool setAsideLast_ = false;
  // Packages on trial (name -> version); empty when none is.
  std::map<std::string, std::string> trial_;
  // The folders of the packages that the updates replaced, by name.
  std::map<std::string, std::filesystem::path> builtIn_;
  // Packages set aside that could not be moved: not mounted by this run.
  std::set<std::string> refused_;
};

}  // namespace engine
