// The file manager's search: the three criteria pages run, the start
// folder and file picked, the date criteria switched.
#include "filetools/filer.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "filetools/file_list.h"
#include "filetools/picture_page.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/esc_watcher.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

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

namespace {

const QString k_wait = QStringLiteral("ждите, формирую список файлов каталога ...");

}  // namespace

// ---- the search

void filer::resetresults() {
    // The found entries go together with the rows: editfile() needs search_, so it does nothing
    // until a new search has ended.
    search_.reset();
    lstFiles->clear();
    lblTotFiles->setText(QStringLiteral("0"));
    ui::pump_events();
}

// Puts the shared criteria back to their start values and drops the results. The masks, folders
// and the other check boxes of the pages stay as they are.
void filer::newsearch() {
    resetresults();
    for (QLineEdit* e : txtExpr) e->clear();
    opgDateFiles->button(1)->setChecked(true);
    // setChecked() emits no clicked signal, so the handler is called by hand to disable the date
    // fields.
    date_files_clicked();
    cboSize->setCurrentIndex(0);
    spnSize->setValue(0);
    for (QCheckBox* b : {chkReadOnly, chkArchive, chkHidden, chkSystem}) b->setChecked(false);
}

// Remembers a typed entry in the combo's own list. Case is ignored in the comparison: with "*.txt"
// listed, typing "*.TXT" adds nothing.
void filer::updatecombo(QComboBox* combo) {
    const QString v = combo->currentText();
    if (v.isEmpty()) return;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(v, Qt::CaseInsensitive) == 0) return;
    combo->addItem(v);
    combo->setCurrentText(v);
}

void filer::find() { run_search(1); }
void filer::find2() { run_search(2); }
void filer::find3() { run_search(3); }

// Runs one page's search from reset to filled list. `which` is 1 to 3 and is not checked; it picks
// pages[which - 1].
void filer::run_search(int which) {
    SearchPage& p = pages[which - 1];
    ui::WaitScope wait_scope;  // the wait message goes with the search
    ui::prompts().wait(k_wait);
    resetresults();

    QString mask = p.cboFiles->currentText().trimmed().toLower();
    if (mask.isEmpty()) mask = QStringLiteral("*.*");
    // Folders keep their letter case: this system's file names tell cases apart.
    const QString typed = p.cboPath->currentText().trimmed();
    QString folder;
    try {
        // A folder that cannot be resolved ends the search here, with the list already emptied and
        // nothing yet added to the combos.
        folder = core::resolve_path(typed.isEmpty() ? core::default_folder() : typed);
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), {}, ui::Icon::Stop);
        return;
    }
    // Remembers whether the path was typed with a closing separator, because the loop below strips
    // it. "/data/" and "/data" both give the folder "/data", but only the first has add_bs()
    // applied to the text used for the listed paths. An empty path counts as closed, and a lone
    // "/" is kept.
    const bool closed = typed.endsWith(u'/') || typed.endsWith(u'\\') || typed.isEmpty();
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const QString folder_text = closed ? core::add_bs(folder) : folder;

    updatecombo(p.cboFiles);
    updatecombo(p.cboPath);
    // The pointer may be null, so it is tested before use.
    if (p.cboPathk) updatecombo(p.cboPathk);

    auto search = std::make_unique<FileSearch>();
    search->settings.folder = core::add_bs(folder);
    search->settings.mask = mask;
    search->settings.sub_folders = p.chkSubFolders->isChecked();
    quint32 exclude = 0;
    // Page 3 searches by folder and mask alone; the texts and attributes belong to pages 1 and 2,
    // which share these controls.
    if (which != 3) {
        for (QLineEdit* e : txtExpr)
            if (!e->text().trimmed().isEmpty()) search->settings.texts << e->text().trimmed();
        search->settings.whole_words = chkWholeWords->isChecked();
        search->settings.ignore_case = !chkMatchCase->isChecked();
        search->settings.all_texts = opgSearch->checkedId() == 2;
        // A ticked box adds its attribute to the ones to exclude. The search itself does not get
        // this mask; it is handed to listed_paths() afterwards.
        if (chkArchive->isChecked()) exclude |= attr::archive;
        if (chkSystem->isChecked()) exclude |= attr::system;
        if (chkHidden->isChecked()) exclude |= attr::hidden;
        if (chkReadOnly->isChecked()) exclude |= attr::read_only;
    }

    lstFiles->setFocus();
    searching_ = true;
    // Cleared on every way out, an exception included. While the flag is set, KeyPress() leaves
    // Esc alone instead of closing the window.
    core::ScopeExit not_searching([this] { searching_ = false; });
    search->run([this](const SearchControl& c) {
        ui::prompts().status(QStringLiteral("просмотрено файлов: %1, найдено: %2 (Esc - прервать)")
                                 .arg(c.files.load())
                                 .arg(c.found.load()));
        if (search_progress) search_progress(c);
    });

    const QStringList listed = listed_paths(search->entries(), folder_text, exclude);
    lstFiles->clear();
    // The cursor and the list box are filled from the same paths; Destroy() closes the cursor.
    make_list_cursor(pagen, ct_list2_, listed);
    lstFiles->addItems(listed);
    lblTotFiles->setText(count_text(lstFiles->count()));
    const bool any = lstFiles->count() > 0;
    p.cmdBrow->setEnabled(any);
    if (which != 2) p.Command1->setEnabled(any);
    // Stored last: if the run or the listing throws, search_ stays empty and editfile() has
    // nothing stale to open.
    search_ = std::move(search);
}

