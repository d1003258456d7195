#pragma once
// The progress window family: oleprogress (the bar), progressmeter (bar and
// percentage label), progressform (the window) and progess2 (the window the
// grid marking, the Excel export and the tree search use). progess2 disables
// its parent window while it exists.

#include "ui/form.h"
#include "ui/progress_pacer.h"

#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;

namespace shell {

class oleprogress : public QProgressBar {
    Q_OBJECT
public:
    explicit oleprogress(QWidget* parent = nullptr);
    void refreshdisplay(double nCurrentValue, double nTotalValue);
};

class progressmeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int decimals MEMBER decimals)
    Q_PROPERTY(bool lpctvisible READ lpctvisible WRITE set_lpctvisible)
public:
    explicit progressmeter(QWidget* parent = nullptr);

    int decimals = 0;
    bool lpctvisible() const;
    void set_lpctvisible(bool on);

    void refreshdisplay(double nCurrentItem, double nTotalItems);
    void reset();
    void resetlabeltozero();

    QLabel* lblPctComplete;
    oleprogress* OleProgress;
};

class progressform : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(double pcount MEMBER pcount)
    Q_PROPERTY(double pstep MEMBER pstep)
    Q_PROPERTY(bool tocentr MEMBER tocentr)
public:
    // Without a parent, the active window (when there is one) is the parent.
    explicit progressform(QWidget* parent_window = nullptr,
                          const QString& design_name = QStringLiteral("progressform"));

    double pcount = 0;
    double pstep = 0;
    bool tocentr = true;
    QPointer<QWidget> P_Form;

    progressmeter* Progress;

    // Without items: one step more of pcount; with them: current of total.
    void refreshdisplay(double ppcount = 0);
    void refreshdisplay(double ppcount, double lnCurrentItem, double lnTotalItems, const QString& lcCaption = {});
    // Placement over the parent as the design computes it.
    static QPoint centred_over(const QRect& parent, const QSize& self, const QSize& screen);

protected:
    void showEvent(QShowEvent* e) override;
};

class progess2 : public progressform {
    Q_OBJECT
    Q_PROPERTY(bool CancelFlag MEMBER CancelFlag)
public:
    explicit progess2(QWidget* parent_window = nullptr);
    ~progess2() override;

    bool CancelFlag = false;
    QLabel* label;
    QPushButton* cmdCancel;

private:
    QPointer<QWidget> disabled_;
};

// A progess2 shown for one pass, gone with the object: step() moves its bar
// now and then and stops the pass (core::Abandon) on Esc or on its cancel.
class stepped_progress {
public:
    stepped_progress(const QString& caption, qint64 count);
    ~stepped_progress();
    stepped_progress(const stepped_progress&) = delete;
    stepped_progress& operator=(const stepped_progress&) = delete;
    void step(qint64 done, qint64 total);

private:
    std::unique_ptr<progess2> window_;
    ui::ProgressPacer pacer_;
};

}  // namespace shell
