/*
 * Shows one picture file in a box that can be dragged, and rotates, prints, zooms and copies it.
 * PictureView keeps the decoded image with its path and draws a scaled copy of it; picture_page
 * owns the view and keeps the box as ileft, itop, iwidth and iheight. Zooming and fitting pass
 * through set_box(), which changes the view and then stores its geometry, while a drag reports its
 * new corner through box_changed. Rotating, printing and copying read the file again by the view's
 * path, so they return false until a picture has been loaded.
 */
#include "filetools/picture_page.h"

#include "core/error.h"
#include "core/file_replace.h"
#include "core/paths.h"
#include "filetools/file_attach.h"
#include "ui/prompts.h"
#include "ui/wait_scope.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <cmath>

namespace filetools {

namespace {

const QString title = QStringLiteral("сообщение");

bool read_image(const QString& path, QImage& out, QByteArray* format = nullptr, QString* error = nullptr) {
    QImageReader r(path);
    // Asked before read(): once the image has been read, format() can come back empty.
    if (format) *format = r.format();
    out = r.read();
    if (out.isNull() && error) *error = r.errorString();
    return !out.isNull();
}

QPushButton* tool(QWidget* parent, const char* name, const QString& tip, QStyle::StandardPixmap icon,
                  const char* theme) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // The button has an icon and no text, so the tip also serves as its name for screen readers.
    b->setAccessibleName(tip);
    b->setIcon(QIcon::fromTheme(QLatin1String(theme), parent->style()->standardIcon(icon)));
    return b;
}

}  // namespace

// Turns the file a quarter clockwise, so 800 x 600 becomes 600 x 800. The wait message set here is
// left for the caller to clear; `error` may be null.
bool rotate_picture_file(const QString& path, QString* error) {
    QImage img;
    QByteArray format;
    if (!read_image(path, img, &format, error)) return false;
    const QImage turned = img.transformed(QTransform().rotate(90));
    ui::prompts().wait(QStringLiteral("ждите, идет запись файла"));
    // Encoded in memory first, so a failure of the writer leaves the file untouched.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The format found in the content goes before the suffix: a PNG named .jpg stays a PNG.
    QImageWriter w(&buf, format.isEmpty() ? QFileInfo(path).suffix().toLatin1() : format);
    if (!w.write(turned)) {
        if (error) *error = w.errorString();
        return false;
    }
    // The file is replaced whole or not at all.
    try {
        core::replace_file(path, bytes);
    } catch (const core::Error& e) {
        if (error) *error = e.message();
        return false;
    }
    return true;
}

// ---- PictureView

PictureView::PictureView(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("Image1"));
    setAlignment(Qt::AlignCenter);
    // Keeps the size from reaching zero, so show_scaled() has a box to scale into.
    setMinimumSize(1, 1);
}

// A failed load also drops the former picture, so path_ names only a file that was decoded.
bool PictureView::load(const QString& path) {
    QImage img;
    if (!read_image(path, img)) {
        clear_picture();
        return false;
    }
    path_ = path;
    image_ = img;
    show_scaled();
    return true;
}

void PictureView::clear_picture() {
    path_.clear();
    image_ = QImage();
    clear();
}

void PictureView::set_box(const QRect& r) {
    setGeometry(r);
    // Needed besides resizeEvent(), which does not come at once for a hidden view.
    show_scaled();
}

void PictureView::mousePressEvent(QMouseEvent* e) {
    dragging_ = true;
    drag_offset_ = e->position().toPoint();
    setCursor(Qt::SizeAllCursor);
}

// The position is relative to the view, which itself moves, so it is mapped to the parent first.
// Pressed at (10, 5) with the view at (100, 2), a move to (30, 5) maps to (130, 7), and the corner
// becomes (120, 2).
void PictureView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    // The corner keeps the offset measured at the press.
    const QPoint corner = mapToParent(e->position().toPoint()) - drag_offset_;
    move(corner);
    emit box_changed(geometry());
}

void PictureView::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    unsetCursor();
}

void PictureView::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    show_scaled();
}

