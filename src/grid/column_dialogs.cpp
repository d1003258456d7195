/*
 * Lets the user arrange a grid's columns in two modal dialogs and writes the outcome back to the
 * grid. The options dialog copies the columns into rows_, edits those copies, and leaves it to
 * showoption to write them back once the dialog has ended with Response true. The visibility
 * dialog keeps its pending state in two lists, and its save button applies them while the dialog
 * stays open, either to the grid or through a callback. Both take their rows from columnbyorder,
 * and a row's place in the list becomes the column's display order. Positions count from 1, as
 * ColumnOrder does, so code that indexes rows_ or a list widget subtracts 1.
 */
#include "grid/column_dialogs.h"

#include "grid/itog_grid.h"
#include "grid/scolumn.h"
#include "grid/smart_grid.h"
#include "ui/graphics.h"
#include "ui/key_codes.h"
#include "ui/prompts.h"
#include "ui/shortcut_menu.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

namespace grid {

namespace {

// Captions are cut to this length when a row is loaded as well as when it is edited, so an
// accepted dialog writes back at most 50 characters.
constexpr int caption_max = 50;
// Codes as ui::key_code answers them, not Qt::Key values; compare them with its result and not
// with QKeyEvent::key().
constexpr int key_up = 5, key_down = 24, key_space = 32, key_ins = 22, key_plus_all = 61, key_minus_all = 45;

// While one of these is set it is asked in place of the toolkit's dialog. A font chooser answers
// in the form of font_text_of, with an empty text for a cancelled choice; a colour chooser answers
// nullopt for that.
FontChooser g_font;
ColorChooser g_color;

// The dialog's text form of a font, in three parts parted by commas: Arial at 10 points in bold
// italic gives "Arial,10,BI", and with neither style "Arial,10,N". choose_font and
// cmdSelFont_Click split it at the commas again, so the order of the parts must stay the same in
// the three places.
QString font_text_of(const QString& name, int size, bool bold, bool italic) {
    QString style;
    if (bold) style += QLatin1Char('B');
    if (italic) style += QLatin1Char('I');
    if (style.isEmpty()) style = QStringLiteral("N");
    return name + QLatin1Char(',') + QString::number(size) + QLatin1Char(',') + style;
}

// Takes the start font apart, shows the dialog and puts the chosen font together in the same form.
// The N of a plain font needs no case of its own: it holds neither B nor I, so both flags come out
// false. An empty answer means the user cancelled, and callers must then change nothing.
QString choose_font(QWidget* parent, const QString& start) {
    if (g_font) return g_font(parent, start);
    bool ok = false;
    QFont f(start.section(QLatin1Char(','), 0, 0), start.section(QLatin1Char(','), 1, 1).toInt());
    const QString style = start.section(QLatin1Char(','), 2);
    f.setBold(style.contains(QLatin1Char('B')));
    f.setItalic(style.contains(QLatin1Char('I')));
    const QFont chosen = QFontDialog::getFont(&ok, f, parent);
    return ok ? font_text_of(chosen.family(), chosen.pointSize(), chosen.bold(), chosen.italic()) : QString();
}

std::optional<QColor> choose_color(QWidget* parent, const QColor& start) {
    if (g_color) return g_color(parent, start);
    const QColor c = QColorDialog::getColor(start, parent);
    // QColorDialog answers an invalid colour when it is cancelled; it becomes nullopt here, so
    // that callers can't store it by mistake.
    if (!c.isValid()) return std::nullopt;
    return c;
}

// Makes a widget a colour sample. Both palette roles are set because a button draws its face from
// Button while a plain widget fills itself from Window, and that fill is drawn just when
// autoFillBackground is on. The property keeps the exact colour readable from the widget.
void paint(QWidget* w, const QColor& c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    w->setProperty("swatch", c);
}

// Runs parallel to aggregate_names: the combo box's index picks the entry in both, so they must
// keep the same order and length. The blank first key is trimmed to an empty Aggregate, which
// stands for no function. The length 6 is also written out in the combo box's handler and in
// show_row.
const char* const aggregate_keys[] = {"   ", "SUM", "AVG", "COUNT", "MIN", "MAX"};
const char* const aggregate_names[] = {"   ", "Сумма", "Среднее", "Кол-во строк", "Миниум", "Максимум"};

}  // namespace

// An empty function brings the toolkit's own dialog back.
void set_font_chooser(FontChooser f) { g_font = std::move(f); }
void set_color_chooser(ColorChooser f) { g_color = std::move(f); }

// ---- formdialog ---------------------------------------------------------------------

formdialog::formdialog(QWidget* parent) : QDialog(parent), P_Form(parent) {
    setObjectName(QStringLiteral("formdialog"));
    setWindowTitle(QStringLiteral("Модальная форма для диалогов"));
    setModal(true);
    // The title bar is asked for without a close button, so the user leaves through the dialog's
    // own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    cmdOK = new buttonok(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // With both default flags off, Enter in one of the fields does not press OK and end the input
    // early.
    cmdOK->setDefault(false);
    cmdOK->setAutoDefault(false);
    cmdOK->setToolTip(QStringLiteral("Завершить ввод (Ctrl + ENTER)"));
    cmdCancel = new buttoncancel(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// Puts the dialog over the middle of its parent's window but inside the screen. On a screen 1080
// high, a dialog of 400 over a window at 700 and 600 high would start at 700 + 300 - 200 = 800;
// the limit 1080 - 400 - 30 makes it 650. The outer max wins over the limit, so a dialog taller
// than the screen starts at 10 with its title bar in reach. Without a parent, or with tocentr off,
// the position is left alone.
void formdialog::centre() {
    QWidget* p = P_Form ? P_Form->window() : nullptr;
    if (!p || !tocentr) return;
    const QRect screen = p->screen() ? p->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect pg = p->geometry();
    const int top = std::max(10, std::min(screen.height() - height() - 30, pg.top() + pg.height() / 2 - height() / 2));
    const int left = std::max(5, std::min(screen.width() - width() - 10, pg.left() + pg.width() / 2 - width() / 2));
    QDialog::move(left, top);
}

void formdialog::showEvent(QShowEvent* e) {
    // Done at each showing and not in the constructor: by now the layout has given the dialog its
    // size, which centre needs, and the parent may have moved since the last time.
    centre();
    QDialog::showEvent(e);
}

void formdialog::end_dialog() {
    // With closemode other than 0 the object stays for its caller.
    if (closemode == 0) {
        // The result comes from Response, so the click handlers must set Response before they call
        // this method.
        done(Response ? Accepted : Rejected);
        // Deletion waits for the event loop because this runs inside the clicked signal of one of
        // the dialog's own buttons. A dialog with closemode 0 must therefore be made with new, not
        // on the stack.
        deleteLater();
    } else {
        // Hiding a modal dialog ends its exec loop as well, so the caller goes on and can still
        // read Response and the other fields.
        hide();
        setResult(Response ? Accepted : Rejected);
    }
}

void formdialog::cmdOK_Click() {
    Response = true;
    end_dialog();
}

void formdialog::cmdCancel_Click() {
    Response = false;
    end_dialog();
}

void formdialog::closeEvent(QCloseEvent* e) {
    if (closemode == 0) {
        QDialog::closeEvent(e);
        return;
    }
    // The close is refused and turned into a hide, so the object outlives it here too. Response is
    // not touched and keeps the value it had.
    e->ignore();
    hide();
}

// ---- grid_property ------------------------------------------------------------------

grid_property::grid_property(QWidget* parent, smart_grid* grid, int position) : formdialog(parent), oGrid(grid) {
    setObjectName(QStringLiteral("grid_property"));
    setWindowTitle(QStringLiteral("Установка опций таблицы"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // showoption makes this dialog on the stack and reads its rows after it has ended, so it must
    // hide and not delete itself.
    closemode = 1;
    cmdCancel->setText(QStringLiteral("Выход"));

    auto* lay = new QGridLayout(this);
    lstSetColumns = new QListWidget(this);
    lstSetColumns->setObjectName(QStringLiteral("lstSetColumns"));
    lstSetColumns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Key presses reach the list itself, while context menu events reach its viewport, so
    // eventFilter has to watch both.
    lstSetColumns->installEventFilter(this);
    lstSetColumns->viewport()->installEventFilter(this);
    // The span of 14 is the number of rows that r counts through below; a row added there needs a
    // larger span here.
    lay->addWidget(lstSetColumns, 0, 0, 14, 1);

    // Click focus keeps these buttons out of the Tab order, yet a click still takes the focus from
    // txtCaption. That makes txtCaption report editingFinished first, so a typed caption is stored
    // before the button acts.
    auto mk_button = [this](const char* name, const QString& caption) {
        auto* b = new button(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setFocusPolicy(Qt::ClickFocus);
        return b;
    };
    auto mk_tool = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new cmdformtoolbar(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::ClickFocus);
        return b;
    };
    auto mk_spin = [this](const char* name, int lo, int hi) {
        auto* s = new vspn(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(lo, hi);
        return s;
    };
    auto label = [this](const QString& t) {
        auto* l = new labelbase(this);
        l->setText(t);
        return l;
    };
    cmdUp = mk_button("cmdUp", QStringLiteral("Вверх"));
    cmdDown = mk_button("cmdDown", QStringLiteral("Вниз"));
    cmdShow = mk_button("cmdShow", QStringLiteral("Показать"));
    cmdHide = mk_button("cmdHide", QStringLiteral("Скрыть"));
    spnWColumn = mk_spin("spnWColumn", 10, 2048);
    spnHeaderHeight = mk_spin("spnHeaderHeight", 18, 120);
    spnRowHeight = mk_spin("spnRowHeight", 15, 120);
    txtCaption = new txtbase(this);
    txtCaption->setObjectName(QStringLiteral("txtCaption"));
    txtCaption->setMaxLength(caption_max);
    txtCaptionDefault = new txtbase(this);
    txtCaptionDefault->setObjectName(QStringLiteral("txtCaptionDefault"));
    txtCaptionDefault->setReadOnly(true);
    txtFont = new txtbase(this);
    txtFont->setObjectName(QStringLiteral("txtFont"));
    txtFont->setReadOnly(true);
    cmdCopyOrigCaption =
        mk_tool("cmdCopyOrigCaption", QString(), QStringLiteral("Восстановить оригинальный заголовок"));
    cmdCopyOrigCaptionAll =
        mk_tool("cmdCopyOrigCaptionAll", QString(), QStringLiteral("Восстановиить ВСЕ оригинальные заголовки"));
    cmdSelFont = mk_tool("cmdSelFont", QStringLiteral("..."), QStringLiteral("Выбор шрифта колонки"));
    cmdSetAllFont = mk_tool("cmdSetAllFont", QString(), QStringLiteral("Установить шрифт у ВСЕХ колонок"));
    cmdSelColorLine = mk_tool("cmdSelColorLine", QStringLiteral("..."), QStringLiteral("Выбор шрифта колонки"));
    Cmdformtoolbar1 = mk_tool("Cmdformtoolbar1", QString(), QStringLiteral("Выбор шрифта колонки"));
    edtTestFont = new aedtbox(this);
    edtTestFont->setObjectName(QStringLiteral("edtTestFont"));
    edtTestFont->setPlainText(QStringLiteral("Съешь еще этих мягких французских булок, да выпей чаю. 1234567890"));
    chkIsResize = new basecheckbox(this);
    chkIsResize->setObjectName(QStringLiteral("chkIsResize"));
    chkIsResize->setText(QStringLiteral("Менять ширину при изменении ширины таблицы"));
    Baseshapes3 = new baseshapes(this);
    Baseshapes3->setObjectName(QStringLiteral("Baseshapes3"));
    Baseshapes3->setMinimumSize(40, 16);
    cmbSelAggregat = new basecombobox(this);
    cmbSelAggregat->setObjectName(QStringLiteral("cmbSelAggregat"));
    for (const char* n : aggregate_names) cmbSelAggregat->addItem(QString::fromUtf8(n));
    cmbSelAggregat->hide();

    // r goes up with the last widget placed in a row, so a widget added to a row has to stand
    // before the one with r++.
    int r = 0;
    lay->addWidget(cmdUp, r, 1);
    lay->addWidget(cmdDown, r++, 2);
    lay->addWidget(cmdShow, r, 1);
    lay->addWidget(cmdHide, r++, 2);
    lay->addWidget(label(QStringLiteral("Ширина столбца (точек):")), r, 1);
    lay->addWidget(spnWColumn, r++, 2);
    lay->addWidget(label(QStringLiteral("Высота заголовка (точек):")), r, 1);
    lay->addWidget(spnHeaderHeight, r++, 2);
    lay->addWidget(label(QStringLiteral("Высота строк (точек):")), r, 1);
    lay->addWidget(spnRowHeight, r++, 2);
    lay->addWidget(label(QStringLiteral("Заголовок")), r, 1);
    lay->addWidget(txtCaption, r, 2);
    lay->addWidget(cmdCopyOrigCaption, r, 3);
    lay->addWidget(cmdCopyOrigCaptionAll, r++, 4);
    lay->addWidget(label(QStringLiteral("Оригинальный заголовок")), r, 1);
    lay->addWidget(txtCaptionDefault, r++, 2);
    lay->addWidget(label(QStringLiteral("Шрифт")), r, 1);
    lay->addWidget(txtFont, r, 2);
    lay->addWidget(cmdSelFont, r, 3);
    lay->addWidget(cmdSetAllFont, r++, 4);
    lay->addWidget(edtTestFont, r++, 1, 1, 4);
    lay->addWidget(chkIsResize, r++, 1, 1, 4);
    lay->addWidget(label(QStringLiteral("Цвет линии таблицы:")), r, 1);
    lay->addWidget(Baseshapes3, r, 2);
    lay->addWidget(cmdSelColorLine, r++, 3);
    lay->addWidget(label(QStringLiteral("Цвет")), r, 1);
    lay->addWidget(Cmdformtoolbar1, r++, 2);
    lay->addWidget(label(QStringLiteral("Итоговая функция:")), r, 1);
    lay->addWidget(cmbSelAggregat, r++, 2);
    lay->addWidget(cmdOK, r, 1);
    lay->addWidget(cmdCancel, r++, 2);

    // The rows, in display order.
    HeaderHeight = grid->HeaderHeight();
    RowHeight = grid->RowHeight();
    LineColor = grid->GridLineColor();
    for (int k = 1; k <= grid->ColumnCount(); ++k) {
        SColumn* c = grid->columnbyorder(k);
        // An order number that no column holds is passed over, so rows_ can be shorter than
        // ColumnCount.
        if (!c) continue;
        list_column row;
        // The row keeps a plain pointer through which showoption writes later, so the columns must
        // outlive the dialog.
        row.column = c;
        row.Name_Column = c->Caption_Original().left(caption_max);
        row.Caption_Default = c->Default_Caption().left(caption_max);
        // Two copies of one state: checked follows the user's edits, while Visible stays as it was
        // at the opening so that cmdCopyOrigCaptionAll_Click can go back to it.
        row.Visible = row.checked = c->Visible();
        row.locked = c->IsNotHide;
        row.WColumn = c->Width();
        row.Aggregate = c->Aggregate;
        row.FontName = c->FontName;
        row.FontSize = c->FontSize;
        row.FontItalic = c->FontItalic;
        row.FontBold = c->FontBold;
        row.FontChangeAllow = c->FontChangeAllow;
        row.IsResize = c->IsResize;
        // The field carries the column's ForeColor in spite of its name; showoption writes it back
        // to ForeColor.
        row.lBackColor = c->ForeColor;
        rows_.push_back(row);
    }
    fill_list();
    // Set before the signals are connected, so a height outside a spin box's range is shown
    // clamped without being stored. A grid with rows of 12 shows 15 here, but RowHeight stays 12
    // unless the user changes it.
    spnHeaderHeight->setValue(HeaderHeight);
    spnRowHeight->setValue(RowHeight);
    paint(Baseshapes3, LineColor);

    connect(lstSetColumns, &QListWidget::currentRowChanged, this, [this] {
        show_row();
        refresh_state();
    });
    connect(lstSetColumns, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* it) { toggle(lstSetColumns->row(it) + 1); });
    connect(cmdUp, &QPushButton::clicked, this, &grid_property::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &grid_property::cmdDown_Click);
    connect(cmdShow, &QPushButton::clicked, this, &grid_property::cmdShow_Click);
    connect(cmdHide, &QPushButton::clicked, this, &grid_property::cmdHide_Click);
    connect(cmdSelFont, &QPushButton::clicked, this, &grid_property::cmdSelFont_Click);
    connect(cmdSetAllFont, &QPushButton::clicked, this, &grid_property::cmdSetAllFont_Click);
    connect(cmdSelColorLine, &QPushButton::clicked, this, &grid_property::cmdSelColorLine_Click);
    connect(Cmdformtoolbar1, &QPushButton::clicked, this, &grid_property::Cmdformtoolbar1_Click);
    connect(cmdCopyOrigCaption, &QPushButton::clicked, this, &grid_property::cmdCopyOrigCaption_Click);
    connect(cmdCopyOrigCaptionAll, &QPushButton::clicked, this, &grid_property::cmdCopyOrigCaptionAll_Click);
    connect(txtCaption, &QLineEdit::editingFinished, this, &grid_property::txtCaption_Valid);
    // Without the showing_ test, merely selecting a column would change it: for a width of 0,
    // show_row's setValue is clamped to the minimum of 10, and this handler would store the 10.
    // The handlers below that test showing_ likewise take the user's changes and not show_row's
    // own.
    connect(spnWColumn, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showing_ && current() > 0) rows_[size_t(current() - 1)].WColumn = v;
    });
    connect(spnHeaderHeight, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showing_) HeaderHeight = v;
    });
    connect(spnRowHeight, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showing_) RowHeight = v;
    });
    connect(chkIsResize, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_ && current() > 0) rows_[size_t(current() - 1)].IsResize = on;
    });
    connect(cmbSelAggregat, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 when the combo box has no current entry, hence the range test before it
        // is used on aggregate_keys.
        if (!showing_ && current() > 0 && i >= 0 && i < 6)
            rows_[size_t(current() - 1)].Aggregate = QString::fromLatin1(aggregate_keys[i]).trimmed();
    });
    // A position outside the rows opens the dialog on the first one; with no rows at all,
    // set_current does nothing.
    set_current(position >= 1 && position <= int(rows_.size()) ? position : 1);
}

