// The file manager's buttons over the real audit-file main window: what the
// list shows and marks is what the actions get.
#include "audit_fixture.h"
#include "filetools/filer.h"
#include "tables/resource_table.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

namespace {

using filetools::filer;

// Adds a folder of three text files to the audit fixture and drives the file manager by its own
// controls, so the path from list marks to action is tested whole.
class FilerActions : public AuditFileTest {
protected:
    void SetUp() override {
        AuditFileTest::SetUp();
        // The path is set for the whole program, so TearDown empties it again. The base setup has
        // to run first, because its folder is used here.
        tables::set_resource_table_path(dir.path() + QStringLiteral("/user/resource.dbf"));
        files = dir.path() + QStringLiteral("/files/");
        QDir().mkpath(files);
        for (const char* n : {"акт.txt", "письмо.txt", "счёт.txt"}) {
            QFile f(files + QString::fromUtf8(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("text\r\n");
        }
    }
    void TearDown() override {
        tables::set_resource_table_path({});
        AuditFileTest::TearDown();
    }
    filer* open_filer(ui::Form* main) {
        return qobject_cast<filer*>(ui::forms().open(
            QStringLiteral("filer"), {core::Value::number(main->data_session()), core::Value::text(main->name()),
                                      core::Value::text(QStringLiteral("t_trud")), core::Value::logical(true),
                                      core::Value::text(main->caption())}));
    }
    // Searches the page's folder for *.txt and marks the list rows given.
    void search_and_mark(filer* f, int page, std::initializer_list<int> rows) {
        filer::SearchPage& p = f->pages[page - 1];
        f->pf1->setCurrentIndex(page - 1);
        p.cboFiles->setCurrentText(QStringLiteral("*.txt"));
        p.cboPath->setCurrentText(files);
        // Clicking a disabled button does nothing in Qt, so it is enabled first.
        p.cmdFind->setEnabled(true);
        p.cmdFind->click();
        // Also guards the row access below, where a missing row would give a null item.
        ASSERT_EQ(f->lstFiles->count(), 3);
        for (int r : rows) f->lstFiles->item(r)->setSelected(true);
        // NoUpdate moves the current row without touching the marks just set.
        f->lstFiles->setCurrentRow(*rows.begin(), QItemSelectionModel::NoUpdate);
        // Selecting from code is not a mouse click, so the handler is called directly.
        f->list_click();
    }
    QString files;
};

TEST_F(FilerActions, AttachPutsTheMarkedFilesUnderTheSelectedNode) {
    // Each record is a number, its parent's number and a title; the tree's keys are the number
    // followed by "_".
    make_audit_file({{1, 0, "Досье"}, {2, 1, "Акты"}});
    filetools::AuditMainWindow* w = open_main();
    ASSERT_TRUE(w);
    w->set_actipageframe(2);
    w->pane_tree(2)->select_key(QStringLiteral("2_"));
    filer* f = open_filer(w);
    ASSERT_TRUE(f);
    search_and_mark(f, 1, {0, 2});
    ASSERT_TRUE(f->pages[0].cmdBrow->isEnabled());

    f->pages[0].cmdBrow->click();

    ui::KeyedTree* tree = w->pane_tree(2);
    ASSERT_TRUE(tree->has_node(QStringLiteral("3_")));
    ASSERT_TRUE(tree->has_node(QStringLiteral("4_")));
    // Two files were marked, so the new nodes take the next numbers, 3 and 4, and a fifth would
    // mean that the unmarked file was attached.
    EXPECT_FALSE(tree->has_node(QStringLiteral("5_")));
    EXPECT_EQ(tree->parent_key(QStringLiteral("3_")), "2_");
    // The attached records must be written out already, not left as unsaved edits.
    EXPECT_FALSE(w->t_trud().has_pending());
}

TEST_F(FilerActions, CopyTakesTheMarkedEntriesIntoTheTargetFolder) {
    make_audit_file({{1, 0, "Досье"}});
    filetools::AuditMainWindow* w = open_main();
    filer* f = open_filer(w);
    const QString target = dir.path() + QStringLiteral("/target");
    QDir().mkpath(target);
    f->pages[1].cboPathk->setCurrentText(target);
    search_and_mark(f, 2, {1});
    ASSERT_TRUE(f->pages[1].cmdBrow->isEnabled());

    // The button of the same name on page 1 attaches files; on this page it copies them.
    f->pages[1].cmdBrow->click();

    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/письмо.txt")));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/акт.txt")));
}

}  // namespace
