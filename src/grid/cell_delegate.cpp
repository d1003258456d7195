#include "grid/cell_delegate.h"

#include "grid/cell_box.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace grid {

namespace {

bool text_key(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

Qt::KeyboardModifiers plain_modifiers(const QKeyEvent* e) {
    return e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

}  // namespace

// ---- cell_text -------------------------------------------------------------

cell_text::cell_text(smart_grid* grid, cell_box* box, QWidget* parent) : QLineEdit(parent), grid_(grid), box_(box) {
    setObjectName(box ? box->objectName() : QStringLiteral("SText1"));
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);  // Tab goes to the grid, not into its active cell
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The active cell keeps the look of the current cell; a selected fragment shows inverted.
    QPalette pal = palette();
    const QPalette& view = grid->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Base, view.color(g, QPalette::Highlight));
        pal.setColor(g, QPalette::Text, view.color(g, QPalette::HighlightedText));
        pal.setColor(g, QPalette::Highlight, view.color(g, QPalette::HighlightedText));
        pal.setColor(g, QPalette::HighlightedText, view.color(g, QPalette::Highlight));
    }
    setPalette(pal);
}

int cell_text::position() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

bool cell_text::takes(const QKeyEvent* e) const {
    if (e->matches(QKeySequence::Copy)) return hasSelectedText();
    if (!text_key(e->key())) return false;
    const Qt::KeyboardModifiers m = plain_modifiers(e);
    const bool word = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
    if (m != Qt::NoModifier && m != Qt::ShiftModifier &&
        !(word && (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier))))
        return false;
    if (m & Qt::ShiftModifier) return true;
    if (hasSelectedText()) return true;
    // At the text's edge the key moves on to the next cell.
    const bool back = e->key() == Qt::Key_Left || e->key() == Qt::Key_Home;
    return back ? cursorPosition() > 0 : cursorPosition() < text().size();
}

void cell_text::type_key(QKeyEvent* e) { QLineEdit::keyPressEvent(e); }

bool cell_text::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // Only the keys the box acts on hold back the program's key bindings.
        auto* k = static_cast<QKeyEvent*>(e);
        if (takes(k)) {
            k->accept();
            return true;
        }
        return QWidget::event(e);
    }
    return QLineEdit::event(e);
}

void cell_text::keyPressEvent(QKeyEvent* e) {
    if (takes(e)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->ignore();  // on to the grid
}

void cell_text::keyReleaseEvent(QKeyEvent* e) {
    QLineEdit::keyReleaseEvent(e);
    if (e->isAutoRepeat()) return;
    // A selection made with Shift ends when Shift is let go; a move of the
    // cursor counts at once.
    if (e->key() == Qt::Key_Shift || (text_key(e->key()) && !(e->modifiers() & Qt::ShiftModifier))) report();
}

QPoint cell_text::in_view(const QPoint& p) const { return grid_ ? mapTo(grid_->viewport(), p) : p; }

void cell_text::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (!box_) return;
    const QPoint p = in_view(e->position().toPoint());
    box_->MouseDown(p.x(), p.y());
    if (e->button() == Qt::LeftButton && box_) box_->Click();
}

void cell_text::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) report();
}

void cell_text::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    if (box_) box_->DblClick();
}

void cell_text::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (!box_) return;
    const QPoint p = in_view(e->pos());
    box_->column()->lnMouseX = p.x();
    box_->column()->lnMouseY = p.y();
    box_->RightClick();
}

void cell_text::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // The focus is in the grid: its find box goes as when the grid itself gets it.
    if (grid_) grid_->When();
    if (box_) box_->GotFocus();
}

void cell_text::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (box_) box_->LostFocus();
}

void cell_text::report() {
    if (box_) box_->MouseUp(selectedText(), position());
}

// ---- cell_delegate ---------------------------------------------------------

cell_delegate::cell_delegate(smart_grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

bool cell_delegate::is_logical(const QModelIndex& index) { return index.data(Qt::CheckStateRole).isValid(); }

QRect cell_delegate::check_rect(const QStyleOptionViewItem& option, const QWidget* widget) {
    QStyleOptionViewItem opt = option;
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    QRect r(QPoint(0, 0), style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget).size());
    r.moveCenter(option.rect.center());
    return r;
}

