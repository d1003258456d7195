// The grid's launchers of other windows: the cell editor on the clicked
// cell, the file manager on the audit file and the text editor on a picked
// text file. The windows are opened by name through the window registry, so
// the grid does not depend on the libraries that build them.

#include "core/cancel.h"
#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "grid/not_ready.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

namespace grid {

namespace {

// Declares the public on first use and only assigns it afterwards, so opening a window again
// reuses the variable left by the last one.
void set_public(const QString& name, const core::Value& v) {
    core::Vars& vars = core::vars();
    if (!vars.exists(name))
        vars.declare_public(name, v);
    else
        vars.set(name, v);
}

// A member of the host window, or the fallback when it declares none.
core::Value host_member(const ui::Form* w, const char* name, const core::Value& fallback) {
    const QString n = QLatin1String(name);
    if (w && w->has_member(n)) {
        // A member that is declared but cannot be read counts as missing: the error is swallowed
        // and the caller gets the fallback, as it does for a null window.
        try {
            return w->get(n);
        } catch (const core::Error&) {}
    }
    return fallback;
}

// An empty name becomes logical false, not empty text, so the receiver of the argument can test it
// as a flag.
core::Value text_or_false(const QString& s) { return s.isEmpty() ? core::Value::logical(false) : core::Value::text(s); }

// Takes off one matching pair of quotes, which order9 puts round the folder kept in tmpfile. A
// lone quote character is left as it is, and spaces inside the quotes stay.
QString unquoted(QString s) {
    s = s.trimmed();
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) s = s.mid(1, s.size() - 2);
    return s;
}

}  // namespace

void smart_grid::txtedit2(cell_box* box) {
    core::EscInterrupts esc;
    SColumn* col = box ? box->column() : nullptr;
    grid_host_form* h = host();
    ui::Form* win = h ? h->host_window() : nullptr;
    if (!col || !win) return;

    // The cell's value and type letter; null or unreadable is "U".
    core::Value value = core::Value::logical(false);
    char letter = 'U';
    try {
        // The order matters on failure: if the value cannot be read it stays logical false with
        // letter U, and if only the type fails the value read is kept, still with U.
        value = col->current_value();
        letter = value.is_null() ? 'U' : col->value_type();
    } catch (const core::Error&) {}
    if (value.is_null()) letter = 'U';

    // The key: num when numeric, else _selrecno_, else r_num, else the record number.
    tables::Cursor* c = cursor();
    // Zero stands for no current record, either without a cursor or at its end.
    const qint64 recno = c && !c->eof() ? c->recno() : 0;
    core::Value key = core::Value::number(double(recno));
    QString key_field = QString::number(recno);
    if (c && !c->eof()) {
        const int num = c->field_index(QStringLiteral("num"));
        // The value is tested, not just the field's presence, so a num that does not hold a number
        // gives way to the next candidates. A num of 1204 gives key 1204 and key_field "num"; with
        // none of the three fields, record 57 gives key 57 and key_field "57".
        if (num >= 0 && c->value(num).is_numeric()) {
            key = c->value(num);
            key_field = QStringLiteral("num");
        } else {
            // The first field that exists wins and its value is taken whatever its type, so r_num
            // is looked at only when _selrecno_ is absent.
            for (const char* f : {"_selrecno_", "r_num"}) {
                const int i = c->field_index(QLatin1String(f));
                if (i < 0) continue;
                key = c->value(i);
                key_field = QLatin1String(f);
                break;
            }
        }
    }

    const grid_host_form::edit_targets t = h->bulk_edit_targets();
    // A member declared by the host window overrides the matching bulk edit target, which serves
    // only as the fallback.
    const core::Value parentable = host_member(win, "parentable", text_or_false(t.mother));
    const core::Value pclon = host_member(win, "pclon", text_or_false(t.history_alias));
    const core::Value file3 = host_member(win, "file3", text_or_false(t.source_file));
    const core::Value tmpsubst = host_member(win, "tmpsubst", core::Value::text(QString()));
    auto* label5 = win->child_as<QLabel>(QStringLiteral("Label5"));
    const core::Value dd10 = core::Value::text(label5 ? label5->text() : QString());

    set_public(QStringLiteral("tmpsubst"), tmpsubst);
    set_public(QStringLiteral("dd7"), core::Value::number(lnMouseY));
    set_public(QStringLiteral("dd8"), core::Value::number(lnMouseX));
    const QDateTime now = core::now();
    // The date text followed by whole seconds since midnight: 14:30:05 adds 52205. The clock is
    // read once, so both parts belong to the same moment.
    const QString fresh =
        core::dtoc(core::Value::date(now.date())) + QString::number(now.time().msecsSinceStartOfDay() / 1000);
    // The scope object lives to the end of the method, so these variables are declared before the
    // editor is opened and last through that call.
    core::PrivateScope scope;
    for (const char* n : {"lc_form", "n_raz", "n_pro", "para_5"})
        scope.declare(QLatin1String(n), core::Value::text({}));
    scope.declare(QStringLiteral("dk"), host_member(win, "parentable2", core::Value::logical(false)));

    // Arguments are positional. These twelve are common to both designs, and each branch below
    // appends its own tail, giving 17 or 23 in all; inserting one here shifts everything after it.
    ui::Args args{core::Value::number(h->PageN()),
                  host_member(win, "fform", core::Value::text(QString())),
                  value,
                  key,
                  host_member(win, "cselect", core::Value::text(RecordSource_)),
                  core::Value::text(win->caption()),
                  core::Value::number(height() - 25),
                  tmpsubst,
                  core::Value::text(col->ControlSource()),
                  core::Value::text(QString(QChar::fromLatin1(letter))),
                  dd10,
                  core::Value::text(QString())};
    // The plain record number, passed beside key because key may hold a field's value instead.
    const core::Value back = core::Value::number(double(recno));
    const core::Value total = core::Value::text(Total_Filtr);
    QString design;
    if (h->cpriz()) {
        design = QStringLiteral("ae_memo_cursor");
        args.insert(args.end(), {parentable, back, pclon, file3, total});
    } else {
        design = QStringLiteral("ae_memo_cursor2");
        // parentable and back each stand twice in this tail, since the second design takes them at
        // two positions.
        args.insert(args.end(), {core::Value::text(key_field), back,
                                 host_member(win, "lcalias2", core::Value::text(t.source_alias)), parentable,
                                 core::Value::text(QString()), parentable, back, pclon, file3,
                                 host_member(win, "parentable0", core::Value::text(QString())), total});
    }
    if (!ui::forms().is_registered(design)) {
        not_ready(QStringLiteral("Редактор ячейки"));
        return;
    }
    // Set only once the design is known to be registered, and before the open call so that the new
    // window can read it.
    set_public(QStringLiteral("lc_tabl"), core::Value::text(fresh));
    ui::forms().open(design, args);
}

