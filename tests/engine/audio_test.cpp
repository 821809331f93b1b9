/*
 * Exercises sound playback end to end with tiny synthetic files. Most tests mount a throwaway
 * package of generated WAV data and JSON clip assets into a real engine, load clips by address,
 * and play them through sources or through bank events and their emitters. The engine is then
 * stepped with a fixed frame time, and the list from Voices() is compared with worked-out times
 * and volumes. The Ogg test skips the engine and hands raw bytes to the parser. The last two tests
 * open an output device under a chosen SDL driver name and put the environment back afterwards.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "support/package_writer.h"

namespace {

namespace fs = std::filesystem;
// Sixty steps make a second, so the 0.1 s clip lasts about six frames and the 1 s clip about
// sixty. The frame counts in the tests are chosen well away from those limits.
constexpr float kDt = 1.f / 60.f;

// A mono 16-bit sine of the given length.
std::string MakeWav(float seconds, int rate = 8000) {
  // Appends the low byte first whatever the host's byte order, as RIFF requires. For example 8000
  // (0x1F40) in two bytes becomes 40 1F.
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // Rounding rather than truncating keeps a float product that falls just under a whole number
  // from losing a frame. 0.1 s at 8000 Hz gives 800 frames, which are 1600 bytes of data.
  uint32_t frames = static_cast<uint32_t>(std::lround(seconds * static_cast<float>(rate)));
  std::string data;
  // The sample goes through int16_t before uint16_t so that negative values keep their two's
  // complement bits when le shifts them out.
  for (uint32_t i = 0; i < frames; ++i)
    le(data, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.3))), 2);
  std::string w = "RIFF";
  // The RIFF size counts what follows this field: 36 bytes of fixed header plus the samples. For
  // the 800-frame clip that is 1636.
  le(w, 36 + static_cast<uint32_t>(data.size()), 4);
  w += "WAVEfmt ";
  le(w, 16, 4);
  le(w, 1, 2);  // PCM
  le(w, 1, 2);  // mono
  le(w, static_cast<uint32_t>(rate), 4);
  // Bytes per second, then bytes per frame, then bits per sample. One channel of two bytes makes
  // the first rate * 2 and the second 2; a reader that divides data size by byte rate gets 1600 /
  // 16000 = 0.1 s.
  le(w, static_cast<uint32_t>(rate) * 2, 4);
  le(w, 2, 2);
  le(w, 16, 2);
  w += "data";
  le(w, static_cast<uint32_t>(data.size()), 4);
  return w + data;
}

// The name is pasted into the JSON unescaped, so it must not hold quotes or backslashes.
std::string Clip(const std::string& file) { return R"({"type": "audio", "file": ")" + file + R"("})"; }

// Puts the engine's persistent data below the test's own directory, so the fixture's cleanup
// removes it along with the package.
engine::EngineOptions Options(const fs::path& dir) {
  engine::EngineOptions o;
  o.persistentDataPath = dir / "data";
  return o;
}

struct AudioTest : ::testing::Test {
  // The process id and test name keep parallel runs and different tests out of each other's files.
  // This member must stay ahead of the engine, because Options(dir) reads it while the engine is
  // being constructed.
  fs::path dir = fs::temp_directory_path() / ("audio_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::Engine e{Options(dir)};
  engine::AudioSystem& audio = e.audio();

  ~AudioTest() override { fs::remove_all(dir); }

  // Writes to the same "base" directory at each call, so a test passes its whole set of files in
  // one go.
  void Mount(testing_support::PackageFiles files) {
    testing_support::WritePackage(dir / "base", "base", "1", files);
    e.content().Mount(dir / "base");
  }
  // "Hit" (0.1 s) and "Long" (1 s).
  void MountClips() {
    Mount({{"Assets/Audio/hit.wav", MakeWav(0.1f)},
           {"Assets/Audio/Hit.asset", Clip("hit.wav")},
           {"Assets/Audio/long.wav", MakeWav(1)},
           {"Assets/Audio/Long.asset", Clip("long.wav")}});
  }
  engine::AudioClip* Load(const std::string& address) { return e.content().Load<engine::AudioClip>(address); }
  // Each call makes a new object with its own source. The clip may be null, which the one-shot
  // test uses to show that a source needs no clip of its own for one-shots.
  engine::AudioSource* NewSource(engine::AudioClip* clip) {
    auto* s = e.CreateGameObject("Speaker")->AddComponent<engine::AudioSource>();
    s->SetClip(clip);
    return s;
  }
  // Returns the error text, or an empty string when the load succeeds. An exception of another
  // type is not caught and fails the test.
  std::string LoadError(const std::string& address) {
    try {
      e.content().LoadObject(address);
    } catch (const engine::AssetError& err) {
      return err.what();
    }
    return "";
  }
};

TEST_F(AudioTest, ClipReadsItsLengthAndFindsItsFileBesideIt) {
  Mount({{"Assets/Audio/hit.wav", MakeWav(0.1f)},
         {"Assets/Audio/Hit.asset", Clip("hit.wav")},
         {"Assets/Music/Theme.asset", Clip("../Audio/./hit.wav")}});
  // Theme.asset lies in Assets/Music, so its "../Audio/./hit.wav" resolves against that folder to
  // Assets/Audio/hit.wav, the same normalized path that Hit.asset reports.
  engine::AudioClip* hit = Load("Assets/Audio/Hit.asset");
  EXPECT_EQ(hit->name(), "Hit");
  EXPECT_EQ(hit->file, "Assets/Audio/hit.wav");
  EXPECT_FLOAT_EQ(hit->length, 0.1f);
  EXPECT_EQ(hit->frequency, 8000);
  EXPECT_EQ(hit->channels, 1);
  EXPECT_EQ(Load("Assets/Music/Theme.asset")->file, "Assets/Audio/hit.wav");
}

TEST_F(AudioTest, BrokenClipAssetsFailToLoadAndKeepNothing) {
  // The error is a part of the expected message, not the whole. Paths resolve from Assets/Audio,
  // so two steps up reach the package root and the third in "../../../hit.wav" leaves it.
  struct Case {
    std::string asset, error;
  } cases[] = {
      {R"({"type": "audio"})", "needs the \"file\""},
      {Clip(""), "needs the \"file\""},
      {R"({"type": "audio", "file": 3})", "needs the \"file\""},
      {R"({"type": "audio", "file": "hit.wav", "gain": 2})", "no member \"gain\""},
      {Clip("/etc/hit.wav"), "not a path inside the package"},
      {Clip("../../../hit.wav"), "not a path inside the package"},
      {Clip("a//hit.wav"), "not a path inside the package"},
      {Clip("missing.wav"), "no sound file \"Assets/Audio/missing.wav\""},
      {Clip("notes.txt"), "not a WAV or Ogg Vorbis file"},
      {Clip("empty.wav"), "not a WAV file"},
  };
  // The valid hit.wav leaves the unknown "gain" member as the reason its row fails. notes.txt and
  // empty.wav do exist, so their rows get past the missing-file check and fail on content: the
  // second carries a RIFF tag and is therefore reported as a bad WAV rather than an unknown
  // format.
  testing_support::PackageFiles files{{"Assets/Audio/hit.wav", MakeWav(0.1f)},
                                      {"Assets/Audio/notes.txt", "just words"},
                                      {"Assets/Audio/empty.wav", "RIFF1234"}};
  for (size_t i = 0; i < std::size(cases); ++i) files["Assets/Audio/Bad" + std::to_string(i) + ".asset"] = cases[i].asset;
  Mount(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string address = "Assets/Audio/Bad" + std::to_string(i) + ".asset";
    std::string error = LoadError(address);
    EXPECT_NE(error.find(cases[i].error), std::string::npos) << cases[i].asset << " gave: " << error;
    // A failed load must leave no entry behind under its address.
    EXPECT_FALSE(e.content().IsLoaded(address));
  }
}

TEST(AudioFileInfo, OggVorbisLengthComesFromTheLastPage) {
  auto le = [](std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // Builds one Ogg page: capture pattern, format byte, type flags, granule position, serial,
  // sequence number, checksum, then a segment count with its table and the packet. A page without
  // a packet has a segment count of zero.
  auto page = [&](uint8_t type, uint64_t granule, std::string packet) {
    std::string p = "OggS";
    p.push_back(0);
    p.push_back(static_cast<char>(type));
    le(p, granule, 8);
    le(p, 77, 4);  // stream serial
    le(p, 0, 4);
    le(p, 0, 4);  // checksum, not checked
    p.push_back(packet.empty() ? 0 : 1);
    // One table byte can describe a packet of at most 254 bytes by itself. The packets here have
    // 30 and 20 bytes, so a single entry is enough.
    if (!packet.empty()) p.push_back(static_cast<char>(packet.size()));
    return p + packet;
  };
  // The Vorbis identification packet: type 1 and "vorbis", a four-byte zero, the channel count,
  // the sample rate, and 14 bytes of bitrates, block sizes and framing that this test leaves at
  // zero.
  std::string id = "\x01vorbis";
  le(id, 0, 4);
  id.push_back(2);
  le(id, 44100, 4);
  id += std::string(14, '\0');
  // The granule position counts samples. The last page says 88200, and 88200 / 44100 = 2 s; taking
  // the middle page instead would give 1 s. That last page has no packet, so it must still count
  // for the length.
  std::string ogg = page(2, 0, id) + page(0, 44100, std::string(20, 'x')) + page(4, 88200, "");
  engine::AudioClip clip;
  std::string error;
  ASSERT_TRUE(engine::ReadSoundFileInfo(ogg, clip, error)) << error;
  EXPECT_FLOAT_EQ(clip.length, 2);
  EXPECT_EQ(clip.frequency, 44100);
  EXPECT_EQ(clip.channels, 2);

  // Twenty bytes end inside the 27-byte page header. The next input has room for a header but no
  // identification packet, and the third is empty; each must return false rather than read past
  // its end.
  EXPECT_FALSE(engine::ReadSoundFileInfo(ogg.substr(0, 20), clip, error));
  EXPECT_FALSE(engine::ReadSoundFileInfo("OggS" + std::string(40, '\0'), clip, error));
  EXPECT_FALSE(engine::ReadSoundFileInfo("", clip, error));
}

TEST_F(AudioTest, VoicesPlayInRealTimeAndEndAtTheClipEnd) {
  MountClips();
  engine::AudioSource* s = NewSource(Load("Assets/Audio/Hit.asset"));
  s->volume = 0.7f;
  s->Play();
  auto voices = audio.Voices();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].clip, "Hit");
  EXPECT_FLOAT_EQ(voices[0].volume, 0.7f);
  EXPECT_FALSE(voices[0].loop);
  EXPECT_EQ(voices[0].time, 0);
  EXPECT_EQ(voices[0].owner, s);
  ASSERT_EQ(audio.started().size(), 1u);

  e.time().timeScale = 0;  // a paused game does not hold its sounds
  // Three frames of 1/60 s put the voice at 0.05 s, although game time stands still.
  e.Run(3, kDt);
  EXPECT_NEAR(s->time(), 3 * kDt, 1e-6);
  // Five frames in all is 0.083 s, still short of the 0.1 s clip. The two further frames below
  // reach 0.117 s, so the end is crossed without relying on how exactly 6/60 compares with 0.1.
  e.Run(2, kDt);
  EXPECT_TRUE(s->isPlaying());
  e.Run(2, kDt);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(audio.Voices().empty());
  EXPECT_EQ(s->time(), 0);
}

TEST_F(AudioTest, LoopingVoiceWrapsAndPitchSetsItsSpeed) {
  MountClips();
  engine::AudioSource* s = NewSource(Load("Assets/Audio/Hit.asset"));
  s->loop = true;
  s->pitch = 2;
  s->Play();
  e.Run(4, kDt);  // 4/60 s at double speed: 0.1333 s into a 0.1 s loop
  EXPECT_TRUE(s->isPlaying());
  // The overshoot carries over into the next pass instead of being dropped: 0.1333 s wraps to
  // about 0.0333 s.
  EXPECT_NEAR(s->time(), std::fmod(8 * kDt, 0.1f), 1e-5);
  s->pitch = 0;  // held where it is
  float held = s->time();
  e.Run(10, kDt);
  EXPECT_FLOAT_EQ(s->time(), held);
  s->loop = false;
  s->pitch = 1;
  // From about 0.033 s at normal speed, ten frames lead to 0.2 s. With looping switched off on the
  // live voice, it must end at 0.1 s.
  e.Run(10, kDt);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, TimeSetWhileStoppedIsWherePlayStartsAndAClipChangeStops) {
  MountClips();
  engine::AudioSource* s = NewSource(Load("Assets/Audio/Long.asset"));
  // No voice exists yet, so the source itself has to remember the position and hand it to Play.
  s->SetTime(0.4f);
  EXPECT_FLOAT_EQ(s->time(), 0.4f);
  s->Play();
  EXPECT_FLOAT_EQ(audio.Voices().at(0).time, 0.4f);
  e.Step(kDt);
  s->SetTime(0.9f);  // seeks while playing
  EXPECT_FLOAT_EQ(s->time(), 0.9f);
  s->SetTime(5);  // beyond the end: clamped
  EXPECT_FLOAT_EQ(s->time(), 1);
  // Changing the clip stops the voice and also forgets the old position, so the next Play starts
  // Hit at 0 and not at the 1 s where Long was left.
  s->SetClip(Load("Assets/Audio/Hit.asset"));
  EXPECT_FALSE(s->isPlaying());
  s->Play();
  EXPECT_EQ(s->time(), 0);
  EXPECT_EQ(audio.Voices().at(0).clip, "Hit");
}

TEST_F(AudioTest, DisabledOrDestroyedSourcesFallSilent) {
  MountClips();
  // Despite the variable's name this loads the one-second clip, so no voice here can run out by
  // itself during the single step below.
  engine::AudioClip* hit = Load("Assets/Audio/Long.asset");
  engine::AudioSource* s = NewSource(hit);
  s->Play();
  s->SetEnabled(false);
  EXPECT_FALSE(s->isPlaying());
  engine::LogCapture log;
  // Both calls are refused while the source is disabled, and each leaves one warning, hence the
  // count of two.
  s->Play();
  s->PlayOneShot(hit);
  EXPECT_TRUE(audio.Voices().empty());
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);

  s->SetEnabled(true);
  s->Play();
  // The source's own voice and the one-shot are separate entries, and destroying the object must
  // end both.
  s->PlayOneShot(hit);
  EXPECT_EQ(audio.Voices().size(), 2u);
  e.Destroy(&s->gameObject());
  e.Step(kDt);
  EXPECT_TRUE(audio.Voices().empty());
}

TEST_F(AudioTest, OneShotsOverlapFollowTheSourceVolumeAndStopWithIt) {
  MountClips();
  engine::AudioClip* hit = Load("Assets/Audio/Hit.asset");
  engine::AudioSource* s = NewSource(nullptr);
  s->volume = 0.8f;
  // A one-shot's volume is the source's volume times its own scale: 0.8 * 0.5 = 0.4, and 0.8 for
  // the second, which passes no scale. The product is taken from the current source volume, so
  // lowering it to 0.5 later brings the first voice to 0.25.
  s->PlayOneShot(hit, 0.5f);
  s->PlayOneShot(hit);
  auto voices = audio.Voices();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_TRUE(voices[0].oneShot);
  EXPECT_FLOAT_EQ(voices[0].volume, 0.4f);
  EXPECT_FLOAT_EQ(voices[1].volume, 0.8f);
  s->volume = 0.5f;
  EXPECT_FLOAT_EQ(audio.Voices()[0].volume, 0.25f);
  // The source has no clip, so its one-shots alone make it count as playing.
  EXPECT_TRUE(s->isPlaying());
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(audio.Voices().empty());

  engine::LogCapture log;
  s->PlayOneShot(nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "without a clip"));
  EXPECT_TRUE(audio.Voices().empty());
}

// The clips are named by full package address, unlike a clip asset's "file", which is relative.
// One event sets a volume and the other a loop, so each test can pick the behaviour it needs.
constexpr const char* kBank = R"({"events": [
  {"path": "event:/Sfx/Zap", "clip": "Assets/Audio/Hit.asset", "volume": 0.5},
  {"path": "event:/Amb/Wind", "clip": "Assets/Audio/Long.asset", "loop": true}]})";

TEST_F(AudioTest, BankEventsPlayThroughEmitters) {
  MountClips();
  ASSERT_TRUE(audio.LoadBank("Sound", kBank));
  EXPECT_TRUE(audio.HasBank("Sound"));
  // A bank name that is already loaded succeeds at once without parsing; this text is not JSON and
  // would fail otherwise.
  EXPECT_TRUE(audio.LoadBank("Sound", "not looked at again"));
  auto* emitter = e.CreateGameObject("Emitter")->AddComponent<engine::AudioEventEmitter>();
  emitter->eventPath = "event:/Sfx/Zap";
  ASSERT_TRUE(emitter->Lookup());
  emitter->Play();
  EXPECT_TRUE(emitter->IsPlaying());
  auto voices = audio.Voices();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].eventPath, "event:/Sfx/Zap");
  EXPECT_EQ(voices[0].clip, "Hit");
  EXPECT_FLOAT_EQ(voices[0].volume, 0.5f);
  // The emitter's volume multiplies the event's own 0.5, so halving it brings the sounding voice
  // to 0.25.
  emitter->SetVolume(emitter->GetVolume() * 0.5f);
  EXPECT_FLOAT_EQ(audio.Voices()[0].volume, 0.25f);
  e.Run(8, kDt);  // the event's clip ends
  EXPECT_FALSE(emitter->IsPlaying());

  emitter->eventPath = "event:/Amb/Wind";
  emitter->Play();  // looks the new path up itself
  // Ninety frames are 1.5 s, beyond the 1 s clip, so the voice can still be there only because the
  // event loops.
  e.Run(90, kDt);
  EXPECT_TRUE(emitter->IsPlaying());
  EXPECT_TRUE(audio.Voices()[0].loop);
  emitter->Stop();
  EXPECT_FALSE(emitter->IsPlaying());

  engine::LogCapture log;
  emitter->eventPath = "event:/Nope";
  EXPECT_FALSE(emitter->Lookup());
  // Play on a path that no bank knows must start nothing and must not go on with the Wind event
  // found earlier.
  emitter->Play();
  EXPECT_FALSE(emitter->IsPlaying());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "audio event not found: \"event:/Nope\""));
}

TEST_F(AudioTest, UnloadingABankStopsItsEventsAndGivesBackItsClips) {
  MountClips();
  ASSERT_TRUE(audio.LoadBank("Sound", kBank));
  // Loading the bank took one use of the clip. UnloadBank gives it back below, and since no one
  // else holds the clip, it leaves memory.
  EXPECT_EQ(e.content().UseCount("Assets/Audio/Long.asset"), 1);
  auto* emitter = e.CreateGameObject("Emitter")->AddComponent<engine::AudioEventEmitter>();
  emitter->eventPath = "event:/Amb/Wind";
  emitter->Play();
  audio.UnloadBank("Sound");
  EXPECT_FALSE(audio.HasBank("Sound"));
  EXPECT_FALSE(emitter->IsPlaying());
  EXPECT_FALSE(e.content().IsLoaded("Assets/Audio/Long.asset"));
  EXPECT_EQ(audio.FindEvent("event:/Amb/Wind"), nullptr);
}

TEST_F(AudioTest, ABankLoadedWithoutItsSamplesLoadsEachClipWhenItsEventIsFirstNeeded) {
  MountClips();
  const char* bank = R"({"events": [
    {"path": "event:/Sfx/Zap", "clip": "Assets/Audio/Hit.asset"},
    {"path": "event:/Sfx/Gone", "clip": "Assets/Audio/Missing.asset"}]})";
  // The last argument puts off loading the clips. That is why this bank is accepted although one
  // of its clips does not exist; with the default, a missing clip makes the whole bank fail, as
  // the broken-bank test shows.
  ASSERT_TRUE(audio.LoadBank("Sound", bank, false));
  EXPECT_TRUE(audio.HasBank("Sound"));
  EXPECT_EQ(audio.LoadedBankClipCount(), 0u);
  EXPECT_FALSE(e.content().IsLoaded("Assets/Audio/Hit.asset"));

  auto* emitter = e.CreateGameObject("Emitter")->AddComponent<engine::AudioEventEmitter>();
  emitter->eventPath = "event:/Sfx/Zap";
  emitter->Play();
  EXPECT_TRUE(emitter->IsPlaying());
  EXPECT_EQ(audio.LoadedBankClipCount(), 1u);
  EXPECT_EQ(e.content().UseCount("Assets/Audio/Hit.asset"), 1);
  ASSERT_NE(audio.FindEvent("event:/Sfx/Zap"), nullptr);
  EXPECT_EQ(e.content().UseCount("Assets/Audio/Hit.asset"), 1) << "loaded once";

  // A clip that does not load leaves its event not found, the bank as it is.
  {
    engine::LogCapture log;
    // The lookup is the moment the clip is first needed, so the load failure shows up here as a
    // null event with a single error line.
    EXPECT_EQ(audio.FindEvent("event:/Sfx/Gone"), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  }
  EXPECT_TRUE(audio.HasBank("Sound"));
  audio.UnloadBank("Sound");
  EXPECT_FALSE(emitter->IsPlaying());
  EXPECT_FALSE(e.content().IsLoaded("Assets/Audio/Hit.asset"));
}

TEST_F(AudioTest, BrokenBanksKeepNothing) {
  MountClips();
  // The texts go from unreadable JSON to wrong shapes, missing members and wrong value types. In
  // the last one the first clip loads before the second fails, so Hit.asset has to be given back
  // for the IsLoaded check to hold.
  const char* cases[] = {
      "{not json",
      R"([1, 2])",
      R"({"events": {}})",
      R"({"events": [], "strings": []})",
      R"({"events": [{"path": "event:/A"}]})",
      R"({"events": [{"path": "event:/A", "clip": "Assets/Audio/Hit.asset", "volume": "loud"}]})",
      R"({"events": [{"path": "event:/A", "clip": "Assets/Audio/Hit.asset"},
                     {"path": "event:/B", "clip": "Assets/Audio/Missing.asset"}]})",
  };
  for (const char* text : cases) {
    engine::LogCapture log;
    EXPECT_FALSE(audio.LoadBank("Bad", text)) << text;
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u) << text;
    EXPECT_FALSE(audio.HasBank("Bad"));
    EXPECT_FALSE(e.content().IsLoaded("Assets/Audio/Hit.asset")) << text;
  }
  EXPECT_TRUE(audio.LoadBank("Master.strings", "{}"));
}

TEST_F(AudioTest, NoDeviceFallsBackToSilentWithALogLine) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  // The value is copied because the pointer from getenv may no longer be valid after setenv. The
  // pointer's nullness is still used later, to tell a variable that was unset from one that was
  // empty.
  std::string saved = old ? old : "";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  engine::LogCapture log;
  // The driver name is restored right after this call, before any expectation, so that later tests
  // in the process do not inherit it.
  EXPECT_FALSE(audio.OpenDevice());
  if (old)
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_TRUE(audio.silent());
  EXPECT_STREQ(audio.backendName(), "silent");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "sound stays silent"));
}

TEST_F(AudioTest, DeviceBackendRendersTheSameRecord) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  std::string saved = old ? old : "";
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  MountClips();
  engine::AudioSource* s = NewSource(Load("Assets/Audio/Hit.asset"));
  s->Play();  // playing before the device opens: handed over
  engine::LogCapture log;
  bool open = audio.OpenDevice();
  if (old)
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    ::unsetenv("SDL_AUDIODRIVER");
  // The skip returns from the test, so it has to come after the environment is put back.
  if (!open) GTEST_SKIP() << "SDL has no dummy audio driver here";
  EXPECT_STREQ(audio.backendName(), "SDL2_mixer");
  EXPECT_FALSE(audio.silent());
  engine::AudioSource* pitched = NewSource(Load("Assets/Audio/Long.asset"));
  pitched->pitch = 1.5f;
  pitched->SetTime(0.25f);
  pitched->loop = true;
  pitched->Play();
  // The one-shot overlaps the source's own voice, which was started before the device opened. Both
  // play the 0.1 s clip and are over after ten frames, about 0.167 s.
  s->PlayOneShot(s->clip.get(), 0.5f);
  e.Run(10, kDt);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(pitched->isPlaying());
  // Ten frames at pitch 1.5 advance 0.25 s from the start at 0.25 s, so the record reads 0.5 s.
  // The position must follow the engine's steps with a real mixer attached too.
  EXPECT_NEAR(pitched->time(), 0.25f + 1.5f * 10 * kDt, 1e-4);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
