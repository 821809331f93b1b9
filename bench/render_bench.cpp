// Drawing one frame offscreen at the default logical size of 540 x 960, with
// the OpenGL renderer (Mesa's software rasteriser here, through SDL's
// offscreen video driver) and, in the same run, with SDL's software renderer
// for comparison. Each time is the backend's Draw alone, up to the frame
// being finished on the picture (the frame's other phases are not drawing).
//
// BM_DrawFrame: 2,000 sprite renderers (boxes and circles, a tenth of them
// rotated) and 50 texts over a canvas. Texts either stay the same (their
// pictures are cached) or all change every frame (each is laid out and
// rendered again, as counting labels do). Goal: 4 ms for the OpenGL frame.
//
// BM_DrawChapter1: the real game's frame of chapter 1 with the most things
// on the screen (found by playing the chapter headless from a first start,
// through its story, with the player standing still), with its HUD, the
// background stage hidden (its meshes and post effects off).
//
// BM_DrawChapter1Stage: the same frame as the player sees it, with the
// background stage's meshes, fog and post effects through the OpenGL
// renderer.
//
// Besides the wall time, each reports the CPU time of the drawing thread
// (Google Benchmark's CPU column) and, as the counter "driver_threads_ms",
// the CPU time per frame of the process's other threads: with Mesa's
// software rasteriser that is its worker threads filling pixels. With
// OpenGL the counter "draw_calls" gives the draws of a frame.
//
// Run with --benchmark_repetitions=9 and read the medians.
//
// Figures on the 15-core development machine under the load of other builds
// (medians of 5; wall time / drawing-thread CPU time):
//   pinned to one core (taskset -c 11; Mesa then fills pixels on the drawing
//   thread): 2,000 sprites + 50 texts OpenGL 21.1 ms, SDL software 14.6 ms;
//   texts changing OpenGL 20.8 ms, SDL software 14.4 ms; chapter 1's frame
//   OpenGL 1.10 ms, SDL software 1.36 ms.
//   on all 15 cores: 2,000 sprites + 50 texts OpenGL 7.65 / 2.86 ms with
//   26.7 ms of Mesa's worker threads per frame; texts changing 8.15 / 3.40 ms.
// About 85% of the OpenGL frame's CPU time is Mesa's (its compiled fragment
// code about 60-70%, triangle setup and binning about 20%); the scene walk,
// the batching and the texts are about 5%.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/app_initializer.h"
#include "core/app_manager.h"
#include "core/file_utility.h"
#include "core/first_start.h"
#include "core/save_data.h"
#include "core/serialized_script.h"
#include "engine/backend_sdl.h"
#include "engine/camera.h"
#include "engine/gl_renderer.h"
#include "engine/log.h"
#include "engine/mesh.h"
#include "engine/post_effect_settings.h"
#include "engine/renderer.h"
#include "engine/ui.h"
#include "run/dialog_manager.h"
#include "run/game_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGl = 0, kSoftware = 1;

std::unique_ptr<engine::SdlBackend> Offscreen(int kind) {
  engine::SdlBackendOptions o;
  o.offscreen = true;
  o.softwareRenderer = kind == kSoftware;
  std::string error;
  auto b = engine::SdlBackend::Create(o, &error);
  if (!b) throw std::runtime_error(error);
  if (kind == kGl && !b->glRenderer()) throw std::runtime_error("no OpenGL offscreen here");
  return b;
}

const char* KindName(int kind) { return kind == kGl ? "OpenGL" : "SDL software"; }

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU time of the threads other than the drawing one, from Start to the
// report, per frame; and the draw calls of the last frame.
struct DriverThreads {
  double process = 0, thread = 0;
  void Start() {
    process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  }
  void Report(benchmark::State& state, const engine::SdlBackend& backend) const {
    const double others = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread);
    state.counters["driver_threads_ms"] = benchmark::Counter(others * 1e3, benchmark::Counter::kAvgIterations);
    if (const engine::GlRenderer* gl = backend.glRenderer()) state.counters["draw_calls"] = gl->drawCalls();
  }
};

struct Scene {
  std::unique_ptr<engine::Engine> e;
  engine::SdlBackend* backend = nullptr;
  std::vector<engine::Text*> texts;

