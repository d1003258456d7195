#pragma once
// How the smart grid draws and edits its cells.
//
// cell_text: the text box of the active cell (the column's SText1 or edit1
// stands behind it). It is read-only; the mouse or Shift with the arrows,
// Home and End select part of its text, and the arrows move the cursor in it.
// When the mouse button or Shift is let go, or the cursor moved, the box tells
// the column the selected text and its start (the cursor position when
// nothing is selected): the grid's SelText and SelStart. Every other key goes
// on to the grid, and so does an arrow at the text's edge, which moves to the
// next cell.
//
// cell_delegate: a logical column shows its value as a check box centred in
// every row; a click on the box, or Space in the cell, flips the field of
// that record through the host's check box (smart_grid::toggle_check). Other
// columns get the cell_text box in the active cell.
// A plain text cell is drawn as the style draws it, but its text is laid out
// (and elided) once per text, font, cell size and alignment and kept: laying
// out the texts is most of the time of a grid's paint, and a screen of rows
// is painted again and again with the same texts. The texts of a screen
// about to be shown for the first time are laid out on worker threads while
// the window is being made and shown (cell_layout.h).

#include "grid/cell_layout.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QRawFont>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <memory>

namespace grid {

class smart_grid;
class cell_box;

class cell_text : public QLineEdit {
    Q_OBJECT
public:
    cell_text(smart_grid* grid, cell_box* box, QWidget* parent);
    cell_box* box() const { return box_; }
    // The selection's start; the cursor position when nothing is selected.
    int position() const;
    // A text key the grid hands on (Shift with an arrow while the grid had the focus).
    void type_key(QKeyEvent* e);
    // Whether the box acts on this key itself rather than handing it on.
    bool takes(const QKeyEvent* e) const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Tells the column the selection (MouseUp of the cell box).
    void report();
    QPoint in_view(const QPoint& p) const;
    QPointer<smart_grid> grid_;
    QPointer<cell_box> box_;
};

class cell_delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit cell_delegate(smart_grid* grid);

    // The check box of a logical cell: centred in the cell's rectangle.
    static QRect check_rect(const QStyleOptionViewItem& option, const QWidget* widget);
    static bool is_logical(const QModelIndex& index);

    ~cell_delegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cells of a screen about to be painted for the first time (base as
    // the view gives its cells, with each cell's size): their texts are laid
    // out on worker threads meanwhile, and the paint takes what they made.
    void prepare(const QStyleOptionViewItem& base, const QList<std::pair<QModelIndex, QSize>>& cells) const;
    // How many cells were drawn from a layout made on a worker thread.
    qsizetype prepared_drawn() const { return prepared_drawn_; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    // What the styled delegate fills in, from one call of the model: a
    // column's font is resolved against the view's once (a copy resolved per
    // cell would look its font engine up again for every cell), and the text
    // colour is set only where it differs from the palette's (setting it
    // copies the palette). The grid's cells have no icons.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The cell box takes its own keys and focus changes; nothing is committed or closed here.
    bool eventFilter(QObject*, QEvent*) override { return false; }

    // Draws a text cell as the style's own item drawing does (the kept
    // layouts aside); false when the cell is not a plain one (check box, icon,
    // focus frame, wrapped or multi-line text, centred): the caller lets the
    // style draw it.
    bool paint_text(QPainter* painter, const QStyleOptionViewItem& opt) const;

private:
    struct Laid {
        QTextLayout layout;
        QPointF at;  // relative to the cell's top left corner
        // The layout's glyphs, taken at its second paint (the first paint of a
        // screen gets no dearer) or made on a worker thread before it: drawn
        // as they stand, without the layout's work of placing them again at
        // every paint. None when the font draws lines (underline, overline,
        // strike-out): the layout draws those.
        QList<QGlyphRun> runs;
        bool drawn = false, plain_font = false;
        bool prepared = false;  // made on a worker thread
    };
    // Whether the cell is one paint_text draws.
    static bool plain_cell(const QStyleOptionViewItem& opt);
    static CellTextKey key_of(const QStyleOptionViewItem& opt);  // what the cell's layout depends on
    static int text_margin(const QWidget* w);
    // The cell's background and selection as the style's item drawing paints them.
    static void draw_panel(const QStyle* style, const QStyleOptionViewItem& opt, QPainter* painter);
    FontFacts& facts(const QFont& font) const;
    // Keeps the batches' results as laid-out texts.
    void take_prepared() const;
    void keep(CellTextBatch& batch) const;
    smart_grid* grid_;
    mutable QHash<CellTextKey, std::shared_ptr<Laid>> layouts_;
    mutable QHash<QFont, FontFacts> facts_;
    // A font's face on this thread, and what a run shaped elsewhere must match to be drawn in it.
    struct RawFace {
        QRawFont font;
        PreparedText::Run face;
    };
    mutable QHash<QFont, RawFace> raw_fonts_;
    // The palette with a column's text colour, made once for the view's palette.
    struct Coloured {
        QPalette from, made;
        QBrush text;
    };
    mutable Coloured coloured_;
    mutable QFont resolved_against_;  // the view's font the fonts below were resolved against
    mutable QHash<std::pair<QFont, uint>, QFont> resolved_;  // a column's font (with its resolve mask), resolved
    // Batches on the workers, and the keys they hold; the first paint takes them.
    mutable std::vector<std::unique_ptr<CellTextBatch>> batches_;
    mutable QSet<CellTextKey> pending_;
    mutable qsizetype prepared_drawn_ = 0;
};

}  // namespace grid
