// Compiling and evaluating dataset filter expressions.
#include "platform/data/Filter.h"

#include <cctype>

namespace {

// Compiles a filter text such as Qty > 3 AND Name = 'x' into a tree once, then tests rows against
// that tree. Compile runs a Parser, which pulls tokens from its Lexer one at a time and decides
// every step from the current token alone. Field names become column indexes during that pass, so
// a row given to Matches must hold its values in the order of the fields given to Compile. Syntax
// errors and unknown fields throw EDatabaseError while compiling. FilterQuote builds text literals
// that the Lexer reads back unchanged.
enum class TokenKind { End, LParen, RParen, Op, Text, Number, Name };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // operator, literal text, number text or name
};

enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Keeps references to the strings it is given, so both must outlive it.
class Lexer {
 public:
  Lexer(const std::string& text, const std::string& expression) : text_(text), expression_(expression) {}

  Token Next() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    Token token;
    // The end is reported without moving on, so further calls keep answering End.
    if (pos_ >= text_.size()) return token;
    char c = text_[pos_];
    if (c == '(' || c == ')') {
      token.kind = c == '(' ? TokenKind::LParen : TokenKind::RParen;
      ++pos_;
      return token;
    }
    if (c == '=' || c == '<' || c == '>' || c == '!') {
      token.kind = TokenKind::Op;
      token.text = c;
      ++pos_;
      // Takes the longer operator first: "<>" is one token, not "<" and ">". "==" also passes here
      // and is refused later by ParseFactor as an unknown operator.
      if (pos_ < text_.size() && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>')))
        token.text += text_[pos_++];
      if (token.text == "!") Fail("'!' without '='");
      return token;
    }
    if (c == '\'' || c == '"') {
      token.kind = TokenKind::Text;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) Fail("unterminated text");
        // A quote of the opening kind ends the text unless it is doubled: 'it''s' gives it's. The
        // other kind of quote is an ordinary character inside.
        if (text_[pos_] == c) {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
            token.text += c;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        token.text += text_[pos_++];
      }
      return token;
    }
    // A sign or a point starts a number only when a digit follows directly. The loop below does
    // not count points; ParseOperand refuses what ValueToNumber cannot read.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        ((c == '-' || c == '+' || c == '.') && pos_ + 1 < text_.size() &&
         std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      token.kind = TokenKind::Number;
      token.text += text_[pos_++];
      while (pos_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
        token.text += text_[pos_++];
      return token;
    }
    // Brackets allow field names with blanks or punctuation, which the plain form below would
    // split or refuse.
    if (c == '[') {
      size_t close = text_.find(']', pos_);
      if (close == std::string::npos) Fail("unterminated field name");
      token.kind = TokenKind::Name;
      token.text = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return token;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = TokenKind::Name;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        token.text += text_[pos_++];
      return token;
    }
    Fail(std::string("unexpected character '") + c + "'");
  }

  // Being noreturn, it lets Next and the parser's error branches end without a return value.
  [[noreturn]] void Fail(const std::string& why) const {
    throw EDatabaseError("Filter expression incorrect (" + why + "): " + expression_);
  }

 private:
  const std::string& text_;
  const std::string& expression_;
  size_t pos_ = 0;
};

// One side of a comparison: a column when field is 0 or more, otherwise a literal described by
// text, numeric and number.
struct Operand {
  int field = -1;  // index into the row, or -1 for a literal
  TFieldKind kind = TFieldKind::Text;
  std::string text;      // a literal's text
  bool numeric = false;  // the literal reads as a number
  double number = 0;
};

bool IsNumericKind(TFieldKind kind) {
  return kind == TFieldKind::Integer || kind == TFieldKind::Number || kind == TFieldKind::Truth;
}

}  // namespace

// And and Or use both children, Not uses only left, and Compare uses a, b and op with no children.
struct TFilterExpression::Node {
  enum Kind { And, Or, Not, Compare } kind = Compare;
  std::unique_ptr<Node> left, right;
  Operand a, b;
  CompareOp op = CompareOp::Eq;
};

