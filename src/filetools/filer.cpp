/*
 * Builds the file manager window: three pages of folder searches, three of criteria, the result
 * list, a splitter and a pane for pictures and text. The constructor makes the controls and wires
 * their signals to the window's methods; Init then takes the caller's arguments, makes the menu,
 * picks the cursor names and lays the controls out. The order within both matters, as folder boxes
 * copy the default folder when built and the cursor names depend on the session. Searching,
 * copying and merging are reached from here through guarded handlers.
 */
#include "filetools/filer.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "filetools/file_list.h"
#include "filetools/file_open.h"
#include "filetools/picture_page.h"
#include "filetools/rich_text_box.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

namespace filetools {

namespace {

const QString k_caption = QStringLiteral("Файл менеджер по работе с файлами");

const QString k_picker_tip = QStringLiteral("просмотр каталогов файловой системы");
const QString k_merge_tip = QStringLiteral("Выделенные файлы объединяются в один файл (только для текстовых)");

// Suggestions for the mask boxes, which are editable, so a mask outside this list can be typed.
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

// Creates a control under the object name given here, with its caption turned into Qt's form. An
// empty caption is passed on as it is. Several pages reuse the same names, so a search by name has
// to start from the page.
template <class W>
W* named(QWidget* parent, const char* name, const QString& caption = {}, const QString& tip = {}) {
    return ui::control<W>(parent, name, caption.isEmpty() ? caption : cap(caption), tip);
}

// A label; with a buddy its access key moves the focus there, without one
// the key mark is dropped.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 120,
              QWidget* buddy = nullptr) {
    // A working copy, because remove changes the string in place. For "\<Size is" a buddy gives
    // "&Size is", and without one the text is plain "Size is".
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

// The three default choosers put up Qt's own dialogs over the active window. Each answers an empty
// string when the user cancels.
QString default_choose_folder(const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start);
}

QString default_choose_file(const QString& title, const QString& start) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, QStringLiteral("TXT (*.txt)"));
}

QString default_choose_open_file(const QString& title, const QString& start, const QString& type) {
    // Both marks have the number 1, so the single argument fills both: "txt" becomes "txt
    // (*.txt)".
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, start,
                                        QStringLiteral("%1 (*.%1)").arg(type));
}

}  // namespace

// The choosers are static, so replacing one changes it for every file manager window, and a caller
// can put in its own way of asking without a dialog.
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
    // Ties the window to the session current at its creation. Init falls back on this session when
    // it gets no arguments.
    set_data_session(tables::current_session().id());

    // Load: day.month.year dates; the program folder's prog as default folder.
    core::TextForms forms = core::text_forms();
    // The other text forms are kept, as the set is read, changed in one field and written back.
    forms.date_mark = core::TextForms::DateMark::German;
    core::set_text_forms(forms);
    if (core::vars().exists(QStringLiteral("tmpsubst"))) {
        try {
            // Must come before the search pages are built, because they copy the default folder
            // into their path boxes. The name "prog" is joined without a separator, so folder_path
            // has to supply the closing one.
            const QString prog = core::folder_path(core::vars().get(QStringLiteral("tmpsubst")).as_string());
            core::set_default_folder(prog + QStringLiteral("prog"));
        } catch (const core::Error&) {
            // Without a prog folder the folder in force stays.
        }
    }

    notepad_menu = new QMenuBar(this);
    notepad_menu->setObjectName(QStringLiteral("notepad_menu"));

    pf1 = named<QTabWidget>(this, "pf1");
    // The pages are added in order, so page n has the tab index n - 1; Init relies on this when it
    // enables and selects tabs. The criteria pages follow as indexes 3 to 5.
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
    // The button and the Enter key in the filter box run the same method. Typing alone does not
    // filter the list.
    connect(Command6, &QPushButton::clicked, this, ui::guard([this] { apply_filter(); }));
    connect(Text1, &QLineEdit::returnPressed, this, ui::guard([this] { apply_filter(); }));

    lstFiles = named<QListWidget>(this, "lstFiles");
    lstFiles->setGeometry(2, 345, 420, 200);
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows can be dragged to another place within the list, but not out of it.
    lstFiles->setDragDropMode(QAbstractItemView::InternalMove);
    lstFiles->installEventFilter(this);
    // Made after the list, since the label needs it as its buddy.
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
    // The timer is not started here. On each tick it passes the pointer's position, changed from
    // screen to window coordinates, so the splitter can follow the pointer even outside its own 6
    // pixels.
    connect(Timer1, &QTimer::timeout, this, ui::guard([this] { splitter_tick(mapFromGlobal(QCursor::pos()).x()); }));

    Pageframe1 = named<QTabWidget>(this, "Pageframe1");
    // The page comes before the row of buttons further down, which are its members.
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
        // Each button is 26 wide and the step is 28, which leaves a gap of 2; the sixth starts at
        // 710 and ends at 736.
        b->setGeometry(x, 1, 26, 22);
        x += 28;
    }
    connect(Page9->Command10, &QPushButton::clicked, this,
            ui::guard([this] { Page9->fit(Pageframe1->height(), width(), Pageframe1->width()); }));
    resize(960, 640);
}

