// The IFRS workbench window: its pages and controls and the context it keeps.

#include "ifrs/sql2.h"

#include "browse/frmtest2.h"
#include "core/vars.h"
#include "grid/grid_menu.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "ifrs/account_mapping.h"
#include "ifrs/report_rows.h"
#include "ifrs/tab_text.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/prompts.h"

#include <QEvent>
#include <algorithm>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ifrs {

namespace {

// An argument list too short to reach index i reads as an empty string instead of running past its
// end.
QString text_arg(const std::vector<core::Value>& a, size_t i) { return i < a.size() ? a[i].as_string() : QString(); }

}  // namespace

// ---- sql2: the workbench class ---------------------------------------------------------

sql2::sql2(const QString& design_name) : query::form1(design_name) {
    set_caption(window_caption.toString());
    setWindowIcon(ui::graphic(QStringLiteral("prod1.ico")));
    auto* outer = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("Pageframe1"));
    // Tabs are added in page order, so page n sits at tab index n - 1. page(), box() and button()
    // count on that.
    for (int n = 1; n <= 6; ++n) {
        if (n <= 3) {
            build_activity_page(n);
        } else {
            // The report, transformation and audit rows are not built yet.
            auto* w = new QWidget(pages_);
            w->setObjectName(QStringLiteral("Page%1").arg(n));
            pages_->addTab(w, page_caption(n));
        }
    }
    // Has to follow the loop: the pages it fills must already exist as tabs.
    build_report_pages(*this);
    pages_->setCurrentIndex(0);
    outer->addWidget(pages_);
    resize(900, 640);
    // Read by the report rows; the window never sets them.
    set(QStringLiteral("tproc"), core::Value::logical(false));
    set(QStringLiteral("lcbotyp"), core::Value::logical(false));
}

// Centres the sub-window in the frame on the first show only, so a window the user has moved stays
// put when it is hidden and shown again. The flag is set before the area is looked up, so a first
// show outside an MDI area uses up the one placing too.
void sql2::showEvent(QShowEvent* e) {
    form1::showEvent(e);
    if (placed_) return;
    placed_ = true;
    QMdiSubWindow* sub = sub_window();
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return;
    const QSize room = area->viewport()->size();
    // A 900 x 640 sub-window in a 1200 x 800 area goes to (150, 80). One larger than the area
    // would get a negative offset; the clamp to 0 keeps its top left corner in view.
    sub->move(std::max(0, (room.width() - sub->width()) / 2), std::max(0, (room.height() - sub->height()) / 2));
}

void sql2::build_activity_page(int n) {
    const activity_page& info = page_info(n);
    // Scroll bars in both directions when a page does not fit.
    auto* page = new QScrollArea(pages_);
    page->setObjectName(QStringLiteral("Page%1").arg(n));
    page->setWidgetResizable(true);
    auto* inner = new QWidget(page);
    auto* grid = new QGridLayout(inner);
    grid->setColumnStretch(2, 1);
    const QIcon help = ui::graphic(QStringLiteral("help.bmp"));
    int line = 0;
    // A heading takes a grid line of its own across all three columns and moves `line` on, so
    // whatever is placed next lands below it.
    auto label = [&](const QString& name, QStringView text) {
        auto* l = new QLabel(text.toString(), inner);
        l->setObjectName(name);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        grid->addWidget(l, line++, 0, 1, 3);
    };
    // In the page's order: paragraph button, execute button, (group label,) box.
    for (const line_item& item : page_items(n)) {
        auto* paragraph = new QPushButton(help, item.class_caption.toString(), inner);
        paragraph->setObjectName(item.paragraph.toString());
        paragraph->setToolTip(paragraph_tool_tip.toString());
        auto* execute = new QPushButton(execute_caption.toString(), inner);
        execute->setObjectName(item.execute.toString());
        if (item.execute_tip) execute->setToolTip(execute_tool_tip.toString());
        if (item.row == 1) label(QStringLiteral("Label2"), info.label2);
        if (item.row == 7) label(QStringLiteral("Label1"), info.label1);
        auto* box = new QPlainTextEdit(inner);
        box->setObjectName(item.box.toString());
        box->setReadOnly(true);
        box->setFixedHeight(46);  // two lines of the longer texts
        // Sends the box's focus changes to eventFilter(), which sets the bold type.
        box->installEventFilter(this);
        grid->addWidget(paragraph, line, 0);
        grid->addWidget(execute, line, 1);
        grid->addWidget(box, line, 2);
        ++line;
        // Both handlers keep a reference to the item, not a copy, so the items page_items() gives
        // must outlive the buttons.
        connect(paragraph, &QPushButton::clicked, this, [this, &item] { paragraph_pressed(item); });
        connect(execute, &QPushButton::clicked, this, [this, &item] { execute_pressed(item); });
    }
    auto* general = new QPushButton(help, QString(), inner);
    general->setObjectName(info.help_button.toString());
    if (!info.help_tip.isEmpty()) general->setToolTip(info.help_tip.toString());
    general->setAccessibleName(section_tool_tip.toString());  // it shows a picture alone
    grid->addWidget(general, line++, 0);
    connect(general, &QPushButton::clicked, this, [this, n] { general_help_pressed(n); });
    // The empty line after the last button takes the spare height, keeping the rows packed at the
    // top.
    grid->setRowStretch(line, 1);
    page->setWidget(inner);
    const int at = pages_->addTab(page, info.caption.toString());
    if (!info.tab_tip.isEmpty()) pages_->setTabToolTip(at, info.tab_tip.toString());
}

