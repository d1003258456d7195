#pragma once
// ExtensionHandler: the program's own part of the report preview window. It
// sets up the preview's toolbar and shortcut menu, keeps the caption in step
// with the page shown, and carries out the commands: search over the
// listener's output cursor, printing, go to page, proof sheet, save, e-mail
// and closing. It reaches the active previewer only through the global
// _gopreview and its members by name.

#include "core/value.h"
#include "report/preview_window.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QToolBar;
class QWidget;

namespace tables {
class Cursor;
}

namespace reports {

class ExtensionHandler : public QObject, public report::PreviewExtension {
    Q_OBJECT
    Q_PROPERTY(QObject* previewform READ previewform_object)
    Q_PROPERTY(bool lhighlighttext MEMBER lhighlighttext)
    Q_PROPERTY(QString imgbtn_top MEMBER imgbtn_top)
    Q_PROPERTY(QString imgbtn_prev MEMBER imgbtn_prev)
    Q_PROPERTY(QString imgbtn_next MEMBER imgbtn_next)
    Q_PROPERTY(QString imgbtn_bott MEMBER imgbtn_bott)
    Q_PROPERTY(QString imgbtn_gotopg MEMBER imgbtn_gotopg)
    Q_PROPERTY(QString imgbtn_1pg MEMBER imgbtn_1pg)
    Q_PROPERTY(QString imgbtn_2pg MEMBER imgbtn_2pg)
    Q_PROPERTY(QString imgbtn_4pg MEMBER imgbtn_4pg)
    Q_PROPERTY(QString imgbtn_mini MEMBER imgbtn_mini)
    Q_PROPERTY(QString imgbtn_print MEMBER imgbtn_print)
    Q_PROPERTY(QString imgbtn_printpref MEMBER imgbtn_printpref)
    Q_PROPERTY(QString imgbtn_close MEMBER imgbtn_close)
    Q_PROPERTY(QString imgbtn_close2 MEMBER imgbtn_close2)
    Q_PROPERTY(QString imgbtn_save MEMBER imgbtn_save)
    Q_PROPERTY(QString imgbtn_email MEMBER imgbtn_email)
    Q_PROPERTY(QString imgbtn_search MEMBER imgbtn_search)
    Q_PROPERTY(QString imgbtn_searchagain MEMBER imgbtn_searchagain)
    Q_PROPERTY(QString imgbtn_searchback MEMBER imgbtn_searchback)
    Q_PROPERTY(QString imgbtn_setup MEMBER imgbtn_setup)
public:
    explicit ExtensionHandler(QObject* parent = nullptr);
    ~ExtensionHandler() override;

    // Save types of dosave.
    enum SaveType {
        save_images = 1,
        save_pdf = 2,
        save_html = 3,
        save_rtf = 4,
        save_xls = 5,
        save_text = 6,
        save_mht = 8
    };

    // The save dialog: title, default file name, types separated by ";";
    // returns the chosen file or "" when cancelled. Replaced in tests.
    using SaveDialog = std::function<QString(const QString& title, const QString& name, const QString& types)>;
    static void set_save_dialog(SaveDialog dialog);  // empty: the system's dialog

    QPointer<report::PreviewWindow> previewform;  // cleared when the window goes
    QObject* previewform_object() const { return previewform; }
    bool lhighlighttext = false;
    QString imgbtn_top, imgbtn_prev, imgbtn_next, imgbtn_bott, imgbtn_gotopg, imgbtn_1pg, imgbtn_2pg, imgbtn_4pg,
        imgbtn_mini, imgbtn_print, imgbtn_printpref, imgbtn_close, imgbtn_close2, imgbtn_save, imgbtn_email,
        imgbtn_search, imgbtn_searchagain, imgbtn_searchback, imgbtn_setup;

    // Hands the extension to the window (sets previewform).
    void attach(report::PreviewWindow& window);
    bool hooks_installed() const { return hooks_; }

    // The preview window's calls.
    void Show(report::PreviewWindow& w) override;
    void AddBarsToMenu(report::PreviewWindow& w, QMenu& menu) override;
    bool HandledKeyPress(report::PreviewWindow&, int, int) override { return false; }
    void Paint(report::PreviewWindow&, QPainter&) override {}
    void Release(report::PreviewWindow& w) override;
    void page_changed(report::PreviewWindow& w, int page) override;
    void refresh_toolbar(report::PreviewWindow& w) override;
    void render_page(report::PreviewWindow& w, int page) override;

    // Set-up, toolbar and caption.
    Q_INVOKABLE void setimages();
    Q_INVOKABLE void updatetoolbar(bool visible);
    Q_INVOKABLE void refreshtoolbar();
    Q_INVOKABLE void synchpageno();
    Q_INVOKABLE void actionshowtoolbar();
    Q_INVOKABLE void actiontoolbarvisibility();
    Q_INVOKABLE void stb_handler(bool enabled = true);
    // An error raised inside the preview window.
    Q_INVOKABLE void handlederror(int number, const QString& method, int line, const QString& message = {});

