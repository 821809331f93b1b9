/*
 * Turns formula text into a float in stages that hand token lists to one another.
 * MathParser::Calculate prepares the text and looks in the cache; on a miss the Tokenizer makes
 * infix tokens and ShuntingYard reorders them to postfix. Both ways meet in
 * ParseShuntingYardToken, which puts variable values into a copy of the list and lets
 * ShuntingYardParser run it on a stack. The cache and the remembered variable table live in
 * MathParser and carry over from one call to the next.
 */
#include "core/math_parser.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/number_text.h"
#include "engine/random.h"

namespace game {

namespace {

// Logged for an unreadable number and for an operator or function short of operands. A variable
// without a value is skipped and leaves its operator short: "x*2" with no x pushes only 2, "*"
// takes it and finds no left operand, and the result is 0.
constexpr std::string_view kSyntaxError = "Encounter incorrect syntax, have you assign value to variable?";

using Types = Token::Types;

// ASCII only: the formula format must not depend on the device's language.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Lower case only, because PrepareExpressionSyntax runs first; an upper-case letter handed
// straight to the Tokenizer is dropped.
bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }
// A character added here also needs entries in PrecedenceDict and AssociativityDict and a branch
// in ComputeOperatorToken; without them it binds like "^" and computes 0.
bool IsOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '^'; }

// Reads number text as the evaluator writes it (engine::FormatFloat), which
// includes the words for non-finite values a variable may carry.
bool ReadNumber(std::string_view text, float& out) {
  if (text == "NaN") {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  if (text == "Infinity" || text == "-Infinity") {
    out = text[0] == '-' ? -engine::mathf::Infinity : engine::mathf::Infinity;
    return true;
  }
  return engine::ParseFloat(text, out);
}

// Library functions evaluated in double and rounded once to float, so the
// result is the nearest float whatever the C library's float variants do.
template <class F>
float ViaDouble(F f, float x) {
  return static_cast<float>(f(static_cast<double>(x)));
}

void ReplaceAll(std::string& text, std::string_view name, std::string_view replacement) {
  if (name.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(name, pos)) != std::string::npos) {
    text.replace(pos, name.size(), replacement);
    // Continues behind the inserted text, so a replacement that contains the name is not replaced
    // again without end.
    pos += replacement.size();
  }
}

// rand() draws from the run's generator, so seeded runs stay reproducible;
// outside any engine (tools, plain tests) it falls back to a private one.
engine::Random& RandomSource() {
  if (engine::Engine* e = engine::Engine::Current()) return e->random();
  static engine::Random fallback;
  return fallback;
}

}  // namespace

// --- Token -------------------------------------------------------------------

std::string_view Token::TypeName(Types type) {
  switch (type) {
    case Types::Number: return "Number";
    case Types::Variable: return "Variable";
    case Types::Operator: return "Operator";
    case Types::LeftParenthesis: return "LeftParenthesis";
    case Types::RightParenthesis: return "RightParenthesis";
    case Types::ArgumentSeperator: return "ArgumentSeperator";
    case Types::Function: return "Function";
  }
  return "";
}

// --- Tokenizer -----------------------------------------------------------------

