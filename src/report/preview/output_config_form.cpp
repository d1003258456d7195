/*
 * Shows a DBF table in a grid for editing and writes the changes back on OK. run opens the form
 * hidden with the table's path, Init fills the grid from a read-only handle, and save passes the
 * edits to edit_table_copy. Each grid line carries its record number, which is what ties a line to
 * its record between loading and saving. saved_ carries the outcome from cmdOK_Click back to run.
 */
#include "report/preview/output_config_form.h"
#include "report/common/table_dialog.h"

#include "core/error.h"
#include "shell/key_conditions.h"
#include "tables/dbf_file.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QPushButton>
#include <QTableWidget>

namespace reports {

OutputConfigForm::OutputConfigForm(QWidget* parent) : ui::Form(QStringLiteral("OutputConfigForm"), parent) {
    set_name(QStringLiteral("frmOutputConfig"));
    set_window_kind(ui::WindowKind::Desktop);
    set_key_preview(true);
    setWindowModality(Qt::ApplicationModal);
    // The grid and buttons are children of the form, so Qt destroys them together with it.
    grdConfig = new QTableWidget(this);
    grdConfig->setObjectName(QStringLiteral("grdConfig"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    lay_out_table_dialog(
        *this, grdConfig, cmdOK, cmdCancel, QSize(640, 360), [this] { cmdOK_Click(); }, [this] { cmdCancel_Click(); });
}

// A table that can't be opened is reported here and Init returns false, before the grid is
// touched.
bool OutputConfigForm::Init(const std::vector<core::Value>& args) {
    ui::Form::Init(args);
    set_caption(QStringLiteral("Output Configuration Table"));
    table_ = args.empty() ? QString() : args[0].as_string();
    std::shared_ptr<tables::DbfFile> t;
    try {
        t = tables::DbfFile::open(table_, tables::DbfFile::Mode::ReadOnly);
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), QStringLiteral("Error"), ui::Icon::Stop);
        return false;
    }
    // The deletion mark takes column 0, so field i stands in column i + 1; save relies on the same
    // shift.
    QStringList headers{QStringLiteral("Deleted")};
    for (int i = 0; i < t->field_count(); ++i) headers << t->field(i).name;
    grdConfig->setColumnCount(int(headers.size()));
    grdConfig->setHorizontalHeaderLabels(headers);
    QByteArray rec(t->record_length(), '\0');
    for (qint64 r = 1; r <= t->record_count(); ++r) {
        if (!t->read_record(r, rec.data())) continue;
        const int line = grdConfig->rowCount();
        grdConfig->insertRow(line);
        auto* mark = new QTableWidgetItem;
        // Without the editable flag the cell takes no text; the user can only tick it.
        mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        mark->setCheckState(rec[0] == '*' ? Qt::Checked : Qt::Unchecked);
        mark->setData(Qt::UserRole, r);
        grdConfig->setItem(line, 0, mark);
        for (int i = 0; i < t->field_count(); ++i) {
            const core::Value v = t->decode(rec.constData(), i);
            // Numbers are shown with the field's own decimals, so 2.5 in a field with two appears
            // as 2.50. Other values lose their padding.
            const QString text =
                v.is_numeric() ? QString::number(v.as_double(), 'f', t->field(i).decimals) : v.as_string().trimmed();
            grdConfig->setItem(line, i + 1, new QTableWidgetItem(text));
        }
    }
    grdConfig->resizeColumnsToContents();
    return true;
}

// Returns what edit_table_copy returns, with the reason for a failure in error.
bool OutputConfigForm::save(QString* error) {
    return edit_table_copy(
        table_,
        [this](tables::DbfFile& t) {
            QByteArray rec(t.record_length(), '\0');
            for (int line = 0; line < grdConfig->rowCount(); ++line) {
                const qint64 r = grdConfig->item(line, 0)->data(Qt::UserRole).toLongLong();
                // The record is read again into the buffer before its fields are encoded, so bytes
                // that no field covers keep their stored value.
                if (!t.read_record(r, rec.data())) continue;
                // The first byte of a DBF record is its deletion flag: an asterisk when deleted, a
                // space when not.
                rec[0] = grdConfig->item(line, 0)->checkState() == Qt::Checked ? '*' : ' ';
                for (int i = 0; i < t.field_count(); ++i) {
                    const QString text = grdConfig->item(line, i + 1)->text().trimmed();
                    const tables::Field& f = t.field(i);
                    const core::Value v = f.type == 'N' ? core::Value::number(text.toDouble(), f.width, f.decimals)
                                                        : core::Value::text(text);
                    t.encode(rec.data(), i, v);
                }
                t.write_record(r, rec.constData());
            }
        },
        QStringLiteral("The table could not be copied: "), error);
}

// When saving fails, the form stays open with the edits still in the grid. saved_ is set before
// Release so that run finds it once the form closes.
void OutputConfigForm::cmdOK_Click() {
    QString error;
    if (!save(&error)) {
        ui::prompts().box(error, QStringLiteral("Error"), ui::Icon::Stop);
        return;
    }
    saved_ = true;
    Release();
}

void OutputConfigForm::cmdCancel_Click() { Release(); }

// Esc counts as Cancel only without modifier keys; other keys go on to the base form.
bool OutputConfigForm::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (nKeyCode == shell::KB_ESC && nShiftAltCtrl == 0) {
        cmdCancel_Click();
        return true;
    }
    return ui::Form::KeyPress(nKeyCode, nShiftAltCtrl);
}

// The form is opened unshown because run_table_dialog takes over from there. False covers a form
// that didn't open as well as one closed without saving.
bool OutputConfigForm::run(const QString& table) {
    ui::OpenOptions o;
    o.show = false;
    auto* d = qobject_cast<OutputConfigForm*>(
        ui::forms().open(QStringLiteral("OutputConfigForm"), {core::Value::text(table)}, o));
    if (!d) return false;
    return run_table_dialog(d, [d] { return d->saved_; });
}

}  // namespace reports
