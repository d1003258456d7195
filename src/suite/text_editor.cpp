/*
 * Loads a text file into a plain text edit with bare LF breaks, remembering which line end the
 * file used and whether it closed with one. Saving puts both back. The document's modified flag
 * ties the parts together: loading and a successful save clear it, and closing asks only while it
 * is set.
 */
#include "suite/text_editor.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "suite/suite_log.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace suite {

TextEditor::TextEditor() : ui::Form(QStringLiteral("texteditor")) {
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("edit"));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edit_);
    resize(720, 480);
}

// Refuses to open without a text as first argument. The second argument is optional and makes the
// view read-only.
bool TextEditor::Init(const std::vector<core::Value>& args) {
    if (args.empty() || !args[0].is_text()) return false;
    path_ = core::resolve_path(args[0].as_string().trimmed());
    read_only_ = args.size() > 1 && args[1].as_bool();
    QString text;
    if (QFileInfo::exists(path_)) {
        const QByteArray bytes = core::read_file_bytes(path_);
        // The first kind found, tried in this order, counts for the whole file, so a file with
        // mixed line ends is saved with one kind. A file without breaks keeps the CR LF default.
        if (bytes.contains("\r\n"))
            line_end_ = "\r\n";
        else if (bytes.contains('\n'))
            line_end_ = "\n";
        else if (bytes.contains('\r'))
            line_end_ = "\r";
        ends_with_break_ = bytes.endsWith('\n') || bytes.endsWith('\r');
        text = core::from_cp1251(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        // The closing break is kept as a flag instead of an empty last line: "a CR LF b CR LF" is
        // shown as "a LF b", and save adds the last CR LF again.
        if (ends_with_break_) text.chop(1);
    }
    edit_->setPlainText(text);
    edit_->document()->setModified(false);
    edit_->setReadOnly(read_only_);
    set_caption(QDir::toNativeSeparators(path_));
    log_call(QStringLiteral("texteditor"), QStringLiteral("open"),
             {{QStringLiteral("path"), path_}, {QStringLiteral("read_only"), read_only_}});
    return true;
}

void TextEditor::save() {
    QByteArray out = core::to_cp1251(edit_->toPlainText());
    out.replace('\n', line_end_);
    if (ends_with_break_) out += line_end_;
    // If the write throws, the line below is not reached and the text still counts as modified.
    core::write_file_bytes(path_, out);
    edit_->document()->setModified(false);
}

void TextEditor::save_as(const QString& path) {
    const QString target = core::resolve_path(path.trimmed());
    const QString old = path_;
    // save writes to path_, so the new path must be set first; on a core::Error the old one
    // returns and the window stays with its former file. Caption and log follow only after a
    // successful write.
    path_ = target;
    try {
        save();
    } catch (const core::Error&) {
        path_ = old;
        throw;
    }
    set_caption(QDir::toNativeSeparators(path_));
    log_call(QStringLiteral("texteditor"), QStringLiteral("save_as"), {{QStringLiteral("path"), path_}});
}

bool TextEditor::QueryUnload() {
    if (read_only_ || !edit_->document()->isModified()) return true;
    const ui::Answer a =
        ui::prompts().box(QStringLiteral("Сохранить изменения в файле %1?").arg(QDir::toNativeSeparators(path_)),
                          core::vars().text(QStringLiteral("NameApp")), ui::Icon::Question, ui::Buttons::YesNoCancel);
    // A timed-out question counts as Cancel: the window stays open and the changes are kept. Only
    // the answer No lets it close without them.
    if (a == ui::Answer::Cancel || a == ui::Answer::TimedOut) return false;
    if (a == ui::Answer::Yes) {
        try {
            save();
        } catch (const core::Error& e) {
            ui::prompts().box(e.message(), QStringLiteral("Ошибка"), ui::Icon::Stop);
            // After a failed save the window stays open, so the text is not lost.
            return false;
        }
    }
    return true;
}

void TextEditor::Destroy() {
    log_call(QStringLiteral("texteditor"), QStringLiteral("close"), {{QStringLiteral("path"), path_}});
}

void register_text_editor() {
    ui::forms().register_form(QStringLiteral("texteditor"), [] { return new TextEditor; });
}

}  // namespace suite