std::vector<Token> Tokenizer::Parse(std::string_view p_raw_expression) const {
  std::vector<Token> tokens;
  // Digits and letters wait in two buffers because their meaning depends on what follows: "ab+"
  // makes the letters a product, "ab(" makes them one function name.
  std::string number;
  std::string letters;

  auto flushNumber = [&] {
    if (number.empty()) return;
    tokens.push_back({number, Types::Number});
    number.clear();
  };
  // Letters in a row are separate variables multiplied together.
  auto flushLetters = [&] {
    for (size_t i = 0; i < letters.size(); ++i) {
      if (i > 0) tokens.push_back({"*", Types::Operator});
      tokens.push_back({std::string(1, letters[i]), Types::Variable});
    }
    letters.clear();
  };

  for (char c : p_raw_expression) {
    if (IsSpace(c)) continue;
    if (IsDigit(c) || c == '.') {
      number += c;
    } else if (IsLetter(c)) {
      if (!number.empty()) {
        flushNumber();
        tokens.push_back({"*", Types::Operator});
      }
      letters += c;
    } else if (IsOperator(c)) {
      // The buffers are tested too, because a pending operand is not in the list yet: at the "-"
      // of "3-2" the list is empty and only the number buffer shows that this is a subtraction.
      bool sign = c == '-' && number.empty() && letters.empty() &&
                  (tokens.empty() || tokens.back()._type == Types::Operator ||
                   tokens.back()._type == Types::LeftParenthesis);
      if (sign) {
        // A sign becomes a product, so "^" still binds tighter: "-2^2" reads as -1 * 2 ^ 2 and
        // gives -4.
        tokens.push_back({"-1", Types::Number});
        tokens.push_back({"*", Types::Operator});
      } else {
        flushNumber();
        flushLetters();
        tokens.push_back({std::string(1, c), Types::Operator});
      }
    } else if (c == '(') {
      if (!letters.empty()) {
        // A name ending in digits ("atan2") has its digits in the number
        // buffer; without this it would silently become "atan" and a stray 2.
        std::string withDigits = letters + number;
        if (!number.empty() && ShuntingYardParser::FunctionLookUpTable.count(withDigits)) {
          tokens.push_back({std::move(withDigits), Types::Function});
          number.clear();
        } else {
          // The name is not looked up here: "x(2)" becomes a call of x, not a product, and the
          // evaluator reports the unknown function.
          tokens.push_back({letters, Types::Function});
        }
        letters.clear();
      } else if (!number.empty()) {
        flushNumber();
        tokens.push_back({"*", Types::Operator});
      }
      tokens.push_back({"(", Types::LeftParenthesis});
    } else if (c == ')') {
      flushLetters();
      flushNumber();
      tokens.push_back({")", Types::RightParenthesis});
    } else if (c == ',') {
      flushNumber();
      flushLetters();
      tokens.push_back({",", Types::ArgumentSeperator});
    }
    // Anything else is dropped.
  }
  flushNumber();
  flushLetters();
  return tokens;
}

// --- ShuntingYard --------------------------------------------------------------

int ShuntingYard::GetPrecedence(std::string_view p_operator) const {
  auto it = PrecedenceDict.find(p_operator);
  return it != PrecedenceDict.end() ? it->second : 4;
}

std::string_view ShuntingYard::GetAssociativity(std::string_view p_operator) const {
  auto it = AssociativityDict.find(p_operator);
  // Both arms have to be views: mixing the string and the literal would create a temporary string
  // and return a view of it. As written, the text belongs to the static dictionary or the literal
  // and outlives the call.
  return it != AssociativityDict.end() ? std::string_view(it->second) : std::string_view("right");
}

// Numbers and variables go straight to the output; operators, functions and "(" wait on the stack
// until the next tokens show that their operands are complete. "2+3*4" leaves "+" waiting under
// "*" and ends as 2 3 4 * +, which evaluates to 14.
std::vector<Token> ShuntingYard::Parse(const std::vector<Token>& p_tokens) const {
  std::vector<Token> output;
  std::vector<Token> stack;
  auto popToOutput = [&] {
    output.push_back(std::move(stack.back()));
    stack.pop_back();
  };
  auto popUntilLeftParenthesis = [&] {
    while (!stack.empty() && stack.back()._type != Types::LeftParenthesis) popToOutput();
  };

  for (const Token& token : p_tokens) {
    switch (token._type) {
      case Types::Number:
      case Types::Variable:
        output.push_back(token);
        break;
      case Types::Function:
      case Types::LeftParenthesis:
        stack.push_back(token);
        break;
      case Types::Operator: {
        int precedence = GetPrecedence(token._value);
        while (!stack.empty()) {
          const Token& top = stack.back();
          // A function on top already has its ")" behind it, so its arguments are in the output
          // and it goes out before the operator whatever the precedence: "abs(x)+1" gives x abs 1
          // +.
          if (top._type == Types::Function) {
            popToOutput();
            continue;
          }
          if (top._type != Types::Operator) break;
          int topPrecedence = GetPrecedence(top._value);
          // On equal precedence the operator already waiting decides. "-" is left-associative, so
          // 8-3-2 pops the first one and gives 3; "^" is right-associative, so 2^3^2 keeps it and
          // gives 2^9 = 512.
          if (topPrecedence > precedence ||
              (topPrecedence == precedence && GetAssociativity(top._value) == "left")) {
            popToOutput();
            continue;
          }
          break;
        }
        stack.push_back(token);
        break;
      }
      case Types::RightParenthesis:
        // The function before the "(" stays; a later operator, separator or
        // ")" (or the end) moves it out.
        popUntilLeftParenthesis();
        if (!stack.empty()) stack.pop_back();
        break;
      case Types::ArgumentSeperator:
        // The "(" stays on the stack to fence off the next argument. In "max(min(1,2),3)" the
        // second comma moves min out, giving 1 2 min 3 max.
        popUntilLeftParenthesis();
        break;
    }
  }
  while (!stack.empty()) popToOutput();
  return output;
}

// --- ShuntingYardParser --------------------------------------------------------

