/*
 * Writes the debit and credit amounts of a trial balance onto journal postings, matching them by
 * account and by a date within the window's period. materiality sets up the session and folder,
 * then picks the local or the server branch from nfil and nfiltype. Both branches read the balance
 * through read_trial_balance and make a debit pass and a credit pass. The local one gathers its
 * changes under table buffering, the server one in a single transaction. The local branch finds
 * its journal by the alias that list_journal_fields stored in the form, so that must have run
 * before.
 */
#include "import/materiality.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "import/imported_table.h"
#include "import/distribution_controls.h"
#include "import/file_type.h"
#include "import/text_box.h"
#include "import/register_table.h"
#include "import/server_table.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "shell/errorhan.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "suite/importsql.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/temp_cursor.h"
#include "ui/form.h"
#include "ui/forms.h"
#include "ui/progress_pacer.h"
#include "ui/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>

namespace textimport {

namespace {

const QString k_journal = QStringLiteral("materiality_journal");  // window property: the journal's alias

// The table field types that hold numbers: numeric, float, currency, integer and double. The
// letters are compared in upper case.
bool is_number_type(char t) { return t == 'N' || t == 'F' || t == 'Y' || t == 'I' || t == 'B'; }

// The trial balance file, opened in the lowest free area as t_table<area>.
tables::Cursor* open_trial_balance(tables::Session& s, const QString& path) {
    ui::Prompts& p = ui::prompts();
    p.wait(QStringLiteral("выберите оборотно-сальдовую ведомость"));
    p.wait(QStringLiteral("идет подготовка к работе"), 1);
    if (path.isEmpty()) {
        p.box(QStringLiteral("Не указана оборотно-сальдовая ведомость"), QStringLiteral("ошибка"), ui::Icon::Stop);
        return nullptr;
    }
    const QString file = core::resolve_path(path);
    if (!core::file_exists(file)) {
        p.box(QStringLiteral("Не найдена оборотно-сальдовая ведомость: ") + path, QStringLiteral("ошибка"),
              ui::Icon::Stop);
        return nullptr;
    }
    // The area number becomes part of the alias: free area 7 gives t_table7. A cursor that already
    // bears this alias is closed first, because an alias can stand for one cursor only in a
    // session.
    const int area = s.free_area();
    const QString alias = QStringLiteral("t_table%1").arg(area);
    if (s.cursor(alias)) s.close(alias);
    tables::UseOptions o;
    o.alias = alias;
    o.area = area;
    // The same file may already be open in another area, so it is opened once more, and read-only
    // because the balance is only a source here.
    o.again = true;
    o.read_only = true;
    return &s.use(file, o);
}

// The date form of the journal: from its first non-empty date text.
enum class DateForm { None, Date, DateTime, Typed };

// A field of a date type needs no look at the rows. For other fields the first non-empty text
// alone decides: 05.03.2024 has 10 characters and gives Date, a longer readable text gives
// DateTime. If that first text is unreadable, or all are empty, the result stays None and
// local_branch asks for another field.
DateForm decide_form(tables::Cursor& j, int field) {
    const char t = j.field_type(field);
    if (t == 'D' || t == 'T') return DateForm::Typed;
    DateForm form = DateForm::None;
    j.scan(QString(), [&](tables::Cursor& c) {
        const QString s = c.value(field).as_string().trimmed();
        if (s.isEmpty()) return true;
        const qint64 day = register_date(core::to_cp1251(s));
        // A day not later than 1 January of year 1 counts as no date.
        if (day > QDate(1, 1, 1).toJulianDay()) form = s.size() <= 10 ? DateForm::Date : DateForm::DateTime;
        return false;
    });
    return form;
}

// Gives the posting's day as a Julian day number, with 0 for a text row that cannot be used. The
// caller skips rows with 0.
qint64 row_day(tables::Cursor& c, int field, DateForm form) {
    const core::Value v = c.value(field);
    if (form == DateForm::Typed) return v.julian_day();
    const QString s = v.as_string().trimmed();
    // The text must be of the same kind as the one that decided the form. In the Date form a text
    // of 16 characters gives 0, and in the DateTime form so does one of 10.
    if (s.isEmpty() || (form == DateForm::Date) != (s.size() <= 10)) return 0;
    return register_date(core::to_cp1251(s));
}

// The form keeps an alias, not a cursor, so a journal closed in the meantime is noticed here as a
// failed lookup. The shared t_trud is refused under any letter case.
tables::Cursor* current_journal(DistributionControls& w) {
    tables::Session& s1 = tables::session(1);
    const QString alias = w.form().has_member(k_journal) ? w.form().get(k_journal).as_string() : QString();
    if (alias.isEmpty()) return nullptr;
    tables::Cursor* c = s1.cursor(alias);
    if (!c || c->alias().compare(QStringLiteral("t_trud"), Qt::CaseInsensitive) == 0) return nullptr;
    return c;
}

// False means that the trial balance could not be opened. Refusals after that point, and table
// errors caught below, show their message and return true, so the caller goes on to its common
// end.
bool local_branch(DistributionControls& w) {
    ui::Prompts& p = ui::prompts();
    core::Vars& v = core::vars();
    tables::Session& s = tables::session(1);
    tables::Cursor* tb = open_trial_balance(s, w.Text2->text().trimmed());
    if (!tb) return false;
    const QString tb_alias = tb->alias();
    tables::TempCursor close_tb(s, tb_alias);
    core::set_default_folder(shell::program_folder());

    tables::Cursor* j = current_journal(w);
    if (!j) {
        p.box(QStringLiteral("Не выбран журнал: импортируйте регистр или укажите таблицу журнала"),
              QStringLiteral("ошибка"), ui::Icon::Stop);
        return true;
    }
    try {
        const TrialBalance balance = read_trial_balance(*tb);
        // The lists do not follow the order of their numbers: Combo2 and Combo3 name the debit and
        // credit accounts, but the debit sum comes from Combo6 and the credit sum from Combo5. A
        // name that is not a field of the journal throws before anything is written.
        const int f_date = j->field_or_throw(w.Combo4->currentText());
        const int f_debit = j->field_or_throw(w.Combo2->currentText());
        const int f_credit = j->field_or_throw(w.Combo3->currentText());
        const int f_dsum = j->field_or_throw(w.Combo6->currentText());
        const int f_ksum = j->field_or_throw(w.Combo5->currentText());
        // Both sum fields are checked before the first pass, so a wrong choice for the credit side
        // cannot leave the debit side already filled.
        for (int f : {f_dsum, f_ksum})
            if (!is_number_type(j->field_type(f)))
                throw core::Error(core::err::type_mismatch,
                                  QStringLiteral("Поле %1 не числовое").arg(j->field_name(f).toLower()));
        // 4: the date form of the date field
        const DateForm form = decide_form(*j, f_date);
        if (form == DateForm::None) {
            p.wait(QStringLiteral("это поле не даты, выберите другое поле"));
            return true;
        }
        // 5: the period published
        const QDate b = w.TXTDate1->date(), e = w.TXTDate2->date();
        // The period is published before it is checked, so an invalid date reaches these variables
        // too.
        v.declare_public(QStringLiteral("mmd_begin"), core::Value::date(b));
        v.declare_public(QStringLiteral("mmd_end"), core::Value::date(e));
        // 6: no period, nothing to do
        if (!b.isValid() || !e.isValid()) {
            p.wait(QStringLiteral("введите период"));
            return true;
        }
        // Both ends belong to the period: a row is skipped only when its day is below from or
        // above to.
        const qint64 from = b.toJulianDay(), to = e.toJulianDay();
        const int buffering = j->buffering();
        // With table buffering the replaced rows stay pending until table_update, so both passes
        // are written by one call.
        j->set_buffering(tables::buffering::table);
        // Runs on every way out of the block. Rows still pending after an error or a refused
        // update are reverted first, and only then is the former buffering mode set back.
        // Exceptions are swallowed because the guard may run while another one is unwinding, where
        // a second would end the program.
        core::ScopeExit unbuffer([j, buffering] {
            try {
                if (j->has_pending()) j->table_revert();
                j->set_buffering(buffering);
            } catch (...) {}
        });
        const qint64 total = j->reccount();
        // One scan fills one side. Each matching posting gets the whole amount of its account, not
        // a share: with a debit of 500 for an account, three postings in the period get 500 each.
        // The amount replaces the old value, so a second run does not add up. Rows without a
        // listed account or outside the period keep what they had.
        auto pass = [&](int account_field, int sum_field, bool debit) {
            qint64 n = 0;
            ui::ProgressPacer pacer;
            j->scan(QString(), [&](tables::Cursor& c) {
                ++n;
                if (pacer.due()) w.Ponstatus1->drawstatus(double(n), double(total), c.alias());
                const auto it = balance.accounts.constFind(c.value(account_field).as_string().trimmed());
                if (it == balance.accounts.cend()) return true;
                const qint64 day = row_day(c, f_date, form);
                if (day == 0 || day < from || day > to) return true;
                c.replace(sum_field, core::Value::number(debit ? it->debit : it->credit));
                return true;
            });
        };
        p.wait(QStringLiteral("распределяю существенность по дебету"));
        pass(f_debit, f_dsum, true);
        p.wait(QStringLiteral("распределяю существенность по кредиту"));
        pass(f_credit, f_ksum, false);
        // Nothing counts as written until this succeeds. On false the pending rows remain, and the
        // guard above drops them.
        if (!j->table_update()) {
            p.box(QStringLiteral("Журнал изменён другим пользователем: распределение не записано"),
                  QStringLiteral("ошибка"), ui::Icon::Stop);
        }
        if (balance.duplicates > 0)
            p.wait(QStringLiteral("В ведомости счета повторяются (%1 строк): взята первая строка счета")
                       .arg(balance.duplicates),
                   5);
    } catch (const core::Error& e) {
        p.box(error_box_text(e.number(), 0, e.message(), QStringLiteral("command1.click"), QString()),
              QStringLiteral("ошибка"), ui::Icon::Stop);
    }
    return true;
}

// False leaves materiality without its closing steps: no trial balance, no journal table, no
// connection or a failed statement. A missing period returns true.
bool server_branch(DistributionControls& w) {
    ui::Prompts& p = ui::prompts();
    core::Vars& v = core::vars();
    tables::Session& s = tables::current_session();
    // 1: the picker lists the tables of the window's server.
    const ServerLogin login = w.login();
    suite::set_importsql_connection(login.connection_string, login.password);
    ui::forms().open_modal(QStringLiteral("importsql"));
    // The chosen table's schema, kept apart from its name (which may hold a point).
    QString schema, schema_of;
    if (tables::Cursor* chosen = s.cursor(QStringLiteral("inbox2"))) {
        // Only the first row is read, and its texts are copied because the cursor is closed just
        // below. A table without a schema column leaves both texts empty, which leads to dbo
        // later.
        chosen->go_top();
        if (!chosen->eof() && chosen->field_index(QStringLiteral("schema")) >= 0) {
            schema = chosen->value(QStringLiteral("schema")).as_string().trimmed();
            schema_of = chosen->value(QStringLiteral("name")).as_string().trimmed();
        }
    }
    for (const char* t : {"inbox", "inbox2"})
        if (s.cursor(QLatin1String(t))) s.close(QLatin1String(t));
    // 2: the period published
    const QDate b = w.TXTDate1->date(), e = w.TXTDate2->date();
    v.declare_public(QStringLiteral("mmd_begin"), core::Value::date(b));
    v.declare_public(QStringLiteral("mmd_end"), core::Value::date(e));
    if (!b.isValid() || !e.isValid()) {
        p.wait(QStringLiteral("введите год"));
        return true;
    }
    // 3: the trial balance
    const QString tk1 = v.exists(QStringLiteral("tk1")) ? v.text(QStringLiteral("tk1")).trimmed() : QString();
    tables::Cursor* tb = open_trial_balance(s, tk1);
    if (!tb) return false;
    tables::TempCursor close_tb(*tb);
    core::set_default_folder(shell::program_folder());
    TrialBalance balance;
    try {
        balance = read_trial_balance(*tb);
    } catch (const core::Error& err) {
        p.box(err.message(), QStringLiteral("ошибка"), ui::Icon::Stop);
        return false;
    }
    // 4: the reference carries no password; the settings' one is used.
    const server::TableReference ref =
        server::split_table_reference(v.exists(QStringLiteral("tk2")) ? v.text(QStringLiteral("tk2")) : QString());
    if (!ref.valid || ref.table.trimmed().isEmpty()) {
        p.box(QStringLiteral("Не выбрана таблица журнала на сервере"), QStringLiteral("ошибка"), ui::Icon::Stop);
        return false;
    }
    p.wait(QStringLiteral("Ждите, попытка запуска сервера "), 1);
    server::Connection con;
    if (!con.connect(ref.connection_string.trimmed(), login.password)) {
        p.wait(QStringLiteral("Нет соединения"));
        return false;
    }
    p.wait(QStringLiteral("Соединение установлено"));
    const server::Dialect& d = con.dialect();
    // A date-time period ends before the day after the end date.
    const core::Value from = core::Value::datetime(QDateTime(b, QTime(0, 0)));
    const core::Value until = core::Value::datetime(QDateTime(e.addDays(1), QTime(0, 0)));
    // Common way out for a failure after the connection was made. The rollback comes before the
    // message box, so the transaction does not stay open while the user reads. It returns false so
    // that callers can return its result directly.
    auto fail = [&](const server::ServerError& err) {
        con.rollback();
        p.wait(QStringLiteral("Ошибка  "));
        p.box(server::error_box_text(err), QStringLiteral("Ошибка SQL"), ui::Icon::Stop);
        con.disconnect();
        return false;
    };
    // The server imports' tables are in dbo; a table the picker chose keeps its own schema.
    const QString name = ref.table.trimmed();
    // The schema is used only if it was read together with this very table name. If inbox2 named
    // another table than tk2 does, its schema would send the updates to the wrong place, so dbo is
    // taken.
    if (schema.isEmpty() || schema_of != name) schema = QStringLiteral("dbo");
    QString table;
    try {
        // Identifiers cannot be bound as parameters, so they are quoted into the text of the
        // statement. A name that cannot be quoted throws here, before the transaction begins, and
        // disconnecting is enough.
        table = d.quote_ident(schema) + u'.' + d.quote_ident(name);
    } catch (const core::Error& err) {
        p.box(err.message(), QStringLiteral("ошибка"), ui::Icon::Stop);
        con.disconnect();
        return false;
    }
    if (!con.begin()) return fail(con.last_error());
    // 5, 6: both passes in one transaction.
    struct Pass {
        const char* sum;
        const char* account;
        bool debit;
    };
    // The two passes differ only in the columns and in which amount is bound. Both run before the
    // single commit.
    for (const Pass& ps : {Pass{"OBORUS_D", "ACCDTID", true}, Pass{"OBORUS_K", "ACCKTID", false}}) {
        // Prepared once per pass and executed once per account with new values. The column name
        // date is quoted because it is also a type name in SQL.
        server::Statement st = con.prepare(
            QStringLiteral("update %1 set %2 = ?amount where %3 = ?account and %4 >= ?from and %4 < ?until")
                .arg(table, QLatin1String(ps.sum), QLatin1String(ps.account), d.quote_ident(QStringLiteral("date"))));
        if (!st.valid()) return fail(con.last_error());
        const qsizetype n = balance.order.size();
        ui::ProgressPacer pacer;
        for (qsizetype i = 0; i < n; ++i) {
            const QString& account = balance.order[i];
            if (pacer.due()) {
                p.wait(QStringLiteral("ждите, идет анализ записей") + u'\r' + QString::number(n - i - 1));
                w.Ponstatus1->drawstatus(double(i + 1), double(n), tb->alias());
            }
            // order gives the sequence and accounts the amounts. read_trial_balance fills them
            // together, so each account in order has its entry and the zero default of value()
            // does not come into play.
            const TrialBalance::Amounts a = balance.accounts.value(account);
            st.bind(QStringLiteral("amount"), core::Value::number(ps.debit ? a.debit : a.credit));
            st.bind(QStringLiteral("account"), core::Value::text(account));
            st.bind(QStringLiteral("from"), from);
            st.bind(QStringLiteral("until"), until);
            // A failure at any account also undoes the accounts before it, and the debit pass if
            // the credit pass was running.
            if (!st.execute()) return fail(st.last_error());
        }
    }
    if (!con.commit()) return fail(con.last_error());
    p.wait(QStringLiteral("Изменения внесены"));
    if (balance.duplicates > 0)
        p.wait(QStringLiteral("В ведомости счета повторяются (%1 строк): взята первая строка счета")
                   .arg(balance.duplicates),
               5);
    // 7: disconnected
    con.disconnect();
    p.status_visible(false);
    return true;
}

}  // namespace

// Walks the record numbers from 1 up, passing over deleted rows, so the first row of an account is
// the one with the lowest number. Rows for accounts 50, 51 and 50 again give the order 50, 51 and
// one duplicate, and the amounts of the first row stay. A missing column throws before any row is
// read.
TrialBalance read_trial_balance(tables::Cursor& c) {
    const int schot = c.field_or_throw(QStringLiteral("schot"));
    const int d = c.field_or_throw(QStringLiteral("oborus_d"));
    const int k = c.field_or_throw(QStringLiteral("oborus_k"));
    TrialBalance t;
    const qint64 n = c.reccount();
    for (qint64 r = 1; r <= n; ++r) {
        c.go(r);
        if (c.deleted()) continue;
        const QString account = c.value(schot).as_string().trimmed();
        if (t.accounts.contains(account)) {
            ++t.duplicates;
            continue;
        }
        t.accounts.insert(account, TrialBalance::Amounts{c.value(d).as_double(), c.value(k).as_double()});
        t.order << account;
    }
    return t;
}

// Clearing the lists drops earlier choices, so the fields have to be chosen anew for each journal.
// The stored alias is what current_journal looks up later.
void list_journal_fields(DistributionControls& w, tables::Cursor& journal) {
    QStringList fields;
    for (int i = 0; i < journal.field_count(); ++i) fields << journal.field_name(i).toLower();
    for (QComboBox* c : {w.Combo2, w.Combo3, w.Combo4, w.Combo5, w.Combo6}) {
        c->clear();
        c->addItems(fields);
        c->setMaxVisibleItems(10);
    }
    w.Label7->setText(journal.alias());
    w.form().set(k_journal, core::Value::text(journal.alias()));
}

bool open_journal(DistributionControls& w, const QString& path) {
    tables::Session& s1 = tables::session(1);
    const QString file = core::resolve_path(path.trimmed());
    if (tables::Cursor* t = s1.cursor(QStringLiteral("t_trud"))) {
        // Compares the files, not the aliases, so t_trud is also recognised through another path
        // or a link. A file that does not exist has an empty canonical path, does not match, and
        // is left to the opening below.
        if (QFileInfo(t->dbf_path()).canonicalFilePath() == QFileInfo(file).canonicalFilePath()) {
            ui::prompts().box(QStringLiteral("Таблица t_trud не может быть журналом распределения"),
                              QStringLiteral("ошибка"), ui::Icon::Stop);
            return false;
        }
    }
    try {
        tables::UseOptions o;
        // The alias is numbered with a free area, so a journal opened earlier keeps its own. Area
        // 0 asks for a free area.
        o.alias = QStringLiteral("journal%1").arg(s1.free_area());
        o.area = 0;
        o.again = true;
        tables::Cursor& c = s1.use(file, o);
        list_journal_fields(w, c);
        return true;
    } catch (const core::Error& e) {
        ui::prompts().box(QStringLiteral("Файл %1 не открывается:\r%2").arg(path, e.message()),
                          QStringLiteral("ошибка"), ui::Icon::Stop);
        return false;
    }
}

void materiality(DistributionControls& w) {
    core::Vars& v = core::vars();
    ui::Prompts& p = ui::prompts();
    // Common start.
    core::EscInterrupts esc;
    p.status_visible(true);
    w.form().set_caption(QStringLiteral("распределение уровня существенности на жхо"));
    w.Ponstatus1->pIndicatorStyle = QStringLiteral("||");
    v.declare_public(QStringLiteral("obar"), core::Value::object(w.Ponstatus1));
    // The session's comparison and date settings are session 1's defaults; the
    // working folder stays where it is (choosing a table never moves it).
    core::set_default_folder(core::folder_path(w.form().get(handover::a4).as_string()));
    tables::set_current_session(int(w.form().get(handover::a2).as_double()));
    // If the variables were not declared, target 1 and file type 4 are assumed.
    const int nfil = int(v.get_or(QStringLiteral("nfil"), core::Value::number(1)).as_double());
    const int nfiltype = int(v.get_or(QStringLiteral("nfiltype"), core::Value::number(4)).as_double());
    // A copy of the date settings, put back after the branch whether or not it succeeded.
    const core::TextForms forms = core::text_forms();
    bool go_on = true;
    const bool on_register = FileType(nfiltype) == FileType::accounts_register;
    if (on_register && Target(nfil) == Target::local)
        go_on = local_branch(w);
    else if (on_register && Target(nfil) == Target::server)
        go_on = server_branch(w);
    core::set_text_forms(forms);
    if (!go_on) return;
    // Common end.
    p.wait(QStringLiteral("распределение уровня существенности завершено"));
    core::set_default_folder(shell::program_folder());
    p.status_visible(false);
}

}  // namespace textimport
