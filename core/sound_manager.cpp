/*
 * Turns sound names into playing audio and cross-fades the music. An effect name is looked up in a
 * table built on first use, one entry is drawn by weight, and it becomes a one-shot on the shared
 * source or a player from the pool. The pooled route hands the entry and pitch over through
 * currSoundData and currSoundPitch, which the player reads in OnSpawned, so both must be set
 * before Spawn. Music alternates between two sources, each with its own fade record, whose
 * stopping flag decides whether a volume change may touch that source.
 */
#include "core/sound_manager.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "core/my_utils.h"
#include "core/save_data.h"
#include "engine/engine.h"
#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(SoundData, "SoundData") {
  c.Field("name", &SoundData::name);
  c.Field("clip", &SoundData::clip);
  c.Field("MiddlewareEvent", &SoundData::MiddlewareEvent);
  c.Field("volume", &SoundData::volume);
  c.Field("pitch", &SoundData::pitch);
  c.Field("offset", &SoundData::offset);
  c.Field("delay", &SoundData::delay);
  c.Field("loop", &SoundData::loop);
  c.Field("weight", &SoundData::weight);
  c.Field("pitchrand", &SoundData::pitchrand);
  c.Field("pitchadd", &SoundData::pitchadd);
  c.Field("tag", &SoundData::tag);
}
ENGINE_DEFINE_CLASS(SoundConfig, "SoundConfig") { c.Field("sounds", &SoundConfig::sounds); }
// Only what the template sets is registered; running state such as audioList, pitchDict and
// curVolume is left out.
ENGINE_DEFINE_CLASS(SoundManager, "SoundManager") {
  c.Field("soundConfig", &SoundManager::soundConfig);
  c.Field("soundPlayer", &SoundManager::soundPlayer);
  c.Field("soundPrefab", &SoundManager::soundPrefab);
  c.Field("bgm1", &SoundManager::bgm1);
  c.Field("bgm2", &SoundManager::bgm2);
  c.Field("crossFadeBgmTime", &SoundManager::crossFadeBgmTime);
  c.Field("fadeBgmTime", &SoundManager::fadeBgmTime);
}
ENGINE_DEFINE_CLASS(SpawnSound, "SpawnSound") {
  c.Field("audioEmitter", &SpawnSound::audioEmitter);
  c.Field("audioSource", &SpawnSound::audioSource);
  c.Field("needCheckDespawn", &SpawnSound::needCheckDespawn);
}
ENGINE_DEFINE_CLASS(AudioVolume, "AudioVolume") {
  c.Field("audioSource", &AudioVolume::audioSource);
  c.Field("minDistance", &AudioVolume::minDistance);
  c.Field("maxDistance", &AudioVolume::maxDistance);
}
ENGINE_DEFINE_CLASS(AutoAudioPlay, "AutoAudioPlay") {
  c.Field("audioname", &AutoAudioPlay::audioname);
  c.Field("randlist", &AutoAudioPlay::randlist);
}

namespace {

constexpr std::string_view kSoundsPool = "Sounds";

// The pool of sound players; made (surviving scene loads, like the sound
// manager) the first time a player is needed.
engine::Pool& SoundsPool() {
  engine::PoolManager& pools = engine::Engine::Get().pools();
  if (engine::Pool* pool = pools.Find(kSoundsPool)) return *pool;
  return pools.Create(kSoundsPool, true);
}

// The run's pause mark and player; no run: not paused, no player.
bool GamePaused() {
  GameManager* run = GameManager::Instance();
  return run && run->Paused;
}

const engine::Transform* RunPlayer() {
  GameManager* run = GameManager::Instance();
  engine::Component* player = run ? run->Player.get() : nullptr;
  return player ? &player->transform() : nullptr;
}

}  // namespace

// --- Table and volumes ---

