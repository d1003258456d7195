/*
 * Rewrites a 1С 8 export into a text file with one posting per line and, when wanted, loads that
 * file into a local table for the result viewer. Each conversion holds a Run on its stack, which
 * keeps the options taken at the start and cleans up in its destructor. The first pass feeds the
 * export to a record builder whose sink writes the text file; the second reads that file back
 * through the window's fd into a cursor. The text file has to be closed before the second pass
 * opens it. Losses are gathered on the way and told last.
 */
#include "import/onec8.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/onec8_convert.h"
#include "shell/errorhan.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <cmath>

namespace textimport {

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// What a run could not keep, told at its end without waiting for the user.
struct Losses {
    qint64 rows = 0;  // lines of the text file not stored as rows
    qint64 no_column = 0;  // lines with cells beyond the table's columns
    qint64 cells = 0;  // cells whose slot lay outside the record

    // Builds one line per count above zero, so a run without losses shows nothing.
    void tell() const {
        QStringList l;
        if (rows > 0) l << QStringLiteral("Не записано в таблицу строк: %1").arg(rows);
        if (no_column > 0)
            l << QStringLiteral("Строк с ячейками без столбца (строка целиком в mtext2): %1").arg(no_column);
        if (cells > 0) l << cells_dropped_text(cells);
        if (!l.isEmpty()) ui::prompts().wait(l.join(u'\r'), 5);
    }
};

// One conversion's run: the export, the options and the text file of records.
class Run {
public:
    // The options are read once, so a check box changed during the run does not alter its course.
    // file_ keeps the typed name for the hand-over, path_ is the resolved form used for reading.
    explicit Run(Importexp& w)
        : w_(w),
          file_(w.tabl_str->text().trimmed()),
          path_(core::resolve_path(file_)),
          to_text_(w.Check1->isChecked()),
          to_table_(w.Check2->isChecked()),
          memo_(w.lmemo->isChecked()) {}
    // The order matters: the table is dropped, then fd is closed because it may still hold the
    // text file open, and only then does the file go to the editor or the trash. text_path_ is
    // empty when the user declined or no template line was found.
    ~Run() {
        drop_table();
        w_.fd().close();
        if (text_path_.isEmpty() || !QFile::exists(text_path_)) return;
        // An exception leaving a destructor would end the program, so a core::Error is shown here
        // instead.
        try {
            if (to_text_ && written_)
                ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(text_path_)});
            else
                core::delete_to_trash(text_path_);
        } catch (const core::Error& e) {
            ui::prompts().box(e.message(), QStringLiteral("ошибка"), ui::Icon::Stop);
        }
    }
    // A copy would close the same table and dispose of the same text file a second time.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool ask() {
        ui::prompts().status_visible(false);
        return ui::prompts().box(QStringLiteral("импорт произвести?"), QStringLiteral("сообщение"), ui::Icon::Question,
                                 ui::Buttons::YesNo) == ui::Answer::Yes;
    }

    // The text file of records, created empty.
    std::unique_ptr<core::TextWriter> create_text() {
        // The path is stored before the writer is made, so that the destructor can find the file
        // even if a later step throws.
        text_path_ =
            core::folder_path(core::vars().text(handover::tmpworkdir)) + core::unique_name() + QStringLiteral(".txt");
        return std::make_unique<core::TextWriter>(text_path_);
    }

    // Rows from the text file, read through the window's fd, into the table;
    // then num, parent and the hand-over.
    void load_and_hand_over(tables::Cursor& c, const QString& last_wait) {
        // From here until table_ is cleared below, leaving by a return or an exception makes the
        // destructor close the table.
        table_ = &c;
        add_audit_columns(c, false);
        core::set_default_folder(shell::program_folder());
        core::LineReader& fd = w_.fd();
        const qint64 total = c_eof();
        qint64 done = 0;
        ui::ProgressPacer pace;
        auto show = [&] {
            set_c_bof(done);
            ui::prompts().wait(progress_text(done, total) + last_wait);
        };
        RowWriter rows(c);
        std::vector<QByteArrayView> cells;
        QString write_failure;
        while (fd.is_open() && !fd.eof()) {
            const QByteArray line = fd.read_line();
            // Counts the bytes left after trimming, so done can stay short of the total at the
            // end.
            done += trim_blanks(line).size();
            if (pace.due()) show();
            split_cells(line, tab, cells);
            // Looks only at cells behind the last data column and counts the line once, however
            // many of them are filled. With 22 data columns, a line filled in cells 23 and 24 adds
            // 1; blank extra cells add nothing.
            for (size_t i = size_t(rows.data_columns()); i < cells.size(); ++i) {
                if (!trim_blanks(cells[i]).isEmpty()) {
                    ++losses.no_column;
                    break;
                }
            }
            if (!rows.add_or_fail(cells, line, write_failure)) break;  // a full disk ends the import at once
            core::poll_cancel();
        }
        pace.finish(show);
        set_c_bof(done);
        try {
            rows.finish();
        } catch (const core::Error& e) {
            // The first failure is the one reported; an error from finish only counts when no row
            // failed before it.
            if (write_failure.isEmpty()) write_failure = e.message();
        }
        losses.rows += rows.failed();
        fd.close();
        if (!write_failure.isEmpty()) {
            ui::prompts().box(write_failure_text(write_failure, rows.rows(), rows.consistent()),
                              QStringLiteral("ошибка"), ui::Icon::Stop);
            // table_ is still set here, so the destructor drops an inconsistent table. A
            // consistent one goes on to the viewer with the rows it has.
            if (!rows.consistent()) return;
        }
        finish_table(c, rows.rows());
        HandOverValues hv = HandOverValues::of(w_);
        table_ = nullptr;  // the viewer takes it; a failed hand-over leaves it open
        hand_over(c, QStringLiteral("импорт файл"), file_, hv);
    }

    void fail(const core::Error& e) { ui::prompts().box(e.message(), QStringLiteral("ошибка"), ui::Icon::Stop); }
    // The text file is complete: kept for the editor when wanted.
    void written() { written_ = true; }

    Importexp& w_;
    // Members are initialised in the order of declaration, and path_ is computed from file_, so
    // file_ has to stand first.
    const QString file_, path_;
    const bool to_text_, to_table_, memo_;
    QString text_path_;
    Losses losses;

