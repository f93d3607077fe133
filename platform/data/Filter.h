// Filter expressions of datasets: comparisons of fields with literals joined
// by AND, OR and NOT, with parentheses, such as
//   DspStato<>'#'
//   TstTipo=1 AND ImpCodice=3 AND DspNeuronId='00A1B2C3D4E5'
//   ImpCodice = 0 or ImpProgramId = 'Vyr'
// The expression is compiled once against the dataset's fields and evaluated
// in C++ on each row: it never becomes SQL text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/Database.h"

// Grammar (keywords and field names without regard to case):
//   expr    := term { OR term }
//   term    := factor { AND factor }
//   factor  := NOT factor | "(" expr ")" | operand op operand
//   op      := "=" | "<>" | "!=" | "<" | ">" | "<=" | ">="
//   operand := field name | [field name] | 'text' | "text" | number | TRUE | FALSE
// A quote inside a text is written twice. A comparison with a field of kind
// integer, number or truth compares numbers (a literal that is no number never
// matches); other fields compare texts byte by byte. A null field compares as
// the empty text or 0.
class TFilterExpression {
 public:
  ~TFilterExpression();

  // Compiles `text` for rows whose values follow `fields`. Throws
  // EDatabaseError naming the expression on a syntax error or an unknown field.
  static std::unique_ptr<TFilterExpression> Compile(const std::string& text,
                                                    const std::vector<TFieldDef>& fields);

  // Whether a row (values in the order of the fields given to Compile) passes.
  bool Matches(const std::vector<TValue>& row) const;

  struct Node;

 private:
  TFilterExpression() = default;
  std::unique_ptr<Node> root_;
};

// `value` as a filter literal: in single quotes, with each quote doubled, so
// a value never changes the expression's structure.
std::string FilterQuote(const std::string& value);
