#pragma once
// Story dialogs: a box with the speaker's icon and name and one line of text
// that types itself out; a tap goes on to the next line, and after the last
// the box closes. Trees drive it (PlayDialog, PauseDialog, SetDialogBoxPos)
// and wait for what it broadcasts (WaitForDialogState).
//
// - A conversation is a DialogData asset at "Assets/Data/Dialogs/<name>.asset"
//   holding localisation terms: its lines name their speaker by index.
// - The box is one object made on first use from the template
//   "Assets/Prefabs/GamePlay/DialogManager.prefab"; the dialog terms come
//   with "Assets/Data/Localization_Dialogs.prefab", copied into the scene
//   when the box is made. Instance is the live box, empty until then.
// - Bus events, one int argument (the line index): "BeforeDialog" before a
//   line shows, "AfterDialog" once it is typed out, "DialogEnd" (-1) once
//   the box has finished closing. Nothing here sends "DialogStart".
// - A line: the box hides first when the speaker changes (and shows again
//   after placement and tint have changed); a held dialog (isPaused) stops
//   before the box shows and before the tap is offered, never in the
//   typing, and hides the box while held. Typing shows the markup-keeping
//   prefix of the line, one visible character per timePerChar seconds.
// - The tweens and the typing run in scaled time: the box stands still while
//   the game is paused.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/animation_curve.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

// Each member's name is also a bus event with the line index.
enum class DialogState : int { DialogStart = 0, BeforeDialog = 1, AfterDialog = 2, DialogEnd = 3 };
const char* DialogStateName(DialogState state);

enum class DialogBoxType : int { SimpleEnemyTalk = 0, SimpleCharacterTalk = 1, FullPage = 2 };

// One speaker of a conversation.
struct SpriteLookUp : engine::Reflectable {
  ENGINE_CLASS(SpriteLookUp, engine::Reflectable)

  std::string nameRefer;  // term of the speaker's name
  std::string sprite;     // address of the speaker's icon; empty: no icon
  engine::Color color{1, 1, 1, 1};
  DialogBoxType boxType = DialogBoxType::SimpleEnemyTalk;
};

// One authored line.
struct DialogLine : engine::Reflectable {
  ENGINE_CLASS(DialogLine, engine::Reflectable)

  int32_t speakerId = 0;
  std::string lineRefer;  // term of the line's text
};

// One line ready to show.
struct Dialog {
  std::string speaker;
  std::string sprite;
  DialogBoxType boxType = DialogBoxType::SimpleEnemyTalk;
  std::string lineText;
  engine::Color color{1, 1, 1, 1};
};

// A conversation, as designers write it:
//   {"type": "configuration", "class": "DialogData", "fields": {
//     "speakers": [{"nameRefer": "Speaker_Sage", "sprite": "", "color": [1, 1, 1, 1], "boxType": "SimpleEnemyTalk"}],
//     "lines": [{"speakerId": 0, "lineRefer": "Dialog_Intro_0"}]}}
class DialogData : public HotfixSO {
  ENGINE_CLASS(DialogData, HotfixSO)

  std::vector<DialogLine> lines;
  std::vector<SpriteLookUp> speakers;

  // The lines translated; fails (std::out_of_range naming the line) when a
  // line names a speaker the list lacks.
  std::vector<Dialog> LoadDialogs() const;
};

class DialogManager : public HotfixBehaviour {
  ENGINE_CLASS(DialogManager, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/DialogManager.prefab";
  static constexpr const char* kLocalizationAddress = "Assets/Data/Localization_Dialogs.prefab";
  static constexpr const char* kDialogFolder = "Assets/Data/Dialogs/";
  static constexpr float kFastModeTimePerChar = 0.005f;

  // The live box, or null.
  static DialogManager* Instance() { return instance_.get(); }
  // Whether a story dialog is up: a box exists and is active and enabled
  // (the game then does not pause when sent to the background).
  static bool IsDialogActive();

  // Anchor heights of the top and the bottom box as fractions of the box's
  // canvas height; each line reads them as it is placed.
  inline static float topTrailViewportPos = 0.8f;
  inline static float botTrailViewportPos = 0.2f;

  // --- Set in the template ---
  engine::Ref<engine::RectTransform> root;
  engine::Ref<engine::Image> topTrail;
  engine::Ref<engine::Image> bottomTrail;
  engine::Ref<engine::Image> box;
  engine::Ref<engine::Image> speakerIcon;
  engine::Ref<engine::Text> speakerName;
  engine::Ref<engine::Text> dialogLineText;
  engine::Ref<engine::GameObject> canClickObj;
  engine::Ref<engine::Button> nextButton;
  float showTime = 0.25f;
  float hideTime = 0.25f;
  float slowTimePerChar = 0.1f;
  float fastTimePerChar = 0.05f;
  float timePerChar = 0.05f;
  engine::AnimationCurve showEaseCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  engine::AnimationCurve hideEaseCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  // The developer speed toggle, shown only in develop mode.
  engine::Ref<engine::Button> skipButton;
  engine::Ref<engine::Text> skipText;

  // --- State ---
  bool _isPaused = false;
  bool fastMode = false;
  std::vector<Dialog> dialogs;
  int32_t curIndex = 0;
  std::string lastSpeakerName;

  // Plays the conversation of that name, making the box first when there is
  // none.
  static void Show(const std::string& dialogRefer);
  // Makes the box (and the dialog terms), then shows the conversation.
  static void Load(const std::string& dialogRefer);
  static void Hide();

  void ShowDialog(std::vector<Dialog> lines);
  engine::Routine PlayLine(int32_t index);
  void PlayNext();
  void HideDialog();

  bool isPaused() const { return _isPaused; }
  void isPaused(bool value);
  engine::Vector2 canvasSize() const;
  int32_t CurIndex() const { return curIndex; }
  int32_t TotalLineCount() const { return static_cast<int32_t>(dialogs.size()); }
  // The box counts as shown while its scale is above half.
  bool IsBoxVisible() const;

  void Awake() override;

 private:
  void ToggleSpeed();
  engine::Transform* RootTransform() const;
  engine::Routine HideBox();

  inline static engine::Ref<DialogManager> instance_;
  float languageTimePerChar_ = 0.05f;
  engine::Tween boxTween_;
  engine::Tween closeTween_;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::DialogState, {"DialogStart", 0}, {"BeforeDialog", 1}, {"AfterDialog", 2}, {"DialogEnd", 3})
ENGINE_ENUM_NAMES(game::DialogBoxType, {"SimpleEnemyTalk", 0}, {"SimpleCharacterTalk", 1}, {"FullPage", 2})
