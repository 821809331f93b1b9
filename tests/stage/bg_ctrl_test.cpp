/*
 * Runs a level's background stage frame by frame and checks what ends up on screen: scrolling
 * scenery, camera, fog colours, cut clips and the chapter events that start them. Each test builds
 * a Stage, may adjust its configuration and calls Init, usually stepping the engine afterwards.
 * Two sources compete for the camera and the post effects: presets, which win while their override
 * flags are set, and the base values, which a cut clip animates. Colours go to global render and
 * shader settings, where the phase tests read them back.
 */
#include "stage/bg_ctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "combat/player_controller.h"
#include "enemies/tasks/effect_tasks.h"
#include "engine/engine.h"
#include "engine/global_shader_values.h"
#include "engine/render_settings.h"
#include "run/game_manager.h"
#include "run/level_manager.h"

namespace {

using engine::Color;
using engine::Vector3;
using game::BgCtrl;
using game::PhaseData;

// Frames of a quarter second: at a speed of 4 the camera covers exactly one
// unit a frame, so distances count in frames.
constexpr float kDt = 0.25f;

// Rises from 0 to 1 over one second, so a blend along it moves by equal steps.
engine::AnimationCurve LinearCurve() { return engine::AnimationCurve::Linear(0, 0, 1, 1); }

game::BgCameraSetting Preset(float speed, float height, float angle, float fov, float range,
                             engine::AnimationCurve curve = LinearCurve()) {
  game::BgCameraSetting s;
  s.speed = speed;
  s.height = height;
  s.angle = angle;
  s.fov = fov;
  s.playerRange = range;
  s.curve = std::move(curve);
  return s;
}

// Derives the many fields from a few numbers, with a different factor for each, so that two fields
// swapped by mistake differ: a density of 0.02 gives an alpha of 0.2 and a fog start of 0.4, and a
// height of -5 gives ranges of -10 and -15.
PhaseData Phase(float density, Color fog, float height, Color main) {
  PhaseData p;
  p.distanceFogDensity = density;
  p.distanceFogColor = fog;
  p.distanceFogAlpha = density * 10;
  p.distanceFogScreenStart = density * 20;
  p.heightFogLevel = height;
  p.heightFogRange = height * 2;
  p.heightFogNoiseRange = height * 3;
  p.heightFogColor = main;
  p.heightFogMidColor = fog;
  p.heightFogFarColor = main;
  p.objMainColor = main;
  p.objColor1 = fog;
  p.objColor2 = main;
  return p;
}

// A level's stage: the main camera, the stage object with its animator,
// background camera, plane parent and follow target, and a configuration of
// two sections, two camera presets, two post-effect presets, three phases.
struct Stage {
  // Declared first, so it is built before the members below and destroyed after them.
  engine::Engine e;
  engine::LogCapture log;
  engine::Camera* mainCam = nullptr;
  engine::GameObject* stageObject = nullptr;
  BgCtrl* bg = nullptr;
  engine::Animator* animator = nullptr;
  engine::Camera* bgCam = nullptr;
  engine::PostProcessing* post = nullptr;
  engine::GameObject* followTarget = nullptr;
  // A test may change this before Init. The stage keeps a pointer to it and not a copy, so it has
  // to outlive the stage's use of it.
  std::unique_ptr<game::BackgroundConfig> config = std::make_unique<game::BackgroundConfig>();

