// Arbitrary bytes as the export of the journal import to a local table.
#include "analysis_harness.h"
#include "import/order15.h"

#include <QDateEdit>
#include <QRadioButton>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The import sends its work files to the trash: a private one, not the user's.
    static const bool trash = [] {
        static QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        return true;
    }();
    (void)trash;
    analysis_fuzz::World& x = analysis_fuzz::world();
    // A wide period, so that any readable date opens a record; the first
    // byte's high bit picks the date-time form.
    x.w->TXTDate1->setDate(QDate(1900, 1, 1));
    x.w->TXTDate2->setDate(QDate(2100, 12, 31));
    x.w->ldatetime->setChecked(size && (data[0] & 0x80));
    x.w->ldate->setChecked(!(size && (data[0] & 0x80)));
    analysis_fuzz::run(textimport::order15, data, size, false);
    return 0;
}
