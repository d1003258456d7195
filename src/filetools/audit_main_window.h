#pragma once
// The audit file's main window: the tree of working papers t_trud in two
// panes (pane 2 on the left, pane 1 on the right), each with a search box.
// Other windows reach it by its window name and read or call its members by
// name: the data session pagen with t_trud open as T_TRUD (order cod,
// optimistic buffering), the panes' trees pageframeN.page1.oletree, the
// search boxes poisk and filterlist whose KeyPress(13, 0) rebuilds a pane,
// and order1, the record actions of the active pane.

#include "ui/form.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolBar>
#include <functional>

namespace tables {
class Cursor;
class Session;
}  // namespace tables
namespace shell {
class new_pageframe;
class ponstatus;
}  // namespace shell
namespace ui {
class KeyedTree;
}

namespace filetools {

// A pane's search box. KeyPress(13, 0), like Enter, rebuilds the pane.
class TreeSearchBox : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Value READ text WRITE setText)
public:
    explicit TreeSearchBox(QWidget* parent = nullptr) : QLineEdit(parent) {}
    Q_INVOKABLE void KeyPress(int nKeyCode, int nShiftAltCtrl = 0);
    std::function<void()> on_enter;
    std::function<void()> on_double_click;
    QString log_as;  // the call log's window name; "" : not logged

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// A check box whose Value is 0 or 1.
class ValueCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(int Value READ value WRITE set_value)
public:
    explicit ValueCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
    int value() const { return isChecked() ? 1 : 0; }
    void set_value(int v) { setChecked(v != 0); }
};

class AuditMainWindow : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(int pagen READ data_session)
    Q_PROPERTY(QString cselect MEMBER cselect)
    Q_PROPERTY(QString cselect2 MEMBER cselect2)
    Q_PROPERTY(QString lcbotyp MEMBER lcbotyp)
    Q_PROPERTY(bool listitemt MEMBER listitemt)
    Q_PROPERTY(QString lform READ name)
    Q_PROPERTY(QString tmpworkdir MEMBER tmpworkdir)
    Q_PROPERTY(QString tmpsubst MEMBER tmpsubst)
    Q_PROPERTY(int actipageframe READ actipageframe WRITE set_actipageframe)
    Q_PROPERTY(int actipage MEMBER actipage)
    Q_PROPERTY(QString poisk2 READ poisk2 WRITE set_poisk2)
    Q_PROPERTY(QString filterlist1 READ filterlist1 WRITE set_filterlist1)
    Q_PROPERTY(bool CHEK_NODE MEMBER CHEK_NODE)
    Q_PROPERTY(QString c_alias MEMBER c_alias)
    Q_PROPERTY(int ntop MEMBER ntop)
    Q_PROPERTY(int nleft MEMBER nleft)
public:
    AuditMainWindow();
    ~AuditMainWindow() override;

    QString cselect = QStringLiteral("T_TRUD");
    QString cselect2 = QStringLiteral("T_TRUD");
    QString lcbotyp;
    bool listitemt = true;
    QString tmpworkdir, tmpsubst;  // quoted folder texts
    int actipage = 1;
    bool CHEK_NODE = false;
    QString c_alias;
    int ntop = 0, nleft = 0;

    int actipageframe() const { return actipageframe_; }
    void set_actipageframe(int n) { actipageframe_ = n == 2 ? 2 : 1; }
    QString poisk2() const;
    void set_poisk2(const QString& t);
    QString filterlist1() const;
    void set_filterlist1(const QString& t);

    // Record actions for the active pane: 9 add, 10 view, 23 view photocopy,
    // 24 view file, 11 move, 12 copy, 13 delete group. The checked nodes come
    // from the cursor c3 (pane 2) or c4 (pane 1) of this window's session.
    // Opens a file manager for this window (the tool bar's "Файлы").
    Q_INVOKABLE void open_file_manager();
    Q_INVOKABLE void order1(int n1, int bar, int n3, int n4, bool l5, const QString& c3, const QString& c4);

    // The pane's tree (1 or 2).
    ui::KeyedTree* pane_tree(int pane) const;
    // Rebuilds the pane from t_trud, keeping its selected node when it is still there.
    void rebuild(int pane);
    tables::Cursor& t_trud() const;  // in session pagen
    // The key of the node the pane's user last acted on.
    const QStringList& node_clicks() const { return node_clicks_; }

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;

private:
    void build_pane(int pane, ui::KeyedTree* tree, const QString& text, bool exact);
    QStringList marked_keys(const QString& cursor_name) const;
    bool commit();
    void add_record(ui::KeyedTree* tree, qint64 parent);
    void view_record(qint64 cod);
    void open_record_file(qint64 cod, bool photocopy);
    void move_records(const QStringList& keys, qint64 target);
    void copy_records(const QStringList& keys, qint64 target);
    void delete_group(const QStringList& keys);

    int actipageframe_ = 1;
    shell::new_pageframe* pageframe1_;
    shell::new_pageframe* pageframe2_;
    ui::KeyedTree* tree1_;
    ui::KeyedTree* tree2_;
    ui::KeyedTree* perentree_;
    TreeSearchBox* poisk_;  // pane 2
    TreeSearchBox* filterlist_;  // pane 1
    ValueCheckBox* check1_;  // pane 2: whole-text search
    ValueCheckBox* check2_;  // pane 1
    shell::ponstatus* ponstatus_;
    QToolBar* tool_;
    QStringList node_clicks_;
    void open_action_log(tables::Session& s);
    bool own_session_ = false;
};

// How the record actions open a file (tests replace it); the default asks the desktop.
using FileOpener = std::function<bool(const QString& path)>;
void set_file_opener(FileOpener f);

void register_audit_main_window();

}  // namespace filetools
