/*
 * Opens a table named by a string, either a server reference or a dbf path, as a copy in the
 * brow11 window. open_listed_table picks the way; each way reads its source, builds a cursor under
 * a unique alias, fills it through fill_copy and finishes it with finish_copy. The source is let
 * go before the window opens, so the window works on the copy and gets the origin as arguments.
 * Until open_window takes over, each failure path closes what it opened, tells the user and
 * answers null.
 */
#include "suite/listed_table.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "suite/server_login.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>

namespace suite {

namespace {

const QString title = QStringLiteral("Аудиторский файл");

// Sets the variable where it exists and declares it public otherwise, so a value already visible
// under that name is reused.
void publish(const QString& name, const core::Value& v) {
    core::Vars& vars = core::vars();
    if (vars.exists(name))
        vars.set(name, v);
    else
        vars.declare_public(name, v);
}

// Fractional digits a number needs, at most 6.
int decimals_of(const core::Value& v) {
    if (v.kind() == core::Value::Kind::Integer) return 0;
    // A negative count means the value does not know its decimals; they are then searched for
    // below.
    if (v.decimals() >= 0) return std::min<int>(v.decimals(), 6);
    const double d = std::fabs(v.as_double());
    // Infinity and NaN have no digits to count.
    if (!std::isfinite(d)) return 0;
    for (int k = 0; k <= 6; ++k) {
        // Tries ever more digits until the scaled number is whole within a relative tolerance. For
        // 12.25 the steps are 12.25, 122.5 and 1225, so the answer is 2.
        const double scaled = d * std::pow(10.0, k);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return k;
    }
    return 6;
}

// What the server says of a column: its text length (-1 unbounded, 0 not a
// text), numeric precision and scale (0 when not given).
struct ColumnInfo {
    int length = 0, precision = 0, scale = 0;
    bool known = false;
};

// Keys are trimmed and in lower case, and the caller must look them up that way. A failed query
// gives an empty map, which is no error: field_for then goes by the values alone.
QHash<QString, ColumnInfo> column_info(server::Connection& con, const QString& table) {
    QHash<QString, ColumnInfo> out;
    server::Rows rows;
    server::Params params;
    params.set(QStringLiteral("tname"), core::Value::text(table));
    if (!con.execute(
            QStringLiteral("select column_name, character_maximum_length, numeric_precision, numeric_scale "
                           "from information_schema.columns where table_schema = 'dbo' and table_name = ?tname"),
            params.binder(), &rows))
        return out;
    for (const auto& r : rows.rows) {
        if (r.size() < 4) continue;
        ColumnInfo c;
        c.known = true;
        c.length = r[1].is_null() ? 0 : int(r[1].as_double());
        c.precision = r[2].is_null() ? 0 : int(r[2].as_double());
        c.scale = r[3].is_null() ? 0 : int(r[3].as_double());
        out.insert(r[0].as_string().trimmed().toLower(), c);
    }
    return out;
}

// A field for a server column: its declared text length or precision where
// the server gives them, else from the values it holds. Text up to 254
// characters is C, longer or unbounded text memo; numbers N (at most 20
// wide); dates, date-times and logicals as such.
tables::FieldSpec field_for(const QString& name, const std::vector<std::vector<core::Value>>& rows, int col,
                            const ColumnInfo& info) {
    tables::FieldSpec f;
    f.name = name;
    f.nullable = true;
    // 0 means no value seen yet. The first value that is not null settles the type; later ones
    // raise only the length or the decimals, except that a memo value turns the field into M.
    char type = 0;
    int longest = 1, decimals = 0;
    for (const auto& row : rows) {
        // A row too short for this column says nothing about it.
        if (col >= int(row.size())) continue;
        const core::Value& v = row[size_t(col)];
        if (v.is_null()) continue;
        if (v.is_text()) {
            if (type == 0) type = 'C';
            if (v.is_memo()) type = 'M';
            longest = std::max<int>(longest, int(v.as_string().trimmed().size()));
        } else if (v.is_numeric()) {
            if (type == 0) type = 'N';
            decimals = std::max(decimals, decimals_of(v));
        } else if (type == 0) {
            type = v.kind() == core::Value::Kind::Logical    ? 'L'
                   : v.kind() == core::Value::Kind::Date     ? 'D'
                   : v.kind() == core::Value::Kind::DateTime ? 'T'
                                                             : 'C';
        }
    }
    // Numbers start at the full 20; a declared precision may narrow that below.
    int width = type == 'N' ? 20 : longest;
    if (info.known && info.length != 0 && (type == 0 || type == 'C' || type == 'M')) {
        // A declared length of 50 gives C, while -1 or 300 gives M. The longer of the declared and
        // the found length wins, so no value seen is cut.
        type = info.length < 0 || info.length > 254 ? 'M' : 'C';
        width = std::max(width, info.length);
    } else if (info.known && info.precision > 0 && (type == 0 || type == 'N') && info.scale >= 0) {
        // Exact numerics: sign and point beside the digits; floats keep what their values need.
        type = 'N';
        // Precision 10 with scale 2 gives width 12 and 2 decimals, with scale 0 width 11; 18 with
        // scale 4 just reaches the limit of 20. A higher precision keeps width 20 and the decimals
        // found in the values.
        if (info.precision <= 18 && info.scale <= info.precision) {
            decimals = info.scale;
            width = std::min(20, info.precision + (info.scale > 0 ? 2 : 1));
        }
    }
    // A column with nulls alone and no usable declaration becomes C of width 1.
    if (type == 0) type = 'C';
    if (type == 'C' && width > 254) type = 'M';
    f.type = type;
    // A number needs room for a leading digit and the point beside its decimals, hence the 2 here
    // and in the next line. Types other than C and N get width 0.
    f.width = type == 'C' ? std::max(1, width) : type == 'N' ? std::max(width, decimals + 2) : 0;
    f.decimals = type == 'N' ? std::min(decimals, f.width - 2) : 0;
    return f;
}

// The value as the copy's field takes it; a value of another kind is null.
core::Value fit(const core::Value& v, const tables::FieldSpec& f) {
    // Null passes for each type, which works because field_for makes its fields nullable.
    if (v.is_null()) return v;
    switch (f.type) {
        case 'C': return v.is_text() ? core::Value::text(v.as_string()) : core::Value::null();
        case 'M': return v.is_text() ? core::Value::memo(v.as_string()) : core::Value::null();
        // Rebuilt with the field's own width and decimals, so the value carries the format of the
        // column and not that of the server.
        case 'N': return v.is_numeric() ? core::Value::number(v.as_double(), f.width, f.decimals) : core::Value::null();
        case 'L': return v.kind() == core::Value::Kind::Logical ? v : core::Value::null();
        case 'D': return v.kind() == core::Value::Kind::Date ? v : core::Value::null();
        case 'T': return v.kind() == core::Value::Kind::DateTime ? v : core::Value::null();
        default: return core::Value::null();
    }
}

// Appends `n` rows made by `row(k)` to the copy, with progress and Esc.
void fill_copy(tables::Cursor& copy, qint64 n, const std::function<std::vector<core::Value>(qint64)>& row) {
    // Esc leaves this function as Abandon with the copy half filled; closing it is the caller's
    // part.
    core::EscInterrupts esc;
    ui::ProgressPacer pace;
    tables::Cursor::Appender app(copy);
    for (qint64 k = 0; k < n; ++k) {
        pace.step([&] { ui::prompts().wait(QStringLiteral("Копирование записей: %1 из %2").arg(k + 1).arg(n)); });
        // Rows are made one by one on demand, so the source must stay readable until the loop
        // ends.
        app.add(row(k));
    }
    // Rows the appender still holds have to be in the copy before finish_copy indexes it.
    app.flush();
}

void finish_copy(tables::Cursor& copy) {
    // The index on num is made only where that field exists. Resetting the order afterwards leaves
    // it ready but not in force, so the rows show as they were copied.
    if (copy.field_index(QStringLiteral("num")) >= 0) copy.index_on(QStringLiteral("num"), QStringLiteral("num"));
    copy.set_order(QString());
    copy.go_top();
}

// The hand-over values brow11 reads, the copy selected, brow11 opened with
// the target among its arguments (3 and 4: server, 18: table file).
ui::Form* open_window(const ViewerContext& ctx, const QString& copy, const core::Value& mother, const QString& caption,
                      const core::Value& connection, const core::Value& csql, const core::Value& file2) {
    // From here on the copy is this function's to close whenever no window comes of it.
    tables::Session& s = tables::session(ctx.session);
    if (!ui::forms().is_registered(QStringLiteral("brow11"))) {
        s.close(copy);
        ui::prompts().box(QStringLiteral("Окно просмотра таблиц в этой сборке нет"), title, ui::Icon::Exclamation);
        return nullptr;
    }
    publish(QStringLiteral("a1"), core::Value::text(ctx.main_window));
    publish(QStringLiteral("a2"), core::Value::number(ctx.session));
    publish(QStringLiteral("a3"), core::Value::text(QStringLiteral("t_trud")));
    publish(QStringLiteral("a4"), core::Value::text(ctx.label));
    publish(QStringLiteral("a5"), mother);
    // For a server table this is the alias of the copy, for a file its full path.
    publish(QStringLiteral("a6"), core::Value::text(QString()));
    publish(QStringLiteral("a7"), core::Value::number(1));
    publish(QStringLiteral("a13"), core::Value::text(QString()));
    publish(QStringLiteral("lc_name"), core::Value::text(caption));
    // Session and work area are set before the opening, along with the variables above, because
    // the window takes its table from them while it opens.
    s.make_current();
    s.select(copy);
    // Eighteen places filled with false, which stands for "not given". The indexes count from 0,
    // so args[17] is the eighteenth argument.
    std::vector<core::Value> args(18, core::Value::logical(false));
    args[0] = core::Value::number(1);
    args[2] = connection;
    args[3] = csql;
    args[17] = file2;
    ui::OpenOptions o;
    // A name of its own for each window lets several tables be open side by side.
    o.name = core::unique_name();
    ui::Form* w = ui::forms().open(QStringLiteral("brow11"), args, o);
    // A window that refused to open may have closed the copy already, hence the test.
    if (!w && s.used(copy)) s.close(copy);
    return w;
}

}  // namespace

bool names_server_table(const QString& tabl_str) {
    const server::TableReference r = server::split_table_reference(tabl_str.trimmed());
    // A reference of valid form with a blank table name does not count.
    return r.valid && !r.table.trimmed().isEmpty();
}

bool names_table_file(const QString& tabl_str) {
    const QString p = core::unquote_folder(tabl_str);
    // The server form is ruled out first, so no string answers true to both tests. The file need
    // not exist: C:\T\A.DBF passes by its suffix alone, in either letter case.
    return !p.isEmpty() && !names_server_table(p) &&
           QFileInfo(p).suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) == 0;
}

