// The rows of a SELECT and where they go: the field each result column
// becomes, the rows read as values or straight into record images, and the
// result written to an array, a cursor or a table.

#include "tables/sql_run.h"
#include "tables/record_batch.h"

#include "core/unique_name.h"
#include "core/vars.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace tables::sql::exec {

namespace {

// The field a result column becomes; a text column is as wide as its
// longest value in rows.
FieldSpec spec_for(const Column& c, const std::vector<std::vector<core::Value>>& rows, size_t col,
                   const SessionSettings& st) {
    // The sources are tried from the most certain down: row counts and record numbers, the table
    // field behind the column, the translated type and last the rows themselves. rows may be
    // empty, as when the layout is wanted before the query runs.
    FieldSpec f;
    f.name = c.name;
    const Translated& t = c.t;
    if (t.count || t.recno) {
        f.type = 'N';
        f.width = 10;
        return f;
    }
    if (t.table && t.field >= 0) {
        const Field& src = t.table->cursor->file().field(t.field);
        // An aggregate may take over the source field only if it keeps the type; otherwise the
        // translated type decides below.
        if (!t.aggregate || src.type == t.type) {
            f.type = src.type;
            f.width = src.width;
            f.decimals = src.decimals;
            f.nullable = src.nullable;
            f.binary = src.binary;
            // MIN and MAX return a value that already fits the source field, but a sum may outgrow
            // it. Over N(5,2), MAX stays N(5,2) while SUM goes on to the switch and gets width 20.
            // The test reads the translated SQL, so it relies on lower-case "min" and "max" there.
            if (!t.aggregate || f.type != 'N' || t.sql.startsWith(u"min") || t.sql.startsWith(u"max")) return f;
        }
    }
    switch (FieldType(t.type)) {
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double:
        case FieldType::Integer:
        case FieldType::Currency:
            f.type = 'N';
            f.width = 20;
            // At most 18 decimals fit into width 20, which leaves room for one digit and the
            // point.
            f.decimals = t.sum_of_val ? st.forms.decimals : std::min(t.decimals, 18);
            // A currency expression stays currency; an aggregate that gets this far becomes a wide
            // numeric.
            if (t.type == 'Y' && !t.aggregate) f.type = 'Y', f.width = 8, f.decimals = 4;
            return f;
        case FieldType::Logical:
            f.type = 'L';
            f.width = 1;
            return f;
        case FieldType::Date:
            f.type = 'D';
            f.width = 8;
            return f;
        case FieldType::DateTime:
            f.type = 'T';
            f.width = 8;
            return f;
        case FieldType::Memo:
            f.type = 'M';
            f.width = 4;
            return f;
        case FieldType::Character:
        case FieldType::Varchar:
        case FieldType::General:
        case FieldType::Blob:
        case FieldType::Varbinary: break;
    }
    // Text, or a type known only from the rows: as wide as the longest text.
    int w = 1;
    // Starting from width 1 keeps the field valid when there are no rows or all texts are empty.
    bool texts = false;
    for (const auto& r : rows) {
        const core::Value& v = r[col];
        if (v.is_text()) {
            texts = true;
            w = std::max(w, static_cast<int>(v.as_string().size()));
        }
    }
    // For an untyped column without texts the first value that is not null picks the type. If no
    // row settles it, the field becomes a nullable C(1).
    if (!texts && t.type == 'U') {
        for (const auto& r : rows) {
            const core::Value& v = r[col];
            if (v.is_null()) continue;
            if (v.is_numeric()) return f.type = 'N', f.width = 20, f.decimals = st.forms.decimals, f;
            if (v.kind() == core::Value::Kind::Logical) return f.type = 'L', f.width = 1, f;
            if (v.kind() == core::Value::Kind::Date) return f.type = 'D', f.width = 8, f;
            if (v.kind() == core::Value::Kind::DateTime) return f.type = 'T', f.width = 8, f;
        }
        f.nullable = true;
    }
    // 254 is the widest character field: a longest text of 254 gives C(254), one of 255 makes the
    // column a memo.
    if (w > 254)
        f.type = 'M', f.width = 4;
    else
        f.type = 'C', f.width = w;
    return f;
}

// The type a column's SQLite values are read back as.
char value_type(const Column& c) {
    // The same test as in spec_for(): values are read back in the source field's type where the
    // result takes that type over.
    if (c.t.table && c.t.field >= 0 && (!c.t.aggregate || c.t.type == c.t.table->cursor->field_type(c.t.field)))
        return c.t.table->cursor->field_type(c.t.field);
    if (c.t.count || c.t.recno) return 'N';
    return c.t.type == 'U' ? '?' : c.t.type;
}

// The result field is known without seeing the rows (not a text expression).
bool spec_known(const Column& c) {
    const Translated& t = c.t;
    if (t.count || t.recno) return true;
    if (t.table && t.field >= 0 && (!t.aggregate || t.table->cursor->field_type(t.field) == t.type)) return true;
    // t.type is tested first because strchr() also finds the terminating zero, so an unset type
    // would count as known.
    return t.type && std::strchr("NFBIYLDT", t.type);
}

}  // namespace

