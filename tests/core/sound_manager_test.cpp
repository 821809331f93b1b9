/*
 * Checks the sound manager against a small package that each test writes to a temporary folder,
 * mounts and loads. Effects go from a name through the sound table to a shared one-shot source or
 * to a pooled player, and the audio system's lists of started and current voices show the result.
 * Music moves between two sources with timed fades, so those tests step a fixed number of frames
 * and compare volumes with the easing curve. Saved settings scale the volumes, and the fixture
 * sets them and clears them again because they are shared static state. The last test plays a
 * sound from the game's own data.
 */
#include "core/sound_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "core/file_utility.h"
#include "core/save_data.h"
#include "engine/ease.h"
#include "engine/engine.h"
#include "run/game_manager.h"
#include "support/package_writer.h"

namespace {

namespace fs = std::filesystem;
using game::SaveData;
using game::SoundManager;
using game::SpawnSound;

// One frame at 60 per second; the frame counts below turn into seconds by dividing by 60.
constexpr float kDt = 1.f / 60.f;
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";

// Builds a silent mono 16-bit PCM file in memory, so clips of exact length need no files on disk.
// For 0.1 s at 8000 Hz that is 800 frames, 1600 data bytes and a RIFF size field of 1636.
std::string MakeWav(float seconds, int rate = 8000) {
  // Appends a number lowest byte first, as WAV requires, whatever the byte order of the machine:
  // 0x1234 in two bytes gives 0x34, then 0x12.
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // Rounds, since plain truncation would lose a frame whenever the float product falls just below
  // a whole number.
  uint32_t frames = static_cast<uint32_t>(std::lround(seconds * static_cast<float>(rate)));
  std::string data(frames * 2, '\0');
  std::string w = "RIFF";
  // The RIFF size leaves out the 8 bytes of its own tag and size field, hence 36 and not 44 header
  // bytes.
  le(w, 36 + static_cast<uint32_t>(data.size()), 4);
  w += "WAVEfmt ";
  // The format block: 16 bytes long, PCM, one channel, sample rate, bytes per second, 2 bytes per
  // frame, 16 bits per sample.
  le(w, 16, 4);
  le(w, 1, 2);
  le(w, 1, 2);
  le(w, static_cast<uint32_t>(rate), 4);
  le(w, static_cast<uint32_t>(rate) * 2, 4);
  le(w, 2, 2);
  le(w, 16, 2);
  w += "data";
  le(w, static_cast<uint32_t>(data.size()), 4);
  return w + data;
}

// The name goes into the JSON without escaping, so it must not hold quotes or backslashes.
std::string Clip(const std::string& file) { return R"({"type": "audio", "file": ")" + file + R"("})"; }

// Each row sets up a case for the tests below, and they depend on its numbers. Rows such as "hit"
// and "late" have pitch 0 and are expected as one-shots on the shared source; "rise" and "hum"
// leave pitch out and go to pooled players. The two "pick" rows share one name, and only the first
// has a weight above 0.
constexpr const char* kSoundConfig = R"({"type": "configuration", "class": "SoundConfig", "fields": {"sounds": [
  {"name": "hit", "clip": {"asset": "Assets/Audio/Hit.asset"}, "pitch": 0, "volume": 0.8},
  {"name": "hit0", "clip": {"asset": "Assets/Audio/Hit.asset"}, "pitch": 0, "volume": 0},
  {"name": "pick", "clip": {"asset": "Assets/Audio/Hit.asset"}, "pitch": 0, "volume": 0.3, "weight": 100},
  {"name": "pick", "clip": {"asset": "Assets/Audio/Long.asset"}, "pitch": 0, "volume": 0.9, "weight": 0},
  {"name": "rise", "clip": {"asset": "Assets/Audio/Hit.asset"}, "pitchadd": 0.1},
  {"name": "hum", "clip": {"asset": "Assets/Audio/Long.asset"}, "loop": true, "offset": 0.2, "volume": 0.6},
  {"name": "late", "clip": {"asset": "Assets/Audio/Hit.asset"}, "pitch": 0, "delay": 0.1},
  {"name": "zap", "MiddlewareEvent": "event:/Sfx/Zap"},
  {"name": "never", "clip": {"asset": "Assets/Audio/Hit.asset"}, "weight": 0},
  {"clip": {"asset": "Assets/Audio/Hit.asset"}, "pitch": 0},
  {"name": "ghost"},
  {"MiddlewareEvent": "event:/Sfx/Nameless"},
  {"name": "ThemeA", "clip": {"asset": "Assets/Audio/ThemeA.asset"}, "volume": 0.5},
  {"name": "ThemeB", "clip": {"asset": "Assets/Audio/ThemeB.asset"}},
  {"name": "wobble", "clip": {"asset": "Assets/Audio/Hit.asset"}, "pitchrand": [-0.2, 0.3], "tag": [1, 0, 0, 1]}
]}})";

