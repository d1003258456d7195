/*
 * Runs the window that edits one cell of a smart grid. The constructor builds the controls, Init
 * then unpacks the caller's positional arguments and fills the box, so the type letter and table
 * alias must be set before anything is displayed or laid out. The box's text goes back into ctext_
 * on deactivation and on saving, where save_cell does the writing and save acts on its outcome.
 * Save and close first put up a question whose buttons finish the job. The flag lzap is shared by
 * all of this: while it is true a close does not ask, and edits set it to false.
 */
#include "editor/cell_editor.h"

#include "core/clock.h"
#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "editor/cell_save.h"
#include "editor/editor_context.h"
#include "editor/edit_box.h"
#include "grid/smart_grid.h"
#include "shell/ponstatus.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>

namespace editor {

// Entry i - 1 belongs to Command[i], so the order here is the order of the buttons. The first
// twelve captions are also the text that mark_click inserts, so changing one changes what goes
// into cells. The last entry only clears the box.
const std::array<MarkButton, 13> mark_buttons = {{
    {"+", "checkbx.bmp", "Положительный ответ - да, соответствует и т.д."},
    {"!", "runrec.bmp", "на контроль"},
    {"?", "help2.bmp", "отложенный вопрос"},
    {"+!", "leaf.bmp", "Обратить внимание, для сведения, рекомендации"},
    {"!?", "", "Отложенный вопрос на контроле"},
    {"?+", "", "Вопрос решен положительно"},
    {"//", "", "для внутреннего пользования (в результатах не отражаем)"},
    {"\\\\", "", "зарезервировано"},
    {">", "", "больше"},
    {"<", "", "меньше"},
    {"<>", "", "Не равно"},
    {"!!!", "clip3.bmp", "нарушение"},
    {"...", "", "Очистить все"},
}};

// The table kinds and the result kinds differ in three lines: a trailing blank, a colon and the
// longer name of the segment. The lines are joined by CR with none after the last.
QString procedure_template(EditorKind kind) {
    const bool table = kind == EditorKind::table || kind == EditorKind::table_child;
    const QStringList lines = {
        table ? QStringLiteral("Источник получения аудиторских доказательств по существу:")
              : QStringLiteral("Источник получения аудиторских доказательств по существу: "),
        QStringLiteral("внутренний (клиента), внешний (контрагента), альтернативный (аудитора)"),
        QStringLiteral("Оценка аудиторской процедуры по существу - средняя:"),
        QStringLiteral("профессиональный скептицизм, использование документов клиента"),
        table ? QStringLiteral("процедуры:") : QStringLiteral("процедуры"),
        QStringLiteral("тесты соответствия и тесты по существу, включая систему внутреннего контроля, по "
                       "предпосылкам подготовки финансовой отчетности"),
        QStringLiteral("обзор и анализ записей и документов сплошным порядком, сопоставление, SQL-выборки"),
        table ? QStringLiteral("сегмент бухгалтерского учета") : QStringLiteral("сегмент"),
        QStringLiteral("операции на счетах бухгалтерского учета отражены в соответствии с требованиями "
                       "законодательства"),
        QStringLiteral("заключение"),
        QStringLiteral("нарушений не установлено"),
    };
    return lines.join(u'\r');
}

// With a mouse at 700, a size of 420 and a frame of 1024, 1120 passes the edge and the result is
// 604. A window larger than the frame gets a negative offset, because its far edge is the one kept
// in view.
int child_offset(int mouse, int size, int frame) { return mouse + size < frame ? mouse : frame - size; }

// The base class handles the key first, so a listener reads the box with the key already applied.
// The focus is taken back last, in case a listener moved it.
void LineBox::keyPressEvent(QKeyEvent* e) {
    QLineEdit::keyPressEvent(e);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) emit append_requested();
    setFocus();
}

// The press places the caret as usual before the append is asked for; with the flag off this is a
// plain line edit.
void LineBox::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (appends_on_click) emit append_requested();
}

