#pragma once
// The previewer's own tables: the settings table (PellixPreviewer_Settings,
// made from the default settings on a first start) and the language table
// (PellixPreviewer_Locs, made from the texts the program carries), in the
// previewer's folder. The previewers and the e-mail window's provider read
// them through these.

#include "tables/dbf_file.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace reports {

// The previewer's folder: the settings table and the language table live there.
QString previewer_folder();
// The settings table of the previewer's folder, made from the default
// settings on a first start; "" when there is none and none can be made.
QString settings_table();

// Reads every record of a table file that is not deleted; fn(recno, record)
// returns false to stop.
template <class Fn>
void each_record(tables::DbfFile& t, Fn fn) {
    QByteArray rec(t.record_length(), '\0');
    const qint64 n = t.record_count();
    for (qint64 r = 1; r <= n; ++r) {
        if (!t.read_record(r, rec.data())) continue;
        if (rec[0] == '*') continue;
        if (!fn(r, rec.constData())) break;
    }
}

// A column name of the language table: table columns hold at most 10 characters.
QString loc_column(const QString& key);

// One row of the previewer's language table (PellixPreviewer_Locs).
struct LocsRow {
    QHash<QString, QString> texts;  // upper-case column name to text, as stored
    QStringList languages, local;  // language and locallang of every row, in table order
    int recno = 0;  // the row taken
    bool found = false;  // false: no row matched and the first was taken
};
// Reads the row of the language table that match takes (given language and
// locallang as stored), else the first row; the table is made from the
// program's texts when the previewer's folder lacks it. False when the table
// cannot be opened or holds no row.
bool read_locs_row(const std::function<bool(const QString& language, const QString& local)>& match, LocsRow& row);

// A row of the previewer's language table (made from the program's texts on
// first use): the first row whose language and locallang, as stored and in
// capitals, hold the name (so only a name in capitals matches); else the
// first row. opened is false when there is no table or no row.
struct LanguageRow {
    bool opened = false;
    bool matched = false;
    qint64 recno = 0;
    QHash<QString, QString> texts;  // upper-case column name to text, as stored
    QStringList languages, local;  // every row's language and locallang, trimmed
};
LanguageRow read_language_row(const QString& language);
// A key's text in such a row (the column is the key's first ten characters),
// trailing blanks removed; found tells whether the row has the column.
QString language_text(const QHash<QString, QString>& row, const QString& key, bool* found = nullptr);

}  // namespace reports
