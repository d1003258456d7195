// PreviewHelper: making it, its settings table, its language texts, errors,
// the cipher and opening saved files.
#include "report/preview/preview_helper.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "report/engine_settings.h"
#include "report/listener.h"
#include "report/common/preview_routines.h"
#include "report/common/previewer_tables.h"
#include "report/preview/previewer_program.h"
#include "report/preview/queue_pages.h"
#include "report/preview/previewer_therm.h"
#include "tables/dbf_file.h"
#include "tables/session.h"
#include "ui/frame.h"
#include "ui/prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QProcess>
#include <QUrl>

namespace reports {

namespace {

const QString crlf = QStringLiteral("\r\n");

// Properties the settings table and the configuration object may set: the
// helper's own settings, never its run state, results handed to it or links.
bool is_setting(const QMetaProperty& p) {
    const QString name = QString::fromLatin1(p.name());
    if (name.startsWith(u'_') || !p.isWritable()) return false;
    // Links such as fform and olistener are writable and carry no underscore, so it is their type
    // that keeps them out.
    if (p.metaType().id() == QMetaType::QObjectStar) return false;
    return true;
}

QMetaProperty find_setting(const QObject* o, const QString& name) {
    const QMetaObject* mo = o->metaObject();
    // The search begins at the class's own properties, so QObject's objectName is not found, and
    // it ignores case, so a row CPRINTERNAME reaches cprintername. No match gives an invalid
    // property, which callers must test for before use.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0) return p;
    }
    return {};
}

using FileStarter = std::function<bool(const QString& program, const QStringList& args)>;
FileStarter& file_starter() {
    static FileStarter s;
    return s;
}

}  // namespace

void set_preview_file_starter(FileStarter s) { file_starter() = std::move(s); }

PreviewHelper* active_preview() {
    return qobject_cast<PreviewHelper*>(core::vars().get_or(QStringLiteral("_gopreview"), {}).as_object());
}

PreviewHelper::PreviewHelper(QObject* parent, bool local) : QObject(parent), local_(local) {
    setObjectName(QStringLiteral("PreviewHelper"));
    session_ = tables::current_session().id();
    _cdefaultfolder = core::default_folder();
    // The printer and the cipher key are filled in before the settings are read, so a row for
    // cprintername or ccryptkey overrides them, while _coriginalprinter keeps the printer found
    // here.
    cprintername = _coriginalprinter = current_printer();
    ccryptkey = previewer_default_crypt_key();
    cerrors.clear();
    // The engine asks the previewer's output routine for its listeners.
    report::engine().output_application = QStringLiteral("PR_FRXOUTPUT");
    // lextended still has its initial true here, because the settings are read further down; in
    // effect local_ alone decides whether the helper is published.
    if (lextended && !local_) {
        // A new helper replaces the active one.
        core::vars().declare_public(QStringLiteral("_gopreview"), core::Value::object(this));
    }
    UpdateSettings();
    // A clanguage row has already asked for its texts through the setter; this call serves a table
    // without such a row, or no table at all.
    if (!lang_loaded_) SetLanguage(clanguage_);
    load_status_texts([this](const QString& key) { return GetLoc(key); });
}

PreviewHelper::~PreviewHelper() {
    Destroy();
    dopellixtherm();
}

QString PreviewHelper::previewer_folder() { return reports::previewer_folder(); }

// ---- settings

QString PreviewHelper::settings_table() { return reports::settings_table(); }

