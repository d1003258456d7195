#include "import/importexp.h"

#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/secrets.h"
#include "core/unique_name.h"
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
#include "suite/server_login.h"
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

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace textimport {

namespace {

FileDialog& file_dialog() {
    static FileDialog d;
    return d;
}

QString choose_file(const QString& folder, const QStringList& filters, const QString& title) {
    if (file_dialog()) return file_dialog()(folder, filters, title);
    QFileDialog dlg(QApplication::activeWindow(), title, folder, filters.join(QStringLiteral(";;")));
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("Файл"));
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Выбор"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

// Runs an action on a left click of a widget that has no click of its own.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            action_();
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> action_;
};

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
const FileType k_type_numbers[] = {FT::digit_start,       FT::letter_start,   FT::date_start,   FT::flat,
                                   FT::accounts_register, FT::posting_report, FT::account_card, FT::text_analysis,
                                   FT::journal,           FT::onec8,          FT::onec8_second, FT::onec8_third};

QToolButton* picture_button(QWidget* parent, const char* name, const QString& tip, QStyle::StandardPixmap icon) {
    auto* b = ui::control<QToolButton>(parent, name, QString(), tip);
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

}  // namespace

void set_file_dialog(FileDialog d) { file_dialog() = std::move(d); }

// ---- the window

ServerLogin Importexp::login() { return server_login(*this); }

QStringList Importexp::file_types() {
    QStringList l;
    for (const char* t : k_types) l << QString::fromUtf8(t);
    return l;
}

QString Importexp::file_type_name(FileType type) {
    for (size_t i = 0; i < std::size(k_type_numbers); ++i)
        if (k_type_numbers[i] == type) return QString::fromUtf8(k_types[i]);
    return {};
}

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

Importexp::Importexp() : ui::Form(QStringLiteral("Importexp")) {
    set_name(QStringLiteral("Form1"));
    set_caption(QStringLiteral("Импорт (txt)"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    set_kept_on_top(true);
    setWindowIcon(ui::graphic(QStringLiteral("prod1.ico")));
    set(QStringLiteral("HelpContextID"), core::Value::number(10, 3, 0));
    set(QStringLiteral("WhatsThisHelpID"), core::Value::number(211, 3, 0));
    build_controls();
}

Importexp::~Importexp() = default;

// Inside the frame: a close box, a minimise button and the What's-this
// button, no maximise button (so a double click on the title does nothing).
Qt::WindowFlags Importexp::sub_window_flags() const {
    return Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
}

void Importexp::build_controls() {
    Label2 = ui::control<QLabel>(this, "Label2", QStringLiteral("Выберите файл для работы:"));
    tabl_str = ui::control<TextBox>(this, "tabl_str");
    Command3 =
        picture_button(this, "Command3", QStringLiteral("Редактировать файл"), QStyle::SP_FileDialogDetailedView);
    Command8 = ui::control<QPushButton>(this, "Command8", QStringLiteral("Импорт!"),
                                        QStringLiteral("Запуск процедур импорта"));
    Combo9 = ui::control<QComboBox>(this, "Combo9", QString(), QStringLiteral("Выберите вариат системы"));
    Label14 = ui::control<QLabel>(this, "Label14", QStringLiteral("Тип файла:"));
    Combo1 = ui::control<QComboBox>(this, "Combo1", QString(), QStringLiteral("Выберите вариат системы"));
    Combo1->setMaxVisibleItems(12);
    Label5 = ui::control<QLabel>(this, "Label5", QStringLiteral("Справка"));
    Label4 = ui::control<QLabel>(this, "Label4", QString());
    Label4->setWordWrap(true);
    Label4->setMinimumHeight(64);
    Label4->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Label3 = ui::control<QLabel>(this, "Label3", QStringLiteral("Тип строки"));

    Optionstr = ui::control<QGroupBox>(this, "Optionstr", QString(),
                                       QStringLiteral("Как производить импорт текста (в строку или мемо- поле)"));
    lStr = ui::control<QRadioButton>(Optionstr, "lStr", QStringLiteral("Stroka"), QStringLiteral("Импорт в строку"));
    lmemo = ui::control<QRadioButton>(Optionstr, "lmemo", QStringLiteral("Memo"), QStringLiteral("Импорт в мемо-поле"));
    lStr->setChecked(true);
    auto* ol = new QHBoxLayout(Optionstr);
    ol->addWidget(lStr);
    ol->addWidget(lmemo);

    OptionDate = ui::control<QGroupBox>(this, "OptionDate");
    ldate =
        ui::control<QRadioButton>(OptionDate, "ldate", QStringLiteral("Date()"), QStringLiteral("Обрабобтка Date()"));
    ldatetime = ui::control<QRadioButton>(OptionDate, "ldatetime", QStringLiteral("DateTime()"),
                                          QStringLiteral("Обработка datetime - 12.12.2018 08:08"));
    ldate->setChecked(true);
    auto* dl = new QHBoxLayout(OptionDate);
    dl->addWidget(ldate);
    dl->addWidget(ldatetime);

    Check1 = ui::control<QCheckBox>(this, "Check1", QStringLiteral("Текст"), QStringLiteral("Вывод в текстовый файл"));
    Check2 = ui::control<QCheckBox>(this, "Check2", QStringLiteral("Таблица"), QStringLiteral("Вывод в таблицу"));
    Check2->setChecked(true);

    Label1 = ui::control<QLabel>(this, "Label1", QStringLiteral("Файл dataBase сервера"));
    Text1 = ui::control<TextBox>(this, "Text1", QString(),
                                 QStringLiteral("Укажите наименование файла для записи на сервер"));
    Command9 = picture_button(this, "Command9", QStringLiteral("Обновить наименование файла архива"),
                              QStyle::SP_BrowserReload);
    Label15 = ui::control<QLabel>(this, "Label15", QStringLiteral("Серверные настройки"));
    Text8 = ui::control<TextBox>(this, "Text8", QString(),
                                 QStringLiteral("Указывается путь базы данных для импорта файла"));
    Command10 = picture_button(this, "Command10", QStringLiteral("Проверка запуска сервера по серверным настройкам"),
                               QStyle::SP_DialogApplyButton);
    Label16 = ui::control<QLabel>(this, "Label16", QStringLiteral("Просмотр баз сервера"));
    Command11 = picture_button(this, "Command11", QStringLiteral("Проверка запуска сервера по серверным настройкам"),
                               QStyle::SP_DirIcon);
    Label17 = ui::control<QLabel>(this, "Label17", QStringLiteral("Добавить файл database"));
    Command12 = picture_button(this, "Command12", QStringLiteral("активация вопросов на соответствие"),
                               QStyle::SP_FileDialogNewFolder);

    TXTDate1 = ui::control<QDateEdit>(this, "TXTDate1");
    TXTDate2 = ui::control<QDateEdit>(this, "TXTDate2");
    for (QDateEdit* d : {TXTDate1, TXTDate2}) {
        d->setToolTip(QStringLiteral("Укажите период выборки"));
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }

    Label13 = ui::control<QLabel>(this, "Label13", QStringLiteral("Распределение уровня существенности"));
    Label8 = ui::control<QLabel>(this, "Label8", QStringLiteral("Таблица"));
    Combo2 = new QComboBox(this);
    Combo3 = new QComboBox(this);
    Combo4 = new QComboBox(this);
    Combo5 = new QComboBox(this);
    Combo6 = new QComboBox(this);
    int k = 2;
    for (QComboBox* c : {Combo2, Combo3, Combo4, Combo5, Combo6}) {
        c->setObjectName(QStringLiteral("Combo%1").arg(k++));
        c->setToolTip(QStringLiteral("Выберите поле"));
    }
    Text2 = ui::control<TextBox>(this, "Text2");
    Command1 = ui::control<QPushButton>(this, "Command1", QStringLiteral("Распределение уровня существенности"),
                                        QStringLiteral("Запись по оборотам уровня существенности по выбранным полям"));
    Label7 = ui::control<QLabel>(this, "Label7", QString());

    Command14 = picture_button(this, "Command14", QStringLiteral("Просмотр аудиторского файла"),
                               QStyle::SP_FileDialogContentsView);
    Command2 = picture_button(this, "Command2", QStringLiteral("Закрыть форму"), QStyle::SP_DialogCloseButton);
    Ponstatus1 = new shell::ponstatus(this);
    Ponstatus1->setObjectName(QStringLiteral("Ponstatus1"));

    // Layout: file, target and type on the left, options and server on the right.
    auto* g = new QGridLayout(this);
    int r = 0;
    g->addWidget(Label2, r, 0, 1, 4);
    ++r;
    g->addWidget(tabl_str, r, 0, 1, 3);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(Command3);
    fileButtons->addWidget(Command8);
    g->addLayout(fileButtons, r, 3);
    ++r;
    g->addWidget(Combo9, r, 0, 1, 2);
    g->addWidget(Label14, r, 2);
    g->addWidget(Combo1, r, 3);
    ++r;
    g->addWidget(Label5, r, 0);
    g->addWidget(Label3, r, 2);
    g->addWidget(Optionstr, r, 3);
    ++r;
    g->addWidget(Label4, r, 0, 2, 2);
    auto* checks = new QHBoxLayout;
    checks->addWidget(Check1);
    checks->addWidget(Check2);
    checks->addWidget(OptionDate);
    g->addLayout(checks, r, 2, 1, 2);
    ++r;
    auto* period = new QHBoxLayout;
    period->addWidget(TXTDate1);
    period->addWidget(TXTDate2);
    g->addLayout(period, r, 2, 1, 2);
    ++r;
    g->addWidget(Label1, r, 0);
    g->addWidget(Text1, r, 1, 1, 2);
    g->addWidget(Command9, r, 3, Qt::AlignLeft);
    ++r;
    g->addWidget(Label15, r, 0);
    g->addWidget(Text8, r, 1, 1, 2);
    g->addWidget(Command10, r, 3, Qt::AlignLeft);
    ++r;
    auto* server = new QHBoxLayout;
    server->addWidget(Command11);
    server->addWidget(Label16);
    server->addSpacing(16);
    server->addWidget(Command12);
    server->addWidget(Label17);
    server->addStretch();
    g->addLayout(server, r, 0, 1, 4);
    ++r;
    g->addWidget(Label13, r, 0, 1, 2);
    auto* journal = new QHBoxLayout;
    journal->addWidget(Label8);
    journal->addWidget(Label7, 1);
    g->addLayout(journal, r, 2, 1, 2);
    ++r;
    // Each field list under its label, in the order date, debit, credit and the two amounts.
    auto* mat = new QGridLayout;
    const std::pair<QComboBox*, const char*> lists[] = {
        {Combo4, "Дата"}, {Combo2, "Дебет"}, {Combo3, "Кредит"}, {Combo6, "Ур.сущ.Дт"}, {Combo5, "Ур.сущ.Кт"}};
    int col = 0;
    for (const auto& [c, caption] : lists) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(c->objectName() + QStringLiteral("_label"));
        l->setBuddy(c);
        mat->addWidget(l, 0, col);
        mat->addWidget(c, 1, col++);
    }
    mat->addWidget(Text2, 1, col);
    g->addLayout(mat, r, 0, 1, 4);
    ++r;
    g->addWidget(Command1, r, 0, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Command14);
    bottom->addWidget(Command2);
    g->addLayout(bottom, r, 2, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // Start states (those of the file type "Без перевода").
    Text1->setEnabled(false);
    Text8->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Command9, Command10, Command11, Label16, Command12, Label17})
        w->setVisible(false);
    OptionDate->setVisible(false);
    OptionDate->setEnabled(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{TXTDate1, TXTDate2, Combo2, Combo3, Combo4, Combo5, Combo6, Text2, Command1})
        w->setEnabled(false);

    connect(Combo9, qOverload<int>(&QComboBox::activated), this, ui::guard([this] { Combo9_click(); }));
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, ui::guard([this] { Combo1_click(); }));
    connect(tabl_str, &TextBox::clicked, this, ui::guard([this] { tabl_str_click(); }));
    connect(Text8, &TextBox::left, this, ui::guard([this] { Text8_lostfocus(); }));
    connect(Command3, &QToolButton::clicked, this, ui::guard([this] { Command3_click(); }));
    connect(Command9, &QToolButton::clicked, this, ui::guard([this] { Command9_click(); }));
    connect(Command10, &QToolButton::clicked, this, ui::guard([this] { Command10_click(); }));
    connect(Command11, &QToolButton::clicked, this, ui::guard([this] { Command11_click(); }));
    connect(Command12, &QToolButton::clicked, this, ui::guard([this] { viewer_click(true); }));
    connect(Command14, &QToolButton::clicked, this, ui::guard([this] { viewer_click(false); }));
    connect(Command8, &QPushButton::clicked, this, ui::guard([this] { Command8_click(); }));
    connect(Command1, &QPushButton::clicked, this, ui::guard([this] { materiality(*this); }));
    connect(Text2, &TextBox::clicked, this, ui::guard([this] { Text2_click(); }));
    // The journal of the distribution is chosen by a click on its name.
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->setToolTip(QStringLiteral("Выбрать таблицу журнала"));
    Label7->installEventFilter(new ClickFilter(Label7, ui::guard([this] { Label7_click(); })));
    connect(Command2, &QToolButton::clicked, this, [this] { close(); });
    resize(760, 520);
}

