/*
 * Shows the rows of a settings table in a two-column grid and writes the edited values back. Init
 * finds the table and calls load, which creates one editor widget per usable record and remembers
 * the record in rows_; grid line i and rows_[i] belong together, and save depends on that. OK
 * saves, sets saved_, asks the active run object to reread its settings and releases the dialog.
 * Cancel releases it without saving. The static run opens the form hidden, places it and reports
 * saved_ as its result.
 */
#include "report/extension/preview_settings_form.h"

#include "core/error.h"
#include "report/common/previewer_tables.h"
#include "report/common/table_dialog.h"
#include "shell/key_conditions.h"
#include "tables/dbf_file.h"
#include "ui/forms.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <limits>

namespace reports {

namespace {

// Rows whose value is a password, kept enciphered in the table.
bool secret_row(const QString& property) {
    // The comparison ignores case and outer blanks, so the names listed here must be written in
    // lower case.
    const QString p = property.trimmed().toLower();
    return p == QLatin1String("csmtppassword") || p == QLatin1String("cpdfmasterpassword") ||
           p == QLatin1String("cpdfuserpassword");
}

QString cipher(const char* method, const QString& text) {
    QObject* helper = active_preview_helper();
    if (!helper || text.isEmpty()) return text;
    try {
        return ui::call_member(helper, QLatin1String(method), {core::Value::text(text)}).as_string();
    } catch (const core::Error&) {
        return text;
    }
}

void name_widget(QWidget* w, const QString& name) {
    w->setObjectName(name);
    w->setAccessibleDescription(name);
}

}  // namespace

PreviewSettingsForm::PreviewSettingsForm(QWidget* parent) : frmreport(QStringLiteral("PreviewSettingsForm"), parent) {
    set_name(QStringLiteral("frmPreviewSettings"));
    set_window_kind(ui::WindowKind::Desktop);
    set_key_preview(true);
    // CustomizeWindowHint switches off the platform's default decorations, so only the title bar
    // and the close button asked for here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);

    grdSettings = new QTableWidget(0, 2, this);
    name_widget(grdSettings, QStringLiteral("grdSettings"));
    grdSettings->verticalHeader()->hide();
    grdSettings->horizontalHeader()->setStretchLastSection(true);
    grdSettings->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdOK = new QPushButton(this);
    name_widget(cmdOK, QStringLiteral("cmdOK"));
    // As the dialog's default button, OK also answers to Enter.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    name_widget(cmdCancel, QStringLiteral("cmdCancel"));

    lay_out_table_dialog(
        *this, grdSettings, cmdOK, cmdCancel, QSize(480, 420), [this] { cmdOK_Click(); },
        [this] { cmdCancel_Click(); });
}

// A text as first argument names the table, otherwise settings_table() does. Returning false makes
// the opening fail; the user has been told by then, so run stays silent about it.
bool PreviewSettingsForm::Init(const std::vector<core::Value>& args) {
    frmreport::Init(args);
    set_caption(preview_text(QStringLiteral("SETUPTITLE")));
    cmdOK->setText(preview_text(QStringLiteral("GOTOPG_OK")));
    cmdCancel->setText(preview_text(QStringLiteral("CANCEL")));
    grdSettings->setHorizontalHeaderLabels({preview_text(QStringLiteral("SETUP")), QString()});
    table_ = !args.empty() && args[0].is_text() ? args[0].as_string() : settings_table();
    if (!load()) {
        ui::prompts().box(QStringLiteral("Could not locate the settings table."), preview_text(QStringLiteral("ERROR")),
                          ui::Icon::Stop);
        return false;
    }
    return true;
}

// Rebuilds grid and rows_ from the table. False means that the table has no name, does not exist,
// cannot be opened or lacks the Property column; a table without usable rows still gives true and
// an empty grid.
bool PreviewSettingsForm::load() {
    rows_.clear();
    grdSettings->setRowCount(0);
    if (table_.isEmpty() || !QFile::exists(table_)) return false;
    std::shared_ptr<tables::DbfFile> t;
    try {
        t = tables::DbfFile::open(table_, tables::DbfFile::Mode::ReadOnly);
    } catch (const core::Error&) {
        return false;
    }
    const int fprop = t->field_index(QStringLiteral("Property"));
    if (fprop < 0) return false;
    QByteArray rec(t->record_length(), '\0');
    for (qint64 r = 1; r <= t->record_count(); ++r) {
        // Records are numbered from 1. An asterisk in the first byte is the DBF mark of a deleted
        // record, and such records get no line.
        if (!t->read_record(r, rec.data()) || rec[0] == '*') continue;
        Row row;
        row.recno = r;
        row.property = t->decode(rec.constData(), fprop).as_string().trimmed();
        if (row.property.isEmpty()) continue;
        // The property's first letter names the column that holds its value: cPdfUserPassword is
        // read from CValue, a name starting with n from NValue. Records of another kind, or whose
        // column is missing, are left out of grid and rows_ alike.
        row.kind = row.property.front().toUpper();
        const int col = t->field_index(QString(row.kind) + QStringLiteral("Value"));
        if (col < 0 || (row.kind != u'C' && row.kind != u'N' && row.kind != u'L')) continue;
        row.secret = row.kind == u'C' && secret_row(row.property);
        const core::Value v = t->decode(rec.constData(), col);
        const int line = grdSettings->rowCount();
        grdSettings->insertRow(line);
        auto* name = new QTableWidgetItem(row.property);
        // Without the editable flag the property name can be selected but not changed.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdSettings->setItem(line, 0, name);
        QWidget* editor = nullptr;
        if (row.kind == u'L') {
            auto* box = new QCheckBox(grdSettings);
            box->setChecked(v.as_bool());
            editor = box;
        } else if (row.kind == u'N') {
            auto* spin = new QDoubleSpinBox(grdSettings);
            // Decimals and range must be set before the value: the spin box rounds to its decimals
            // and clamps to its range, which by default ends at 99.99.
            spin->setDecimals(qMax(0, t->field(col).decimals));
            spin->setRange(-1e12, 1e12);
            spin->setValue(v.is_null() ? 0 : v.as_double());
            editor = spin;
        } else {
            auto* edit = new QLineEdit(grdSettings);
            QString text = v.is_null() ? QString() : v.as_string().trimmed();
            if (row.secret) {
                edit->setEchoMode(QLineEdit::Password);
                text = cipher("DoDecrypt", text);
            } else {
                // Plain text is limited to the field's width while typing. For a password that
                // width applies to the enciphered form, not to the text typed here.
                edit->setMaxLength(t->field(col).width);
            }
            edit->setText(text);
            editor = edit;
        }
        name_widget(editor, QStringLiteral("txt") + row.property);
        editor->setAccessibleName(row.property);
        // The grid takes ownership of the editor and deletes it when its row goes.
        grdSettings->setCellWidget(line, 1, editor);
        // Pushed only after the line is complete, and on no path without a line, so both lists
        // keep the same length and order.
        rows_.push_back(row);
    }
    grdSettings->resizeColumnToContents(0);
    return true;
}

// Hands edit_table_copy a callback that writes each grid line into the table it is given. A row is
// found again by its record number, not by its line: when record 2 is deleted, the second line
// holds record 3 and is written there. The grid must therefore not be sorted or lose lines between
// load and save.
bool PreviewSettingsForm::save(QString* error) {
    return edit_table_copy(
        table_,
        [this](tables::DbfFile& t) {
            QByteArray rec(t.record_length(), '\0');
            for (size_t i = 0; i < rows_.size(); ++i) {
                const Row& row = rows_[i];
                QWidget* editor = grdSettings->cellWidget(int(i), 1);
                const int col = t.field_index(QString(row.kind) + QStringLiteral("Value"));
                // The record is read first because write_record puts back the whole record; only
                // the value column is replaced and the other fields keep their content.
                if (!editor || col < 0 || !t.read_record(row.recno, rec.data())) continue;
                core::Value v;
                // The editor's class tells how to read the value, matching the choice load made by
                // kind. Numbers are built with the column's width and decimals, and passwords are
                // passed through DoEncrypt before they are stored.
                if (auto* box = qobject_cast<QCheckBox*>(editor))
                    v = core::Value::logical(box->isChecked());
                else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor))
                    v = core::Value::number(spin->value(), t.field(col).width, t.field(col).decimals);
                else if (auto* edit = qobject_cast<QLineEdit*>(editor))
                    v = core::Value::text(row.secret ? cipher("DoEncrypt", edit->text()) : edit->text());
                t.encode(rec.data(), col, v);
                t.write_record(row.recno, rec.constData());
            }
        },
        QStringLiteral("The settings table could not be copied: "), error);
}

