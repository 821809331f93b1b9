/*
 * Runs a video as a clock: while playing, Update adds frame time to time_ and, at the clip's
 * length, hands over to ReachEnd, which wraps or stops the clock before it calls the listeners.
 * Frame numbers are worked out from time_, never stored.
 */
#include "engine/video.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace engine {

ENGINE_DEFINE_CLASS(VideoClip, "VideoClip") {
  c.Field("length", &VideoClip::length);
  c.Field("frameRate", &VideoClip::frameRate);
}

ENGINE_DEFINE_CLASS(VideoPlayer, "VideoPlayer") {
  c.Field("clip", &VideoPlayer::clip);
  c.Field("playbackSpeed", &VideoPlayer::playbackSpeed);
  c.Field("isLooping", &VideoPlayer::isLooping);
}

uint64_t VideoClip::frameCount() const {
  double frames = std::floor(length * frameRate);
  return frames > 0 ? static_cast<uint64_t>(frames) : 0;
}

void VideoPlayer::Play() {
  if (!clip) return;
  if (time_ >= clip->length) time_ = 0;
  playing_ = true;
}

void VideoPlayer::Pause() { playing_ = false; }

void VideoPlayer::Stop() {
  playing_ = false;
  time_ = 0;
}

void VideoPlayer::SetTime(double seconds) {
  double end = length();
  // std::clamp would let NaN through, so a time that isn't finite, infinity included, becomes 0.
  time_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0, end) : 0.0;
}

int64_t VideoPlayer::frame() const {
  if (!clip) return 0;
  return static_cast<int64_t>(std::floor(time_ * clip->frameRate));
}

void VideoPlayer::SetFrame(int64_t frame) {
  if (!clip || clip->frameRate <= 0) return;
  // The last frame counts as the end of the video.
  if (frame >= static_cast<int64_t>(frameCount())) {
    time_ = clip->length;
    return;
  }
  SetTime(static_cast<double>(frame) / clip->frameRate);
}

void VideoPlayer::Update() {
  if (!playing_ || !clip) return;
  if (time_ < clip->length) time_ += static_cast<double>(engine().time().unscaledDeltaTime) * playbackSpeed;
  if (time_ >= clip->length) ReachEnd();
}

void VideoPlayer::ReachEnd() {
  if (isLooping && clip->length > 0) {
    // Keeps the overshoot: 10.3 in a 10 second clip goes on from 0.3.
    time_ = std::fmod(time_, clip->length);
  } else {
    time_ = clip->length;
    playing_ = false;
  }
  // A copy, so a listener may change the list during the calls; the clock is settled by now, so a
  // listener's Play or Stop holds.
  auto calls = loopPointReached;
  for (auto& call : calls)
    if (call) call(this);
}

}  // namespace engine
