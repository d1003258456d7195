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
Login& login() {
    static Login l;
    return l;
}

}  // namespace

void set_importsql_connection(const QString& connection_string, const QString& password) {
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
    connect(Command2, &QPushButton::clicked, this, [this] { choose(false); });
    resize(420, 380);
}

bool importsql::Init(const std::vector<core::Value>&) {
    core::Vars& v = core::vars();
    for (const char* n : {"tk1", "tk2"})
        if (!v.exists(QLatin1String(n))) v.declare_public(QLatin1String(n), core::Value::text(QString()));
    connection_ = login().connection_string;
    tables::Session& s = tables::current_session();
    const tables::FieldList fields{tables::FieldSpec{QStringLiteral("name"), 'C', 128, 0}};
    tables::Cursor& inbox = s.create_cursor(QStringLiteral("inbox"), fields);
    s.create_cursor(QStringLiteral("inbox2"), fields);
    server::Connection con;
    QStringList names;
    if (con.connect(connection_, login().password) && con.tables(names)) {
        for (const QString& n : names) {
            List1->addItem(n);
            inbox.append({core::Value::text(n)});
        }
    } else {
        ui::prompts().wait(QStringLiteral("Нет соединения"));
    }
    con.disconnect();
    log_call(QStringLiteral("importsql"), QStringLiteral("open"),
             {{QStringLiteral("connection"), connection_}, {QStringLiteral("tables"), names.size()}});
    return true;
}

void importsql::choose(bool ok) {
    core::Vars& v = core::vars();
    QString table;
    if (ok && List1->currentItem()) table = List1->currentItem()->text();
    const bool chosen = ok && !table.isEmpty();
    v.set(QStringLiteral("tk1"), core::Value::text(chosen ? Text1->text().trimmed() : QString()));
    v.set(QStringLiteral("tk2"), core::Value::text(chosen ? server::table_reference(connection_, table) : QString()));
    if (chosen) {
        if (tables::Cursor* c = tables::current_session().cursor(QStringLiteral("inbox2"))) c->append({core::Value::text(table)});
    }
    log_call(QStringLiteral("importsql"), QStringLiteral("choose"),
             {{QStringLiteral("tk1"), v.text(QStringLiteral("tk1"))}, {QStringLiteral("tk2"), v.text(QStringLiteral("tk2"))}});
    close();
}

void register_importsql() {
    ui::forms().register_form(QStringLiteral("importsql"), [] { return new importsql; });
}

}  // namespace suite
