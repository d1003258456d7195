/*
 * Writes a report's pages to image files, checks on disk that each one is there, and hands the
 * finished ones to enter_saved_files. The paths are collected first and entered in a single call
 * after the loop, so the main window's tree is rebuilt once and not for every page. A TIFF takes a
 * separate branch that returns before any entry is made.
 */
#include "report/page_images.h"

#include "core/cancel.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "report/outputs.h"
#include "report/saved_file_entry.h"
#include "ui/prompts.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace reports {

namespace {

// The comparison is exact, so the caller lowers the case first. Two spellings may share a type,
// but the page file's extension is the spelling that was given.
std::optional<report::ImageType> image_type(const QString& format) {
    if (format == QLatin1String("emf")) return report::ImageType::emf;
    if (format == QLatin1String("tif") || format == QLatin1String("tiff")) return report::ImageType::tiff;
    if (format == QLatin1String("jpg") || format == QLatin1String("jpeg")) return report::ImageType::jpeg;
    if (format == QLatin1String("gif")) return report::ImageType::gif;
    if (format == QLatin1String("png")) return report::ImageType::png;
    if (format == QLatin1String("bmp") || format == QLatin1String("bitmap")) return report::ImageType::bmp;
    return std::nullopt;
}

// An empty file counts as missing.
bool file_complete(const QString& path) {
    const QFileInfo fi(path);
    return fi.isFile() && fi.size() > 0;
}

}  // namespace

// The result speaks for the files alone. With a null fform the pages are still written,
// enter_saved_files enters nothing, and its message is shown while the result stays true.
bool report2pic(report::PageSource& pages, const QString& file, const QString& format_in, QObject* fform,
                int page_total) {
    const QString path = core::resolve_path(file);
    const QString format = core::lower(format_in.isEmpty() ? core::just_ext(path) : format_in.trimmed());
    const std::optional<report::ImageType> type = image_type(format);
    if (!type) return false;
    const int count = pages.page_count();
    // A total above the real count is cut down: 5 asked of a 3-page report gives 3.
    const int n = page_total > 0 ? std::min(page_total, count) : count;
    QString error;
    if (*type == report::ImageType::tiff) {
        // One file of every page; an older file must not get them appended.
        QFile::remove(path);
        // The flag p > 1 makes the first page start the file and the later ones append to it, so
        // the pages must go in order.
        for (int p = 1; p <= n; ++p)
            if (!report::write_page_image(pages, p, path, *type, p > 1, &error)) break;
        return n == 0 || file_complete(path);
    }
    const QString base = core::add_bs(core::just_path(path)) + core::just_stem(path);
    bool ok = true;
    QStringList written;
    ui::prompts().wait(QStringLiteral("ждите, осталось файлов ") + QStringLiteral("%1").arg(n, 10));
    core::EscInterrupts esc;
    bool stopped = false;
    for (int p = 1; p <= n && !stopped; ++p) {
        const QString page_file = base + (n > 1 ? QString::number(p) : QString()) + u'.' + format;
        // An older file of that name must not pass for this page.
        QFile::remove(page_file);
        // Success is judged by the file on disk, not by this call's return value. A failed page
        // does not end the loop.
        report::write_page_image(pages, p, page_file, *type, false, &error);
        if (!file_complete(page_file)) {
            ok = false;  // a page that is not there is not entered
        } else {
            written << page_file;
        }
        ui::prompts().wait(QStringLiteral("ждите, осталось файлов ") + QStringLiteral("%1").arg(n - p, 10));
        // Polled after the page has been checked and listed, so Esc during page 2 of 5 still
        // leaves both pages to be entered, with false as the result.
        try {
            core::poll_cancel();
        } catch (const core::Abandon&) {
            // Esc: the pages written so far are still entered.
            stopped = true;
            ok = false;
        }
    }
    if (!written.isEmpty()) {
        const SavedFileEntry entry = enter_saved_files(fform, written, QStringLiteral("F"), QStringLiteral("F"));
        ui::prompts().wait(entry.entered ? QStringLiteral("все сделано, продолжайте работать") : entry.message, 2);
    } else {
        ui::prompts().wait_clear();
    }
    return ok;
}

}  // namespace reports
