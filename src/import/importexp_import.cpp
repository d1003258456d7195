// The import button, its dispatch table, the structure probes and the flat
// import to a local table.
#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/variants.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "shell/errorhan.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

namespace textimport {

namespace {

qsizetype counted_length(QByteArrayView line) {
    const QByteArrayView t = trim_blanks(line);
    qsizetype n = 0;
    for (char c : t)
        if (c != back_quote) ++n;
    return n;
}

// True unless the file looks like UTF-8 text and the user chooses not to go on.
bool encoding_confirmed(const QString& path, const QString& shown) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !core::looks_like_utf8(f.read(1 << 20))) return true;
    return ui::prompts().box(
               QStringLiteral("Файл %1 похож на текст в кодировке UTF-8, а импорт читает файлы в кодировке "
                              "Windows-1251: русские буквы будут искажены.\rПродолжить импорт?")
                   .arg(QDir::toNativeSeparators(shown)),
               QStringLiteral("сообщение"), ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
}

}  // namespace

void Importexp::not_available(const QString& what) {
    ui::prompts().box(QStringLiteral("%1: этот вариант пока недоступен в этой версии программы.").arg(what),
                      QStringLiteral("сообщение"), ui::Icon::Information);
}

void Importexp::Command8_click() {
    core::Vars& v = core::vars();
    const QString file = tabl_str->text().trimmed();
    // 1: a file must be chosen
    if (file.isEmpty()) {
        ui::prompts().box(QStringLiteral("Вы не выбрали файл"), QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    // 2: Esc stops, the status line shows
    core::EscInterrupts esc;
    ui::prompts().status_visible(true);
    Ponstatus1->pIndicatorStyle = QStringLiteral("||");
    v.declare_public(QStringLiteral("obar"), core::Value::object(Ponstatus1));
    v.declare_public(QStringLiteral("c_k"), core::Value::text(QString()));
    // 3: the session settings an import relies on are session 1's defaults
    // (Init). Some imports leave slash dates behind after their search texts;
    // every import starts again from day.month.year.
    {
        tables::Session& s1 = tables::session(1);
        if (s1.edit_settings().forms.date_mark != core::TextForms::DateMark::German) {
            s1.edit_settings().forms.date_mark = core::TextForms::DateMark::German;
            if (&tables::current_session() == &s1) s1.apply();
        }
    }
    // 4: scratch values for the variants.
    core::PrivateScope scratch;
    for (const char* n : {"n_num", "n_nstr"}) scratch.declare(QLatin1String(n), core::Value::number(0, 10, 0));
    for (const char* n : {"nstr_subst", "i"}) scratch.declare(QLatin1String(n), core::Value::number(1, 10, 0));
    for (const char* n : {"icpfile", "c_accdtid", "c_accktid", "c_proc", "c_cname", "ss"})
        scratch.declare(QLatin1String(n), core::Value::text(QString()));
    scratch.declare(QStringLiteral("d_date"), core::Value::empty_date());
    // 5: the file's size and position
    v.declare_public(QStringLiteral("c_eof"), core::Value::number(0, 12, 0));
    v.declare_public(QStringLiteral("c_bof"));
    core::ScopeExit release([this] {
        fd().close();
        for (const char* n : {"c_eof", "c_bof", "fd"})
            if (core::vars().exists(QLatin1String(n))) core::vars().release(QLatin1String(n));
    });
    v.set(handover::tmpworkdir, get(handover::a4));
    core::set_default_folder(workdir());
    tables::set_current_session(int(get(handover::a2).as_double()));
    // 6: an export that cannot be opened is named, and nothing is made; the
    // status line shown for the import goes again, not left with old progress.
    core::ScopeExit hide_status([] { ui::prompts().status_visible(false); });
    if (QFileInfo(core::resolve_path(file)).isDir()) {
        ui::prompts().box(QStringLiteral("Вы выбрали папку, а не файл:\r%1").arg(QDir::toNativeSeparators(file)),
                          QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    try {
        fd_.open(core::resolve_path(file));
    } catch (const core::Error& e) {
        ui::prompts().box(
            QStringLiteral("Файл %1 не открывается:\r%2").arg(QDir::toNativeSeparators(file), e.message()),
            QStringLiteral("ошибка"), ui::Icon::Stop);
        return;
    }
    // An export saved as UTF-8 would be read as garbled Windows-1251 text.
    if (!encoding_confirmed(core::resolve_path(file), file)) return;
    hide_status.release();
    v.declare_public(QStringLiteral("fd"), core::Value::number(1, 1, 0));
    v.set(QStringLiteral("c_eof"), core::Value::number(double(fd_.size()), 12, 0));
    // 7: the chosen variant
    dispatch(int(v.get(QStringLiteral("nfil")).as_double()), int(v.get(QStringLiteral("nfiltype")).as_double()));
}

void Importexp::dispatch(int nfil, int nfiltype) {
    // The variant's wait messages go with it, also after an error or Esc.
    ui::WaitScope waits;
    const VariantPair* d = variants_of(FileType(nfiltype));
    if (!d) return;
    const bool server = Target(nfil) == Target::server;
    const char* name = server ? d->server_name : d->local_name;
    if (!name) {
        // A pair without a variant says so instead of doing nothing.
        if (server)
            ui::prompts().box(QStringLiteral("для этого типа файла импорт в SQL server не предусмотрен"),
                              QStringLiteral("сообщение"), ui::Icon::Information);
        return;
    }
    if (d->close_before) fd_.close();
    if (const Variant& run = server ? d->server : d->local) {
        run(*this);
        return;
    }
    const QString target =
        server ? QStringLiteral("Импорт текста в SQL server") : QStringLiteral("Импорт текста в .dbf");
    not_available(QStringLiteral("%1 (%2, %3)").arg(file_type_name(d->type), target, QLatin1String(name)));
}

// ---- structure probes

void Importexp::probe(const QString& path, qint64 max_lines, bool plan1) {
    core::Vars& v = core::vars();
    // 1: the period of the window.
    v.declare_public(QStringLiteral("mmd_begin"), core::Value::date(TXTDate1->date()));
    v.declare_public(QStringLiteral("mmd_end"), core::Value::date(TXTDate2->date()));
    // 2: from the start of the file.
    const qint64 total = c_eof();
    fd_.close();
    fd_.open(path);
    v.set(QStringLiteral("c_bof"), core::Value::number(0, 12, 0));
    qint64 bytes = 0, lines = 0;
    int most = 0, widest = 0;
    ui::ProgressPacer wait;
    std::vector<QByteArrayView> cells;
    // 3, 4: the lines measured
    while (!fd_.eof()) {
        const QByteArray line = fd_.read_line();
        if (wait.due()) ui::prompts().wait(probe_progress_text(bytes, total));
        bytes += counted_length(line);
        // The server probe counts TAB cells whatever separator the import uses later.
        most = std::max(most, probe_cell_count(line, plan1 ? tab : separator_));
        if (plan1) {
            // The longest cell, trimmed, sizes the work table's columns.
            QByteArray clean = trim_blanks(line).toByteArray();
            clean.replace('`', QByteArray());
            split_cells(trim_blanks(clean), tab, cells);
            for (QByteArrayView c : cells) widest = std::max(widest, int(trim_blanks(c).size()));
        }
        core::poll_cancel();
        if (max_lines > 0 && ++lines >= max_lines) break;
    }
    if (wait.held()) ui::prompts().wait(probe_progress_text(bytes, total));
    // 5: the cell count published
    fd_.close();
    v.declare_public(QStringLiteral("N_TAB"), core::Value::number(most, 10, 0));
    set(QStringLiteral("n_tab"), core::Value::number(std::max(most, 1), 10, 0));
    // 6: the work table
    tables::FieldList fields;
    QString name = core::unique_name();
    if (plan1) {
        const int width = widest > 250 ? 245 : std::max(widest, 1);
        for (int i = 1; i <= std::max(most, 1); ++i)
            fields.push_back(tables::FieldSpec{QStringLiteral("pole%1").arg(i), 'C', width, 0});
        v.declare_public(QStringLiteral("C_TABLE"), core::Value::text(QStringLiteral("plan1")));
    } else {
        fields = probe_layout(most, probing_memo_);
        v.declare_public(QStringLiteral("C_TABLE"), core::Value::text(name));
    }
    set(QStringLiteral("c_table"), core::Value::text(name));
    try {
        tables::current_session().create_cursor(plan1 ? QStringLiteral("plan1") : name, fields);
        v.declare_public(QStringLiteral("n_alias"), core::Value::number(double(fields.size()), 10, 0));
    } catch (const core::Error& e) {
        ui::prompts().box(
            error_box_text(e.number(), 6, e.message(), plan1 ? QStringLiteral("analiz5") : QStringLiteral("analiz7"),
                           QStringLiteral("CREATE CURSOR (c_table) FROM ARRAY")),
            QStringLiteral("ошибка"), ui::Icon::Stop);
    }
    // 7: open again for the caller's pass, whether or not the table was made.
    fd_.open(path);
    v.set(QStringLiteral("c_bof"), core::Value::number(0, 12, 0));
}

void Importexp::analiz7(bool, const QString& path) {
    probing_memo_ = lmemo->isChecked();
    probe(path, 0, false);
}

void Importexp::analiz70(bool, const QString& path) {
    probing_memo_ = lmemo->isChecked();
    probe(path, 1000, false);
}

void Importexp::analiz5(bool) { probe(core::resolve_path(tabl_str->text().trimmed()), 0, true); }

// ---- the flat import to a local table

void Importexp::order6() {
    core::Vars& v = core::vars();
    // 1: failing statements are skipped while the import runs.
    core::ErrorScope silent(core::ErrorMode::Silencing);
    // 2
    const bool back =
        ui::prompts().box(QStringLiteral("импорт производить по карретке {`}?"), QStringLiteral("сообщение"),
                          ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
    separator_ = back ? back_quote : tab;
    // 3
    ui::prompts().status_visible(false);
    const bool to_table = Check2->isChecked();
    const bool to_text = Check1->isChecked();
    const QString file = tabl_str->text().trimmed();
    const QString path = core::resolve_path(file);
    // 4
    QString text_path;
    std::unique_ptr<core::TextWriter> text;
    if (to_text) {
        text_path = workdir() + core::unique_name() + QStringLiteral(".txt");
        text = std::make_unique<core::TextWriter>(text_path);
    }
    // 5, 6: the table, only when it is wanted. Every line is probed, in both
    // modes and for "Memo" too, so that no cell finds no column.
    tables::Cursor* table = nullptr;
    tables::TempCursor drop;
    if (to_table) {
        analiz7(back, path);
        table = tables::current_session().cursor(get(QStringLiteral("c_table")).as_string());
        if (table) {
            drop.hold(*table);
            try {
                add_audit_columns(*table, back);
            } catch (const core::Error&) {
                // Silenced as the import's other failing steps are.
            }
        }
    }
    // 7
    core::set_default_folder(shell::program_folder());
    // 8
    const qint64 total = qint64(v.get_or(QStringLiteral("c_eof"), core::Value::number(0)).as_double());
    qint64 done = 0;
    ui::ProgressPacer wait;
    std::unique_ptr<RowWriter> rows;
    QString write_failure, text_failure;
    if (table) {
        try {
            rows = std::make_unique<RowWriter>(*table);
        } catch (const core::Error& e) {
            write_failure = e.message();
        }
    }
    std::vector<QByteArrayView> cells;
    auto show = [&] {
        v.set(QStringLiteral("c_bof"), core::Value::number(double(done), 12, 0));
        ui::prompts().wait(progress_text(done, total));
    };
    while (write_failure.isEmpty() && fd_.is_open() && !fd_.eof()) {
        const QByteArray raw = fd_.read_line();
        const QByteArrayView line = strip_leading(raw, separator_);
        done += trim_blanks(line).size();
        if (wait.due()) show();
        split_cells(line, separator_, cells);
        // A failed write (a full disk) ends the import at once.
        if (rows && !rows->add_or_fail(cells, line, write_failure)) break;
        if (text) {
            try {
                for (QByteArrayView c : cells) text->write_bytes(c.toByteArray());
                text->write_bytes(QByteArrayLiteral("\r\n"));
            } catch (const core::Error& e) {
                text_failure = e.message();
                break;
            }
        }
        core::poll_cancel();
    }
    if (wait.held()) show();
    v.set(QStringLiteral("c_bof"), core::Value::number(double(done), 12, 0));
    qint64 not_stored = 0;
    if (rows) {
        try {
            rows->finish();
        } catch (const core::Error& e) {
            if (write_failure.isEmpty()) write_failure = e.message();
        }
        not_stored = rows->failed();
    }
    if (text) {
        try {
            text->close();
        } catch (const core::Error& e) {
            if (text_failure.isEmpty()) text_failure = e.message();
        }
    }
    if (!text_failure.isEmpty()) {
        // A cut text file is not left to pass for the whole export.
        text.reset();
        QFile::remove(text_path);
        const QString why =
            text_failure + u'\r' +
            QStringLiteral("Текстовый файл %1 записан не полностью и удалён.").arg(QDir::toNativeSeparators(text_path));
        if (table && write_failure.isEmpty()) {
            write_failure = why;  // the box below says what became of the table
        } else if (!table) {
            ui::prompts().box(why + QStringLiteral("\rИмпорт остановлен."), QStringLiteral("ошибка"), ui::Icon::Stop);
            return;
        }
    }
    if (!write_failure.isEmpty()) {
        const bool kept = table && rows && rows->consistent();
        ui::prompts().box(write_failure_text(write_failure, rows ? rows->rows() : 0, kept), QStringLiteral("ошибка"),
                          ui::Icon::Stop);
        if (!kept) return;  // the temporary table goes with its files
    }
    // 9
    if (table) {
        finish_table(*table, rows ? rows->rows() : 0);
        const HandOverValues w = HandOverValues::of(*this);
        drop.hand_over();  // the viewer takes it; a failed hand-over leaves it open
        hand_over(*table, QStringLiteral("импорт файл"), file, w);
        if (not_stored > 0) ui::prompts().wait(QStringLiteral("Не записано в таблицу строк: %1").arg(not_stored), 5);
    }
    // 10
    if (to_text && text_failure.isEmpty())
        ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(text_path)});
}

}  // namespace textimport
