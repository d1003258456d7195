// What the user does with the tree window's tree: clicks that drive the
// main window, check marks collected for it, the record menu and the
// collapse and expand buttons.
#include "filetools/tree_window.h"

#include "core/error.h"
#include "core/vars.h"
#include "suite/suite_log.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"
#include "ui/shortcut_menu.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

namespace filetools {

// Looks the record up in the audit table by cod and copies the fields refresh_node and
// tree_mouse_down need; the other members of out keep what they held. A cod of 0 belongs to no
// record and is refused at once. On false out is untouched. The lookup moves the table's current
// record.
bool treebrow::seek_record(qint64 cod, TrudRecord* out) const {
    if (cod == 0) return false;
    tables::Cursor& c = audit_table();
    // The seek goes by the active order, so another order left on the table would make it look for
    // a cod among other keys. The order stays on cod afterwards.
    if (c.order_tag().compare(QStringLiteral("cod"), Qt::CaseInsensitive) != 0) c.set_order(QStringLiteral("cod"));
    if (!c.seek(core::Value::number(double(cod)))) return false;
    auto text = [&](const char* f) {
        const int i = c.field_index(QLatin1String(f));
        // A table without the field gives an empty text instead of an error; zakl falls back to 0
        // the same way below.
        return i < 0 ? QString() : c.value(i).as_string();
    };
    out->cod = cod;
    out->name = text("name");
    out->priz = text("priz").trimmed();
    out->tabl_str = text("tabl_str");
    const int iz = c.field_index(QStringLiteral("zakl"));
    out->zakl = iz < 0 ? 0 : c.value(iz).as_double();
    return true;
}

// Brings one node in line with the table as it is now, without rebuilding the tree. A key that has
// left the tree, or whose record is not found, changes nothing. A status that has no image leaves
// the old picture in place.
void treebrow::refresh_node(const QString& key) {
    TrudRecord r;
    if (!perenTree_->has_node(key) || !seek_record(cod_of_key(key), &r)) return;
    if (const QString img = status_image(r.priz); !img.isEmpty()) perenTree_->set_node_image(key, img);
    perenTree_->set_node_text(key, r.name.trimmed());
    perenTree_->set_node_back_color(key, edit_colour(r.zakl));
    perenTree_->viewport()->update();
}

void treebrow::node_click(const QString& key) {
    core::ErrorScope silent(core::ErrorMode::Silencing);
    core::Steps step(QStringLiteral("perenost.perentree.nodeclick"));
    // 1
    oletree = key;
    // 2: the same node in the stored pane, and that pane's own click handling.
    step(QStringLiteral("main window pane"), [&] {
        // The form's name and the pane's path are joined and split at the dots to walk down to the
        // pane. An object of another type comes out as null, which ends this step but not the ones
        // after it.
        auto* pane = qobject_cast<ui::KeyedTree*>(ui::resolve_object((fform + u'.' + main_pane_path()).split(u'.')));
        if (!pane) return;
        // click_selected takes no key, so the node has to be selected before the pane's click
        // handling is set off.
        if (pane->has_node(key)) pane->select_key(key);
        pane->click_selected();
    });
    // 4: the bold mark follows the last click.
    step(QStringLiteral("bold"), [&] {
        // mmoletree2 is a node index counted from 1; 0 stands for no mark yet. A rebuilt tree may
        // be shorter than the remembered index, hence the upper bound. The old mark goes before
        // the new one is set: the other way round, a second click on the same node would end with
        // no bold at all.
        if (mmoletree2 >= 1 && mmoletree2 <= perenTree_->node_count())
            perenTree_->set_node_bold(perenTree_->key_at_index(mmoletree2), false);
        if (perenTree_->has_node(key)) {
            mmoletree2 = perenTree_->node_index(key);
            perenTree_->set_node_bold(key, true);
        }
    });
    // 5
    step(QStringLiteral("refresh node"), [&] { refresh_node(key); });
}

// Page 2 collects its marks in cselect3, any other page in cselect4. A check appends a row
// describing the node, an uncheck deletes the rows with its key, and the main window gets the new
// state through CHEK_NODE after the rows are dealt with.
void treebrow::node_check(const QString& key, bool checked) {
    core::ErrorScope silent(core::ErrorMode::Silencing);
    core::Steps step(QStringLiteral("perenost.perentree.nodecheck"));
    const QString cursor = actipageframe == 2 ? cselect3 : cselect4;
    step(QStringLiteral("checked nodes"), [&] {
        tables::Cursor& c = tables::session(data_session()).get(cursor);
        if (checked) {
            // A key with cod 0 is recorded under root_key rather than being asked for a parent.
            const QString parent = cod_of_key(key) == 0 ? root_key : perenTree_->parent_key(key);
            c.append(QHash<QString, core::Value>{
                {QStringLiteral("Parent"), core::Value::text(parent)},
                {QStringLiteral("Key"), core::Value::text(key)},
                {QStringLiteral("Index"), core::Value::number(perenTree_->node_index(key), 5, 0)},
                {QStringLiteral("Name"), core::Value::text(perenTree_->node_text(key))}});
        } else {
            c.scan(QString(), [&](tables::Cursor& r) {
                // Trimmed so that blanks padding the stored key do not spoil the comparison. The
                // callback does not stop at a match, so a key that was appended twice loses both
                // rows.
                if (r.value(QStringLiteral("Key")).as_string().trimmed() == key) r.delete_record();
                return true;
            });
        }
    });
    step(QStringLiteral("CHEK_NODE"),
         [&] { ui::set_member(main_window(), QStringLiteral("CHEK_NODE"), core::Value::logical(checked)); });
}

// Reads the selected record afresh, updates its node, and for the right button offers the record
// menu when zakl is 0 or a notice that the record is being edited when it is not. eventFilter
// calls it with 2.
void treebrow::tree_mouse_down(int button) {
    core::ErrorScope silent(core::ErrorMode::Silencing);
    core::Steps step(QStringLiteral("perenost.perentree.mousedown"));
    // 1: the globals the main window's action reads.
    core::Vars& v = core::vars();
    // A global that exists keeps its value; just the absent ones are created, as false.
    for (const char* g : {"lcbotype", "lcMemo", "lOrder", "IsEnter", "l_tform"})
        if (!v.exists(QLatin1String(g))) v.declare_public(QLatin1String(g), core::Value::logical(false));
    // 2: kept below the other windows while the menu or the notice is up.
    const bool was_on_top = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    auto keep_below = [&](bool below) {
        // Lowering makes sense for a top-level window alone; embedded in another widget the form
        // stays where it is.
        if (!isWindow()) return;
        if (below) lower();
    };
    keep_below(true);
    // 3
    const QString key = perenTree_->selected_key();
    TrudRecord r;
    bool found = false;
    // zakl decides below between menu and notice, so it is taken from the table at the moment of
    // the press and not from rows_, which date from the last build.
    step(QStringLiteral("record"), [&] { found = seek_record(cod_of_key(key), &r); });
    if (found) refresh_node(key);
    // 4
    if (button == 2) {
        if (r.zakl == 0) {
            step(QStringLiteral("actipageframe"), [&] {
                ui::set_member(main_window(), QStringLiteral("actipageframe"), core::Value::number(actipageframe));
            });
            ui::ShortcutMenu menu(QStringLiteral("perenost"));
            struct Bar {
                int number;
                const char* prompt;
                const char* picture;
            };
            // The number is what order1 receives, not the place in the menu: the third entry sends
            // 23. Entries may change places freely, but another number asks for another action.
            static const Bar bars[] = {
                {9, "   Добавить запись ... ", "GRAPHICS\\dblview.bmp"},
                {10, "   Просмотреть запись ... ", "GRAPHICS\\PREVIEW.BMP"},
                {23, "   Просмотр фотокопии ... ", "GRAPHICS\\LOCATE.BMP"},
                {24, "   Просмотр файла ... ", "GRAPHICS\\Webfile.ico"},
                {11, "   Переместить запись ...", "GRAPHICS\\PASTE.BMP"},
                {12, "   Скопировать запись ...", "GRAPHICS\\COPY.BMP"},
                {13, "   Удалить группу (запись) ...", "GRAPHICS\\DELETE.BMP"},
            };
            // Stays 0 when the menu is closed without a choice. The handlers just store a number,
            // and order1 runs after popup has returned, so this relies on popup blocking until the
            // menu is gone.
            int chosen = 0;
            for (const Bar& b : bars) {
                ui::MenuBar& m = menu.add(QString::fromUtf8(b.prompt), [&chosen, n = b.number] { chosen = n; });
                m.picture = QLatin1String(b.picture);
            }
            menu.popup(QCursor::pos());
            if (chosen > 0) {
                suite::log_call(QStringLiteral("treebrow"), QStringLiteral("order1"),
                                {{QStringLiteral("bar"), chosen}, {QStringLiteral("key"), key}});
                step(QStringLiteral("order1"), [&] {
                    ui::call_member(main_window(), QStringLiteral("order1"),
                                    {core::Value::number(1), core::Value::number(chosen), core::Value::number(1),
                                     core::Value::number(1), core::Value::logical(true), core::Value::text(cselect3),
                                     core::Value::text(cselect4)});
                });
            }
        } else {
            if (was_on_top) raise();
            step(QStringLiteral("RMOK2"), [&] {
                ui::forms().open(QStringLiteral("RMOK2"), {core::Value::text(QStringLiteral("Запись редактируется")),
                                                           core::Value::text(QStringLiteral("Сетевое сообщение"))});
            });
        }
    }
    // 5
    if (was_on_top) raise();
}

// Repeats the search as if Enter (13) were pressed. The selected key is kept in a local copy,
// since oletree is a member the rebuild can reach, and is selected again if the new rows still
// contain it.
void treebrow::refresh_tree() {
    oletree = perenTree_->selected_key();
    const QString keep = oletree;
    setUpdatesEnabled(false);
    poisk_keypress(13, 0);
    setUpdatesEnabled(true);
    if (perenTree_->has_node(keep)) perenTree_->select_key(keep);
}

// The selected node may sit inside a branch that has just closed, so the selection moves to the
// root. Hiding the tree meanwhile spares a repaint for each node.
void treebrow::collapse_tree() {
    perenTree_->setUpdatesEnabled(false);
    perenTree_->hide();
    perenTree_->collapse_all_nodes();
    perenTree_->show();
    perenTree_->setUpdatesEnabled(true);
    perenTree_->select_key(root_key);
    perenTree_->ensure_visible(root_key);
    perenTree_->setFocus();
}

// Expands from the selected node's index to the last index, not just the selected branch: with
// node 12 of 50 selected, 12 to 50 open and 1 to 11 stay as they are. Without a selection it
// starts at 1.
void treebrow::expand_tree() {
    ui::prompts().wait(QStringLiteral("ждите, идет работа"));
    const QString sel = perenTree_->selected_key();
    const int from = sel.isEmpty() ? 1 : perenTree_->node_index(sel);
    perenTree_->setUpdatesEnabled(false);
    perenTree_->hide();
    for (int i = from; i <= perenTree_->node_count(); ++i)
        perenTree_->set_node_expanded(perenTree_->key_at_index(i), true);
    perenTree_->show();
    perenTree_->setUpdatesEnabled(true);
    ui::prompts().wait_clear();
    if (!sel.isEmpty()) {
        perenTree_->select_key(sel);
        perenTree_->ensure_visible(sel);
    }
    perenTree_->setFocus();
}

// Key presses arrive at the tree itself but mouse presses at its viewport, so the two are watched
// on different objects. Returning true keeps the event from the tree.
bool treebrow::eventFilter(QObject* o, QEvent* e) {
    if (o == perenTree_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            close_window();
            return true;
        }
    }
    if (o == perenTree_->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        const int b = m->button() == Qt::RightButton ? 2 : m->button() == Qt::MiddleButton ? 4 : 1;
        // The queued call has this window as its context, so Qt drops it if the window is
        // destroyed before it runs.
        if (b == 2) {
            // Handled after the press: the right button does not move the selection.
            QMetaObject::invokeMethod(
                this, [this] { tree_mouse_down(2); }, Qt::QueuedConnection);
            return true;
        }
    }
    return ui::Form::eventFilter(o, e);
}

}  // namespace filetools