ui::Form* open_server_table(const ViewerContext& ctx, const QString& reference) {
    const server::TableReference r = server::split_table_reference(reference.trimmed());
    const QString table = r.table.trimmed();
    // Not a reference: null without a message, unlike the failures further on.
    if (!r.valid || table.isEmpty()) return nullptr;
    // What is shown or handed on never carries the password.
    const QString connection = server::strip_password(r.connection_string.trimmed());
    ui::Prompts& p = ui::prompts();
    server::Connection con;
    p.wait(QStringLiteral("Ждите, попытка запуска сервера "));
    if (!con.connect(connection, server_password())) {
        p.wait_clear();
        p.box(QStringLiteral("Нет соединения с сервером\r") + con.last_error().server_text, title, ui::Icon::Stop);
        return nullptr;
    }
    QString from, csql;
    try {
        // Both forms are made before anything is read, since quoting may refuse the name with an
        // error. from goes into the select, csql is handed on to the window.
        from = con.dialect().dbo_table(table);
        csql = QStringLiteral("dbo.") + con.dialect().quote_ident(table);
    } catch (const core::Error& e) {
        con.disconnect();
        p.wait_clear();
        p.box(e.message(), title, ui::Icon::Stop);
        return nullptr;
    }
    p.wait(QStringLiteral("Ждите, читаю таблицу ") + QStringLiteral("dbo.") + table);
    server::Rows rows;
    const bool read = con.execute(QStringLiteral("select * from ") + from, &rows);
    // Kept now, because the column query and the disconnect that follow could replace the
    // connection's last error.
    const server::ServerError error = con.last_error();
    const QHash<QString, ColumnInfo> info = read ? column_info(con, table) : QHash<QString, ColumnInfo>();
    // The rows are in memory by now, so the copy is built without holding the connection.
    con.disconnect();
    if (!read) {
        p.wait_clear();
        p.box(QStringLiteral("Таблица dbo.%1 не прочитана\r%2").arg(table, error.server_text), title, ui::Icon::Stop);
        return nullptr;
    }
    // Columns whose names a table file cannot hold stay on the server untouched.
    tables::FieldList fields;
    std::vector<int> from_col;
    QStringList left_out;
    for (int i = 0; i < rows.columns.size(); ++i) {
        const QString name = rows.columns[i].trimmed();
        bool taken = false;
        for (const auto& f : fields) taken = taken || f.name.compare(name, Qt::CaseInsensitive) == 0;
        // Ten characters is the limit for a field name, so AccountNumber with 13 is left out; so
        // is a name that differs from an earlier one in letter case alone. The user is told the
        // names once the copy stands.
        if (name.isEmpty() || name.size() > 10 || taken) {
            left_out << name;
            continue;
        }
        fields.push_back(field_for(name.toLower(), rows.rows, i, info.value(name.toLower())));
        // Ties field j to its server column. With the columns num, AccountNumber, summa the fields
        // are num and summa, and from_col is 0, 2.
        from_col.push_back(i);
    }
    tables::Session& s = tables::session(ctx.session);
    const QString copy = core::unique_name();
    try {
        tables::Cursor& c = s.create_cursor(copy, fields);
        // The row maker runs inside fill_copy, so the references it takes to rows, fields and
        // from_col stay valid.
        fill_copy(c, qint64(rows.rows.size()), [&](qint64 k) {
            const auto& row = rows.rows[size_t(k)];
            std::vector<core::Value> out;
            out.reserve(from_col.size());
            for (size_t j = 0; j < from_col.size(); ++j)
                out.push_back(size_t(from_col[j]) < row.size() ? fit(row[size_t(from_col[j])], fields[j])
                                                               : core::Value::null());
            return out;
        });
        finish_copy(c);
    } catch (const core::Abandon&) {
        // The stop or the error may come before the copy exists, so its alias is tested first.
        if (s.used(copy)) s.close(copy);
        p.wait(QStringLiteral("Чтение таблицы прервано"), 2);
        return nullptr;
    } catch (const core::Error& e) {
        if (s.used(copy)) s.close(copy);
        p.wait_clear();
        p.box(e.message(), title, ui::Icon::Stop);
        return nullptr;
    }
    p.wait_clear();
    if (!left_out.isEmpty())
        p.wait(QStringLiteral("Не показаны столбцы с длинными именами: ") + left_out.join(QStringLiteral(", ")), 3);
    return open_window(ctx, copy, core::Value::text(copy), QStringLiteral("Таблица сервера dbo.") + table,
                       core::Value::text(connection), core::Value::text(csql), core::Value::logical(false));
}

