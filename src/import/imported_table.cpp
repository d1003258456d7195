/*
 * Lays out the import table, fills it with rows, finishes its numbering and index, and opens a
 * viewer on it. RowWriter builds records in the buffers of a RecordStream and hands them over in
 * blocks, closing the memo batch before each block. finish_table then numbers the rows no writer
 * numbered and builds the num index from record numbers alone, so it has to run after the rows are
 * stored. hand_over publishes the variables the viewer reads before opening it. The remaining
 * functions compose messages and exchange progress values.
 */
#include "import/imported_table.h"

#include "core/text_load_progress.h"

#include "suite/hand_over_names.h"
#include "ui/form.h"

#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "shell/errorhan.h"
#include "tables/collation.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/dbf_file_append.h"
#include "tables/order.h"
#include "tables/record_blocks.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <cmath>
#include <cstring>

namespace textimport {

namespace {}  // namespace

tables::FieldList probe_layout(int n, bool memo) {
    tables::FieldList f;
    // A count of 0 or less still gives one pole column.
    n = std::max(n, 1);
    for (int i = 1; i <= n; ++i)
        f.push_back(memo ? tables::make_field(QStringLiteral("pole%1").arg(i), 'M')
                         : tables::make_field(QStringLiteral("pole%1").arg(i), 'C', 245));
    f.push_back(tables::make_field(QStringLiteral("mtext2"), 'M'));
    f.push_back(tables::make_field(QStringLiteral("num"), 'N', 20));
    f.push_back(tables::make_field(QStringLiteral("parent"), 'C', 15));
    return f;
}

tables::FieldList audit_columns(bool back_quote) {
    return {
        back_quote ? tables::make_field(QStringLiteral("pro"), 'C', 10)
                   : tables::make_field(QStringLiteral("proc"), 'C', 100),
        tables::make_field(QStringLiteral("primo"), 'M'),
        tables::make_field(QStringLiteral("da"), 'N', 1),
        tables::make_field(QStringLiteral("net"), 'N', 1),
        tables::make_field(QStringLiteral("otvet"), 'M'),
        tables::make_field(QStringLiteral("inoe"), 'M'),
        tables::make_field(QStringLiteral("oborus_d"), 'N', 20, 2),
        tables::make_field(QStringLiteral("oborus_k"), 'N', 20, 2),
        tables::make_field(QStringLiteral("vib"), 'N', 1),
        tables::make_field(QStringLiteral("doc"), 'C', 8),
    };
}

void add_audit_columns(tables::Cursor& c, bool back_quote) {
    // Collected first so that the table is altered once for all the columns.
    std::vector<tables::ColumnChange> changes;
    for (const tables::FieldSpec& f : audit_columns(back_quote)) {
        tables::ColumnChange ch;
        ch.kind = tables::ColumnChange::Kind::Add;
        ch.field = f;
        changes.push_back(ch);
    }
    c.alter(changes);
}

// ---- RowWriter

RowWriter::RowWriter(tables::Cursor& c) : c_(c), f_(c.file()) {
    for (int i = 0; i < f_.field_count(); ++i) {
        const tables::Field& fl = f_.field(i);
        const QString n = fl.name.toLower();
        if (n.startsWith(QLatin1String("pole"))) {
            bool ok = false;
            const int k = n.mid(4).toInt(&ok);
            // Accepts pole columns only in unbroken sequence, so data_[i] is the column for cell
            // i. With pole1, pole2 and pole4 the last is passed over, as pole3 is expected there.
            if (ok && k == int(data_.size()) + 1)
                data_.push_back(Col{i, fl.offset, fl.width, tables::DbfFile::is_memo_type(fl.type)});
        } else if (n == QLatin1String("mtext2")) {
            mtext2_ = i;
        } else if (n == QLatin1String("num")) {
            num_ = i;
            num_offset_ = fl.offset;
            num_width_ = fl.width;
        } else if (n == QLatin1String("parent")) {
            parent_ = i;
            parent_offset_ = fl.offset;
            parent_width_ = fl.width;
        }
    }
    blank_ = f_.blank_record();
    // A block holds about 4 MiB: records of 1000 bytes give 4194 rows. The lower bound of 1 covers
    // records longer than the block.
    limit_ = std::max<qint64>(1, (4 << 20) / f_.record_length());
    // Rows already in the table; num continues from here.
    base_ = c.reccount();
    stream_ = std::make_unique<tables::RecordStream>(f_, limit_);
}

RowWriter::~RowWriter() {
    // A destructor must not throw, so errors end here unseen. Call finish() directly where a
    // failure has to be reported.
    try {
        finish();
    } catch (...) {}
}

qint64 RowWriter::rows() const { return stream_->stored(); }
bool RowWriter::consistent() const { return stream_->consistent(); }

void RowWriter::put_memo(char* rec, int field, QByteArrayView bytes) {
    // The batch opens with the first memo of a block and stays open until flush closes it, so
    // blocks without memos open none.
    if (!memo_open_) {
        f_.begin_memo_batch();
        memo_open_ = true;
    }
    f_.encode(rec, field, bytes.isEmpty() ? core::Value() : core::Value::binary(bytes.toByteArray()));
}

// True means that writing can go on, not that this row was kept: add drops a row it cannot encode
// and returns normally. False comes with the message of an error that add let through, such as a
// failed flush.
bool RowWriter::add_or_fail(const std::vector<QByteArrayView>& cells, QByteArrayView line, QString& failure) {
    try {
        add(cells, line);
        return true;
    } catch (const core::Error& e) {
        failure = e.message();
        return false;
    }
}

void RowWriter::add(const std::vector<QByteArrayView>& cells, QByteArrayView line) {
    // Once a memo batch has failed, the writer refuses every further row.
    if (memo_failed_) throw core::Error(core::err::internal, QStringLiteral("Таблица %1 не записана").arg(f_.path()));
    char* rec = stream_->next();
    // Starting from the blank record leaves fields without a cell blank and pads short character
    // cells.
    std::memcpy(rec, blank_.constData(), size_t(blank_.size()));
    try {
        // Cells beyond the last pole column are left out here; the line as passed in still goes to
        // mtext2 when the table has that field.
        const size_t n = std::min(cells.size(), data_.size());
        for (size_t i = 0; i < n; ++i) {
            const Col& col = data_[i];
            const QByteArrayView cell = cells[i];
            // Memo cells are stored whole. Character cells are copied as raw bytes and cut at the
            // column width.
            if (col.memo)
                put_memo(rec, col.field, cell);
            else
                std::memcpy(rec + col.offset, cell.data(), size_t(std::min<qsizetype>(cell.size(), col.width)));
        }
        if (mtext2_ >= 0) put_memo(rec, mtext2_, line);
        if (num_ >= 0) {
            char buf[32];
            // With 100 rows in the table at the start, the first row added gets 101. The digits
            // are right-aligned, so in a field 20 wide they begin at offset 17; a number wider
            // than the field is not written.
            const int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(base_ + given_ + 1));
            if (len <= num_width_) std::memcpy(rec + num_offset_ + num_width_ - len, buf, size_t(len));
        }
        if (parent_ >= 0) {
            const QByteArray name = core::unique_name().toLatin1();
            std::memcpy(rec + parent_offset_, name.constData(),
                        size_t(std::min<qsizetype>(name.size(), parent_width_)));
        }
    } catch (const core::Error&) {
        // The half-built record is taken back. given_ has not been raised yet, so the next row
        // gets the same number and num stays without gaps.
        stream_->drop_last();
        ++failed_;
        return;
    }
    ++given_;
    if (stream_->pending() >= limit_) flush();
}

