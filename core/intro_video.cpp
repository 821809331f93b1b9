/*
 * Keeps the video, its music and the speed label in step and logs each change in the viewing.
 * speedMode is the shared state: ChangeSpeed advances it, and GetSpeed turns it into the factor
 * for playback, pitch, label and log. The Finish state is logged from outside, by the first-start
 * utility, before it destroys the screen.
 */
#include "core/intro_video.h"

#include "core/log_service.h"
#include "engine/math.h"
#include "engine/number_text.h"

namespace game {

ENGINE_DEFINE_CLASS(VideoController, "VideoController") {
  c.Field("player", &VideoController::player);
  c.Field("music", &VideoController::music);
  c.Field("speedText", &VideoController::speedText);
  c.Field("baseVideoSpeed", &VideoController::baseVideoSpeed);
  c.Field("stopAt", &VideoController::stopAt);
  c.Field("speedMode", &VideoController::speedMode);
  c.Field("timer", &VideoController::timer);
  c.Field("skipButton", &VideoController::skipButton);
}

void VideoController::Start() {
  if (player) player->playbackSpeed = baseVideoSpeed;
  if (music) music->pitch = 1;
  Log(VideoState::Start);
}

void VideoController::Update() {
  // The isPlaying test keeps Stop from being repeated each frame; with the default infinite stopAt
  // this does not cut the music off.
  if (music && player && music->isPlaying() && player->time() >= stopAt) music->Stop();
}

void VideoController::OnApplicationPause(bool paused) { Log(paused ? VideoState::Pause : VideoState::UnPause); }

float VideoController::GetSpeed() const { return 1.f + 0.5f * static_cast<float>(speedMode); }

float VideoController::GetProgress() const {
  if (!player || player->frameCount() == 0) return 0;
  return engine::mathf::Clamp(
      static_cast<float>(player->frame()) / static_cast<float>(player->frameCount()), 0.f, 1.f);
}

void VideoController::ChangeSpeed() {
  // Cycles 0, 1, 2, 0. With baseVideoSpeed 1.2, mode 1 plays the video at 1.5 * 1.2 = 1.8 but the
  // music at 1.5, as the base applies to the video alone.
  speedMode = (speedMode + 1) % 3;
  if (player) player->playbackSpeed = GetSpeed() * baseVideoSpeed;
  if (music) music->pitch = GetSpeed();
  if (speedText) speedText->text = "x " + engine::FormatFloat(GetSpeed());
  Log(VideoState::ChangeSpeed);
}

void VideoController::Skip() {
  if (player) player->SetFrame(static_cast<int64_t>(player->frameCount()));
  Log(VideoState::Skip);
}

void VideoController::SkipButtonAppear() {
  if (skipButton) skipButton->SetActive(true);
}

// Progress goes out as a whole percentage: frame 45 of 180 gives 0.25 and is sent as 25. The state
// is sent as its enum number, so renumbering VideoState changes what the reports mean.
void VideoController::Log(VideoState videoState) {
  LogService::New("game_video")
      .Add("videoid", 1)
      .Add("playspeed", GetSpeed())
      .Add("videoprogress", engine::mathf::RoundToInt(GetProgress() * 100.f))
      .Add("videoresult", static_cast<int>(videoState))
      .Log();
}

}  // namespace game
