/*
 * Pins the text form of typed values in both directions. Load parses the text into a new VarValue,
 * Save writes a value back as text, and Value parses once and then keeps its object, so edits made
 * through it stay visible. Failures split into parse errors for bad text and cast errors for a
 * value of the wrong kind. The dictionary tests cover repeats, lookups and the stamp that tells
 * one state of the contents from another. The last test repeats a sample under a decimal-comma
 * locale.
 */
#include "core/typed_variable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <set>
#include <string>
#include <vector>

#include "engine/data_asset.h"
#include "engine/game_object.h"

namespace game {
namespace {

using T = EVariableType;

VarValue LoadText(EVariableType type, std::string text) { return TypedVariable(type, std::move(text)).Load(); }

TEST(TypedVariableTest, ScalarTexts) {
  struct Case {
    T type;
    const char* text;
    bool ok;
    double expected;  // numbers; bools as 0 / 1
  };
  // Spaces around numbers and bools are accepted, but the whole text must be used: 1.5 is no Int.
  // Values out of range fail and are not clamped: 2147483648 is one above the int32 maximum, and
  // 1e400 is beyond float.
  const Case cases[] = {
      {T::Float, "0.5", true, 0.5},       {T::Float, " -2.5E-3 ", true, -2.5e-3}, {T::Float, "1e3", true, 1000},
      {T::Float, "0,5", false, 0},        {T::Float, "", false, 0},               {T::Float, "inf", false, 0},
      {T::Float, "1e400", false, 0},      {T::Int, " -7 ", true, -7},             {T::Int, "+3", true, 3},
      {T::Int, "1.5", false, 0},          {T::Int, "2147483648", false, 0},       {T::Int, "", false, 0},
      {T::Bool, "True", true, 1},         {T::Bool, "false", true, 0},            {T::Bool, "  TRUE \t", true, 1},
      {T::Bool, "fAlSe", true, 0},        {T::Bool, "1", false, 0},               {T::Bool, "yes", false, 0},
      {T::Bool, "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EVariableTypeName(c.type) + " \"" + c.text + "\"");
    if (!c.ok) {
      EXPECT_THROW(LoadText(c.type, c.text), VarParseError);
      continue;
    }
    VarValue v = LoadText(c.type, c.text);
    switch (c.type) {
      case T::Float: EXPECT_EQ(v.AsFloat(), static_cast<float>(c.expected)); break;
      case T::Int: EXPECT_EQ(v.AsInt(), static_cast<int32_t>(c.expected)); break;
      default: EXPECT_EQ(v.AsBool(), c.expected != 0); break;
    }
  }
  EXPECT_EQ(LoadText(T::String, " as is, ").AsString(), " as is, ");
}

TEST(TypedVariableTest, VectorAndColourTexts) {
  struct Case {
    const char* text;
    engine::Vector3 expected;
  };
  // Parentheses are optional and may be doubled, spaces around a part are ignored, and parts past
  // the third are dropped, as the 9 shows.
  const Case same[] = {
      {"(1,2.5,-3)", {1, 2.5f, -3}}, {"1,2.5,-3", {1, 2.5f, -3}},       {"((1,2.5,-3))", {1, 2.5f, -3}},
      {"(1,2.5,-3,9)", {1, 2.5f, -3}}, {"( 1 , 2.5 ,-3)", {1, 2.5f, -3}},
  };
  for (const Case& c : same) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoadText(T::Vector3, c.text).AsVector3(), c.expected);
  }
  EXPECT_EQ(LoadText(T::Vector2, "(0.5,2)").AsVector2(), (engine::Vector2{0.5f, 2}));
  engine::Color col = LoadText(T::Color, "(1,0.5,0.25,0)").AsColor();
  EXPECT_EQ(col.r, 1);
  EXPECT_EQ(col.g, 0.5f);
  EXPECT_EQ(col.b, 0.25f);
  EXPECT_EQ(col.a, 0);

