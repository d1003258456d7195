/*
 * Runs the text commands as free functions over three kinds of Qt control, QPlainTextEdit,
 * QTextEdit and QLineEdit, with two dialogs on top. Save-as, find, replace and go-to-line first
 * ask active_text_control for a target; the last three then hand it as an object value to a form
 * opened by name, so register_text_commands has to run before them. The form's Init keeps the
 * control, and its buttons call the same free functions with whatever the dialog's fields hold at
 * that moment. The two document-based editors share templates, while a line edit, having no
 * document, is searched by string position.
 */
#include "shell/text_commands.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "suite/text_editor.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace shell {

namespace {

// Null answers false, because qobject_cast passes null through; callers can hand in
// QApplication::focusWidget() or the result of a failed cast without a check.
bool is_text_control(QWidget* w) {
    return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QLineEdit*>(w);
}

// toPlainText separates paragraphs with a single '\n', which save_text_as relies on when it turns
// line ends into CRLF. Any other widget gives an empty string.
QString text_of(QWidget* w) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->text();
    return {};
}

// The document-based controls share the cursor calls.
template <class Edit>
bool find_in_document(Edit* e, const QString& what, QTextDocument::FindFlags flags) {
    QTextDocument* doc = e->document();
    // When the cursor holds a selection the search begins after it, so repeating the command steps
    // to the next match instead of finding the same one again.
    QTextCursor found = doc->find(what, e->textCursor(), flags);
    // Wraps to the start of the document. A lone match that is already selected is therefore found
    // again, and the answer is still true.
    if (found.isNull()) found = doc->find(what, 0, flags);
    if (found.isNull()) return false;
    e->setTextCursor(found);
    e->ensureCursorVisible();
    return true;
}

template <class Edit>
int replace_all_in_document(Edit* e, const QString& what, const QString& with, QTextDocument::FindFlags flags) {
    QTextDocument* doc = e->document();
    QTextCursor edit(doc);
    // The block is opened on the document through a cursor of its own, so all the inserts made
    // through c below become one undo step.
    edit.beginEditBlock();
    int n = 0;
    // insertText replaces the match and leaves c just behind the new text, so the search never
    // looks at what it has inserted. Replacing "a" with "aa" in "aba" gives "aabaa", answers 2 and
    // ends; restarting from 0 would loop forever.
    for (QTextCursor c = doc->find(what, 0, flags); !c.isNull(); c = doc->find(what, c, flags)) {
        c.insertText(with);
        ++n;
    }
    edit.endEditBlock();
    return n;
}

template <class Edit>
bool go_to_block(Edit* e, int line) {
    const QTextBlock b = e->document()->findBlockByNumber(line - 1);
    if (line < 1 || !b.isValid()) return false;
    QTextCursor c(b);
    e->setTextCursor(c);
    e->ensureCursorVisible();
    return true;
}

// Cancelling the file dialog yields an empty string, which save_text_as takes as the sign to stop
// without a message.
QString default_choose_save_name(const QString& title, const QString& start) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start);
}

void no_text() {
    ui::prompts().box(QStringLiteral("Нет активного текста: откройте текстовое окно или встаньте в поле ввода"),
                      QStringLiteral("сообщение"), ui::Icon::Information);
}

// The dialogs' Init methods take their target from here; no arguments, an object that is no widget
// or a widget of another kind all give null, and Init then answers false.
QWidget* control_arg(const std::vector<core::Value>& args) {
    if (args.empty()) return nullptr;
    auto* w = qobject_cast<QWidget*>(args[0].as_object());
    return is_text_control(w) ? w : nullptr;
}

}  // namespace

std::function<QString(const QString&, const QString&)> choose_save_name = default_choose_save_name;

