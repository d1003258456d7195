#pragma once
// The previewer's progress-bar window (one at a time, a top-level window not
// shown in the task bar), and the save of report pages as one MHT file.

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

namespace report {
class PageSource;
}

namespace reports {

class PellixThermForm : public QWidget {
    Q_OBJECT
public:
    PellixThermForm();
    QProgressBar* Therm;
    QLabel* ThermLabel;
};

// Without a percent: closes the window when there is one. Otherwise shows it
// (made when missing) with the label, the title when given, and the percent;
// -1 sets the endlessly moving bar.
void dopellixtherm(std::optional<double> percent = std::nullopt, const QString& label = {}, const QString& title = {});
// The window while it is shown; null otherwise.
PellixThermForm* therm_form();

// The saved HTML page source and its pictures as one MHT file (dest "" : the
// source with the extension "mht"). A missing source says so.
bool tomhtml(const QString& source, const QString& dest = {});

}  // namespace reports
