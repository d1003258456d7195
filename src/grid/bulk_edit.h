#pragma once
// One bulk edit of the grid: the grid's table and every table it carries the
// change into (the source table by num, the change-history table) are put
// into table buffering and committed together at the end; Esc or a failure
// reverts the edit's buffered changes on every one of them.

#include "core/value.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace tables {
class Cursor;
}

namespace grid {

class smart_grid;

// The blank value of a field type (an empty value written into D, T, L or N).
core::Value blank_of(char type);

// The status line and a wait message for the run of a bulk edit; the
// window's height is kept in lheight and given back at the end. step()
// shows progress now and then and lets Esc stop the run (core::Abandon).
class edit_run {
public:
    edit_run(smart_grid& g, const QString& wait);
    ~edit_run();
    edit_run(const edit_run&) = delete;
    edit_run& operator=(const edit_run&) = delete;
    void step(qint64 n, qint64 total, const QString& alias);

private:
    QPointer<smart_grid> g_;  // a window closed during the run stops it
    QPointer<QWidget> win_;
};

// The record pointer back on recno (on the first record when it is 0 or less).
void back_to(tables::Cursor& c, qint64 recno);

// While it lives, the cursor is in record order and, with drop_filter,
// without its filter; both come back as they were when it goes.
class plain_order {
public:
    explicit plain_order(tables::Cursor& c, bool drop_filter = false);
    ~plain_order();
    plain_order(const plain_order&) = delete;
    plain_order& operator=(const plain_order&) = delete;

private:
    tables::Cursor& c_;
    QString tag_, filter_;
    bool flip_ = false;
};

// Calls body with c on each record of recnos (ascending), in one read-ahead
// pass in record order; the cursor's order is given back afterwards.
void for_records(tables::Cursor& c, const std::vector<qint64>& recnos,
                 const std::function<void(tables::Cursor&)>& body);

// The text of a column transformation, mode 1 to 9: CR to blank, comma to
// point, point to comma, no NBSP, no blanks, no tabs, lower, upper, proper.
QString transformed_text(const QString& s, int mode);

// Whether a field still holds the value it held when read: texts without
// their trailing blanks, numbers of any kind by their value.
bool same_field_value(const core::Value& a, const core::Value& b);

// The record numbers of the grid's rows in view, in the order shown.
std::vector<qint64> recnos_in_view(smart_grid& g, tables::Cursor& c, edit_run& run);

class bulk_edit {
public:
    explicit bulk_edit(smart_grid& g);
    ~bulk_edit();  // reverts what was not committed; closes what it opened
    bulk_edit(const bulk_edit&) = delete;
    bulk_edit& operator=(const bulk_edit&) = delete;

    // The grid's combined condition (split form unless lFilter). False, after
    // a message, when it is not empty and not a logical expression.
    bool condition(QString& out);
    // Buffers a table for this edit (its mode is given back at the end).
    // stage names it in the messages of a failed commit.
    void touch(tables::Cursor& c, const QString& stage = {});
    // The source table: the window's open alias, else its file opened
    // shared; null when there is none or the grid shows it itself.
    // mother_file: the mother table the window names, when it names one;
    // else, when the alias is not open, the mother table's file in place of
    // the source file.
    tables::Cursor* source(bool mother_file = false);
    // The mother table: an open alias, else the table file at the exact
    // path named (letter case and ".dbf" aside), shared; only when that path
    // holds no table, a file of its name in the working folder or along the
    // search path (mother_by_name() then tells which). Null when none is
    // named, the grid shows it itself, or it cannot be opened (then
    // mother_problem() says why).
    tables::Cursor* mother();
    QString mother_by_name() const { return mother_by_name_; }
    QString mother_problem() const { return mother_problem_; }
    bool source_from_file() const { return source_opened_; }
    // The change-history table when it is open.
    tables::Cursor* history();
    // Writes field := value into the rows of t whose num is key (the first
    // one only through an open alias, with a history row; every one when
    // the edit opened the table). Found by num regardless of t's filter.
    int write_by_num(tables::Cursor& t, bool opened_here, double key, const QString& field, const core::Value& value,
                     bool log);
    // As above, each found row's field := f(its own value). With as_read, a
    // row whose field no longer holds that value (another workstation
    // changed it meanwhile) is left alone and counted in skipped().
    int write_by_num(tables::Cursor& t, bool opened_here, double key, const QString& field,
                     const std::function<core::Value(const core::Value&)>& f, bool log,
                     const core::Value* as_read = nullptr);
    // write_by_num for many keys: one pass in record order over t when the
    // keys are many, else a seek per key. step reports progress. as_read,
    // when given, holds the field of each key as it was read (parallel to
    // keys). Answers the keys of which a row was left alone.
    QSet<double> write_keys(tables::Cursor& t, bool opened_here, const std::vector<double>& keys, const QString& field,
                            const std::function<core::Value(const core::Value&)>& f, bool log, edit_run& run,
                            const std::vector<core::Value>* as_read = nullptr);
    // field := f(its own value) in every row of t whose num is one of keys:
    // one pass over t with its filter and order set aside, so rows hidden by
    // t's filter are written too and no index is built on t. Answers the rows
    // written; missing gets how many of keys no row of t holds.
    qint64 write_joined(tables::Cursor& t, const std::vector<double>& keys, const QString& field,
                        const std::function<core::Value(const core::Value&)>& f, edit_run& run, qint64& missing);
    // The field of the first row of t whose num is key (found whatever t's
    // filter); false when there is none.
    bool read_by_num(tables::Cursor& t, double key, const QString& field, core::Value& out);
    // Rows left alone because another workstation changed them meanwhile.
    int skipped() const { return skipped_; }
    // A change-history row copied from the current record of from.
    void log_row(tables::Cursor& from);
    // Commits every touched table; false after a message when one failed.
    // After a commit that went through, rows left alone are told by count.
    bool commit();
    void revert();
    // Ends an edit that has written nothing: the tables keep the changes
    // they held before it, which a revert would drop.
    void leave() { done_ = true; }

private:
    struct touched {
        tables::Cursor* c;
        int mode;
        QString alias, stage;
    };
    struct order_back {
        tables::Cursor* c;
        QString alias, tag;
    };
    // Whether c is still open under alias (a window closed meanwhile may
    // have closed it).
    bool open_as(const tables::Cursor* c, const QString& alias) const;
    bool alive(const touched& t) const { return open_as(t.c, t.alias); }
    QString stage_of(const touched& t) const;
    void ensure_num_order(tables::Cursor& t);
    tables::Cursor* open_file(const QString& path, bool& opened, QString& alias);

    smart_grid& g_;
    int session_ = 1;  // the grid's data session (the grid may go before the edit)
    std::vector<touched> touched_;
    std::vector<order_back> orders_;  // order to give back
    bool done_ = false;
    bool source_looked_ = false, mother_looked_ = false, history_looked_ = false;
    tables::Cursor* history_ = nullptr;
    tables::Cursor* source_ = nullptr;
    tables::Cursor* mother_ = nullptr;
    bool source_opened_ = false, mother_opened_ = false;
    int skipped_ = 0;
    QString source_alias_, mother_alias_;
    QString mother_by_name_, mother_problem_;
};

}  // namespace grid
