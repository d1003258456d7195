/*
 * Gives a form its export object and checks that an export has something to read. create() tries
 * the installed factory, then the class registered by name, then this class as the last resort.
 * The export_ here validates the source, tells the user the outcome and answers false either way.
 */
#include "shell/export_to_excel.h"

#include "tables/session.h"
#include "ui/form.h"
#include "ui/object_classes.h"
#include "ui/prompts.h"

namespace shell {

namespace {
export_to_excel::Factory& factory() {
    static export_to_excel::Factory f;
    return f;
}

// A grid object, or an open alias of the form's session, else its selected table.
bool usable_source(const QObject* form, const QVariant& source) {
    // An object passes when it is not null; whether it is a grid is not checked.
    if (source.canConvert<QObject*>() && source.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return source.value<QObject*>() != nullptr;
    const int sid = qobject_cast<const ui::Form*>(form) ? static_cast<const ui::Form*>(form)->data_session()
                                                        : tables::current_session().id();
    tables::Session& s = tables::session(sid);
    // A name that is not an open alias is refused, with no fallback to the selected table. Blanks
    // around it are dropped, so " orders " looks for "orders"; a blank name means the selected
    // table.
    if (source.typeId() == QMetaType::QString && !source.toString().trimmed().isEmpty())
        return s.used(source.toString().trimmed());
    return s.cursor(s.selected_area()) != nullptr;
}
}  // namespace

export_to_excel::export_to_excel(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("ToExcel")); }

bool export_to_excel::export_(const QVariant& source, const QString&, const QVariant&, const QVariant&,
                              const QString&) {
    if (!usable_source(parent(), source)) {
        ui::prompts().box(QStringLiteral("Не найден источник данных!"), QStringLiteral("ОШИБКА ЭКСПОРТА В EXCEL"),
                          ui::Icon::Stop);
        return false;
    }
    ui::prompts().box(QStringLiteral("Экспорт в Excel в этой версии программы ещё не сделан."),
                      QStringLiteral("Экспорт в Excel"), ui::Icon::Information);
    return false;
}

void export_to_excel::set_factory(Factory f) { factory() = std::move(f); }

QObject* export_to_excel::create(QObject* form) {
    // An installed factory has the last word: even a null result is returned as it is.
    if (factory()) return factory()(form);
    if (QObject* o = ui::make_object(QStringLiteral("export_to_excel"), form)) return o;
    return new export_to_excel(form);
}

}  // namespace shell
