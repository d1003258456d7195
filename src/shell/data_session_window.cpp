/*
 * Shows the data sessions as a two-level tree, with a session on top and its open cursors below.
 * The constructor builds the widgets and fills the tree; the button and the form's activation run
 * the same refresh(). The rows hold plain text copied from the engine, so they show its state as
 * of the last refresh.
 */
#include "shell/data_session_window.h"

#include "tables/session.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

DataSessionWindow::DataSessionWindow() : ui::Form(QStringLiteral("datasession")), list_(new QTreeWidget(this)) {
    set_caption(QStringLiteral("Сеанс данных"));
    list_->setObjectName(QStringLiteral("List1"));
    list_->setHeaderLabels({QStringLiteral("Область"), QStringLiteral("Псевдоним"), QStringLiteral("Записей"),
                            QStringLiteral("Запись"), QStringLiteral("Порядок"), QStringLiteral("Файл")});
    list_->setRootIsDecorated(true);
    auto* again = new QPushButton(QStringLiteral("Обновить"), this);
    again->setObjectName(QStringLiteral("Command1"));
    connect(again, &QPushButton::clicked, this, [this] { refresh(); });
    auto* l = new QVBoxLayout(this);
    l->addWidget(list_);
    l->addWidget(again, 0, Qt::AlignRight);
    resize(640, 300);
    refresh();
}

void DataSessionWindow::refresh() {
    // This deletes the old items, so no pointer to one may be kept across a refresh, and the
    // selection is lost.
    list_->clear();
    const int current = tables::current_session().id();
    for (int id : tables::sessions()) {
        tables::Session& s = tables::session(id);
        auto* top = new QTreeWidgetItem(list_);
        top->setText(
            0, QStringLiteral("Сеанс %1%2").arg(id).arg(id == current ? QStringLiteral(" (текущий)") : QString()));
        for (tables::Cursor* c : s.cursors()) {
            auto* row = new QTreeWidgetItem(top);
            // A star marks the work area selected in that session, so each session can have its
            // own starred row.
            row->setText(
                0, QString::number(c->area()) + (c->area() == s.selected_area() ? QStringLiteral(" *") : QString()));
            row->setText(1, c->alias());
            row->setText(2, QString::number(c->reccount()));
            row->setText(3, QString::number(c->recno()));
            row->setText(4, c->order_tag());
            row->setText(5, QDir::toNativeSeparators(c->dbf_path()));
        }
        top->setExpanded(true);
    }
    list_->header()->resizeSections(QHeaderView::ResizeToContents);
}

}  // namespace shell
