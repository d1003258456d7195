#pragma once
// ProofSheet (window proofsheet): miniatures of the report's pages, at most
// nMaxMiniatureItem (64) a page set, with four buttons that switch sets and a
// caption naming the set's first and last page. A click on a miniature stores
// its page in CurrentPage and hides the sheet (the modal show returns, the
// caller moves the preview there); the close box and Esc release it, and the
// preview stays where it was.
//
// Controls are numbered in the order they were made: the four page-set
// buttons, the caption (nOtherThenProofObj = 5), then the miniatures; the
// miniature at place k of the shown set is control nOtherThenProofObj + k.
// Miniatures are made at the first show and reused for every set; each draws
// its page at 10 pixels an inch (report::page_image) when the sheet paints,
// and keeps the picture while it shows the same page.

#include "report/common/frmreport.h"
#include "report/rendered_page.h"

#include <QImage>
#include <QToolButton>
#include <vector>

class QLabel;
class QScrollArea;

namespace reports {

// One miniature.
class ProofShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int PageNo MEMBER PageNo)
public:
    explicit ProofShape(QWidget* parent = nullptr);
    int PageNo = 0;
    // The picture of a page, kept until another page is drawn.
    void set_picture(int page, const QImage& picture);
    int drawn_page() const { return drawn_page_; }
    const QImage& picture() const { return picture_; }

signals:
    void clicked(int page);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage picture_;
    int drawn_page_ = 0;
};

// A page-set button: FIRST, PREV, NEXT or LAST.
class PageSetBtn : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString cType MEMBER cType)
public:
    explicit PageSetBtn(QWidget* parent = nullptr) : QToolButton(parent) {}
    QString cType = QStringLiteral("NEXT");
};

class ProofSheet : public frmreport {
    Q_OBJECT
    Q_PROPERTY(int CurrentPage MEMBER CurrentPage)
    Q_PROPERTY(int nPages MEMBER nPages)
    Q_PROPERTY(int nPageSet READ page_set WRITE set_page_set)
    Q_PROPERTY(int nMaxMiniatureItem READ max_items WRITE set_max_items)
    Q_PROPERTY(int nOtherThenProofObj READ other_controls)
    Q_PROPERTY(bool lStarted MEMBER lStarted)
    Q_PROPERTY(bool lShowDone MEMBER lShowDone)
    Q_PROPERTY(bool lInactive MEMBER lInactive)
public:
    explicit ProofSheet(QWidget* parent = nullptr);
    ~ProofSheet() override;

    int CurrentPage = 0;  // page whose miniature was clicked
    int nPages = 1;
    bool lStarted = false;  // the miniatures have been made
    bool lShowDone = false;  // the miniatures of the shown set are drawn
    bool lInactive = false;  // minimised

    PageSetBtn* PageSetFirst;
    PageSetBtn* PageSetPrev;
    PageSetBtn* PageSetNext;
    PageSetBtn* PageSetLast;
    QLabel* PageSetCaption;

    // The pages whose miniatures are shown (the preview's listener); not owned.
    void SetReport(report::PageSource* listener);
    // By name, as the preview's extension calls it: the listener of a preview
    // window (or the window itself) stands for that window's pages.
    Q_INVOKABLE void SetReport(QObject* listener);
    report::PageSource* report_listener() const { return listener_; }
    Q_INVOKABLE void SetProofCaption();
    Q_INVOKABLE void RefreshPageBtn();
    // Lays out the miniatures of the shown set and shows the sheet.
    Q_INVOKABLE void Show(int style = 0);
    // Draws the miniatures of the shown set unless they are drawn.
    Q_INVOKABLE void Paint();

    int page_set() const { return page_set_; }
    void set_page_set(int v);
    int max_items() const { return max_items_; }
    void set_max_items(int n);
    int other_controls() const { return 5; }
    int page_sets() const;
    // Control number k (1-based, in the order made); null when there is none.
    QWidget* control(int k) const;
    const std::vector<ProofShape*>& miniatures() const { return shapes_; }
    // Top of the first row of miniatures in the last layout.
    int first_row_top() const { return first_row_top_; }

    // The sheet's size for a main window of that size: miniatures of the
    // page at 10 pixels an inch in as many columns as 4/5 of its width
    // hold, at most 4/5 of its height (then 20 pixels wider for the scroll bar).
    static QSize sheet_size(const QSize& main_window, const QSizeF& page, int pages, int max_items, int button_size);
    // A miniature's size for a page of that size (page units).
    static QSize miniature_size(const QSizeF& page);

    // Runs the sheet modal on the pages; the page clicked, or 0 when the
    // sheet was closed without a click.
    static int run(report::PageSource& pages, int max_items = 64);

protected:
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    bool QueryUnload() override;
    void Activate() override;
    void Destroy() override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void DoResizeProofSheet();
    void layout_miniatures();
    void page_set_clicked(PageSetBtn* b);
    void miniature_clicked(int page);
    int button_size() const;
    QSize main_window_size() const;

    QScrollArea* scroller_;
    QWidget* canvas_;
    report::PageSource* listener_ = nullptr;
    int page_set_ = 1;
    int max_items_ = 64;
    int first_row_top_ = 10;
    bool paint_queued_ = false;
    std::vector<QWidget*> controls_;  // the page-set buttons and the caption
    std::vector<ProofShape*> shapes_;
};

}  // namespace reports
