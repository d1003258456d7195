#include "ifrs/tab_text.h"

#include "core/text_load_progress.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/record_batch.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <vector>

namespace ifrs {

namespace {

constexpr char tab = '\t';
constexpr qint64 read_block = 4 << 20;

// Hands fn every line of f from where it stands, whole however long: CR, LF
// or CR LF ends a line and is not part of it, a last line without a line end
// is still a line, and a file ending with a line end has no empty line after
// it. The view is valid during the call only.
template <class Fn>
void each_line(QFile& f, Fn&& fn) {
    QByteArray buf(read_block, Qt::Uninitialized);
    QByteArray carry;  // the start of a line that runs on into the next block
    bool skip_lf = false;  // the last block ended with CR: an LF first is its partner
    for (;;) {
        const qint64 got = f.read(buf.data(), read_block);
        if (got < 0)
            throw core::Error(core::err::access_denied,
                              QStringLiteral("Файл %1 не читается: %2").arg(f.fileName(), f.errorString()));
        if (got == 0) break;
        const char* p = buf.constData();
        const char* const end = p + got;
        if (skip_lf && *p == '\n') ++p;
        skip_lf = false;
        while (p < end) {
            const char* e = p;
            while (e < end && *e != '\n' && *e != '\r') ++e;
            if (e == end) {
                carry.append(p, e - p);
                break;
            }
            if (carry.isEmpty()) {
                fn(QByteArrayView(p, e - p));
            } else {
                carry.append(p, e - p);
                fn(QByteArrayView(carry));
                carry.clear();
            }
            if (*e == '\r') {
                if (e + 1 == end)
                    skip_lf = true;
                else if (e[1] == '\n')
                    ++e;
            }
            p = e + 1;
        }
    }
    if (!carry.isEmpty()) fn(QByteArrayView(carry));
}

QString error_box_text(const core::Error& e, int line, const QString& method, const QString& statement) {
    const QString indent(8, u' ');
    return indent + QStringLiteral("Ошибка:  ") + core::str(e.number(), 10) + u'\r' + indent +
           QStringLiteral("Линия:     ") + core::str(line, 10) + u'\r' + indent + QStringLiteral("Сообщение: ") +
           e.message() + u'\r' + indent + QStringLiteral("Процедура: ") + method + u'\r' + indent +
           QStringLiteral("LineContents:  ") + statement;
}

// The cursor's structure as its creation statement names it.
QString create_statement(const QString& alias, int n) {
    QString fields;
    if (n >= 1) fields += QStringLiteral("pole1 M, ");
    if (n >= 3) fields += QStringLiteral("..., ");
    if (n >= 2) fields += QStringLiteral("pole%1 M, ").arg(n);
    return QStringLiteral("CREATE CURSOR %1 (%2num N(20))").arg(alias, fields);
}

bool open_file(QFile& f, const QString& path, tab_text_result& r) {
    if (!QFileInfo(path).isDir() && f.open(QIODevice::ReadOnly)) return true;
    r.error = QFileInfo::exists(path) ? QStringLiteral("Файл %1 не открывается: %2").arg(path, f.errorString())
                                      : QStringLiteral("Файл %1 не найден").arg(path);
    ui::prompts().box(r.error, QStringLiteral("ошибка"), ui::Icon::Stop);
    return false;
}

// Bytes that Windows-1251 text does not hold: NUL and the other control
// characters but TAB, VT, FF and the end-of-file mark, and 0x98, which the
// code page leaves without a character.
struct NotTextBytes {
    bool bad[256] = {};
    NotTextBytes() {
        for (int b = 0; b < 0x20; ++b) bad[b] = b != '\t' && b != '\v' && b != '\f' && b != 0x1A;
        bad[0x7F] = true;
        bad[0x98] = true;
    }
};

// Why the file is not a text in Windows-1251 (empty: it is one), from the
// line where the first such byte stands.
QString not_text_reason(QByteArrayView line, qint64 line_no) {
    static const NotTextBytes table;
    for (char ch : line) {
        const auto b = static_cast<unsigned char>(ch);
        if (!table.bad[b]) continue;
        return b == 0 ? QStringLiteral("в строке %1 нулевой байт").arg(line_no)
                      : QStringLiteral("в строке %1 байт 0x%2, которого нет в тексте Windows-1251")
                            .arg(line_no)
                            .arg(b, 2, 16, QLatin1Char('0'));
    }
    return {};
}

// The scan: the most cells of any line of the whole file. *not_text is set
// (and the scan stops) at the first line that is not Windows-1251 text.
int count_columns(QFile& f, QString* not_text) {
    const qint64 total = f.size();
    qint64 counted = 0, line_no = 0;
    int most = 0;
    ui::ProgressPacer pace;
    auto show = [&] { ui::prompts().wait(tab_text_scan_progress(counted, total)); };
    // A UTF-8 file reads as Windows-1251 without a bad byte, into garbled texts.
    {
        const QByteArray head = f.peek(64 * 1024);
        if (core::looks_like_utf8(head)) {
            *not_text = QStringLiteral("текст в кодировке UTF-8");
            return 0;
        }
    }
    struct StopScan {};
    try {
        static const NotTextBytes not_text_bytes;
        each_line(f, [&](QByteArrayView raw) {
            ++line_no;
            pace.step(show);
            // Trimmed of blanks alone: the bytes looked for are all in it.
            const QByteArrayView line = core::trim_blanks(raw);
            int tabs = 0;
            qsizetype quotes = 0;
            bool bad = false;
            for (char ch : line) {
                tabs += ch == tab;
                quotes += ch == '`';
                bad |= not_text_bytes.bad[static_cast<unsigned char>(ch)];
            }
            if (bad) {
                *not_text = not_text_reason(line, line_no);
                throw StopScan{};
            }
            // An empty last cell after a trailing TAB does not count; an empty
            // line is one cell.
            const int cells = tabs + 1 - (!line.isEmpty() && line.back() == tab ? 1 : 0);
            most = std::max(most, cells);
            counted += line.size() - quotes;
        });
    } catch (const StopScan&) {
        return 0;
    }
    pace.finish(show);
    return most;
}

// The read: one row a line, the cells in pole1 onward, num the line number.
qint64 read_rows(QFile& f, tables::Cursor& c, int n) {
    tables::DbfFile& file = c.file();
    std::vector<int> poles(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) poles[size_t(i)] = file.field_index(QStringLiteral("pole%1").arg(i + 1));
    const int inum = file.field_index(QStringLiteral("num"));
    const qint64 total = f.size();
    qint64 done = 0, rows = 0;
    ui::ProgressPacer pace;
    auto show = [&] { ui::prompts().wait(tab_text_read_progress(done, total)); };
    tables::RecordBatch batch(file);
    each_line(f, [&](QByteArrayView line) {
        done += core::trim_blanks(line).size();
        pace.step(show);
        char* rec = batch.next();
        qsizetype from = 0;
        for (int i = 0; i < n; ++i) {
            const qsizetype to = line.indexOf(tab, from);
            const qsizetype stop = to < 0 ? line.size() : to;
            if (stop > from)
                batch.put(rec, poles[size_t(i)], core::Value::binary(line.sliced(from, stop - from).toByteArray()));
            if (to < 0) break;
            from = to + 1;
        }
        ++rows;
        batch.put(rec, inum, core::Value::number(double(rows), 20, 0));
        if (batch.full()) batch.flush();
    });
    batch.flush();
    pace.finish(show);
    return rows;
}

}  // namespace

QString tab_text_scan_progress(qint64 done, qint64 total) { return core::text_scan_progress(done, total); }

QString tab_text_read_progress(qint64 done, qint64 total) { return core::text_read_progress(done, total); }

tab_text_result tab_text_import(tables::Session& s, const QString& path_in) {
    tab_text_result r;
    const QString path = core::resolve_path(path_in);
    QFile f(path);
    if (!open_file(f, path, r)) return r;
    core::EscInterrupts esc;

    // The scan over the whole file, then the empty cursor.
    QString not_text;
    const int n = count_columns(f, &not_text);
    if (!not_text.isEmpty()) {
        r.error = QStringLiteral("Файл %1 - не текст в кодировке Windows-1251 (%2)").arg(path, not_text);
        ui::prompts().box(r.error, QStringLiteral("ошибка"), ui::Icon::Stop);
        return r;
    }
    r.columns = n;
    const QString alias = core::unique_name();
    tables::FieldList fields;
    for (int i = 1; i <= n; ++i) fields.push_back(tables::make_field(QStringLiteral("pole%1").arg(i), 'M'));
    fields.push_back(tables::make_field(QStringLiteral("num"), 'N', 20));
    tables::TempCursor made;
    try {
        if (n > tab_text_max_columns)
            throw core::Error(core::err::function_args,
                              QStringLiteral("Столбцов в файле: %1, а курсор вмещает не больше %2 столбцов и поле num")
                                  .arg(n)
                                  .arg(tab_text_max_columns));
        made.hold(s.create_cursor(alias, fields));
    } catch (const core::Error& e) {
        r.error = e.message();
        ui::prompts().box(error_box_text(e, 6, QStringLiteral("analiz70"), create_statement(alias, n)),
                          QStringLiteral("ошибка"), ui::Icon::Stop);
        return r;
    }
    tables::Cursor& c = *made.get();

    // The read from the start of the file again.
    if (!f.seek(0))
        throw core::Error(core::err::access_denied,
                          QStringLiteral("Файл %1 не читается: %2").arg(path, f.errorString()));
    r.rows = read_rows(f, c, n);
    f.close();

    // num runs 1..rows in record order, so the tag needs no read of the table.
    c.index_in_record_order(QStringLiteral("num"), QStringLiteral("num"),
                            [](qint64 recno) { return core::Value::number(double(recno), 20, 0); });
    c.set_order(QStringLiteral("num"));
    s.select(c.alias());
    c.go_top();
    made.hand_over();
    r.alias = c.alias();
    // Set only for a cursor that stays: a refused or stopped import leaves the earlier one's.
    core::Vars& v = core::vars();
    v.declare_public(QStringLiteral("C_TABLE"), core::Value::text(r.alias));
    v.declare_public(QStringLiteral("N_TAB"), core::Value::number(n, 10, 0));
    v.declare_public(QStringLiteral("n_alias"), core::Value::number(n + 1, 10, 0));
    return r;
}

}  // namespace ifrs
