#include "grid/cell_layout.h"

#include "grid/text_workers.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QStyle>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace grid {

namespace {
// Kerning may narrow a text by this much: wider by its characters' advances, it is elided at once.
constexpr qreal fits_slack = 3;
// Characters shaped past the last one that can show, when a text is elided on its head.
constexpr qsizetype cut_margin = 8;
// A batch is split into this many pieces a worker, so that the window's
// thread, when it paints before the workers are done, finds pieces to take.
constexpr size_t pieces_a_worker = 3;

QTextOption text_option(const CellTextKey& k) {
    QTextOption o;
    o.setWrapMode(QTextOption::ManualWrap);
    o.setTextDirection(Qt::LayoutDirection(k.direction));
    o.setAlignment(QStyle::visualAlignment(Qt::LayoutDirection(k.direction), Qt::Alignment(k.align)));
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

// A copy of the font that shares nothing with it: a font keeps the engines
// it has loaded, and those belong to the thread that loaded them.
QFont own_copy(const QFont& font) {
    QFont c = font;
    const bool kerning = c.kerning();
    c.setKerning(!kerning);  // a change parts the copy from the font
    c.setKerning(kerning);
    return c;
}
}  // namespace

FontFacts::FontFacts(const QFont& font) { has_ellipsis = QFontMetricsF(font).inFont(QChar(0x2026)); }

qreal FontFacts::advance(QChar ch, const QFontMetricsF& fm) {
    auto it = advances.find(ch.unicode());
    if (it == advances.end()) it = advances.insert(ch.unicode(), fm.horizontalAdvance(ch));
    return *it;
}

bool FontFacts::has(QChar ch, const QFontMetricsF& fm) {
    auto it = present.find(ch.unicode());
    if (it == present.end()) it = present.insert(ch.unicode(), fm.inFont(ch));
    return *it;
}

qreal FontFacts::rough_width(const QString& text, const QFontMetricsF& fm) {
    qreal w = 0;
    for (const QChar ch : text) w += advance(ch, fm);
    return w;
}

qsizetype FontFacts::cut(const QString& text, qreal width, const QFontMetricsF& fm) {
    qreal w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        w += advance(text[i], fm);
        if (w > width + fits_slack) return std::min(text.size(), i + 1 + cut_margin);
    }
    return text.size();
}

QPointF lay_out_cell_text(QTextLayout& l, const CellTextKey& k, int margin, FontFacts& ff) {
    const QRect text_rect = QRect(0, 0, k.width, k.height).adjusted(margin, 0, -margin, 0);
    const auto elide = Qt::TextElideMode(k.elide);
    l.setFont(k.font);
    l.setTextOption(text_option(k));
    const QFontMetricsF fm(k.font);
    int line_height = -1;
    if (elide == Qt::ElideRight && !k.text.back().isSpace() &&
        ff.rough_width(k.text, fm) <= text_rect.width() + fits_slack) {
        // A text that may fit is laid out as it stands: when it fits, it
        // is what eliding gives, and eliding would shape it once more.
        l.setText(k.text);
        lay_out(l, text_rect.width());
        if (l.lineCount() > 0 && l.lineAt(0).naturalTextWidth() <= text_rect.width())
            line_height = l.boundingRect().size().toSize().height();
        else
            l.clearLayout();
    }
    if (line_height < 0 && elide == Qt::ElideRight && !k.text.back().isSpace()) {
        // The text as shown (itself when it fits) laid out at once. The
        // style places the line by the whole text's height: the shown
        // text's too when the font itself has the characters cut off.
        const QString shown = elided_right(fm, k.text, text_rect.width(), ff.cut(k.text, text_rect.width(), fm));
        bool same_height = shown == k.text;
        if (!same_height && shown.endsWith(QChar(0x2026)) && ff.has_ellipsis) {
            same_height = true;
            for (qsizetype i = shown.size() - 1; i < k.text.size() && same_height; ++i)
                same_height = !k.text[i].isSurrogate() && ff.has(k.text[i], fm);
        }
        if (same_height) {
            l.setText(shown);
            lay_out(l, text_rect.width());
            line_height = l.boundingRect().size().toSize().height();
        }
    }
    if (line_height < 0) {
        l.setText(k.text);
        lay_out(l, text_rect.width());
        line_height = l.boundingRect().size().toSize().height();
        if (l.lineCount() > 0 && l.lineAt(0).naturalTextWidth() > text_rect.width()) {
            // Too wide: the elided text, as the style elides it.
            const QString shown = fm.elidedText(k.text, elide, text_rect.width());
            l.clearLayout();
            l.setText(shown);
            lay_out(l, text_rect.width());
        }
    }
    const QRect aligned = QStyle::alignedRect(Qt::LayoutDirectionAuto, Qt::Alignment(k.align) & Qt::AlignVertical_Mask,
                                              QSize(text_rect.width(), line_height), text_rect);
    return QPointF(text_rect.x(), aligned.top());
}