// Focus decides first, whatever form the focused control belongs to. The fallback serves the case
// where focus sits on something like a button: it searches the active form's children at any depth
// and prefers a plain text box to a rich one. Line edits are not looked up there, so a form that
// has only input fields yields a target only while one of them has focus.
QWidget* active_text_control() {
    QWidget* focus = QApplication::focusWidget();
    if (is_text_control(focus)) return focus;
    ui::Form* f = ui::forms().active();
    if (!f) return nullptr;
    if (auto* editor = qobject_cast<suite::TextEditor*>(f)) return editor->edit();
    if (auto* p = f->findChild<QPlainTextEdit*>()) return p;
    if (auto* t = f->findChild<QTextEdit*>()) return t;
    return nullptr;
}

bool save_text_as() {
    QWidget* control = active_text_control();
    if (!control) {
        no_text();
        return false;
    }
    auto* editor = qobject_cast<suite::TextEditor*>(ui::forms().active());
    // The active form may be a text editor while focus is in some other field. Its save_as would
    // then write the editor's text rather than the focused one, so the editor is dropped and the
    // text is written directly.
    if (editor && editor->edit() != control) editor = nullptr;
    const QString start = editor ? QDir::toNativeSeparators(editor->file_path()) : core::default_folder();
    // An empty choose_save_name function counts as a cancelled dialog, and so does a name made
    // only of blanks.
    const QString name =
        choose_save_name ? choose_save_name(QStringLiteral("Сохранить как"), start).trimmed() : QString();
    if (name.isEmpty()) return false;
    // An editor saves through its own method; any other text is converted here, "a\nb" becoming
    // "a\r\nb" before the encoding. A core::Error from either way is shown to the user and
    // answered with false.
    try {
        if (editor) {
            editor->save_as(name);
        } else {
            QString text = text_of(control);
            text.replace(u'\n', QStringLiteral("\r\n"));
            core::write_file_bytes(core::resolve_path(name), core::to_cp1251(text));
        }
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
        return false;
    }
    return true;
}

bool find_in_text(QWidget* control, const QString& what, bool match_case) {
    if (what.isEmpty()) return false;
    const QTextDocument::FindFlags flags = match_case ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    if (auto* p = qobject_cast<QPlainTextEdit*>(control)) return find_in_document(p, what, flags);
    if (auto* t = qobject_cast<QTextEdit*>(control)) return find_in_document(t, what, flags);
    if (auto* l = qobject_cast<QLineEdit*>(control)) {
        const Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString text = l->text();
        // Starting at the end of the selection moves past the current match. In "abab" with the
        // first "ab" selected, from is 2 and the second one is found; next time from is 4, nothing
        // follows, and the search wraps to 0.
        const int from = l->hasSelectedText() ? l->selectionEnd() : l->cursorPosition();
        qsizetype at = text.indexOf(what, from, cs);
        if (at < 0) at = text.indexOf(what, 0, cs);
        if (at < 0) return false;
        l->setSelection(int(at), int(what.size()));
        return true;
    }
    return false;
}

// Only a selection equal to `what`, under the same case rule as the search, is replaced. The first
// call on fresh text therefore just selects a match, and the following call replaces it and
// selects the next.
bool replace_in_text(QWidget* control, const QString& what, const QString& with, bool match_case) {
    if (what.isEmpty()) return false;
    const Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool replaced = false;
    if (auto* p = qobject_cast<QPlainTextEdit*>(control)) {
        QTextCursor c = p->textCursor();
        if (c.hasSelection() && c.selectedText().compare(what, cs) == 0) {
            c.insertText(with);
            // textCursor() returned a copy; handing it back puts the editor's own cursor behind
            // the inserted text, where the next search begins.
            p->setTextCursor(c);
            replaced = true;
        }
    } else if (auto* t = qobject_cast<QTextEdit*>(control)) {
        QTextCursor c = t->textCursor();
        if (c.hasSelection() && c.selectedText().compare(what, cs) == 0) {
            c.insertText(with);
            t->setTextCursor(c);
            replaced = true;
        }
    } else if (auto* l = qobject_cast<QLineEdit*>(control)) {
        if (l->hasSelectedText() && l->selectedText().compare(what, cs) == 0) {
            l->insert(with);
            replaced = true;
        }
    }
    const bool next = find_in_text(control, what, match_case);
    // True also when the last occurrence was replaced and no other is left, so the dialog does not
    // then report the text as missing.
    return replaced || next;
}