namespace {

// Anything that is not text reads as an empty string, including the logical false that stands for
// an omitted argument in Init.
QString text_of(const core::Value& v) { return v.is_text() ? v.as_string() : QString(); }

// Emptiness depends on the kind: null, false, zero, an empty date and text of nothing but blanks,
// tabs and line breaks all count. A numeric cell holding 0 is therefore treated as empty by Init
// and save.
bool empty_value(const core::Value& v) {
    switch (v.kind()) {
        case core::Value::Kind::Null: return true;
        case core::Value::Kind::Logical: return !v.as_bool();
        case core::Value::Kind::Character: {
            for (QChar c : v.as_string())
                if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
            return true;
        }
        default:
            if (v.is_numeric()) return v.as_double() == 0;
            if (v.is_empty_date()) return true;
            return false;
    }
}

// Letters of the column types edited as numbers. They get decimals from the table and a formatted
// display; 'U', the letter for an unknown type, is not among them.
bool numeric_letter(char l) { return l == 'N' || l == 'F' || l == 'B' || l == 'Y' || l == 'I'; }

// A variable that is not set and one that holds something other than text both give an empty
// string.
QString var_text(const char* name) { return text_of(core::vars().get_or(QLatin1String(name), core::Value())); }

}  // namespace

// The kind is fixed here and picks the form's name. Command1 to Command13 stay hidden, because
// which of them are wanted depends on the column type that only Init knows.
CellEditor::CellEditor(EditorKind kind)
    : ui::Form(kind == EditorKind::table         ? QStringLiteral("ae_memo_cursor")
               : kind == EditorKind::table_child ? QStringLiteral("ae_memo_cursor_n")
               : kind == EditorKind::result      ? QStringLiteral("ae_memo_cursor2")
                                                 : QStringLiteral("ae_memo_cursor2_n")),
      kind_(kind) {
    set_caption(QStringLiteral("Редактирование записи ..."));
    setMinimumSize(50, 50);
    setWindowIcon(ui::graphic(QStringLiteral("edit.ico")));
    if (child_kind()) {
        set_window_kind(ui::WindowKind::InActiveWindow);
    } else {
        set_window_kind(ui::WindowKind::Desktop);
        // CustomizeWindowHint turns off the default title bar hints, so the ones wanted are named
        // again beside it.
        setWindowFlags(windowFlags() | Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    }

    Text2 = new EditBox(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    c_name = new LineBox(this);
    c_name->setObjectName(QStringLiteral("c_name"));
    Ponstatus1 = new shell::ponstatus(this);
    Ponstatus1->setObjectName(QStringLiteral("Ponstatus1"));
    // Command[0] stays null so that the index equals the number in the control's name; loops over
    // the array must start at 1.
    for (int i = 1; i <= 19; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("Command%1").arg(i));
        b->hide();
        Command[size_t(i)] = b;
    }
    for (int i = 1; i <= 13; ++i) {
        const MarkButton& m = mark_buttons[size_t(i - 1)];
        QPushButton* b = Command[size_t(i)];
        b->setText(QString::fromUtf8(m.caption));
        b->setToolTip(QString::fromUtf8(m.tooltip));
        if (*m.picture) b->setIcon(ui::graphic(QLatin1String(m.picture)));
        // The number is captured by value, since the loop variable is gone by the time a button is
        // clicked.
        if (i <= 12)
            connect(b, &QPushButton::clicked, this, ui::guard([this, i] { mark_click(i); }));
        else
            connect(b, &QPushButton::clicked, this, ui::guard([this] { clear_click(); }));
    }
    Command[14]->setIcon(ui::graphic(QStringLiteral("save.bmp")));
    Command[14]->setToolTip(QStringLiteral("Запись промежуточная"));
    Command[15]->setIcon(ui::graphic(QStringLiteral("close.bmp")));
    Command[15]->setToolTip(QStringLiteral("закрыть"));
    Command[14]->show();
    Command[15]->show();
    Label1 = new QLabel(QStringLiteral("Записать?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Записать?"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The questions stand over the text: opaque, so the text does not show through.
    for (QLabel* l : {Label1, Label2}) {
        l->setAutoFillBackground(true);
        l->setAlignment(Qt::AlignCenter);
        l->hide();
    }
    for (int i : {16, 18}) Command[size_t(i)]->setText(QStringLiteral("да"));
    for (int i : {17, 19}) Command[size_t(i)]->setText(QStringLiteral("нет"));
    connect(Command[14], &QPushButton::clicked, this, ui::guard([this] { Command14_click(); }));
    connect(Command[15], &QPushButton::clicked, this, ui::guard([this] { Command15_click(); }));
    connect(Command[16], &QPushButton::clicked, this, ui::guard([this] { Command16_click(); }));
    connect(Command[17], &QPushButton::clicked, this, ui::guard([this] { Command17_click(); }));
    connect(Command[18], &QPushButton::clicked, this, ui::guard([this] { Command18_click(); }));
    connect(Command[19], &QPushButton::clicked, this, ui::guard([this] { Command19_click(); }));

    // Typing or editing after a save makes the text unsaved again, so the next close has to ask.
    connect(Text2, &EditBox::key_typed, this, [this] { lzap = false; });
    connect(Text2, &EditBox::edited, this, [this] { lzap = false; });
    // The two key codes are properties read at each key press, so a change to them works at once.
    // Both keys go through the buttons' own handlers and so get the same questions.
    connect(Text2, &EditBox::control_key, this, ui::guard([this](int code) {
                if (code == ntopsavekey)
                    Command14_click();
                else if (code == ntopexitkey)
                    Command15_click();
            }));
    connect(Text2, &EditBox::menu_requested, this, ui::guard([this](const QPoint& at) { show_menu(at); }));
    connect(c_name, &LineBox::append_requested, this, ui::guard([this] { append_line(); }));
    resize(420, 330);
}

// "orders.sum" gives "sum" and "a.b.c" gives "b.c"; a source without a point is taken whole.
QString CellEditor::field_name() const {
    const int dot = type.indexOf(u'.');
    return (dot < 0 ? type : type.mid(dot + 1)).trimmed();
}

// Looks the field up in the grid's table each time. A missing table or field, a field that is not
// numeric, or an error all end in the fallback of 2.
int CellEditor::decimals() const {
    try {
        if (tables::Cursor* c = tables::session(pagen).cursor(cselect)) {
            const int f = c->field_index(field_name());
            if (f >= 0 && numeric_letter(c->field_type(f))) return c->field_decimals(f);
        }
    } catch (const core::Error&) {}
    return 2;
}

QString CellEditor::display(const core::Value& v) const {
    // Text is shown as it stands before the column type is looked at. This lets a number that
    // keep_text stored as typed come back into the box unchanged.
    if (v.is_text()) return v.as_string();
    switch (letter()) {
        case 'C':
        case 'M': return text_of(v);
        case 'D': return core::dtoc(v);
        case 'T': return core::ttoc(v);
        default:
            if (numeric_letter(letter()) && v.is_numeric()) return core::str(v.as_double(), 20, decimals());
            return QString();
    }
}

void CellEditor::show_buttons(int first, int last) {
    for (int i = first; i <= last; ++i) Command[size_t(i)]->show();
}

void CellEditor::read_main_window() { take_main_context(fform, lnokno, tmpworkdir, ak, ak1); }

// The arguments are positional, and one left out reads as logical false, hence as empty text. The
// result kinds have their own numbering: parentable is argument 17 instead of 12 and cindex 18
// instead of 13, so a new argument must be checked against both layouts.
bool CellEditor::Init(const std::vector<core::Value>& args) {
    const auto arg = [&](size_t i) { return i < args.size() ? args[i] : core::Value::logical(false); };
    const auto text = [&](size_t i) { return text_of(arg(i)); };
    const bool result = result_kind();
    // Session numbers start at 1, so 0 or less becomes 1.
    pagen = std::max(1, int(arg(0).as_double()));
    fform = text(1);
    c_field_ = arg(2);
    drecno = arg(3).as_double();
    cselect = text(4);
    t_alias = text(5);
    tmpsubst = text(7);
    type = text(8).trimmed();
    // Only the first letter counts: "memo" becomes "M". An empty type becomes "U", which none of
    // the typed branches below accepts.
    activecolumn = text(9).isEmpty() ? QStringLiteral("U") : text(9).left(1).toUpper();
    if (!result) dd10 = text(10);
    para_5 = text(11);
    if (!result) {
        parentable = text(12);
        // Remembers whether the record number was really passed, because an omitted one cannot be
        // told from its value alone. grid_to relies on this.
        have_cindex_ = args.size() > 13;
        cindex = arg(13).as_double();
        if (kind_ == EditorKind::table) {
            pclon = text(14);
            file2 = text(15);
            DefaultFilter = text(16);
        }
    } else {
        parentable = text(17);
        have_cindex_ = args.size() > 18;
        cindex = arg(18).as_double();
        if (kind_ == EditorKind::result) {
            pclon = text(19);
            file2 = text(20);
            parentable0 = text(21);
            DefaultFilter = text(22);
        }
    }
    set_name(core::unique_name());
    set_data_session(pagen);
    lcform = var_text("lc_form");
    lcbotyp = var_text("n_raz");
    lcpro = var_text("n_pro");
    parentable2 = var_text("dk");
    read_main_window();

    // The window opens even when the table cannot be reached; the path and t_1 then keep their
    // initial values.
    tables::Cursor* grid_table = nullptr;
    try {
        tables::Session& s = tables::session(pagen);
        s.make_current();
        grid_table = s.cursor(cselect);
        if (grid_table) {
            s.select(cselect);
            table_path_ = grid_table->dbf_path();
            // At end of file there is no record to return to, and 0 makes grid_to leave the
            // position alone.
            t_1 = grid_table->eof() ? 0 : double(grid_table->recno());
        }
    } catch (const core::Error&) {}

    // The value, or the default of its type for an empty cell.
    const char l = letter();
    const bool empty = empty_value(c_field_);
    // A result editor opened on a filled cell starts with the close question off; the table kinds
    // start with it on.
    lzap = result && !empty;
    if (!empty) {
        ctext_ = c_field_;
    } else {
        switch (l) {
            case 'M': ctext_ = core::Value::memo(procedure_template(kind_)); break;
            case 'C': ctext_ = core::Value::text(QStringLiteral("\"+\"")); break;
            case 'D': ctext_ = core::Value::empty_date(); break;
            case 'T': ctext_ = core::Value::empty_datetime(); break;
            default:
                ctext_ = numeric_letter(l) ? core::Value::number(0, -1, decimals()) : core::Value::text(QString());
                break;
        }
    }
    // Text columns get all the marks and the clear button, other columns at most the clear button.
    // A result editor shows no button for a filled number or date.
    const bool text_type = l == 'C' || l == 'M';
    if (text_type)
        show_buttons(1, 13);
    else if (!result || (empty && (numeric_letter(l) || l == 'D' || l == 'T')))
        show_buttons(13, 13);
    // Must come before the layout and the child's placing, which both use the window's size. From
    // 420 by 330 a memo window grows to 630 by 495, or to 561 high for a filled cell in the table
    // kinds.
    if (l == 'M') resize(int(width() * 1.5), int(height() * (result || empty ? 1.5 : 1.7)));
    if (numeric_letter(l) && kind_ != EditorKind::result_child) Text2->decimal_point = core::text_forms().point;

    // This is what changed() compares the box with. For an empty cell that is not numeric it is
    // blank although the box shows a default, so closing on an untouched default still asks. A
    // numeric 0 keeps its displayed form and does not.
    open_text_ = empty_value(c_field_) && !numeric_letter(l) ? QString() : display(c_field_);
    Text2->set_text(display(ctext_));
    layout_controls();
    set_caption(QStringLiteral("Редактирование записи ") + type.trimmed());

    // The caller leaves the wanted top in dd7 and the wanted left in dd8. Without a frame window,
    // 1024 by 768 is assumed.
    if (child_kind()) {
        const QWidget* frame = ui::frame();
        const QSize fs = frame ? frame->size() : QSize(1024, 768);
        const int top = child_offset(int(core::vars().get_or(QStringLiteral("dd7"), core::Value()).as_double()),
                                     height(), fs.height());
        const int left = child_offset(int(core::vars().get_or(QStringLiteral("dd8"), core::Value()).as_double()),
                                      width(), fs.width());
        child_pos_ = QPoint(left, top);
        move(child_pos_);
    }
    log_row(QStringLiteral("открыто окно для процедур ") + core::alltrim(Text2->text()), t_alias);
    // A child window does not take the focus on opening.
    if (!child_kind()) Text2->setFocus();
    return true;
}

// The left 24 pixels belong to the buttons and the bottom 24 to the line box. The lower limits of
// 10 keep the sizes positive in a very small window.
void CellEditor::layout_controls() {
    const int w = width(), h = height();
    Text2->setGeometry(24, 0, std::max(10, w - 25), std::max(10, h - 24));
    c_name->setGeometry(24, h - 23, std::max(10, w - 25), 22);
    // The column of shown buttons, then save and close, fits the window's
    // height: the buttons get lower (down to 12 pixels) before any is cut off.
    int shown = 2;
    // isHidden tells whether the button itself was hidden, so the count is right even before the
    // window is shown, when isVisible would be false for all of them.
    for (int i = 1; i <= 13; ++i) shown += !Command[size_t(i)]->isHidden();
    // With all 13 buttons and a height of 330, 326 / 15 gives 21; at 200 it gives 13; at 150 it
    // would give 9 and is held at 12.
    const int step = std::clamp((h - 4) / shown, 12, 21);
    int y = 0;
    for (int i = 1; i <= 15; ++i) {
        Command[size_t(i)]->setGeometry(0, y, 23, step);
        // A hidden button is placed but takes no room, so the next shown one moves up into its
        // place.
        if (i <= 13 && !Command[size_t(i)]->isHidden()) y += step;
        if (i >= 14) y += step;
        if (i == 13) y += 4;
    }
    // Each question is one unbroken strip: label, "да", "нет".
    Label1->setGeometry(w - 170, 2, 75, 21);
    Command[16]->setGeometry(w - 95, 2, 45, 21);
    Command[17]->setGeometry(w - 50, 2, 45, 21);
    Label2->setGeometry(w - 170, 26, 75, 21);
    Command[18]->setGeometry(w - 95, 26, 45, 21);
    Command[19]->setGeometry(w - 50, 26, 45, 21);
    // The questions overlap the text box, so they have to stay above it in the stacking order.
    for (QWidget* q : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2)}) q->raise();
    for (int i = 16; i <= 19; ++i) Command[size_t(i)]->raise();
}

void CellEditor::resizeEvent(QResizeEvent* e) {
    ui::Form::resizeEvent(e);
    // A resize can come while the constructor is still running, before the box exists.
    if (Text2) layout_controls();
}

// The position is applied again at each show. When the editor sits in a subwindow, it is the
// subwindow that has to move, not the form inside it.
void CellEditor::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    if (child_kind()) {
        if (QWidget* sub = sub_window())
            sub->move(child_pos_);
        else
            move(child_pos_);
    }
}

