// The query dialogs: context, mother table, rows and their buttons.

#include "query/query_forms.h"

#include "browse/browse_windows.h"
#include "browse/frmtest2.h"
#include "browse/handoff.h"
#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "grid/cell_box.h"
#include "grid/not_ready.h"
#include "grid/selection_hook.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "query/column_chooser.h"
#include "query/selection.h"
#include "suite/taskbar.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <set>

namespace query {

namespace {

// Name of the published variable that holds the number of rows shown: form1::Init and sql3 set it
// to 0, sql::refreshcommand sets the real count, and Destroy releases it.
const QString lindex = QStringLiteral("lindex");

// These three readers let an opener pass a short argument list: a missing object reads as null, a
// missing value as logical false and a missing text as an empty string.
QObject* object_arg(const std::vector<core::Value>& a, size_t i) { return i < a.size() ? a[i].as_object() : nullptr; }
core::Value arg(const std::vector<core::Value>& a, size_t i) {
    return i < a.size() ? a[i] : core::Value::logical(false);
}
QString text_arg(const std::vector<core::Value>& a, size_t i) { return i < a.size() ? a[i].as_string() : QString(); }

// Two names of one table file, compared normalised and case-free, the extension optional.
bool same_file(const QString& a, const QString& b) {
    // Brings both names to one absolute form before they are compared. When the path conversion
    // throws, turning the backslashes round is enough to go on, so a name that can't be converted
    // does not stop the search through the open cursors.
    auto absolute = [](const QString& p) {
        QString linux_path;
        try {
            linux_path = core::to_linux_path(p);
        } catch (const core::Error&) {
            linux_path = QString(p).replace(u'\\', u'/');
        }
        return QFileInfo(linux_path).absoluteFilePath();
    };
    // An empty name matches nothing, not even another empty one; without this test it would
    // resolve to the current directory.
    return !a.isEmpty() && !b.isEmpty() && core::same_file(absolute(a), absolute(b), QStringLiteral(".dbf"));
}

// Reopened mother tables: one alias per session and file, closed with the last dialog using it.
struct reopened_use {
    QString alias;
    // How many dialogs hold the alias. With two dialogs on one file it goes 1, 2; closing one
    // leaves 1, and closing the other brings it to 0, which closes the table and drops the entry.
    int users = 0;
};
// Shared by the dialogs of the whole program, keyed by session id and lower-cased absolute path,
// so the same file in two sessions gets two entries.
std::map<std::pair<int, QString>, reopened_use>& reopened() {
    static std::map<std::pair<int, QString>, reopened_use> m;
    return m;
}

}  // namespace

// ---- form1 ----------------------------------------------------------------------

form1::form1(const QString& design_name) : ui::Form(design_name) {
    set_window_kind(ui::WindowKind::InActiveWindow);
    set_kept_on_top(true);  // beside the browse windows whose cells it serves
}

// Reads the argument list by position: 0 to 3 are grid, column, value and field name, 6 to 9 are
// value text, selected text, typed text and cursor position. It must stay in step with the list
// built in open_query_dialog. Without a grid it returns false before anything is published or
// opened.
bool form1::Init(const std::vector<core::Value>& a) {
    auto* g = qobject_cast<grid::smart_grid*>(object_arg(a, 0));
    auto* column = qobject_cast<grid::SColumn*>(object_arg(a, 1));
    if (!g) return false;
    // Each dialog its own window name, the one its opener drew: the task bar
    // and the registry tell the windows apart by it. A name that is missing
    // or already held by another window is drawn afresh.
    QString name = core::vars().get_or(QStringLiteral("lc_SearchForm2"), core::Value()).as_string();
    if (name.isEmpty() || ui::forms().find(name)) name = QStringLiteral("SQL") + core::unique_name();
    set_name(name);
    browse::publish(lindex, core::Value::number(0));
    ctx_.grid = g;
    ctx_.column = column;
    ctx_.value = arg(a, 2);
    ctx_.locolumn = text_arg(a, 3);
    // Stays null when the grid's host is not a frmTest2; establish_mother then leaves the mother
    // alias empty.
    ctx_.host = dynamic_cast<browse::frmTest2*>(g->host());
    ctx_.value_text = text_arg(a, 6);
    ctx_.seltext = core::alltrim(text_arg(a, 7));
    ctx_.typed = text_arg(a, 8).toUpper();
    ctx_.selstart = int(arg(a, 9).as_double());
    // The grid's own marked-records cursor, whatever the opener passed.
    ctx_.marks = g->cr_SelectedRecords;
    ctx_.level = g->nSchet;
    establish_mother();
    return true;
}

// Finds the alias for the mother table by going from the cheapest answer to the dearest: the shown
// table itself, an alias of that name, the same file open under another alias, and last a
// reopening of the file. The first three give back a table this dialog reopened earlier, so it
// holds at most one at a time.
void form1::establish_mother() {
    ctx_.lcalias.clear();
    browse::frmTest2* host = ctx_.host;
    if (!host) return release_mother();
    tables::Session& s = tables::session(host->PageN());
    const core::Value& p = host->parentable(1);
    if (!p.is_text() || core::alltrim(p.as_string()).isEmpty()) return release_mother();
    const QString mother = core::alltrim(p.as_string());
    tables::Cursor* shown = s.cursor(host->cselect);
    // The mother can be given as an alias or as a file path, so the shown cursor is compared both
    // ways.
    if (shown && (shown->alias().compare(mother, Qt::CaseInsensitive) == 0 || same_file(shown->dbf_path(), mother))) {
        ctx_.lcalias = host->cselect;
        return release_mother();
    }
    if (s.used(mother)) {
        ctx_.lcalias = mother;
        return release_mother();
    }
    // The file already open under a name of its own (not one a dialog reopened it under).
    for (tables::Cursor* c : s.cursors()) {
        if (!same_file(c->dbf_path(), mother)) continue;
        bool ours = false;
        // An alias found in the registry is passed over here, because taking it without raising
        // its user count would let another dialog close the table while this one still works on
        // it. The registry branch below takes it up and counts it.
        for (const auto& [key, use] : reopened())
            if (key.first == s.id() && use.alias.compare(c->alias(), Qt::CaseInsensitive) == 0) ours = true;
        if (ours) continue;
        ctx_.lcalias = c->alias();
        return release_mother();
    }
    // The lower-cased absolute path lets spellings that differ in case share one entry and so one
    // open table.
    auto key = std::make_pair(s.id(), QFileInfo(mother).absoluteFilePath().toLower());
    // Creates an entry with an empty alias when there is none yet. The reference stays good while
    // other entries are added or removed, but not once this key is erased.
    auto& use = reopened()[key];
    // Opens the file for a new entry, and also for an old one whose alias is no longer in use in
    // the session. The count restarts at 0 because the new alias has no holders yet.
    if (use.alias.isEmpty() || !s.used(use.alias)) {
        try {
            use.alias = core::unique_name();
            s.use(mother, {.alias = use.alias, .again = true, .area = 0});
            use.users = 0;
        } catch (const core::Error&) {
            // Drops the entry so that no alias without an open table stays registered. The
            // reference above is dead from here on, hence the immediate return.
            reopened().erase(key);
            release_mother();
            return;  // the mother rows are not offered
        }
    }
    if (reopened_ != use.alias) {
        // Another mother than before: the one this dialog held is given back first.
        release_mother();
        // Counted once per dialog: a refocus that finds the same alias skips this block. With two
        // dialogs on one file the count stays 2 however often either is activated.
        ++reopened()[key].users;
        reopened_ = reopened()[key].alias;
    }
    ctx_.lcalias = reopened_;
}

// Gives up this dialog's hold on a reopened table and closes the table with the last holder. It
// may be called at any time, since it returns at once when nothing is held, and an alias that is
// no longer registered is simply forgotten.
void form1::release_mother() {
    if (reopened_.isEmpty()) return;
    for (auto it = reopened().begin(); it != reopened().end(); ++it)
        if (it->second.alias == reopened_) {
            if (--it->second.users <= 0) {
                try {
                    // A failed close is swallowed so that the entry is still erased and the dialog
                    // can go on closing.
                    tables::session(it->first.first).close(reopened_);
                } catch (const core::Error&) {}
                // Erasing invalidates the iterator, so the loop has to be left right after; the
                // break below does that.
                reopened().erase(it);
            }
            break;
        }
    reopened_.clear();
}

// Moves the dialog to the cell the user is now on, taken from the published CurrentColumn. When
// that holds no cell box with a column and a grid, the old context stays.
void form1::refocus() {
    const core::Value cur = core::vars().get_or(QStringLiteral("CurrentColumn"), core::Value());
    auto* box = qobject_cast<grid::cell_box*>(cur.as_object());
    if (!box || !box->column() || !box->grid()) return;
    grid::smart_grid* g = box->grid();
    cell_context c = context_of(*g, box->column());
    // The grid's level and marked-records cursor stay the grid's own.
    ctx_ = c;
    // Tells sql3::refreshcommand to name the record source in its caption from now on. It has to
    // be set before the redraw below.
    refocused_ = true;
    // Comes before the redraw because the new context does not carry this dialog's mother alias
    // yet, and the rows are laid out from the context.
    establish_mother();
    refreshcommand();
}

void form1::GotFocus() {
    // The first activation only sets the flag, so the context handed to Init stands; from the
    // second one on the dialog follows the current cell.
    if (!lt_) {
        lt_ = true;
        return;
    }
    try {
        // Called from within event delivery, where Qt does not support exceptions passing through,
        // so an error ends here.
        refocus();
    } catch (const core::Error&) {}
}

bool form1::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) GotFocus();
    return ui::Form::event(e);
}

