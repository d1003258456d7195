#include "browse/write_back.h"

#include "core/error.h"
#include "server/connection.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>

namespace browse {

namespace {

QString& password_store() {
    static QString p;
    return p;
}

// Puts the cursor back on the record it was on.
struct KeepRecord {
    tables::Cursor& c;
    qint64 recno;
    bool eof;
    explicit KeepRecord(tables::Cursor& cur) : c(cur), recno(cur.recno()), eof(cur.eof()) {}
    ~KeepRecord() {
        try {
            if (eof || recno < 1 || recno > c.reccount()) c.go_bottom(), c.skip(1);
            else c.go(recno);
        } catch (...) {
        }
    }
};

qint64 key_of(const core::Value& v) {
    if (v.is_null()) return std::numeric_limits<qint64>::min();
    return std::llround(v.as_double());
}

// Closes the reopened source table whatever happens; uncommitted changes go.
struct ReopenedTable {
    tables::Session& s;
    QString alias;
    ~ReopenedTable() {
        try {
            if (tables::Cursor* c = s.cursor(alias)) {
                if (c->has_pending()) c->table_revert();
                s.close(alias);
            }
        } catch (...) {
        }
    }
};

}  // namespace

void set_server_password(const QString& password) { password_store() = password; }
QString server_password() { return password_store(); }

QString file_table_name(const QString& path) {
    QString p = path.trimmed();
    const int slash = std::max(p.lastIndexOf(u'\\'), p.lastIndexOf(u'/'));
    p = p.mid(slash + 1);
    const int dot = p.indexOf(u'.');
    return dot < 0 ? p : p.left(dot);
}

std::vector<qint64> rows_in_view(tables::Cursor& shown, tables::RowSet& rows, const QString& condition,
                                 const Progress& progress) {
    const qint64 n = rows.size();
    std::vector<qint64> out;
    const QString cond = condition.trimmed();
    if (cond.isEmpty()) {
        out.reserve(size_t(n));
        for (qint64 i = 0; i < n; ++i) out.push_back(i);
        return out;
    }
    const tables::Expr e = tables::Expr::parse(cond);
    KeepRecord keep(shown);
    for (qint64 i = 0; i < n; ++i) {
        if (progress) progress(i + 1, n);
        shown.go(rows.recno_at(i));
        if (e.test(shown.session(), &shown)) out.push_back(i);
    }
    return out;
}

WriteBackResult local_write_back(tables::Cursor& shown, tables::RowSet& rows, const std::vector<qint64>& view,
                                 const QString& path, const QString& alias_in, const Progress& progress) {
    WriteBackResult r;
    r.not_written = qint64(view.size());
    const QString file = path.trimmed();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        r.message = QStringLiteral("Файл таблицы %1 не найден").arg(file);
        return r;
    }
    tables::Session& s = *shown.session();
    const QString alias = alias_in.isEmpty() ? QStringLiteral("t_table%1").arg(s.free_area()) : alias_in;
    tables::Cursor* t = nullptr;
    try {
        tables::UseOptions o;
        o.alias = alias;
        o.again = true;
        o.area = 0;
        t = &s.use(file, o);
        t->set_buffering(5);
    } catch (const core::Error& e) {
        r.message = QStringLiteral("Таблица %1 не открыта: %2").arg(file, e.message());
        return r;
    }
    ReopenedTable guard{s, t->alias()};

    // Every shown field must exist in the file, num among them.
    std::vector<int> target;
    for (int i = 0; i < shown.field_count(); ++i) {
        const int j = t->field_index(shown.field_name(i));
        if (j < 0) {
            r.message = QStringLiteral("В таблице %1 нет поля %2").arg(file, shown.field_name(i));
            return r;
        }
        target.push_back(j);
    }
    const int shown_num = shown.field_index(QStringLiteral("num"));
    const int file_num = t->field_index(QStringLiteral("num"));
    if (shown_num < 0 || file_num < 0) {
        r.message = QStringLiteral("Нет поля num для связи строк с таблицей %1").arg(file);
        return r;
    }

