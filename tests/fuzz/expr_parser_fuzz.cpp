// Parses arbitrary bytes as a Windows-1251 expression and, when it parses,
// evaluates it and asks its type against a one-record table.

#include "core/codepage.h"
#include "core/error.h"
#include "core/vars.h"
#include "tables/expr.h"
#include "tables/literal.h"

#include <QDate>

#include <cstddef>
#include <cstdint>

namespace {

// The single record that parsed expressions run against. Ctx hands it out as the selected table,
// as alias T and as area 1, and the fuzz entry switches lend on it before each evaluation. Fields
// are known by position, so the name lists, types, widths and values must keep the same order: 0
// is text, 1 a number, 2 a date, 3 a logical. Nothing here changes with the input except lend.
class OneRow : public tables::RecordSource {
public:
    QString alias() const override { return QStringLiteral("T"); }
    int field_count() const override { return 4; }
    // Names match in any case, and -1 means that there is no such field.
    int field_index(const QString& n) const override {
        static const char* names[] = {"NAME", "SUMMA", "DT", "FLAG"};
        for (int i = 0; i < 4; ++i)
            if (n.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    QString field_name(int i) const override {
        static const char* names[] = {"NAME", "SUMMA", "DT", "FLAG"};
        return QLatin1String(names[i]);
    }
    // Picks the type letter by position, so index 1 gives N; an index outside 0 to 3 must not be
    // passed.
    char field_type(int i) const override { return "CNDL"[i]; }
    int field_width(int i) const override { return i == 0 ? 20 : 10; }
    int field_decimals(int i) const override { return i == 1 ? 2 : 0; }
    core::Value field_value(int i) const override {
        switch (i) {
            // Padded with blanks to 20 characters, the width that field_width reports for this
            // field.
            case 0: return core::Value::text(QStringLiteral("Ромашка ООО         "));
            case 1: return core::Value::number(12.5, 10, 2);
            case 2: return core::Value::date(QDate(2024, 3, 5));
            default: return core::Value::logical(true);
        }
    }
    // Lends the stored bytes of the text field only, and only while lend is set; otherwise false
    // sends the caller to field_value. The bytes are static because the view handed out does not
    // own them and has to stay valid after the return.
    bool field_bytes(int i, QByteArrayView& out) const override {
        if (i != 0 || !lend) return false;
        static const QByteArray b = core::to_cp1251(field_value(0).as_string());
        out = b;
        return true;
    }
    bool lend = false;
    qint64 recno() const override { return 1; }
    qint64 reccount() const override { return 1; }
    bool eof() const override { return false; }
    bool bof() const override { return false; }
    bool deleted() const override { return false; }
    bool found() const override { return false; }
    QString dbf_path() const override { return QStringLiteral("/nonexistent/t.dbf"); }
    QString filter_text() const override { return {}; }
    QString order_tag() const override { return {}; }
    QString order_key() const override { return {}; }
    QString relation_text(int) const override { return {}; }
    QString relation_target(int) const override { return {}; }
};

class Ctx : public tables::EvalContext {
public:
    tables::RecordSource* selected() override { return &row; }
    tables::RecordSource* by_alias(const QString& a) override {
        return a.compare(u"T", Qt::CaseInsensitive) == 0 ? &row : nullptr;
    }
    tables::RecordSource* by_area(int n) override { return n == 1 ? &row : nullptr; }
    const tables::SessionSettings& settings() const override { return settings_; }
    OneRow row;
    tables::SessionSettings settings_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept from one input to the next to save building it again; lend is the one thing changed,
    // and it is set anew before each evaluation.
    static Ctx ctx;
    // A static initializer runs once per process, so x and s are declared a single time and
    // expressions can refer to them.
    static bool once = [] {
        core::vars().declare_public(QStringLiteral("x"), core::Value::number(5));
        core::vars().declare_public(QStringLiteral("s"), core::Value::text(QStringLiteral("abc")));
        return true;
    }();
    (void)once;
    // Longer inputs are skipped, which bounds the time and the nesting depth that a single
    // expression can reach.
    if (size > 4096) return 0;
    QString text = core::from_cp1251(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        tables::Expr e = tables::Expr::parse(text);
        // The type is asked before the evaluation, so an expression whose type raises an error is
        // not evaluated.
        e.type(&ctx);
        ctx.row.lend = size % 2 == 1;  // both the decoded and the stored-bytes paths
        core::Value v = e.eval(&ctx);
        // Arrays, objects and binary values are kept out of the step that writes the result as a
        // literal.
        if (v.kind() != core::Value::Kind::Array && v.kind() != core::Value::Kind::Object &&
            v.kind() != core::Value::Kind::Binary) {
            // Whatever it gives writes as a literal that parses again.
            tables::Expr::parse(tables::literal(v));
        }
    } catch (const core::Error&) {}
    return 0;
}
