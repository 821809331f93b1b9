/*
 * Loads assets out of mounted package folders and shares them by address under a use count. A load
 * goes through Acquire, which returns the entry in loaded_ when there is one; otherwise ReadFile
 * finds the file with Locate and checks its size and SHA-256, and the JSON goes to ReadTemplate or
 * to the reader registered for its type. An AssetReader accompanies one such load and gathers the
 * assets it references, which Acquire loads recursively and Free later gives back. Asynchronous
 * requests wait in pending_ until the engine's Update hook serves them. A scene is not an entry
 * itself: the templates it places are held through sceneAssets_ until ReleaseSceneAssets.
 */
#include "engine/content.h"

#include <optional>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/json_limits.h"

namespace engine {

ENGINE_DEFINE_CLASS(TextAsset, "TextAsset") { c.Field("text", &TextAsset::text); }

// Reads one asset: the place being read for messages, the assets it
// references, and the references inside a template resolved at the end.
class AssetReader : public FieldReadContext {
 public:
  // The loading list belongs to an Acquire call further up the stack and is not copied, so the
  // reader must not outlive that call.
  AssetReader(ContentManager& content, std::string address, std::vector<std::string>* loading)
      : content_(content), address_(std::move(address)), loading_(loading) {}

  const std::string& address() const { return address_; }
  std::string Source() const override { return address_; }
  Engine& engine() { return content_.engine_; }

  // Builds "address: place: message", or "address: message" when Where() is empty. Callers rely on
  // it not returning: they use the value they have just tested without another check.
  [[noreturn]] void Fail(const std::string& message) override {
    std::string where = Where();
    throw AssetError(address_ + (where.empty() ? "" : ": " + where) + ": " + message);
  }

  Object* LoadAsset(std::string_view address) override {
    try {
      Object* obj = content_.Acquire(address, loading_);
      // Recorded only after Acquire succeeded, so one entry stands for exactly one counted use. An
      // asset referenced twice is listed twice and later released twice.
      dependencies_.emplace_back(address);
      return obj;
    } catch (const AssetError& e) {
      // The inner error already names its own asset, so a failure deep in a chain reads as a path
      // from the outer asset down to the broken one.
      Fail(std::string("cannot load the referenced asset: ") + e.what());
    }
    return nullptr;  // not reached: Fail throws
  }

  // Keeps a reference inside the template for ResolveRefs, because the object it names may not
  // exist yet. Where() is taken now, since the scopes that describe the place are closed by the
  // time the reference is resolved.
  void ResolveLater(std::string path, std::function<bool(Object*)> accept) override {
    if (!templateRoot_) Fail("{\"ref\": path} only works inside a template");
    refs_.push_back({std::move(path), std::move(accept), Where()});
  }

  void SetTemplateRoot(GameObject* root) { templateRoot_ = root; }

  void ResolveRefs() {
    for (auto& r : refs_) {
      // An empty path means the template's root itself; other paths are looked up from the root's
      // transform.
      Transform* t = r.path.empty() ? &templateRoot_->transform() : templateRoot_->transform().Find(r.path);
      bool taken = false;
      if (t) {
        GameObject& go = t->gameObject();
        // The object itself is offered first, then its components in order until one is accepted.
        // If two components would fit the field, the earlier one wins.
        taken = r.accept(&go);
        for (size_t i = 0; !taken && i < go.components().size(); ++i) taken = r.accept(go.components()[i].get());
      }
      // Thrown directly instead of through Fail, because Fail would report the place being read
      // now and not the one saved with the reference.
      if (!taken)
        throw AssetError(address_ + ": " + r.where + ": " +
                         (t ? "\"" + r.path + "\" has nothing of the field's type"
                            : "no object at \"" + r.path + "\" in the template"));
    }
    refs_.clear();
  }

  // Hands the counted uses over to the finished Entry, whose Free gives them back.
  // ReleaseDependencies is the other way out, for a load that failed.
  std::vector<std::string> TakeDependencies() { return std::move(dependencies_); }
  // Gives back what was acquired when the load fails.
  void ReleaseDependencies() {
    for (auto& d : dependencies_) content_.Release(d);
    dependencies_.clear();
  }

