/*
 * Shows a report's pages as a sheet of small pictures and returns the page the user clicks. Long
 * reports are split into page sets of at most max_items_ pages, and the same ProofShape widgets
 * are reused from set to set. layout_miniatures assigns page numbers and positions and clears
 * lShowDone; the next paint of the canvas then queues Paint, which fetches the missing pictures
 * and sets the flag again. run drives it all: it attaches the pages, sets the limit, runs the
 * sheet modal and reads CurrentPage.
 */
#include "report/extension/proof_sheet.h"

#include "core/unique_name.h"
#include "report/preview_window.h"
#include "shell/key_conditions.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace reports {

ProofShape::ProofShape(QWidget* parent) : QWidget(parent) {
    resize(85, 110);  // a letter page at 10 pixels an inch
    setCursor(Qt::PointingHandCursor);
}

// Remembers which page the picture shows, so that Paint can skip a miniature that already has its
// page.
void ProofShape::set_picture(int page, const QImage& picture) {
    picture_ = picture;
    drawn_page_ = page;
    update();
}

void ProofShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!picture_.isNull())
        p.drawImage(rect(), picture_);
    else
        p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // The outline is taken one pixel smaller because drawRect paints its right and bottom edges
    // one pixel beyond the rectangle's size; otherwise they would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProofShape::mouseReleaseEvent(QMouseEvent* e) {
    // The click counts on release and only inside the shape, so dragging off the miniature before
    // letting go cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit clicked(PageNo);
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

namespace {

struct ButtonRow {
    const char* name;
    const char* type;
    const char* picture;
    const char* tip;
    QStyle::StandardPixmap stand_in;
};
const ButtonRow k_buttons[] = {
    {"PageSetFirst", "FIRST", "pr_top.bmp", "MINIFIRSTT", QStyle::SP_MediaSkipBackward},
    {"PageSetPrev", "PREV", "pr_previous.bmp", "MINIPREVTI", QStyle::SP_MediaSeekBackward},
    {"PageSetNext", "NEXT", "pr_next.bmp", "MININEXTTI", QStyle::SP_MediaSeekForward},
    {"PageSetLast", "LAST", "pr_bottom.bmp", "MINILASTTI", QStyle::SP_MediaSkipForward},
};

}  // namespace

ProofSheet::ProofSheet(QWidget* parent) : frmreport(QStringLiteral("ProofSheet"), parent) {
    set_name(QStringLiteral("proofsheet"));
    set_window_kind(ui::WindowKind::Desktop);
    set_key_preview(true);
    setWindowModality(Qt::ApplicationModal);
    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("scroller"));
    scroller_->setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size layout_miniatures gives it; the scroll area must not stretch it to
    // its own size.
    scroller_->setWidgetResizable(false);
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("canvas"));
    // eventFilter watches the canvas for paint events, which is what starts the drawing of the
    // miniatures.
    canvas_->installEventFilter(this);
    scroller_->setWidget(canvas_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller_);

    // The page-set buttons and their caption, hidden until there is more than one set.
    const int bs = button_size();
    int left = 10;
    for (const ButtonRow& row : k_buttons) {
        auto* b = new PageSetBtn(canvas_);
        b->setObjectName(QString::fromLatin1(row.name));
        b->cType = QString::fromLatin1(row.type);
        QIcon icon = ui::graphic(QString::fromLatin1(row.picture));
        if (icon.isNull()) icon = style()->standardIcon(row.stand_in);
        b->setIcon(icon);
        b->setToolTip(preview_text(QString::fromLatin1(row.tip)));
        b->setGeometry(left, 3, bs, bs);
        b->hide();
        left += bs + 2;
        connect(b, &QToolButton::clicked, this, ui::guard([this, b] { page_set_clicked(b); }));
        controls_.push_back(b);
    }
    PageSetFirst = static_cast<PageSetBtn*>(controls_[0]);
    PageSetPrev = static_cast<PageSetBtn*>(controls_[1]);
    PageSetNext = static_cast<PageSetBtn*>(controls_[2]);
    PageSetLast = static_cast<PageSetBtn*>(controls_[3]);
    PageSetCaption = new QLabel(canvas_);
    PageSetCaption->setObjectName(QStringLiteral("PageSetCaption"));
    QFont f(QStringLiteral("Arial"), 10);
    f.setBold(true);
    PageSetCaption->setFont(f);
    // Ten pixels right of the last button: with size 22 the buttons stand at 10, 34, 58 and 82,
    // the loop leaves left at 106, and the caption starts at 114.
    PageSetCaption->move(left - 2 + 10, 3);
    PageSetCaption->hide();
    controls_.push_back(PageSetCaption);
    canvas_->resize(622, 274);
    resize(622, 274);
}

