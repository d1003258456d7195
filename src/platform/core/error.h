#pragma once
// The error model: errors are exceptions; a step that may fail runs through
// core::step, which applies the handler setting in force.

#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace core {

// The program's error numbers, one table for every library: the error box,
// the error log and the scripts that test ERROR() see these values, so they
// never change.
namespace err {
constexpr int file_not_found = 1;  // "File ... does not exist."
constexpr int file_in_use = 3;  // "File is in use."
constexpr int eof = 4;  // "End of file encountered."
constexpr int record_out_of_range = 5;  // "Record is out of range."
constexpr int syntax = 10;  // "Syntax error."
constexpr int function_args = 11;  // "Function argument value, type, or count is invalid."
constexpr int var_not_found = 12;  // "Variable ... is not found."
constexpr int alias_not_found = 13;  // "Alias ... is not found."
constexpr int table_damaged = 15;  // "Not a table."
constexpr int alias_in_use = 24;  // "Alias name is already in use."
constexpr int numeric_overflow = 39;  // "Numeric overflow. Data was lost."
constexpr int field_not_found = 47;  // "No fields found to process"/unknown field
constexpr int type_mismatch = 107;  // "Operator/operand type mismatch."
constexpr int record_locked = 109;  // "Record is in use by another user."
constexpr int key_too_long = 112;  // "Invalid key length."
constexpr int invalid_path = 202;  // passed over silently by the handler
constexpr int unknown_function = 1 + 1000;  // "File ... does not exist" for a called procedure
constexpr int internal = 1098;  // program's own failure without a number
constexpr int too_complex = 1306;  // an expression nested too deep
constexpr int division_by_zero = 1307;  // "Division by zero."
constexpr int sql = 1526;  // ODBC/server error
constexpr int uncommitted_changes = 1545;  // buffered changes not yet written or reverted
constexpr int tag_not_found = 1683;  // "Index tag is not found."
constexpr int access_denied = 1705;  // "File access is denied."
constexpr int interrupted = 1707;  // interrupted by the user
constexpr int member_not_found = 1734;  // "Property ... is not found."
constexpr int dir_exists = 1961;  // passed over silently by the handler
}  // namespace err

class Error : public std::exception {
public:
    explicit Error(int number, QString message, QString method = {}, int line = 0, QString statement = {});

    int number() const { return number_; }
    const QString& message() const { return message_; }
    const QString& method() const { return method_; }
    int line() const { return line_; }
    const QString& statement() const { return statement_; }
    // Where the error is caught by a step, the step fills what is not yet known.
    void set_context(const QString& method, int line, const QString& statement);

    // Server failures: the server's error number, its text and the driver's text.
    int server_code = 0;
    QString server_text;
    QString driver_text;

    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString message_, method_;
    int line_;
    QString statement_;
    std::string what_;
};

// Thrown when the user abandons the running action ("No" in the error box).
// Not an Error: only the entry points from the event loop catch it.
struct Abandon {};

enum class ErrorMode {
    Reporting,  // the reporter logs and asks whether to go on
    Silencing,  // the failing step is skipped without a message
    Recording,  // skipped, and the number stored in a named variable
    Default  // the plain error box (exit dialog, shutdown)
};

// Installs a setting until the scope ends; then the earlier one is back.
class ErrorScope {
public:
    explicit ErrorScope(ErrorMode mode, QString record_variable = {});
    ~ErrorScope();
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;

private:
    ErrorMode saved_mode_;
    QString saved_var_;
};

ErrorMode error_mode();

// The reporting handler (the shell installs ErrorHan). It returns to go on
// and throws Abandon to stop. The default one for ErrorMode::Default too.
using Reporter = std::function<void(const Error&)>;
void set_reporter(Reporter r);
void set_default_reporter(Reporter r);

// Applies the current setting to a caught error.
void handle(const Error& e);

// Runs one step. Returns true when it ran without error. A failure is handled
// by the setting in force; Abandon passes through.
bool step(const QString& method, int line, const QString& statement, const std::function<void()>& fn);

// A method's list of steps: each call is the next line.
class Steps {
public:
    explicit Steps(QString method) : method_(std::move(method)) {}
    bool operator()(const QString& statement, const std::function<void()>& fn) {
        return step(method_, ++line_, statement, fn);
    }
    int line() const { return line_; }

private:
    QString method_;
    int line_ = 0;
};

// Where a method stands for the error box when its own code catches the
// failure instead of core::step: the method, the step's line and statement.
class StepTrail {
public:
    explicit StepTrail(QString method) : method_(std::move(method)) {}
    // Step `line` runs `statement` next.
    void at(int line, QString statement) {
        line_ = line;
        statement_ = std::move(statement);
    }
    // The next line runs `statement`.
    void next(QString statement) { at(line_ + 1, std::move(statement)); }
    const QString& method() const { return method_; }
    int line() const { return line_; }
    const QString& statement() const { return statement_; }

private:
    QString method_;
    int line_ = 0;
    QString statement_;
};

}  // namespace core
