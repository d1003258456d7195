#pragma once
// Data sessions: numbered sets of work areas with their own settings.
// Session 1 exists from the start; windows may create private ones.

#include "tables/cursor.h"
#include "tables/record_source.h"
#include "tables/settings.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tables {

struct UseOptions {
    QString alias;  // "": the file's base name
    bool again = false;  // a second alias on a table open in this session
    int area = -1;  // -1: the selected area; 0: the lowest free area
    bool read_only = false;
};

class Session : public EvalContext {
public:
    explicit Session(int id);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int id() const { return id_; }

    // EvalContext
    RecordSource* selected() override { return cursor(selected_); }
    RecordSource* by_alias(const QString& alias) override { return cursor(alias); }
    RecordSource* by_area(int area) override { return cursor(area); }
    const SessionSettings& settings() const override { return settings_; }

    // Settings; a current session hands its text forms to core.
    void set_settings(const SessionSettings& s);
    SessionSettings& edit_settings() { return settings_; }  // call apply() when current
    void apply();
    void make_current();

    // Work areas. select(0) picks the lowest free area. select(alias)
    // throws when the alias is not open.
    int select(int area);
    int select(const QString& alias);
    int selected_area() const { return selected_; }
    int free_area() const;
    Cursor* cursor(int area) const;
    Cursor* cursor(const QString& alias) const;  // case-insensitive; null when not open
    Cursor& get(const QString& alias) const;  // throws alias_not_found
    bool used(const QString& alias) const { return cursor(alias) != nullptr; }
    bool used(int area) const { return cursor(area) != nullptr; }
    std::vector<Cursor*> cursors() const;

    // USE file [ALIAS a] [AGAIN] [IN area].
    Cursor& use(const QString& path, const UseOptions& options = {});
    // CREATE TABLE: a new file, opened.
    Cursor& create_table(const QString& path, const FieldList& fields, const UseOptions& options = {});
    // CREATE CURSOR: a temporary table that vanishes when closed. An alias of
    // the same name is closed first; it opens in that area or a free one.
    Cursor& create_cursor(const QString& alias, const FieldList& fields);
    void close(const QString& alias);
    void close(int area);
    void close_all();

private:
    Cursor& open_in(int area, const QString& alias, std::shared_ptr<Table> t);
    std::shared_ptr<Table> table_for(const QString& path) const;
    int area_for(const UseOptions& o);
    bool alias_taken(const QString& alias) const;

    int id_;
    SessionSettings settings_;
    int selected_ = 1;
    std::map<int, std::unique_ptr<Cursor>> areas_;
};

// The program's environment of a data session: dates dd.mm.yyyy, 2 decimals,
// the point, null shown as a blank, padded SQL comparisons, inexact text
// comparison, deleted rows hidden, no near search. Every session that
// new_session makes starts with it; the rest of `from` stays.
SessionSettings program_environment(SessionSettings from = {});

// The registry of sessions.
Session& session(int id);  // throws when there is none of that number
Session& new_session();  // the next free number, in the program's environment
void release_session(int id);  // closes its tables; session 1 stays
std::vector<int> sessions();
Session& current_session();
void set_current_session(int id);

// The private folder of temporary tables (made on first use, removed at exit).
QString temp_folder();

// Told once when use() opens a table file that opened only in part
// (DbfFile::damaged()): the program shows it to the user. None by default.
void set_damage_notice(std::function<void(const DbfFile&)> notice);
// While one lives on this thread, use() tells no damage: the opener says it itself.
class DamageNoticeHeld {
public:
    DamageNoticeHeld();
    ~DamageNoticeHeld();
    DamageNoticeHeld(const DamageNoticeHeld&) = delete;
    DamageNoticeHeld& operator=(const DamageNoticeHeld&) = delete;
};

}  // namespace tables
