#include "filetools/filer.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "filetools/file_attach.h"
#include "filetools/file_copy.h"
#include "filetools/file_list.h"
#include "filetools/file_merge.h"
#include "filetools/file_open.h"
#include "filetools/filer_prefs.h"
#include "filetools/picture_page.h"
#include "filetools/rich_text_box.h"
#include "filetools/workbook.h"
#include "shell/not_ready.h"
#include "tables/resource_table.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/esc_watcher.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

namespace filetools {

namespace {

const QString k_caption = QStringLiteral("Файл менеджер по работе с файлами");
const QString k_wait = QStringLiteral("ждите, формирую список файлов каталога ...");
const QString k_picker_tip = QStringLiteral("просмотр каталогов файловой системы");
const QString k_merge_tip = QStringLiteral("Выделенные файлы объединяются в один файл (только для текстовых)");

const char* const k_masks[] = {"*.*",   "*.dbc", "*.dbf",  "*.rtf", "*.docx", "*.doc",  "*.xls", "*.xlsx",
                               "*.csv", "*.jpg", "*.jpeg", "*.bmp", "*.tif",  "*.tiff", "*.prg", "*.txt",
                               "*.h",   "*.mpr", "*.qpr",  "*.fpt", "*.dat",  "*.png",  "*.gif", "*.emf",
                               "*.pdf", "*.htm", "*.html", "*.xml", "*.sign", "*.ppt",  "*.pptx"};

// "\<" marks the access key in the design's captions; Qt marks it with "&".
QString cap(const QString& design) {
    QString s = design;
    s.replace(QStringLiteral("\\<"), QStringLiteral("&"));
    return s;
}

template <class W>
W* named(QWidget* parent, const char* name, const QString& caption = {}, const QString& tip = {}) {
    return ui::control<W>(parent, name, caption.isEmpty() ? caption : cap(caption), tip);
}

// A label; with a buddy its access key moves the focus there, without one
// the key mark is dropped.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 120,
              QWidget* buddy = nullptr) {
    QString text = caption;
    auto* l = named<QLabel>(parent, name, buddy ? text : text.remove(QStringLiteral("\\<")));
    if (buddy) l->setBuddy(buddy);
    l->setGeometry(x, y, w, 18);
    return l;
}

// The cursor names of a window: the first free pair of this data session
// among the open file managers.
int free_cursor_number(const filer* self) {
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("t_list2") : QStringLiteral("t_list2_%1").arg(n);
        bool taken = false;
        for (ui::Form* f : ui::forms().find_by_class(QStringLiteral("filer"))) {
            auto* other = qobject_cast<filer*>(f);
            if (other && other != self && other->ct_list2().compare(name, Qt::CaseInsensitive) == 0 &&
                other->pagen == self->pagen)
                taken = true;
        }
        if (!taken) return n;
    }
}

QString current_folder_text() { return core::default_folder(); }

QString default_choose_folder(const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start);
}

QString default_choose_file(const QString& title, const QString& start) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, QStringLiteral("TXT (*.txt)"));
}

QString default_choose_open_file(const QString& title, const QString& start, const QString& type) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, start,
                                        QStringLiteral("%1 (*.%1)").arg(type));
}

}  // namespace

std::function<QString(const QString&, const QString&, const QString&)> filer::choose_open_file =
    default_choose_open_file;
std::function<QString(const QString&, const QString&)> filer::choose_folder = default_choose_folder;
std::function<QString(const QString&, const QString&)> filer::choose_file = default_choose_file;

filer::filer() : ui::Form(QStringLiteral("filer")) {
    setObjectName(QStringLiteral("filefinder"));
    set_window_kind(ui::WindowKind::InActiveWindow);
    set_key_preview(true);
    setMinimumSize(600, 300);
    setWindowIcon(ui::graphic(QStringLiteral("find_.ico")));
    set_data_session(tables::current_session().id());

    // Load: day.month.year dates; the program folder's prog as default folder.
    core::TextForms forms = core::text_forms();
    forms.date_mark = core::TextForms::DateMark::German;
    core::set_text_forms(forms);
    if (core::vars().exists(QStringLiteral("tmpsubst"))) {
        try {
            const QString prog = core::folder_path(core::vars().get(QStringLiteral("tmpsubst")).as_string());
            core::set_default_folder(prog + QStringLiteral("prog"));
        } catch (const core::Error&) {
            // Without a prog folder the folder in force stays.
        }
    }

    notepad_menu = new QMenuBar(this);
    notepad_menu->setObjectName(QStringLiteral("notepad_menu"));

    pf1 = named<QTabWidget>(this, "pf1");
    for (int n = 1; n <= 3; ++n) build_search_page(n);
    build_criteria_pages();

    lblFilesFound = label(this, "lblFilesFound", QStringLiteral("Найдено файлов:"), 150, 300, 110);
    lblTotFiles = label(this, "lblTotFiles", QStringLiteral("0"), 265, 300, 80);
    Label5 = label(this, "Label5", QStringLiteral("Фильтр"), 2, 323, 50);
    Text1 = named<QLineEdit>(this, "Text1");
    Text1->setGeometry(55, 320, 330, 22);
    Text1->installEventFilter(this);
    Command6 = named<QPushButton>(this, "Command6", {}, QStringLiteral("Обновить записи по фильтрации"));
    Command6->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Command6->setGeometry(390, 320, 26, 22);
    connect(Command6, &QPushButton::clicked, this, ui::guard([this] { apply_filter(); }));
    connect(Text1, &QLineEdit::returnPressed, this, ui::guard([this] { apply_filter(); }));

    lstFiles = named<QListWidget>(this, "lstFiles");
    lstFiles->setGeometry(2, 345, 420, 200);
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFiles->setDragDropMode(QAbstractItemView::InternalMove);
    lstFiles->installEventFilter(this);
    lblSearchResults = label(this, "lblSearchResults", QStringLiteral("Результы \\<поиска:"), 2, 300, 130, lstFiles);
    connect(lstFiles, &QListWidget::itemClicked, this, ui::guard([this] { list_click(); }));
    // The entry opens after the list has done with the click: a question on
    // the way may see this window closed, and the list must not be inside its
    // own handler then. A window gone by that time opens nothing.
    connect(lstFiles, &QListWidget::itemDoubleClicked, this,
            [this] { QTimer::singleShot(0, this, ui::guard([this] { double_click(); })); });

    Container2 = named<QFrame>(this, "Container2");
    Container2->setFrameShape(QFrame::VLine);
    Container2->setCursor(Qt::SplitHCursor);
    Container2->setGeometry(trew, 25, 6, 500);
    Container2->installEventFilter(this);
    Timer1 = new QTimer(Container2);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, ui::guard([this] { splitter_tick(mapFromGlobal(QCursor::pos()).x()); }));

    Pageframe1 = named<QTabWidget>(this, "Pageframe1");
    Page9 = new picture_page(nullptr, this);
    Pageframe1->addTab(Page9, QStringLiteral("Картинка"));
    auto* page_view = new QWidget;
    page_view->setObjectName(QStringLiteral("Page1"));
    oleRTF = new richtextbox(page_view);
    oleRTF->setObjectName(QStringLiteral("oleRTF"));
    Pageframe1->addTab(page_view, QStringLiteral("Просмотр"));
    // The right pane starts at the splitter's left edge: the splitter lies
    // over it, or no press could reach it.
    Container2->raise();

    Label1 = label(this, "Label1", QStringLiteral("окно"), 480, 3, 35);
    Label2 = label(this, "Label2", {}, 515, 3, 50);
    // The picture tools are the window's own buttons, in one row at the top;
    // the page acts on their clicks, but for the fit, which needs the window.
    int x = 570;
    for (QPushButton* b :
         {Page9->Command1, Page9->Command3, Page9->Command4, Page9->Command5, Page9->Command10, Page9->Command2}) {
        b->setGeometry(x, 1, 26, 22);
        x += 28;
    }
    connect(Page9->Command10, &QPushButton::clicked, this,
            ui::guard([this] { Page9->fit(Pageframe1->height(), width(), Pageframe1->width()); }));
    resize(960, 640);
}

