/*
 * Runs the application's start-up: it prepares services and save data, finds a version server that
 * answers, downloads changed content, applies a signed code patch and instantiates the application
 * template. StartUpRoutine covers the part before the network; from CheckNetwork on, callbacks
 * carry control from CheckAddress to OnBuildRecord, which tries the next server or calls
 * StartGame, where coroutines take over again. hostAddress, curHostIndex and the static
 * DefaultTimeOut hold the search's state between callbacks. Content is updated before the patch
 * step, because the patch is itself read from the content packages. A failed update is logged and
 * start-up goes on.
 */
#include "core/app_initializer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/app_manager.h"
#include "core/file_utility.h"
#include "core/game_services.h"
#include "core/log_service.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "core/serialized_script.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "ui/message_box.h"

namespace game {

namespace fs = std::filesystem;

ENGINE_DEFINE_CLASS(AppInitializer, "AppInitializer") {
  c.Field("config", &AppInitializer::config);
  c.Field("progressSlider", &AppInitializer::progressSlider);
  c.Field("progressLabel", &AppInitializer::progressLabel);
}
ENGINE_DEFINE_CLASS(CodePatchAsset, "CodePatchAsset") {}

namespace {

// The patch asset kind: the module's bytes come from the content packages,
// checked against the manifest like every file.
std::unique_ptr<engine::Object> ReadPatchAsset(const nlohmann::json& doc, engine::FieldReadContext& reader) {
  // An unknown member is an error, so a misspelt key is reported and not silently ignored.
  for (auto& [key, value] : doc.items())
    if (key != "type" && key != "library" && key != "signature") reader.Fail("a patch has no member \"" + key + "\"");
  if (!doc.contains("library") || !doc["library"].is_string() || doc["library"].get<std::string>().empty())
    reader.Fail("a patch needs the \"library\" address of its module file");
  if (!doc.contains("signature") || !doc["signature"].is_string())
    reader.Fail("a patch needs the \"signature\" of its module in Base64");
  auto asset = std::make_unique<CodePatchAsset>();
  asset->library = doc["library"].get<std::string>();
  std::optional<std::string> signature = engine::crypto::Base64Decode(doc["signature"].get<std::string>());
  // Fail must not return: the next line dereferences signature, and the check of e below relies on
  // the same.
  if (!signature) reader.Fail("the patch's signature is not Base64");
  asset->signature = std::move(*signature);
  engine::Engine* e = engine::Engine::Current();
  if (!e) reader.Fail("a patch is read without an engine");
  try {
    // The module is read together with the asset, so ApplyScriptPatch finds its bytes in memory. A
    // throw is turned into a failure of the asset that names the module.
    asset->bytes = e->content().ReadFile(asset->library);
  } catch (const std::exception& ex) {
    reader.Fail(std::string("the patch's module does not read: ") + ex.what());
  }
  return asset;
}

// The comma expression makes the registration part of a constant's initialiser, so it runs during
// static initialisation without a call from the start-up code.
[[maybe_unused]] const bool kPatchKindRegistered =
    (engine::ContentManager::RegisterDefaultKind("patch", ReadPatchAsset), true);

// Fetched through the engine's Service, so the updater belongs to an engine, while the patch
// runtime below belongs to the process.
struct ContentUpdates {
  std::unique_ptr<engine::ContentUpdater> updater;
};

struct PatchRuntimeHolder {
  std::unique_ptr<engine::CodePatchRuntime> runtime;
  // The folder the runtime was made for; PatchRuntime compares it to notice an engine with another
  // data path.
  fs::path folder;
};

// The static is made at the first call and lives until the process ends, so it outlasts an engine.
PatchRuntimeHolder& Patches() {
  static PatchRuntimeHolder holder;
  return holder;
}

// Callers join addresses with "/", so a slash left at the end would be doubled. "host//" becomes
// "host", and a text of slashes alone becomes empty.
std::string WithoutTrailingSlash(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty, since an empty text is found at every position and the
  // loop would not end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// Keeps a component across callbacks that may outlive it.
template <class F>
auto Guarded(engine::Ref<AppInitializer> self, F f) {
  // The component is asked for when the callback runs and goes in as f's first argument; once the
  // Ref gives null the call is dropped.
  return [self, f](auto&&... args) {
    if (AppInitializer* me = self.get()) f(*me, std::forward<decltype(args)>(args)...);
  };
}

void QuitApplication() {
  if (engine::Engine* e = engine::Engine::Current()) e->Quit();
}

}  // namespace

// The JSON library finds this function by argument-dependent lookup when it converts to BuildInfo,
// so it has to stay in that type's namespace.
void from_json(const nlohmann::json& j, BuildInfo& info) {
  if (!j.is_object()) throw std::runtime_error("the build record is not a JSON object");
  auto valid = j.find("isValid");
  if (valid == j.end() || !valid->is_boolean()) throw std::runtime_error("the build record needs \"isValid\": true or false");
  info.isValid = valid->get<bool>();
  // A record without an address leaves this empty. ReadBuildRecord objects to that only when
  // isValid is true, so an out-dated record may omit it.
  info.patchAddress.clear();
  if (auto patch = j.find("patchAddress"); patch != j.end()) {
    if (!patch->is_string()) throw std::runtime_error("the build record's \"patchAddress\" is not a text");
    info.patchAddress = patch->get<std::string>();
  }
}

// --- NetworkManager ---

engine::HttpRequest NetworkManager::Download(const std::string& url, const fs::path& filePath) {
  engine::HttpRequest request;
  request.url = url;
  request.outFile = filePath;
  request.maxBodyBytes = kMaxFileBytes;
  // At 0 or below the request keeps its own timeout; CheckPublicServerAddress sets -1 for that,
  // CheckTestServerAddress sets 1 second.
  if (DefaultTimeOut > 0) request.timeoutSeconds = static_cast<float>(DefaultTimeOut);
  return request;
}

engine::RequestId NetworkManager::Download(const std::string& downloadUrl, const fs::path& filePath,
                                           Completed completed) {
  return engine::Engine::Get().http().Get(Download(downloadUrl, filePath),
                                           [completed](const engine::HttpResponse& res) {
                                             // An empty text means success to OnBuildRecord. A
                                             // failed transfer is tested first, then a status
                                             // outside 200 to 299, so a 404 arrives as "HTTP 404".
                                             std::string error;
                                             if (!res.ok)
                                               error = res.error.empty() ? "the request failed" : res.error;
                                             else if (res.status < 200 || res.status >= 300)
                                               error = "HTTP " + std::to_string(res.status);
                                             if (completed) completed(error);
                                           });
}

// --- Shared services ---

engine::ContentUpdater& AppInitializer::Updater() {
  engine::Engine& e = engine::Engine::Get();
  ContentUpdates& updates = e.Service<ContentUpdates>();
  if (!updates.updater)
    updates.updater =
        std::make_unique<engine::ContentUpdater>(e.content(), e.http(), e.persistentDataPath() / kPackagesFolder);
  return *updates.updater;
}

engine::CodePatchRuntime& AppInitializer::PatchRuntime() {
  PatchRuntimeHolder& holder = Patches();
  fs::path folder = engine::Engine::Get().persistentDataPath() / "patches";
  // A runtime that loaded a module stays: its classes live in this process.
  if (!holder.runtime || (holder.folder != folder && holder.runtime->appliedCount() == 0)) {
    holder.runtime = std::make_unique<engine::CodePatchRuntime>(folder);
    holder.folder = folder;
  }
  return *holder.runtime;
}

// --- AppInitializer ---

void AppInitializer::Awake() {
  if (engine::Slider* bar = progressSlider.get()) {
    // 0 to 1 is the scale of the targets in ChangeAppInitState and of the values
    // ShowDownloadProgress sets.
    bar->minValue = 0;
    bar->maxValue = 1;
    bar->SetValueWithoutNotify(0);
  }
  if (progressLabel) progressLabel->text.clear();
}

void AppInitializer::Start() { StartCoroutine(StartUpRoutine()); }

std::string AppInitializer::Translate(const char* term) { return engine().localization().GetTranslation(term); }

void AppInitializer::ChangeAppInitState(AppInitState curState) {
  appInitState = curState;
  const char* term = nullptr;
  float target = 0, duration = 0;
  switch (curState) {
    case AppInitState::CheckForUpdate: term = "CheckForUpdate", target = 0.5f, duration = 5; break;
    case AppInitState::AskForDownload: term = "AskForDownload", target = 0.5f, duration = 1; break;
    case AppInitState::ApplyPatch: term = "ApplyPatch", target = 0.9f, duration = 3; break;
    case AppInitState::LoadingApp: term = "ApplyPatch", target = 1, duration = 3; break;
    // Both states leave while term is still null, before label or tween is touched; during a
    // download ShowDownloadProgress moves the bar itself.
    case AppInitState::Downloading:
    case AppInitState::Finished: return;
  }
  if (progressLabel) progressLabel->text = Translate(term);
  // The previous state's tween has to end first, or two tweens would write the same slider.
  progressBarTween.Kill();
  engine::Slider* bar = progressSlider.get();
  if (!bar) return;
  // The bar jumps to the end at once, so the tween started below has no distance left to cover.
  if (curState == AppInitState::LoadingApp) bar->SetValue(1);
  // The tween's functions run in later frames, so they hold a Ref and test it each time in place
  // of the raw pointer.
  engine::Ref<engine::Slider> slider = bar;
  progressBarTween = engine::tweens::To([slider] { return slider ? slider->value : 0.f; },
                                        [slider](float v) {
                                          if (slider) slider->SetValue(v);
                                        },
                                        target, duration)
                         .SetLink(bar->gameObject());
}

// The ids rise with the steps, from 0 on entering to 8 on loading the application. A further
// server or a retry logs its steps again under the same ids.
void AppInitializer::InitLogService(const std::string& name, int id) {
  engine::LogDebug("Init, Id" + std::to_string(id) + "    InitName" + name);
  LogService::New("game_init").Add("initid", id).Add("initname", name).Add("network", networkString).LogAll();
}

// InitLogService sends this text with each step, so StartUpRoutine calls this before it logs the
// first one.
void AppInitializer::GetNetworkState() {
  switch (engine().network().reachability()) {
    case engine::NetworkReachability::ReachableViaLocalAreaNetwork: networkString = "Wifi"; break;
    case engine::NetworkReachability::ReachableViaCarrierDataNetwork: networkString = "移动网络"; break;
    case engine::NetworkReachability::NotReachable: networkString = "无连接"; break;
  }
}

std::string AppInitializer::TestServer() const {
  const std::string& fromCommandLine = engine().Service<StartupOptions>().versionServer;
  if (!fromCommandLine.empty()) return WithoutTrailingSlash(fromCommandLine);
  return config ? WithoutTrailingSlash(config->testServer) : std::string();
}

std::vector<std::string> AppInitializer::PublicServers() const {
  const std::string& fromCommandLine = engine().Service<StartupOptions>().versionServer;
  // An address from the command line stands alone, so the configured servers are not tried after
  // it fails.
  if (!fromCommandLine.empty()) return {WithoutTrailingSlash(fromCommandLine)};
  std::vector<std::string> out;
  // Empty entries are dropped, so curHostIndex counts the list returned here and not the
  // configured one.
  if (config)
    for (const std::string& server : config->publicServerList)
      if (!server.empty()) out.push_back(WithoutTrailingSlash(server));
  return out;
}

engine::Routine AppInitializer::StartUpRoutine() {
  if (!config) {
    engine::LogError("AppInitializer: no start-up configuration is set; the application cannot start");
    co_return;
  }
  // 1. The outside services.
  GameServices::SetKeys({config->attributionDevKey, config->adsAppKey});
  GameServices::Init();
  // The save stores need their key before the first one opens.
  if (!FileUtility::IsConfigured()) FileUtility::ConfigureFromContent(engine().content());
  // 2. The start time (in memory; saved with the store's next save).
  SaveData::UserInfo().SetTime("startTime", DateTime::Now());
  // 3.
  GetNetworkState();
  ChangeAppInitState(AppInitState::CheckForUpdate);
  // 4.
  LogService::Initialize();
  // Set before the first step is logged, because super properties go along with the events sent
  // after them.
  LogService::New("event_props").Add("channel", config->publisher).SetSuperProperties();
  // 5.
  InitLogService("进入App", 0);
  // 6. The content packages: the built-in ones must be mounted; updates
  // installed by an earlier run go over them.
  std::string missing;
  // Only collects names, so one message below can list all missing packages; start-up goes on even
  // then.
  for (const std::string& name : config->manifests) {
    const auto& packages = engine().content().packages();
    bool mounted = std::any_of(packages.begin(), packages.end(), [&](const engine::Package& p) { return p.name == name; });
    if (!mounted) missing += (missing.empty() ? "" : ", ") + ("\"" + name + "\"");
  }
  // Comes after the check, so an installed update cannot pass for a built-in package that is
  // missing.
  Updater().MountInstalled();
  if (!missing.empty())
    engine::LogError("Failed to initialize Runtime with error: the packages " + missing + " are not mounted");
  else
    engine::LogDebug("Success to initialize Runtime with:");
  // 7.
  co_await MessageBox::Load();
  // 8.
  if (SaveData::bundleVerison_readonly().empty()) {
    // Filled only when empty, so the longer text OnBuildRecord saves, such as "2.1.15", survives
    // the next start.
    SaveData::bundleVerison(config->ApplicationVersionText());
    SaveData::UserInfo().Save();
  }
  // 9. The rest follows from callbacks.
  InitLogService("检测网络", 1);
  // The routine ends with this call; what follows is driven by message box and download callbacks.
  CheckNetwork();
}

void AppInitializer::CheckNetwork() {
  if (engine().network().reachability() == engine::NetworkReachability::NotReachable) {
    engine::Ref<AppInitializer> self = this;
    MessageBox::Show(
        "Hint", "No Internet!",
        [self](bool retry) {
          if (!retry) {
            QuitApplication();
            return;
          }
          // The check is repeated 0.1 seconds later and not inside the box's own callback, so a
          // network that is still missing opens a new box after this one has been answered.
          if (AppInitializer* me = self.get())
            MyUtils::Invoke(0.1f, Guarded(self, [](AppInitializer& m) { m.CheckNetwork(); }), me, true);
        },
        "Retry", "Quit");
    return;
  }
  if (engine().developmentBuild())
    CheckTestServerAddress();
  else
    CheckPublicServerAddress();
}

void AppInitializer::CheckTestServerAddress() {
  std::string server = TestServer();
  if (server.empty()) {
    CheckPublicServerAddress();
    return;
  }
  // One second, so an absent test server holds the start up only briefly. The value is static and
  // stays until CheckPublicServerAddress or a failed record sets -1.
  NetworkManager::DefaultTimeOut = 1;
  // Stands just before the public list: after a failure OnBuildRecord adds 1 and arrives at server
  // 0.
  curHostIndex = -1;
  hostAddress = server;
  CheckAddress();
}

void AppInitializer::CheckPublicServerAddress() {
  NetworkManager::DefaultTimeOut = -1;
  std::vector<std::string> servers = PublicServers();
  if (servers.empty()) {
    engine::LogDebug("no version server is configured; start-up goes on without updating");
    StartGame(false);
    return;
  }
  curHostIndex = 0;
  hostAddress = servers.front();
  CheckAddress();
}

int64_t AppInitializer::GetTimestamp() { return MyUtils::GetTimestamp(); }

void AppInitializer::CheckAddress() {
  InitLogService("查找版本更新(多个地址)", 2);
  std::string fileName = config->BuildFileName();
  // The time changes the address between attempts, so a cache that goes by address does not answer
  // with an old record.
  std::string address =
      hostAddress + "/" + config->publisher + "/" + fileName + "?time=" + std::to_string(GetTimestamp());
  // The name is the same for every server, so a later answer replaces an earlier one;
  // OnBuildRecord builds the same path to read it.
  fs::path savePath = engine().persistentDataPath() / fileName;
  engine::LogDebug("try to connect: " + address);
  NetworkManager::Download(address, savePath,
                           Guarded(this, [](AppInitializer& me, const std::string& error) { me.OnBuildRecord(error); }));
}

bool AppInitializer::IsPathSegment(const std::string& text) {
  // The text is placed between slashes in the download base. The character set keeps out "/", "%"
  // and ":", but "." and ".." consist of allowed characters and have to be refused by name:
  // "Bundles_1.2" passes, "a/b" does not.
  if (text.empty() || text.size() > 128 || text == "." || text == "..") return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

std::optional<BuildInfo> AppInitializer::ReadBuildRecord(const fs::path& file, std::string& why) {
  std::optional<BuildInfo> info = FileUtility::ReadJson<BuildInfo>(file);
  if (!info) {
    why = "the build record " + file.filename().string() + " does not read";
    return std::nullopt;
  }
  // The address is checked only in a valid record, so an out-dated one still reaches OnBuildRecord
  // and its message. why is written only when nothing is returned.
  if (info->isValid && !IsPathSegment(info->patchAddress)) {
    why = "the build record's patchAddress \"" + info->patchAddress + "\" is not one plain path segment";
    return std::nullopt;
  }
  return info;
}

// Decides on one server's answer. An out-dated record ends the search with a message, a usable one
// starts the update, and a failed request or an unreadable record moves on to the next server.
void AppInitializer::OnBuildRecord(const std::string& error) {
  std::string why = error;
  if (why.empty()) {
    std::optional<BuildInfo> info = ReadBuildRecord(engine().persistentDataPath() / config->BuildFileName(), why);
    if (info && !info->isValid) {
      // The callback ignores which button was pressed, so both ways out of this box quit.
      MessageBox::Show("Hint", "Out-dated Version!", [](bool) { QuitApplication(); }, "Quit", "Quit");
      return;
    }
    if (info) {
      engine::LogDebug("successfully connect to : " + hostAddress);
      std::string base = hostAddress + "/" + config->publisher + "/" + info->patchAddress + "/";
      if (!Updater().SetDownloadBase(base)) engine::LogWarning("not a download address: " + base);
      // With AppVersion 2, buildVersion 1 and the address "Bundles_15" this stores "2.1.15".
      SaveData::bundleVerison(std::to_string(AppInitConfig::AppVersion) + "." + std::to_string(config->buildVersion) +
                              "." + ReplaceAll(info->patchAddress, "Bundles_", ""));
      SaveData::UserInfo().Save();
      StartGame(true);
      return;
    }
  }
  engine::LogWarning("server error: " + why);
  NetworkManager::DefaultTimeOut = -1;
  curHostIndex += 1;
  std::vector<std::string> servers = PublicServers();
  // With two public servers the indices 0 and 1 are tried; 2 ends the search and the game starts
  // without a download.
  if (curHostIndex < 0 || curHostIndex >= static_cast<int>(servers.size())) {
    StartGame(false);
    return;
  }
  engine::LogDebug("Check public server " + std::to_string(curHostIndex));
  hostAddress = servers[static_cast<size_t>(curHostIndex)];
  CheckAddress();
}

// Lets plain callbacks enter the coroutine part. Retrying a refused patch comes through here with
// false, which repeats the patch step without another download.
void AppInitializer::StartGame(bool hasUpdate) { StartCoroutine(StartGameRoutine(hasUpdate)); }

engine::Routine AppInitializer::StartGameRoutine(bool hasUpdate) {
  // Download also returns normally after a failure, so the patch step follows in either case.
  if (hasUpdate) co_await Download();
  co_await ApplyScriptPatch();
}

void AppInitializer::ShowDownloadProgress(uint64_t done, uint64_t total, const std::string& downloading,
                                          const std::string& totalText) {
  // A total of 0 counts as no progress and avoids the division. The bar runs from 0.5 to 0.9,
  // between the targets of AskForDownload and ApplyPatch: half the bytes give 0.5 + 0.4 * 0.5 =
  // 0.7.
  float fraction = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.f;
  if (progressSlider) progressSlider->SetValue(0.5f + 0.4f * fraction);
  if (progressLabel)
    progressLabel->text = downloading + " " + engine::ContentUpdater::SizeText(done) + "/" + totalText + ")";
}

engine::Routine AppInitializer::Download() {
  ChangeAppInitState(AppInitState::AskForDownload);
  InitLogService("校验更新文件", 3);
  engine::ContentUpdater& updater = Updater();
  struct Outcome {
    bool called = false, ok = false;
    std::string error;
  };
  // Shared with the callback, which may come after this coroutine has been stopped and must still
  // have memory to write to.
  auto versions = std::make_shared<Outcome>();
  // The wait below polls called once per frame; an answer given within this call skips the wait.
  updater.UpdateVersions(config->manifests, [versions](bool ok, const std::string& error) {
    *versions = {true, ok, error};
  });
  while (!versions->called) co_await engine::NextFrame();
  if (!versions->ok) {
    engine::LogWarning("update failed. " + versions->error);
    co_return;
  }
  std::vector<std::string> changed = updater.ChangedPackages();
  if (changed.empty()) {
    engine::LogDebug("Update finish with 0 files.");
    co_return;
  }
  uint64_t size = updater.DownloadSize(changed);
  InitLogService("询问是否下载", 4);
  // Nothing is asked: the download starts at once.
  std::string totalText = engine::ContentUpdater::SizeText(size);
  engine::LogDebug(std::to_string(changed.size()) + "(" + totalText + ") count files has being updated.");

  // The tween towards 0.5 would otherwise write against ShowDownloadProgress. The state is set
  // directly, as ChangeAppInitState does nothing more for it.
  progressBarTween.Kill();
  appInitState = AppInitState::Downloading;
  InitLogService("开始下载", 5);
  auto download = std::make_shared<Outcome>();
  updater.Download(changed, [download](bool ok, const std::string& error) { *download = {true, ok, error}; });
  double lastSample = 0;
  std::string downloading = Translate("Downloading");
  while (!download->called) {
    double now = engine().time().realtimeSinceStartup;
    // The display is renewed at most once per second of real time, whatever the time scale, while
    // the loop itself looks for the end every frame.
    if (now - lastSample > 1) {
      ShowDownloadProgress(updater.bytesDone(), updater.bytesTotal(), downloading, totalText);
      lastSample = now;
    }
    co_await engine::NextFrame();
  }
  InitLogService("下载结束", 6);
  if (download->ok)
    engine::LogDebug("Update finish with " + std::to_string(changed.size()) + " files.");
  else if (!updater.setAsideLast())  // a set-aside update has said so itself
    engine::LogWarning("update failed. " + download->error);
}

engine::Routine AppInitializer::ApplyScriptPatch() {
  ChangeAppInitState(AppInitState::ApplyPatch);
  InitLogService("修复工程", 7);
  engine::ContentManager& content = engine().content();
  if (content.Exists(kPatchAddress)) {
    auto handle = content.LoadAsync<CodePatchAsset>(kPatchAddress);
    co_await handle.operation();
    if (CodePatchAsset* patch = handle.asset()) {
      auto started = std::chrono::steady_clock::now();
      engine::CodePatchRuntime::Result result =
          PatchRuntime().Apply(patch->bytes, patch->signature, config ? config->patchPublicKey : std::string());
      // Released before the result is looked at, so success and refusal are both covered; patch
      // must not be used after this line.
      content.Release(handle.operation());
      if (!result.ok) {
        engine::LogError("the code patch " + std::string(kPatchAddress) + " is refused: " + result.error);
        engine::Ref<AppInitializer> self = this;
        MessageBox::Show(
            "提示", "修复工程错误:\n " + result.error,
            Guarded(self,
                    [](AppInitializer& me, bool retry) {
                      if (retry)
                        me.StartGame(false);
                      else
                        me.StartCoroutine(me.LoadApp());
                    }),
            "重试", "进入游戏");
        // The box's answer decides how start-up goes on, so the routine has to end here; otherwise
        // the application would load behind the open question.
        co_return;
      }
      // Set before LoadApp, so classes asked for by name while the application loads can come from
      // the patch. The runtime is fetched on each call and not captured.
      HotfixTypeManager::SetProvider(
          [](std::string_view className) { return AppInitializer::PatchRuntime().Create(className); });
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      engine::LogDebug("patch applied: " + std::string(kPatchAddress) + " in " + std::to_string(ms.count()) + " ms");
    } else if (handle.operation()->asset()) {
      // The typed asset() is null but the operation holds an object: something of another kind
      // lies at this address, and it still has to be released.
      engine::LogError(std::string(kPatchAddress) + " is not a patch asset; start-up goes on without it");
      content.Release(handle.operation());
    } else {
      engine::LogError("the code patch does not load; start-up goes on without it");
    }
  }
  // Counterpart of the Load in StartUpRoutine; LoadApp shows no box, so none is needed after this
  // point.
  MessageBox::Dispose();
  co_await LoadApp();
}

engine::Routine AppInitializer::LoadApp() {
  ChangeAppInitState(AppInitState::LoadingApp);
  InitLogService("加载游戏", 8);
  auto handle = engine().content().LoadAsync<engine::GameObject>(AppManager::kTemplateAddress);
  co_await handle.operation();
  engine::GameObject* appTemplate = handle.asset();
  if (!appTemplate) {
    engine::LogError(std::string("the application template ") + AppManager::kTemplateAddress +
                     " does not load; the application cannot start");
    co_return;
  }
  // The template's copy is made before StartApp, so its objects exist when the configuration is
  // handed over.
  engine().Instantiate(*appTemplate);
  AppManager::StartApp(config.get());
}

void AppInitializer::OnApplicationQuit() {
  if (AppManager::Instance()) return;  // the application manager reports the quit
  // A clean quit during start-up: an update on trial is tried again next time.
  Updater().SuspendTrial();
  // Without an application manager this routine reports the quit itself; OnlineSeconds is static
  // and can be asked without an instance.
  LogService::New("game_logout").Add("onlinetime", AppManager::OnlineSeconds()).LogAll();
}

}  // namespace game
