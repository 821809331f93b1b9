#pragma once
// Start-up: the start scene's AppInitializer takes the application from
// launch to the application manager, in one routine and the callbacks it
// starts:
//   services, the start time, the network state, analytics and the content
//   packages; then the network check ("No Internet!" offers a retry); then
//   the build record from the version servers in turn, until one answers
//   ("Out-dated Version!" quits; when every server fails start-up goes on
//   without updating); then the changed content packages, with the bar at
//   0.5 + 0.4 × done/total; then the code patch of the content, verified
//   against the configured public key (a failure offers a retry or going on
//   without it); and last the application template and AppManager::StartApp.
// Every step is reported as the analytics event "game_init".
//
// The build record (Build_<app>_<build>.json, saved in the data folder) is
// {"isValid": bool, "patchAddress": "<folder>"}. Its patchAddress becomes a
// path segment of the download address and part of the saved bundle version,
// so it must be one plain segment (letters, digits, "_", "-", "."); a record
// that does not read, or whose patchAddress is not such a segment, counts as
// a failed server and the next one is asked.
//
// The code patch travels in the content packages as a data asset
// (kPatchAddress):
//   {"type": "patch", "library": "<address of the module file>",
//    "signature": "<Base64 signature over the module's bytes>"}
// with the module file listed in the manifest like any other file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_init_config.h"
#include "core/hotfix_behaviour.h"
#include "engine/code_patch.h"
#include "engine/content_update.h"
#include "engine/http.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

enum class AppInitState { CheckForUpdate = 0, AskForDownload = 1, Downloading = 2, ApplyPatch = 3, LoadingApp = 4,
                          Finished = 5 };

// Requests whose body goes to a file.
class NetworkManager {
 public:
  // A time-out in whole seconds, used when above 0; otherwise a request gets
  // the HTTP client's default (which is finite).
  static inline int DefaultTimeOut = -1;
  // What a downloaded file may weigh: the build record is a few dozen bytes.
  static constexpr uint64_t kMaxFileBytes = 1u << 20;
  using Completed = std::function<void(const std::string& error)>;

  // The prepared request, not yet sent.
  static engine::HttpRequest Download(const std::string& url, const std::filesystem::path& filePath);
  // Sends it; completed gets the error text once, empty on success (a
  // transfer error, or "HTTP <status>" for a status outside 2xx).
  static engine::RequestId Download(const std::string& downloadUrl, const std::filesystem::path& filePath,
                                    Completed completed);
};

// The build record.
struct BuildInfo {
  bool isValid = false;
  std::string patchAddress;
};
// "isValid" must be true or false; "patchAddress", when there, a text.
void from_json(const nlohmann::json& j, BuildInfo& info);

// The code patch as it comes from the content: the module's bytes and the
// signature over them.
class CodePatchAsset : public engine::DataAsset {
  ENGINE_CLASS(CodePatchAsset, engine::DataAsset)

  std::string library;  // the module file's address
  std::string bytes;
  std::string signature;
};

class AppInitializer : public HotfixBehaviour {
  ENGINE_CLASS(AppInitializer, HotfixBehaviour)

  static constexpr const char* kPatchAddress = "Assets/Patch/Patch.asset";
  // Where downloaded packages are installed, under the data folder.
  static constexpr const char* kPackagesFolder = "packages";

  engine::Ref<AppInitConfig> config;
  engine::Ref<engine::Slider> progressSlider;
  engine::Ref<engine::Text> progressLabel;
  AppInitState appInitState = AppInitState::CheckForUpdate;
  // The public server being tried; -1 while the test server is.
  int curHostIndex = 0;
  std::string hostAddress;
  std::string version;
  // The network kind as the analytics events carry it.
  std::string networkString;
  engine::Tween progressBarTween;

  void Awake() override;
  void Start() override;
  void OnApplicationQuit() override;

  void ChangeAppInitState(AppInitState curState);
  void InitLogService(const std::string& name, int id);
  void GetNetworkState();
  void CheckNetwork();
  void CheckTestServerAddress();
  void CheckPublicServerAddress();
  void CheckAddress();
  static int64_t GetTimestamp();
  void StartGame(bool hasUpdate);
  engine::Routine StartUpRoutine();
  engine::Routine StartGameRoutine(bool hasUpdate);
  engine::Routine Download();
  engine::Routine ApplyScriptPatch();
  engine::Routine LoadApp();

  // The version servers after the command line's (StartupOptions); each
  // without a trailing "/".
  std::string TestServer() const;
  std::vector<std::string> PublicServers() const;

  // Reads a saved build record; nullopt with the reason when it does not
  // read or its patchAddress is not one plain path segment.
  static std::optional<BuildInfo> ReadBuildRecord(const std::filesystem::path& file, std::string& why);
  static bool IsPathSegment(const std::string& text);

  // The current engine's content updater, installing into the data folder's
  // packages folder.
  static engine::ContentUpdater& Updater();
  // The code-patch runtime of the process (a loaded module stays loaded),
  // writing modules into the data folder's "patches" folder.
  static engine::CodePatchRuntime& PatchRuntime();

 private:
  void OnBuildRecord(const std::string& error);
  void ShowDownloadProgress(uint64_t done, uint64_t total, const std::string& downloading,
                            const std::string& totalText);
  std::string Translate(const char* term);
};

}  // namespace game
