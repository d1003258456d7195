#pragma once
// Base of every window. A window has its design name (the class registered
// with ui::forms()), a window name (objectName; the design name unless the
// class or the opener names it otherwise), a caption, a data session and a
// kind that decides where it shows. Its events are virtual methods named as
// the design names them; properties and child controls are reachable by name.

#include "core/error.h"
#include "core/value.h"

#include <QPointer>
#include <QString>
#include <QMdiSubWindow>
#include <QWidget>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace ui {

// The design's ShowWindow values (Desktop: a desktop window outside the frame).
enum class WindowKind { InFrame = 0, InActiveWindow = 1, TopLevel = 2, Desktop = 3 };

class Form : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Name READ name WRITE set_name)
    Q_PROPERTY(QString Caption READ caption WRITE set_caption)
    Q_PROPERTY(int DataSessionId READ data_session WRITE set_data_session)
    Q_PROPERTY(int ShowWindow READ show_window_value)
    Q_PROPERTY(bool KeyPreview READ key_preview WRITE set_key_preview)
public:
    explicit Form(const QString& design_name, QWidget* parent = nullptr);
    ~Form() override;

    const QString& design_name() const { return design_name_; }
    QString name() const { return objectName(); }
    void set_name(const QString& n) { setObjectName(n); }
    QString caption() const { return windowTitle(); }
    void set_caption(const QString& c);
    int data_session() const { return data_session_; }
    void set_data_session(int s) { data_session_ = s; }
    WindowKind window_kind() const { return kind_; }
    void set_window_kind(WindowKind k) { kind_ = k; }
    int show_window_value() const { return static_cast<int>(kind_); }
    // Always on top: inside an MDI area the window is raised again whenever
    // another window of the area is activated; on the desktop it asks the
    // window manager to keep it above. Set before the window is first shown.
    bool kept_on_top() const { return kept_on_top_; }
    void set_kept_on_top(bool on) { kept_on_top_ = on; }
    // With key preview on, KeyPress sees each key before the focused control;
    // off, it sees the keys that reach the window itself.
    bool key_preview() const { return key_preview_; }
    void set_key_preview(bool on) { key_preview_ = on; }
    // Runs KeyPress as a key would; true when the window took the key.
    bool key_press(int nKeyCode, int nShiftAltCtrl);
    // How often Activate ran (1 during the first activation).
    int activation_count() const { return activations_; }

    // Members by name, letters case ignored: Qt properties, then dynamic ones.
    bool has_member(const QString& name) const;
    core::Value get(const QString& name) const;  // Error(member_not_found) when missing
    void set(const QString& name, const core::Value& v);  // a missing one is added
    // A control by its object-name path ("pageframe1.page1.oletree"); null when missing.
    QObject* child(const QString& path) const;
    template <class T>
    T* child_as(const QString& path) const {
        return qobject_cast<T*>(child(path));
    }

    // Where the window is shown: the MDI child that holds it (kinds 0 and 1).
    QMdiSubWindow* sub_window() const { return sub_; }
    // A top-level window with an MDI area of its own returns it (kind 2).
    virtual QMdiArea* own_mdi() const { return nullptr; }
    // The title bar of the MDI child that holds it; none: the toolkit's usual one.
    virtual Qt::WindowFlags sub_window_flags() const { return {}; }

    void show_by_kind();  // places and shows the window as its kind says
    void Release();  // closes without QueryUnload
    bool is_closing() const { return closing_; }

    // Called by the frame for MDI children; top-level windows get them from Qt.
    void fire_activate();
    void fire_deactivate();

    // Gives every control its design name as accessible description. Controls
    // made later get it when they are polished or shown (every widget does).
    void apply_accessibility();

signals:
    void closing(ui::Form* form);  // Destroy is about to run

protected:
    // The design's events.
    virtual void Load() {}
    virtual bool Init(const std::vector<core::Value>& args);  // false refuses the opening
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void GotFocus() {}
    virtual void LostFocus() {}
    virtual bool QueryUnload() { return true; }
    virtual void Destroy() {}
    // A key as (code, modifier), ui::key_code's pair; true takes the key, so
    // that neither the control nor the window's own handling sees it.
    virtual bool KeyPress(int nKeyCode, int nShiftAltCtrl);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class FormRegistry;
    friend class KeyPreviewFilter;
    void run_destroy();

    QString design_name_;
    int data_session_ = 1;
    WindowKind kind_ = WindowKind::InFrame;
    int activations_ = 0;
    bool active_ = false;
    bool closing_ = false;
    bool forced_ = false;
    bool destroyed_ = false;
    bool key_preview_ = false;
    bool kept_on_top_ = false;
    QPointer<QMdiSubWindow> sub_;
};

}  // namespace ui
