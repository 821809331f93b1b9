#pragma once
// The intro video's screen: plays the video with its own music at three
// speeds (1, 1.5, 2), can skip to the end, and reports the viewing as the
// analytics event "game_video". The first-start utility shows it
// (StartGameUtility::PlayVideo) when data or a code patch wires the video in.
#include <limits>

#include "engine/audio.h"
#include "engine/game_object.h"
#include "engine/ui.h"
#include "engine/video.h"

namespace game {

class VideoController : public engine::Component {
  ENGINE_CLASS(VideoController, engine::Component)

  enum class VideoState { Start = 0, Pause = 1, UnPause = 2, Finish = 3, ChangeSpeed = 4, Skip = 5 };

  engine::Ref<engine::VideoPlayer> player;
  engine::Ref<engine::AudioSource> music;
  engine::Ref<engine::Text> speedText;
  float baseVideoSpeed = 1;
  // The video time (seconds) at which the music stops.
  float stopAt = std::numeric_limits<float>::infinity();
  int speedMode = 0;  // 0, 1 or 2
  int timer = 180;
  engine::Ref<engine::GameObject> skipButton;

  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;

  // 1 + 0.5 × speedMode.
  float GetSpeed() const;
  // The current frame / the frame count, clamped to 0..1 (0 without frames).
  float GetProgress() const;
  void ChangeSpeed();
  // Jumps to the last frame, which ends the video.
  void Skip();
  void SkipButtonAppear();
  void Log(VideoState videoState);
};

}  // namespace game
