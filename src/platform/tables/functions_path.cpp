// The library's path functions and the file existence test.

#include "tables/function_library.h"

#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"

#include <QFileInfo>

namespace tables::library {

#define FN(name) Value name(Evaluator& e, const Node& c)

// ---- paths ----

Value path_fn(Evaluator& e, const Node& c, QString (*f)(const QString&)) {
    Args a(e, c);
    if (a[0].is_null()) return null_of('C');
    return text(f(str_of(c, a[0])));
}
FN(f_justpath) { return path_fn(e, c, core::just_path); }
FN(f_justfname) { return path_fn(e, c, core::just_fname); }
FN(f_justext) { return path_fn(e, c, core::just_ext); }
FN(f_juststem) { return path_fn(e, c, core::just_stem); }
FN(f_addbs) { return path_fn(e, c, core::add_bs); }

// Only the existence test: the default folder, then the search path.
FN(f_file) {
    Args a(e, c);
    if (a[0].is_null()) return logical(false);
    QString p = core::alltrim(str_of(c, a[0]));
    if (p.isEmpty()) return logical(false);
    try {
        QString found = core::find_file(p);
        return logical(!found.isEmpty() && QFileInfo(found).isFile());
    } catch (const core::Error&) {
        return logical(false);  // a drive the map does not know
    }
}

#undef FN

}  // namespace tables::library
