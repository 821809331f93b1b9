#include "core/math_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/math.h"

namespace game {
namespace {

using engine::LogCapture;
using engine::LogLevel;

constexpr const char* kSyntax = "Encounter incorrect syntax, have you assign value to variable?";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

std::string Join(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t._value;
  }
  return out;
}

// Every row is evaluated on a fresh parser, so no row sees another's
// remembered variables or cache.
TEST(MathParserTest, FormulaTable) {
  struct Case {
    const char* text;
    std::optional<VariableTable> vars;
    float expected;
    const char* error;  // expected error line, or null for none
  };
  const Case cases[] = {
      // Operators, precedence, associativity.
      {"3*100", {}, 300, nullptr},
      {"2+3*4", {}, 14, nullptr},
      {"2^3^2", {}, 512, nullptr},
      {"(2+3)*4", {}, 20, nullptr},
      {"8/2/2", {}, 2, nullptr},
      {"10-4", {}, 6, nullptr},
      {" 2 +\t3 ", {}, 5, nullptr},
      {"1/0", {}, kInf, nullptr},
      {"0/0", {}, kNaN, nullptr},
      // Signs read as "-1 *".
      {"x-1", VariableTable{{"x", 5}}, 4, nullptr},
      {"-3+5", {}, 2, nullptr},
      {"2*(-3)", {}, -6, nullptr},
      {"-x", VariableTable{{"x", 4}}, -4, nullptr},
      {"2^-2", {}, 1, nullptr},  // (2^-1) * 2
      {"max(1,-2)", {}, 0, kSyntax},  // after a comma "-" subtracts and starves max
      // Implicit products.
      {"2x", VariableTable{{"x", 3}}, 6, nullptr},
      {"ab", VariableTable{{"a", 2}, {"b", 5}}, 10, nullptr},
      {"2(3)", {}, 6, nullptr},
      {"(2)(3)", {}, 3, nullptr},  // no product between parentheses: the top value wins
      // Functions.
      {"max(2,7)", {}, 7, nullptr},
      {"min(2,7)", {}, 2, nullptr},
      {"clamp(5,0,3)", {}, 3, nullptr},
      {"clamp(-1,0,3)", {}, 0, nullptr},
      {"lerp(0,10,2)", {}, 20, nullptr},
      {"step(1,2)", {}, 1, nullptr},
      {"step(2,1)", {}, 0, nullptr},
      {"sign(0)", {}, 1, nullptr},
      {"sign(-0.5)", {}, -1, nullptr},
      {"round(2.5)", {}, 2, nullptr},
      {"round(3.5)", {}, 4, nullptr},
      {"round(-7.5)", {}, -8, nullptr},
      {"floor(-2.5)", {}, -3, nullptr},
      {"ceil(2.1)", {}, 3, nullptr},
      {"sqrt(16)", {}, 4, nullptr},
      {"abs(-3)", {}, 3, nullptr},
      {"pow(2,10)", {}, 1024, nullptr},
      {"smoothstep(2,4,0.25)", {}, 2.3125f, nullptr},
      {"smoothstep(0,10,2)", {}, 10, nullptr},
      {"sin(0)+cos(0)+tan(0)+atan(0)+arccos(1)", {}, 1, nullptr},
      {"arcsine(1)", {}, engine::mathf::PI / 2, nullptr},
      {"atan2(2,0)", {}, engine::mathf::PI / 2, nullptr},
      {"atan2(-1,0-1)", {}, static_cast<float>(std::atan2(-1.0, -1.0)), nullptr},
      {"atan2(1,1)+atan2(0,1)", {}, engine::mathf::PI / 4, nullptr},
      {"rand(3,3)", {}, 3, nullptr},
      {"2*sin(0)+max(sin(0),1)", {}, 1, nullptr},
      // Conversions to int saturate instead of overflowing; NaN becomes 0.
      {"floor(10000000000)", {}, 2147483648.0f, nullptr},
      {"ceil(-10000000000)", {}, -2147483648.0f, nullptr},
      {"round(1/0)", {}, 2147483648.0f, nullptr},
      {"floor(0/0)", {}, 0, nullptr},
      {"ceil(x)", VariableTable{{"x", kNaN}}, 0, nullptr},
      // Constants, and the upper-case E that becomes one even inside a word.
      {"PI", {}, 3.141593f, nullptr},
      {"E", {}, 2.71828f, nullptr},
      {"pi", VariableTable{{"p", 2}, {"i", 3}}, 6, nullptr},
      {"Ex", VariableTable{{"x", 2}}, 2.71828f * 2, nullptr},
      {"2E", {}, 22.71828f, nullptr},
      {"PIE", {}, 0, kSyntax},  // "3.1415932.71828" is no number
      {"X+1", VariableTable{{"x", 1}}, 2, nullptr},  // lower-cased before tokenizing
      // Variables go through seven-digit number text.
      {"x", VariableTable{{"x", 0.123456789f}}, 0.1234568f, nullptr},
      {"x", VariableTable{{"x", 1e20f}}, 1e20f, nullptr},
      {"x", VariableTable{{"x", -kInf}}, -kInf, nullptr},
      // Malformed formulas.
      {"foo(1)", {}, 1, "Function foo is not define"},
      {"2*", {}, 0, kSyntax},
      {"max(5)", {}, 0, kSyntax},
      {"x+1", {}, 0, kSyntax},
      {"x", {}, 0, nullptr},
      {"", {}, 0, nullptr},
      {"()", {}, 0, nullptr},
      {"1.5.2", {}, 0, kSyntax},
      {".", {}, 0, kSyntax},
      {"(2+3", {}, 5, nullptr},
      {"2+3)", {}, 5, nullptr},
      {")(", {}, 0, nullptr},
      {"1,2", {}, 2, nullptr},
      {"2%3", {}, 23, nullptr},
      {"a_b", VariableTable{{"a", 2}, {"b", 5}}, 10, nullptr},
      {"1000000000000000000000000000000000000000", {}, 0, kSyntax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MathParser parser;
    LogCapture log;
    float result = parser.Calculate(c.text, c.vars ? &*c.vars : nullptr);
    EXPECT_TRUE(SameFloat(result, c.expected)) << result << " != " << c.expected;
    if (c.error) {
      EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{c.error});
    } else {
      EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    }
  }
}

TEST(MathParserTest, TokenizerAndPostfixOrder) {
  struct Case {
    const char* text;
    const char* infix;
    const char* postfix;
  };
  const Case cases[] = {
      {"2x", "2 * x", "2 x *"},
      {"abc", "a * b * c", "a b * c *"},
      {"-3", "-1 * 3", "-1 3 *"},
      {"2+3*4", "2 + 3 * 4", "2 3 4 * +"},
      {"2^3^2", "2 ^ 3 ^ 2", "2 3 2 ^ ^"},
      {"10-4-3", "10 - 4 - 3", "10 4 - 3 -"},
      {"sin(x)^2", "sin ( x ) ^ 2", "x sin 2 ^"},
      {"max(sin(0),1)", "max ( sin ( 0 ) , 1 )", "0 sin 1 max"},
      {"a2b", "2 * a * b", "2 a * b *"},
      {"atan2(y,x)", "atan2 ( y , x )", "y x atan2"},
      {"sin2(x)", "sin ( 2 * x )", "2 x * sin"},  // only whole names take the digits
      {"(2+3", "( 2 + 3", "2 3 + ("},
  };
  Tokenizer tokenizer;
  ShuntingYard yard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Token> infix = tokenizer.Parse(c.text);
    EXPECT_EQ(Join(infix), c.infix);
    EXPECT_EQ(Join(yard.Parse(infix)), c.postfix);
  }
  // Names directly before "(" are functions, all other letters variables.
  EXPECT_EQ(tokenizer.Parse("sin(x)"),
            (std::vector<Token>{{"sin", Token::Types::Function},
                                {"(", Token::Types::LeftParenthesis},
                                {"x", Token::Types::Variable},
                                {")", Token::Types::RightParenthesis}}));
  // Upper case never reaches the tokenizer through Calculate; directly it is dropped.
  EXPECT_EQ(Join(tokenizer.Parse("2X")), "2");
}

