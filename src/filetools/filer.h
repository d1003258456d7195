#pragma once
// filer: the file manager window (window name "filefinder"). It lists the
// files of a folder by mask, texts and attributes (the search runs in the
// background, Esc stops it), keeps the found files and the marked files in
// two cursors of the opener's data session, and offers the actions on them:
// attach to the audit file, copy, merge, convert workbooks, open and preview.
// Opened with (pagen, lform, cselect, page1, ccaption); several can be open,
// each new one shifted so it does not cover an earlier one.
//
// The cursors are named per window: the first window holds "t_list2" (found)
// and "t_list" (marked), a further one "t_list2_2"/"t_list_2", and so on;
// ct_list2 and ct_list say which. The actions take the selection from the
// window's own list as they run.

#include "filetools/file_search.h"
#include "ui/form.h"

#include <QRect>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QDateEdit;

namespace filetools {

class picture_page;
class richtextbox;

// Code page 866 (DOS texts), both ways; a character it lacks becomes '?'.
QString from_cp866(const QByteArray& bytes);
QByteArray to_cp866(QStringView text);

class filer : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(int pagen MEMBER pagen)
    Q_PROPERTY(int PageN MEMBER pagen)
    Q_PROPERTY(QString lform MEMBER lform)
    Q_PROPERTY(QString cselect MEMBER cselect)
    Q_PROPERTY(QString cselect2 MEMBER cselect2)
    Q_PROPERTY(int npixeloffset MEMBER npixeloffset)
    Q_PROPERTY(int trew MEMBER trew)
    Q_PROPERTY(int itop MEMBER itop)
    Q_PROPERTY(int ileft MEMBER ileft)
    Q_PROPERTY(int iheight MEMBER iheight)
    Q_PROPERTY(int iwidth MEMBER iwidth)
    Q_PROPERTY(int lnokno MEMBER lnokno)
    Q_PROPERTY(QString tmpisubst MEMBER tmpisubst)
    Q_PROPERTY(QString ct_list READ ct_list)
    Q_PROPERTY(QString ct_list2 READ ct_list2)
public:
    filer();
    ~filer() override;

    int pagen = 1;
    QString lform, cselect, cselect2;
    int npixeloffset = 22;
    int trew = 425;
    int itop = 0, ileft = 0, iheight = 0, iwidth = 0;
    int lnokno = 0;
    QString tmpisubst;

    QString ct_list() const { return ct_list_; }
    QString ct_list2() const { return ct_list2_; }

    // The "Файл" pad's codes: 11 load a text into the view's rich-text box,
    // 16 add one to it, 12 load a DOS text, 13 save the box's text, 14 save it
    // as a DOS text.
    Q_INVOKABLE void action(int code);
    // Picks the file to load or save (tests script it); empty: a file dialog.
    using TextChooser = std::function<QString(QWidget* parent, bool save)>;
    static TextChooser& text_chooser();

    // The three searches (pages 1, 2 and 3; pages 4 to 6 run find2).
    Q_INVOKABLE void find();
    Q_INVOKABLE void find2();
    Q_INVOKABLE void find3();
    Q_INVOKABLE void resetresults();
    Q_INVOKABLE void newsearch();
    void updatecombo(QComboBox* combo);
    Q_INVOKABLE void editfile(bool = false);
    // Preferences.
    Q_INVOKABLE void getpref();
    Q_INVOKABLE void getpref2();
    Q_INVOKABLE void getpref3();
    Q_INVOKABLE bool savepref();
    void make_menu();
    // Fills the second tree (pageframe1.page1.oletree2) of the window spravt
    // (cselect "T_TRUD") or _plan (else, table plan) with the rows up to five
    // levels below the node selected in its tree oletree. No control calls it.
    Q_INVOKABLE void loadrecords();

    // The list: a click (marks) and the filter box.
    void list_click();
    void apply_filter();
    // The splitter: a drag step at window x, and the release.
    void splitter_tick(int x);
    void splitter_release();
    void layout_controls();  // Resize
    // The window's place (its frame's inside the application frame).
    QRect place() const;
    void set_place(const QRect& r);

