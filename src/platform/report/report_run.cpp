#include "report/report_run.h"

#include "report/engine_settings.h"

#include "core/error.h"
#include "report/definition.h"
#include "report/report_expression.h"
#include "report/text_measure.h"
#include "tables/cursor.h"
#include "tables/row_set.h"
#include "tables/session.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QSet>
#include <algorithm>
#include <atomic>

namespace report {

// How a run moves through its report (what a page start records):
//   phase title    the title band is next (first page only);
//   phase detail   the detail band of record `recno` is next;
//   phase summary  the summary band is next;
//   phase done     nothing is left.
// offsets, when not empty, hold for each object of the next band where its
// continued part begins (-1: the object ended on an earlier page), so the
// band goes on from there rather than from its top.
namespace {

enum class Phase { title, detail, summary, done };

struct Position {
    Phase phase = Phase::title;
    qint64 recno = 0;
    std::vector<int> offsets;
};

struct Obj {
    const FrxRecord* rec = nullptr;
    int frxindex = 0;
    ObjectKind kind = ObjectKind::text;
    ReportExpression expr;
    double top = 0, left = 0, width = 0, height = 0;  // page units; top within the band
    bool grows = false;
    QFont font;  // text objects, at page resolution
};

struct Band {
    int objcode = -1;
    int recno = 0;
    double height = 0;  // page units
    std::vector<Obj> objects;
    bool grows = false;
};

// One band as it is placed: its height and, per object, the part drawn.
struct PlacedPart {
    int from = 0, end = 0;
    double height = 0;
    bool done = true;
    QString contents;
    bool skip = false;  // ended on an earlier page
    int conttype = 0;
};

QColor colour(int r, int g, int b) {
    if (r < 0 || g < 0 || b < 0) return {};
    return QColor(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
}

}  // namespace

struct ReportRun::State {
    Definition def;
    QSizeF page;
    Band title, page_header, detail, page_footer, summary;
    bool has_title = false, has_page_header = false, has_detail = false, has_page_footer = false, has_summary = false;
    tables::Session* session = nullptr;
    tables::Cursor* cursor = nullptr;
    std::vector<Position> starts;  // starts[i]: where page i + 1 begins
    bool counted = false;  // starts covers every page
    std::atomic<bool> cancelled{false};
    std::vector<bool> told;  // pages laid out for showing at least once
    int current_page = 0;
    bool first_time = false;
    bool wants_total = false;
    bool finished = false;
    QSet<int> failed;
    QStringList problems;
    QHash<int, QImage> file_pictures;  // pictures from files, read once a run
    int columns = 1;  // detail bands across the page (labels)
    double column_pitch = 0;  // page units from one column to the next
    double continue_top = 0;  // > 0: the first page goes on below another run's last page
    double end_top = 0;  // where the last page's body ended, once it is known
    // The first pass over detail bands of fixed height takes the report
    // table's rows from a row set (the cursor's order, filter and deleted
    // setting) rather than moving the cursor record by record.
    std::unique_ptr<tables::RowSet> rows;
    bool rows_tried = false;
    qint64 hint_recno = 0, hint_row = -1;  // the row of the record counted last
    void counted_all() {
        counted = true;
        rows.reset();
        rows_tried = false;
    }
};

ReportRun::ReportRun(RunOptions options) : options_(std::move(options)) {
    // The older listener-less output tells no listener what it draws.
    if (!runs_through_listeners()) options_.listener = nullptr;
}

ReportRun::~ReportRun() { finish(); }

const Definition& ReportRun::definition() const {
    static const Definition none;
    return state_ ? state_->def : none;
}

int ReportRun::current_page() const { return state_ ? state_->current_page + page_offset_ : 0; }
void ReportRun::set_page_offset(int offset) { page_offset_ = qMax(0, offset); }
bool ReportRun::page_first_time() const { return state_ && state_->first_time && !OutputLayout::active(); }

namespace {
thread_local int output_layouts = 0;
}
OutputLayout::OutputLayout() { ++output_layouts; }
OutputLayout::~OutputLayout() { --output_layouts; }
bool OutputLayout::active() { return output_layouts > 0; }
int ReportRun::known_page_total() const {
    return state_ && state_->counted ? static_cast<int>(state_->starts.size()) : 0;
}
QStringList ReportRun::problems() const { return state_ ? state_->problems : QStringList(); }

void ReportRun::start() {
    auto st = std::make_unique<State>();
    st->def = Definition::read(options_.definition_path);
    st->page = st->def.page_size();
    st->session = options_.session ? options_.session : &tables::current_session();
    if (!options_.alias.isEmpty())
        st->cursor = &st->session->get(options_.alias);
    else
        st->cursor = st->session->cursor(st->session->selected_area());

    int frxindex = 0;
    const auto& records = st->def.records();
    for (const FrxBandDef& bd : st->def.bands()) {
        Band band;
        band.objcode = bd.objcode;
        band.recno = bd.recno;
        band.height = frx_to_page(bd.height);
        for (int i : bd.objects) {
            const FrxRecord& r = records[static_cast<size_t>(i)];
            Obj o;
            o.rec = &r;
            o.frxindex = ++frxindex;
            o.kind = r.objtype == frx_line      ? ObjectKind::line
                     : r.objtype == frx_box     ? ObjectKind::box
                     : r.objtype == frx_picture ? ObjectKind::image
                                                : ObjectKind::text;
            o.top = qMax(0.0, frx_to_page(r.vpos - bd.start));
            o.left = frx_to_page(r.hpos);
            o.width = qMax(0.0, frx_to_page(r.width));
            o.height = qMax(0.0, frx_to_page(r.height));
            if (o.kind == ObjectKind::image && r.offset != picture_file)
                o.expr = ReportExpression(r.name.trimmed().isEmpty() ? r.expr : r.name);
            if (o.kind == ObjectKind::text) {
                o.expr = ReportExpression(r.expr);
                o.grows = r.stretch;
                o.font = report_font(r.fontface, r.fontsize, r.fontstyle, page_units_per_inch);
                st->wants_total = st->wants_total || o.expr.wants_total();
            }
            band.grows = band.grows || o.grows;
            // A band is at least tall enough for the first line of each of its
            // texts: a field placed near its band's lower edge (the grid
            // report's title) would otherwise print over the band below it.
            if (o.kind == ObjectKind::text && !o.grows)
                band.height = qMax(band.height, o.top + qMin(o.height, QFontMetricsF(o.font).height()));
            band.objects.push_back(std::move(o));
        }
        switch (bd.objcode) {
            case band_title: st->title = std::move(band), st->has_title = true; break;
            case band_page_header: st->page_header = std::move(band), st->has_page_header = true; break;
            case band_detail: st->detail = std::move(band), st->has_detail = true; break;
            case band_page_footer: st->page_footer = std::move(band), st->has_page_footer = true; break;
            case band_summary: st->summary = std::move(band), st->has_summary = true; break;
            default: break;  // group bands and columns are not laid out
        }
    }
    const LabelColumns columns = st->def.columns();
    st->columns = columns.count;
    st->column_pitch = frx_to_page(columns.width + columns.spacing);
    st->starts.push_back(Position{});
    state_ = std::move(st);
    if (options_.listener) options_.listener->before_report(*this);
}

QSizeF ReportRun::page_size() const {
    if (state_) return state_->page;
    return {11.69 * page_units_per_inch, 8.27 * page_units_per_inch};
}

void ReportRun::cancel() {
    if (state_) state_->cancelled = true;
}

void ReportRun::finish() {
    if (!state_ || state_->finished) return;
    state_->finished = true;
    state_->rows.reset();
    state_->rows_tried = false;
    if (options_.listener) options_.listener->after_report(*this);
}

// Lays out one page from `from`. With out, every object is placed there and
// the listener is told; without, only the heights are worked out (the first
// pass). Answers where the next page begins.
class PageLayout {
public:
    PageLayout(ReportRun& run, ReportRun::State& st, Listener* listener, RenderedPage* out)
        : run_(run), st_(st), listener_(listener), out_(out) {}

