/*
 * Records prompts instead of showing boxes, and takes the answers from a first-in, first-out
 * script. expect and expect_modal append steps; message and run_modal look only at the front one
 * and remove it when it matches. A step that doesn't match stays in front, so prompts must come in
 * the scripted order. Boxes with just an OK button are recorded without using up a step.
 */
#include "ui/scripted_prompts.h"

#include "core/error.h"
#include "ui/form.h"
#include "ui/guard.h"

#include <QWidget>

namespace ui {

namespace {
bool is_question(Buttons b) { return b != Buttons::Ok; }

// The default covers the three button sets that include Cancel.
Answer negative(Buttons b) {
    switch (b) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::YesNo: return Answer::No;
        default: return Answer::Cancel;
    }
}
}  // namespace

ScriptedPrompts::ScriptedPrompts(Failure on_failure) : on_failure_(std::move(on_failure)) {}

void ScriptedPrompts::expect(const QString& match, Answer answer) {
    Step s;
    s.match = match;
    s.answer = answer;
    script_.push_back(std::move(s));
}

void ScriptedPrompts::expect_modal(const QString& match, ModalDriver driver) {
    Step s;
    s.match = match;
    s.modal = true;
    s.driver = std::move(driver);
    script_.push_back(std::move(s));
}

void ScriptedPrompts::fail(const QString& what) {
    failures_.append(what);
    // The failure is already listed here, so it stays in failures() even if the callback throws.
    if (on_failure_) on_failure_(what);
}

Answer ScriptedPrompts::message(const Message& m) {
    Record r{Record::Box, m.text, m.title, m, Answer::Ok};
    if (!is_question(m.buttons)) {
        records_.push_back(r);
        return Answer::Ok;
    }
    // The title must equal match, but the text need only contain it, with letter case counting in
    // both: "Delete" fits the text "Delete row?" but not the title "Delete row".
    if (!script_.empty() && !script_.front().modal &&
        (m.title == script_.front().match || m.text.contains(script_.front().match))) {
        r.answer = script_.front().answer;
        script_.pop_front();
    } else {
        r.answer = negative(m.buttons);
        fail(QStringLiteral("unexpected question: [%1] %2").arg(m.title, display_text(m.text)));
    }
    records_.push_back(r);
    return r.answer;
}

void ScriptedPrompts::wait(const QString& text, double) {
    wait_ = text;
    records_.push_back(Record{Record::Wait, text, {}, {}, Answer::Ok});
}

void ScriptedPrompts::wait_clear() {
    wait_.clear();
    records_.push_back(Record{Record::WaitClear, {}, {}, {}, Answer::Ok});
}

void ScriptedPrompts::status(const QString& text) {
    status_ = text;
    records_.push_back(Record{Record::Status, text, {}, {}, Answer::Ok});
}

void ScriptedPrompts::status_visible(bool on) {
    records_.push_back(
        Record{Record::StatusVisible, on ? QStringLiteral("on") : QStringLiteral("off"), {}, {}, Answer::Ok});
}

void ScriptedPrompts::run_modal(QWidget* w) {
    if (!w) return;
    // Turns null if the window is deleted while the driver runs or on closing, so it is tested
    // before w is used again.
    QPointer<QWidget> guard_w(w);
    QString name = w->objectName();
    QString cls;
    if (auto* f = qobject_cast<Form*>(w)) cls = f->design_name();
    records_.push_back(Record{Record::Modal, name, w->windowTitle(), {}, Answer::Ok});
    // Name and class ignore letter case, the caption does not; cls stays empty for a window that
    // is not a Form.
    auto matches = [&](const QString& m) {
        return m.compare(name, Qt::CaseInsensitive) == 0 || m.compare(cls, Qt::CaseInsensitive) == 0 ||
               (!w->windowTitle().isEmpty() && m == w->windowTitle());
    };
    if (script_.empty() || !script_.front().modal || !matches(script_.front().match)) {
        fail(QStringLiteral("unexpected modal window: %1").arg(name));
        if (guard_w) guard_w->close();
        return;
    }
    // The step leaves the script before the driver runs, so prompts raised inside the window are
    // matched against the steps after it.
    ModalDriver driver = std::move(script_.front().driver);
    script_.pop_front();
    w->show();
    // The window stands in its own loop as on the desktop: an abandoned action
    // inside it closes it and goes on into its opener.
    bool abandoned = false;
    {
        ModalScope scope(w);
        guarded([&] { driver(w); });
        abandoned = scope.abandoned();
    }
    // The driver must have closed the window by the time it returns; one still visible is reported
    // and closed here.
    if (!abandoned && guard_w && guard_w->isVisible()) {
        fail(QStringLiteral("modal window left open: %1").arg(name));
        guard_w->close();
    }
    // Comes after the block, so the ModalScope has ended before the opener sees the exception.
    if (abandoned) throw core::Abandon{};
}

std::vector<ScriptedPrompts::Record> ScriptedPrompts::boxes() const {
    std::vector<Record> out;
    for (const auto& r : records_) {
        if (r.kind == Record::Box) out.push_back(r);
    }
    return out;
}

}  // namespace ui
