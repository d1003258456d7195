// Attaching a file through the real audit-file main window, reached by its name.
#include "audit_fixture.h"
#include "filetools/file_attach.h"

#include <QFile>

namespace {

class AttachToMainWindow : public AuditFileTest {};

TEST_F(AttachToMainWindow, TheRowAppearsAsANodeUnderTheSelectedOneAfterTheRebuild) {
    // Codes 1 to 3 are taken, so the attached file must get 4.
    make_audit_file({{1, 0, "Досье"}, {2, 1, "Акты"}, {3, 1, "Письма"}});
    filetools::AuditMainWindow* w = open_main();
    ASSERT_TRUE(w);
    w->set_actipageframe(2);
    w->pane_tree(2)->select_key(QStringLiteral("2_"));
    QFile f(work + QStringLiteral("акт сверки.txt"));
    // Opening for writing creates the empty file, so the attached path exists on disk.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    filetools::AttachRequest r;
    // attach_files gets no window pointer: it is told the session that holds the table and the
    // name of the form that shows the tree.
    r.session = w->data_session();
    r.lform = w->name();
    r.cselect = QStringLiteral("t_trud");
    r.marked = {f.fileName()};
    filetools::AttachState state;

    const auto result = filetools::attach_files(r, state);

    ASSERT_TRUE(result.done) << result.message.toStdString();
    ASSERT_EQ(result.cods, std::vector<double>{4});
    ui::KeyedTree* tree = w->pane_tree(2);
    ASSERT_TRUE(tree->has_node(QStringLiteral("4_")));
    EXPECT_EQ(tree->parent_key(QStringLiteral("4_")), "2_");
    EXPECT_EQ(tree->selected_key(), "2_");
    // Nothing is left in the window's buffer, so the new row was written and does not wait for a
    // later save.
    EXPECT_FALSE(w->t_trud().has_pending());
}

}  // namespace