// For a column type outside the known ones the box is left as it is.
void CellEditor::show_ctext() {
    if (!numeric_letter(letter()) && letter() != 'C' && letter() != 'M' && letter() != 'D' && letter() != 'T') return;
    const QString shown = display(ctext_);
    // Text that already matches is not set again, which would lose the caret. Otherwise the caret
    // and selection stored by keep_text are put back, if there are any.
    if (Text2->text() == shown) return;
    Text2->set_text(shown);
    const core::Value exp = has_member(QStringLiteral("exp")) ? get(QStringLiteral("exp")) : core::Value();
    if (exp.is_numeric()) {
        const core::Value len = has_member(QStringLiteral("assele")) ? get(QStringLiteral("assele")) : core::Value();
        Text2->set_selection(int(exp.as_double()), int(len.as_double()));
    }
}

// Only ctext_ takes the box's text. c_field_ stays the opening value, so save can still tell
// whether the cell was touched.
void CellEditor::keep_text() {
    const QString t = Text2->text();
    const char l = letter();
    if (numeric_letter(l)) {
        // The table editors keep a number as typed; the result editors as a number.
        ctext_ = result_kind() ? convert_text(t, l, decimals(), ctext_) : core::Value::text(t);
        typed_number_ = !result_kind();
    } else {
        ctext_ = convert_text(t, l, decimals(), ctext_);
    }
    set(QStringLiteral("exp"), core::Value::number(Text2->sel_start()));
    set(QStringLiteral("assele"), core::Value::number(Text2->sel_length()));
}