  // The first copy of a section stands at the respawn distance and the others follow one loop
  // length apart, so the defaults give 8, 18 and 28.
  explicit Stage(int loops = 3, float loopLength = 10, float reSpawn = 8) {
    engine::GameObject* main = e.CreateGameObject("Main Camera");
    main->SetTag("MainCamera");
    main->transform().SetPosition({0, 0, -17});
    mainCam = main->AddComponent<engine::Camera>();

    stageObject = e.CreateGameObject("BgStage");
    // Kept inactive while components, children and references are put together, and switched on
    // once they are all set.
    stageObject->SetActive(false);
    animator = stageObject->AddComponent<engine::Animator>();
    animator->layers.resize(1);
    animator->layers[0].defaultState = "Idle";
    // The animator rests in Idle, the trigger takes it to the cut state, and the end of that
    // state's clip brings it back without a trigger.
    engine::AnimatorTransition play, back;
    play.to = "BgCut";
    play.trigger = "PlayCut";
    back.from = "BgCut";
    back.to = "Idle";
    back.exitAtEnd = true;
    animator->transitions = {play, back};
    // The cut state needs a clip of its own name to hold; it does not loop, so the way back to
    // Idle can be taken at its end.
    engine::AnimatorClip placeholder;
    placeholder.name = "BgCut";
    placeholder.loop = false;
    animator->clips = {placeholder};
    bg = stageObject->AddComponent<BgCtrl>();
    engine::GameObject* camObject = e.CreateGameObject("BgCamera", &stageObject->transform());
    bgCam = camObject->AddComponent<engine::Camera>();
    post = camObject->AddComponent<engine::PostProcessing>();
    engine::GameObject* planes = e.CreateGameObject("PlaneParent", &stageObject->transform());
    // The plane's height of -3 is where the effect test expects its effect to land.
    planes->transform().SetPosition({0, -3, 0});
    followTarget = e.CreateGameObject("PlayerFollowTarget", &stageObject->transform());
    bg->bgCamera = bgCam;
    bg->planeParent = planes;
    bg->postProcessing = post;
    bg->playerFollowTarget = followTarget;
    // The base speed equals the first preset's, one unit a frame, but height and range are 1 here
    // and 2 in the preset, so a test can tell which source drives the camera.
    bg->moveSpeed = 4;
    bg->camHeight = 1;
    bg->camAngle = 0;
    bg->camFov = 60;
    bg->playerRange = 1;
    stageObject->SetActive(true);

    config->sectionLoopCount = loops;
    for (const char* name : {"Meadow", "Ruins"}) {
      game::BgSection s;
      s.prefab = e.CreateTemplate(name);
      s.plane = e.CreateTemplate(std::string(name) + "Ground");
      s.loopLength = loopLength;
      s.reSpawnLength = reSpawn;
      // Meadow stands at height 0 and Ruins at 2, so the height of a copy tells its section.
      s.spawnHeight = name[0] == 'M' ? 0.f : 2.f;
      s.planeHeight = 0.5f;
      config->bgSections.push_back(s);
    }
    // The first preset is in force after Init; the second differs from it in speed, height, angle,
    // field of view and range, so a blend moves all five.
    config->bgCameraSettings = {Preset(4, 2, 0, 60, 2), Preset(8, 6, 20, 50, 3)};
    // The two presets have no effect in common, so a switch has to turn bloom and vignette off as
    // well as distortion on.
    game::PostEffectSetting a, b;
    a.isActive = true;
    a.isBloom = true;
    a.bloomAmount = 0.5f;
    a.bloomColor = {1, 0.9f, 0.8f, 1};
    a.isVignette = true;
    b.isActive = true;
    b.isDistortion = true;
    b.distortionAmount = -0.2f;
    config->postEffects = {a, b};
    config->phaseList = {Phase(0.02f, {0.1f, 0.2f, 0.3f, 1}, -5, {0.5f, 0.5f, 0.5f, 1}),
                         Phase(0.04f, {0.5f, 0.6f, 0.7f, 1}, -1, {1, 0.8f, 0.6f, 1}),
                         Phase(0.01f, {0.9f, 0.3f, 0.1f, 1}, 3, {0.2f, 0.2f, 0.9f, 1})};
  }