namespace {
constexpr qsizetype layouts_kept = 8192;  // a few screens of distinct texts
// Kerning may narrow a text by this much: wider by its characters' advances, it is elided at once.
constexpr qreal fits_slack = 3;
// Characters shaped past the last one that can show, when a text is elided on its head.
constexpr qsizetype cut_margin = 8;

QTextOption text_option(const QStyleOptionViewItem& opt) {
    QTextOption o;
    o.setWrapMode(QTextOption::ManualWrap);
    o.setTextDirection(opt.direction);
    o.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    return o;
}

// The text elided on the right to the width. Eliding shapes the whole
// text, and a cell mostly shows a few words of it: the text's head up to
// the cut is elided first, and its result stands when it ends well before the
// cut (nothing shaped across the cut reaches the part shown).
QString elided_right(const QFontMetricsF& fm, const QString& text, qreal width, qsizetype cut) {
    if (text.size() > cut + 4) {
        if (text[cut - 1].isHighSurrogate()) ++cut;
        const QString shown = fm.elidedText(text.left(cut), Qt::ElideRight, width);
        if (shown.endsWith(QChar(0x2026)) && shown.size() - 1 <= cut - 4) return shown;
    }
    return fm.elidedText(text, Qt::ElideRight, width);
}

void lay_out(QTextLayout& l, int width) {
    l.beginLayout();
    QTextLine line = l.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    l.endLayout();
}
}  // namespace

cell_delegate::FontFacts& cell_delegate::facts(const QFont& font) const {
    auto it = facts_.find(font);
    if (it == facts_.end()) {
        const QFontMetricsF fm(font);
        FontFacts f;
        f.has_ellipsis = fm.inFont(QChar(0x2026));
        it = facts_.insert(font, std::move(f));
    }
    return *it;
}

qreal cell_delegate::FontFacts::advance(QChar ch, const QFontMetricsF& fm) {
    auto it = advances.find(ch.unicode());
    if (it == advances.end()) it = advances.insert(ch.unicode(), fm.horizontalAdvance(ch));
    return *it;
}

bool cell_delegate::FontFacts::has(QChar ch, const QFontMetricsF& fm) {
    auto it = present.find(ch.unicode());
    if (it == present.end()) it = present.insert(ch.unicode(), fm.inFont(ch));
    return *it;
}

qreal cell_delegate::FontFacts::rough_width(const QString& text, const QFontMetricsF& fm) {
    qreal w = 0;
    for (const QChar ch : text) w += advance(ch, fm);
    return w;
}

qsizetype cell_delegate::FontFacts::cut(const QString& text, qreal width, const QFontMetricsF& fm) {
    qreal w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        w += advance(text[i], fm);
        if (w > width + fits_slack) return std::min(text.size(), i + 1 + cut_margin);
    }
    return text.size();
}