void CellEditor::Activate() {
    if (!Text2) return;
    // The text tools work on the current table: after another window or an
    // action selected a different one, the grid's table is current again.
    try {
        tables::Session& s = tables::session(pagen);
        if (!cselect.isEmpty() && s.used(cselect)) s.select(cselect);
    } catch (const core::Error&) {}
    show_ctext();
}

void CellEditor::Deactivate() {
    if (Text2 && !is_closing()) keep_text();
}

// The grid's table goes back to the edited record whenever the focus comes or goes.
void CellEditor::GotFocus() {
    if (!Text2) return;
    grid_to(cindex, true);
    show_ctext();
}

void CellEditor::LostFocus() {
    if (!Text2 || is_closing()) return;
    grid_to(cindex, true);
    set(QStringLiteral("exp"), core::Value::number(Text2->sel_start()));
    set(QStringLiteral("aselle"), core::Value::number(Text2->sel_length()));
}

// Returning true ends the key's handling here. Esc with a modifier, like other keys, goes to the
// base form.
bool CellEditor::KeyPress(int nKeyCode, int nShiftAltCtrl) {
    // Esc keeps the text as deactivation does; it neither saves nor closes.
    if (nKeyCode == 27 && nShiftAltCtrl == 0) {
        keep_text();
        return true;
    }
    return ui::Form::KeyPress(nKeyCode, nShiftAltCtrl);
}

