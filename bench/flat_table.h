#pragma once
// The table the engine benchmarks work on: the flat import's layout (pole1..
// pole6 C245, mtext2 M, num N20, parent C15, proc C100, primo M, da N1, net
// N1, otvet M, inoe M, oborus_d and oborus_k N(20,2), vib N1, doc C8) and
// its rows, drawn from a pool of accounting texts, the same in every run.

#include "core/value.h"
#include "tables/field_def.h"

#include <QDir>
#include <QString>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace flat_bench {

using V = core::Value;

constexpr int k_poles = 6;
inline const char* k_names[] = {"pole1", "pole2",    "pole3",    "pole4", "pole5", "pole6", "mtext2",
                                "num",   "parent",   "proc",     "primo", "da",    "net",   "otvet",
                                "inoe",  "oborus_d", "oborus_k", "vib",   "doc"};
constexpr int k_fields = 19;

// The place of a field of the layout by its name.
inline int field_index(const char* name) {
    for (int k = 0; k < k_fields; ++k)
        if (std::strcmp(k_names[k], name) == 0) return k;
    std::abort();
}

inline tables::FieldList layout() {
    tables::FieldList f;
    for (int i = 0; i < k_poles; ++i) f.push_back({k_names[i], 'C', 245});
    f.push_back({"mtext2", 'M'});
    f.push_back({"num", 'N', 20});
    f.push_back({"parent", 'C', 15});
    f.push_back({"proc", 'C', 100});
    f.push_back({"primo", 'M'});
    f.push_back({"da", 'N', 1});
    f.push_back({"net", 'N', 1});
    f.push_back({"otvet", 'M'});
    f.push_back({"inoe", 'M'});
    f.push_back({"oborus_d", 'N', 20, 2});
    f.push_back({"oborus_k", 'N', 20, 2});
    f.push_back({"vib", 'N', 1});
    f.push_back({"doc", 'C', 8});
    return f;
}

// Texts of an accounting export: a pool the rows draw from.
struct Pool {
    std::vector<QString> texts;
    Pool() {
        const char* words[] = {"ООО",   "поставка", "услуги", "оплата",  "счет", "договор", "ЗАО",    "товар",  "60.1",
                               "62.01", "НДС",      "аванс",  "Ромашка", "по",   "акт",     "сверки", "РОМАШКА"};
        unsigned seed = 7;
        for (int i = 0; i < 4096; ++i) {
            QString t;
            const int n = 2 + int((seed >> 8) % 9);
            for (int k = 0; k < n; ++k) {
                seed = seed * 1103515245 + 12345;
                t += QString::fromUtf8(words[(seed >> 16) % 17]) + QLatin1Char(' ');
            }
            texts.push_back(t.trimmed());
        }
    }
    const QString& at(qint64 i) const { return texts[size_t(i % qint64(texts.size()))]; }
};
inline const Pool& pool() {
    static Pool p;
    return p;
}

inline void row(qint64 i, std::vector<V>& v) {
    const Pool& p = pool();
    v.resize(k_fields);
    QString search;
    for (int k = 0; k < k_poles; ++k) {
        const QString& t = p.at(i * 7 + k * 131);
        v[size_t(k)] = V::text(t);
        if (k < 3) search += t + QLatin1Char(' ');
    }
    v[6] = V::memo(search);
    v[7] = V::number(double(i + 1));
    v[8] = V::text(QStringLiteral("_%1").arg(i, 9, 36, QLatin1Char('0')).toUpper());
    v[9] = V::text(i % 5 == 0 ? p.at(i) : QString());
    v[10] = V::memo(i % 50 == 0 ? p.at(i + 3) : QString());
    v[11] = V::number(i % 2);
    v[12] = V::number((i + 1) % 2);
    v[13] = V::memo(QString());
    v[14] = V::memo(QString());
    v[15] = V::number(double(i % 100000) / 100.0 + 0.01);
    v[16] = V::number(double((i * 13) % 100000) / 100.0);
    v[17] = V::number(0);
    v[18] = V::text(QStringLiteral("Д%1").arg(i % 1000));
}

// AD_BENCH_ROWS records (10^6).
inline qint64 rows() {
    static qint64 n =
        qEnvironmentVariableIsSet("AD_BENCH_ROWS") ? qEnvironmentVariable("AD_BENCH_ROWS").toLongLong() : 1000000;
    return n;
}

// AD_BENCH_DIR, else the named folder under the temporary folder; made on first use.
inline QString bench_dir(const char* name) {
    QString p = qEnvironmentVariable("AD_BENCH_DIR");
    if (p.isEmpty()) p = QDir::tempPath() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(p);
    return p;
}

inline long status_kb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::char_traits<char>::length(key);
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(n));
    return 0;
}
inline long rss_kb() { return status_kb("VmRSS:"); }

// Resident memory the process holds itself, without the pages of the table
// files it maps (those stay the page cache's, whoever reads them).
inline long anon_kb() { return status_kb("RssAnon:"); }

inline void sqlite_exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", err);
        sqlite3_free(err);
    }
}

// The table's rows into sqlite3 table t (c1..c19), in one transaction.
inline void sqlite_create(sqlite3* db) {
    std::string create = "create table t (";
    for (int k = 0; k < k_fields; ++k) create += std::string(k ? "," : "") + "c" + std::to_string(k + 1);
    sqlite_exec(db, (create + ")").c_str());
}
inline void sqlite_insert_rows(sqlite3* db, qint64 n) {
    std::string ins = "insert into t values (";
    for (int k = 0; k < k_fields; ++k) ins += k ? ",?" : "?";
    ins += ")";
    sqlite_exec(db, "begin");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr);
    std::vector<V> v;
    for (qint64 i = 0; i < n; ++i) {
        row(i, v);
        for (int k = 0; k < k_fields; ++k) {
            if (v[size_t(k)].is_text()) {
                const QByteArray u = v[size_t(k)].as_string().toUtf8();
                sqlite3_bind_text(st, k + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_double(st, k + 1, v[size_t(k)].as_double());
            }
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite_exec(db, "commit");
}

}  // namespace flat_bench