TEST(MathParserTest, OperatorTablesAndFallbacks) {
  ShuntingYard yard;
  EXPECT_EQ(yard.GetPrecedence("^"), 4);
  EXPECT_EQ(yard.GetPrecedence("/"), 3);
  EXPECT_EQ(yard.GetPrecedence("-"), 2);
  EXPECT_EQ(yard.GetPrecedence("%"), 4);
  EXPECT_EQ(yard.GetAssociativity("^"), "right");
  EXPECT_EQ(yard.GetAssociativity("*"), "left");
  EXPECT_EQ(yard.GetAssociativity("%"), "right");

  ShuntingYardParser parser;
  EXPECT_EQ(parser.ComputeOperatorToken({"%", Token::Types::Operator}, 5, 2), 0);
  // "^" goes through double: 10^-1 rounds once, to the float nearest 0.1.
  EXPECT_EQ(parser.ComputeOperatorToken({"^", Token::Types::Operator}, 10, -1), 0.1f);
  EXPECT_EQ(parser.ComputeFunctionToken({"nope", Token::Types::Function}, {1}), 0);
  EXPECT_EQ(parser.ComputeFunctionToken({"clamp", Token::Types::Function}, {1}), 0);
}

// A cached formula keeps its variables, so later tables still apply; only the
// first evaluation of a prepared text parses (and logs its tokens).
TEST(MathParserTest, CacheKeepsVariablesAndIsKeyedByPreparedText) {
  MathParser parser;
  parser.debugMode = true;
  LogCapture log;

  VariableTable five{{"x", 5}};
  VariableTable seven{{"x", 7}};
  EXPECT_EQ(parser.Calculate("x * 100", &five), 500);
  size_t parsedLines = log.Count(LogLevel::Debug);
  EXPECT_EQ(log.Texts(LogLevel::Debug).front(), "0 => Variable(x)");
  EXPECT_EQ(parser.Calculate("x * 100", &seven), 700);
  EXPECT_EQ(log.Count(LogLevel::Debug), parsedLines);

  // "PI*2" and "3.141593*2" prepare to the same text.
  log.Clear();
  EXPECT_EQ(parser.Calculate("PI*2"), 3.141593f * 2);
  EXPECT_GT(log.Count(LogLevel::Debug), 0u);
  log.Clear();
  EXPECT_EQ(parser.Calculate("3.141593*2"), 3.141593f * 2);
  EXPECT_EQ(log.Count(LogLevel::Debug), 0u);

  // Formatted-in numbers make distinct texts, each parsed once.
  log.Clear();
  parser.Calculate("3 * 100");
  parser.Calculate("4 * 100");
  EXPECT_EQ(log.Count(LogLevel::Debug), 6u);

  // Without cacheMode nothing new is stored, so each evaluation parses again;
  // entries stored earlier are still used.
  parser.cacheMode = false;
  log.Clear();
  parser.Calculate("1+1");
  parser.Calculate("1+1");
  EXPECT_EQ(log.Count(LogLevel::Debug), 6u);
  log.Clear();
  EXPECT_EQ(parser.Calculate("x * 100", &five), 500);
  EXPECT_EQ(log.Count(LogLevel::Debug), 0u);

  parser.cacheMode = true;
  parser.ClearCache();
  log.Clear();
  parser.Calculate("x * 100", &five);
  EXPECT_EQ(log.Count(LogLevel::Debug), parsedLines);
}

class MathParserSharedTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    MathParser::Instance().ClearCache();
    MathParser::Instance().SetVariableLookUpTable({});
  }
};

TEST_F(MathParserSharedTest, CalRemembersTheLastTable) {
  VariableTable four{{"x", 4}};
  EXPECT_EQ(MathParser::Cal("x*2", &four), 8);
  EXPECT_EQ(MathParser::Cal("x+1"), 5);
  EXPECT_EQ(MathParser::Cal("x*2"), 8);  // cached list, remembered table

  // An empty table given is still a table: it replaces the remembered one.
  VariableTable none;
  LogCapture log;
  EXPECT_EQ(MathParser::Cal("x+1", &none), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, kSyntax));

  MathParser::Instance().SetVariableLookUpTable({{"x", 10}});
  EXPECT_EQ(MathParser::Cal("x+1"), 11);
  EXPECT_EQ(&MathParser::Instance(), &MathParser::Instance());
}

TEST(MathParserTest, TextHelpersAndLogs) {
  MathParser parser;
  EXPECT_EQ(parser.PrepareExpressionSyntax("PI*LEVEL+E"), "3.141593*l2.71828v2.71828l+2.71828");

  VariableTable table{{"x", 1.5f}, {"y", -2}, {"", 9}};
  EXPECT_EQ(parser.ReplaceVariable(&table, std::string_view("x+y*x")), "1.5+-2*1.5");
  EXPECT_EQ(parser.ReplaceVariable(nullptr, std::string_view("x+y")), "x+y");
  std::vector<Token> tokens = parser.ParseMathExpression("x+z");
  EXPECT_EQ(Join(parser.ReplaceVariable(&table, tokens)), "1.5 z +");
  EXPECT_EQ(Join(tokens), "x z +");

  LogCapture log;
  parser.TokenToStringLog(Tokenizer().Parse("2+x"));
  parser.RPNToStringLog(ShuntingYard().Parse(Tokenizer().Parse("2+x")));
  EXPECT_EQ(log.Texts(LogLevel::Debug),
            (std::vector<std::string>{"0 => Number(2)", "1 => Operator(+)", "2 => Variable(x)", "2 x + "}));
}

// Random junk built from the formula alphabet: nothing may crash, and the
// cached path must give exactly what the first parse gave.
TEST(MathParserTest, JunkFormulasNeverCrashAndCacheAgrees) {
  const char* pieces[] = {"1", "2.5", ".", "0", "x", "y", "E", "PI", "+", "-", "*", "/", "^",
                          "(", ")", ",", "sin(", "max(", "clamp(", "floor(", "foo(", " ", "%", "Q"};
  const size_t pieceCount = sizeof pieces / sizeof pieces[0];
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  VariableTable vars{{"x", 2}, {"y", -1}};
  MathParser parser;
  LogCapture log;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    size_t length = next() % 16;
    for (size_t j = 0; j < length; ++j) text += pieces[next() % pieceCount];
    float first = parser.Calculate(text, &vars);
    float again = parser.Calculate(text, &vars);
    ASSERT_TRUE(SameFloat(first, again)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace game