// The mark goes in at the start of the selection, which is collapsed first so that selected text
// is not replaced. With n = 4 and the caret at 5, "+!" with its quotes takes 4 characters and the
// caret ends at 9.
void CellEditor::mark_click(int n) {
    lzap = false;
    const int p = Text2->sel_start();
    set(QStringLiteral("exp"), core::Value::number(p));
    const QString mark = u'"' + QString::fromUtf8(mark_buttons[size_t(n - 1)].caption) + u'"';
    Text2->set_selection(p, 0);
    Text2->replace_selection(mark);
    Text2->set_selection(p + int(mark.size()), 0);
    Text2->setFocus();
    lzap = false;
}

// Clearing is a change too, so lzap is dropped and a close asks before the empty text is lost. The
// focus goes to the line box, ready for new text.
void CellEditor::clear_click() {
    Text2->set_text(QString());
    Text2->set_selection(0, 0);
    lzap = false;
    c_name->setFocus();
    update();
}

// Both texts are trimmed and joined with nothing between them: "abc " and " de" give "abcde". The
// line box keeps its text, so a second Enter appends it again.
void CellEditor::append_line() {
    Text2->set_text(core::alltrim(Text2->text()) + core::alltrim(c_name->text()));
    // Appended text is a change like any other: the close asks again.
    lzap = false;
    Text2->set_selection(int(Text2->text().size()), 0);
    c_name->setFocus();
    update();
}

