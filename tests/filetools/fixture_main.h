#pragma once
// A stand-in for the audit-file main window as the file tools reach it by
// name: actipageframe, actipage, caption, the tree panes
// pageframe1/pageframe2.page1.oletree (and pageframe1.page1.perentree), and
// the search boxes poisk and filterlist whose KeyPress(13, 0) rebuilds the
// pane from t_trud (node key cod + "_", root "0_").

#include "ui/form.h"
#include "ui/keyed_tree.h"

#include <QWidget>

namespace filetools_test {

class SearchBox : public QObject {
    Q_OBJECT
public:
    SearchBox(QObject* parent, const char* name, std::function<void()> rebuild);
    Q_INVOKABLE bool KeyPress(int code, int shift);
    int presses = 0;

private:
    std::function<void()> rebuild_;
};

class PageFrame : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ActivePage MEMBER active)
public:
    PageFrame(QWidget* parent, const char* name);
    int active = 1;
    ui::KeyedTree* oletree = nullptr;
    ui::KeyedTree* perentree = nullptr;
};

class FixtureMain : public ui::Form {
    Q_OBJECT
    Q_PROPERTY(int actipageframe MEMBER actipageframe)
    Q_PROPERTY(int actipage MEMBER actipage)
public:
    FixtureMain();
    int actipageframe = 2;
    int actipage = 0;
    int session = 1;
    QString alias = QStringLiteral("T_TRUD");
    PageFrame* pageframe1;
    PageFrame* pageframe2;
    SearchBox* poisk;
    SearchBox* filterlist;

    // Fills the tree from the table: every row not deleted, by cod.
    void rebuild(ui::KeyedTree* tree) const;
};

}  // namespace filetools_test