filer::~filer() = default;

QPushButton* filer::Command10() const { return Page9->Command10; }

// Builds page n, counted from 1, into pages[n - 1]. Pages 1 and 3 have one folder box and a merge
// button; page 2 has a source and a target box and pickers for both. The members of SearchPage are
// shared names for these differing controls, so Command1 merges on pages 1 and 3 but picks the
// target folder on page 2.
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

    // Read once for the page; its folder boxes start with this text and do not follow a later
    // change of the default folder.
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
    // One value serves the three pages: each build sets it to the same default, and afterwards it
    // is the folder last chosen from a source box on any of them.
    tmpisubst = folder;
    // activated comes from the user's choice and not from a change made in code. The box is
    // captured as a pointer, as the lambda outlives this call.
    connect(p.cboPath, qOverload<int>(&QComboBox::activated), this,
            [this, c = p.cboPath](int) { tmpisubst = c->currentText(); });

    p.cmdBrowse = named<QPushButton>(
        p.page, "cmdBrowse", n == 2 ? QStringLiteral("\\<Из каталога") : QStringLiteral("\\<Каталог..."), k_picker_tip);
    p.cmdBrowse->setGeometry(310, 55, 100, 24);
    // The third argument is true on page 2 and false on the others; the two pickers for the target
    // below pass their own box or go through pick_file.
    connect(p.cmdBrowse, &QPushButton::clicked, this,
            ui::guard([this, n, c = p.cboPath] { pick_folder(n, c, n == 2); }));

    p.chkSubFolders = named<QCheckBox>(p.page, "chkSubFolders", QStringLiteral("Каталог \\<внутренние каталоги"));
    p.chkSubFolders->setGeometry(5, 85, 400, 20);
    // Bound to clicked, so the caption changes when the user ticks the box; setting it from code
    // leaves the caption as it was.
    connect(p.chkSubFolders, &QCheckBox::clicked, this, [box = p.chkSubFolders](bool on) {
        box->setText(on ? QStringLiteral("работа со всеми файлами каталога")
                        : QStringLiteral("работа с файлами каталога (без внутренних каталогов)"));
    });
    // Page 2 has its picker buttons on the right: the box goes below them,
    // where its longer captions have the page's width.
    if (n == 2) p.chkSubFolders->move(5, 170);

    p.cmdFind = named<QPushButton>(p.page, "cmdFind", QStringLiteral("\\<Поиск"));
    p.cmdFind->setGeometry(5, 200, 100, 26);
    // The page number is fixed when the handler is made, so one lambda serves the three pages. The
    // focus moves to the list after the search returns; a search that throws leaves it where it
    // was.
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
    // There is nothing to act on before a search, so the action starts disabled here, as does the
    // merge button below.
    p.cmdBrow->setEnabled(false);
    if (n == 1) connect(p.cmdBrow, &QPushButton::clicked, this, ui::guard([this] { attach(); }));
    if (n == 2) connect(p.cmdBrow, &QPushButton::clicked, this, ui::guard([this] { copy(); }));
    if (n == 3) connect(p.cmdBrow, &QPushButton::clicked, this, ui::guard([this] { convert(); }));

    if (n == 2) {
        // Page 2 also starts with its search disabled, unlike pages 1 and 3, whose search can be
        // pressed at once.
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

// Gives a criteria page its clear, view and search buttons. The search on each of these pages is
// find2, the same one that page 2 runs, so the criteria have no search of their own. The page
// passed in is returned unchanged.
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
        // Kept in a variable, since constData points into it and must stay valid for the call. The
        // fields become txtExpr1 to txtExpr3, in rows at 5, 33 and 61.
        const QByteArray name = "txtExpr" + QByteArray::number(i + 1);
        txtExpr[i] = named<QLineEdit>(p4, name.constData());
        // The digit itself is the access key: for the first row the text becomes "Expression &1:".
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
    // The ids are given by hand, 1 for any and 2 for all, so the choice can be read as a number.
    // "Any" is set as the start, in line with all_texts being false by default.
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
        // Ids run from 1, so the button(1) checked after the loop is the first option. The period
        // group below is numbered the same way.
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
    // The period offered at the start is the last 90 days up to today, taken when the window is
    // built.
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
    // The first option, all files, is checked at the start and needs no dates. The casts give the
    // four controls one common type, which the braced list requires.
    for (QWidget* w : {static_cast<QWidget*>(txtDate1), static_cast<QWidget*>(txtDate2),
                       static_cast<QWidget*>(spnMonths), static_cast<QWidget*>(spnDays)})
        w->setEnabled(false);
    // idClicked answers the user's clicks and not setChecked from code. That is why the fields had
    // to be disabled by hand above instead of by this handler.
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
    // Shown in place of the lowest value, so 0 looks like an empty field. It has to be a space,
    // because Qt treats an empty text as no special text at all.
    spnSize->setSpecialValueText(QStringLiteral(" "));
    spnSize->setGeometry(155, 5, 70, 22);
    label(p6, "lblSize", QStringLiteral("\\<Size is"), 5, 8, 50, spnSize);
    label(p6, "lblKB", QStringLiteral("KB"), 230, 8, 30);
    chkReadOnly = named<QCheckBox>(p6, "chkReadOnly", QStringLiteral("Rea\\<d-only"));
    // The label stands above the four boxes, and its access key leads to the first of them, which
    // therefore has to exist before it.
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

// Takes up to five arguments: session, main window name, alias, whether page 1 may be used, and a
// text for the caption. Those left out read as an empty value through arg, so no index runs past
// the list.
bool filer::Init(const std::vector<core::Value>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : core::Value(); };
    // Fewer than four arguments leave page 1 open. Only an explicit false in the fourth closes it.
    const bool page1 = args.size() < 4 || arg(3).as_bool();
    pf1->setTabEnabled(0, page1);
    make_menu();
    // With page 1 allowed the window starts on index 2, the third page; otherwise on index 1, the
    // second. The disabled first tab is never the starting one.
    pf1->setCurrentIndex(page1 ? 2 : 1);

    // Must be set before free_cursor_number, which compares sessions by it.
    pagen = args.empty() ? data_session() : static_cast<int>(arg(0).as_int());
    lform = arg(1).as_string();
    cselect = arg(2).as_string();
    cselect2 = cselect;
    set_caption(k_caption + QStringLiteral("#") + arg(4).as_string().trimmed());

    const int n = free_cursor_number(this);
    // Both names get the same suffix, so checking t_list2 among the windows settles t_list too: 1
    // gives "t_list2" and "t_list", and 2 gives "t_list2_2" and "t_list_2".
    ct_list2_ = n == 1 ? QStringLiteral("t_list2") : QStringLiteral("t_list2_%1").arg(n);
    ct_list_ = n == 1 ? QStringLiteral("t_list") : QStringLiteral("t_list_%1").arg(n);

    getpref();
    getpref2();
    getpref3();

    // This system has no "MS Sans Serif": the window's controls use Arial.
    QFont f = font();
    // Changes the family of the font in force and keeps its size and weight.
    f.setFamily(QStringLiteral("Arial"));
    setFont(f);

    itop = 1;
    iheight = 629;
    iwidth = 960;
    ileft = 3;
    // Comes after the getpref calls, so the three boxes start with "*.*" whatever those calls put
    // there.
    for (SearchPage& p : pages) p.cboFiles->setCurrentText(QStringLiteral("*.*"));
    // Last, so the layout works with the final font and the measures set above.
    layout_controls();
    return true;
}

