/*
 * Builds a small fixed window with a notice and one button, and registers it under the name
 * Importexp; the button releases the form, and Destroy then ends the program.
 */
#include "shell/importexp_placeholder.h"

#include "shell/panestart.h"
#include "ui/forms.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

ImportexpPlaceholder::ImportexpPlaceholder() : ui::Form(QStringLiteral("Importexp")) {
    set_name(QStringLiteral("Form1"));
    set_caption(QStringLiteral("Импорт (txt)"));
    auto* label = new QLabel(QStringLiteral("Окно импорта текста пока недоступно.\n"
                                            "Оно появится в следующей версии программы."),
                             this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignCenter);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("Command2"));
    // Goes through Release instead of calling end_program here, so ending the program stays in
    // Destroy alone; with this as context the connection dies with the form.
    connect(close, &QPushButton::clicked, this, [this] { Release(); });
    auto* l = new QVBoxLayout(this);
    l->addWidget(label);
    l->addWidget(close, 0, Qt::AlignHCenter);
    resize(420, 160);
}

void ImportexpPlaceholder::Destroy() { end_program(); }

void register_importexp_placeholder() {
    ui::forms().register_form(QStringLiteral("Importexp"), [] { return new ImportexpPlaceholder; });
}

}  // namespace shell
