// The import window's controls: made, laid out and wired to their handlers.
#include "import/importexp.h"

#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "import/hotkeys.h"
#include "import/materiality.h"
#include "import/server_controls.h"
#include "import/server_table.h"
#include "server/connection.h"
#include "shell/ponstatus.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/dbf_file.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/frame.h"
#include "ui/guard.h"
#include "ui/hot_keys.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

namespace textimport {

namespace {

// Runs an action on a left click of a widget that has no click of its own.
class ClickFilter : public QObject {
public:
    // The parent owns the filter, so passing the watched widget as the parent ties the two
    // lifetimes together and no delete is needed. The constructor does not install the filter; the
    // caller does that with installEventFilter.
    ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    // Acts on the release, not on the press, and looks only at the left button. Returning true
    // ends the event there, so the watched widget does not see that release; its press has already
    // gone through as usual.
    bool eventFilter(QObject* o, QEvent* e) override {
        // The type has to be tested before the cast: only a mouse event may be read as
        // QMouseEvent, and the && keeps that order.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            action_();
            return true;
        }
        // Whatever is not a left release goes on to the widget, so its tooltip, painting and right
        // clicks work as without the filter.
        return QObject::eventFilter(o, e);
    }

private:
    // Called without a test for empty, so it must hold something callable from the start.
    std::function<void()> action_;
};

// The button gets an icon and no text, so the tooltip is its only wording. The icon comes from the
// parent's style and follows the look of the platform. The caller stores the pointer, places the
// button and connects it.
QToolButton* picture_button(QWidget* parent, const char* name, const QString& tip, QStyle::StandardPixmap icon) {
    auto* b = ui::control<QToolButton>(parent, name, QString(), tip);
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

}  // namespace

// Inside the frame: a close box, a minimise button and the What's-this
// button, no maximise button (so a double click on the title does nothing).
Qt::WindowFlags Importexp::sub_window_flags() const {
    // CustomizeWindowHint switches off the default title bar hints, so each wanted button has to
    // be named here. Leaving one out of the list removes it from the title bar.
    return Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
}

// Works in four steps: make the controls, lay them out, set the start states, connect the signals.
// Connecting comes last so that the states set here do not run handlers on a half-built window.
// The member pointers own nothing, since each control is a child of the window or of a group box
// in it. It must run once, before any method that reads a control, such as Command8_click or
// probe.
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
    // Starts empty. The wrapping and the minimum height of 64 reserve room, so a short text put in
    // later does not push the rows below it down.
    Label4 = ui::control<QLabel>(this, "Label4", QString());
    Label4->setWordWrap(true);
    Label4->setMinimumHeight(64);
    Label4->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Label3 = ui::control<QLabel>(this, "Label3", QStringLiteral("Тип строки"));

    // The group box is more than a frame: radio buttons exclude each other among children of one
    // parent. With the window as the common parent, choosing ldate would clear lStr.
    Optionstr = ui::control<QGroupBox>(this, "Optionstr", QString(),
                                       QStringLiteral("Как производить импорт текста (в строку или мемо- поле)"));
    lStr = ui::control<QRadioButton>(Optionstr, "lStr", QStringLiteral("Stroka"), QStringLiteral("Импорт в строку"));
    lmemo = ui::control<QRadioButton>(Optionstr, "lmemo", QStringLiteral("Memo"), QStringLiteral("Импорт в мемо-поле"));
    // One button of the pair must start checked. With lStr chosen, analiz7 and analiz70 read lmemo
    // as false and probe lays out its table without the memo option.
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

    // The two outputs are independent and both may be on. In the start state, Check2 on and Check1
    // off, order6 fills a table and writes no text file.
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
    // The display format changes only what the user sees; probe takes the date values themselves
    // and publishes them as mmd_begin and mmd_end.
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
    // The list must stay in number order, because the object names are counted from k = 2: the
    // first entry becomes "Combo2" and the fifth "Combo6". The captions below build their own
    // names from these.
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
    // Command8_click sets the indicator style of this control and publishes it as obar, so it has
    // to exist before the import button can be pressed. It is not added to the grid below.
    Ponstatus1 = new shell::ponstatus(this);
    Ponstatus1->setObjectName(QStringLiteral("Ponstatus1"));

