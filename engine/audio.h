#pragma once
// Sound: clips, audio sources, and a small stand-in for audio middleware
// (banks of named events, played through event emitters).
//
// The AudioSystem (Engine::audio()) keeps track of every voice that plays:
// which clip, at what volume and pitch, looping or not, and how far it has
// got. That record is the same whatever renders it, so headless runs and
// tests can ask what plays. A backend only renders it: the silent backend
// renders nothing; the SDL2_mixer backend (audio_sdl.cpp) plays it on the
// audio device. The silent one is used until OpenDevice() is asked for and
// succeeds.
//
// Time: voices play in real time. At the start of each frame every voice
// moves on by the frame's unscaled time × its pitch (pitch is clamped to
// [0, 3]; 0 holds the voice where it is), so a slowed or paused game does
// not slow its sounds. A voice that does not loop ends once it reaches its
// clip's end; a looping one wraps around.
//
// Clips are assets of the content packages:
//   {"type": "audio", "file": "hit.wav"}
// "file" is the sound file's address relative to the asset's own folder
// ("../Music/theme.ogg" climbs one folder; it may not climb out of the
// package). The file must be in the mounted packages, checked against its
// manifest entry, and be a WAV or an Ogg Vorbis file; its length is read
// from it. Otherwise the asset fails to load.
//
// Banks (the middleware stand-in) are texts, usually text assets:
//   {"events": [{"path": "event:/Sfx/Laser", "clip": "<audio asset address>",
//                "volume": 1, "loop": false}]}
// Loading a bank loads its clips, or with its samples not preloaded, loads
// each event's clip when the event is first looked up; unloading it gives
// them back and stops what its events play. An event path defined by several loaded banks plays
// the definition of the bank loaded last.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_asset.h"
#include "engine/game_object.h"

namespace engine {

class Engine;
class ContentManager;

class AudioClip : public DataAsset {
  ENGINE_CLASS(AudioClip, DataAsset)

  // Address of the sound file in the content packages.
  std::string file;
  // Seconds.
  float length = 0;
  int frequency = 0;
  int channels = 0;
};

// The length of a WAV or Ogg Vorbis file from its bytes; false (with the
// reason) for anything else.
bool ReadSoundFileInfo(std::string_view bytes, AudioClip& clip, std::string& error);

// What a voice reads from its owner each time it is looked at (a one-shot
// scales the volume by its own factor and never loops).
struct VoiceLevels {
  float volume = 1;
  float pitch = 1;
  bool loop = false;
};

// A source or emitter that owns voices.
class AudioVoiceOwner {
 public:
  virtual VoiceLevels Levels() const = 0;

 protected:
  ~AudioVoiceOwner() = default;
};

// One voice as the record holds it.
struct VoiceInfo {
  int id = 0;
  std::string clip;       // the clip's name
  std::string eventPath;  // the middleware event it plays, or empty
  float volume = 1;       // 0..1, as heard
  float pitch = 1;
  bool loop = false;
  bool oneShot = false;
  float time = 0;  // seconds into the clip
  const Object* owner = nullptr;
};

// What renders the voices. Every call comes from the main thread.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const char* name() const = 0;
  // A voice starts at `time` seconds into its clip.
  virtual void Start(int voice, const AudioClip& clip, const VoiceInfo& state) = 0;
  // Once a frame for each playing voice, with its current levels.
  virtual void Update(int voice, const VoiceInfo& state) = 0;
  virtual void Stop(int voice) = 0;
};

// Renders nothing.
class SilentAudioBackend : public AudioBackend {
 public:
  const char* name() const override { return "silent"; }
  void Start(int, const AudioClip&, const VoiceInfo&) override {}
  void Update(int, const VoiceInfo&) override {}
  void Stop(int) override {}
};

// The SDL2_mixer backend on the default audio device; null, with the reason
// in error, when no device opens.
std::unique_ptr<AudioBackend> OpenSdlAudioBackend(ContentManager& content, std::string& error);

// One event of a loaded bank.
struct AudioEventInfo {
  std::string path;
  Ref<AudioClip> clip;
  float volume = 1;
  bool loop = false;
};

class AudioSystem {
 public:
  explicit AudioSystem(Engine& engine);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Plays through the audio device from now on, when one opens; otherwise
  // logs why and stays silent. True when the device is open.
  bool OpenDevice();
  bool silent() const { return !deviceOpen_; }
  const char* backendName() const { return backend_->name(); }

  // --- The record ---
  // Every voice that plays, in the order they started.
  std::vector<VoiceInfo> Voices() const;
  // The voices that started most recently (up to 256), oldest first, as
  // they were when they started.
  const std::deque<VoiceInfo>& started() const { return started_; }
  void ClearStarted() { started_.clear(); }