constexpr const char* kSoundPlayer = R"({"type": "template", "root": {"name": "SoundPlayer", "components": [
  {"class": "AudioSource"},
  {"class": "AudioEventEmitter"},
  {"class": "SpawnSound", "fields": {"audioSource": {"ref": ""}, "audioEmitter": {"ref": ""}}}]}})";

// The refs name children of the same template, so each copy of the manager gets its own three
// sources. Only the two music sources loop.
constexpr const char* kSoundManager = R"({"type": "template", "root": {"name": "SoundManager",
  "components": [{"class": "SoundManager", "fields": {
    "soundConfig": {"asset": "Assets/Data/SoundConfig.asset"},
    "soundPlayer": {"ref": "OneShot"},
    "soundPrefab": {"asset": "Assets/Prefabs/SoundPlayer.prefab"},
    "bgm1": {"ref": "Bgm1"}, "bgm2": {"ref": "Bgm2"}}}],
  "children": [
    {"name": "OneShot", "components": [{"class": "AudioSource"}]},
    {"name": "Bgm1", "components": [{"class": "AudioSource", "fields": {"loop": true}}]},
    {"name": "Bgm2", "components": [{"class": "AudioSource", "fields": {"loop": true}}]}]}})";

constexpr const char* kBank =
    R"({"type": "text", "text": "{\"events\": [{\"path\": \"event:/Sfx/Zap\", \"clip\": \"Assets/Audio/Long.asset\", \"volume\": 0.5}]}"})";

engine::EngineOptions Options(const fs::path& dir) {
  engine::EngineOptions o;
  // Lies inside the test's folder, so removing that folder clears the saved data as well.
  o.persistentDataPath = dir / "data";
  return o;
}

// The settings the menu writes: switches and volumes of "GameSetting".
void Settings(int master, int music, int effects, float mainVolume, float musicVolume, float effectVolume) {
  game::UserData& s = SaveData::GameSetting();
  // Switches are stored as whole numbers, 0 for off and 1 for on, and volumes as floats.
  s.SetInt("mainVolumeEnable", master);
  s.SetInt("musicEnable", music);
  s.SetInt("soundEffectEnable", effects);
  s.SetFloat("mainVolume", mainVolume);
  s.SetFloat("musicVolume", musicVolume);
  s.SetFloat("soundEffectVolume", effectVolume);
}

// The expected progress of a fade: the share of time passed, put through the engine's default
// curve. 12 frames of a 0.6 s fade are 0.2 / 0.6, a third of the way.
float Eased(float elapsed, float duration) { return engine::EaseValue(engine::kDefaultEase, elapsed / duration); }

// Members are initialized in the order they are declared, and that order matters: the folder and
// the file configuration come before the engine, whose options use the folder, and the audio
// reference comes after the engine it points into.
struct SoundTest : ::testing::Test {
  engine::LogCapture quiet;  // the table's nameless entry is reported on every build
  // Process id and test name keep tests that run at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("sound_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Kept as a value because gtest's fatal assertions cannot be used in a constructor; the first
  // test asserts it.
  bool configured = game::FileUtility::Configure(kKey, kIv);
  engine::Engine e{Options(dir)};
  engine::AudioSystem& audio = e.audio();
  SoundManager* sm = nullptr;
  engine::GameObject* managerTemplate = nullptr;

  SoundTest() {
    // The stores are static, so settings left by an earlier test would otherwise carry over. The
    // values below give effects a volume of 0.5 and music 0.8, on which the expected numbers rest.
    SaveData::ClearStores();
    Settings(1, 1, 1, 1, 0.8f, 0.5f);
    testing_support::WritePackage(dir / "base", "base", "1",
                                  {{"Assets/Audio/hit.wav", MakeWav(0.1f)},
                                   {"Assets/Audio/Hit.asset", Clip("hit.wav")},
                                   {"Assets/Audio/long.wav", MakeWav(1)},
                                   {"Assets/Audio/Long.asset", Clip("long.wav")},
                                   {"Assets/Audio/theme_a.wav", MakeWav(3)},
                                   {"Assets/Audio/ThemeA.asset", Clip("theme_a.wav")},
                                   {"Assets/Audio/theme_b.wav", MakeWav(3.5f)},
                                   {"Assets/Audio/ThemeB.asset", Clip("theme_b.wav")},
                                   {"Assets/Audio/Banks/Sound.bank", kBank},
                                   {"Assets/Data/SoundConfig.asset", kSoundConfig},
                                   {"Assets/Prefabs/SoundPlayer.prefab", kSoundPlayer},
                                   {"Assets/Prefabs/SoundManager.prefab", kSoundManager}});
    e.content().Mount(dir / "base");
    // Kept so that a test can make a second copy of the manager.
    managerTemplate = e.content().Load<engine::GameObject>("Assets/Prefabs/SoundManager.prefab");
    sm = e.Instantiate(*managerTemplate)->GetComponent<SoundManager>();
  }
  ~SoundTest() override {
    SaveData::ClearStores();
    game::FileUtility::ClearConfiguration();
    fs::remove_all(dir);
  }