// Builds the list's items anew from rows_. The current row goes with the old items, so a caller
// has to follow with set_current.
void grid_property::fill_list() {
    lstSetColumns->clear();
    for (const list_column& r : rows_) {
        auto* it = new QListWidgetItem(r.Name_Column.trimmed(), lstSetColumns);
        // A locked row still shows its check box, since the state is set below, but without
        // ItemIsUserCheckable a click can't change it.
        it->setFlags(r.locked ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable)
                              : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable));
        it->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
    }
}

// The current position counted from 1. With no current row the list answers -1, which becomes 0,
// so callers test for values below 1.
int grid_property::current() const { return lstSetColumns->currentRow() + 1; }

// Makes the position both current and the sole selected one, so t_list answers just this row
// afterwards. The two calls at the end are needed because the list sends currentRowChanged only
// when the row number changes, and after a move or a refill the same number may stand for another
// column.
void grid_property::set_current(int position) {
    if (position < 1 || position > int(rows_.size())) return;
    lstSetColumns->setCurrentRow(position - 1, QItemSelectionModel::ClearAndSelect);
    show_row();
    refresh_state();
}

// The positions a command works on, in ascending order: the selected rows, or the current one when
// nothing is selected. It is empty only when there is neither, and it holds numbers, so it is out
// of date once rows are moved.
std::vector<int> grid_property::t_list() const {
    std::vector<int> out;
    for (int i = 0; i < lstSetColumns->count(); ++i)
        if (lstSetColumns->item(i)->isSelected()) out.push_back(i + 1);
    if (out.empty() && current() > 0) out.push_back(current());
    return out;
}

