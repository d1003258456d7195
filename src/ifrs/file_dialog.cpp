/*
 * Builds a Qt file dialog from a file_request, adds a button that accepts a typed name, and
 * answers the path chosen. choose_file asks the installed function first, if one is set, and
 * otherwise runs the dialog of make_file_dialog. Both ways of accepting write through the caller's
 * chosen pointer, which must outlive the dialog.
 */
#include "ifrs/file_dialog.h"

#include "core/paths.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <memory>

namespace ifrs {

namespace {

FileDialog& installed() {
    static FileDialog d;
    return d;
}

}  // namespace

void set_file_dialog(FileDialog d) { installed() = std::move(d); }

QFileDialog* make_file_dialog(const QString& folder, const file_request& r, QString* chosen, QWidget* parent) {
    QStringList patterns;
    // "txt;prg" becomes the one filter "*.txt *.prg", with "* (*)" for all files after it; empty
    // types leave the latter alone.
    for (const QString& ext : r.types.split(u';', Qt::SkipEmptyParts)) patterns << QStringLiteral("*.") + ext.trimmed();
    QStringList filters;
    if (!patterns.isEmpty()) filters << patterns.join(u' ');
    filters << QStringLiteral("* (*)");
    auto* dlg = new QFileDialog(parent, r.title, folder, filters.join(QStringLiteral(";;")));
    dlg->setObjectName(QStringLiteral("getfile"));
    // The dialog of this program, not the desktop's: it carries the new-file button.
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setFileMode(QFileDialog::ExistingFile);
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setLabelText(QFileDialog::FileName, r.prompt);
    dlg->setLabelText(QFileDialog::Accept, r.confirm);
    // Both are parts of Qt's own dialog, so the non-native option has to be set before they are
    // looked up; if either is missing, the new-file button is left out.
    auto* buttons = dlg->findChild<QDialogButtonBox*>();
    auto* name_box = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (buttons && name_box) {
        QPushButton* fresh = buttons->addButton(new_file_caption.toString(), QDialogButtonBox::ActionRole);
        fresh->setObjectName(QStringLiteral("cmdNew"));
        fresh->setEnabled(false);
        QObject::connect(name_box, &QLineEdit::textChanged, fresh,
                         [fresh](const QString& t) { fresh->setEnabled(!t.trimmed().isEmpty()); });
        // The name typed, in the folder shown, whether or not such a file exists.
        QObject::connect(fresh, &QPushButton::clicked, dlg, [dlg, name_box, chosen] {
            const QString name = name_box->text().trimmed();
            if (name.isEmpty()) return;
            *chosen = QDir::cleanPath(dlg->directory().absoluteFilePath(name));
            // Goes past accept(), which in ExistingFile mode refuses a name without a file; done
            // is protected in QFileDialog, hence the cast.
            static_cast<QDialog*>(dlg)->done(QDialog::Accepted);
        });
    }
    QObject::connect(dlg, &QFileDialog::fileSelected, dlg, [chosen](const QString& f) { *chosen = f; });
    return dlg;
}

QString choose_file(const file_request& r) {
    const QString folder = core::default_folder();
    if (installed()) return installed()(folder, r);
    QString chosen;
    std::unique_ptr<QFileDialog> dlg(make_file_dialog(folder, r, &chosen, QApplication::activeWindow()));
    ui::prompts().run_modal(dlg.get());
    return dlg->result() == QDialog::Accepted ? chosen : QString();
}

}  // namespace ifrs