  engine::AudioSource& bgm1() { return *sm->bgm1; }
  engine::AudioSource& bgm2() { return *sm->bgm2; }
  engine::AudioClip* ClipAt(const std::string& address) { return e.content().Load<engine::AudioClip>(address); }
  // Null until a sound has needed a pooled player.
  engine::Pool* Sounds() { return e.pools().Find("Sounds"); }
  // Needs at least one started voice, so tests whose sound may not start check the count first.
  const engine::VoiceInfo& LastStarted() { return audio.started().back(); }
  void LoadSoundBank() {
    auto* bank = e.content().Load<engine::TextAsset>("Assets/Audio/Banks/Sound.bank");
    ASSERT_TRUE(audio.LoadBank(bank->name(), bank->text));
  }
  // ThemeA playing at its full volume.
  void ThemeAPlaying() {
    sm->PlayBGM("ThemeA");
    // 40 frames are about 0.67 s, past the 0.6 s fade-in, which leaves the volume at 0.8 * 0.5 =
    // 0.4.
    e.Run(40, kDt);
  }
};

TEST_F(SoundTest, TableIsBuiltOnceByNameInTableOrder) {
  ASSERT_TRUE(configured);
  // Opened before the first soundDict call, which builds the table and reports the row that has
  // neither clip nor name.
  engine::LogCapture log;
  auto& dict = sm->soundDict();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "neither a clip nor a name"));
  EXPECT_TRUE(dict.count("Hit"));  // a nameless entry goes by its clip's name
  // A row with a name but neither clip nor event is left out.
  EXPECT_FALSE(dict.count("ghost"));
  EXPECT_FALSE(dict.count(""));
  // Rows with the same name are collected under it in table order.
  ASSERT_EQ(dict.at("pick").size(), 2u);
  EXPECT_FLOAT_EQ(dict.at("pick")[0].volume, 0.3f);
  EXPECT_FLOAT_EQ(dict.at("pick")[1].volume, 0.9f);
  EXPECT_FLOAT_EQ(sm->GetSoundData("pick")->volume, 0.3f);
  EXPECT_EQ(sm->GetSoundData("nope"), nullptr);
  EXPECT_EQ(dict.at("zap")[0].MiddlewareEvent, "event:/Sfx/Zap");
  EXPECT_FLOAT_EQ(dict.at("wobble")[0].tag.r, 1);
  // The same address shows that a second call does not build a new table.
  EXPECT_EQ(&sm->soundDict(), &dict);
}

TEST_F(SoundTest, OneShotsPlayOnTheSharedSourceAtEntryTimesEffectVolume) {
  struct Case {
    const char* name;
    // The row's volume times the effect volume: 0.8 * 0.5 for "hit". A row volume of 0 counts as
    // 1, so "hit0" plays at 0.5, as does the nameless row that gives no volume.
    float volume;
  } cases[] = {{"hit", 0.8f * 0.5f}, {"hit0", 0.5f}, {"Hit", 0.5f}};
  for (auto& c : cases) {
    audio.ClearStarted();
    sm->Play(c.name);
    ASSERT_EQ(audio.started().size(), 1u) << c.name;
    EXPECT_TRUE(LastStarted().oneShot);
    EXPECT_EQ(LastStarted().clip, "Hit");
    EXPECT_FLOAT_EQ(LastStarted().volume, c.volume) << c.name;
    EXPECT_EQ(LastStarted().owner, sm->soundPlayer.get());
  }
  EXPECT_EQ(Sounds(), nullptr);  // no pooled player was needed
}

TEST_F(SoundTest, EmptyUnknownAndWeightlessNamesPlayNothing) {
  engine::LogCapture log;
  sm->Play("");
  sm->Play("nope");
  // This overload returns the player's transform, or null when nothing plays.
  EXPECT_EQ(sm->Play("", 1), nullptr);
  EXPECT_EQ(sm->Play("nope", 1), nullptr);
  sm->Play("never");
  EXPECT_EQ(sm->Play("never", 1), nullptr);
  // A few frames, so that a sound started late would show up too.
  e.Run(3, kDt);
  EXPECT_TRUE(audio.started().empty());
  // Six plays give two warnings, matching the two of "nope"; an empty name or a row without weight
  // stays quiet.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no sound named \"nope\""));
}

TEST_F(SoundTest, AnEntryOfWeightZeroIsNeverPicked) {
  for (int i = 0; i < 50; ++i) sm->Play("pick");
  ASSERT_EQ(audio.started().size(), 50u);
  for (auto& v : audio.started()) {
    EXPECT_EQ(v.clip, "Hit");
    // The first row's 0.3 times the effect volume 0.5; the other row would give 0.45.
    EXPECT_FLOAT_EQ(v.volume, 0.15f);
  }
}

