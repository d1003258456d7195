/*
 * Turns a text export into trimmed, classified lines and carries finished rows into a table
 * through a delimited work file. read_card_lines cuts, decodes and filters the lines, stores each
 * TAB count as text and asks is_header_line whether a block opens there. The TAB classes and the
 * column total are derived from that result, and the field list builders supply the layouts.
 * round_trip relies on the quote character having been removed from the texts while they were
 * read.
 */
#include "import/card_lines.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/textfile.h"
#include "import/imported_table.h"
#include "tables/cursor.h"
#include "tables/text_transfer.h"
#include "ui/prompts.h"

#include <algorithm>
#include <set>

namespace textimport {

bool is_header_line(const QString& text) {
    // A bare date such as "12.03.2024" has exactly 10 characters and is refused; something must
    // follow the date.
    if (text.size() <= 10) return false;
    QString head = text.left(8);
    // A date written with "-" or "/" does not open a block.
    if (head.contains(u'-') || head.contains(u'/')) return false;
    core::TextForms forms = core::text_forms();
    // ctod reads dates by the shared text forms, so these are switched for this one call and put
    // back at once.
    const core::TextForms saved = forms;
    forms.date_mark = core::TextForms::DateMark::German;
    core::set_text_forms(forms);
    const core::Value d = core::ctod(head.trimmed());
    core::set_text_forms(saved);
    return !d.is_empty_date();
}

bool ask_and_read_card_lines(const QString& path, bool keep_header_tabs, CardLines& out) {
    ui::prompts().status_visible(false);
    if (ui::prompts().box(QStringLiteral("импорт произвести?"), QStringLiteral("сообщение"), ui::Icon::Question,
                          ui::Buttons::YesNo) != ui::Answer::Yes)
        return false;
    ui::prompts().wait(QStringLiteral("ждите, формирую таблицу"));
    out = read_card_lines(path, keep_header_tabs);
    return true;
}

CardLines read_card_lines(const QString& path, bool keep_header_tabs) {
    CardLines t;
    core::LineReader in(path);
    while (!in.eof()) {
        const QByteArray raw = in.read_line();
        // Counted before the length test, so skipped short lines still take a number.
        ++t.file_lines;
        core::poll_cancel();
        CardLine l;
        // The cut is made on bytes; Windows-1251 has one byte per character, so 245 bytes are 245
        // characters.
        QString text = core::from_cp1251(raw.left(card_text_width));
        text.remove(QChar(cell_quote));
        l.text = core::alltrim(text);
        if (l.text.size() < 4) continue;
        l.number = t.file_lines;
        l.tabs = QString::number(l.text.count(u'\t'));
        l.header = is_header_line(l.text);
        if (l.header && !keep_header_tabs) l.tabs.clear();
        t.lines.push_back(std::move(l));
    }
    return t;
}

QStringList remaining_classes(const CardLines& t) {
    std::set<QString> classes;  // ascending by text, "" first
    for (const CardLine& l : t.lines) classes.insert(l.tabs);
    QStringList out(classes.begin(), classes.end());
    // Text order decides: "", "10", "2", "9" loses "9" and keeps the other three.
    if (!out.isEmpty()) out.removeLast();
    return out;
}

int npolen(const QStringList& classes) {
    int n = 1;
    // Classes "", "10" and "2" give 1 + 1 + 10 + 2 = 14.
    for (const QString& c : classes) n += std::max(1, c.toInt());
    return n;
}

tables::FieldList cname_fields(int m) {
    tables::FieldList f;
    for (int i = 1; i <= m; ++i)
        f.push_back(tables::FieldSpec{QStringLiteral("cname%1").arg(i), 'C', card_text_width, 0});
    return f;
}

tables::FieldList card_audit_columns() {
    tables::FieldList f = audit_columns(false);
    f.push_back(tables::FieldSpec{QStringLiteral("num"), 'N', 10, 0});
    return f;
}

QString without_blanks(const QString& s) {
    QString r = s;
    r.remove(u' ');
    return r;
}

RoundTrip round_trip(const std::vector<QStringList>& rows, int columns, const QString& file, tables::Cursor& table) {
    RoundTrip r;
    tables::RowSource src;
    for (int i = 1; i <= columns; ++i)
        src.fields.push_back(tables::FieldSpec{QStringLiteral("c%1").arg(i), 'C', card_text_width, 0});
    src.rows = qint64(rows.size());
    src.walk = [&](const std::function<bool(const std::vector<core::Value>&)>& row) {
        std::vector<core::Value> values(static_cast<size_t>(columns));
        for (const QStringList& l : rows) {
            // value() yields an empty string past the end of the list, so a short row still fills
            // all the columns.
            for (int i = 0; i < columns; ++i) values[size_t(i)] = core::Value::text(l.value(i));
            if (!row(values)) return;
        }
    };
    const qint64 before = table.reccount();
    tables::CopyOptions out;
    out.quote = QChar(cell_quote);
    try {
        // After an error written stays 0, and the append below is still tried.
        r.written = tables::copy_delimited(src, file, out).rows;
    } catch (const core::Error&) {
        // The table then lacks the rows not written.
    }
    tables::DelimitedOptions in;
    in.quote = QChar(cell_quote);
    try {
        tables::append_delimited(table, file, in);
    } catch (const core::Error&) {
        // What was read stays.
    }
    // Taken from the record counts, so rows appended before an error are included.
    r.appended = table.reccount() - before;
    return r;
}

}  // namespace textimport
