/*
 * Two modal dialogs and the evaluation behind the calculator. The calculator passes its text to
 * calculate, which asks the installed evaluator or, without one, arithmetic_value, and turns
 * failures into a message for Label1. The find builds one condition from the typed text and the
 * field, then walks the cursor it shares with the text box until a row passes. A hit leaves the
 * cursor on that row and calls found_; a failed, stopped or broken search puts it back where it
 * stood. Next stays disabled until a search succeeds.
 */
#include "shell/vtxt_dialogs.h"

#include "core/error.h"
#include "shell/vtxt.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/field_def.h"
#include "tables/expr.h"
#include "tables/literal.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"
#include "core/cancel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace shell {

namespace {

// Empty until set_calculator_evaluator runs. Being a local static it is built on first use, so an
// evaluator can be installed during program start whatever the order of initialization.
Evaluator& evaluator() {
    static Evaluator e;
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // In a QDialog an auto-default button is also clicked by Enter. Without this, Enter in Text1
    // would run the returnPressed handler and press a button as well.
    b->setAutoDefault(false);
    return b;
}

// The field as a text the find compares with: what the user sees of it.
QString field_text(const tables::Cursor& c, int field) {
    const QString f = c.field_name(field);
    const char t = c.field_type(field);
    switch (tables::type_class(t)) {
        case tables::TypeClass::Number:
            // STR pads to at least 20 places and ALLTRIM takes the padding off, so 12.5 in a field
            // 8 wide with 2 decimals is searched as "12.50" and the typed text "2.5" matches it.
            return QStringLiteral("ALLTRIM(STR(%1, %2, %3))")
                .arg(f)
                .arg(std::max(c.field_width(field), 20))
                .arg(c.field_decimals(field));
        case tables::TypeClass::Date:
            return t == 'T' ? QStringLiteral("TTOC(%1)").arg(f) : QStringLiteral("DTOC(%1)").arg(f);
        default: return QStringLiteral("UPPER(%1)").arg(f);
    }
}

}  // namespace

void set_calculator_evaluator(Evaluator e) { evaluator() = std::move(e); }

// Gives either a number or a problem text, never both. A core::Error from the evaluator becomes
// the problem text; other exceptions pass through to the caller.
Calculated calculate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {std::nullopt, QStringLiteral("Введите выражение")};
    if (!evaluator()) {
        if (const auto v = arithmetic_value(t)) return {*v, {}};
        return {std::nullopt, QStringLiteral("Выражение не вычисляется")};
    }
    try {
        const core::Value v = evaluator()(t);
        // An evaluator may return other types, such as a text or a date; these are refused here,
        // not converted.
        if (v.is_numeric()) return {v.as_double(), {}};
        return {std::nullopt, QStringLiteral("Результат выражения - не число")};
    } catch (const core::Error& e) {
        return {std::nullopt, e.message()};
    }
}

// ---- The calculator ---------------------------------------------------------

