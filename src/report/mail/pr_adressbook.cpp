/*
 * Lets the user mark rows of an address table and hands their e-mail addresses back as one string
 * joined by semicolons. Init reads the rows of a cursor once and fills the grid from them, so
 * marking, sorting and searching afterwards work on grid items. The check state in column 0 is the
 * record of a mark, and grid column n shows field n - 1, an offset that the header clicks, the
 * search and the OK handler share. Both buttons emit closing_with before they close the dialog, so
 * a caller has to connect to that signal before running it.
 */
#include "report/mail/pr_adressbook.h"

#include "core/codepage.h"
#include "core/conv.h"
#include "core/error.h"
#include "report/mail/email_defaults.h"
#include "report/mail/pr_sendmail2.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace reports {

pr_adressbook::pr_adressbook() : ui::Form(QStringLiteral("pr_adressbook")) {
    set_window_kind(ui::WindowKind::Desktop);
    set_caption(QStringLiteral("Select recipients"));
    lblSearchFld = new QLabel(QStringLiteral("Поиск "), this);
    lblSearchFld->setObjectName(QStringLiteral("lblSearchFld"));
    TxtSearch = new QLineEdit(this);
    TxtSearch->setObjectName(QStringLiteral("TxtSearch"));
    Grid1 = new QTableWidget(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->verticalHeader()->hide();
    cmdOK = new QPushButton(QStringLiteral("Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setShortcut(Qt::Key_Escape);
    auto* top = new QHBoxLayout;
    top->addWidget(lblSearchFld);
    top->addWidget(TxtSearch, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(Grid1, 1);
    v->addLayout(bottom);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // editingFinished comes on Enter and also when the box loses focus, so leaving it with text in
    // it moves the grid's current cell. Blank text is dropped here and leaves the cell where it
    // was.
    connect(TxtSearch, &QLineEdit::editingFinished, this, [this] {
        if (!TxtSearch->text().trimmed().isEmpty()) search(TxtSearch->text());
    });
    connect(Grid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { toggle(row); });
    connect(Grid1, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (col == 0) toggle(row);
    });
    // A right-click on a header makes its column the search field (on the mark column it also clears the marks).
    Grid1->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click past the last column gives -1 and is ignored. Column 3 maps to fields_[2], because
    // column 0 holds the marks.
    connect(Grid1->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int col = Grid1->horizontalHeader()->logicalIndexAt(at);
        if (col < 0) return;
        if (col == 0) dounselectall();
        updatesearchfld(col == 0 ? QStringLiteral("lSelected") : fields_.value(col - 1));
    });
    // The filter sees the space key before the table does; without it eventFilter would not get
    // the grid's keys.
    Grid1->installEventFilter(this);
    // The order shown by the header is read before the sort and its opposite is asked for, so
    // repeated double clicks alternate. Cells compare as text, which puts "10" before "9", and
    // whole rows move, so a mark stays with its address.
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int col) {
        if (col == 0)
            doselectall();
        else
            Grid1->sortItems(col, Grid1->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder
                                      ? Qt::DescendingOrder
                                      : Qt::AscendingOrder);
    });
}

// Both arguments are optional texts: the alias of a cursor and the name of the search field.
// Without an alias the cursor of the session's selected area is taken, and when there is no such
// cursor the address book is opened.
bool pr_adressbook::Init(const std::vector<core::Value>& args) {
    ui::Form::Init(args);
    tables::Session& s = tables::current_session();
    QString alias = !args.empty() && args[0].is_text() ? args[0].as_string().trimmed() : QString();
    tables::Cursor* c = alias.isEmpty() ? s.cursor(s.selected_area()) : s.cursor(alias);
    if (!c) c = open_address_book(s);  // opened here, left open afterwards
    if (!c) return false;
    const QString field = args.size() > 1 && args[1].is_text() ? args[1].as_string().trimmed() : QString();
    // This runs before fields_ is filled, which does no harm: the name is just stored, and search
    // looks it up in fields_ at the time of use.
    updatesearchfld(field.isEmpty() ? QStringLiteral("EMAIL") : field);

    // A copy of every row: marking touches neither the table nor its buffer.
    fields_.clear();
    rows_.clear();
    for (int i = 0; i < c->field_count(); ++i) fields_ << c->field_name(i);
    // The upper-case name is tried first, then any letter case. When neither is there email_col_
    // stays -1, and cmdOK_Click then collects nothing.
    email_col_ = int(fields_.indexOf(QStringLiteral("EMAIL"), 0));
    for (int i = 0; i < fields_.size() && email_col_ < 0; ++i)
        if (fields_[i].compare(QLatin1String("email"), Qt::CaseInsensitive) == 0) email_col_ = i;
    // The record number is kept so that the caller's cursor can be put back after the scan; a
    // position outside 1 to reccount is not restored.
    const qint64 at = c->recno();
    c->scan({}, [&](tables::Cursor& cur) {
        std::vector<QString> row;
        for (int i = 0; i < cur.field_count(); ++i) {
            const core::Value v = cur.field_value(i);
            // Text is taken as it is and other types go through core::transform, so the grid and
            // the search deal with strings alone.
            row.push_back(v.is_text() ? v.as_string() : core::transform(v));
        }
        rows_.push_back(std::move(row));
        return true;
    });
    if (at >= 1 && at <= c->reccount()) c->go(at);

    Grid1->setColumnCount(int(fields_.size()) + 1);
    QStringList headers{QString(QChar(0x2713))};
    headers += fields_;
    Grid1->setHorizontalHeaderLabels(headers);
    Grid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        auto* mark = new QTableWidgetItem;
        mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        mark->setCheckState(Qt::Unchecked);
        mark->setData(Qt::UserRole, r);  // the row's place in the copy, whatever the sort
        Grid1->setItem(r, 0, mark);
        // Field f goes to column f + 1. Trimming here also decides what the search compares and
        // what OK returns, since both read the cells.
        for (int f = 0; f < int(fields_.size()); ++f)
            Grid1->setItem(r, f + 1, new QTableWidgetItem(rows_[size_t(r)][size_t(f)].trimmed()));
    }
    Grid1->setColumnWidth(0, 20);
    Grid1->resizeColumnsToContents();
    // Starting on a real row gives the space bar something to mark at once.
    if (!rows_.empty()) Grid1->setCurrentCell(0, 1);

    // The texts are fetched one at a time, so when GetLoc throws, those already set stay and the
    // rest keep their built-in wording.
    if (QObject* p = email_defaults()) {
        try {
            auto loc = [p](const char* key) {
                return ui::call_member(p, QStringLiteral("GetLoc"), {core::Value::text(QLatin1String(key))})
                    .as_string();
            };
            clocsearchfld = loc("SEARCHFLD");
            lblSearchFld->setText(clocsearchfld);
            cmdOK->setText(loc("GOTOPG_OK"));
            cmdCancel->setText(loc("CANCEL"));
            set_caption(loc("SELECTRECI"));
        } catch (const core::Error&) {
            // the dialog keeps its own texts
        }
    }
    return true;
}