bool cell_delegate::paint_text(QPainter* painter, const QStyleOptionViewItem& opt) const {
    using F = QStyleOptionViewItem;
    const Qt::Alignment h = opt.displayAlignment & Qt::AlignHorizontal_Mask;
    if (opt.text.isEmpty() || (opt.features & (F::HasCheckIndicator | F::HasDecoration | F::WrapText)) ||
        !(opt.features & F::HasDisplay) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) ||
        (h & (Qt::AlignHCenter | Qt::AlignJustify)) || opt.direction != Qt::LeftToRight || opt.text.contains(u'\n') ||
        opt.text.contains(QChar::LineSeparator) || opt.rect.isEmpty())
        return false;
    const QWidget* w = opt.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    const QRect text_rect = opt.rect.adjusted(margin, 0, -margin, 0);
    LayoutKey key{opt.text,
                  opt.font,
                  opt.rect.width(),
                  opt.rect.height(),
                  int(opt.displayAlignment),
                  int(opt.textElideMode),
                  int(opt.direction)};
    std::shared_ptr<Laid>& laid = layouts_[key];
    if (!laid) {
        laid = std::make_shared<Laid>();
        QTextLayout& l = laid->layout;
        l.setFont(opt.font);
        l.setTextOption(text_option(opt));
        const QFontMetricsF fm(opt.font);
        FontFacts& ff = facts(opt.font);
        int line_height = -1;
        if (opt.textElideMode == Qt::ElideRight && !opt.text.back().isSpace() &&
            ff.rough_width(opt.text, fm) <= text_rect.width() + fits_slack) {
            // A text that may fit is laid out as it stands: when it fits, it
            // is what eliding gives, and eliding would shape it once more.
            l.setText(opt.text);
            lay_out(l, text_rect.width());
            if (l.lineCount() > 0 && l.lineAt(0).naturalTextWidth() <= text_rect.width())
                line_height = l.boundingRect().size().toSize().height();
            else
                l.clearLayout();
        }
        if (line_height < 0 && opt.textElideMode == Qt::ElideRight && !opt.text.back().isSpace()) {
            // The text as shown (itself when it fits) laid out at once. The
            // style places the line by the whole text's height: the shown
            // text's too when the font itself has the characters cut off.
            const QString shown =
                elided_right(fm, opt.text, text_rect.width(), ff.cut(opt.text, text_rect.width(), fm));
            bool same_height = shown == opt.text;
            if (!same_height && shown.endsWith(QChar(0x2026)) && ff.has_ellipsis) {
                same_height = true;
                for (qsizetype i = shown.size() - 1; i < opt.text.size() && same_height; ++i)
                    same_height = !opt.text[i].isSurrogate() && ff.has(opt.text[i], fm);
            }
            if (same_height) {
                l.setText(shown);
                lay_out(l, text_rect.width());
                line_height = l.boundingRect().size().toSize().height();
            }
        }
        if (line_height < 0) {
            l.setText(opt.text);
            lay_out(l, text_rect.width());
            line_height = l.boundingRect().size().toSize().height();
            if (l.lineCount() > 0 && l.lineAt(0).naturalTextWidth() > text_rect.width()) {
                // Too wide: the elided text, as the style elides it.
                const QString shown = fm.elidedText(opt.text, opt.textElideMode, text_rect.width());
                l.clearLayout();
                l.setText(shown);
                lay_out(l, text_rect.width());
            }
        }
        const QRect aligned =
            QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment & Qt::AlignVertical_Mask,
                                QSize(text_rect.width(), line_height), text_rect);
        laid->at = QPointF(text_rect.x() - opt.rect.x(), aligned.top() - opt.rect.y());
        laid->plain_font = !opt.font.underline() && !opt.font.overline() && !opt.font.strikeOut();
    }
    // Held here: a full cache is emptied, keeping this one.
    const std::shared_ptr<Laid> now = laid;
    if (layouts_.size() > layouts_kept) {
        layouts_.clear();
        layouts_.insert(key, now);
    }
    // The cell's background and selection as the style's item drawing paints
    // them (no check box, icon or focus frame here), then the text.
    QPalette::ColorGroup cg = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active)) cg = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
    painter->setPen(
        opt.palette.color(cg, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QPointF origin = QPointF(opt.rect.topLeft()) + now->at;
    if (now->drawn && now->plain_font && now->runs.isEmpty()) now->runs = now->layout.glyphRuns();
    now->drawn = true;
    if (now->runs.isEmpty())
        now->layout.draw(painter, origin);
    else
        for (const QGlyphRun& r : now->runs) painter->drawGlyphRun(origin, r);
    painter->restore();
    return true;
}

void cell_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        if (!paint_text(painter, opt)) {
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        }
        return;
    }
    const bool on = opt.checkState == Qt::Checked;
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    opt.text.clear();
    const QWidget* w = option.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    QStyleOptionViewItem box = opt;
    box.rect = check_rect(option, w);
    box.state = (box.state & ~QStyle::State_HasFocus) | (on ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
}

bool cell_delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (!is_logical(index)) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto t = event->type();
    if (t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick) return false;
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() != Qt::LeftButton || !check_rect(option, option.widget).contains(m->position().toPoint()))
        return false;
    // A double-click is two clicks: its second release flips the box again.
    if (t == QEvent::MouseButtonRelease) grid_->toggle_check(index);
    return true;
}

QWidget* cell_delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    SColumn* col = grid_->Columns(index.column() + 1);
    if (!col || is_logical(index)) return nullptr;
    auto* ed = new cell_text(grid_, col->CurrentControl(), parent);
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid()) ed->setFont(font.value<QFont>());
    const QVariant align = index.data(Qt::TextAlignmentRole);
    if (align.isValid()) ed->setAlignment(align.value<Qt::Alignment>());
    return ed;
}

void cell_delegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* ed = qobject_cast<cell_text*>(editor);
    if (!ed) return;
    // The same text again keeps the selection the user is making.
    const QString text = index.data(Qt::DisplayRole).toString();
    if (ed->text() != text) {
        ed->setText(text);
        ed->setCursorPosition(0);
    }
}

void cell_delegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

}  // namespace grid