filer::~filer() = default;

QPushButton* filer::Command10() const { return Page9->Command10; }

void filer::build_search_page(int n) {
    SearchPage& p = pages[n - 1];
    static const char* const captions[] = {"Добавить", "Скопировать", "Импорт"};
    p.page = new QWidget;
    p.page->setObjectName(QStringLiteral("page%1").arg(n));
    pf1->addTab(p.page, QString::fromUtf8(captions[n - 1]));

    p.cboFiles = named<QComboBox>(p.page, "cboFiles");
    p.cboFiles->setEditable(true);
    p.cboFiles->setMaxVisibleItems(27);
    for (const char* m : k_masks) p.cboFiles->addItem(QLatin1String(m));
    p.cboFiles->setGeometry(90, 5, 120, 22);
    label(p.page, "lblFiles", QStringLiteral("\\<Тип файла :"), 5, 8, 80, p.cboFiles);

    const QString folder = current_folder_text();
    auto make_folder_combo = [&](const char* name, int y) {
        auto* c = named<QComboBox>(p.page, name);
        c->setEditable(true);
        c->setMaxVisibleItems(20);
        c->lineEdit()->setMaxLength(128);
        c->addItem(folder);
        c->setGeometry(5, y, 300, 22);
        return c;
    };
    if (n == 2) {
        p.cboPath = make_folder_combo("cboPathd", 55);
        p.cboPathk = make_folder_combo("cboPathk", 110);
    } else {
        p.cboPath = make_folder_combo("cboPath", 55);
        label(p.page, "lblPath", QStringLiteral("\\<Каталог добавления:"), 5, 35, 160, p.cboPath);
    }
    tmpisubst = folder;
    connect(p.cboPath, qOverload<int>(&QComboBox::activated), this,
            [this, c = p.cboPath](int) { tmpisubst = c->currentText(); });

    p.cmdBrowse = named<QPushButton>(
        p.page, "cmdBrowse", n == 2 ? QStringLiteral("\\<Из каталога") : QStringLiteral("\\<Каталог..."), k_picker_tip);
    p.cmdBrowse->setGeometry(310, 55, 100, 24);
    connect(p.cmdBrowse, &QPushButton::clicked, this,
            ui::guard([this, n, c = p.cboPath] { pick_folder(n, c, n == 2); }));

    p.chkSubFolders = named<QCheckBox>(p.page, "chkSubFolders", QStringLiteral("Каталог \\<внутренние каталоги"));
    p.chkSubFolders->setGeometry(5, 85, 400, 20);
    connect(p.chkSubFolders, &QCheckBox::clicked, this, [box = p.chkSubFolders](bool on) {
        box->setText(on ? QStringLiteral("работа со всеми файлами каталога")
                        : QStringLiteral("работа с файлами каталога (без внутренних каталогов)"));
    });
    // Page 2 has its picker buttons on the right: the box goes below them,
    // where its longer captions have the page's width.
    if (n == 2) p.chkSubFolders->move(5, 170);

    p.cmdFind = named<QPushButton>(p.page, "cmdFind", QStringLiteral("\\<Поиск"));
    p.cmdFind->setGeometry(5, 200, 100, 26);
    connect(p.cmdFind, &QPushButton::clicked, this, ui::guard([this, n, p] {
                if (n == 1)
                    find();
                else if (n == 2)
                    find2();
                else
                    find3();
                lstFiles->setFocus();
            }));

    static const char* const actions[] = {"\\<Добавить", "\\<Копировать", "Сохранить как"};
    p.cmdBrow = named<QPushButton>(p.page, "cmdBrow", QString::fromUtf8(actions[n - 1]));
    p.cmdBrow->setGeometry(110, 200, 110, 26);
    p.cmdBrow->setEnabled(false);
    if (n == 1) connect(p.cmdBrow, &QPushButton::clicked, this, ui::guard([this] { attach(); }));
    if (n == 2) connect(p.cmdBrow, &QPushButton::clicked, this, ui::guard([this] { copy(); }));
    if (n == 3) connect(p.cmdBrow, &QPushButton::clicked, this, ui::guard([this] { convert(); }));

    if (n == 2) {
        p.cmdFind->setEnabled(false);
        p.Command1 = named<QPushButton>(p.page, "Command1", QStringLiteral("\\<В каталог"), k_picker_tip);
        p.Command1->setGeometry(310, 110, 100, 24);
        connect(p.Command1, &QPushButton::clicked, this,
                ui::guard([this, c = p.cboPathk] { pick_folder(2, c, true); }));
        p.Command2 = named<QPushButton>(p.page, "Command2", QStringLiteral("\\<Файл"), k_picker_tip);
        p.Command2->setGeometry(310, 140, 100, 24);
        connect(p.Command2, &QPushButton::clicked, this, ui::guard([this] { pick_file(); }));
    } else {
        p.Command1 = named<QPushButton>(p.page, "Command1", QStringLiteral("Объединить "), k_merge_tip);
        p.Command1->setGeometry(225, 200, 110, 26);
        p.Command1->setEnabled(false);
        connect(p.Command1, &QPushButton::clicked, this, ui::guard([this, n] { merge(n); }));
    }
}