  // --- Voices (for sources and emitters) ---
  // Starts a voice of clip at time seconds; returns its id (0 once shut
  // down). A one-shot plays at its owner's volume × volumeScale.
  int StartVoice(const AudioClip& clip, AudioVoiceOwner& levels, const Object& owner, float time, bool oneShot,
                 float volumeScale = 1, std::string eventPath = {});
  void StopVoice(int voice);
  bool IsPlaying(int voice) const;
  float VoiceTime(int voice) const;
  void SeekVoice(int voice, float time);
  // Moves every voice on by dt real seconds (the engine does it each frame).
  void Advance(float dt);

  // --- Middleware stand-in ---
  // Loads a bank from its text under name; false (logged) when the text is
  // not a bank or one of its clips does not load, and nothing is kept. A
  // bank loaded already stays as it is. Without preloadSamples no clip is
  // loaded now: each loads when its event is first looked up, and an event
  // whose clip then fails to load (logged) reads as not found.
  bool LoadBank(std::string_view name, std::string_view text, bool preloadSamples = true);
  void UnloadBank(std::string_view name);
  bool HasBank(std::string_view name) const;
  // The event of that path in the loaded banks; null when there is none.
  const AudioEventInfo* FindEvent(std::string_view path);
  // The clips of the loaded banks that are loaded now.
  size_t LoadedBankClipCount() const;

  // Stops every voice, unloads the banks and closes the device (the engine
  // calls it before its content goes).
  void Shutdown();

 private:
  struct Voice {
    int id;
    Ref<AudioClip> clip;
    std::string clipName;
    std::string eventPath;
    AudioVoiceOwner* levels;
    Ref<Object> owner;
    float time;
    bool oneShot;
    float volumeScale;
  };
  struct Bank {
    std::string name;
    std::vector<AudioEventInfo> events;
    std::vector<std::string> clipAddresses;
    std::vector<bool> clipLoaded;  // a counted use is held
  };
  void ReleaseClips(Bank& bank);
  Voice* FindVoice(int id);
  const Voice* FindVoice(int id) const;
  VoiceInfo Describe(const Voice& v) const;
  void EndVoice(size_t index);

  Engine& engine_;
  std::unique_ptr<AudioBackend> backend_;
  bool deviceOpen_ = false;
  bool shutDown_ = false;
  std::vector<Voice> voices_;
  std::deque<VoiceInfo> started_;
  std::vector<Bank> banks_;
  int nextVoice_ = 1;
  int hookId_ = 0;
};

// An engine audio source: plays its clip, and one-shots of any clip.
class AudioSource : public Component, public AudioVoiceOwner {
  ENGINE_CLASS(AudioSource, Component)

  Ref<AudioClip> clip;
  float volume = 1;  // 0..1
  float pitch = 1;   // -3..3; see above for what pitch does to time
  bool loop = false;

  // Changing the clip stops what the source plays.
  void SetClip(AudioClip* newClip);
  // Plays the clip from the start, or from the time set while stopped.
  // Without a clip, or while the source is disabled, nothing plays.
  void Play();
  // Stops the clip and every one-shot.
  void Stop();
  // Plays another clip at volume × volumeScale beside whatever plays.
  void PlayOneShot(AudioClip* oneShotClip, float volumeScale = 1);
  // The clip or a one-shot plays.
  bool isPlaying() const;
  // Seconds into the clip; set while stopped, where the next Play starts.
  float time() const;
  void SetTime(float seconds);

  void OnDisable() override;
  VoiceLevels Levels() const override { return {volume, pitch, loop}; }

 private:
  AudioSystem* System() const;
  int voice_ = 0;
  std::vector<int> oneShots_;
  float startTime_ = 0;
};

// The middleware's event emitter: plays one event of the loaded banks.
class AudioEventEmitter : public Component, public AudioVoiceOwner {
  ENGINE_CLASS(AudioEventEmitter, Component)

  std::string eventPath;

  // Finds the event in the loaded banks; logs and answers false when none
  // of them has it.
  bool Lookup();
  // Starts the event anew (looking it up first when needed) at instance
  // volume 1; nothing when it is not found.
  void Play();
  void Stop();
  bool IsPlaying() const;
  // The volume of the playing instance, on top of the event's own.
  float GetVolume() const { return instanceVolume_; }
  void SetVolume(float v);

  void OnDisable() override;
  VoiceLevels Levels() const override { return {eventVolume_ * instanceVolume_, 1, eventLoop_}; }

 private:
  AudioSystem* System() const;
  int voice_ = 0;
  std::string foundPath_;  // the path Lookup found
  float eventVolume_ = 1;
  bool eventLoop_ = false;
  float instanceVolume_ = 1;
};

}  // namespace engine
