/*
 * Turns an expression's text into a tree once and evaluates it as often as needed. The constructor
 * parses, then walks the tree to refuse what a report may not use and to collect page number nodes
 * and table aliases. Each evaluation checks those aliases, writes the page numbers into the
 * collected nodes and runs the tree. This changes the nodes although value() is const, so
 * evaluations of one expression must not overlap.
 */
#include "report/report_expression.h"

#include "core/conv.h"
#include "core/error.h"
#include "tables/functions.h"
#include "tables/record_source.h"

#include <QSet>

namespace report {

namespace {

// Library functions that read files, look at the program's own state
// through a text or evaluate a text as code.
bool forbidden_builtin(const QString& name) {
    static const QSet<QString> names = {QStringLiteral("FILE"), QStringLiteral("EVALUATE"), QStringLiteral("TYPE")};
    return names.contains(name.toUpper());
}

// Walks depth first and answers the first refusal, or an empty text when the whole tree passes.
// After a refusal the lists may be only partly filled.
QString check_tree(const tables::NodePtr& n, std::vector<tables::NodePtr>& pageno, std::vector<tables::NodePtr>& total,
                   QStringList& aliases) {
    using tables::NodeKind;
    switch (n->kind) {
        case NodeKind::Member:
            return QStringLiteral("'%1' is not allowed in a report expression").arg(n->path.join(u'.'));
        case NodeKind::Call:
            if (!n->builtin || forbidden_builtin(QString::fromLatin1(n->builtin->name)))
                return QStringLiteral("function '%1' is not allowed in a report expression").arg(n->name.toUpper());
            break;
        case NodeKind::Name:
        case NodeKind::Variable:
            if (n->name.compare(QLatin1String("_PAGENO"), Qt::CaseInsensitive) == 0) pageno.push_back(n);
            if (n->name.compare(QLatin1String("_PAGETOTAL"), Qt::CaseInsensitive) == 0) total.push_back(n);
            break;
        case NodeKind::Field:
            // The prefix m stands for variables, so m.total must not be looked up as an open table
            // later.
            if (!n->alias.isEmpty() && n->alias.compare(QLatin1String("m"), Qt::CaseInsensitive) != 0)
                aliases << n->alias;
            if (n->path.size() > 2) return QStringLiteral("'%1' is not allowed in a report expression").arg(n->alias);
            break;
        case NodeKind::Literal:
        case NodeKind::Element:
        case NodeKind::Unary:
        case NodeKind::Binary: break;
    }
    for (const auto& a : n->args) {
        QString e = check_tree(a, pageno, total, aliases);
        if (!e.isEmpty()) return e;
    }
    return {};
}

}  // namespace

ReportExpression::ReportExpression(const QString& text) : text_(text) {
    if (text.trimmed().isEmpty()) {
        error_ = QStringLiteral("empty expression");
        return;
    }
    try {
        expr_ = tables::Expr::parse(text);
    } catch (const core::Error& e) {
        error_ = e.message();
        return;
    }
    error_ = check_tree(expr_.root_ptr(), pageno_, pagetotal_, aliases_);
    aliases_.removeDuplicates();
    wants_total_ = !pagetotal_.empty();
    // Dropping the refused tree leaves nothing that could be evaluated.
    if (!error_.isEmpty()) expr_ = {};
}

core::Value ReportExpression::value(tables::EvalContext* ctx, tables::RecordSource* current,
                                    const PageNumbers& pages) const {
    // A default-constructed expression also stops here, with an empty message, since it has no
    // valid tree.
    if (!ok()) throw core::Error(core::err::syntax, error_);
    for (const QString& a : aliases_)
        if (!ctx || !ctx->by_alias(a))
            throw core::Error(core::err::alias_not_found, QStringLiteral("Alias '%1' is not found.").arg(a.toUpper()));
    // The first evaluation turns these nodes into literals for good. Later ones reach them through
    // the list, not by name, so page 4 replaces the 3 left from the page before.
    for (const auto& n : pageno_) {
        n->kind = tables::NodeKind::Literal;
        n->value = core::Value::number(pages.page, 10, 0);
    }
    for (const auto& n : pagetotal_) {
        n->kind = tables::NodeKind::Literal;
        n->value = core::Value::number(pages.total, 10, 0);
    }
    return expr_.eval(ctx, current);
}

QString ReportExpression::printed(tables::EvalContext* ctx, tables::RecordSource* current,
                                  const PageNumbers& pages) const {
    return printed_text(value(ctx, current, pages));
}

// Null prints as nothing and text keeps its outer blanks; other values are trimmed.
QString printed_text(const core::Value& v) {
    if (v.is_null()) return {};
    if (v.is_text()) return v.as_string();
    return core::transform(v).trimmed();
}

}  // namespace report