// The first letter of a row's property name picks the column its value is read from. With NCOPIES
// and 3 in NValue, the N leads to fn, as_double gives 3.0 and the property write turns it into the
// int 3. When the table is absent or does not open, the members keep what they held.
void PreviewHelper::UpdateSettings() {
    const QString file = settings_table();
    if (file.isEmpty()) {
        SetError(QStringLiteral("Could not locate the settings table.") + crlf +
                 QStringLiteral("Please check the folder permissions of the folder where you saved "
                                "'PellixPreviewer.App', because this utility needs Read/Write permission in "
                                "that folder.") +
                 QStringLiteral("You may need to move the APP from that folder.") + crlf + crlf +
                 QStringLiteral("Loading default preview settings"));
        return;
    }
    std::shared_ptr<tables::DbfFile> t;
    try {
        t = tables::DbfFile::open(file, tables::DbfFile::Mode::ReadOnly);
    } catch (const core::Error& e) {
        ui::prompts().box(QStringLiteral("Error in UpdateSettings") + crlf + QString::number(e.number()) +
                          QStringLiteral(" - ") + e.message());
        return;
    }
    _settingsfile = file;
    const int fprop = t->field_index(QStringLiteral("Property"));
    const int fc = t->field_index(QStringLiteral("CValue"));
    const int fn = t->field_index(QStringLiteral("NValue"));
    const int fl = t->field_index(QStringLiteral("LValue"));
    if (fprop < 0) return;
    each_record(*t, [&](qint64 recno, const char* rec) {
        const QString name = t->decode(rec, fprop).as_string().trimmed();
        if (name.isEmpty()) return true;
        const QChar kind = name.front().toUpper();
        // The column is negative both for another first letter and for a value column that the
        // table lacks.
        const int col = kind == u'C' ? fc : kind == u'N' ? fn : kind == u'L' ? fl : -1;
        if (col < 0) {
            ui::prompts().box(QStringLiteral("Error in UpdateSettings") + crlf +
                              QStringLiteral("Line: %1 - %2").arg(recno).arg(name));
            return false;
        }
        const QMetaProperty p = find_setting(this, name);
        if (!p.isValid() || !is_setting(p)) {
            // Only the helper's own settings are assigned; any other name is passed over.
            qWarning("previewer settings: row %lld names no setting (%s); ignored", recno, qPrintable(name));
            return true;
        }
        const core::Value v = t->decode(rec, col);
        if (v.is_null()) return true;
        QVariant value;
        if (kind == u'C')
            value = v.as_string().trimmed();
        else if (kind == u'N')
            value = v.as_double();
        else
            value = v.as_bool();
        // Writing through the property runs its setter: a clanguage row loads the texts, and an
        // nthermtype row of 1 also sets _cthermclass to FXTHERM.
        p.write(this, value);
        return true;
    });
    // This must follow the rows: with all seven formats off there is nothing to save as, so
    // lsavetofile goes off even if its own row said true.
    if (!lsaveasimage && !lsaveaspdf && !lsaveasrtf && !lsaveasxls && !lsaveashtml && !lsaveastxt && !lsaveasmht)
        lsavetofile = false;
}

// Takes the configuration object's declared properties first and its dynamic ones after, so a
// dynamic one wins where both match the same setting. Names that fit no setting are passed over
// without a message.
void PreviewHelper::UpdateProperties() {
    QObject* config = previewer_config();
    if (!config) return;
    auto take = [&](const QString& name, const QVariant& v) {
        if (name.startsWith(u'_') || !v.isValid() || v.isNull()) return;
        const QMetaProperty p = find_setting(this, name);
        if (!p.isValid() || !is_setting(p)) return;
        // A member of another kind is not a value for the setting (cDestFile false: no file).
        const int want = p.metaType().id(), have = v.typeId();
        const bool text = want == QMetaType::QString, logical = want == QMetaType::Bool;
        // Text and logical settings take their own kind only; the numeric ones refuse text and
        // logicals but accept another number type, so ncopies takes 2.0 as 2 and ignores the
        // string "2".
        if ((text && have != QMetaType::QString) || (logical && have != QMetaType::Bool)) return;
        if (!text && !logical && (have == QMetaType::QString || have == QMetaType::Bool)) return;
        p.write(this, v);
    };
    const QMetaObject* mo = config->metaObject();
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        take(QString::fromLatin1(mo->property(i).name()), mo->property(i).read(config));
    for (const QByteArray& n : config->dynamicPropertyNames())
        take(QString::fromLatin1(n), config->property(n.constData()));
}

void PreviewHelper::sync_config(const char* name, const QVariant& v) {
    // setProperty adds a dynamic property when the object declares none of that name, and it
    // matches case, unlike find_setting, so the spelling passed in matters.
    if (QObject* config = previewer_config()) config->setProperty(name, v);
}

void PreviewHelper::set_lprinted(bool v) {
    lprinted_ = v;
    sync_config("lPrinted", v);
}
void PreviewHelper::set_lsaved(bool v) {
    lsaved_ = v;
    sync_config("lSaved", v);
}
void PreviewHelper::set_lemailed(bool v) {
    lemailed_ = v;
    sync_config("lEmailed", v);
}
void PreviewHelper::set_cdestfile(const QString& v) {
    cdestfile_ = v;
    sync_config("cDestFile", v);
}

