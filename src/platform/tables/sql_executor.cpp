// A statement of the SQL dialect, from its text to its outcome: parsed, then
// run by its kind. The steps live beside this file: sql_run.h says what they
// share, sql_translate.cpp and sql_select.cpp make the SQLite text,
// sql_results.cpp reads and writes the rows, sql_change.cpp changes data.

#include "tables/sql_executor.h"

#include "core/memory.h"
#include "core/scope_exit.h"
#include "tables/sql_parser.h"
#include "tables/sql_run.h"

#include <QElapsedTimer>

namespace tables::sql {

namespace {

Outcome run_statement(Session& session, const QString& statement, const RowProgress& progress) {
    using namespace exec;
    Statement st = parse(statement);
    try {
        Run r(session);
        r.st = &st;
        r.progress = progress;
        Translator tr(r);
        switch (st.kind) {
            case Statement::Kind::Create: return run_create(r, st);
            case Statement::Kind::Alter: return run_alter(r, st);
            default: break;
        }
        open_db(r);
        switch (st.kind) {
            case Statement::Kind::Select: {
                Rows res = run_select(r, tr, *st.select, st.select->into.kind != Into::Kind::Array, &st.select->into);
                return write_result(r, res, st.select->into);
            }
            case Statement::Kind::Update: return run_update(r, tr, st);
            case Statement::Kind::Delete: return run_delete(r, tr, st);
            case Statement::Kind::Insert: return run_insert(r, tr, st);
            default: return {};
        }
    } catch (core::Error& e) {
        e.set_context({}, 0, statement);
        throw;
    }
}

// A statement that ran this long may have built and freed much memory.
constexpr qint64 long_statement_ms = 100;

}  // namespace

Outcome run(Session& session, const QString& statement, const RowProgress& progress) {
    QElapsedTimer t;
    t.start();
    // Its keys, rows and buffers are freed when it ends, also when it fails;
    // what the caller builds on its result goes before the memory is given back.
    const core::ScopeExit give_back([&t] {
        if (t.elapsed() >= long_statement_ms) core::give_back_free_memory_soon();
    });
    return run_statement(session, statement, progress);
}

}  // namespace tables::sql
