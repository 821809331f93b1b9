#pragma once
// The video player stand-in: no pictures are decoded. A clip is a length
// and a frame rate; while a player plays, its clock runs on the real
// (unscaled) frame time × playbackSpeed, so a video plays on while the game
// is paused. Reaching the end stops the player and raises loopPointReached
// once (a looping player starts over and raises it at every end). Setting
// the time or frame to the end of a playing video ends it in the player's
// next update.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/data_asset.h"
#include "engine/game_object.h"

namespace engine {

class VideoClip : public DataAsset {
  ENGINE_CLASS(VideoClip, DataAsset)

  double length = 0;      // seconds
  float frameRate = 30;  // frames per second

  uint64_t frameCount() const;
};

class VideoPlayer : public Component {
  ENGINE_CLASS(VideoPlayer, Component)

  Ref<VideoClip> clip;
  float playbackSpeed = 1;
  bool isLooping = false;
  // Called at the end of the video with the player.
  std::vector<std::function<void(VideoPlayer*)>> loopPointReached;

  // Plays from where it stands (the start once it ended); nothing without a clip.
  void Play();
  // Keeps the position.
  void Pause();
  // Back to the start.
  void Stop();
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return !playing_ && time_ > 0; }

  double time() const { return time_; }
  // Clamped to the clip.
  void SetTime(double seconds);
  // The frame shown: the time × the frame rate, rounded down.
  int64_t frame() const;
  void SetFrame(int64_t frame);
  uint64_t frameCount() const { return clip ? clip->frameCount() : 0; }
  double length() const { return clip ? clip->length : 0; }

  void Update() override;

 private:
  void ReachEnd();
  double time_ = 0;
  bool playing_ = false;
};

}  // namespace engine
