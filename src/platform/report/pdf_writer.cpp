// PDF through QPdfWriter at 960 dots an inch, so a page unit is a dot. The
// pages are drawn by a few workers at once, each into a part of its own; qpdf
// joins the parts and sets the document's author, subject, keywords, page
// mode and security (QPdfWriter has no place for them).
#include "report/output_support.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <qpdf/qpdf-c.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace report {

namespace {

bool needs_security(const PdfOptions& o) {
    return !o.user_password.isEmpty() || !o.owner_password.isEmpty() || !o.allow_print || !o.allow_copy ||
           !o.allow_modify || !o.allow_annotate;
}

bool needs_qpdf(const PdfOptions& o) {
    return needs_security(o) || !o.author.isEmpty() || !o.subject.isEmpty() || !o.keywords.isEmpty() ||
           o.page_mode != 0;
}

// A password string that is wiped when it goes.
struct Secret {
    std::string s;
    explicit Secret(const QString& q) : s(q.toStdString()) {}
    ~Secret() { std::fill(s.begin(), s.end(), '\0'); }
};

QString random_owner_password() {
    QString p;
    for (int i = 0; i < 4; ++i) p += QString::number(QRandomGenerator::system()->generate(), 36);
    return p;
}

const char* page_mode_name(int mode) {
    switch (mode) {
        case 1: return "/UseOutlines";
        case 2: return "/UseThumbs";
        case 3: return "/FullScreen";
        case 4: return "/UseOC";
        case 5: return "/UseAttachments";
        default: return "/UseNone";
    }
}

// The document information, page mode and security put on q, then q written
// into to (qpdf's C interface: its C++ headers do not build with every
// compiler here). Streams are copied as they stand, never decoded and
// compressed again. Faults name the file shown.
bool write_with_qpdf(qpdf_data q, const QString& to, const QString& shown, const PdfOptions& o, QString* error) {
    auto failed = [&] {
        QString why;
        if (qpdf_has_error(q)) why = QString::fromUtf8(qpdf_get_error_full_text(q, qpdf_get_error(q)));
        // qpdf's texts name the file and the fault; they never hold a password.
        return output::fail(error, output::cannot_write(shown, output::write_failure(to, why)));
    };
    qpdf_oh trailer = qpdf_get_trailer(q);
    qpdf_oh info = qpdf_oh_get_key(q, trailer, "/Info");
    if (!qpdf_oh_is_dictionary(q, info)) {
        info = qpdf_make_indirect_object(q, qpdf_oh_new_dictionary(q));
        qpdf_oh_replace_key(q, trailer, "/Info", info);
    }
    auto put = [&](const char* key, const QString& v) {
        if (!v.isEmpty()) qpdf_oh_replace_key(q, info, key, qpdf_oh_new_unicode_string(q, v.toUtf8().constData()));
    };
    put("/Title", o.title);
    put("/Author", o.author);
    put("/Subject", o.subject);
    put("/Keywords", o.keywords);
    put("/Creator", o.creator);
    if (o.page_mode != 0)
        qpdf_oh_replace_key(q, qpdf_get_root(q), "/PageMode", qpdf_oh_new_name(q, page_mode_name(o.page_mode)));
    if (qpdf_has_error(q)) return failed();

    if (qpdf_init_write(q, QFile::encodeName(to).constData()) & QPDF_ERRORS) return failed();
    qpdf_set_static_ID(q, QPDF_FALSE);
    qpdf_set_decode_level(q, qpdf_dl_none);
    if (needs_security(o)) {
        // Without an owner password the rights would bind nobody.
        const Secret user(o.user_password);
        const Secret owner(o.owner_password.isEmpty() ? random_owner_password() : o.owner_password);
        qpdf_set_r6_encryption_parameters2(q, user.s.c_str(), owner.s.c_str(), QPDF_TRUE, o.allow_copy, o.allow_modify,
                                           o.allow_annotate, o.allow_annotate, o.allow_modify,
                                           o.allow_print ? qpdf_r3p_full : qpdf_r3p_none, QPDF_TRUE);
    }
    if (qpdf_write(q) & QPDF_ERRORS) return failed();
    return true;
}

// The parts' pages, page g of the document being page g / parts of part
// g % parts, joined into one file (the first part's document, its catalog
// and information kept; the other parts' pages copied in with what they use,
// each font once a part), then written as write_with_qpdf does. The parts
// are read into memory and their files removed before the joined file is
// written, so the disk never holds the document twice.
bool join_parts(const std::vector<QString>& parts, int total, const QString& to, const QString& shown,
                const PdfOptions& o, QString* error) {
    std::vector<QByteArray> bytes;  // qpdf reads from these until its cleanup
    bytes.reserve(parts.size());
    std::vector<qpdf_data> docs;
    struct Cleanup {
        std::vector<qpdf_data>& docs;
        ~Cleanup() {
            for (qpdf_data& d : docs) qpdf_cleanup(&d);
        }
    } cleanup{docs};
    auto failed = [&](qpdf_data q) {
        QString why;
        if (q && qpdf_has_error(q)) why = QString::fromUtf8(qpdf_get_error_full_text(q, qpdf_get_error(q)));
        return output::fail(error, output::cannot_write(shown, output::write_failure(to, why)));
    };
    std::vector<std::vector<qpdf_oh>> pages(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        qpdf_data q = qpdf_init();
        docs.push_back(q);
        qpdf_silence_errors(q);
        qpdf_set_suppress_warnings(q, QPDF_TRUE);
        QFile f(parts[i]);
        if (!f.open(QIODevice::ReadOnly))
            return output::fail(error, output::cannot_write(shown, output::write_failure(to, f.errorString())));
        bytes.push_back(f.readAll());
        if (f.error() != QFileDevice::NoError)
            return output::fail(error, output::cannot_write(shown, output::write_failure(to, f.errorString())));
        f.close();
        const QByteArray name = QFile::encodeName(parts[i]);
        if (qpdf_read_memory(q, name.constData(), bytes.back().constData(),
                             static_cast<unsigned long long>(bytes.back().size()), nullptr) &
            QPDF_ERRORS)
            return failed(q);
        const int n = qpdf_get_num_pages(q);
        for (int k = 0; k < n; ++k) pages[i].push_back(qpdf_get_page_n(q, size_t(k)));
        // A part lacks no page: each holds every parts-th page. (One part is
        // the document as drawn: an empty report's one blank page.)
        const int expected = (total - int(i) + int(parts.size()) - 1) / int(parts.size());
        if (parts.size() > 1 && n != expected) return failed(q);
    }
    qpdf_data base = docs.front();
    if (parts.size() > 1) {
        for (qpdf_oh page : pages.front())
            if (qpdf_remove_page(base, page) & QPDF_ERRORS) return failed(base);
        for (int g = 0; g < total; ++g) {
            const size_t part = size_t(g) % parts.size();
            const qpdf_oh page = pages[part][size_t(g) / parts.size()];
            if (qpdf_add_page(base, docs[part], page, QPDF_FALSE) & QPDF_ERRORS) return failed(base);
        }
        if (qpdf_get_num_pages(base) != total) return failed(base);
    }
    for (const QString& p : parts) QFile::remove(p);
    return write_with_qpdf(base, to, shown, o, error);
}

// Whether a listener draws an object of the page itself: such a page is
// drawn on the thread that laid it out, as the listener may reach the
// report's state.
bool drawn_by_listener(const RenderedPage& page) {
    return std::any_of(page.objects.begin(), page.objects.end(),
                       [](const RenderedObject& o) { return o.suppressed && o.draw; });
}

// Pages per part at least, when the parts are not given: a short report is
// one file, drawn beside its laying out.
constexpr int pages_a_part = 8;
// Pages laid out ahead for a part, waiting for it to draw them.
constexpr size_t queued_a_part = 2;

int parts_for(const PdfOptions& o, int total) {
    if (total < 1) return 1;
    if (o.workers > 0) return std::min(o.workers, total);
    const int machine = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 6);
    return std::clamp(total / pages_a_part, 1, machine);
}