  // Too few parts is an index error; a bad part before the missing one is a
  // plain parse error.
  EXPECT_THROW(LoadText(T::Vector3, "(1,2)"), VarIndexError);
  EXPECT_THROW(LoadText(T::Color, "(1,2,3)"), VarIndexError);
  // EXPECT_THROW would also accept a type derived from the one named, so two handlers are used,
  // with the index error first, to tell the kinds apart.
  try {
    LoadText(T::Vector3, "(x,2)");
    FAIL();
  } catch (const VarIndexError&) {
    FAIL() << "reported as an index error";
  } catch (const VarParseError&) {
  }
  EXPECT_THROW(LoadText(T::Vector2, ""), VarParseError);
}

TEST(TypedVariableTest, ListTexts) {
  struct Case {
    const char* text;
    std::vector<std::string> strings;
    std::vector<int32_t> ints;
  };
  // Pieces are split at each comma and kept untrimmed as strings. The integer reading skips pieces
  // it cannot parse, so " 1, x ,3,,-4 " gives five strings but the integers 1, 3 and -4. The empty
  // text is one empty string, yet no integers.
  const Case cases[] = {
      {"", {""}, {}},
      {"a, b,c ", {"a", " b", "c "}, {}},
      {" 1, x ,3,,-4 ", {" 1", " x ", "3", "", "-4 "}, {1, 3, -4}},
      {"7", {"7"}, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoadText(T::ListString, c.text).AsListString(), c.strings);
    EXPECT_EQ(LoadText(T::ListInt, c.text).AsListInt(), c.ints);
  }
}

TEST(TypedVariableTest, DataTexts) {
  VarValue v = LoadText(T::Data, R"({"hp":10,"name":"boss","pos":[1.5,2]})");
  EXPECT_EQ(v.AsJson()["hp"].get<int>(), 10);
  EXPECT_EQ(v.AsJson()["name"].get<std::string>(), "boss");
  // Every JSON reader failure, out-of-range numbers included, is a parse error.
  for (const char* bad : {"", "{", "[1,2]", "42", R"({"a":1e400})", R"({"a":})", "{} trailing"}) {
    SCOPED_TRACE(bad);
    // The root must be an object, so well-formed texts such as [1,2] and 42 fail as well, and so
    // does anything after the closing brace.
    EXPECT_THROW(LoadText(T::Data, bad), VarParseError);
  }
}

TEST(TypedVariableTest, ParseErrorNamesTheValueAndItsText) {
  NamedVariable v("moveSpeed", T::Float, "fast");
  try {
    v.Load();
    FAIL();
  } catch (const VarParseError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("moveSpeed"), std::string::npos) << what;
    EXPECT_NE(what.find("\"fast\""), std::string::npos) << what;
    EXPECT_NE(what.find("Float"), std::string::npos) << what;
  }
}

TEST(TypedVariableTest, CurveRoundTripKeepsStepsAndWrapModes) {
  const float inf = std::numeric_limits<float>::infinity();
  // The keys are given out of time order, 0, 1, 0.1, and come out sorted, so the key with infinite
  // tangents ends at index 2.
  engine::AnimationCurve curve({{0, 1, 0, 0.5f, 0}, {1, 2.5f, inf, -inf, 1}, {0.1f, 3, 0, 0, 2}});
  curve.preWrapMode = engine::WrapMode::Loop;
  curve.postWrapMode = engine::WrapMode::PingPong;
  TypedVariable v(T::AnimCurve, "");
  v.Save(curve);
  // Infinities are written as strings because JSON has no number for them. Members appear in
  // alphabetical order, and 0.1f is written as 0.1, not as the longer digits it has as a double.
  EXPECT_EQ(v.value,
            R"({"keys":[{"inTangent":0.0,"outTangent":0.5,"tangentMode":0,"time":0.0,"value":1.0},)"
            R"({"inTangent":0.0,"outTangent":0.0,"tangentMode":2,"time":0.1,"value":3.0},)"
            R"({"inTangent":"Infinity","outTangent":"-Infinity","tangentMode":1,"time":1.0,"value":2.5}],)"
            R"("postWrapMode":"PingPong","preWrapMode":"Loop"})");
  engine::AnimationCurve back = v.Load().AsCurve();
  EXPECT_EQ(back.preWrapMode, engine::WrapMode::Loop);
  EXPECT_EQ(back.postWrapMode, engine::WrapMode::PingPong);
  ASSERT_EQ(back.length(), 3);
  EXPECT_EQ(back.keys()[1].time, 0.1f);
  EXPECT_EQ(back.keys()[2].inTangent, inf);
  EXPECT_EQ(back.keys()[2].outTangent, -inf);
  EXPECT_EQ(back.keys()[2].tangentMode, 1);
  EXPECT_EQ(back.Evaluate(0.5f), curve.Evaluate(0.5f));
}