void form1::Destroy() {
    // Uses the window's name, the key under which open_query_dialog added the entry, so the name
    // must not change in between.
    if (suite::Taskbar* tb = browse::task_bar()) tb->delobj(name());
    while (core::vars().exists(lindex)) core::vars().release(lindex);
    release_mother();
}

// ---- sql: the query menu -------------------------------------------------------------

sql::sql() : form1(QStringLiteral("asql")) {
    set_caption(QStringLiteral("SQL - запросы ...."));
    auto* outer = new QVBoxLayout(this);
    area_ = new QScrollArea(this);
    area_->setWidgetResizable(true);
    auto* inner = new QWidget(area_);
    rows_box_ = new QVBoxLayout(inner);
    rows_box_->setSpacing(1);
    // The stretch stays the last item and pushes the rows to the top; refreshcommand inserts new
    // rows in front of it.
    rows_box_->addStretch();
    area_->setWidget(inner);
    outer->addWidget(area_);
    resize(670, 200);
}

bool sql::Init(const std::vector<core::Value>& args) {
    if (!form1::Init(args)) return false;
    refreshcommand();
    return true;
}

// Redraws the menu for the current context. The widgets of a row are built the first time its
// number turns up and then kept in rows_ and shown or hidden, so connections, and the pointers
// other methods hold, outlive a redraw.
void sql::refreshcommand() {
    // An edit not yet left is the user's too.
    if (edited_) take_typed(edited_);
    // Must follow the taking of a pending edit: take_typed compares the box with the text in the
    // old layout_, and after this line the old texts are gone.
    layout_ = lay_out(ctx_);
    // Only the rows the new layout leaves out are hidden: a click on an
    // inactive menu lays it out again between the button's press and its
    // release, and a button hidden in between would drop the click.
    std::set<int> kept_rows;
    for (const menu_row& m : layout_.rows) kept_rows.insert(m.number);
    for (auto& [n, r] : rows_)
        if (!kept_rows.count(n)) {
            r.first->setVisible(false);
            r.second->setVisible(false);
        }
    // take_typed clears this itself, except when the row was not visible and it returned early.
    edited_ = 0;
    int row_pos = 0;
    for (const menu_row& m : layout_.rows) {
        auto it = rows_.find(m.number);
        if (it == rows_.end()) {
            auto* box = new QPlainTextEdit(rows_box_->parentWidget());
            box->setObjectName(QStringLiteral("Edit%1").arg(m.number));
            // Rows 21 to 25 can be typed into; the others are plain descriptions.
            box->setReadOnly(!(m.number >= 21 && m.number <= 25));
            box->setFixedHeight(40);
            auto* button = new QPushButton(QStringLiteral("Выполнить"), rows_box_->parentWidget());
            // Row 40 has the odd pairing of box Edit40 with button Command39, so code that looks
            // widgets up by name can't derive one number from the other here.
            button->setObjectName(m.number == 40 ? QStringLiteral("Command39")
                                                 : QStringLiteral("Command%1").arg(m.number));
            const int n = m.number;
            connect(button, &QPushButton::clicked, this, [this, n] { press(n); });
            // These are the three rows whose text take_typed can take apart, so they are the ones
            // watched for edits and for loss of focus.
            if (n >= 21 && n <= 23) {
                box->installEventFilter(this);
                connect(box, &QPlainTextEdit::textChanged, this, [this, n] {
                    if (!filling_) edited_ = n;
                });
            }
            auto* line = new QHBoxLayout;
            line->addWidget(box, 1);
            line->addWidget(button);
            // The position before the trailing stretch: with the stretch alone the count is 1 and
            // the row goes in at 0.
            rows_box_->insertLayout(rows_box_->count() - 1, line);
            it = rows_.emplace(m.number, std::make_pair(box, button)).first;
        }
        // setPlainText emits textChanged; without the flag, filling a box would be taken for an
        // edit by the user.
        filling_ = true;
        auto kept = kept_texts_.find(m.number);
        // A text the user changed wins over the one the layout wrote for the same row.
        it->second.first->setPlainText(kept != kept_texts_.end() ? kept->second : m.text);
        filling_ = false;
        it->second.first->setVisible(true);
        it->second.second->setVisible(true);
        ++row_pos;
    }
    // A refocus replaces the whole context, typed value included, so the value the user edited
    // into a description is put back here.
    if (kept_typed_) ctx_.typed = *kept_typed_;
    browse::publish(lindex, core::Value::number(row_pos));
    set_caption(layout_.caption);
    fit_rows(row_pos);
}