// One part of the document: every parts-th page, drawn on a worker thread of
// its own into its own file beside the destination. The queue and busy are
// guarded by m; the writer and painter belong to whoever set busy (the worker
// for a page it took from the queue, the laying-out thread for a page a
// listener draws, taken when the part is idle).
struct Part {
    explicit Part(const QString& destination) : file(destination) {}
    output::Unfinished file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    int pages = 0;
    std::atomic<bool> failed{false};
    std::mutex m;
    std::condition_variable cv;
    std::deque<RenderedPage> queue;
    bool closing = false, busy = false;
    std::thread thread;
};

class PartWriter {
public:
    PartWriter(PageSource& pages, const QString& path, const PdfOptions& options, const OutputProgress& progress)
        : pages_(pages), path_(path), o_(options), progress_(progress) {}
    ~PartWriter() {
        stop_ = true;  // a fault on the way out: the pages waiting are dropped
        stop_all();
        for (auto& p : parts_) p->writer.reset();
    }

    // Every page drawn into the parts; false with why (Esc, a fault).
    bool draw(int total, QString* error);
    std::vector<QString> files() const {
        std::vector<QString> out;
        for (const auto& p : parts_) out.push_back(p->file.path());
        return out;
    }
    Part& first() { return *parts_.front(); }

private:
    bool open_part(Part& p, QString* error);
    void work(Part& p);
    bool draw_page(Part& p, const RenderedPage& page);
    // Waits on part p until ready() (under its lock) while telling the
    // progress of the pages drawn meanwhile; false when it said stop.
    bool wait_for(Part& p, const std::function<bool()>& ready);
    bool report_drawn();
    void stop_all();

