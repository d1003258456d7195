#pragma once
// The imported table that the local import variants build: its layouts, a
// fast row writer, the finishing (tag num, num = record number, a unique
// parent per row), the progress wait message and the hand-over to the
// result viewer.

#include "core/error.h"
#include "core/value.h"
#include "tables/field_def.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

namespace tables {
class Cursor;
class DbfFile;
class RecordStream;
}  // namespace tables
namespace ui {
class Form;
}

namespace textimport {

// Data columns pole1..poleN (C 245, or memo), then mtext2, num and parent.
// n below 1 still gives pole1: num and parent are what marking, write-back
// and selections key on.
tables::FieldList probe_layout(int n, bool memo);
// The audit columns; the back-quote mode has pro (C 10) in place of proc (C 100).
tables::FieldList audit_columns(bool back_quote);
// Adds them to an empty table.
void add_audit_columns(tables::Cursor& c, bool back_quote);

// Appends rows straight from the export's bytes (Windows-1251 like the
// table): cells into the data columns in order, the line into mtext2, num
// the record number and parent a fresh unique name. Rows go to the file in
// batches, written while the next batch is encoded; a row whose values
// cannot be encoded is counted and left out. A write that fails (a full
// disk) is thrown by add() or finish(): the file then holds the rows stored
// before it and nothing after, and no later row is taken.
class RowWriter {
public:
    explicit RowWriter(tables::Cursor& c);
    ~RowWriter();  // flushes; call finish() to see its errors
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    void add(const std::vector<QByteArrayView>& cells, QByteArrayView line);
    // add() for an import that ends at a failed write (a full disk): false,
    // with its message in failure.
    bool add_or_fail(const std::vector<QByteArrayView>& cells, QByteArrayView line, QString& failure);
    void finish();

    // Rows the table file holds.
    qint64 rows() const;
    qint64 failed() const { return failed_; }
    int data_columns() const { return int(data_.size()); }
    // After a failed write: the table was cut back to the rows stored.
    bool consistent() const;

private:
    void flush();
    void put_memo(char* rec, int field, QByteArrayView bytes);

    tables::Cursor& c_;
    tables::DbfFile& f_;
    struct Col {
        int field, offset, width;
        bool memo;
    };
    std::vector<Col> data_;
    int mtext2_ = -1, num_ = -1, parent_ = -1;
    int num_offset_ = 0, num_width_ = 0, parent_offset_ = 0, parent_width_ = 0;
    QByteArray blank_;
    std::unique_ptr<tables::RecordStream> stream_;
    qint64 limit_ = 1, base_ = 0, given_ = 0, failed_ = 0;
    bool memo_open_ = false, memo_failed_ = false;
};

// The box of an import that a failed table write stopped: the failure (file
// and system error), what became of the table and how many lines it holds.
QString write_failure_text(const QString& failure, qint64 stored, bool kept);

// Finishing once every line is stored: the tag num on num as the order, num
// equal to the record number, a fresh unique parent where the table has one.
// The first `numbered` rows came from a RowWriter on the fresh table and
// carry both already.
void finish_table(tables::Cursor& c, qint64 numbered = 0);

// The progress wait message: "Обработано записей", the counts, the percentage
// and the bytes left, separated by CR.
QString progress_text(qint64 done, qint64 total);
// The size of the file being read (c_eof, 0 when not set) and the part read
// so far (c_bof), as the window's progress publishes them.
qint64 c_eof();
void set_c_bof(qint64 done);
// The probe's wait message with its percentage to two decimals.
QString probe_progress_text(qint64 done, qint64 total);

// lc_name: the prefix and the trimmed file name, of which at most the last
// 100 characters.
QString caption_name(const QString& prefix, const QString& file);

// The window's values handed on as a1 to a7 (a5 is the table's alias).
struct HandOverValues {
    core::Value a1, a2, a3, a4, a6, a7;
    // The flat, register and 1С 8 imports publish a15 (false); the others
    // leave it as it is.
    bool publish_a15 = true;
    // The window's own a1 to a7.
    static HandOverValues of(const ui::Form& w, bool publish_a15 = true);
};

// Selects the table on its first row, publishes gamyarray, indexarr,
// f_otchetsk, lc_name, the window name, a1 to a7, a13 (empty) and a15
// (false), makes the program folder current and opens brow41n with the
// argument 1. A failure shows the five-line error box; the table stays open.
// Returns the viewer, or null.
// The viewer is brow41n unless another is named (the register opens brow41).
ui::Form* hand_over(tables::Cursor& c, const QString& prefix, const QString& file, const HandOverValues& w,
                    const QString& viewer = QStringLiteral("brow41n"));

// The closing notice's line for cells that found no place in their record.
QString cells_dropped_text(qint64 cells);

// The five-line box of a failing step.
QString error_box_text(int number, int line, const QString& message, const QString& method, const QString& statement);
// The same for a failure at the step `at` stands on.
QString error_box_text(const core::Error& e, const core::StepTrail& at);

}  // namespace textimport