private:
    void drop_table() {
        if (table_) table_->session()->close(table_->area());
        table_ = nullptr;
    }
    tables::Cursor* table_ = nullptr;
    bool written_ = false;
};

// Reads the export twice: once whole to find the template line, then line by line, because the
// number of slots must be known before the first posting is laid out.
void slot_variant(Importexp& w, onec8::Start kind) {
    Run run(w);
    // Start
    if (!run.ask()) return;
    try {
        // First pass: the template line, then the export line by line.
        std::optional<QByteArray> tpl = onec8::template_line(core::read_file_bytes(run.path_));
        // Nothing has been created yet at this point, so returning leaves no text file behind.
        if (!tpl) {
            ui::prompts().box(QStringLiteral("нет строки шаблона"), QStringLiteral("ошибка"), ui::Icon::Stop);
            return;
        }
        std::unique_ptr<core::TextWriter> out = run.create_text();
        core::LineReader in(run.path_);
        const qint64 total = in.size();
        core::vars().set(QStringLiteral("c_eof"), core::Value::number(double(total), 12, 0));
        set_c_bof(0);
        // The sink gets a view into the builder's buffer and copies it to add the line end. It
        // holds out by reference, so the writer must outlive the calls to records.
        onec8::SlotRecords records(kind, *tpl, [&](QByteArrayView l) {
            QByteArray b = l.toByteArray();
            b.append(crlf);
            out->write_bytes(b);
        });
        // One slot becomes one data column: a template line with 12 TABs gives 22 slots, and t =
        // 22 for the table below.
        const int t = records.slot_total();
        tpl.reset();
        qint64 done = 0;
        ui::ProgressPacer pace;
        auto show = [&] {
            set_c_bof(done);
            ui::prompts().wait(progress_text(done, total) + QStringLiteral("\rидет запись текстового файла"));
        };
        while (!in.eof()) {
            const QByteArray line = onec8::clean_line(in.read_line());
            done += trim_blanks(line).size();
            if (pace.due()) show();
            records.line(line);
            core::poll_cancel();
        }
        pace.finish(show);
        // The last posting is still held in the slots, so it has to be flushed before the writer
        // is closed.
        records.finish();
        in.close();
        out->close();
        // Set only once the file is closed. An error before this sends the partial text to the
        // trash; an error while loading the table still leaves the text for the editor.
        run.written();
        run.losses.cells = records.dropped();
        // Second pass
        if (run.to_table_) {
            core::ErrorScope silent(core::ErrorMode::Silencing);
            w.fd().close();
            w.fd().open(run.text_path_);
            ui::prompts().wait_clear();
            tables::Cursor* c =
                run.memo_ ? analiz70n(w, true, run.text_path_, t) : analiz7n(w, true, run.text_path_, t);
            set_c_bof(0);
            // A null cursor means that analiz7n has already shown its error box, so the loading is
            // simply skipped.
            if (c) run.load_and_hand_over(*c, QStringLiteral("\rидет формирование таблицы"));
        }
    } catch (const core::Error& e) {
        run.fail(e);
    }
    // Stands behind the catch, so the losses counted up to an error are told as well.
    run.losses.tell();
}

}  // namespace

