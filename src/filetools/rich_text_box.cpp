#include "filetools/rich_text_box.h"

namespace filetools {

richtextbox::richtextbox(QWidget* parent) : QTextEdit(parent) { setObjectName("oleRTF"); }
void richtextbox::set_selbackcolor(int colour) { selbackcolor_ = colour; }
void richtextbox::set_seldisabled(bool on) { seldisabled_ = on; }
bool richtextbox::canpaste() const { return false; }
bool richtextbox::canundo() const { return false; }
bool richtextbox::canredo() const { return false; }
bool richtextbox::undo() { return false; }
bool richtextbox::redo() { return false; }
void richtextbox::paste() {}
void richtextbox::copy() {}
void richtextbox::cut(bool) {}
QByteArray richtextbox::_charformat2(quint32, quint32) { return QByteArray(84, '\0'); }
void richtextbox::focusInEvent(QFocusEvent* e) { QTextEdit::focusInEvent(e); }

}  // namespace filetools
