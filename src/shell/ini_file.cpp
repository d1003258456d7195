/*
 * Reads and writes single values in a sectioned settings file, working on the whole text each time
 * with nothing cached between calls. Both functions resolve the path through path_of and test a
 * line with is_section before key_of. Saving rewrites the complete file and lets errors pass to
 * the caller, while reading turns a missing file or a core::Error into an empty string.
 */
#include "shell/ini_file.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"

#include <QFileInfo>
#include <QStringList>

namespace shell {

namespace {

QString path_of(const QString& file) { return core::resolve_path(file.isEmpty() ? default_ini_file() : file); }

bool is_section(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'[') || !t.endsWith(u']')) return false;
    *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool key_of(const QString& line, QString* key, QString* value) {
    // Splits at the first equals sign, so "a=b=c" gives key a and value "b=c"; the value keeps its
    // blanks. A line without the sign, or starting with it, is no key.
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) return false;
    *key = line.left(eq).trimmed();
    if (value) *value = line.mid(eq + 1);
    return true;
}

}  // namespace

QString default_ini_file() { return core::default_folder() + QStringLiteral("auditdesk.ini"); }

void SaveToINIFile(const QString& key, const QString& section, const QString& value, const QString& file) {
    const QString path = path_of(file);
    QStringList lines;
    if (QFileInfo::exists(path)) lines = core::split_lines(core::read_text_file(path), true);
    qsizetype section_at = -1, insert_at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name, k;
        if (is_section(lines[i], &name)) {
            if (section_at >= 0) break;
            if (name.compare(section, Qt::CaseInsensitive) == 0) section_at = insert_at = i + 1;
            continue;
        }
        if (section_at < 0) continue;
        // Keeps the insertion point after the last non-blank line: with [A], x=1, a blank and [B]
        // it ends at 2, so a new key lands before the blank, not against [B].
        if (!lines[i].trimmed().isEmpty()) insert_at = i + 1;
        if (key_of(lines[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = k + u'=' + value;  // the key keeps its spelling
            core::write_text_file(path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            return;
        }
    }
    if (section_at < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(key + u'=' + value);
    } else {
        lines.insert(insert_at, key + u'=' + value);
    }
    core::write_text_file(path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QString ReadFromINIFile(const QString& key, const QString& section, const QString& file) {
    QString text;
    try {
        const QString path = path_of(file);
        if (!QFileInfo::exists(path)) return {};
        text = core::read_text_file(path);
    } catch (const core::Error&) {
        return {};
    }
    bool in_section = false;
    for (const QString& line : core::split_lines(text, false)) {
        QString name, k, v;
        if (is_section(line, &name)) {
            in_section = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (in_section && key_of(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            // The cut comes before the trim, so leading blanks count: three blanks and 100 letters
            // return 97 letters.
            v = v.left(100);
            const qsizetype nul = v.indexOf(QChar(0));
            if (nul >= 0) v.truncate(nul);
            return core::alltrim(v);
        }
    }
    return {};
}

}  // namespace shell
