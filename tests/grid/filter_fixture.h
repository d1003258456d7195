/*
 * Gives each test a session of its own and a table of twelve rows in a temporary directory. SetUp
 * fills the table and keeps its cursor; rows() then parses a condition, scans that cursor with it
 * and returns the matching record numbers, while parses() asks the parser alone. TearDown must
 * release the session by its id, and it runs before gtest destroys the fixture and with it the
 * directory.
 */
#pragma once
// A small table with a column of every filtered type, and a count of the rows
// a condition keeps (after checking that the engine parses it).

#include "core/error.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/session.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace grid_test {

class FilterTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        session_ = &tables::new_session();
        // Conditions reach the columns through the alias, as in t.amount. Only opt is declared
        // with a fifth value of true, and only opt is given nulls.
        auto& c = session_->create_table(dir_.path() + QStringLiteral("/t"),
                                         {{"name", 'C', 30},
                                          {"note", 'M'},
                                          {"amount", 'N', 12, 2},
                                          {"qty", 'I'},
                                          {"day", 'D'},
                                          {"stamp", 'T'},
                                          {"flag", 'L'},
                                          {"opt", 'C', 10, 0, true}},
                                         {.alias = "t", .area = 0});
        // The values must follow the order of the column list above. A row named СТОЛ gets the
        // note "СТОЛ заметка" and the stamp 10:30 on its day, so even an empty name has a note.
        auto row = [&](const QString& name, double amount, int qty, QDate day, bool flag, bool null_opt) {
            c.append({core::Value::text(name), core::Value::memo(name + QStringLiteral(" заметка")),
                      core::Value::number(amount), core::Value::integer(qty), core::Value::date(day),
                      core::Value::datetime(QDateTime(day, QTime(10, 30, 0))), core::Value::logical(flag),
                      null_opt ? core::Value::null('C') : core::Value::text(QStringLiteral("x"))});
        };
        // Append order makes the record numbers that tests expect, so a new row belongs at the
        // end. Row 6 is the blank case: empty name, null date, negative amount, null opt.
        row(QStringLiteral("СТОЛ"), 10, 1, QDate(2020, 1, 15), true, false);  // 1
        row(QStringLiteral("стул"), 15, 2, QDate(2020, 3, 31), false, false);  // 2
        row(QStringLiteral("Столб"), 20, 3, QDate(2020, 4, 1), true, true);  // 3
        row(QStringLiteral("ООО Ромашка"), 50, 4, QDate(2015, 6, 15), false, false);  // 4
        row(QStringLiteral("зао Береза"), 0, 5, QDate(2019, 12, 31), true, false);  // 5
        row(QString(), -5, 6, QDate(), false, true);  // 6
        row(QStringLiteral("О'Брайен"), 25, 7, QDate(2015, 6, 1), true, false);  // 7
        row(QStringLiteral("скобка [x]"), 100, 8, QDate(2021, 6, 15), false, false);  // 8
        row(QStringLiteral("кавычка \"q\""), 3, 9, QDate(2015, 7, 15), true, false);  // 9
        row(QStringLiteral("все ' \" ] ["), 1, 10, QDate(2022, 2, 2), false, false);  // 10
        row(QStringLiteral("+"), 2.5, 11, QDate(2020, 1, 16), true, false);  // 11
        row(QStringLiteral("ов"), 7, 12, QDate(2020, 2, 29), false, false);  // 12
        cursor_ = &c;
    }
    void TearDown() override { tables::release_session(session_->id()); }

    // Rows (record numbers) the condition keeps; fails the test when it does not parse.
    std::vector<int> rows(const QString& condition) {
        std::vector<int> out;
        try {
            tables::Expr::parse(condition);
        } catch (const core::Error& e) {
            // This failure is not fatal: the caller goes on with an empty list, but a test that
            // expects no rows still fails.
            ADD_FAILURE() << "does not parse: " << condition.toStdString();
            return out;
        }
        cursor_->scan(condition, [&](tables::Cursor& c) {
            out.push_back(int(c.recno()));
            return true;
        });
        return out;
    }
    static bool parses(const QString& condition) {
        try {
            tables::Expr::parse(condition);
            return true;
        } catch (const core::Error&) {
            return false;
        }
    }

    QTemporaryDir dir_;
    tables::Session* session_ = nullptr;
    tables::Cursor* cursor_ = nullptr;
};

using rows_t = std::vector<int>;

}  // namespace grid_test