void RowWriter::flush() {
    if (memo_open_) {
        // Cleared before the call that may throw, so that a later flush does not close the same
        // batch twice.
        memo_open_ = false;
        try {
            f_.end_memo_batch();  // the memo blocks before the records that point to them
        } catch (const core::Error&) {
            // Records whose memo is not on the file are not written either.
            memo_failed_ = true;
            // Must be read before discard() drops the pending records, or they would be missing
            // from the failure count.
            failed_ += stream_->pending();
            stream_->discard();
            throw;
        }
    }
    stream_->submit();
}

void RowWriter::finish() {
    // After a memo failure the pending block is already discarded, so only the stream itself is
    // left to finish.
    if (!memo_failed_) flush();
    stream_->finish();
}

// ---- finishing

void finish_table(tables::Cursor& c, qint64 numbered) {
    tables::DbfFile& f = c.file();
    const int inum = f.field_index(QStringLiteral("num"));
    const int iparent = f.field_index(QStringLiteral("parent"));
    // Without num neither the parent values nor the index are made.
    if (inum < 0) return;
    const qint64 n = c.reccount();
    // Rows a RowWriter stored carry num and parent already; others get them here.
    const qint64 len = f.record_length();
    QByteArray block;
    // numbered is the count of leading rows to leave alone: with 500 of 800 rows numbered, records
    // 501 to 800 are processed. A negative count is taken as 0.
    tables::read_blocks(f, std::max<qint64>(numbered, 0) + 1, n, block, [&](char* b, qint64 first, qint64 got) {
        for (qint64 k = 0; k < got; ++k) {
            char* rec = b + k * len;
            // first + k is the record number, which the index below relies on.
            f.encode(rec, inum, core::Value::number(double(first + k), 20, 0));
            if (iparent >= 0) f.encode(rec, iparent, core::Value::text(core::unique_name()));
        }
        if (got > 0) f.write_records(first, got, b);
    });
    // The tag num: num runs 1..n in record order, so its keys are known.
    c.delete_tag(QStringLiteral("num"));
    // The former tag is removed first, so the table does not end up with two tags of that name.
    auto o = std::make_unique<tables::Order>();
    o->tag = QStringLiteral("NUM");
    o->key_text = f.field(inum).name;
    o->field = inum;
    const tables::Collation coll = c.session()->settings().collation;
    // Keys come from the record number without reading the table. They match the data only if the
    // rows counted in numbered really carry their own record numbers in num.
    o->build_in_record_order(n, [coll](qint64 r) {
        QByteArray key;
        tables::append_sort_key(key, core::Value::number(double(r), 20, 0), coll);
        return key;
    });
    c.table()->orders.push_back(std::move(o));
    // Selects the tag by name, so the order has to be in the table's list by now.
    c.set_order(QStringLiteral("num"));
}

