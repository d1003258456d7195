/*
 * Gives table-editing dialogs their layout, their modal run and a way to save that leaves the
 * table alone until the edit has succeeded. The edit works on a copy, which replaces the table at
 * the end, and a failure removes the copy and reports a text.
 */
#include "report/common/table_dialog.h"

#include "core/error.h"
#include "core/file_replace.h"
#include "tables/dbf_file.h"
#include "ui/form.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

namespace reports {

void lay_out_table_dialog(ui::Form& form, QTableWidget* grid, QPushButton* ok, QPushButton* cancel, const QSize& size,
                          std::function<void()> on_ok, std::function<void()> on_cancel) {
    auto* rows = new QVBoxLayout(&form);
    // The stretch of 1 gives the grid the spare height when the form grows.
    rows->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);
    form.resize(size);
    QObject::connect(ok, &QPushButton::clicked, &form, ui::guard(std::move(on_ok)));
    QObject::connect(cancel, &QPushButton::clicked, &form, ui::guard(std::move(on_cancel)));
}

bool edit_table_copy(const QString& table, const std::function<void(tables::DbfFile&)>& edit,
                     const QString& copy_failed, QString* error) {
    // The caller's edit sees only this copy, so an error halfway leaves the table as it was.
    const QString copy = core::temporary_sibling(table, QStringLiteral(".dbf"));
    if (!QFile::copy(table, copy)) {
        QFile::remove(copy);
        *error = copy_failed + table;
        return false;
    }
    try {
        {
            // The inner block lets go of the table object before the rename, so that this function
            // no longer holds the copy open when it takes the table's place.
            auto t = tables::DbfFile::open(copy, tables::DbfFile::Mode::Shared);
            edit(*t);
        }
        core::rename_over(copy, table);
    } catch (const core::Error& e) {
        QFile::remove(copy);
        *error = e.message();
        return false;
    }
    return true;
}

bool run_table_dialog(ui::Form* form, std::function<bool()> saved) {
    // Becomes null if the form is destroyed during the modal run, which the test after it relies
    // on.
    QPointer<ui::Form> guard(form);
    // Shared with the handler, so the flag outlives whichever of the two ends first. It stays
    // false if the form never signals closing.
    auto answer = std::make_shared<bool>(false);
    QObject::connect(form, &ui::Form::closing, form, [answer, saved = std::move(saved)] { *answer = saved(); });
    ui::prompts().run_modal(form);
    // Releases a form that still exists and isn't closing yet, so one already on its way out isn't
    // released again.
    if (guard && !guard->is_closing()) guard->Release();
    return *answer;
}

}  // namespace reports