const std::map<std::string, std::vector<SoundData>, std::less<>>& SoundManager::soundDict() {
  // The map is filled once and not changed afterwards, so pointers to its entries, such as
  // currSoundData, stay valid. Entries added to the config after the first call are not seen.
  if (!_soundDict) {
    _soundDict.emplace();
    if (SoundConfig* config = soundConfig.get()) {
      for (const SoundData& entry : config->sounds) {
        engine::AudioClip* clip = entry.clip.get();
        // An entry with nothing to play is dropped silently. One with an event but no clip needs
        // its own name, since there is no clip name to file it under.
        if (!clip && entry.MiddlewareEvent.empty()) continue;
        if (!clip && entry.name.empty()) {
          engine::LogError("a sound entry of event \"" + entry.MiddlewareEvent + "\" has neither a clip nor a name");
          continue;
        }
        (*_soundDict)[entry.name.empty() ? clip->name() : entry.name].push_back(entry);
      }
    }
  }
  return *_soundDict;
}

float SoundManager::GetSoundEffectVolume() {
  // The switches are integers used as factors, so a single 0 mutes everything. With both switches
  // at 1, a main volume of 0.8 and an effect volume of 0.5 give 0.4.
  UserData& setting = SaveData::GameSetting();
  return setting.GetFloat("mainVolume", 0) * static_cast<float>(setting.GetInt("mainVolumeEnable", 0)) *
         static_cast<float>(setting.GetInt("soundEffectEnable", 0)) * setting.GetFloat("soundEffectVolume", 0);
}

float SoundManager::GetMusicVolume() {
  UserData& setting = SaveData::GameSetting();
  return setting.GetFloat("mainVolume", 0) * static_cast<float>(setting.GetInt("mainVolumeEnable", 0)) *
         static_cast<float>(setting.GetInt("musicEnable", 0)) * setting.GetFloat("musicVolume", 0);
}

const SoundData* SoundManager::GetSoundData(std::string_view soundName) {
  auto& dict = soundDict();
  auto it = dict.find(soundName);
  if (it == dict.end() || it->second.empty()) return nullptr;
  return &it->second.front();
}

// r uniform in [1, sum of weights]; the first entry whose running sum
// reaches r. Nothing when the sum is 0 or less.
const SoundData* SoundManager::PickByWeight(const std::vector<SoundData>& entries) const {
  // Summed in 64 bits so that large weights cannot overflow before the limit is tested.
  int64_t sum = 0;
  for (auto& e : entries) sum += e.weight;
  if (sum <= 0) return nullptr;
  // The draw needs sum + 1 as an int, so a sum of INT_MAX is already too large.
  if (sum >= INT_MAX) {
    engine::LogError("the weights of sound \"" + entries.front().name + "\" add up to more than can be drawn");
    return nullptr;
  }
  // The upper bound is exclusive, hence the + 1. With weights 100 and 50, r runs from 1 to 150:
  // 100 still picks the first entry and 101 the second. An entry of weight 0 is never picked,
  // because r starts at 1 and the running sum does not grow on it.
  int r = engine::Engine::Get().random().Range(1, static_cast<int>(sum) + 1);
  int64_t running = 0;
  for (auto& e : entries) {
    running += e.weight;
    if (running >= r) return &e;
  }
  return nullptr;
}

// --- Effects ---

void SoundManager::Play(std::string_view soundName) {
  if (soundName.empty()) return;
  auto& dict = soundDict();
  auto it = dict.find(soundName);
  if (it == dict.end()) {
    engine::LogWarning("no sound named \"" + std::string(soundName) + "\"");
    return;
  }
  const SoundData* entry = PickByWeight(it->second);
  if (!entry) return;
  // A delayed call can outlive the manager, so the callbacks hold a weak reference and do nothing
  // once it is gone.
  engine::Ref<SoundManager> self(this);
  constexpr float kSmallestPositive = engine::mathf::Epsilon;
  // Looping or a pitch other than 0 needs a source of its own, which the shared one-shot source
  // cannot give. An entry left at the default pitch of 1 therefore takes the pooled route.
  if (entry->loop || entry->pitch != 0) {
    float pitch = entry->pitch + engine::Engine::Get().random().Range(entry->pitchrand.x, entry->pitchrand.y);
    if (entry->delay < kSmallestPositive) {
      Play(soundName, pitch);
    } else {
      // The view may point to text that is gone when the delay ends, so the callback keeps its own
      // copy.
      std::string name(soundName);
      MyUtils::DelayInvoke(
          this, entry->delay,
          [self, name, pitch] {
            if (self) self->Play(name, pitch);
          },
          true);
    }
    return;
  }
  // A one-shot on the shared source.
  float volume = (entry->volume == 0 ? 1.f : entry->volume) * GetSoundEffectVolume();
  // The volume above counts an entry volume of 0 as 1, so 0 does not mute a one-shot. It is fixed
  // at the time of the call: a setting changed during the delay has no effect on this shot.
  engine::Ref<engine::AudioClip> clip = entry->clip;
  std::string name(soundName);
  auto shot = [self, clip, volume, name] {
    if (!self) return;
    engine::AudioSource* player = self->soundPlayer.get();
    if (!player) {
      engine::LogError("the sound manager has no source for one-shots; \"" + name + "\" is not played");
      return;
    }
    if (!clip) {
      engine::LogWarning("sound \"" + name + "\" has no clip to play as a one-shot");
      return;
    }
    player->PlayOneShot(clip.get(), volume);
  };
  if (entry->delay < kSmallestPositive)
    shot();
  else
    MyUtils::DelayInvoke(this, entry->delay, shot, true);
}