// The name is published in both places before the cursor is made, so they hold it even when
// creation fails and null is returned.
tables::Cursor* analiz7n(Importexp& w, bool, const QString&, int t) {
    const tables::FieldList fields = probe_layout(t, w.lmemo->isChecked());
    const QString name = core::unique_name();
    core::vars().declare_public(QStringLiteral("C_TABLE"), core::Value::text(name));
    w.set(QStringLiteral("c_table"), core::Value::text(name));
    try {
        return &tables::current_session().create_cursor(name, fields);
    } catch (const core::Error& e) {
        ui::prompts().box(error_box_text(e.number(), 3, e.message(), QStringLiteral("analiz7n"),
                                         QStringLiteral("CREATE CURSOR (c_table) FROM ARRAY")),
                          QStringLiteral("ошибка"), ui::Icon::Stop);
        return nullptr;
    }
}

tables::Cursor* analiz70n(Importexp& w, bool answer, const QString& file, int t) {
    return analiz7n(w, answer, file, t);
}

// Works without a template: the whole export is cleaned in memory, split into elements and
// gathered into free text.
void order18(Importexp& w) {
    Run run(w);
    // Start
    if (!run.ask()) return;
    try {
        std::unique_ptr<core::TextWriter> out = run.create_text();
        // First pass: the whole export, cleaned, split and gathered.
        QByteArray text = core::read_file_bytes(run.path_);
        for (const char* stage : onec8::stage_texts())
            ui::prompts().wait(QStringLiteral("ждите, идет преобразование данных\r") + QString::fromUtf8(stage));
        const QByteArray clean = onec8::clean_export(text);
        // Releases the raw bytes early. clean has to stay, since the elements are views into it.
        text = QByteArray();
        const std::vector<QByteArrayView> elements = onec8::split_elements(clean);
        onec8::FreeTextRecords records([&](QByteArrayView l) {
            QByteArray b = l.toByteArray();
            b.append(crlf);
            out->write_bytes(b);
        });
        const qint64 n = qint64(elements.size());
        ui::ProgressPacer pace;
        for (qint64 k = 0; k < n; ++k) {
            if (pace.due()) {
                // k elements are done before this one: with n = 200 and k = 50 the text says 149
                // left and 25% done. n is above zero inside the loop, so the division holds.
                ui::prompts().wait(QStringLiteral("осталось обработать ") + core::str(double(n - k - 1), 10) +
                                   QStringLiteral("\r% обработано ") +
                                   core::str(std::round(double(k) / double(n) * 100.0), 10) + u'%');
            }
            records.element(elements[size_t(k)]);
            core::poll_cancel();
        }
        records.finish();
        out->close();
        run.written();
        ui::prompts().wait_clear();
        // Second pass: a table only when one is wanted.
        core::ErrorScope silent(core::ErrorMode::Silencing);
        if (run.to_table_) {
            if (run.memo_)
                w.analiz70(true, run.text_path_);
            else
                w.analiz7(true, run.text_path_);
            // The table is looked up by the name left in the window's c_table, not by a return
            // value; when no cursor is found, the load is left out.
            if (tables::Cursor* c = tables::current_session().cursor(w.get(QStringLiteral("c_table")).as_string()))
                run.load_and_hand_over(*c, QString());
        }
    } catch (const core::Error& e) {
        run.fail(e);
    }
    run.losses.tell();
}

// The start kind decides how a start line is recognised, whether its date is cut to ten characters
// and when a text cell moves on to a new slot.
void order19(Importexp& w) { slot_variant(w, onec8::Start::DateTime); }

void order20(Importexp& w) { slot_variant(w, onec8::Start::Date); }

}  // namespace textimport
