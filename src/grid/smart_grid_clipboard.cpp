// Copies of the grid's rows (all in view, the marked ones, the current one)
// and of one column to the clipboard.

#include "core/cancel.h"
#include "core/error.h"
#include "grid/bulk_edit.h"
#include "grid/clipboard_text.h"
#include "grid/marks.h"
#include "grid/smart_grid.h"
#include "tables/field_def.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>
#include <algorithm>

namespace grid {

namespace {

// Decides which columns rows_clip adds up and totals. Currency ('Y') is not among these types, so
// a currency column gets no total, while numeric_num_field accepts it separately as a key.
bool summed(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'B'; }

QString one_line(QString s) {
    for (QChar& ch : s)
        if (ch == u'\r' || ch == u'\n' || ch == u'\t') ch = u' ';
    return s;
}

// Appends s to out as one line: CR, LF and TAB become blanks, and with
// comma_point a comma becomes a point.
void append_line(QString& out, QStringView s, bool comma_point) {
    // The start of the new text is kept so that only the appended part is rewritten. The tabs and
    // line ends already in out are cell and row separators and must survive. The pointers are
    // taken after the append, which may move the buffer.
    const qsizetype at = out.size();
    out += s;
    for (QChar *p = out.data() + at, *end = out.data() + out.size(); p != end; ++p) {
        const char16_t ch = p->unicode();
        if (ch == u'\r' || ch == u'\n' || ch == u'\t')
            *p = u' ';
        else if (comma_point && ch == u',')
            *p = u'.';
    }
}

QString trim_right(const QString& s) {
    // Only blanks at the end are dropped; leading blanks, tabs and line ends stay.
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    return s.left(n);
}

}  // namespace

// Turns one value into cell text by its field type, for table rows, totals and single-column
// copies alike. Null gives an empty cell, and so does an invalid date. Numbers use a decimal point
// whatever the locale: 2.5 in a field with 2 decimals gives "2.50", and as currency "2.5000".
QString clip_value(const core::Value& v, const tables::FieldSpec& f) {
    if (v.is_null()) return {};
    using tables::FieldType;
    switch (FieldType(f.type)) {
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double: return QString::number(v.as_double(), 'f', f.decimals);
        case FieldType::Integer: return QString::number(v.as_int());
        case FieldType::Currency: return QString::number(v.as_double(), 'f', 4);
        case FieldType::Date: {
            const QDate d = v.as_qdate();
            return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
        }
        case FieldType::DateTime: {
            const QDateTime d = v.as_qdatetime();
            return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
        }
        case FieldType::Logical: return v.as_bool() ? QStringLiteral("T") : QStringLiteral("F");
        case FieldType::Character:
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varchar:
        case FieldType::Varbinary: break;
    }
    // Trimming comes before the replacement, so a line end closing the text is kept as a blank:
    // "ab" plus LF gives "ab" plus one blank.
    return one_line(trim_right(v.as_string()));
}

// The sums are sized from fields_, not from the parameter, which has already been moved from. This
// relies on fields_ being declared before sums_ in the class.
rows_clip::rows_clip(tables::FieldList fields) : fields_(std::move(fields)), sums_(fields_.size(), 0) {
    QStringList names;
    for (const tables::FieldSpec& f : fields_) names << f.name;
    out_ = names.join(u'\t') + QStringLiteral("\r\n");
}

// Appends one row, asking the callback for each field by its index in fields_. Tabs are written
// even around empty cells, so values stay under their headings.
void rows_clip::add(const std::function<core::Value(int)>& value) {
    for (size_t i = 0; i < fields_.size(); ++i) {
        const tables::FieldSpec& f = fields_[i];
        if (i) out_ += u'\t';
        const core::Value v = value(int(i));
        if (f.type == 'C' || f.type == 'V') {
            // Brackets keep a spreadsheet from reading the text as a number.
            const QStringView t = QStringView(v.as_string()).trimmed();
            // Text is trimmed on both sides and its commas become points, so " 1,5 " is copied as
            // "[1.5]". A blank field gives an empty cell without brackets.
            if (!t.isEmpty()) {
                out_ += u'[';
                append_line(out_, t, true);
                out_ += u']';
            }
        } else if (f.type == 'M') {
            // Memo text gets a leading blank instead of brackets, and its commas are kept.
            out_ += u' ';
            append_line(out_, v.as_string(), false);
        } else {
            out_ += clip_value(v, f);
            if (summed(f.type)) sums_[i] += v.as_double();
        }
    }
    out_ += QStringLiteral("\r\n");
    ++rows_;
}

// Adds the totals row if at least one field is summed, then moves the text out, so it must be the
// last call on the object. Fields without a total leave empty cells: a text field beside amounts
// 10.50 and 2.25 gives an empty cell, then "12.75".
QString rows_clip::finish() {
    bool any_number = false;
    for (const tables::FieldSpec& f : fields_) any_number = any_number || summed(f.type);
    if (any_number) {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (i) out_ += u'\t';
            if (summed(fields_[i].type)) out_ += clip_value(core::Value::number(sums_[i]), fields_[i]);
        }
        out_ += QStringLiteral("\r\n");
    }
    return std::move(out_);
}

QString column_clipboard_text(const tables::FieldSpec& field, qint64 rows,
                              const std::function<core::Value(qint64)>& value) {
    const QString eol = QStringLiteral("\r\n");
    QString out = field.name + eol;
    for (qint64 r = 0; r < rows; ++r) {
        // Polls at rows 0, 65536, 131072 and so on, which keeps the check cheap in a long loop.
        if ((r & 0xFFFF) == 0) core::poll_cancel();
        QString t = clip_value(value(r), field);
        // The cut to 50 characters applies to type 'C' only and comes after trimming. Brackets and
        // comma replacement belong to rows_clip and are not applied here.
        if (field.type == 'C' && t.size() > 50) t.truncate(50);
        out += t + eol;
    }
    return out;
}