TEST_F(SoundTest, PooledPlaysRiseInPitchUntilReset) {
  for (int i = 0; i < 3; ++i) sm->Play("rise");
  ASSERT_EQ(audio.started().size(), 3u);
  // Each play uses 1 plus the stored rise and then adds pitchadd: 1, 1.1, 1.2, with 0.3 stored for
  // the next one.
  EXPECT_FLOAT_EQ(audio.started()[0].pitch, 1);
  EXPECT_FLOAT_EQ(audio.started()[1].pitch, 1.1f);
  EXPECT_FLOAT_EQ(audio.started()[2].pitch, 1.2f);
  EXPECT_FLOAT_EQ(sm->pitchDict.at("rise"), 0.3f);
  sm->ResetPitch("rise");
  // Resetting a name without a stored rise must not add an entry for it.
  sm->ResetPitch("not played yet");
  EXPECT_FALSE(sm->pitchDict.count("not played yet"));
  sm->Play("rise");
  EXPECT_FLOAT_EQ(LastStarted().pitch, 1);
  EXPECT_FLOAT_EQ(sm->CurrSoundPitch(), 1);
  // The random part of the pitch stays inside its range.
  for (int i = 0; i < 20; ++i) {
    sm->Play("wobble");
    // The range of -0.2 to 0.3 lies around a pitch of 1; the small margin allows for float
    // rounding.
    EXPECT_GE(LastStarted().pitch, 0.8f - 1e-6f);
    EXPECT_LE(LastStarted().pitch, 1.3f + 1e-6f);
  }
}

TEST_F(SoundTest, PlayersReturnToTheirPoolWhenTheSoundEnds) {
  engine::Transform* t = sm->Play("rise", 1);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(Sounds(), nullptr);
  EXPECT_TRUE(Sounds()->IsSpawned(t->gameObject()));
  auto* player = t->gameObject().GetComponent<SpawnSound>();
  EXPECT_TRUE(player->isSpawned);
  EXPECT_FLOAT_EQ(LastStarted().volume, 0.5f);
  EXPECT_FALSE(LastStarted().loop);
  EXPECT_EQ(LastStarted().owner, player->audioSource.get());
  e.Run(8, kDt);  // the 0.1 s clip has ended
  EXPECT_FALSE(Sounds()->IsSpawned(t->gameObject()));
  EXPECT_FALSE(player->isSpawned);
  // The player is kept in the pool rather than destroyed, so the next play can take it again.
  EXPECT_EQ(Sounds()->DespawnedCount(*sm->soundPrefab), 1u);
  EXPECT_EQ(sm->Play("rise", 1), t);  // the same player again
  EXPECT_EQ(Sounds()->SpawnedCount(), 1u);
}

TEST_F(SoundTest, LoopingPlayersStayUntilStopped) {
  sm->Play("hum");
  engine::Transform* t = Sounds()->root()->transform().GetChild(0);
  EXPECT_TRUE(LastStarted().loop);
  // Playback begins at the row's offset, and the volume is 0.6 * 0.5 = 0.3.
  EXPECT_FLOAT_EQ(LastStarted().time, 0.2f);
  EXPECT_FLOAT_EQ(LastStarted().volume, 0.3f);
  // 2 s, twice the clip's length: a looping sound must not count as ended.
  e.Run(120, kDt);
  EXPECT_TRUE(Sounds()->IsSpawned(t->gameObject()));
  sm->Stop(t);
  EXPECT_FALSE(Sounds()->IsSpawned(t->gameObject()));
  EXPECT_TRUE(audio.Voices().empty());

  // Stopping the player itself: the next frame's check returns it.
  t = sm->Play("hum", 1);
  t->gameObject().GetComponent<SpawnSound>()->Stop();
  EXPECT_TRUE(audio.Voices().empty());
  e.Step(kDt);
  EXPECT_FALSE(Sounds()->IsSpawned(t->gameObject()));

  // A player that is not checked stays after its sound ends.
  t = sm->Play("rise", 1);
  t->gameObject().GetComponent<SpawnSound>()->needCheckDespawn = false;
  // 20 frames are about 0.33 s, well past the 0.1 s clip, yet without the check the player stays
  // out until the manager stops it.
  e.Run(20, kDt);
  EXPECT_TRUE(Sounds()->IsSpawned(t->gameObject()));
  sm->Stop(t);
  EXPECT_FALSE(Sounds()->IsSpawned(t->gameObject()));
}

TEST_F(SoundTest, MiddlewareEventsPlayOnThePlayersEmitter) {
  // Without the bank the event's path is unknown, which is the case of the next test.
  LoadSoundBank();
  engine::LogCapture log;
  engine::Transform* t = sm->Play("zap", 1);
  auto* player = t->gameObject().GetComponent<SpawnSound>();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "event:/Sfx/Zap"));
  EXPECT_TRUE(player->audioEmitter->IsPlaying());
  // The event plays through the emitter, so the player's own source has no clip.
  EXPECT_EQ(player->audioSource->clip.get(), nullptr);
  ASSERT_EQ(audio.Voices().size(), 1u);
  EXPECT_EQ(audio.Voices()[0].eventPath, "event:/Sfx/Zap");
  EXPECT_FLOAT_EQ(audio.Voices()[0].volume, 0.5f * 0.5f);
  // Half a second into a 1 s clip the player has to stay; the next 40 frames bring the total to
  // about 1.17 s.
  e.Run(30, kDt);
  EXPECT_TRUE(Sounds()->IsSpawned(t->gameObject()));
  e.Run(40, kDt);  // the event's 1 s clip ended
  EXPECT_FALSE(Sounds()->IsSpawned(t->gameObject()));
}

