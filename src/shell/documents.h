#pragma once
// Document objects and document forms. A documents object knows which form
// shows its document, opens it once, brings it forward when asked again and
// closes it when the object goes (unless the form refuses). obj_docum is the
// form class for such windows, keeping its working period in the INI file
// under its caption and the user's login; mainform is a list-and-detail form
// with a grid page and a detail page; edtforsql an edit box for query text.
// They rely on the application object oApp for the login and the period.

#include "shell/aedtbox.h"
#include "shell/base_controls.h"
#include "shell/baseform.h"

#include <QDate>
#include <QPointer>

namespace shell {

class new_pageframe;

class documents : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mainform MEMBER mainform)
    Q_PROPERTY(QObject* document READ document)
    Q_PROPERTY(int idobject MEMBER idobject)
    Q_PROPERTY(int IDObject MEMBER idobject)
    Q_PROPERTY(int dk_id MEMBER dk_id)
    Q_PROPERTY(bool isonestart MEMBER isonestart)
    Q_PROPERTY(int runtype MEMBER runtype)
    Q_PROPERTY(bool ModeCreated MEMBER ModeCreated)
    Q_PROPERTY(QString aliasdoc MEMBER aliasdoc)
    Q_PROPERTY(QString keyfield MEMBER keyfield)
public:
    explicit documents(const std::vector<core::Value>& args = {}, QObject* parent = nullptr);  // Init

    QString mainform;
    int idobject = 0;
    int dk_id = -1;
    bool isonestart = false;
    int runtype = 1;  // 1 a form file, 2 a form class; both open through the window registry
    bool ModeCreated = false;
    QString aliasdoc, keyfield;

    QObject* document() const { return document_; }
    Q_INVOKABLE bool Show(const core::Value& lnNumber = {}, const core::Value& lnBar = {},
                          const core::Value& lcNameMenu = {});
    // False when the open form refuses to close: the object stays.
    Q_INVOKABLE bool Destroy();

private:
    QPointer<ui::Form> document_;
};

// The settings key of a document window: caption and login, trimmed, joined by ": ".
QString document_key(const QString& caption, const QString& login);

class obj_docum : public baseform {
    Q_OBJECT
    Q_PROPERTY(int idobject MEMBER idobject)
    Q_PROPERTY(bool updatedate MEMBER updatedate)
    Q_PROPERTY(int dk_id MEMBER dk_id)
    Q_PROPERTY(int str_id MEMBER str_id)
    Q_PROPERTY(QDate DateStart MEMBER DateStart)
    Q_PROPERTY(QDate DateEnd MEMBER DateEnd)
public:
    explicit obj_docum(const QString& design_name = QStringLiteral("obj_docum"), QWidget* parent = nullptr);

    int idobject = 0;
    bool updatedate = true;
    int dk_id = -1, str_id = -1;
    QDate DateStart, DateEnd;

protected:
    void Load() override;
    // lnIDObject, lnNumber, lnumpad, lpopup, lnDK_ID, lnSTR_ID.
    bool Init(const std::vector<core::Value>& args) override;
    void Destroy() override;

private:
    QString designed_caption_;
};

class mainform : public baseform {
    Q_OBJECT
    Q_PROPERTY(int dk_id MEMBER dk_id)
    Q_PROPERTY(int str_id MEMBER str_id)
    Q_PROPERTY(QDate DateStart MEMBER DateStart)
    Q_PROPERTY(QDate DateEnd MEMBER DateEnd)
public:
    explicit mainform(const QString& design_name = QStringLiteral("mainform"), QWidget* parent = nullptr);

    int dk_id = -1, str_id = -1;
    QDate DateStart, DateEnd;
    stbar* StatusBar;
    new_pageframe* Frames;

    // Back from the detail page to the list; false when the user keeps the detail page.
    bool page1_activate();
    void page2_activate();

protected:
    void Load() override;
    void Destroy() override;

private:
    void page_deactivate(int page);
};

// Every change of the text marks the form's data as changed and updates its toolbars.
class edtforsql : public aedtbox {
    Q_OBJECT
public:
    explicit edtforsql(QWidget* parent = nullptr);
};

}  // namespace shell