// ---- texts

QString write_failure_text(const QString& failure, qint64 stored, bool kept) {
    return failure + u'\r' + QStringLiteral("Импорт остановлен. Записано в таблицу строк: %1.").arg(stored) + u'\r' +
           (kept ? QStringLiteral("Таблица сохранена без повреждений: в ней строки, записанные до ошибки.")
                 : QStringLiteral("Таблицу не удалось привести в порядок, она удалена."));
}

QString progress_text(qint64 done, qint64 total) { return core::text_read_progress(done, total); }

QString cells_dropped_text(qint64 cells) {
    return QStringLiteral("Не сохранено ячеек за пределами записи: %1").arg(cells);
}

QString probe_progress_text(qint64 done, qint64 total) { return core::text_scan_progress(done, total); }

QString caption_name(const QString& prefix, const QString& file) {
    const QString name = file.trimmed();
    // Keeps the end of a long path, where the file name stands. The prefix is not counted in the
    // 100 characters.
    return prefix + (name.size() > 100 ? name.right(100) : name);
}

QString error_box_text(int number, int line, const QString& message, const QString& method, const QString& statement) {
    return QStringLiteral("Ошибка:  ") + core::str(number, 10) + u'\r' + QStringLiteral("Линия:     ") +
           core::str(line, 10) + u'\r' + QStringLiteral("Сообщение: ") + message + u'\r' +
           QStringLiteral("Процедура: ") + method + u'\r' + QStringLiteral("LineContents:  ") + statement;
}

// A missing variable reads as 0.
qint64 c_eof() { return qint64(core::vars().get_or(QStringLiteral("c_eof"), core::Value::number(0)).as_double()); }

void set_c_bof(qint64 done) { core::vars().set(QStringLiteral("c_bof"), core::Value::number(double(done), 12, 0)); }

QString error_box_text(const core::Error& e, const core::StepTrail& at) {
    return error_box_text(e.number(), at.line(), e.message(), at.method(), at.statement());
}

