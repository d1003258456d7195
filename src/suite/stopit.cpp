/*
 * Puts a yes/no box titled with NameApp to the user, logs the answer and returns it, once
 * install_stopit has handed the function to the cancel token.
 */
#include "suite/stopit.h"

#include "core/cancel.h"
#include "core/vars.h"
#include "suite/suite_log.h"
#include "ui/prompts.h"

namespace suite {

bool stopit() {
    const bool stop =
        ui::prompts().ask_yes_no(QStringLiteral("Прервать?"), core::vars().text(QStringLiteral("NameApp")));
    log_call(QStringLiteral("stopit"), QStringLiteral("stopit"), {{QStringLiteral("stop"), stop}});
    return stop;
}

void install_stopit() { core::set_cancel_handler(&stopit); }

}  // namespace suite
