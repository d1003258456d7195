#pragma once
// The program's text editing window: opens a Windows-1251 text file (a
// missing one opens empty, as a new file of that name), keeps its line ends
// (CR LF for new files) and asks whether to save changes when it closes.
// Arguments: the file path, and true for a read-only view.

#include "ui/form.h"

class QPlainTextEdit;

namespace suite {

class TextEditor : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(QString FilePath READ file_path)
public:
    TextEditor();

    QString file_path() const { return path_; }
    QPlainTextEdit* edit() const { return edit_; }
    bool read_only() const { return read_only_; }
    // Writes the text back in Windows-1251 with the file's line ends.
    void save();
    // Writes the text to another file, which the window then works on.
    void save_as(const QString& path);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    bool QueryUnload() override;
    void Destroy() override;

private:
    QPlainTextEdit* edit_;
    QString path_;
    QByteArray line_end_ = "\r\n";
    bool read_only_ = false;
    bool ends_with_break_ = false;
};

void register_text_editor();

}  // namespace suite