QWidget* filer::criteria_buttons(QWidget* page, const QString& view_caption, const QString& find_tip) {
    auto* clear = named<QPushButton>(page, "cmdNewSearch", QStringLiteral("Очистить"));
    clear->setGeometry(5, 200, 100, 26);
    connect(clear, &QPushButton::clicked, this, ui::guard([this] { newsearch(); }));
    auto* view = named<QPushButton>(page, "cmdEdit", view_caption);
    view->setGeometry(110, 200, 120, 26);
    connect(view, &QPushButton::clicked, this, ui::guard([this] { editfile(); }));
    auto* find_button = named<QPushButton>(page, "cmdFind", QStringLiteral("\\<Поиск"), find_tip);
    find_button->setGeometry(235, 200, 100, 26);
    connect(find_button, &QPushButton::clicked, this, ui::guard([this] { find2(); }));
    return page;
}

void filer::build_criteria_pages() {
    // Page 4: texts.
    auto* p4 = new QWidget;
    p4->setObjectName(QStringLiteral("page4"));
    pf1->addTab(p4, QStringLiteral("Текст поиск"));
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "txtExpr" + QByteArray::number(i + 1);
        txtExpr[i] = named<QLineEdit>(p4, name.constData());
        label(p4, "lblExpr", QStringLiteral("Expression \\<%1:").arg(i + 1), 5, 8 + i * 28, 95, txtExpr[i]);
        txtExpr[i]->setMaxLength(25);
        txtExpr[i]->setGeometry(100, 5 + i * 28, 200, 22);
    }
    chkMatchCase = named<QCheckBox>(p4, "chkMatchCase", QStringLiteral("Match \\<case"));
    chkMatchCase->setGeometry(5, 95, 150, 20);
    chkWholeWords = named<QCheckBox>(p4, "chkWholeWords", QStringLiteral("\\<Match whole words"));
    chkWholeWords->setGeometry(160, 95, 200, 20);
    auto* og = named<QGroupBox>(p4, "opgSearch");
    og->setGeometry(5, 120, 380, 40);
    label(og, "lblContains", QStringLiteral("Contains"), 5, 12, 60);
    opgSearch = new QButtonGroup(og);
    auto* any = named<QRadioButton>(og, "Option1", QStringLiteral("an\\<y"));
    any->setGeometry(70, 12, 60, 20);
    auto* all = named<QRadioButton>(og, "Option2", QStringLiteral("al\\<l"));
    all->setGeometry(135, 12, 60, 20);
    label(og, "lblMatching", QStringLiteral("matching words."), 200, 12, 120);
    opgSearch->addButton(any, 1);
    opgSearch->addButton(all, 2);
    any->setChecked(true);
    criteria_buttons(p4, QStringLiteral("\\<Просмотр файла"),
                     QStringLiteral("Поиск фрагмента записи из каталога папки Файлы"));

    // Page 5: dates (enabling only; they take no part in the search).
    auto* p5 = new QWidget;
    p5->setObjectName(QStringLiteral("page5"));
    pf1->addTab(p5, QStringLiteral("Дата редактирования"));
    opgDateFiles = new QButtonGroup(p5);
    const char* const file_options[] = {
        "\\<All files:", "Find all files created or \\<modified:", "Find all files \\<last accessed:"};
    for (int i = 0; i < 3; ++i) {
        auto* r = named<QRadioButton>(p5, "opgDateFiles", QString::fromUtf8(file_options[i]));
        r->setGeometry(5, 5 + i * 22, 260, 20);
        opgDateFiles->addButton(r, i + 1);
    }
    opgDateFiles->button(1)->setChecked(true);
    opgDateSpecs = new QButtonGroup(p5);
    const char* const period_options[] = {"\\<between", "during the previou\\<s", "\\<during the previous"};
    for (int i = 0; i < 3; ++i) {
        auto* r = named<QRadioButton>(p5, "opgDateSpecs", QString::fromUtf8(period_options[i]));
        r->setGeometry(5, 80 + i * 26, 170, 20);
        opgDateSpecs->addButton(r, i + 1);
    }
    opgDateSpecs->button(1)->setChecked(true);
    const QDate today = QDate::currentDate();
    txtDate1 = named<QDateEdit>(p5, "txtDate1");
    txtDate1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    txtDate1->setDate(today.addDays(-90));
    txtDate1->setGeometry(180, 80, 95, 22);
    label(p5, "lblAnd", QStringLiteral("and"), 280, 82, 25);
    txtDate2 = named<QDateEdit>(p5, "txtDate2");
    txtDate2->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    txtDate2->setDate(today);
    txtDate2->setGeometry(305, 80, 95, 22);
    spnMonths = named<QSpinBox>(p5, "spnMonths");
    spnMonths->setRange(0, 999);
    spnMonths->setValue(1);
    spnMonths->setGeometry(180, 106, 60, 22);
    label(p5, "lblMonths", QStringLiteral("month(s)"), 245, 108, 70);
    spnDays = named<QSpinBox>(p5, "spnDays");
    spnDays->setRange(0, 999);
    spnDays->setValue(1);
    spnDays->setGeometry(180, 132, 60, 22);
    label(p5, "lblDays", QStringLiteral("day(s)"), 245, 134, 70);
    for (QWidget* w : {static_cast<QWidget*>(txtDate1), static_cast<QWidget*>(txtDate2),
                       static_cast<QWidget*>(spnMonths), static_cast<QWidget*>(spnDays)})
        w->setEnabled(false);
    connect(opgDateFiles, &QButtonGroup::idClicked, this, [this](int) { date_files_clicked(); });
    connect(opgDateSpecs, &QButtonGroup::idClicked, this, [this](int) { date_specs_clicked(); });
    criteria_buttons(p5, QStringLiteral("\\<Просмотр"),
                     QStringLiteral("Поиск по дате изменения из каталога папки Файлы "));

    // Page 6: size and attribute exclusions.
    auto* p6 = new QWidget;
    p6->setObjectName(QStringLiteral("page6"));
    pf1->addTab(p6, QStringLiteral("Атрибуты"));
    cboSize = named<QComboBox>(p6, "cboSize");
    cboSize->addItems({QString(), QStringLiteral("At most"), QStringLiteral("At least")});
    cboSize->setGeometry(60, 5, 90, 22);
    spnSize = named<QSpinBox>(p6, "spnSize");
    spnSize->setRange(0, 32767);
    spnSize->setSpecialValueText(QStringLiteral(" "));
    spnSize->setGeometry(155, 5, 70, 22);
    label(p6, "lblSize", QStringLiteral("\\<Size is"), 5, 8, 50, spnSize);
    label(p6, "lblKB", QStringLiteral("KB"), 230, 8, 30);
    chkReadOnly = named<QCheckBox>(p6, "chkReadOnly", QStringLiteral("Rea\\<d-only"));
    label(p6, "lblExclude", QStringLiteral("E\\<xclude files with these attributes:"), 5, 40, 300, chkReadOnly);
    chkArchive = named<QCheckBox>(p6, "chkArchive", QStringLiteral("\\<Archive"));
    chkHidden = named<QCheckBox>(p6, "chkHidden", QStringLiteral("\\<Hidden"));
    chkSystem = named<QCheckBox>(p6, "chkSystem", QStringLiteral("S\\<ystem"));
    int y = 62;
    for (QCheckBox* b : {chkReadOnly, chkArchive, chkHidden, chkSystem}) {
        b->setGeometry(15, y, 150, 20);
        y += 22;
    }
    criteria_buttons(p6, QStringLiteral("\\<Просмотр файла"),
                     QStringLiteral("Поиск по атрибутам файла из папки каталога Файлы"));
}