ui::Form* open_table_file(const ViewerContext& ctx, const QString& path_in) {
    ui::Prompts& p = ui::prompts();
    QString path;
    try {
        // A path that cannot be resolved leaves path empty and ends in the same message as a
        // missing file.
        path = core::resolve_path(core::unquote_folder(path_in));
    } catch (const core::Error&) {}
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        p.box(QStringLiteral("Файл не найден: ") + path_in.trimmed(), title, ui::Icon::Exclamation);
        return nullptr;
    }
    tables::Session& s = tables::session(ctx.session);
    const QString source = core::unique_name(), copy = core::unique_name();
    try {
        tables::UseOptions o;
        o.alias = source;
        // Lets the file be opened here even if it is in use under another alias.
        o.again = true;
        o.area = 0;
        tables::Cursor& src = s.use(path, o);
        const tables::FieldList fields = src.fields();
        tables::Cursor& c = s.create_cursor(copy, fields);
        std::vector<qint64> recs;
        // Record numbers are gathered in a first pass, which gives fill_copy its row count for the
        // progress text and lets each row be fetched by number.
        for (src.go_top(); !src.eof(); src.skip(1)) recs.push_back(src.recno());
        fill_copy(c, qint64(recs.size()), [&](qint64 k) {
            // field_value reads the current record, so the cursor has to be moved before the
            // fields are taken.
            src.go(recs[size_t(k)]);
            std::vector<core::Value> out;
            out.reserve(fields.size());
            for (int i = 0; i < int(fields.size()); ++i) out.push_back(src.field_value(i));
            return out;
        });
        // Closed before the window opens, so the window does not keep the file in use through this
        // alias.
        s.close(source);
        finish_copy(c);
    } catch (const core::Abandon&) {
        for (const QString& a : {source, copy})
            if (s.used(a)) s.close(a);
        p.wait(QStringLiteral("Чтение таблицы прервано"), 2);
        return nullptr;
    } catch (const core::Error& e) {
        // Either alias may be open, both or neither, depending on how far the work came.
        for (const QString& a : {source, copy})
            if (s.used(a)) s.close(a);
        p.wait_clear();
        p.box(QStringLiteral("Таблица %1 не открыта: %2").arg(path, e.message()), title, ui::Icon::Stop);
        return nullptr;
    }
    p.wait_clear();
    // False in the two server places tells the window that the origin is a file; its path goes in
    // as the last argument.
    return open_window(ctx, copy, core::Value::text(path), QStringLiteral(" Таблица ") + path,
                       core::Value::logical(false), core::Value::logical(false), core::Value::text(path));
}

ui::Form* open_listed_table(const ViewerContext& ctx, const QString& tabl_str) {
    // A string that is neither a server reference nor a dbf path gives null with no message, so
    // the caller has to speak for that case.
    if (names_server_table(tabl_str)) return open_server_table(ctx, tabl_str);
    if (names_table_file(tabl_str)) return open_table_file(ctx, tabl_str);
    return nullptr;
}

}  // namespace suite