int replace_all_in_text(QWidget* control, const QString& what, const QString& with, bool match_case) {
    if (what.isEmpty()) return 0;
    const QTextDocument::FindFlags flags = match_case ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    if (auto* p = qobject_cast<QPlainTextEdit*>(control)) return replace_all_in_document(p, what, with, flags);
    if (auto* t = qobject_cast<QTextEdit*>(control)) return replace_all_in_document(t, what, with, flags);
    if (auto* l = qobject_cast<QLineEdit*>(control)) {
        const Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
        QString text = l->text();
        const int n = int(text.count(what, cs));
        // Leaving early keeps the cursor, the selection and the undo history untouched when there
        // is nothing to replace.
        if (n == 0) return 0;
        text.replace(what, with, cs);
        // Inserting over a full selection keeps the field's undo history; setText would clear it.
        l->selectAll();
        l->insert(text);  // one undo step
        return n;
    }
    return 0;
}

bool go_to_line(QWidget* control, int line) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(control)) return go_to_block(p, line);
    if (auto* t = qobject_cast<QTextEdit*>(control)) return go_to_block(t, line);
    if (auto* l = qobject_cast<QLineEdit*>(control)) {
        // A line edit has a single line, so any number but 1 is out of range.
        if (line != 1) return false;
        l->setCursorPosition(0);
        return true;
    }
    return false;
}

// ---- the dialogs