namespace {

class Parser {
 public:
  Parser(const std::string& text, const std::vector<TFieldDef>& fields)
      : lexer_(text, text), fields_(fields) {
    Advance();
  }

  std::unique_ptr<TFilterExpression::Node> ParseAll() {
    auto node = ParseOr();
    // A complete expression may be followed by leftovers, as in A=1 B=2; without this test the
    // second part would be dropped silently.
    if (token_.kind != TokenKind::End) lexer_.Fail("unexpected '" + token_.text + "'");
    return node;
  }

 private:
  using Node = TFilterExpression::Node;

  void Advance() { token_ = lexer_.Next(); }

  bool IsKeyword(const char* word) const {
    return token_.kind == TokenKind::Name && Upper(token_.text) == word;
  }

  // OR binds loosest because its operands are whole AND chains: A=1 OR B=2 AND C=3 groups as A=1
  // OR (B=2 AND C=3). Equal operators group from the left.
  std::unique_ptr<Node> ParseOr() {
    auto left = ParseAnd();
    while (IsKeyword("OR")) {
      Advance();
      auto node = std::make_unique<Node>();
      node->kind = Node::Or;
      node->left = std::move(left);
      node->right = ParseAnd();
      left = std::move(node);
    }
    return left;
  }

  std::unique_ptr<Node> ParseAnd() {
    auto left = ParseFactor();
    while (IsKeyword("AND")) {
      Advance();
      auto node = std::make_unique<Node>();
      node->kind = Node::And;
      node->left = std::move(left);
      node->right = ParseFactor();
      left = std::move(node);
    }
    return left;
  }

  std::unique_ptr<Node> ParseFactor() {
    if (IsKeyword("NOT")) {
      Advance();
      auto node = std::make_unique<Node>();
      node->kind = Node::Not;
      // NOT covers just the next factor, so NOT A=1 AND B=2 means (NOT A=1) AND B=2.
      node->left = ParseFactor();
      return node;
    }
    // Parentheses hold a whole condition, never a single operand: (A)=1 fails with "comparison
    // expected".
    if (token_.kind == TokenKind::LParen) {
      Advance();
      auto node = ParseOr();
      if (token_.kind != TokenKind::RParen) lexer_.Fail("')' expected");
      Advance();
      return node;
    }
    auto node = std::make_unique<Node>();
    node->kind = Node::Compare;
    node->a = ParseOperand();
    if (token_.kind != TokenKind::Op) lexer_.Fail("comparison expected");
    // A reference into the current token, so Advance must wait until the operator has been
    // matched.
    const std::string& op = token_.text;
    if (op == "=")
      node->op = CompareOp::Eq;
    else if (op == "<>" || op == "!=")
      node->op = CompareOp::Ne;
    else if (op == "<")
      node->op = CompareOp::Lt;
    else if (op == ">")
      node->op = CompareOp::Gt;
    else if (op == "<=")
      node->op = CompareOp::Le;
    else if (op == ">=")
      node->op = CompareOp::Ge;
    else
      lexer_.Fail("unknown operator '" + op + "'");
    Advance();
    node->b = ParseOperand();
    return node;
  }

  Operand ParseOperand() {
    Operand operand;
    switch (token_.kind) {
      case TokenKind::Text:
        operand.text = token_.text;
        // An empty literal never counts as a number, whatever ValueToNumber answers for it.
        operand.numeric = ValueToNumber(TValue(operand.text), operand.number) && !operand.text.empty();
        break;
      case TokenKind::Number:
        operand.text = token_.text;
        operand.numeric = ValueToNumber(TValue(operand.text), operand.number);
        if (!operand.numeric) lexer_.Fail("bad number " + token_.text);
        break;
      case TokenKind::Name: {
        for (size_t i = 0; i < fields_.size(); ++i) {
          if (Upper(fields_[i].Name) == Upper(token_.text)) {
            operand.field = static_cast<int>(i);
            operand.kind = fields_[i].Kind;
            break;
          }
        }
        // Fields are looked up first, so a column named True hides the literal TRUE.
        if (operand.field < 0) {
          std::string word = Upper(token_.text);
          if (word == "TRUE" || word == "FALSE") {
            operand.text = word == "TRUE" ? "True" : "False";
            operand.numeric = true;
            operand.number = word == "TRUE" ? 1 : 0;
          } else {
            lexer_.Fail("unknown field " + token_.text);
          }
        }
        break;
      }
      default:
        lexer_.Fail("operand expected");
    }
    Advance();
    return operand;
  }

