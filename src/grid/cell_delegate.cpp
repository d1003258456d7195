/*
 * Draws the grid's cells and supplies the text box of the active one. For each cell paint fills
 * the style option through initStyleOption, then draws a bare background, a kept text layout, the
 * style's own item or a centred check box. Layouts reach layouts_ in two ways: paint_text makes
 * one when it is needed, or prepare starts a batch whose results the next paint_text collects
 * through take_prepared. The const methods change these caches without a lock, so they have to be
 * called on one thread. The text box passes its clicks, focus changes and selection to the cell
 * box behind it.
 */
#include "grid/cell_delegate.h"

#include "grid/cell_box.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"

#include <QApplication>
#include <QCommonStyle>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <array>
#include <cstring>

namespace grid {

namespace {

// Both takes and keyReleaseEvent go by this list, so a key added here is handled by the box and
// also has its release reported.
bool text_key(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

// Drops the keypad flag among others, so an arrow on the numeric keypad compares equal to a plain
// arrow in takes.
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

// selectionStart gives -1 when nothing is selected, which must not reach the column as a position.
int cell_text::position() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

bool cell_text::takes(const QKeyEvent* e) const {
    // Copy with nothing selected is not taken, so the grid gets it.
    if (e->matches(QKeySequence::Copy)) return hasSelectedText();
    if (!text_key(e->key())) return false;
    const Qt::KeyboardModifiers m = plain_modifiers(e);
    const bool word = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
    // Ctrl counts only with Left and Right, as a move by words. Ctrl+Home, Ctrl+End and
    // combinations with Alt or Meta go to the grid.
    if (m != Qt::NoModifier && m != Qt::ShiftModifier &&
        !(word && (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier))))
        return false;
    // Taken even at the text's edge, so that extending a selection too far does not jump to the
    // next cell.
    if (m & Qt::ShiftModifier) return true;
    // A plain arrow first has to undo the selection, even when the cursor already stands at the
    // edge.
    if (hasSelectedText()) return true;
    // At the text's edge the key moves on to the next cell.
    const bool back = e->key() == Qt::Key_Left || e->key() == Qt::Key_Home;
    // In a text of 3 characters with the cursor at 3, Right gives 3 < 3 and leaves the cell, while
    // Left gives 3 > 0 and stays. In an empty text both directions leave it.
    return back ? cursorPosition() > 0 : cursorPosition() < text().size();
}

// Goes straight to the line edit without asking takes; the caller decides whether the key belongs
// here.
void cell_text::type_key(QKeyEvent* e) { QLineEdit::keyPressEvent(e); }

bool cell_text::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // Only the keys the box acts on hold back the program's key bindings.
        auto* k = static_cast<QKeyEvent*>(e);
        if (takes(k)) {
            k->accept();
            return true;
        }
        // Skips QLineEdit's handler, which could claim further keys by its own rules and so keep
        // them from the program's shortcuts.
        return QWidget::event(e);
    }
    return QLineEdit::event(e);
}