  // Kept apart from the constructor so that a test can change the configuration first.
  void Init() { bg->Init(config.get()); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  float CamZ() const { return bgCam->transform().position().z; }
  // Positions along the flight from the front of the queue to its back; copies waiting to be
  // placed again are not in it.
  std::vector<float> QueueZ() const {
    std::vector<float> z;
    for (const game::BgSection& s : bg->playingQueue) z.push_back(s.prefab->transform().position().z);
    return z;
  }
  // Finds a copy by its object, as the queue holds its own entries. Indices below the loop count
  // belong to the first section, the next ones to the second; -1 means that the copy is not in the
  // pool.
  int PoolIndexOf(const game::BgSection& s) const {
    for (size_t i = 0; i < bg->sectionPool.size(); ++i)
      if (bg->sectionPool[i].prefab.get() == s.prefab.get()) return static_cast<int>(i);
    return -1;
  }
};

// The configuration's example: copies at 8, 18 and 28; the first leaves the
// queue once the camera is past 18 and stands at 38 after the camera has
// covered 8 more.
TEST(BgCtrlSections, ACopyThatPassedIsPlacedAtTheFarEndAfterItsRespawnDistance) {
  Stage s;
  s.Init();
  ASSERT_TRUE(s.bg->isInited);
  // Both sections are built at Init, 2 × 3 copies, though one section is shown.
  ASSERT_EQ(s.bg->sectionPool.size(), 6u);
  EXPECT_EQ(s.QueueZ(), (std::vector<float>{8, 18, 28}));
  // The next place is one loop length after the last copy: 28 + 10 = 38.
  EXPECT_FLOAT_EQ(s.bg->nextSpawnPos.z, 38);
  // Every copy lives under the stage; the parked section's copies wait at −200.
  for (size_t i = 3; i < 6; ++i) EXPECT_FLOAT_EQ(s.bg->sectionPool[i].prefab->transform().position().z, -200);
  EXPECT_TRUE(s.bg->sectionPool[0].plane->activeSelf());
  EXPECT_FALSE(s.bg->sectionPool[3].plane->activeSelf());
  EXPECT_EQ(s.bg->sectionPool[0].plane.get(), s.bg->sectionPool[2].plane.get());  // one plane per section

  // The frame limit, shared by both loops, ends the test with a failure instead of an endless loop
  // if the queue does not change.
  int frames = 0;
  while (s.bg->playingQueue.size() == 3 && frames < 100) s.Steps(1), ++frames;
  EXPECT_GT(s.CamZ(), 18);
  EXPECT_LE(s.CamZ(), 20);
  const float leftAt = s.CamZ();
  EXPECT_EQ(s.QueueZ(), (std::vector<float>{18, 28}));
  while (s.bg->playingQueue.size() == 2 && frames < 100) s.Steps(1), ++frames;
  // The wait is measured in distance covered and not in time; at one unit a frame it takes 8
  // frames here.
  EXPECT_FLOAT_EQ(s.CamZ() - leftAt, 8);
  EXPECT_EQ(s.QueueZ(), (std::vector<float>{18, 28, 38}));
  // The copy that left is the one placed again: index 0.
  EXPECT_EQ(s.PoolIndexOf(s.bg->playingQueue.back()), 0);
  // The ground travels with the camera.
  EXPECT_FLOAT_EQ(s.bg->planeParent->transform().position().z, s.CamZ() - 1);  // as of this frame's update
}

// Over a long flight the queue keeps its count and order, and the copies
// are reused in turn, for any loop count.
TEST(BgCtrlSections, RecyclingKeepsTheCountAndTheOrder) {
  // In each row the respawn distance is shorter than the loop length, so a copy is back before the
  // next one leaves and the queue is at most one short. With a single copy the queue is empty in
  // between, which is why the last position is tested for.
  const struct {
    int loops;
    float loopLength, reSpawn;
  } rows[] = {{3, 10, 8}, {2, 5, 3}, {4, 6, 5}, {1, 10, 8}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.loops);
    Stage s(row.loops, row.loopLength, row.reSpawn);
    s.Init();
    // Copies leave at the front and return at the back, so their pool indices come round in order:
    // 0, 1, 2, 0 with three loops.
    int expectedNext = 0;  // the copy placed next, cycling through the section's copies
    const game::BgSection* lastBack = &s.bg->playingQueue.back();
    float lastBackZ = s.QueueZ().back();
    int placed = 0;
    for (int frame = 0; frame < 300; ++frame) {
      s.Steps(1);
      const std::vector<float> z = s.QueueZ();
      ASSERT_LE(z.size(), static_cast<size_t>(row.loops));
      ASSERT_GE(z.size() + 1, static_cast<size_t>(row.loops));
      for (size_t i = 1; i < z.size(); ++i) ASSERT_FLOAT_EQ(z[i] - z[i - 1], row.loopLength);
      // A new position at the back means that a copy was placed in this frame, exactly one loop
      // length further on.
      if (!z.empty() && z.back() != lastBackZ) {
        ASSERT_FLOAT_EQ(z.back(), lastBackZ + row.loopLength);
        ASSERT_EQ(s.PoolIndexOf(s.bg->playingQueue.back()), expectedNext);
        expectedNext = (expectedNext + 1) % row.loops;
        lastBackZ = z.back();
        ++placed;
      }
    }
    (void)lastBack;
    // The flight covers about 300 units, which is enough for well over ten placements even at a
    // loop length of 10; it also guards against a loop that checked nothing.
    EXPECT_GT(placed, 10);
    EXPECT_EQ(s.bg->sectionPool.size(), static_cast<size_t>(2 * row.loops));  // nothing made while scrolling
  }
}

TEST(BgCtrlSections, SwitchingLaysTheCopiesOutFromTheCameraAndASecondInitChangesNothing) {
  Stage s;
  s.Init();
  s.Steps(50);
  const float z = s.CamZ();
  // Asking for the section on screen is not ignored: its copies are laid out again from the
  // camera's present place.
  s.bg->SwitchSection(0);  // the section already shown
  EXPECT_EQ(s.QueueZ(), (std::vector<float>{z + 8, z + 18, z + 28}));
  s.bg->SwitchSection(1);
  EXPECT_EQ(s.QueueZ(), (std::vector<float>{z + 8, z + 18, z + 28}));
  EXPECT_FLOAT_EQ(s.bg->playingQueue.front().prefab->transform().position().y, 2);
  // The old section's copies go back to the parking place, and its ground is switched off with
  // them.
  for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.bg->sectionPool[i].prefab->transform().position().z, -200);
  EXPECT_FALSE(s.bg->sectionPool[0].plane->activeSelf());
  EXPECT_TRUE(s.bg->sectionPool[3].plane->activeSelf());
  EXPECT_FLOAT_EQ(s.bg->sectionPool[3].plane->transform().localPosition().y, 0.5f);

  // A section that does not exist is reported and changes nothing.
  s.bg->SwitchSection(2);
  EXPECT_TRUE(s.log.Contains(engine::LogLevel::Error, "no section 2"));
  EXPECT_EQ(s.QueueZ(), (std::vector<float>{z + 8, z + 18, z + 28}));

  // The second Init is refused while the stage is initialised, so this local configuration is not
  // kept beyond its scope.
  game::BackgroundConfig other;
  s.bg->Init(&other);
  EXPECT_EQ(s.bg->config.get(), s.config.get());
  EXPECT_EQ(s.bg->sectionPool.size(), 6u);

  // CleanUp destroys every copy and hands the animator its controller back;
  // Init then builds it all again.
  s.bg->CleanUp();
  EXPECT_FALSE(s.bg->isInited);
  EXPECT_TRUE(s.bg->sectionPool.empty());
  EXPECT_EQ(s.animator->overrideController(), nullptr);
  s.Init();
  EXPECT_EQ(s.bg->sectionPool.size(), 6u);
  EXPECT_NE(s.animator->overrideController(), nullptr);
}