    PageSource& pages_;
    const QString& path_;
    const PdfOptions& o_;
    const OutputProgress& progress_;
    QSizeF size_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::atomic<int> drawn_{0};
    std::atomic<bool> stop_{false};
    int reported_ = 0, total_ = 0;
};

bool PartWriter::open_part(Part& p, QString* error) {
    p.writer = std::make_unique<QPdfWriter>(p.file.path());
    QPdfWriter& writer = *p.writer;
    const QSizeF paper = o_.paper.isEmpty() ? size_ : o_.paper;
    writer.setResolution(int(page_units_per_inch));
    writer.setPageSize(
        QPageSize(QSizeF(paper.width() / page_units_per_inch, paper.height() / page_units_per_inch), QPageSize::Inch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(o_.title);
    writer.setCreator(o_.creator.isEmpty() ? QStringLiteral("auditdesk") : o_.creator);
    if (!p.painter.begin(&writer))
        return output::fail(error, output::cannot_write(path_, QStringLiteral("нет доступа")));
    return true;
}

bool PartWriter::draw_page(Part& p, const RenderedPage& page) {
    QPdfWriter& writer = *p.writer;
    if (p.pages > 0 && !writer.newPage()) return false;
    ++p.pages;
    QRectF target(0, 0, writer.width(), writer.height());
    if (!o_.paper.isEmpty() && size_.width() > 0 && size_.height() > 0) {
        // On a paper of its own, the page keeps its shape from the top left corner.
        const double k = std::min(target.width() / size_.width(), target.height() / size_.height());
        target = QRectF(0, 0, size_.width() * k, size_.height() * k);
    }
    if (o_.as_images) {
        const int dpi = std::clamp(o_.image_dpi, 36, 600);
        const QImage img = page_image(page, qMax(1, qRound(page.width / page_units_per_inch * dpi)));
        p.painter.drawImage(target, img);
    } else {
        paint_page(page, p.painter, target);
    }
    return true;
}

void PartWriter::work(Part& p) {
    for (;;) {
        RenderedPage page;
        {
            std::unique_lock lock(p.m);
            p.cv.wait(lock, [&] { return !p.queue.empty() || p.closing; });
            if (p.queue.empty()) break;
            page = std::move(p.queue.front());
            p.queue.pop_front();
            p.busy = true;
        }
        if (!stop_ && !p.failed && !draw_page(p, page)) p.failed = true;
        page = {};
        ++drawn_;
        {
            const std::lock_guard lock(p.m);
            p.busy = false;
        }
        p.cv.notify_all();
    }
    // The part's end (its fonts and cross-reference) is written here too.
    if (p.painter.isActive() && !p.painter.end()) p.failed = true;
}

bool PartWriter::report_drawn() {
    const int now = drawn_;
    while (reported_ < now)
        if (!output::go_on(progress_, ++reported_, total_)) {
            stop_ = true;
            return false;
        }
    return true;
}

bool PartWriter::wait_for(Part& p, const std::function<bool()>& ready) {
    for (;;) {
        {
            std::unique_lock lock(p.m);
            if (p.cv.wait_for(lock, std::chrono::milliseconds(20), ready)) return report_drawn();
        }
        if (!report_drawn()) return false;
    }
}

void PartWriter::stop_all() {
    for (auto& p : parts_) {
        {
            const std::lock_guard lock(p->m);
            p->closing = true;
        }
        p->cv.notify_all();
    }
    for (auto& p : parts_)
        if (p->thread.joinable()) p->thread.join();
}

bool PartWriter::draw(int total, QString* error) {
    total_ = total;
    size_ = pages_.page_size();
    const int count = parts_for(o_, total);
    for (int i = 0; i < count; ++i) {
        parts_.push_back(std::make_unique<Part>(path_));
        if (!open_part(*parts_.back(), error)) return false;
    }
    for (auto& p : parts_) p->thread = std::thread([this, part = p.get()] { work(*part); });
    auto written = [&] {
        for (auto& p : parts_)
            if (p->failed) return false;
        return true;
    };
    for (int n = 1; n <= total && !stop_; ++n) {
        RenderedPage page = pages_.page(n);
        Part& p = *parts_[size_t(n - 1) % parts_.size()];
        if (drawn_by_listener(page)) {
            if (!wait_for(p, [&p] { return p.queue.empty() && !p.busy; })) break;
            {
                const std::lock_guard lock(p.m);
                p.busy = true;
            }
            if (!p.failed && !draw_page(p, page)) p.failed = true;
            ++drawn_;
            {
                const std::lock_guard lock(p.m);
                p.busy = false;
            }
            p.cv.notify_all();
        } else {
            if (!wait_for(p, [&p] { return p.queue.size() < queued_a_part; })) break;
            {
                const std::lock_guard lock(p.m);
                p.queue.push_back(std::move(page));
            }
            p.cv.notify_all();
        }
        if (!report_drawn()) break;
        if (!written()) break;
    }
    // The pages under way drawn (or, stopped, dropped), then each part ended.
    for (auto& p : parts_)
        if (!stop_ && written() && !wait_for(*p, [&p] { return p->queue.empty() && !p->busy; })) break;
    stop_all();
    for (auto& p : parts_) p->writer.reset();
    if (!stop_ && written()) report_drawn();  // the last pages
    if (stop_) return output::fail(error, output::stopped_text());
    if (!written())
        return output::fail(error,
                            output::cannot_write(path_, output::write_failure(path_, QStringLiteral("ошибка записи"))));
    return true;
}

}  // namespace

bool pdf_security_supported() { return true; }

int pdf_page_mode(int npdfpagemode) {
    const int m = std::max(npdfpagemode - 1, 0);
    return m == 1 ? 2 : m;
}

bool write_pdf(PageSource& pages, const QString& path, const PdfOptions& options, const OutputProgress& progress,
               QString* error) {
    if (!output::can_create(path, error)) return false;
    // Pages are laid out here, in order, and drawn meanwhile by a few
    // workers, each into a part of its own beside the destination; the parts
    // are then joined (with qpdf's additions) into one more file there, which
    // is put in place only when whole. One part without additions is the file.
    const int total = pages.page_count();
    PartWriter parts(pages, path, options, progress);
    if (!parts.draw(total, error)) return false;
    const std::vector<QString> files = parts.files();
    for (const QString& f : files)
        if (!output::written_whole(f, "%%EOF", error)) {
            if (error)
                *error = output::cannot_write(path, output::write_failure(path, QStringLiteral("ошибка записи")));
            return false;
        }
    if (files.size() == 1 && !needs_qpdf(options)) return parts.first().file.place("%%EOF", error);
    output::Unfinished joined(path);
    if (!join_parts(files, total, joined.path(), path, options, error)) return false;
    return joined.place("%%EOF", error);
}

}  // namespace report