void smart_grid::proc1(int group, int order) {
    if (group != 2 || order != 51) return;
    grid_host_form* h = host();
    ui::Form* win = h ? h->host_window() : nullptr;
    if (!win) return;
    if (!ui::forms().is_registered(QStringLiteral("filer"))) {
        not_ready(QStringLiteral("Файловый менеджер"));
        return;
    }
    ui::forms().open(
        QStringLiteral("filer"),
        {core::Value::number(h->PageN()), host_member(win, "fform", core::Value::text(QString())),
         core::Value::text(QStringLiteral("t_trud")), core::Value::logical(true), core::Value::text(win->caption())});
}

void smart_grid::order9(int group, int order) {
    if (group != 1 || order != 92) return;
    grid_host_form* h = host();
    ui::Form* win = h ? h->host_window() : nullptr;
    // A null window is accepted here, unlike in proc1: the folder is then empty and the picker can
    // still be shown.
    const QString workdir = unquoted(host_member(win, "tmpworkdir", core::Value::text(QString())).as_string());
    QString start = workdir;
    // The question comes up only after an earlier pick. Answering no returns to the host's working
    // folder.
    if (!tmpfile.isEmpty()) {
        const bool keep = ui::prompts().box(QStringLiteral("Оставить каталог ранее выбранного файла"), QString(),
                                            ui::Icon::None, ui::Buttons::YesNo) == ui::Answer::Yes;
        if (keep) start = unquoted(tmpfile);
    }
    // This changes the current directory of the whole process, and the dialog below starts from
    // it. With an empty or vanished folder the current directory stays, and the dialog opens
    // there.
    if (!start.isEmpty() && QDir(start).exists()) QDir::setCurrent(start);

    static const QStringList kinds = {"txt", "xml", "h",   "ini", "log", "prg", "qpr",
                                      "lbx", "frx", "scx", "vcx", "mnx", "dbc"};
    QStringList filters;
    for (const QString& k : kinds) filters << QStringLiteral("*.") + k;
    QFileDialog dialog(window());
    dialog.setObjectName(QStringLiteral("order9_pick"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // AnyFile also accepts a typed name that does not exist or lies outside the filter, hence the
    // second check of the extension below.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::currentPath());
    dialog.setNameFilter(QStringLiteral("Текстовые файлы (%1)").arg(filters.join(u' ')));
    ui::prompts().run_modal(&dialog);
    const QStringList chosen = dialog.result() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    // A cancelled dialog leaves the remembered folder as it was.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    const QFileInfo picked(chosen.first());
    // Keeps the folder, not the file, in quotes and with a closing slash: picking a.txt in C:\docs
    // stores "C:\docs/". It is stored before the extension check, so a file that is not opened
    // still moves the folder.
    tmpfile = u'"' + QDir::toNativeSeparators(picked.absolutePath()) + QStringLiteral("/\"");
    // Only the part after the last dot counts, in lower case, so NOTES.TXT matches txt. A name
    // without an extension gives an empty string, which is not in the list.
    const QString ext = picked.suffix().toLower();
    // A picked XML file only moves the remembered folder, as the kinds opened leave it out.
    if (ext == QStringLiteral("xml") || !kinds.contains(ext)) return;
    if (!ui::forms().is_registered(QStringLiteral("texteditor"))) {
        not_ready(QStringLiteral("Текстовый редактор"));
        return;
    }
    ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(picked.absoluteFilePath())});
}

}  // namespace grid
