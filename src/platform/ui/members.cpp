/*
 * Finds, reads, writes and calls members of live objects by name, ignoring letter case, through
 * Qt's meta-object data. resolve_member has resolve_object walk the path up to its second-last
 * segment, then calls the last one or reads it. Forms handle reads and writes through their own
 * get and set. Other objects are searched for a declared property, then a dynamic one, then, for
 * reads, a named child.
 */
#include "ui/members.h"

#include "core/error.h"
#include "core/vars.h"
#include "tables/program_functions.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/variant.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace ui {

namespace {

core::Error missing(const QString& name) {
    return core::Error(core::err::member_not_found, QStringLiteral("Свойство %1 не найдено.").arg(name.toUpper()));
}

int property_index(const QObject* o, const QString& name) {
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        if (name.compare(QLatin1String(mo->property(i).name()), Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// Returns the stored spelling, since Qt looks dynamic properties up by exact case; empty when
// there is none.
QByteArray dynamic_name(const QObject* o, const QString& name) {
    for (const QByteArray& n : o->dynamicPropertyNames()) {
        if (name.compare(QString::fromUtf8(n), Qt::CaseInsensitive) == 0) return n;
    }
    return {};
}

// Searches level by level, so a control nearer to o wins over a deeper one of the same name. A
// nested Form can be found itself, but not what it holds.
QObject* named_child(QObject* o, const QString& name) {
    QList<QObject*> level = o->children();
    while (!level.isEmpty()) {
        QList<QObject*> next;
        for (QObject* c : level) {
            if (c->objectName().compare(name, Qt::CaseInsensitive) == 0) return c;
            if (!qobject_cast<Form*>(c)) next += c->children();  // a window's controls are its own
        }
        level = std::move(next);
    }
    return nullptr;
}

// One step down the path: a child control, else a property holding an object.
QObject* step_into(QObject* o, const QString& name) {
    // A child comes before a property here, while get_member tries properties first; the order
    // decides which one a shared name reaches.
    if (QObject* c = named_child(o, name)) return c;
    int i = property_index(o, name);
    QVariant v;
    if (i >= 0)
        v = o->metaObject()->property(i).read(o);
    else if (QByteArray d = dynamic_name(o, name); !d.isEmpty())
        v = o->property(d.constData());
    if (v.canConvert<QObject*>()) {
        if (QObject* p = v.value<QObject*>()) return p;
    }
    return nullptr;
}

}  // namespace

core::Value get_member(const QObject* o, const QString& name) {
    if (auto* f = qobject_cast<const Form*>(o)) return f->get(name);
    int i = property_index(o, name);
    if (i >= 0) return from_variant(o->metaObject()->property(i).read(o));
    QByteArray d = dynamic_name(o, name);
    if (!d.isEmpty()) return from_variant(o->property(d.constData()));
    if (QObject* c = named_child(const_cast<QObject*>(o), name)) return core::Value::object(c);
    throw missing(name);
}

void set_member(QObject* o, const QString& name, const core::Value& v) {
    if (auto* f = qobject_cast<Form*>(o)) {
        f->set(name, v);
        return;
    }
    int i = property_index(o, name);
    if (i >= 0) {
        if (!o->metaObject()->property(i).write(o, to_variant(v))) throw missing(name);
        return;
    }
    QByteArray d = dynamic_name(o, name);
    // An existing property is written under its stored spelling, so setting Total updates total
    // and adds no second one.
    o->setProperty(d.isEmpty() ? name.toUtf8().constData() : d.constData(), to_variant(v));
}

core::Value call_member(QObject* o, const QString& name, const std::vector<core::Value>& args) {
    const QMetaObject* mo = o->metaObject();
    // Goes backwards because Qt lists inherited methods first, so a subclass's method is tried
    // before its base's. Shorter forms that moc makes for default arguments also come first:
    // KeyedTree's add_node with four values meets its four-parameter form, where the image default
    // applies, before the five-parameter one.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot) continue;
        // A design name that is a C++ keyword ("export") is written with a trailing underscore.
        QLatin1String mname(m.name());
        if (mname.endsWith(u'_') && name.compare(mname.chopped(1), Qt::CaseInsensitive) == 0) {
        } else if (name.compare(mname, Qt::CaseInsensitive) != 0)
            continue;
        // A method with fewer parameters than values given is passed over, and ten is the most
        // this invoke call passes on.
        if (m.parameterCount() < static_cast<int>(args.size()) || m.parameterCount() > 10) continue;
        // Missing trailing arguments take their type's empty value, as the design's defaults do.
        std::vector<QVariant> values(m.parameterCount());
        // These entries point into values, so values has its full size beforehand and must not
        // grow until invoke returns.
        QGenericArgument generic[10];
        for (int p = 0; p < m.parameterCount(); ++p) {
            QMetaType type = m.parameterMetaType(p);
            QVariant v = p < static_cast<int>(args.size()) ? to_variant(args[p]) : QVariant(type);
            if (type == QMetaType::fromType<QVariant>()) {  // passed as it is
                values[p] = v;
                generic[p] = QGenericArgument(type.name(), &values[p]);
                continue;
            }
            // A value that can't be converted becomes the type's default, and the call still goes
            // ahead.
            if (v.metaType() != type && !v.convert(type)) v = QVariant(type);
            values[p] = v;
            generic[p] = QGenericArgument(type.name(), values[p].constData());
        }
        QVariant result(m.returnMetaType().id() == QMetaType::Void ? QMetaType() : m.returnMetaType());
        QGenericReturnArgument ret;
        if (result.isValid()) ret = QGenericReturnArgument(m.returnMetaType().name(), result.data());
        if (!m.invoke(o, Qt::DirectConnection, ret, generic[0], generic[1], generic[2], generic[3], generic[4],
                      generic[5], generic[6], generic[7], generic[8], generic[9]))
            break;
        return result.isValid() ? from_variant(result) : core::Value::logical(true);
    }
    throw core::Error(core::err::member_not_found, QStringLiteral("Метод %1 не найден.").arg(name.toUpper()));
}

QObject* resolve_object(const QStringList& path) {
    if (path.isEmpty()) throw missing(QString());
    QObject* o = nullptr;
    const QString& head = path.first();
    // A variable wins over a window of the same name; a null object from it falls through to the
    // window.
    if (core::vars().exists(head)) o = core::vars().get(head).as_object();
    if (!o) o = forms().find(head);
    if (!o) throw core::Error(core::err::var_not_found, QStringLiteral("Объект %1 не найден.").arg(head.toUpper()));
    for (qsizetype i = 1; i < path.size(); ++i) {
        o = step_into(o, path[i]);
        if (!o) throw missing(path[i]);
    }
    return o;
}

// Null args means read, an empty vector means call without arguments. With path {orders, grid,
// refresh}, orders.grid is resolved and refresh is its member.
core::Value resolve_member(const QStringList& path, const std::vector<core::Value>* args) {
    if (path.size() < 2) throw missing(path.value(0));
    QObject* o = resolve_object(path.mid(0, path.size() - 1));
    if (args) return call_member(o, path.last(), *args);
    return get_member(o, path.last());
}

void install_member_resolver() { tables::set_member_resolver(&resolve_member); }

}  // namespace ui
