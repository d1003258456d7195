/*
 * Marks records by writing 1 or 0 into a numeric field, and provides two button bars for forms.
 * cmdselrecord turns its buttons into selrec modes and passes them to the form's select_records
 * object. main_toolbar instead calls operations of its host form by name and enables its buttons
 * from the form's properties and the cursor's position. All of them find their data session
 * through the form that holds them, so they depend on their place in the object tree.
 */
#include "shell/select_records.h"

#include "core/error.h"
#include "core/cancel.h"
#include "shell/aform.h"
#include "tables/cursor.h"
#include "tables/expr.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/graphics.h"
#include "ui/members.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace shell {

namespace {

// The search starts at the object itself and the nearest form wins; an object outside any form
// gets the current session.
tables::Session& session_of(const QObject* o) {
    for (const QObject* p = o; p; p = p->parent()) {
        if (auto* f = qobject_cast<const ui::Form*>(p)) return tables::session(f->data_session());
    }
    return tables::current_session();
}

// Puts the selected work area back when it goes.
struct AreaKeeper {
    tables::Session& s;
    int area;
    explicit AreaKeeper(tables::Session& session) : s(session), area(session.selected_area()) {}
    // Runs on every way out of the scope, an exception included.
    ~AreaKeeper() { s.select(area); }
};

bool numeric_type(char t) { return t == 'N' || t == 'I' || t == 'F' || t == 'Y' || t == 'B'; }

cmdformtoolbar* tool_button(QWidget* parent, const char* name, const QString& picture, const QString& status,
                            const QString& tip) {
    auto* b = new cmdformtoolbar(parent);
    b->setObjectName(QLatin1String(name));
    b->setProperty("Picture", picture);
    b->setIcon(ui::graphic(picture));
    b->setStatusTip(status);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::ClickFocus);  // skipped by Tab
    // The parent must already have its layout, which is why both bars create theirs before the
    // first button.
    parent->layout()->addWidget(b);
    return b;
}

// A null object and a missing property both read as false.
bool truthy(const QObject* o, const char* name) { return o && o->property(name).toBool(); }

}  // namespace

select_records::select_records(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("SRec")); }