vtxt_calculator::vtxt_calculator(QWidget* parent, const QString& start) : QDialog(parent) {
    setObjectName(QStringLiteral("vtxt_calculator"));
    setWindowTitle(QStringLiteral("Калькулятор"));
    Text1 = new QLineEdit(start, this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cmdCalc = button(this, "cmdCalc", QStringLiteral("="));
    cmdOK = button(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Отмена"));
    auto* l = new QGridLayout(this);
    l->addWidget(Text1, 0, 0, 1, 2);
    l->addWidget(cmdCalc, 0, 2);
    l->addWidget(Label1, 1, 0, 1, 3);
    l->addWidget(cmdOK, 2, 1);
    l->addWidget(cmdCancel, 2, 2);
    connect(cmdCalc, &QPushButton::clicked, this, [this] { compute(); });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { compute(); });
    // The text is computed again because it may have been edited since "=". If it gives no number
    // the dialog stays open with the reason in Label1.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (compute()) accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 110);
}

// Each run replaces number, and a failing text empties it, so the result of an earlier "=" does
// not outlive a later bad expression.
bool vtxt_calculator::compute() {
    const Calculated c = calculate(Text1->text());
    number = c.number;
    // Fifteen significant digits hide the binary rounding of a double: 0.1+0.2 shows as 0.3, not
    // 0.30000000000000004.
    Label1->setText(c.number ? QStringLiteral("= ") + QString::number(*c.number, 'g', 15) : c.problem);
    return c.number.has_value();
}

// ---- The find -----------------------------------------------------------------

vtxt_find::vtxt_find(QWidget* parent, tables::Cursor& c, int field, std::function<void()> found)
    : QDialog(parent), c_(c), field_(field), found_(std::move(found)) {
    // The cursor is held by reference, so it must outlive the dialog.
    setObjectName(QStringLiteral("vtxt_find"));
    setWindowTitle(QStringLiteral("Поиск"));
    auto* prompt = new QLabel(QStringLiteral("Искать в поле %1:").arg(c.field_name(field).toUpper()), this);
    prompt->setObjectName(QStringLiteral("Label2"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cmdFind = button(this, "cmdFind", QStringLiteral("Найти"));
    cmdNext = button(this, "cmdNext", QStringLiteral("Далее"));
    cmdClose = button(this, "cmdClose", QStringLiteral("Закрыть"));
    cmdNext->setEnabled(false);
    auto* l = new QGridLayout(this);
    l->addWidget(prompt, 0, 0, 1, 3);
    l->addWidget(Text1, 1, 0, 1, 3);
    l->addWidget(Label1, 2, 0, 1, 3);
    l->addWidget(cmdFind, 3, 0);
    l->addWidget(cmdNext, 3, 1);
    l->addWidget(cmdClose, 3, 2);
    connect(cmdFind, &QPushButton::clicked, this, [this] { search(false); });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { search(false); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { search(true); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(340, 120);
}

// With next false the scan starts at the top, otherwise just after the current row. Both read
// Text1 afresh, so Next follows a text changed since the last hit.
void vtxt_find::search(bool next) {
    const QString text = Text1->text().trimmed();
    if (text.isEmpty()) {
        Label1->setText(QStringLiteral("Введите текст для поиска"));
        return;
    }
    // 0 marks a cursor already past the last row. There is no row to return to then, so the later
    // go calls are skipped.
    const qint64 was = c_.eof() ? 0 : c_.recno();
    bool found = false;
    try {
        // The typed text is a literal of the condition, never a part of it.
        const tables::Expr cond =
            tables::Expr::parse(QStringLiteral("UPPER(%1) $ %2").arg(tables::literal(text), field_text(c_, field_)));
        // Stepping off the current row first keeps Next from finding the same row again. At the
        // end of the table neither branch moves, the loop does not run and the search reports no
        // more matches.
        if (next && !c_.eof())
            c_.skip(1);
        else if (!next)
            c_.go_top();
        // Record by record from there, the visible ones; the status line
        // shows how far, and Esc stops it.
        ui::ProgressPacer pacer;
        core::EscInterrupts esc;
        const qint64 count = c_.reccount();
        for (; !c_.eof(); c_.skip(1)) {
            pacer.step(
                [&] { ui::prompts().status(QStringLiteral("Поиск: запись %1 из %2").arg(c_.recno()).arg(count)); });
            // The condition is parsed once and tested against the row the cursor stands on, so the
            // cursor itself moves during the scan and has to be put back on every exit without a
            // hit.
            if (cond.test(c_.session(), &c_)) {
                found = true;
                break;
            }
        }
    } catch (const core::Abandon&) {
        if (was > 0) c_.go(was);
        Label1->setText(QStringLiteral("Поиск прерван"));
        ui::prompts().status(QString());
        return;
    } catch (const core::Error& e) {
        if (was > 0) c_.go(was);
        Label1->setText(e.message());
        return;
    }
    ui::prompts().status(QString());
    if (!found) {
        // The record shown stays the one shown.
        if (was > 0) c_.go(was);
        Label1->setText(next ? QStringLiteral("Больше не найдено") : QStringLiteral("Не найдено"));
        cmdNext->setEnabled(false);
        return;
    }
    Label1->setText(QStringLiteral("Найдено: запись %1").arg(c_.recno()));
    cmdNext->setEnabled(true);
    // Called with the cursor already on the found row, so the callback can read it at once. The
    // dialog stays open for Next.
    if (found_) found_();
}

}  // namespace shell