QString Importexp::workdir() const { return core::folder_path(get(handover::a4).as_string()); }

void Importexp::Load() {
    // 1: the settings file of the folder the start-up left current.
    settings_ = core::read_mmconst(core::default_folder() + QStringLiteral("MMConst"));
    core::SavedVars restored = settings_.values;
    restored.emplace_back(QStringLiteral("mmlcAdmin"), core::Value::text(settings_.connection.login));
    core::restore_saved_vars(restored);  // the password stays in settings_ alone

    // 2: the window's own values.
    auto text = [&](const char* n) {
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
    const core::Value a7 = settings_.get(QStringLiteral("mma7"));
    set(handover::a7, a7.is_null() ? core::Value::number(1, 1, 0) : a7);
    set(QStringLiteral("lcpath"), text("mma8"));
    set(QStringLiteral("sserver"), core::Value::text(settings_.connection.server));
    set(QStringLiteral("lcserver"), core::Value::text(settings_.connection.server));
    set(QStringLiteral("bazaserver"), core::Value::text(settings_.connection.database));
    const QString prog = core::add_bs(settings_.program_folder());
    set(QStringLiteral("path_prog"), core::Value::text(prog));
    set(QStringLiteral("lcadmin"), core::Value::text(settings_.connection.login));
    set(handover::tmpworkdir, text("mma4"));
    for (const char* n : {"c_alias", "l_typ", "c_table", "n_tab", "a8"})
        set(QLatin1String(n), core::Value::logical(false));

    // 3: the globals.
    core::Vars& v = core::vars();
    v.declare_public(handover::tmpsubst, text("mma5"));
    v.declare_public(QStringLiteral("path_prog"), core::Value::text(prog));
    v.declare_public(QStringLiteral("lсserver"), core::Value::text(settings_.connection.server));  // Cyrillic с
    v.declare_public(QStringLiteral("lbazaserver"), core::Value::text(settings_.connection.database));
    v.declare_public(QStringLiteral("lcserver2"), core::Value::logical(settings_.connection.server_on));
    v.declare_public(QStringLiteral("lserver"), core::Value::logical(settings_.connection.server_on));
    v.declare_public(QStringLiteral("lcAdmin"), core::Value::text(settings_.connection.login));
    v.declare_public(QStringLiteral("lasin"), core::Value::logical(true));
    v.declare_public(handover::tmpworkdir);

    // 4: the program folder current, its folders on the search path.
    core::set_default_folder(prog);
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
    QPointer<Importexp> self(this);
    ui::bind_key(QKeySequence(Qt::Key_F9), [self] {
        if (self) self->f9_status();
    });
    // The start program binds F8; without it the window does.
    if (!ui::key_bound(QKeySequence(Qt::Key_F8)))
        ui::bind_key(QKeySequence(Qt::Key_F8), [] { shell::show_data_session(); });
}

void Importexp::f9_status() { ui::prompts().wait(f9_text()); }

void Importexp::init_controls() {
    // Combo9: the targets; the server row only when the settings name a database.
    core::Vars& v = core::vars();
    auto fill = v.dimension(QStringLiteral("ArrFill"), 1);
    fill->at(1) = core::Value::text(QStringLiteral("Импорт текста в .dbf"));
    Combo9->clear();
    Combo9->addItem(QStringLiteral("Импорт текста в .dbf"));
    if (!get(QStringLiteral("bazaserver")).as_string().trimmed().isEmpty()) {
        fill = v.dimension(QStringLiteral("ArrFill"), 2);
        fill->at(2) = core::Value::text(QStringLiteral("Импорт текста в SQL server"));
        Combo9->addItem(QStringLiteral("Импорт текста в SQL server"));
    }
    Combo9->setCurrentIndex(0);
    v.declare_public(QStringLiteral("nfil"), core::Value::number(int(Target::local), 1, 0));
    set_caption(QStringLiteral("Импорт текста в .dbf"));

    // Combo1: the file types, "Без перевода" chosen.
    auto types = v.dimension(QStringLiteral("ArrTypeFile"), 12);
    Combo1->clear();
    const QStringList names = file_types();
    for (int i = 0; i < names.size(); ++i) {
        types->at(i + 1) = core::Value::text(names[i]);
        Combo1->addItem(names[i], int(k_type_numbers[i]));
    }
    Combo1->setCurrentIndex(3);
    v.declare_public(QStringLiteral("nfiltype"), core::Value::number(int(FileType::flat), 2, 0));
    Label4->setText(
        QStringLiteral("Без перевода\nИмпорт текста без преобразований, сохранение структуры документа\n"
                       "рекомендуется использовать для просмотра текстов различной направленности"));
}

bool Importexp::Init(const std::vector<core::Value>&) {
    init_controls();
    core::Vars& v = core::vars();
    // 1: the environment of data session 1 (its documented defaults).
    tables::Session& s1 = tables::session(1);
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
    TXTDate1->setDate(QDate(today.year(), 1, 1));
    TXTDate2->setDate(today);
    // 3: the connection string, shown without its password.
    if (v.get_or(QStringLiteral("lcserver2"), core::Value::logical(false)).as_bool()) {
        const core::ConnectionSettings& c = settings_.connection;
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

void Importexp::open_audit_tables() {
    const QString folder = workdir();
    tables::Session& s1 = tables::session(1);
    const QString people = core::resolve_path(folder + QStringLiteral("people.dbc"));
    if (QFileInfo::exists(people)) people_ = tables::DbfFile::open(people, tables::DbfFile::Mode::ReadOnly);
    struct T {
        const char* alias;
        const char* order;
    };
    QStringList read_only;
    // The damage of these tables is told below, all in one message.
    tables::DamageNoticeHeld told_below;
    for (const T& t : {T{"t_trud", "cod"}, T{"reestr", "cod"}, T{"t_trud2", ""}, T{"t_proc", ""}}) {
        tables::UseOptions o;
        o.alias = QLatin1String(t.alias);
        o.again = true;
        o.area = 0;
        tables::Cursor& c = s1.use(core::resolve_path(folder + QLatin1String(t.alias) + QStringLiteral(".dbf")), o);
        c.set_buffering(tables::buffering::table);
        if (*t.order) c.set_order(QLatin1String(t.order));
        c.go_top();
        const tables::DbfFile& f = c.file();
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
    s1.select(QStringLiteral("t_trud"));
    QStringList fields;
    if (tables::Cursor* c = s1.cursor(QStringLiteral("t_trud")))
        for (int i = 0; i < c->field_count(); ++i) fields << c->field_name(i).toLower();
    for (QComboBox* c : {Combo2, Combo3, Combo4, Combo5, Combo6}) {
        c->clear();
        c->addItems(fields);
    }
    Label7->setText(QStringLiteral("t_trud"));
}

// ---- the controls

void Importexp::Combo9_click() {
    Text1->setEnabled(false);
    Text8->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Command9, Command10, Command11, Label16, Command12, Label17})
        w->setVisible(false);
    core::Vars& v = core::vars();
    if (Combo9->currentIndex() == 1) {
        if (get(QStringLiteral("bazaserver")).as_string().trimmed().isEmpty()) {
            ui::prompts().box(QStringLiteral("Сетевой вариант невозможен, не определена база данных на сервере"));
            Combo9->setCurrentIndex(0);
        } else {
            v.set(QStringLiteral("nfil"), core::Value::number(int(Target::server), 1, 0));
            set_caption(QStringLiteral("Импорт текста в SQL server"));
            Text1->setEnabled(true);
            Text8->setEnabled(true);
            for (QWidget* w : std::initializer_list<QWidget*>{Command9, Command10, Command11, Label16})
                w->setVisible(true);
            return;
        }
    }
    v.set(QStringLiteral("nfil"), core::Value::number(int(Target::local), 1, 0));
    set_caption(QStringLiteral("Импорт текста в .dbf"));
}

void Importexp::Combo1_click() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{Text2, Combo2, Combo3, Combo4, Combo5, Combo6, Command1, TXTDate1, TXTDate2})
        w->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{OptionDate, Optionstr}) {
        w->setEnabled(false);
        w->setVisible(false);
    }
    Check1->setVisible(false);
    Check2->setVisible(false);
    const int t = Combo1->currentData().toInt();
    core::vars().set(QStringLiteral("nfiltype"), core::Value::number(t, 2, 0));
    Label4->setText(help_text(t));
    switch (FileType(t)) {
        case FileType::flat:
        case FileType::onec8:
        case FileType::onec8_second:
        case FileType::onec8_third:
            Optionstr->setEnabled(true);
            Optionstr->setVisible(true);
            Check1->setVisible(true);
            Check2->setVisible(true);
            break;
        case FileType::accounts_register:
            for (QWidget* w : std::initializer_list<QWidget*>{Combo2, Combo3, Combo4, Combo5, Combo6, Text2, Command1,
                                                              TXTDate1, TXTDate2})
                w->setEnabled(true);
            break;
        case FileType::journal:
            TXTDate1->setEnabled(true);
            TXTDate2->setEnabled(true);
            OptionDate->setEnabled(true);
            OptionDate->setVisible(true);
            break;
        default: break;
    }
}

