/*
 * Runs the register functions of the suite's windows one after another, so that the form registry
 * can then open them by design name. A new suite window needs its own call in this list.
 */
#include "suite/suite_forms.h"

#include "suite/ae_commanmsfo.h"
#include "suite/brow41.h"
#include "suite/brow41n.h"
#include "suite/dbexplorer.h"
#include "suite/expor.h"
#include "suite/importsql.h"
#include "suite/text_editor.h"
#include "suite/torabn.h"
#include "suite/treebrow5.h"
#include "suite/treebrow5n.h"

namespace suite {

void register_suite_forms() {
    register_ae_commanmsfo();
    register_brow41();
    register_brow41n();
    register_dbexplorer();
    register_expor();
    register_importsql();
    register_text_editor();
    register_torabn();
    register_treebrow5();
    register_treebrow5n();
}

}  // namespace suite