// Sizes the window to its rows. With a spacing of 1, five rows take 5 * 41 = 205 pixels, plus the
// margins and the scroll area's frame.
void sql::fit_rows(int rows) {
    // Must equal the fixed height given to the boxes in refreshcommand, or the window comes out
    // too tall or too short.
    constexpr int box_height = 40;
    const QMargins m = layout()->contentsMargins();
    const QMargins inner = rows_box_->contentsMargins();
    const int wanted = rows * (box_height + rows_box_->spacing()) + inner.top() + inner.bottom() + m.top() +
                       m.bottom() + 2 * area_->frameWidth();
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub) {
        resize(width(), wanted);
        return;
    }
    // In the frame the window's frame holds the form: it is the one to size.
    const int chrome = sub->height() - height();
    // Leaves room for at least one box, so a menu with no rows does not shrink to its frame.
    int tall = std::max(wanted, box_height) + chrome;
    if (QMdiArea* a = sub->mdiArea()) {
        // Taller than the room below it: the window moves up as far as needed.
        const int room = a->viewport()->height();
        // Capped first, so that the move below can't need a negative position. With room 600, top
        // 450 and height 300 the bottom would be at 750, so the window moves up to 300. Rows that
        // still don't fit are reached by scrolling.
        tall = std::min(tall, room);
        if (sub->y() + tall > room) sub->move(sub->x(), std::max(0, room - tall));
    }
    sub->resize(sub->width(), tall);
}