ProofSheet::~ProofSheet() = default;

int ProofSheet::button_size() const {
    const int bs = int(preview_member(QStringLiteral("_nbtsize"), core::Value::integer(22)).as_int());
    return bs > 0 ? bs : 22;
}

// Measures the application's frame, or the primary screen when there is no frame, or assumes 1024
// by 768 when there is neither.
QSize ProofSheet::main_window_size() const {
    if (ui::Frame* f = ui::frame()) return f->size();
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableSize();
    return {1024, 768};
}

// One miniature pixel stands for 96 page units, so a page of 8160 by 10560 gives 85 by 110. An
// empty page size gives the same letter shape, and no side falls below 1.
QSize ProofSheet::miniature_size(const QSizeF& page) {
    if (page.width() <= 0 || page.height() <= 0) return {85, 110};
    return {qMax(1, int(page.width() / 96)), qMax(1, int(page.height() / 96))};
}

// Fits the sheet into four fifths of the main window. For a window of 1000 by 800, miniatures of
// 85 by 110, 30 pages, 20 a set and buttons of 22, the room is 800 by 640. That gives 8 columns
// and a width of 770, 3 rows for the 20 shown, and 2 sets, so the top is 32 and the height 392.
QSize ProofSheet::sheet_size(const QSize& main_window, const QSizeF& page, int pages, int max_items, int button_size) {
    const QSize m = miniature_size(page);
    pages = qMax(1, pages);
    max_items = qMax(1, max_items);
    const int room_w = main_window.width() * 4 / 5;
    const int room_h = main_window.height() * 4 / 5;
    // A report without pages or a room narrower than one miniature still gets one column.
    const int columns = qBound(1, (room_w - 10) / (m.width() + 10), pages);
    int width = 10 + columns * (m.width() + 10);
    const int shown = qMin(max_items, pages);
    const int rows = (shown + columns - 1) / columns;
    const int sets = (pages + max_items - 1) / max_items;
    const int top = sets > 1 ? button_size + 10 : 10;
    int height = top + rows * (m.height() + 10);
    if (height > room_h) {
        height = room_h;
        width += 20;  // room for the vertical scroll bar
    }
    return {width, height};
}

// Works from the current nPages and max_items_, so it has to run again after either changes.
// Without a listener the size stays as it is.
void ProofSheet::DoResizeProofSheet() {
    if (!listener_) return;
    resize(sheet_size(main_window_size(), listener_->page_size(), nPages, max_items_, button_size()));
    if (ui::Frame* f = ui::frame())
        move(over_view_port(f->geometry(), size()));
    else
        place_for(nullptr);
}

// The source is held as a bare pointer and must outlive its use here; Destroy drops it. Without a
// source the page count becomes 1.
void ProofSheet::SetReport(report::PageSource* listener) {
    listener_ = listener;
    DoResizeProofSheet();
    nPages = listener_ ? listener_->page_count() : 1;
}

// Accepts a preview window, the listener some open preview window is showing, or an object that is
// itself a page source, tried in that order. When none fits, the sheet is left without a source.
void ProofSheet::SetReport(QObject* listener) {
    report::PageSource* pages = nullptr;
    if (auto* w = qobject_cast<report::PreviewWindow*>(listener)) {
        pages = &w->pages();
    } else if (listener) {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* w = qobject_cast<report::PreviewWindow*>(widget); w && w->listener() == listener) {
                pages = &w->pages();
                break;
            }
    }
    if (!pages) pages = dynamic_cast<report::PageSource*>(listener);
    SetReport(pages);
}

void ProofSheet::set_max_items(int n) {
    // At least 1, because page_sets divides by this number.
    max_items_ = qMax(1, n);
    DoResizeProofSheet();
}

// Rounds up: 45 pages at 20 a set make 3 sets. An empty report still counts as one set.
int ProofSheet::page_sets() const { return qMax(1, (nPages + max_items_ - 1) / max_items_); }

// Counts from 1 through the four buttons and the caption, then on through the miniatures, so 6 is
// the first miniature. A number outside both lists gives null.
QWidget* ProofSheet::control(int k) const {
    if (k < 1) return nullptr;
    if (k <= int(controls_.size())) return controls_[size_t(k - 1)];
    const size_t s = size_t(k) - controls_.size() - 1;
    return s < shapes_.size() ? shapes_[s] : nullptr;
}

