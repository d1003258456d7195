// Arbitrary bytes as the tab-separated text file of the IFRS loader. A file
// is either refused with a reason and leaves no table, or gives a cursor of
// at most 254 memo columns and num, one row per line, numbered in order.
#include "core/error.h"
#include "ifrs/tab_text.h"
#include "scratch_folder.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class Quiet : public ui::Prompts {
public:
    ui::Answer message(const ui::Message&) override { return ui::Answer::Ok; }
    void wait(const QString&, double) override {}
    void wait_clear() override {}
    void status(const QString&) override {}
    void status_visible(bool) override {}
    void run_modal(QWidget*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        ui::set_prompts(std::make_shared<Quiet>());
        return true;
    }();
    (void)quiet;
    const QString path = scratch_folder("tab_text_fuzz") + QStringLiteral("/in.txt");
    put_file(path, reinterpret_cast<const char*>(data), size);
    tables::Session& s = tables::session(1);
    try {
        const ifrs::tab_text_result r = ifrs::tab_text_import(s, path);
        if (r.alias.isEmpty()) {
            if (r.error.isEmpty() || !s.cursors().empty()) std::abort();
        } else {
            tables::Cursor& c = s.get(r.alias);
            if (r.columns > ifrs::tab_text_max_columns || c.field_count() != r.columns + 1) std::abort();
            if (c.reccount() != r.rows || r.rows > qint64(size) + 1) std::abort();
            qint64 n = 0;
            for (c.go_top(); !c.eof(); c.skip())
                if (c.value(QStringLiteral("num")).as_double() != double(++n)) std::abort();
            if (n != r.rows) std::abort();
        }
    } catch (const core::Error&) {}
    s.close_all();
    return 0;
}
