/*
 * Fills the run object's texts from the language table. A load goes through read_locs_row, which
 * picks the row, and keeps its texts in lang_; loaded_text then looks keys up there, so a row has
 * to be loaded first. The status texts come through a lookup function the caller supplies.
 */
#include "report/common/run_texts.h"

#include "report/common/previewer_tables.h"

namespace reports {

void RunStatusTexts::load_status_texts(const std::function<QString(const QString& key)>& loc) {
    const QString blank = QStringLiteral(" ");
    _initstatustext = loc(QStringLiteral("INITSTATUS")) + blank;
    _prepassstatustext = loc(QStringLiteral("PREPSTATUS")) + blank;
    _runstatustext = loc(QStringLiteral("RUNSTATUS")) + blank;
    _secondstext = loc(QStringLiteral("SECONDS")) + blank;
    _cancelinstrtext = loc(QStringLiteral("CANCELINST")) + blank;
    _cancelquerytext = loc(QStringLiteral("CANCELQUER"));
    _reportincompletetext = loc(QStringLiteral("REPINCOMPL"));
    _attentiontext = loc(QStringLiteral("ATTENTION"));
}

QVariantMap LoadedLanguage::olang() const {
    QVariantMap m;
    for (auto it = lang_.begin(); it != lang_.end(); ++it) m.insert(it.key(), it.value());
    return m;
}

bool LoadedLanguage::load_language_row(const std::function<bool(const QString&, const QString&)>& match,
                                       bool* matched) {
    LocsRow row;
    // Returns before any field changes, so a row loaded earlier stays in use.
    if (!read_locs_row(match, row)) return false;
    // The lists are filled once; a later change of language replaces only the row and its number.
    if (_alanguages.isEmpty()) {
        _alanguages = row.languages;
        _alanglocal = row.local;
    }
    lang_ = row.texts;
    lang_loaded_ = true;
    _langindex = row.recno;
    if (matched) *matched = row.found;
    return true;
}

QString LoadedLanguage::loaded_text(const QString& key, bool* found) const {
    *found = false;
    // Without a loaded row language_text isn't called, so found keeps the false set above.
    return lang_loaded_ ? language_text(lang_, key, found) : QString();
}

}  // namespace reports
