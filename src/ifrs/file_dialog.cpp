#include "ifrs/file_dialog.h"

#include "core/paths.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace ifrs {

namespace {

FileDialog& installed() {
    static FileDialog d;
    return d;
}

}  // namespace

void set_file_dialog(FileDialog d) { installed() = std::move(d); }

QString choose_file(const file_request& r) {
    const QString folder = core::default_folder();
    if (installed()) return installed()(folder, r);
    QStringList patterns;
    for (const QString& ext : r.types.split(u';', Qt::SkipEmptyParts)) patterns << QStringLiteral("*.") + ext.trimmed();
    QStringList filters;
    if (!patterns.isEmpty()) filters << patterns.join(u' ');
    filters << QStringLiteral("* (*)");
    QFileDialog dlg(QApplication::activeWindow(), r.title, folder, filters.join(QStringLiteral(";;")));
    // Any name: a new file's name comes back as the new-file button gives it.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setLabelText(QFileDialog::FileName, r.prompt);
    dlg.setLabelText(QFileDialog::Accept, r.confirm);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

}  // namespace ifrs