// With no rows to measure, a text expression gets width 1 here; only columns that pass
// spec_known() have their final width.
FieldSpec result_field(const Column& c, const SessionSettings& st) { return spec_for(c, {}, 0, st); }

// file_ is created from path_, so path_ must be declared before it in the class.
ScratchLayout::ScratchLayout(const FieldList& fields)
    : path_(temp_folder() + QLatin1Char('/') + core::unique_name() + QStringLiteral(".dbf")),
      file_(DbfFile::create(path_, fields)) {}

ScratchLayout::~ScratchLayout() {
    // The file is closed before it is removed, as some systems refuse to delete an open one.
    file_.reset();
    QFile::remove(path_);
}

bool images_possible(const std::vector<Column>& cols, const SessionSettings& st) {
    // The layout must be final before the first row arrives, so each column's spec has to be
    // known. Memo columns rule images out because their text is not held in the record itself.
    for (size_t i = 0; i < cols.size(); ++i)
        if (!spec_known(cols[i]) || DbfFile::is_memo_type(spec_for(cols[i], {}, i, st).type)) return false;
    return true;
}

namespace {

// Records of a source table by number, read in runs while the numbers rise
// (not read_blocks: the numbers are the rows SQLite returned, not a range).
struct RawReader {
    DbfFile* file = nullptr;
    QByteArray block;
    // block holds the records from first up to, but not including, first + n; last is the number
    // served most recently.
    qint64 first = 0, n = 0, last = -1;
    const char* get(qint64 rn) {
        const int len = file->record_length();
        if (rn < first || rn >= first + n) {
            // Rows a little ahead of the last (a filtered scan) share one read.
            const qint64 want = rn > last && rn - last <= 64 ? 512 : 1;
            if (block.size() < want * len) block.resize(static_cast<qsizetype>(want * len));
            first = rn;
            // Fewer records than asked for may come back near the end of the table, so n takes the
            // real count.
            n = file->read_records(rn, want, block.data());
            if (n <= 0) {
                // An empty window makes the next call read again instead of serving stale bytes.
                n = 0;
                return nullptr;
            }
        }
        last = rn;
        // The pointer leads into block and holds only until a later get() reads again.
        return block.constData() + (rn - first) * len;
    }
};

}  // namespace

core::Value fit_value(const core::Value& v, const FieldSpec& f) {
    // A column that cannot hold null gets its blank.
    if (v.is_null() && !f.nullable) return core::Value();
    // Rounds to the field's decimals, halves away from zero: 1.25 with one decimal becomes 12.5,
    // then 13, then 1.3. Values for other field types pass unchanged.
    if (f.type == 'N' && v.is_numeric()) {
        double x = v.as_double();
        double p = std::pow(10.0, f.decimals);
        return core::Value::number(std::round(x * p) / p, f.width, f.decimals);
    }
    return v;
}

