#pragma once
// The database explorer stand-in: the server's databases and its tables, as
// the opener reads them over its connection. It holds no connection and no
// password of its own.

#include "ui/form.h"

#include <QStringList>
#include <functional>

class QTreeWidget;

namespace suite {

struct ServerCatalogue {
    QStringList databases;
    QStringList tables;  // "schema.table" of the connection's database
    QString error;  // the server's text when the reading failed
};
// Fills the catalogue; false when it could not be read.
using CatalogueSource = std::function<bool(ServerCatalogue&)>;

class dbexplorer : public ui::Form {
    Q_OBJECT
public:
    dbexplorer();

    // Reads the catalogue and shows it: databases at the top level, the
    // tables under the connection's database.
    bool show_catalogue(const CatalogueSource& source, const QString& current_database);
    QTreeWidget* tree() const { return tree_; }

private:
    QTreeWidget* tree_;
};

// The explorer windows are opened under these names, at most nine at a time.
QStringList dbexplorer_names();
// The first of them that holds no window; "" when all do.
QString first_free_dbexplorer_name();

void register_dbexplorer();

}  // namespace suite
