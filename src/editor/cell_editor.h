#pragma once
// The cell editor windows: one value of the current record of a smart grid
// edited in a large box, with the audit mark buttons, the line box, the
// text-tools menu, a save question and a close question. One class serves
// the table editor (ae_memo_cursor), the query-result editor
// (ae_memo_cursor2) and their child-window twins; the kind says where they
// differ. Every step that may fail is checked; nothing is bound program-wide.

#include "core/value.h"
#include "editor/text_tools.h"
#include "ui/form.h"

#include <QLineEdit>
#include <QString>
#include <array>

class QLabel;
class QPushButton;

namespace shell {
class ponstatus;
}

namespace editor {

class EditBox;

// The line box: Enter and every mouse press append its text to the edit box.
class LineBox : public QLineEdit {
    Q_OBJECT
public:
    explicit LineBox(QWidget* parent = nullptr) : QLineEdit(parent) {}
signals:
    void append_requested();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

public:
    bool appends_on_click = true;  // the record editor's box appends on Enter only
};

// The audit marks of Command1 to Command12: the caption between double quotes.
struct MarkButton {
    const char* caption;
    const char* picture;  // "" when none
    const char* tooltip;
};
extern const std::array<MarkButton, 13> mark_buttons;  // [12] is the clear button "..."

// The audit-procedure template of an empty memo cell (CR line breaks).
QString procedure_template(EditorKind kind);

// Where a child-window editor goes: at the mouse unless it would reach the
// frame's far edge, then with its far edge on that edge.
int child_offset(int mouse, int size, int frame);

class CellEditor : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(int pagen MEMBER pagen)
    Q_PROPERTY(QString fform MEMBER fform)
    Q_PROPERTY(QString cselect MEMBER cselect)
    Q_PROPERTY(QString activecolumn MEMBER activecolumn)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString type2 MEMBER type2)
    Q_PROPERTY(double drecno MEMBER drecno)
    Q_PROPERTY(double cindex MEMBER cindex)
    Q_PROPERTY(double t_1 MEMBER t_1)
    Q_PROPERTY(QString parentable MEMBER parentable)
    Q_PROPERTY(QString parentable0 MEMBER parentable0)
    Q_PROPERTY(QString parentable2 MEMBER parentable2)
    Q_PROPERTY(QString pclon MEMBER pclon)
    Q_PROPERTY(QString file2 MEMBER file2)
    Q_PROPERTY(QString lcalias2 MEMBER lcalias2)
    Q_PROPERTY(QString DefaultFilter MEMBER DefaultFilter)
    Q_PROPERTY(QString tmpsubst MEMBER tmpsubst)
    Q_PROPERTY(QString tmpworkdir MEMBER tmpworkdir)
    Q_PROPERTY(QString t_alias MEMBER t_alias)
    Q_PROPERTY(QString para_5 MEMBER para_5)
    Q_PROPERTY(QString lcform MEMBER lcform)
    Q_PROPERTY(QString lcbotyp MEMBER lcbotyp)
    Q_PROPERTY(QString lcpro MEMBER lcpro)
    Q_PROPERTY(QString dd10 MEMBER dd10)
    Q_PROPERTY(int lnokno MEMBER lnokno)
    Q_PROPERTY(QString ak MEMBER ak)
    Q_PROPERTY(QString ak1 MEMBER ak1)
    Q_PROPERTY(bool lzap MEMBER lzap)
    Q_PROPERTY(int ntopsavekey MEMBER ntopsavekey)
    Q_PROPERTY(int ntopexitkey MEMBER ntopexitkey)
public:
    explicit CellEditor(EditorKind kind);

    EditorKind kind() const { return kind_; }
    bool result_kind() const { return kind_ == EditorKind::result || kind_ == EditorKind::result_child; }
    bool child_kind() const { return kind_ == EditorKind::table_child || kind_ == EditorKind::result_child; }
    char letter() const { return activecolumn.isEmpty() ? 'U' : activecolumn.at(0).toUpper().toLatin1(); }
    // The edited field: the text of the data source after its first point.
    QString field_name() const;
    const core::Value& ctext() const { return ctext_; }
    const core::Value& c_field() const { return c_field_; }

    // Controls.
    EditBox* Text2 = nullptr;
    LineBox* c_name = nullptr;
    std::array<QPushButton*, 20> Command{};  // Command[1] ... Command[19]
    QLabel* Label1 = nullptr;  // "Записать?" of the save button
    QLabel* Label2 = nullptr;  // "Записать?" of the close button
    shell::ponstatus* Ponstatus1 = nullptr;

    // Buttons and their questions.
    void mark_click(int n);  // Command1 ... Command12
    void clear_click();  // Command13
    void Command14_click();  // the save question
    void Command15_click();  // close, asking when needed
    void Command16_click();  // save and stay
    void Command17_click();  // "нет" to the save question
    void Command18_click();  // save and close
    void Command19_click();  // close without saving
    void append_line();  // the line box's text after the trimmed box text
    bool save_question_shown() const;
    bool close_question_shown() const;

    // The text-tools menu over Text2 and its methods.
    void show_menu(const QPoint& global);
    void order3(int lnGrup, int lnOrder);
    void order4(int lnGrup, int lnOrder);
    void order5(int lnGrup, int lnOrder);
    ToolHost tool_host();

    // Reads the active pane, its selected node and the work folder of the
    // audit-file main window (fform); unset when it cannot be reached.
    void read_main_window();

    int pagen = 1;
    QString fform, cselect, activecolumn, type, type2;
    double drecno = 0, cindex = 0, t_1 = 0;
    QString parentable, parentable0, parentable2, pclon, file2, lcalias2, DefaultFilter;
    QString tmpsubst, tmpworkdir, t_alias, para_5, lcform, lcbotyp, lcpro, dd10;
    int lnokno = 0;
    QString ak, ak1;
    bool lzap = false;
    int ntopsavekey = 83, ntopexitkey = 90;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Deactivate() override;
    void GotFocus() override;
    void LostFocus() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    bool QueryUnload() override;

private:
    void show_ctext();  // the display rule
    void keep_text();  // deactivation: the box into ctext
    void save(bool stay);
    void log_row(const QString& proc, const QString& alias);
    void release_window();
    bool ask_before_close();  // shows the close question when the text was changed
    void close_steps();  // the close row and the status line of a plain close
    void grid_to(double recno, bool from_top);
    bool changed() const;
    QString display(const core::Value& v) const;
    int decimals() const;
    void layout_controls();
    void show_buttons(int first, int last);
    void follow_key();  // drecno after a save that wrote num itself

    EditorKind kind_;
    core::Value c_field_ = core::Value::logical(false);
    core::Value ctext_ = core::Value::text(QString());
    QString open_text_;  // the opening value as the box shows it
    QString table_path_;  // the grid table's file at opening
    bool have_cindex_ = true;
    bool typed_number_ = false;  // a number kept as typed by deactivation
    QPoint child_pos_;  // where a child-window editor stands
};

}  // namespace editor
