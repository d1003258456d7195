#pragma once
// The file dialog of the IFRS window's report rows: file types, the caption
// of the name box and of the confirm button, a title, and a button for a new
// file beside confirm and cancel. It opens in the current folder.

#include <QString>
#include <functional>

namespace ifrs {

struct file_request {
    QString types;  // "txt;prg": extensions separated by ";"
    QString prompt;  // the caption of the name box
    QString confirm;  // the caption of the confirm button
    QString title;
};

// The full name chosen, "" on cancel. The new-file button answers a name
// that need not exist.
QString choose_file(const file_request& r);

// Tests answer the dialog: the folder it opens in and the request.
using FileDialog = std::function<QString(const QString& folder, const file_request& r)>;
void set_file_dialog(FileDialog d);  // an empty one brings back the desktop dialog

}  // namespace ifrs