// The label shows the name with a capital first letter and the rest in lower case: EMAIL becomes
// "Email". The name is not checked here; one that matches no field makes search return false.
void pr_adressbook::updatesearchfld(const QString& field) {
    csearchfield = field;
    const QString f = field.toLower();
    lblSearchFld->setText(clocsearchfld + QStringLiteral(": ") + (f.isEmpty() ? f : f.left(1).toUpper() + f.mid(1)));
}

bool pr_adressbook::marked(int row) const {
    const QTableWidgetItem* it = Grid1->item(row, 0);
    return it && it->checkState() == Qt::Checked;
}

// Flips the mark and paints the row to match, bold red or plain black. A row without an item in
// column 0, such as -1 when the grid has no current row, is left alone.
void pr_adressbook::toggle(int row) {
    QTableWidgetItem* it = Grid1->item(row, 0);
    if (!it) return;
    const bool on = it->checkState() != Qt::Checked;
    it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    for (int c = 0; c < Grid1->columnCount(); ++c)
        if (QTableWidgetItem* cell = Grid1->item(row, c)) {
            QFont font = cell->font();
            font.setBold(on);
            cell->setFont(font);
            cell->setForeground(on ? Qt::red : Qt::black);
        }
}

// From no marks this marks every row; with rows 1 and 3 of three marked it leaves just row 2
// marked, and a second call restores the first state.
void pr_adressbook::doselectall() {
    for (int r = 0; r < Grid1->rowCount(); ++r) toggle(r);
}

void pr_adressbook::dounselectall() {
    for (int r = 0; r < Grid1->rowCount(); ++r)
        if (marked(r)) toggle(r);
}

// Returning true keeps the space from the table, which would otherwise act on the key as well.
bool pr_adressbook::eventFilter(QObject* o, QEvent* e) {
    if (o == Grid1 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        toggle(Grid1->currentRow());
        return true;
    }
    return ui::Form::eventFilter(o, e);
}

int pr_adressbook::current_row() const { return Grid1->currentRow(); }

// Ignores letter case and trailing blanks of the text, but leading blanks count. Rows are tried
// from the top in displayed order, so sorting can change which match comes first, and the same
// text searched again lands on the same row.
bool pr_adressbook::search(const QString& text) {
    const QString needle = core::lower(QString(text).remove(QRegularExpression(QStringLiteral("\\s+$"))));
    const int col = int(fields_.indexOf(csearchfield.toUpper()));
    int field = col;
    for (int i = 0; i < fields_.size() && field < 0; ++i)
        if (fields_[i].compare(csearchfield, Qt::CaseInsensitive) == 0) field = i;
    if (field < 0 || needle.isEmpty()) return false;
    for (int r = 0; r < Grid1->rowCount(); ++r) {
        const QTableWidgetItem* cell = Grid1->item(r, field + 1);
        if (cell && core::lower(cell->text()).contains(needle)) {  // the text as a value, no wildcards
            Grid1->setCurrentCell(r, field + 1);
            return true;
        }
    }
    return false;
}

// Addresses are gathered in displayed order and blank ones skipped. The dialog stays open when
// nothing was gathered, whether no row is marked, the marked rows have blank addresses or there is
// no EMAIL field.
void pr_adressbook::cmdOK_Click() {
    QStringList picked;
    for (int r = 0; r < Grid1->rowCount(); ++r) {
        if (!marked(r) || email_col_ < 0) continue;
        const QString a = Grid1->item(r, email_col_ + 1)->text().trimmed();
        if (!a.isEmpty()) picked << a;
    }
    if (picked.isEmpty()) {
        ui::prompts().box(QStringLiteral("No Selected e-mails..."), caption(), ui::Icon::Stop);
        return;
    }
    crecipients = picked.join(u';');
    // The result travels with the signal, so the receiver has it whatever becomes of the form once
    // it closes.
    emit closing_with(crecipients);
    close();
}

void pr_adressbook::cmdCancel_Click() {
    crecipients.clear();
    emit closing_with(crecipients);
    close();
}

}  // namespace reports