void PreviewHelper::set_nthermtype(int v) {
    nthermtype_ = v;
    _cthermclass = v == 1 ? QStringLiteral("FXTHERM") : QStringLiteral("PELLIXTHERM");
}

void PreviewHelper::set_clanguage(const QString& value) {
    QString v = value;
    if (v.trimmed().isEmpty()) v = QStringLiteral("ENGLISH");
    if (v.trimmed().compare(QLatin1String("ESPANIOL"), Qt::CaseInsensitive) == 0) v = QStringLiteral("SPANISH");
    // clanguage_ starts as ENGLISH before any text is read, so without the lang_loaded_ test a
    // first request for ENGLISH would load nothing.
    if (v == clanguage_ && lang_loaded_) return;
    clanguage_ = core::upper(v.trimmed());
    SetLanguage(v);
}

// ---- language texts

void PreviewHelper::SetLanguage(const QString& language) {
    bool matched = false;
    // The two names are joined in upper case and searched for the request, so a row SPANISH is
    // matched by SPANISH or by a part such as SPAN. A load can succeed with matched still false.
    if (!load_language_row(
            [&](const QString& lang, const QString& local) { return core::upper(lang + local).contains(language); },
            &matched)) {
        SetError(QStringLiteral("Could not load the localizations table."));
        return;
    }
    // A successful load replaces ccodepage, so a caller that wants another code page has to set it
    // after the language.
    ccodepage = lang_.value(QStringLiteral("CCODEPAGE")).trimmed();
    // Reported only now because the LANGNOTFOU text is itself looked up in the texts just loaded.
    if (!matched)
        SetError(GetLoc(QStringLiteral("LANGNOTFOU")) + QStringLiteral(" - ") + language + crlf +
                 QStringLiteral("Make sure that the desired language is available in PellixPreviewer_Locs.dbf"));
}

QString PreviewHelper::GetLoc(const QString& key) {
    const QString col = loc_column(key);
    bool found = false;
    if (const QString s = loaded_text(key, &found); found) return s;
    // SetError asks GetLoc for the ERROR text for its caption, so reporting a missing ERROR text
    // would make the two call each other without end.
    if (col == QLatin1String("ERROR")) return QStringLiteral("** ERROR **");
    SetError(QStringLiteral("Could not locate the string '") + key + QStringLiteral("' in the localizations table.") +
             QStringLiteral("Please make sure that you have the latest version available of "
                            "'PellixPreviewer_locs.dbf'."));
    return {};
}

void PreviewHelper::SetError(const QString& message, const QString& title) {
    // The message is kept before the silent test, so a silent run can still read its errors from
    // cerrors.
    add_error_text(cerrors, message);
    if (lsilent) return;
    const QString caption = !title.isEmpty() ? title : error_box_caption(GetLoc(QStringLiteral("ERROR")), cversion);
    ui::prompts().box(message, caption, ui::Icon::Stop);
}

// ---- cipher

QString PreviewHelper::DoEncrypt(const QString& text) const {
    // A procedure named by the settings is never run: the built-in cipher only.
    if (!cencryptprocedure.trimmed().isEmpty()) qWarning("previewer: cipher procedure ignored");
    // DoDecrypt makes the same call, since RC4 undoes itself under the same key; a changed
    // ccryptkey leaves earlier texts unreadable.
    return rc4_text(text, ccryptkey);
}

QString PreviewHelper::DoDecrypt(const QString& text) const {
    if (!cdecryptprocedure.trimmed().isEmpty()) qWarning("previewer: cipher procedure ignored");
    return rc4_text(text, ccryptkey);
}

// ---- opening saved files

bool PreviewHelper::OpenFile(const QString& link, const QString& action, const QString& parameters) {
    Q_UNUSED(action);
    _lalreadyopened = true;
    QString target = link.trimmed();
    try {
        const QString local = core::resolve_path(target);
        // Only a link that resolves to an existing path is made absolute; a web address, or a link
        // that resolve_path rejects with an error, is passed on trimmed but otherwise unchanged.
        if (QFileInfo::exists(local)) target = QFileInfo(local).absoluteFilePath();
    } catch (const core::Error&) {}
    Q_UNUSED(parameters);
    // The desktop's opener gets the file as one argument: no shell reads it.
    const QString program = QStringLiteral("xdg-open");
    if (file_starter()) return file_starter()(program, {target});
    // True means that the opener was started, not that it could show the file.
    return QProcess::startDetached(program, {target});
}

}  // namespace reports
