/*
 * Lists the visible variables as text and shows the text in a read-only window. memory_listing()
 * does the filtering and formatting; the window takes its text once, in the constructor, so it is
 * a snapshot that later changes do not reach. DisplayMemory() opens the window through the form
 * registry.
 */
#include "shell/display_memory.h"

#include "core/conv.h"
#include "core/secrets.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "ui/fonts.h"
#include "ui/forms.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace shell {

namespace {

// Matches a fragment anywhere in the name, in any case: "UserPassword" is caught by "passw".
bool is_credential(const QString& name) {
    static const QRegularExpression re(QStringLiteral("parol|passw|pwd|secret"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// Arrays show only their size, not their elements: three rows by two columns give "(3,2)", five
// elements in one dimension "(5)".
QString shown(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Character: return u'"' + v.as_string() + u'"';
        case K::Array: {
            auto a = v.as_array();
            return a && a->two_d() ? QStringLiteral("(%1,%2)").arg(a->rows()).arg(a->cols())
                                   : QStringLiteral("(%1)").arg(a ? a->size() : 0);
        }
        case K::Object: return v.as_object() ? QStringLiteral("Object") : QStringLiteral(".NULL.");
        case K::Logical: return v.as_bool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        case K::Null: return QStringLiteral(".NULL.");
        default: return core::transform(v);
    }
}

}  // namespace

QString memory_listing() {
    QString out;
    int count = 0;
    for (const auto& [name, v] : core::vars().visible()) {
        // Either the name or the text itself can rule a variable out; those left out are not
        // counted in the total either.
        if (is_credential(name) || (v.is_text() && core::holds_password(v.as_string()))) continue;
        const QChar type = v.kind() == core::Value::Kind::Array ? u'A' : QChar::fromLatin1(v.vartype());
        // Padding to 20 keeps the columns level; a longer name is not cut and pushes its line to
        // the right.
        out += name.leftJustified(20) + u' ' + type + QStringLiteral("  ") + shown(v) + QStringLiteral("\r\n");
        ++count;
    }
    out += QStringLiteral("\r\n%1 переменных\r\n").arg(count);
    return out;
}

DisplayMemoryWindow::DisplayMemoryWindow()
    : ui::Form(QStringLiteral("DisplayMemory")), text_(new QPlainTextEdit(this)) {
    set_name(core::unique_name() + QStringLiteral("display"));
    set_caption(QStringLiteral("Переменные программы"));
    text_->setObjectName(QStringLiteral("Edit1"));
    text_->setReadOnly(true);
    text_->setFont(ui::design_font(QStringLiteral("Courier New"), 10));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setPlainText(memory_listing().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(text_);
    resize(640, 420);
}

void DisplayMemory() {
    // Registered on first use only; the factory makes a new window for each open().
    if (!ui::forms().is_registered(QStringLiteral("DisplayMemory")))
        ui::forms().register_form(QStringLiteral("DisplayMemory"), [] { return new DisplayMemoryWindow; });
    ui::forms().open(QStringLiteral("DisplayMemory"));
}

}  // namespace shell
