#include "engine/reflection.h"

#include "engine/log.h"

namespace engine {

std::vector<const FieldInfo*> ClassInfo::AllFields() const {
  std::vector<const ClassInfo*> chain;
  for (const ClassInfo* c = this; c; c = c->base_) chain.push_back(c);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (auto& f : (*it)->fields_) out.push_back(&f);
  return out;
}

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
  static ClassRegistry registry;
  return registry;
}

ClassInfo& ClassRegistry::Add(std::unique_ptr<ClassInfo> info) {
  auto [it, inserted] = byName_.emplace(info->name(), nullptr);
  if (!inserted) {
    // Two classes under one name would make creation by name ambiguous.
    LogError("class registered twice: " + info->name());
    std::abort();
  }
  it->second = std::move(info);
  byType_[it->second->type()] = it->second.get();
  return *it->second;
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

std::vector<const ClassInfo*> ClassRegistry::All() const {
  std::vector<const ClassInfo*> out;
  for (auto& [n, c] : byName_) out.push_back(c.get());
  return out;
}

}  // namespace engine
