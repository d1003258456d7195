/*
 * Shows a server's catalogue as a two-level tree and finds free names for such windows.
 * show_catalogue has the caller's source fill a ServerCatalogue and rebuilds the tree from
 * nothing, so a repeated call refreshes it. The free name is found through the public variables,
 * where an open window is held under its own name.
 */
#include "suite/dbexplorer.h"

#include "core/vars.h"
#include "ui/forms.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace suite {

dbexplorer::dbexplorer() : ui::Form(QStringLiteral("dbexplorer")) {
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("dbtree"));
    tree_->setHeaderLabels({QStringLiteral("Базы сервера")});
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(tree_);
    set_caption(QStringLiteral("Просмотр баз сервера"));
    resize(420, 520);
}

bool dbexplorer::show_catalogue(const CatalogueSource& source, const QString& current_database) {
    tree_->clear();
    ServerCatalogue c;
    // An unset source counts as a failed reading. The failure is shown as an item of the tree,
    // with the server's text below it when there is one.
    if (!source || !source(c)) {
        auto* item = new QTreeWidgetItem({QStringLiteral("Загрузки нет, измените параметры настройки")});
        if (!c.error.isEmpty()) item->addChild(new QTreeWidgetItem({c.error}));
        tree_->addTopLevelItem(item);
        return false;
    }
    for (const QString& db : c.databases) {
        auto* item = new QTreeWidgetItem({db});
        // The tables belong to one database, so they hang under that name alone, letter case
        // ignored; without a match they are not shown.
        if (db.compare(current_database, Qt::CaseInsensitive) == 0) {
            for (const QString& t : c.tables) item->addChild(new QTreeWidgetItem({t}));
            item->setExpanded(true);
        }
        tree_->addTopLevelItem(item);
    }
    return true;
}

QStringList dbexplorer_names() {
    QStringList l;
    for (int i = 1; i <= 9; ++i) l << QStringLiteral("dbexplorer%1").arg(i);
    return l;
}

QString first_free_dbexplorer_name() {
    core::Vars& v = core::vars();
    // A variable that exists but holds no form counts as free too.
    for (const QString& n : dbexplorer_names())
        if (!v.exists(n) || !qobject_cast<ui::Form*>(v.get(n).as_object())) return n;
    return {};
}

void register_dbexplorer() {
    ui::forms().register_form(QStringLiteral("dbexplorer"), [] { return new dbexplorer; });
}

}  // namespace suite