// SwitchSection stops only the newest respawn wait: an older one still
// places one more copy, of the new section.
TEST(BgCtrlSections, AnOlderRespawnWaitOutlivesASwitch) {
  Stage s(3, 1, 8);  // copies at 8, 9, 10
  s.Init();
  while (s.bg->playingQueue.size() > 1) s.Steps(1);  // two waits started, one frame apart
  // The camera passes 9 and 10 a frame apart, while each wait lasts 8 units, so both are still
  // running at the switch and the older one goes on after it.
  s.bg->SwitchSection(1);
  ASSERT_EQ(s.bg->playingQueue.size(), 3u);
  // The place the surviving wait will use: the end of the new section's three copies.
  const float nextZ = s.bg->nextSpawnPos.z;
  int frames = 0;
  while (s.bg->playingQueue.size() == 3 && frames < 20) s.Steps(1), ++frames;
  // The queue holds one more copy than the loop count, and its index of 3 or more shows that the
  // wait took a copy of the new section and not of the one it was started for.
  ASSERT_EQ(s.bg->playingQueue.size(), 4u);
  EXPECT_FLOAT_EQ(s.QueueZ().back(), nextZ);
  EXPECT_GE(s.PoolIndexOf(s.bg->playingQueue.back()), 3);
}

// --- Camera ---

TEST(BgCtrlCamera, TheCameraFliesAlongItsPitchAndDriftsWithTheMainCamera) {
  Stage s;
  // Pitch 60 halves the forward distance, since its cosine is 0.5: after four frames z is 1 + 3 ×
  // 0.5 = 2.5.
  s.config->bgCameraSettings[0] = Preset(4, 2, 60, 45, 2);
  s.Init();
  s.bg->UpdateCameraX(-0.5f);
  s.Steps(4);
  const Vector3 p = s.bgCam->transform().position();
  // The camera is turned after it moves: level in its first frame, then
  // cos 60° of each frame's distance.
  EXPECT_NEAR(p.z, 1 + 3 * 0.5f, 1e-4f);
  // The drift is the main camera's x times the player range: -0.5 × 2 = -1, and -0.5 × 4 = -2 once
  // the base range of 4 takes over below.
  EXPECT_FLOAT_EQ(p.x, -1);
  // The height is set from the preset and does not sink, although the camera looks down.
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_NEAR(s.bgCam->transform().eulerAngles().x, 60, 1e-3f);
  EXPECT_FLOAT_EQ(s.bgCam->fieldOfView, 45);

  // The base values drive once a clip holds the camera, and the overrides
  // follow them; a zero time scale stands the camera still.
  s.bg->useOverrideCam = false;
  s.bg->playerRange = 4;
  s.Steps(1);
  EXPECT_FLOAT_EQ(s.bg->playerRangeOverride, 4);
  EXPECT_FLOAT_EQ(s.bg->camHeightOverride, 1);
  EXPECT_FLOAT_EQ(s.bgCam->transform().position().x, -2);
  const float z = s.CamZ();
  // Distance comes from scaled time, so a scale of zero stops the flight while frames still run.
  s.e.time().timeScale = 0;
  s.Steps(3);
  EXPECT_FLOAT_EQ(s.CamZ(), z);
}

