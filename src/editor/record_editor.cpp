/*
 * Edits one table field in a window of its own. Init takes its arguments by position, finds the
 * field in the given session and loads its value, or a starting text when it is empty. Text2 shows
 * the value as text while ctext_ holds it typed: leaving the window converts the text into ctext_,
 * and returning redraws from it, both by the same type letter. QueryUnload converts once more and
 * writes the record. Opening and closing are logged, and the menu and tool handlers pass the box
 * on to the shared tool functions.
 */
#include "editor/record_editor.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "editor/cell_editor.h"
#include "editor/cell_save.h"
#include "editor/editor_context.h"
#include "editor/edit_box.h"
#include "editor/tools_menu.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"
#include "ui/shortcut_menu.h"

#include <QDir>

namespace editor {

namespace {

QString text_of(const core::Value& v) { return v.is_text() ? v.as_string() : QString(); }
bool numeric_letter(char l) { return l == 'N' || l == 'F' || l == 'B' || l == 'Y' || l == 'I'; }

// Decides whether Init puts a starting text in place of the stored value. Zero, false and text of
// blanks alone count as empty, as null does.
bool empty_value(const core::Value& v) {
    if (v.is_null()) return true;
    if (v.is_text()) return v.as_string().trimmed().isEmpty();
    if (v.is_numeric()) return v.as_double() == 0;
    if (v.kind() == core::Value::Kind::Logical) return !v.as_bool();
    return v.is_empty_date();
}

}  // namespace

RecordEditor::RecordEditor() : ui::Form(QStringLiteral("ae_memo")) {
    set_caption(QStringLiteral("Редактирование записи ..."));
    setMinimumSize(50, 50);
    setWindowIcon(ui::graphic(QStringLiteral("edit.ico")));
    set_window_kind(ui::WindowKind::Desktop);
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowStaysOnTopHint);
    Text2 = new EditBox(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    c_name = new LineBox(this);
    c_name->setObjectName(QStringLiteral("c_name"));
    c_name->appends_on_click = false;
    Ponstatus1 = new shell::ponstatus(this);
    Ponstatus1->setObjectName(QStringLiteral("Ponstatus1"));
    connect(c_name, &LineBox::append_requested, this, ui::guard([this] { append_line(); }));
    connect(Text2, &EditBox::menu_requested, this, ui::guard([this](const QPoint& at) { show_menu(at); }));
    resize(420, 300);
}

void RecordEditor::read_main_window() { take_main_context(fform, lnokno, tmpworkdir, ak, ak1); }

// The type letter picks the format, not the kind of the value, so a letter passed to Init
// overrides the field's own type. Numbers are formatted 20 wide with the field's decimals.
QString RecordEditor::display(const core::Value& v) const {
    switch (letter()) {
        case 'C':
        case 'M': return text_of(v);
        case 'D': return core::dtoc(v);
        default:
            if (numeric_letter(letter())) return core::str(v.as_double(), 20, decimals_);
            return QString();  // a date-time or logical value is not shown
    }
}

bool RecordEditor::Init(const std::vector<core::Value>& args) {
    // A missing argument reads as logical false, which text_of turns into an empty string.
    const auto arg = [&](size_t i) { return i < args.size() ? args[i] : core::Value::logical(false); };
    pagen = std::max(1, int(arg(0).as_double()));
    fform = text_of(arg(1));
    // Field numbers count from 1, while the cursor's field calls count from 0, hence the field_no
    // - 1 below.
    const int field_no = int(arg(2).as_double());
    c_recno = arg(3).as_double();
    cselect = text_of(arg(4));
    t_alias = text_of(arg(5));
    tmpsubst = text_of(arg(7));
    activecolumn = text_of(arg(9)).left(1).toUpper();
    set_name(core::unique_name());
    set_data_session(pagen);
    for (auto [var, into] : {std::pair{"lc_form", &lcform}, {"n_raz", &lcbotyp}, {"n_pro", &lcpro}})
        *into = text_of(core::vars().get_or(QLatin1String(var), core::Value()));
    read_main_window();

    char field_type = 'U';
    try {
        tables::Session& s = tables::session(pagen);
        s.make_current();
        tables::Cursor& c = s.get(cselect);
        s.select(cselect);
        if (field_no >= 1 && field_no <= c.field_count()) {
            type = c.field_name(field_no - 1);
            field_type = c.field_type(field_no - 1);
            decimals_ = c.field_decimals(field_no - 1);
            // At the end of the file there is no record to read, so ctext_ stays an empty text and
            // t_1 becomes 0.
            if (!c.eof()) ctext_ = c.value(field_no - 1);
        }
        t_1 = c.eof() ? 0 : double(c.recno());
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
    }
    // Without a type letter the field's own type decides.
    if (activecolumn.isEmpty()) activecolumn = QString(QChar::fromLatin1(field_type == 'V' ? 'C' : field_type));
    // The starting text follows the field's real type, not the letter in activecolumn. A character
    // field starts with a plus sign in double quotes, a memo with the procedure template, a number
    // with 0; other types stay empty.
    if (empty_value(ctext_)) {
        if (field_type == 'M')
            ctext_ = core::Value::memo(procedure_template(EditorKind::record));
        else if (field_type == 'C')
            ctext_ = core::Value::text(QStringLiteral("\"+\""));
        else if (numeric_letter(field_type))
            ctext_ = core::Value::number(0, -1, decimals_);
    }
    // Memos get half as much room again: 420 by 300 becomes 630 by 450.
    if (field_type == 'M' || letter() == 'M') resize(int(width() * 1.5), int(height() * 1.5));
    Text2->set_text(display(ctext_));
    log_row(QStringLiteral("открыто окно для процедур ") + core::alltrim(Text2->text()));
    return true;
}

void RecordEditor::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    // The line box takes a strip at the bottom and Text2 the rest. At 420 by 300, Text2 is 418 by
    // 276 and the line box starts at 277. The lower bound of 10 keeps sizes positive in a very
    // small window.
    Text2->setGeometry(1, 0, std::max(10, width() - 2), std::max(10, height() - 24));
    c_name->setGeometry(1, height() - 23, std::max(10, width() - 2), 22);
}

