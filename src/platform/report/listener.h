#pragma once
// A report listener: the run tells it what happens as pages are laid out and
// drawn. The program's listeners (preview, export) derive from it; the
// output cursor of drawn objects is kept by them, fed from render().

#include "report/rendered_page.h"

class QPainter;

namespace report {

class ReportRun;
struct FrxRecord;

enum class ListenerType { printer = 0, preview = 1, no_pages = 3 };

struct BandEvent {
    int band = -1;  // OBJCODE of the band
    int frxrecno = 0;  // the band's definition record
    int dbfrecno = 0;  // report table record (detail bands)
    int page = 0;
};

// A growing object asks how tall it must be on this page.
struct SizeRequest {
    int frxrecno = 0;
    int dbfrecno = 0;
    double left = 0, top = 0, width = 0;  // page units
    double max_height = 0;  // room left on the page
    bool reattempt = false;  // asked again on a new page
    int conttype = 0;  // continuation kind of the part asked for
    int offset = 0;  // where the part begins: what the listener answered as next_offset before (0 first)
};

struct SizeAnswer {
    double height = 0;  // page units the part takes here
    bool continues = false;  // the rest goes onto the next page
    int next_offset = 0;  // with continues: where the next part begins (the listener's own count, e.g. characters)
    QString contents;  // the part's text as the listener lays it out; empty keeps the engine's
};

class Listener {
public:
    virtual ~Listener() = default;

    ListenerType listener_type = ListenerType::preview;

    virtual void before_report(ReportRun&) {}
    virtual void before_band(ReportRun&, const BandEvent&) {}
    // True when the listener measured the object itself.
    virtual bool evaluate_size(ReportRun&, const SizeRequest&, SizeAnswer&) { return false; }
    // Each object as it is drawn on a page; true suppresses the engine's own
    // drawing of it (painter is null when the page is only laid out).
    // Called every time a page is laid out for showing or writing;
    // ReportRun::page_first_time() tells the first layout of a page for
    // showing (never while an OutputLayout writes or prints pages).
    virtual bool render(ReportRun&, const RenderedObject&, QPainter*) { return false; }
    // For an object whose drawing render() suppressed: what draws it instead
    // (painter and the object's rectangle in device coordinates); empty: nothing.
    virtual ObjectDrawing drawing(ReportRun&, const RenderedObject&) { return {}; }
    // The picture of a picture record for the current row, when the listener
    // holds it (a bound picture field); true answers for it, also with a null
    // image (nothing shown). False: the engine reads the record's source.
    virtual bool picture(ReportRun&, const FrxRecord&, QImage&) { return false; }
    virtual void after_report(ReportRun&) {}
};

}  // namespace report
