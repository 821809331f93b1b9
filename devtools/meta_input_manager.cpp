/*
 * Lets a developer change saved currencies and progress by typing a line in the menu. Enter only
 * stores the text in submitted_; the next LateUpdate picks it up in CheckCmdInput, hides the field
 * and hands the line to ExecuteCmd, which edits SaveData. The execute button goes through the same
 * CheckCmdInput, but at once. Awake has to find the field and button already assigned, because
 * that is where both listeners are attached.
 */
#include "devtools/meta_input_manager.h"

#include <cstdint>
#include <limits>

#include "core/app_manager.h"
#include "core/log_service.h"
#include "core/save_data.h"
#include "engine/log.h"
#include "ui/menu/meta_game_ui.h"

namespace game {

ENGINE_DEFINE_CLASS(MetaInputManager, "MetaInputManager") {
  c.Field("cmdInput", &MetaInputManager::cmdInput);
  c.Field("executeButton", &MetaInputManager::executeButton);
  c.Field("helpText", &MetaInputManager::helpText);
}

engine::InputField* MetaInputManager::CmdInput() {
  MetaInputManager* self = Instance();
  return self ? self->cmdInput.get() : nullptr;
}

engine::Button* MetaInputManager::ExecuteButton() {
  MetaInputManager* self = Instance();
  return self ? self->executeButton.get() : nullptr;
}

// Outside develop mode this answers true before looking at any field. A console field that is
// focused but inactive in the hierarchy does not mask by itself.
bool MetaInputManager::IsInputMasked() {
  if (!AppManager::DevelopMode()) return true;
  engine::InputField* field = CmdInput();
  return (field && field->gameObject().activeInHierarchy() && field->isFocused()) || TextFieldHasFocus();
}

void MetaInputManager::Awake() {
  Singleton<MetaInputManager>::Awake();
  // The listeners capture a Ref instead of a raw this, so a call that arrives after the console is
  // gone finds null and does nothing.
  engine::Ref<MetaInputManager> self(this);
  if (engine::InputField* field = cmdInput.get())
    submitListener_ = field->onSubmit.AddListener([self](const std::string& text) {
      if (MetaInputManager* console = self.get()) console->submitted_ = text + "\n";
    });
  if (engine::Button* button = executeButton.get())
    clickListener_ = button->onClick.AddListener([self] {
      if (MetaInputManager* console = self.get()) console->Execute();
    });
}

void MetaInputManager::Start() { UpdateHelp(); }

void MetaInputManager::OnDestroy() {
  // The ids were issued by the field and button seen in Awake, so those two references must not be
  // swapped during the console's life.
  if (engine::InputField* field = cmdInput.get()) field->onSubmit.RemoveListener(submitListener_);
  if (engine::Button* button = executeButton.get()) button->onClick.RemoveListener(clickListener_);
}

// The field is made active before it is given the focus. Dropping submitted_ here keeps an earlier
// line from running as soon as the field reopens.
void MetaInputManager::ActiveInput() {
  MetaInputManager* self = Instance();
  engine::InputField* field = CmdInput();
  if (!self || !field) return;
  field->gameObject().SetActive(true);
  if (engine::Button* button = self->executeButton.get()) button->gameObject().SetActive(true);
  field->SetText("");
  self->submitted_.reset();
  field->ActivateInputField();
  self->UpdateHelp();
}

void MetaInputManager::Execute() {
  engine::InputField* field = cmdInput.get();
  if (!field) return;
  // This replaces an Enter still waiting from the same frame, so the line runs once: CheckCmdInput
  // empties submitted_, and the following LateUpdate finds nothing to run.
  submitted_ = field->text() + "\n";
  CheckCmdInput();
}

void MetaInputManager::LateUpdate() {
  if (AppManager::DevelopMode()) CheckCmdInput();
  // Called in every mode and every frame, so the help also follows a field that was shown or
  // hidden from elsewhere.
  UpdateHelp();
}

void MetaInputManager::Hide() {
  if (engine::InputField* field = cmdInput.get()) {
    field->SetText("");
    field->DeactivateInputField();
    field->gameObject().SetActive(false);
  }
  if (engine::Button* button = executeButton.get()) button->gameObject().SetActive(false);
}

void MetaInputManager::CheckCmdInput() {
  engine::InputField* field = cmdInput.get();
  if (!field) return;
  // An optional tells "nothing submitted" from "empty line submitted": Enter on an empty field
  // stores "\n", which still closes the console.
  if (field->gameObject().activeInHierarchy() && submitted_) {
    const std::string cmd = SubmittedCommand(*submitted_);
    // The line is copied out and submitted_ cleared before the command runs, so one submission
    // cannot run twice.
    submitted_.reset();
    Hide();
    ExecuteCmd(cmd);
    UpdateHelp();
  } else if (!field->gameObject().activeInHierarchy()) {
    submitted_.reset();
    if (GetKeyDown("/")) ActiveInput();
  }
}

namespace {

// value + amount, stopped at the ends of the int range.
int AddClamped(int value, int32_t amount) {
  // The sum is made in 64 bits because int overflow is undefined. For example, 2147483600 + 100
  // gives 2147483700, which is above 2147483647, so 2147483647 is returned.
  const int64_t sum = static_cast<int64_t>(value) + amount;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

void LogItemChange(int itemType, int prev, int latest) {
  LogService::New("game_item_change")
      .Add("itemtype", itemType)
      .Add("prev", prev)
      .Add("change", static_cast<int64_t>(latest) - prev)
      .Add("latest", latest)
      .Add("reason", PlayerItemChangeReason::GMCmd)
      .Add("subreason", "null")
      .Log();
}

}  // namespace

// The first word picks the branch and the second is parsed once for all of them. "coin 50" gives
// name "coin" and arg 50; a bare "coin" leaves arg empty and changes nothing, while "reset" never
// looks at arg.
void MetaInputManager::ExecuteCmd(const std::string& cmd) {
  const std::vector<std::string> t = SplitCommandLine(cmd);
  if (t.empty()) return;
  const std::string& name = t[0];
  const std::optional<int32_t> arg = IntArgument(t, 1);
  if (IsCommand(name, {"coin", "c"})) {
    if (!arg) return;
    const int prev = SaveData::currencyLeft();
    SaveData::currencyLeft(AddClamped(prev, *arg));
    MetaGameUI::RefreshTopBar();
    // The balance is read back after the write, so the event reports what was stored and not what
    // was typed.
    LogItemChange(0, prev, SaveData::currencyLeft());
  } else if (IsCommand(name, {"energy", "e"})) {
    if (!arg) return;
    const int prev = SaveData::energyLeft();
    SaveData::energyLeft(AddClamped(prev, *arg));
    MetaGameUI::RefreshTopBar();
    LogItemChange(2, prev, SaveData::energyLeft());
  } else if (IsCommand(name, {"gem", "g"})) {
    if (!arg) return;
    SaveData::gemLeft(AddClamped(SaveData::gemLeft(), *arg));
    MetaGameUI::RefreshTopBar();
  } else if (IsCommand(name, {"unlock", "ul"})) {
    if (!arg) return;
    SaveData::ChapterUnlock(*arg <= 0 ? 1 : *arg);
  } else if (IsCommand(name, {"reset", "re"})) {
    SaveData::UserInfo().Delete("UserInfo");
  }
  // "mat" and "m" do nothing; neither does any other command.
}

std::string MetaInputManager::HelpText() {
  std::string s;
  s += "\n全部命令格式:\n";
  s += "----添加金币----\n";
  s += "    coin(c) [数量]\n\n";
  s += "----添加能量----\n";
  s += "    energy(e) [数量]\n\n";
  s += "----添加宝石----\n";
  s += "    gem(g) [数量]\n\n";
  s += "----解锁关卡----\n";
  s += "    unlock(ul) [最大章节]\n\n";
  s += "----重置游戏进度----\n";
  s += "    reset(re) [无需参数]\n\n";
  return s;
}

// The label's own active flag is compared with the field's visibility in the hierarchy, so hiding
// a parent of the field hides the help too. SetActive is called only on a difference, and a hidden
// label skips the text and placement work.
void MetaInputManager::UpdateHelp() {
  engine::Text* help = helpText.get();
  if (!help) return;
  engine::InputField* field = cmdInput.get();
  const bool show = field && field->gameObject().activeInHierarchy();
  if (help->gameObject().activeSelf() != show) help->gameObject().SetActive(show);
  if (!show) return;
  help->text = HelpText();
  help->color = {1, 0, 0, 1};
  PlaceHelpLabel(*help);
}

}  // namespace game
