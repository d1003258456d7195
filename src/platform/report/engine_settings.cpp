/*
 * Gives all callers one shared settings object, created on first use.
 */
#include "report/engine_settings.h"

namespace report {

EngineSettings& engine() {
    static EngineSettings e;
    return e;
}

}  // namespace report
