/*
 * Keeps factories by lower-cased name in one table and makes objects by running the one that
 * matches.
 */
#include "ui/object_classes.h"

#include <QHash>

namespace ui {

namespace {
// Built on first call, so it is ready even for a registration made during static initialisation.
QHash<QString, ObjectFactory>& registry() {
    static QHash<QString, ObjectFactory> r;
    return r;
}
}  // namespace

void register_object_class(const QString& design_name, ObjectFactory factory) {
    registry().insert(design_name.toLower(), std::move(factory));
}

bool is_object_class(const QString& design_name) { return registry().contains(design_name.toLower()); }

QObject* make_object(const QString& design_name, QObject* parent) {
    auto it = registry().constFind(design_name.toLower());
    if (it == registry().constEnd() || !*it) return nullptr;
    return (*it)(parent);
}

}  // namespace ui