// Asks about the label itself, so the answer does not depend on the window being visible.
bool CellEditor::save_question_shown() const { return !Label1->isHidden(); }
bool CellEditor::close_question_shown() const { return !Label2->isHidden(); }

// Nothing is written yet; Command16 does the save and Command17 takes the question away.
void CellEditor::Command14_click() {
    Label1->show();
    Command[16]->show();
    Command[17]->show();
}

void CellEditor::Command17_click() {
    ui::prompts().wait(QStringLiteral("запись отклонена"));
    Label1->hide();
    Command[16]->hide();
    Command[17]->hide();
}

// The child kinds always count as changed, so for them only lzap can skip the question. In a
// character column trailing blanks are ignored: "abc" and "abc  " are equal.
bool CellEditor::changed() const {
    if (child_kind()) return true;
    QString now = Text2->text(), then = open_text_;
    if (letter() == 'C') {
        now = core::rtrim(now);
        then = core::rtrim(then);
    }
    return now != then;
}

// Does nothing when the caller passed no cindex and that is the record asked for. Otherwise a
// number outside the table leaves the position alone, or on the first record when from_top is set:
// record 12 of 10 ends at the top. Errors are swallowed, so moving the grid cannot stop a close.
void CellEditor::grid_to(double recno, bool from_top) {
    if (!have_cindex_ && recno == cindex) return;
    try {
        tables::Cursor* c = tables::session(pagen).cursor(cselect);
        if (!c) return;
        if (from_top) c->go_top();
        if (recno >= 1 && recno <= c->reccount()) c->go(qint64(recno));
    } catch (const core::Error&) {}
}

