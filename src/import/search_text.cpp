/*
 * Builds one search text per table row by joining the row's cells. The text is either appended to
 * a memo column of the same table or written to a separate table that is opened in its own viewer.
 * Both ways read rows through RowImage and share row_search_text, the paced wait message and the
 * cancel poll on each row. The first rewrites records in batches, the second appends to a new
 * cursor and then hands the viewer its field list, alias and caption in shared variables, which
 * must be set before the form is opened.
 */
#include "import/search_text.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/row_image.h"
#include "shell/errorhan.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/record_blocks.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

namespace textimport {

// The setting is changed in the cursor's own session, and applied at once only if that session is
// the current one.
void use_slash_dates(tables::Cursor& c) {
    tables::Session* s = c.session();
    s->edit_settings().forms.date_mark = core::TextForms::DateMark::British;
    if (&tables::current_session() == s) s->apply();
}

QString rows_left_text(qint64 left) {
    return QStringLiteral("ждите, идет обработка записей") + u'\r' + QStringLiteral("осталось обработать записей - ") +
           QString::number(left);
}

namespace {

QString cell_search_text(char type, const core::Value& v) {
    using tables::FieldType;
    // There is no default branch, so a compiler can warn when a new field type is not handled. The
    // types that break out are written as numbers.
    switch (FieldType(type)) {
        case FieldType::Character:
        case FieldType::Varchar: return core::alltrim(v.as_string());
        case FieldType::Date: return core::dtoc(v);
        case FieldType::DateTime: return core::ttoc(v);
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double:
        case FieldType::Integer:
        case FieldType::Currency:
        case FieldType::Logical:
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary: break;
    }
    // A null number is written as 0. The ten-position text is padded, hence the trim: 1250 gives
    // "1250".
    return core::alltrim(core::str(v.is_null() ? 0.0 : v.as_double(), 10, 0));
}

}  // namespace

// The cursor supplies only the field types and the row supplies the values, so the row must hold a
// record of that same table. Each text is followed by sep, the last and the empty ones too: "abc",
// an empty cell and 15 with ";" give "abc;;15;".
QString row_search_text(const tables::Cursor& c, const RowImage& row, const QString& sep) {
    QString out;
    const int n = c.field_count();
    for (int i = 0; i < n; ++i) {
        const char t = c.field_type(i);
        if (tables::DbfFile::is_memo_type(t) || t == 'L') continue;
        const core::Value v = row.get(i);
        out += cell_search_text(t, v) + sep;
    }
    return out;
}

void append_search_texts(tables::Cursor& c, const QString& memo, const QString& sep) {
    // A missing memo column throws here, before any row is touched.
    const int field = c.field_or_throw(memo);
    const qint64 total = c.reccount();
    tables::DbfFile& f = c.file();
    const qint64 len = f.record_length();
    // Rows go in batches: their memo blocks are written together, then the
    // records that point to them.
    QByteArray batch;
    ui::ProgressPacer pace;
    RowImage row(c);
    tables::read_blocks(
        f, 1, total, batch,
        [&](char* block, qint64 first, qint64 got) {
            // The memo batch has to be ended on both ways out, so the catch below ends it before
            // passing the exception on. In that case write_records is not reached and the records
            // of this block are not written back.
            f.begin_memo_batch();
            try {
                for (qint64 i = 0; i < got; ++i) {
                    const qint64 k = first + i;
                    if (pace.due()) ui::prompts().wait(rows_left_text(total - k));
                    char* rec = block + i * len;
                    row.take(rec);
                    // The new text goes after what the memo already holds, so running this twice
                    // on a table doubles it. The memo itself is not part of the search text, since
                    // memo columns are skipped.
                    row.put(field, core::Value::memo(row.get(field).as_string() + row_search_text(c, row, sep)));
                    row.give(rec);
                    core::poll_cancel();
                }
            } catch (...) {
                f.end_memo_batch();
                throw;
            }
            f.end_memo_batch();
            // Written after the memo batch has ended, so that no record on disk points to a memo
            // block still to come.
            f.write_records(first, got, block);
        },
        4 << 20);
    if (pace.held()) ui::prompts().wait(rows_left_text(0));
    c.go_top();
}

ui::Form* open_search_table(Importexp& w, tables::Cursor& c, const QString& sep) {
    core::Vars& v = core::vars();
    tables::Session& s = *c.session();
    const QString name = core::unique_name();
    tables::Cursor& st = s.create_cursor(name, {tables::FieldSpec{QStringLiteral("num"), 'N', 20, 0},
                                                tables::FieldSpec{QStringLiteral("mtext"), 'M', 4, 0}});
    // Negative when the table has no num column; the record number then serves as num.
    const int inum = c.field_index(QStringLiteral("num"));
    const qint64 total = c.reccount();
    ui::ProgressPacer pace;
    {
        tables::Cursor::Appender add(st);
        RowImage row(c);
        // The loop ends early at the first record that cannot be read.
        for (qint64 k = 1; k <= total && row.load(k); ++k) {
            if (pace.due()) ui::prompts().wait(rows_left_text(total - k));
            add.add({inum >= 0 ? row.get(inum) : core::Value::number(double(k), 20, 0),
                     core::Value::memo(row_search_text(c, row, sep))});
            core::poll_cancel();
        }
        // The rows must be in the table before the index on num is built.
        add.flush();
    }
    if (pace.held()) ui::prompts().wait(rows_left_text(0));
    st.index_on(QStringLiteral("num"), QStringLiteral("num"));

    // Its own hand-over: the field list, the caption and the window's a1 to a4.
    core::PrivateScope running;
    // The names declared through this scope are meant for the opening only, which happens while it
    // is still alive; those declared public are set apart from it.
    const tables::FieldList fields = st.fields();
    const int n = int(fields.size());
    running.declare(handover::gamyarray);
    auto gamy = v.dimension(handover::gamyarray, n, 4);
    v.declare_public(handover::indexarr, core::Value::number(n, 10, 0));
    if (!v.exists(handover::f_otchetsk)) v.declare_public(handover::f_otchetsk);
    auto names = v.dimension(handover::f_otchetsk, n);
    for (int i = 1; i <= n; ++i) {
        // The arrays count from 1 and the field list from 0. For num the four columns hold NUM, N,
        // 20 and 0.
        const tables::FieldSpec& f = fields[size_t(i - 1)];
        gamy->at(i, 1) = core::Value::text(f.name.toUpper());
        gamy->at(i, 2) = core::Value::text(QString(QChar::fromLatin1(f.type)));
        gamy->at(i, 3) = core::Value::number(f.width, 3, 0);
        gamy->at(i, 4) = core::Value::number(f.decimals, 3, 0);
        names->at(i) = core::Value::text(f.name.toUpper());
    }
    v.declare_public(handover::lc_name, core::Value::text(QStringLiteral("поле поиска mtext")));
    core::set_default_folder(shell::program_folder());
    running.declare(handover::lcalias, core::Value::text(st.alias()));
    for (const QString* a : {&handover::a1, &handover::a2, &handover::a3, &handover::a4})
        v.declare_public(*a, w.get(*a));
    // The viewer takes its table from a5: the search table's alias (the
    // window's a5 is a folder, which no viewer could show).
    v.declare_public(handover::a5, core::Value::text(st.alias()));
    // The search table is selected while the viewer opens; afterwards the imported table is
    // selected again for the caller.
    s.select(st.alias());
    st.go_top();
    ui::OpenOptions o;
    o.name = core::unique_name();
    ui::Form* viewer = ui::forms().open(QStringLiteral("brow41n"), {core::Value::number(1, 1, 0)}, o);
    s.select(c.alias());
    return viewer;
}

}  // namespace textimport