bool filer::Init(const std::vector<core::Value>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : core::Value(); };
    const bool page1 = args.size() < 4 || arg(3).as_bool();
    pf1->setTabEnabled(0, page1);
    make_menu();
    pf1->setCurrentIndex(page1 ? 2 : 1);

    pagen = args.empty() ? data_session() : static_cast<int>(arg(0).as_int());
    lform = arg(1).as_string();
    cselect = arg(2).as_string();
    cselect2 = cselect;
    set_caption(k_caption + QStringLiteral("#") + arg(4).as_string().trimmed());

    const int n = free_cursor_number(this);
    ct_list2_ = n == 1 ? QStringLiteral("t_list2") : QStringLiteral("t_list2_%1").arg(n);
    ct_list_ = n == 1 ? QStringLiteral("t_list") : QStringLiteral("t_list_%1").arg(n);

    getpref();
    getpref2();
    getpref3();

    // This system has no "MS Sans Serif": the window's controls use Arial.
    QFont f = font();
    f.setFamily(QStringLiteral("Arial"));
    setFont(f);

    itop = 1;
    iheight = 629;
    iwidth = 960;
    ileft = 3;
    for (SearchPage& p : pages) p.cboFiles->setCurrentText(QStringLiteral("*.*"));
    layout_controls();
    return true;
}

void filer::make_menu() {
    notepad_menu->clear();
    QMenu* file = notepad_menu->addMenu(QStringLiteral("Файл"));
    file->menuAction()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_1));
    struct Item {
        const char* prompt;
        int code;
    };
    const Item items[] = {{"Загрузить текст", 11},
                          {"Добавить текст к загруженному", 16},
                          {"Загрузить текст ДОС", 12},
                          {nullptr, 0},
                          {"Сохранить в файл", 13},
                          {"Сохранить в файл как текст ДОС", 14},
                          {nullptr, 0},
                          {"Закрыть", 15}};
    for (const Item& i : items) {
        if (!i.prompt) {
            file->addSeparator();
            continue;
        }
        const QString prompt = QString::fromUtf8(i.prompt);
        if (i.code == 15) {
            file->addAction(prompt, this, ui::guard([this] { Release(); }));  // as Esc and the close box
            continue;
        }
        file->addAction(prompt, this, ui::guard([prompt] { shell::not_ready(prompt); }));
    }
    QMenu* edit = notepad_menu->addMenu(QStringLiteral("Правка"));
    edit->menuAction()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_2));
    struct EditItem {
        const char* prompt;
        QKeySequence key;
        const char* slot;
        const char* message;
    };
    const EditItem edits[] = {
        {"Выделить все", QKeySequence::SelectAll, "selectAll", "Выделение записей окна "},
        {nullptr, {}, nullptr, nullptr},
        {"Копировать", QKeySequence::Copy, "copy", "Копирование записей в буффер обмена"},
        {"Вырезать", QKeySequence::Cut, "cut", "Вырезка выделенной записи окна в буффер обмена"},
        {"Вставить", QKeySequence::Paste, "paste", "Вставка записи из буффера обмена в окно"},
        {"Откат", QKeySequence::Undo, "undo", "Отмена изменений назад"},
    };
    for (const EditItem& e : edits) {
        if (!e.prompt) {
            edit->addSeparator();
            continue;
        }
        QAction* a = edit->addAction(QString::fromUtf8(e.prompt));
        a->setShortcut(e.key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setStatusTip(QString::fromUtf8(e.message));
        const char* slot = e.slot;
        connect(a, &QAction::triggered, this, [slot] {
            if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, slot);
        });
    }
}

