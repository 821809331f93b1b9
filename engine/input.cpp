/*
 * Turns a stream of pointer, key, text and wheel events into state that holds still for one frame.
 * Events enter through Queue, from direct calls or from the installed source, and change nothing
 * until Poll runs. Poll ages the previous frame's state, lets the source feed, then applies the
 * queue, carrying over events for a pointer or key that has already changed. ScriptedInput is one
 * such source: it replays the due part of a frame-ordered list through the same public calls.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace engine {

// --- ScriptedInput ---

ScriptedInput& ScriptedInput::Add(Event e) {
  e.order = order_++;
  // Searching from next_ leaves the fed part alone, so a late event lands among those still
  // pending. upper_bound puts it behind events of the same frame: with 3, 5, 5, 8 pending, a new 5
  // goes before the 8.
  auto at = std::upper_bound(events_.begin() + static_cast<long>(next_), events_.end(), e.frame,
                             [](uint64_t frame, const Event& x) { return frame < x.frame; });
  events_.insert(at, std::move(e));
  return *this;
}

ScriptedInput& ScriptedInput::Press(uint64_t frame, int pointer, Vector2 position) {
  return Add({frame, 0, Kind::Down, pointer, position, {}});
}

ScriptedInput& ScriptedInput::Move(uint64_t frame, int pointer, Vector2 position) {
  return Add({frame, 0, Kind::Move, pointer, position, {}});
}

ScriptedInput& ScriptedInput::Release(uint64_t frame, int pointer, Vector2 position) {
  return Add({frame, 0, Kind::Up, pointer, position, {}});
}

ScriptedInput& ScriptedInput::Release(uint64_t frame, int pointer) {
  return Add({frame, 0, Kind::UpHere, pointer, {}, {}});
}

ScriptedInput& ScriptedInput::Cancel(uint64_t frame, int pointer) {
  return Add({frame, 0, Kind::Cancel, pointer, {}, {}});
}

ScriptedInput& ScriptedInput::Tap(uint64_t frame, int pointer, Vector2 position, uint64_t holdFrames) {
  Press(frame, pointer, position);
  // The release needs a later frame than the press, so a hold of 0 is raised to 1: a tap at frame
  // 5 ends at 6, and with a hold of 3 at 8.
  return Release(frame + std::max<uint64_t>(holdFrames, 1), pointer, position);
}

ScriptedInput& ScriptedInput::Drag(uint64_t first, uint64_t last, int pointer, Vector2 from, Vector2 to) {
  if (last < first) {
    LogWarning("scripted drag ends before it starts; no moves added");
    return *this;
  }
  for (uint64_t f = first; f <= last; ++f) {
    // A drag of one frame would divide 0 by 0, so it goes straight to the end point. From frame 10
    // to 14, frame 12 gets t = 0.5.
    float t = last == first ? 1.0f : static_cast<float>(f - first) / static_cast<float>(last - first);
    Move(f, pointer, Vector2::LerpUnclamped(from, to, t));
  }
  return *this;
}

ScriptedInput& ScriptedInput::KeyPress(uint64_t frame, std::string key) {
  return Add({frame, 0, Kind::KeyDown, 0, {}, std::move(key)});
}

ScriptedInput& ScriptedInput::KeyRelease(uint64_t frame, std::string key) {
  return Add({frame, 0, Kind::KeyUp, 0, {}, std::move(key)});
}

ScriptedInput& ScriptedInput::Type(uint64_t frame, std::string text) {
  return Add({frame, 0, Kind::Text, 0, {}, std::move(text)});
}

ScriptedInput& ScriptedInput::Wheel(uint64_t frame, Vector2 delta) {
  return Add({frame, 0, Kind::Wheel, 0, delta, {}});
}

void ScriptedInput::Clear() {
  events_.clear();
  next_ = 0;
}

void ScriptedInput::Feed(Input& input, uint64_t frame) {
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    Event& e = events_[next_++];
    switch (e.kind) {
      case Kind::Down: input.PointerDown(e.pointer, e.position); break;
      case Kind::Move: input.PointerMove(e.pointer, e.position); break;
      case Kind::Up: input.PointerUp(e.pointer, e.position); break;
      case Kind::UpHere: input.PointerUp(e.pointer); break;
      case Kind::Cancel: input.PointerCancel(e.pointer); break;
      case Kind::KeyDown: input.KeyDown(std::move(e.key)); break;
      case Kind::KeyUp: input.KeyUp(std::move(e.key)); break;
      case Kind::Text: input.TextInput(std::move(e.key)); break;
      case Kind::Wheel: input.Scroll(e.position); break;
    }
  }
  // Fed events are dropped now and then, so a long script does not keep them.
  if (next_ >= 1024 && next_ * 2 >= events_.size()) {
    // At least half of the list is spent by now, so the erase shifts no more entries than it
    // drops. With 1024 fed of 3000 it waits until 1500 are fed.
    events_.erase(events_.begin(), events_.begin() + static_cast<long>(next_));
    next_ = 0;
  }
}

// --- Input ---

Input::Input() = default;
Input::~Input() = default;

const Touch& Input::GetTouch(int index) const {
  static const Touch none{0, {}, {}, {}, TouchPhase::Ended};
  if (index < 0 || index >= touchCount()) return none;
  return touches_[static_cast<size_t>(index)];
}

// Poll refuses a second press of a pointer that is down, so at most one touch matches. The pointer
// returned is into touches_ and holds only until the next Poll.
const Touch* Input::FindTouch(int pointer) const {
  for (const Touch& t : touches_)
    if (t.fingerId == pointer) return &t;
  return nullptr;
}

Touch* Input::FindTouchMutable(int pointer) {
  for (Touch& t : touches_)
    if (t.fingerId == pointer) return &t;
  return nullptr;
}

bool Input::GetMouseButton(int button) const {
  const Touch* t = button == 0 ? FindTouch(0) : nullptr;
  return t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
}

bool Input::GetMouseButtonDown(int button) const {
  const Touch* t = button == 0 ? FindTouch(0) : nullptr;
  return t && t->phase == TouchPhase::Began;
}

bool Input::GetMouseButtonUp(int button) const {
  const Touch* t = button == 0 ? FindTouch(0) : nullptr;
  return t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);
}

bool Input::GetKey(std::string_view key) const { return keysHeld_.find(key) != keysHeld_.end(); }
bool Input::GetKeyDown(std::string_view key) const { return keysDown_.find(key) != keysDown_.end(); }
bool Input::GetKeyUp(std::string_view key) const { return keysUp_.find(key) != keysUp_.end(); }

void Input::Queue(Event e) {
  const bool pointerEvent =
      e.kind != Kind::KeyDown && e.kind != Kind::KeyUp && e.kind != Kind::Text && e.kind != Kind::Wheel;
  if (pointerEvent && e.pointer < 0) {
    LogWarning("input event for pointer " + std::to_string(e.pointer) + " ignored: pointers are numbered from 0");
    return;
  }
  queue_.push_back(std::move(e));
}

void Input::PointerDown(int pointer, Vector2 position) { Queue({Kind::Down, pointer, position, {}}); }
void Input::PointerMove(int pointer, Vector2 position) { Queue({Kind::Move, pointer, position, {}}); }
void Input::PointerUp(int pointer, Vector2 position) { Queue({Kind::Up, pointer, position, {}}); }
void Input::PointerUp(int pointer) { Queue({Kind::UpHere, pointer, {}, {}}); }
void Input::PointerCancel(int pointer) { Queue({Kind::Cancel, pointer, {}, {}}); }
void Input::KeyDown(std::string key) { Queue({Kind::KeyDown, 0, {}, std::move(key)}); }
void Input::KeyUp(std::string key) { Queue({Kind::KeyUp, 0, {}, std::move(key)}); }
void Input::TextInput(std::string utf8) {
  if (!utf8.empty()) Queue({Kind::Text, 0, {}, std::move(utf8)});
}
void Input::Scroll(Vector2 notches) {
  // One NaN or infinity would spoil the whole frame's sum in scrollDelta_.
  if (std::isfinite(notches.x) && std::isfinite(notches.y)) Queue({Kind::Wheel, 0, notches, {}});
}

ScriptedInput& Input::script() {
  if (!script_) {
    auto s = std::make_unique<ScriptedInput>();
    script_ = s.get();
    source_ = std::move(s);
  }
  return *script_;
}

void Input::SetSource(std::unique_ptr<InputSource> source) {
  // Destroys the previous source, so references handed out by script() end here. The cast then
  // lets script() extend a scripted source given by the caller; for any other kind, or none,
  // script_ becomes null.
  source_ = std::move(source);
  script_ = dynamic_cast<ScriptedInput*>(source_.get());
}

void Input::Poll(uint64_t frame) {
  // What ended last frame is gone; the rest is held still until it moves.
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) {
                                  return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                }),
                 touches_.end());
  // Survivors start as Stationary with no movement, and the loop at the end promotes those that
  // moved. Ended touches have to be gone first, or they would come back to life here.
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {0, 0};
  }
  keysDown_.clear();
  keysUp_.clear();
  inputString_.clear();
  scrollDelta_ = {0, 0};

  // Events held over from the last poll are already in queue_, so what the source adds lines up
  // behind them and each pointer's order is kept.
  if (source_) source_->Feed(*this, frame);

  // A pointer or key that changed state this frame waits for the next frame
  // with the rest of its events, so every state is seen for a frame.
  std::vector<Event> later;
  std::vector<int> changedPointers;
  std::set<std::string, std::less<>> changedKeys;
  auto changed = [&](int p) { return std::find(changedPointers.begin(), changedPointers.end(), p) != changedPointers.end(); };
  for (Event& e : queue_) {
    // Text and wheel turns do not change a pointer or key state: all of a
    // frame's arrive in it.
    if (e.kind == Kind::Text) {
      size_t room = kMaxTextPerFrame - inputString_.size();
      if (e.key.size() > room) {
        // Cut on a character boundary.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(e.key[cut]) & 0xC0) == 0x80) --cut;
        // Bytes of the form 10xxxxxx continue a character. With room for 2 bytes and a one-byte
        // letter followed by a three-byte character, cut steps from 2 back to 1 and only the
        // letter stays.
        e.key.resize(cut);
      }
      inputString_ += e.key;
      continue;
    }
    if (e.kind == Kind::Wheel) {
      scrollDelta_ += e.position;
      continue;
    }
    if (e.kind == Kind::KeyDown || e.kind == Kind::KeyUp) {
      if (changedKeys.count(e.key)) {
        later.push_back(std::move(e));
        continue;
      }
      // A repeated press of a held key, or a release of one not held, matches neither branch and
      // leaves the key unmarked, so a real change later in the same frame still applies.
      if (e.kind == Kind::KeyDown && !keysHeld_.count(e.key)) {
        keysHeld_.insert(e.key);
        keysDown_.insert(e.key);
        changedKeys.insert(e.key);
      } else if (e.kind == Kind::KeyUp && keysHeld_.count(e.key)) {
        keysHeld_.erase(e.key);
        keysUp_.insert(e.key);
        changedKeys.insert(e.key);
      }
      continue;
    }
    // After a state change even moves wait, which keeps the pointer's events in order. Press,
    // release and press queued before frame 5 show as Began in 5, Ended in 6 and Began in 7.
    if (changed(e.pointer)) {
      later.push_back(std::move(e));
      continue;
    }
    Touch* t = FindTouchMutable(e.pointer);
    switch (e.kind) {
      case Kind::Down:
        if (t) break;  // already down
        touches_.push_back({e.pointer, e.position, {0, 0}, e.position, TouchPhase::Began});
        changedPointers.push_back(e.pointer);
        if (e.pointer == 0) mousePosition_ = e.position;
        break;
      case Kind::Move:
        if (t) {
          // Merged moves add up: x going from 10 to 13 to 18 gives 3 + 5 = 8 for the frame.
          t->deltaPosition += e.position - t->position;
          t->position = e.position;
        }
        if (e.pointer == 0) mousePosition_ = e.position;
        break;
      case Kind::Up:
      case Kind::UpHere:
      case Kind::Cancel:
        if (!t) break;  // not down
        // Only Up brings a position; the other two carry an empty one, so the touch stays where it
        // last was.
        if (e.kind == Kind::Up) {
          t->deltaPosition += e.position - t->position;
          t->position = e.position;
          if (e.pointer == 0) mousePosition_ = e.position;
        }
        t->phase = e.kind == Kind::Cancel ? TouchPhase::Canceled : TouchPhase::Ended;
        changedPointers.push_back(e.pointer);
        break;
      default: break;
    }
  }
  queue_.swap(later);
  // Began, Ended and Canceled keep their phase even with movement. A touch that went out and came
  // back to the same spot sums to zero and stays Stationary.
  for (Touch& t : touches_)
    if (t.phase == TouchPhase::Stationary && (t.deltaPosition.x != 0 || t.deltaPosition.y != 0))
      t.phase = TouchPhase::Moved;
}

}  // namespace engine