// True means the question is up and the caller must not close yet. lzap is tested first and
// overrides any difference in the text.
bool CellEditor::ask_before_close() {
    if (lzap || !changed()) return false;
    Label2->show();
    Command[18]->show();
    Command[19]->show();
    return true;
}

// Shared by the close button and QueryUnload; releasing the window is left to them. The result
// kinds go back to the record that was current at opening, the table kinds to cindex.
void CellEditor::close_steps() {
    grid_to(result_kind() ? t_1 : cindex, false);
    log_row(QStringLiteral("закрыто окно для процедур ") + core::alltrim(Text2->text()), t_alias);
    ui::prompts().wait_clear();
    ui::prompts().status_visible(false);
}

void CellEditor::Command15_click() {
    if (ask_before_close()) return;
    close_steps();
    release_window();
}

// A close asked by the desktop (the window manager's close, Alt+F4) is the
// close button: a changed text gets the question instead of being lost.
bool CellEditor::QueryUnload() {
    // False keeps the window open while the question waits for Command18 or Command19. True lets
    // the close under way go on, so release_window is not called here.
    if (ask_before_close()) return false;
    close_steps();
    return true;
}

void CellEditor::Command19_click() {
    if (result_kind()) {
        ui::prompts().wait(QStringLiteral("запись отклонена"));
        grid_to(t_1, false);
    }
    log_row(QStringLiteral("закрыто окно для процедур ") + core::alltrim(Text2->text()), cselect);
    ui::prompts().wait_clear();
    ui::prompts().status_visible(false);
    // This last move decides where the grid stands. If no cindex was passed it does nothing, and a
    // result editor stays on t_1.
    grid_to(cindex, true);
    release_window();
}

void CellEditor::Command16_click() {
    lzap = true;
    save(true);
}

void CellEditor::Command18_click() { save(false); }

