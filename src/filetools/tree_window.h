#pragma once
// The audit file's tree window (window perenost): a second tree of one main
// window's audit file, narrowed by a search text and a status, that follows
// the main window. A click selects the same node in the main window's pane,
// check marks collect nodes in two cursors for the main window, and the
// record menu hands its action to the main window's order1. Opened with the
// main window's name, its data session, the working and program folders,
// top and left (the last two are not used: the window opens centred).

#include "filetools/audit_nodes.h"
#include "ui/form.h"

#include <QStringList>
#include <vector>

class QComboBox;
class QPushButton;
namespace shell {
class ponstatus;
}
namespace tables {
class Cursor;
}
namespace ui {
class KeyedTree;
}

namespace filetools {

class TreeSearchBox;
class ValueCheckBox;

// One row of the tree's row set, in ascending parent and cod.
struct TreeRow {
    qint64 parent = 0;
    qint64 cod = 0;
    QString name;
    QString priz;
    double zakl = 0;
    bool COMPLY = false;
};

// What a search run selects (without the window): the records found by the
// patterns in the audit file or the register, narrowed by the status letter,
// with 19 levels of descendants and ancestors; every record when the text is
// blank and no status is given. One row per (parent, cod), sorted.
struct TreeQuery {
    QString text;
    bool exact = false;
    QString priz;  // "" : no status filter
};
struct RegisterRow {
    qint64 cod = 0;
    QString sfile2, sproc, nar;
};
std::vector<TreeRow> select_tree_rows(const std::vector<TrudRecord>& records, const std::vector<RegisterRow>& reg,
                                      const TreeQuery& q);

// The status combo's texts and the letters they choose ("" for the first).
const QStringList& status_texts();
QString status_letter(const QString& text);

class treebrow : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(QString fform MEMBER fform)
    Q_PROPERTY(int PageN READ data_session)
    Q_PROPERTY(int actipageframe MEMBER actipageframe)
    Q_PROPERTY(QString cselect MEMBER cselect)
    Q_PROPERTY(QString tmpworkdir MEMBER tmpworkdir)
    Q_PROPERTY(QString tmpsubst MEMBER tmpsubst)
    Q_PROPERTY(QString priz MEMBER priz)
    Q_PROPERTY(QString oletree MEMBER oletree)
    Q_PROPERTY(bool isenter MEMBER isenter)
    Q_PROPERTY(int mmoletree2 MEMBER mmoletree2)
    Q_PROPERTY(QString cselect3 MEMBER cselect3)
    Q_PROPERTY(QString cselect4 MEMBER cselect4)
    Q_PROPERTY(QString cselect9 MEMBER cselect9)
public:
    treebrow();
    ~treebrow() override;

    QString fform, cselect, tmpworkdir, tmpsubst, priz, oletree;
    int actipageframe = 1;
    bool isenter = false;
    int mmoletree2 = 0;
    QString cselect3, cselect4, cselect9, _qw, _qw1, _qw2, _qw3;
    QStringList tk;  // tk0 to tk20 (no tk3)

    ui::KeyedTree* tree() const { return perenTree_; }
    TreeSearchBox* search_box() const { return poisk_; }
    ValueCheckBox* exact_box() const { return check1_; }
    QComboBox* status_combo() const { return type_; }
    QPushButton* button(int n) const;  // Command1 to Command4

    // The search run of a key press in the search box (Enter runs it).
    void poisk_keypress(int nKeyCode, int nShiftAltCtrl = 0);
    // The tree's events.
    void node_click(const QString& key);
    void node_check(const QString& key, bool checked);
    // Mouse button down on the tree (2: the right one) for the selected node.
    void tree_mouse_down(int button);
    void refresh_tree();  // Command1
    void collapse_tree();  // Command3
    void expand_tree();  // Command4
    void close_window();  // Command2, Esc in the tree
    // The rows of the last build (the row set, with COMPLY as the build left it).
    const std::vector<TreeRow>& last_rows() const { return rows_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Deactivate() override;
    void GotFocus() override;
    void Destroy() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QObject* main_window() const;  // by its name; Error when it is gone
    QString main_pane_path() const;  // "pageframe2.page1.oletree" or "pageframe1..."
    tables::Cursor& audit_table() const;
    void run_search();
    void build_tree();
    void refresh_node(const QString& key);
    bool seek_record(qint64 cod, TrudRecord* out) const;
    void set_toolbar_button(bool on);
    void lay_out();

    ui::KeyedTree* perenTree_;
    TreeSearchBox* poisk_;
    ValueCheckBox* check1_;
    QComboBox* type_;
    QPushButton* command_[4];
    shell::ponstatus* ponstatus_;
    std::vector<TreeRow> rows_;
    bool open_ = false;
};

void register_tree_window();

}  // namespace filetools
