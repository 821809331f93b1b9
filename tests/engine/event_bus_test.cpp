#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/engine.h"

using engine::Engine;
using engine::Subscription;

namespace {

struct EventBusTest : ::testing::Test {
  Engine engine;
  engine::EventBus& bus = engine.events();
};

TEST_F(EventBusTest, HandlersRunSynchronouslyInOrderWithTypedArguments) {
  std::vector<std::string> seen;
  auto s1 = bus.Subscribe<int>("EnemyWaveClear_Int", [&](int n) { seen.push_back("a" + std::to_string(n)); });
  auto s2 = bus.Subscribe<int>("EnemyWaveClear_Int", [&](int n) { seen.push_back("b" + std::to_string(n)); });
  auto s3 = bus.Subscribe<float, std::string>("Two", [&](float f, std::string s) {
    seen.push_back(s + std::to_string(static_cast<int>(f)));
  });
  auto s4 = bus.Subscribe("None", std::function<void()>([&] { seen.push_back("none"); }));
  bus.Broadcast("EnemyWaveClear_Int", 3);
  bus.Broadcast("Two", 2.f, std::string("x"));
  bus.Broadcast("None");
  EXPECT_EQ(seen, (std::vector<std::string>{"a3", "b3", "x2", "none"}));
}

TEST_F(EventBusTest, TokenUnsubscribesAndRemovalDuringDispatchIsSafe) {
  int a = 0, b = 0;
  Subscription sb;
  auto sa = bus.Subscribe("E", std::function<void()>([&] {
    ++a;
    sb.Unsubscribe();  // b must not run in this dispatch
  }));
  sb = bus.Subscribe("E", std::function<void()>([&] { ++b; }));
  bus.Broadcast("E");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  {
    auto scoped = bus.Subscribe("E", std::function<void()>([&] { ++b; }));
    bus.Broadcast("E");
  }
  bus.Broadcast("E");
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
}

TEST_F(EventBusTest, HandlerMayRemoveItselfAndAddOthers) {
  int self = 0, added = 0;
  Subscription selfSub, addedSub;
  selfSub = bus.Subscribe("E", std::function<void()>([&] {
    ++self;
    selfSub.Unsubscribe();
    addedSub = bus.Subscribe("E", std::function<void()>([&] { ++added; }));
  }));
  bus.Broadcast("E");
  EXPECT_EQ(added, 0);  // added during dispatch: from the next broadcast on
  bus.Broadcast("E");
  EXPECT_EQ(self, 1);
  EXPECT_EQ(added, 1);
}

// A handler may broadcast again (the same event or another): each dispatch
// walks its own list, the outer one resumes where it was, also after a
// handler of the inner one threw.
TEST_F(EventBusTest, NestedBroadcastsEachWalkTheirOwnList) {
  std::string seen;
  int depth = 0;
  std::vector<Subscription> subs;
  subs.push_back(bus.Subscribe("Outer", std::function<void()>([&] {
    seen += "o1 ";
    bus.Broadcast("Inner");
    if (depth++ == 0) bus.Broadcast("Outer");
  })));
  subs.push_back(bus.Subscribe("Outer", std::function<void()>([&] { seen += "o2 "; })));
  subs.push_back(bus.Subscribe("Inner", std::function<void()>([&] { seen += "i1 "; })));
  subs.push_back(bus.Subscribe("Inner", std::function<void()>([&] { seen += "i2 "; })));
  bus.Broadcast("Outer");
  EXPECT_EQ(seen, "o1 i1 i2 o1 i1 i2 o2 o2 ");

  auto thrower = bus.Subscribe("Inner", std::function<void()>([] { throw std::runtime_error("handler failed"); }));
  seen.clear();
  depth = 1;
  EXPECT_THROW(bus.Broadcast("Outer"), std::runtime_error);
  thrower.Unsubscribe();
  seen.clear();
  bus.Broadcast("Outer");
  EXPECT_EQ(seen, "o1 i1 i2 o2 ");
}

TEST_F(EventBusTest, DestroyedOwnerNeverHearsAnEvent) {
  struct Listener : engine::Component {
    int heard = 0;
    void On(int) { ++heard; }
  };
  auto* go = engine.CreateGameObject("L");
  auto* l = go->AddComponent<Listener>();
  auto sub = bus.Subscribe("E", l, &Listener::On);
  bus.Broadcast("E", 1);
  EXPECT_EQ(l->heard, 1);
  engine.Destroy(go);
  engine.Step(0.016f);
  bus.Broadcast("E", 1);  // would touch freed memory if delivered
  EXPECT_EQ(bus.HandlerCount("E"), 0u);
}

TEST_F(EventBusTest, WrongArgumentTypesAreReportedNotDelivered) {
  engine::LogCapture capture;
  int got = 0;
  auto s = bus.Subscribe<int>("E", [&](int v) { got = v; });
  bus.Broadcast("E", 1.5f);
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "\"E\""));
}