void Importexp::tabl_str_click() {
    QString folder = workdir();
    if (!tabl_str->text().trimmed().isEmpty()) {
        if (ui::prompts().box(QStringLiteral("Оставить каталог файла"), {}, ui::Icon::None, ui::Buttons::YesNo) ==
            ui::Answer::Yes)
            folder = core::just_path(core::resolve_path(tabl_str->text().trimmed()));
    }
    if (core::folder_exists(folder)) core::set_default_folder(folder);
    const QString chosen =
        choose_file(core::default_folder(), {QStringLiteral("Текст (*.txt)"), QStringLiteral("Программа (*.prg)")},
                    QStringLiteral("Файл"));
    if (!chosen.isEmpty()) tabl_str->setText(QDir::toNativeSeparators(chosen));
}

void Importexp::Text2_click() {
    // The trial balance: a table file of the working folder or elsewhere. The
    // working folder itself stays as it is.
    core::set_default_folder(workdir());
    const QString chosen =
        choose_file(core::default_folder(), {QStringLiteral("Таблица (*.dbf *.DBF)")}, QStringLiteral("Таблица"));
    if (!chosen.isEmpty()) Text2->setText(QDir::toNativeSeparators(chosen));
}

void Importexp::Label7_click() {
    core::set_default_folder(workdir());
    const QString chosen =
        choose_file(core::default_folder(), {QStringLiteral("Таблица (*.dbf *.DBF)")}, QStringLiteral("Журнал"));
    if (!chosen.isEmpty()) open_journal(*this, chosen);  // lists its fields and names it in Label7
}