namespace {

void to_clipboard(const QString& text, qint64 count) {
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(text);
    ui::prompts().box(QStringLiteral("В буфер обмена скопировано записей: %1").arg(count),
                      QStringLiteral("Копирование в буфер обмена!"), ui::Icon::Information);
}

// Index of the field "num" if it holds numbers, otherwise -1, which tells callers to use the
// record number instead.
int numeric_num_field(const tables::Cursor& c) {
    const int f = c.field_index(QStringLiteral("num"));
    if (f < 0) return -1;
    const char t = c.field_type(f);
    return summed(t) || t == 'Y' ? f : -1;
}

}  // namespace

// Mode 1 copies the rows in view, 2 the marked rows, 3 the current one; other values count as 1.
// Each mode only collects record numbers, and one shared pass then builds the text. With nothing
// collected, the clipboard is left alone.
void smart_grid::copydatatoclipboard(int mode) {
    core::EscInterrupts esc;
    tables::Cursor* c = cursor();
    if (!c) return;
    if (mode < 1 || mode > 3) mode = 1;
    // Zero stands for no current record. Mode 3 then collects nothing.
    const qint64 current = c->eof() ? 0 : c->recno();
    std::vector<qint64> recnos;
    if (mode == 2) {
        const std::vector<double> keys = marked_keys(*this);
        if (keys.empty()) {
            ui::prompts().wait(QStringLiteral("Нет выделенных записей"));
            return;
        }
    }
    edit_run run(*this, QString());
    const tables::FieldList fields = c->fields();
    try {
        if (mode == 1) {
            recnos = recnos_in_view(*this, *c, run);
            std::sort(recnos.begin(), recnos.end());  // record order, whatever order the grid shows
        } else if (mode == 2) {
            // Marked rows whatever the grid's filters, in record order.
            const std::vector<double> keys = marked_keys(*this);
            const QSet<double> wanted(keys.begin(), keys.end());
            const int num = numeric_num_field(*c);
            plain_order plain(*c, true);
            const qint64 total = c->reccount();
            c->scan(QString(), [&](tables::Cursor& cur) {
                const qint64 r = cur.recno();
                run.step(r, total, cur.alias());
                // The key must be formed as the marks are: record 7 with num 1203 is matched by
                // 1203, or by 7 when there is no numeric num field. Deleted records are skipped
                // even if marked.
                const double key = num >= 0 ? cur.field_value(num).as_double() : double(r);
                if (!cur.deleted() && wanted.contains(key)) recnos.push_back(r);
                return true;
            });
        } else if (current > 0) {
            recnos.push_back(current);
        }
        if (!recnos.empty()) {
            ui::prompts().wait(QStringLiteral("Копирование данных в буфер обмена..."));
            rows_clip clip(fields);
            for_records(*c, recnos, [&](tables::Cursor& cur) {
                run.step(clip.rows(), qint64(recnos.size()), cur.alias());
                clip.add([&cur](int f) { return cur.field_value(f); });
            });
            const QString text = clip.finish();
            ui::prompts().wait_clear();
            to_clipboard(text, qint64(recnos.size()));
        }
    } catch (const core::Abandon&) {
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Копирование в буфер обмена!"), ui::Icon::Stop);
    }
    // Reached after success, cancelling and a reported error alike, since both exceptions are
    // caught above.
    back_to(*c, current);
}

void smart_grid::txttext9(cell_box* box, bool all) {
    if (!all) {
        txtedit2(box);
        return;
    }
    core::EscInterrupts esc;
    SColumn* col = box ? box->column() : nullptr;
    tables::Cursor* c = cursor();
    // A negative field index must be refused here, because it is cast to size_t below and would
    // index far outside the field list.
    if (!col || !c || col->field() < 0) return;
    const qint64 current = c->eof() ? 0 : c->recno();
    edit_run run(*this, QString());
    const tables::FieldSpec field = c->fields()[size_t(col->field())];
    const int num = numeric_num_field(*c);
    try {
        // The rows in view in num order, each once.
        std::vector<std::pair<double, qint64>> rows;
        const qint64 total = c->reccount();
        for_rows_in_view([&](qint64 recno, tables::RowSet& set, qint64 row) {
            run.step(row, total, c->alias());
            rows.push_back({num >= 0 ? set.value(row, num).as_double() : double(recno), recno});
        });
        // Pairs compare by key, then by record number: (5,12), (3,40), (5,8) become (3,40), (5,8),
        // (5,12).
        std::stable_sort(rows.begin(), rows.end());
        const int f = col->field();
        std::vector<qint64> by_recno;
        by_recno.reserve(rows.size());
        for (const auto& r : rows) by_recno.push_back(r.second);
        // Values are read in record order and held by record number, then looked up in num order
        // for the text. In the example above, records 8, 12, 40 are read, but the output runs 40,
        // 8, 12.
        std::sort(by_recno.begin(), by_recno.end());
        by_recno.erase(std::unique(by_recno.begin(), by_recno.end()), by_recno.end());
        QHash<qint64, core::Value> values;
        for_records(*c, by_recno, [&](tables::Cursor& cur) { values.insert(cur.recno(), cur.field_value(f)); });
        const QString text = column_clipboard_text(field, qint64(rows.size()),
                                                   [&](qint64 r) { return values.value(rows[size_t(r)].second); });
        to_clipboard(text, qint64(rows.size()));
    } catch (const core::Abandon&) {
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Копирование в буфер обмена!"), ui::Icon::Stop);
    }
    back_to(*c, current);
}

}  // namespace grid
