#pragma once
// new_pageframe: a page frame whose pages (apage) colour the active page apart
// from the others. No page is active when the frame is made; ActivePage is 0
// until one is chosen. Tab captions, tooltips and enabled states follow the
// pages' properties.

#include <QTabWidget>
#include <QWidget>

namespace shell {

// The offset on red, green and blue that sets the pages that are not active
// apart from the form's background.
inline constexpr int Color_daPage = -24;

class new_pageframe;

class apage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE set_caption)
    Q_PROPERTY(QString ToolTipText READ tooltip WRITE set_tooltip)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE set_enabled)
    Q_PROPERTY(int BackColor READ back_color)
    Q_PROPERTY(int ForeColor READ fore_color)
public:
    explicit apage(const QString& caption = QStringLiteral("Page1"), QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void set_caption(const QString& c);
    QString tooltip() const { return tooltip_; }
    void set_tooltip(const QString& t);
    void set_enabled(bool on);
    int back_color() const;  // R + 256·G + 65536·B
    int fore_color() const;

    new_pageframe* frame() const;
    // The page became the active one: every page gets the shifted background
    // and black text, then this one the form's background and blue text.
    virtual void Activate();
    virtual void Deactivate() {}

signals:
    void activated();
    void deactivated();

private:
    int index() const;
    QString caption_;
    QString tooltip_;
};

class new_pageframe : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int ActivePage READ active_page WRITE set_active_page)
    Q_PROPERTY(int PageCount READ count)
    Q_PROPERTY(int lock_pos MEMBER lock_pos)
    Q_PROPERTY(int lock_size MEMBER lock_size)
public:
    explicit new_pageframe(QWidget* parent = nullptr);

    int lock_pos = 0;
    int lock_size = 0;

    apage* add_page(const QString& caption = {});  // "Page" + number when empty
    apage* page(int n) const;  // 1-based; null when none
    int active_page() const { return active_; }  // 0: none yet
    void set_active_page(int n);

    // The form's background colour the pages are coloured from.
    int form_back_color() const;

private:
    void on_current_changed(int index);
    int active_ = 0;
    bool adding_ = false;
};

}  // namespace shell
