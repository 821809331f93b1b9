#pragma once
// Pointer, touch and key state, frame by frame. The window backend feeds raw
// events (PointerDown, PointerMove, PointerUp, KeyDown, ...) as they come;
// headless runs feed them from a scripted source instead. The engine polls
// once per frame, in its input phase; what game code reads then holds for the
// whole frame.
//
// - Positions are screen pixels with the origin at the bottom left, y up
//   (the window backend turns its own coordinates into these).
// - Pointer 0 is the mouse's left button as well as the first finger: the
//   mouse reads as touch 0, and GetMouseButton* read pointer 0. The backend
//   gives further fingers the lowest free numbers from 1 up.
// - A press is down in the frame it came (GetMouseButtonDown, touch phase
//   Began), held in the frames after (GetMouseButton, Moved or Stationary)
//   and up in the frame of its release (GetMouseButtonUp, Ended or
//   Canceled); the touch is gone the frame after. A pointer changes state at
//   most once per frame: a press and its release arriving in the same frame
//   are seen in two frames, so no tap is lost. Moves in between are merged.
// - Keys work the same way by name (lower case, as the backend names them:
//   "a", "/", "escape", "backspace", "return", "left", ...).
// - Typed text (the window's text-input events, UTF-8) and mouse-wheel turns
//   are what arrived since the last poll: inputString() holds this frame's
//   text in the order typed (at most kMaxTextPerFrame bytes; the rest is
//   dropped), mouseScrollDelta() the sum of this frame's wheel turns in
//   notches (y up = away from the user, x right).
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // now
  Vector2 deltaPosition;  // since the last frame
  Vector2 pressPosition;  // where it went down
  TouchPhase phase = TouchPhase::Began;
};

class Input;

// Something that feeds events each frame, before they are applied.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // frame: the engine's frame count of the frame being polled (1 for the
  // first frame).
  virtual void Feed(Input& input, uint64_t frame) = 0;
};

// Events written down ahead, each for the frame it should arrive in. Events
// for a frame that has passed arrive at the next poll. Events of one frame
// arrive in the order they were added.
class ScriptedInput : public InputSource {
 public:
  ScriptedInput& Press(uint64_t frame, int pointer, Vector2 position);
  ScriptedInput& Move(uint64_t frame, int pointer, Vector2 position);
  ScriptedInput& Release(uint64_t frame, int pointer, Vector2 position);
  // Releases where the pointer last was.
  ScriptedInput& Release(uint64_t frame, int pointer);
  ScriptedInput& Cancel(uint64_t frame, int pointer);
  // Presses at `frame` and releases `holdFrames` frames later (at least 1).
  ScriptedInput& Tap(uint64_t frame, int pointer, Vector2 position, uint64_t holdFrames = 1);
  // One move per frame from `first` to `last` (both included), in a straight
  // line from `from` to `to` (the move in `first` goes to `from`).
  ScriptedInput& Drag(uint64_t first, uint64_t last, int pointer, Vector2 from, Vector2 to);
  ScriptedInput& KeyPress(uint64_t frame, std::string key);
  ScriptedInput& KeyRelease(uint64_t frame, std::string key);
  // Text typed in that frame (UTF-8).
  ScriptedInput& Type(uint64_t frame, std::string text);
  // A wheel turn in that frame, in notches.
  ScriptedInput& Wheel(uint64_t frame, Vector2 delta);

  // Events not yet fed.
  size_t pending() const { return events_.size() - next_; }
  void Clear();

  void Feed(Input& input, uint64_t frame) override;

 private:
  enum class Kind { Down, Move, Up, UpHere, Cancel, KeyDown, KeyUp, Text, Wheel };
  struct Event {
    uint64_t frame;
    uint64_t order;
    Kind kind;
    int pointer;
    Vector2 position;
    std::string key;
  };
  ScriptedInput& Add(Event e);
  std::vector<Event> events_;  // sorted by frame, then order
  size_t next_ = 0;
  uint64_t order_ = 0;
};

class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // --- Reading (the state of this frame) ---
  // Touches in the order they began.
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // The touch at index 0..touchCount()-1; an index out of range reads as an
  // ended touch at the origin.
  const Touch& GetTouch(int index) const;
  // The touch of a pointer, or null.
  const Touch* FindTouch(int pointer) const;
  // Mouse button 0 is pointer 0; other buttons are never down.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  // Where pointer 0 is or was last (also hovering without a press).
  Vector2 mousePosition() const { return mousePosition_; }
  bool GetKey(std::string_view key) const;
  bool GetKeyDown(std::string_view key) const;
  bool GetKeyUp(std::string_view key) const;
  bool anyKeyDown() const { return !keysDown_.empty(); }
  static constexpr size_t kMaxTextPerFrame = 4096;
  const std::string& inputString() const { return inputString_; }
  Vector2 mouseScrollDelta() const { return scrollDelta_; }

  // --- Feeding (applied at the next poll, in the order given) ---
  void PointerDown(int pointer, Vector2 position);
  void PointerMove(int pointer, Vector2 position);
  void PointerUp(int pointer, Vector2 position);
  // Releases where the pointer last was.
  void PointerUp(int pointer);
  void PointerCancel(int pointer);
  void KeyDown(std::string key);
  void KeyUp(std::string key);
  void TextInput(std::string utf8);
  void Scroll(Vector2 notches);

  // The scripted source, made and installed on first use (replacing any
  // other source).
  ScriptedInput& script();
  // Installs a source (null: none).
  void SetSource(std::unique_ptr<InputSource> source);

  // The engine's poll: the source feeds, then queued events apply.
  void Poll(uint64_t frame);

 private:
  enum class Kind { Down, Move, Up, UpHere, Cancel, KeyDown, KeyUp, Text, Wheel };
  struct Event {
    Kind kind;
    int pointer;
    Vector2 position;
    std::string key;
  };
  void Queue(Event e);
  Touch* FindTouchMutable(int pointer);

  std::vector<Event> queue_;
  std::vector<Touch> touches_;
  Vector2 mousePosition_;
  std::string inputString_;
  Vector2 scrollDelta_;
  std::set<std::string, std::less<>> keysHeld_, keysDown_, keysUp_;
  std::unique_ptr<InputSource> source_;
  ScriptedInput* script_ = nullptr;
};

}  // namespace engine
