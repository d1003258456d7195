#pragma once
// A report listener: the run tells it what happens as pages are laid out and
// drawn. The program's listeners (preview, export) derive from it; the
// output cursor of drawn objects is kept by them, fed from render().

#include "report/rendered_page.h"

class QPainter;

namespace report {

class ReportRun;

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
};

struct SizeAnswer {
    double height = 0;  // page units the part takes here
    bool continues = false;  // the rest goes onto the next page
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
    virtual bool render(ReportRun&, const RenderedObject&, QPainter*) { return false; }
    virtual void after_report(ReportRun&) {}
};

}  // namespace report
