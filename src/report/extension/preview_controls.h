#pragma once
// The controls the preview extension places on the preview's toolbar. Each
// forwards its click to a command of the extension or writes one previewer
// setting; sizes, tooltips and places come from the extension's toolbar set-up.

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

namespace reports {

class ExtensionHandler;

// Base of every toolbar button: no caption, (button size + 2) by button size.
class cmdreport : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Picture READ picture WRITE set_picture)
public:
    cmdreport(ExtensionHandler* handler, const QString& name, const QString& picture, QWidget* parent = nullptr);
    QString picture() const { return picture_; }
    void set_picture(const QString& file);  // a file of the graphics folder; its name when missing

protected:
    ExtensionHandler* handler_;

private:
    QString picture_;
};

class cmdgotoex : public cmdreport {
    Q_OBJECT
public:
    cmdgotoex(ExtensionHandler* h, QWidget* parent = nullptr);
};

class cmdproof : public cmdreport {
    Q_OBJECT
public:
    cmdproof(ExtensionHandler* h, QWidget* parent = nullptr);
};

class cmdprinterprops : public cmdreport {
    Q_OBJECT
public:
    cmdprinterprops(ExtensionHandler* h, QWidget* parent = nullptr);
};

class cmdexit : public cmdreport {
    Q_OBJECT
public:
    cmdexit(ExtensionHandler* h, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

class cmdsearch : public cmdreport {
    Q_OBJECT
public:
    cmdsearch(ExtensionHandler* h, QWidget* parent = nullptr);
};

class cmdsearchagain : public cmdreport {
    Q_OBJECT
public:
    cmdsearchagain(ExtensionHandler* h, QWidget* parent = nullptr);
};

class cmdsearchback : public cmdreport {
    Q_OBJECT
public:
    cmdsearchback(ExtensionHandler* h, QWidget* parent = nullptr);
};

class cmdemail : public cmdreport {
    Q_OBJECT
public:
    cmdemail(ExtensionHandler* h, QWidget* parent = nullptr);
};

class cmdprintex : public cmdreport {
    Q_OBJECT
public:
    cmdprintex(ExtensionHandler* h, QWidget* parent = nullptr);
};

// The copies spinner: 1 to 99, mirrors _gopreview.ncopies.
class spncopies : public QSpinBox {
    Q_OBJECT
public:
    explicit spncopies(QWidget* parent = nullptr);
};

class lblcopies : public QLabel {
    Q_OBJECT
public:
    explicit lblcopies(QWidget* parent = nullptr);
};

// The copies group: label and spinner side by side (its enabled state is
// every control's inside, as Qt passes it on).
class cntcopies : public QWidget {
    Q_OBJECT
public:
    cntcopies(int button_size, QWidget* parent = nullptr);
    // Lays out the caption (COPIES) and the spinner in the spinner's font.
    void adjustcontrols();
    spncopies* spinner() const { return spin_; }
    lblcopies* label() const { return label_; }

private:
    int size_;
    spncopies* spin_;
    lblcopies* label_;
};

// The search group: find at 0, find-back at S + 1, find-next at 2S + 2.
class cntsearch : public QWidget {
    Q_OBJECT
public:
    cntsearch(ExtensionHandler* h, int button_size, QWidget* parent = nullptr);
    void adjustcontrols() {}
};

// The save types list; a choice calls dosave with the row's type number.
class cmbsave : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int nindex MEMBER nindex)
public:
    cmbsave(ExtensionHandler* h, QWidget* parent = nullptr);
    int nindex = 0;
    void choose(int row);  // as a choice of that row

private:
    ExtensionHandler* handler_;
};

// The save button: opens the save types list of its toolbar.
class cmdsave : public cmdreport {
    Q_OBJECT
public:
    cmdsave(ExtensionHandler* h, cmbsave* list, QWidget* parent = nullptr);

private:
    cmbsave* list_;
};

// The printer list: the default printer first, then the others; a choice
// other than the starting printer becomes _gopreview.cprintername.
class cmbprinters : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString _coriginalprinter MEMBER _coriginalprinter)
public:
    explicit cmbprinters(QWidget* parent = nullptr);
    QString _coriginalprinter;
    void choose(int row);
};

}  // namespace reports