void Importexp::Command3_click() {
    QString path = tabl_str->text().trimmed();
    if (path.isEmpty()) {
        core::set_default_folder(workdir());
        path = choose_file(
            core::default_folder(),
            {QStringLiteral("Текст (*.txt *.h *.ini *.log)"), QStringLiteral("Программа (*.prg *.qpr *.lbx)")},
            QStringLiteral("Файл"));
    } else {
        const QString folder = core::just_path(core::resolve_path(path));
        if (core::folder_exists(folder)) core::set_default_folder(folder);
    }
    if (path.isEmpty()) return;
    static const QStringList allowed = {QStringLiteral("TXT"), QStringLiteral("XML"), QStringLiteral("H"),
                                        QStringLiteral("INI"), QStringLiteral("LOG"), QStringLiteral("PRG"),
                                        QStringLiteral("QPR"), QStringLiteral("LBX"), QStringLiteral("MNX")};
    if (!allowed.contains(core::just_ext(path).toUpper())) return;
    tabl_str->setText(QDir::toNativeSeparators(path));
    ui::forms().open(QStringLiteral("texteditor"), {core::Value::text(path)});
}

void Importexp::Text8_lostfocus() {
    Label1->setText(QStringLiteral("Файл базы данных ") + server::database_of(Text8->text()));
}