    // Layout: file, target and type on the left, options and server on the right.
    auto* g = new QGridLayout(this);
    // The running row number of a four-column grid. Each ++r starts a new row, so a row inserted
    // in the middle moves the later ones down without renumbering.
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
    // Two rows high: it fills rows 4 and 5 on the left, while the check boxes take row 4 and the
    // period row 5 on the right. The next free row for the left side is therefore 6.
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
    // The stretch gives this label the rest of the row. It starts without text, and the width
    // leaves the user something to click.
    journal->addWidget(Label7, 1);
    g->addLayout(journal, r, 2, 1, 2);
    ++r;
    // Each field list under its label, in the order date, debit, credit and the two amounts.
    auto* mat = new QGridLayout;
    // The display order differs from the number order, so each list is paired with its caption and
    // the two move together. The captions are plain char literals, hence fromUtf8 below.
    const std::pair<QComboBox*, const char*> lists[] = {
        {Combo4, "Дата"}, {Combo2, "Дебет"}, {Combo3, "Кредит"}, {Combo6, "Ур.сущ.Дт"}, {Combo5, "Ур.сущ.Кт"}};
    int col = 0;
    // The caption and its list share a column because only the last use of col advances it: Combo4
    // gets column 0, Combo2 column 1, and Combo5 column 4. Text2 then lands in column 5, beside
    // the lists and without a caption.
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
    // Extra width is shared equally by columns 1 and 3, which hold the fields; columns 0 and 2
    // stay near the width their contents need.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // Start states (those of the file type "Без перевода").
    Text1->setEnabled(false);
    Text8->setEnabled(false);
    // The list type is spelled out because the elements are pointers to different classes, from
    // which a bare braced list could not deduce one type.
    for (QWidget* w : std::initializer_list<QWidget*>{Command9, Command10, Command11, Label16, Command12, Label17})
        w->setVisible(false);
    // Visible and enabled are separate states in Qt, so code that brings this group back has to
    // set both, or it appears greyed out. ldate stays checked meanwhile.
    OptionDate->setVisible(false);
    OptionDate->setEnabled(false);
    // These stay in view but take no input. Disabling does not clear them, so probe can still read
    // the two dates.
    for (QWidget* w :
         std::initializer_list<QWidget*>{TXTDate1, TXTDate2, Combo2, Combo3, Combo4, Combo5, Combo6, Text2, Command1})
        w->setEnabled(false);

    // The activated signal comes only from a choice by the user, also when the same item is picked
    // again. Code that sets the index does not run these two handlers. qOverload names the form
    // that carries the index, which the lambda ignores.
    connect(Combo9, qOverload<int>(&QComboBox::activated), this, ui::guard([this] { Combo9_click(); }));
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, ui::guard([this] { Combo1_click(); }));
    connect(tabl_str, &TextBox::clicked, this, ui::guard([this] { tabl_str_click(); }));
    connect(Text8, &TextBox::left, this, ui::guard([this] { Text8_lostfocus(); }));
    connect(Command3, &QToolButton::clicked, this, ui::guard([this] { Command3_click(); }));
    connect(Command9, &QToolButton::clicked, this, ui::guard([this] { Command9_click(); }));
    connect(Command10, &QToolButton::clicked, this, ui::guard([this] { Command10_click(); }));
    connect(Command11, &QToolButton::clicked, this, ui::guard([this] { Command11_click(); }));
    // This button and the next share one handler, and the flag alone tells them apart: true from
    // Command12, false from Command14.
    connect(Command12, &QToolButton::clicked, this, ui::guard([this] { viewer_click(true); }));
    connect(Command14, &QToolButton::clicked, this, ui::guard([this] { viewer_click(false); }));
    connect(Command8, &QPushButton::clicked, this, ui::guard([this] { Command8_click(); }));
    connect(Command1, &QPushButton::clicked, this, ui::guard([this] { materiality(*this); }));
    connect(Text2, &TextBox::clicked, this, ui::guard([this] { Text2_click(); }));
    // The journal of the distribution is chosen by a click on its name.
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->setToolTip(QStringLiteral("Выбрать таблицу журнала"));
    // The label is both the watched widget and the parent of the filter, so the filter goes when
    // the label does.
    Label7->installEventFilter(new ClickFilter(Label7, ui::guard([this] { Label7_click(); })));
    // Goes through QWidget::close, the same way as the close box in the title bar, so both meet
    // the same close handling.
    connect(Command2, &QToolButton::clicked, this, [this] { close(); });
    // Only the opening size; the user can still resize the window, within the minimum the layout
    // sets.
    resize(760, 520);
}

}  // namespace textimport