    // A search pass: whether a band placed on the page prints the text.
    void look_for(const QString& text) { needle_ = text; }
    bool found() const { return found_; }

    Position lay_out(const Position& from, int page_no) {
        Position pos = from;
        page_no_ = page_no;
        const double footer_h = st_.has_page_footer ? st_.page_footer.height : 0;
        const double bottom = st_.page.height() - footer_h;
        // A run that goes on below another run's last page shares that page's
        // header and footer: it places neither there.
        const bool shared = page_no == 1 && st_.continue_top > 0;
        double y = shared ? st_.continue_top : 0;
        bool body = shared;  // a title, detail or summary band stands on the page
        int column = 0;  // labels: the column of the next detail band
        double row_h = 0;  // labels: the tallest band of the row so far
        auto end_row = [&] {
            y += row_h;
            column = 0;
            row_h = 0;
            x_shift_ = 0;
        };

        if (pos.phase == Phase::title) {
            if (st_.has_title) {
                go_for(pos);
                y += place(st_.title, y, bottom);
            }
            pos.phase = Phase::detail;
            pos.recno = first_record();
            if (pos.recno == 0) pos.phase = Phase::summary;
            body = st_.has_title;
        }
        if (st_.has_page_header && !shared) {
            go_for(pos);
            y += place(st_.page_header, y, bottom);
        }
        const double body_top = y;
        qint64 last_recno = 0;
        while (pos.phase != Phase::done) {
            if (st_.cancelled) break;
            const Band* band = pos.phase == Phase::detail ? (st_.has_detail ? &st_.detail : nullptr)
                                                          : (st_.has_summary ? &st_.summary : nullptr);
            // Counting pages, a detail band of fixed height needs neither the
            // record nor measuring: the next row comes from the row set.
            const bool by_rows = !out_ && needle_.isEmpty() && pos.phase == Phase::detail && pos.offsets.empty() &&
                                 st_.columns <= 1 && (!band || !band->grows) && count_rows();
            if (!by_rows) go_for(pos);
            if (band && pos.phase == Phase::detail && st_.columns > 1) {
                // Labels: detail bands side by side in columns, a row at a time;
                // a row that does not fit goes to the next page.
                std::vector<PlacedPart> parts;
                x_shift_ = column * st_.column_pitch;
                band_y_ = y;
                const double h = measure(*band, {}, bottom - y, parts);
                if (column == 0 && body && h > bottom - y + 0.001) break;
                tell_band(*band, static_cast<int>(pos.recno));
                place_parts(*band, y, parts);
                row_h = qMax(row_h, h);
                body = true;
                advance(pos, last_recno);
                if (++column == st_.columns || pos.phase != Phase::detail) end_row();
                continue;
            }
            if (band) {
                // Told once the band is known to go onto this page: a band moved to
                // the next page is announced there, not twice.
                auto announce = [&] { tell_band(*band, pos.phase == Phase::detail ? static_cast<int>(pos.recno) : 0); };
                std::vector<PlacedPart> parts;
                const double room = bottom - y;
                band_y_ = y;
                // Counting pages, a band of fixed height needs no measuring.
                const double h = !out_ && needle_.isEmpty() && !band->grows && pos.offsets.empty()
                                     ? band->height
                                     : measure(*band, pos.offsets, room, parts);
                if (h > room + 0.001) {
                    const double fresh = bottom - body_top;
                    // The band goes whole onto the next page, unless not even a page holds it.
                    if (body && (h <= fresh + 0.001 || !band->grows)) break;
                    // Taller than a whole page: what fits here, the rest goes on.
                    std::vector<PlacedPart> cut;
                    measure(*band, pos.offsets, room, cut, true);
                    announce();
                    place_parts(*band, y, cut);
                    y = bottom;
                    std::vector<int> next;
                    bool any = false;
                    for (const PlacedPart& p : cut) {
                        next.push_back(p.skip || p.done ? -1 : p.end);
                        any = any || (!p.skip && !p.done);
                    }
                    if (any) {
                        pos.offsets = std::move(next);
                        body = true;
                        break;
                    }
                    body = true;
                    advance(pos, last_recno, by_rows);
                    break;
                }
                announce();
                place_parts(*band, y, parts);
                y += h;
                body = true;
            }
            advance(pos, last_recno, by_rows);
        }
        if (column > 0) end_row();
        x_shift_ = 0;
        end_top_ = y;
        if (st_.has_page_footer && !shared) {
            go_for(last_recno ? Position{Phase::detail, last_recno, {}} : pos);
            place(st_.page_footer, bottom, st_.page.height());
        }
        return pos;
    }

