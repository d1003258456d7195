/*
 * Creates a table on the server and fills it with rows from a local work table. ServerTable holds
 * the connection, the row inserter and the error state; the order is check_name, connect, create,
 * the inserts, then finish. The free functions at the end each take the first row of the work
 * table, build values in the order of the server columns, insert them and empty the work table.
 * Values are matched to columns by position, so a column list and the function that builds its
 * rows must change together.
 */
#include "import/server_table.h"

#include "import/importexp.h"

#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/vars.h"
#include "server/connection_string.h"
#include "server/row_inserter.h"
#include "server/server_error.h"
#include "shell/errorhan.h"
#include "tables/cursor.h"
#include "ui/prompts.h"

#include <QToolButton>

namespace textimport {

using server::ColumnDef;
using server::ColumnType;

namespace {

ColumnDef col(const char* name, ColumnType type, int length = 0, int scale = 0, bool nullable = true) {
    return ColumnDef{QLatin1String(name), type, length, scale, nullable};
}

core::Value blank() { return core::Value::text(QStringLiteral(" ")); }
core::Value zero() { return core::Value::number(0, 1, 0); }

// The text of a field of the current row, as stored (padding kept).
QString stored(tables::Cursor& c, const QString& field) { return c.value(field).as_string(); }

// The row number is read from a shared variable that must be set before a row is sent; without it
// the number is 0.
qint64 n_num() { return qint64(core::vars().get_or(QStringLiteral("n_num"), core::Value::number(0)).as_double()); }

// Empties the work table whatever became of the row.
struct EmptyAfter {
    tables::Cursor& c;
    // Runs on every way out of a sender, the early return on an empty table and exceptions
    // included, so the next row starts with an empty work table. The error is held back because an
    // exception leaving a destructor ends the program.
    ~EmptyAfter() {
        try {
            c.zap();
        } catch (const core::Error&) {}
    }
};

}  // namespace

QStringList data_column_names(int n, int first) {
    QStringList l;
    // With n 3 and first 4 the names are column4, column5 and column6.
    for (int i = 0; i < n; ++i) l << QStringLiteral("column%1").arg(first + i);
    return l;
}

// The order here is the one server_row follows: 13 columns plus the data columns, with mtext2
// either right after num or at the end. The flag must be the same in both calls.
QList<ColumnDef> server_table_columns(const QStringList& data_columns, int width, bool mtext2_after_num) {
    // num is the only column declared not null; create names it to create_table.
    QList<ColumnDef> c = {col("pro", ColumnType::Char, 10), col("primo", ColumnType::VarcharMax),
                          col("num", ColumnType::Numeric, 10, 0, false)};
    if (mtext2_after_num) c << col("mtext2", ColumnType::VarcharMax);
    for (const QString& name : data_columns) c << ColumnDef{name, ColumnType::Char, width, 0, true};
    c << col("da", ColumnType::Numeric, 1) << col("net", ColumnType::Numeric, 1) << col("otvet", ColumnType::VarcharMax)
      << col("inoe", ColumnType::VarcharMax) << col("oborus_d2", ColumnType::Float) << col("kurs2", ColumnType::Float)
      << col("oborus_k2", ColumnType::Float) << col("vib", ColumnType::Numeric, 1) << col("doc", ColumnType::Char, 10);
    if (!mtext2_after_num) c << col("mtext2", ColumnType::VarcharMax);
    return c;
}

QStringList column_names(const QList<ColumnDef>& columns) {
    QStringList l;
    for (const ColumnDef& c : columns) l << c.name;
    return l;
}

// Gives 13 values plus one per cell, so 15 cells make 28. The number of cells must equal the
// number of data columns, or the values behind them land in the wrong columns.
std::vector<core::Value> server_row(qint64 num, const QStringList& cells, const QString& mtext2,
                                    bool mtext2_after_num) {
    std::vector<core::Value> r;
    r.reserve(size_t(cells.size()) + 14);
    r.push_back(blank());
    r.push_back(core::Value::memo(QStringLiteral(" ")));
    r.push_back(core::Value::number(double(num), 10, 0));
    if (mtext2_after_num) r.push_back(core::Value::memo(mtext2));
    for (const QString& s : cells) r.push_back(core::Value::text(s));
    // From here the values stand for da, net, otvet, inoe, the three float columns, vib and doc,
    // in that order.
    r.push_back(zero());
    r.push_back(zero());
    r.push_back(core::Value::memo(QStringLiteral(" ")));
    r.push_back(core::Value::memo(QStringLiteral(" ")));
    for (int i = 0; i < 3; ++i) r.push_back(core::Value::number(0));
    r.push_back(zero());
    r.push_back(blank());
    if (!mtext2_after_num) r.push_back(core::Value::memo(mtext2));
    return r;
}

ServerLogin server_login(Importexp& w) {
    ServerLogin l;
    const QString text = w.Text8->text().trimmed();
    const QString typed = server::connection_value(text, QStringLiteral("pwd"));
    // The box shows the password as asterisks: those, or none, mean the settings' one.
    if (typed.isEmpty() || typed.count(u'*') == typed.size())
        l.password = server::connection_value(w.connection_string(), QStringLiteral("pwd"));
    else
        l.password = typed;
    // The password travels apart from the string, so the string can be shown in the closing box
    // and stored for later use.
    l.connection_string = server::strip_password(text);
    return l;
}

void set_server_table_reference(const QString& connection_string, const QString& table, int kid, const QString& typ) {
    core::Vars& v = core::vars();
    // Variables left from an earlier import are released first, so the new public ones take their
    // place.
    for (const char* n : {"ex_file", "kid", "typ"})
        if (v.exists(QLatin1String(n))) v.release(QLatin1String(n));
    v.declare_public(QStringLiteral("ex_file"),
                     core::Value::text(server::table_reference(server::strip_password(connection_string), table)));
    v.declare_public(QStringLiteral("kid"), core::Value::number(kid, 1, 0));
    v.declare_public(QStringLiteral("typ"), core::Value::text(typ));
}

// ---- ServerTable

ServerTable::ServerTable(Importexp& w, ServerTexts texts) : w_(w), texts_(std::move(texts)) {
    // The login is read once, so editing the window's box during the import does not change this
    // connection.
    login_ = server_login(w);
    database_ = server::database_of(login_.connection_string);
}

ServerTable::~ServerTable() {
    // Covers an import left before finish, for example by an exception. After a failed connect or
    // create this is a second disconnect.
    if (!finished_) con_.disconnect();
}

QString ServerTable::text(const char* capital) const {
    QString s = QString::fromUtf8(capital);
    // The change is made on the QString because a Cyrillic letter takes two bytes in the UTF-8
    // literal.
    if (texts_.small_first && !s.isEmpty()) s[0] = s[0].toLower();
    return s;
}

// Sets table_, which create, the inserter and the closing text use, so it has to be called before
// them. An empty name leaves c_k untouched.
bool ServerTable::check_name() {
    table_ = w_.Text1->text().trimmed();
    if (!table_.isEmpty()) {
        core::vars().declare_public(QStringLiteral("c_k"), core::Value::text(table_));
        return true;
    }
    ui::prompts().box(QStringLiteral("Нет файла записи в SQL server"), QStringLiteral("ошибка"), ui::Icon::Stop);
    return false;
}

bool ServerTable::connect() {
    ui::prompts().wait(text("Ждите, попытка запуска сервера "), 1);
    if (!con_.connect(login_.connection_string, login_.password) || !con_.execute(QString())) {
        // Also needed when connect itself worked and only the statement after it failed.
        con_.disconnect();
        ui::prompts().wait(text("Нет соединения"));
        return false;
    }
    ui::prompts().wait(text("Соединение установлено"));
    return true;
}

// No table is created when the connection fails; connect has then already shown its message.
bool ServerTable::connect_and_create(const QList<ColumnDef>& columns) { return connect() && create(columns); }

bool ServerTable::create(const QList<ColumnDef>& columns) {
    ui::prompts().wait(text("Ждите, пытаюсь создать таблицу на сервере"));
    bool made = false;
    try {
        made = con_.create_table(database_, table_, columns, QStringLiteral("num"));
    } catch (const core::Error& e) {
        // A name the server cannot take as one identifier.
        made = false;
        const server::ServerError err{true, 0, {}, e.message(), {}};
        ui::prompts().wait(text("Ошибка  "));
        ui::prompts().box(server::error_box_text(err), text("Ошибка"), ui::Icon::Stop);
        con_.disconnect();
        return false;
    }
    if (!made) {
        ui::prompts().wait(text("Ошибка  "));
        ui::prompts().box(server::error_box_text(con_.last_error()), text("Ошибка"), ui::Icon::Stop);
        con_.disconnect();
        return false;
    }
    ui::prompts().wait(text("Таблица на сервере создана"));
    // The inserter gets its names from the same list the table was made with, so their order
    // agrees.
    set_insert_columns(column_names(columns));
    return true;
}

void ServerTable::set_insert_columns(const QStringList& columns) {
    // Rows still waiting belong to the old column list and must go out before the inserter is
    // replaced.
    if (rows_) rows_->flush();
    rows_ = std::make_unique<server::RowInserter>(con_, table_, columns);
    // The callback keeps the this pointer, so the object must stay where it is while the inserter
    // lives.
    rows_->on_failure([this](qint64 num, const server::ServerError& e) { on_failure(num, e); });
}

// Only the first failed row is reported and asked about; later ones return at once and show up in
// the failed count. Answering no sets stopped_ and throws Abandon, which insert and flush_rows
// catch, so the caller's loop goes on but its further rows are ignored.
void ServerTable::on_failure(qint64, const server::ServerError& e) {
    if (quiet_) return;
    // Set before the boxes open, so a failure arriving meanwhile does not open a second set.
    quiet_ = true;
    ui::prompts().wait(text("Ошибка  "));
    ui::prompts().box(server::error_box_text(e), texts_.row_error_title, ui::Icon::Stop);
    const bool go_on =
        ui::prompts().box(QStringLiteral("Продолжить импорт без сообщений о следующих ошибках?"),
                          QStringLiteral("сообщение"), ui::Icon::Question, ui::Buttons::YesNo) == ui::Answer::Yes;
    if (!go_on) {
        stopped_ = true;
        throw core::Abandon{};
    }
}

void ServerTable::insert(std::vector<core::Value> row, qint64 num) {
    if (stopped_) return;
    // A row sent before create or set_insert_columns has been called raises an error instead of
    // being lost.
    if (!rows_) throw core::Error(core::err::sql, QStringLiteral("Нет соединения"));
    try {
        // The inserter may hold rows back, so a failure reported here can belong to an earlier
        // row.
        rows_->add(std::move(row), num);
    } catch (const core::Abandon&) {
        stopped_ = true;
    }
}

qint64 ServerTable::inserted() const { return rows_ ? rows_->inserted() : 0; }
qint64 ServerTable::failed() const { return rows_ ? rows_->failed() : 0; }

QString ServerTable::closing_text() const {
    // The line-start and register imports write the whole box in small letters.
    const bool small = texts_.small_first;
    QStringList l;
    // Full success needs all three: no failed row, no stop by the user and no interrupted reading.
    // With 98 rows written and 2 failed, the second wording appears.
    if (failed() == 0 && !stopped_ && !interrupted_)
        l << text("Добавлена успешно таблица dbo.") + table_;
    else
        l << text("Добавлена таблица dbo.") + table_ + QStringLiteral(", записаны не все строки");
    l << QStringLiteral("в базу данных ") + database_;
    l << text("Записано строк: ") + QString::number(inserted());
    l << text("Не записано строк (ошибки): ") + QString::number(failed());
    if (stopped_) l << text("Импорт остановлен после первой ошибки");
    if (interrupted_) l << text("Импорт прерван, прочитаны не все строки");
    // Shown only when cells were cut; cutting does not change the success wording above.
    if (cut_ > 0) l << text("Обрезано ячеек длиннее столбца сервера: ") + QString::number(cut_);
    l << text("Внесите в аудиторский файл следующие данные") << text("Серверные настройки ")
      << server::strip_password(login_.connection_string) << text("Файл database ") << table_
      << (small ? QStringLiteral("указанные данные добавляются по кнопке - добавить файл database")
                : QStringLiteral("Указанные данные добавляются по кнопке - Добавить файл database"));
    return l.join(u'\r');
}

void ServerTable::flush_rows() {
    // Once the import was stopped the waiting rows are not sent.
    if (!rows_ || stopped_) return;
    try {
        rows_->flush();
    } catch (const core::Abandon&) {
        stopped_ = true;
    }
}

// The rows are flushed first because that can still fail, ask the question and change the counts
// the closing box shows. After finished_ is set the destructor leaves the connection alone.
void ServerTable::finish(int kid, const QString& typ) {
    // 7: the last rows sent, disconnected
    flush_rows();
    con_.disconnect();
    finished_ = true;
    // 8: the closing box
    ui::prompts().box(closing_text());
    // 9: the table's reference kept for the audit file
    set_server_table_reference(login_.connection_string, table_, kid, typ);
    w_.Command12->setVisible(true);
    // 10: done
    ui::prompts().wait(QStringLiteral("импорт окончен"));
    core::set_default_folder(shell::program_folder());
    // Sets the day.month.year form with points outright; the form in use before the import is not
    // looked up.
    core::text_forms().date_mark = core::TextForms::DateMark::German;
    ui::prompts().status_visible(false);
}

// ---- inserters

namespace {

QStringList trimmed_cells(tables::Cursor& c, int n) {
    QStringList cells;
    for (int i = 1; i <= n; ++i) {
        const QString f = QStringLiteral("pole%1").arg(i);
        // A missing field still yields an empty cell, so the list has n entries whatever the work
        // table holds.
        cells << (c.file().field_index(f) >= 0 ? stored(c, f).trimmed() : QString());
    }
    return cells;
}

// Only the first row of the work table is sent. The first joined cells, trimmed and with nothing
// between them, form mtext2: "ab " and "cd" give "abcd".
void send_cells(ServerTable& t, tables::Cursor& plan1, int n, int joined) {
    EmptyAfter empty{plan1};
    plan1.go_top();
    if (plan1.eof()) return;
    const QStringList cells = trimmed_cells(plan1, n);
    t.insert(server_row(n_num(), cells, cells.mid(0, joined).join(QString())), n_num());
}

}  // namespace

// Sends 40 cells, 53 values in all, of which the first 30 go into mtext2; the last ten are found
// only in their own columns.
void sqltext2(ServerTable& t, tables::Cursor& plan1) { send_cells(t, plan1, 40, 30); }

// Here all 15 cells go into mtext2 as well.
void sqltext(ServerTable& t, tables::Cursor& plan1) { send_cells(t, plan1, 15, 15); }

void sqltext3(ServerTable& t, tables::Cursor& plan1) {
    EmptyAfter empty{plan1};
    plan1.go_top();
    if (plan1.eof()) return;
    // No cells and mtext2 right after num, so this needs a table created without data columns and
    // with the flag set: 13 values. The text is taken as stored, with its padding.
    t.insert(server_row(n_num(), {}, stored(plan1, QStringLiteral("mtext2")), true), n_num());
}

void sqltext8(ServerTable& t, tables::Cursor& plan1, int n) {
    EmptyAfter empty{plan1};
    plan1.go_top();
    if (plan1.eof()) return;
    QStringList cells;
    QString joined;
    for (int i = 1; i <= n; ++i) {
        const QString f = QStringLiteral("pole%1").arg(i);
        QString s = plan1.file().field_index(f) >= 0 ? stored(plan1, f) : QString();
        // Joined before the cut, so mtext2 keeps the full text of a cell that is shortened in its
        // own column. Unlike in send_cells the padding stays.
        joined += s;
        // The server column is char(245): a longer cell is cut, and counted
        // when the cut takes more than blanks.
        if (s.size() > 245) {
            // A cell of 300 characters loses its last 55; it is counted only if those hold more
            // than blanks.
            if (QStringView(s).mid(245).trimmed().size() > 0) t.count_cut(1);
            s.truncate(245);
        }
        cells << s;
    }
    t.insert(server_row(n_num(), cells, joined), n_num());
}

// These 33 names must stay in step with the values sql puts together, one for one.
QStringList sql_columns() {
    return {
        QStringLiteral("PRO"),      QStringLiteral("PRIMO"),    QStringLiteral("NUM"),       QStringLiteral("DATE"),
        QStringLiteral("SP211"),    QStringLiteral("SP212"),    QStringLiteral("ACCDTID"),   QStringLiteral("ACCKTID"),
        QStringLiteral("KORR"),     QStringLiteral("SUM"),      QStringLiteral("COLUMN1"),   QStringLiteral("COLUMN2"),
        QStringLiteral("MTEXT"),    QStringLiteral("DOC"),      QStringLiteral("VIB"),       QStringLiteral("COLUMN3"),
        QStringLiteral("column4"),  QStringLiteral("column5"),  QStringLiteral("column6"),   QStringLiteral("column7"),
        QStringLiteral("column8"),  QStringLiteral("TIPOLE"),   QStringLiteral("TIPOLED"),   QStringLiteral("KURSD"),
        QStringLiteral("AMOUNTD"),  QStringLiteral("TIPOLEK"),  QStringLiteral("KURSK"),     QStringLiteral("AMOUNTK"),
        QStringLiteral("OBORUS_D"), QStringLiteral("OBORUS_K"), QStringLiteral("OBORUS_D2"), QStringLiteral("KURS2"),
        QStringLiteral("OBORUS_K2")};
}

void sql(ServerTable& t, tables::Cursor& plan1) {
    EmptyAfter empty{plan1};
    plan1.go_top();
    if (plan1.eof()) return;
    auto p = [&](int i) {
        const QString f = QStringLiteral("pole%1").arg(i);
        return plan1.file().field_index(f) >= 0 ? stored(plan1, f) : QString();
    };
    // This sender numbers its rows from c_num, not from n_num as the others do.
    const qint64 num = qint64(core::vars().get_or(QStringLiteral("c_num"), core::Value::number(0)).as_double());
    const core::Value date = core::ctod(p(15).trimmed());
    const QDate day = date.as_qdate();
    QString amount = p(17);
    // No-break spaces and blanks are taken out as thousands separators and the comma becomes a
    // point, so "1 250,50" turns into "1250.50" before val reads it.
    amount.remove(QChar(0xA0)).remove(u' ').replace(u',', u'.');
    const QString dt = p(16).trimmed(), kt = p(18).trimmed();
    // Four parts, each led by a backslash: accounts 62 and 90, year 2024 and the text "Оплата"
    // give \62\90\2024\Оплата. Without a valid date the year is empty but its backslash stays. The
    // last part is cut to 8 characters before trimming, so leading blanks use up some of them.
    const QString korr = QStringLiteral("\\") + dt + QStringLiteral("\\") + kt + QStringLiteral("\\") +
                         (day.isValid() ? QString::number(day.year()) : QString()) + QStringLiteral("\\") +
                         p(2).left(8).trimmed();
    // Joined without separators; the number's ten positions and the padding of the fields keep the
    // parts apart.
    QString mtext = core::str(double(num), 10, 0) + core::dtoc(date) + p(1) + p(2) + p(16);
    for (int i = 5; i <= 10; ++i) mtext += p(i);
    mtext += p(18) + amount + p(3) + p(4);
    // The first 15 values, PRO to VIB. The account texts p(16) and p(18) go in with their padding
    // here, while korr uses them trimmed.
    std::vector<core::Value> r = {blank(),
                                  core::Value::memo(QStringLiteral(" ")),
                                  core::Value::number(double(num), 10, 0),
                                  date,
                                  core::Value::text(p(1)),
                                  core::Value::text(p(2)),
                                  core::Value::text(p(16)),
                                  core::Value::text(p(18)),
                                  core::Value::text(korr),
                                  core::Value::number(core::val(amount)),
                                  core::Value::text(p(3)),
                                  core::Value::text(p(4)),
                                  core::Value::memo(mtext),
                                  core::Value::text(p(1).left(8)),
                                  zero()};
    // Six values for COLUMN3 to column8.
    for (int i = 5; i <= 10; ++i) r.push_back(core::Value::text(p(i)));
    r.push_back(blank());
    // Eleven zeros for TIPOLED to OBORUS_K2, which brings the row to 33 values: 15 + 6 + 1 + 11.
    for (int i = 0; i < 11; ++i) r.push_back(core::Value::number(0));
    t.insert(std::move(r), num);
}

}  // namespace textimport