// Gives null for a row that is hidden as well as for one not built yet. isVisibleTo asks about the
// row within the dialog, so the answer does not depend on whether the dialog itself is on screen.
QPlainTextEdit* sql::description(int row) const {
    auto it = rows_.find(row);
    return it == rows_.end() || !it->second.first->isVisibleTo(this) ? nullptr : it->second.first;
}

// Runs a row as if its button were clicked and returns false when the row is not offered. The
// marking of the previous row is cleared first, so the bold row is the one run last.
bool sql::press(int row) {
    auto it = rows_.find(row);
    if (it == rows_.end() || !it->second.second->isVisibleTo(this)) return false;
    for (auto& [n, r] : rows_) {
        QFont f = r.first->font();
        f.setBold(false);
        r.first->setFont(f);
        QFont b = r.second->font();
        b.setBold(false);
        b.setUnderline(false);
        r.second->setFont(b);
    }
    QFont f = it->second.first->font();
    f.setBold(true);
    it->second.first->setFont(f);
    QFont b = it->second.second->font();
    b.setBold(true);
    b.setUnderline(true);
    it->second.second->setFont(b);
    run_row(row);
    // The selection may have led to a new layout that hides this row, and a hidden button is not
    // given the focus. The iterator is still good because rows_ gains entries but loses none.
    if (!it->second.second->isHidden()) it->second.second->setFocus();
    return true;
}

