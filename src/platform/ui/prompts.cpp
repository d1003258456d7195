/*
 * Holds the Prompts instance in use, a DesktopPrompts if none was set.
 */
#include "ui/prompts.h"

#include "ui/desktop_prompts.h"

namespace ui {

namespace {
std::shared_ptr<Prompts>& current() {
    static std::shared_ptr<Prompts> p;
    return p;
}
}  // namespace

Prompts& prompts() {
    auto& p = current();
    if (!p) p = std::make_shared<DesktopPrompts>();
    return *p;
}

std::shared_ptr<Prompts> current_prompts() {
    // Fills an empty slot first, so the result is never null.
    prompts();
    return current();
}

void set_prompts(std::shared_ptr<Prompts> p) { current() = std::move(p); }

QString display_text(const QString& text) {
    QString t = text;
    // CR LF goes first, or it would become two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

}  // namespace ui