    // Where the body of the page laid out last ended.
    double end_top() const { return end_top_; }

private:
    qint64 first_record() {
        tables::Cursor* c = st_.cursor;
        if (!c) return 0;
        c->go_top();
        return c->eof() ? 0 : c->recno();
    }

    void go_for(const Position& pos) {
        tables::Cursor* c = st_.cursor;
        if (!c) return;
        if (pos.phase == Phase::detail && pos.recno > 0) {
            if (c->recno() != pos.recno || c->eof()) c->go(pos.recno);
        } else if (pos.phase == Phase::summary || pos.phase == Phase::done) {
            if (!c->eof()) {
                c->go_bottom();
                if (!c->eof()) c->skip(1);
            }
        } else if (pos.phase == Phase::title) {
            c->go_top();
        }
    }

    // The row set of the first pass, made when first wanted (none for a
    // detail band that grows, labels, or a table the set cannot take).
    tables::RowSet* count_rows() {
        if (!st_.rows_tried) {
            st_.rows_tried = true;
            st_.hint_recno = 0;
            if (st_.cursor && (!st_.has_detail || !st_.detail.grows) && st_.columns <= 1) {
                try {
                    st_.rows = std::make_unique<tables::RowSet>(*st_.cursor);
                } catch (const core::Error&) {
                    st_.rows.reset();
                }
            }
        }
        return st_.rows.get();
    }