// Fills first and last page into the text's placeholders. With 45 pages at 20 a set, set 3 reads
// 41 to 45, the end being cut to the page count.
void ProofSheet::SetProofCaption() {
    const int first = (page_set_ - 1) * max_items_ + 1;
    const int last = qMin(page_set_ * max_items_, nPages);
    QString text = preview_text(QStringLiteral("MINILABEL"));
    text.replace(QStringLiteral("%FP%"), QString::number(first));
    text.replace(QStringLiteral("%LP%"), QString::number(last));
    PageSetCaption->setText(text);
    PageSetCaption->adjustSize();
    // Centred on the buttons' height.
    PageSetCaption->move(PageSetCaption->x(), 3 + (button_size() - PageSetCaption->height()) / 2);
}

void ProofSheet::RefreshPageBtn() {
    const int sets = page_sets();
    PageSetFirst->setEnabled(page_set_ != 1);
    PageSetPrev->setEnabled(page_set_ != 1);
    PageSetNext->setEnabled(page_set_ != sets);
    PageSetLast->setEnabled(page_set_ != sets);
}

// Switches to set v, held between 1 and the last set, so Prev on the first set or Next on the last
// stays put. page_set_ must change before the caption and the layout are renewed, since both read
// it.
void ProofSheet::set_page_set(int v) {
    const int sets = page_sets();
    v = qBound(1, v, sets);
    // The last set shows only as many miniatures as it has pages; the others all of them.
    const int on_last = nPages - (sets - 1) * max_items_;
    for (size_t k = 0; k < shapes_.size(); ++k) shapes_[k]->setVisible(v != sets || int(k) < on_last);
    page_set_ = v;
    SetProofCaption();
    layout_miniatures();
    canvas_->update();
}

void ProofSheet::page_set_clicked(PageSetBtn* b) {
    if (b->cType == QLatin1String("FIRST"))
        set_page_set(1);
    else if (b->cType == QLatin1String("PREV"))
        set_page_set(page_set_ - 1);
    else if (b->cType == QLatin1String("LAST"))
        set_page_set(page_sets());
    else
        set_page_set(page_set_ + 1);
    RefreshPageBtn();
}

// Gives each page of the current set a miniature, filled row by row, and creates shapes only when
// the set needs more than exist. It only positions and numbers them; the pictures follow in Paint.
void ProofSheet::layout_miniatures() {
    const int sets = page_sets();
    const int bs = button_size();
    int row_top = 10;
    if (sets > 1) {
        for (QWidget* c : controls_) c->show();
        RefreshPageBtn();
        // Leaves room for the button row: 30 for buttons up to 24, and 42 for buttons of 32, which
        // end at 35.
        row_top = 30 + (bs > 24 ? bs - 20 : 0);
    } else {
        for (QWidget* c : controls_) c->hide();
    }
    first_row_top_ = row_top;
    const QSize m = listener_ ? miniature_size(listener_->page_size()) : QSize(85, 110);
    // Columns follow the sheet's actual width, so a resize by the user flows the miniatures anew.
    const int columns = qMax(1, (width() - 10) / (m.width() + 10));
    int column = 1;
    // The shapes may now stand for other pages, so the next paint must go through them again.
    lShowDone = false;
    const int first = (page_set_ - 1) * max_items_ + 1;
    const int last = qMin(page_set_ * max_items_, nPages);
    int right = 0, bottom = 0;
    for (int i = first; i <= last; ++i) {
        const size_t k = size_t(i - first);
        if (k >= shapes_.size()) {
            auto* s = new ProofShape(canvas_);
            s->setObjectName(core::unique_name());
            connect(s, &ProofShape::clicked, this, ui::guard([this](int page) { miniature_clicked(page); }));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            s->show();
            shapes_.push_back(s);
        }
        ProofShape* s = shapes_[k];
        s->setGeometry(10 + (column - 1) * (m.width() + 10), row_top, m.width(), m.height());
        s->PageNo = i;
        right = qMax(right, s->geometry().right());
        bottom = qMax(bottom, s->geometry().bottom());
        if (++column > columns) {
            column = 1;
            row_top += 10 + m.height();
        }
    }
    // right() and bottom() name the last pixel inside, so adding 11 leaves a margin of 10. The 20
    // taken off the width spares the vertical scroll bar, and row_top decides the height when
    // there are no pages.
    canvas_->resize(qMax(right + 11, width() - 20), qMax(bottom + 11, row_top));
    // From here on resizeEvent may lay out again; resizes before the first layout are ignored.
    lStarted = true;
}