void Importexp::Command9_click() { Text1->setText(core::unique_name()); }

void Importexp::Command10_click() { server_test(*this); }

void Importexp::Command11_click() { database_explorer(*this); }

void Importexp::viewer_click(bool after_server_import) {
    std::optional<core::ErrorScope> reporting;
    core::ScopeExit thaw([this] { setUpdatesEnabled(true); });
    if (!after_server_import) {
        setUpdatesEnabled(false);
        shell::install_error_handler();
        reporting.emplace(core::ErrorMode::Reporting);
    }
    QString name = ui::FormRegistry::first_free_tkname();
    if (name.isEmpty()) name = QStringLiteral("tkname26");
    ui::Args args = {get(handover::a1),        get(handover::a2),        get(handover::a4),      get(handover::a5),
                     core::Value::number(y()), core::Value::number(x()), core::Value::text(name)};
    if (after_server_import) {
        args.push_back(core::Value::logical(true));
        args.push_back(core::Value::logical(true));
    }
    // A server table opened from the viewer connects with the settings' password.
    suite::set_server_password(server_login(*this).password);
    ui::forms().open_linked(QStringLiteral("treebrow5n"), name, args);
}

void Importexp::show_edit_menu(QLineEdit* box, const QPoint& pos) {
    QMenu* menu = make_edit_menu(box);
    menu->exec(pos);
    menu->deleteLater();
}

