// Sorting by header: every order is an index tag on the grid's table,
// private to the session, with text keys (numbers through NumToStr,
// descending parts through Revers). A column sorted alone gets a tag named
// after the column object; several columns share the tag TagTotal.

#include "core/conv.h"
#include "core/error.h"
#include "grid/filter_text.h"
#include "grid/grid_model.h"
#include "grid/header_pictures.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

namespace grid {

namespace {

// One name serves whichever combined key is current: the shift branch of setorder, clearorder and
// refreshorder each build their key under it again. The name therefore says nothing about which
// columns are sorted; that is held in Total_Key_Index and in each column's Order_Number and
// Order_Direct.
const QString tag_total = QStringLiteral("TagTotal");
constexpr int composite_limit = 239;  // longest composite key text
constexpr int text_key_width = 30;
constexpr int number_precision = 18;
constexpr int scale_text_width = 18;

bool is_number_type(char t) { return kind_of(t) == filter_kind::number; }

// Answers true when there is no cursor or the column is not tied to a table field, so in doubt
// key_part wraps the source in NVL.
bool nullable_field(const tables::Cursor* c, const SColumn* col) {
    if (!c || col->field() < 0) return true;
    return c->fields()[size_t(col->field())].nullable;
}

void wait_lines(std::initializer_list<const char*> lines) {
    QStringList l;
    for (const char* s : lines) l << QString::fromUtf8(s);
    ui::prompts().wait(l.join(QLatin1Char('\r')));
}

}  // namespace

int smart_grid::calculscale(const core::Value& value) const {
    // The digits after the point of the number's default text form.
    if (!value.is_numeric()) return 0;
    // The cut to scale_text_width comes before the point is looked for, so digits past the 18th
    // character do not count. A text of "12.50" has its point at index 2 and length 5, giving 5 -
    // 2 - 1 = 2; a text without a point gives 0.
    const QString text = core::transform(value).trimmed().left(scale_text_width);
    const int dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(text.size() - dot - 1);
}

// The key part of one column in one direction (empty without a value).
static QString key_part(smart_grid* g, SColumn* col, bool descending) {
    // A key set on the column for this direction wins over anything derived below, and it is used
    // as written, with no NVL or padding added.
    const QString given = (descending ? col->Key_Order_Desc : col->Key_Order_Asc).trimmed();
    if (!given.isEmpty()) return given;
    const QString v = col->ControlSource();
    if (v.isEmpty()) return {};
    const char type = col->value_type();
    tables::Cursor* c = g->cursor();
    if (is_number_type(type)) {
        // The scale is measured on the column's current value and written into the key as a
        // constant. With source price and a value shown as 12.50 the ascending part is
        // NumToStr(price,18,2), and the descending one is Revers(price,18,2).
        const int s = g->calculscale(col->current_value());
        return QStringLiteral("%1(%2,%3,%4)")
            .arg(descending ? QStringLiteral("Revers") : QStringLiteral("NumToStr"), v)
            .arg(number_precision)
            .arg(s);
    }
    if (type == 'D' || type == 'T') {
        // A null date is replaced by the empty date before conversion. For a nullable field d the
        // parts are DTOS(NVL(d,{})) ascending and Revers(NVL(d,{})) descending: Revers gets the
        // date itself, not its DTOS text.
        const QString date = nullable_field(c, col) ? QStringLiteral("NVL(%1,{})").arg(v) : v;
        return descending ? QStringLiteral("Revers(%1)").arg(date) : QStringLiteral("DTOS(%1)").arg(date);
    }
    QString text;
    // Padding to a fixed width keeps the part that follows in a composite key at the same offset
    // in each row; without it a short name would let the next column's text slide into the
    // comparison. Text beyond 30 characters does not take part in the sort. Types not handled
    // above go through TRANSFORM first and always get the NVL guard.
    if (type == 'C' || type == 'M' || type == 'V')
        text = nullable_field(c, col) ? QStringLiteral("PADR(NVL(%1,''),%2)").arg(v).arg(text_key_width)
                                      : QStringLiteral("PADR(%1,%2)").arg(v).arg(text_key_width);
    else
        text = QStringLiteral("PADR(NVL(TRANSFORM(%1),''),%2)").arg(v).arg(text_key_width);
    return descending ? QStringLiteral("Revers(%1)").arg(text) : text;
}

// The key of the columns 1..Count_Column_Index, each in its own direction.
static QString composite_key(smart_grid* g) {
    QStringList parts;
    // The outer loop runs over sort positions, not grid positions, so the column numbered 1 leads
    // the key wherever it stands in the grid. If the first grid column has number 2 and the third
    // has number 1, the third column's part comes first. A column whose part is empty is skipped
    // and leaves no stray plus sign.
    for (int pos = 1; pos <= g->Count_Column_Index; ++pos)
        for (SColumn* c : g->columns())
            if (c->Order_Number == pos) {
                const QString p = key_part(g, c, c->Order_Direct == QLatin1String("D"));
                if (!p.isEmpty()) parts << p;
            }
    return parts.join(QLatin1Char('+'));
}

// Builds a tag on the grid's table and makes it current; false when it fails.
static bool build_tag(tables::Cursor* c, const QString& key, const QString& tag) {
    // Both steps share one result, so false can also mean that the tag was built but could not be
    // made current. No sort fields are touched here; the callers update or drop them according to
    // the answer.
    try {
        c->index_on(key, tag);
        c->set_order(tag);
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

void smart_grid::setorder(SHeader* header, bool shift_held) {
    // 2. In relation mode the sort does nothing but redraw.
    grid_host_form* h = host();
    // Returns before any sort field changes, so the headers and the key text stay as they were.
    if (h && h->trel()) {
        h->Refresh();
        return;
    }
    // 3. Only a sortable bound column of an open table.
    tables::Cursor* c = cursor();
    SColumn* col = header ? header->column() : nullptr;
    if (!col || !c || !col->IsOrdered || col->ControlSource().isEmpty() || !IsCanSort) return;
    // 4. The record to come back to.
    const qint64 keep = c->eof() ? 0 : c->recno();
    // 5. Composite mode only while an order exists and Shift came with the double-click.
    const bool composite = Count_Column_Index > 0 && shift_held;
    if (composite && col->Order_Number == 0) {
        // 6. Appended ascending, unless the key texts would grow too long.
        const QString part = key_part(this, col, false);
        // Compares the summed lengths of the two texts: 200 and 39 give 239 and pass, 200 and 40
        // return with no message and nothing changed.
        if (Total_Key_Index.size() + part.size() > composite_limit) return;
        // Extends the stored text instead of rebuilding it from the columns. This works after a
        // single-column sort too, since that branch also leaves its key in Total_Key_Index; the
        // first column then moves from its own tag to the shared one.
        const QString key = Total_Key_Index.trimmed() + QLatin1Char('+') + part;
        // The fields change only once the tag stands, so a refused key leaves the earlier numbers
        // and text in place. With two columns sorted, the new one gets number 3 and the count
        // becomes 3.
        if (build_tag(c, key, tag_total)) {
            Total_Key_Index = key;
            col->Order_Direct = QStringLiteral("A");
            col->Order_Number = Count_Column_Index + 1;
            Count_Column_Index = col->Order_Number;
        } else {
            wait_lines({"Сортировка невозможна", "Поле больше 250 символов"});
        }
    } else if (composite) {
        // 7. Ascending turns descending; descending leaves the order.
        if (col->Order_Direct == QLatin1String("A"))
            col->Order_Direct = QStringLiteral("D");
        else
            clearorder(header);
        const QString key = composite_key(this);
        // The key is empty when the last sorted column has just been dropped; clearorder has
        // already reset the table's order then, so there is nothing to build.
        if (!key.isEmpty()) {
            if (build_tag(c, key, tag_total))
                Total_Key_Index = key;
            else
                wait_lines({"Неизвестная ошибка сортировки", "Сортировка невозможна по данному полю"});
        }
    } else {
        // 8. One column: not sorted -> ascending -> descending -> not sorted.
        const QString tag = col->objectName();
        const bool exists = c->has_tag(tag);
        // The other columns are reset directly, not through clearorder, which would rebuild the
        // shared tag and redraw for an order about to be replaced.
        for (SColumn* other : columns_)
            if (other != col) {
                other->Order_Direct.clear();
                other->Order_Number = 0;
            }
        // Coming from a composite sort, the clicked column also starts afresh. If it was the
        // descending one of two, a plain double-click sorts it ascending alone instead of
        // switching it off.
        if (Count_Column_Index > 1) {
            col->Order_Direct.clear();
            col->Order_Number = 0;
        }
        if (col->Order_Direct == QLatin1String("A")) {
            const QString key = key_part(this, col, true);
            bool ok;
            // An existing tag can be read backwards as long as both directions use the same key
            // setting, including both being empty. When the two settings differ, the tag under
            // this name may hold the other direction's key, so it is built again.
            if (!exists || col->Key_Order_Desc != col->Key_Order_Asc)
                ok = build_tag(c, key, tag);
            else {
                try {
                    // The tag keeps its ascending key and is merely read in reverse, yet the
                    // descending key text is still stored below. A later shift double-click can
                    // append to that text, because a composite key needs the direction written
                    // into its parts.
                    c->set_order(tag, true);
                    ok = true;
                } catch (const core::Error&) {
                    ok = false;
                }
            }
            if (ok) {
                Total_Key_Index = key;
                col->Order_Direct = QStringLiteral("D");
            } else {
                wait_lines({"Неизвестная ошибка сортировки", "Сортировка невозможна по данному полю"});
            }
        } else if (col->Order_Direct == QLatin1String("D")) {
            clearorder(header);
        } else {
            const QString key = key_part(this, col, false);
            bool ok;
            // The same choice as for descending: on a first sort the tag is missing and gets
            // built, while on a later round of the cycle it is switched back to forward reading.
            if (!exists || col->Key_Order_Asc != col->Key_Order_Desc)
                ok = build_tag(c, key, tag);
            else {
                try {
                    c->set_order(tag, false);
                    ok = true;
                } catch (const core::Error&) {
                    ok = false;
                }
            }
            if (ok) {
                col->Order_Direct = QStringLiteral("A");
                Total_Key_Index = key;
                // Number and count of 1 make this column the head of a possible composite: the
                // next shift double-click finds the count above zero and appends to it.
                col->Order_Number = 1;
                Count_Column_Index = 1;
            } else {
                wait_lines({"Таблица буфферизирована", "Сортировка невозможна", "Запустите выборку данных SQl"});
            }
        }
    }
    // 9. Headers, the rows in the new order, back to the remembered record;
    // binding again moves the current-row colour to that record.
    showallpictureheader();
    try {
        // With no remembered record the table goes to the first one in the new order. A failed
        // move is ignored so that the rows are still rebuilt and the form refreshed.
        if (keep > 0)
            c->go(keep);
        else
            c->go_top();
    } catch (const core::Error&) {}
    reset_rows();
    recordsource_assign(RecordSource_);
    go_record(keep);
    if (h) h->Refresh();
}

// With a header, takes that one column out of the sort; with null, drops all sorting. Setorder
// calls it for the last step of both cycles. The column passed in is expected to be sorted, since
// its number decides which others move up.
void smart_grid::clearorder(SHeader* header) {
    if (header) {
        SColumn* col = header->column();
        Count_Column_Index = std::max(0, Count_Column_Index - 1);
        const int p = col->Order_Number;
        col->Order_Number = 0;
        col->Order_Direct.clear();
        if (Count_Column_Index > 0) {
            // Closes the gap, because composite_key walks the positions 1 to Count_Column_Index.
            // Dropping number 2 of 1, 2, 3 turns the 3 into 2; left as 3 it would fall outside the
            // new count of 2 and vanish from the key.
            for (SColumn* c : columns_)
                if (c->Order_Number > p) --c->Order_Number;
            Total_Key_Index = composite_key(this);
        } else {
            Total_Key_Index.clear();
        }
    } else {
        for (SColumn* c : columns_) {
            c->Order_Number = 0;
            c->Order_Direct.clear();
        }
        Total_Key_Index.clear();
        Count_Column_Index = 0;
    }
    showallpictureheader();
    tables::Cursor* c = cursor();
    // Without a table the fields and headers are already cleared by now, and just the table work
    // is left out.
    if (!c) return;
    const qint64 keep = c->eof() ? 0 : c->recno();
    if (Total_Key_Index.isEmpty()) {
        try {
            c->set_order(QString());
        } catch (const core::Error&) {}
    } else {
        // Even a single remaining column is now served by the shared tag, not by the tag named
        // after it.
        build_tag(c, Total_Key_Index, tag_total);  // a failure is ignored
    }
    reset_rows();
    go_record(keep);
    if (grid_host_form* h = host()) h->Refresh();
}

// Rebuilds the order from the columns' Order_Number and Order_Direct, treating the stored key and
// count as results to be recomputed. That suits column fields that were set without going through
// setorder.
void smart_grid::refreshorder() {
    tables::Cursor* c = cursor();
    if (!c) return;
    const qint64 keep = c->eof() ? 0 : c->recno();
    QStringList parts;
    // Runs up to the number of columns rather than Count_Column_Index, as that count is set
    // further down from the parts found.
    for (int pos = 1; pos <= int(columns_.size()); ++pos)
        for (SColumn* col : columns_) {
            if (col->Order_Number != pos) continue;
            // Anything but "A" counts as descending here. A column with a number but no direction
            // contributes its Key_Order_Desc if one is given, and otherwise nothing, because
            // key_part is not asked.
            const bool desc = col->Order_Direct != QLatin1String("A");
            QString part = (desc ? col->Key_Order_Desc : col->Key_Order_Asc).trimmed();
            if (part.isEmpty() && !col->Order_Direct.isEmpty()) part = key_part(this, col, desc);
            if (!part.isEmpty()) parts << part;
        }
    Total_Key_Index = parts.join(QLatin1Char('+'));
    Count_Column_Index = int(parts.size());
    // With no parts the build is skipped and the table's current order is left alone.
    if (!Total_Key_Index.isEmpty() && !build_tag(c, Total_Key_Index, tag_total)) {
        // A failing order drops all sorting; the table keeps its order.
        Total_Key_Index.clear();
        Count_Column_Index = 0;
        for (SColumn* col : columns_) {
            col->Order_Direct.clear();
            col->Order_Number = 0;
        }
    }
    showallpictureheader();
    reset_rows();
    go_record(keep);
    if (grid_host_form* h = host()) h->Refresh();
}

// The caption of a header from its column's filter expression.
static QString filter_caption(const SColumn* col) {
    const QString& f = col->Filtr_Value;
    const QString base = col->Caption_Original();
    const QString br = QStringLiteral("\r");
    // Turns a comparison into a short call form: with fn DAY, the filter DAY(d)=5 gives " DAY(5)".
    auto after_equals = [&f](const QString& fn) {
        QString out;
        int from = 0;
        for (int i = 0; i < f.count(QLatin1Char('=')); ++i) {
            const int at = f.indexOf(QLatin1Char('='), from);
            out += QLatin1Char(' ') + fn + QLatin1Char('(') + f.mid(at + 1) + QLatin1Char(')');
            from = at + 1;
        }
        return out;
    };
    // Returns the text between the i-th opening mark, counted from 1, and the closing mark after
    // it. Too few opening marks give an empty string; a missing closing mark gives everything to
    // the end.
    auto between = [&f](const QString& open, const QString& close, int i) {
        int at = -1;
        for (int k = 0, from = 0; k < i; ++k) {
            at = f.indexOf(open, from);
            if (at < 0) return QString();
            from = at + open.size();
        }
        const int start = at + int(open.size());
        const int end = f.indexOf(close, start);
        return end < 0 ? f.mid(start) : f.mid(start, end - start);
    };
    if (f.contains(QLatin1String("CTOD"))) return base + br + f;
    if (f.contains(QLatin1String("DAY"))) return base + br + after_equals(QStringLiteral("DAY"));
    if (f.contains(QLatin1String("MONTH"))) return base + br + after_equals(QStringLiteral("MONTH"));
    if (f.contains(QLatin1String("YEAR"))) return base + br + after_equals(QStringLiteral("YEAR"));
    // For LIKE([*ab*],name) the caption line is " ab"; several such conditions are joined, each
    // with a leading space.
    if (f.contains(QLatin1String("LIKE([*"))) {
        QString out;
        for (int i = 1; i <= f.count(QLatin1String("LIKE")); ++i)
            out += QLatin1Char(' ') + between(QStringLiteral("LIKE([*"), QStringLiteral("*]"), i);
        return base + br + out;
    }
    // Has to come before the plain LIKE test, since a negated condition contains that text as well
    // and would lose its "не". For !LIKE('*ab',name) the result is " не ab".
    if (f.contains(QLatin1String("!LIKE('*"))) {
        QString out;
        for (int i = 1; i <= f.count(QLatin1String("!LIKE('")); ++i)
            out += QStringLiteral(" не ") + between(QStringLiteral("!LIKE('*"), QStringLiteral("'"), i);
        return base + br + out;
    }
    if (f.contains(QLatin1String("LIKE('*"))) {
        QString out;
        for (int i = 1; i <= f.count(QLatin1String("LIKE('")); ++i)
            out += between(QStringLiteral("LIKE('*"), QStringLiteral("'"), i);
        return base + br + out;
    }
    if (f.contains(QLatin1String("EMPTY"))) return base + br + QStringLiteral("\" \"");
    static const QStringList marks = {QStringLiteral("+"), QStringLiteral("!"), QStringLiteral("-"),
                                      QStringLiteral("="), QStringLiteral("?")};
    // Looks at the column's filter mark rather than the expression, so a mark is shown even when
    // Filtr_Value is empty.
    if (marks.contains(col->Filtr_Column()))
        return base + br + QLatin1Char('"') + col->Filtr_Column() + QLatin1Char('"');
    if (!f.isEmpty()) return base + br + QLatin1Char('"') + f + QLatin1Char('"');
    return base;
}

void smart_grid::showpictureheader(SHeader* header) {
    if (!header) return;
    SColumn* col = header->column();
    const bool filtered = !col->Filtr_Value.isEmpty();
    QString picture;
    QColor fore(0, 0, 0);
    // Past the record limit a sorted column is drawn as if unsorted: black text, and the filter
    // picture if it has a filter. Its sort fields stay untouched.
    if (col->Order_Number != 0 && !over_record_limit()) {
        fore = Color_Order;
        const bool up = col->Order_Direct == QLatin1String("A");
        picture = up ? (filtered ? pic_sortupfiltr : pic_sortup) : (filtered ? pic_sortdownfiltr : pic_sortdown);
    } else if (filtered) {
        picture = pic_filtr;
    }
    header->set_ForeColor(fore);
    header->set_Caption(filter_caption(col));
    header->set_Picture(picture);
}

// All headers are redrawn, not just the clicked one, because a change to one column can clear or
// renumber the others. A column without a header is passed over by the null check in
// showpictureheader.
void smart_grid::showallpictureheader() {
    for (SColumn* c : columns_) showpictureheader(c->SHeader1);
}

}  // namespace grid