find_text::find_text() : ui::Form(QStringLiteral("find_text")) {
    set_window_kind(ui::WindowKind::Desktop);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Check1 = new QCheckBox(QStringLiteral("С учетом регистра"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    cmdFind = new QPushButton(QStringLiteral("Найти далее"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setDefault(true);
    cmdReplace = new QPushButton(QStringLiteral("Заменить"), this);
    cmdReplace->setObjectName(QStringLiteral("cmdReplace"));
    cmdReplaceAll = new QPushButton(QStringLiteral("Заменить все"), this);
    cmdReplaceAll->setObjectName(QStringLiteral("cmdReplaceAll"));
    cmdClose = new QPushButton(QStringLiteral("Закрыть"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Что:"), Text1);
    // Created by hand and kept in a member so that Init can hide it together with Text2.
    with_label_ = new QLabel(QStringLiteral("Чем:"), this);
    form->addRow(with_label_, Text2);
    form->addRow(Check1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdFind, cmdReplace, cmdReplaceAll, cmdClose}) buttons->addWidget(b);
    auto* l = new QVBoxLayout(this);
    l->addLayout(form);
    l->addLayout(buttons);
    // The text is read when the message is shown. An empty search field ends up here too, because
    // find_in_text and replace_in_text refuse it.
    auto not_found = [this] {
        ui::prompts().box(QStringLiteral("Текст \"%1\" не найден").arg(Text1->text()), QStringLiteral("сообщение"),
                          ui::Icon::Information);
    };
    // control_ is a QPointer read at click time: if the control has been destroyed meanwhile it is
    // null, and the text functions answer false or 0 instead of touching it.
    connect(cmdFind, &QPushButton::clicked, this, ui::guard([this, not_found] {
                if (!find_in_text(control_, Text1->text(), Check1->isChecked())) not_found();
            }));
    connect(cmdReplace, &QPushButton::clicked, this, ui::guard([this, not_found] {
                if (!replace_in_text(control_, Text1->text(), Text2->text(), Check1->isChecked())) not_found();
            }));
    connect(cmdReplaceAll, &QPushButton::clicked, this, ui::guard([this] {
                // The count is always reported, so a search without a match shows 0 rather than
                // the not-found message.
                const int n = replace_all_in_text(control_, Text1->text(), Text2->text(), Check1->isChecked());
                ui::prompts().box(QStringLiteral("Заменено: %1").arg(n), QStringLiteral("сообщение"),
                                  ui::Icon::Information);
            }));
    connect(cmdClose, &QPushButton::clicked, this, ui::guard([this] { Release(); }));
}

bool find_text::Init(const std::vector<core::Value>& args) {
    control_ = control_arg(args);
    if (!control_) return false;
    // A missing second argument means plain find, which hides the replacement field, its label and
    // both replace buttons.
    const bool replace = args.size() > 1 && args[1].as_bool();
    set_caption(replace ? QStringLiteral("Заменить") : QStringLiteral("Найти"));
    // The casts give the braced list one element type; with mixed pointer types the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(with_label_), static_cast<QWidget*>(Text2),
                       static_cast<QWidget*>(cmdReplace), static_cast<QWidget*>(cmdReplaceAll)})
        w->setVisible(replace);
    // The selection is what to find.
    if (auto* l = qobject_cast<QLineEdit*>(control_); l && l->hasSelectedText()) Text1->setText(l->selectedText());
    // The control is of exactly one of the three kinds, so at most one of these assignments runs.
    // Without a selection Text1 is left as it is.
    if (auto* p = qobject_cast<QPlainTextEdit*>(control_); p && p->textCursor().hasSelection())
        Text1->setText(p->textCursor().selectedText());
    if (auto* t = qobject_cast<QTextEdit*>(control_); t && t->textCursor().hasSelection())
        Text1->setText(t->textCursor().selectedText());
    return true;
}

goto_line::goto_line() : ui::Form(QStringLiteral("goto_line")) {
    set_window_kind(ui::WindowKind::Desktop);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    set_caption(QStringLiteral("Перейти на строку"));
    Spinner1 = new QSpinBox(this);
    Spinner1->setObjectName(QStringLiteral("Spinner1"));
    // A placeholder until Init learns how many lines the target has.
    Spinner1->setRange(1, 1);
    cmdOk = new QPushButton(QStringLiteral("Перейти"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* l = new QHBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Номер строки:"), this));
    l->addWidget(Spinner1);
    l->addWidget(cmdOk);
    l->addWidget(cmdCancel);
    connect(cmdOk, &QPushButton::clicked, this, ui::guard([this] {
                // On failure the dialog stays open so that another number can be tried; only a
                // successful jump closes it. This also covers a control that was destroyed while
                // the dialog was open.
                if (!go_to_line(control_, Spinner1->value())) {
                    ui::prompts().box(QStringLiteral("Нет строки с номером %1").arg(Spinner1->value()),
                                      QStringLiteral("сообщение"), ui::Icon::Information);
                    return;
                }
                Release();
            }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guard([this] { Release(); }));
}

bool goto_line::Init(const std::vector<core::Value>& args) {
    QWidget* c = control_arg(args);
    if (!c) return false;
    control_ = c;
    int lines = 1;
    if (auto* p = qobject_cast<QPlainTextEdit*>(c)) lines = p->document()->blockCount();
    if (auto* t = qobject_cast<QTextEdit*>(c)) lines = t->document()->blockCount();
    // Uses the same block count that go_to_block numbers by, so a text of 120 paragraphs allows 1
    // to 120. A line edit keeps 1.
    Spinner1->setRange(1, std::max(1, lines));
    return true;
}

namespace {

void open_find(bool replace) {
    // The target has to be taken before the dialog opens: afterwards focus would be in the
    // dialog's own fields and active_text_control would pick one of them.
    QWidget* c = active_text_control();
    if (!c) {
        no_text();
        return;
    }
    ui::forms().open_modal(QStringLiteral("find_text"), {core::Value::object(c), core::Value::logical(replace)});
}

}  // namespace

void find_command() { open_find(false); }
void replace_command() { open_find(true); }

void goto_line_command() {
    // As in open_find, the target is fixed before the dialog can take the focus.
    QWidget* c = active_text_control();
    if (!c) {
        no_text();
        return;
    }
    ui::forms().open_modal(QStringLiteral("goto_line"), {core::Value::object(c)});
}

// The names must match those passed to open_modal above; each factory call makes a fresh form.
void register_text_commands() {
    ui::forms().register_form(QStringLiteral("find_text"), [] { return new find_text; });
    ui::forms().register_form(QStringLiteral("goto_line"), [] { return new goto_line; });
}

}  // namespace shell
