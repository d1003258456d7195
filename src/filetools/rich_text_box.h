#pragma once
// richtextbox: a rich-text edit box with the selection formatting (back
// colour, disabled look), the can-paste/undo/redo questions and the edit
// commands as members by name.

#include <QByteArray>
#include <QTextEdit>

namespace filetools {

class richtextbox : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(int selbackcolor READ selbackcolor WRITE set_selbackcolor)
    Q_PROPERTY(bool seldisabled READ seldisabled WRITE set_seldisabled)
    Q_PROPERTY(bool canpaste READ canpaste)
    Q_PROPERTY(bool canundo READ canundo)
    Q_PROPERTY(bool canredo READ canredo)
public:
    explicit richtextbox(QWidget* parent = nullptr);

    // A colour value R + 256*G + 65536*B; -1 until set.
    int selbackcolor() const { return selbackcolor_; }
    void set_selbackcolor(int colour);
    bool seldisabled() const { return seldisabled_; }
    void set_seldisabled(bool on);
    bool canpaste() const;
    bool canundo() const;
    bool canredo() const;

    Q_INVOKABLE bool undo();
    Q_INVOKABLE bool redo();
    Q_INVOKABLE void paste();  // only when canpaste
    Q_INVOKABLE void copy();
    Q_INVOKABLE void cut(bool really = false);  // nothing without the flag
    Q_INVOKABLE void ctrla() {}

    // The 84-byte character format record with cbSize, dwMask and dwEffects
    // filled (little-endian), every other byte zero.
    static QByteArray _charformat2(quint32 mask = 0, quint32 effects = 0);

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    int selbackcolor_ = -1;
    bool seldisabled_ = false;
};

}  // namespace filetools