void PictureView::show_scaled() {
    if (image_.isNull()) return;
    // Scaled from the full image, not from the last pixmap, so repeated zooming does not add blur.
    // An 800 x 600 image in a 400 x 400 box is drawn 400 x 300.
    setPixmap(QPixmap::fromImage(image_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- picture_page

picture_page::picture_page(QWidget* parent, QWidget* tools_parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Page9"));
    Image1 = new PictureView(this);
    Image1->hide();
    // A drag changes the place and not the size, so only the corner is stored.
    connect(Image1, &PictureView::box_changed, this, [this](const QRect& r) {
        ileft = r.left();
        itop = r.top();
    });
    // The buttons may sit in another widget, but their clicks still act on this page.
    QWidget* tp = tools_parent ? tools_parent : this;
    Command1 = tool(tp, "Command1", QStringLiteral("Повернуть"), QStyle::SP_BrowserReload, "object-rotate-right");
    Command3 = tool(tp, "Command3", QStringLiteral("Печать"), QStyle::SP_DialogSaveButton, "document-print");
    Command4 = tool(tp, "Command4", QStringLiteral("увеличить размер"), QStyle::SP_ArrowUp, "zoom-in");
    Command5 = tool(tp, "Command5", QStringLiteral("уменьшить размер"), QStyle::SP_ArrowDown, "zoom-out");
    Command10 = tool(tp, "Command10", QStringLiteral("Установка масштаба по размеру окна"),
                     QStyle::SP_TitleBarMaxButton, "zoom-fit-best");
    Command2 = tool(tp, "Command2", QStringLiteral("Копирование фото в буфер памяти ..."),
                    QStyle::SP_FileDialogContentsView, "edit-copy");
    connect(Command1, &QPushButton::clicked, this, [this] { rotate(); });
    connect(Command3, &QPushButton::clicked, this, [this] { print_picture(); });
    connect(Command4, &QPushButton::clicked, this, [this] { zoom_in(); });
    connect(Command5, &QPushButton::clicked, this, [this] { zoom_out(); });
    connect(Command2, &QPushButton::clicked, this, [this] { copy_to_clipboard(); });
    // Command10 needs the window's sizes: the window connects it to fit().
    restore_box();
}

// The result tells whether the file was read. The buttons are enabled either way; with no path,
// rotating, printing and copying just return false.
bool picture_page::show_picture(const QString& path) {
    Image1->show();
    const bool ok = Image1->load(local_path(path));
    set_tools_enabled(true);
    return ok;
}

void picture_page::hide_picture() {
    Image1->hide();
    set_tools_enabled(false);
}

void picture_page::set_tools_enabled(bool on) {
    for (QPushButton* b : {Command1, Command3, Command4, Command5, Command10, Command2}) b->setEnabled(on);
}

bool picture_page::rotate() {
    const QString path = Image1->path();
    // A picture the library cannot read is left alone without a word.
    if (path.isEmpty() || !QImageReader(path).canRead()) return false;
    ui::WaitScope wait_scope;
    QString error;
    const bool ok = rotate_picture_file(path, &error);
    ui::prompts().wait_clear();
    if (ok) {
        // The view still holds the image from before the turn, so it is loaded again.
        Image1->load(path);
        return true;
    }
    // It was read, so it could not be written: the file is as it was.
    ui::prompts().box(QStringLiteral("Файл не перезаписан: %1\r%2").arg(path, error), title, ui::Icon::Stop);
    return false;
}

bool picture_page::print_picture(QPrinter* printer) {
    const QString path = Image1->path();
    ui::WaitScope wait_scope;
    ui::prompts().wait(QStringLiteral("идет печать фотокопии\r") + path);
    if (path.isEmpty()) return false;
    QImage img;
    if (!read_image(path, img)) return false;
    // Declared before the painter, so the painter is destroyed first and never outlives its
    // printer.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            ui::prompts().wait_clear();
            ui::prompts().box(QStringLiteral("Не удалось подключиться к принтеру"), title, ui::Icon::Stop);
            return false;
        }
        own = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter());
        printer = own.get();
    }
    printer->setDocName(QStringLiteral("Проверка графического вывода"));
    QPainter p;
    if (!p.begin(printer)) {
        ui::prompts().wait_clear();
        ui::prompts().box(QStringLiteral("Не удалось подключиться к принтеру"), title, ui::Icon::Stop);
        return false;
    }
    // The image is stretched to fill this rectangle of device units, whatever its own proportions.
    p.drawImage(QRect(30, 30, 750, 1100), img);
    return p.end();
}

// The new top depends on the ratio of left to height. A box at (100, 40) of 400 x 200 has ratio
// 0.5 and goes to (50, 10) with 440 x 220. A height of 0 gives ratio 0.
void picture_page::zoom_in() {
    const QRect b = Image1->geometry();
    const double r = b.height() != 0 ? double(b.left()) / b.height() : 0;
    set_box(QRect(b.left() - 50, int(std::lround(b.top() * r * 0.50)), int(std::lround(b.width() * 1.10)),
                  int(std::lround(b.height() * 1.10))));
}

// The box from the example in zoom_in() goes to (150, 30) with 360 x 180. The two steps do not
// cancel out: a width of 400 becomes 440, then 396.
void picture_page::zoom_out() {
    const QRect b = Image1->geometry();
    const double r = b.height() != 0 ? double(b.left()) / b.height() : 0;
    set_box(QRect(b.left() + 50, int(std::lround(b.top() * r * 1.5)), int(std::lround(b.width() * 0.90)),
                  int(std::lround(b.height() * 0.90))));
}

// A window 1000 wide with a frame of 300 gives a width of 698. Sizes below 1 are raised to 1.
void picture_page::fit(int frame_height, int window_width, int frame_width) {
    set_box(QRect(100, 2, std::max(1, window_width - frame_width - 2), std::max(1, frame_height)));
}

bool picture_page::copy_to_clipboard(const QString& tmpworkdir) {
    ui::WaitScope wait_scope;
    QString path = Image1->path();
    // When the file is no longer at its path, one of the same name is tried in tmpworkdir.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        const QString name = core::just_fname(path);
        ui::prompts().wait(QStringLiteral("идет печать копирование\r") + name);
        if (name.isEmpty()) return false;
        path = QDir(core::folder_path(tmpworkdir)).filePath(name);
    }
    QImage img;
    QString error;
    if (!read_image(path, img, nullptr, &error)) return false;
    QClipboard* cb = QGuiApplication::clipboard();
    cb->setImage(img);
    ui::prompts().wait_clear();
    // The clipboard is read back, because setImage() reports no failure.
    if (cb->image().isNull()) {
        ui::prompts().box(QStringLiteral("Изображение не помещено в буфер обмена"), title, ui::Icon::Stop);
        return false;
    }
    ui::prompts().box(QStringLiteral("Изображение помещено в ClipBoard Windows"), title, ui::Icon::Information);
    return true;
}

void picture_page::restore_box() { Image1->set_box(QRect(ileft, itop, iwidth, iheight)); }

void picture_page::store_box() {
    const QRect b = Image1->geometry();
    itop = b.top();
    ileft = b.left();
    iwidth = b.width();
    iheight = b.height();
}

// The view goes first, because the stored numbers are the geometry it really took: a width of 0 is
// kept as 1 by the minimum size.
void picture_page::set_box(const QRect& r) {
    Image1->set_box(r);
    store_box();
}

}  // namespace filetools
