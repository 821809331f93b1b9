// Drawing one frame with the software renderer, offscreen: 2,000 sprite
// renderers (boxes and circles, a tenth of them rotated) and 50 texts over a
// canvas, at the default logical size of 540 x 960. Times the backend's Draw
// alone (the frame's other phases are not drawing). Texts either stay the
// same (their pictures are cached) or all change every frame (each is laid
// out and rendered again, as counting labels do).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "engine/backend_sdl.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/ui.h"

namespace {

struct Scene {
  std::unique_ptr<engine::Engine> e;
  engine::SdlBackend* backend = nullptr;
  std::vector<engine::Text*> texts;

  explicit Scene(int sprites, int labels) {
    engine::SdlBackendOptions o;
    o.offscreen = true;
    std::string error;
    auto b = engine::SdlBackend::Create(o, &error);
    if (!b) throw std::runtime_error(error);
    backend = b.get();
    engine::EngineOptions eo;
    eo.backend = std::move(b);
    eo.persistentDataPath = std::filesystem::temp_directory_path() / ("render_bench_" + std::to_string(::getpid()));
    e = std::make_unique<engine::Engine>(std::move(eo));
    e->log().SetConsoleEnabled(false);
    auto* camGo = e->CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform().SetPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 8;
    engine::Random rnd(5);
    for (int i = 0; i < sprites; ++i) {
      auto* go = e->CreateGameObject("Sprite");
      go->transform().SetPosition({rnd.Range(-4.5f, 4.5f), rnd.Range(-8.f, 8.f), 0});
      if (i % 10 == 0) go->transform().SetEulerAngles({0, 0, rnd.Range(0.f, 360.f)});
      auto* sr = go->AddComponent<engine::SpriteRenderer>();
      sr->shape = i % 2 ? engine::SpriteShape::Circle : engine::SpriteShape::Box;
      sr->size = {0.4f, 0.4f};
      sr->color = {rnd.Value(), rnd.Value(), rnd.Value(), 1};
      sr->sortingOrder = i % 7;
    }
    auto* canvas = e->CreateGameObject("Canvas")->AddComponent<engine::Canvas>();
    for (int i = 0; i < labels; ++i) {
      auto* go = e->CreateGameObject("Label", &canvas->transform());
      auto* rt = go->AddComponent<engine::RectTransform>();
      rt->anchorMin = rt->anchorMax = {0, 0};
      rt->anchoredPosition = {120.f + 280.f * static_cast<float>(i % 3), 60.f + 35.f * static_cast<float>(i / 3)};
      rt->sizeDelta = {260, 60};
      auto* t = go->AddComponent<engine::Text>();
      t->text = "Score " + std::to_string(1000 + i * 37);
      t->fontSize = 40;
      texts.push_back(t);
    }
    e->Step(1.f / 60.f);  // starts everything; the first drawing fills the caches
  }
};

void BM_DrawFrame(benchmark::State& state) {
  Scene scene(2000, 50);
  const bool changing = state.range(0) != 0;
  int frame = 0;
  for (auto _ : state) {
    if (changing) {
      ++frame;
      for (size_t i = 0; i < scene.texts.size(); ++i) scene.texts[i]->text = std::to_string(frame * 50 + static_cast<int>(i));
    }
    scene.backend->Draw(*scene.e);
  }
  state.SetLabel(changing ? "texts change every frame" : "texts cached");
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