// Returns false when the key is blank, the area can't be selected, the cursor is absent or at its
// end, or the field isn't numeric. Otherwise it works through the mode and returns true, even if
// the guard let no record pass.
bool select_records::selrec(const core::Value& lcKeyField, const core::Value& lnMode, const core::Value& lcAlias,
                            const core::Value& lcGuard) {
    if (!lcKeyField.is_text() || lcKeyField.as_string().trimmed().isEmpty()) return false;
    // Without a numeric mode the current record is toggled.
    const int mode = lnMode.is_numeric() ? static_cast<int>(lnMode.as_int()) : SEL_TOGGLE;
    tables::Session& s = session_of(this);
    // Must be read before the alias is selected, since it is the area to go back to.
    const int remembered = s.selected_area();
    try {
        if (lcAlias.is_text() && !lcAlias.as_string().trimmed().isEmpty())
            s.select(lcAlias.as_string().trimmed());
        else if (lcAlias.is_numeric() && lcAlias.as_int() > 0)
            s.select(static_cast<int>(lcAlias.as_int()));
    } catch (const core::Error&) {
        return false;
    }
    tables::Cursor* c = s.cursor(s.selected_area());
    const QString key = lcKeyField.as_string().trimmed();
    const int fi = c ? c->field_index(key) : -1;
    if (!c || c->eof() || fi < 0 || !numeric_type(c->field_type(fi))) return false;

    tables::Expr guard;
    if (lcGuard.is_text() && !lcGuard.as_string().trimmed().isEmpty()) {
        try {
            // Only a logical expression becomes the guard. With another type, or one that raises
            // an error here, the guard stays invalid and each record passes.
            if (tables::type_of(lcGuard.as_string(), &s, c) == QLatin1String("L"))
                guard = tables::Expr::parse(lcGuard.as_string());
        } catch (const core::Error&) {}
    }
    AreaKeeper keep{s};
    // The keeper was built after the switch and so holds the alias's area; this replaces it with
    // the caller's.
    keep.area = remembered;
    core::EscInterrupts esc;
    auto passes = [&] { return !guard.valid() || guard.test(&s, c); };
    auto set = [&](double v) { c->replace(fi, core::Value::number(v, c->field_width(fi), c->field_decimals(fi))); };
    // Any value other than 0 counts as marked: 0 becomes 1, while 1 or 5 becomes 0.
    auto toggle = [&] { set(c->field_value(fi).as_double() == 0 ? 1 : 0); };
    // Visits the records in the cursor's order and leaves it at the end, so the modes that use it
    // go back to the current record themselves.
    auto each = [&](const std::function<void()>& body) {
        for (c->go_top(); !c->eof(); c->skip(1)) {
            core::poll_cancel();
            if (passes()) body();
        }
    };
    // Taken before any loop moves the cursor.
    const qint64 current = c->recno();
    switch (mode) {
        case SEL_TOGGLE:
            if (passes()) toggle();
            c->go(current);
            break;
        case SEL_ALL:
            each([&] { set(1); });
            c->go(current);
            break;
        case SEL_NONE:
            each([&] { set(0); });
            c->go(current);
            break;
        case SEL_REVERSE:
            each(toggle);
            c->go(current);
            break;
        case SEL_TOGGLE_UP:
            if (passes()) toggle();
            c->skip(-1);
            // Stepping up from the first record lands before it, so the cursor is put back on the
            // first.
            if (c->bof()) c->go_top();
            break;
        case SEL_TOGGLE_DOWN:
            if (passes()) toggle();
            c->skip(1);
            // Stepping down from the last record reaches the end, so the cursor returns to the
            // last one, and the next call finds a record.
            if (c->eof()) c->go_bottom();
            break;
        case SEL_TO_TOP:
            // Marks from the first record through the current one. With records 1 to 5 in order
            // and 3 current, 1, 2 and 3 are set and the cursor ends on 1. The stop test follows
            // the marking, so the current record is included, and it ends the loop even if the
            // guard rejects that record.
            for (c->go_top(); !c->eof(); c->skip(1)) {
                core::poll_cancel();
                if (passes()) set(1);
                if (c->recno() == current) break;
            }
            c->go_top();
            break;
        case SEL_TO_BOTTOM:
            // The mirror case: with 3 current, records 3, 4 and 5 are set and the cursor ends on
            // 5. Marks above the current record stay as they are.
            for (c->go(current); !c->eof(); c->skip(1)) {
                core::poll_cancel();
                if (passes()) set(1);
            }
            c->go_bottom();
            break;
        // An unknown mode writes nothing, yet the form is still refreshed and the result is true.
        default: break;
    }
    // Refreshes only the nearest aform above. The caller's work area comes back after this, when
    // the keeper goes at the return.
    for (QObject* p = parent(); p; p = p->parent()) {
        if (auto* f = qobject_cast<aform*>(p)) {
            f->RefreshForm();
            break;
        }
    }
    return true;
}

cmdselrecord::cmdselrecord(QWidget* parent) : vcnt(parent) {
    setObjectName(QStringLiteral("cmdselrecord"));
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cmdSel = tool_button(this, "cmdSel", QStringLiteral("clip1.bmp"), {}, QStringLiteral("Выделить / снять (пробел)"));
    cmdSelAll = tool_button(this, "cmdSelAll", QStringLiteral("clip2.bmp"), {}, QStringLiteral("Выделить все (+)"));
    cmdUnSelAll =
        tool_button(this, "cmdUnSelAll", QStringLiteral("clip3.bmp"), {}, QStringLiteral("Не выделить ВСЕ (-)"));
    cmdRevAll = tool_button(this, "cmdRevAll", QStringLiteral("clip4.bmp"), {}, QStringLiteral("Обратить (*)"));
    connect(cmdSel, &QPushButton::clicked, this, [this] { run(SEL_TOGGLE); });
    connect(cmdSelAll, &QPushButton::clicked, this, [this] { run(SEL_ALL); });
    connect(cmdUnSelAll, &QPushButton::clicked, this, [this] { run(SEL_NONE); });
    connect(cmdRevAll, &QPushButton::clicked, this, [this] { run(SEL_REVERSE); });
}

