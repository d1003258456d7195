// The previewer's own tables: its settings table, made from the default
// settings on a first start, and its language table, made from the texts the
// program carries; both live in the previewer's folder.
#include "report/common/previewer_tables.h"
#include "report/common/preview_routines.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "tables/dbf_file.h"

#include <QFile>
#include <QFileInfo>

// Resources of a static library are linked in only when asked for by name.
static void init_previewer_resources() { Q_INIT_RESOURCE(previewer); }

namespace reports {

namespace {

// The settings table is a copy of the template, while the language table is written straight from
// the carried texts.
const QString settings_name = QStringLiteral("PellixPreviewer_Settings.dbf");
const QString template_name = QStringLiteral("PellixPreviewer_DefaultSettings.dbf");
const QString locs_name = QStringLiteral("PellixPreviewer_Locs.dbf");

// Lines of a resource text, comments and empty lines left out, split at "|".
std::vector<QStringList> resource_rows(const QString& name) {
    // Has to run before the file is opened: until the resource is registered, the ":/previewer/"
    // path can't be found and the result would be empty.
    init_previewer_resources();
    QFile f(QStringLiteral(":/previewer/") + name);
    std::vector<QStringList> rows;
    if (!f.open(QIODevice::ReadOnly)) return rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Trimming the line also takes off a carriage return and blanks at the end of the last
        // part. Blanks next to an inner "|" stay, and an empty part keeps its place, so "KEY|a|"
        // gives three parts.
        const QString l = line.trimmed();
        if (l.isEmpty() || l.startsWith(u'#')) continue;
        rows.push_back(l.split(u'|'));
    }
    return rows;
}

void append_row(tables::DbfFile& t, const std::vector<core::Value>& values) {
    // Values go in by position, so their order must be that of the table's fields; fields past the
    // last value stay blank.
    QByteArray rec = t.blank_record();
    for (int i = 0; i < int(values.size()); ++i) t.encode(rec.data(), i, values[size_t(i)]);
    t.append_record(rec.constData());
}

// The language table from the texts the program carries: one row a language.
bool write_locs_table(const QString& path) {
    const std::vector<QStringList> rows = resource_rows(QStringLiteral("locs.txt"));
    if (rows.empty()) return false;
    // The text file is turned on its side: each line is a column of the table, with its key first
    // and then one text per language. The first line sets the number of languages, so one with
    // three parts gives two records.
    const int languages = int(rows.front().size()) - 1;
    tables::FieldList fields;
    for (const QStringList& r : rows) {
        int width = 10;
        for (int i = 1; i < r.size(); ++i) width = std::max<int>(width, int(core::to_cp1251(r[i]).size()));
        // The width is that of the longest text in Windows-1251 bytes, held between 10 and 254: a
        // longest text of 37 bytes gives 37, one of 300 gives 254.
        fields.push_back(tables::make_field(loc_column(r[0]), 'C', std::min(width, 254)));
    }
    try {
        auto t = tables::DbfFile::create(path, fields);
        for (int lang = 1; lang <= languages; ++lang) {
            std::vector<core::Value> values;
            // A line with fewer texts than languages gives an empty text for the rest, which keeps
            // the values in step with the fields.
            for (const QStringList& r : rows) values.push_back(core::Value::text(r.value(lang)));
            append_row(*t, values);
        }
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

// The default settings as a settings table.
bool write_settings_template(const QString& path) {
    const tables::FieldList fields = {
        tables::make_field(QStringLiteral("Property"), 'C', 30), tables::make_field(QStringLiteral("CValue"), 'C', 254),
        tables::make_field(QStringLiteral("NValue"), 'N', 18, 4), tables::make_field(QStringLiteral("LValue"), 'L')};
    try {
        auto t = tables::DbfFile::create(path, fields);
        for (const QStringList& r : resource_rows(QStringLiteral("settings.txt"))) {
            const QString name = r.value(0).trimmed(), value = r.value(1);
            // The first letter of the property's name, in either case, picks the column that takes
            // the value: C, N or L. The other two get an empty text, 0 or false. A number that
            // can't be read becomes 0, and a logical value is true only when it starts with a
            // capital T.
            const QChar kind = name.isEmpty() ? QChar() : name.front().toUpper();
            append_row(*t, {core::Value::text(name), core::Value::text(kind == u'C' ? value : QString()),
                            core::Value::number(kind == u'N' ? value.toDouble() : 0, 18, 4),
                            core::Value::logical(kind == u'L' && value.trimmed().startsWith(u'T'))});
        }
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

// The cipher key of the default settings: a setting, not a value of the code.
QString default_crypt_key() {
    // Reads the carried settings, not the settings table on disk, so an edit of that table doesn't
    // change this key.
    for (const QStringList& r : resource_rows(QStringLiteral("settings.txt")))
        if (r.value(0).trimmed().compare(QLatin1String("ccryptkey"), Qt::CaseInsensitive) == 0) return r.value(1);
    return {};
}

}  // namespace

// "CancelQuery" becomes "CANCELQUER". Keys that share their first ten characters share a column.
QString loc_column(const QString& key) { return core::upper(key.trimmed()).left(10); }

QString previewer_default_crypt_key() { return default_crypt_key(); }

QString previewer_folder() {
    // path_prog goes before tmpsubst; an empty, unusable or missing folder passes the turn to the
    // next. Callers append a file name directly, so the result has to end with a separator.
    for (const char* name : {"path_prog", "tmpsubst"}) {
        const QString v = core::unquote_folder(core::vars().text(QLatin1String(name)));
        if (v.isEmpty()) continue;
        try {
            const QString f = core::folder_path(v);
            if (core::folder_exists(f)) return f;
        } catch (const core::Error&) {}
    }
    return core::default_folder();
}

QString settings_table() {
    const QString folder = previewer_folder();
    QString file = folder + settings_name;
    if (!QFileInfo(file).isFile()) {
        // A first start: the settings table is made from the default template.
        QString tmpl = core::find_file(template_name);
        // A template found by core::find_file is preferred; failing that, the one in the
        // previewer's folder is used, and written first if need be.
        if (!QFileInfo(tmpl).isFile()) {
            tmpl = folder + template_name;
            if (!QFileInfo(tmpl).isFile() && !write_settings_template(tmpl)) tmpl.clear();
        }
        // The copy's own result isn't needed: the next test looks for the file itself. If it still
        // isn't there, a settings table found elsewhere will do.
        if (!tmpl.isEmpty()) QFile::copy(tmpl, file);
        if (!QFileInfo(file).isFile()) file = core::find_file(settings_name);
    }
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

bool read_locs_row(const std::function<bool(const QString&, const QString&)>& match, LocsRow& row) {
    QString path = core::find_file(locs_name);
    if (!QFileInfo(path).isFile()) path.clear();
    // Made on first use; a program folder that cannot take it: the private temporary folder.
    for (const QString& folder : {previewer_folder(), core::temp_folder()}) {
        // A table already found ends the search, so nothing is written when one exists. Otherwise
        // each folder in turn offers its own table or takes a new one.
        if (!path.isEmpty()) break;
        const QString candidate = folder + locs_name;
        if (QFileInfo(candidate).isFile() || write_locs_table(candidate)) path = candidate;
    }
    std::shared_ptr<tables::DbfFile> t;
    try {
        if (!path.isEmpty()) t = tables::DbfFile::open(path, tables::DbfFile::Mode::ReadOnly);
    } catch (const core::Error&) {
        t.reset();
    }
    if (!t) return false;
    const int flang = t->field_index(QStringLiteral("language"));
    const int flocal = t->field_index(QStringLiteral("locallang"));
    qint64 found = 0, first = 0;
    QByteArray found_rec;
    // Clears what an earlier call left, as the lists below are appended to.
    row = LocsRow{};
    each_record(*t, [&](qint64 recno, const char* rec) {
        // A missing column reads as empty, so both lists still get one entry per record and their
        // positions agree.
        const QString lang = flang >= 0 ? t->decode(rec, flang).as_string() : QString();
        const QString local = flocal >= 0 ? t->decode(rec, flocal).as_string() : QString();
        row.languages << lang.trimmed();
        row.local << local.trimmed();
        // The first record not deleted is kept as the fallback until a match replaces it. The
        // bytes are copied because each_record reads every record into the same buffer.
        if (!first) {
            first = recno;
            found_rec = QByteArray(rec, t->record_length());
        }
        if (!found && match(lang, local)) {
            found = recno;
            found_rec = QByteArray(rec, t->record_length());
        }
        // Goes on after a match too, since the lists must cover every row.
        return true;
    });
    if (!first) return false;
    for (int i = 0; i < t->field_count(); ++i)
        row.texts.insert(core::upper(t->field(i).name), t->decode(found_rec.constData(), i).as_string());
    // This is the record's number in the file, deleted ones counted: with record 1 deleted and no
    // match, recno is 2 and found is false.
    row.recno = int(found ? found : first);
    row.found = found != 0;
    return true;
}

LanguageRow read_language_row(const QString& language) {
    LanguageRow out;
    LocsRow row;
    // As stored, trailing blanks and all, in capitals; the name as given.
    out.opened = read_locs_row(
        [&](const QString& lang, const QString& local) { return core::upper(lang + local).contains(language); }, row);
    out.matched = row.found;
    out.recno = row.recno;
    out.texts = row.texts;
    out.languages = row.languages;
    out.local = row.local;
    return out;
}

QString language_text(const QHash<QString, QString>& row, const QString& key, bool* found) {
    auto it = row.constFind(loc_column(key));
    // Set before the early return, so a caller can tell a missing column from an empty text.
    if (found) *found = it != row.constEnd();
    if (it == row.constEnd()) return {};
    QString s = *it;
    while (s.endsWith(u' ')) s.chop(1);
    return s;
}

}  // namespace reports