    // The record after recno among the rows (0 after the last), or -1 when
    // recno is not among them.
    qint64 next_row(qint64 recno) {
        tables::RowSet& rows = *st_.rows;
        const qint64 row = st_.hint_recno == recno && st_.hint_row >= 0 ? st_.hint_row : rows.row_of(recno);
        if (row < 0) return -1;
        const qint64 next = rows.recno_at(row + 1);
        st_.hint_recno = next;
        st_.hint_row = row + 1;
        return next;
    }

    void advance(Position& pos, qint64& last_recno, bool by_rows = false) {
        pos.offsets.clear();
        if (pos.phase == Phase::detail && by_rows) {
            const qint64 next = next_row(pos.recno);
            if (next >= 0) {
                last_recno = pos.recno;
                pos.recno = next;
                if (next == 0) pos.phase = Phase::summary;
                return;
            }
        }
        if (pos.phase == Phase::detail) {
            last_recno = pos.recno;
            tables::Cursor* c = st_.cursor;
            if (c->eof() || c->recno() != pos.recno) c->go(pos.recno);
            c->skip(1);
            if (c->eof()) {
                pos.phase = Phase::summary;
                pos.recno = 0;
            } else {
                pos.recno = c->recno();
            }
        } else if (pos.phase == Phase::summary) {
            pos.phase = Phase::done;
        } else if (pos.phase == Phase::title) {
            pos.phase = Phase::detail;
        }
    }

    QString contents(const Obj& o) {
        if (o.kind != ObjectKind::text) return {};
        try {
            const int offset = run_.page_offset();
            PageNumbers pages{page_no_ + offset, st_.counted ? static_cast<int>(st_.starts.size()) + offset : 0};
            QString s = o.expr.printed(st_.session, st_.cursor, pages);
            s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            s.replace(u'\r', u'\n');
            return s;
        } catch (const core::Error& e) {
            if (!st_.failed.contains(o.rec->recno)) {
                st_.failed.insert(o.rec->recno);
                st_.problems << QStringLiteral("record %1, %2: %3").arg(o.rec->recno).arg(o.rec->expr, e.message());
            }
            return {};
        }
    }