QString grid_property::font_text() const { return txtFont->text(); }

void grid_property::show_row() {
    const int k = current();
    // Held on while the fields are filled, so their change handlers don't write the shown values
    // back into the row. Each way out of the method has to turn it off again, or the user's edits
    // would be ignored from then on.
    showing_ = true;
    if (k < 1) {
        txtFont->clear();
        showing_ = false;
        return;
    }
    const list_column& r = rows_[size_t(k - 1)];
    spnWColumn->setValue(r.WColumn);
    txtCaption->setText(r.Name_Column);
    txtCaptionDefault->setText(r.Caption_Default);
    chkIsResize->setChecked(r.IsResize);
    txtFont->setText(font_text_of(r.FontName, r.FontSize, r.FontBold, r.FontItalic));
    cmdSelFont->setEnabled(r.FontChangeAllow);
    paint(Cmdformtoolbar1, r.lBackColor);
    QFont f(r.FontName, r.FontSize);
    f.setBold(r.FontBold);
    f.setItalic(r.FontItalic);
    edtTestFont->setFont(f);
    // Keys are compared without regard to case, so "sum" selects entry 1. A key that is not in the
    // table shows as the blank entry, but the row keeps it, since showing_ is on.
    int agg = 0;
    for (int i = 1; i < 6; ++i)
        if (r.Aggregate.compare(QLatin1String(aggregate_keys[i]), Qt::CaseInsensitive) == 0) agg = i;
    cmbSelAggregat->setCurrentIndex(agg);
    showing_ = false;
}