// ---- hand-over

HandOverValues HandOverValues::of(const ui::Form& w, bool publish_a15) {
    // Takes the values out of the window at this moment, so hand_over needs no access to the form.
    // a5 is not among them because hand_over sets it to the table's alias.
    return {w.get(handover::a1), w.get(handover::a2), w.get(handover::a3), w.get(handover::a4),
            w.get(handover::a6), w.get(handover::a7), publish_a15};
}

ui::Form* hand_over(tables::Cursor& c, const QString& prefix, const QString& file, const HandOverValues& w,
                    const QString& viewer) {
    core::Vars& v = core::vars();
    // Values of the running variant that the viewer reads while it opens.
    core::PrivateScope running;
    core::StepTrail trail(QStringLiteral("hand_over"));
    // Called ahead of each step, so the error box names the step that was running when the
    // exception came.
    auto at = [&](const char* text) { trail.next(QLatin1String(text)); };
    try {
        at("SELECT (c_table) / GO TOP");
        c.session()->select(c.alias());
        c.go_top();
        at("=AFIELDS(gamyarray)");
        const tables::FieldList fields = c.fields();
        const int n = int(fields.size());
        // Belongs to the scope object, which lives until this function returns and thus spans the
        // opening of the viewer.
        running.declare(handover::gamyarray);
        auto gamy = v.dimension(handover::gamyarray, n, 4);
        v.declare_public(handover::indexarr, core::Value::number(n, 10, 0));
        // An existing array is kept as the variable and only dimensioned anew; the bound of at
        // least 1 avoids an empty array.
        if (!v.exists(handover::f_otchetsk)) v.declare_public(handover::f_otchetsk);
        auto names = v.dimension(handover::f_otchetsk, std::max(n, 1));
        for (int i = 1; i <= n; ++i) {
            // The script arrays count from 1, the field list from 0.
            const tables::FieldSpec& fs = fields[size_t(i - 1)];
            const QString name = fs.name.toUpper();
            gamy->at(i, 1) = core::Value::text(name);
            gamy->at(i, 2) = core::Value::text(QString(QChar::fromLatin1(fs.type)));
            gamy->at(i, 3) = core::Value::number(fs.width, 3, 0);
            gamy->at(i, 4) = core::Value::number(fs.decimals, 3, 0);
            names->at(i) = core::Value::text(name);
        }
        at("lc_name = ...");
        v.declare_public(handover::lc_name, core::Value::text(caption_name(prefix, file)));
        at("SET DEFAULT TO (tmpsubst)");
        core::set_default_folder(shell::program_folder());
        at("lnokno = SYS(2015)");
        const QString window = core::unique_name();
        running.declare(handover::lcalias, core::Value::text(c.alias()));
        at("PUBLIC a1, ..., a15");
        v.declare_public(handover::a1, w.a1);
        v.declare_public(handover::a2, w.a2);
        v.declare_public(handover::a3, w.a3);
        v.declare_public(handover::a4, w.a4);
        v.declare_public(handover::a5, core::Value::text(c.alias()));
        v.declare_public(handover::a6, w.a6);
        v.declare_public(handover::a7, w.a7);
        v.declare_public(handover::a13, core::Value::text(QString()));
        // With publish_a15 the variable is set to false even if it exists; otherwise an existing
        // value is left as it is and only a missing one is created.
        if (w.publish_a15)
            v.declare_public(handover::a15, core::Value::logical(false));
        else if (!v.exists(handover::a15))
            v.declare_public(handover::a15, core::Value::logical(false));
        at("DO FORM (viewer) NAME (lnokno) WITH 1");
        ui::OpenOptions o;
        // The window opens under the unique name made above, not under the viewer's form name.
        o.name = window;
        return ui::forms().open(viewer, {core::Value::number(1, 1, 0)}, o);
    } catch (const core::Error& e) {
        // Errors stop here: the user sees the box, and the caller learns of the failure only from
        // the null result. Public variables declared before the error are not taken back.
        ui::prompts().box(error_box_text(e, trail), QStringLiteral("ошибка"), ui::Icon::Stop);
        return nullptr;
    }
}

}  // namespace textimport