TEST(BgCtrlCamera, APresetBlendsFromTheValuesOnScreen) {
  // Flat keys: the curve passes through each key's value.
  engine::AnimationCurve over({{0, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0, 0}, {0.75f, 1.5f, 0, 0, 0}, {1, 1, 0, 0, 0}});
  // Both curves leave the range 0 to 1 on purpose. From 2 to 6 the overshoot's 1.5 would give 8
  // and is held at 6; the undershoot's -0.5 and -1 would give 0 and -2 and are held at 2.
  engine::AnimationCurve under({{0, 0, 0, 0, 0}, {0.5f, -1, 0, 0, 0}, {0.75f, 0.5f, 0, 0, 0}, {1, 1, 0, 0, 0}});
  const struct {
    const char* name;
    float animTime;
    engine::AnimationCurve curve;
    std::vector<float> heights;  // after each frame
  } rows[] = {
      {"at once", 0, LinearCurve(), {6}},
      {"linear", 1, LinearCurve(), {3, 4, 5, 6, 6}},
      {"overshoot clamped", 1, over, {3, 4, 6, 6}},
      {"undershoot clamped", 1, under, {2, 2, 4, 6}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Stage s;
    s.config->bgCameraSettings[1] = Preset(8, 6, 20, 50, 3, row.curve);
    s.Init();
    // From the values on screen: a clip's base values, not the last preset's.
    s.bg->useOverrideCam = false;
    s.bg->camHeight = 2;
    // One frame brings the base values on screen, which is where the blend has to start.
    s.Steps(1);
    s.bg->LerpBgCam(1, row.animTime);
    if (row.animTime == 0) {
      EXPECT_FLOAT_EQ(s.bg->camHeightOverride, 6);  // in the same frame
    }
    for (size_t i = 0; i < row.heights.size(); ++i) {
      s.Steps(1);
      EXPECT_NEAR(s.bg->camHeightOverride, row.heights[i], 1e-4f) << "frame " << i;
      EXPECT_NEAR(s.bgCam->transform().position().y, row.heights[i], 1e-4f) << "frame " << i;
    }
    // Calling a preset takes the camera back from the clip, and speed and range finish at the
    // preset's values along with the height.
    EXPECT_TRUE(s.bg->useOverrideCam);
    EXPECT_FLOAT_EQ(s.bg->moveSpeedOverride, 8);
    EXPECT_FLOAT_EQ(s.bg->playerRangeOverride, 3);
  }
}

TEST(BgCtrlCamera, APostEffectPresetIsCopiedEveryFrameUntilAClipTakesOver) {
  Stage s;
  // One clip with default settings is enough, since playing it is what hands over control.
  s.config->bgClips.resize(1);
  s.Init();
  s.Steps(1);
  EXPECT_TRUE(s.post->enabled());
  EXPECT_TRUE(s.post->bloom);
  EXPECT_FLOAT_EQ(s.post->bloomAmount, 0.5f);
  EXPECT_TRUE(s.post->vignette);
  s.post->bloomAmount = 3;  // a preset in force wins
  s.Steps(1);
  EXPECT_FLOAT_EQ(s.post->bloomAmount, 0.5f);
  s.bg->SwitchPostEffects(1);
  // The switch shows after the next frame, when the preset is copied to the camera's component.
  s.Steps(1);
  EXPECT_FALSE(s.post->bloom);
  EXPECT_TRUE(s.post->lensDistortion);
  EXPECT_FLOAT_EQ(s.post->lensDistortionAmount, -0.2f);
  ASSERT_EQ(engine::ImageEffectChain(*s.bgCam).size(), 1u);

  s.bg->SwitchPostEffects(7);  // reported, the preset stays
  EXPECT_TRUE(s.log.Contains(engine::LogLevel::Error, "no post-effect preset 7"));
  EXPECT_EQ(s.bg->postEffectIndex, 1);

  s.bg->PlayBgClip(0);
  // Playing a clip drops both overrides at once, so a value written directly to the component now
  // survives the frames that follow.
  EXPECT_FALSE(s.bg->useOverridePostEffect);
  EXPECT_FALSE(s.bg->useOverrideCam);
  s.post->lensDistortionAmount = 0.7f;
  s.Steps(2);
  EXPECT_FLOAT_EQ(s.post->lensDistortionAmount, 0.7f);
}

// --- Colour phases ---

void ExpectPhase(const PhaseData& p, const engine::Camera& cam, float tol = 1e-5f) {
  // The phase has no object of its own to ask: fog comes from the render settings, the rest from
  // global shader values. One or two channels are compared for each colour.
  const engine::RenderSettings& rs = engine::RenderSettings::Get();
  const engine::GlobalShaderValues& g = engine::GlobalShaderValues::Get();
  EXPECT_NEAR(rs.fogDensity, p.distanceFogDensity, tol);
  EXPECT_NEAR(rs.fogColor.g, p.distanceFogColor.g, tol);
  EXPECT_NEAR(cam.backgroundColor.b, p.distanceFogColor.b, tol);
  const std::pair<const char*, float> floats[] = {{"_FogAlpha", p.distanceFogAlpha},
                                                  {"_FogStart", p.distanceFogScreenStart},
                                                  {"_FogHeight", p.heightFogLevel},
                                                  {"_FogHeightRange", p.heightFogRange},
                                                  {"_NoiseHeight", p.heightFogNoiseRange}};
  for (auto& [name, value] : floats) EXPECT_NEAR(g.GetFloat(name), value, tol) << name;
  const std::pair<const char*, Color> colors[] = {{"_FogColor", p.heightFogColor},  {"_FogMidColor", p.heightFogMidColor},
                                                  {"_FogFarColor", p.heightFogFarColor}, {"_MainColor", p.objMainColor},
                                                  {"_Color1", p.objColor1},         {"_Color2", p.objColor2}};
  for (auto& [name, value] : colors) {
    EXPECT_NEAR(g.GetColor(name).r, value.r, tol) << name;
    EXPECT_NEAR(g.GetColor(name).b, value.b, tol) << name;
  }
}

// The expected result of a blend: the same fraction for each field, so halfway between densities
// 0.04 and 0.01 is 0.025.
PhaseData Blend(const PhaseData& a, const PhaseData& b, float t) {
  PhaseData p;
  p.distanceFogDensity = engine::mathf::Lerp(a.distanceFogDensity, b.distanceFogDensity, t);
  p.distanceFogColor = Color::Lerp(a.distanceFogColor, b.distanceFogColor, t);
  p.distanceFogAlpha = engine::mathf::Lerp(a.distanceFogAlpha, b.distanceFogAlpha, t);
  p.distanceFogScreenStart = engine::mathf::Lerp(a.distanceFogScreenStart, b.distanceFogScreenStart, t);
  p.heightFogLevel = engine::mathf::Lerp(a.heightFogLevel, b.heightFogLevel, t);
  p.heightFogRange = engine::mathf::Lerp(a.heightFogRange, b.heightFogRange, t);
  p.heightFogNoiseRange = engine::mathf::Lerp(a.heightFogNoiseRange, b.heightFogNoiseRange, t);
  p.heightFogColor = Color::Lerp(a.heightFogColor, b.heightFogColor, t);
  p.heightFogMidColor = Color::Lerp(a.heightFogMidColor, b.heightFogMidColor, t);
  p.heightFogFarColor = Color::Lerp(a.heightFogFarColor, b.heightFogFarColor, t);
  p.objMainColor = Color::Lerp(a.objMainColor, b.objMainColor, t);
  p.objColor1 = Color::Lerp(a.objColor1, b.objColor1, t);
  p.objColor2 = Color::Lerp(a.objColor2, b.objColor2, t);
  return p;
}

TEST(BgCtrlPhases, InitAppliesTheFirstPhaseAsFogAndGlobalValues) {
  Stage s;
  s.Init();
  EXPECT_TRUE(engine::RenderSettings::Get().fog);
  EXPECT_EQ(engine::RenderSettings::Get().fogMode, engine::FogMode::ExponentialSquared);
  // The mask is tested for this one bit, so other depth modes may be set beside it.
  EXPECT_TRUE(s.bgCam->depthTextureMode & engine::DepthTextureDepth);
  ExpectPhase(s.config->phaseList[0], *s.bgCam);
  EXPECT_EQ(s.bg->GetCurPhase(), &s.config->phaseList[0]);
}

TEST(BgCtrlPhases, APhaseBlendIsLinearAndReachesItsColoursAtItsEndTime) {
  // A frame lasts 0.25 s, so a blend of 1 s advances by a quarter and one of 0.5 s by a half; the
  // extra frame at the end shows that the colours then stay put.
  const struct {
    int index;
    float animTime;
    int expectedIndex;
    std::vector<float> fractions;  // after each frame
  } rows[] = {
      {1, 1, 1, {0.25f, 0.5f, 0.75f, 1, 1}},
      {2, 0.5f, 2, {0.5f, 1, 1}},
      {5, 1, 0, {1}},  // beyond the list: back to the first phase (already on screen)
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index);
    Stage s;
    s.Init();
    const PhaseData from = s.config->phaseList[0];
    const PhaseData& to = s.config->phaseList[static_cast<size_t>(row.expectedIndex)];
    s.bg->LerpToPhaseIndex(row.index, row.animTime);
    // The index moves when the blend is asked for, before a frame has run.
    EXPECT_EQ(s.bg->nextPhaseIndex, row.expectedIndex);
    for (size_t i = 0; i < row.fractions.size(); ++i) {
      s.Steps(1);
      ExpectPhase(Blend(from, to, row.fractions[i]), *s.bgCam);
    }
  }
}