 private:
  struct PendingRef {
    std::string path;
    std::function<bool(Object*)> accept;
    std::string where;
  };
  ContentManager& content_;
  std::string address_;
  // The addresses being loaded right now, outermost first. LoadAsset passes the list on, which is
  // how a nested Acquire notices a cycle.
  std::vector<std::string>* loading_;
  std::vector<std::string> dependencies_;
  std::vector<PendingRef> refs_;
  // Stays null for anything but a template, which is how ResolveLater knows that a path has no
  // tree to be looked up in.
  GameObject* templateRoot_ = nullptr;
};

namespace {

// Turns a JSON error into an AssetError, the type that LoadAsset and ProcessRequests catch.
nlohmann::json ParseJson(const std::string& text, const std::string& where) {
  try {
    return ReadJson(text);
  } catch (const JsonReadError& e) {
    throw AssetError(where + ": " + e.what());
  }
}

std::string ReadWholeFile(const std::filesystem::path& path, const std::string& what) {
  // Binary mode keeps line ends as they are on disk; a translated byte would upset the size and
  // SHA-256 comparison in ReadFile.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetError(what + ": cannot open " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  // The input stream is tested, not the string stream: inserting an empty file sets the fail bit
  // on the output side, though an empty file is a valid result.
  if (in.bad()) throw AssetError(what + ": cannot read " + path.string());
  return ss.str();
}

// A path inside a package: relative, without "..", so a manifest can never
// point outside its folder.
bool SafeRelative(const std::string& p) {
  // Checked part by part, so "a/../b" is refused while a name such as "a..b" passes. A backslash
  // is refused because Windows takes it as a separator and other platforms do not.
  std::filesystem::path path(p);
  if (p.empty() || path.is_absolute() || p.find('\\') != std::string::npos) return false;
  for (auto& part : path)
    if (part == ".." || part == ".") return false;
  return true;
}

// ReadFile compares digests as plain text, so the manifest has to keep to one letter case.
bool IsHex64(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The file name without folder and last extension: "Assets/Data/GameRes.asset" gives "GameRes".
std::string AssetName(std::string_view address) {
  std::filesystem::path p{std::string(address)};
  return p.stem().string();
}

}  // namespace

// Checks the form of the manifest and does not open the listed files. A missing or altered file
// therefore shows up only when ReadFile reads it.
Package ReadPackage(const std::filesystem::path& folder) {
  std::string where = (folder / "manifest.json").string();
  nlohmann::json m = ParseJson(ReadWholeFile(folder / "manifest.json", where), where);
  auto bad = [&](const std::string& why) { return AssetError(where + ": " + why); };
  if (!m.is_object()) throw bad("expected an object");
  Package pkg;
  // Made absolute here so that the file paths built from it still hold if the working directory
  // changes later.
  pkg.root = std::filesystem::absolute(folder);
  if (!m.contains("name") || !m["name"].is_string() || m["name"].get<std::string>().empty())
    throw bad("\"name\" must be a non-empty text");
  pkg.name = m["name"].get<std::string>();
  if (m.contains("version")) {
    if (!m["version"].is_string()) throw bad("\"version\" must be a text");
    pkg.version = m["version"].get<std::string>();
  }
  if (!m.contains("files") || !m["files"].is_array()) throw bad("\"files\" must be an array");
  for (size_t i = 0; i < m["files"].size(); ++i) {
    const auto& f = m["files"][i];
    std::string at = "files[" + std::to_string(i) + "]";
    if (!f.is_object() || !f.contains("address") || !f["address"].is_string())
      throw bad(at + ": needs an \"address\" text");
    PackageFile file;
    file.address = f["address"].get<std::string>();
    // A "path" that is absent or not a text falls back to the address, which then has to pass the
    // same relative path check.
    std::string rel = f.contains("path") && f["path"].is_string() ? f["path"].get<std::string>() : file.address;
    if (!SafeRelative(rel)) throw bad(at + ": \"" + rel + "\" is not a relative path inside the package");
    file.path = pkg.root / rel;
    // An unsigned number is required, so 123 is accepted while -1 and 1.5 are refused before get
    // could convert them.
    if (!f.contains("size") || !f["size"].is_number_unsigned()) throw bad(at + ": needs a \"size\" in bytes");
    file.size = f["size"].get<uint64_t>();
    if (!f.contains("sha256") || !f["sha256"].is_string() || !IsHex64(f["sha256"].get<std::string>()))
      throw bad(at + ": needs a \"sha256\" of 64 lower-case hex digits");
    file.sha256 = f["sha256"].get<std::string>();
    pkg.files.push_back(std::move(file));
  }
  return pkg;
}

namespace {
// Kinds the game registers from static initialisers.
std::map<std::string, ContentManager::KindReader>& DefaultKinds() {
  // A function-local static is created on first use, so a registration from another source file's
  // static initialiser finds the map ready whatever order those initialisers run in.
  static std::map<std::string, ContentManager::KindReader> kinds;
  return kinds;
}
}  // namespace

ContentManager::ContentManager(Engine& engine) : engine_(engine) {
  hookId_ = engine_.AddHook(Engine::Phase::Update, [this] { ProcessRequests(); });
  RegisterKind("configuration", [](const nlohmann::json& doc, FieldReadContext& reader) -> std::unique_ptr<Object> {
    // Unknown members are refused first, so a misspelt key fails the load instead of being
    // silently ignored.
    for (auto& [key, v] : doc.items())
      if (key != "type" && key != "class" && key != "fields") reader.Fail("a configuration has no member \"" + key + "\"");
    if (!doc.contains("class") || !doc["class"].is_string()) reader.Fail("a configuration needs a \"class\"");
    std::string cls = doc["class"].get<std::string>();
    const ClassInfo* info = ClassRegistry::Instance().Find(cls);
    if (!info) reader.Fail("no class named \"" + cls + "\"");
    auto asset = ClassRegistry::Cast<DataAsset>(info->Create());
    if (!asset) reader.Fail("\"" + cls + "\" is not a data asset class");
    if (doc.contains("fields")) {
      FieldReadContext::Scope at(reader, "fields");
      ReadFields(asset.get(), *info, doc["fields"], reader);
    }
    return asset;
  });
  RegisterKind("text", [](const nlohmann::json& doc, FieldReadContext& reader) -> std::unique_ptr<Object> {
    if (!doc.contains("text") || !doc["text"].is_string()) reader.Fail("a text asset needs a \"text\"");
    auto t = std::make_unique<TextAsset>();
    t->text = doc["text"].get<std::string>();
    return t;
  });
  // emplace leaves existing keys alone, so a default kind called "configuration" or "text" does
  // not replace the reader registered above. RegisterKind, in contrast, does replace.
  for (auto& [type, reader] : DefaultKinds()) kinds_.emplace(type, reader);
}

ContentManager::~ContentManager() {
  // The hook's lambda captures this, so it has to go before the members it uses are destroyed.
  engine_.RemoveHook(hookId_);
  // Callers may still hold these requests. They never complete, so isDone() stays false for them.
  for (auto& r : pending_) r->cancelled_ = true;
  // Templates are engine objects; the engine frees whatever is left of them.
  loaded_.clear();
}

// The manifest is read in full before packages_ changes. A second package of the same name is
// refused, so replacing one takes an Unmount first, and the new one then ranks last. The returned
// reference holds until the package list changes again.
const Package& ContentManager::Mount(const std::filesystem::path& folder) {
  Package pkg = ReadPackage(folder);
  for (auto& p : packages_)
    if (p.name == pkg.name) throw AssetError("package \"" + pkg.name + "\" is mounted already");
  packages_.push_back(std::move(pkg));
  return packages_.back();
}

void ContentManager::MountAll(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(root, ec))
    if (entry.is_directory() && std::filesystem::exists(entry.path() / "manifest.json")) folders.push_back(entry.path());
  if (ec) throw AssetError("cannot list content folder " + root.string() + ": " + ec.message());
  // Directory iteration has no defined order, while mount order decides which package overrides
  // which; sorting makes the result the same on each machine.
  std::sort(folders.begin(), folders.end());
  for (auto& f : folders) Mount(f);
}

// Takes away the files, not the assets: what is in loaded_ stays there and is still handed out by
// Acquire until its last release. An unknown name changes nothing.
void ContentManager::Unmount(std::string_view packageName) {
  packages_.erase(std::remove_if(packages_.begin(), packages_.end(), [&](auto& p) { return p.name == packageName; }),
                  packages_.end());
}

const PackageFile* ContentManager::Locate(std::string_view address) const {
  // Walks from the newest package to the oldest. With "base" mounted before "patch" and the same
  // address in both, the file of "patch" is found.
  for (auto p = packages_.rbegin(); p != packages_.rend(); ++p)
    for (auto& f : p->files)
      if (f.address == address) return &f;
  return nullptr;
}

bool ContentManager::Exists(std::string_view address) const { return Locate(address) != nullptr; }

std::string ContentManager::ReadFile(std::string_view address) const {
  const PackageFile* f = Locate(address);
  if (!f) throw AssetError(std::string(address) + ": no such address in the mounted packages");
  std::string bytes = ReadWholeFile(f->path, std::string(address));
  // The size is compared first, which spares hashing a truncated file and gives a clearer message.
  if (bytes.size() != f->size)
    throw AssetError(std::string(address) + ": size " + std::to_string(bytes.size()) + " does not match the manifest's " +
                     std::to_string(f->size));
  if (crypto::Sha256Hex(bytes) != f->sha256)
    throw AssetError(std::string(address) + ": content does not match the manifest's SHA-256");
  return bytes;
}

void ContentManager::RegisterKind(std::string type, KindReader reader) { kinds_[std::move(type)] = std::move(reader); }

void ContentManager::RegisterDefaultKind(std::string type, KindReader reader) {
  DefaultKinds()[std::move(type)] = std::move(reader);
}

// Builds the scene-object tree of a template by calling node for the root and then recursively for
// its children. The result comes back through root, not through the return value, and root is set
// as soon as the first object exists, so that Acquire can destroy a half-built tree.
std::unique_ptr<Object> ContentManager::ReadTemplate(const nlohmann::json& doc, AssetReader& reader,
                                                     GameObject*& root) {
  for (auto& [key, v] : doc.items())
    if (key != "type" && key != "root") reader.Fail("a template has no member \"" + key + "\"");
  if (!doc.contains("root")) reader.Fail("a template needs a \"root\" object");
  std::function<void(const nlohmann::json&, GameObject*)> node = [&](const nlohmann::json& j, GameObject* parent) {
    if (!j.is_object()) reader.Fail("expected an object node, got " + JsonKind(j));
    // The name is needed to create the object, so it is read ahead of the member loop. A name that
    // is not a text counts as empty here and fails in the loop.
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
    GameObject* go = parent ? engine_.CreateGameObject(name, &parent->transform()) : engine_.CreateTemplate(name);
    if (!parent) {
      root = go;
      reader.SetTemplateRoot(go);
    }
    // nlohmann::json keeps object keys sorted, so members are handled alphabetically whatever the
    // file's order: "children" come before "components". A child's component can thus refer to a
    // parent's component that is not made yet, one reason references wait for ResolveRefs.
    for (auto& [key, v] : j.items()) {
      FieldReadContext::Scope at(reader, key);
      if (key == "name") {
        if (!v.is_string()) reader.Fail("expected a text");
      } else if (key == "tag") {
        std::string tag;
        FieldReader<std::string>::Read(tag, v, reader);
        go->SetTag(tag);
      } else if (key == "layer") {
        int layer = 0;
        FieldReader<int>::Read(layer, v, reader);
        go->SetLayer(layer);
      } else if (key == "active") {
        bool active = true;
        FieldReader<bool>::Read(active, v, reader);
        go->SetActive(active);
      } else if (key == "position") {
        Vector3 p;
        FieldReader<Vector3>::Read(p, v, reader);
        go->transform().SetLocalPosition(p);
      } else if (key == "rotation") {
        Quaternion q;
        FieldReader<Quaternion>::Read(q, v, reader);
        go->transform().SetLocalRotation(q);
      } else if (key == "scale") {
        Vector3 s;
        FieldReader<Vector3>::Read(s, v, reader);
        go->transform().SetLocalScale(s);
      } else if (key == "components") {
        if (!v.is_array()) reader.Fail("expected an array of components");
        for (size_t i = 0; i < v.size(); ++i) {
          FieldReadContext::Scope atComp(reader, "[" + std::to_string(i) + "]");
          const auto& c = v[i];
          if (!c.is_object() || !c.contains("class") || !c["class"].is_string())
            reader.Fail("a component needs a \"class\"");
          std::string cls = c["class"].get<std::string>();
          const ClassInfo* info = ClassRegistry::Instance().Find(cls);
          if (!info) reader.Fail("no class named \"" + cls + "\"");
          Component* comp = go->AddComponent(*info);
          if (!comp) reader.Fail("\"" + cls + "\" is not a component class");
          // Sorted keys again: "enabled" is applied before "fields", so a component is switched on
          // or off before its fields are filled.
          for (auto& [ck, cv] : c.items()) {
            if (ck == "class") continue;
            FieldReadContext::Scope atKey(reader, ck);
            if (ck == "enabled") {
              bool enabled = true;
              FieldReader<bool>::Read(enabled, cv, reader);
              comp->SetEnabled(enabled);
            } else if (ck == "fields") {
              ReadFields(comp, *info, cv, reader);
            } else {
              reader.Fail("a component has no member \"" + ck + "\"");
            }
          }
        }
      } else if (key == "children") {
        if (!v.is_array()) reader.Fail("expected an array of child nodes");
        for (size_t i = 0; i < v.size(); ++i) {
          FieldReadContext::Scope atChild(reader, "[" + std::to_string(i) + "]");
          node(v[i], go);
        }
      } else {
        reader.Fail("a node has no member \"" + key + "\"");
      }
    }
  };
  FieldReadContext::Scope at(reader, "root");
  node(doc["root"], nullptr);
  // The whole tree exists from here on, so a path may point to an object that stands later in the
  // file than the reference.
  reader.ResolveRefs();
  return nullptr;
}

// Returns the shared asset and counts one use, loading it when needed. loading is null for a call
// from outside and the list of addresses in progress for a nested one. On failure the list, the
// objects and the dependency uses are all put back.
Object* ContentManager::Acquire(std::string_view address, std::vector<std::string>* loading) {
  if (auto it = loaded_.find(address); it != loaded_.end()) {
    it->second.uses++;
    return it->second.asset;
  }
  std::vector<std::string> stack;
  if (!loading) loading = &stack;
  // An asset enters loaded_ only when complete, so a cycle cannot be answered from there. If A
  // refers to B and B to A, the list holds A and B when A is asked for again, and the load fails
  // here.
  if (std::find(loading->begin(), loading->end(), address) != loading->end())
    throw AssetError(std::string(address) + ": refers to itself through other assets");
  if (loading->size() >= kMaxAssetReferenceDepth)
    throw AssetError(std::string(address) + ": is reached through more than " +
                     std::to_string(kMaxAssetReferenceDepth) + " assets referring to one another");
  loading->emplace_back(address);
  // Pops on success and on exceptions alike. Two siblings may therefore refer to the same asset,
  // since only addresses still in progress count as a cycle.
  struct Pop {
    std::vector<std::string>* s;
    ~Pop() { s->pop_back(); }
  } pop{loading};

  std::string text = ReadFile(address);
  nlohmann::json doc = ParseJson(text, std::string(address));
  if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string())
    throw AssetError(std::string(address) + ": an asset is a JSON object with a \"type\"");
  std::string type = doc["type"].get<std::string>();
  AssetReader reader(*this, std::string(address), loading);
  Entry entry;
  GameObject* root = nullptr;
  try {
    // Tested before kinds_, so a kind registered under the name "template" is not consulted.
    if (type == "template") {
      ReadTemplate(doc, reader, root);
      root->SetName(AssetName(address));
      entry.templateRoot = root;
      entry.asset = root;
    } else {
      auto kind = kinds_.find(type);
      if (kind == kinds_.end()) reader.Fail("no asset kind \"" + type + "\"");
      entry.owned = kind->second(doc, reader);
      if (!entry.owned) reader.Fail("the \"" + type + "\" reader made nothing");
      entry.owned->SetName(AssetName(address));
      entry.asset = entry.owned.get();
    }
  } catch (...) {
    // The tree goes first, because its components may still point to the assets whose uses are
    // given back next.
    if (root) engine_.DestroyImmediate(root);
    reader.ReleaseDependencies();
    throw;
  }
  // The first use belongs to this caller; the uses taken from dependencies move into the entry and
  // last as long as it does.
  entry.uses = 1;
  entry.dependencies = reader.TakeDependencies();
  Object* asset = entry.asset;
  loaded_.emplace(std::string(address), std::move(entry));
  return asset;
}

