#pragma once
// Starts the outside services once, first thing at start-up: attribution,
// rewarded-video ads and the second analytics service.
#include <string>

namespace game {

class GameServices {
 public:
  // The services' keys come from the application's configuration: the
  // attribution developer key (22 letters and digits) and the ads
  // application key (9 lower-case letters and digits). A key of another form
  // is used as given, with a warning.
  struct Keys {
    std::string attributionDevKey;
    std::string adsAppKey;
  };
  static void SetKeys(Keys keys);
  static const Keys& keys() { return keys_; }

  static void Init();
  static void StartServices();

  static constexpr const char* kRewardedVideoUnit = "REWARDED_VIDEO";

 private:
  static inline Keys keys_;
};

}  // namespace game
