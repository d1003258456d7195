#pragma once
// A work table of one step: its alias is closed when the scope ends (a
// CREATE CURSOR table's files go with it) unless it was handed over, e.g. to
// the viewer that shows it. It is looked up by alias when closed, so a table
// somebody else closed meanwhile is left alone.

#include "tables/cursor.h"
#include "tables/session.h"

namespace tables {

class TempCursor {
public:
    TempCursor() = default;
    explicit TempCursor(Cursor& c) { hold(c); }
    TempCursor(Session& s, QString alias) : session_(&s), alias_(std::move(alias)) {}
    ~TempCursor() { close(); }
    TempCursor(const TempCursor&) = delete;
    TempCursor& operator=(const TempCursor&) = delete;

    // Takes charge of c (a table held before is closed first).
    void hold(Cursor& c) {
        close();
        session_ = c.session();
        alias_ = c.alias();
    }
    // The table stays open when the scope ends; somebody else closes it.
    void hand_over() { session_ = nullptr; }
    // Closes the table now.
    void close() {
        if (session_ && !alias_.isEmpty()) session_->close(alias_);
        session_ = nullptr;
    }
    // The table, null when it is not open (any more) or was handed over.
    Cursor* get() const { return session_ ? session_->cursor(alias_) : nullptr; }
    const QString& alias() const { return alias_; }

private:
    Session* session_ = nullptr;
    QString alias_;
};

}  // namespace tables
