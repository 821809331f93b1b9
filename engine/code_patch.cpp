/*
 * Loads signed shared libraries into the running program and keeps track of the classes they
 * bring. Apply runs each patch through a fixed sequence of signature check, hash, file, load,
 * class check and entry function, and a failure ends it with an error text. Only a patch that gets
 * through the whole sequence reaches applied_ and classes_. Has and Create answer from classes_,
 * while the objects themselves come from the shared ClassRegistry.
 */
#include "engine/code_patch.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "engine/crypto.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/reflection.h"

namespace engine {

namespace {

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  std::error_code ec;
  // A folder that already exists is no error here; ec is set only when it cannot be made.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot create " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  // A temporary file of this process's own, renamed over the old one.
  if (!WriteAtomically(path, bytes)) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

CodePatchRuntime::CodePatchRuntime(std::filesystem::path folder) : folder_(std::move(folder)) {}

CodePatchRuntime::Result CodePatchRuntime::Apply(std::string_view libraryBytes, std::string_view signature,
                                                 std::string_view publicKeyPem) {
  if (libraryBytes.empty()) return {false, "the patch is empty"};
  if (publicKeyPem.empty()) return {false, "no public key is configured for the patch"};
  if (!crypto::VerifySignature(libraryBytes, signature, publicKeyPem))
    return {false, "the patch's signature does not verify"};

  std::string hash = crypto::Sha256Hex(libraryBytes);
  // Checked after the signature, so repeated bytes still need a valid one.
  if (std::find(applied_.begin(), applied_.end(), hash) != applied_.end()) return {true, {}};

  auto path = folder_ / ("patch-" + hash + ".so");
  std::string error;
  if (!WriteFileAtomically(path, libraryBytes, error)) return {false, error};

  auto& registry = ClassRegistry::Instance();
  // The library's static initialisers run inside dlopen, so recording has to be on before it.
  registry.StartRecording();
  // RTLD_NOW makes an unresolved symbol fail here instead of at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto recorded = registry.StopRecording();
  if (!handle) {
    const char* why = dlerror();
    return {false, std::string("cannot load the patch: ") + (why ? why : "unknown error")};
  }
  // The library stays loaded even when refused below: its static objects
  // (class descriptions) are referenced from the registry.
  if (!recorded.refused.empty()) {
    registry.Withdraw(recorded.added);
    std::string names;
    for (auto& n : recorded.refused) names += (names.empty() ? "" : ", ") + n;
    return {false, "the patch redefines existing classes: " + names};
  }
  using Entry = const char* (*)();
  if (auto entry = reinterpret_cast<Entry>(dlsym(handle, "engine_patch_main"))) {
    // Runs before classes_ is extended, so Has does not yet know the patch's classes during this
    // call.
    if (const char* failure = entry()) {
      registry.Withdraw(recorded.added);
      return {false, std::string("the patch failed to start: ") + failure};
    }
  }
  applied_.push_back(hash);
  classes_.insert(classes_.end(), recorded.added.begin(), recorded.added.end());
  LogDebug("patch applied: " + path.filename().string() + " with " + std::to_string(recorded.added.size()) +
           " classes");
  return {true, {}};
}

bool CodePatchRuntime::Has(std::string_view name) const {
  return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

std::unique_ptr<Reflectable> CodePatchRuntime::Create(std::string_view name) const {
  // The registry may know more names than the patches brought; this check keeps those out.
  if (!Has(name)) return nullptr;
  return ClassRegistry::Instance().Create(name);
}

}  // namespace engine
