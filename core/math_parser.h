#pragma once
// Designers write some numbers as formulas in text (the experience curve is
// "{0} * 100" with the level formatted in). The evaluator turns such a text
// into a float: prepare the text, split it into tokens, reorder them into
// postfix order (shunting yard), substitute variable values and run a value
// stack. A parsed formula is cached under its prepared text, so it is parsed
// once and evaluated many times with different variables.
//
// The little language:
//   - numbers are decimal digits with "." (no exponent); "PI" and "E" are
//     constants, replaced in the text before it is lower-cased, so every
//     upper-case E becomes 2.71828, even inside a word;
//   - a variable is one lower-case letter; "ab" means a * b, "2x" means
//     2 * x and "2(x)" means 2 * (x);
//   - a name directly followed by "(" is a function;
//   - a "-" at the start, after an operator or after "(" is a sign and reads
//     as "-1 *" (so 2^-2 is (2^-1) * 2); after a "," it is a subtraction;
//   - white space and any other character are dropped.
//
// Evaluation never throws: an unknown function or a broken formula logs an
// error and yields the value on top of the stack so far, or 0.
//
// Everything runs on the main thread; nothing here is locked.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace game {

// Variable name to value. Only one-letter names can match a variable token.
using VariableTable = std::map<std::string, float, std::less<>>;

struct Token {
  enum class Types {
    Number = 0,
    Variable = 1,
    Operator = 2,
    LeftParenthesis = 3,
    RightParenthesis = 4,
    ArgumentSeperator = 5,
    Function = 6,
  };

  std::string _value;
  Types _type = Types::Number;

  static std::string_view TypeName(Types type);
  bool operator==(const Token&) const = default;
};

struct StaticDataSet {
  // Replaced in the formula text in this order, before lower-casing.
  static constexpr std::array<std::pair<std::string_view, float>, 2> PredefineVariableTable{{
      {"PI", 3.1415927f},
      {"E", 2.71828f},
  }};
};

struct UtilityFunc {
  // Stores value under key, replacing an existing entry; nothing happens
  // without a dictionary. Returns the dictionary.
  template <class Map, class Key, class Value>
  static Map* SaveDictionary(Map* p_dictionary, Key&& key, Value&& value) {
    if (p_dictionary) p_dictionary->insert_or_assign(std::forward<Key>(key), std::forward<Value>(value));
    return p_dictionary;
  }
};

class Tokenizer {
 public:
  // Infix tokens of a prepared (lower-case) text.
  std::vector<Token> Parse(std::string_view p_raw_expression) const;
};

class ShuntingYard {
 public:
  // Operators missing here count as "right" and 4.
  static inline const std::map<std::string, std::string, std::less<>> AssociativityDict{
      {"^", "right"}, {"*", "left"}, {"/", "left"}, {"+", "left"}, {"-", "left"}};
  static inline const std::map<std::string, int, std::less<>> PrecedenceDict{
      {"^", 4}, {"*", 3}, {"/", 3}, {"+", 2}, {"-", 2}};

  // Postfix order of infix tokens. Unmatched "(" reach the output (the value
  // stack skips them); a ")" or "," with no "(" before it just empties the
  // operator stack.
  std::vector<Token> Parse(const std::vector<Token>& p_tokens) const;
  int GetPrecedence(std::string_view p_operator) const;
  // "left" or "right".
  std::string_view GetAssociativity(std::string_view p_operator) const;
};

class ShuntingYardParser {
 public:
  // Function name to its number of arguments.
  static inline const std::map<std::string, int, std::less<>> FunctionLookUpTable{
      {"sin", 1},  {"cos", 1},   {"tan", 1},   {"arcsine", 1}, {"arccos", 1}, {"atan", 1},
      {"sqrt", 1}, {"abs", 1},   {"floor", 1}, {"ceil", 1},    {"round", 1},  {"sign", 1},
      {"step", 2}, {"min", 2},   {"max", 2},   {"rand", 2},    {"atan2", 2},  {"pow", 2},
      {"clamp", 3}, {"lerp", 3}, {"smoothstep", 3},
  };

  // Runs the value stack over postfix tokens. Variables still without a
  // value, parentheses and separators are skipped.
  float Parse(const std::vector<Token>& shuntingYard_tokens) const;
  // "+ - * /" in float; "^" in double, then back to float; anything else 0.
  float ComputeOperatorToken(const Token& token, float leftInput, float rightInput) const;
  // Arguments in written order. An unknown name, or fewer arguments than the
  // function takes, gives 0. floor, ceil and round go through an int that
  // saturates at the int range (NaN gives 0), as the phones' conversion does.
  float ComputeFunctionToken(const Token& token, const std::vector<float>& input) const;
};

class MathParser {
 public:
  // Writes each freshly parsed formula's tokens to the debug log.
  bool debugMode = false;
  // Stores freshly parsed formulas in the cache.
  bool cacheMode = true;

  // The shared parser, created on first use; it lives as long as the process.
  static MathParser& Instance();
  // Evaluates with the shared parser. Without a table the remembered one is used.
  static float Cal(std::string_view raw_syntax, const VariableTable* values = nullptr);

  float Calculate(std::string_view raw_syntax, const VariableTable* values = nullptr);
  // Replaces the remembered variable table.
  void SetVariableLookUpTable(VariableTable p_lookupTable);
  // Constants replaced by their number text, then everything lower-cased.
  std::string PrepareExpressionSyntax(std::string_view raw_syntax) const;
  // Parses (and caches) a prepared text, then evaluates it.
  float PureCalculate(std::string_view math_expression, const VariableTable* values = nullptr);
  // Postfix tokens of a prepared text; cached under that text when cacheMode.
  std::vector<Token> ParseMathExpression(std::string_view math_expression);
  // A given table becomes the remembered one; without one the remembered
  // table is used. The tokens themselves are never changed, so a cached list
  // keeps its variables for the next evaluation.
  float ParseShuntingYardToken(const std::vector<Token>& p_shuntinYardTokens, const VariableTable* values = nullptr);

  // Every occurrence of each name (in name order) replaced by the value's
  // number text; empty names are ignored. Without a table the text is
  // returned unchanged.
  std::string ReplaceVariable(const VariableTable* lookupTable, std::string_view p_raw_input) const;
  // A copy of the tokens with each variable that has a value turned into a
  // number token.
  std::vector<Token> ReplaceVariable(const VariableTable* lookupTable, const std::vector<Token>& tokens) const;

  // One debug line per token: "0 => Number(2)".
  void TokenToStringLog(const std::vector<Token>& tokens) const;
  // One debug line of every token's value followed by a blank: "2 3 + ".
  void RPNToStringLog(const std::vector<Token>& tokens) const;

  // The cache is otherwise never trimmed; tests start from an empty one.
  void ClearCache() { _cache.clear(); }

 private:
  Tokenizer _tokenizer;
  ShuntingYard _shuntinYard;
  ShuntingYardParser _shuntinYardParser;
  VariableTable _customLookupTable;
  std::unordered_map<std::string, std::vector<Token>> _cache;
};

}  // namespace game