Object* ContentManager::LoadObject(std::string_view address) { return Acquire(address, nullptr); }

namespace {

struct Placed {
  std::string address, name;
  std::optional<Vector3> position;
};

// The objects a scene asset places, checked member by member.
std::vector<Placed> ScenePlacements(const nlohmann::json& doc, const std::string& where) {
  auto bad = [&](const std::string& why) { return AssetError(where + ": " + why); };
  if (!doc.is_object() || doc.value("type", "") != "scene") throw bad("not a scene asset");
  for (auto& [key, v] : doc.items())
    if (key != "type" && key != "objects") throw bad("a scene has no member \"" + key + "\"");
  std::vector<Placed> placed;
  if (doc.contains("objects")) {
    const auto& objects = doc["objects"];
    if (!objects.is_array()) throw bad("\"objects\" must be an array");
    for (size_t i = 0; i < objects.size(); ++i) {
      const auto& o = objects[i];
      std::string at = "objects[" + std::to_string(i) + "]";
      if (!o.is_object() || !o.contains("asset") || !o["asset"].is_string())
        throw bad(at + ": needs the \"asset\" address of a template");
      // An empty name and an unset position mean "as in the template"; InstantiateScene fills them
      // in.
      Placed p{o["asset"].get<std::string>(), {}, {}};
      for (auto& [key, v] : o.items()) {
        if (key == "asset") continue;
        if (key == "name" && v.is_string()) {
          p.name = v.get<std::string>();
        } else if (key == "position" && v.is_array() && (v.size() == 2 || v.size() == 3) &&
                   std::all_of(v.begin(), v.end(), [](auto& n) { return n.is_number(); })) {
          // Two numbers are enough for flat scenes: [3, 4] becomes (3, 4, 0).
          p.position = Vector3(v[0].get<float>(), v[1].get<float>(), v.size() == 3 ? v[2].get<float>() : 0.f);
        } else {
          // Known keys land here too when their value has the wrong form, such as a "name" that is
          // a number.
          throw bad(at + ": bad member \"" + key + "\"");
        }
      }
      placed.push_back(std::move(p));
    }
  }
  return placed;
}

}  // namespace

