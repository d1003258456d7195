#pragma once
// The IFRS workbench window (class sql2), on which the cash-flow
// classification window asql2 is built. Opened on a grid cell
// by the grid's "(трансформация МСФО) ", it keeps that cell's context (grid,
// column, browse window, shown and mother table) as the query dialogs do,
// follows the cell last clicked each time it is activated again, and carries
// six pages: the IAS 7 line items of operating, investing and financing
// activities, reports, transformation and audit.

#include "ifrs/line_items.h"
#include "query/query_forms.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace ifrs {

inline constexpr QStringView window_caption = u"IAS(7) Отчет о движении денежных средств, прямой метод";

class sql2 : public query::form1 {
    Q_OBJECT
    Q_PROPERTY(QString locolumn READ locolumn)
    Q_PROPERTY(QString cr_selectedrecords READ cr_selectedrecords)
    Q_PROPERTY(QString lcalias READ lcalias)
    Q_PROPERTY(QString tmpsubst READ tmpsubst)
    Q_PROPERTY(bool lt READ lt)
    Q_PROPERTY(QString c_table READ c_table)
    Q_PROPERTY(int n_tab READ n_tab)
    Q_PROPERTY(QString lcalias2 READ lcalias2)
public:
    explicit sql2(const QString& design_name = QStringLiteral("sql2"));

    // The context: null once the grid, the column or the browse window has closed.
    grid::smart_grid* ogrid() const;
    grid::SColumn* loheader() const;
    browse::frmTest2* fform() const;
    QString locolumn() const { return ctx_.locolumn; }
    QString cr_selectedrecords() const { return cr_selectedrecords_; }
    // The mother table's alias ("" when the browse window names none).
    QString lcalias() const { return ctx_.lcalias; }
    QString tmpsubst() const { return tmpsubst_; }
    bool lt() const { return lt_; }
    QString c_table() const { return c_table_; }
    // The columns of the newest tab-text cursor, at least 1 (0 before any).
    int n_tab() const { return n_tab_; }
    QString lcalias2() const { return lcalias2_; }

    QTabWidget* pageframe() const { return pages_; }
    QWidget* page(int n) const;  // Page1 to Page6
    QPlainTextEdit* box(int page, QStringView name) const;
    QPushButton* button(int page, QStringView name) const;

    // Presses a button of page 1, 2 or 3 by its design name.
    void click(int page, QStringView name);

    // A line-item box or report-row title in bold (on) or plain; null is let be.
    static void set_bold(QWidget* box, bool on);

    // A tab-separated text file read into a new cursor of the browse window's
    // session; c_table names it ("" when none was made) and n_tab gives its
    // columns (an import that makes none leaves n_tab as it was).
    void order6(const QString& path);
    // The account mapping under `alias` expanded; answers the new cursor's alias.
    QString order7(const QString& alias);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;
    // A re-read of the context: the caption follows the new grid and column.
    void refreshcommand() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;  // centred the first time

    // Click actions; the class has one only, page 1's Command1.
    virtual void paragraph_pressed(const line_item& item);
    virtual void execute_pressed(const line_item&) {}
    virtual void general_help_pressed(int) {}

private:
    void build_activity_page(int page);
    void set_window_caption();

    QTabWidget* pages_ = nullptr;
    QString cr_selectedrecords_;
    QString tmpsubst_;
    QString c_table_;
    int n_tab_ = 0;
    QString lcalias2_;
    bool placed_ = false;
};

}  // namespace ifrs