    // The picture of a picture record on the current row: the listener's when
    // it holds it, else from the record's source (NAME): a file (relative to
    // the definition's folder, then the current folder), a picture field, or
    // an expression giving picture data or a file name. A source that cannot
    // be read shows nothing, and is named once among the problems.
    QImage picture(const Obj& o) {
        const FrxRecord& rec = *o.rec;
        QImage img;
        if (listener_ && listener_->picture(run_, rec, img)) return img;
        QString source = rec.name.trimmed();
        if (source.isEmpty()) source = rec.expr.trimmed();
        if (source.isEmpty()) return {};
        auto from_file = [&](QString file) -> QImage {
            if (file.size() >= 2 && (file.front() == u'"' || file.front() == u'\'') && file.back() == file.front())
                file = file.mid(1, file.size() - 2).trimmed();
            QString path = file;
            if (QFileInfo(path).isRelative()) {
                const QString beside = QFileInfo(st_.def.path()).absoluteDir().filePath(file);
                path = QFileInfo::exists(beside) ? beside : QFileInfo(file).absoluteFilePath();
            }
            QImage i(path);
            return i;
        };
        try {
            if (rec.offset == picture_file) {
                auto it = st_.file_pictures.find(rec.recno);
                if (it == st_.file_pictures.end()) it = st_.file_pictures.insert(rec.recno, from_file(source));
                img = it.value();
                if (img.isNull())
                    throw core::Error(core::err::file_not_found, QStringLiteral("no picture in the file"));
                return img;
            }
            const core::Value v = o.expr.value(st_.session, st_.cursor, {});
            if (v.kind() == core::Value::Kind::Binary) {
                const QByteArray bytes = v.as_bytes();
                if (!bytes.isEmpty()) img.loadFromData(bytes);
            } else if (v.is_text() && !v.as_string().trimmed().isEmpty()) {
                const QString t = v.as_string().trimmed();
                img = from_file(t);
                if (img.isNull()) img.loadFromData(v.as_string().toLatin1());  // picture bytes held as text
            }
        } catch (const core::Error& e) {
            if (!st_.failed.contains(rec.recno)) {
                st_.failed.insert(rec.recno);
                st_.problems << QStringLiteral("record %1, %2: %3").arg(rec.recno).arg(source, e.message());
            }
            return {};
        }
        return img;
    }

    // Height of the band at its position, and the part of each object.
    // With cut, growing objects are cut at the room left on the page.
    double measure(const Band& band, const std::vector<int>& offsets, double room, std::vector<PlacedPart>& parts,
                   bool cut = false) {
        parts.assign(band.objects.size(), {});
        band_hit_ = false;
        const bool continued = !offsets.empty();
        double h = continued ? 0 : band.height;
        double growth = 0;
        for (size_t i = 0; i < band.objects.size(); ++i) {
            const Obj& o = band.objects[i];
            PlacedPart& p = parts[i];
            const int from = continued && i < offsets.size() ? offsets[i] : 0;
            if (continued && (from < 0 || !o.grows)) {
                p.skip = true;
                continue;
            }
            p.from = from;
            p.conttype = continued ? 2 : 0;
            const double top = continued ? 0 : o.top;
            if (!o.grows) {
                p.height = o.height;
                if (out_) p.contents = contents(o);
                if (!needle_.isEmpty() && o.kind == ObjectKind::text) hit(out_ ? p.contents : contents(o));
                continue;
            }
            const double max_h = cut ? qMax(0.0, room - top) : -1;
            SizeAnswer answer;
            bool asked = false;
            if (listener_) {
                SizeRequest rq;
                rq.frxrecno = o.rec->recno;
                rq.dbfrecno = st_.cursor && !st_.cursor->eof() ? static_cast<int>(st_.cursor->recno()) : 0;
                rq.left = o.left + x_shift_;
                rq.top = band_y_ + top;  // on the page
                rq.width = o.width;
                rq.max_height = cut ? max_h : qMax(0.0, room - top);
                rq.reattempt = continued;
                rq.conttype = p.conttype;
                rq.offset = from;
                asked = listener_->evaluate_size(run_, rq, answer);
            }
            if (asked) {
                p.height = answer.height;
                p.done = !answer.continues;
                p.end = answer.continues ? answer.next_offset : 0;
                if (answer.continues && p.end <= from) p.done = true;  // no progress: the rest is dropped
                p.contents = answer.contents;
                if (answer.continues && !cut) p.height = qMax(p.height, room - top + 1);
                if (!needle_.isEmpty()) hit(p.contents.isEmpty() ? contents(o) : p.contents);
            } else {
                const QString text = contents(o);
                const TextPart tp = measure_text(text, from, o.font, o.width, cut ? max_h : -1);
                p.height = tp.height;
                p.end = tp.end;
                p.done = tp.done;
                if (out_) p.contents = text.mid(from, tp.end - from);
                if (!needle_.isEmpty()) hit(text.mid(from, tp.done ? -1 : tp.end - from));
            }
            if (!p.done) p.conttype = continued ? 2 : 1;
            if (continued)
                h = qMax(h, top + p.height);
            else
                growth = qMax(growth, p.height - o.height);
        }
        return continued ? h : h + qMax(0.0, growth);
    }