// Fills both menus from tables. The bar is emptied first, so a second call does not double the
// entries.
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
        // An entry without a prompt stands for a separator; the second table uses the same sign.
        if (!i.prompt) {
            file->addSeparator();
            continue;
        }
        const QString prompt = QString::fromUtf8(i.prompt);
        // Closing goes to Release, so code 15 never reaches action.
        if (i.code == 15) {
            file->addAction(prompt, this, ui::guard([this] { Release(); }));  // as Esc and the close box
            continue;
        }
        // Copied by value, since the table is gone by the time the entry is chosen.
        const int code = i.code;
        file->addAction(prompt, this, ui::guard([this, code] { action(code); }));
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
        // The table ends with this function, but the pointer leads to a string literal, which
        // lasts as long as the program, so capturing it is enough.
        const char* slot = e.slot;
        connect(a, &QAction::triggered, this, [slot] {
            // The command goes by name to whatever widget has the focus at that moment. Qt's line
            // and text edits have these slots; on a widget without the slot the call fails and
            // changes nothing, and without a focus there is no call.
            if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, slot);
        });
    }
}

// Has to run before the window can be opened by name. The name is the one the constructor gives
// the form and the one free_cursor_number looks for, so the three must stay alike.
void register_filer() {
    ui::forms().register_form(QStringLiteral("filer"), [] { return new filer; });
}

}  // namespace filetools
