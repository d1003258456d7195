/*
 * Brings the import window up and down and holds the list of file types it offers. Load reads the
 * settings and spreads them over window properties, global variables and the default folder; Init
 * builds on those values to fill the lists, set up data session 1, form the connection string and
 * open the audit-file tables, so it has to run second. The chosen target and file type travel as
 * the globals nfil and nfiltype, declared here and rewritten by the list handlers. Destroy winds
 * this up: it closes the files, drops unsaved table edits, makes the program folder current again
 * and ends the program.
 */
#include "import/importexp.h"

#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/secrets.h"
#include "core/vars.h"
#include "import/hotkeys.h"
#include "import/materiality.h"
#include "import/server_controls.h"
#include "import/server_table.h"
#include "server/connection.h"
#include "server/connection_string.h"
#include "shell/damaged_tables.h"
#include "shell/display_memory.h"
#include "shell/errorhan.h"
#include "shell/inform.h"
#include "shell/panestart.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "suite/program_folders.h"
#include "suite/stopit.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/hot_keys.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace textimport {

namespace {

// The rows of Combo1 in display order. Row i belongs to entry i of k_type_numbers, so a row added,
// removed or moved here needs the same change there. The size of ArrTypeFile and the preselected
// row in init_controls depend on this order too.
const char* const k_types[] = {
    "IsDigit",
    "Isalpha",
    "Date",
    "Без перевода",
    "Регист бухучета",
    "Отчеты проводок",
    "Карточка счета",
    "Анализ текста",
    "Анализ текста через массив",
    "Преобразование 1с 8 и выше",
    "Преобразование 1с 8 и выше (вар.2)",
    "Преобразование 1с 8 и выше (вар.3)",
};
using FT = FileType;
// The FileType behind each row of k_types: row 3, "Без перевода", is FT::flat. Loops bounded by
// one of the two arrays index the other, so their lengths must stay equal.
const FileType k_type_numbers[] = {FT::digit_start,       FT::letter_start,   FT::date_start,   FT::flat,
                                   FT::accounts_register, FT::posting_report, FT::account_card, FT::text_analysis,
                                   FT::journal,           FT::onec8,          FT::onec8_second, FT::onec8_third};

}  // namespace

// ---- the window

ServerLogin Importexp::login() { return server_login(*this); }

// Rebuilt on each call; the texts are UTF-8 literals and must go through fromUtf8 to keep their
// Cyrillic letters.
QStringList Importexp::file_types() {
    QStringList l;
    for (const char* t : k_types) l << QString::fromUtf8(t);
    return l;
}

// Searches k_type_numbers and returns the text at the same position, so the numeric values of
// FileType need not follow the row order. A type that is not listed gives an empty string.
QString Importexp::file_type_name(FileType type) {
    for (size_t i = 0; i < std::size(k_type_numbers); ++i)
        if (k_type_numbers[i] == type) return QString::fromUtf8(k_types[i]);
    return {};
}

// Takes the plain number because nfiltype and the item data of Combo1 are numbers. One that
// matches no case gives an empty text, which simply clears the label.
QString Importexp::help_text(int t) {
    switch (FileType(t)) {
        case FileType::digit_start:
            return QStringLiteral(
                "Импорт текста преобразования по числу (начало строки) (рекомендуется использовать для курсов валют)");
        case FileType::letter_start:
            return QStringLiteral(
                "Импорт текста преобразования по тексту (начало строки) -(рекомендуется использовать для текстов) ");
        case FileType::date_start:
            return QStringLiteral(
                "Импорт текста преобразования по дате (начало строки) - (рекомендуется использовать для курсов валют)");
        case FileType::flat:
            return QStringLiteral(
                "Импорт текста без преобразований, сохранение структуры документа - рекомендуется использовать для "
                "просмотра текстов различной направленности");
        case FileType::accounts_register:
            return QStringLiteral(
                "Регист бухучета\nИмпорт текста с анализом строк и столбцов по дате (начало строки) - (рекомендуется "
                "использовать для просмотра регистров различного характера)");
        case FileType::posting_report:
            return QStringLiteral(
                "Импорт отчета проводок c преобразованием по табуляции, без сохранения структуры "
                "документа.Рекомендуется, использовать для просмотра отчетов проводок 1с,перед импортом убрать знаки "
                "\" и запятую");
        case FileType::account_card:
            return QStringLiteral(
                "Карточка счетаИмпорт карточки счета c преобразованием по табуляции, без сохранения структуры "
                "документа.Рекомендуется, использовать для просмотра карточек 1с,перед импортом убрать знаки "
                "-(кавычки) и запятую");
        case FileType::text_analysis:
            return QStringLiteral(
                "Импорт текста c преобразованием по табуляции, без сохранения структуры документа.Рекомендуется, "
                "использовать для просмотра карточек 1с. Забалансовые счета выводить отдельно");
        case FileType::journal:
            return QStringLiteral(
                "Импорт текста c преобразованием по табуляции, без сохранения структуры документа.Рекомендуется, "
                "использовать для просмотра карточек и журнал проводок 1с. Забалансовые счета выводить отдельно");
        case FileType::onec8:
            return QStringLiteral(
                "Импорт текста c преобразованием по полю дата-время, без сохранения структуры документа.Рекомендуется, "
                "использовать для просмотра карточек и журнал проводок 1с 8 и выше. Забалансовые счета выводить "
                "отдельно");
        case FileType::onec8_second:
            return QStringLiteral(
                "Импорт текста c преобразованием по полю дата-время, без сохранения структуры документа.Рекомендуется, "
                "использовать для просмотра карточек и журнал проводок 1с 8 и выше (вар.2)\nЗабалансовые счета "
                "выводить отдельно");
        case FileType::onec8_third:
            return QStringLiteral(
                "Импорт текста c преобразованием по полю дата, без сохранения структуры документа.Рекомендуется, "
                "использовать для просмотра карточек и журнал проводок 1с 8 и выше (вар.2)\nЗабалансовые счета "
                "выводить отдельно");
        default: return {};
    }
}