TEST(BgCtrlPhases, BlendsStartFromTheColoursOnScreen) {
  Stage s;
  s.Init();
  // No time: the phase in the first step, without a frame.
  s.bg->LerpToPhaseIndex(1, 0);
  ExpectPhase(s.config->phaseList[1], *s.bgCam);
  // A blend that replaces an unfinished one goes on from where it stood.
  s.bg->LerpToPhaseIndex(2, 1);
  s.Steps(2);
  // Two of four frames have passed, so the colours stand at one half between the second and third
  // phase.
  const PhaseData halfway = Blend(s.config->phaseList[1], s.config->phaseList[2], 0.5f);
  s.bg->LerpToPhaseIndex(0, 1);
  // Replacing the blend must not jump: the colours are still those of the halfway point before the
  // next frame.
  ExpectPhase(halfway, *s.bgCam);
  s.Steps(1);
  // The new blend runs from that halfway point to the first phase, not from a phase in the list.
  ExpectPhase(Blend(halfway, s.config->phaseList[0], 0.25f), *s.bgCam);
  // A negative index is reported and changes nothing.
  s.bg->LerpToPhaseIndex(-1, 0);
  EXPECT_TRUE(s.log.Contains(engine::LogLevel::Error, "no colour phase -1"));
  EXPECT_EQ(s.bg->nextPhaseIndex, 0);
  // Three calls go through 1 and 2 and wrap round to 0. No frame is stepped before the check, so
  // the colours are applied at once.
  s.bg->ToNextPhase();
  s.bg->ToNextPhase();
  s.bg->ToNextPhase();
  EXPECT_EQ(s.bg->nextPhaseIndex, 0);
  ExpectPhase(s.config->phaseList[0], *s.bgCam);
}

TEST(BgCtrlPhases, TheBackTaskReturnsToTheListsPhaseAfterAOneOffColour) {
  Stage s;
  s.Init();
  s.bg->LerpToPhaseIndex(1, 0);
  // A copy with its own main colour, so the list's phase stays unchanged and the green shows that
  // the one-off is on screen.
  auto oneOff = std::make_shared<PhaseData>(s.config->phaseList[2]);
  oneOff->objMainColor = {0, 1, 0, 1};
  game::ChangeBgColor change;
  change.bgColor = oneOff;
  change.changeTime = 0;
  EXPECT_EQ(change.OnUpdate(), engine::TaskStatus::Success);
  EXPECT_FLOAT_EQ(engine::GlobalShaderValues::Get().GetColor("_MainColor").g, 1);
  // The one-off does not move the index, and that index is what the way back relies on.
  EXPECT_EQ(s.bg->nextPhaseIndex, 1);
  game::ChangeBackBgColor back;
  back.changeTime = 0.5f;
  EXPECT_EQ(back.OnUpdate(), engine::TaskStatus::Success);
  // Two frames of 0.25 s are exactly the change time of 0.5 s.
  s.Steps(2);
  ExpectPhase(s.config->phaseList[1], *s.bgCam);
}