engine::Transform* SoundManager::Play(std::string_view soundName, float pitch) {
  if (soundName.empty()) return nullptr;
  auto& dict = soundDict();
  auto it = dict.find(soundName);
  if (it == dict.end()) {
    engine::LogWarning("no sound named \"" + std::string(soundName) + "\"");
    return nullptr;
  }
  const SoundData* entry = PickByWeight(it->second);
  if (!entry) return nullptr;
  auto offset = pitchDict.find(soundName);
  if (offset == pitchDict.end()) offset = pitchDict.emplace(std::string(soundName), 0.f).first;
  // This play uses the offset gathered so far, and pitchadd takes effect from the next one. With
  // pitch 1 and pitchadd 0.1, successive plays run at 1, 1.1 and 1.2 until ResetPitch puts the
  // offset back to 0.
  float previous = offset->second;
  offset->second = previous + entry->pitchadd;
  currSoundData = entry;
  currSoundPitch = previous + pitch;
  engine::GameObject* prefab = soundPrefab.get();
  if (!prefab) {
    engine::LogError("the sound manager has no sound player template; \"" + std::string(soundName) +
                     "\" is not played");
    return nullptr;
  }
  return &SoundsPool().Spawn(*prefab)->transform();
}

void SoundManager::Stop(engine::Transform* sound) {
  if (!sound) return;
  SoundsPool().Despawn(sound->gameObject());
}

void SoundManager::ResetPitch(std::string_view soundName) {
  auto it = pitchDict.find(soundName);
  if (it != pitchDict.end()) it->second = 0;
}

// --- Scene sources ---

void SoundManager::PlaySound(engine::AudioSource* audioSource) {
  if (!audioSource) return;
  // A source is listed once however often it is played, so SetSound handles it once.
  bool listed = false;
  for (auto& s : audioList)
    if (s.get() == audioSource) listed = true;
  if (!listed) audioList.emplace_back(audioSource);
  audioSource->Play();
}

void SoundManager::StopSound(engine::AudioSource* audioSource) {
  if (!audioSource) return;
  audioSource->Stop();
  std::erase_if(audioList, [audioSource](auto& s) { return s.get() == audioSource; });
  // SetSound may have disabled the source. Now that it is off the list, a later SetSound would no
  // longer enable it, so that is done here.
  if (!audioSource->enabled()) audioSource->SetEnabled(true);
}

void SoundManager::SetSound(bool off) {
  std::erase_if(audioList, [](auto& s) { return !s; });
  // PlaySound may append to audioList, which would invalidate the iterators, so the loop runs over
  // a copy.
  auto sources = audioList;
  for (auto& ref : sources) {
    engine::AudioSource* source = ref.get();
    if (!source) continue;
    // Switching on enables a source before playing it, and starts every listed source again,
    // including those that had ended by themselves. Only StopSound takes a living source off the
    // list.
    source->SetEnabled(!off);
    if (!off) PlaySound(source);
  }
}

// --- Music ---

void SoundManager::PlayBGM(std::string_view soundName) {
  // Music makes no weighted draw; it takes the first entry of the name.
  const SoundData* entry = GetSoundData(soundName);
  if (!entry) return;
  float volume = entry->volume;
  engine::Ref<engine::AudioClip> clip = entry->clip;
  engine::Ref<SoundManager> self(this);
  MyUtils::Invoke(entry->delay, [self, clip, volume] {
    if (self) self->PlayBGM(clip.get(), volume);
  });
}

