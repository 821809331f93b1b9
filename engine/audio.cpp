/*
 * Reads WAV and Ogg Vorbis headers, keeps the record of playing voices, and lets sources and bank
 * events start and stop them. Sources and emitters hold only integer voice ids; StartVoice hands
 * one out, and the calls that take an id look the voice up anew. Advance runs as an Input-phase
 * hook each frame, moves voices on by their owner's current levels and passes those levels to the
 * backend. Banks hold counted uses of their clips, which go back when the bank is unloaded or the
 * system shuts down. Shutdown refuses new voices first, then stops the old ones, releases clips
 * and replaces the backend.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/json_limits.h"
#include "engine/log.h"

namespace engine {

// The length, frequency and channels of a packaged sound are filled in by ReadSoundFileInfo from
// the file's bytes, not from its asset document.
ENGINE_DEFINE_CLASS(AudioClip, "AudioClip") {
  c.Field("file", &AudioClip::file);
  c.Field("length", &AudioClip::length);
  c.Field("frequency", &AudioClip::frequency);
  c.Field("channels", &AudioClip::channels);
}

ENGINE_DEFINE_CLASS(AudioSource, "AudioSource") {
  c.Field("clip", &AudioSource::clip);
  c.Field("volume", &AudioSource::volume);
  c.Field("pitch", &AudioSource::pitch);
  c.Field("loop", &AudioSource::loop);
}

// Only the path is registered. The found path, the event's levels and the voice id are run-time
// state that Lookup and Play set again.
ENGINE_DEFINE_CLASS(AudioEventEmitter, "AudioEventEmitter") { c.Field("eventPath", &AudioEventEmitter::eventPath); }

namespace {

constexpr size_t kStartedKept = 256;
// The SDL backend clamps to a constant of its own with the same value. If the two differed, the
// recorded time and the heard sound would drift apart at high pitch.
constexpr float kMaxPitch = 3;

// Little-endian read: 44 AC 00 00 gives 172 × 256 + 68 = 44100. The casts through unsigned char
// keep bytes from 0x80 up from being sign-extended where char is signed. Nothing is bounds-checked
// here, so the caller must know that at + 4 bytes exist.
uint32_t Le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// The result is signed so that a granule position of all one bits reads as -1, which ReadOgg tests
// for.
int64_t Le64(std::string_view b, size_t at) {
  return static_cast<int64_t>(static_cast<uint64_t>(Le32(b, at)) | static_cast<uint64_t>(Le32(b, at + 4)) << 32);
}

// Walks the chunks after the 12-byte RIFF header until "data". The format chunk must come first,
// since the length needs its rate and block size. Writes to clip only on success.
bool ReadWav(std::string_view b, AudioClip& clip, std::string& error) {
  if (b.size() < 12 || b.substr(8, 4) != "WAVE") {
    error = "not a WAV file";
    return false;
  }
  size_t at = 12;
  uint32_t rate = 0, blockAlign = 0, channels = 0;
  bool haveFmt = false;
  while (at + 8 <= b.size()) {
    std::string_view id = b.substr(at, 4);
    uint64_t size = Le32(b, at + 4);
    at += 8;
    // Never reads past the bytes at hand: a chunk that claims 1000 bytes with 600 left counts as
    // 600.
    uint64_t available = std::min<uint64_t>(size, b.size() - at);
    if (id == "fmt ") {
      // The fields read below end at byte 14 of the chunk, and a PCM format chunk has 16. A
      // shorter one ends the walk and is reported as missing sound data.
      if (available < 16) break;
      channels = Le16(b, at + 2);
      rate = Le32(b, at + 4);
      blockAlign = Le16(b, at + 12);
      haveFmt = true;
    } else if (id == "data") {
      // Rate and block size are divisors below, so zeros are refused here.
      if (!haveFmt || rate == 0 || blockAlign == 0 || channels == 0) {
        error = "WAV file without a usable format before its data";
        return false;
      }
      // A writer that streamed may leave a size larger than the file.
      uint64_t frames = available / blockAlign;
      clip.frequency = static_cast<int>(rate);
      clip.channels = static_cast<int>(channels);
      // Example: 176400 data bytes at 4 bytes a frame are 44100 frames, and at a rate of 44100
      // that is 1 second. The division is done in double so that long files keep their precision.
      clip.length = static_cast<float>(static_cast<double>(frames) / rate);
      return true;
    }
    // An odd size of 5 moves on by 6. A size beyond the end of the file makes the loop condition
    // fail and ends the walk.
    at += size + (size & 1);  // chunks are padded to even sizes
  }
  error = "WAV file without sound data";
  return false;
}

// Takes the format from the first page and the length from the last usable one, so no audio is
// decoded. Writes to clip only on success.
bool ReadOgg(std::string_view b, AudioClip& clip, std::string& error) {
  // First page: the Vorbis identification header gives channels and rate.
  if (b.size() < 28) {
    error = "Ogg file too short";
    return false;
  }
  // Byte 26 counts the entries of the segment table that follows the 27-byte page header. With one
  // segment the first packet starts at 28, its channel count is at 39 and its rate at 40 to 43.
  size_t segments = static_cast<unsigned char>(b[26]);
  size_t packet = 27 + segments;
  if (packet + 16 > b.size() || b[packet] != 1 || b.substr(packet + 1, 6) != "vorbis") {
    error = "not an Ogg Vorbis file";
    return false;
  }
  // Identifies the logical stream, so that the search below takes no page of another stream in the
  // same file.
  uint32_t serial = Le32(b, 14);
  uint32_t channels = static_cast<unsigned char>(b[packet + 11]);
  uint32_t rate = Le32(b, packet + 12);
  if (rate == 0 || channels == 0) {
    error = "Ogg Vorbis file with no sample rate or channels";
    return false;
  }
  // Last page of the stream: its granule position is the sample count.
  for (size_t at = b.size() >= 27 ? b.size() - 27 : 0;; --at) {
    // Searches backwards from the last place where a whole 27-byte page header fits, so both reads
    // stay inside the file.
    if (b.compare(at, 4, "OggS") == 0 && Le32(b, at + 14) == serial) {
      int64_t granule = Le64(b, at + 6);
      // A granule position of -1 marks a page on which no packet ends. It has no sample count, so
      // the search goes on to an earlier page.
      if (granule >= 0) {
        clip.frequency = static_cast<int>(rate);
        clip.channels = static_cast<int>(channels);
        // Example: granule position 96000 at a rate of 48000 gives 2 seconds.
        clip.length = static_cast<float>(static_cast<double>(granule) / rate);
        return true;
      }
    }
    // The index is unsigned: the loop must leave at 0, before the decrement would wrap around.
    if (at == 0) break;
  }
  error = "Ogg Vorbis file without a finished page";
  return false;
}

// "Assets/Audio/Hit.asset" + "../Wav/hit.wav" -> "Assets/Wav/hit.wav".
bool ResolveRelative(const std::string& assetAddress, const std::string& file, std::string& out) {
  // Package addresses use forward slashes and are relative, so absolute paths and backslashes are
  // refused.
  if (file.empty() || file.front() == '/' || file.find('\\') != std::string::npos) return false;
  std::vector<std::string> parts;
  size_t slash = assetAddress.rfind('/');
  std::string base = slash == std::string::npos ? std::string() : assetAddress.substr(0, slash);
  // Appends the parts of text to the shared parts list. For the example above, the base leaves
  // Assets, Audio; then ".." removes Audio, and Wav and hit.wav are added. Empty parts fail, so
  // "a//b" and a trailing slash are refused.
  auto split = [&](const std::string& text, bool allowClimb) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      std::string part = text.substr(start, end - start);
      if (part.empty()) return false;
      if (part == "..") {
        // A climb with no folder left would leave the package. The base itself may not contain
        // ".." at all.
        if (!allowClimb || parts.empty()) return false;
        parts.pop_back();
      } else if (part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    return true;
  };
  if (!base.empty() && !split(base, false)) return false;
  if (!split(file, true) || parts.empty()) return false;
  out.clear();
  for (auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return true;
}

}  // namespace

// Chooses the reader by the first four bytes, not by the file's extension. On failure clip is left
// as it was and error says why.
bool ReadSoundFileInfo(std::string_view bytes, AudioClip& clip, std::string& error) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF") return ReadWav(bytes, clip, error);
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "OggS") return ReadOgg(bytes, clip, error);
  error = "not a WAV or Ogg Vorbis file";
  return false;
}

// --- AudioSystem ---

AudioSystem::AudioSystem(Engine& engine) : engine_(engine), backend_(std::make_unique<SilentAudioBackend>()) {
  ContentManager& content = engine_.content();
  // Each step relies on the checks before it, and the code goes on as though Fail does not return.
  content.RegisterKind("audio", [&content](const nlohmann::json& doc, FieldReadContext& reader) -> std::unique_ptr<Object> {
    for (auto& [key, v] : doc.items())
      if (key != "type" && key != "file") reader.Fail("an audio asset has no member \"" + key + "\"");
    if (!doc.contains("file") || !doc["file"].is_string() || doc["file"].get<std::string>().empty())
      reader.Fail("an audio asset needs the \"file\" of its sound");
    std::string file = doc["file"].get<std::string>();
    std::string address;
    if (!ResolveRelative(reader.Source(), file, address))
      reader.Fail("\"" + file + "\" is not a path inside the package");
    if (!content.Exists(address)) reader.Fail("no sound file \"" + address + "\" in the mounted packages");
    std::string bytes;
    try {
      bytes = content.ReadFile(address);
    } catch (const AssetError& e) {
      reader.Fail(e.what());
    }
    auto clip = std::make_unique<AudioClip>();
    // Keeps the resolved address, not the relative path of the document: the SDL backend reads the
    // sound by it and keys its decoded chunks with it.
    clip->file = address;
    std::string error;
    if (!ReadSoundFileInfo(bytes, *clip, error)) reader.Fail(address + ": " + error);
    return clip;
  });
  // Voices move on before anything of the frame looks at them.
  hookId_ = engine_.AddHook(Engine::Phase::Input, [this] { Advance(engine_.time().unscaledDeltaTime); });
}

AudioSystem::~AudioSystem() {
  if (!shutDown_)
    for (auto& v : voices_) backend_->Stop(v.id);
}

// Voices already in the record are started on the new device at their present time, so sound joins
// in where the record has got to. The backend being replaced is the silent one, which has nothing
// to stop. Calling it again once open changes nothing.
bool AudioSystem::OpenDevice() {
  if (deviceOpen_) return true;
  if (shutDown_) return false;
  std::string error;
  std::unique_ptr<AudioBackend> device = OpenSdlAudioBackend(engine_.content(), error);
  if (!device) {
    LogWarning("no audio device (" + error + "); sound stays silent");
    return false;
  }
  for (auto& v : voices_)
    if (AudioClip* clip = v.clip.get(); clip && v.owner) device->Start(v.id, *clip, Describe(v));
  backend_ = std::move(device);
  deviceOpen_ = true;
  LogDebug(std::string("audio plays through ") + backend_->name());
  return true;
}

void AudioSystem::Shutdown() {
  if (shutDown_) return;
  // Set before anything is torn down: from here StartVoice returns 0, and LoadBank and OpenDevice
  // answer false.
  shutDown_ = true;
  for (auto& v : voices_) backend_->Stop(v.id);
  voices_.clear();
  for (auto& bank : banks_) ReleaseClips(bank);
  banks_.clear();
  // Destroys the device backend, which closes the device. It holds a reference to the content
  // manager, so this has to happen while that still exists.
  backend_ = std::make_unique<SilentAudioBackend>();
  deviceOpen_ = false;
  engine_.RemoveHook(hookId_);
}

// Id 0 means no voice, as ids count up from 1. The pointer goes into voices_, so starting or
// ending a voice can invalidate it.
AudioSystem::Voice* AudioSystem::FindVoice(int id) {
  if (id == 0) return nullptr;
  for (auto& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

const AudioSystem::Voice* AudioSystem::FindVoice(int id) const {
  return const_cast<AudioSystem*>(this)->FindVoice(id);
}

// Reads the owner's levels afresh on each call. The levels pointer is raw and is followed only
// while the owner reference still answers; without an owner the default levels stay.
VoiceInfo AudioSystem::Describe(const Voice& v) const {
  VoiceInfo info;
  info.id = v.id;
  info.clip = v.clipName;
  info.eventPath = v.eventPath;
  info.time = v.time;
  info.oneShot = v.oneShot;
  info.owner = v.owner.get();
  if (info.owner) {
    VoiceLevels levels = v.levels->Levels();
    // Owner volume 0.8 with scale 0.5 gives 0.4, and 1 with scale 3 is held at 1. Pitch is passed
    // on as it is, and its users clamp it.
    info.volume = mathf::Clamp01(levels.volume * v.volumeScale);
    info.pitch = levels.pitch;
    info.loop = !v.oneShot && levels.loop;
  }
  return info;
}

// Leaves out voices whose owner or clip has gone but which Advance has not yet removed.
std::vector<VoiceInfo> AudioSystem::Voices() const {
  std::vector<VoiceInfo> out;
  for (auto& v : voices_)
    if (v.owner && v.clip) out.push_back(Describe(v));
  return out;
}

int AudioSystem::StartVoice(const AudioClip& clip, AudioVoiceOwner& levels, const Object& owner, float time,
                            bool oneShot, float volumeScale, std::string eventPath) {
  // Both callers pass the same object as levels and owner: one gives the numbers, the other tells
  // whether it still lives. The owner's levels must be set before the call, because the voice is
  // described at once.
  if (shutDown_) return 0;
  // Filled by position, so the values must follow the order of the members of Voice. The time is
  // held within the clip, and a scale that is not finite becomes 0.
  Voice v{nextVoice_++, const_cast<AudioClip*>(&clip), clip.name(), std::move(eventPath), &levels,
          const_cast<Object*>(&owner), mathf::Clamp(time, 0.f, clip.length), oneShot,
          std::isfinite(volumeScale) ? volumeScale : 0.f};
  voices_.push_back(std::move(v));
  VoiceInfo info = Describe(voices_.back());
  started_.push_back(info);
  // The 257th entry pushes out the oldest.
  if (started_.size() > kStartedKept) started_.pop_front();
  backend_->Start(info.id, clip, info);
  return info.id;
}

// Later voices move down one place, so a loop that ends voice i must look at i again instead of
// stepping on. References into voices_ from before the call no longer hold.
void AudioSystem::EndVoice(size_t index) {
  int id = voices_[index].id;
  voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(index));
  backend_->Stop(id);
}

// An id of 0 or of a voice that has already ended matches nothing, so callers may pass stale ids.
void AudioSystem::StopVoice(int voice) {
  for (size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].id == voice) {
      EndVoice(i);
      return;
    }
}

// A voice held at pitch 0 still counts as playing.
bool AudioSystem::IsPlaying(int voice) const {
  const Voice* v = FindVoice(voice);
  return v && v->owner && v->clip;
}

float AudioSystem::VoiceTime(int voice) const {
  const Voice* v = FindVoice(voice);
  return v ? v->time : 0.f;
}

void AudioSystem::SeekVoice(int voice, float time) {
  Voice* v = FindVoice(voice);
  if (!v) return;
  AudioClip* clip = v->clip.get();
  // Seeking to the very end is allowed; the next Advance then ends the voice or wraps it.
  v->time = mathf::Clamp(time, 0.f, clip ? clip->length : 0.f);
  if (clip && v->owner) {
    // The device restarts the voice at its new place.
    VoiceInfo info = Describe(*v);
    backend_->Stop(v->id);
    backend_->Start(v->id, *clip, info);
  }
}

void AudioSystem::Advance(float dt) {
  for (size_t i = 0; i < voices_.size();) {
    Voice& v = voices_[i];
    AudioClip* clip = v.clip.get();
    if (!clip || !v.owner) {  // its clip or its owner is gone
      EndVoice(i);
      continue;
    }
    VoiceLevels levels = v.levels->Levels();
    // With dt 0.5, pitch 5 is held to 3 and moves the voice by 1.5 seconds. A negative pitch
    // counts as 0 and holds it still.
    v.time += dt * mathf::Clamp(levels.pitch, 0.f, kMaxPitch);
    if (v.time >= clip->length) {
      // A clip of length 0 ends even when it loops, since the remainder of a division by 0 is not
      // a number.
      if (!v.oneShot && levels.loop && clip->length > 0) {
        // Keeps the overshoot: 2.2 seconds into a 2-second clip becomes 0.2.
        v.time = std::fmod(v.time, clip->length);
      } else {
        EndVoice(i);
        continue;
      }
    }
    backend_->Update(v.id, Describe(v));
    ++i;
  }
}

// --- Banks ---

bool AudioSystem::LoadBank(std::string_view name, std::string_view text, bool preloadSamples) {
  if (shutDown_) return false;
  // Only the name is compared; the new text is not even parsed.
  if (HasBank(name)) {
    LogDebug("audio bank \"" + std::string(name) + "\" is loaded already");
    return true;
  }
  std::string where = "audio bank \"" + std::string(name) + "\"";
  nlohmann::json doc;
  try {
    doc = ReadJson(text);
  } catch (const JsonReadError& e) {
    LogError(where + ": " + e.what());
    return false;
  }
  auto fail = [&](const std::string& why) {
    LogError(where + ": " + why);
    return false;
  };
  if (!doc.is_object()) return fail("expected an object");
  for (auto& [key, v] : doc.items())
    if (key != "events") return fail("a bank has no member \"" + key + "\"");
  Bank bank;
  bank.name = std::string(name);
  if (doc.contains("events")) {
    const auto& events = doc["events"];
    if (!events.is_array()) return fail("\"events\" must be an array");
    for (size_t i = 0; i < events.size(); ++i) {
      const auto& e = events[i];
      std::string at = "events[" + std::to_string(i) + "]";
      if (!e.is_object()) return fail(at + ": expected an object");
      AudioEventInfo info;
      std::string clipAddress;
      for (auto& [key, v] : e.items()) {
        // Name and type are tested together, so a known member with a wrong type, such as a volume
        // given as text, also ends in the bad member error.
        if (key == "path" && v.is_string() && !v.get<std::string>().empty()) {
          info.path = v.get<std::string>();
        } else if (key == "clip" && v.is_string()) {
          clipAddress = v.get<std::string>();
        } else if (key == "volume" && v.is_number() && std::isfinite(v.get<double>())) {
          // Not limited here: an event volume of 2 at instance volume 0.5 is heard as 1, because
          // Describe clamps the product.
          info.volume = v.get<float>();
        } else if (key == "loop" && v.is_boolean()) {
          info.loop = v.get<bool>();
        } else {
          return fail(at + ": bad member \"" + key + "\"");
        }
      }
      if (info.path.empty() || clipAddress.empty()) return fail(at + ": needs a \"path\" and a \"clip\"");
      // events, clipAddresses and clipLoaded belong together by index and must stay the same
      // length.
      bank.events.push_back(std::move(info));
      bank.clipAddresses.push_back(std::move(clipAddress));
    }
  }
  bank.clipLoaded.assign(bank.events.size(), false);
  // Every clip loads, or the bank keeps nothing.
  for (size_t i = 0; preloadSamples && i < bank.events.size(); ++i) {
    try {
      bank.events[i].clip = engine_.content().Load<AudioClip>(bank.clipAddresses[i]);
      bank.clipLoaded[i] = true;
    } catch (const AssetError& e) {
      // Gives back just the clips flagged so far: if the third fails, the first two are released.
      ReleaseClips(bank);
      return fail(bank.events[i].path + ": " + e.what());
    }
  }
  // The order in banks_ is the order of loading, on which FindEvent relies.
  banks_.push_back(std::move(bank));
  return true;
}

void AudioSystem::UnloadBank(std::string_view name) {
  auto it = std::find_if(banks_.begin(), banks_.end(), [&](const Bank& b) { return b.name == name; });
  if (it == banks_.end()) return;
  // Taken out of the list before its voices end, because its events and addresses are still needed
  // to match voices and release clips.
  Bank bank = std::move(*it);
  banks_.erase(it);
  // What its events play stops with it.
  for (size_t i = 0; i < voices_.size();) {
    bool ofBank = false;
    // Voices of audio sources carry no event path and are left alone. The clip is compared as
    // well, so a voice of another bank's event with the same path but another clip plays on.
    if (!voices_[i].eventPath.empty())
      for (auto& e : bank.events)
        if (e.path == voices_[i].eventPath && e.clip == voices_[i].clip) ofBank = true;
    if (ofBank)
      EndVoice(i);
    else
      ++i;
  }
  ReleaseClips(bank);
}

// One Release for each Load that succeeded. Clearing the flags makes a second call release
// nothing.
void AudioSystem::ReleaseClips(Bank& bank) {
  for (size_t i = 0; i < bank.clipAddresses.size(); ++i)
    if (bank.clipLoaded[i]) engine_.content().Release(bank.clipAddresses[i]);
  bank.clipLoaded.assign(bank.clipAddresses.size(), false);
}

// Counts uses, not distinct clips: two events that share one loaded clip count as 2.
size_t AudioSystem::LoadedBankClipCount() const {
  size_t n = 0;
  for (const Bank& bank : banks_)
    n += static_cast<size_t>(std::count(bank.clipLoaded.begin(), bank.clipLoaded.end(), true));
  return n;
}

bool AudioSystem::HasBank(std::string_view name) const {
  return std::any_of(banks_.begin(), banks_.end(), [&](const Bank& b) { return b.name == name; });
}

// Searches from the newest bank back, and takes the first match within a bank. The pointer refers
// to the bank's own entry, so it must not be kept past UnloadBank.
const AudioEventInfo* AudioSystem::FindEvent(std::string_view path) {
  for (auto bank = banks_.rbegin(); bank != banks_.rend(); ++bank)
    for (size_t i = 0; i < bank->events.size(); ++i) {
      AudioEventInfo& e = bank->events[i];
      if (e.path != path) continue;
      if (!bank->clipLoaded[i]) {
        try {
          e.clip = engine_.content().Load<AudioClip>(bank->clipAddresses[i]);
          bank->clipLoaded[i] = true;
        } catch (const AssetError& error) {
          LogError("audio bank \"" + bank->name + "\": " + e.path + ": " + error.what());
          // Does not fall back to an older bank with the same path. The flag stays false, so the
          // next lookup tries the load again.
          return nullptr;
        }
      }
      return &e;
    }
  return nullptr;
}

// --- AudioSource ---

AudioSystem* AudioSource::System() const { return &engine().audio(); }

// Ends the clip's own voice and forgets a start time set for the old clip; one-shots run on.
void AudioSource::SetClip(AudioClip* newClip) {
  if (voice_) System()->StopVoice(voice_);
  voice_ = 0;
  startTime_ = 0;
  clip = newClip;
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    LogWarning("cannot play the disabled audio source of \"" + gameObject().name() + "\"");
    return;
  }
  AudioSystem* system = System();
  if (voice_) system->StopVoice(voice_);
  voice_ = 0;
  // The start time is used once: after SetTime(2) while stopped, the first Play starts at 2 and
  // the next at 0.
  float start = startTime_;
  startTime_ = 0;
  if (AudioClip* c = clip.get()) voice_ = system->StartVoice(*c, *this, *this, start, false);
}

void AudioSource::Stop() {
  AudioSystem* system = System();
  if (voice_) system->StopVoice(voice_);
  voice_ = 0;
  for (int id : oneShots_) system->StopVoice(id);
  oneShots_.clear();
  startTime_ = 0;
}

void AudioSource::PlayOneShot(AudioClip* oneShotClip, float volumeScale) {
  if (!oneShotClip) {
    LogWarning("a one-shot without a clip on \"" + gameObject().name() + "\"");
    return;
  }
  if (!isActiveAndEnabled()) {
    LogWarning("cannot play the disabled audio source of \"" + gameObject().name() + "\"");
    return;
  }
  AudioSystem* system = System();
  // Drops the ids of finished one-shots, so the list does not grow with every shot.
  std::erase_if(oneShots_, [system](int id) { return !system->IsPlaying(id); });
  int id = system->StartVoice(*oneShotClip, *this, *this, 0, true, volumeScale);
  if (id) oneShots_.push_back(id);
}

bool AudioSource::isPlaying() const {
  AudioSystem* system = System();
  if (system->IsPlaying(voice_)) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(), [system](int id) { return system->IsPlaying(id); });
}

float AudioSource::time() const {
  AudioSystem* system = System();
  // After the clip has run out this gives startTime_, which Play had set back to 0.
  return system->IsPlaying(voice_) ? system->VoiceTime(voice_) : startTime_;
}

void AudioSource::SetTime(float seconds) {
  AudioClip* c = clip.get();
  // Without a clip the range is 0 to 0, so a time set before the clip is assigned is lost.
  float t = mathf::Clamp(std::isfinite(seconds) ? seconds : 0.f, 0.f, c ? c->length : 0.f);
  AudioSystem* system = System();
  if (system->IsPlaying(voice_))
    system->SeekVoice(voice_, t);
  else
    startTime_ = t;
}

void AudioSource::OnDisable() { Stop(); }

// --- AudioEventEmitter ---

AudioSystem* AudioEventEmitter::System() const { return &engine().audio(); }

// Copies the event's levels into the emitter, so Levels() never needs the bank. A failure clears
// the found path, which makes the next Play look again.
bool AudioEventEmitter::Lookup() {
  const AudioEventInfo* e = System()->FindEvent(eventPath);
  if (!e) {
    LogError("audio event not found: \"" + eventPath + "\"");
    foundPath_.clear();
    return false;
  }
  foundPath_ = eventPath;
  eventVolume_ = e->volume;
  eventLoop_ = e->loop;
  return true;
}

void AudioEventEmitter::Play() {
  if (!isActiveAndEnabled()) {
    LogWarning("cannot play the disabled event emitter of \"" + gameObject().name() + "\"");
    return;
  }
  if (foundPath_.empty() || foundPath_ != eventPath) {
    if (!Lookup()) return;
  }
  // Asks again even when the path is known, since the bank may have been unloaded or overridden by
  // a later one since then.
  const AudioEventInfo* e = System()->FindEvent(foundPath_);
  AudioClip* c = e ? e->clip.get() : nullptr;
  if (!c) {
    LogError("audio event \"" + foundPath_ + "\" is no longer loaded");
    foundPath_.clear();
    return;
  }
  eventVolume_ = e->volume;
  eventLoop_ = e->loop;
  // The old instance ends before the new one starts, so an emitter has at most one voice. The
  // volumes are set before StartVoice, which reads them at once.
  Stop();
  instanceVolume_ = 1;
  voice_ = System()->StartVoice(*c, *this, *this, 0, false, 1, foundPath_);
}

void AudioEventEmitter::Stop() {
  if (voice_) System()->StopVoice(voice_);
  voice_ = 0;
}

bool AudioEventEmitter::IsPlaying() const { return System()->IsPlaying(voice_); }

// Negative and non-finite values become 0. There is no upper limit here: 2 on an event of volume
// 0.4 gives 0.8.
void AudioEventEmitter::SetVolume(float v) { instanceVolume_ = std::isfinite(v) ? std::max(0.f, v) : 0.f; }

void AudioEventEmitter::OnDisable() { Stop(); }

}  // namespace engine
