#pragma once
// The start-up's configuration, a data asset of the built-in package
// (AppInitConfig::kAddress): the application and build versions that name the
// build record, the publishing channel, the version servers, the content
// packages to keep up to date, the public key that code patches must be
// signed with, and the outside services' keys.
//
// Server addresses are settings: the shipped configuration names none, so a
// normal start goes on without updating. The command line may name one
// (StartupOptions), which then stands for the test server and the whole
// public list.
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"

namespace engine {
class Engine;
}

namespace game {

class AppInitConfig : public HotfixSO {
  ENGINE_CLASS(AppInitConfig, HotfixSO)

  static constexpr const char* kAddress = "Assets/Settings/AppInitConfig.asset";

  // The application version in build-record names and the bundle version.
  static inline int AppVersion = 2;

  // The publishing channel: a path segment on the version server and the
  // analytics super property "channel".
  std::string publisher;
  int buildVersion = 1;
  // The version server of development builds; empty: none.
  std::string testServer;
  // The version servers of release builds, tried in order.
  std::vector<std::string> publicServerList;
  // The content packages (by package name) that start-up updates.
  std::vector<std::string> manifests;
  // PEM public key (Ed25519 or RSA) that a code patch's signature must verify
  // against; empty: every patch is refused.
  std::string patchPublicKey;
  // The attribution service's developer key and the ads application key.
  std::string attributionDevKey;
  std::string adsAppKey;

  // "Build_{AppVersion}_{buildVersion}.json".
  std::string BuildFileName() const;
  // What the bundle version starts as before any update: "{AppVersion}.{buildVersion}".
  std::string ApplicationVersionText() const;
};

// What the command line changes of the start-up; one per engine.
struct StartupOptions {
  // A version server that replaces the configured ones; empty: none.
  std::string versionServer;
};

}  // namespace game
