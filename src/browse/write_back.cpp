#include "browse/write_back.h"

#include "core/error.h"
#include "server/connection.h"
#include "server/row_inserter.h"
#include "server/statement_text.h"
#include "suite/server_login.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/record_blocks.h"
#include "tables/row_set.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>

namespace browse {

namespace {

// Puts the cursor back on the record it was on.
struct KeepRecord {
    tables::Cursor& c;
    qint64 recno;
    bool eof;
    explicit KeepRecord(tables::Cursor& cur) : c(cur), recno(cur.recno()), eof(cur.eof()) {}
    ~KeepRecord() {
        try {
            if (eof || recno < 1 || recno > c.reccount())
                c.go_bottom(), c.skip(1);
            else
                c.go(recno);
        } catch (...) {}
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
        } catch (...) {}
    }
};

constexpr qint64 progress_step = 1024;
// Rows per round trip of the server write-back (fewer when the server's
// parameter limit says so).
constexpr int server_group_rows = 100;

struct BulkResult {
    qint64 conflicts = 0;
};

// The update of a file without orders, as one commit: the new images of the
// touched records are made from their images as read, then every one is read
// again; when any changed meanwhile nothing is written, else all are written
// in runs of consecutive records.
BulkResult bulk_update(tables::Cursor& shown, tables::RowSet& rows, const std::vector<qint64>& view, tables::Cursor& t,
                       const std::vector<int>& target, const QMultiHash<qint64, qint64>& by_num,
                       const Progress& progress) {
    tables::DbfFile& f = t.file();
    tables::DbfFile& sf = shown.file();
    const int len = f.record_length(), slen = sf.record_length();
    const int shown_num = shown.field_index(QStringLiteral("num"));
    // Fields whose bytes can be copied as they stand.
    struct Plan {
        int from, to;
        bool copy;
    };
    std::vector<Plan> plan;
    for (int i = 0; i < int(target.size()); ++i) {
        const tables::Field& a = sf.field(i);
        const tables::Field& b = f.field(target[size_t(i)]);
        const bool copy = a.type == b.type && a.width == b.width && a.decimals == b.decimals && !a.nullable &&
                          !b.nullable && !tables::DbfFile::is_memo_type(a.type) && a.type != 'V' && a.type != 'Q' &&
                          a.binary == b.binary;
        plan.push_back({i, target[size_t(i)], copy});
    }
    // The shown rows in record order, read in blocks when nothing is pending.
    std::vector<std::pair<qint64, qint64>> src;  // shown recno, row
    src.reserve(view.size());
    for (qint64 row : view) src.emplace_back(rows.recno_at(row), row);
    std::stable_sort(src.begin(), src.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const bool direct_read = !shown.has_pending();

    // The touched records and, per touched record, the shown row it takes.
    std::vector<std::pair<qint64, qint64>> work;  // target recno, index into src
    work.reserve(src.size());
    QByteArray simg(qsizetype(src.size()) * slen, '\0');  // the shown images, by place in src
    {
        tables::RecordsByNumber shown_records(sf);
        for (size_t i = 0; i < src.size(); ++i) {
            const qint64 rn = src[i].first;
            const char* rec = direct_read ? shown_records.at(rn) : nullptr;
            QByteArray one;
            if (!rec) {
                one = rows.record(src[i].second);
                rec = one.constData();
            }
            memcpy(simg.data() + qsizetype(i) * slen, rec, size_t(slen));
            const qint64 key = key_of(sf.decode(rec, shown_num));
            for (auto it = by_num.find(key); it != by_num.end() && it.key() == key; ++it)
                work.emplace_back(it.value(), qint64(i));
        }
    }
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A record that two shown rows take (a num twice) gets the later row.
    {
        std::vector<std::pair<qint64, qint64>> once;
        once.reserve(work.size());
        for (const auto& w : work) {
            if (!once.empty() && once.back().first == w.first)
                once.back() = w;
            else
                once.push_back(w);
        }
        work.swap(once);
    }
    // Phase 1: the images as read and the new images.
    QByteArray orig(qsizetype(work.size()) * len, '\0'), neu;
    {
        tables::RecordsByNumber records(f);
        for (size_t k = 0; k < work.size(); ++k)
            if (const char* rec = records.at(work[k].first)) memcpy(orig.data() + qsizetype(k) * len, rec, size_t(len));
    }
    neu = orig;
    neu.detach();
    {
        const qint64 n = qint64(work.size());
        for (qint64 k = 0; k < n; ++k) {
            if (progress && ((k + 1) % progress_step == 0 || k + 1 == n)) progress(k + 1, n);
            const auto& [rn, si] = work[size_t(k)];
            const char* rec = simg.constData() + qsizetype(si) * slen;
            char* out = neu.data() + qsizetype(k) * len;
            for (const Plan& p : plan) {
                const tables::Field& a = sf.field(p.from);
                if (p.copy)
                    memcpy(out + f.field(p.to).offset, rec + a.offset, size_t(a.width));
                else
                    f.encode(out, p.to, sf.decode(rec, p.from), true);
            }
        }
    }
    // Phase 2: the check against what is on disk now, then the writes.
    BulkResult b;
    {
        tables::RecordsByNumber records(f);
        for (size_t k = 0; k < work.size(); ++k) {
            const char* now = records.at(work[k].first);
            if (!now || memcmp(now, orig.constData() + qsizetype(k) * len, size_t(len)) != 0) ++b.conflicts;
        }
    }
    if (b.conflicts > 0) return b;
    for (size_t k = 0; k < work.size();) {
        size_t e = k + 1;
        while (e < work.size() && work[e].first == work[e - 1].first + 1) ++e;
        f.write_records(work[k].first, qint64(e - k), neu.constData() + qsizetype(k) * len);
        k = e;
    }
    ++t.table()->writes;
    return b;
}

// A whole num goes as an integer: compared with a numeric key column, a
// double would make the server convert the column and pass by its index.
core::Value as_key(const core::Value& v) {
    if (v.kind() != core::Value::Kind::Number) return v;
    const double d = v.as_double();
    if (std::isfinite(d) && std::fabs(d) < 9.0e15 && d == std::trunc(d)) return core::Value::integer(qint64(d));
    return v;
}

}  // namespace

void set_server_password(const QString& password) { suite::set_server_password(password); }
QString server_password() { return suite::server_password(); }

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
        if (progress && ((i + 1) % progress_step == 0 || i + 1 == n)) progress(i + 1, n);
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
        tables::DbfFile& f = t->file();
        const int len = f.record_length();
        constexpr qint64 block = 4096;
        const qint64 count = f.record_count();
        // The file's records by num, read in blocks straight from the file.
        QMultiHash<qint64, qint64> by_num;
        by_num.reserve(count);
        {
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
        if (!t->table()->orders.empty()) {
            // Orders on the file follow every change: through the cursor.
            const tables::DbfFile& sf = shown.file();
            const qint64 n = qint64(view.size());
            qint64 k = 0;
            for (qint64 row : view) {
                if (progress && (++k % progress_step == 0 || k == n)) progress(k, n);
                const QByteArray rec = rows.record(row);
                const qint64 key = key_of(sf.decode(rec.constData(), shown_num));
                std::vector<core::Value> values;
                for (int i = 0; i < int(target.size()); ++i) values.push_back(sf.decode(rec.constData(), i));
                for (auto it = by_num.find(key); it != by_num.end() && it.key() == key; ++it) {
                    t->go(it.value());
                    for (size_t i = 0; i < target.size(); ++i) t->replace(target[i], values[i]);
                }
            }
            if (!t->table_update()) {
                r.message = QStringLiteral("Записи таблицы %1 изменены другим пользователем; не записано строк: %2")
                                .arg(file)
                                .arg(view.size());
                return r;
            }
        } else {
            const BulkResult b = bulk_update(shown, rows, view, *t, target, by_num, progress);
            if (b.conflicts > 0) {
                r.message =
                    QStringLiteral("Записи таблицы %1 изменены другим пользователем (%2); не записано строк: %3")
                        .arg(file)
                        .arg(b.conflicts)
                        .arg(view.size());
                return r;
            }
        }
        r.ok = true;
        r.written = qint64(view.size());
        r.not_written = 0;
    } catch (const core::Error& e) {
        r.message = QStringLiteral("Таблица %1 не обновлена: %2").arg(file, e.message());
    }
    return r;
}