void SoundManager::FadeTo(engine::AudioSource& source, MusicFade& fade, float volume, float duration,
                          bool unscaled) {
  // Killing the old fade also clears the stopping flag and keeps its completion callback from
  // stopping a source that has a new target.
  fade.Kill();
  engine::Ref<engine::AudioSource> ref(&source);
  fade.tween = engine::tweens::To([ref] { return ref ? ref->volume : 0.f; },
                                  [ref](float v) {
                                    if (ref) ref->volume = v;
                                  },
                                  volume, duration)
                   .SetUpdate(unscaled)
                   .SetTarget(&source)
                   .SetLink(source);
}

void SoundManager::FadeOutAndStop(engine::AudioSource& source, MusicFade& fade, float duration, bool unscaled) {
  FadeTo(source, fade, 0, duration, unscaled);
  // Must follow FadeTo, whose Kill resets the flag.
  fade.stopping = true;
  engine::Ref<engine::AudioSource> ref(&source);
  engine::Ref<SoundManager> self(this);
  // Points into the manager itself, so the callback may use it only after checking that self is
  // alive.
  MusicFade* which = &fade;
  fade.tween.OnComplete([ref, self, which] {
    if (self) which->stopping = false;
    if (ref) ref->Stop();
  });
}

void SoundManager::PlayBGM(engine::AudioClip* clip, float volume) {
  // Asking for the current track again does not restart it. StopBgm clears curBgm, so after a stop
  // the same clip can start anew.
  if (!clip || clip == curBgm.get()) return;
  lastBgm = curBgm;
  curBgm = clip;
  // The two sources take turns: isCurBgm1 starts false, so the first track goes to bgm1, the
  // second to bgm2, the third to bgm1 again.
  bool playOn1 = !isCurBgm1;
  engine::AudioSource* play = playOn1 ? bgm1.get() : bgm2.get();
  engine::AudioSource* stop = playOn1 ? bgm2.get() : bgm1.get();
  MusicFade& playFade = playOn1 ? fade1_ : fade2_;
  MusicFade& stopFade = playOn1 ? fade2_ : fade1_;
  isCurBgm1 = playOn1;
  // LowerBGMVolume and ResetBGMVolume work from this stored product and do not read the settings
  // again.
  curVolume = GetMusicVolume() * volume;
  if (!play) engine::LogError("the sound manager is missing a music source");
  if (play) {
    playFade.Kill();
    play->SetClip(clip);
    // Silent before Play below, so the new track rises from 0 and does not start with a burst at
    // the old volume.
    play->volume = 0;
    FadeTo(*play, playFade, curVolume, crossFadeBgmTime, false);
  }
  if (stop && stop->isPlaying()) FadeOutAndStop(*stop, stopFade, crossFadeBgmTime, false);
  if (play) play->Play();
}

void SoundManager::LowerBGMVolume(float rate) {
  // A source fading out to stop is skipped, because FadeTo would cancel its stop and bring the old
  // track back. With curVolume 0.4 and a rate of 0.5, the current track goes to 0.2.
  for (auto [source, fade] : {std::pair{bgm1.get(), &fade1_}, std::pair{bgm2.get(), &fade2_}})
    if (source && source->isPlaying() && !fade->stopping) FadeTo(*source, *fade, curVolume * rate, fadeBgmTime, true);
}

void SoundManager::ResetBGMVolume() {
  for (auto [source, fade] : {std::pair{bgm1.get(), &fade1_}, std::pair{bgm2.get(), &fade2_}})
    if (source && source->isPlaying() && !fade->stopping) FadeTo(*source, *fade, curVolume, fadeBgmTime, true);
}

void SoundManager::StopBgm() {
  lastBgm = curBgm;
  bool paused = GamePaused();
  for (auto [source, fade] : {std::pair{bgm1.get(), &fade1_}, std::pair{bgm2.get(), &fade2_}}) {
    if (!source) continue;
    // In a paused run the music is cut at once; otherwise it fades out in unscaled time.
    if (paused) {
      fade->Kill();
      source->Stop();
    } else if (source->isPlaying()) {
      FadeOutAndStop(*source, *fade, fadeBgmTime, true);
    }
  }
  curBgm = nullptr;
}

