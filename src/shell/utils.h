#pragma once
// The shell's free procedures: the sort keys Revers and NumToStr and the
// helpers of the window framework.

#include "core/value.h"

#include <QString>

class QWidget;

namespace shell {

// A key whose ascending order is the descending order of the value.
QString Revers(const core::Value& value, const core::Value& precision = {}, const core::Value& scale = {});
QString Revers(const QString& text);  // the text form alone
// A key whose ascending order is the order of the numbers (that fit the width).
QString NumToStr(const core::Value& value, const core::Value& precision = {}, const core::Value& scale = {});
QString NumToStr(double value, int precision = 18, int scale = 2);

// A colour (R + 256·G + 65536·B) shaded by delta, or one component of it (index 1 to 3).
double ModifyColor(const core::Value& colour, const core::Value& delta, const core::Value& index);

// The documented environment of a data session, then session 1 made current.
bool SetDSession();

// Whether the active window exists, and when a name is given, has that name.
bool FormIsObject(const QString& name = {});

// The value as an SQL literal: NULL for null and empty values.
QString NULLIF(const core::Value& value);

// Brings the window (by default the frame) forward. True when it exists.
bool SetTopWin(QWidget* window = nullptr);

}  // namespace shell