TEST(TypedVariableTest, CurveReadingIsLenientAboutMembersButNotAboutJson) {
  // Unknown wrap names keep the defaults and every key; member order and
  // missing members do not matter.
  VarValue v = LoadText(T::AnimCurve, R"({"preWrapMode":"Sideways","postWrapMode":3,)"
                                      R"("keys":[{"value":2,"time":1},{"time":0},{}]})");
  const engine::AnimationCurve defaults;
  engine::AnimationCurve& c = v.AsCurve();
  EXPECT_EQ(c.preWrapMode, defaults.preWrapMode);
  EXPECT_EQ(c.postWrapMode, defaults.postWrapMode);
  // The empty key object counts as a key at time 0, so sorting puts the one at time 1 last.
  ASSERT_EQ(c.length(), 3);
  EXPECT_EQ(c.keys()[2].time, 1);
  EXPECT_EQ(c.keys()[2].value, 2);
  EXPECT_EQ(LoadText(T::AnimCurve, "{}").AsCurve().length(), 0);

  for (const char* bad : {"", "null", "[]", R"({"keys":5})", R"({"keys":[1]})", R"({"keys":[{"time":"soon"}]})",
                          R"({"keys":[{"time":1e400}]})", R"({"keys":[{"tangentMode":1.5}]})", "{"}) {
    SCOPED_TRACE(bad);
    // Bad structure is not forgiven: a key that is no object, a text for a time or a fractional
    // tangentMode fails the whole curve.
    EXPECT_THROW(LoadText(T::AnimCurve, bad), VarParseError);
  }
}

TEST(TypedVariableTest, ObjectAndUnknownTypes) {
  engine::DataAsset asset;
  TypedVariable v(T::Object, "");
  EXPECT_TRUE(v.Load().IsNone());
  EXPECT_TRUE(v.Value().IsNone());  // none is not kept ...
  v.linkedObject = &asset;
  EXPECT_EQ(v.Value().AsObject(), &asset);  // ... so a later link is seen
  EXPECT_EQ(v.Value().AsObject<engine::DataAsset>(), &asset);
  EXPECT_THROW(v.Value().AsObject<engine::GameObject>(), VarCastError);

  EXPECT_TRUE(LoadText(static_cast<EVariableType>(42), "1").IsNone());
}