QMenu* Importexp::make_edit_menu(QLineEdit* box) {
    auto* m = new QMenu(this);
    QMenu& menu = *m;
    menu.setObjectName(QStringLiteral("edit_menu"));
    QAction* title = menu.addAction(QStringLiteral("МЕНЮ"));
    title->setEnabled(false);
    auto add = [&](const QString& text, const QKeySequence& key, const QString& hint, auto fn) {
        QAction* a = menu.addAction(text);
        a->setShortcut(key);
        a->setStatusTip(hint);
        connect(a, &QAction::hovered, this, [hint] { ui::prompts().status(hint); });
        connect(a, &QAction::triggered, box, fn);
        return a;
    };
    add(QStringLiteral("Выделить все"), QKeySequence::SelectAll,
        QStringLiteral("Selects all text or items in the current window"), [box] { box->selectAll(); });
    menu.addSeparator();
    add(QStringLiteral("Вырезать"), QKeySequence::Cut,
        QStringLiteral("Removes the selection and places it onto the Clipboard"), [box] { box->cut(); });
    add(QStringLiteral("Копировать"), QKeySequence::Copy, QStringLiteral("Copies the selection onto the Clipboard"),
        [box] { box->copy(); });
    menu.addSeparator();
    add(QStringLiteral("Вставить"), QKeySequence::Paste, QStringLiteral("Pastes the contents of the Clipboard"),
        [box] { box->paste(); });
    menu.addSeparator();
    add(QStringLiteral("Откат"), QKeySequence::Undo, QStringLiteral("Undoes the last command or action"),
        [box] { box->undo(); });
    return m;
}

