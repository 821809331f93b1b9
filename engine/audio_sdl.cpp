// The SDL2_mixer backend. The voice record in AudioSystem decides what
// plays; this only renders it: each voice gets a mixer channel, its volume
// follows the record every frame, and a voice the record ends is halted.
// Clips are decoded on their first play from the content packages and kept.
// Pitch is rendered by resampling the decoded clip (kept per clip and pitch
// step of 0.01); a start time other than 0 plays from that sample on.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/audio.h"
#include "engine/content.h"
#include "engine/log.h"

namespace engine {

namespace {

constexpr int kChannels = 32;
constexpr float kMaxPitch = 3;

// A chunk whose samples we own (resampled or cut), or one the mixer decoded.
struct Chunk {
  Mix_Chunk* chunk = nullptr;
  std::vector<Uint8> samples;  // empty when the mixer owns the buffer
  ~Chunk() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

class SdlAudioBackend : public AudioBackend {
 public:
  SdlAudioBackend(ContentManager& content, bool ownsSubsystem) : content_(content), ownsSubsystem_(ownsSubsystem) {
    Mix_QuerySpec(&frequency_, &format_, &channelCount_);
    Mix_AllocateChannels(kChannels);
    owner_.assign(kChannels, 0);
  }

  ~SdlAudioBackend() override {
    Mix_HaltChannel(-1);
    cut_.clear();
    pitched_.clear();
    decoded_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  const char* name() const override { return "SDL2_mixer"; }

  void Start(int voice, const AudioClip& clip, const VoiceInfo& state) override {
    float speed = std::clamp(state.pitch, 0.f, kMaxPitch);
    if (speed < 0.01f) return;  // a held voice makes no sound
    Chunk* base = Decoded(clip);
    if (!base) return;
    Chunk* pitched = Pitched(clip, *base, speed);
    Mix_Chunk* play = pitched->chunk;
    if (state.time > 0) {
      // Cut from the start sample on: frames of the played (resampled) chunk.
      int frameBytes = FrameBytes();
      Uint32 frames = play->alen / static_cast<Uint32>(frameBytes);
      Uint32 from = std::min<Uint32>(frames, static_cast<Uint32>(state.time / speed * static_cast<float>(frequency_)));
      auto cut = std::make_unique<Chunk>();
      cut->samples.assign(play->abuf + static_cast<size_t>(from) * frameBytes, play->abuf + play->alen);
      if (cut->samples.empty()) return;
      cut->chunk = Mix_QuickLoad_RAW(cut->samples.data(), static_cast<Uint32>(cut->samples.size()));
      if (!cut->chunk) return;
      play = cut->chunk;
      cut_[voice] = std::move(cut);
    }
    int channel = Mix_PlayChannel(-1, play, state.loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) {
      cut_.erase(voice);
      return;  // every channel busy: this voice goes unheard
    }
    owner_[channel] = voice;
    channelOf_[voice] = channel;
    Mix_Volume(channel, Level(state.volume));
  }

  void Update(int voice, const VoiceInfo& state) override {
    int channel = ChannelOf(voice);
    if (channel >= 0) Mix_Volume(channel, Level(state.volume));
  }

  void Stop(int voice) override {
    int channel = ChannelOf(voice);
    if (channel >= 0) {
      Mix_HaltChannel(channel);
      owner_[channel] = 0;
    }
    channelOf_.erase(voice);
    cut_.erase(voice);
  }

 private:
  int FrameBytes() const { return std::max(1, (SDL_AUDIO_BITSIZE(format_) / 8) * channelCount_); }
  static int Level(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
  }

  // The voice's channel while the channel is still its own.
  int ChannelOf(int voice) const {
    auto it = channelOf_.find(voice);
    if (it == channelOf_.end() || owner_[it->second] != voice) return -1;
    return it->second;
  }

  Chunk* Decoded(const AudioClip& clip) {
    auto it = decoded_.find(clip.file);
    if (it != decoded_.end()) return it->second.get();
    auto chunk = std::make_unique<Chunk>();
    try {
      std::string bytes = content_.ReadFile(clip.file);
      SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
      chunk->chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
      if (!chunk->chunk) LogError("cannot decode " + clip.file + ": " + Mix_GetError());
    } catch (const AssetError& e) {
      LogError(std::string("cannot play ") + clip.file + ": " + e.what());
    }
    // A clip that does not decode is not tried again.
    if (!chunk->chunk) chunk.reset();
    return (decoded_[clip.file] = std::move(chunk)).get();
  }

  Chunk* Pitched(const AudioClip& clip, Chunk& base, float speed) {
    int step = static_cast<int>(std::lround(speed * 100));
    if (step == 100 || SDL_AUDIO_BITSIZE(format_) != 16 || !SDL_AUDIO_ISSIGNED(format_)) return &base;
    auto key = std::make_pair(clip.file, step);
    auto it = pitched_.find(key);
    if (it != pitched_.end()) return it->second.get();
    // Linear resampling of interleaved signed 16-bit frames.
    const auto* in = reinterpret_cast<const Sint16*>(base.chunk->abuf);
    size_t channels = static_cast<size_t>(std::max(1, channelCount_));
    size_t inFrames = base.chunk->alen / (2 * channels);
    double ratio = step / 100.0;
    size_t outFrames = static_cast<size_t>(static_cast<double>(inFrames) / ratio);
    auto chunk = std::make_unique<Chunk>();
    chunk->samples.resize(outFrames * channels * 2);
    auto* out = reinterpret_cast<Sint16*>(chunk->samples.data());
    for (size_t f = 0; f < outFrames; ++f) {
      double pos = static_cast<double>(f) * ratio;
      size_t i0 = std::min(inFrames - 1, static_cast<size_t>(pos));
      size_t i1 = std::min(inFrames - 1, i0 + 1);
      double frac = pos - static_cast<double>(i0);
      for (size_t c = 0; c < channels; ++c)
        out[f * channels + c] = static_cast<Sint16>(in[i0 * channels + c] * (1 - frac) + in[i1 * channels + c] * frac);
    }
    if (!chunk->samples.empty())
      chunk->chunk = Mix_QuickLoad_RAW(chunk->samples.data(), static_cast<Uint32>(chunk->samples.size()));
    if (!chunk->chunk) return &base;
    return (pitched_[key] = std::move(chunk)).get();
  }

  ContentManager& content_;
  bool ownsSubsystem_;
  int frequency_ = 44100;
  Uint16 format_ = AUDIO_S16SYS;
  int channelCount_ = 2;
  std::vector<int> owner_;  // channel -> voice
  std::unordered_map<int, int> channelOf_;
  std::unordered_map<std::string, std::unique_ptr<Chunk>> decoded_;
  std::map<std::pair<std::string, int>, std::unique_ptr<Chunk>> pitched_;
  std::unordered_map<int, std::unique_ptr<Chunk>> cut_;  // by voice
};

}  // namespace

std::unique_ptr<AudioBackend> OpenSdlAudioBackend(ContentManager& content, std::string& error) {
  bool ownsSubsystem = false;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("SDL audio: ") + SDL_GetError();
      return nullptr;
    }
    ownsSubsystem = true;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    error = std::string("SDL2_mixer: ") + Mix_GetError();
    Mix_Quit();
    if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudioBackend>(content, ownsSubsystem);
}

}  // namespace engine