TEST(TypedVariableTest, SaveWritesTheTextForm) {
  struct Case {
    T type;
    VarValue obj;
    const char* text;
  };
  // Floats print with at most seven significant digits, so 12345678 becomes 1.234568E+07, and very
  // small ones use an exponent, as 1E-05 does. The empty last piece of the string list leaves a
  // trailing comma. JSON is written without spaces and with sorted members.
  const Case cases[] = {
      {T::Vector2, engine::Vector2{0.5f, 2}, "(0.5,2)"},
      {T::Vector3, engine::Vector3{1, -0.25f, 1e-5f}, "(1,-0.25,1E-05)"},
      {T::Color, engine::Color{1, 0.5f, 0, 1}, "(1,0.5,0,1)"},
      {T::ListInt, std::vector<int32_t>{1, 2, 3}, "1,2,3"},
      {T::ListInt, std::vector<int32_t>{}, ""},
      {T::ListInt, "4,x", "4,x"},  // a string is stored as it stands
      {T::ListString, std::vector<std::string>{"a", " b", ""}, "a, b,"},
      {T::ListString, std::vector<std::string>{}, ""},
      {T::Float, 0.1f, "0.1"},
      {T::Float, 12345678.0f, "1.234568E+07"},
      {T::Int, -3, "-3"},
      {T::Bool, true, "True"},
      {T::String, "x, y", "x, y"},
      {T::Data, nlohmann::json::parse(R"({ "b" : [1, 2.5], "a" : "t" })"), R"({"a":"t","b":[1,2.5]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EVariableTypeName(c.type) + " -> " + c.text);
    TypedVariable v(c.type, "old");
    v.Save(c.obj);
    EXPECT_EQ(v.value, c.text);
  }
}

TEST(TypedVariableTest, SaveOfTheWrongKindFailsAndChangesNothing) {
  struct Case {
    T type;
    VarValue obj;
  };
  engine::DataAsset asset;
  // No conversions are made: an int is refused for Float and a float for Int, even when the number
  // would fit. A string is refused for Bool, Data and AnimCurve too, unlike for ListInt, which
  // stores it.
  const Case cases[] = {
      {T::Float, 1},          {T::Int, 1.0f},     {T::Bool, "True"},      {T::Vector3, engine::Vector2{}},
      {T::Vector2, VarValue()}, {T::ListString, std::vector<int32_t>{1}}, {T::Data, "{}"},
      {T::AnimCurve, "{}"},   {T::Object, 3},     {T::Color, &asset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EVariableTypeName(c.type));
    TypedVariable v(c.type, "old");
    EXPECT_THROW(v.Save(c.obj), VarCastError);
    EXPECT_EQ(v.value, "old");
  }
  // Saving an object stores the link and empties the text; an unknown type
  // keeps its text.
  TypedVariable obj(T::Object, "stale");
  obj.Save(&asset);
  EXPECT_EQ(obj.value, "");
  EXPECT_EQ(obj.linkedObject.get(), &asset);
  TypedVariable unknown(static_cast<EVariableType>(42), "kept");
  unknown.Save(1);
  EXPECT_EQ(unknown.value, "kept");
}

TEST(TypedVariableTest, ValueKeepsOneObjectLoadMakesNewOnes) {
  TypedVariable v(T::ListInt, "1,2");
  VarValue first = v.Value();
  // first shares the object kept by v, so this edit shows in later Value calls; the text is still
  // "1,2", which is what each Load parses.
  first.AsListInt().push_back(3);
  EXPECT_TRUE(v.Value().SameObject(first));
  EXPECT_EQ(v.Value().AsListInt(), (std::vector<int32_t>{1, 2, 3}));
  VarValue a = v.Load(), b = v.Load();
  EXPECT_FALSE(a.SameObject(b));
  EXPECT_FALSE(a.SameObject(first));
  EXPECT_EQ(a.AsListInt(), (std::vector<int32_t>{1, 2}));

  // Save does not touch the kept value; a copy keeps none of it.
  v.Save(std::vector<int32_t>{9});
  // The text is now "9" while the kept object still holds 1, 2, 3, so the two can differ after a
  // Save.
  EXPECT_TRUE(v.Value().SameObject(first));
  TypedVariable copy = v;
  // The copy takes the text and not the kept object, so its first Value call parses "9" anew.
  EXPECT_TRUE(copy.oValue.IsNone());
  EXPECT_EQ(copy.Value().AsListInt(), (std::vector<int32_t>{9}));
}

TEST(TypedVariableTest, ReadingTheWrongKindIsACastError) {
  VarValue f = 1.5f;
  EXPECT_THROW(f.AsInt(), VarCastError);
  EXPECT_THROW(f.AsString(), VarCastError);
  EXPECT_THROW(VarValue().AsFloat(), VarCastError);
  EXPECT_EQ(VarValue().AsObject(), nullptr);
  EXPECT_THROW(VarValue(std::vector<std::string>{}).AsListInt(), VarCastError);
}

TEST(VarDictTest, DuplicateAndMissingNames) {
  VarDict d;
  AddNamedValues(d, {{"a", T::Int, "1"}, {"b", T::Int, "2"}});
  try {
    // There is no rollback: a caller that catches the error is left with a partly filled
    // dictionary, and a keeps its first value, 1, not 4.
    AddNamedValues(d, {{"c", T::Int, "3"}, {"a", T::Int, "4"}, {"e", T::Int, "5"}});
    FAIL();
  } catch (const VarDuplicateKeyError& e) {
    EXPECT_NE(std::string(e.what()).find("\"a\""), std::string::npos);
  }
  EXPECT_EQ(d.size(), 3u);  // c went in before the repeat, e never did
  EXPECT_EQ(d["a"].AsInt(), 1);
  EXPECT_FALSE(d.Contains("e"));
  try {
    d.Get("A");  // names are case-sensitive
    FAIL();
  } catch (const VarKeyNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("\"A\""), std::string::npos);
  }
  d.Set("a", 7);
  d.Set("z", 8);
  EXPECT_EQ(d["a"].AsInt(), 7);
  EXPECT_EQ(d["z"].AsInt(), 8);
}

