// The file manager's list of found files and what is done with the marked
// ones (attach, copy, merge, convert), and its saved preferences.
#include "filetools/filer.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/vars.h"
#include "filetools/file_attach.h"
#include "filetools/file_copy.h"
#include "filetools/file_list.h"
#include "filetools/file_merge.h"
#include "filetools/file_open.h"
#include "filetools/filer_prefs.h"
#include "filetools/picture_page.h"
#include "filetools/rich_text_box.h"
#include "filetools/workbook.h"
#include "tables/resource_table.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace filetools {

// ---- the list

QStringList filer::marked_items() const {
    // Walking the rows by index gives the names in the order shown, whatever order they were
    // clicked in. With nothing selected the result is empty.
    QStringList out;
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->isSelected()) out << lstFiles->item(i)->text();
    return out;
}

// The current row need not be a selected one. With no current row the result is an empty string,
// which double_click and copy test for.
QString filer::current_item() const { return lstFiles->currentItem() ? lstFiles->currentItem()->text() : QString(); }

// The marked cursor is built from the whole selection on every click, not from the clicked row
// alone, so a row that has lost its mark is missing from the list passed on.
void filer::list_click() {
    make_list_cursor(pagen, ct_list_, marked_items());
    // The tab index counts from 0, so page 1 is index 0 here and also pages[0] below.
    const int page = pf1->currentIndex() + 1;
    if (page == 1) {
        pages[0].cmdBrow->setEnabled(true);
        pages[0].Command1->setEnabled(true);
    } else if (page == 2) {
        pages[1].cmdBrow->setEnabled(true);
    }
    preview_for(current_item(), true);
    lstFiles->update();
}

// Three outcomes: a picture is shown with its tools on, and an entry of kind Other turns the tools
// off. Anything in between hides the picture but leaves the tools as they were after a click; a
// call that is not from a click turns them off.
void filer::preview_for(const QString& item, bool from_click) {
    const ClickPreview kind = click_preview(item);
    if (kind == ClickPreview::Picture) {
        Page9->show_picture(item);
        Page9->set_tools_enabled(true);
        return;
    }
    Page9->hide_picture();
    if (kind == ClickPreview::Other || !from_click) Page9->set_tools_enabled(false);
}

void filer::apply_filter() {
    // Cleared before the cursor is read, so the list stays empty when there are no names to show.
    // A missing result brings the message; a filter that matches nothing gives an empty list
    // without one.
    lstFiles->clear();
    const std::optional<QStringList> names = filter_found(pagen, ct_list2_, Text1->text());
    if (!names) {
        ui::prompts().wait(QStringLiteral("извините каталог пуст"), 5);
        return;
    }
    lstFiles->addItems(*names);
}

void filer::double_click() {
    const QString item = current_item();
    if (item.isEmpty()) return;
    switch (entry_kind(item)) {
        case EntryKind::Document: open_document(item); break;
        case EntryKind::Picture:
            Page9->show_picture(item);
            Page9->set_tools_enabled(true);
            break;
        case EntryKind::Table:
            // The kind comes from the entry's text, so the disk is asked as well: a folder or a
            // vanished file is not opened as a table.
            if (QFileInfo(item).isFile()) open_table({pagen, lform, cselect, item});
            break;
        case EntryKind::Other:
            Page9->hide_picture();
            Page9->set_tools_enabled(false);
            break;
    }
}

// ---- the actions

void filer::attach() {
    AttachRequest r;
    r.session = pagen;
    r.lform = lform;
    r.cselect = cselect;
    r.marked = marked_items();
    r.current_entry = current_item();
    r.type_mask = pages[0].cboFiles->currentText();
    // The state goes in as a copy and is written back after the call, so the next press continues
    // from these values. If attach_files throws, the members keep their earlier values.
    AttachState st{index_, index_tree_, pcod_, t_trud_};
    attach_files(r, st);
    index_ = st.index;
    index_tree_ = st.index_tree;
    pcod_ = st.pcod;
    t_trud_ = st.t_trud;
}

void filer::copy() {
    QStringList entries = marked_items();
    // Without marks the current row stands in for the selection. With neither, an empty list is
    // passed on.
    if (entries.isEmpty() && !current_item().isEmpty()) entries << current_item();
    copy_entries(entries, pages[1].cboPathk->currentText().trimmed());
}

void filer::merge(int page) {
    // The page number counts from 1, so page 3 uses the controls in pages[2].
    SearchPage& p = pages[page - 1];
    MergeRequest r;
    r.folder = p.cboPath->currentText().trimmed();
    r.type_mask = p.cboFiles->currentText();
    r.sub_folders = p.chkSubFolders->isChecked();
    r.marked = marked_items();
    // A found cursor that does not exist counts as no found files.
    r.found = list_cursor_names(pagen, ct_list2_).value_or(QStringList());
    // The target is asked for before any merging, so an empty choice leaves everything as it was,
    // the subfolder box included.
    r.target = choose_file(QStringLiteral("Объединение"), r.folder);
    if (r.target.isEmpty()) return;
    const MergeResult res = merge_files(r);
    if (res.clear_sub_folders) p.chkSubFolders->setChecked(false);
}

void filer::convert() {
    SearchPage& p = pages[2];
    ConvertRequest r;
    r.type_mask = p.cboFiles->currentText();
    r.sub_folders = p.chkSubFolders->isChecked();
    r.marked = marked_items();
    r.found = list_cursor_names(pagen, ct_list2_).value_or(QStringList());
    r.target = choose_file(QStringLiteral("Сохранить как"), p.cboPath->currentText().trimmed());
    if (r.target.isEmpty()) return;
    convert_workbooks(r);
}

// ---- preferences

void filer::restore_pref(QComboBox* combo) {
    // Each early return comes before the combo is cleared, so without usable preferences its items
    // and the window's place stay untouched.
    if (!tables::ensure_resource_table()) return;
    const std::optional<FilerPrefs> prefs = read_filer_prefs(pagen);
    if (!prefs) return;
    combo->clear();
    combo->addItems(restored_folder_items(prefs->folders));
    // The first item is the folder that was shown when the preferences were saved, because
    // saved_folder_list puts it in front.
    if (combo->count() > 0) combo->setCurrentIndex(0);
    // The place is kept for a window not yet shown; one already placed is moved at once.
    pending_place_ = prefs->place;
    if (placed_) set_place(prefs->place);
    layout_controls();
}

// These three read the same record and differ only in the combo box they fill.
void filer::getpref() { restore_pref(pages[0].cboPath); }
void filer::getpref2() { restore_pref(pages[1].cboPath); }
void filer::getpref3() { restore_pref(pages[2].cboPath); }

bool filer::savepref() {
    if (!tables::ensure_resource_table()) return false;
    QComboBox* c = pages[2].cboPath;
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    FilerPrefs p;
    // The shown text is passed apart from the items because it may have been typed and not be
    // among them.
    p.folders = saved_folder_list(c->currentText(), items);
    p.place = place();
    try {
        return save_filer_prefs(pagen, p);
    } catch (const core::Error&) {
        return false;  // closing goes on whatever the save gave
    }
}

}  // namespace filetools