// Row numbers are not entry numbers, so the row texts, the selected rows and the current row go to
// entries_to_edit(), which answers with indices into entries().
void filer::editfile(bool) {
    if (!search_ || lstFiles->count() == 0 || !lstFiles->currentItem()) return;
    QStringList items;
    std::vector<int> selected;
    for (int i = 0; i < lstFiles->count(); ++i) {
        items << lstFiles->item(i)->text();
        if (lstFiles->item(i)->isSelected()) selected.push_back(i);
    }
    // The test is made at the moment of opening, so a file deleted since the search no longer
    // counts as one.
    const auto open = entries_to_edit(search_->entries(), items, selected, lstFiles->currentRow(),
                                      [](const QString& f) { return QFileInfo(f).isFile(); });
    for (qsizetype i : open) FileSearch::edit(search_->entries()[static_cast<size_t>(i)]);
}

// Sets the default folder from which a chooser starts: the last answer in tmpisubst on yes, the
// tmpworkdir member of the form named by lform on no.
void filer::ask_start_folder() {
    QString start = tmpisubst;
    if (!ui::prompts().ask_yes_no(QStringLiteral("Оставить текущий каталог"))) {
        start = core::unquote_folder(ui::resolve_member({lform, QStringLiteral("tmpworkdir")}, nullptr).as_string());
    }
    try {
        core::set_default_folder(start);
    } catch (const core::Error&) {
        // A start folder that is gone leaves the default folder as it is.
    }
}

// An empty answer leaves the combo untouched. The Find button of page 2 is enabled only when the
// caller asks for it.
void filer::pick_folder(int page, QComboBox* combo, bool enables_find) {
    ask_start_folder();
    const QString answer = choose_folder(QString(), core::default_folder());
    tmpisubst = answer;
    if (answer.isEmpty()) return;
    combo->setCurrentText(answer);
    if (enables_find && page == 2) pages[1].cmdFind->setEnabled(true);
}

void filer::pick_file() {
    ask_start_folder();
    QString type = pages[1].cboFiles->currentText().trimmed();
    // Turns page 2's mask into a file type: "*.txt" gives "txt", "*.*" gives "*", and an empty
    // mask gives "*" below.
    if (type.startsWith(QStringLiteral("*."))) type = type.mid(2);
    if (type.isEmpty()) type = QStringLiteral("*");
    const QString answer = choose_open_file(QStringLiteral("Файл"), core::default_folder(), type);
    tmpisubst = answer;
    // The type came from page 2, but the file goes to page 3's path.
    if (!answer.isEmpty()) pages[2].cboPath->setCurrentText(answer);
}

void filer::date_files_clicked() {
    if (opgDateFiles->checkedId() == 1) {
        for (QWidget* w : {static_cast<QWidget*>(txtDate1), static_cast<QWidget*>(txtDate2),
                           static_cast<QWidget*>(spnMonths), static_cast<QWidget*>(spnDays)})
            w->setEnabled(false);
        return;
    }
    // This part only enables. Changing from one kind of date to another, which must also disable
    // fields, is done in date_specs_clicked().
    switch (opgDateSpecs->checkedId()) {
        case 1:
            txtDate1->setEnabled(true);
            txtDate2->setEnabled(true);
            break;
        case 2: spnMonths->setEnabled(true); break;
        case 3: spnDays->setEnabled(true); break;
        default: break;
    }
}

void filer::date_specs_clicked() {
    // Choosing a kind of date switches the date criteria on: checkedId() is 1 when they are off
    // and -1 when no button is checked.
    if (opgDateFiles->checkedId() <= 1) opgDateFiles->button(2)->setChecked(true);
    const int s = opgDateSpecs->checkedId();
    txtDate1->setEnabled(s == 1);
    txtDate2->setEnabled(s == 1);
    spnMonths->setEnabled(s == 2);
    spnDays->setEnabled(s == 3);
}

}  // namespace filetools
