#pragma once
// The picture page of the file manager: the picture control Image1 with its
// box (itop, ileft, iwidth, iheight), dragged with the mouse, and the six
// tools: rotate the file a quarter turn (rewritten on disk), print, zoom in
// and out, fit to the window, copy to the clipboard.

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

class QPrinter;
class QPushButton;

namespace filetools {

// Rotates the picture file a quarter turn clockwise and saves it to the same
// path in its own format. False (and *error) when it cannot be read or written.
bool rotate_picture_file(const QString& path, QString* error = nullptr);

// The picture control: scales the picture to its box keeping the proportions.
class PictureView : public QLabel {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    bool load(const QString& path);  // false when it cannot be read (the view stays empty)
    const QString& path() const { return path_; }
    const QImage& image() const { return image_; }
    void clear_picture();

    // The box in pixels; set_box moves and sizes the control.
    QRect box() const { return geometry(); }
    void set_box(const QRect& r);

signals:
    void box_changed(const QRect& r);  // while dragging

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void show_scaled();
    QString path_;
    QImage image_;
    QPoint drag_offset_;
    bool dragging_ = false;
};

// The page Page9 with Image1, and the window's six tool buttons (Command1,
// Command3, Command4, Command5, Command10, Command2) made on tools_parent
// (the file manager window; the page itself when none is given).
class picture_page : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int itop MEMBER itop)
    Q_PROPERTY(int ileft MEMBER ileft)
    Q_PROPERTY(int iwidth MEMBER iwidth)
    Q_PROPERTY(int iheight MEMBER iheight)
public:
    explicit picture_page(QWidget* parent = nullptr, QWidget* tools_parent = nullptr);

    PictureView* Image1 = nullptr;
    QPushButton* Command1 = nullptr;  // rotate
    QPushButton* Command3 = nullptr;  // print
    QPushButton* Command4 = nullptr;  // zoom in
    QPushButton* Command5 = nullptr;  // zoom out
    QPushButton* Command10 = nullptr;  // fit
    QPushButton* Command2 = nullptr;  // copy to the clipboard

    int itop = 1, ileft = 3, iwidth = 960, iheight = 629;

    // A picture entry: shows it and enables the tools (false when it cannot
    // be read); hide_picture for any other entry hides it and disables them.
    bool show_picture(const QString& path);
    void hide_picture();
    void set_tools_enabled(bool on);

    // The tools.
    bool rotate();
    // On the given printer (tests: a PDF file), else the default printer.
    bool print_picture(QPrinter* printer = nullptr);
    void zoom_in();
    void zoom_out();
    // Fits the box: height = frame_height, width = window_width - frame_width - 2.
    void fit(int frame_height, int window_width, int frame_width);
    bool copy_to_clipboard(const QString& tmpworkdir = {});

    // Page activation moves the box from and to itop/ileft/iwidth/iheight.
    void restore_box();
    void store_box();

private:
    void set_box(const QRect& r);
};

}  // namespace filetools