grid::smart_grid* sql2::ogrid() const { return ctx_.grid; }
grid::SColumn* sql2::loheader() const { return ctx_.column; }
browse::frmTest2* sql2::fform() const { return ctx_.host; }

QWidget* sql2::page(int n) const { return n >= 1 && n <= 6 ? pages_->widget(n - 1) : nullptr; }

// Covers pages 1 to 3 only; another number or an unknown name gives null. The search goes down
// through the scroll area but stays within one page, so a name may recur on different pages.
QPlainTextEdit* sql2::box(int n, QStringView name) const {
    QWidget* p = n >= 1 && n <= 3 ? pages_->widget(n - 1) : nullptr;
    return p ? p->findChild<QPlainTextEdit*>(name.toString()) : nullptr;
}

QPushButton* sql2::button(int n, QStringView name) const {
    QWidget* p = n >= 1 && n <= 3 ? pages_->widget(n - 1) : nullptr;
    return p ? p->findChild<QPushButton*>(name.toString()) : nullptr;
}

// Goes through the button's own click, so the connected handler runs as for a user's press; a
// disabled or missing button does nothing.
void sql2::click(int n, QStringView name) {
    if (QPushButton* b = button(n, name)) b->click();
}

bool sql2::Init(const std::vector<core::Value>& args) {
    if (!form1::Init(args)) return false;
    // The eleventh argument names the record source shown in the caption, until refreshcommand()
    // reads it from the grid.
    cr_selectedrecords_ = text_arg(args, 10);
    tmpsubst_ = core::vars().get_or(QStringLiteral("tmpsubst"), core::Value()).as_string();
    set_window_caption();
    for (const line_item& item : line_items())
        if (QPlainTextEdit* b = box(item.page, item.box)) b->setPlainText(item.text.toString());
    return true;
}

// Without a grid the earlier source name stays, and the caption is still rebuilt.
void sql2::refreshcommand() {
    if (ctx_.grid) cr_selectedrecords_ = ctx_.grid->RecordSource();
    set_window_caption();
}

void sql2::set_window_caption() {
    set_caption(window_caption.toString() + QStringLiteral(" из ") + cr_selectedrecords_ + QStringLiteral(" поле ") +
                ctx_.locolumn);
}

void sql2::Destroy() {
    form1::Destroy();
    const QString me = name();
    // Released only while the variable still holds this window; if another object has since been
    // stored under the name, it is left alone.
    if (core::vars().exists(me) && core::vars().get(me).as_object() == this) core::vars().release(me);
    ui::prompts().status_visible(false);
}

bool sql2::eventFilter(QObject* watched, QEvent* e) {
    // The line-item boxes: bold while they have the focus.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        if (auto* b = qobject_cast<QPlainTextEdit*>(watched)) set_bold(b, e->type() == QEvent::FocusIn);
    // The focus event is passed on, not consumed, so the box still handles it itself.
    return form1::eventFilter(watched, e);
}

void sql2::set_bold(QWidget* b, bool on) {
    if (!b) return;
    QFont f = b->font();
    f.setBold(on);
    b->setFont(f);
}

void sql2::paragraph_pressed(const line_item& item) {
    // Only the first row of page 1 shows the hot-key list; for other items the press ends here.
    if (item.page != 1 || item.row != 1) return;
    QStringList lines;
    for (const QString& l : grid::hot_key_help_lines()) lines << l;
    ui::prompts().box(lines.join(QLatin1Char('\r')), QStringLiteral("Горячие клавиши"), ui::Icon::Information);
}

// Imports into the browse window's session, or this window's own when there is no host, the same
// choice hand_over_result() makes when it looks the table up.
void sql2::order6(const QString& path) {
    browse::frmTest2* host = fform();
    tables::Session& s = tables::session(host ? host->PageN() : data_session());
    const tab_text_result r = tab_text_import(s, path);
    // Set even when the import gives no table, so an old alias is not taken for the new result.
    // n_tab_ then keeps its former value; otherwise it is at least 1, even for a reported 0
    // columns.
    c_table_ = r.alias;
    if (!r.alias.isEmpty()) n_tab_ = std::max(r.columns, 1);
}

// Works in the session order6() uses, so an alias made there is found here. The alias is
// remembered before the expansion runs, whatever that returns.
QString sql2::order7(const QString& alias) {
    browse::frmTest2* host = fform();
    tables::Session& s = tables::session(host ? host->PageN() : data_session());
    lcalias2_ = alias;
    return expand_account_mapping(s, alias);
}

}  // namespace ifrs