// ---- CellTextBatch ---------------------------------------------------------

// Invariant: a piece is taken by one thread only (next counts them out), and
// done counts the pieces whose thread has let them go; a piece's keys (with
// their fonts) are let go on the thread that took it.
struct CellTextBatch::State {
    struct Piece {
        std::vector<CellTextKey> keys;  // with fonts of the piece's own
        std::vector<size_t> at;  // each key's place in the batch
        std::vector<PreparedText> out;
    };
    std::vector<Piece> pieces;
    int margin = 0;
    std::atomic<size_t> next{0};
    std::atomic<bool> dropped{false};
    std::mutex m;
    std::condition_variable piece_done;
    size_t done = 0;

    static void lay_out(Piece& p, int margin) {
        QHash<QFont, FontFacts> facts;
        p.out.resize(p.keys.size());
        for (size_t i = 0; i < p.keys.size(); ++i) {
            const CellTextKey& k = p.keys[i];
            auto f = facts.find(k.font);
            if (f == facts.end()) f = facts.insert(k.font, FontFacts(k.font));
            QTextLayout l;
            PreparedText& out = p.out[i];
            out.at = lay_out_cell_text(l, k, margin, *f);
            if (k.font.underline() || k.font.overline() || k.font.strikeOut()) continue;
            for (const QGlyphRun& r : l.glyphRuns()) {
                const QRawFont font = r.rawFont();
                out.runs.push_back({r.glyphIndexes(), r.positions(), font.familyName(), font.styleName(),
                                    font.pixelSize(), font.weight(), int(font.style()), int(r.flags())});
            }
            out.ok = !out.runs.isEmpty();
        }
    }

    // Lays out the next piece no thread has taken; false when none is left.
    bool take_one() {
        const size_t i = next.fetch_add(1);
        if (i >= pieces.size()) return false;
        Piece& p = pieces[i];
        if (!dropped.load()) lay_out(p, margin);
        p.keys.clear();
        {
            std::lock_guard lock(m);
            ++done;
        }
        piece_done.notify_all();
        return true;
    }
};

CellTextBatch::CellTextBatch(std::vector<CellTextKey> keys, int margin)
    : keys_(std::move(keys)), state_(std::make_shared<State>()) {
    state_->margin = margin;
    const size_t n = std::min(keys_.size(), size_t(text_workers::count()) * pieces_a_worker);
    if (n == 0) return;
    state_->pieces.resize(n);
    const size_t size = (keys_.size() + n - 1) / n;
    for (size_t p = 0; p < n; ++p) {
        State::Piece& piece = state_->pieces[p];
        QHash<QFont, QFont> fonts;
        for (size_t i = p * size; i < std::min(keys_.size(), (p + 1) * size); ++i) {
            CellTextKey k = keys_[i];
            auto f = fonts.find(k.font);
            if (f == fonts.end()) f = fonts.insert(k.font, own_copy(k.font));
            k.font = *f;
            piece.keys.push_back(std::move(k));
            piece.at.push_back(i);
        }
    }
}

CellTextBatch::~CellTextBatch() { state_->dropped = true; }

void CellTextBatch::start() {
    const int workers = std::min<int>(text_workers::count(), int(state_->pieces.size()));
    for (int i = 0; i < workers; ++i)
        text_workers::post([s = state_] {
            while (s->take_one()) {}
        });
}

const std::vector<PreparedText>& CellTextBatch::finish() {
    if (finished_) return results_;
    finished_ = true;
    while (state_->take_one()) {}
    {
        std::unique_lock lock(state_->m);
        state_->piece_done.wait(lock, [this] { return state_->done >= state_->pieces.size(); });
    }
    results_.resize(keys_.size());
    for (State::Piece& p : state_->pieces)
        for (size_t i = 0; i < p.at.size() && i < p.out.size(); ++i) results_[p.at[i]] = std::move(p.out[i]);
    return results_;
}

}  // namespace grid