namespace {

// The value between the description's first "=" and its closing words.
QString edited_value(const QString& text, const QString& closing) {
    // For "sql(X=abc) c текущей таблицы" the sign is at 5 and the closing words start at 9, so the
    // three characters from 6 are returned: "abc". A later "=" belongs to the value. If the sign
    // or the closing words were edited away, the result is empty.
    const int eq = text.indexOf(u'=');
    if (eq < 0) return {};
    const int end = text.indexOf(closing, eq + 1);
    return end < 0 ? QString() : text.mid(eq + 1, end - eq - 1);
}

}  // namespace

// Reads the value out of an edited description into the context, where the other rows that use the
// typed value find it, and remembers whether the text is now the user's.
void sql::take_typed(int row) {
    QPlainTextEdit* e = description(row);
    if (!e) return;
    // These must match the endings of the texts the layout writes for rows 21, 22 and 23;
    // otherwise edited_value finds no end and the typed value becomes empty.
    const QString closing = row == 21   ? QStringLiteral(") c текущей таблицы")
                            : row == 22 ? QStringLiteral(") c текущей")
                                        : QStringLiteral(") с материнской");
    const QString text = e->toPlainText();
    ctx_.typed = edited_value(text, closing);
    // A text the layout did not write is the user's: it outlives the next layout.
    for (const menu_row& m : layout_.rows)
        if (m.number == row) {
            if (m.text != text)
                kept_texts_[row] = text;
            else
                kept_texts_.erase(row);
        }
    // The value is kept as long as at least one description is the user's. Once the last one is
    // back to the layout's text, the typed value comes from the cell again.
    if (kept_texts_.empty())
        kept_typed_.reset();
    else
        kept_typed_ = ctx_.typed;
    edited_ = 0;
}

bool sql::eventFilter(QObject* watched, QEvent* e) {
    // Leaving row 21, 22 or 23's description hands its value to every row that reads the typed value.
    if (e->type() == QEvent::FocusOut)
        for (int n : {21, 22, 23})
            if (description(n) == watched) take_typed(n);
    // The event is passed on, so the box still handles its own loss of focus.
    return form1::eventFilter(watched, e);
}