TEST_F(SoundTest, AnEventMissingFromTheBanksPlaysNothingAndFreesItsPlayer) {
  engine::LogCapture log;
  // A player is handed out even though the event cannot start; with nothing playing, the next
  // frame returns it to the pool.
  engine::Transform* t = sm->Play("zap", 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "audio event not found: \"event:/Sfx/Zap\""));
  EXPECT_TRUE(audio.Voices().empty());
  e.Step(kDt);
  EXPECT_FALSE(Sounds()->IsSpawned(t->gameObject()));
}

TEST_F(SoundTest, DelayedEffectsWaitInUnscaledTime) {
  // With game time stopped, a wait in scaled time would never end. The delay of 0.1 s is 6 frames:
  // after 5 nothing has started, after 7 the sound has.
  e.time().timeScale = 0;
  sm->Play("late");
  EXPECT_TRUE(audio.started().empty());
  e.Run(5, kDt);
  EXPECT_TRUE(audio.started().empty());
  e.Run(2, kDt);
  ASSERT_EQ(audio.started().size(), 1u);
  EXPECT_TRUE(LastStarted().oneShot);
}

TEST_F(SoundTest, VolumesComeFromTheSettings) {
  // A volume is the main volume times its own, or 0 when the main switch or its own switch is off.
  // The last row gives 0.5 * 0.5 = 0.25 for effects and 0.5 * 0.8 = 0.4 for music.
  struct Case {
    int master, music, effects;
    float mainVolume, musicVolume, effectVolume;
    float expectEffects, expectMusic;
  } cases[] = {
      {1, 1, 1, 1, 0.8f, 0.5f, 0.5f, 0.8f},  {0, 1, 1, 1, 0.8f, 0.5f, 0, 0},
      {1, 1, 0, 1, 0.8f, 0.5f, 0, 0.8f},     {1, 0, 1, 1, 0.8f, 0.5f, 0.5f, 0},
      {1, 1, 1, 0.5f, 0.8f, 0.5f, 0.25f, 0.4f},
  };
  for (auto& c : cases) {
    Settings(c.master, c.music, c.effects, c.mainVolume, c.musicVolume, c.effectVolume);
    EXPECT_FLOAT_EQ(SoundManager::GetSoundEffectVolume(), c.expectEffects);
    EXPECT_FLOAT_EQ(SoundManager::GetMusicVolume(), c.expectMusic);
  }
  // The master switch off silences what plays from then on.
  Settings(0, 1, 1, 1, 1, 1);
  sm->Play("hit");
  // The sound still starts, only at volume 0.
  EXPECT_FLOAT_EQ(LastStarted().volume, 0);
  sm->PlayBGM("ThemeA");
  EXPECT_FLOAT_EQ(sm->curVolume, 0);

  // Missing switches and volumes count as 0 and are added in memory.
  SaveData::GameSetting().jo = game::Json::object();
  EXPECT_EQ(SoundManager::GetSoundEffectVolume(), 0);
  EXPECT_EQ(SoundManager::GetMusicVolume(), 0);
  for (const char* key :
       {"mainVolume", "mainVolumeEnable", "soundEffectEnable", "soundEffectVolume", "musicEnable", "musicVolume"})
    EXPECT_TRUE(SaveData::GameSetting().HasProp(key)) << key;
}

