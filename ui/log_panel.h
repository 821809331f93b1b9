#pragma once
// Toasts: short texts that slide from a start point to an end point and
// fade. The panel makes numOfPrefabs labels from its template at creation; a
// toast takes the first free (inactive) label and frees it when its slide
// ends. At most one toast is accepted every logInterval seconds (scaled
// time); a toast inside the interval, or while every label is busy, is
// dropped.
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace game {

class LogPanel : public HotfixBehaviour {
  ENGINE_CLASS(LogPanel, HotfixBehaviour)

  // The live toast panel; null before one was created and once it is gone.
  static LogPanel* Instance() { return instance_.get(); }

  int32_t numOfPrefabs = 10;
  engine::Ref<engine::Text> textPrefab;
  std::vector<engine::Ref<engine::Text>> textPool;
  engine::Ref<engine::RectTransform> startTransform;
  engine::Ref<engine::RectTransform> endTransform;
  float moveTime = 1;
  float fadeTime = 1;
  float moveDelay = 0.2f;
  float fadeDelay = 0.3f;
  float logInterval = 0.2f;
  float intervalTimer = 0;

  // On the live panel; dropped when there is none.
  static void Log(const std::string& message);
  static void Log(const std::string& message, engine::Color color);
  void LogNormalMessage(const std::string& message);
  void LogColorMessage(const std::string& message, engine::Color color);

  void Awake() override;
  void Update() override;

 private:
  static inline engine::Ref<LogPanel> instance_;
};

}  // namespace game
