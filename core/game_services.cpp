/*
 * Checks the form of the service keys, stores them and starts attribution, ads and the second
 * analytics service in that order. SetKeys has to run before Init, because StartServices reads the
 * stored keys at the moment it is called.
 */
#include "core/game_services.h"

#include <algorithm>
#include <cctype>

#include "engine/engine.h"
#include "engine/log.h"

namespace game {

namespace {

bool KeyOfForm(const std::string& key, size_t length, bool lowerOnly) {
  // The character is taken as unsigned char because the cctype functions are undefined for
  // negative values other than EOF.
  return key.size() == length && std::all_of(key.begin(), key.end(), [&](unsigned char c) {
           return std::isdigit(c) || (lowerOnly ? std::islower(c) : std::isalpha(c));
         });
}

}  // namespace

void GameServices::SetKeys(Keys keys) {
  if (!KeyOfForm(keys.attributionDevKey, 22, false))
    engine::LogWarning("the attribution developer key is not 22 letters and digits");
  if (!KeyOfForm(keys.adsAppKey, 9, true))
    engine::LogWarning("the ads application key is not 9 lower-case letters and digits");
  keys_ = std::move(keys);
}

void GameServices::Init() { StartServices(); }

void GameServices::StartServices() {
  engine::Engine& e = engine::Engine::Get();
  e.attribution().Init(keys_.attributionDevKey);
  e.attribution().Start();

  engine::LogDebug("ads set-up: start");
  e.ads().Init(keys_.adsAppKey, {kRewardedVideoUnit});
  // The integration check is confined to development builds and follows the ads Init.
  if (e.developmentBuild()) {
    engine::LogDebug("ads set-up: verifying the integration");
    e.ads().ValidateIntegration();
  }
  engine::LogDebug("ads set-up: done");

  e.secondAnalytics().Initialize();
}

}  // namespace game