TEST_F(SoundTest, MusicCrossFadesBetweenTheTwoSources) {
  sm->PlayBGM("ThemeA");
  EXPECT_TRUE(sm->isCurBgm1);
  EXPECT_EQ(bgm1().clip.get(), ClipAt("Assets/Audio/ThemeA.asset"));
  EXPECT_TRUE(bgm1().isPlaying());
  EXPECT_EQ(bgm1().volume, 0);
  // The target of the fade: music volume 0.8 times the row's 0.5. The source itself starts at 0
  // and rises to it.
  EXPECT_FLOAT_EQ(sm->curVolume, 0.8f * 0.5f);
  e.Run(12, kDt);
  EXPECT_NEAR(bgm1().volume, 0.4f * Eased(12 * kDt, 0.6f), 1e-4);
  e.Run(28, kDt);
  EXPECT_FLOAT_EQ(bgm1().volume, 0.4f);

  sm->PlayBGM("ThemeB");
  // The new track goes to the other source, so the old one can fade out at the same time.
  EXPECT_FALSE(sm->isCurBgm1);
  EXPECT_EQ(sm->lastBgm.get(), ClipAt("Assets/Audio/ThemeA.asset"));
  EXPECT_FLOAT_EQ(sm->curVolume, 0.8f);
  // 18 frames are 0.3 s, half of the fade; one source rises while the other falls along the same
  // curve.
  e.Run(18, kDt);
  EXPECT_NEAR(bgm2().volume, 0.8f * Eased(18 * kDt, 0.6f), 1e-4);
  EXPECT_NEAR(bgm1().volume, 0.4f * (1 - Eased(18 * kDt, 0.6f)), 1e-4);
  EXPECT_TRUE(bgm1().isPlaying());
  e.Run(20, kDt);
  // The old source stops only once its fade has ended, here after 38 frames or about 0.63 s.
  EXPECT_FALSE(bgm1().isPlaying());
  EXPECT_FLOAT_EQ(bgm2().volume, 0.8f);

  // The clip that already plays changes nothing.
  sm->PlayBGM("ThemeB");
  // A null clip is ignored as well, so it neither stops the music nor changes lastBgm.
  sm->PlayBGM(nullptr, 1);
  EXPECT_FALSE(sm->isCurBgm1);
  EXPECT_EQ(sm->lastBgm.get(), ClipAt("Assets/Audio/ThemeA.asset"));
  EXPECT_FALSE(bgm1().isPlaying());
  EXPECT_FLOAT_EQ(bgm2().volume, 0.8f);
}

TEST_F(SoundTest, CrossFadesRunOnScaledTime) {
  e.time().timeScale = 0;
  sm->PlayBGM("ThemeA");
  e.Run(20, kDt);
  EXPECT_TRUE(bgm1().isPlaying());
  // The clip is playing, but with game time stopped the fade stays at its start.
  EXPECT_EQ(bgm1().volume, 0);
  e.time().timeScale = 1;
  e.Run(40, kDt);
  EXPECT_FLOAT_EQ(bgm1().volume, 0.4f);
}

// A quick change back used to leave the source that plays again with the
// fade-out that stops it; now it keeps playing.
TEST_F(SoundTest, PlayLastBgmRightAfterAChangeCrossFadesBack) {
  ThemeAPlaying();
  sm->PlayBGM("ThemeB");
  // One frame in, both fades are still under way when the change back comes.
  e.Step(kDt);
  sm->PlayLastBgm();
  EXPECT_TRUE(sm->isCurBgm1);
  EXPECT_EQ(sm->curBgm.get(), ClipAt("Assets/Audio/ThemeA.asset"));
  EXPECT_EQ(sm->lastBgm.get(), ClipAt("Assets/Audio/ThemeB.asset"));
  // A full second, longer than the 0.6 s fade, so a stop left over from the first change would
  // have struck by now.
  e.Run(60, kDt);
  EXPECT_TRUE(bgm1().isPlaying());
  EXPECT_FLOAT_EQ(bgm1().volume, 0.8f);  // PlayLastBgm plays at volume 1
  EXPECT_FALSE(bgm2().isPlaying());
}

TEST_F(SoundTest, LoweringAndRestoringMusicRunOnUnscaledTime) {
  ThemeAPlaying();
  e.time().timeScale = 0;  // a pause lowers the music
  // The target is a quarter of the current volume, 0.4 * 0.25 = 0.1, so the drop is 0.3. It takes
  // 0.3 s, and 9 frames are half of that.
  sm->LowerBGMVolume(0.25f);
  e.Run(9, kDt);
  EXPECT_NEAR(bgm1().volume, 0.4f - 0.3f * Eased(9 * kDt, 0.3f), 1e-4);
  e.Run(12, kDt);
  EXPECT_FLOAT_EQ(bgm1().volume, 0.1f);
  EXPECT_FALSE(bgm2().isPlaying());  // a silent source is left alone
  EXPECT_EQ(bgm2().volume, 1);
  sm->ResetBGMVolume();
  // 21 frames are 0.35 s, enough for the 0.3 s return to the track's own volume.
  e.Run(21, kDt);
  EXPECT_FLOAT_EQ(bgm1().volume, 0.4f);
}

TEST_F(SoundTest, LoweringDuringACrossFadeLetsTheOldTrackStop) {
  ThemeAPlaying();
  sm->PlayBGM("ThemeB");
  // 0.1 s into a 0.6 s cross-fade, so both sources are still changing when the lowering starts.
  e.Run(6, kDt);
  sm->LowerBGMVolume(0.25f);
  e.Run(34, kDt);
  // 0.8 * 0.25. A fade-in still running would have taken the volume back up to 0.8.
  EXPECT_FLOAT_EQ(bgm2().volume, 0.2f);  // stays lowered after the fade-in's end
  EXPECT_FALSE(bgm1().isPlaying());
  e.Run(20, kDt);
  EXPECT_FLOAT_EQ(bgm2().volume, 0.2f);
}