namespace {

// Values and fields are matched by position, so fields needs an entry for each value in the row.
std::vector<core::Value> fit(const std::vector<core::Value>& row, const FieldList& fields) {
    std::vector<core::Value> out;
    out.reserve(row.size());
    for (size_t i = 0; i < row.size(); ++i) out.push_back(fit_value(row[i], fields[i]));
    return out;
}

// The rows straight into record images: a scratch table of the result's
// fields lends its layout and encoding.
void read_images(Run& r, const QString& sql, const std::vector<char>& types, Rows& out) {
    // out.fields must be filled before the call. The scratch table stays alive to the end of the
    // function because f refers to its file; no rows are written to it.
    ScratchLayout scratch(out.fields);
    DbfFile& f = scratch.file();
    const QByteArray blank = f.blank_record();
    const int len = f.record_length();
    const int n = static_cast<int>(types.size());
    // Set even if no row follows, since write_result() chooses its path by this flag and not by
    // the count.
    out.images_used = true;
    out.record_length = len;
    // One reader per table: several raw columns of the same table then share its block, and a row
    // costs at most one read per table.
    std::map<TableUse*, RawReader> readers;
    for (const Column& c : out.cols)
        if (c.raw) readers[c.t.table].file = &c.t.table->cursor->file();
    qsizetype used = 0;
    execute(r, sql, [&](sqlite3_stmt* st) {
        // The buffer grows geometrically. With 100-byte records the first row reserves 6400 bytes,
        // and row 65 enlarges that to 2 * 6400 + 6400 = 19200.
        if (out.images.size() < used + len)
            out.images.resize(std::max<qsizetype>(used + len, out.images.size() * 2 + 64 * len));
        // Taken anew for each row, because resize() may move the buffer.
        char* rec = out.images.data() + used;
        // Each record starts blank, so a column skipped below still holds a valid empty field.
        std::memcpy(rec, blank.constData(), static_cast<size_t>(len));
        for (int i = 0; i < n; ++i) {
            const Column& c = out.cols[static_cast<size_t>(i)];
            if (c.raw) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL) continue;  // outer join: blank
                // For a raw column SQLite returns the record number, not the value; the bytes come
                // straight from the table file.
                const char* src = readers[c.t.table].get(sqlite3_column_int64(st, i));
                if (!src) continue;
                const Field& sf = c.t.table->cursor->file().field(c.t.field);
                const Field& df = f.field(i);
                // The narrower width limits the copy, so neither field's neighbour is touched. The
                // bytes are not decoded and encoded again.
                std::memcpy(rec + df.offset, src + sf.offset, static_cast<size_t>(std::min(sf.width, df.width)));
                continue;
            }
            f.encode(rec, i,
                     fit_value(value_of(sqlite3_column_value(st, i), types[static_cast<size_t>(i)]),
                               out.fields[static_cast<size_t>(i)]));
        }
        used += len;
        ++out.image_count;
    });
    // Cuts off the spare room, leaving exactly image_count * len bytes.
    out.images.resize(used);
}

void read_values(Run& r, const QString& sql, const std::vector<char>& types, Rows& out) {
    const int n = static_cast<int>(types.size());
    execute(r, sql, [&](sqlite3_stmt* st) {
        std::vector<core::Value> row;
        row.reserve(static_cast<size_t>(n));
        // Nothing is fitted to a field yet: the text widths are measured over all rows first, and
        // write_result() does the fitting.
        for (int i = 0; i < n; ++i) row.push_back(value_of(sqlite3_column_value(st, i), types[static_cast<size_t>(i)]));
        out.rows.push_back(std::move(row));
    });
}

QString into_name(Run& r, const Into& in) {
    if (!in.name) return {};
    // A literal name is returned as it stands; a computed one must be text and is trimmed.
    if (in.name->kind == NodeKind::Literal) return in.name->value.as_string();
    Evaluator ev(&r.session, r.session.selected());
    core::Value v = ev.eval(*in.name);
    if (!v.is_text()) fail(core::err::type_mismatch, QStringLiteral("Имя результата должно быть текстом."));
    return core::alltrim(v.as_string());
}

}  // namespace