void ContentManager::InstantiateScene(std::string_view address) {
  std::string where(address);
  std::vector<Placed> placed = ScenePlacements(ParseJson(ReadFile(address), where), where);
  // Load every template first, so that a broken one creates nothing.
  std::vector<GameObject*> templates;
  try {
    for (auto& p : placed) templates.push_back(Load<GameObject>(p.address));
  } catch (...) {
    // templates holds one entry per successful Load, in the order of placed. If the third of five
    // fails, exactly the first two are released.
    for (size_t i = 0; i < templates.size(); ++i) Release(placed[i].address);
    throw;
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    GameObject* go = engine_.Instantiate(*templates[i]);
    go->SetName(placed[i].name.empty() ? templates[i]->name() : placed[i].name);
    if (placed[i].position) go->transform().SetPosition(*placed[i].position);
  }
  // The templates (and the assets they refer to) stay loaded while their
  // scene is: its objects refer to the same assets.
  for (auto& p : placed) sceneAssets_.push_back(p.address);
}

void ContentManager::ReleaseSceneAssets() {
  // The list is detached before releasing, so the member is already empty while assets are being
  // freed.
  auto held = std::move(sceneAssets_);
  sceneAssets_.clear();
  for (auto& address : held) Release(address);
}

// Only queues, even when the asset is loaded already, so the request is not done when it is
// returned to the caller.
std::shared_ptr<AssetRequest> ContentManager::LoadObjectAsync(std::string_view address) {
  auto r = std::make_shared<AssetRequest>();
  r->address_ = std::string(address);
  pending_.push_back(r);
  return r;
}