void ProofSheet::Show(int) {
    if (isVisible())
        layout_miniatures();
    else
        show();  // the show lays them out
}

// Draws the current set's miniatures, asking the source only for pages whose shape shows another
// page. The loop ends at the last page or when control() has no further shape.
void ProofSheet::Paint() {
    // Cleared before the early return, so that a later paint of the canvas can queue a new call.
    paint_queued_ = false;
    if (!listener_ || lShowDone) return;
    const int first = (page_set_ - 1) * max_items_ + 1;
    const QString caption = preview_text(QStringLiteral("PAGECAPTIO"));
    for (int i = first; i <= page_set_ * max_items_; ++i) {
        auto* s = qobject_cast<ProofShape*>(control(i - first + 1 + other_controls()));
        if (!s || i > nPages) break;
        s->setToolTip(caption + u' ' + QString::number(i));
        if (s->drawn_page() != i) s->set_picture(i, report::page_image(listener_->page(i), s->width()));
        s->update();
    }
    // Without this mark every canvas paint would queue another Paint, and each of those asks for
    // repaints itself.
    lShowDone = true;
}

void ProofSheet::miniature_clicked(int page) {
    // Stored before the sheet is hidden, because run reads it after the modal run ends. The sheet
    // is hidden, not released, so that run can still read the page and then release it.
    CurrentPage = page;
    hide();
    if (ui::Frame* f = ui::frame()) f->activateWindow();
}

bool ProofSheet::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    if (nKeyCode == shell::KB_ESC && nShiftAltCtrl == 0) {
        // Esc releases the sheet without choosing a page, and run then returns 0.
        Release();
        return true;
    }
    return frmreport::KeyPress(nKeyCode, nShiftAltCtrl);
}

bool ProofSheet::QueryUnload() {
    // The close box: the sheet goes and the preview stays on its page.
    hide();
    if (ui::Frame* f = ui::frame()) f->activateWindow();
    return true;
}

// Coming back to the sheet starts another pass of Paint; miniatures that already show their page
// keep their picture.
void ProofSheet::Activate() {
    lShowDone = false;
    canvas_->update();
}

// A Paint still waiting in the queue finds no source and returns.
void ProofSheet::Destroy() { listener_ = nullptr; }

void ProofSheet::showEvent(QShowEvent* e) {
    // Spontaneous shows come from the window system, for example on restoring the window, and need
    // no new layout.
    if (!e->spontaneous()) layout_miniatures();
    frmreport::showEvent(e);
}

void ProofSheet::resizeEvent(QResizeEvent* e) {
    frmreport::resizeEvent(e);
    if (lStarted) layout_miniatures();
}

void ProofSheet::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) {
        if (windowState() & Qt::WindowMinimized) {
            // Remembers the minimizing, so that only the return from it repaints and other state
            // changes do not.
            lInactive = true;
        } else if (lInactive) {
            lShowDone = false;
            Paint();
            lInactive = false;
        }
    }
    frmreport::changeEvent(e);
}

bool ProofSheet::eventFilter(QObject* o, QEvent* e) {
    // The miniatures are drawn when the sheet paints, after the paint that asked.
    if (o == canvas_ && e->type() == QEvent::Paint && !lShowDone && listener_ && !paint_queued_) {
        // Several canvas paints before the queued call runs lead to one Paint only. The sheet is
        // the context of that call, so Qt discards it if the sheet is destroyed first.
        paint_queued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ui::guarded([this] { Paint(); }); }, Qt::QueuedConnection);
    }
    return frmreport::eventFilter(o, e);
}

int ProofSheet::run(report::PageSource& pages, int max_items) {
    ui::OpenOptions o;
    o.show = false;
    auto* sheet = qobject_cast<ProofSheet*>(ui::forms().open(QStringLiteral("ProofSheet"), {}, o));
    if (!sheet) return 0;
    // The modal run may end with the sheet already deleted; the QPointer turns null then, where
    // the plain pointer would dangle.
    QPointer<ProofSheet> guard(sheet);
    sheet->SetReport(&pages);
    sheet->set_caption(preview_text(QStringLiteral("GLOBALPREV")));
    // Must follow SetReport: it sizes the sheet again, now with the page count stored there.
    sheet->set_max_items(max_items);
    sheet->SetProofCaption();
    sheet->RefreshPageBtn();
    ui::prompts().run_modal(sheet);
    if (!guard || guard->is_closing()) return 0;  // closed without a click
    const int page = guard->CurrentPage;
    guard->Release();
    return page;
}

}  // namespace reports
