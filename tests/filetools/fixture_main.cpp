/*
 * Builds a small form with two page frames, each holding two trees, and two key-press boxes: poisk
 * refills the oletree of pageframe2, filterlist that of pageframe1. Enter in a box leads through
 * its stored callback to rebuild, which empties the tree, adds the root and then one node for each
 * undeleted table row. The session and alias members are read at that moment, so a test can point
 * the form at another session after construction.
 */
#include "fixture_main.h"

#include "tables/cursor.h"
#include "tables/session.h"

#include <algorithm>

namespace filetools_test {

SearchBox::SearchBox(QObject* parent, const char* name, std::function<void()> rebuild)
    : QObject(parent), rebuild_(std::move(rebuild)) {
    setObjectName(QLatin1String(name));
}

bool SearchBox::KeyPress(int code, int shift) {
    // Only plain Enter (13 without a shift state) counts and rebuilds; other keys are ignored, yet
    // the result is true either way.
    if (code == 13 && shift == 0) {
        ++presses;
        rebuild_();
    }
    return true;
}

PageFrame::PageFrame(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(QLatin1String(name));
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("page1"));
    oletree = new ui::KeyedTree(page);
    oletree->setObjectName(QStringLiteral("oletree"));
    perentree = new ui::KeyedTree(page);
    perentree->setObjectName(QStringLiteral("perentree"));
}

FixtureMain::FixtureMain() : ui::Form(QStringLiteral("fixture_main")) {
    set_caption(QStringLiteral("Аудиторское досье"));
    setProperty("caption", QStringLiteral("Аудиторское досье"));
    pageframe1 = new PageFrame(this, "pageframe1");
    pageframe2 = new PageFrame(this, "pageframe2");
    poisk = new SearchBox(this, "poisk", [this] { rebuild(pageframe2->oletree); });
    filterlist = new SearchBox(this, "filterlist", [this] { rebuild(pageframe1->oletree); });
}

void FixtureMain::rebuild(ui::KeyedTree* tree) const {
    tree->clear_nodes();
    tree->add_node({}, ui::KeyedTree::relation_child, QStringLiteral("0_"), QStringLiteral("Досье"));
    tables::Cursor& t = tables::session(session).get(alias);
    struct Node {
        qint64 cod, parent;
        QString name;
    };
    std::vector<Node> nodes;
    for (qint64 r = 1; r <= t.reccount(); ++r) {
        t.go(r);
        if (t.deleted()) continue;
        nodes.push_back({qint64(t.value(QStringLiteral("cod")).as_double()),
                         qint64(t.value(QStringLiteral("parent")).as_double()),
                         t.value(QStringLiteral("name")).as_string().trimmed()});
    }
    // In cod order a parent is already in the tree when its cod is smaller than its child's. Rows
    // with parent 0 hang under the "0_" root added first.
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.cod < b.cod; });
    for (const Node& n : nodes)
        tree->add_node(QStringLiteral("%1_").arg(n.parent), ui::KeyedTree::relation_child,
                       QStringLiteral("%1_").arg(n.cod), n.name);
}

}  // namespace filetools_test