void ContentManager::ProcessRequests() {
  // Works on a detached batch: a request made while it is served goes into the fresh pending_ and
  // waits for the next Update.
  auto batch = std::move(pending_);
  pending_.clear();
  for (auto& r : batch) {
    if (r->cancelled_) continue;
    try {
      r->asset_ = Acquire(r->address_, nullptr);
    } catch (const AssetError& e) {
      r->error_ = e.what();
      LogError(r->error_);
    }
    // A failed load completes as well, with a null asset and the error set; a cancelled request
    // was skipped above and stays unfinished.
    r->Complete();
  }
}

void ContentManager::Release(std::string_view address) {
  auto it = loaded_.find(address);
  if (it == loaded_.end()) return;
  if (--it->second.uses > 0) return;
  Free(it->first);
}

// A request not yet served is only marked, since it holds no use. A finished one gives back its
// use, and a failed one has no asset and so nothing to return.
void ContentManager::Release(const std::shared_ptr<AssetRequest>& request) {
  if (!request) return;
  if (!request->isDone()) {
    request->cancelled_ = true;
    return;
  }
  if (request->asset_ && !request->cancelled_) {
    request->cancelled_ = true;  // a request gives back its use once
    Release(request->address_);
  }
}

void ContentManager::Free(const std::string& address) {
  auto it = loaded_.find(address);
  if (it == loaded_.end()) return;
  // The entry leaves the map before anything is destroyed, so lookups made meanwhile no longer
  // find it. The address argument may refer to the erased key itself and must not be used after
  // the erase.
  Entry entry = std::move(it->second);
  loaded_.erase(it);
  if (entry.templateRoot) engine_.DestroyImmediate(entry.templateRoot);
  entry.owned.reset();
  // Released last, because the asset may refer to these until it is gone. This can free a whole
  // chain, one Release calling the next Free.
  for (auto& d : entry.dependencies) Release(d);
}