// Brings ctext_ up to date with the box and records the selection in exp and assele. It changes no
// table; Activate relies on it, because it redraws from ctext_.
void RecordEditor::keep_text() {
    ctext_ = convert_text(Text2->text(), letter(), decimals_, ctext_);
    set(QStringLiteral("exp"), core::Value::number(Text2->sel_start()));
    set(QStringLiteral("assele"), core::Value::number(Text2->sel_length()));
}

// Puts the table back on the edited record, since the session's record pointer may have moved
// while another window was active. A t_1 of 0 or beyond the record count is not followed.
void RecordEditor::Activate() {
    try {
        if (tables::Cursor* c = tables::session(pagen).cursor(cselect); c && t_1 >= 1 && t_1 <= c->reccount())
            c->go(qint64(t_1));
    } catch (const core::Error&) {}
    const QString shown = display(ctext_);
    // For other letters display returns an empty string, so without this test typed text would be
    // wiped on each return to the window.
    if ((letter() == 'C' || letter() == 'M' || letter() == 'D' || numeric_letter(letter())) && Text2->text() != shown)
        Text2->set_text(shown);
}

void RecordEditor::Deactivate() {
    // While the window is closing, QueryUnload does the conversion itself.
    if (!is_closing()) keep_text();
}

bool RecordEditor::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    // Key 27 is Escape: without modifiers it keeps the text and is reported as handled, so the
    // base form does not see it.
    if (nKeyCode == 27 && nShiftAltCtrl == 0) {
        keep_text();
        return true;
    }
    return ui::Form::KeyPress(nKeyCode, nShiftAltCtrl);
}

void RecordEditor::append_line() {
    // Both parts are trimmed before joining, so a space meant to separate them is lost: "a " and "
    // b" give "ab".
    Text2->set_text(core::alltrim(Text2->text()) + core::alltrim(c_name->text()));
    Text2->set_selection(int(Text2->text().size()), 0);
    c_name->setFocus();
}

// Asks about saving, writes the field if told to, and lets the window close in every case, even
// when the write failed and a message was shown. asked_ is set before the question, so a second
// call neither asks nor logs again.
bool RecordEditor::QueryUnload() {
    if (asked_) return true;
    asked_ = true;
    if (ui::prompts().ask_yes_no(QStringLiteral("Записать данные ?"), QStringLiteral("Записать "))) {
        ui::prompts().wait(QStringLiteral("ждите, идет обработка записи"));
        QString failure;
        try {
            tables::Session& s = tables::session(pagen);
            tables::Cursor& c = s.get(cselect);
            // The pointer may stand elsewhere by now, so the edited record is sought again before
            // the replace.
            c.go(qint64(t_1));
            ctext_ = convert_text(Text2->text(), letter(), decimals_, ctext_);
            c.replace(type, ctext_);
            // Under table buffering the replace stays pending until table_update. If that is
            // refused, the pending change is reverted so that it does not linger in the buffer.
            if (c.buffering() == tables::buffering::table && !c.table_update()) {
                c.table_revert();
                failure = QStringLiteral("запись изменена другим пользователем");
            }
        } catch (const core::Error& e) {
            failure = e.message();
        }
        ui::prompts().wait_clear();
        if (!failure.isEmpty())
            ui::prompts().box(QStringLiteral("Запись в таблицу %1 не выполнена: %2").arg(cselect, failure),
                              QStringLiteral("Запись"), ui::Icon::Stop);
    }
    log_row(QStringLiteral("закрыто окно для процедур ") + core::alltrim(Text2->text()));
    return true;
}

void RecordEditor::log_row(const QString& proc) {
    // The values follow the member order of EditorLogRow. With no node selected ak is empty, and
    // append_editor_log then writes nothing.
    append_editor_log(pagen, {t_alias, proc, ak, QString(), ak1, name(), lcform});
}

void RecordEditor::show_menu(const QPoint& global) {
    enter_program_folder(tmpsubst);
    build_tools_menu(EditorKind::record, has_real_selection(Text2->selected_text()), window_routes(this, Text2))
        ->popup(global);
}

// Runs a tool bar button; groups other than 2 are ignored. The main window is read again first, so
// the tool works with the pane and node selected now. The inner block ends the error scope before
// the status bar is hidden.
void RecordEditor::order3(int lnGrup, int lnOrder) {
    if (lnGrup != 2) return;
    ui::prompts().status_visible(true);
    {
        core::ErrorScope reporting(core::ErrorMode::Reporting);
        read_main_window();
        ToolHost h{this, Text2, EditorKind::record};
        run_tool_bar(h, lnOrder);
    }
    ui::prompts().status_visible(false);
}

void RecordEditor::order4(int lnGrup, int lnOrder) {
    if (lnGrup != 2) return;
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    ToolHost h{this, Text2, EditorKind::record};
    insert_template(h, lnOrder);
}

void RecordEditor::order5(int lnGrup, int lnOrder) {
    if (lnGrup != 2) return;
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    ToolHost h{this, Text2, EditorKind::record};
    insert_phrase(h, lnOrder);
}

}  // namespace editor
