#pragma once
// Makes a data session current for a scope; the session current before comes
// back at its end, however it ends (nothing when that one has gone meanwhile).

#include "core/error.h"
#include "tables/session.h"

namespace tables {

class SessionScope {
public:
    explicit SessionScope(Session& s) : before_(current_session().id()) { s.make_current(); }
    ~SessionScope() {
        try {
            session(before_).make_current();
        } catch (const core::Error&) {}
    }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    int before_;
};

}  // namespace tables
