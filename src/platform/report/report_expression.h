#pragma once
// An expression of a report object (a field's EXPR), in the report language:
// the table engine's expressions restricted to reading values — fields,
// variables, literals and the text, number and date functions. No command,
// no program function, no window member, nothing that reaches a file or
// evaluates a text as code. _PAGENO and _PAGETOTAL give the page numbers.

#include "core/value.h"
#include "tables/expr.h"

#include <QString>
#include <vector>

namespace tables {
class EvalContext;
class RecordSource;
}  // namespace tables

namespace report {

struct PageNumbers {
    int page = 0;
    int total = 0;  // 0 while not known yet
};

class ReportExpression {
public:
    ReportExpression() = default;
    // Never throws: a text that does not parse or reaches outside the report
    // language gives an expression whose error() says why.
    explicit ReportExpression(const QString& text);

    const QString& text() const { return text_; }
    bool ok() const { return error_.isEmpty() && expr_.valid(); }
    const QString& error() const { return error_; }
    // True when the text holds _PAGETOTAL (the total must be known first).
    bool wants_total() const { return wants_total_; }

    // The value for the current records; throws core::Error when it fails.
    core::Value value(tables::EvalContext* ctx, tables::RecordSource* current, const PageNumbers& pages) const;
    // The value as printed: its default text form (numbers keep their
    // decimals, dates in the session's form, logical .T./.F.).
    QString printed(tables::EvalContext* ctx, tables::RecordSource* current, const PageNumbers& pages) const;

private:
    QString text_, error_;
    tables::Expr expr_;
    std::vector<tables::NodePtr> pageno_, pagetotal_;  // nodes set before each evaluation
    QStringList aliases_;  // qualified names must name an open table, never a window
    bool wants_total_ = false;
};

// The text of a value as a report prints it.
QString printed_text(const core::Value& v);

}  // namespace report