    // The search component and its entries of the last search (null: none).
    const FileSearch* ofilerapp() const { return search_.get(); }
    // Progress of a running search, called on this thread (tests stop it here).
    std::function<void(const SearchControl&)> search_progress;

    // Chooses files and folders; tests put their own in place.
    static std::function<QString(const QString& title, const QString& start)> choose_folder;
    static std::function<QString(const QString& title, const QString& start)> choose_file;
    // Chooses one existing file to open: title, start folder, type ("txt", "*").
    static std::function<QString(const QString& title, const QString& start, const QString& type)> choose_open_file;

    // Controls.
    QTabWidget* pf1 = nullptr;
    QTabWidget* Pageframe1 = nullptr;
    QListWidget* lstFiles = nullptr;
    QLabel* lblSearchResults = nullptr;
    QLabel* lblFilesFound = nullptr;
    QLabel* lblTotFiles = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Command6 = nullptr;
    QFrame* Container2 = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QMenuBar* notepad_menu = nullptr;
    picture_page* Page9 = nullptr;
    richtextbox* oleRTF = nullptr;

    // Pages 1 to 3 of pf1.
    struct SearchPage {
        QWidget* page = nullptr;
        QComboBox* cboFiles = nullptr;
        QComboBox* cboPath = nullptr;  // page 2: cboPathd
        QComboBox* cboPathk = nullptr;  // page 2 only
        QPushButton* cmdBrowse = nullptr;
        QCheckBox* chkSubFolders = nullptr;
        QPushButton* cmdFind = nullptr;
        QPushButton* cmdBrow = nullptr;  // Добавить, Копировать, Сохранить как
        QPushButton* Command1 = nullptr;  // Объединить (1, 3), В каталог (2)
        QPushButton* Command2 = nullptr;  // Файл (2)
    };
    SearchPage pages[3];
    // Page 4.
    QLineEdit* txtExpr[3] = {};
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkWholeWords = nullptr;
    QButtonGroup* opgSearch = nullptr;  // 1 any, 2 all
    // Page 5.
    QButtonGroup* opgDateFiles = nullptr;
    QButtonGroup* opgDateSpecs = nullptr;
    QDateEdit* txtDate1 = nullptr;
    QDateEdit* txtDate2 = nullptr;
    QSpinBox* spnMonths = nullptr;
    QSpinBox* spnDays = nullptr;
    // Page 6.
    QComboBox* cboSize = nullptr;
    QSpinBox* spnSize = nullptr;
    QCheckBox* chkReadOnly = nullptr;
    QCheckBox* chkArchive = nullptr;
    QCheckBox* chkHidden = nullptr;
    QCheckBox* chkSystem = nullptr;
    QPushButton* Command10() const;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    bool QueryUnload() override;
    void Destroy() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // The controls are placed by hand: without this a frame gives the window
    // no more than its minimum size, which hides the file list.
    QSize sizeHint() const override { return {960, 640}; }
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build_search_page(int n);
    void build_criteria_pages();
    QWidget* criteria_buttons(QWidget* page, const QString& view_caption, const QString& find_tip);
    void run_search(int which);
    void restore_pref(QComboBox* combo);
    // "Оставить текущий каталог": yes starts in tmpisubst, no in the main
    // window's working folder; the start becomes the default folder.
    void ask_start_folder();
    void pick_folder(int page, QComboBox* combo, bool enables_find);
    void pick_file();  // page 2's "Файл": its choice goes to page 3's folder box
    void date_files_clicked();
    void date_specs_clicked();
    QStringList marked_items() const;  // the list's selection, in list order
    QString current_item() const;
    void double_click();
    void preview_for(const QString& item, bool from_click);
    void cascade();
    void keep_on_top();
    // The actions behind the pages' buttons.
    void attach();
    void copy();
    void merge(int page);
    void convert();

    std::unique_ptr<FileSearch> search_;
    QString ct_list_, ct_list2_;
    QRect pending_place_;  // the saved place, put in force once the window shows
    bool placed_ = false;
    bool closed_ = false;
    bool searching_ = false;
    // Window properties of the attach action, kept until the next press.
    double index_ = 0;
    QString index_tree_, pcod_, t_trud_;
};

void register_filer();

}  // namespace filetools
