#pragma once
// CustomFrxGotoPageForm (window frxgotopageform): asks for a page number of
// the preview. Each time it shows it takes the preview's current page and page
// total; OK stores the spinner's page in PageNo and only hides the dialog, so
// that the caller reads PageNo and releases it; Cancel hides and releases it.
// Enter presses OK; Esc does nothing; there is no close box.

#include "report/common/frmreport.h"

#include <QPointer>
#include <QSpinBox>

class QFrame;
class QLabel;
class QPushButton;

namespace reports {

// The page spinner: any text of up to four digits may be typed; when it
// loses the focus a page below 1 becomes 1 and one above the total the total.
class PageSpinner : public QSpinBox {
    Q_OBJECT
public:
    explicit PageSpinner(QWidget* parent = nullptr);
    // Brings a typed value into the range now (what leaving the box does).
    void clamp_typed();

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& text) const override;
    void focusOutEvent(QFocusEvent* e) override;
};

class CustomFrxGotoPageForm : public frmreport {
    Q_OBJECT
    Q_PROPERTY(int PageNo MEMBER PageNo)
    Q_PROPERTY(int PageTotal MEMBER PageTotal)
    Q_PROPERTY(QObject* oParentForm READ parent_form WRITE set_parent_form)
public:
    explicit CustomFrxGotoPageForm(QWidget* parent = nullptr);

    int PageNo = 0;  // the page chosen
    int PageTotal = 0;  // pages of the report
    QObject* parent_form() const { return parent_form_; }
    void set_parent_form(QObject* preview) { parent_form_ = qobject_cast<QWidget*>(preview); }

    QFrame* Shp1;
    PageSpinner* spnPageno;
    QLabel* lblCaption;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    Q_INVOKABLE void cmdOK_Click();
    Q_INVOKABLE void cmdCancel_Click();

    // Runs the dialog modal over the preview; the page chosen, or 0 after Cancel.
    static int run(QWidget* preview);

protected:
    // Argument: the preview window (optional; oParentForm may be set instead).
    bool Init(const std::vector<core::Value>& args) override;
    bool QueryUnload() override { return false; }
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    void showEvent(QShowEvent* e) override;

private:
    void take_preview_pages();
    QPointer<QWidget> parent_form_;
};

// The preview's current page and page total: of the preview window, or its
// CurrentPage and PageTotal members.
int preview_current_page(QObject* preview);
int preview_page_total(QObject* preview);

}  // namespace reports