Rows run_select(Run& r, Translator& tr, const Select& s, bool images_wanted, const Into* stream_into) {
    Rows out;
    // Composing the SQL also fills out.cols, which the native run, the value types and the image
    // check below all depend on.
    const QString sql = compose_select(r, tr, s, images_wanted, &out.cols);
    // When the native run takes the query, its result is complete and SQLite is not asked. It
    // receives a target to write into only if streamable() allows it.
    if (images_wanted && run_native(r, s, out, stream_into && streamable(r, *stream_into) ? stream_into : nullptr))
        return out;
    std::vector<char> types;
    for (const Column& c : out.cols) types.push_back(value_type(c));
    if (images_wanted && images_possible(out.cols, r.settings())) {
        // read_images() lays out its records by these fields, so they come first. No rows exist
        // yet, which images_possible() has made sure is enough.
        for (size_t i = 0; i < out.cols.size(); ++i) out.fields.push_back(spec_for(out.cols[i], {}, i, r.settings()));
        read_images(r, sql, types, out);
    } else {
        read_values(r, sql, types, out);
    }
    return out;
}

Cursor* make_target(Run& r, const FieldList& fields, const Into& in) {
    if (in.kind == Into::Kind::Table) {
        QString path = into_name(r, in);
        // A name without an extension becomes a .dbf file.
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dbf");
        QString alias = QFileInfo(path).completeBaseName();
        // A table open under the same alias is closed first, which frees the alias for the new
        // one.
        if (r.session.used(alias)) r.session.close(alias);
        UseOptions u;
        u.alias = alias;
        u.area = 0;
        return &r.session.create_table(path, fields, u);
    }
    // Any kind other than a table or a named cursor ends up in a cursor called Query.
    QString name = in.kind == Into::Kind::Cursor ? into_name(r, in) : QStringLiteral("Query");
    return &r.session.create_cursor(name, fields);
}

bool streamable(Run& r, const Into& in) {
    if (in.kind != Into::Kind::Cursor || !in.name || in.name->kind != NodeKind::Literal) return false;
    const QString name = core::alltrim(in.name->value.as_string());
    // A name in use rules streaming out: that cursor could be one the query is still reading.
    return !name.isEmpty() && !r.session.used(name);
}

Outcome write_result(Run& r, Rows& res, const Into& in) {
    Outcome o;
    o.rows = res.images_used ? res.image_count : static_cast<qint64>(res.rows.size());
    FieldList fields = res.fields;
    // Rows held as values get their fields only now, when the longest text of each column can be
    // seen.
    if (!res.images_used)
        for (size_t i = 0; i < res.cols.size(); ++i) fields.push_back(spec_for(res.cols[i], res.rows, i, r.settings()));
    if (in.kind == Into::Kind::Array) {
        const QString name = into_name(r, in);
        if (res.rows.empty()) return o;  // the array is left as it was
        // The array has one row per record and one column per result column, and its indices start
        // at 1, hence the + 1 below.
        auto a = core::vars().dimension(name, static_cast<int>(res.rows.size()), static_cast<int>(res.cols.size()));
        for (size_t i = 0; i < res.rows.size(); ++i)
            for (size_t j = 0; j < res.cols.size(); ++j)
                a->at(static_cast<int>(i) + 1, static_cast<int>(j) + 1) = res.rows[i][j];
        // An array result opens no cursor, so the outcome carries the row count but no alias.
        return o;
    }
    Cursor* target = res.target ? res.target : make_target(r, fields, in);
    if (res.target) {
        // Written while the rows came.
    } else if (res.images_used) {
        DbfFile& f = target->file();
        // Images are appended as whole records, so a different record length would shift every
        // field after the first row; it is treated as an internal error.
        if (f.record_length() != res.record_length)
            fail(core::err::internal,
                 QStringLiteral("Результат %1 не совпадает с разметкой записей.").arg(target->alias()));
        RecordBatch(f).append(res.images.constData(), res.image_count);
        // The images are now in the table, so the memory is given back at once instead of being
        // held as a second copy.
        res.images = QByteArray();
    } else {
        Cursor::Appender app(*target);
        // Each row is fitted to the final fields on its way in: numbers are rounded, and nulls
        // become blanks where the field cannot hold them.
        for (const auto& row : res.rows) app.add(fit(row, fields));
        app.flush();
    }
    // However the rows were written, the result ends up on its first record and in the selected
    // work area.
    target->go_top();
    r.session.select(target->area());
    o.result_alias = target->alias();
    return o;
}

}  // namespace tables::sql::exec
