/*
 * Decides what happens to a failed step. step() runs a function, turns what it catches into an
 * Error with its place filled in, and passes it to handle(), which acts on the current mode.
 * ErrorScope swaps the mode and the record variable and restores both, so scopes must end in
 * reverse order of creation.
 */
#include "core/error.h"

#include "core/vars.h"

namespace core {

namespace {
ErrorMode g_mode = ErrorMode::Reporting;
QString g_record_var;
Reporter g_reporter;
Reporter g_default_reporter;
}  // namespace

Error::Error(int number, QString message, QString method, int line, QString statement)
    : number_(number),
      message_(std::move(message)),
      method_(std::move(method)),
      line_(line),
      statement_(std::move(statement)) {
    // Kept as a member because what() returns a pointer into it.
    what_ = message_.toStdString();
}

void Error::set_context(const QString& method, int line, const QString& statement) {
    // Fields already set stay, so the innermost step that caught the error names the place.
    if (method_.isEmpty()) method_ = method;
    if (line_ == 0) line_ = line;
    if (statement_.isEmpty()) statement_ = statement;
}

ErrorScope::ErrorScope(ErrorMode mode, QString record_variable) : saved_mode_(g_mode), saved_var_(g_record_var) {
    g_mode = mode;
    g_record_var = std::move(record_variable);
}

ErrorScope::~ErrorScope() {
    g_mode = saved_mode_;
    g_record_var = saved_var_;
}

ErrorMode error_mode() { return g_mode; }

void set_reporter(Reporter r) { g_reporter = std::move(r); }
void set_default_reporter(Reporter r) { g_default_reporter = std::move(r); }

void handle(const Error& e) {
    switch (g_mode) {
        case ErrorMode::Silencing: return;
        case ErrorMode::Recording:
            if (!g_record_var.isEmpty()) vars().set(g_record_var, Value::number(e.number(), 10, 0));
            return;
        case ErrorMode::Default:
            if (g_default_reporter) {
                g_default_reporter(e);
                return;
            }
            // Without a default reporter the normal one takes over.
            [[fallthrough]];
        case ErrorMode::Reporting:
            if (g_reporter) g_reporter(e);
            return;
    }
}

bool step(const QString& method, int line, const QString& statement, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (Error& e) {
        e.set_context(method, line, statement);
        handle(e);
    } catch (const std::exception& x) {
        // Abandon is not a std::exception, so it passes both handlers and unwinds further.
        Error e(err::internal, QString::fromLocal8Bit(x.what()), method, line, statement);
        handle(e);
    }
    return false;
}

}  // namespace core
