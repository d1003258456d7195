/*
 * Reads and writes the settings file, a cp1251 text of sections with "name = value" lines, and
 * holds the settings in force for the process. Loading only returns a value;
 * install_program_settings must follow before the drive map and program_settings() show it. Saving
 * goes through replace_file and does not change the installed settings.
 */
#include "core/program_settings.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace core {

namespace {

ProgramSettings& installed() {
    static ProgramSettings s;
    return s;
}

}  // namespace

QString program_settings_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/auditdesk/settings.conf");
}

ProgramSettings load_program_settings(const QString& path) {
    const QString p = path.isEmpty() ? program_settings_path() : path;
    ProgramSettings s;
    QFile f(p);
    // A missing file is normal and gives the default settings; one that exists but cannot be
    // opened is an error.
    if (!f.exists()) return s;
    if (!f.open(QIODevice::ReadOnly)) {
        throw Error(err::access_denied, QStringLiteral("Невозможно открыть файл '%1': %2").arg(p, f.errorString()));
    }
    // "\r\n" comes first in the pattern so that it counts as one break and the line numbers in
    // errors stay right.
    const QStringList lines = from_cp1251(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString l = lines[i].trimmed();
        if (l.isEmpty() || l.startsWith(u'#') || l.startsWith(u';')) continue;
        if (l.startsWith(u'[') && l.endsWith(u']')) {
            section = l.mid(1, l.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = l.indexOf(u'=');
        // Also refuses an empty name ("= x"), and applies in unknown sections too. Only the first
        // "=" divides, so a value may contain more of them.
        if (eq <= 0) {
            throw Error(err::syntax,
                        QStringLiteral("Файл '%1', строка %2: ожидается \"имя = значение\"").arg(p).arg(i + 1));
        }
        const QString key = l.left(eq).trimmed();
        const QString value = l.mid(eq + 1).trimmed();
        if (section == u"drives") {
            // Order and duplicates are kept; for equal prefixes map_locked uses the earlier entry.
            s.drives.push_back({key, value});
        } else if (section == u"programs") {
            // Unknown names are skipped, and a repeated one overwrites the earlier value.
            if (key.compare(u"editor", Qt::CaseInsensitive) == 0)
                s.editor = value;
            else if (key.compare(u"help", Qt::CaseInsensitive) == 0)
                s.help_address = value;
        }
    }
    return s;
}

// The text is built anew from s, so comments and unknown entries of the old file are not carried
// over.
void save_program_settings(const ProgramSettings& s, const QString& path) {
    const QString p = path.isEmpty() ? program_settings_path() : path;
    QDir().mkpath(QFileInfo(p).absolutePath());
    QString text = QStringLiteral("# auditdesk settings (docs/settings.md)\n[drives]\n");
    for (const auto& d : s.drives) text += d.prefix + QStringLiteral(" = ") + d.target + u'\n';
    text += QStringLiteral("[programs]\neditor = ") + s.editor + QStringLiteral("\nhelp = ") + s.help_address + u'\n';
    replace_file(p, to_cp1251(text));
}

void install_program_settings(const ProgramSettings& s) {
    // References handed out by program_settings() point at this same object and see the new
    // values.
    installed() = s;
    set_drive_map(s.drives);
}

const ProgramSettings& program_settings() { return installed(); }

}  // namespace core
