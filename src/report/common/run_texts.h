#pragma once
// What a run object keeps of the previewer's language table: the row it has
// loaded (LoadedLanguage, the preview's two run objects), and the texts a
// report run shows while it runs (RunStatusTexts: its status line, the
// question on Esc and its answer), which the run object and the e-mail
// window's provider both carry, under these names.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace reports {

struct RunStatusTexts {
    // The first five are followed by more text, so they end with a blank.
    QString _initstatustext, _prepassstatustext, _runstatustext, _secondstext, _cancelinstrtext;
    QString _cancelquerytext, _reportincompletetext, _attentiontext;

    // The texts from the language table's keys, through loc.
    void load_status_texts(const std::function<QString(const QString& key)>& loc);
};

struct LoadedLanguage {
    QStringList _alanguages, _alanglocal;  // every row's language and locallang, as the first load read them
    int _langindex = 0;  // record number of the loaded row

    // The loaded row: column name to text.
    QVariantMap olang() const;

protected:
    // Loads the row that match takes (read_locs_row), else the first row;
    // matched tells which. False, with nothing loaded, when the table
    // cannot be read.
    bool load_language_row(const std::function<bool(const QString& language, const QString& local)>& match,
                           bool* matched);
    // The key's text in the loaded row (language_text); found is false when
    // no row is loaded or it lacks the column.
    QString loaded_text(const QString& key, bool* found) const;

    QHash<QString, QString> lang_;  // the loaded row: upper-case column name to text
    bool lang_loaded_ = false;
};

}  // namespace reports