// ---- place, cascade, layout

QRect filer::place() const {
    const QWidget* w = sub_window() ? static_cast<const QWidget*>(sub_window()) : this;
    return w->geometry();  // a top-level window: its inside, without the frame the system adds
}

void filer::set_place(const QRect& r) {
    QWidget* w = sub_window() ? static_cast<QWidget*>(sub_window()) : this;
    if (r.width() > 0 && r.height() > 0)
        w->setGeometry(r);
    else
        w->move(r.topLeft());
    layout_controls();
}

void filer::cascade() {
    QRect r = place();
    if (QMdiArea* area = sub_window() ? sub_window()->mdiArea() : nullptr) {
        // Centred when created.
        r.moveTopLeft(
            QPoint(std::max(0, (area->width() - r.width()) / 2), std::max(0, (area->height() - r.height()) / 2)));
    }
    QPoint candidate = r.topLeft();
    for (bool moved = true; moved;) {
        moved = false;
        for (ui::Form* f : ui::forms().open_forms()) {
            auto* other = qobject_cast<filer*>(f);
            if (!other || other == this || other->objectName().compare(objectName(), Qt::CaseInsensitive) != 0)
                continue;
            if (other->place().topLeft() == candidate) {
                candidate += QPoint(npixeloffset, npixeloffset);
                moved = true;
                break;
            }
        }
    }
    if (candidate != place().topLeft()) set_place(QRect(candidate, place().size()));
}

void filer::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    if (placed_) return;
    placed_ = true;
    cascade();
    if (pending_place_.isValid()) set_place(pending_place_);
    keep_on_top();
}

void filer::keep_on_top() {
    QMdiSubWindow* own = sub_window();
    QMdiArea* area = own ? own->mdiArea() : nullptr;
    if (!area) return;
    // The window stays above the windows that were open when it came, the
    // opener among them: choosing a node there must not bury the file list.
    // Windows opened later from it (a table, the merged text) come above it.
    auto earlier = std::make_shared<QList<QPointer<QMdiSubWindow>>>();
    for (QMdiSubWindow* w : area->subWindowList())
        if (w != own) earlier->append(w);
    connect(area, &QMdiArea::subWindowActivated, this, [own, earlier](QMdiSubWindow* w) {
        // After the area has done raising the window it activates.
        if (w && w != own && earlier->contains(w))
            QMetaObject::invokeMethod(
                own, [own] { own->raise(); }, Qt::QueuedConnection);
    });
}

void filer::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    layout_controls();
}

void filer::layout_controls() {
    if (!pf1) return;
    notepad_menu->setGeometry(0, 0, std::min(width(), 470), 22);
    if (trew >= Command10()->x() + 2) return;
    const int W = width(), H = height();
    const int S = Container2->x();
    pf1->setGeometry(0, 25, trew - 2, 270);
    Container2->setGeometry(S, 25, 6, H - 32);
    Pageframe1->setGeometry(S, 25, W - S - 2, H - 30);
    lstFiles->setGeometry(lstFiles->x(), lstFiles->y(), S - lstFiles->x() - 2, H - lstFiles->y() - 30);
    Text1->resize(S - Text1->x() - 2 - Command6->width() - 2, Text1->height());
    Command6->move(Text1->x() + Text1->width() + 2, Command6->y());
    oleRTF->setGeometry(0, 0, Pageframe1->width() - 10, Pageframe1->height() - 10);
    update();
}

void filer::splitter_tick(int x) {
    const int bound = Command10()->x();
    if (x - 1 < bound + 2) {
        lstFiles->resize(x - 1, lstFiles->height());
        Container2->move(x, Container2->y());
    } else {
        lstFiles->resize(bound - 50, lstFiles->height());
        Container2->move(bound - 50, Container2->y());
    }
    Page9->restore_box();
}

void filer::splitter_release() {
    Timer1->stop();
    int s = Container2->x();
    if (s > width()) s = width() - 50;
    if (s < 50) s = 50;
    Container2->move(s, Container2->y());
    trew = s;
    layout_controls();
    setUpdatesEnabled(true);
}

bool filer::eventFilter(QObject* o, QEvent* e) {
    if (o == Container2) {
        if (e->type() == QEvent::MouseButtonPress) {
            Timer1->start(100);
            setUpdatesEnabled(false);
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            ui::guarded([this] { splitter_release(); });
            return true;
        }
    } else if (o == Text1 && e->type() == QEvent::MouseButtonPress) {
        ui::guarded([this] { apply_filter(); });
    } else if (o == lstFiles && e->type() == QEvent::KeyPress) {
        // A key first marks the current item, then does what it does.
        if (QListWidgetItem* cur = lstFiles->currentItem()) cur->setSelected(true);
    }
    return ui::Form::eventFilter(o, e);
}

// ---- activation, keys, closing

void filer::Activate() {
    if (lform.isEmpty()) return;
    ui::guarded([this] {
        lnokno = static_cast<int>(ui::resolve_member({lform, QStringLiteral("actipageframe")}, nullptr).as_int());
        Label2->setText(lnokno == 1 ? QStringLiteral("правое") : QStringLiteral("левое"));
    });
}

