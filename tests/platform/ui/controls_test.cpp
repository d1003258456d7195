// A control made by its design: design name, caption, tooltip, and the
// tooltip as accessible name where the control shows no caption.
#include "ui/controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(Controls, DesignNameCaptionTooltipAndAccessibleName) {
    QWidget parent;
    auto* b = ui::control<QPushButton>(&parent, "Command8", "Импорт!", "Запуск процедур импорта");
    EXPECT_EQ(b->parent(), &parent);
    EXPECT_EQ(b->objectName(), "Command8");
    EXPECT_EQ(b->text(), "Импорт!");
    EXPECT_EQ(b->toolTip(), "Запуск процедур импорта");
    EXPECT_TRUE(b->accessibleName().isEmpty());  // the caption names it

    auto* pic = ui::control<QToolButton>(&parent, "Command2", QString(), "Закрыть форму");
    EXPECT_EQ(pic->accessibleName(), "Закрыть форму");

    EXPECT_EQ(ui::control<QGroupBox>(&parent, "Optionstr", "Тип строки")->title(), "Тип строки");
    EXPECT_EQ(ui::control<QLabel>(&parent, "Label4")->text(), "");
    auto* list = ui::control<QComboBox>(&parent, "Combo1", QString(), "Выберите вариат системы");
    EXPECT_EQ(list->accessibleName(), "Выберите вариат системы");
    EXPECT_EQ(parent.findChild<QComboBox*>("Combo1"), list);
}