void cell_text::keyPressEvent(QKeyEvent* e) {
    // The same test as for ShortcutOverride, so a key held back from the shortcuts is also the one
    // acted on here.
    if (takes(e)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->ignore();  // on to the grid
}

void cell_text::keyReleaseEvent(QKeyEvent* e) {
    QLineEdit::keyReleaseEvent(e);
    // A key held down sends releases while it repeats; only the last one, when the key is really
    // let go, is reported.
    if (e->isAutoRepeat()) return;
    // A selection made with Shift ends when Shift is let go; a move of the
    // cursor counts at once.
    if (e->key() == Qt::Key_Shift || (text_key(e->key()) && !(e->modifiers() & Qt::ShiftModifier))) report();
}

// mapTo needs the grid's viewport to be an ancestor of this box, so the box has to be created
// inside it. Once the grid is gone the point is returned unchanged.
QPoint cell_text::in_view(const QPoint& p) const { return grid_ ? mapTo(grid_->viewport(), p) : p; }

void cell_text::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (!box_) return;
    const QPoint p = in_view(e->position().toPoint());
    box_->MouseDown(p.x(), p.y());
    // The pointer is asked again because MouseDown has run the box's code in between, and the box
    // may no longer exist.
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
    // The base handler is not called, so the line edit's own menu does not appear, even when there
    // is no cell box.
    e->accept();
    if (!box_) return;
    const QPoint p = in_view(e->pos());
    // RightClick opens the menu at these coordinates, so they have to be set first. A menu asked
    // for from the keyboard has no mouse press before it to set them.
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

// With "cd" selected in "abcdef" the column gets "cd" and 2; with nothing selected it gets an
// empty text and the cursor position.
void cell_text::report() {
    if (box_) box_->MouseUp(selectedText(), position());
}

// ---- cell_delegate ---------------------------------------------------------

cell_delegate::cell_delegate(smart_grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Goes by the model alone: a cell is logical when the model answers the check state role with a
// valid value.
bool cell_delegate::is_logical(const QModelIndex& index) { return index.data(Qt::CheckStateRole).isValid(); }

// Only the size comes from the style; its position is replaced by the cell's centre. In a cell
// from x 0 to 99 the centre is 49, so a box 16 wide starts at 42. The painting and the click test
// both use this rectangle, which keeps the clickable area on the drawn box.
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
constexpr qsizetype prepared_at_most = 4096;  // cells of one screen laid out ahead
}  // namespace

cell_delegate::~cell_delegate() = default;

// The name has to match exactly, so a style derived from Fusion under its own class name takes the
// ordinary virtual call. The cast holds because QFusionStyle derives from QCommonStyle, and the
// qualified call goes past Fusion's override.
void cell_delegate::draw_panel(const QStyle* style, const QStyleOptionViewItem& opt, QPainter* painter) {
    // Fusion leaves an item's panel to the common style, but first works out
    // the colours of frames the panel never uses, which made up a good part of
    // a cell's paint: the common style draws it at once here.
    if (std::strcmp(style->metaObject()->className(), "QFusionStyle") == 0)
        static_cast<const QCommonStyle*>(style)->QCommonStyle::drawPrimitive(QStyle::PE_PanelItemViewItem, &opt,
                                                                             painter, opt.widget);
    else
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
}

// The reference points into the hash and may be invalid after the next insertion, so use it at
// once and do not keep it.
FontFacts& cell_delegate::facts(const QFont& font) const {
    auto it = facts_.find(font);
    if (it == facts_.end()) it = facts_.insert(font, FontFacts(font));
    return *it;
}

// Both prepare and paint_text ask this, so the workers get only texts that paint_text would draw
// itself. The line separator is tested beside the line feed because the styled delegate's
// displayText turns line feeds into it.
bool cell_delegate::plain_cell(const QStyleOptionViewItem& opt) {
    using F = QStyleOptionViewItem;
    const Qt::Alignment h = opt.displayAlignment & Qt::AlignHorizontal_Mask;
    return !opt.text.isEmpty() && !(opt.features & (F::HasCheckIndicator | F::HasDecoration | F::WrapText)) &&
           (opt.features & F::HasDisplay) && !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) &&
           !(h & (Qt::AlignHCenter | Qt::AlignJustify)) && opt.direction == Qt::LeftToRight &&
           !opt.text.contains(u'\n') && !opt.text.contains(QChar::LineSeparator) && !opt.rect.isEmpty();
}

// Holds the cell's size but not its position, so equal texts in equal cells share one layout and
// the paint adds the corner. Colours are left out because the pen sets them at each paint.
// Whatever else comes to affect the layout must be added here, or a cell would be drawn with
// another cell's layout. The values follow the member order of CellTextKey.
CellTextKey cell_delegate::key_of(const QStyleOptionViewItem& opt) {
    return {opt.text,
            opt.font,
            opt.rect.width(),
            opt.rect.height(),
            int(opt.displayAlignment),
            int(opt.textElideMode),
            int(opt.direction)};
}

// Used by prepare and by paint_text alike, so a text laid out ahead stands where the paint would
// have put it.
int cell_delegate::text_margin(const QWidget* w) {
    const QStyle* style = w ? w->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
}

