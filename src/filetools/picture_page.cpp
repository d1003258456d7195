#include "filetools/picture_page.h"

#include <QPushButton>

namespace filetools {

bool rotate_picture_file(const QString&, QString*) { return false; }

PictureView::PictureView(QWidget* parent) : QLabel(parent) { setObjectName("Image1"); }
bool PictureView::load(const QString&) { return false; }
void PictureView::clear_picture() {}
void PictureView::set_box(const QRect& r) { setGeometry(r); }
void PictureView::mousePressEvent(QMouseEvent* e) { QLabel::mousePressEvent(e); }
void PictureView::mouseMoveEvent(QMouseEvent* e) { QLabel::mouseMoveEvent(e); }
void PictureView::mouseReleaseEvent(QMouseEvent* e) { QLabel::mouseReleaseEvent(e); }
void PictureView::resizeEvent(QResizeEvent* e) { QLabel::resizeEvent(e); }
void PictureView::show_scaled() {}

picture_page::picture_page(QWidget* parent) : QWidget(parent) {
    setObjectName("Page9");
    Image1 = new PictureView(this);
    Command1 = new QPushButton;
    Command3 = new QPushButton;
    Command4 = new QPushButton;
    Command5 = new QPushButton;
    Command10 = new QPushButton;
    Command2 = new QPushButton;
}
void picture_page::show_picture(const QString&) {}
void picture_page::hide_picture() {}
void picture_page::set_tools_enabled(bool) {}
bool picture_page::rotate() { return false; }
bool picture_page::print_picture() { return false; }
void picture_page::zoom_in() {}
void picture_page::zoom_out() {}
void picture_page::fit(int, int, int) {}
bool picture_page::copy_to_clipboard(const QString&) { return false; }
void picture_page::restore_box() {}
void picture_page::store_box() {}
void picture_page::set_box(const QRect&) {}

}  // namespace filetools