TEST(VarDictTest, EveryChangeOfTheContentsTakesANewStamp) {
  VarDict d;
  d.Add("a", 1);
  VarDict other;
  other.Add("b", 2);
  // The changes run in order on the same d, so each starts from the contents left by the one
  // before. The last two replace everything with b; the move takes a temporary copy, which leaves
  // other whole for later.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"add", [&] { d.Add("c", 3); }},
      {"replace", [&] { d.Set("a", 4); }},
      {"set new", [&] { d.Set("d", 5); }},
      {"copy in", [&] { d = other; }},
      {"move in", [&] { d = VarDict(other); }},
  };
  std::set<uint64_t> seen{d.stamp(), other.stamp()};
  for (const auto& [name, change] : changes) {
    change();
    // insert reports false for a stamp already seen, so a repeat of an earlier stamp fails too,
    // not just an unchanged one.
    EXPECT_TRUE(seen.insert(d.stamp()).second) << name;
  }
  // Reads leave it; a copy has a stamp of its own.
  const uint64_t before = d.stamp();
  VarValue v;
  EXPECT_TRUE(d.TryGet("b", v));
  EXPECT_EQ(d.Get("b").AsInt(), 2);
  EXPECT_EQ(d.stamp(), before);
  const VarDict copy(d);
  EXPECT_TRUE(seen.insert(copy.stamp()).second);
  VarDict moved(std::move(other));
  EXPECT_TRUE(seen.insert(moved.stamp()).second);
  EXPECT_TRUE(seen.insert(other.stamp()).second);  // the emptied one too
}

// A decimal comma in the C++ global locale (always available) and, where one
// is installed, in the C locale.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(TypedVariableTest, NumbersParseAndPrintTheSameInEveryLocale) {
  // Copied into a string because later setlocale calls may overwrite the text the pointer leads
  // to.
  const std::string previousC = std::setlocale(LC_ALL, nullptr);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_ALL, name)) break;
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));

  // Results are gathered here and checked after the locales are put back, so the checks and their
  // messages do not run under the comma locale.
  float f = LoadText(T::Float, "0.5").AsFloat();
  engine::Vector3 v = LoadText(T::Vector3, "(1.25,-2.5,1e-3)").AsVector3();
  bool commaFails = false;
  try {
    LoadText(T::Float, "0,5");
  } catch (const VarParseError&) {
    commaFails = true;
  }
  float jsonNumber = LoadText(T::Data, R"({"x":0.25})").AsJson()["x"].get<float>();
  TypedVariable saved(T::Vector2, "");
  // 1234.5 has both a decimal point and enough digits to group, so a locale-driven printer would
  // give 1.234,5.
  saved.Save(engine::Vector2{0.5f, 1234.5f});
  TypedVariable savedFloat(T::Float, "");
  savedFloat.Save(-1234567.0f);
  TypedVariable curve(T::AnimCurve, "");
  curve.Save(engine::AnimationCurve({{0.5f, 1.25f, 0, 0, 0}}));

  std::locale::global(previous);
  // This comes second because setting a named C++ locale also sets the C locale.
  std::setlocale(LC_ALL, previousC.c_str());

  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(v, (engine::Vector3{1.25f, -2.5f, 1e-3f}));
  EXPECT_TRUE(commaFails);
  EXPECT_EQ(jsonNumber, 0.25f);
  EXPECT_EQ(saved.value, "(0.5,1234.5)");
  EXPECT_EQ(savedFloat.value, "-1234567");
  EXPECT_NE(curve.value.find(R"("time":0.5,"value":1.25)"), std::string::npos) << curve.value;
}

}  // namespace
}  // namespace game
