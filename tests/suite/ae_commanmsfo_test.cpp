/*
 * Opens the text viewer through the form registry and checks that the text arrives whole and the
 * title comes from the right argument. A second test uses the same viewer as an ordinary form to
 * check that a taskbar entry disappears with its window.
 */
#include "suite/ae_commanmsfo.h"

#include "core/value.h"
#include "ui/forms.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

using core::Value;

TEST(ReferenceTextViewer, ShowsTheTextWholeWithTheTitleOfAnyArgumentForm) {
    suite::register_ae_commanmsfo();
    const QString long_line(1276, QChar(u'ж'));
    // Mixes what a viewer could lose: a tab, an empty line, leading blanks and a very long line.
    const QString text = QStringLiteral("п. 1\tзаголовок\r\n\r\n   с отступом\r\n") + long_line;
    struct Case {
        std::vector<Value> args;
        QString title;
    };
    // The title is the second argument, or the third when the second is empty; with the text alone
    // it stays empty.
    const Case cases[] = {
        {{Value::text(text)}, QString()},
        {{Value::text(text), Value::text(QStringLiteral("Отчет"))}, QStringLiteral("Отчет")},
        {{Value::text(text), Value::text(QString()), Value::text(QStringLiteral("Политика"))},
         QStringLiteral("Политика")},
    };
    std::vector<ui::Form*> opened;
    for (const Case& c : cases) {
        auto* v = qobject_cast<suite::ae_commanmsfo*>(ui::forms().open(QStringLiteral("ae_commanmsfo"), c.args));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->caption(), c.title);
        EXPECT_TRUE(v->view()->isReadOnly());
        // The \r\n pairs come back as a plain \n, so splitting leaves no \r on the lines.
        const QStringList lines = v->text().split(QChar(u'\n'));
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("п. 1\tзаголовок"));
        EXPECT_TRUE(lines[1].isEmpty());
        EXPECT_EQ(lines[2], QStringLiteral("   с отступом"));
        EXPECT_EQ(lines[3], long_line);
        opened.push_back(v);
    }
    // Each opening is a window of its own.
    EXPECT_NE(opened[0], opened[1]);
    for (ui::Form* f : opened) f->Release();
}

}  // namespace

#include "suite/taskbar.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

TEST(TaskbarEntries, AWindowThatClosesLeavesTheBar) {
    suite::register_ae_commanmsfo();
    suite::Taskbar bar;
    ui::Form* f = ui::forms().open(QStringLiteral("ae_commanmsfo"), {core::Value::text(QStringLiteral("текст"))});
    ASSERT_NE(f, nullptr);
    // The name ties the entry to the form, so it is set before AddObj.
    f->set_name(QStringLiteral("SQLviewer1"));
    bar.AddObj(f->name(), QStringLiteral("Справка"));
    bar.AddObj(QStringLiteral("elsewhere"), QStringLiteral("Окно без формы"));
    ASSERT_TRUE(bar.contains(QStringLiteral("SQLviewer1")));
    f->Release();
    // No event loop runs here, so the deferred deletion must be delivered by hand before the bar
    // can notice it. The entry without a form stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar.names(), QStringList{QStringLiteral("elsewhere")});
}

}  // namespace