int grid_property::checked_count() const {
    int n = 0;
    for (const list_column& r : rows_) n += r.checked ? 1 : 0;
    return n;
}

// Whether the current row may be hidden: it must be checked, not locked, and not the last one
// checked. Of two checked rows the first may go, as 2 > 1, and the other then has to stay. It
// judges the current row alone, so toggle makes its row current before asking.
bool grid_property::can_hide() const {
    const int k = current();
    if (k < 1) return false;
    const list_column& r = rows_[size_t(k - 1)];
    return r.checked && !r.locked && checked_count() > 1;
}

// Sets the buttons by the current row. eventFilter also reads the enabled states of cmdShow and
// cmdHide as its permission to change a check, so this must run after a change of the checks or of
// the current row.
void grid_property::refresh_state() {
    const int k = current();
    const int n = int(rows_.size());
    cmdUp->setEnabled(k > 1);
    cmdDown->setEnabled(k >= 1 && k < n);
    cmdShow->setEnabled(k >= 1 && !rows_[size_t(k - 1)].checked);
    cmdHide->setEnabled(can_hide());
}

// Changes the row and its list item together. It tests neither the range nor the lock nor how many
// rows stay checked; those are the callers' concern.
void grid_property::set_checked(int position, bool on) {
    rows_[size_t(position - 1)].checked = on;
    if (QListWidgetItem* it = lstSetColumns->item(position - 1)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Flips one row's check within the rules: a locked row is left alone, and a checked one stays
// checked when can_hide refuses.
void grid_property::toggle(int position) {
    if (position < 1 || position > int(rows_.size())) return;
    list_column& r = rows_[size_t(position - 1)];
    if (r.locked) return;
    // NoUpdate moves the current row without touching the selection, so the user's selected rows
    // stay selected while cmdShow_Click works through them.
    if (current() != position) lstSetColumns->setCurrentRow(position - 1, QItemSelectionModel::NoUpdate);
    if (!r.checked)
        set_checked(position, true);
    else if (can_hide())
        set_checked(position, false);
    refresh_state();
}

// Takes a row out and puts it in at its new position, which counts as in the finished list. Moving
// 2 to 3 in A B C D leaves A C D, then inserts at index 2 and gives A C B D; the same steps serve
// a move upwards.
void grid_property::move(int from, int to) {
    const int n = int(rows_.size());
    if (from < 1 || from > n || to < 1 || to > n || from == to) return;
    // The row's check state travels with it.
    list_column row = rows_[size_t(from - 1)];
    rows_.erase(rows_.begin() + (from - 1));
    rows_.insert(rows_.begin() + (to - 1), row);
    // takeItem hands the item over without deleting it, and insertItem gives it back to the list.
    // rows_ is reordered first because taking the current item changes the current row, and that
    // signal runs show_row, which reads rows_.
    QListWidgetItem* it = lstSetColumns->takeItem(from - 1);
    lstSetColumns->insertItem(to - 1, it);
    set_current(to);
}

// At the top this asks for position 0, which move refuses, as it refuses a position past the end
// from cmdDown_Click.
void grid_property::cmdUp_Click() { move(current(), current() - 1); }
void grid_property::cmdDown_Click() { move(current(), current() + 1); }

// Flips each selected row by its own state, so a mixed selection has its hidden rows shown and its
// shown ones hidden as far as toggle allows. The positions are collected before the first toggle,
// which may move the current row.
void grid_property::cmdShow_Click() {
    for (int k : t_list()) toggle(k);
    refresh_state();
}
void grid_property::cmdHide_Click() { cmdShow_Click(); }

// Opens the choice on the first selected row's font and gives the answer to the selected rows.
// From "Arial,12,BI" come the name Arial, the size 12 and the rest "BI", in which the two style
// letters are looked up. For a column without FontChangeAllow the new font stays in the dialog, as
// showoption doesn't write it back.
void grid_property::cmdSelFont_Click() {
    const std::vector<int> list = t_list();
    if (list.empty()) return;
    const list_column& first = rows_[size_t(list.front() - 1)];
    const QString answer =
        choose_font(this, font_text_of(first.FontName, first.FontSize, first.FontBold, first.FontItalic));
    if (answer.isEmpty()) return;
    const QString rest = answer.section(QLatin1Char(','), 2);
    for (int k : list) {
        list_column& r = rows_[size_t(k - 1)];
        r.FontName = answer.section(QLatin1Char(','), 0, 0);
        r.FontSize = answer.section(QLatin1Char(','), 1, 1).trimmed().toInt();
        r.FontBold = rest.contains(QLatin1Char('B'));
        r.FontItalic = rest.contains(QLatin1Char('I'));
    }
    show_row();
}

// Spreads the current row's font over the rows that allow a change, whatever is selected.
void grid_property::cmdSetAllFont_Click() {
    const int k = current();
    if (k < 1) return;
    const list_column cur = rows_[size_t(k - 1)];
    for (list_column& r : rows_) {
        if (!r.FontChangeAllow) continue;
        r.FontName = cur.FontName;
        r.FontSize = cur.FontSize;
        r.FontBold = cur.FontBold;
        r.FontItalic = cur.FontItalic;
    }
    show_row();
}

// The line colour belongs to the whole grid and not to a row, so it is kept in LineColor until
// showoption sets it.
void grid_property::cmdSelColorLine_Click() {
    if (auto c = choose_color(this, LineColor)) {
        LineColor = *c;
        paint(Baseshapes3, LineColor);
    }
}

void grid_property::Cmdformtoolbar1_Click() {
    const int k = current();
    if (k < 1) return;
    // The choice starts from the current row's colour, but the answer goes to the rows that t_list
    // names.
    if (auto c = choose_color(this, rows_[size_t(k - 1)].lBackColor)) {
        for (int p : t_list()) rows_[size_t(p - 1)].lBackColor = *c;
        paint(Cmdformtoolbar1, *c);
    }
}

// Stores the caption field in the current row. The row keeps the blanks at its ends as typed,
// while the list shows it trimmed and showoption trims it again when applying.
void grid_property::txtCaption_Valid() {
    const int k = current();
    if (k < 1 || showing_) return;
    rows_[size_t(k - 1)].Name_Column = txtCaption->text().left(caption_max);
    if (QListWidgetItem* it = lstSetColumns->item(k - 1)) it->setText(txtCaption->text().trimmed());
}

void grid_property::cmdCopyOrigCaption_Click() {
    const int k = current();
    if (k < 1) return;
    txtCaption->setText(rows_[size_t(k - 1)].Caption_Default);
    // setText does not make the field report editingFinished, so the new caption has to be stored
    // by hand.
    txtCaption_Valid();
}

// Takes back captions and checks after a question. The rows' order, widths, fonts and colours stay
// as edited.
void grid_property::cmdCopyOrigCaptionAll_Click() {
    if (ui::prompts().box(QStringLiteral("Восстановить оригинальный заголовок у ВСЕХ колонок?"),
                          QStringLiteral("ВНИМАНИЕ!"), ui::Icon::Question, ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    // The check states go back to those of the opening.
    for (list_column& r : rows_) {
        r.Name_Column = r.Caption_Default;
        r.checked = r.Visible;
    }
    fill_list();
    set_current(1);
}

// Works through set_checked and not toggle, so the current row and the selection stay where they
// are.
void grid_property::selall() {
    for (int k = 1; k <= int(rows_.size()); ++k)
        if (!rows_[size_t(k - 1)].locked) set_checked(k, true);
    refresh_state();
}

void grid_property::resall() {
    for (int k = 1; k <= int(rows_.size()); ++k)
        if (!rows_[size_t(k - 1)].locked) set_checked(k, false);
    refresh_state();
}

// Inverts the checks, with locked rows going one way only: an unchecked one gets checked, but a
// checked one stays so.
void grid_property::reversall() {
    for (int k = 1; k <= int(rows_.size()); ++k) {
        const list_column& r = rows_[size_t(k - 1)];
        if (!r.checked)
            set_checked(k, true);
        else if (!r.locked)
            set_checked(k, false);
    }
    refresh_state();
}

bool grid_property::eventFilter(QObject* o, QEvent* e) {
    if (o == lstSetColumns && e->type() == QEvent::KeyPress) {
        const ui::KeyCode k = ui::key_code(*static_cast<QKeyEvent*>(e));
        const int pos = current();
        if ((k.code == key_space || k.code == key_ins) && k.modifier == 0 && pos > 0) {
            list_column& r = rows_[size_t(pos - 1)];
            if (!r.locked) {
                // The buttons' enabled states hold the answer for the current row, including
                // can_hide's rule that the last checked row stays.
                if (!r.checked && cmdShow->isEnabled())
                    set_checked(pos, true);
                else if (r.checked && cmdHide->isEnabled())
                    set_checked(pos, false);
            }
            // Insert also steps down, so a run of rows can be switched by pressing it repeatedly;
            // on the last row it stays.
            if (k.code == key_ins && pos < int(rows_.size())) set_current(pos + 1);
            refresh_state();
            // The key is kept from the list, which would otherwise switch the item's check by
            // itself on Space and undo what was just done.
            return true;
        }
        if (k.code == key_plus_all) {
            selall();
            return true;
        }
        if (k.code == key_minus_all) {
            resall();
            return true;
        }
        (void)key_up;
        (void)key_down;
    }
    if (o == lstSetColumns->viewport() && e->type() == QEvent::ContextMenu) {
        ui::ShortcutMenu m(QStringLiteral("lstSetColumns"));
        m.add(QStringLiteral("Выделить все"), [this] { selall(); }).picture = QStringLiteral("graphics\\Clip2.bmp");
        ui::MenuBar& none = m.add(QStringLiteral("Снять выделение"), [this] { resall(); });
        none.picture = QStringLiteral("graphics\\Clip3.bmp");
        none.message = QStringLiteral("Снять выделение со всех элементов списка");
        m.add(QStringLiteral("Обратить выделение"), [this] { reversall(); }).picture =
            QStringLiteral("graphics\\Clip4.bmp");
        m.popup();
        return true;
    }
    return formdialog::eventFilter(o, e);
}

void grid_property::cmdOK_Click() {
    // OK can be reached without the caption field losing the focus, so its text is taken over
    // here. It must come first, as the base method ends the dialog and lets showoption read the
    // rows.
    txtCaption_Valid();
    formdialog::cmdOK_Click();
}

// ---- csetfisibility -------------------------------------------------------------------

csetfisibility::csetfisibility(smart_grid* grid) : QDialog(grid ? grid->window() : nullptr), oGrid(grid) {
    std::vector<entry> columns;
    // Without a grid the dialog opens with both lists empty. The object name serves as the key, by
    // which cmd_save_Click finds the column again.
    if (grid)
        for (int k = 1; k <= grid->ColumnCount(); ++k) {
            SColumn* c = grid->columnbyorder(k);
            if (c) columns.push_back({c->objectName(), c->Caption_Original().trimmed(), c->Visible()});
        }
    build(columns);
}

csetfisibility::csetfisibility(QWidget* parent, const std::vector<entry>& columns, applier apply)
    : QDialog(parent), apply_(std::move(apply)) {
    // Here the dialog works on plain entries: cmd_save_Click hands the keys to apply_ and leaves
    // columns alone.
    build(columns);
}

void csetfisibility::build(const std::vector<entry>& columns) {
    setObjectName(QStringLiteral("csetfisibility"));
    setWindowTitle(QStringLiteral("Настройка видимости колонок"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    auto* lay = new QGridLayout(this);
    // Mind the names: Listin holds the hidden columns and Listout the visible ones, as their
    // labels say.
    Listin = new QListWidget(this);
    Listin->setObjectName(QStringLiteral("Listin"));
    Listout = new QListWidget(this);
    Listout->setObjectName(QStringLiteral("Listout"));
    for (QListWidget* l : {Listin, Listout}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Rows are dragged within a list (the mover handles) and onto the other one.
        l->setDragDropMode(QAbstractItemView::DragDrop);
        l->setDefaultDropAction(Qt::MoveAction);
        // The list gets the key presses and the viewport the drops, and eventFilter handles both.
        l->installEventFilter(this);
        l->viewport()->installEventFilter(this);
    }
    CommandToRight = new QPushButton(this);
    CommandToRight->setObjectName(QStringLiteral("CommandToRight"));
    CommandToRight->setIcon(ui::graphic(QStringLiteral("_addall.bmp")));
    CommandToRight->setText(QStringLiteral(">>"));
    CommandToLeft = new QPushButton(this);
    CommandToLeft->setObjectName(QStringLiteral("CommandToLeft"));
    CommandToLeft->setIcon(ui::graphic(QStringLiteral("_remall.bmp")));
    CommandToLeft->setText(QStringLiteral("<<"));
    cmd_save = new QPushButton(QStringLiteral("Изменить"), this);
    cmd_save->setObjectName(QStringLiteral("cmd_save"));
    cmd_cancel = new QPushButton(QStringLiteral("Закрыть"), this);
    cmd_cancel->setObjectName(QStringLiteral("cmd_cancel"));
    for (QPushButton* b : {cmd_save, cmd_cancel}) {
        b->setFocusPolicy(Qt::ClickFocus);
        // Enter closes this dialog without saving, so neither button may become the one that Enter
        // presses.
        b->setAutoDefault(false);
    }
    auto* hidden_label = new QLabel(QStringLiteral("Невидимые колонки"), this);
    hidden_label->setObjectName(QStringLiteral("Label1"));
    auto* shown_label = new QLabel(QStringLiteral("Видимые колонки"), this);
    shown_label->setObjectName(QStringLiteral("Label2"));
    lay->addWidget(hidden_label, 0, 0);
    lay->addWidget(shown_label, 0, 2);
    lay->addWidget(Listin, 1, 0, 2, 1);
    lay->addWidget(CommandToRight, 1, 1);
    lay->addWidget(CommandToLeft, 2, 1);
    lay->addWidget(Listout, 1, 2, 2, 1);
    lay->addWidget(cmd_save, 3, 1);
    lay->addWidget(cmd_cancel, 3, 2);
    connect(CommandToRight, &QPushButton::clicked, this, &csetfisibility::show_selected);
    connect(CommandToLeft, &QPushButton::clicked, this, &csetfisibility::hide_selected);
    // The move takes the selected rows and not just the row clicked.
    connect(Listin, &QListWidget::itemDoubleClicked, this, [this] { show_selected(); });
    connect(Listout, &QListWidget::itemDoubleClicked, this, [this] { hide_selected(); });
    connect(cmd_save, &QPushButton::clicked, this, &csetfisibility::cmd_save_Click);
    // This closes without undoing: what cmd_save has applied stays applied, and
    // setcolumnsvisibility doesn't look at the result.
    connect(cmd_cancel, &QPushButton::clicked, this, &QDialog::accept);
    for (const entry& c : columns) {
        // Made without a parent list, so the item belongs to nobody until addItem below gives it
        // to one of the two.
        auto* it = new QListWidgetItem(c.caption);
        it->setData(Qt::UserRole, c.key);  // the hidden second column
        (c.visible ? Listout : Listin)->addItem(it);
    }
    enable();
}

void csetfisibility::enable() {
    CommandToRight->setEnabled(Listin->count() > 0);
    CommandToLeft->setEnabled(Listout->count() > 0);
    // At least one column has to stay visible, so an empty Listout can't be saved; cmd_save_Click
    // tests the same.
    cmd_save->setEnabled(Listout->count() > 0);
}

// Taking the highest position first keeps the lower ones valid while items leave the list. With B
// and D selected in A B C D, position 3 goes first and then 1, so they arrive at the other end as
// D, B.
void csetfisibility::move_selected(QListWidget* from, QListWidget* to) {
    // In descending order of their positions, each to the end of the other list.
    std::vector<int> rows;
    for (int i = 0; i < from->count(); ++i)
        if (from->item(i)->isSelected()) rows.push_back(i);
    std::sort(rows.rbegin(), rows.rend());
    for (int r : rows) {
        QListWidgetItem* it = from->takeItem(r);
        it->setText(it->text().trimmed());
        it->setSelected(false);
        to->addItem(it);
    }
    enable();
}

// A drop across the lists comes down to the matching button's action, so the rows go to the end of
// the list and not to the spot they were dropped on. A source that is neither list changes
// nothing.
void csetfisibility::dropped(QListWidget* from, QListWidget* onto) {
    if (from == Listin && onto == Listout)
        show_selected();
    else if (from == Listout && onto == Listin)
        hide_selected();
}

void csetfisibility::show_selected() { move_selected(Listin, Listout); }
void csetfisibility::hide_selected() { move_selected(Listout, Listin); }

void csetfisibility::cmd_save_Click() {
    if (Listout->count() == 0) return;
    // The callback comes before the grid. It gets the keys of the shown and of the hidden columns,
    // both in list order.
    if (apply_) {
        QStringList shown, hidden;
        for (int k = 0; k < Listout->count(); ++k) shown << Listout->item(k)->data(Qt::UserRole).toString();
        for (int k = 0; k < Listin->count(); ++k) hidden << Listin->item(k)->data(Qt::UserRole).toString();
        apply_(shown, hidden);
        return;
    }
    if (!oGrid) return;
    for (int k = 0; k < Listout->count(); ++k) {
        SColumn* c = oGrid->column_named(Listout->item(k)->data(Qt::UserRole).toString());
        if (!c) continue;
        // The dialog stays open after a save and can save again, so the width and the flags are
        // touched only when the visibility really changes.
        if (!c->Visible()) {
            c->set_Visible(true);
            // Tag holds the width from before the column was hidden here. It is empty for a column
            // hidden some other way, such as by showhidecolumn, and the width is then left as it
            // is.
            if (!c->Tag.isEmpty()) c->set_Width(c->Tag.toInt());
            c->Enabled = c->Resizable = c->Movable = true;
        }
        c->set_ColumnOrder(k + 1);
    }
    // The hidden columns are numbered on after the visible ones: with 3 shown, the first hidden
    // one gets order 4.
    const int shown = Listout->count();
    for (int k = 0; k < Listin->count(); ++k) {
        SColumn* c = oGrid->column_named(Listin->item(k)->data(Qt::UserRole).toString());
        if (!c) continue;
        if (c->Visible()) {
            // The width has to be saved before it is set to 0. Without the test above, a second
            // save would find the column at width 0 and put that in Tag, and the real width would
            // be lost.
            c->Tag = QString::number(c->Width());
            c->set_Width(0);
            c->set_Visible(false);
            c->Enabled = c->Resizable = c->Movable = false;
        }
        c->set_ColumnOrder(shown + k + 1);
    }
}

void csetfisibility::keyPressEvent(QKeyEvent* e) {
    // Esc or Enter closes without applying anything.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool csetfisibility::eventFilter(QObject* o, QEvent* e) {
    if ((o == Listin->viewport() || o == Listout->viewport()) && e->type() == QEvent::Drop) {
        auto* d = static_cast<QDropEvent*>(e);
        QListWidget* onto = o == Listin->viewport() ? Listin : Listout;
        auto* from = qobject_cast<QListWidget*>(d->source());
        // A drop within one list falls through to the toolkit, which reorders the rows itself. A
        // drag from another program has no source widget here, so from is null and it falls
        // through as well.
        if (from && from != onto) {
            // The rows move as the buttons move them; the toolkit inserts nothing.
            dropped(from, onto);
            // After a drag that ends as a move, the source list removes its selected rows. The
            // rows have already changed lists, so the action is set to ignore to keep it from
            // removing more.
            d->setDropAction(Qt::IgnoreAction);
            d->accept();
            return true;
        }
    }
    if ((o == Listin || o == Listout) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Caught before the list's own key handling, so these keys close the dialog with the focus
        // in a list just as keyPressEvent does elsewhere.
        if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---- The grid's methods -------------------------------------------------------------

void smart_grid::showoption(SColumn* column, QObject*) {
    // Opens on the given column's row, or on the first one for a null column. The dialog edits
    // copies, so until the Response test below has passed nothing in the grid has changed, and a
    // cancel needs no undoing.
    grid_property d(window(), this, column ? column->ColumnOrder() : 1);
    ui::prompts().run_modal(&d);
    if (!d.Response) return;
    set_HeaderHeight(d.HeaderHeight);
    set_RowHeight(d.RowHeight);
    set_GridLineColor(d.LineColor);
    const auto& rows = d.rows();
    for (size_t k = 0; k < rows.size(); ++k) {
        const list_column& r = rows[k];
        SColumn* c = r.column;
        if (!c) continue;
        c->Aggregate = r.Aggregate.trimmed();
        c->set_Visible(r.checked);
        c->set_Width(r.WColumn);
        const QString caption = r.Name_Column.trimmed();
        // The header and the stored original caption are set alike, because the dialog reads
        // Caption_Original when it is opened the next time.
        c->SHeader1->set_Caption(caption);
        c->Caption_Original_Assign(caption);
        c->IsResize = r.IsResize;
        if (c->FontChangeAllow) {
            c->FontName = r.FontName.trimmed();
            c->FontSize = r.FontSize;
            c->FontItalic = r.FontItalic;
            c->FontBold = r.FontBold;
        }
        c->ForeColor = r.lBackColor;
    }
    // Display positions last, in list order.
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k].column) rows[k].column->set_ColumnOrder(int(k) + 1);
    // The refreshing starts here, once the columns have their new values and orders; the totals
    // grid is refreshed only while it is visible.
    sync_columns();
    if (oAgrGrid && oAgrGrid->isVisible()) refreshaggregate();
    showallpictureheader();
    if (grid_host_form* h = host()) h->Refresh();
    layout_changed();
}

// Flips one column at once, without a dialog. A null column is ignored.
void smart_grid::showhidecolumn(SColumn* column, QObject* control) {
    if (!column) return;
    const bool visible = !column->Visible();
    column->set_Visible(visible);
    // The totals grid hides its column of the same section to stay in line, provided it has one
    // with that number.
    if (oAgrGrid && oAgrGrid->isVisible() && column->section() < oAgrGrid->column_count())
        oAgrGrid->setColumnHidden(column->section(), !visible);
    // The control is not used itself: its presence means that the focus has to come back to the
    // grid.
    if (control) setFocus();
    layout_changed();
}

void smart_grid::setcolumnsvisibility() {
    csetfisibility d(this);
    // No answer is read because the dialog's save button has already written to this grid;
    // layout_changed runs even when nothing was saved.
    ui::prompts().run_modal(&d);
    layout_changed();
}

// Searches by the order number, so the place in columns_ doesn't matter. If two columns held the
// same number, the first in columns_ would be answered. A number out of range or held by no column
// gives null, which callers have to test for.
SColumn* smart_grid::columnbyorder(int order) const {
    if (order < 1 || order > ColumnCount()) return nullptr;
    for (SColumn* c : columns_)
        if (c->ColumnOrder() == order) return c;
    return nullptr;
}

}  // namespace grid
