/*
 * Builds a modal question box whose answer travels through the public variable RMYNYES, not
 * through the dialog's result code. The constructor sets the variable to false, the two buttons
 * overwrite it, and ask reads it once the modal run ends. Since the variable is shared, building
 * another box resets it, so an answer must be read before the next question is created.
 */
#include "grid/yes.h"

#include "core/vars.h"
#include "ui/prompts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace grid {

namespace {
// Keeps room for the buttons under a short text: 144 makes the box 188 wide, and the left button
// then starts at 32.
constexpr int min_text_width = 144;

// Declares the variable on first use, so callers need not prepare it.
void answer(bool on) {
    core::Vars& v = core::vars();
    if (!v.exists(QStringLiteral("RMYNYES"))) v.declare_public(QStringLiteral("RMYNYES"));
    v.set(QStringLiteral("RMYNYES"), core::Value::logical(on));
}
}  // namespace

yes::yes(QWidget* parent, const QString& text_in, const QString& caption, int left, int top) : QDialog(parent) {
    setObjectName(QStringLiteral("yes"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    // Set before the box is shown, so leaving it with Esc, which presses neither button, counts as
    // "Нет".
    answer(false);
    // The text with two line ends; as wide as its widest line in Arial Cyr 10 bold.
    QString text = text_in + QStringLiteral("\r\r");
    QFont f(QStringLiteral("Arial Cyr"), 10);
    f.setBold(true);
    const QFontMetrics fm(f);
    const QStringList lines =
        QString(text).replace(QLatin1String("\r\n"), QLatin1String("\r")).split(QLatin1Char('\r'));
    int widest = min_text_width;
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
    // The two added line ends give a one-line text a height of 2 * 18 = 36.
    const int breaks = int(text.count(QLatin1Char('\r')));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setPlainText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    text_->setFont(f);
    text_->setEnabled(false);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setGeometry(12, 8, widest + 20, 18 * breaks);
    // The extra 49 holds the button row: a text 36 high ends at 44, and the buttons start at 53.
    resize(text_->width() + 24, text_->height() + 49);
    auto* ok = new QPushButton(QStringLiteral("Да"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    auto* no = new QPushButton(QStringLiteral("Нет"), this);
    no->setObjectName(QStringLiteral("Command2"));
    // Button positions are taken from the box's size, so they must follow the resize.
    no->setGeometry(width() - 80, height() - 32, 70, 24);
    ok->setGeometry(width() - 156, height() - 32, 70, 24);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Stored before accept ends the modal run, after which ask reads it.
        answer(true);
        accept();
    });
    connect(no, &QPushButton::clicked, this, [this] {
        answer(false);
        reject();
    });
    // Placement: centred, or at left and top moved back inside the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (left < 0) {
        move(area.center() - rect().center());
    } else {
        if (top < 0) top = 1;
        // Pulls the box back from the right and bottom edges: on a 1024 wide area a box 188 wide
        // asked for at 900 lands at 1023 - 188 = 835.
        move(std::min(left, area.right() - width()), std::min(top, area.bottom() - height()));
    }
}

bool yes::ask(QWidget* parent, const QString& text, const QString& caption, int left, int top) {
    yes box(parent, text, caption, left, top);
    ui::prompts().run_modal(&box);
    return core::vars().get(QStringLiteral("RMYNYES")).as_bool();
}

}  // namespace grid