float ShuntingYardParser::ComputeOperatorToken(const Token& token, float leftInput, float rightInput) const {
  const std::string& op = token._value;
  if (op == "+") return leftInput + rightInput;
  if (op == "-") return leftInput - rightInput;
  if (op == "*") return leftInput * rightInput;
  if (op == "/") return leftInput / rightInput;
  if (op == "^")
    return static_cast<float>(std::pow(static_cast<double>(leftInput), static_cast<double>(rightInput)));
  return 0.0f;
}

float ShuntingYardParser::ComputeFunctionToken(const Token& token, const std::vector<float>& input) const {
  auto it = FunctionLookUpTable.find(token._value);
  if (it == FunctionLookUpTable.end() || input.size() < static_cast<size_t>(it->second)) return 0.0f;
  const std::string& name = token._value;
  const float a = input[0];

  if (name == "sin") return ViaDouble([](double x) { return std::sin(x); }, a);
  if (name == "cos") return ViaDouble([](double x) { return std::cos(x); }, a);
  if (name == "tan") return ViaDouble([](double x) { return std::tan(x); }, a);
  if (name == "arcsine") return ViaDouble([](double x) { return std::asin(x); }, a);
  if (name == "arccos") return ViaDouble([](double x) { return std::acos(x); }, a);
  if (name == "atan") return ViaDouble([](double x) { return std::atan(x); }, a);
  if (name == "sqrt") return std::sqrt(a);
  if (name == "abs") return std::fabs(a);
  if (name == "floor") return static_cast<float>(engine::mathf::FloorToInt(a));
  if (name == "ceil") return static_cast<float>(engine::mathf::CeilToInt(a));
  if (name == "round") return static_cast<float>(engine::mathf::RoundToInt(a));
  if (name == "sign") return a >= 0.0f ? 1.0f : -1.0f;

  // From here on a second argument is read. A new one-argument function has to be handled above
  // this line, since its input may hold just one value; the same goes for two-argument functions
  // and input[2] below.
  const float b = input[1];
  if (name == "step") return b >= a ? 1.0f : 0.0f;
  if (name == "min") return a < b ? a : b;
  if (name == "max") return a > b ? a : b;
  if (name == "rand") return RandomSource().Range(a, b);
  if (name == "atan2")
    return static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)));
  if (name == "pow") return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));

  const float c = input[2];
  if (name == "clamp") {
    // The lower bound is tested first and wins when the bounds are swapped: clamp(5, 10, 1) gives
    // 10.
    if (a < b) return b;
    if (a > c) return c;
    return a;
  }
  if (name == "lerp") return a + c * (b - a);
  if (name == "smoothstep") {
    // The third argument is the position from 0 to 1, not a value between the first two:
    // smoothstep(10, 20, 0.25) has u = 0.1875 - 0.03125 = 0.15625 and gives 11.5625.
    float t = engine::mathf::Clamp01(c);
    float u = 3.0f * t * t - 2.0f * t * t * t;
    return b * u + a * (1.0f - u);
  }
  return 0.0f;
}

float ShuntingYardParser::Parse(const std::vector<Token>& shuntingYard_tokens) const {
  std::vector<float> stack;
  auto pop = [&stack](float& out) {
    if (stack.empty()) return false;
    out = stack.back();
    stack.pop_back();
    return true;
  };

  // Returns false where evaluation stops early; whatever was popped by then
  // is gone, which is why "2*" yields 0 rather than 2.
  auto run = [&]() -> bool {
    std::vector<float> args;
    for (const Token& token : shuntingYard_tokens) {
      switch (token._type) {
        case Types::Number: {
          float value = 0;
          if (!ReadNumber(token._value, value)) {
            engine::LogError(kSyntaxError);
            return false;
          }
          stack.push_back(value);
          break;
        }
        case Types::Operator: {
          float right = 0, left = 0;
          if (!pop(right) || !pop(left)) {
            engine::LogError(kSyntaxError);
            return false;
          }
          stack.push_back(ComputeOperatorToken(token, left, right));
          break;
        }
        case Types::Function: {
          auto it = FunctionLookUpTable.find(token._value);
          if (it == FunctionLookUpTable.end()) {
            engine::LogError("Function " + token._value + " is not define");
            return false;
          }
          args.assign(static_cast<size_t>(it->second), 0.0f);
          // Filled from the back because the last argument is on top: 2 5 min sets args[1] = 5,
          // then args[0] = 2. The index is tested before it is decremented, so the body does not
          // run with a wrapped value.
          for (size_t i = args.size(); i-- > 0;) {
            if (!pop(args[i])) {
              engine::LogError(kSyntaxError);
              return false;
            }
          }
          stack.push_back(ComputeFunctionToken(token, args));
          break;
        }
        default:
          break;
      }
    }
    return true;
  };
  // The outcome needs no test, as the top of the stack is the answer either way: "abs(2)+foo(3)"
  // stops at foo with 2 and 3 stacked and yields 3.
  run();
  return stack.empty() ? 0.0f : stack.back();
}

