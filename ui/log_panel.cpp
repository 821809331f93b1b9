/*
 * Shows short messages through a fixed pool of labels. Awake fills textPool with inactive copies
 * of the template. Both static Log calls end in LogColorMessage on the live panel, which claims a
 * free label and starts a slide and a fade on it. A label's active flag is the pool's only
 * bookkeeping: showing a toast sets it, and the end of the slide clears it. Update counts down
 * intervalTimer, which gates the next toast.
 */
#include "ui/log_panel.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/tween.h"

namespace game {

ENGINE_DEFINE_CLASS(LogPanel, "LogPanel") {
  c.Field("numOfPrefabs", &LogPanel::numOfPrefabs);
  c.Field("textPrefab", &LogPanel::textPrefab);
  c.Field("startTransform", &LogPanel::startTransform);
  c.Field("endTransform", &LogPanel::endTransform);
  c.Field("moveTime", &LogPanel::moveTime);
  c.Field("fadeTime", &LogPanel::fadeTime);
  c.Field("moveDelay", &LogPanel::moveDelay);
  c.Field("fadeDelay", &LogPanel::fadeDelay);
  c.Field("logInterval", &LogPanel::logInterval);
}

void LogPanel::Awake() {
  instance_ = this;
  textPool.clear();
  intervalTimer = 0;
  engine::Text* prefab = textPrefab.get();
  if (!prefab) {
    engine::LogError("toast panel \"" + gameObject().name() + "\" has no label template; toasts are dropped");
    return;
  }
  prefab->gameObject().SetActive(false);
  for (int32_t i = 0; i < numOfPrefabs; ++i) {
    engine::GameObject* copy = engine().Instantiate(prefab->gameObject(), &transform());
    engine::Text* label = copy ? copy->GetComponent<engine::Text>() : nullptr;
    if (!label) continue;
    copy->SetActive(false);
    textPool.emplace_back(label);
  }
}

void LogPanel::Update() {
  if (intervalTimer > 0) intervalTimer -= engine().time().deltaTime;
}

void LogPanel::Log(const std::string& message) {
  if (LogPanel* p = Instance()) p->LogNormalMessage(message);
}

void LogPanel::Log(const std::string& message, engine::Color color) {
  if (LogPanel* p = Instance()) p->LogColorMessage(message, color);
}

void LogPanel::LogNormalMessage(const std::string& message) { LogColorMessage(message, engine::Color::white()); }

void LogPanel::LogColorMessage(const std::string& message, engine::Color color) {
  if (intervalTimer > 0) return;
  engine::Text* label = nullptr;
  for (auto& ref : textPool)
    if (engine::Text* t = ref.get(); t && !t->gameObject().activeSelf()) {
      label = t;
      break;
    }
  // Returning here leaves intervalTimer alone, so a toast dropped for want of a label does not
  // hold back the next one.
  if (!label) return;
  label->text = message;
  // Also brings back the alpha that the label's previous fade took down.
  label->color = color;
  engine::RectTransform* rect = label->rectTransform();
  const engine::RectTransform* start = startTransform.get();
  const engine::RectTransform* end = endTransform.get();
  if (rect && start) rect->anchoredPosition = start->anchoredPosition;
  label->gameObject().SetActive(true);

  engine::Ref<engine::Text> ref(label);
  engine::Ref<engine::RectTransform> r(rect);
  // Without an end point the label stays in place, but the slide still runs, because its
  // completion is what frees the label.
  const engine::Vector2 target = end ? end->anchoredPosition : (rect ? rect->anchoredPosition : engine::Vector2{});
  engine::tweens::KillTweensOf(label);  // a label reused early drops its old toast's tweens
  engine::tweens::To([r] { return r ? r->anchoredPosition : engine::Vector2{}; },
                     [r](engine::Vector2 v) {
                       if (r) r->anchoredPosition = v;
                     },
                     target, moveTime)
      .SetDelay(moveDelay)
      .SetTarget(label)
      .OnComplete([ref] {
        if (ref) ref->gameObject().SetActive(false);
      })
      .SetLink(*this);
  // With the default timings the slide frees the label at 0.2 + 1 = 1.2 s while the fade lasts
  // until 0.3 + 1 = 1.3 s, so a fade can still be running when its label is taken again.
  engine::tweens::Fade([ref] { return ref ? ref->color : engine::Color::white(); },
                       [ref](engine::Color c) {
                         if (ref) ref->color = c;
                       },
                       0.f, fadeTime)
      .SetDelay(fadeDelay)
      .SetTarget(label)
      .SetLink(*this);
  intervalTimer = logInterval;
}

}  // namespace game