    void hit(const QString& text) {
        if (!band_hit_ && text.contains(needle_, Qt::CaseInsensitive)) band_hit_ = true;
    }

    void place_parts(const Band& band, double y, const std::vector<PlacedPart>& parts) {
        // Only a band that goes onto this page counts for a search.
        if (band_hit_) found_ = true;
        if (!out_) return;
        const bool continued = std::any_of(parts.begin(), parts.end(), [](const PlacedPart& p) { return p.skip; }) ||
                               std::any_of(parts.begin(), parts.end(), [](const PlacedPart& p) { return p.from > 0; });
        for (size_t i = 0; i < band.objects.size(); ++i) {
            const PlacedPart& p = parts[i];
            if (p.skip) continue;
            const Obj& o = band.objects[i];
            RenderedObject r;
            r.kind = o.kind;
            r.frxrecno = o.rec->recno;
            r.frxindex = o.frxindex;
            r.band = band.objcode;
            r.dbfrecno = band.objcode == band_detail && st_.cursor && !st_.cursor->eof()
                             ? static_cast<int>(st_.cursor->recno())
                             : 0;
            r.left = o.left + x_shift_;
            r.top = y + (continued ? 0 : o.top);
            r.width = o.width;
            r.height = o.grows ? p.height : o.height;
            r.conttype = p.conttype;
            r.part_offset = p.from;
            r.pen = colour(o.rec->penred, o.rec->pengreen, o.rec->penblue);
            r.pen_size = qMax(1, o.rec->pensize) * 10;
            if (o.kind == ObjectKind::line) {
                r.horizontal = o.rec->offset == 1;
                if (r.horizontal)
                    r.height = qMin(r.height, 10.0);
                else
                    r.width = qMin(r.width, 10.0);
            } else if (o.kind == ObjectKind::box) {
                if (o.rec->fillpat > 0) r.fill = colour(o.rec->fillred, o.rec->fillgreen, o.rec->fillblue);
            } else if (o.kind == ObjectKind::image) {
                r.stretch = o.rec->general == picture_fill         ? PictureStretch::fill
                            : o.rec->general == picture_keep_shape ? PictureStretch::keep_shape
                                                                   : PictureStretch::clip;
                r.image = picture(o);
            } else {
                r.contents = p.contents;
                r.font_face = o.rec->fontface.isEmpty() ? QStringLiteral("Courier New") : o.rec->fontface;
                r.font_size = o.rec->fontsize;
                r.font_style = o.rec->fontstyle;
                r.align = o.rec->offset == 1 ? Align::right : o.rec->offset == 2 ? Align::centre : Align::left;
                if (o.rec->mode == 0 && o.rec->fillpat > 0)
                    r.fill = colour(o.rec->fillred, o.rec->fillgreen, o.rec->fillblue);
            }
            if (listener_) {
                r.suppressed = listener_->render(run_, r, nullptr);
                if (r.suppressed) r.draw = listener_->drawing(run_, r);
            }
            out_->objects.push_back(std::move(r));
        }
    }

    // Tells the listener a band goes onto the page being drawn.
    void tell_band(const Band& band, int dbfrecno) {
        if (!listener_ || !out_) return;
        BandEvent ev;
        ev.band = band.objcode;
        ev.frxrecno = band.recno;
        ev.dbfrecno = dbfrecno;
        ev.page = page_no_ + run_.page_offset();
        listener_->before_band(run_, ev);
    }

    // Places a band whole at y (page header, footer, title); answers its height.
    double place(const Band& band, double y, double bottom) {
        std::vector<PlacedPart> parts;
        band_y_ = y;
        const double h = measure(band, {}, bottom - y, parts);
        tell_band(band, 0);
        place_parts(band, y, parts);
        return h;
    }