// Looks for the name that the select_records constructor gives itself; renaming that object breaks
// the link. A library already set is kept.
void cmdselrecord::Init() {
    if (ClasSelLib) return;
    if (ui::Form* f = host_form(this)) ClasSelLib = f->findChild<select_records*>(QStringLiteral("SRec"));
}

// Tries the lookup again when none was found earlier, so the form may get its SRec after this bar
// was set up. Without one the click does nothing.
void cmdselrecord::run(int mode) {
    if (!ClasSelLib) Init();
    if (!ClasSelLib) return;
    ClasSelLib->selrec(core::Value::text(FieldSel), core::Value::number(mode), core::Value::text(CursorForSel));
}

// The four buttons go on or off together. They need a library, a field name and a cursor that
// stands on a record.
void cmdselrecord::Refresh() {
    bool on = false;
    if (ClasSelLib && !FieldSel.trimmed().isEmpty() && !CursorForSel.trimmed().isEmpty()) {
        tables::Cursor* c = session_of(this).cursor(CursorForSel.trimmed());
        on = c && !c->eof();
    }
    for (auto* b : {cmdSel, cmdSelAll, cmdUnSelAll, cmdRevAll}) b->setEnabled(on);
}

main_toolbar::main_toolbar(QWidget* parent) : vcnt(parent) {
    setObjectName(QStringLiteral("main_toolbar"));
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The operation is held as a bare pointer until the click, so pass string literals only.
    // then_refresh is for the moves, which change which of the four navigation buttons make sense.
    auto add = [this](const char* name, const char* picture, const QString& status, const QString& tip,
                      const char* operation, bool then_refresh = false) {
        cmdformtoolbar* b = tool_button(this, name, QLatin1String(picture), status, tip);
        connect(b, &QPushButton::clicked, this, [this, operation, then_refresh] {
            call(operation);
            if (then_refresh) Refresh();
        });
        return b;
    };
    cmdNew =
        add("cmdNew", "new.bmp", QStringLiteral("Добавить (Insert)"), QStringLiteral("Добавить (Insert)"), "AddNew");
    cmdFind = add("cmdFind", "filtr.bmp", {}, QStringLiteral("Отбор данных с сервера (Ctrl + F)"), "FindRec");
    cmdReLoad = add("cmdReLoad", "", {}, QStringLiteral("Перечитать с сервера  (Ctrl + R)"), "ReLoad");
    cmdReLoad->installEventFilter(this);  // a right click calls SetTime
    CmdPrint =
        add("CmdPrint", "print.bmp", QStringLiteral("Печать (Ctrl+P)"), QStringLiteral("Печать (Ctrl+P)"), "PReport");
    cmdFirst = add("cmdFirst", "frsrec_s.bmp", QStringLiteral("Первая (Ctrl+Home)"),
                   QStringLiteral("Первая (Ctrl+Home)"), "First", true);
    cmdToExcel =
        add("cmdToExcel", "", QStringLiteral("Экспорт в EXCEL"), QStringLiteral("Экспорт в EXCEL"), "ExpToExcel");
    cmdEdit =
        add("cmdEdit", "wzedit.bmp", QStringLiteral("Редактирование"), QStringLiteral("Редактирование (F4)"), "Edit");
    cmdClose = add("cmdClose", "close.bmp", QStringLiteral("Закрыть (Ctrl+F4)"), QStringLiteral("Закрыть (Ctrl+F4)"),
                   "ReleaseForm");
    cmdSave =
        add("cmdSave", "save.bmp", QStringLiteral("Сохранить (Ctrl+S)"), QStringLiteral("Сохранить (Ctrl+S)"), "Save");
    cmdUndo = add("cmdUndo", "undo.bmp", QStringLiteral("Отменить изменения (Ctrl+U)"),
                  QStringLiteral("Отменить изменения (Ctrl+U)"), "Undo");
    cmdPrior = add("cmdPrior", "prvrec_s.bmp", QStringLiteral("Назад(Ctrl+Page Up)"),
                   QStringLiteral("Назад(Ctrl+Page Up)"), "Prior", true);
    cmdNext = add("cmdNext", "nxtrec_s.bmp", QStringLiteral("Вперед (Ctrl+Page Down)"),
                  QStringLiteral("Вперед (Ctrl+Page Down)"), "Next", true);
    cmdLast = add("cmdLast", "lstrec_s.bmp", QStringLiteral("Последняя (Ctrl+End)"),
                  QStringLiteral("Последняя (Ctrl+End)"), "Last", true);
    cmdDel =
        add("cmdDel", "delete.bmp", QStringLiteral("Удалить(Delete)"), QStringLiteral("Удалить(Delete)"), "Delete");
}