// Maps a menu row to its selection. Grid and column are guarded pointers that turn null when their
// objects are destroyed, and the row then does nothing.
void sql::run_row(int row) {
    grid::smart_grid* g = ctx_.grid;
    grid::SColumn* col = ctx_.column;
    if (!g || !col) return;
    // A description still being edited is left when its button is pressed.
    if (edited_) take_typed(edited_);
    const QString header = col->SHeader1 ? col->SHeader1->Caption() : ctx_.locolumn;
    // Rows 21, 22 and 23 use this trimmed, upper-case form; rows 25 and 26 pass the typed value as
    // it stands.
    const QString typed = core::upper(core::alltrim(ctx_.typed));
    switch (row) {
        case 1: selectquery(*g, col); break;
        case 2: selectquery2(*g, col, ctx_.locolumn); break;
        case 3: selectquery20(*g, col); break;
        // Rows 4, 5 and 40 share one selection: row 4 joins in the mother table, rows 5 and 40 the
        // previous-level table, and they differ in the number passed.
        case 4: selectquery22(*g, col, ctx_.locolumn, 1, ctx_.lcalias); break;
        case 5: selectquery22(*g, col, ctx_.locolumn, 2, layout_.table); break;
        case 40: selectquery22(*g, col, ctx_.locolumn, 1, layout_.table); break;
        case 27: selectquery44(*g, col, ctx_.value); break;
        case 6: selectquery3(*g, col, ctx_.value, QString()); break;
        case 7: selectquery3(*g, col, ctx_.value, QStringLiteral("<>")); break;
        case 8:
        case 9:
        case 10:
        case 11: {
            // The compared table: the grid's own, or the mother table under the alias this menu opened.
            const QString compared = layout_.lparenttable ? g->RecordSource() : ctx_.lcalias;
            // Rows 8 and 10 look for greater, 9 and 11 for less; 8 and 9 compare the cell's value,
            // 10 and 11 the selected text.
            const QString op = row == 8 || row == 10 ? QStringLiteral(">") : QStringLiteral("<");
            if (row <= 9)
                selectquery31(*g, col, ctx_.value, op, compared);
            else
                selectquery32(*g, col, ctx_.seltext, op, compared);
            break;
        }
        case 12: selectquery5(*g, col, ctx_.seltext); break;
        // Follows the flag set by the layout, so the search uses the same value the row's text
        // shows.
        case 13: selectquery6(*g, col, layout_.lmseltex ? core::Value::text(ctx_.seltext) : ctx_.value, 1); break;
        case 14: selectquery6(*g, col, ctx_.value, 2); break;
        case 15:
        case 16:
        case 17:
        // Rows 15 to 18 become the variants 1 to 4.
        case 18: selectquery7(*g, col, ctx_.seltext, row - 14); break;
        case 19: selectquery40(*g, col, ctx_.seltext, ctx_.lcalias); break;
        case 20: selectquery42(*g, col, ctx_.seltext, ctx_.lcalias); break;
        case 23: selectquery40(*g, col, typed, ctx_.lcalias); break;
        case 25: selectquery40(*g, col, ctx_.typed, ctx_.lcalias); break;
        case 26: selectquery42(*g, col, ctx_.typed, ctx_.lcalias); break;
        case 28:
        case 29: selectquery41(*g, col, ctx_.selstart, row == 28 ? 1 : 2, ctx_.lcalias); break;
        case 30:
        case 31: selectquery43(*g, col, ctx_.selstart, row == 30 ? 1 : 2); break;
        case 32: selectquery8(*g, col, ctx_.value, 1); break;
        case 33: selectquery8(*g, col, ctx_.value, 2); break;
        case 21: selectquery5(*g, col, typed); break;
        case 22: selectquery6(*g, col, core::Value::text(typed), 1); break;
        default:
            (void)header;
            grid::not_ready(QStringLiteral("Выборка этой строки меню"));
            break;
    }
}

// ---- sql3: the auditor's procedures window -------------------------------------------------

namespace {

// The position in the array plus one is the row number that sql3::press acts on, so the order is
// part of the behaviour.
const char* const selection_rows[] = {"sql(выборка данных ....",
                                      "sql(выбор полей для выборки данных) c текущей таблицы",
                                      "sql(группировка и суммирование полей) c текущей таблицы"};
// The position plus one goes to the grid's pupdate as the number of the change to make. Moving a
// text without its number would run a different change on the user's data.
const char* const transform_rows[] = {
    "sql (удаление CHR(13)) текущей таблицы)",
    "sql (замена запятой на точку в столбце) текущей таблицы",
    "sql (замена точки на запятую в столбце) текущей таблицы",
    "sql (удаление пробела CHR(160) в столбце) текущей таблицы",
    "sql (удаление пробела CHR(32) в столбце) текущей таблицы",
    "sql (удаление табуляции CHR(9) в столбце) текущей таблицы",
    "sql (преобразование символов в нижний регистр в столбце) текущей таблицы",
    "sql (преобразование символов в верхний регистр в столбце) текущей таблицы",
    "sql (преобразование символов в заглавные верхние символы в столбце) текущей таблицы",
};

}  // namespace

