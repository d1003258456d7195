// PDF through QPdfWriter at 960 dots an inch, so a page unit is a dot. The
// document's author, subject, keywords, page mode and security are set by
// qpdf on the finished file (QPdfWriter has no place for them).
#include "report/output_support.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <qpdf/qpdf-c.h>
#include <algorithm>
#include <exception>
#include <string>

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

// Rewrites from into to with the document information, page mode and security
// (qpdf's C interface: its C++ headers do not build with every compiler here).
// Faults name the file shown.
bool finish_with_qpdf(const QString& from, const QString& to, const QString& shown, const PdfOptions& o,
                      QString* error) {
    qpdf_data q = qpdf_init();
    qpdf_silence_errors(q);
    qpdf_set_suppress_warnings(q, QPDF_TRUE);
    auto failed = [&] {
        QString why;
        if (qpdf_has_error(q)) why = QString::fromUtf8(qpdf_get_error_full_text(q, qpdf_get_error(q)));
        qpdf_cleanup(&q);
        // qpdf's texts name the file and the fault; they never hold a password.
        return output::fail(error, output::cannot_write(shown, output::write_failure(to, why)));
    };
    if (qpdf_read(q, QFile::encodeName(from).constData(), nullptr) & QPDF_ERRORS) return failed();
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
    if (needs_security(o)) {
        // Without an owner password the rights would bind nobody.
        const Secret user(o.user_password);
        const Secret owner(o.owner_password.isEmpty() ? random_owner_password() : o.owner_password);
        qpdf_set_r6_encryption_parameters2(q, user.s.c_str(), owner.s.c_str(), QPDF_TRUE, o.allow_copy, o.allow_modify,
                                           o.allow_annotate, o.allow_annotate, o.allow_modify,
                                           o.allow_print ? qpdf_r3p_full : qpdf_r3p_none, QPDF_TRUE);
    }
    if (qpdf_write(q) & QPDF_ERRORS) return failed();
    qpdf_cleanup(&q);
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
    const bool post = needs_qpdf(options);
    // Drawn beside the destination; with qpdf's additions rewritten into a
    // second file there. Either is put in place only when whole.
    output::Unfinished drawn(path);
    {
        QPdfWriter writer(drawn.path());
        const QSizeF size = pages.page_size();
        writer.setResolution(int(page_units_per_inch));
        writer.setPageSize(QPageSize(QSizeF(size.width() / page_units_per_inch, size.height() / page_units_per_inch),
                                     QPageSize::Inch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(options.title);
        writer.setCreator(options.creator.isEmpty() ? QStringLiteral("auditdesk") : options.creator);
        QPainter painter;
        if (!painter.begin(&writer))
            return output::fail(error, output::cannot_write(path, QStringLiteral("нет доступа")));
        const int total = pages.page_count();
        for (int n = 1; n <= total; ++n) {
            const RenderedPage page = pages.page(n);
            if (n > 1 && !writer.newPage()) {
                painter.end();
                return output::fail(error, output::cannot_write(path, QStringLiteral("ошибка записи")));
            }
            const QRectF target(0, 0, writer.width(), writer.height());
            if (options.as_images) {
                const int dpi = std::clamp(options.image_dpi, 36, 600);
                const QImage img = page_image(page, qMax(1, qRound(page.width / page_units_per_inch * dpi)));
                painter.drawImage(target, img);
            } else {
                paint_page(page, painter, target);
            }
            if (!output::go_on(progress, n, total)) {
                painter.end();
                return output::fail(error, output::stopped_text());
            }
        }
        if (!painter.end())
            return output::fail(
                error, output::cannot_write(path, output::write_failure(path, QStringLiteral("ошибка записи"))));
    }
    if (!post) return drawn.place("%%EOF", error);
    if (!output::written_whole(drawn.path(), "%%EOF", error)) {
        if (error) *error = output::cannot_write(path, output::write_failure(path, QStringLiteral("ошибка записи")));
        return false;
    }
    output::Unfinished secured(path);
    if (!finish_with_qpdf(drawn.path(), secured.path(), path, options, error)) return false;
    return secured.place("%%EOF", error);
}

}  // namespace report
