// The file manager's place, cascade and layout, its splitter, activation,
// keys and closing.
#include "filetools/filer.h"

#include "core/cancel.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "filetools/file_list.h"
#include "filetools/file_open.h"
#include "filetools/picture_page.h"
#include "filetools/rich_text_box.h"
#include "tables/session.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace filetools {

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

}  // namespace filetools
