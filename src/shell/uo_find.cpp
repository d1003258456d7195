/*
 * Lets the user pick one row of a list cursor by typing into txtUO, and keeps the chosen
 * identifier in uo_id. The first GotFocus copies and indexes the list; typing then runs ViewUO,
 * which looks for a match, and leaving the box settles the text and calls UpdateData. The list
 * cursor's position is shared state: ViewUO, GotFocus and txtUO_DblClick move it, and
 * txtUO_LostFocus takes the name from the row it stands on. IsFind, set by txtUO_DblClick and
 * cleared by the next GotFocus, suspends both the live search and the leave handling.
 */
#include "shell/uo_find.h"

#include "core/error.h"
#include "core/vars.h"
#include "server/connection.h"
#include "shell/baseform.h"
#include "shell/csfw.h"
#include "tables/cursor.h"
#include "tables/literal.h"
#include "tables/session.h"
#include "ui/form.h"
#include "ui/key_codes.h"

#include <QEvent>
#include <QKeyEvent>

namespace shell {

uo_find::uo_find(QWidget* parent) : vcnt(parent) {
    setObjectName(QStringLiteral("uo_find"));
    setFrameShape(QFrame::NoFrame);
    const QString status = QStringLiteral("Для смены покупателя щелкните дважды мышкой или нажмите клавишу ENTER");
    txtUO = new txtbase(this);
    txtUO->setObjectName(QStringLiteral("txtUO"));
    txtUO->lshortcutmenuenabled = false;
    txtUO->setStatusTip(status);
    txtName = new txtbase(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setEnabled(false);
    txtName->setFocusPolicy(Qt::NoFocus);
    txtName->setStatusTip(status);
    txtName->hide();
    cmdSelUO = new button(this);
    cmdSelUO->setObjectName(QStringLiteral("cmdSelUO"));
    cmdSelUO->setText(QString());
    // Without a focus policy a click on the button does not take focus from txtUO, so it does not
    // trigger the leave handling.
    cmdSelUO->setFocusPolicy(Qt::NoFocus);
    cmdSelUO->setStatusTip(QStringLiteral("Вызов справочника контрагентов"));
    cmdSelUO->setToolTip(QStringLiteral("Вызов справочника контрагентов"));
    lblF2S = new labelbase(this);
    lblF2S->setObjectName(QStringLiteral("lblF2S"));
    lblF2S->setText(QStringLiteral("(F2)"));
    lblF2S->hide();
    lblNameTUO = new labelbase(this);
    lblNameTUO->setObjectName(QStringLiteral("lblNameTUO"));
    lblNameTUO->setText(QStringLiteral("Контрагент"));
    txtUO->installEventFilter(this);
    // textEdited is emitted for the user's edits but not for setText, so text set that way starts
    // no search.
    connect(txtUO, &QLineEdit::textEdited, this, [this] {
        txtName->show();
        if (!IsFind) {
            set_lines(true);
            ViewUO();
        }
    });
    connect(cmdSelUO, &QPushButton::clicked, this, [this] {
        txtUO_DblClick();
        txtUO->setFocus();
    });
    // Looked up at each call, so the control can be built before the application object exists;
    // until then the answer is null and fetch fails.
    connection = []() -> server::Connection* {
        if (!app_object_exists()) return nullptr;
        auto* a = qobject_cast<csfw*>(core::vars().get(QStringLiteral("oApp")).as_object());
        return a ? a->connection() : nullptr;
    };
}

tables::Session& uo_find::session() const {
    if (ui::Form* f = host_form(this)) return tables::session(f->data_session());
    return tables::current_session();
}

tables::Cursor* uo_find::list() const { return session().cursor(cursoruo); }

// With txtUO at y = 5 and 20 high, one line makes the control 25 high. Two lines put txtName at 26
// and make the height 46, which leaves room for a second box of equal height.
void uo_find::set_lines(bool two) {
    two_lines_ = two;
    const int h = txtUO->height();
    txtName->move(txtUO->x(), txtUO->y() + h + 1);
    resize(width(), txtUO->y() + (two ? 2 * h + 1 : h));
}

void uo_find::Init() {
    set_lines(false);
    if (!caption.isEmpty()) lblNameTUO->setText(caption);
    if (cursoruo.isEmpty()) cursoruo = QStringLiteral("ListUO");
}

// txtName is left out because it only displays the match and stays disabled either way.
void uo_find::enabled_assign(bool on) {
    setEnabled(on);
    txtUO->setEnabled(on);
    cmdSelUO->setEnabled(on);
}

// Indexes whatever work area is selected, not cursoruo by name, so the list has to be selected
// first, as GotFocus does with its copy. The search and seek methods rely on these tag names.
void uo_find::GetUO() {
    tables::Session& s = session();
    tables::Cursor* c = s.cursor(s.selected_area());
    if (!c) return;
    c->index_on(QStringLiteral("UO_ID"), QStringLiteral("IX_ID"));
    c->index_on(QStringLiteral("UO_KOD"), QStringLiteral("IX_KOD"));
    c->index_on(QStringLiteral("Name"), QStringLiteral("IX_NAME"));
}

void uo_find::ViewUO() {
    tables::Cursor* c = list();
    const QString typed = txtUO->text();
    if (typed.trimmed().isEmpty() || !c) {
        txtName->clear();
        uo_id = 0;
        return;
    }
    const QString t = typed.trimmed().toUpper();
    // Stars on both sides match the typed piece anywhere: 15 finds the codes 15, 115 and 1502.
    const QString pattern = tables::literal(u'*' + t + u'*');
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // Input counts as a code only if the number prints back exactly as typed. "15" searches codes,
    // while "015" or " 15" searches names, so a leading blank is a way to look for digits within a
    // name.
    const bool by_code = ok && QString::number(n) == t && !typed.startsWith(u' ');
    bool found = false;
    if (by_code) {
        c->set_order(QStringLiteral("IX_KOD"));
        found = c->locate(QStringLiteral("LIKE(%1, ALLTRIM(STR(UO_KOD, 20)))").arg(pattern));
    } else {
        c->set_order(QStringLiteral("IX_NAME"));
        found = c->locate(QStringLiteral("LIKE(%1, UPPER(ALLTRIM(Name)))").arg(pattern));
    }
    if (found) {
        // Format 'f' with no decimals keeps long codes whole; the default would show 1234567 as
        // 1.23457e+06.
        txtName->setText(QString::number(c->value(QStringLiteral("UO_KOD")).as_double(), 'f', 0) +
                         QStringLiteral("  ") + c->value(QStringLiteral("Name")).as_string().trimmed());
        uo_id = c->value(QStringLiteral("UO_ID")).as_double();
    } else {
        txtName->clear();
        uo_id = 0;
    }
}

// False means no connection or a failed call. An object the server does not return is still true,
// with an empty row, so callers test the row separately.
bool uo_find::fetch(double id, std::vector<core::Value>& row) {
    server::Connection* con = connection ? connection() : nullptr;
    if (!con) return false;
    server::Rows rows;
    server::Params p;
    p.set(QStringLiteral("id"), core::Value::number(id));
    if (!con->execute(QStringLiteral("EXEC UO_GeUO ?id"), p.binder(), &rows)) return false;
    row = rows.rows.empty() ? std::vector<core::Value>{} : rows.rows.front();
    return true;
}

bool uo_find::AddUO(double lnUO_ID) {
    std::vector<core::Value> row;
    if (!fetch(lnUO_ID, row)) return false;
    // Values go in by position, so the server's columns must come in the order of the list's
    // fields. An empty row adds nothing and still answers true.
    if (tables::Cursor* c = list(); c && !row.empty()) c->append(row);
    return true;
}

bool uo_find::ReloadUO(double lnUO_ID) {
    std::vector<core::Value> row;
    if (!fetch(lnUO_ID, row)) return false;
    tables::Cursor* c = list();
    // Overwrites the list's current row without seeking lnUO_ID, so the caller must already stand
    // on that object. The shorter of the field list and the row sets how many values are copied.
    if (c && !row.empty() && !c->eof()) {
        for (int i = 0; i < c->field_count() && i < static_cast<int>(row.size()); ++i) c->replace(i, row[i]);
    }
    return true;
}

void uo_find::UpdateData() {
    if (on_update) on_update(this);
}

void uo_find::GotFocus() {
    tables::Session& s = session();
    if (isfirstgotfocus) {
        if (tables::Cursor* handed = s.cursor(cursoruo)) {
            cursororg = cursoruo;
            // Takes the first free number: with ListUO0 and ListUO1 in use the copy becomes
            // ListUO2, so several controls can share one source list.
            int n = 0;
            while (s.used(cursoruo + QString::number(n))) ++n;
            const QString copy = cursoruo + QString::number(n);
            tables::Cursor& c = s.create_cursor(copy, handed->fields());
            // The copying loop runs the handed cursor to its end, so its record is remembered and
            // restored for its other users. 0 marks a cursor that was already at the end.
            const qint64 here = handed->eof() ? 0 : handed->recno();
            for (handed->go_top(); !handed->eof(); handed->skip(1)) c.append(handed->scatter());
            if (here > 0) handed->go(here);
            cursoruo = copy;
            s.select(copy);
        }
        GetUO();
        isfirstgotfocus = false;
    }
    const int area = s.selected_area();
    if (!IsFind) {
        tables::Cursor* c = list();
        if (!uo_id_field.isEmpty() && c) {
            // Selecting the table lets a bare field name in uo_id_field be read from its current
            // row; the work area saved above is restored before leaving.
            if (!uo_id_table.isEmpty() && s.used(uo_id_table)) s.select(uo_id_table);
            const core::Value bound = tables::evaluate(uo_id_field, &s, s.cursor(s.selected_area()));
            oldvalue = bound.as_double();
            c->set_order(QStringLiteral("IX_ID"));
            // An identifier missing from the list falls back to the first row by UO_ID. uo_id then
            // follows that row, while oldvalue keeps the bound value.
            if (!c->seek(core::Value::number(oldvalue))) c->go_top();
        }
        if (c && !c->eof()) uo_id = c->value(QStringLiteral("UO_ID")).as_double();
    } else {
        // Coming back from a catalogue call leaves uo_id and the list position as they are and
        // only turns normal handling on again.
        IsFind = false;
    }
    s.select(area);
    txtUO->setFocus();
}

void uo_find::txtUO_LostFocus() {
    // Comes before the IsFind exit so that the form gets its key preview setting back in either
    // case.
    if (ui::Form* f = host_form(this)) f->set_key_preview(OldKeyPreview);
    if (IsFind) return;
    tables::Cursor* c = list();
    // An emptied box means no object. Otherwise the typed piece gives way to the full name of the
    // current row, and stays as typed if the list is at its end.
    if (txtUO->text().trimmed().isEmpty())
        uo_id = 0;
    else if (c && !c->eof())
        txtUO->set_value(core::Value::text(c->value(QStringLiteral("Name")).as_string().trimmed()));
    set_lines(false);
    lblF2S->hide();
    txtName->hide();
    // Called on each such leave without comparing with oldvalue, unlike LostFocus, so the owner's
    // handler must bear repeated calls with the same choice.
    UpdateData();
}

void uo_find::LostFocus() {
    if (!IsFind && oldvalue != uo_id) UpdateData();
}

void uo_find::txtUO_DblClick() {
    tables::Cursor* c = list();
    double id = 0;
    if (!uo_id_field.isEmpty()) {
        // An expression that cannot be evaluated counts as unbound; the identifier is then taken
        // from the list's current row.
        try {
            id = tables::evaluate(uo_id_field, &session(), nullptr).as_double();
        } catch (const core::Error&) {
            id = 0;
        }
    }
    if (id == 0 && c && !c->eof()) id = c->value(QStringLiteral("UO_ID")).as_double();
    if (c) {
        c->set_order(QStringLiteral("IX_ID"));
        c->seek(core::Value::number(id));
    }
    IsFind = true;
    // The catalogue of objects is not part of this program: the call yields no choice.
}

void uo_find::Destroy() {
    // Once GotFocus has made a copy, cursoruo names that copy, so the list recorded in cursororg
    // stays open.
    if (list()) session().close(cursoruo);
}

bool uo_find::eventFilter(QObject* o, QEvent* e) {
    if (o == txtUO) {
        if (e->type() == QEvent::FocusIn) {
            // Saved on entry for txtUO_LostFocus to give back; the two events have to stay paired.
            if (ui::Form* f = host_form(this)) OldKeyPreview = f->key_preview();
            lblF2S->show();
        } else if (e->type() == QEvent::FocusOut) {
            txtUO_LostFocus();
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            txtUO_DblClick();
        } else if (e->type() == QEvent::KeyPress) {
            const ui::KeyCode k = ui::key_code(*static_cast<QKeyEvent*>(e));
            if ((k.code == -1 && k.modifier == 0) || (k.code == 6 && k.modifier == ui::KM_CTRL)) {
                cmdSelUO->click();
                // Consumes the key so that the text box does not also act on it. The focus and
                // mouse events above fall through and still reach the box.
                return true;
            }
        }
    }
    return vcnt::eventFilter(o, e);
}

}  // namespace shell