WriteBackResult server_write_back(tables::Cursor& shown, tables::RowSet& rows, const std::vector<qint64>& view,
                                  const ServerTarget& target, const Progress& progress, const ServerNotices& notices) {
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
    // Each marker "alias.field" is a field of the shown table, found once.
    QHash<QString, int> marker;
    for (int i = 0; i < shown.field_count(); ++i) marker.insert((alias + u'.' + shown.field_name(i)).toLower(), i);
    std::vector<int> slot_field;
    for (const QString& name : server::parse_markers(sql).names) {
        auto it = marker.constFind(name.toLower());
        if (it == marker.constEnd()) {
            r.message = QStringLiteral("Нет поля для параметра ?%1").arg(name);
            return r;
        }
        slot_field.push_back(it.value());
    }
    // The rows go many statements to a round trip, each group in a transaction;
    // a refused group is undone and sent again row by row, so the rows before a
    // failing one are written and the failing one stops the write-back.
    server::RowSender sender(
        con, [&](int k) { return con.dialect().update_by_num_rows(target.table, alias, fields, k); },
        int(slot_field.size()), server_group_rows, true);
    if (!sender.valid()) {
        r.message = server::error_box_text(sender.last_error());
        return r;
    }
    if (notices.before_rows) notices.before_rows();
    struct RowFailed {
        qint64 k;
        server::ServerError error;
    };
    sender.on_failure([](qint64 k, const server::ServerError& e) { throw RowFailed{k, e}; });
    qint64 told = 0;  // rows whose notice is out
    auto tell_written = [&] {
        for (; told < sender.inserted(); ++told)
            if (notices.per_row_wait) p.wait(QStringLiteral("Изменения вносятся"));
    };
    const tables::DbfFile& sf = shown.file();
    const int num_field = shown.field_index(QStringLiteral("num"));
    const qint64 n = qint64(view.size());
    // The status line shows every 16th row: the text of each would go unseen.
    constexpr qint64 server_step = 16;
    try {
        try {
            qint64 k = 0;
            for (qint64 row : view) {
                ++k;
                if (progress && (k % server_step == 0 || k == n || k == 1)) progress(k, n);
                const QByteArray rec = rows.record(row);
                std::vector<core::Value> values;
                values.reserve(slot_field.size());
                for (int f : slot_field) {
                    core::Value v = sf.decode(rec.constData(), f);
                    if (f == num_field) v = as_key(v);
                    values.push_back(std::move(v));
                }
                sender.add(std::move(values), k);
                tell_written();
            }
        } catch (const RowFailed&) {
            throw;
        } catch (...) {
            // Esc or a row that cannot be read: the rows passed before it still
            // go, as when each went alone.
            sender.flush();
            tell_written();
            throw;
        }
        sender.flush();
        tell_written();
    } catch (const RowFailed& f) {
        tell_written();
        p.wait(QStringLiteral("Ошибка  "));
        r.message = server::error_box_text(f.error);
        r.written = f.k - 1;
        r.not_written = n - (f.k - 1);
        return r;
    }
    con.disconnect();
    r.ok = true;
    r.written = n;
    r.not_written = 0;
    r.failed_statement.clear();
    return r;
}

}  // namespace browse