sql3::sql3() : form1(QStringLiteral("asql3")) {
    set_caption(QStringLiteral("SQL (процедуры аудитора)"));
    auto* outer = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("Pageframe1"));
    // Builds one tab of description and button pairs. The counts are passed by hand and must match
    // the arrays, and the page numbers must follow the order in which the tabs are added, because
    // description() turns a page number into a tab index.
    auto make_page = [this](const QString& title, const char* const* texts, int count, int page) {
        auto* w = new QWidget(pages_);
        auto* v = new QVBoxLayout(w);
        for (int i = 0; i < count; ++i) {
            auto* line = new QHBoxLayout;
            auto* box = new QPlainTextEdit(QString::fromUtf8(texts[i]), w);
            box->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
            box->setReadOnly(true);
            box->setFixedHeight(40);  // two lines of the longer texts
            auto* b = new QPushButton(QStringLiteral("Выполнить"), w);
            b->setObjectName(QStringLiteral("Command%1").arg(i + 1));
            // The page and index are captured by value, as both are gone by the time a button is
            // clicked.
            connect(b, &QPushButton::clicked, this, [this, page, i] { press(page, i + 1); });
            line->addWidget(box, 1);
            line->addWidget(b);
            v->addLayout(line);
        }
        v->addStretch();
        pages_->addTab(w, title);
    };
    make_page(QStringLiteral("SQL (выборки)"), selection_rows, 3, 1);
    make_page(QStringLiteral("Трансформация"), transform_rows, 9, 2);
    outer->addWidget(pages_);
    resize(600, 500);
}

bool sql3::Init(const std::vector<core::Value>& args) {
    if (!form1::Init(args)) return false;
    refreshcommand();
    return true;
}

void sql3::refreshcommand() {
    browse::publish(lindex, core::Value::number(0));
    // At opening the caption names the marked-records cursor, after a refocus the record source.
    const QString table = refocused_ && ctx_.grid ? ctx_.grid->RecordSource() : ctx_.marks;
    // With a live column its control source is shown; otherwise the field name from the context
    // serves.
    const QString source = ctx_.column ? ctx_.column->ControlSource() : core::alltrim(ctx_.locolumn);
    set_caption(QStringLiteral("SQL - запросы .... из ") + table + QStringLiteral(" поле ") + source);
}

// Both tabs use the names Edit1, Edit2 and so on, so the search starts from the page's own widget.
// A page out of range gives null.
QPlainTextEdit* sql3::description(int page, int row) const {
    QWidget* w = pages_->widget(page - 1);
    return w ? w->findChild<QPlainTextEdit*>(QStringLiteral("Edit%1").arg(row)) : nullptr;
}

void sql3::press(int page, int row) {
    grid::smart_grid* g = ctx_.grid;
    // Only the grid is required here; the column may be null, which the opening of the query menu
    // below checks for itself.
    if (!g) return;
    // A pressed row stays bold while the window is open.
    if (QPlainTextEdit* box = description(page, row)) {
        QFont f = box->font();
        f.setBold(true);
        box->setFont(f);
    }
    if (page == 2) {
        if (row >= 1 && row <= 9) g->pupdate(ctx_.column, row);
        return;
    }
    if (row == 1) {
        if (ctx_.column) open_query_dialog(QStringLiteral("asql"), *g, ctx_.column);
    } else if (row == 2 || row == 3) {
        // Row 2 opens the chooser in mode 5 and row 3 in mode 4; grid_selection uses the same 4
        // for setsqlvisibility.
        open_column_chooser(*g, ctx_.column, row == 2 ? 5 : 4);
    }
}

// ---- Opening -------------------------------------------------------------------------------

