// Arbitrary bytes after "{\rtf" as the rich text of a memo that a report
// lays out: the plain text is taken out of it, and laid out in a small
// rectangle from every start the layout hands back, each step moving on,
// until the whole text is placed.
#include "core/codepage.h"
#include "report/listeners/rtf_handler.h"

#include <QFont>
#include <QGuiApplication>
#include <QRectF>
#include <cstdint>
#include <cstdlib>

namespace {

QFont& font() {
    static QFont f = [] {
        QFont x(QStringLiteral("Arial"));
        x.setPointSizeF(10 * 20.0);  // twips
        return x;
    }();
    return f;
}

const QRectF rect(0, 0, 2880, 1440);

}  // namespace

// The font system keeps what it looks up for a script it meets the first
// time (fallback fonts) for the life of the process: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    // The font system's caches fill on the first layout, here rather than
    // inside a run, where they would count as leaks.
    reports::formatRange(QStringLiteral("Проверка fontconfig 123"), 0, rect, font());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    const QString rtf =
        QStringLiteral("{\\rtf") + core::from_cp1251(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = reports::rtf_plain_text(rtf);
    int from = 0;
    for (int steps = 0; from < text.size(); ++steps) {
        const reports::FormatRange r = reports::formatRange(text, from, rect, font());
        if (r.next_char <= from || r.next_char > text.size() || steps > text.size()) std::abort();
        from = r.next_char;
    }
    return 0;
}
