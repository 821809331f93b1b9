#pragma once
// Content packages. A package is a folder with a manifest.json:
//   {"name": "base", "version": "1", "files": [
//     {"address": "Assets/Data/GameRes.asset", "size": 123, "sha256": "<64 hex>"}]}
// A file is stored in the package under its address (or "path", when given).
// Packages are mounted in order; a later package's file overrides an earlier
// one's at the same address. Every file is checked against its size and
// SHA-256 before it is used.
//
// Every asset is JSON text with a "type" naming its kind:
//   "configuration": {"class": "WeaponConfig", "fields": {...}}, a data asset;
//   "template": {"root": node}, a scene-object tree, where a node is
//     {"name", "tag", "layer", "active", "position", "rotation", "scale",
//      "components": [{"class", "enabled", "fields"}], "children": [node...]};
//   "text": {"text": "..."};
//   "scene": the objects of a scene, see InstantiateScene;
//   and kinds the game registers: RegisterKind for one manager, or
//   RegisterDefaultKind (from a static initialiser, like classes) for every
//   manager made afterwards.
// Fields are read through the reflection (FieldReader): unknown fields,
// values of the wrong type and missing assets fail the load with the asset,
// the place and the reason. A load error happens before anything is kept.
//
// Loaded assets are shared by address and counted: every Load or completed
// LoadAsync counts one use, Release gives it back, and the last release
// frees the asset (and what it referenced).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_asset.h"
#include "engine/routine.h"

namespace engine {

class Engine;
class GameObject;

class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Plain text content.
class TextAsset : public DataAsset {
  ENGINE_CLASS(TextAsset, DataAsset)
  std::string text;
};

struct PackageFile {
  std::string address;
  std::filesystem::path path;  // absolute
  uint64_t size = 0;
  std::string sha256;
};

struct Package {
  std::string name;
  std::string version;
  std::filesystem::path root;
  std::vector<PackageFile> files;
};

// Reads one package's manifest; throws AssetError naming what is wrong.
Package ReadPackage(const std::filesystem::path& folder);

class AssetReader;

// A pending or finished asynchronous load.
class AssetRequest : public AsyncOperation {
 public:
  const std::string& address() const { return address_; }
  Object* asset() const { return asset_; }
  const std::string& error() const { return error_; }
  bool failed() const { return isDone() && !error_.empty(); }

 private:
  friend class ContentManager;
  std::string address_;
  Object* asset_ = nullptr;
  std::string error_;
  bool cancelled_ = false;
};

template <class T>
class AssetHandle {
 public:
  AssetHandle() = default;
  explicit AssetHandle(std::shared_ptr<AssetRequest> r) : request_(std::move(r)) {}
  bool isDone() const { return request_ && request_->isDone(); }
  T* asset() const { return request_ ? dynamic_cast<T*>(request_->asset()) : nullptr; }
  const std::string& error() const { return request_->error(); }
  // What a routine awaits: co_await handle.operation();
  std::shared_ptr<AssetRequest> operation() const { return request_; }

 private:
  std::shared_ptr<AssetRequest> request_;
};

class ContentManager {
 public:
  // Reads one asset of a kind from its JSON document; reader.Fail names the
  // asset and the place, reader.LoadAsset loads (and counts) a referenced
  // asset, reader.Source() is the asset's address.
  using KindReader = std::function<std::unique_ptr<Object>(const nlohmann::json& doc, FieldReadContext& reader)>;

  explicit ContentManager(Engine& engine);
  ~ContentManager();
  ContentManager(const ContentManager&) = delete;
  ContentManager& operator=(const ContentManager&) = delete;

  // Mounts a package folder; a broken manifest mounts nothing and throws.
  const Package& Mount(const std::filesystem::path& folder);
  // Mounts every package folder directly under root, in name order.
  void MountAll(const std::filesystem::path& root);
  void Unmount(std::string_view packageName);
  const std::vector<Package>& packages() const { return packages_; }

  bool Exists(std::string_view address) const;
  const PackageFile* Locate(std::string_view address) const;
  // The checked bytes of a file; throws AssetError.
  std::string ReadFile(std::string_view address) const;

  void RegisterKind(std::string type, KindReader reader);
  // A kind every content manager made afterwards knows.
  static void RegisterDefaultKind(std::string type, KindReader reader);

  // Loads now (or finds loaded) and counts a use; throws AssetError.
  Object* LoadObject(std::string_view address);
  template <class T>
  T* Load(std::string_view address) {
    Object* obj = LoadObject(address);
    T* t = dynamic_cast<T*>(obj);
    if (!t) {
      Release(address);
      throw AssetError(std::string(address) + ": not an asset of the requested kind");
    }
    return t;
  }
  // Completes on a later frame, with the asset or an error.
  std::shared_ptr<AssetRequest> LoadObjectAsync(std::string_view address);
  template <class T>
  AssetHandle<T> LoadAsync(std::string_view address) {
    return AssetHandle<T>(LoadObjectAsync(address));
  }
  // Gives back one use of the asset at address (a finished request's use
  // too); a pending request is cancelled.
  void Release(std::string_view address);
  void Release(const std::shared_ptr<AssetRequest>& request);
  // Tries content before it is trusted: loads each asset once from its file
  // (also one loaded here already) and frees it again; a scene asset has the
  // templates it places loaded. A file that is not JSON text (a sound, a
  // module) is only read and checked. Throws AssetError at the first that
  // does not load; nothing is kept either way.
  void CheckAssets(const std::vector<std::string>& addresses) const;
  bool IsLoaded(std::string_view address) const;
  // The address a loaded asset was loaded from; empty for an object that is
  // not a loaded asset of this manager.
  std::string AddressOf(const Object* asset) const;
  int UseCount(std::string_view address) const;

  // Fills the active scene from a scene asset:
  //   {"type": "scene", "objects": [{"asset": "<template address>",
  //                                  "name": "...", "position": [x, y, z]}]}
  // Each object is a copy of its template, named as the template unless a
  // name is given, at the template's position unless one is given.
  // Throws AssetError before anything is created when the asset or one of
  // its templates does not load.
  // The templates stay loaded until ReleaseSceneAssets (the engine calls it
  // when the next scene loads).
  void InstantiateScene(std::string_view address);
  void ReleaseSceneAssets();

  // A new, independent copy of a data asset: every described field copied,
  // references to other assets shared.
  static std::unique_ptr<DataAsset> Copy(const DataAsset& asset);
  template <class T>
  static std::unique_ptr<T> CopyAs(const T& asset) {
    auto copy = Copy(asset);
    return std::unique_ptr<T>(static_cast<T*>(copy.release()));
  }

 private:
  friend class AssetReader;
  struct Entry {
    std::unique_ptr<Object> owned;  // data assets
    GameObject* templateRoot = nullptr;
    Object* asset = nullptr;
    int uses = 0;
    std::vector<std::string> dependencies;  // counted uses of other assets
  };
  Object* Acquire(std::string_view address, std::vector<std::string>* loading);
  void Free(const std::string& address);
  void ProcessRequests();
  std::unique_ptr<Object> ReadTemplate(const nlohmann::json& doc, AssetReader& reader, GameObject*& root);

  Engine& engine_;
  std::vector<Package> packages_;
  std::map<std::string, KindReader, std::less<>> kinds_;
  std::map<std::string, Entry, std::less<>> loaded_;
  std::vector<std::shared_ptr<AssetRequest>> pending_;
  std::vector<std::string> sceneAssets_;
  int hookId_ = 0;
};

}  // namespace engine