ui::Form* open_query_dialog(const QString& design, grid::smart_grid& g, grid::SColumn* column) {
    const cell_context c = context_of(g, column);
    const QString name = QStringLiteral("SQL") + core::unique_name();
    // form1::Init takes its window name from this variable, so it has to be published before the
    // form is opened.
    browse::publish(QStringLiteral("lc_SearchForm2"), core::Value::text(name));
    browse::publish(name, core::Value::logical(false));
    const QString header = column && column->SHeader1 ? column->SHeader1->Caption() : c.locolumn;
    QClipboard* clip = QApplication::clipboard();
    // The order is the one form1::Init reads by position. The query menu gets the field name in
    // slot 3, other designs the column's header, which falls back to the field name when there is
    // none.
    std::vector<core::Value> args{core::Value::object(&g),
                                  core::Value::object(column),
                                  c.value,
                                  core::Value::text(design == u"asql" ? c.locolumn : header),
                                  core::Value::number(0),
                                  core::Value::object(c.host ? c.host->host_window() : nullptr),
                                  core::Value::text(c.value_text),
                                  core::Value::text(c.seltext),
                                  core::Value::text(c.typed),
                                  core::Value::number(c.selstart),
                                  core::Value::text(g.RecordSource()),
                                  core::Value::text(clip ? clip->text() : QString())};
    ui::OpenOptions o;
    o.name = name;
    o.link = name;
    // Init may have drawn another name if this one was taken, so the task bar entry below uses the
    // window's own name. A form that did not open gets no entry, and null is returned.
    ui::Form* w = ui::forms().open(design, args, o);
    if (w)
        if (suite::Taskbar* tb = browse::task_bar()) tb->AddObj(w->name(), w->caption());
    return w;
}

namespace {

// The grid's own selection methods, on the cell of `box` (the grid's last clicked cell when none).
void grid_selection(grid::smart_grid& g, const QString& method, grid::cell_box* box) {
    // Without a cell here either, the user is asked to click one and nothing is run.
    if (!box) box = g.CurrentColumn;
    grid::SColumn* col = box ? box->column() : nullptr;
    if (!col) {
        ui::prompts().box(QStringLiteral("Выборка не выполнена: не выбрана ячейка таблицы.\r"
                                         "Щелкните ячейку нужного столбца и повторите выборку."),
                          QStringLiteral("сообщение"), ui::Icon::Exclamation);
        return;
    }
    const cell_context c = context_of(g, col);
    // These calls have no menu to choose variants, so they are fixed: selectquery30 is
    // selectquery3 with "<>", the comparisons use ">" on the grid's own table, and numbered
    // variants take 1.
    if (method == u"sql")
        open_query_dialog(QStringLiteral("asql"), g, col);
    else if (method == u"setsqlvisibility")
        open_column_chooser(g, col, 4);
    else if (method == u"selectquery")
        selectquery(g, col);
    else if (method == u"selectquery2")
        selectquery2(g, col, c.locolumn);
    else if (method == u"selectquery20")
        selectquery20(g, col);
    else if (method == u"selectquery3")
        selectquery3(g, col, c.value, QString());
    else if (method == u"selectquery30")
        selectquery3(g, col, c.value, QStringLiteral("<>"));
    else if (method == u"selectquery31")
        selectquery31(g, col, c.value, QStringLiteral(">"), g.RecordSource());
    else if (method == u"selectquery32")
        selectquery32(g, col, c.seltext, QStringLiteral(">"), g.RecordSource());
    else if (method == u"selectquery43")
        selectquery43(g, col, c.selstart, 1);
    else if (method == u"selectquery44")
        selectquery44(g, col, c.value);
    else if (method == u"selectquery5")
        selectquery5(g, col, c.seltext);
    else if (method == u"selectquery6")
        selectquery6(g, col, c.value, 1);
    else if (method == u"selectquery7")
        selectquery7(g, col, c.seltext, 1);
    else if (method == u"selectquery8")
        selectquery8(g, col, c.value, 1);
    else
        open_query_dialog(QStringLiteral("asql"), g, col);  // the rest need the menu's mother table
}

}  // namespace

// Has to run before open_query_dialog, which asks for the forms by these names, and before the
// grid's own selection methods can reach this code.
void register_query_forms() {
    grid::set_selection_handler(grid_selection);
    ui::forms().register_form(QStringLiteral("asql"), [] { return new sql; });
    ui::forms().register_form(QStringLiteral("asql3"), [] { return new sql3; });
    ui::forms().register_form(QStringLiteral("a1sqlgroup"), [] { return new csetsqlvisibility; });
}

}  // namespace query
