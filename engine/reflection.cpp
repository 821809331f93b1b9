/*
 * Reads JSON into objects through their field descriptions and keeps the registry those
 * descriptions live in. ReadFields looks up each JSON key in a ClassInfo and hands the value to
 * the field type's reader, while the context tracks the path for error messages. Classes enter
 * through ClassRegistry::Add, which owns each ClassInfo for good: refused and withdrawn ones are
 * moved aside, not destroyed, because references to them remain in use.
 */
#include "engine/reflection.h"

#include <utility>

#include "engine/log.h"

namespace engine {

// Index segments attach without a dot: "keys", "[2]", "time" become keys[2].time.
std::string FieldReadContext::Where() const {
  std::string out;
  for (auto& seg : path_) {
    if (!out.empty() && seg.front() != '[') out += '.';
    out += seg;
  }
  return out;
}

std::string JsonKind(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return j.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::string: return "the text " + j.dump();
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "the number " + j.dump();
  }
}

// obj must be an instance of cls, since field addresses come from an unchecked cast. Fields absent
// from j keep their values, and a failure part way leaves the earlier fields already written.
void ReadFields(Reflectable* obj, const ClassInfo& cls, const nlohmann::json& j, FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected an object with the fields of " + cls.name() + ", got " + JsonKind(j));
  for (auto& [key, value] : j.items()) {
    const FieldInfo* field = cls.FindField(key);
    if (!field) ctx.Fail(cls.name() + " has no field \"" + key + "\"");
    // Entered after the lookup, so an unknown key is reported at the enclosing object and a bad
    // value at the field itself.
    FieldReadContext::Scope at(ctx, key);
    field->type->read(field->Address(obj), value, ctx);
  }
}

bool ReadCurve(AnimationCurve& curve, const nlohmann::json& j, FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected a curve object, got " + JsonKind(j));
  // Built aside, so curve stays unchanged when anything below fails.
  AnimationCurve out;
  std::vector<Keyframe> keys;
  for (auto& [key, value] : j.items()) {
    FieldReadContext::Scope at(ctx, key);
    if (key == "keys") {
      if (!value.is_array()) ctx.Fail("expected an array of keys, got " + JsonKind(value));
      for (size_t i = 0; i < value.size(); ++i) {
        FieldReadContext::Scope atKey(ctx, "[" + std::to_string(i) + "]");
        const auto& k = value[i];
        if (!k.is_object()) ctx.Fail("expected a key object, got " + JsonKind(k));
        Keyframe frame{};
        for (auto& [name, v] : k.items()) {
          FieldReadContext::Scope atField(ctx, name);
          if (name == "time") FieldReader<float>::Read(frame.time, v, ctx);
          else if (name == "value") FieldReader<float>::Read(frame.value, v, ctx);
          else if (name == "inTangent") FieldReader<float>::Read(frame.inTangent, v, ctx);
          else if (name == "outTangent") FieldReader<float>::Read(frame.outTangent, v, ctx);
          else if (name == "tangentMode") FieldReader<int>::Read(frame.tangentMode, v, ctx);
          else ctx.Fail("a curve key has no member \"" + name + "\"");
        }
        keys.push_back(frame);
      }
    } else if (key == "preWrapMode" || key == "postWrapMode") {
      WrapMode mode{};
      // The type test comes first because get<std::string>() throws the JSON library's own error
      // for other kinds, without the place being read.
      if (!value.is_string() || !ParseWrapMode(value.get<std::string>(), mode))
        ctx.Fail("expected a wrap mode name, got " + JsonKind(value));
      (key == "preWrapMode" ? out.preWrapMode : out.postWrapMode) = mode;
    } else {
      ctx.Fail("a curve has no member \"" + key + "\"");
    }
  }
  out.SetKeys(std::move(keys));
  curve = std::move(out);
  return true;
}

// The chain's total field count tells whether the list is current: with 2 base and 3 own fields it
// is kept at 5 and rebuilt at 6. The starting count of size_t's maximum forces a first build even
// for a class without fields. Adding a field can move its vector's storage, so don't hold these
// pointers across registration.
const std::vector<const FieldInfo*>& ClassInfo::AllFields() const {
  size_t count = 0;
  for (const ClassInfo* c = this; c; c = c->base_) count += c->fields_.size();
  if (count == allFieldsOf_) return allFields_;
  std::vector<const ClassInfo*> chain;
  for (const ClassInfo* c = this; c; c = c->base_) chain.push_back(c);
  allFields_.clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (auto& f : (*it)->fields_) allFields_.push_back(&f);
  allFieldsOf_ = count;
  return allFields_;
}

// Searches from the derived class up, so a field hides a base field of the same name, although
// AllFields lists both.
const FieldInfo* ClassInfo::FindField(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    for (auto& f : c->fields_)
      if (f.name == name) return &f;
  return nullptr;
}

bool ClassInfo::IsA(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    if (c == &other) return true;
  return false;
}

ClassRegistry& ClassRegistry::Instance() {
  // Constructed on the first call, so static initialisers in any source file can register classes
  // whatever order they run in.
  static ClassRegistry registry;
  return registry;
}

ClassInfo& ClassRegistry::Add(std::unique_ptr<ClassInfo> info) {
  // The name is claimed with a null entry first; if it is taken, info has not been moved from and
  // can still be set aside.
  auto [it, inserted] = byName_.emplace(info->name(), nullptr);
  if (!inserted) {
    // Two classes under one name would make creation by name ambiguous.
    LogError("class registered twice: " + info->name());
    if (!recording_) std::abort();
    recorded_.refused.push_back(info->name());
    refused_.push_back(std::move(info));
    // The caller goes on to describe fields on the returned class, so even a refused one must be a
    // live object.
    return *refused_.back();
  }
  it->second = std::move(info);
  byType_[it->second->type()] = it->second.get();
  if (recording_) recorded_.added.push_back(it->second->name());
  return *it->second;
}

void ClassRegistry::StartRecording() {
  recording_ = true;
  recorded_ = {};
}

void ClassRegistry::Withdraw(const std::vector<std::string>& names) {
  for (auto& name : names) {
    auto it = byName_.find(name);
    if (it == byName_.end()) continue;
    auto typeIt = byType_.find(it->second->type());
    // The type entry may by now belong to a class registered later for the same type under another
    // name; that one stays.
    if (typeIt != byType_.end() && typeIt->second == it->second.get()) byType_.erase(typeIt);
    // Moved out before the erase, which would otherwise destroy the description along with its map
    // entry.
    refused_.push_back(std::move(it->second));
    byName_.erase(it);
  }
}

ClassRegistry::Recording ClassRegistry::StopRecording() {
  recording_ = false;
  // Hands over the lists and leaves empty ones behind. From here on a duplicate name aborts the
  // program again.
  return std::exchange(recorded_, {});
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const ClassInfo* ClassRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

std::unique_ptr<Reflectable> ClassRegistry::Create(std::string_view name) const {
  const ClassInfo* info = Find(name);
  return info ? info->Create() : nullptr;
}

// Comes out sorted by name, as the map is, and without refused or withdrawn classes.
std::vector<const ClassInfo*> ClassRegistry::All() const {
  std::vector<const ClassInfo*> out;
  for (auto& [n, c] : byName_) out.push_back(c.get());
  return out;
}

}  // namespace engine