    ReportRun& run_;
    ReportRun::State& st_;
    Listener* listener_;
    RenderedPage* out_;
    int page_no_ = 0;
    double band_y_ = 0;  // where the band being measured stands on the page
    double x_shift_ = 0;  // labels: how far right of the first column the band stands
    double end_top_ = 0;
    QString needle_;
    bool band_hit_ = false, found_ = false;
};

bool ReportRun::count_next_page(bool stop_when_cancelled) {
    State& st = *state_;
    const int n = static_cast<int>(st.starts.size());
    st.current_page = n;
    st.first_time = false;
    PageLayout layout(*this, st, options_.listener, nullptr);
    Position next = layout.lay_out(st.starts.back(), n);
    if (next.phase == Phase::done || (stop_when_cancelled && st.cancelled)) {
        st.counted_all();
        st.end_top = layout.end_top();
        return false;
    }
    st.starts.push_back(std::move(next));
    return true;
}

int ReportRun::page_count() {
    if (!state_) return 0;
    State& st = *state_;
    while (!st.counted) {
        if (st.cancelled) {
            st.counted_all();
            break;
        }
        const int n = static_cast<int>(st.starts.size());
        if (!count_next_page(true)) break;
        if (options_.progress && n % 64 == 0 && !options_.progress(n)) st.cancelled = true;
    }
    return static_cast<int>(st.starts.size());
}

bool ReportRun::begins_new_page() const {
    if (!state_) return true;
    for (const FrxRecord& r : state_->def.records())
        if (r.objtype == frx_header) return r.eject_before;
    return false;
}

void ReportRun::continue_below(double top) {
    if (!state_) return;
    State& st = *state_;
    st.continue_top = qMax(0.0, top);
    st.starts.resize(1);
    st.counted = false;
    st.told.clear();
}

double ReportRun::end_of_last_page() {
    page_count();
    return state_ ? state_->end_top : 0;
}

RenderedPage ReportRun::page(int n) {
    RenderedPage p;
    p.page = n + page_offset_;
    if (!state_) return p;
    State& st = *state_;
    p.width = st.page.width();
    p.height = st.page.height();
    if (st.wants_total) page_count();
    // Pages before n are passed through (the first pass) until n's start is known.
    while (!st.counted && static_cast<int>(st.starts.size()) < n && count_next_page(false)) {}
    if (n < 1 || n > static_cast<int>(st.starts.size())) return p;
    if (st.told.size() < static_cast<size_t>(n)) st.told.resize(static_cast<size_t>(n), false);
    st.current_page = n;
    st.first_time = !st.told[static_cast<size_t>(n - 1)];
    const bool was_cancelled = st.cancelled.exchange(false);
    PageLayout layout(*this, st, options_.listener, &p);
    Position next = layout.lay_out(st.starts[static_cast<size_t>(n - 1)], n);
    st.cancelled = was_cancelled;
    if (!OutputLayout::active()) st.told[static_cast<size_t>(n - 1)] = true;
    st.first_time = false;
    if (!st.counted && static_cast<int>(st.starts.size()) == n) {
        if (next.phase == Phase::done) {
            st.counted_all();
            st.end_top = layout.end_top();
        } else
            st.starts.push_back(std::move(next));
    }
    return p;
}

int ReportRun::find_page(const QString& text, int from, bool forwards, const std::function<bool(int)>& progress) {
    if (!state_ || text.isEmpty()) return 0;
    const int total = page_count();
    State& st = *state_;
    const bool was_cancelled = st.cancelled.exchange(false);
    int looked = 0, found = 0;
    for (int n = from; n >= 1 && n <= total; n += forwards ? 1 : -1) {
        if (progress && !progress(++looked)) {
            found = -1;
            break;
        }
        st.current_page = n;
        st.first_time = false;
        PageLayout layout(*this, st, options_.listener, nullptr);
        layout.look_for(text);
        layout.lay_out(st.starts[static_cast<size_t>(n - 1)], n);
        if (layout.found()) {
            found = n;
            break;
        }
    }
    st.cancelled = was_cancelled;
    return found;
}

}  // namespace report
