#pragma once
// The file dialog of the IFRS window's report rows: file types, the caption
// of the name box and of the confirm button, a title, and a button for a new
// file beside confirm and cancel. It opens in the current folder.

#include <QString>
#include <QStringView>
#include <functional>

class QFileDialog;
class QWidget;

namespace ifrs {

struct file_request {
    QString types;  // "txt;prg": extensions separated by ";"
    QString prompt;  // the caption of the name box
    QString confirm;  // the caption of the confirm button
    QString title;
};

// The full name chosen, "" on cancel. The confirm button takes an existing
// file; the new-file button ("Новый", enabled once a name is typed) answers
// the typed name in the folder shown, which need not exist.
QString choose_file(const file_request& r);

inline constexpr QStringView new_file_caption = u"Новый";

// The dialog choose_file runs (through ui::prompts().run_modal), not shown:
// *chosen takes the name when it is accepted.
QFileDialog* make_file_dialog(const QString& folder, const file_request& r, QString* chosen, QWidget* parent = nullptr);

// Tests answer the dialog: the folder it opens in and the request.
using FileDialog = std::function<QString(const QString& folder, const file_request& r)>;
void set_file_dialog(FileDialog d);  // an empty one brings back the desktop dialog

}  // namespace ifrs