void cell_delegate::prepare(const QStyleOptionViewItem& base, const QList<std::pair<QModelIndex, QSize>>& cells) const {
    std::vector<CellTextKey> keys;
    // One option serves all the cells. initStyleOption writes most fields only when the model has
    // a value, so without the resets in the loop one cell's font or text would carry over to the
    // next.
    QStyleOptionViewItem opt = base;
    for (const auto& [index, size] : cells) {
        // The limit counts the texts collected so far, not the cells visited: repeated and already
        // kept texts do not use it up.
        if (qsizetype(keys.size()) >= prepared_at_most) break;
        // What initStyleOption sets, as the view's option has it.
        opt.font = base.font;
        opt.fontMetrics = base.fontMetrics;
        opt.palette = base.palette;
        opt.displayAlignment = base.displayAlignment;
        opt.features = base.features;
        opt.checkState = base.checkState;
        opt.text = base.text;
        opt.state = base.state;
        opt.rect = QRect(QPoint(0, 0), size);
        initStyleOption(&opt, index);
        opt.state &= ~(QStyle::State_HasFocus | QStyle::State_Editing);  // the paint asks again
        if (!plain_cell(opt)) continue;
        CellTextKey k = key_of(opt);
        if (layouts_.contains(k)) continue;
        // An unchanged size after the insertion shows that the key was there before, without a
        // separate lookup. Of two equal cells reading "Yes", the second is skipped this way.
        const qsizetype before = pending_.size();
        pending_.insert(k);
        if (pending_.size() == before) continue;  // in a batch already
        keys.push_back(std::move(k));
    }
    if (keys.empty()) return;
    batches_.push_back(std::make_unique<CellTextBatch>(std::move(keys), text_margin(base.widget)));
    batches_.back()->start();
}

void cell_delegate::take_prepared() const {
    // The batches are moved out of the member first, so it is empty afterwards and later paints do
    // not come here until prepare starts a new one.
    for (const std::unique_ptr<CellTextBatch>& batch : std::exchange(batches_, {})) keep(*batch);
    // Cleared together with the batches. A text whose result was not kept can then be asked for
    // again, or is laid out by the paint.
    pending_.clear();
}

void cell_delegate::keep(CellTextBatch& batch) const {
    const std::vector<PreparedText>& made = batch.finish();
    const std::vector<CellTextKey>& keys = batch.keys();
    // Makes room for the whole batch beforehand by dropping everything kept: 8000 layouts and 300
    // new keys make 8300, over 8192, so only the new ones remain.
    if (layouts_.size() + qsizetype(keys.size()) > layouts_kept) layouts_.clear();
    // Results and keys belong together by index, so neither list may be reordered.
    for (size_t i = 0; i < keys.size() && i < made.size(); ++i) {
        const PreparedText& p = made[i];
        const CellTextKey& k = keys[i];
        if (!p.ok || layouts_.contains(k)) continue;
        // The runs are drawn in this thread's copy of the face they were
        // shaped in: the cell's own font. A run in another face (a fallback
        // font for a character the font lacks) leaves the text to the paint.
        auto raw = raw_fonts_.find(k.font);
        if (raw == raw_fonts_.end()) {
            RawFace f;
            f.font = QRawFont::fromFont(k.font);
            // Describes the face for same_face only, so the first two members stay empty. The
            // values follow the member order of PreparedText::Run.
            f.face = {{},
                      {},
                      f.font.familyName(),
                      f.font.styleName(),
                      f.font.pixelSize(),
                      f.font.weight(),
                      int(f.font.style()),
                      0};
            raw = raw_fonts_.insert(k.font, std::move(f));
        }
        const RawFace& face = *raw;
        QList<QGlyphRun> runs;
        for (const PreparedText::Run& r : p.runs) {
            // Stopping here leaves fewer runs than the text has, and the size check after the loop
            // then drops the whole text, so it is never kept in part.
            if (!face.font.isValid() || !r.same_face(face.face)) break;
            QGlyphRun run;
            run.setRawFont(face.font);
            run.setGlyphIndexes(r.glyphs);
            run.setPositions(r.positions);
            run.setFlags(QGlyphRun::GlyphRunFlags(r.flags));
            runs.push_back(std::move(run));
        }
        if (runs.size() != p.runs.size()) continue;
        auto laid = std::make_shared<Laid>();
        laid->at = p.at;
        laid->runs = std::move(runs);
        // The entry's own QTextLayout stays empty; these flags make the paint go by the runs from
        // the first time on.
        laid->plain_font = true;
        laid->drawn = true;
        laid->prepared = true;
        layouts_.insert(k, std::move(laid));
    }
}

