// Arbitrary bytes as the export of the flat import to a local table, run as
// the import window runs it. The first byte answers the back-quote question
// (bit 0) and picks text or memo cells (bit 7); the rest is the file. The
// table handed to the viewer holds a row for every line of the file, numbered
// 1..n in record order.
#include "analysis_harness.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

void run_flat(textimport::Importexp& w) {
    const unsigned rules = analysis_fuzz::world().answers->bits;
    w.Check2->setChecked(true);  // into a table
    w.Check1->setChecked(false);  // no text copy: it would open the outside editor
    if (rules & 0x80u)
        w.lmemo->setChecked(true);
    else
        w.lStr->setChecked(true);
    w.order6();
    const QList<ui::Form*> viewers = ui::forms().find_by_class(QStringLiteral("brow41n"));
    if (viewers.isEmpty()) return;  // no table: a reported failure
    tables::Cursor* c = tables::current_session().cursor(core::vars().text(QStringLiteral("a5")));
    if (!c) std::abort();
    qint64 lines = 0;
    core::LineReader fd(w.tabl_str->text());
    while (!fd.eof()) {
        fd.read_line();
        ++lines;
    }
    if (c->reccount() != lines) {
        std::fprintf(stderr, "%lld lines, %lld rows\n", (long long)lines, (long long)c->reccount());
        std::abort();
    }
    if (lines > 0) {
        c->go_bottom();
        if (c->value(c->field_index(QStringLiteral("num"))).as_double() != double(lines)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    analysis_fuzz::run(run_flat, data, size, false);
    return 0;
}
