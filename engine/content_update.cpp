/*
 * Fetches newer packages over HTTP and installs them below root_, keeping them on trial until
 * PassTrial. UpdateVersions puts each remote manifest into a staging folder, ChangedPackages
 * compares it with the mounted package, and Download fills the staging folder with copied or
 * fetched files. Finish then calls Install, which swaps the folders, mounts them and checks their
 * assets. A marker file records the packages on trial and whether a run is using them, so that
 * MountInstalled can set them aside after a run that did not end properly. busy_ admits one
 * download at a time.
 */
#include "engine/content_update.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

#include "engine/crypto.h"
#include "engine/durable_file.h"
#include "engine/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr int kParallelDownloads = 4;

// A package name becomes a folder name: one plain segment only.
bool SafePackageName(const std::string& name) {
  // "." and ".." consist of permitted characters, so the character test below would let them
  // through; they are refused by name.
  if (name.empty() || name == "." || name == ".." || name.size() > 100) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

std::string EncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 127 would be negative as a signed char and give a
  // wrong index. A space, 32, becomes "%20" from 32 >> 4 = 2 and 32 & 15 = 0. "/" is kept so that
  // folders stay folders.
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

using FileKey = std::set<std::pair<std::string, std::string>>;

// What a package holds: its addresses and their bytes' hashes.
FileKey FilesOf(const Package& p) {
  // A set ignores the order of the manifest. Version and storage path are left out, so a package
  // with a new version text but the same files counts as unchanged.
  FileKey key;
  for (auto& f : p.files) key.emplace(f.address, f.sha256);
  return key;
}

// A version as a folder name: unsafe characters become "_".
std::string VersionFolder(const std::string& version) {
  // A dot is kept only after another character, so the result cannot be "." or "..": ".5/b"
  // becomes "_5_b". Different versions may give the same name, which SetAside settles with a
  // number.
  std::string out;
  for (char c : version.substr(0, 64))
    out += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   (c == '.' && !out.empty())
               ? c
               : '_';
  return out.empty() ? "unversioned" : out;
}

// For the log: "base" at version "2" and "ui" without a version give "base 2, ui".
std::string Listing(const std::map<std::string, std::string>& packages) {
  std::string out;
  for (auto& [name, version] : packages) out += (out.empty() ? "" : ", ") + name + (version.empty() ? "" : " " + version);
  return out;
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushed before the state is tested, so that a write error still sitting in the buffer is seen.
  // A file that did not open also returns false.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

ContentUpdater::ContentUpdater(ContentManager& content, HttpClient& http, fs::path installRoot)
    : content_(content), http_(http), root_(std::move(installRoot)) {}

// The response handlers capture this, so running requests are cancelled before the object goes.
ContentUpdater::~ContentUpdater() { CancelAll(); }

void ContentUpdater::CancelAll() {
  for (RequestId id : versionRequests_) http_.Cancel(id);
  versionRequests_.clear();
  for (auto& job : jobs_)
    if (job.request) http_.Cancel(job.request);
  jobs_.clear();
}

// Remembers the folder of a package mounted from outside the install root, so that SetAside can
// return to it. It must run before Unmount, while the old package can still be found. The first
// folder noted is kept.
void ContentUpdater::NoteBuiltIn(const std::string& name) {
  const Package* p = Mounted(name);
  if (!p || builtIn_.count(name)) return;
  std::error_code ec;
  fs::path root = fs::absolute(root_, ec).lexically_normal();
  if (p->root.lexically_normal().parent_path() != root) builtIn_[name] = p->root;
}

// Brings the marker file in line with trial_: no packages means no file. running is true while a
// run uses the content and false after an orderly pause; MountInstalled takes a leftover true as a
// run that did not end.
bool ContentUpdater::WriteTrial(bool running) {
  fs::path marker = root_ / kTrialFile;
  std::error_code ec;
  if (trial_.empty()) {
    fs::remove(marker, ec);
    if (ec) LogWarning("cannot remove " + marker.string() + ": " + ec.message());
    return !ec;
  }
  fs::create_directories(root_, ec);
  nlohmann::json doc = {{"packages", trial_}, {"running", running}};
  return WriteAtomically(marker, doc.dump(2));
}

// Ends the trial with success: trial_ is emptied, and WriteTrial removes the marker for an empty
// trial_. The list is made first because the log line still needs the names.
void ContentUpdater::PassTrial() {
  if (trial_.empty()) return;
  std::string list = Listing(trial_);
  trial_.clear();
  WriteTrial(false);
  LogDebug("content update trusted: " + list);
}

// The packages stay on trial, but the next MountInstalled finds running false and mounts them
// again instead of setting them aside.
void ContentUpdater::SuspendTrial() {
  if (!trial_.empty()) WriteTrial(false);
}

// Moves the folders of the given packages out of use and returns to the built-in ones. The map
// must not be trial_ itself, because names are erased from trial_ inside the loop.
void ContentUpdater::SetAside(const std::map<std::string, std::string>& packages, const std::string& why) {
  for (auto& [name, version] : packages) {
    trial_.erase(name);
    // The names may come from the marker file, so they are checked before one is used as a folder
    // name.
    if (!SafePackageName(name)) continue;
    std::error_code ec;
    fs::path folder = root_ / name;
    if (fs::is_directory(folder, ec)) {
      fs::path aside = root_ / (name + ".set-aside");
      fs::create_directories(aside, ec);
      fs::path target = aside / VersionFolder(version);
      // Earlier set-aside copies are kept: a second folder for version "1" becomes "1-2", a third
      // "1-3".
      for (int n = 2; fs::exists(target, ec); ++n) target = aside / (VersionFolder(version) + "-" + std::to_string(n));
      fs::rename(folder, target, ec);
      if (ec) {
        // Left where it is, but never mounted again by this run.
        refused_.insert(name);
        LogError("cannot move " + folder.string() + " aside: " + ec.message());
      }
    }
    const Package* mounted = Mounted(name);
    std::error_code ignore;
    // Acts only when the mounted package comes from the install root; a built-in one that is
    // mounted already stays as it is.
    if (mounted && mounted->root.lexically_normal().parent_path() == fs::absolute(root_, ignore).lexically_normal()) {
      content_.Unmount(name);
      if (auto it = builtIn_.find(name); it != builtIn_.end()) {
        try {
          content_.Mount(it->second);
        } catch (const std::exception& e) {
          LogError("the built-in package \"" + name + "\" does not mount again: " + e.what());
        }
      }
    }
  }
  // With trial_ empty this removes the marker; otherwise the remaining packages stay on trial in
  // the running state.
  WriteTrial(true);
  LogWarning("content update set aside (" + Listing(packages) + "): " + why + "; the built-in content is used");
}

// Gives the file sets of the copies that were set aside, for ChangedPackages to compare with. No
// folder means an empty list.
std::vector<FileKey> ContentUpdater::SetAsideFiles(const std::string& name) const {
  std::vector<FileKey> out;
  std::error_code ec;
  fs::path aside = root_ / (name + ".set-aside");
  if (!fs::is_directory(aside, ec)) return out;
  for (auto& entry : fs::directory_iterator(aside, ec)) {
    try {
      out.push_back(FilesOf(ReadPackage(entry.path())));
    } catch (const std::exception&) {
      // Not a package any more: nothing to compare with.
    }
  }
  return out;
}

// First settles a trial left by an earlier run, then mounts the installed packages over those
// mounted so far. The order matters: a package that has to be set aside must be gone before the
// folders are listed.
void ContentUpdater::MountInstalled() {
  std::error_code ec;
  if (!fs::is_directory(root_, ec)) return;
  // A trial left open by an earlier run.
  fs::path marker = root_ / kTrialFile;
  if (fs::exists(marker, ec)) {
    // Starts as true, so a marker that cannot be read is treated like a run that did not end.
    bool running = true;
    std::map<std::string, std::string> packages;
    FileFailure failure;
    std::optional<std::string> text = ReadWholeFile(marker, 64 * 1024, &failure);
    std::string why;
    std::optional<nlohmann::ordered_json> doc = text ? ParseJsonObject(*text, &why) : std::nullopt;
    bool readable = doc && doc->contains("packages") && (*doc)["packages"].is_object() && doc->contains("running") &&
                    (*doc)["running"].is_boolean();
    if (readable) {
      for (auto& [name, version] : (*doc)["packages"].items())
        packages[name] = version.is_string() ? version.get<std::string>() : std::string();
      running = (*doc)["running"].get<bool>();
    } else {
      // Which packages were on trial is not known: every installed one is.
      for (auto& entry : fs::directory_iterator(root_, ec)) {
        std::string name = entry.path().filename().string();
        // The updater's own working folders, ".staging", ".old" and ".set-aside", have a dot in
        // their names and are skipped here and in the list below.
        if (!entry.is_directory() || name.find('.') != std::string::npos) continue;
        std::string version;
        try {
          version = ReadPackage(entry.path()).version;
        } catch (const std::exception&) {
        }
        packages[name] = version;
      }
    }
    // If the last run paused properly, the packages stay in trial_ and are mounted below, and the
    // trial goes on.
    trial_ = packages;
    if (packages.empty())
      WriteTrial(false);  // nothing was on trial: the marker goes
    else if (running)
      SetAside(packages, readable ? "the last start on it did not end" : "its trial marker does not read");
  }
  std::vector<fs::path> folders;
  for (auto& entry : fs::directory_iterator(root_, ec)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory() && name.find('.') == std::string::npos && !refused_.count(name))
      folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  for (auto& folder : folders) {
    try {
      Package pkg = ReadPackage(folder);
      // Folder and package name must agree, since installing and setting aside build the folder
      // path from the name.
      if (pkg.name != folder.filename().string()) throw AssetError("the manifest names package \"" + pkg.name + "\"");
      // The order is fixed: the built-in folder is noted while still mounted, and the old package
      // is unmounted because Mount refuses a second one of the same name.
      NoteBuiltIn(pkg.name);
      content_.Unmount(pkg.name);
      content_.Mount(folder);
    } catch (const std::exception& e) {
      LogWarning("installed update skipped: " + folder.string() + ": " + e.what());
    }
  }
  // This run is on the packages still on trial.
  if (!trial_.empty()) WriteTrial(true);
}

bool ContentUpdater::SetDownloadBase(std::string base) {
  if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) return false;
  // File addresses are appended directly to the base, so it has to end in a slash.
  if (base.back() != '/') base += '/';
  base_ = std::move(base);
  return true;
}

// The pointer goes into the manager's package list and is good only until the next Mount or
// Unmount; Install therefore looks the package up again after mounting.
const Package* ContentUpdater::Mounted(const std::string& name) const {
  const Package* found = nullptr;
  for (auto& p : content_.packages())
    if (p.name == name) found = &p;
  return found;
}

// Lies beside the final folder under root_, so that Install can move it into place with a rename
// instead of copying.
fs::path ContentUpdater::Staging(const std::string& name) const { return root_ / (name + ".staging"); }

// Compares content, not addresses, so a file that was only renamed is not downloaded again. The
// pointers go into remote.files, so remote has to stay alive and unchanged while they are used.
std::vector<const PackageFile*> ContentUpdater::Missing(const Package& remote) const {
  std::vector<const PackageFile*> out;
  const Package* local = Mounted(remote.name);
  for (auto& f : remote.files) {
    bool have = local && std::any_of(local->files.begin(), local->files.end(), [&](const PackageFile& l) {
                  return l.sha256 == f.sha256 && l.size == f.size;
                });
    if (!have) out.push_back(&f);
  }
  return out;
}

void ContentUpdater::UpdateVersions(std::vector<std::string> names, Done done) {
  if (busy_) {
    done(false, "an update is under way");
    return;
  }
  if (base_.empty()) {
    done(false, "no download address is set");
    return;
  }
  for (auto& name : names) {
    if (!SafePackageName(name)) {
      done(false, "not a package name: \"" + name + "\"");
      return;
    }
  }
  for (RequestId id : versionRequests_) http_.Cancel(id);
  versionRequests_.clear();
  remote_.clear();
  manifests_.clear();
  if (names.empty()) {
    done(true, {});
    return;
  }
  // Shared by the handlers of one round. left counts the manifests still to come, and failed makes
  // sure that done is called once although other answers may still arrive.
  struct State {
    size_t left;
    bool failed = false;
    Done done;
  };
  auto state = std::make_shared<State>(State{names.size(), false, std::move(done)});
  for (auto& name : names) {
    HttpRequest req;
    req.url = base_ + EncodePath(name) + "/manifest.json";
    req.timeoutSeconds = timeout_;
    req.maxBodyBytes = kMaxManifestBytes;
    versionRequests_.push_back(http_.Get(std::move(req), [this, state, name](const HttpResponse& res) {
      if (state->failed) return;
      std::string error;
      if (!res.ok) {
        error = res.error;
      } else if (res.status < 200 || res.status >= 300) {
        error = "HTTP " + std::to_string(res.status);
      } else {
        std::error_code ec;
        fs::path staging = Staging(name);
        // Clears what an earlier attempt left behind, so that stale files do not end up in the
        // installed package.
        fs::remove_all(staging, ec);
        fs::create_directories(staging, ec);
        if (ec || !WriteText(staging / "manifest.json", res.body)) {
          error = "cannot write " + staging.string();
        } else {
          try {
            // Read from the staging folder on purpose: the file paths in the result then point
            // there, and Download writes straight to them.
            Package pkg = ReadPackage(staging);
            if (pkg.name != name) throw AssetError("the manifest names package \"" + pkg.name + "\"");
            remote_[name] = std::move(pkg);
            manifests_[name] = res.body;
          } catch (const std::exception& e) {
            error = e.what();
          }
        }
      }
      if (!error.empty()) {
        state->failed = true;
        // One bad manifest ends the round: the other requests are cancelled, and the manifests
        // that had already arrived are dropped too.
        for (RequestId id : versionRequests_) http_.Cancel(id);
        versionRequests_.clear();
        remote_.clear();
        manifests_.clear();
        std::error_code ec;
        fs::remove_all(Staging(name), ec);
        state->done(false, "manifest of \"" + name + "\": " + error);
        return;
      }
      if (--state->left == 0) {
        versionRequests_.clear();
        state->done(true, {});
      }
    }));
  }
}

std::vector<std::string> ContentUpdater::ChangedPackages() const {
  std::vector<std::string> out;
  for (auto& [name, remote] : remote_) {
    const Package* local = Mounted(name);
    FileKey files = FilesOf(remote);
    // Equal file sets mean there is nothing to fetch, whatever the version texts say. A package
    // that is not mounted at all counts as changed.
    if (local && FilesOf(*local) == files) continue;
    std::vector<FileKey> asides = SetAsideFiles(name);
    if (std::find(asides.begin(), asides.end(), files) != asides.end()) {
      LogDebug("\"" + name + "\" " + remote.version + " failed its trial before; it is taken again only with other files");
      continue;
    }
    out.push_back(name);
  }
  return out;
}

// Sums the same files that Download would fetch; names without a remote manifest add nothing.
uint64_t ContentUpdater::DownloadSize(const std::vector<std::string>& names) const {
  uint64_t bytes = 0;
  for (auto& name : names) {
    auto it = remote_.find(name);
    if (it == remote_.end()) continue;
    for (const PackageFile* f : Missing(it->second)) bytes += f->size;
  }
  return bytes;
}

uint64_t ContentUpdater::bytesDone() const {
  uint64_t n = finished_;
  for (auto& job : jobs_)
    if (!job.done) n += std::min(job.received, job.file.size);
  return n;
}

// Fills the staging folders from local copies and from the network. The names are checked before
// busy_ is set, so a refused call leaves nothing to undo. Later ways out go through Finish, which
// resets busy_ and calls done.
void ContentUpdater::Download(std::vector<std::string> names, Done done) {
  if (busy_) {
    done(false, "an update is under way");
    return;
  }
  jobs_.clear();
  packages_.clear();
  total_ = finished_ = 0;
  next_ = 0;
  running_ = 0;
  for (auto& name : names) {
    auto it = remote_.find(name);
    if (it == remote_.end()) {
      done(false, "no remote manifest of \"" + name + "\": update the versions first");
      return;
    }
  }
  busy_ = true;
  done_ = std::move(done);
  for (auto& name : names) {
    const Package& remote = remote_.at(name);
    packages_.push_back(name);
    std::vector<const PackageFile*> missing = Missing(remote);
    const Package* local = Mounted(name);
    for (auto& f : remote.files) {
      std::error_code ec;
      fs::create_directories(f.path.parent_path(), ec);
      // Missing returned pointers into this same remote.files, so comparing addresses is enough to
      // find the file.
      bool fetch = std::find(missing.begin(), missing.end(), &f) != missing.end();
      if (fetch) {
        Job job;
        job.package = name;
        job.file = f;
        // The URL follows the file's place in the package, which may differ from its address when
        // the manifest gives a "path".
        job.url = base_ + EncodePath(name) + "/" + EncodePath(fs::relative(f.path, remote.root).generic_string());
        total_ += f.size;
        jobs_.push_back(std::move(job));
        continue;
      }
      // The same bytes are on the device already.
      auto src = std::find_if(local->files.begin(), local->files.end(),
                              [&](const PackageFile& l) { return l.sha256 == f.sha256 && l.size == f.size; });
      fs::copy_file(src->path, f.path, fs::copy_options::overwrite_existing, ec);
      // The copy is hashed again, because the local file may have changed on disk since its
      // manifest was read.
      auto sum = ec ? std::nullopt : crypto::Sha256FileHex(f.path);
      if (!sum || *sum != f.sha256) {
        Finish(false, "cannot copy " + src->path.string() + " for \"" + f.address + "\"");
        return;
      }
    }
  }
  if (jobs_.empty()) {
    Finish(true, {});
    return;
  }
  StartMore();
}

// Keeps up to four transfers running. With ten jobs, 0 to 3 start at once, and each file that
// arrives makes room for the next. The handlers carry an index into jobs_, so the list must not be
// changed while transfers run.
void ContentUpdater::StartMore() {
  while (running_ < kParallelDownloads && next_ < jobs_.size()) {
    size_t index = next_++;
    Job& job = jobs_[index];
    HttpRequest req;
    req.url = job.url;
    req.timeoutSeconds = timeout_;
    req.outFile = job.file.path;
    // Not a byte more than the manifest gives.
    req.maxBodyBytes = job.file.size;
    ++running_;
    job.request = http_.Get(
        std::move(req), [this, index](const HttpResponse& res) { FileDone(index, res); },
        [this, index](uint64_t now, uint64_t) { jobs_[index].received = now; });
  }
}

void ContentUpdater::FileDone(size_t index, const HttpResponse& res) {
  Job& job = jobs_[index];
  // Cleared first, so that Finish does not cancel the request that has just ended.
  job.request = 0;
  job.done = true;
  --running_;
  std::string error;
  if (!res.ok) {
    error = res.error;
  } else if (res.status < 200 || res.status >= 300) {
    error = "HTTP " + std::to_string(res.status);
  } else {
    std::error_code ec;
    uint64_t size = fs::file_size(job.file.path, ec);
    auto sum = ec ? std::nullopt : crypto::Sha256FileHex(job.file.path);
    if (ec || size != job.file.size) {
      error = "size " + std::to_string(ec ? 0 : size) + " instead of " + std::to_string(job.file.size);
    } else if (!sum || *sum != job.file.sha256) {
      error = "its SHA-256 does not match the manifest";
    }
  }
  if (!error.empty()) {
    Finish(false, "\"" + job.file.address + "\" of \"" + job.package + "\": " + error);
    return;
  }
  finished_ += job.file.size;
  // The last file is in only when nothing is running and nothing is left to start; one of the two
  // alone is not enough.
  if (running_ == 0 && next_ == jobs_.size()) {
    Finish(true, {});
    return;
  }
  StartMore();
}

// Swaps the staged folders in, mounts them and tries their assets. It needs packages_ and remote_
// as Download left them, so Finish clears those afterwards. setAside tells Finish that SetAside
// has already logged the failure.
bool ContentUpdater::Install(std::string& error, bool& setAside) {
  // The marker first: a run that dies from here on died on the new content.
  std::map<std::string, std::string> installing;
  for (auto& name : packages_) installing[name] = remote_.at(name).version;
  for (auto& [name, version] : installing) trial_[name] = version;
  if (!WriteTrial(true)) {
    for (auto& [name, version] : installing) trial_.erase(name);
    error = "cannot write the trial marker " + (root_ / kTrialFile).string();
    return false;
  }
  for (auto& name : packages_) {
    std::error_code ec;
    // The current folder is renamed to ".old" and deleted only after the new one is in place, so a
    // failed rename can be reversed. An error in the first rename skips the second.
    fs::path target = root_ / name, old = root_ / (name + ".old");
    fs::remove_all(old, ec);
    if (fs::exists(target)) fs::rename(target, old, ec);
    if (!ec) fs::rename(Staging(name), target, ec);
    if (ec) {
      // Put the earlier update back.
      std::error_code ignore;
      if (!fs::exists(target) && fs::exists(old)) fs::rename(old, target, ignore);
      error = "cannot install \"" + name + "\": " + ec.message();
      // This package and those after it were not replaced, so they leave the trial; earlier ones
      // stay on it. If b fails among a, b and c, only a remains from this batch.
      for (auto it = std::find(packages_.begin(), packages_.end(), name); it != packages_.end(); ++it) trial_.erase(*it);
      WriteTrial(true);
      return false;
    }
    fs::remove_all(old, ec);
    try {
      // Read before Unmount, so a manifest that does not read throws while the previous package is
      // still mounted.
      Package pkg = ReadPackage(target);
      NoteBuiltIn(name);
      content_.Unmount(name);
      content_.Mount(target);
    } catch (const std::exception& e) {
      error = "cannot mount \"" + name + "\": " + e.what();
      std::map<std::string, std::string> placed;
      for (auto it = packages_.begin(); it != packages_.end(); ++it) {
        placed[*it] = installing[*it];
        if (*it == name) {
          // Packages after the failed one have not been moved into place, so they only leave the
          // trial. This loop runs the outer iterator to the end, hence the break before it could
          // advance again.
          for (++it; it != packages_.end(); ++it) trial_.erase(*it);
          break;
        }
      }
      SetAside(placed, error);
      setAside = true;
      return false;
    }
  }
  // Every asset of the new packages once.
  for (auto& name : packages_) {
    const Package* pkg = Mounted(name);
    if (!pkg) continue;
    std::vector<std::string> addresses;
    for (auto& f : pkg->files) addresses.push_back(f.address);
    try {
      content_.CheckAssets(addresses);
    } catch (const std::exception& e) {
      error = "an asset does not load: " + std::string(e.what());
      SetAside(installing, error);
      error = "set aside: " + error;
      setAside = true;
      return false;
    }
  }
  return true;
}

// The common end of a download, good or bad. Transfers still running are cancelled before their
// staging folders are removed.
void ContentUpdater::Finish(bool ok, const std::string& error) {
  for (auto& job : jobs_)
    if (job.request) http_.Cancel(job.request);
  std::string why = error;
  bool setAside = false;
  if (ok && !Install(why, setAside)) ok = false;
  setAsideLast_ = setAside;
  if (!ok) {
    for (auto& name : packages_) {
      std::error_code ec;
      fs::remove_all(Staging(name), ec);
    }
    // A set-aside update has said so in its own line.
    if (!setAside) LogWarning("content update failed: " + why);
  }
  // The manifests are used up either way, so another Download of these packages needs
  // UpdateVersions first.
  for (auto& name : packages_) remote_.erase(name);
  busy_ = false;
  running_ = 0;
  packages_.clear();
  // Moved out after busy_ is reset, so the callback may start a new update and set done_ again
  // without this call overwriting it.
  Done done = std::move(done_);
  done_ = nullptr;
  if (done) done(ok, ok ? std::string() : why);
}

// Shows about three digits: 1536 gives "1.50KB", 20480 "20.0KB" and 153600 "150KB". Below 1024 the
// exact count is printed, and from TB on the unit no longer changes.
std::string ContentUpdater::SizeText(uint64_t bytes) {
  const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  if (unit == 0) {
    std::snprintf(buf, sizeof buf, "%lluB", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(buf, sizeof buf, value >= 100 ? "%.0f%s" : value >= 10 ? "%.1f%s" : "%.2f%s", value, units[unit]);
  }
  return buf;
}

}  // namespace engine