    // Search.
    Q_INVOKABLE void dosearch();
    // Looks for the text from page `from` (the window's numbering) on, after
    // the hit `after` on it (a record of the output cursor c; 0 none), page
    // by page, once round the report when wrap; c is left on the hit. The
    // page source finds the page from the report's data, that page alone is
    // laid out and the listener's record of it gives the object. stopped
    // tells that Esc ended it.
    bool find_from(tables::Cursor& c, const QString& text, int from, qint64 after, bool forwards, bool wrap,
                   bool& stopped);
    Q_INVOKABLE void dosearchagain();
    Q_INVOKABLE void dosearchback();
    Q_INVOKABLE void handlefind(bool found, bool again);
    Q_INVOKABLE void cmdsearchvisibility();
    Q_INVOKABLE void cmdsearchvisibility(bool visible);
    Q_INVOKABLE void clearbox();
    Q_INVOKABLE void ScrollToObject(int left, int top, int width, int height);
    Q_INVOKABLE void highlightobject(int left, int top, int width, int height);
    Q_INVOKABLE void renderpage(int page);

    // Printing, pages and closing.
    Q_INVOKABLE void docustomprint();
    Q_INVOKABLE void dialogprinting();
    Q_INVOKABLE void actionprintex();
    Q_INVOKABLE void actionprint();
    Q_INVOKABLE void actiongotopage();
    Q_INVOKABLE void doproof();
    Q_INVOKABLE void dosetup();
    Q_INVOKABLE void actionclose();
    Q_INVOKABLE void previewunload();
    Q_INVOKABLE void previewunload2();
    Q_INVOKABLE void hideform();
    Q_INVOKABLE void restoreparent();
    Q_INVOKABLE void parentclosed();

    // Save and e-mail.
    Q_INVOKABLE void dosave(int type);
    Q_INVOKABLE void dosavetype(int type);
    Q_INVOKABLE bool domakepdfoffline(const QString& file);
    Q_INVOKABLE bool domakertfoffline(const QString& file);
    Q_INVOKABLE bool domakexlsoffline(const QString& file);
    Q_INVOKABLE bool domakehtmloffline(const QString& file, bool temporary = false);
    Q_INVOKABLE void dosendemail();

    // The active previewer and its members; reads of a member it lacks give
    // the empty value of the expected kind.
    static QObject* helper();
    static core::Value gp(const QString& name);
    static bool gp_bool(const QString& name) { return gp(name).as_bool(); }
    static QString gp_text(const QString& name) { return gp(name).as_string(); }
    static int gp_int(const QString& name);
    static void gp_set(const QString& name, const core::Value& v);
    // A method of the previewer; false when there is none or it failed.
    static bool gp_call(const QString& name, const std::vector<core::Value>& args = {}, core::Value* result = nullptr);
    // A text of the localisation table; the key itself when it has none.
    static QString loc(const QString& key);
    static bool english();  // the loaded language is English

    // The listener's output cursor name ("" when it keeps none).
    QString output_alias() const;

protected:
    QString report_name_caps() const;
    QString default_save_name() const;
    QString ask_save(const QString& title, const QString& name, const QString& types) const;
    bool finish_maker(bool written, const QString& file, bool temporary);
    void with_toolbar_hidden(const std::function<void()>& body);
    // The open form the preview was opened over: the first whose caption is
    // (caption_prefix: begins with) that of the window that had the focus.
    // While it may close, it is kept from closing and kept in _oparentform.
    void remember_parent(QWidget& w, bool caption_prefix);
    // Docks the preview's toolbar where ndocktype says: 0 top, 1 left, 2
    // right, 3 bottom, 4 (or not a number) where it is, any other floating.
    static void dock_toolbar_by_setting(report::PreviewWindow& w);
    // What the run keeps of the preview: npagetotal, _cfrxname, the page
    // range and summary clauses of the whole report, and _lcansearch (true
    // when the listener keeps an output cursor).
    static void publish_run(report::PreviewWindow& w);
    static void set_tip(QWidget* w, const QString& tip);  // tool tip and accessible name; nothing for null

private:
    // Makes the preview's toolbar on first use, filled and marked started.
    void start_toolbar(report::PreviewWindow& w);

protected:
    bool hooks_ = false;
    bool parent_mode_ = false;  // previewunload2 (a remembered parent) instead of previewunload
    QPointer<QObject> close_block_;  // refuses the remembered parent's closing while the preview is open
    bool released_ = false;
    bool toolbar_was_visible_ = false;
};

}  // namespace reports