bool filer::KeyPress(int nKeyCode, int) {
    // Esc while a search runs stops the search, not the window.
    if (nKeyCode != 27 || searching_) return false;
    Release();
    return true;
}

bool filer::QueryUnload() { return true; }

void filer::Destroy() {
    if (!closed_) {
        closed_ = true;
        savepref();
        search_.reset();
    }
    try {
        tables::Session& s = tables::session(pagen);
        if (s.used(ct_list2_)) s.close(ct_list2_);
        if (s.used(ct_list_)) s.close(ct_list_);
    } catch (const core::Error&) {
        // The opener's data session is gone: so are the cursors.
    }
}

// ---- the search

void filer::resetresults() {
    search_.reset();
    lstFiles->clear();
    lblTotFiles->setText(QStringLiteral("0"));
    ui::pump_events();
}

void filer::newsearch() {
    resetresults();
    for (QLineEdit* e : txtExpr) e->clear();
    opgDateFiles->button(1)->setChecked(true);
    date_files_clicked();
    cboSize->setCurrentIndex(0);
    spnSize->setValue(0);
    for (QCheckBox* b : {chkReadOnly, chkArchive, chkHidden, chkSystem}) b->setChecked(false);
}

void filer::updatecombo(QComboBox* combo) {
    const QString v = combo->currentText();
    if (v.isEmpty()) return;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(v, Qt::CaseInsensitive) == 0) return;
    combo->addItem(v);
    combo->setCurrentText(v);
}

void filer::find() { run_search(1); }
void filer::find2() { run_search(2); }
void filer::find3() { run_search(3); }

void filer::run_search(int which) {
    SearchPage& p = pages[which - 1];
    ui::WaitScope wait_scope;  // the wait message goes with the search
    ui::prompts().wait(k_wait);
    resetresults();

    QString mask = p.cboFiles->currentText().trimmed().toLower();
    if (mask.isEmpty()) mask = QStringLiteral("*.*");
    // Folders keep their letter case: this system's file names tell cases apart.
    const QString typed = p.cboPath->currentText().trimmed();
    QString folder;
    try {
        folder = core::resolve_path(typed.isEmpty() ? core::default_folder() : typed);
    } catch (const core::Error& e) {
        ui::prompts().box(e.message(), {}, ui::Icon::Stop);
        return;
    }
    const bool closed = typed.endsWith(u'/') || typed.endsWith(u'\\') || typed.isEmpty();
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const QString folder_text = closed ? core::add_bs(folder) : folder;

    updatecombo(p.cboFiles);
    updatecombo(p.cboPath);
    if (p.cboPathk) updatecombo(p.cboPathk);

    auto search = std::make_unique<FileSearch>();
    search->settings.folder = core::add_bs(folder);
    search->settings.mask = mask;
    search->settings.sub_folders = p.chkSubFolders->isChecked();
    quint32 exclude = 0;
    if (which != 3) {
        for (QLineEdit* e : txtExpr)
            if (!e->text().trimmed().isEmpty()) search->settings.texts << e->text().trimmed();
        search->settings.whole_words = chkWholeWords->isChecked();
        search->settings.ignore_case = !chkMatchCase->isChecked();
        search->settings.all_texts = opgSearch->checkedId() == 2;
        if (chkArchive->isChecked()) exclude |= attr::archive;
        if (chkSystem->isChecked()) exclude |= attr::system;
        if (chkHidden->isChecked()) exclude |= attr::hidden;
        if (chkReadOnly->isChecked()) exclude |= attr::read_only;
    }

    lstFiles->setFocus();
    searching_ = true;
    core::ScopeExit not_searching([this] { searching_ = false; });
    search->run([this](const SearchControl& c) {
        ui::prompts().status(QStringLiteral("просмотрено файлов: %1, найдено: %2 (Esc - прервать)")
                                 .arg(c.files.load())
                                 .arg(c.found.load()));
        if (search_progress) search_progress(c);
    });

    const QStringList listed = listed_paths(search->entries(), folder_text, exclude);
    lstFiles->clear();
    make_list_cursor(pagen, ct_list2_, listed);
    lstFiles->addItems(listed);
    lblTotFiles->setText(count_text(lstFiles->count()));
    const bool any = lstFiles->count() > 0;
    p.cmdBrow->setEnabled(any);
    if (which != 2) p.Command1->setEnabled(any);
    search_ = std::move(search);
}

void filer::editfile(bool) {
    if (!search_ || lstFiles->count() == 0 || !lstFiles->currentItem()) return;
    QStringList items;
    std::vector<int> selected;
    for (int i = 0; i < lstFiles->count(); ++i) {
        items << lstFiles->item(i)->text();
        if (lstFiles->item(i)->isSelected()) selected.push_back(i);
    }
    const auto open = entries_to_edit(search_->entries(), items, selected, lstFiles->currentRow(),
                                      [](const QString& f) { return QFileInfo(f).isFile(); });
    for (qsizetype i : open) FileSearch::edit(search_->entries()[static_cast<size_t>(i)]);
}

void filer::ask_start_folder() {
    QString start = tmpisubst;
    if (!ui::prompts().ask_yes_no(QStringLiteral("Оставить текущий каталог"))) {
        start = core::unquote_folder(ui::resolve_member({lform, QStringLiteral("tmpworkdir")}, nullptr).as_string());
    }
    try {
        core::set_default_folder(start);
    } catch (const core::Error&) {
        // A start folder that is gone leaves the default folder as it is.
    }
}

void filer::pick_folder(int page, QComboBox* combo, bool enables_find) {
    ask_start_folder();
    const QString answer = choose_folder(QString(), core::default_folder());
    tmpisubst = answer;
    if (answer.isEmpty()) return;
    combo->setCurrentText(answer);
    if (enables_find && page == 2) pages[1].cmdFind->setEnabled(true);
}

