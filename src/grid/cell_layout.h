#pragma once
// How a plain text cell's text is laid out, as the style's item drawing lays
// it out: on one line, elided on the right when it is too wide, placed by the
// cell's alignment. Everything here works from plain values, so a screen's
// texts can be laid out on worker threads, each with fonts of its own, before
// the screen is first painted (CellTextBatch).

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QFontMetricsF;

namespace grid {

// What a cell's layout depends on.
struct CellTextKey {
    QString text;
    QFont font;
    int width = 0, height = 0;  // of the cell
    int align = 0, elide = 0, direction = 0;
    bool operator==(const CellTextKey&) const = default;
};
inline size_t qHash(const CellTextKey& k, size_t seed) {
    return qHashMulti(seed, k.text, k.font, k.width, k.height, k.align, k.elide, k.direction);
}

// What a font's metrics answer, asked once per font and thread: each answer
// takes a look-up of the font's engine.
struct FontFacts {
    explicit FontFacts(const QFont& font);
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

// Lays the key's text out in l, in the key's font, for a cell whose text is
// inset by margin on each side; answers where the line starts from the cell's
// top left corner. The text shown is the key's, or its head elided.
QPointF lay_out_cell_text(QTextLayout& l, const CellTextKey& k, int margin, FontFacts& facts);

// A cell's text laid out on another thread, as plain values: where its line
// starts and its glyphs, run by run, with the face each run is in.
struct PreparedText {
    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        QString family, style;
        qreal pixel_size = 0;
        int weight = 0, slant = 0, flags = 0;
        bool same_face(const Run& o) const {
            return pixel_size == o.pixel_size && weight == o.weight && slant == o.slant && family == o.family &&
                   style == o.style;
        }
    };
    QPointF at;
    QList<Run> runs;
    bool ok = false;  // false: left to the window's thread (a font that draws lines, no glyphs)
};

// The texts of a screen's cells, laid out by the text workers while the
// window is being shown. Made and finished on the window's thread.
class CellTextBatch {
public:
    // Copies each key's font for the thread that will use it (a font shares
    // its loaded engines with its copies, and those are not for two threads).
    CellTextBatch(std::vector<CellTextKey> keys, int margin);
    ~CellTextBatch();  // what no thread has begun is dropped
    CellTextBatch(const CellTextBatch&) = delete;
    CellTextBatch& operator=(const CellTextBatch&) = delete;

    void start();
    // Lays out here what no worker has begun, waits for the rest, and answers
    // the keys with their results, in the keys' order.
    const std::vector<CellTextKey>& keys() const { return keys_; }
    const std::vector<PreparedText>& finish();

    struct State;

private:
    std::vector<CellTextKey> keys_;
    std::shared_ptr<State> state_;
    std::vector<PreparedText> results_;
    bool finished_ = false;
};

}  // namespace grid
