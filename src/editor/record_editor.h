#pragma once
// The standalone record editor (ae_memo): one field of the current record of
// a grid's table, picked by its number in the field list, edited in a box
// with the line box and the text-tools menu, and written back to that table
// alone after the question "Записать данные ?" when the window closes.

#include "core/value.h"
#include "editor/text_tools.h"
#include "ui/form.h"

namespace shell {
class ponstatus;
}

namespace editor {

class EditBox;
class LineBox;

class RecordEditor : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(int pagen MEMBER pagen)
    Q_PROPERTY(QString fform MEMBER fform)
    Q_PROPERTY(QString cselect MEMBER cselect)
    Q_PROPERTY(QString activecolumn MEMBER activecolumn)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(double c_recno MEMBER c_recno)
    Q_PROPERTY(double t_1 MEMBER t_1)
    Q_PROPERTY(QString tmpsubst MEMBER tmpsubst)
    Q_PROPERTY(QString tmpworkdir MEMBER tmpworkdir)
    Q_PROPERTY(QString t_alias MEMBER t_alias)
    Q_PROPERTY(QString lcform MEMBER lcform)
    Q_PROPERTY(QString lcbotyp MEMBER lcbotyp)
    Q_PROPERTY(QString lcpro MEMBER lcpro)
    Q_PROPERTY(int lnokno MEMBER lnokno)
    Q_PROPERTY(QString ak MEMBER ak)
    Q_PROPERTY(QString ak1 MEMBER ak1)
public:
    RecordEditor();

    char letter() const { return activecolumn.isEmpty() ? 'U' : activecolumn.at(0).toUpper().toLatin1(); }
    const core::Value& ctext() const { return ctext_; }

    EditBox* Text2 = nullptr;
    LineBox* c_name = nullptr;
    shell::ponstatus* Ponstatus1 = nullptr;

    void append_line();
    void show_menu(const QPoint& global);
    void order3(int lnGrup, int lnOrder);
    void order4(int lnGrup, int lnOrder);
    void order5(int lnGrup, int lnOrder);

    int pagen = 1;
    QString fform, cselect, activecolumn, type;
    double c_recno = 0, t_1 = 0;
    QString tmpsubst, tmpworkdir, t_alias, lcform, lcbotyp, lcpro;
    int lnokno = 0;
    QString ak, ak1;

protected:
    bool Init(const std::vector<core::Value>& args) override;
    void Activate() override;
    void Deactivate() override;
    bool QueryUnload() override;
    bool KeyPress(int nKeyCode, int nShiftAltCtrl) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void read_main_window();
    QString display(const core::Value& v) const;
    void keep_text();
    void log_row(const QString& proc);
    int decimals_ = 2;
    core::Value ctext_ = core::Value::text(QString());
    bool asked_ = false;
};

}  // namespace editor
