/*
 * Lets the user pick a server table and leaves the answer in public variables and two cursors.
 * set_importsql_connection must come before the window opens, since Init takes the connection from
 * that shared login. Init makes the cursors, lists the tables and disconnects, so no connection
 * stays open while the user decides. Both buttons end in choose, which writes tk1 and tk2, adds
 * the chosen row to inbox2 and closes the window.
 */
#include "suite/importsql.h"

#include "core/vars.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace suite {

namespace {

struct Login {
    QString connection_string, password;
};
// One login for the whole process, read by each importsql when it opens; a later call of
// set_importsql_connection replaces it whole.
Login& login() {
    static Login l;
    return l;
}

}  // namespace

void set_importsql_connection(const QString& connection_string, const QString& password) {
    // The password is cut out of the string before it is stored, because connection_ is later
    // written to the log and into tk2.
    login() = Login{server::strip_password(connection_string), password};
}

importsql::importsql() : ui::Form(QStringLiteral("importsql")) {
    set_caption(QStringLiteral("Выбор таблицы на сервере"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setToolTip(QStringLiteral("Оборотно-сальдовая ведомость"));
    Command1 = new QPushButton(QStringLiteral("Выбор"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Отмена"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Таблица журнала"), this));
    l->addWidget(List1);
    l->addWidget(new QLabel(QStringLiteral("Оборотно-сальдовая ведомость"), this));
    l->addWidget(Text1);
    auto* b = new QHBoxLayout;
    b->addWidget(Command1);
    b->addWidget(Command2);
    l->addLayout(b);
    connect(Command1, &QPushButton::clicked, this, [this] { choose(true); });
    // Cancel takes the same way as the choice, so that it empties tk1 and tk2 instead of leaving
    // older values there.
    connect(Command2, &QPushButton::clicked, this, [this] { choose(false); });
    resize(420, 380);
}

namespace {

// The visible text joins schema and name: table a.b in schema dbo shows as dbo.a.b, which could be
// split in two ways. choose therefore reads these roles and not the text.
constexpr int schema_role = Qt::UserRole;
constexpr int name_role = Qt::UserRole + 1;

// Name comes first here, while the server's list gives the schema first; each append has to follow
// this order.
tables::FieldList table_fields() {
    return {tables::FieldSpec{QStringLiteral("name"), 'C', 128, 0},
            tables::FieldSpec{QStringLiteral("schema"), 'C', 128, 0}};
}

}  // namespace

bool importsql::Init(const std::vector<core::Value>&) {
    core::Vars& v = core::vars();
    // Values that are already there stay as they are until choose overwrites them.
    for (const char* n : {"tk1", "tk2"})
        if (!v.exists(QLatin1String(n))) v.declare_public(QLatin1String(n), core::Value::text(QString()));
    connection_ = login().connection_string;
    tables::Session& s = tables::current_session();
    // Both cursors are made before the connection is tried, so the caller finds them, empty, even
    // when the server does not answer.
    tables::Cursor& inbox = s.create_cursor(QStringLiteral("inbox"), table_fields());
    s.create_cursor(QStringLiteral("inbox2"), table_fields());
    server::Connection con;
    server::Rows rows;
    int listed = 0;
    // Schema and name stay apart: a name may hold a point.
    if (con.connect(connection_, login().password) && con.execute(con.dialect().list_tables(), &rows)) {
        for (const auto& r : rows.rows) {
            // Both columns are read below, so a shorter row is passed over and not counted.
            if (r.size() < 2) continue;
            const QString schema = r[0].as_string().trimmed(), name = r[1].as_string().trimmed();
            auto* item = new QListWidgetItem(schema + u'.' + name, List1);
            item->setData(schema_role, schema);
            item->setData(name_role, name);
            inbox.append({core::Value::text(name), core::Value::text(schema)});
            ++listed;
        }
    } else {
        // A failed connection and a failed listing give the same notice. The window opens all the
        // same, with an empty list and a logged count of 0.
        ui::prompts().wait(QStringLiteral("Нет соединения"));
    }
    con.disconnect();
    log_call(QStringLiteral("importsql"), QStringLiteral("open"),
             {{QStringLiteral("connection"), connection_}, {QStringLiteral("tables"), listed}});
    return true;
}

void importsql::choose(bool ok) {
    core::Vars& v = core::vars();
    QString schema, table;
    // "Выбор" with no row selected leaves table empty, and the outcome is then the same as a
    // cancel.
    if (ok && List1->currentItem()) {
        schema = List1->currentItem()->data(schema_role).toString();
        table = List1->currentItem()->data(name_role).toString();
    }
    const bool chosen = ok && !table.isEmpty();
    v.set(QStringLiteral("tk1"), core::Value::text(chosen ? Text1->text().trimmed() : QString()));
    // The reference as the server imports leave it in ex_file: the table's name alone.
    v.set(QStringLiteral("tk2"), core::Value::text(chosen ? server::table_reference(connection_, table) : QString()));
    if (chosen) {
        // Looked up by alias in the session current now; if inbox2 is not found there, the row is
        // skipped and tk1 and tk2 still hold the choice.
        if (tables::Cursor* c = tables::current_session().cursor(QStringLiteral("inbox2")))
            c->append({core::Value::text(table), core::Value::text(schema)});
    }
    // Read back from the variables, so the log shows what the caller will find.
    log_call(QStringLiteral("importsql"), QStringLiteral("choose"),
             {{QStringLiteral("tk1"), v.text(QStringLiteral("tk1"))},
              {QStringLiteral("tk2"), v.text(QStringLiteral("tk2"))}});
    close();
}

void register_importsql() {
    ui::forms().register_form(QStringLiteral("importsql"), [] { return new importsql; });
}

}  // namespace suite