// A failed save shows its error and leaves the dialog open with the edits still in the editors.
void PreviewSettingsForm::cmdOK_Click() {
    QString error;
    if (!save(&error)) {
        ui::prompts().box(error, preview_text(QStringLiteral("ERROR")), ui::Icon::Stop);
        return;
    }
    // Set before Release, since run takes its result from this flag.
    saved_ = true;
    // The active run object takes the saved settings at once.
    if (QObject* helper = active_preview_helper()) {
        try {
            ui::call_member(helper, QStringLiteral("UpdateSettings"), {});
        } catch (const core::Error&) {}
    }
    Release();
}

void PreviewSettingsForm::cmdCancel_Click() { Release(); }

bool PreviewSettingsForm::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    // Only Esc without Shift, Ctrl or Alt cancels; other keys go to the base form.
    if (nKeyCode == shell::KB_ESC && nShiftAltCtrl == 0) {
        cmdCancel_Click();
        return true;
    }
    return frmreport::KeyPress(nKeyCode, nShiftAltCtrl);
}

bool PreviewSettingsForm::run(QWidget* over) {
    ui::OpenOptions o;
    // Opened without showing, so that the dialog can be handed to the run object and placed over
    // its window before it appears.
    o.show = false;
    ui::Form* f = nullptr;
    try {
        f = ui::forms().open(QStringLiteral("PreviewSettingsForm"), {}, o);
    } catch (const core::Error&) {
        return false;  // the table could not be read: said in Init
    }
    auto* d = qobject_cast<PreviewSettingsForm*>(f);
    if (!d) return false;
    if (QObject* helper = active_preview_helper())
        helper->setProperty("_osettingssheet", QVariant::fromValue<QObject*>(d));
    d->place_for(over);
    return run_table_dialog(d, [d] { return d->saved_; });
}

}  // namespace reports