// --- Cut clips ---

game::BgClip IntroClip() {
  game::BgClip clip;
  clip.animClip.name = "Intro";
  clip.animClip.length = 2;
  clip.animClip.loop = false;
  engine::AnimatorCurve height;
  height.component = "BgCtrl";
  height.property = "camHeight";
  // Falls from 10 to 2 in two seconds, thus by 1 each frame; the target's x rises by 1 a frame
  // from -4 to 4.
  height.curve = engine::AnimationCurve::Linear(0, 10, 2, 2);
  engine::AnimatorCurve target;
  target.path = "PlayerFollowTarget";
  target.component = "Transform";
  target.property = "localPosition.x";
  target.curve = engine::AnimationCurve::Linear(0, -4, 2, 4);
  clip.animClip.curves = {height, target};
  // The events carry a time and a function name; which colour and section they mean comes from the
  // clip's own fields below.
  for (auto [time, name] : {std::pair{0.5f, "AnimLerpColor"}, {1.f, "AnimSwitchSection"}}) {
    engine::AnimatorClipEvent ev;
    ev.time = time;
    ev.functionName = name;
    clip.animClip.events.push_back(ev);
  }
  clip.colorPhaseIndex = 2;
  // No blend time, so the phase is reached in the frame in which the event fires.
  clip.colorPhaseAnimTime = 0;
  clip.changeSectionIndex = 1;
  return clip;
}

TEST(BgCtrlClips, ACutClipAnimatesTheStageAtItsKeysAndFiresItsEvents) {
  Stage s;
  s.config->bgClips = {IntroClip()};
  s.Init();
  s.Steps(1);
  s.bg->PlayBgClip(0);
  EXPECT_FALSE(s.bg->useOverrideCam);
  s.Steps(1);  // the animator takes the trigger into the clip's state
  ASSERT_EQ(s.animator->GetCurrentStateName(0), "BgCut");
  // One row for each frame, at 0.25 s steps through the clip. The colour event at 0.5 s shows in
  // the third row, at 0.75 s, and the section event at 1 s in the fifth, so an event takes effect
  // in the frame after its time is reached.
  const struct {
    float height, targetX;
    int phase, section;
  } keys[] = {{9, -3, 0, 0}, {8, -2, 0, 0}, {7, -1, 2, 0}, {6, 0, 2, 0}, {5, 1, 2, 1}};
  for (const auto& key : keys) {
    s.Steps(1);
    EXPECT_NEAR(s.bg->camHeight, key.height, 1e-4f);
    EXPECT_NEAR(s.bgCam->transform().position().y, key.height, 1e-4f);  // the clip drives the camera
    EXPECT_NEAR(s.followTarget->transform().localPosition().x, key.targetX, 1e-4f);
    EXPECT_EQ(s.bg->nextPhaseIndex, key.phase);
    EXPECT_EQ(s.bg->nextSpawnPrefabIndex, key.section);
  }
  // No camera event in the clip: the camera stays with the clip's values
  // after it ends, until a preset is called.
  s.Steps(8);
  EXPECT_EQ(s.animator->GetCurrentStateName(0), "Idle");
  EXPECT_FALSE(s.bg->useOverrideCam);
  // The clip's last height of 2 is kept after the animator is back in Idle.
  EXPECT_NEAR(s.bgCam->transform().position().y, 2, 1e-4f);
  s.bg->SetBgCam(1);
  s.Steps(1);
  EXPECT_FLOAT_EQ(s.bgCam->transform().position().y, 6);
  // A clip that does not exist changes nothing.
  s.bg->PlayBgClip(3);
  // The missing clip is turned away before the override is dropped, so the preset called above
  // keeps the camera.
  EXPECT_TRUE(s.bg->useOverrideCam);
}

TEST(BgCtrlClips, ThePlayerIsMovedOntoTheFollowTargetAndReleased) {
  Stage s;
  s.Init();
  auto* gm = s.e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  engine::GameObject* player = s.e.CreateGameObject("Player");
  player->SetActive(false);  // only its position matters
  gm->Player = player->AddComponent<game::PlayerController>();
  player->transform().SetPosition({0, -8, 0});
  s.followTarget->transform().SetPosition({4, -4, 0});
  s.Steps(1);

  engine::AnimatorClipEvent start;
  start.functionName = "AnimPlayerStartFollowTutorial";
  // The time of the move in seconds: four frames, so after two the player is still under way and
  // after four it stands on the target.
  start.floatParameter = 1;
  s.bg->OnAnimationEventWith(start);
  s.Steps(2);
  EXPECT_FALSE(s.bg->playerIsFollowing);
  EXPECT_GT(player->transform().position().x, 0);
  EXPECT_LT(player->transform().position().x, 4);
  s.Steps(2);
  EXPECT_TRUE(s.bg->playerIsFollowing);
  EXPECT_FLOAT_EQ(player->transform().position().x, 4);
  // Moving the target shows that the player is held to it from now on and not just brought there
  // once.
  s.followTarget->transform().SetPosition({-2, -3, 0});
  s.Steps(1);
  EXPECT_FLOAT_EQ(player->transform().position().x, -2);  // held on the target

  engine::AnimatorClipEvent end;
  end.functionName = "AnimPlayerEndFollowTutorial";
  s.bg->OnAnimationEventWith(end);
  // Moved after the release, so a player still tied to the target would jump to 3.
  s.followTarget->transform().SetPosition({3, 3, 0});
  s.Steps(1);
  EXPECT_FALSE(s.bg->playerIsFollowing);
  EXPECT_FLOAT_EQ(player->transform().position().x, -2);  // stays where the target left it

  engine::AnimatorClipEvent trigger;
  trigger.functionName = "AnimPlayerTrigger";
  trigger.stringParameter = "Jump";
  s.bg->OnAnimationEventWith(trigger);
  EXPECT_TRUE(s.log.Contains(engine::LogLevel::Debug, "play Jump"));
}

