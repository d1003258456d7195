// The grid's chart command belongs to the report area, which this library
// does not link: it reaches the step that area registers by name, and says
// plainly that the chart is not there when nothing is registered.

#include "grid/not_ready.h"
#include "grid/smart_grid.h"
#include "ui/object_classes.h"
#include "ui/variant.h"

#include <QPointer>

namespace grid {

// Reports, export and charts.
void smart_grid::grid_graph(SColumn* column, const core::Value& value, const QString& caption, int kind) {
    QPointer<QObject> step = ui::make_object(QStringLiteral("grid_graph"), this);
    if (!step) {
        not_ready(QStringLiteral("Диаграмма"));
        return;
    }
    struct release {
        QPointer<QObject>& o;
        ~release() { delete o.data(); }
    } gone{step};
    QMetaObject::invokeMethod(step, "run", Qt::DirectConnection, Q_ARG(QObject*, this),
                              Q_ARG(QObject*, static_cast<QObject*>(column)), Q_ARG(QVariant, ui::to_variant(value)),
                              Q_ARG(QString, caption), Q_ARG(int, kind));
}

}  // namespace grid
