// The recording previewer's meta-object is made from report_fixture.h.
#include "report_fixture.h"