TEST_F(SoundTest, StopBgmWhilePausedStopsBothSourcesAtOnce) {
  ThemeAPlaying();
  sm->PlayBGM("ThemeB");
  e.Run(6, kDt);
  ASSERT_TRUE(bgm1().isPlaying() && bgm2().isPlaying());
  // The revive offer: the run pauses (lowering the music), then stops it.
  auto* run = e.CreateGameObject("Run")->AddComponent<game::GameManager>();
  run->Pause();
  // While the run is paused the stop takes effect at once, without the fade the next test checks.
  sm->StopBgm();
  EXPECT_FALSE(bgm1().isPlaying());
  EXPECT_FALSE(bgm2().isPlaying());
  EXPECT_EQ(sm->curBgm.get(), nullptr);
  // The stopped track is remembered here, which is what lets PlayLastBgm bring it back.
  EXPECT_EQ(sm->lastBgm.get(), ClipAt("Assets/Audio/ThemeB.asset"));
  e.Run(60, kDt);
  EXPECT_FALSE(bgm1().isPlaying() || bgm2().isPlaying());
  // After a revive the music comes back.
  run->UnPause();
  sm->PlayLastBgm();
  e.Run(40, kDt);
  EXPECT_EQ(sm->curBgm.get(), ClipAt("Assets/Audio/ThemeB.asset"));
  // ThemeB was on the second source, so the next start takes the first one.
  EXPECT_TRUE(bgm1().isPlaying());
  EXPECT_FLOAT_EQ(bgm1().volume, 0.8f);
}

TEST_F(SoundTest, StopBgmOtherwiseFadesOutInUnscaledTime) {
  ThemeAPlaying();
  e.time().timeScale = 0;
  sm->StopBgm();
  // 9 frames are half of the 0.3 s fade-out, which goes on although game time stands still.
  e.Run(9, kDt);
  EXPECT_TRUE(bgm1().isPlaying());
  EXPECT_NEAR(bgm1().volume, 0.4f * (1 - Eased(9 * kDt, 0.3f)), 1e-4);
  e.Run(12, kDt);
  EXPECT_FALSE(bgm1().isPlaying());
  EXPECT_EQ(sm->lastBgm.get(), ClipAt("Assets/Audio/ThemeA.asset"));
}

TEST_F(SoundTest, SceneSourcesFollowTheSoundSwitch) {
  engine::AudioClip* hum = ClipAt("Assets/Audio/Long.asset");
  auto source = [&](const char* name) {
    auto* s = e.CreateGameObject(name)->AddComponent<engine::AudioSource>();
    s->SetClip(hum);
    s->loop = true;
    return s;
  };
  engine::AudioSource* a = source("A");
  engine::AudioSource* b = source("B");
  engine::AudioSource* gone = source("Gone");
  sm->PlaySound(a);
  sm->PlaySound(a);
  sm->PlaySound(b);
  sm->PlaySound(gone);
  // The source passed twice is listed once.
  EXPECT_EQ(sm->audioList.size(), 3u);
  e.Destroy(&gone->gameObject());
  e.Step(kDt);

  // True means silence: the listed sources are disabled and stop. False enables them and starts
  // them again.
  sm->SetSound(true);
  EXPECT_FALSE(a->enabled() || b->enabled());
  EXPECT_FALSE(a->isPlaying() || b->isPlaying());
  sm->SetSound(false);
  EXPECT_TRUE(a->enabled() && b->enabled());
  EXPECT_TRUE(a->isPlaying() && b->isPlaying());
  // The destroyed source has dropped out of the list and did not disturb the switching.
  EXPECT_EQ(sm->audioList.size(), 2u);

  a->SetEnabled(false);
  // Enables the source again but leaves it stopped, and takes it off the list so that the switch
  // no longer affects it.
  sm->StopSound(a);
  EXPECT_TRUE(a->enabled());
  EXPECT_FALSE(a->isPlaying());
  ASSERT_EQ(sm->audioList.size(), 1u);
  EXPECT_EQ(sm->audioList[0].get(), b);
}

TEST(AudioVolume, VolumeFallsLinearlyWithDistance) {
  // Volume is 1 up to min, 0 from max on, and linear between: 6 in 2..10 gives (10 - 6) / (10 - 2)
  // = 0.5. With min equal to max there is no slope to divide by, and the volume jumps from 1 to 0.
  struct Case {
    float distance, min, max, volume;
  } cases[] = {{0, 0, 15, 1},    {7.5f, 0, 15, 0.5f}, {15, 0, 15, 0}, {15.01f, 0, 15, 0},
               {1, 2, 10, 1},    {2, 2, 10, 1},       {6, 2, 10, 0.5f}, {3, 5, 5, 1},
               {6, 5, 5, 0}};
  for (auto& c : cases)
    EXPECT_FLOAT_EQ(game::AudioVolume::VolumeAt(c.distance, c.min, c.max), c.volume)
        << c.distance << " in " << c.min << ".." << c.max;
}

