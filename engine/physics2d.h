#pragma once
// 2D physics for detection only: nothing moves by forces. Colliders
// (collider2d.h) take part while they are enabled on an active scene object;
// the world finds which of them overlap, tells their objects about trigger
// contacts, and answers ray casts and overlap queries. The Engine owns one
// world and steps it in every fixed step, after the fixed updates and the
// fixed-step hooks.
//
// Rules
// - Shapes follow their object's transform: position, rotation about z and
//   scale (also non-uniform and mirrored; a circle takes the larger scale).
//   Depth (z) plays no part.
// - Trigger contacts: a pair of colliders is in contact while their shapes
//   overlap (touching counts), at least one of them is a trigger, the layer
//   collision matrix lets their layers meet, and they are not on the same
//   scene object. Two solid colliders never report anything.
// - Each physics step raises, per pair, exactly one of OnTriggerEnter2D (the
//   first step of a contact), OnTriggerStay2D (every later step) or
//   OnTriggerExit2D (the step in which it ended) on every component of both
//   objects, enabled or not (components check themselves), each with the
//   other collider. Within a step the ends come first, then the other pairs
//   in a fixed order that depends only on the order in which colliders
//   joined and left the world (so a run repeats exactly).
// - A collider that leaves the world (disabled, its object deactivated or
//   destroyed, its component destroyed) raises OnTriggerExit2D at once for
//   every contact it had, on both objects, and is found by nothing after.
//   One that joins the world over an overlap raises Enter at the next step.
// - Callbacks may enable, disable, move, create and destroy anything; a
//   contact that ended during the dispatch gets no further Enter or Stay.
// - Queries (Raycast, OverlapCircleAll) include triggers and see colliders
//   where the last physics step (or SyncTransforms) placed them, on the
//   layers their objects had then; a collider is placed at once when it
//   joins the world. Layer masks are tested against the object's layer.
// - Layers: 32, numbered 0 to 31; layer 0 is named "Default" and the game
//   names the others. Every pair of layers meets until the game says
//   otherwise (IgnoreLayerCollision).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/reflection.h"

namespace engine {

class Collider2D;

// A set of layers, one bit per layer number.
struct LayerMask {
  uint32_t value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(uint32_t bits) : value(bits) {}
  static constexpr LayerMask Everything() { return LayerMask(0xFFFFFFFFu); }
  static constexpr LayerMask Nothing() { return LayerMask(); }
  static constexpr LayerMask Layer(int layer) {
    return layer >= 0 && layer < 32 ? LayerMask(1u << layer) : LayerMask();
  }
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && ((value >> layer) & 1u) != 0; }
};
constexpr bool operator==(LayerMask a, LayerMask b) { return a.value == b.value; }
constexpr LayerMask operator|(LayerMask a, LayerMask b) { return LayerMask(a.value | b.value); }

// In data a layer mask is its bits as a number (-1: every layer), a layer
// name, or an array of layer names and numbers. Names are looked up in the
// current engine's physics world, so the game names its layers before it
// loads content.
void ReadLayerMask(LayerMask& mask, const nlohmann::json& j, FieldReadContext& ctx);
template <>
struct FieldReader<LayerMask> {
  static void Read(LayerMask& v, const nlohmann::json& j, FieldReadContext& ctx) { ReadLayerMask(v, j, ctx); }
};

// The first collider a ray met; empty (false) when it met none.
struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vector2 point;   // where the ray entered the shape (its origin when it started inside)
  Vector2 normal;  // the shape's surface normal there (against the ray when it started inside)
  float distance = 0;  // from the origin along the ray

  explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
 public:
  static constexpr int kLayerCount = 32;

  // How candidate pairs are found: a uniform grid of cells (the default) or
  // a dynamic tree of bounding boxes. Both give the same contacts and
  // answers; they differ only in speed.
  enum class BroadPhase { Grid, Tree };

  Physics2D();
  ~Physics2D();
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;

  // --- Layers ---
  // Names layer 0..31. False, with an error in the log, for a number out of
  // range, an empty name or one another layer has; renaming "Default" too.
  bool SetLayerName(int layer, std::string name);
  // The layer's name; empty when it has none or the number is out of range.
  const std::string& LayerToName(int layer) const;
  // The number of the named layer; -1 when no layer has that name.
  int NameToLayer(std::string_view name) const;
  // The layers of the given names; an unknown name is reported and left out.
  LayerMask GetMask(std::initializer_list<std::string_view> names) const;
  // Whether colliders on layers a and b may be in contact (both ways).
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;
  // The layers that colliders on `layer` can meet.
  LayerMask GetLayerCollisionMask(int layer) const;

  // --- Queries ---
  // The first collider along the ray from origin in direction (any length)
  // up to distance (infinite by default) on the mask's layers, triggers
  // included. A collider that contains the origin is met at distance 0. Of
  // colliders met at the same distance the one created first wins. Inputs
  // that are not finite numbers (a NaN distance, a zero direction with
  // nothing at the origin) meet nothing.
  RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = mathf::Infinity,
                       LayerMask mask = LayerMask::Everything());
  // Every collider on the mask's layers that overlaps the circle (touching
  // counts), triggers included, in the order the colliders were created.
  std::vector<Collider2D*> OverlapCircleAll(Vector2 center, float radius, LayerMask mask = LayerMask::Everything());

  // --- Stepping ---
  // Places every collider where its transform is now, finds the contacts and
  // raises the trigger callbacks. The engine calls it once per fixed step.
  void Step();
  // Places every collider where its transform is now, without callbacks.
  void SyncTransforms();
  // Lets go of every collider without raising anything; the world takes no
  // new ones and answers no queries after. The engine calls it when it shuts
  // down.
  void Shutdown();

  // --- Tuning and inspection ---
  BroadPhase broadPhase() const;
  void SetBroadPhase(BroadPhase kind);
  // The grid's cell edge in world units (default 1); at least 0.01.
  float gridCellSize() const;
  void SetGridCellSize(float size);
  // Colliders in the world, and trigger contacts after the last step.
  size_t colliderCount() const;
  size_t contactCount() const;

 private:
  friend class Collider2D;
  void Add(Collider2D& collider);
  void Remove(Collider2D& collider);
  // Forgets a collider without callbacks (it is being freed).
  void Detach(Collider2D& collider);
  // The collider's box as the world placed it, when neither its transform
  // (nor a parent's) nor its shape changed since: false when it must be
  // worked out afresh.
  bool PlacedBounds(const Collider2D& collider, Bounds& out) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
