#pragma once
// uo_find: choosing an accounting object (a counterpart) by typing its code
// or a piece of its name. It works on a list cursor (UO_ID, UO_KOD, Name;
// tags IX_ID, IX_KOD, IX_NAME) — a private copy when it was handed one that is
// open — and fetches single objects from the server by a bound identifier. A
// changed choice goes to the owner through UpdateData.

#include "shell/base_controls.h"
#include "shell/vtxt.h"

#include <functional>

namespace server {
class Connection;
}
namespace tables {
class Cursor;
class Session;
}  // namespace tables

namespace shell {

class uo_find : public vcnt {
    Q_OBJECT
    Q_PROPERTY(double uo_id MEMBER uo_id)
    Q_PROPERTY(QString cursoruo MEMBER cursoruo)
    Q_PROPERTY(QString cursororg MEMBER cursororg)
    Q_PROPERTY(QString caption MEMBER caption)
    Q_PROPERTY(QString uo_id_table MEMBER uo_id_table)
    Q_PROPERTY(QString uo_id_field MEMBER uo_id_field)
    Q_PROPERTY(double oldvalue MEMBER oldvalue)
    Q_PROPERTY(bool isfirstgotfocus MEMBER isfirstgotfocus)
    Q_PROPERTY(bool IsFind MEMBER IsFind)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE enabled_assign)
public:
    explicit uo_find(QWidget* parent = nullptr);

    double uo_id = 0;
    QString cursoruo = QStringLiteral("ListUO");
    QString cursororg;
    QString caption;
    QString uo_id_table, uo_id_field;
    double oldvalue = 0;
    bool isfirstgotfocus = true;
    bool IsFind = false;
    bool OldKeyPreview = false;

    txtbase* txtUO;
    txtbase* txtName;
    button* cmdSelUO;
    labelbase* lblF2S;
    labelbase* lblNameTUO;

    // The server the objects come from; the application object's when unset.
    std::function<server::Connection*()> connection;
    // Called when the choice changed; a derived control's hook.
    std::function<void(uo_find*)> on_update;

    void Init();
    void enabled_assign(bool on);
    Q_INVOKABLE void ViewUO();
    Q_INVOKABLE void GetUO();
    Q_INVOKABLE bool AddUO(double lnUO_ID);
    Q_INVOKABLE bool ReloadUO(double lnUO_ID);
    Q_INVOKABLE virtual void UpdateData();
    void GotFocus();
    void LostFocus();
    void Destroy();
    void txtUO_LostFocus();
    void txtUO_DblClick();
    bool two_lines() const { return two_lines_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    tables::Session& session() const;
    tables::Cursor* list() const;
    bool fetch(double id, std::vector<core::Value>& row);
    void set_lines(bool two);
    bool two_lines_ = false;
};

}  // namespace shell