bool cell_delegate::paint_text(QPainter* painter, const QStyleOptionViewItem& opt) const {
    if (!plain_cell(opt)) return false;
    const QWidget* w = opt.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    const CellTextKey key = key_of(opt);
    // Has to come before the lookup: the wanted layout may be in a batch, and the insertions made
    // while collecting could invalidate the reference taken next.
    if (!batches_.empty()) take_prepared();
    // A missing key is inserted with a null pointer, which marks a text still to be laid out.
    std::shared_ptr<Laid>& laid = layouts_[key];
    if (!laid) {
        laid = std::make_shared<Laid>();
        laid->at = lay_out_cell_text(laid->layout, key, text_margin(w), facts(opt.font));
        laid->plain_font = !opt.font.underline() && !opt.font.overline() && !opt.font.strikeOut();
    }
    // Held here: a full cache is emptied, keeping this one.
    const std::shared_ptr<Laid> now = laid;
    // Clearing the hash leaves the reference laid dangling, so from here on only now may be used.
    if (layouts_.size() > layouts_kept) {
        layouts_.clear();
        layouts_.insert(key, now);
    }
    if (now->prepared) ++prepared_drawn_;
    // The cell's background and selection as the style's item drawing paints
    // them (no check box, icon or focus frame here), then the text.
    QPalette::ColorGroup cg = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active)) cg = QPalette::Inactive;
    painter->save();
    // Intersecting keeps a clip the view has already set; replacing it would let a cell at the
    // edge paint outside that area.
    painter->setClipRect(opt.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    draw_panel(style, opt, painter);
    painter->setPen(
        opt.palette.color(cg, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QPointF origin = QPointF(opt.rect.topLeft()) + now->at;
    // At the first paint drawn is still false and the layout draws itself; the second paint takes
    // the glyph runs here, and later ones reuse them. An underlined font has plain_font false, so
    // its runs stay empty and the layout draws it each time.
    if (now->drawn && now->plain_font && now->runs.isEmpty()) now->runs = now->layout.glyphRuns();
    now->drawn = true;
    if (now->runs.isEmpty())
        now->layout.draw(painter, origin);
    else
        for (const QGlyphRun& r : now->runs) painter->drawGlyphRun(origin, r);
    painter->restore();
    return true;
}

void cell_delegate::initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const {
    std::array<QModelRoleData, 6> roles{QModelRoleData(Qt::FontRole),       QModelRoleData(Qt::TextAlignmentRole),
                                        QModelRoleData(Qt::ForegroundRole), QModelRoleData(Qt::CheckStateRole),
                                        QModelRoleData(Qt::DisplayRole),    QModelRoleData(Qt::BackgroundRole)};
    // Fills all six values in one call. They are read by index from here on, so the order of the
    // array must not change alone.
    index.multiData(roles);
    o->index = index;
    if (const QVariant& v = roles[0].data(); v.isValid() && !v.isNull()) {
        // Comparing two fonts with == leaves out their resolve masks, so these are compared
        // separately. When the view's font changes, every resolved font is out of date and goes.
        if (!(resolved_against_ == o->font) || resolved_against_.resolveMask() != o->font.resolveMask()) {
            resolved_.clear();
            resolved_against_ = o->font;
        }
        const QFont own = qvariant_cast<QFont>(v);
        // The mask is part of the key because equal fonts can resolve differently: one with only
        // its weight set takes its family from the view, one with its family set keeps its own.
        const std::pair<QFont, uint> key{own, own.resolveMask()};
        auto it = resolved_.find(key);
        if (it == resolved_.end()) it = resolved_.insert(key, own.resolve(o->font));
        o->font = *it;
        // The metrics have to follow the font, or the style would measure the text with the view's
        // font.
        o->fontMetrics = QFontMetrics(o->font);
    }
    if (const QVariant& v = roles[1].data(); v.isValid() && !v.isNull())
        o->displayAlignment = v.metaType() == QMetaType::fromType<Qt::Alignment>() ? v.value<Qt::Alignment>()
                                                                                   : Qt::Alignment::fromInt(v.toInt());
    if (const QVariant& v = roles[2].data(); v.canConvert<QBrush>()) {
        const QBrush b = qvariant_cast<QBrush>(v);
        // isCopyOf only checks whether the data is shared, which is cheap for every cell. Keeping
        // a copy in from also keeps that data alive, so another palette cannot turn up at the same
        // address and match by mistake. Only the last pair of palette and colour is remembered.
        if (!o->palette.isCopyOf(coloured_.from) || b != coloured_.text) {
            coloured_.from = o->palette;
            coloured_.text = b;
            coloured_.made = o->palette;
            coloured_.made.setBrush(QPalette::Text, b);
        }
        o->palette = coloured_.made;
    }
    if (const QVariant& v = roles[3].data(); v.isValid() && !v.isNull()) {
        o->features |= QStyleOptionViewItem::HasCheckIndicator;
        o->checkState = v.metaType() == QMetaType::fromType<Qt::CheckState>() ? v.value<Qt::CheckState>()
                                                                              : Qt::CheckState(v.toInt());
    }
    if (const QVariant& v = roles[4].data(); v.isValid() && !v.isNull()) {
        o->features |= QStyleOptionViewItem::HasDisplay;
        o->text = displayText(v, o->locale);
    }
    // Set even without a value from the model: an invalid one gives an empty brush, so the cell
    // gets no background of its own.
    o->backgroundBrush = qvariant_cast<QBrush>(roles[5].data());
    // Without a style object a style has nothing to attach its animations to.
    o->styleObject = nullptr;
}

void cell_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    using F = QStyleOptionViewItem;
    // An empty cell with the focus is not handled here, because the style still has to draw its
    // focus frame.
    if (opt.text.isEmpty() && !(opt.features & (F::HasCheckIndicator | F::HasDecoration)) &&
        !(opt.state & QStyle::State_HasFocus)) {
        // Nothing but the background: what the style's item drawing paints of such a cell.
        const QWidget* w = option.widget;
        painter->save();
        painter->setClipRect(opt.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        draw_panel(w ? w->style() : QApplication::style(), opt, painter);
        painter->restore();
        return;
    }
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        // paint_text returns false before it has drawn anything, so the style can draw the whole
        // cell without painting over a first attempt.
        if (!paint_text(painter, opt)) {
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        }
        return;
    }
    // A partially checked value is drawn as off.
    const bool on = opt.checkState == Qt::Checked;
    // With the indicator and the text removed, the style draws only the background, selection and
    // focus frame; otherwise it would also put a check box at its own place beside the centred
    // one.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    opt.text.clear();
    const QWidget* w = option.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    QStyleOptionViewItem box = opt;
    box.rect = check_rect(option, w);
    // The focus frame was drawn with the cell, so the box does not get a second one.
    box.state = (box.state & ~QStyle::State_HasFocus) | (on ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
}

bool cell_delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (!is_logical(index)) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto t = event->type();
    // A press returns false and stays with the view. A double-click arrives as press, release,
    // double-click, release, so the field flips twice and ends with the value it had.
    if (t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick) return false;
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() != Qt::LeftButton || !check_rect(option, option.widget).contains(m->position().toPoint()))
        return false;
    // A double-click is two clicks: its second release flips the box again.
    if (t == QEvent::MouseButtonRelease) grid_->toggle_check(index);
    return true;
}

QWidget* cell_delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The grid counts its columns from 1 and the model from 0: model column 0 is Columns(1).
    // Without a column, or in a logical cell, there is no text box.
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
        // setText leaves the cursor at the end. At 0 a long text shows its beginning, and a plain
        // Left goes straight to the previous cell, while Right moves within the text.
        ed->setCursorPosition(0);
    }
}

void cell_delegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    // Takes the whole cell instead of the text area the styled delegate would use, so the box
    // covers what was painted underneath.
    editor->setGeometry(option.rect);
}

}  // namespace grid
