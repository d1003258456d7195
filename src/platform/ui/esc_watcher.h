#pragma once
// Feeds the cancel token: Esc pressed while the running work lets Esc
// interrupt it. Also the event pump that long work on the UI thread runs: it
// lets paint events and Esc through and swallows every other input.

namespace ui {

void install_esc_watcher();  // once, after the application exists
void pump_events();
bool pumping_events();  // true inside pump_events: user input is being swallowed

}  // namespace ui