  Lexer lexer_;
  const std::vector<TFieldDef>& fields_;
  Token token_;
};

template <typename T>
bool Apply(CompareOp op, const T& x, const T& y) {
  switch (op) {
    case CompareOp::Eq:
      return x == y;
    case CompareOp::Ne:
      return x != y;
    case CompareOp::Lt:
      return x < y;
    case CompareOp::Gt:
      return x > y;
    case CompareOp::Le:
      return x <= y;
    case CompareOp::Ge:
      return x >= y;
  }
  return false;
}

// Answers false when the operand has no numeric reading; Evaluate then fails the comparison.
bool NumberOf(const Operand& operand, const std::vector<TValue>& row, double& out) {
  if (operand.field < 0) {
    out = operand.number;
    return operand.numeric;
  }
  const TValue& value = row[static_cast<size_t>(operand.field)];
  if (operand.kind == TFieldKind::Truth) {
    bool b = false;
    if (!ValueToBoolean(value, b)) return false;
    out = b ? 1 : 0;
    return true;
  }
  return ValueToNumber(value, out);
}

std::string TextOf(const Operand& operand, const std::vector<TValue>& row) {
  if (operand.field < 0) return operand.text;
  return ValueToText(row[static_cast<size_t>(operand.field)], operand.kind);
}

bool Evaluate(const TFilterExpression::Node& node, const std::vector<TValue>& row) {
  using Node = TFilterExpression::Node;
  switch (node.kind) {
    case Node::And:
      return Evaluate(*node.left, row) && Evaluate(*node.right, row);
    case Node::Or:
      return Evaluate(*node.left, row) || Evaluate(*node.right, row);
    case Node::Not:
      return !Evaluate(*node.left, row);
    case Node::Compare:
      break;
  }
  const Operand& a = node.a;
  const Operand& b = node.b;
  // One numeric or truth column makes the comparison numeric; two literals must both read as
  // numbers. A text column is compared as text even with a number: "10" < 9 holds there, since '1'
  // sorts before '9'.
  bool numeric = (a.field >= 0 && IsNumericKind(a.kind)) || (b.field >= 0 && IsNumericKind(b.kind)) ||
                 (a.field < 0 && b.field < 0 && a.numeric && b.numeric);
  if (numeric) {
    double x = 0, y = 0;
    // A side without a number makes the comparison false for every operator, "<>" included, so a
    // NOT around it gives true.
    if (!NumberOf(a, row, x) || !NumberOf(b, row, y)) return false;
    return Apply(node.op, x, y);
  }
  // Text is compared byte by byte, so case matters.
  return Apply(node.op, TextOf(a, row), TextOf(b, row));
}

}  // namespace

// Defined here because Node is complete only in this file, and deleting the tree needs the
// complete type.
TFilterExpression::~TFilterExpression() = default;

std::unique_ptr<TFilterExpression> TFilterExpression::Compile(const std::string& text,
                                                              const std::vector<TFieldDef>& fields) {
  Parser parser(text, fields);
  std::unique_ptr<TFilterExpression> expression(new TFilterExpression());
  // If parsing throws, the caller gets no expression, so Matches can rely on root_ being set.
  expression->root_ = parser.ParseAll();
  return expression;
}

bool TFilterExpression::Matches(const std::vector<TValue>& row) const { return Evaluate(*root_, row); }

// Doubles each single quote, so O'Neil becomes 'O''Neil'. Use it for values put into a filter
// text; a bare quote in a value would end the literal early.
std::string FilterQuote(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}
