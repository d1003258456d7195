/*
 * Turns an accounting register's text into a local table and opens it for browsing. The text is
 * read twice: ShapeMeter finds the number and width of the text columns, then RegisterPlacer puts
 * the cells into a work table of that shape. Columns that stayed unused are dropped, the rest are
 * copied byte for byte into the imported table in a new order, and a search text is built from
 * them, either in that table or in a separate one. Rows that could not be written are counted
 * across the steps and reported at the end.
 */
#include "import/order9.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/textfile.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "import/cells.h"
#include "import/imported_table.h"
#include "import/importexp.h"
#include "import/materiality.h"
#include "import/search_text.h"
#include "shell/errorhan.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/record_batch.h"
#include "tables/record_blocks.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QDateEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>

namespace textimport {

namespace {

QString pass_text(bool first, qint64 done, qint64 total) {
    // A total of zero shows 0.00 instead of dividing by it; 250 of 1000 bytes shows 25.00.
    const double pct = total > 0 ? core::round_half_away(double(done) / double(total) * 100.0, 2) : 0.0;
    return (first ? QStringLiteral("первый этап (анализ структуры записей)")
                  : QStringLiteral("второй этап (формирование карточки)")) +
           u'\r' + QStringLiteral("обработано байт ") + QString::number(pct, 'f', 2) + u'%';
}

QString left_text(const QString& what, int left) {
    return what + u'\r' + QStringLiteral("осталось обработать ") + QString::number(left);
}

// Where a work column's bytes go in the imported table.
struct Move {
    int from, to, width;
};

void put_number(char* rec, const tables::Field& f, qint64 n) {
    char buf[32];
    const int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    // Right-aligned, as numeric fields are stored: 42 in a field of width 20 fills its last two
    // bytes. A number too long for the field is not written at all, so a cut value can't pass for
    // a real one.
    if (len <= f.width) std::memcpy(rec + f.offset + f.width - len, buf, size_t(len));
}

void put_text(char* rec, const tables::Field& f, QByteArrayView bytes) {
    // Left-aligned and cut to the field width. The bytes after a shorter text are left as they
    // were, so the record has to arrive blank.
    std::memcpy(rec + f.offset, bytes.data(), size_t(std::min<qsizetype>(bytes.size(), f.width)));
}

// Appends records in batches of about 4 MB; failed batches are counted. The
// memo batches are kept by the steps themselves.
struct Batch : tables::RecordBatch {
    explicit Batch(tables::DbfFile& f) : RecordBatch(f, 4 << 20, false) {}
    // To be called after each filled record. It writes only when the batch is full, so the last
    // partial batch needs an explicit flush() before failed() is read.
    void done() {
        if (full()) flush_counting();
    }
    void flush() { flush_counting(); }
};

// Publishes the hand-over values and opens brow41 on the selected table.
void hand_over_brow41(Importexp& w, tables::Cursor& c, const QString& file) {
    hand_over(c, QStringLiteral("имп.файл"), file, HandOverValues::of(w), QStringLiteral("brow41"));
}

}  // namespace

RegisterPeriod register_period(Importexp& w) {
    RegisterPeriod p;
    const QDate b = w.TXTDate1->date(), e = w.TXTDate2->date();
    // A date that isn't valid leaves that end of the period at its default; the two ends are
    // independent.
    if (b.isValid()) p.begin = b.toJulianDay();
    if (e.isValid()) p.end = e.toJulianDay();
    return p;
}

RegisterPeriod publish_register_period(Importexp& w) {
    const RegisterPeriod period = register_period(w);
    core::vars().declare_public(QStringLiteral("mmd_begin"), core::Value::date_jd(period.begin));
    core::vars().declare_public(QStringLiteral("mmd_end"), core::Value::date_jd(period.end));
    return period;
}

tables::FieldList register_audit_columns() {
    // The imported table's audit columns with mtext2 between the turnovers and vib.
    tables::FieldList f = audit_columns(false);
    // If there were no vib, find_if would give the end of the list and mtext2 would simply come
    // last.
    const auto vib =
        std::find_if(f.begin(), f.end(), [](const tables::FieldSpec& c) { return c.name == QLatin1String("vib"); });
    f.insert(vib, tables::make_field(QStringLiteral("mtext2"), 'M'));
    return f;
}

tables::FieldList c_fields(const tables::FieldList& work) {
    tables::FieldList head, ss, poles;
    for (const tables::FieldSpec& f : work) {
        const QString n = f.name.toLower();
        if (n == QLatin1String("num") || n == QLatin1String("parent"))
            head.push_back(f);
        else if (n.startsWith(QLatin1String("c_ss")))
            ss.push_back(f);
        else
            poles.push_back(f);
    }
    // For example num, parent, pole1, pole2, pole3, c_ss1, c_ss2 becomes num, parent, c_ss1,
    // pole1, pole2, c_ss2, pole3. Only a remaining c_ss1 moves ahead of the poles; if it was
    // dropped, the other c_ss columns all follow the first two poles.
    tables::FieldList out = head;
    size_t first_ss = 0;
    if (!ss.empty() && ss[0].name.toLower() == QLatin1String("c_ss1")) {
        out.push_back(ss[0]);
        first_ss = 1;
    }
    // Fewer than two pole columns may have survived, so the count is bounded before indexing.
    const size_t early = std::min<size_t>(2, poles.size());
    for (size_t i = 0; i < early; ++i) out.push_back(poles[i]);
    for (size_t i = first_ss; i < ss.size(); ++i) out.push_back(ss[i]);
    for (size_t i = early; i < poles.size(); ++i) out.push_back(poles[i]);
    return out;
}

void order9(Importexp& w) {
    core::Vars& v = core::vars();
    ui::Prompts& p = ui::prompts();
    // Enabled again for the distribution after the import.
    for (QWidget* c : std::initializer_list<QWidget*>{w.Command1, w.TXTDate1, w.TXTDate2}) c->setEnabled(true);
    // 16: the window minimized while it works
    p.status_visible(false);
    // Read before minimizing, so that the guard brings back the window on every way out but leaves
    // one that was already minimized as it was.
    const bool was_minimized = w.isMinimized();
    w.showMinimized();
    core::ScopeExit restore([&w, was_minimized] {
        if (!was_minimized) w.showNormal();
    });

    const QString file = w.tabl_str->text().trimmed();
    core::LineReader& fd = w.fd();
    // Kept because the reader is closed and opened again on the same file for the second pass.
    const QString path = fd.path();
    const RegisterPeriod period = publish_register_period(w);
    const qint64 total = c_eof();

    // 3, 4: the first pass measures the records.
    ShapeMeter meter(period, true);
    qint64 done = 0;
    ui::ProgressPacer pacer;
    // Runs one full reading of the file. line_fn returns the number of bytes to add to the
    // progress, and done starts from zero each time. Both passes go through prepare_register_line,
    // so the widths measured in the first fit the cells placed in the second. The view given to
    // line_fn ends with the turn, since prepared is local to it.
    auto pass = [&](bool first, const std::function<qsizetype(QByteArrayView)>& line_fn) {
        done = 0;
        while (fd.is_open() && !fd.eof()) {
            const QByteArray prepared = prepare_register_line(fd.read_line());
            done += line_fn(prepared);
            if (pacer.due()) p.wait(pass_text(first, done, total));
            core::poll_cancel();
        }
        if (pacer.held()) p.wait(pass_text(first, done, total));
    };
    pass(true, [&](QByteArrayView l) { return meter.add_line(l); });
    const RegisterShape shape = meter.finish();

    // 5: the first work table.
    const int poles = shape.pole_count();
    // At least 1, so that the pole columns have a usable width even if nothing was measured.
    const int width = std::max(shape.pole_width(), 1);
    // The order here is relied on by index below: num is 0, parent 1, pole i is 1 + i and c_ss i
    // is 1 + poles + i. With 3 poles, pole3 is field 4 and c_ss1 is field 5.
    tables::FieldList work_fields{tables::make_field(QStringLiteral("num"), 'N', 20),
                                  tables::make_field(QStringLiteral("parent"), 'C', 15)};
    for (int i = 1; i <= poles; ++i)
        work_fields.push_back(tables::make_field(QStringLiteral("pole%1").arg(i), 'C', width));
    for (int i = 1; i <= register_ss_columns; ++i)
        work_fields.push_back(tables::make_field(QStringLiteral("c_ss%1").arg(i), 'C', 50));
    tables::Session& session = tables::current_session();
    const QString work_alias = core::unique_name();
    tables::Cursor* work = &session.create_cursor(work_alias, work_fields);
    tables::TempCursor close_work(session, work_alias);

    // 7 to 10: the second pass places the cells.
    tables::DbfFile& wf = work->file();
    const tables::Field& f_num = wf.field(0);
    const tables::Field& f_parent = wf.field(1);
    Batch rows(wf);
    PlacerRules rules;
    rules.pole_count = poles;
    rules.period = period;
    // Called by the placer for each finished record. r.poles and r.ss are used from index 1, in
    // step with the column names, and empty cells are skipped. parent gets a fresh unique name per
    // record, cut to the field's 15 bytes if longer.
    RegisterPlacer placer(rules, [&](const RegisterRecord& r) {
        char* rec = rows.next();
        put_number(rec, f_num, r.num);
        put_text(rec, f_parent, core::unique_name().toLatin1());
        for (int i = 1; i <= poles; ++i)
            if (!r.poles[size_t(i)].isEmpty()) put_text(rec, wf.field(1 + i), r.poles[size_t(i)]);
        for (int i = 1; i <= register_ss_columns; ++i)
            if (!r.ss[size_t(i)].isEmpty()) put_text(rec, wf.field(1 + poles + i), r.ss[size_t(i)]);
        rows.done();
    });
    // Closing and opening puts the reader back at the start of the file; without it the second
    // pass would find the end and place nothing.
    fd.close();
    fd.open(path);
    pass(false, [&](QByteArrayView l) {
        placer.add_line(l);
        return l.size();
    });
    // Must come before the flush, so that a record the placer still hands over here gets into the
    // last batch.
    placer.finish();
    rows.flush();

    // 11: the columns never used go.
    p.wait(QStringLiteral("удаляю пробелы в числовых полях"));
    // num and parent stay whether used or not. The rest keep the work table's order, which
    // c_fields expects and the search text follows.
    tables::FieldList kept{work_fields[0], work_fields[1]};
    for (int i = 1; i <= poles; ++i) {
        p.wait(left_text(QStringLiteral("удаляю пустые поля таблицы proc"), poles - i + 1));
        if (placer.pole_used(i)) kept.push_back(work_fields[size_t(1 + i)]);
    }
    for (int i = 1; i <= register_ss_columns; ++i) {
        p.wait(left_text(QStringLiteral("удаляю пустые поля таблицы c_ss"), register_ss_columns - i + 1));
        if (placer.ss_used(i)) kept.push_back(work_fields[size_t(1 + poles + i)]);
    }
    p.wait(QStringLiteral("делаю преобразование таблицы в карточку для аудита"));
    fd.close();

    // 12, 13: the imported table in the register layout.
    tables::FieldList layout = c_fields(kept);
    // Taken before the audit columns are added: the first data_count fields have a source in the
    // work table, the ones after it have none and are not copied.
    const size_t data_count = layout.size();
    for (const tables::FieldSpec& a : register_audit_columns()) layout.push_back(a);
    const QString alias = core::unique_name();
    tables::Cursor* table = nullptr;
    // Each at() names the step about to run, so that the error box can tell which one failed.
    core::StepTrail trail(QStringLiteral("order9"));
    // Starts with the rows the work table lost, final since the flush above; the copy and the
    // separate search table add theirs.
    qint64 not_stored = rows.failed();
    try {
        trail.at(1, QStringLiteral("CREATE CURSOR (c_table) (c_fields)"));
        table = &session.create_cursor(alias, layout);
        trail.at(2, QStringLiteral("APPEND FROM (work)"));
        p.status_visible(true);
        p.wait(QStringLiteral("ждите, идет обработка (формирование карточки счета)"));
        tables::DbfFile& tf = table->file();
        std::vector<Move> moves;
        for (size_t i = 0; i < data_count; ++i) {
            const tables::Field& to = tf.field(int(i));
            // Looked up by name because c_fields changed the order. Both tables were made from the
            // same field definitions, so the target's width holds for the source too and the bytes
            // can be copied without conversion.
            const tables::Field& from = wf.field(wf.field_index(to.name));
            moves.push_back(Move{from.offset, to.offset, to.width});
        }
        Batch out(tf);
        const qint64 n = wf.record_count();
        QByteArray buf;
        ui::ProgressPacer status;
        tables::read_blocks(
            wf, 1, n, buf,
            [&](const char* block, qint64 first, qint64 got) {
                for (qint64 k = 0; k < got; ++k) {
                    const char* src = block + k * wf.record_length();
                    char* dst = out.next();
                    for (const Move& m : moves) std::memcpy(dst + m.to, src + m.from, size_t(m.width));
                    out.done();
                }
                // first + got - 1 is the last record of the block: a block of 500 starting at
                // record 1 reports 500.
                if (status.due()) w.Ponstatus1->drawstatus(double(first + got - 1), double(n), alias);
                core::poll_cancel();
            },
            4 << 20);
        out.flush();
        not_stored += out.failed();
        p.status_visible(false);
        p.wait(QStringLiteral("работа сделана"));
    } catch (const core::Error& e) {
        p.status_visible(false);
        p.box(error_box_text(e, trail), QStringLiteral("ошибка"), ui::Icon::Stop);
        // table is set only once the cursor exists, so a failed creation closes nothing, while a
        // failed copy doesn't leave a half-filled table behind.
        if (table && session.cursor(alias)) session.close(alias);
        return;
    }
    // wf, f_num, f_parent and rows all refer to this table's file and must not be used from here
    // on.
    close_work.close();
    w.set(QStringLiteral("c_table"), core::Value::text(alias));

    // 14: the search text.
    const bool in_table = p.box(QStringLiteral("полнотекстный поиск добавить в таблицу"), QStringLiteral("сообщение"),
                                ui::Icon::Exclamation, ui::Buttons::YesNo) == ui::Answer::Yes;
    use_slash_dates(*table);
    try {
        trail.at(3, QStringLiteral("mtext2 = mtext2 + (search text)"));
        tables::DbfFile& tf = table->file();
        // Every data column of the work table's order (num, parent, poles, c_ss).
        std::vector<const tables::Field*> cols;
        for (const tables::FieldSpec& k : kept) cols.push_back(&tf.field(tf.field_index(k.name)));
        const int mtext2 = tf.field_index(QStringLiteral("mtext2"));
        tables::Cursor* search = nullptr;
        const QString search_alias = core::unique_name();
        if (!in_table) {
            // num is the link back: each search row carries the num of the record its text was
            // built from.
            search = &session.create_cursor(search_alias, {tables::make_field(QStringLiteral("num"), 'N', 20),
                                                           tables::make_field(QStringLiteral("mtext2"), 'M')});
        }
        const qint64 n = tf.record_count();
        QByteArray rec(tf.record_length(), ' '), text;
        ui::ProgressPacer wait;
        std::unique_ptr<Batch> sbatch = search ? std::make_unique<Batch>(search->file()) : nullptr;
        if (search)
            search->file().begin_memo_batch();
        else
            tf.begin_memo_batch();
        std::vector<std::pair<qint64, QByteArray>> rewrite;
        // Writes the collected records back to the imported table. The memo batch is ended first,
        // so the texts are complete before the records that point to them are written, and a new
        // one is begun at the end. A batch is therefore open again whenever this returns.
        auto write_back = [&] {
            tf.end_memo_batch();
            // Runs of consecutive records go out in one write each.
            QByteArray run;
            qint64 run_first = 0, run_n = 0;
            for (auto& [r, bytes] : rewrite) {
                // Records 5, 6, 7, 9 go out as two writes, three records from 5 and one from 9.
                // The last run is written after the loop.
                if (run_n > 0 && r != run_first + run_n) {
                    tf.write_records(run_first, run_n, run.constData());
                    run.clear();
                    run_n = 0;
                }
                if (run_n == 0) run_first = r;
                run.append(bytes);
                ++run_n;
            }
            if (run_n > 0) tf.write_records(run_first, run_n, run.constData());
            rewrite.clear();
            tf.begin_memo_batch();
        };
        const int len = tf.record_length();
        QByteArray block;
        tables::read_blocks(tf, 1, n, block, [&](char* b, qint64 first, qint64 got) {
            for (qint64 k = 0; k < got; ++k) {
                const qint64 r = first + k;
                // Worked on as a copy, because encode changes the record while the block is still
                // being read.
                std::memcpy(rec.data(), b + k * len, size_t(len));
                text.clear();
                for (const tables::Field* f : cols) {
                    const QByteArrayView raw(rec.constData() + f->offset, f->width);
                    // A TAB follows every cell, the last and the empty ones included, so positions
                    // stay countable: 1, ab, an empty cell and x give 1 TAB ab TAB TAB x TAB.
                    text.append(trim_blanks(raw));
                    text.append(tab);
                }
                if (search) {
                    char* srec = sbatch->next();
                    // Copied as raw bytes, which works because num is numeric with width 20 in
                    // both tables.
                    std::memcpy(srec + search->file().field(0).offset, rec.constData() + tf.field(0).offset,
                                size_t(tf.field(0).width));
                    search->file().encode(srec, 1, core::Value::binary(text));
                    if (sbatch->stored() + 1 >= 0 && r % 4096 == 0) {
                        // The same order as in write_back: memo batch ended, records flushed, next
                        // batch begun. done() is not called for this table, so its records are
                        // flushed here and after the loop.
                        search->file().end_memo_batch();
                        sbatch->flush();
                        search->file().begin_memo_batch();
                    }
                } else {
                    tf.encode(rec.data(), mtext2, core::Value::binary(text));
                    // Keeps the whole record, not just the memo field, since write_records
                    // replaces complete records. The stored copy stays as it is when rec is filled
                    // again, because data() detaches it.
                    rewrite.emplace_back(r, rec);
                    if (rewrite.size() >= 4096) write_back();
                }
                if (wait.due()) p.wait(rows_left_text(n - r));
                core::poll_cancel();
            }
        });
        if (search) {
            search->file().end_memo_batch();
            sbatch->flush();
            not_stored += sbatch->failed();
            finish_table(*search, search->reccount());
            HandOverValues values = HandOverValues::of(w);
            hand_over(*search, QStringLiteral("имп.файл"), file, values);
        } else {
            // Writes the last records, fewer than 4096 or none. It leaves a memo batch open, which
            // the next line ends.
            write_back();
            tf.end_memo_batch();
        }
    } catch (const core::Error& e) {
        // No return here: the data columns were complete before this step, so the table is still
        // handed over after the message.
        p.box(error_box_text(e, trail), QStringLiteral("ошибка"), ui::Icon::Stop);
    }

    // 15: the journal's fields offered for the distribution
    list_journal_fields(w, *table);
    core::set_default_folder(shell::program_folder());
    // Set before brow41 is opened, so that the form finds the value when it starts.
    v.set(handover::tmpsubst, w.get(handover::a5));
    hand_over_brow41(w, *table, file);
    if (not_stored > 0) p.wait(QStringLiteral("Не записано в таблицу строк: %1").arg(not_stored), 5);
}

}  // namespace textimport
