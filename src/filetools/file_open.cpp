/*
 * Sorts an entry by its extension and opens documents and tables; pictures are recognised here but
 * not opened. entry_kind gives the kind by which a caller can choose between open_document and
 * open_table. A document ends at the desktop opener. A table goes through a fixed order: work
 * area, alias, cursor, published values, date settings and last the brow4 form, so that the values
 * and settings are in place when the form opens.
 */
#include "filetools/file_open.h"

#include "browse/handoff.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "filetools/file_attach.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace filetools {

namespace {

// The point counts when it stands after the last separator: in "a.b/c" the point is at 1 and the
// separator at 3, so the answer is empty. With neither in the path both positions are -1, which is
// empty too.
QString extension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype sep = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return dot > sep ? path.mid(dot + 1).toLower() : QString();
}

// A prefix test, not equality: the entry "h" also takes "hpp", and "doc" takes "docx" by itself.
bool begins_with_any(const QString& ext, std::initializer_list<const char*> list) {
    for (const char* e : list)
        if (ext.startsWith(QLatin1String(e))) return true;
    return false;
}

// A null object and a member that cannot be read both give logical false, so open_table has a
// value to publish even without a main window.
core::Value member_or_false(QObject* o, const QString& name) {
    try {
        return o ? ui::get_member(o, name) : core::Value::logical(false);
    } catch (const core::Error&) {
        return core::Value::logical(false);
    }
}

}  // namespace

EntryKind entry_kind(const QString& path) {
    const QString ext = extension(path);
    if (ext.isEmpty()) return EntryKind::Other;
    if (begins_with_any(ext, {"prg", "txt", "h", "htm", "html", "rtf", "doc", "docx", "xls", "xlsx", "xml", "csv"}))
        return EntryKind::Document;
    if (begins_with_any(ext, {"bmp", "tiff", "tif", "jpg"})) return EntryKind::Picture;
    if (begins_with_any(ext, {"dbf"})) return EntryKind::Table;
    return EntryKind::Other;
}

bool open_document(const QString& path) {
    const QString local = local_path(path);
    const QFileInfo info(local);
    if (!info.exists()) return false;
    // A file that would run rather than open is started only when the user says so.
    const bool runs = (info.isFile() && info.isExecutable()) ||
                      info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
    // A refusal gives the caller the same false as a missing file.
    if (runs && !ui::prompts().ask_yes_no(QStringLiteral("Файл %1 — программа. Запустить её?").arg(info.fileName()),
                                          QStringLiteral("сообщение")))
        return false;
    // The desktop opener gets the file as one argument; no shell reads the name.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

ui::Form* open_table(const TableOpenRequest& request) {
    const QString path = local_path(request.path);
    if (!QFileInfo(path).isFile()) return nullptr;
    tables::Session& s = tables::session(request.session);
    const int n = s.free_area();
    QString alias = QStringLiteral("t_table%1").arg(n);
    // Area n is free, but its usual alias may still be held by a cursor in another area; a unique
    // name without its first character then takes the place of the number.
    if (s.used(alias)) alias = QStringLiteral("t_table") + core::unique_name().mid(1);
    tables::UseOptions o;
    o.alias = alias;
    o.again = true;
    o.area = n;
    tables::Cursor& c = s.use(path, o);
    c.set_buffering(tables::buffering::table);
    s.select(alias);
    c.go_top();

    QObject* main = nullptr;
    try {
        main = request.lform.isEmpty() ? nullptr : ui::resolve_object({request.lform});
    } catch (const core::Error&) {
        main = nullptr;
    }
    browse::publish(QStringLiteral("a1"), core::Value::text(request.lform));
    browse::publish(QStringLiteral("a2"), core::Value::number(request.session));
    browse::publish(QStringLiteral("a3"), core::Value::text(request.cselect));
    browse::publish(QStringLiteral("a4"), member_or_false(main, QStringLiteral("caption")));
    browse::publish(QStringLiteral("a5"), core::Value::text(alias));
    browse::publish(QStringLiteral("a6"), core::Value::text(alias));
    browse::publish(QStringLiteral("a7"), member_or_false(main, QStringLiteral("actipageframe")));
    browse::publish(QStringLiteral("lc_name"),
                    core::Value::text(QStringLiteral("(T_TABLE%1)  Таблица %2").arg(n).arg(path)));
    // No server target, change history or alias of an earlier window is offered here.
    for (const char* stale : {"a11", "a12", "a13", "a15", "lcalias"})
        browse::publish(QLatin1String(stale), core::Value::logical(false));

    // The table's dates read day.month.year, like everywhere else in the
    // program, also when an import left the session with slashes.
    tables::SessionSettings settings = s.settings();
    settings.forms.date_mark = core::TextForms::DateMark::German;
    settings.forms.century = true;
    // The whole set is written back, so settings not touched above keep their values.
    s.set_settings(settings);

    // The scope lasts until the function returns, so indexarr exists while the form is being
    // opened.
    core::PrivateScope scope;
    scope.declare(QStringLiteral("indexarr"), core::Value::number(c.field_count()));
    ui::OpenOptions options;
    options.name = core::unique_name();
    ui::Form* f = nullptr;
    try {
        f = ui::forms().open(QStringLiteral("brow4"), {}, options);
    } catch (...) {
        // A cursor without a window would keep its alias and area occupied, so it is closed when
        // opening throws and, below, when it gives null.
        s.close(alias);
        throw;
    }
    if (!f) s.close(alias);
    return f;
}

}  // namespace filetools