// Converts the box, hands everything to save_cell and acts on the outcome. A save that fails
// returns before any release, so the window stays open with the text still in the box.
void CellEditor::save(bool stay) {
    ui::prompts().wait(QStringLiteral("ждите, идет обработка записи"));
    const QString box = Text2->text();
    // An untouched box writes back the value as it was, with all its decimals.
    const bool untouched = !empty_value(c_field_) && box == open_text_;
    // A value of 1.23456 shown as 1.23 is written back as 1.23456 if nobody touched it. An empty
    // cell does not count as untouched, so the default in the box is converted and written.
    ctext_ = untouched ? c_field_ : convert_text(box, letter(), decimals(), c_field_);
    typed_number_ = false;

    CellSave s;
    s.kind = kind_ == EditorKind::table         ? SaveKind::table
             : kind_ == EditorKind::table_child ? SaveKind::table_child
             : kind_ == EditorKind::result      ? SaveKind::result
                                                : SaveKind::result_child;
    s.stay = stay;
    s.session = pagen;
    s.cselect = cselect;
    s.table_path = table_path_;
    s.field = field_name();
    s.value = ctext_;
    // The key the record is looked up by; follow_key refreshes it after a save that changed it.
    s.key = drecno;
    s.cindex = qint64(cindex);
    s.parentable = parentable;
    s.pclon = pclon;
    s.workdir = tmpworkdir;
    s.parentable0 = parentable0;
    s.file2 = file2;
    const SaveOutcome out = save_cell(s);

    if (out.status == SaveOutcome::not_found) {
        ui::prompts().wait_clear();  // the save's "ждите ..." must not outlive it
        ui::Message m{QStringLiteral("запись не найдена"), QStringLiteral("Сетевое сообщение")};
        m.timeout_ms = 500;
        ui::prompts().message(m);
        return;
    }
    // Tested before the status, because the grid's table can have been written although the save
    // as a whole did not succeed. The log and the grids must show that write either way.
    if (out.grid_written) {
        const QString sep = result_kind() && stay ? QString() : QStringLiteral(" ");
        log_row(QStringLiteral("записана запись") + sep + core::alltrim(box), t_alias);
        // The grids that show the table draw the new value.
        for (ui::Form* f : ui::forms().open_forms())
            for (auto* g : f->findChildren<grid::smart_grid*>())
                if (g->page_session() == pagen && g->RecordSource().compare(cselect, Qt::CaseInsensitive) == 0)
                    g->reset_rows();
    }
    if (out.status != SaveOutcome::saved) {
        ui::prompts().wait_clear();
        ui::prompts().box(out.message, QStringLiteral("Запись"), ui::Icon::Stop);
        return;
    }
    type2 = out.type2;
    follow_key();
    // The next save from this window passes on the new parentable. An empty one in the outcome
    // leaves the old in force.
    if (!out.parentable.isEmpty()) {
        parentable = out.parentable;
        lcalias2 = file2;
    }
    ui::prompts().wait_clear();
    if (result_kind()) ui::prompts().status_visible(false);
    // The steps below serve only a window that stays open: they report the save and take the
    // question away.
    if (!stay) {
        release_window();
        return;
    }
    ui::prompts().wait(QStringLiteral("запись произведена"));
    Label1->hide();
    Command[16]->hide();
    Command[17]->hide();
}

// When the edited field is the key num itself, the record now has the key as
// stored; the editor's next save looks for that one, not the old.
void CellEditor::follow_key() {
    // If the key was 15 and 27 was saved into num, drecno becomes 27. The value is read back from
    // the table rather than from the box, so it has the form the field really stores.
    if (field_name().compare(QStringLiteral("num"), Qt::CaseInsensitive) != 0 || cindex < 1) return;
    try {
        tables::Cursor& c = tables::session(pagen).get(cselect);
        // The grid's position is only borrowed. It is put back only if it was a real record, since
        // at end of file the number lies past the last one.
        const qint64 here = c.recno();
        if (qint64(cindex) > c.reccount()) return;
        c.go(qint64(cindex));
        const core::Value v = c.value(QStringLiteral("num"));
        if (v.is_numeric()) drecno = v.as_double();
        if (here >= 1 && here <= c.reccount()) c.go(here);
    } catch (const core::Error&) {}
}

// The order of the columns is fixed by append_editor_log. name() is the unique name given in Init,
// so the rows written by one window can be matched to each other.
void CellEditor::log_row(const QString& proc, const QString& alias) {
    append_editor_log(pagen, {alias, proc, ak, para_5, ak1, name(), lcform});
}

void CellEditor::release_window() { Release(); }

// Built anew for each call from pointers to this window and its box, so it must not be used once
// the window is gone.
ToolHost CellEditor::tool_host() { return ToolHost{this, Text2, kind_}; }

}  // namespace editor
