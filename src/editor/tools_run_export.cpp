// Exporting the editor's current table to a text file, opened in the outside
// text editor.

#include "editor/tools_run_export.h"

#include "editor/outside_programs.h"
#include "editor/text_tools.h"
#include "editor/tools_run_context.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "shell/errorhan.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/members.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace editor {

namespace {

// A null gives an empty text, not a missing one, so the line keeps its number of separators and
// the later columns stay in place.
QString value_text(const core::Value& v, char type) {
    if (v.is_null()) return {};
    switch (type) {
        case 'N': return core::str(v.as_double(), 10, 0).trimmed();  // whole number, at most ten characters
        case 'D': return core::dtoc(v).trimmed();
        case 'T': return core::ttoc(v).trimmed();
        default: return tools::trim_blanks(v.as_string());
    }
}

// Puts the record pointer back where it was.
class KeepPlace {
public:
    // The position is read here, so the object has to be made before the cursor is moved. It keeps
    // a reference, and the cursor has to outlive it.
    explicit KeepPlace(tables::Cursor& c) : c_(c), eof_(c.eof()), at_(c.recno()) {}
    ~KeepPlace() {
        // A core::Error is held back here: one that left a destructor would end the program, above
        // all while the export loop is already unwinding.
        try {
            // With the pointer past the end, or on a number outside 1 to reccount(), there is no
            // record to go back to. The pointer is put past the last record instead; the eof()
            // test spares the skip when go_bottom() already ends there.
            if (eof_ || at_ < 1 || at_ > c_.reccount()) {
                c_.go_bottom();
                if (!c_.eof()) c_.skip(1);
            } else {
                c_.go(at_);
            }
        } catch (const core::Error&) {}
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

private:
    tables::Cursor& c_;
    bool eof_;
    qint64 at_;
};

}  // namespace

bool write_table_text(tables::Cursor& c, const QString& file, const ExportProgress& progress) {
    std::vector<int> values, memos;
    // The fields are sorted by type once, before the file is touched. A field of another type
    // enters neither list and is absent from the header and the records alike.
    for (int i = 0; i < c.field_count(); ++i) {
        const char t = c.field_type(i);
        if (t == 'N' || t == 'D' || t == 'T' || t == 'C') values.push_back(i);
        if (t == 'M') memos.push_back(i);
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    bool written = true;
    // A short write only clears the flag; the record loop tests it and ends before the next
    // record, and the function then removes the file.
    auto line = [&](const QString& s) {
        QByteArray b = core::to_cp1251(s);
        b += "\r\n";
        if (out.write(b) != b.size()) written = false;
    };
    // Header and value lines are both built from values in the same order, so their columns match.
    // Memo fields get no heading.
    QStringList head;
    for (int i : values) head << c.field_name(i).toUpper();
    line(head.join(u';'));
    // Made after the file is open, so a failed open leaves the cursor untouched. Its destructor
    // puts the pointer back on a normal return and on an exception.
    KeepPlace place(c);
    const qint64 count = c.reccount();
    try {
        for (c.go_top(); !c.eof() && written; c.skip(1)) {
            if (progress) progress(c.recno(), count, c.alias());
            QStringList row, memo;
            for (int i : values) row << value_text(c.field_value(i), c.field_type(i));
            for (int i : memos) memo << tools::trim_blanks(c.field_value(i).as_string());
            line(row.join(u';'));
            // Written even when the table has no memo fields, so the two-line rhythm holds: 3
            // records make 1 + 3 * 2 = 7 calls of line().
            line(memo.join(u';'));
        }
    } catch (...) {
        out.close();
        out.remove();
        throw;
    }
    out.close();
    // close() flushes what is still buffered, so a full disk may show only now, in error(), after
    // the single writes have reported success.
    if (written && out.error() == QFileDevice::NoError) return true;
    out.remove();  // a cut-off export is no export
    return false;
}

void export_table_text(ToolHost& h) {
    ui::Form* w = h.window;
    ui::prompts().status_visible(true);
    tools::publish(QStringLiteral("tmpworkdir"),
                   core::Value::text(tools::text_member(w, QStringLiteral("tmpworkdir"))));
    shell::reset_to_program_folder();

    // The bar is sought as a child object first, then as a member that holds one. When both fail,
    // bar is null, obar becomes an empty text and draw() does nothing.
    QObject* bar = w->child(QStringLiteral("Ponstatus1"));
    if (!bar) bar = tools::member(w, QStringLiteral("Ponstatus1")).as_object();
    tools::publish(QStringLiteral("obar"), bar ? core::Value::object(bar) : core::Value::text(QString()));
    if (bar) bar->setProperty("pIndicatorStyle", QStringLiteral("||"));

    const int page_n = tools::int_member(w, QStringLiteral("PageN"), w->data_session());
    tables::Cursor* c = nullptr;
    // A session whose selected area holds no table leaves c null, which the test below turns into
    // a message.
    core::step(QStringLiteral("order3"), 7, QStringLiteral("SET DATASESSION TO %1").arg(page_n), [&] {
        tables::Session& s = tables::session(page_n);
        c = s.cursor(s.selected_area());
    });
    if (!c) {
        ui::prompts().box(QStringLiteral("Нет открытой таблицы для экспорта"), QStringLiteral("Экспорт"),
                          ui::Icon::Exclamation);
        return;
    }
    const QString folder = tools::folder_member(w, QStringLiteral("tmpworkdir"));
    const QString name = core::unique_name() + QStringLiteral(".txt");
    const QString file = QDir(folder).filePath(name);
    ui::prompts().wait(QStringLiteral("ждите, идет сброс инфо в текст ") + name);

    ui::ProgressPacer pacer;
    core::EscInterrupts esc;
    // An error of the status bar is dropped, so the display cannot stop the export.
    auto draw = [bar](qint64 recno, qint64 count, const QString& alias) {
        if (!bar) return;
        try {
            ui::call_member(bar, QStringLiteral("drawstatus"),
                            {core::Value::number(double(recno)), core::Value::number(double(count)),
                             core::Value::text(alias), core::Value::text(QString()), core::Value::number(0)});
        } catch (const core::Error&) {}
    };
    // Noted at each record, also when the pacer skips the drawing, so that finish() can show the
    // last state.
    qint64 last = 0, total = 0;
    // The folder is tested first: with an empty one the file name would be relative and the text
    // would land in the current folder.
    const bool done =
        !folder.isEmpty() && write_table_text(*c, file, [&](qint64 recno, qint64 count, const QString& a) {
            last = recno;
            total = count;
            pacer.step([&] { draw(recno, count, a); });
        });
    if (!done) {
        // No editor is started; the action stops here.
        ui::prompts().wait_clear();
        ui::prompts().box(QStringLiteral("Невозможно создать файл"));
        return;
    }
    pacer.finish([&] { draw(last, total, c->alias()); });
    ui::prompts().wait_clear();
    open_in_text_editor(file);  // a program that does not start leaves the file all the same
    tools::publish(QStringLiteral("obar"), core::Value::text(QString()));
    ui::prompts().status_visible(false);
}

}  // namespace editor