    try {
        // The file's records by num, read in blocks straight from the file.
        tables::DbfFile& f = t->file();
        const qint64 count = f.record_count();
        QMultiHash<qint64, qint64> by_num;
        by_num.reserve(count);
        {
            constexpr qint64 block = 4096;
            const int len = f.record_length();
            QByteArray buf(qsizetype(len * block), '\0');
            for (qint64 first = 1; first <= count; first += block) {
                const qint64 got = f.read_records(first, std::min(block, count - first + 1), buf.data());
                for (qint64 k = 0; k < got; ++k) {
                    const char* rec = buf.constData() + k * len;
                    if (rec[0] == '*') continue;  // deleted records are not written
                    by_num.insert(key_of(f.decode(rec, file_num)), first + k);
                }
            }
        }
        const tables::DbfFile& sf = shown.file();
        const qint64 n = qint64(view.size());
        qint64 k = 0;
        for (qint64 row : view) {
            ++k;
            if (progress) progress(k, n);
            const QByteArray rec = rows.record(row);
            const qint64 key = key_of(sf.decode(rec.constData(), shown_num));
            auto it = by_num.find(key);
            if (it == by_num.end()) continue;
            std::vector<core::Value> values;
            values.reserve(target.size());
            for (int i = 0; i < int(target.size()); ++i) values.push_back(sf.decode(rec.constData(), i));
            for (; it != by_num.end() && it.key() == key; ++it) {
                t->go(it.value());
                for (size_t i = 0; i < target.size(); ++i) t->replace(target[i], values[i]);
            }
        }
        const qint64 changed = qint64(view.size());
        if (!t->table_update()) {
            r.message = QStringLiteral("Записи таблицы %1 изменены другим пользователем; не записано строк: %2")
                            .arg(file)
                            .arg(changed);
            return r;
        }
        r.ok = true;
        r.written = changed;
        r.not_written = 0;
    } catch (const core::Error& e) {
        r.message = QStringLiteral("Таблица %1 не обновлена: %2").arg(file, e.message());
    }
    return r;
}

WriteBackResult server_write_back(tables::Cursor& shown, tables::RowSet& rows, const std::vector<qint64>& view,
                                  const ServerTarget& target, const Progress& progress,
                                  const ServerNotices& notices) {
    ui::Prompts& p = ui::prompts();
    WriteBackResult r;
    r.not_written = qint64(view.size());
    p.wait(QStringLiteral("Ждите, попытка запуска сервера "), 1);
    server::Connection con;
    if (!con.connect(target.connection_string.trimmed(),
                     target.password.isEmpty() ? server_password() : target.password)) {
        p.wait(QStringLiteral("Нет соединения"));
        r.message = server::error_box_text(con.last_error());
        return r;
    }
    p.wait(QStringLiteral("Соединение установлено"));

    const QString alias = shown.alias();
    QStringList fields;
    for (int i = 0; i < shown.field_count(); ++i) fields << shown.field_name(i);
    QString sql;
    try {
        sql = con.dialect().update_by_num(target.table, alias, fields);
    } catch (const core::Error& e) {
        r.message = e.message();
        return r;
    }
    r.failed_statement = sql;
    server::Statement st = con.prepare(sql);
    if (!st.valid()) {
        r.message = server::error_box_text(con.last_error());
        return r;
    }
    if (notices.before_rows) notices.before_rows();
    // Marker "alias.field" → field index of the shown table.
    QHash<QString, int> marker;
    for (int i = 0; i < shown.field_count(); ++i)
        marker.insert((alias + u'.' + shown.field_name(i)).toLower(), i);
    const tables::DbfFile& sf = shown.file();
    const qint64 n = qint64(view.size());
    qint64 k = 0;
    for (qint64 row : view) {
        ++k;
        if (progress) progress(k, n);
        const QByteArray rec = rows.record(row);
        st.bind_from([&](const QString& name, core::Value& out) {
            auto it = marker.constFind(name.toLower());
            if (it == marker.constEnd()) return false;
            out = sf.decode(rec.constData(), it.value());
            return true;
        });
        if (!st.execute()) {
            p.wait(QStringLiteral("Ошибка  "));
            r.message = server::error_box_text(st.last_error());
            r.written = k - 1;
            r.not_written = n - (k - 1);
            return r;
        }
        if (notices.per_row_wait) p.wait(QStringLiteral("Изменения вносятся"));
    }
    con.disconnect();
    r.ok = true;
    r.written = n;
    r.not_written = 0;
    r.failed_statement.clear();
    return r;
}

}  // namespace browse
