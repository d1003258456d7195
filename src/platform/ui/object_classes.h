#pragma once
// Classes made by name: a layer registers a non-visual class under its design
// name, and a lower layer that must not link to it makes one by that name
// (the browse windows' report builder, the previewer's listener and
// extension). Only registered names can be made; nothing is looked up in data.

#include <QObject>
#include <QString>
#include <functional>

namespace ui {

using ObjectFactory = std::function<QObject*(QObject* parent)>;

// Registers (or replaces) the class; the name is compared without letter case.
void register_object_class(const QString& design_name, ObjectFactory factory);
bool is_object_class(const QString& design_name);
// A new object of the class owned by parent; null when no class has that name.
QObject* make_object(const QString& design_name, QObject* parent = nullptr);

}  // namespace ui