// --- MathParser ----------------------------------------------------------------

MathParser& MathParser::Instance() {
  static MathParser instance;
  return instance;
}

float MathParser::Cal(std::string_view raw_syntax, const VariableTable* values) {
  // A table passed here stays in the shared parser, so a later Cal without one, from whatever
  // caller, still sees these values.
  return Instance().Calculate(raw_syntax, values);
}

float MathParser::Calculate(std::string_view raw_syntax, const VariableTable* values) {
  std::string prepared = PrepareExpressionSyntax(raw_syntax);
  // The key is the prepared text, so "2X" and "2x" share one entry. The lookup ignores cacheMode,
  // which only stops new entries.
  auto it = _cache.find(prepared);
  if (it != _cache.end()) return ParseShuntingYardToken(it->second, values);
  return PureCalculate(prepared, values);
}

void MathParser::SetVariableLookUpTable(VariableTable p_lookupTable) { _customLookupTable = std::move(p_lookupTable); }

std::string MathParser::PrepareExpressionSyntax(std::string_view raw_syntax) const {
  std::string text(raw_syntax);
  // The names are upper case and have to be replaced first; after lower-casing, "PI" would read as
  // p * i.
  for (const auto& [name, value] : StaticDataSet::PredefineVariableTable)
    ReplaceAll(text, name, engine::FormatFloat(value));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

float MathParser::PureCalculate(std::string_view math_expression, const VariableTable* values) {
  std::vector<Token> postfix = ParseMathExpression(math_expression);
  return ParseShuntingYardToken(postfix, values);
}

std::vector<Token> MathParser::ParseMathExpression(std::string_view math_expression) {
  std::vector<Token> infix = _tokenizer.Parse(math_expression);
  std::vector<Token> postfix = _shuntinYard.Parse(infix);
  if (debugMode) TokenToStringLog(infix);
  // The cache gets copies of both: the view does not own its text, and the postfix list is still
  // returned below.
  if (cacheMode) UtilityFunc::SaveDictionary(&_cache, std::string(math_expression), postfix);
  return postfix;
}

float MathParser::ParseShuntingYardToken(const std::vector<Token>& p_shuntinYardTokens, const VariableTable* values) {
  // The table is replaced as a whole, not merged, so names missing from the new one lose their
  // earlier values. Handing in the remembered table itself skips the copy.
  if (values && values != &_customLookupTable) _customLookupTable = *values;
  return _shuntinYardParser.Parse(ReplaceVariable(&_customLookupTable, p_shuntinYardTokens));
}

std::string MathParser::ReplaceVariable(const VariableTable* lookupTable, std::string_view p_raw_input) const {
  std::string text(p_raw_input);
  if (!lookupTable) return text;
  for (const auto& [name, value] : *lookupTable) ReplaceAll(text, name, engine::FormatFloat(value));
  return text;
}

std::vector<Token> MathParser::ReplaceVariable(const VariableTable* lookupTable,
                                               const std::vector<Token>& tokens) const {
  std::vector<Token> out = tokens;
  if (!lookupTable || lookupTable->empty()) return out;
  for (Token& token : out) {
    // Values go in after parsing, so they cannot change the grouping: with x = -2, "x^2" squares
    // the whole value and gives 4, while the text "-2^2" gives -4. Function names are tokens of
    // another type, so the x in "max" is left alone.
    if (token._type != Types::Variable) continue;
    auto it = lookupTable->find(token._value);
    if (it == lookupTable->end()) continue;
    token = {engine::FormatFloat(it->second), Types::Number};
  }
  return out;
}

void MathParser::TokenToStringLog(const std::vector<Token>& tokens) const {
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string line = std::to_string(i);
    line += " => ";
    line += Token::TypeName(tokens[i]._type);
    line += '(';
    line += tokens[i]._value;
    line += ')';
    engine::LogDebug(line);
  }
}

void MathParser::RPNToStringLog(const std::vector<Token>& tokens) const {
  // One line collects the whole list, so an empty list still logs an empty line, where
  // TokenToStringLog logs nothing.
  std::string line;
  for (const Token& token : tokens) {
    line += token._value;
    line += ' ';
  }
  engine::LogDebug(line);
}

}  // namespace game