TEST(BgCtrlClips, TheClipsEffectIsSpawnedInFrontOfTheCameraOrOnThePlane) {
  for (bool onPlane : {false, true}) {
    SCOPED_TRACE(onPlane);
    Stage s;
    engine::GameObject* fx = s.e.CreateTemplate("Flash");
    // For the effect in front of the camera this local position is kept as its offset from the
    // main camera.
    fx->transform().SetLocalPosition({0, 1, 5});
    game::BgClip clip;
    clip.overCamFx = fx;
    clip.isSpawnedOnPlane = onPlane;
    s.config->bgClips = {clip};
    s.Init();
    // The stage remembers the clip being played, and AnimSpawnFx takes its effect from there.
    s.bg->PlayBgClip(0);
    s.bg->AnimSpawnFx();  // no pool "Misc": nothing
    s.e.pools().Create("Misc");
    // Lets the background camera move on, so its z differs from the plane's own and shows where
    // the effect on the plane takes its depth from.
    s.Steps(4);
    s.bg->AnimSpawnFx();
    // The parent is part of the result: the stage for an effect on the plane, the main camera
    // otherwise.
    engine::Transform* parent = onPlane ? &s.stageObject->transform() : &s.mainCam->transform();
    engine::Transform* spawned = nullptr;
    // Matched by the start of the name, as a spawned copy need not bear exactly the template's
    // name.
    for (engine::Transform* c : parent->children())
      if (c->gameObject().name().rfind("Flash", 0) == 0) spawned = c;
    ASSERT_NE(spawned, nullptr);
    const Vector3 expected = onPlane ? Vector3{0, -3, s.bgCam->transform().localPosition().z} : Vector3{0, 1, 5};
    EXPECT_FLOAT_EQ(spawned->localPosition().y, expected.y);
    EXPECT_FLOAT_EQ(spawned->localPosition().z, expected.z);
  }
}

// --- Chapter events ---

TEST(BgCtrlChapterEvents, TheStagesChapterEventsReachTheStage) {
  Stage s;
  s.config->bgClips = {IntroClip()};
  s.Init();
  auto* level = s.e.CreateGameObject("LevelManager")->AddComponent<game::LevelManager>();
  // One index serves the different actions: it picks a colour phase, a section, a camera preset or
  // a clip, depending on the type.
  auto event = [](game::DoActionType type, int index, float time) {
    game::ChapterEvent e;
    e.doActionType = type;
    e.actionIndex = index;
    e.actionAnimTime = time;
    return e;
  };
  level->TriggerEvent(event(game::DoActionType::BgPlayColor, 2, 0));
  EXPECT_EQ(s.bg->nextPhaseIndex, 2);
  ExpectPhase(s.config->phaseList[2], *s.bgCam);
  level->TriggerEvent(event(game::DoActionType::ChangeBgSection, 1, 0));
  EXPECT_EQ(s.bg->nextSpawnPrefabIndex, 1);
  level->TriggerEvent(event(game::DoActionType::BgPlayCam, 1, 0));
  // The second preset's field of view is on the override at once, as the event's time is 0.
  EXPECT_FLOAT_EQ(s.bg->camFovOverride, 50);
  level->TriggerEvent(event(game::DoActionType::BgPlayCut, 0, 0));
  EXPECT_FALSE(s.bg->useOverrideCam);
  // No frame has run since the event, so the animator has not yet used up the trigger.
  EXPECT_TRUE(s.animator->IsTriggerSet("PlayCut"));
  // The zoom eases the stage's camera too, and holds the run's timeline
  // for its time.
  level->TriggerEvent(event(game::DoActionType::ZoomCamera, 0, 1));
  EXPECT_TRUE(s.bg->useOverrideCam);
  EXPECT_TRUE(level->sequence.isPaused());
  // The zoom lasts 1 s, which is four frames; the fifth leaves room for the timeline to be
  // released, and the field of view has come back from 50 to the first preset's 60.
  s.Steps(5);
  EXPECT_FLOAT_EQ(s.bg->camFovOverride, 60);
  EXPECT_FALSE(level->sequence.isPaused());
}

}  // namespace