void filer::pick_file() {
    ask_start_folder();
    QString type = pages[1].cboFiles->currentText().trimmed();
    if (type.startsWith(QStringLiteral("*."))) type = type.mid(2);
    if (type.isEmpty()) type = QStringLiteral("*");
    const QString answer = choose_open_file(QStringLiteral("Файл"), core::default_folder(), type);
    tmpisubst = answer;
    if (!answer.isEmpty()) pages[2].cboPath->setCurrentText(answer);
}

void filer::date_files_clicked() {
    if (opgDateFiles->checkedId() == 1) {
        for (QWidget* w : {static_cast<QWidget*>(txtDate1), static_cast<QWidget*>(txtDate2),
                           static_cast<QWidget*>(spnMonths), static_cast<QWidget*>(spnDays)})
            w->setEnabled(false);
        return;
    }
    switch (opgDateSpecs->checkedId()) {
        case 1:
            txtDate1->setEnabled(true);
            txtDate2->setEnabled(true);
            break;
        case 2: spnMonths->setEnabled(true); break;
        case 3: spnDays->setEnabled(true); break;
        default: break;
    }
}

void filer::date_specs_clicked() {
    if (opgDateFiles->checkedId() <= 1) opgDateFiles->button(2)->setChecked(true);
    const int s = opgDateSpecs->checkedId();
    txtDate1->setEnabled(s == 1);
    txtDate2->setEnabled(s == 1);
    spnMonths->setEnabled(s == 2);
    spnDays->setEnabled(s == 3);
}

// ---- the list

QStringList filer::marked_items() const {
    QStringList out;
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->isSelected()) out << lstFiles->item(i)->text();
    return out;
}

QString filer::current_item() const { return lstFiles->currentItem() ? lstFiles->currentItem()->text() : QString(); }

void filer::list_click() {
    make_list_cursor(pagen, ct_list_, marked_items());
    const int page = pf1->currentIndex() + 1;
    if (page == 1) {
        pages[0].cmdBrow->setEnabled(true);
        pages[0].Command1->setEnabled(true);
    } else if (page == 2) {
        pages[1].cmdBrow->setEnabled(true);
    }
    preview_for(current_item(), true);
    lstFiles->update();
}

void filer::preview_for(const QString& item, bool from_click) {
    const ClickPreview kind = click_preview(item);
    if (kind == ClickPreview::Picture) {
        Page9->show_picture(item);
        Page9->set_tools_enabled(true);
        return;
    }
    Page9->hide_picture();
    if (kind == ClickPreview::Other || !from_click) Page9->set_tools_enabled(false);
}

void filer::apply_filter() {
    lstFiles->clear();
    const std::optional<QStringList> names = filter_found(pagen, ct_list2_, Text1->text());
    if (!names) {
        ui::prompts().wait(QStringLiteral("извините каталог пуст"), 5);
        return;
    }
    lstFiles->addItems(*names);
}

void filer::double_click() {
    const QString item = current_item();
    if (item.isEmpty()) return;
    switch (entry_kind(item)) {
        case EntryKind::Document: open_document(item); break;
        case EntryKind::Picture:
            Page9->show_picture(item);
            Page9->set_tools_enabled(true);
            break;
        case EntryKind::Table:
            if (QFileInfo(item).isFile()) open_table({pagen, lform, cselect, item});
            break;
        case EntryKind::Other:
            Page9->hide_picture();
            Page9->set_tools_enabled(false);
            break;
    }
}

// ---- the actions

void filer::attach() {
    AttachRequest r;
    r.session = pagen;
    r.lform = lform;
    r.cselect = cselect;
    r.marked = marked_items();
    r.current_entry = current_item();
    r.type_mask = pages[0].cboFiles->currentText();
    AttachState st{index_, index_tree_, pcod_, t_trud_};
    attach_files(r, st);
    index_ = st.index;
    index_tree_ = st.index_tree;
    pcod_ = st.pcod;
    t_trud_ = st.t_trud;
}

void filer::copy() {
    QStringList entries = marked_items();
    if (entries.isEmpty() && !current_item().isEmpty()) entries << current_item();
    copy_entries(entries, pages[1].cboPathk->currentText().trimmed());
}

void filer::merge(int page) {
    SearchPage& p = pages[page - 1];
    MergeRequest r;
    r.folder = p.cboPath->currentText().trimmed();
    r.type_mask = p.cboFiles->currentText();
    r.sub_folders = p.chkSubFolders->isChecked();
    r.marked = marked_items();
    r.found = list_cursor_names(pagen, ct_list2_).value_or(QStringList());
    r.target = choose_file(QStringLiteral("Объединение"), r.folder);
    if (r.target.isEmpty()) return;
    const MergeResult res = merge_files(r);
    if (res.clear_sub_folders) p.chkSubFolders->setChecked(false);
}

void filer::convert() {
    SearchPage& p = pages[2];
    ConvertRequest r;
    r.type_mask = p.cboFiles->currentText();
    r.sub_folders = p.chkSubFolders->isChecked();
    r.marked = marked_items();
    r.found = list_cursor_names(pagen, ct_list2_).value_or(QStringList());
    r.target = choose_file(QStringLiteral("Сохранить как"), p.cboPath->currentText().trimmed());
    if (r.target.isEmpty()) return;
    convert_workbooks(r);
}

// ---- preferences

void filer::restore_pref(QComboBox* combo) {
    if (!tables::ensure_resource_table()) return;
    const std::optional<FilerPrefs> prefs = read_filer_prefs(pagen);
    if (!prefs) return;
    combo->clear();
    combo->addItems(restored_folder_items(prefs->folders));
    if (combo->count() > 0) combo->setCurrentIndex(0);
    pending_place_ = prefs->place;
    if (placed_) set_place(prefs->place);
    layout_controls();
}

void filer::getpref() { restore_pref(pages[0].cboPath); }
void filer::getpref2() { restore_pref(pages[1].cboPath); }
void filer::getpref3() { restore_pref(pages[2].cboPath); }

