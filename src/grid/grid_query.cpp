/*
 * Turns columns ticked by the user, with an optional condition, into one SELECT over a grid's
 * table and opens the result in a new grid window. Init fills the list from the grid and leaves
 * each field name on its item; Command1_Click reads the names back, records the choice in _Param,
 * joins the grid's own row condition with the typed one and runs the statement. The click relies
 * on a successful Init for its grid, report id and caption. The result alias is published only
 * after the statement has finished without an exception.
 */
#include "grid/grid_query.h"

#include "core/error.h"
#include "core/unique_name.h"
#include "grid/filter_state.h"
#include "grid/scolumn.h"
#include "grid/structured_filter.h"
#include "grid/smart_grid.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/sql_executor.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace grid {

namespace {
const QString param_alias = QStringLiteral("_Param");
}

Grid_Query::Grid_Query() : ui::Form(QStringLiteral("Grid_Query")) {
    set_caption(QStringLiteral("Конструктор запросов"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    auto* cond = new QLabel(QStringLiteral("Условие отбора (необязательно):"), this);
    cond->setObjectName(QStringLiteral("Label2"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = new QPushButton(QStringLiteral("Выполнить"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* l = new QGridLayout(this);
    l->addWidget(Label1, 0, 0, 1, 2);
    l->addWidget(List1, 1, 0, 1, 2);
    l->addWidget(cond, 2, 0, 1, 2);
    l->addWidget(Text1, 3, 0, 1, 2);
    l->addWidget(Command1, 4, 0);
    l->addWidget(Command2, 4, 1);
    connect(Command1, &QPushButton::clicked, this, &Grid_Query::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, [this] { Release(); });
    resize(420, 380);
}

// Arguments are taken by position, and the first is not read. Without a grid that has a cursor the
// result is false and the list stays unfilled; a missing or non-numeric report id becomes 0, a
// missing caption an empty string.
bool Grid_Query::Init(const std::vector<core::Value>& args) {
    // The host window, the grid, the report id, the caption.
    grid_ = args.size() > 1 ? qobject_cast<smart_grid*>(args[1].as_object()) : nullptr;
    if (!grid_ || !grid_->cursor()) return false;
    report_id = args.size() > 2 && args[2].is_numeric() ? int(args[2].as_double()) : 0;
    const QString title = args.size() > 3 ? args[3].as_string() : QString();
    Label1->setText(QStringLiteral("Отчет %1: %2").arg(report_id).arg(title));
    for (int k = 1; k <= grid_->ColumnCount(); ++k) {
        SColumn* c = grid_->columnbyorder(k);
        // A missing column, or one whose source yields no field name, is left out, because the
        // SELECT list is built from these names.
        const QString field = c ? structured_field_name(c->ControlSource()) : QString();
        if (field.isEmpty()) continue;
        auto* it = new QListWidgetItem(c->Caption_Original().trimmed(), List1);
        // The item shows the caption, so the field name travels in the user role; Command1_Click
        // needs both.
        it->setData(Qt::UserRole, field);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(c->Visible() ? Qt::Checked : Qt::Unchecked);
    }
    set_data_session(grid_->cursor()->session()->id());
    return true;
}

void Grid_Query::Command1_Click() {
    // Cleared before any early return, so a failed or refused run cannot leave the previous run's
    // alias behind.
    result_alias.clear();
    // The pointer becomes null when the grid is destroyed, and the grid may have lost its cursor
    // since Init, so both are checked again on each click.
    smart_grid* g = grid_;
    tables::Cursor* c = g ? g->cursor() : nullptr;
    if (!c) return;
    QStringList fields, captions;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->checkState() == Qt::Checked) {
            fields << List1->item(i)->data(Qt::UserRole).toString();
            captions << List1->item(i)->text();
        }
    if (fields.isEmpty()) {
        ui::prompts().box(QStringLiteral("Отметьте колонки для запроса"), QStringLiteral("Конструктор запросов"),
                          ui::Icon::Exclamation);
        return;
    }
    tables::Session& s = *c->session();
    const QString typed = Text1->text().trimmed();
    // What the builder was given and chose, for whoever reads _Param.
    if (s.used(param_alias)) s.close(param_alias);
    // The _Param of an earlier click was closed just above, so rows never pile up. With report 7
    // and two ticked columns it gets two rows, both holding 7 and the same condition text.
    tables::Cursor& p = s.create_cursor(
        param_alias, {{"nreport", 'N', 10}, {"cfield", 'C', 128}, {"ccaption", 'C', 50}, {"ccond", 'M', 10}});
    for (int i = 0; i < fields.size(); ++i)
        p.append({core::Value::number(report_id, 10, 0), core::Value::text(fields[i]), core::Value::text(captions[i]),
                  core::Value::memo(typed)});
    // The rows in view, and of them those the typed condition keeps.
    QStringList where;
    const QString view = reader_condition(*g);
    // Each part gets its own parentheses so that an OR inside it cannot escape the joining AND: a
    // view of a = 1 OR b = 2 and a typed c > 0 give WHERE (a = 1 OR b = 2) AND (c > 0). When both
    // are blank, the WHERE is left out.
    if (!view.trimmed().isEmpty()) where << QStringLiteral("(%1)").arg(view);
    if (!typed.isEmpty()) where << QStringLiteral("(%1)").arg(typed);
    // Every run asks for a new alias, so the result does not reuse the one an earlier result
    // window was opened with.
    const QString into = core::unique_name();
    const QString statement =
        QStringLiteral("SELECT %1 FROM %2%3 INTO CURSOR %4")
            .arg(fields.join(QStringLiteral(", ")), c->alias(),
                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(" AND "), into);
    ui::ProgressPacer pacer;
    core::EscInterrupts esc;
    try {
        tables::sql::run(s, statement, [&](qint64 recno, qint64 count, const QString& alias) {
            pacer.step([&] {
                ui::prompts().status(
                    QStringLiteral("Запрос: запись %1 из %2 таблицы %3").arg(recno).arg(count).arg(alias));
            });
        });
    } catch (const core::Abandon&) {
        // An interrupted run is reported on the status line alone, without a message box. The
        // result cursor may already exist at this point, so it is closed if its alias is in use.
        ui::prompts().status(QStringLiteral("Запрос прерван"));
        if (s.used(into)) s.close(into);
        return;
    } catch (const core::Error& e) {
        ui::prompts().box(QStringLiteral("Запрос не выполнен:\r") + e.message(), QStringLiteral("Конструктор запросов"),
                          ui::Icon::Stop);
        if (s.used(into)) s.close(into);
        return;
    }
    ui::prompts().status(QString());
    result_alias = into;
    // The order matches what grid_window::Init reads: alias, session, caption. The session must be
    // passed, since the window falls back to session 1 while the result was created in the session
    // of the grid's cursor.
    ui::forms().open(QStringLiteral("grid_window"),
                     {core::Value::text(into), core::Value::number(s.id()), core::Value::text(Label1->text())});
}

void register_grid_query() {
    ui::forms().register_form(QStringLiteral("Grid_Query"), [] { return new Grid_Query; });
}

}  // namespace grid