  Scene(int kind, int sprites, int labels) {
    auto b = Offscreen(kind);
    backend = b.get();
    engine::EngineOptions eo;
    eo.backend = std::move(b);
    eo.persistentDataPath = fs::temp_directory_path() / ("render_bench_" + std::to_string(::getpid()));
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
  const int kind = static_cast<int>(state.range(0));
  Scene scene(kind, 2000, 50);
  const bool changing = state.range(1) != 0;
  int frame = 0;
  DriverThreads driver;
  driver.Start();
  for (auto _ : state) {
    if (changing) {
      ++frame;
      for (size_t i = 0; i < scene.texts.size(); ++i) scene.texts[i]->text = std::to_string(frame * 50 + static_cast<int>(i));
    }
    scene.backend->Draw(*scene.e);
  }
  driver.Report(state, *scene.backend);
  state.SetLabel(std::string(KindName(kind)) + (changing ? ", texts change every frame" : ", texts cached"));
}
BENCHMARK(BM_DrawFrame)
    ->ArgsProduct({{kGl, kSoftware}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The real game from a first start, headless, the story tapped through.
struct Chapter1 {
  fs::path dir = fs::temp_directory_path() / ("render_bench_game_" + std::to_string(::getpid()));
  std::unique_ptr<engine::Engine> e;
  static constexpr float kDt = 1.f / 60.f;

  // What a run leaves in static state, as the program's start finds it.
  static void ResetStatics() {
    game::SaveData::ClearStores();
    game::FileUtility::ClearConfiguration();
    game::AppManager::loadCallback = nullptr;
    game::AppManager::appInitConfig = nullptr;
    game::AppManager::CurScene = 0;
    game::AppManager::PlayTime = 0;
    game::NetworkManager::DefaultTimeOut = -1;
    game::StartGameUtility::chapterPool.reset();
    game::StartGameUtility::allChapters.clear();
    game::StartGameUtility::characters.clear();
    game::StartGameUtility::videoController = nullptr;
    game::StartGameUtility::startVideoAsset.reset();
    game::HotfixTypeManager::SetProvider(nullptr);
  }

  Chapter1() {
    ResetStatics();
    fs::remove_all(dir);
    engine::EngineOptions options;
    options.persistentDataPath = dir / "data";
    options.randomSeed = 1;
    e = std::make_unique<engine::Engine>(std::move(options));
    e->log().SetConsoleEnabled(false);
    e->SetScreenSize(540, 960);
    e->time().fixedDeltaTime = kDt;
    e->network().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    e->content().MountAll(GAME_DATA_DIR);
    e->LoadScene("Assets/Scenes/Start.scene");
    e->Step(kDt);
    for (int i = 0; i < 60 * 30 && !game::GameManager::IsGameStarted(); ++i) e->Step(kDt);
    bool ended = false;
    auto sub = e->events().Subscribe<int>("DialogEnd", [&](int) { ended = true; });
    for (int i = 0; i < 60 * 60 && !ended; ++i) {
      game::DialogManager* box = game::DialogManager::Instance();
      if (box && box->nextButton && box->nextButton->isActiveAndEnabled() && e->input().script().pending() == 0)
        e->input().script().Tap(e->time().frameCount + 1, 0, {270.f, 480.f});
      e->Step(kDt);
    }
  }
  ~Chapter1() {
    e.reset();
    ResetStatics();
    fs::remove_all(dir);
  }
  // What there is to draw: renderers, particles and graphics.
  int Things() const {
    int n = 0;
    for (engine::Renderer* r : e->FindObjectsOfType<engine::Renderer>()) {
      if (!r->isActiveAndEnabled()) continue;
      auto* ps = dynamic_cast<engine::ParticleSystem*>(r);
      n += ps ? ps->particleCount() : 1;
    }
    return n + static_cast<int>(e->ui().GraphicsInDrawOrder().size());
  }
};

constexpr int kChapterFrames = 60 * 120;

// The frame (counted after the story) with the most to draw.
int BusiestFrame(int& things) {
  Chapter1 run;
  int best = 0;
  things = 0;
  for (int f = 1; f <= kChapterFrames && game::GameManager::IsGameStarted(); ++f) {
    run.e->Step(Chapter1::kDt);
    if (int n = run.Things(); n > things) {
      things = n;
      best = f;
    }
  }
  return best;
}

void DrawChapter1(benchmark::State& state, int kind, bool stage) {
  engine::LogCapture quiet;
  static int things = 0;
  static const int busiest = BusiestFrame(things);
  Chapter1 run;
  for (int f = 1; f <= busiest; ++f) run.e->Step(Chapter1::kDt);
  int meshes = 0;
  for (engine::MeshRenderer* r : run.e->FindObjectsOfType<engine::MeshRenderer>()) {
    if (!stage) r->SetEnabled(false);
    else if (r->isActiveAndEnabled()) ++meshes;
  }
  if (!stage)
    for (engine::PostProcessing* p : run.e->FindObjectsOfType<engine::PostProcessing>()) p->SetEnabled(false);
  if (stage && meshes == 0) state.SkipWithError("the stage has no meshes");
  auto backend = Offscreen(kind);
  backend->Attach(*run.e);
  backend->Draw(*run.e);  // fills the caches
  DriverThreads driver;
  driver.Start();
  for (auto _ : state) backend->Draw(*run.e);
  driver.Report(state, *backend);
  state.counters["things"] = things;
  if (stage) state.counters["meshes"] = meshes;
  state.SetLabel(std::string(KindName(kind)) + ", frame " + std::to_string(busiest) + " after the story");
}

void BM_DrawChapter1(benchmark::State& state) { DrawChapter1(state, static_cast<int>(state.range(0)), false); }
void BM_DrawChapter1Stage(benchmark::State& state) { DrawChapter1(state, kGl, true); }
BENCHMARK(BM_DrawChapter1Stage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DrawChapter1)->Arg(kGl)->Arg(kSoftware)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