// ---- closing

bool Importexp::QueryUnload() {
    // Every other window closes through its own closing first; one that
    // stays open (its user said no) keeps the program running.
    for (ui::Form* f : ui::forms().open_forms()) {
        if (f == this || f->is_closing()) continue;
        QWidget* w = f->sub_window() ? static_cast<QWidget*>(f->sub_window()) : f;
        if (!w->close()) return false;
    }
    return true;
}

void Importexp::Destroy() {
    core::ErrorScope silent(core::ErrorMode::Silencing);
    core::Steps step(QStringLiteral("Importexp.Destroy"));
    step(QStringLiteral("FCLOSE(fd)"), [&] { fd_.close(); });
    for (const char* alias : {"t_trud2", "t_trud", "reestr", "t_proc"}) {
        step(QStringLiteral("USE IN %1").arg(QLatin1String(alias)), [&] {
            tables::Session& s1 = tables::session(1);
            if (tables::Cursor* c = s1.cursor(QLatin1String(alias))) {
                c->table_revert();
                s1.close(c->area());
            }
        });
    }
    people_.reset();
    step(QStringLiteral("tmpsubst = path_prog"), [&] {
        core::Vars& v = core::vars();
        const QString prog = get(QStringLiteral("path_prog")).as_string();
        v.declare_public(handover::tmpsubst, core::Value::text(core::quote_folder(prog)));
        v.declare_public(QStringLiteral("obar"), core::Value::text(QString()));
        ui::prompts().status_visible(false);
        core::set_default_folder(prog);
        core::set_search_path(suite::standard_search_path(prog));
    });
    shell::end_program();
}

void register_importexp() {
    ui::forms().register_form(QStringLiteral("Importexp"), [] { return new Importexp; });
}

}  // namespace textimport
