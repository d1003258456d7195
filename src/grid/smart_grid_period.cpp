// The period filter: the period dialog's two dates become the column's
// range condition. A date column keeps the days from the start to the end
// inclusive; a date-time column keeps the moments from the start day's
// midnight up to, not including, the midnight after the end day, so the
// whole end day is in the period.

#include "core/conv.h"
#include "core/vars.h"
#include "grid/filter_calcul.h"
#include "grid/period2.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"

namespace grid {

namespace {

QDate shared(const QString& name) {
    const core::Value v = core::vars().get_or(name, core::Value());
    if (v.kind() == core::Value::Kind::DateTime) return v.as_qdatetime().date();
    return v.kind() == core::Value::Kind::Date ? v.as_qdate() : QDate();
}

QString dmy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

}  // namespace

QString period_condition(const QString& field, char type, const QDate& begin, const QDate& end) {
    const calculfilter f;
    if (type == 't') {
        const QString from = f.evalfilter2(dmy(begin), field, 'T', QStringLiteral(">="));
        const QString to = f.evalfilter2(dmy(end.isValid() ? end.addDays(1) : end), field, 'T', QStringLiteral("<"));
        return from + QStringLiteral(" and ") + to;
    }
    return f.evalfilter2(dmy(begin), field, 'D', QStringLiteral(">=")) + QStringLiteral(" and ") +
           f.evalfilter2(dmy(end), field, 'D', QStringLiteral("<="));
}

void smart_grid::period(SColumn* column, char type) {
    // 1-2. The dialog; "Отменить" changes nothing.
    if (!column || column_index(column) == 0) return;
    if (!period2::ask(window())) return;
    // 3. Like the value filters, the period filter is not split into words.
    lFilter = true;
    // 4-5. The range condition on the column's field.
    if (type == 0) type = column->value_type() == 'T' ? 't' : 'd';
    const QString cond = period_condition(column->ControlSource(), type, shared(QStringLiteral("mmd_begin")),
                                          shared(QStringLiteral("mmd_end")));
    column->Filtr_Not = false;
    column->Filtr_Value = cond;
    column->Filtr_Column_Assign(cond);
    // 6-7. Applied with the other columns' conditions.
    refreshfilter();
    if (After_Set_Filter) After_Set_Filter();
    viewport()->update();
}

}  // namespace grid