void main_toolbar::call(const char* operation) { call_if_there(host_form(this), QLatin1String(operation)); }

bool main_toolbar::eventFilter(QObject* o, QEvent* e) {
    if (o == cmdReLoad && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        call("SetTime");
        // Returning true ends the press here, so the button itself never sees it.
        return true;
    }
    return vcnt::eventFilter(o, e);
}

void main_toolbar::Refresh(const QString&) {
    ui::Form* f = host_form(this);
    tables::Session& s = session_of(this);
    const QString source = f ? f->property("SourceTable").toString().trimmed() : QString();
    const bool open = !source.isEmpty() && s.used(source);
    // The source's area stays selected after the refresh. If the source isn't open, the area
    // already selected serves for the end test below.
    if (open) s.select(source);
    tables::Cursor* c = s.cursor(s.selected_area());
    const bool at_end = !c || c->eof();
    // Qt property names are case-sensitive, so both spellings are tried.
    cmdToExcel->setEnabled(truthy(f, "lAllowExcel") || truthy(f, "lAllowEXCEL"));
    // Closing is allowed unless the form has a Closable property that is false.
    cmdClose->setEnabled(!f || !f->property("Closable").isValid() || f->property("Closable").toBool());
    cmdReLoad->setEnabled(truthy(f, "lAllowReload"));
    if (!open || at_end) {
        for (auto* b : {cmdFirst, cmdPrior, cmdNext, cmdLast}) b->setEnabled(false);
    } else {
        // The ends are found by going there, since under an index or filter they needn't be the
        // lowest and highest record numbers. In the order 7, 2, 9 with 7 current, First and Prior
        // go off while Next and Last stay on. With a single record all four go off.
        const qint64 here = c->recno();
        c->go_top();
        const qint64 first = c->recno();
        c->go_bottom();
        const qint64 last = c->recno();
        // Must come before anything else reads the cursor, or the user's position would be lost to
        // the last record.
        c->go(here);
        cmdFirst->setEnabled(here != first);
        cmdPrior->setEnabled(here != first);
        cmdNext->setEnabled(here != last);
        cmdLast->setEnabled(here != last);
    }
    // Editing also needs a current record, while adding one doesn't.
    cmdEdit->setEnabled(truthy(f, "lAllowEd") && !at_end);
    cmdNew->setEnabled(truthy(f, "lAllowNew"));
    cmdSave->setEnabled(f && !f->property("lAllowEdits").toBool());
    cmdUndo->setEnabled(f && !f->property("lAllowEdits").toBool());
    CmdPrint->setEnabled(truthy(f, "PrintEnabled"));
    cmdDel->setEnabled(truthy(f, "lAllowDelete"));
    cmdFind->setEnabled(truthy(f, "lAllowFind"));
}

}  // namespace shell
