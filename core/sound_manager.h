#pragma once
// All sound effects and music go through the SoundManager, a persistent
// singleton that comes with the application manager's template.
//
// Designers list the sounds in a SoundConfig; several entries may share a
// name, and each play picks one of them by weight. Plain effects (pitch 0,
// no loop) play as one-shots on one shared source; looped or pitched ones get
// a pooled player (SpawnSound) from the pool "Sounds", which plays the clip
// or an event of the audio middleware and returns to the pool when it ends.
// Music plays on two sources that cross-fade. Every volume is read from the
// "GameSetting" store at the moment it is used; a switch or volume missing
// there counts as 0 and is added to the store in memory.
//
// Music fades (our choices where the design leaves tweens to run side by
// side):
// - A source that starts a new track drops every fade it still had, so a
//   fade-out begun just before (a quick change back) cannot stop it later.
// - Lowering and restoring the volume replace a source's running fade;
//   a source already fading out to stop keeps fading out and stops.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/singleton.h"
#include "engine/audio.h"
#include "engine/tween.h"

namespace game {

// One entry of the sound table.
struct SoundData : engine::Reflectable {
  ENGINE_CLASS(SoundData, engine::Reflectable)

  // Played by this name; empty: the clip's name.
  std::string name;
  engine::Ref<engine::AudioClip> clip;
  // An audio-middleware event path; when set the pooled player plays it
  // instead of the clip.
  std::string MiddlewareEvent;
  float volume = 1;
  // 0 together with loop false plays as a one-shot.
  float pitch = 1;
  // Start position in the clip, seconds (pooled player).
  float offset = 0;
  // Seconds before playing.
  float delay = 0;
  bool loop = false;
  int weight = 100;
  // A random value in [min, max] is added to pitch on each play.
  engine::Vector2 pitchrand{0, 0};
  // Added to the name's accumulated pitch offset on each pooled play.
  float pitchadd = 0;
  // Marks the entry in the editor.
  engine::Color tag{0.31f, 0.59f, 0.04f, 1};
};

class SoundConfig : public HotfixSO {
  ENGINE_CLASS(SoundConfig, HotfixSO)

  std::vector<SoundData> sounds;
};

class SoundManager : public PersistentSingleton<SoundManager> {
  ENGINE_CLASS(SoundManager, PersistentSingleton<SoundManager>)

  static SoundManager* Instance() { return _Instance(); }

  // Set in the template.
  engine::Ref<SoundConfig> soundConfig;
  engine::Ref<engine::AudioSource> soundPlayer;  // one-shots
  engine::Ref<engine::GameObject> soundPrefab;   // the pooled player
  engine::Ref<engine::AudioSource> bgm1, bgm2;   // music
  float crossFadeBgmTime = 0.6f;
  float fadeBgmTime = 0.3f;  // lowering, restoring and stopping music

  // Scene sources registered through PlaySound.
  std::vector<engine::Ref<engine::AudioSource>> audioList;
  // Accumulated pitch offset per sound name.
  std::map<std::string, float, std::less<>> pitchDict;
  engine::Ref<engine::AudioClip> curBgm, lastBgm;
  // Target volume of the current music.
  float curVolume = 1;
  bool isCurBgm1 = false;

  // The table by name, built on first use and kept.
  const std::map<std::string, std::vector<SoundData>, std::less<>>& soundDict();

  // "mainVolume" × "mainVolumeEnable" × "soundEffectEnable" ×
  // "soundEffectVolume" of "GameSetting".
  static float GetSoundEffectVolume();
  // "mainVolume" × "mainVolumeEnable" × "musicEnable" × "musicVolume".
  static float GetMusicVolume();

  // The first entry of the name; null for a name not in the table.
  const SoundData* GetSoundData(std::string_view soundName);
  // Plays an effect by name: a weighted pick, then a one-shot or a pooled
  // player, after the entry's delay in unscaled time.
  void Play(std::string_view soundName);
  // Plays the name on a pooled player at pitch (plus the name's accumulated
  // offset); the player, or null for an empty or unknown name.
  engine::Transform* Play(std::string_view soundName, float pitch);
  // Returns a pooled player to the pool "Sounds".
  void Stop(engine::Transform* sound);
  void ResetPitch(std::string_view soundName);

  // Scene sources.
  void PlaySound(engine::AudioSource* audioSource);
  void StopSound(engine::AudioSource* audioSource);
  void SetSound(bool off);

  // Music.
  std::string GetCurrentBGM() const { return ""; }
  void CheckBGM() { PlayBGM(GetCurrentBGM()); }
  // By name, after the entry's delay in scaled time.
  void PlayBGM(std::string_view soundName);
  // Cross-fades to clip; nothing for no clip or the clip that plays.
  void PlayBGM(engine::AudioClip* clip, float volume);
  void LowerBGMVolume(float rate);
  void ResetBGMVolume();
  void PlayLastBgm() { PlayBGM(lastBgm.get(), 1); }
  void StopBgm();

  // What the next pooled player takes.
  const SoundData* CurrSoundData() const { return currSoundData; }
  float CurrSoundPitch() const { return currSoundPitch; }

 private:
  struct MusicFade {
    engine::Tween tween;
    bool stopping = false;  // fading out, then stops
    void Kill() {
      tween.Kill();
      stopping = false;
    }
  };
  const SoundData* PickByWeight(const std::vector<SoundData>& entries) const;
  void FadeTo(engine::AudioSource& source, MusicFade& fade, float volume, float duration, bool unscaled);
  void FadeOutAndStop(engine::AudioSource& source, MusicFade& fade, float duration, bool unscaled);

  std::optional<std::map<std::string, std::vector<SoundData>, std::less<>>> _soundDict;
  const SoundData* currSoundData = nullptr;
  float currSoundPitch = 0;
  MusicFade fade1_, fade2_;
};

// The pooled sound player.
class SpawnSound : public HotfixBehaviour {
  ENGINE_CLASS(SpawnSound, HotfixBehaviour)

  engine::Ref<engine::AudioEventEmitter> audioEmitter;
  engine::Ref<engine::AudioSource> audioSource;
  // false: stays until its owner despawns it.
  bool needCheckDespawn = true;
  bool isSpawned = false;

  // Takes the sound manager's current entry and pitch and plays.
  void OnSpawned(engine::Pool* pool) override;
  // Back to the pool once nothing plays.
  void Update() override;
  void OnDespawned(engine::Pool* pool) override;
  // Stops both; the next frame's check returns the player to its pool.
  void Stop();
};

// Fades a looping source by its distance to the player along x.
class AudioVolume : public HotfixBehaviour {
  ENGINE_CLASS(AudioVolume, HotfixBehaviour)

  engine::Ref<engine::AudioSource> audioSource;
  float minDistance = 0;
  float maxDistance = 15;

  void Update() override;
  // 0 beyond maxDistance, 1 within minDistance, linear between.
  static float VolumeAt(float distance, float minDistance, float maxDistance);
};

// Plays a sound whenever it is enabled.
class AutoAudioPlay : public HotfixBehaviour {
  ENGINE_CLASS(AutoAudioPlay, HotfixBehaviour)

  std::string audioname;
  // When not empty, one of these, chosen uniformly, instead of audioname.
  std::vector<std::string> randlist;

  void OnEnable() override;
};

}  // namespace game