void ContentManager::CheckAssets(const std::vector<std::string>& addresses) const {
  // A manager of its own over the same packages and kinds, so that every
  // asset is read from its file even when this one holds it loaded already,
  // and nothing of the trial stays loaded here.
  ContentManager trial(engine_);
  trial.packages_ = packages_;
  trial.kinds_ = kinds_;
  for (const std::string& address : addresses) {
    std::string bytes = trial.ReadFile(address);
    size_t first = bytes.find_first_not_of(" \t\r\n");
    // Sounds, modules and other plain files: their checked bytes are all there is.
    if (first == std::string::npos || bytes[first] != '{') continue;
    nlohmann::json doc = ParseJson(bytes, address);
    if (doc.is_object() && doc.contains("type") && doc["type"].is_string() &&
        doc["type"].get<std::string>() == "scene") {
      for (auto& p : ScenePlacements(doc, address)) {
        // Released straight away, so the trial manager holds one placed template at a time; one
        // placed several times is read again for each placement.
        trial.Load<GameObject>(p.address);
        trial.Release(p.address);
      }
    } else {
      trial.LoadObject(address);
      trial.Release(address);
    }
  }
}

// Searches the loaded entries one by one and compares pointers, so its cost grows with the number
// of loaded assets.
std::string ContentManager::AddressOf(const Object* asset) const {
  if (!asset) return {};
  for (const auto& [address, entry] : loaded_)
    if (entry.asset == asset) return address;
  return {};
}

bool ContentManager::IsLoaded(std::string_view address) const { return loaded_.find(address) != loaded_.end(); }

int ContentManager::UseCount(std::string_view address) const {
  auto it = loaded_.find(address);
  return it == loaded_.end() ? 0 : it->second.uses;
}

std::unique_ptr<DataAsset> ContentManager::Copy(const DataAsset& asset) {
  const ClassInfo* info = asset.GetClassInfo();
  auto copy = info ? ClassRegistry::Cast<DataAsset>(info->Create()) : nullptr;
  if (!copy) throw AssetError("cannot copy \"" + asset.name() + "\": its class cannot be created");
  CloneContext ctx;
  // Fields the class does not describe keep the values that Create gave them. The copy is not
  // entered in loaded_, so it belongs to the caller and AddressOf returns an empty text for it.
  for (const FieldInfo* f : info->AllFields())
    f->type->copy(f->Address(copy.get()), f->Address(const_cast<DataAsset*>(&asset)), ctx);
  copy->ShareName(asset);
  return copy;
}

}  // namespace engine
