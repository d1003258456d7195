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
// is painted again and again with the same texts.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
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

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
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
    struct LayoutKey {
        QString text;
        QFont font;
        int width = 0, height = 0;
        int align = 0, elide = 0, direction = 0;
        bool operator==(const LayoutKey&) const = default;
    };
    friend size_t qHash(const LayoutKey& k, size_t seed) {
        return qHashMulti(seed, k.text, k.font, k.width, k.height, k.align, k.elide, k.direction);
    }
    struct Laid {
        QTextLayout layout;
        QPointF at;  // relative to the cell's top left corner
        // The layout's glyphs, taken at its second paint (the first paint of a
        // screen gets no dearer): drawn as they stand, without the layout's
        // work of placing them again at every paint. None when the font draws
        // lines (underline, overline, strike-out): the layout draws those.
        QList<QGlyphRun> runs;
        bool drawn = false, plain_font = false;
    };
    // What a font's metrics answer, asked once per font: each takes a lookup
    // of the font's engine.
    struct FontFacts {
        bool has_ellipsis = false;
        QHash<char16_t, qreal> advances;  // of single characters, as met
        QHash<char16_t, bool> present;  // whether the font has the character, as met
        qreal advance(QChar ch, const QFontMetricsF& fm);
        bool has(QChar ch, const QFontMetricsF& fm);
        // The text's width without kerning, ligatures or fallback fonts.
        qreal rough_width(const QString& text, const QFontMetricsF& fm);
        // Where eliding the text to the width may stop looking: a few
        // characters past the first that ends beyond the width so measured.
        qsizetype cut(const QString& text, qreal width, const QFontMetricsF& fm);
    };
    FontFacts& facts(const QFont& font) const;
    smart_grid* grid_;
    mutable QHash<LayoutKey, std::shared_ptr<Laid>> layouts_;
    mutable QHash<QFont, FontFacts> facts_;
};

}  // namespace grid
