#pragma once
// The suite's window task bar: windows register with AddObj after they open
// and leave with delobj in their Destroy, or when they close. It keeps the list (tests read it)
// and shows it in a dock of the frame when there is one.

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QDockWidget>
#include <QListWidget>

namespace suite {

class Taskbar : public QObject {
    Q_OBJECT
public:
    explicit Taskbar(QObject* parent = nullptr);
    ~Taskbar() override;

    Q_INVOKABLE void AddObj(const QString& name, const QString& caption);
    Q_INVOKABLE void delobj(const QString& name);

    struct Entry {
        QString name, caption;
        const QObject* window = nullptr;  // the window registered under the name, when open
    };
    const QList<Entry>& entries() const { return entries_; }
    QStringList names() const;
    bool contains(const QString& name) const;

    // Docks the visible list into the frame (nothing without a frame).
    void dock_into_frame();
    QListWidget* view() const { return view_; }

private:
    void refresh();
    // The entry of `window` leaves the bar when that window goes, not the
    // entry of a later window that took its name meanwhile.
    void follow(QObject* window);

    QList<Entry> entries_;
    QPointer<QDockWidget> dock_;
    QPointer<QListWidget> view_;
};

}  // namespace suite