// Unsubscribing finds its entry in long lists with gaps in their ids (other
// events' subscriptions between) whatever the order of leaving: exactly the
// handlers still subscribed run, in their order.
TEST_F(EventBusTest, LeavingLongListsInAnyOrderKeepsTheRest) {
  for (int pattern = 0; pattern < 4; ++pattern) {
    SCOPED_TRACE(pattern);
    std::vector<int> heard;
    std::vector<Subscription> subs, others;
    for (int i = 0; i < 300; ++i) {
      subs.push_back(bus.Subscribe("Long", std::function<void()>([&heard, i] { heard.push_back(i); })));
      if (i % 13 == pattern) others.push_back(bus.Subscribe("Other", std::function<void()>([] {})));
    }
    std::vector<int> kept;
    for (int k = 0; k < 300; ++k) {
      const int i = pattern == 0 ? k : pattern == 1 ? 299 - k : (k * 7 + pattern * 31) % 300;
      const bool leave = pattern == 3 ? i % 3 != 0 : k < 250;
      if (leave) subs[i].Unsubscribe();
    }
    for (int i = 0; i < 300; ++i)
      if (subs[i].active()) kept.push_back(i);
    EXPECT_EQ(bus.HandlerCount("Long"), kept.size());
    bus.Broadcast("Long");
    EXPECT_EQ(heard, kept);
    subs.clear();
    EXPECT_EQ(bus.HandlerCount("Long"), 0u);
  }
}

// As the engine ends, objects go in reverse creation order and may still
// broadcast from OnDestroy: a handler unsubscribed by an object already gone
// must be silent at once, while the rest still hear.
TEST(EventBusEndTest, UnsubscribingAsTheEngineEndsSilencesTheHandlerAtOnce) {
  struct Record {
    int leaverHeard = 0, keptHeard = 0;
    size_t countSeen = 99;
    bool leaverActive = true;
  };
  auto record = std::make_shared<Record>();
  struct Caller : engine::Component {
    std::shared_ptr<Record> r;
    void OnDestroy() override {
      engine().events().Broadcast("E", 1);
      r->countSeen = engine().events().HandlerCount("E");
    }
  };
  struct Leaver : engine::Component {
    std::shared_ptr<Record> r;
    Subscription sub;
    void OnDestroy() override {
      sub.Unsubscribe();
      r->leaverActive = sub.active();
    }
  };
  Subscription kept;
  {
    auto e = std::make_unique<Engine>();
    auto* caller = e->CreateGameObject("First")->AddComponent<Caller>();
    caller->r = record;
    auto* leaver = e->CreateGameObject("Second")->AddComponent<Leaver>();
    leaver->r = record;
    leaver->sub = e->events().Subscribe<int>("E", [r = record.get()](int) { ++r->leaverHeard; });
    kept = e->events().Subscribe<int>("E", [r = record.get()](int) { ++r->keptHeard; });
    e->Step(0.016f);
  }
  EXPECT_EQ(record->leaverHeard, 0);
  EXPECT_FALSE(record->leaverActive);
  EXPECT_EQ(record->keptHeard, 1);
  EXPECT_EQ(record->countSeen, 1u);
  EXPECT_FALSE(kept.active());  // its bus went with the engine
}

// Many objects leave as the engine ends, each unsubscribing as it goes, while
// callers between them broadcast: every broadcast reaches exactly the
// handlers not yet unsubscribed, and what the handlers hold goes with the
// engine.
TEST(EventBusEndTest, BroadcastsBetweenManyLeaversReachOnlyThoseStillSubscribed) {
  struct Record {
    std::vector<int> heard;        // leaver numbers, per broadcast
    std::vector<size_t> counts;    // HandlerCount at each broadcast
    std::vector<size_t> expected;  // leavers still subscribed at each broadcast
  };
  auto record = std::make_shared<Record>();
  struct Leaver : engine::Component {
    Subscription sub;
    void OnDestroy() override { sub.Unsubscribe(); }
  };
  struct Caller : engine::Component {
    std::shared_ptr<Record> r;
    size_t stillSubscribed = 0;
    void OnDestroy() override {
      r->heard.push_back(-1);  // a broadcast begins
      engine().events().Broadcast("E");
      r->counts.push_back(engine().events().HandlerCount("E"));
      r->expected.push_back(stillSubscribed);
    }
  };
  auto held = std::make_shared<int>(0);
  {
    auto e = std::make_unique<Engine>();
    // Objects go in reverse creation order: leavers 0..k-1 are still
    // subscribed when the caller made after leaver k-1 broadcasts.
    constexpr int kLeavers = 40;
    for (int i = 0; i < kLeavers; ++i) {
      auto* leaver = e->CreateGameObject("Leaver")->AddComponent<Leaver>();
      leaver->sub =
          e->events().Subscribe("E", std::function<void()>([r = record.get(), i, held] { r->heard.push_back(i); }));
      if (i % 7 == 0 || i == kLeavers - 1) {
        auto* caller = e->CreateGameObject("Caller")->AddComponent<Caller>();
        caller->r = record;
        caller->stillSubscribed = static_cast<size_t>(i + 1);
      }
    }
    e->Step(0.016f);
    EXPECT_GT(held.use_count(), 1);
  }
  EXPECT_EQ(held.use_count(), 1);  // the handlers' captures went with the bus
  ASSERT_EQ(record->counts.size(), record->expected.size());
  EXPECT_EQ(record->counts, record->expected);
  // Each broadcast heard leavers 0..n-1 in subscription order.
  std::vector<int> want;
  for (size_t n : record->expected) {
    want.push_back(-1);
    for (int i = 0; i < static_cast<int>(n); ++i) want.push_back(i);
  }
  EXPECT_EQ(record->heard, want);
}

}  // namespace