// Sets up the frame and the controls alone. Nothing here may depend on the settings, which are not
// read until Load.
Importexp::Importexp() : ui::Form(QStringLiteral("Importexp")) {
    set_name(QStringLiteral("Form1"));
    set_caption(QStringLiteral("Импорт (txt)"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    set_kept_on_top(true);
    setWindowIcon(ui::graphic(QStringLiteral("prod1.ico")));
    set(QStringLiteral("HelpContextID"), core::Value::number(10, 3, 0));
    set(QStringLiteral("WhatsThisHelpID"), core::Value::number(211, 3, 0));
    // Has to be done before Init, which fills the lists and date boxes through the control
    // pointers.
    build_controls();
}

Importexp::~Importexp() = default;

// Reads a4 afresh on every call, so a changed working folder takes effect at the next use without
// a cached copy to update.
QString Importexp::workdir() const { return core::folder_path(get(handover::a4).as_string()); }

// The order of the steps matters: the settings file is looked up in the folder that is current on
// entry, and step 4 makes another folder current. Everything after the first step works from
// settings_.
void Importexp::Load() {
    // 1: the settings file of the folder the start-up left current.
    settings_ = core::read_mmconst(core::default_folder() + QStringLiteral("MMConst"));
    // A copy, so that the login can be added under the name mmlcAdmin without changing the list
    // kept in settings_.
    core::SavedVars restored = settings_.values;
    restored.emplace_back(QStringLiteral("mmlcAdmin"), core::Value::text(settings_.connection.login));
    core::restore_saved_vars(restored);  // the password stays in settings_ alone

    // 2: the window's own values.
    auto text = [&](const char* n) {
        // A setting that is missing or not text becomes an empty string, so the properties set
        // through this helper always hold text and can be read with as_string().
        const core::Value v = settings_.get(QLatin1String(n));
        return v.is_text() ? v : core::Value::text(QString());
    };
    set(handover::a1, text("mma1"));
    set(handover::a2, core::Value::number(1, 1, 0));
    set(handover::a3, text("mma3"));
    set(handover::a4, text("mma4"));
    set(handover::tmpsubst, text("mma5"));
    set(handover::a5, text("mma5"));
    set(handover::a6, text("mma6"));
    // Unlike its neighbours a7 keeps whatever type the settings gave it; the number 1 stands in
    // only when there is no value.
    const core::Value a7 = settings_.get(QStringLiteral("mma7"));
    set(handover::a7, a7.is_null() ? core::Value::number(1, 1, 0) : a7);
    set(QStringLiteral("lcpath"), text("mma8"));
    set(QStringLiteral("sserver"), core::Value::text(settings_.connection.server));
    set(QStringLiteral("lcserver"), core::Value::text(settings_.connection.server));
    set(QStringLiteral("bazaserver"), core::Value::text(settings_.connection.database));
    // One value, ending in a backslash, serves the property, the global and the default folder.
    // Destroy reads it back from the property path_prog.
    const QString prog = core::add_bs(settings_.program_folder());
    set(QStringLiteral("path_prog"), core::Value::text(prog));
    set(QStringLiteral("lcadmin"), core::Value::text(settings_.connection.login));
    set(handover::tmpworkdir, text("mma4"));
    // These start as logical false, meaning not set yet. Init replaces c_alias with "t_trud" once
    // it runs.
    for (const char* n : {"c_alias", "l_typ", "c_table", "n_tab", "a8"})
        set(QLatin1String(n), core::Value::logical(false));

    // 3: the globals.
    core::Vars& v = core::vars();
    // The same setting, mma5, also fills the window's own tmpsubst and a5. The global is a
    // separate copy: Destroy points it at the program folder and leaves the properties alone.
    v.declare_public(handover::tmpsubst, text("mma5"));
    v.declare_public(QStringLiteral("path_prog"), core::Value::text(prog));
    v.declare_public(QStringLiteral("lсserver"), core::Value::text(settings_.connection.server));  // Cyrillic с
    v.declare_public(QStringLiteral("lbazaserver"), core::Value::text(settings_.connection.database));
    // Init tests lcserver2 to decide whether to build a connection string.
    v.declare_public(QStringLiteral("lcserver2"), core::Value::logical(settings_.connection.server_on));
    v.declare_public(QStringLiteral("lserver"), core::Value::logical(settings_.connection.server_on));
    v.declare_public(QStringLiteral("lcAdmin"), core::Value::text(settings_.connection.login));
    v.declare_public(QStringLiteral("lasin"), core::Value::logical(true));
    // Declared without a value here; Init assigns it the working folder from a4.
    v.declare_public(handover::tmpworkdir);

    // 4: the program folder current, its folders on the search path.
    core::set_default_folder(prog);
    // Added after the default folder has changed, one folder at a time, on top of the search path
    // already in force. Destroy later replaces the whole path instead of taking these out singly.
    for (const QString& folder : suite::window_search_path(prog)) core::add_search_path(folder);

    // 5-7: hot keys and the escape handler. The image library and the
    // cross-tab generator need nothing here.
    bind_hot_keys();
    suite::install_stopit();
}

void Importexp::bind_hot_keys() {
    // Program-wide bindings: they take the key in every window, before the
    // window or its focused control sees it.
    ui::bind_key(QKeySequence(Qt::Key_F1), [] { conthelp(); });
    ui::bind_key(QKeySequence(Qt::ALT | Qt::Key_F1), [] { shell::Inform(); });
    ui::bind_key(QKeySequence(Qt::ALT | Qt::Key_F2), [] { shell::DisplayMemory(); });
    // The binding belongs to the program and can outlast the window. QPointer becomes null when
    // the window is destroyed, so F9 then does nothing instead of calling into a deleted object.
    QPointer<Importexp> self(this);
    ui::bind_key(QKeySequence(Qt::Key_F9), [self] {
        if (self) self->f9_status();
    });
    // The start program binds F8; without it the window does.
    if (!ui::key_bound(QKeySequence(Qt::Key_F8)))
        ui::bind_key(QKeySequence(Qt::Key_F8), [] { shell::show_data_session(); });
}

void Importexp::f9_status() { ui::prompts().wait(f9_text()); }

// Fills both lists and declares the globals that go with them. The values written here must agree
// with the rows selected, since the click handlers only change nfil and nfiltype after a choice.
void Importexp::init_controls() {
    // Combo9: the targets; the server row only when the settings name a database.
    core::Vars& v = core::vars();
    // ArrFill mirrors the rows of Combo9 for code that works with the array; its elements count
    // from 1 while the rows count from 0.
    auto fill = v.dimension(QStringLiteral("ArrFill"), 1);
    fill->at(1) = core::Value::text(QStringLiteral("Импорт текста в .dbf"));
    Combo9->clear();
    Combo9->addItem(QStringLiteral("Импорт текста в .dbf"));
    if (!get(QStringLiteral("bazaserver")).as_string().trimmed().isEmpty()) {
        // Enlarges the array to two elements. Only the second is written afterwards, so the first
        // relies on the resize keeping its text.
        fill = v.dimension(QStringLiteral("ArrFill"), 2);
        fill->at(2) = core::Value::text(QStringLiteral("Импорт текста в SQL server"));
        Combo9->addItem(QStringLiteral("Импорт текста в SQL server"));
    }
    // Row 0 is the local table and row 1 the server, an order Combo9_click tests by index. The
    // server row is absent when no database is named.
    Combo9->setCurrentIndex(0);
    v.declare_public(QStringLiteral("nfil"), core::Value::number(int(Target::local), 1, 0));
    set_caption(QStringLiteral("Импорт текста в .dbf"));

    // Combo1: the file types, "Без перевода" chosen.
    auto types = v.dimension(QStringLiteral("ArrTypeFile"), 12);
    Combo1->clear();
    const QStringList names = file_types();
    for (int i = 0; i < names.size(); ++i) {
        types->at(i + 1) = core::Value::text(names[i]);
        // The type number travels as the item's data, and Combo1_click reads that rather than the
        // row. In the array the position shifts by one: row 3 lands in element 4.
        Combo1->addItem(names[i], int(k_type_numbers[i]));
    }
    // Row 3 is "Без перевода", the row whose number is FileType::flat; nfiltype below has to name
    // the same type.
    Combo1->setCurrentIndex(3);
    v.declare_public(QStringLiteral("nfiltype"), core::Value::number(int(FileType::flat), 2, 0));
    // A text of its own for the first display, headed by the type's name. Choosing a row later
    // replaces it with help_text().
    Label4->setText(
        QStringLiteral("Без перевода\nИмпорт текста без преобразований, сохранение структуры документа\n"
                       "рекомендуется использовать для просмотра текстов различной направленности"));
}

// Ignores its arguments and always returns true. It needs the properties, the globals and
// settings_ from Load.
bool Importexp::Init(const std::vector<core::Value>&) {
    init_controls();
    core::Vars& v = core::vars();
    // 1: the environment of data session 1 (its documented defaults).
    tables::Session& s1 = tables::session(1);
    // The settings are copied, altered and written back as a whole, so those not named here keep
    // their values. This comes before the audit tables are opened, as they open in this session.
    tables::SessionSettings env = s1.settings();
    env.near = true;
    env.deleted = true;
    env.forms.date_mark = core::TextForms::DateMark::German;
    env.forms.century = true;
    env.collation = tables::Collation::Russian;
    env.ansi = true;
    s1.set_settings(env);
    tables::set_current_session(1);
    set_data_session(1);
    // 2: the period.
    const QDate today = core::today();
    // From the first day of the current year up to today: started on 15 March, the period is 1
    // January to 15 March.
    TXTDate1->setDate(QDate(today.year(), 1, 1));
    TXTDate2->setDate(today);
    // 3: the connection string, shown without its password.
    if (v.get_or(QStringLiteral("lcserver2"), core::Value::logical(false)).as_bool()) {
        const core::ConnectionSettings& c = settings_.connection;
        // connection_ keeps the real password for connecting, so code that shows or logs it must
        // mask it as the next statement does.
        connection_ = server::build_connection_string(get(QStringLiteral("sserver")).as_string(), c.login, c.password,
                                                      c.database.trimmed());
        Text8->setText(core::mask_passwords(connection_));
    }
    // 4: the staff table and the working folder
    set(QStringLiteral("c_alias"), core::Value::text(QStringLiteral("t_trud")));
    v.set(handover::tmpworkdir, get(handover::a4));
    // 5, 6: the audit-file tables
    open_audit_tables();
    // 7: no selection handed over yet
    v.declare_public(handover::a15, core::Value::logical(false));
    ui::prompts().status_visible(false);
    return true;
}

// Opens what it can and collects one line for each table that cannot be written, so the user sees
// a single message instead of up to four. The tables stay open until Destroy closes them by alias.
void Importexp::open_audit_tables() {
    const QString folder = workdir();
    tables::Session& s1 = tables::session(1);
    const QString people = core::resolve_path(folder + QStringLiteral("people.dbc"));
    // The database container is optional: without the file people_ stays null and people_open()
    // says false.
    if (QFileInfo::exists(people)) people_ = tables::DbfFile::open(people, tables::DbfFile::Mode::ReadOnly);
    struct T {
        const char* alias;
        const char* order;
    };
    QStringList read_only;
    // The damage of these tables is told below, all in one message.
    tables::DamageNoticeHeld told_below;
    // The alias doubles as the file name, so "t_trud" opens t_trud.dbf in the working folder. An
    // empty order leaves the table without one.
    for (const T& t : {T{"t_trud", "cod"}, T{"reestr", "cod"}, T{"t_trud2", ""}, T{"t_proc", ""}}) {
        tables::UseOptions o;
        o.alias = QLatin1String(t.alias);
        o.again = true;
        // The four tables are open together under the same 0, so it is no fixed area. Destroy
        // therefore finds each table by alias and asks it for its area.
        o.area = 0;
        tables::Cursor& c = s1.use(core::resolve_path(folder + QLatin1String(t.alias) + QStringLiteral(".dbf")), o);
        // Edits wait in the buffer until they are saved, which is what lets Destroy discard
        // unfinished ones with table_revert().
        c.set_buffering(tables::buffering::table);
        if (*t.order) c.set_order(QLatin1String(t.order));
        c.go_top();
        const tables::DbfFile& f = c.file();
        // Damage is tested first, so a damaged table that also cannot be written is listed once,
        // with the more telling reason.
        if (!f.damaged().isEmpty())
            read_only << shell::damage_line(f);
        else if (!f.writable())
            read_only << QStringLiteral("%1: нет права записи").arg(QDir::toNativeSeparators(f.path()));
    }
    // Said once here, so the user knows before working that nothing can be
    // added to the audit file; the damaged file itself is left as it is.
    if (!read_only.isEmpty())
        ui::prompts().box(QStringLiteral("Таблицы аудиторского файла открыты только для чтения, изменения в них не "
                                         "сохранятся:\r") +
                              read_only.join(u'\r'),
                          QStringLiteral("сообщение"), ui::Icon::Exclamation);
    // The loop ends on another table; this makes t_trud the selected one again, matching c_alias
    // and Label7.
    s1.select(QStringLiteral("t_trud"));
    QStringList fields;
    if (tables::Cursor* c = s1.cursor(QStringLiteral("t_trud")))
        for (int i = 0; i < c->field_count(); ++i) fields << c->field_name(i).toLower();
    // The five lists offer the same fields, those of the table named in Label7. They are cleared
    // first so that a second filling does not add the names twice.
    for (QComboBox* c : {Combo2, Combo3, Combo4, Combo5, Combo6}) {
        c->clear();
        c->addItems(fields);
    }
    Label7->setText(QStringLiteral("t_trud"));
}

// ---- closing

bool Importexp::QueryUnload() {
    // Every other window closes through its own closing first; one that
    // stays open (its user said no) keeps the program running.
    for (ui::Form* f : ui::forms().open_forms()) {
        // This window is itself among the open forms, and closing it from here would enter its
        // closing again; the same goes for a form already on its way out.
        if (f == this || f->is_closing()) continue;
        // A form shown inside the main frame has a sub-window around it. Closing that outer widget
        // takes the frame along with the form.
        QWidget* w = f->sub_window() ? static_cast<QWidget*>(f->sub_window()) : f;
        // The first refusal ends the loop. Windows closed before it stay closed; only the
        // remaining ones and this window survive.
        if (!w->close()) return false;
    }
    return true;
}

// Order matters: the import file and the tables go first, then the shared variables and folders
// are reset, and ending the program comes last because nothing of this window is needed
// afterwards.
void Importexp::Destroy() {
    core::ErrorScope silent(core::ErrorMode::Silencing);
    core::Steps step(QStringLiteral("Importexp.Destroy"));
    step(QStringLiteral("FCLOSE(fd)"), [&] { fd_.close(); });
    for (const char* alias : {"t_trud2", "t_trud", "reestr", "t_proc"}) {
        step(QStringLiteral("USE IN %1").arg(QLatin1String(alias)), [&] {
            tables::Session& s1 = tables::session(1);
            // The cursor is looked up rather than assumed, since a table may never have been
            // opened or may be closed already.
            if (tables::Cursor* c = s1.cursor(QLatin1String(alias))) {
                // Must precede the close, so that edits still in the table buffer are dropped and
                // not left pending.
                c->table_revert();
                s1.close(c->area());
            }
        });
    }
    // Gives up this window's share of the file; being a shared pointer, the object lives on while
    // someone else holds it.
    people_.reset();
    step(QStringLiteral("tmpsubst = path_prog"), [&] {
        core::Vars& v = core::vars();
        const QString prog = get(QStringLiteral("path_prog")).as_string();
        v.declare_public(handover::tmpsubst, core::Value::text(core::quote_folder(prog)));
        v.declare_public(QStringLiteral("obar"), core::Value::text(QString()));
        ui::prompts().status_visible(false);
        // The file choosers move the default folder while the window is in use, so it is set back
        // here.
        core::set_default_folder(prog);
        core::set_search_path(suite::standard_search_path(prog));
    });
    shell::end_program();
}

// Registers a factory under the window's name. A window is built each time the factory is called,
// not at registration, and this must have run before the name can be opened.
void register_importexp() {
    ui::forms().register_form(QStringLiteral("Importexp"), [] { return new Importexp; });
}

}  // namespace textimport