TEST_F(SoundTest, AudioVolumeFollowsThePlayerAlongX) {
  auto* go = e.CreateGameObject("Waterfall");
  go->transform().SetPosition({10, 3, 0});
  auto* source = go->AddComponent<engine::AudioSource>();
  auto* fader = go->AddComponent<game::AudioVolume>();
  fader->audioSource = source;
  e.Step(kDt);
  EXPECT_EQ(source->volume, 1);  // no player: left alone
  auto* run = e.CreateGameObject("Run")->AddComponent<game::GameManager>();
  e.Step(kDt);
  EXPECT_EQ(source->volume, 1);  // a run without its player yet
  auto* player = e.CreateGameObject("Player");
  // Only x counts: 10 - 2.5 = 7.5 gives 0.5, while the height of -40 would be far out of range.
  player->transform().SetPosition({2.5f, -40, 0});
  // Only the player's position matters here: a player object that never
  // wakes, so it needs none of its parts.
  player->SetActive(false);
  run->Player = player->AddComponent<game::PlayerController>();
  e.Step(kDt);
  EXPECT_FLOAT_EQ(source->volume, 0.5f);
  // Now 20 away along x, beyond the range.
  player->transform().SetPosition({30, 0, 0});
  e.Step(kDt);
  EXPECT_EQ(source->volume, 0);
}

TEST_F(SoundTest, AutoAudioPlayPlaysEachTimeItIsEnabled) {
  auto* go = e.CreateGameObject("Door");
  // Inactive until the name is set, so the first enabling already has a sound to play.
  go->SetActive(false);
  auto* autoPlay = go->AddComponent<game::AutoAudioPlay>();
  autoPlay->audioname = "hit";
  go->SetActive(true);
  go->SetActive(false);
  go->SetActive(true);
  ASSERT_EQ(audio.started().size(), 2u);
  EXPECT_FLOAT_EQ(LastStarted().volume, 0.4f);

  // Once the list has entries the sound is drawn from it instead of from audioname.
  autoPlay->randlist = {"hit", "hit0"};
  audio.ClearStarted();
  for (int i = 0; i < 20; ++i) {
    go->SetActive(false);
    go->SetActive(true);
  }
  ASSERT_EQ(audio.started().size(), 20u);
  bool sawHit = false, sawHit0 = false;
  for (auto& v : audio.started()) {
    // Exact comparison works because halving a float loses nothing: 0.8f * 0.5f is 0.4f. The two
    // volumes tell which of the names was drawn.
    sawHit |= v.volume == 0.4f;
    sawHit0 |= v.volume == 0.5f;
    EXPECT_TRUE(v.volume == 0.4f || v.volume == 0.5f);
  }
  EXPECT_TRUE(sawHit && sawHit0);
}

TEST_F(SoundTest, ASecondManagerCopyRemovesItself) {
  EXPECT_EQ(SoundManager::Instance(), sm);
  engine::GameObject* copy = e.Instantiate(*managerTemplate);
  engine::Ref<engine::GameObject> ref(copy);
  e.Step(kDt);
  EXPECT_FALSE(ref);
  EXPECT_EQ(SoundManager::Instance(), sm);
  sm->Play("hit");
  // One voice, so the removed copy did not play the sound as well.
  EXPECT_EQ(audio.started().size(), 1u);
}

}  // namespace

namespace {

TEST(ShippedSound, TheSoundManagerTemplatePlaysTheButtonTap) {
  fs::path dir = fs::temp_directory_path() / ("sound_shipped_test_" + std::to_string(::getpid()));
  ASSERT_TRUE(game::FileUtility::Configure(kKey, kIv));
  {
    // The inner block ends the engine's life before the folder holding its data is removed.
    engine::Engine e{Options(dir)};
    SaveData::ClearStores();
    Settings(1, 1, 1, 1, 1, 1);
    // The two literals are joined by the compiler, so GAME_DATA_DIR has to be defined as a quoted
    // string.
    e.content().Mount(GAME_DATA_DIR "/base");
    auto* tmpl = e.content().Load<engine::GameObject>("Assets/Prefabs/SoundManager.prefab");
    auto* sm = e.Instantiate(*tmpl)->GetComponent<SoundManager>();
    ASSERT_NE(sm, nullptr);
    sm->Play("tap_button");
    auto voices = e.audio().Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip, "tap_button");
    EXPECT_EQ(voices[0].owner, sm->soundPlayer.get());
    // Cross-fading needs two separate sources, so the game's own template must not link one of
    // them twice.
    EXPECT_NE(sm->bgm1.get(), sm->bgm2.get());
    EXPECT_TRUE(sm->bgm1->loop && sm->bgm2->loop);
    // 5 frames are about 0.083 s, longer than the click.
    e.Run(5, kDt);  // a 0.05 s click
    EXPECT_TRUE(e.audio().Voices().empty());
    SaveData::ClearStores();
  }
  game::FileUtility::ClearConfiguration();
  fs::remove_all(dir);
}

}  // namespace