bool filer::savepref() {
    if (!tables::ensure_resource_table()) return false;
    QComboBox* c = pages[2].cboPath;
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    FilerPrefs p;
    p.folders = saved_folder_list(c->currentText(), items);
    p.place = place();
    try {
        return save_filer_prefs(pagen, p);
    } catch (const core::Error&) {
        return false;  // closing goes on whatever the save gave
    }
}

// ---- the tree loader

namespace {

QString node_key_of(const core::Value& v) { return core::str(v.as_double(), 9, 0).trimmed() + u'_'; }

QString image_of_type(const QString& typ) {
    static const QHash<QString, QString> images{
        {QStringLiteral("T"), QStringLiteral("Table")}, {QStringLiteral("V"), QStringLiteral("Programm")},
        {QStringLiteral("R"), QStringLiteral("Text")},  {QStringLiteral("E"), QStringLiteral("Excel")},
        {QStringLiteral("W"), QStringLiteral("Word")},  {QStringLiteral("F"), QStringLiteral("Photo")},
        {QStringLiteral("X"), QStringLiteral("File")},  {QStringLiteral("P"), QStringLiteral("Collapse")},
        {QStringLiteral("?"), QStringLiteral("Help")}};
    return images.value(typ.trimmed().left(1).toUpper());
}

}  // namespace

void filer::loadrecords() {
    core::ErrorScope reporting(core::ErrorMode::Reporting);
    const bool audit = cselect.trimmed().compare(QStringLiteral("T_TRUD"), Qt::CaseInsensitive) == 0;
    const QString window = audit ? QStringLiteral("spravt") : QStringLiteral("_plan");
    const QString alias = audit ? QStringLiteral("T_TRUD") : QStringLiteral("plan");
    ui::Form* target = ui::forms().find(window);
    auto* tree = target ? target->findChild<ui::KeyedTree*>(QStringLiteral("oletree")) : nullptr;
    auto* tree2 = target ? target->findChild<ui::KeyedTree*>(QStringLiteral("oletree2")) : nullptr;
    if (!tree || !tree2) {
        ui::prompts().box(QStringLiteral("Окно %1 с деревьями oletree и oletree2 не открыто").arg(window),
                          QStringLiteral("сообщение"), ui::Icon::Exclamation);
        return;
    }
    tables::Session& s = tables::session(pagen > 0 ? pagen : 1);
    tables::Cursor* t = s.cursor(alias);
    if (!t) {
        ui::prompts().box(QStringLiteral("Таблица %1 не открыта").arg(alias), QStringLiteral("сообщение"),
                          ui::Icon::Exclamation);
        return;
    }
    const int fcod = t->field_or_throw(QStringLiteral("cod"));
    const int fparent = t->field_or_throw(QStringLiteral("parent"));
    const int fname = t->field_index(QStringLiteral("name"));
    const int ftabl = t->field_index(QStringLiteral("tabl_str"));
    const int ftyp = t->field_index(QStringLiteral("typ"));
    const int ffolder = t->field_index(QStringLiteral("folder"));
    auto text_at = [&](int f) { return f >= 0 ? t->field_value(f).as_string().trimmed() : QString(); };

    // 1: the selected node's row (its key's number)
    const QString selected = tree->selected_key();
    const double number =
        selected.left(selected.indexOf(u'_') < 0 ? selected.size() : selected.indexOf(u'_')).trimmed().toDouble();
    const qint64 saved = t->eof() ? 0 : t->recno();
    QString root_text;
    bool found = false;
    for (t->go_top(); !t->eof(); t->skip()) {
        if (t->field_value(fcod).as_double() == number) {
            root_text = text_at(fname);
            found = true;
            break;
        }
    }
    // 2: the root
    tree2->use_audit_images();
    tree2->clear_nodes();
    const QString root_key = selected;
    tree2->add_node(QString(), 0, root_key, root_text.isEmpty() ? QStringLiteral("Консоль") : root_text,
                    QStringLiteral("Collapse"));
    tree2->set_children_sorted(root_key, true);
    tree2->set_node_expanded(root_key, true);

    // 3: the rows up to five levels below, level after level
    struct Row {
        core::Value parent, cod;
        QString text, typ;
    };
    std::vector<Row> rows;
    if (found) {
        std::vector<double> level{number};
        for (int depth = 1; depth <= 5 && !level.empty(); ++depth) {
            std::vector<double> next;
            for (t->go_top(); !t->eof(); t->skip()) {
                if (ffolder >= 0 && t->field_value(ffolder).as_bool()) continue;
                const double p = t->field_value(fparent).as_double();
                if (std::find(level.begin(), level.end(), p) == level.end()) continue;
                rows.push_back(Row{t->field_value(fparent), t->field_value(fcod),
                                   (text_at(fname) + u' ' + text_at(ftabl)).trimmed(), text_at(ftyp)});
                next.push_back(t->field_value(fcod).as_double());
                core::poll_cancel();
            }
            level = std::move(next);
        }
    }
    // 4: one node a row
    {
        ui::WaitScope wait;
        ui::prompts().wait(QStringLiteral("Выполняется построение дерева Групп... "));
        for (const Row& r : rows) {
            core::step(QStringLiteral("loadrecords"), 4, QStringLiteral("oletree2.Nodes.Add"), [&] {
                tree2->add_node(node_key_of(r.parent), ui::KeyedTree::relation_child, node_key_of(r.cod), r.text,
                                image_of_type(r.typ));
            });
        }
        if (!rows.empty()) tree2->set_node_expanded(root_key, true);
        ui::prompts().wait_clear();
    }
    // 5: the table as it was, the target drawn again
    if (saved > 0) t->go(saved);
    s.select(s.used(cselect.trimmed()) ? cselect.trimmed() : alias);
    target->update();
}

void register_filer() {
    ui::forms().register_form(QStringLiteral("filer"), [] { return new filer; });
}

}  // namespace filetools