// --- SpawnSound ---

void SpawnSound::OnSpawned(engine::Pool*) {
  isSpawned = true;
  SoundManager* manager = SoundManager::Instance();
  const SoundData* data = manager ? manager->CurrSoundData() : nullptr;
  if (!data) {
    // Nothing plays, so the next frame returns the player to its pool.
    engine::LogError("a sound player was spawned with no sound to play");
    return;
  }
  float pitch = manager->CurrSoundPitch();
  engine::AudioSource* source = audioSource.get();
  engine::AudioEventEmitter* emitter = audioEmitter.get();
  // A pooled player may last have played the other kind of sound, so each branch silences the part
  // it does not use.
  if (data->MiddlewareEvent.empty()) {
    if (emitter) emitter->Stop();
    if (source) {
      source->SetClip(data->clip.get());
      source->pitch = pitch;
      source->volume = data->volume * SoundManager::GetSoundEffectVolume();
      source->loop = data->loop;
      source->SetTime(data->offset);
      source->Play();
    }
  } else {
    if (engine::DebugLogOn()) engine::LogDebug("play sound event " + data->MiddlewareEvent);
    if (source) {
      source->Stop();
      // Clearing the clip matters: Update and OnDespawned take a source with a clip as the one in
      // use, and would otherwise watch it and not the emitter.
      source->SetClip(nullptr);
    }
    if (emitter) {
      emitter->eventPath = data->MiddlewareEvent;
      // When the lookup fails nothing plays, and Update then returns the player. For an event only
      // the effect volume is applied; the entry's volume, pitch, loop and offset are not passed
      // on.
      if (emitter->Lookup()) {
        emitter->Play();
        emitter->SetVolume(emitter->GetVolume() * SoundManager::GetSoundEffectVolume());
      }
    }
  }
}

void SpawnSound::Update() {
  if (!isSpawned || !needCheckDespawn) return;
  engine::AudioSource* source = audioSource.get();
  engine::AudioEventEmitter* emitter = audioEmitter.get();
  // With neither a clip nor an emitter this is false, so an empty player also goes back to the
  // pool.
  bool playing = source && source->clip ? source->isPlaying() : emitter && emitter->IsPlaying();
  if (playing) return;
  SoundsPool().Despawn(gameObject());
  isSpawned = false;
}

void SpawnSound::OnDespawned(engine::Pool*) {
  engine::AudioSource* source = audioSource.get();
  if (source && source->clip)
    source->Stop();
  else if (engine::AudioEventEmitter* emitter = audioEmitter.get())
    emitter->Stop();
  isSpawned = false;
}

void SpawnSound::Stop() {
  if (engine::AudioEventEmitter* emitter = audioEmitter.get()) emitter->Stop();
  if (engine::AudioSource* source = audioSource.get()) source->Stop();
}

// --- AudioVolume ---

float AudioVolume::VolumeAt(float distance, float minDistance, float maxDistance) {
  // Between the bounds the volume falls linearly: with 5 and 15, a distance of 8 gives 1 - 3/10 =
  // 0.7. The two tests also keep the divisor from being 0, since with equal bounds every distance
  // is caught by one of them.
  if (distance > maxDistance) return 0;
  if (distance <= minDistance) return 1;
  return 1 - (distance - minDistance) / (maxDistance - minDistance);
}

void AudioVolume::Update() {
  const engine::Transform* player = RunPlayer();
  engine::AudioSource* source = audioSource.get();
  // Without a run or a player the source keeps the volume it last had.
  if (!player || !source) return;
  float distance = std::fabs(player->position().x - source->transform().position().x);
  source->volume = VolumeAt(distance, minDistance, maxDistance);
}

// --- AutoAudioPlay ---

void AutoAudioPlay::OnEnable() {
  SoundManager* manager = SoundManager::Instance();
  if (!manager) {
    engine::LogWarning("no sound manager to play \"" + audioname + "\" for \"" + gameObject().name() + "\"");
    return;
  }
  if (randlist.empty()) {
    manager->Play(audioname);
  } else {
    // The upper bound is exclusive: three names give an index from 0 to 2.
    int i = engine().random().Range(0, static_cast<int>(randlist.size()));
    manager->Play(randlist[static_cast<size_t>(i)]);
  }
}

}  // namespace game
